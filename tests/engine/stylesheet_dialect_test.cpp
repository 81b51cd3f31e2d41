/*
 * Runs the engine on SCSS and Less files and checks the JSON it prints: symbol outline, mixin
 * parameters, call links, CSS classes and imports. Two tests read fixture files, so their expected
 * names and line numbers hold just as long as those fixtures stay unchanged; the last one writes
 * short sources to a temporary folder. The tests share a helper that starts the engine with a path
 * and returns its parsed output.
 */
#include "support/EngineRunner.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QVariantMap dump(const QString& path)
{
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a map; a failed run is reported and the JSON is still read.
    EXPECT_EQ(run.exitCode, 0);
    return run.json();
}

QVariantMap dumpText(const TempDir& dir, const QString& name, const QByteArray& text)
{
    return dump(dir.write(name, text));
}

QVariantMap symbolNamed(const QVariantList& symbols, const QString& name)
{
    // Searches the given list alone, not nested members. A missing name gives an empty map, so
    // later lookups read as empty values instead of crashing.
    for (const QVariant& entry : symbols) {
        if (entry.toMap().value("name").toString() == name)
            return entry.toMap();
    }
    return QVariantMap();
}

QStringList names(const QVariantList& list, const char* key = "name")
{
    QStringList out;
    for (const QVariant& entry : list)
        out << entry.toMap().value(key).toString();
    return out;
}

TEST(StylesheetDialect, ScssOutlineUsesAndImports)
{
    const QVariantMap result = dump(fixturePath("stylesheets/main.scss"));
    const QVariantList symbols = result.value("symbols").toList();
    EXPECT_EQ(names(symbols),
              QStringList({"$gap", "m", "%message", ".a", ".x", "double", ".alert"}));
    EXPECT_EQ(result.value("summary").toString(), "7 top-level rules, mixins and variables");

    const QVariantList parameters = symbolNamed(symbols, "m").value("parameters").toList();
    ASSERT_EQ(parameters.size(), 2);
    EXPECT_EQ(parameters.at(0).toMap().value("name").toString(), "$a");
    EXPECT_EQ(parameters.at(0).toMap().value("default").toString(), "10px");
    EXPECT_EQ(parameters.at(0).toMap().value("type").toString(), "");
    EXPECT_FALSE(parameters.at(1).toMap().contains("default"));

    const QVariantMap a = symbolNamed(symbols, ".a");
    EXPECT_EQ(a.value("endLine").toInt(), 18);
    const QVariantList members = a.value("members").toList();
    EXPECT_EQ(names(members), QStringList({"&:hover", ".b"}));
    EXPECT_EQ(members.at(0).toMap().value("detail").toString(), ".a:hover");
    const QVariantMap b = members.at(1).toMap();
    EXPECT_EQ(b.value("detail").toString(), ".a .b");
    EXPECT_EQ(names(b.value("callSites").toList()), QStringList({"m"}));
    EXPECT_EQ(b.value("callSites").toList().value(0).toMap().value("line").toInt(), 15);
    EXPECT_EQ(names(b.value("calls").toList()), QStringList({"m"}));
    EXPECT_EQ(names(symbolNamed(symbols, "m").value("calledBy").toList()), QStringList({".b"}));
    // The call to m inside .b counts for .b and not for the enclosing .a, whose own list holds
    // %message alone.
    EXPECT_EQ(names(a.value("calls").toList()), QStringList({"%message"}));
    EXPECT_EQ(names(symbolNamed(symbols, "%message").value("calledBy").toList()),
              QStringList({".a"}));

    const QVariantMap fn = symbolNamed(symbols, "double");
    EXPECT_EQ(fn.value("kind").toString(), "function");
    EXPECT_TRUE(fn.value("members").toList().isEmpty());

    EXPECT_EQ(result.value("cssSummary").toMap().value("availableClasses").toStringList(),
              QStringList({"a", "alert", "b", "x"}));

    const QVariantList dependencies = result.value("dependencies").toList();
    EXPECT_EQ(names(dependencies, "target"),
              QStringList({"partials/buttons", "missing/thing", "commented"}));
    // cleanPath settles the folder's spelling so that the text comparison works; the import
    // partials/buttons then has to resolve to _buttons.scss, with underscore and suffix added.
    const QString folder = QDir::cleanPath(fixturePath("stylesheets"));
    EXPECT_EQ(dependencies.at(0).toMap().value("path").toString(),
              folder + "/partials/_buttons.scss");
    EXPECT_EQ(dependencies.at(0).toMap().value("type").toString(), "import");
    EXPECT_EQ(dependencies.at(1).toMap().value("path").toString(), "");
    // An import without a resolved path still has exists set, so the empty path and this flag must
    // be read separately.
    EXPECT_TRUE(dependencies.at(1).toMap().value("exists").toBool());
}

