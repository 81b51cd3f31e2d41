/*
 * Dumps one QML fixture through the engine and checks the root object, its members, an inline
 * component and the imports. The names helper pulls one field out of a list of maps, so a whole
 * column is compared at once, order and length included.
 */
#include "support/EngineRunner.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QStringList names(const QVariantList& list, const char* key = "name")
{
    // An entry without the key adds an empty string instead of being skipped, so positions in the
    // columns stay aligned with the list.
    QStringList out;
    for (const QVariant& entry : list)
        out << entry.toMap().value(key).toString();
    return out;
}

TEST(QmlParser, RootInlineComponentsAndImports)
{
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), fixturePath("qml/Main.qml")});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    EXPECT_EQ(result.value("summary").toString(), "2 symbols, 3 imports");
    const QVariantList symbols = result.value("symbols").toList();
    ASSERT_EQ(symbols.size(), 2);
    const QVariantMap root = symbols.at(0).toMap();
    EXPECT_EQ(root.value("name").toString(), "Item");
    EXPECT_EQ(root.value("detail").toString(), "qml root");
    EXPECT_EQ(root.value("line").toInt(), 6); // its own line, past the blank one
    const QVariantList members = root.value("members").toList();
    EXPECT_EQ(names(members), QStringList({"root", "count", "done", "reset", "onDone"}));
    EXPECT_EQ(names(members, "detail"), QStringList({"id", "id", "", "", "signal handler"}));
    EXPECT_EQ(members.at(4).toMap().value("snippet").toString(), "onDone: reset()");
    const QVariantMap badge = symbols.at(1).toMap();
    EXPECT_EQ(badge.value("name").toString(), "Badge");
    EXPECT_EQ(badge.value("detail").toString(), "inline Rectangle");

    const QVariantList imports = result.value("dependencies").toList();
    EXPECT_EQ(
        names(imports, "detail"),
        QStringList({"qml import 2.15", "qml import 2.15 as Controls", "qml import as Shared"}));
    // A directory import gets a cleaned path even though exists reads false for it, while the
    // module import at index 1 has an empty path.
    EXPECT_EQ(imports.at(2).toMap().value("path").toString(),
              QDir::cleanPath(fixturePath("shared")));
    EXPECT_FALSE(imports.at(2).toMap().value("exists").toBool());
    EXPECT_EQ(imports.at(1).toMap().value("path").toString(), "");
}

} // namespace
