#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace {

// Every symbol of a dump, members included, as "name@line".
void collect(const QVariantList& symbols, QStringList& out)
{
    for (const QVariant& value : symbols) {
        const QVariantMap symbol = value.toMap();
        out << symbol.value(QStringLiteral("name")).toString() + QLatin1Char('@')
                   + QString::number(symbol.value(QStringLiteral("line")).toInt());
        collect(symbol.value(QStringLiteral("members")).toList(), out);
    }
}

struct LineCase {
    const char* label;
    const char* file;
    const char* text;
    // "name@line" that must be listed.
    std::vector<const char*> listed;
    // Names that must not be listed at any line.
    std::vector<const char*> absent;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.label;
}

class SymbolLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SymbolLineTest, NamesStandOnTheirOwnLine)
{
    const LineCase& c = GetParam();
    TempDir dir;
    const QVariantMap dump = dumpFileJson(dir.write(QLatin1String(c.file), c.text));
    QStringList found;
    collect(dump.value(QStringLiteral("symbols")).toList(), found);
    for (const char* expected : c.listed)
        EXPECT_TRUE(found.contains(QLatin1String(expected)))
            << expected << " in " << found.join(QLatin1Char(' ')).toStdString();
    for (const char* name : c.absent) {
        for (const QString& entry : found)
            EXPECT_FALSE(entry.startsWith(QLatin1String(name) + QLatin1Char('@')))
                << entry.toStdString();
    }
}

const LineCase kCases[] = {
    // Leading white space of a line pattern runs over blank lines; the symbol
    // still belongs to the line its name is on.
    {"qml root after blank line", "a.qml", "import QtQuick\n\nItem {\n}\n", {"Item@3"}, {}},
    {"qml members after blank lines",
     "b.qml",
     "import QtQuick\n\n\nItem {\n\n    id: root\n\n    property int count: 0\n\n"
     "    signal done()\n\n    function go() {\n    }\n\n    onDone: go()\n}\n",
     {"Item@4", "root@6", "count@8", "done@10", "go@12", "onDone@15"},
     {}},
    {"qml inline component after blank line",
     "c.qml",
     "import QtQuick\n\nItem {\n\n    component Row: Rectangle {\n    }\n}\n",
     {"Row@5"},
     {}},
    // Near miss: no blank line, the line was right already.
    {"qml members without blank lines",
     "d.qml",
     "import QtQuick\nItem {\n    id: root\n    function go() {\n    }\n}\n",
     {"Item@2", "root@3", "go@4"},
     {}},
    // Primary-constructor properties each on the line of their own name; a
    // string that spells one out in a default value is not it.
    {"kotlin constructor properties on their own lines",
     "a.kt",
     "class A(\n    val b: Int,\n    @Json private var c: String = \"val b\",\n    d: Int,\n)\n",
     {"A@1", "b@2", "c@3"},
     {"d"}},
    {"kotlin one-line constructor keeps the class line",
     "b.kt",
     "class B(val x: Int, val y: Int)\n",
     {"B@1", "x@1", "y@1"},
     {}},
    // Re-exports of a clause that spans lines, each on its own line, in
    // TypeScript and JavaScript; a one-line clause keeps its line.
    {"ts multi-line type re-export",
     "r.ts",
     "export type {\n  Alpha,\n  Beta as B,\n} from './x';\nexport { Gamma } from './y';\n",
     {"Alpha@2", "B@3", "Gamma@5"},
     {}},
    {"js multi-line re-export",
     "r.js",
     "export {\n  one,\n  two,\n} from './x';\n",
     {"one@2", "two@3"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Files, SymbolLineTest, ::testing::ValuesIn(kCases),
                         NamedBy<&LineCase::label>());

} // namespace