TEST(StylesheetDialect, LessMixinsGuardsAndUses)
{
    const QVariantMap result = dump(fixturePath("stylesheets/theme.less"));
    const QVariantList symbols = result.value("symbols").toList();
    EXPECT_EQ(names(symbols), QStringList({"@gap", ".m", ".btn"}));
    const QVariantMap mixin = symbolNamed(symbols, ".m");
    EXPECT_EQ(mixin.value("kind").toString(), "mixin");
    const QVariantList parameters = mixin.value("parameters").toList();
    ASSERT_EQ(parameters.size(), 2);
    EXPECT_EQ(parameters.at(0).toMap().value("default").toString(), "1");
    EXPECT_EQ(parameters.at(1).toMap().value("name").toString(), "@b");
    EXPECT_EQ(parameters.at(1).toMap().value("default").toString(), "2");
    const QVariantMap btn = symbolNamed(symbols, ".btn");
    // callSites keeps #fff as well, while calls keeps .m, which is a declared symbol of the file.
    EXPECT_EQ(names(btn.value("callSites").toList()), QStringList({".m", "#fff"}));
    EXPECT_EQ(names(btn.value("calls").toList()), QStringList({".m"}));

    const QVariantList dependencies = result.value("dependencies").toList();
    EXPECT_EQ(names(dependencies, "target"), QStringList({"a.less", "b.less"}));
    EXPECT_EQ(dependencies.at(1).toMap().value("line").toInt(), 10);
}

TEST(StylesheetDialect, HeaderCases)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        const char* outline; // top-level names
    };
    // In d.less the indented @indent and the nested @inner stay out, leaving @gap and .r. In
    // e.scss an at-rule yields no symbol, nor does the .y inside it. In i.scss the brace within
    // the quoted string opens no block, so .r is still top level.
    const Case cases[] = {
        {"a.scss", ".a, .b { .c { } }", ".a, .b"},
        {"b.scss", ".m(@a) { }", ".m(@a)"},
        {"c.less", ".m { }", ".m"},
        {"d.less", "@gap: 1px;\n  @indent: 2px;\n.r { @inner: 1; }", "@gap .r"},
        {"e.scss", "@include x { .y { } }\n@font-face { }", ""},
        {"f.scss", "", ""},
        {"h.scss", ".col-#{$i} { }", ".col-#{$i}"},
        {"i.scss", ".q { content: \"{\"; }\n.r { }", ".q .r"},
    };
    for (const Case& c : cases) {
        const QVariantMap result = dumpText(dir, c.name, c.text);
        EXPECT_EQ(names(result.value("symbols").toList()).join(' '), QString::fromUtf8(c.outline))
            << c.name;
    }
    const QVariantMap nested = dumpText(dir, "g.scss", ".a, .b { .c { } }");
    // Both parents combine with the child: .a and .b around .c give two selectors. value(0)
    // returns an empty variant for a missing entry, so a lost member fails the comparison rather
    // than ending the run.
    EXPECT_EQ(nested.value("symbols")
                  .toList()
                  .value(0)
                  .toMap()
                  .value("members")
                  .toList()
                  .value(0)
                  .toMap()
                  .value("detail")
                  .toString(),
              ".a .c, .b .c");
    EXPECT_EQ(nested.value("cssSummary").toMap().value("availableClasses").toStringList(),
              QStringList({"a", "b", "c"}));
}

} // namespace
