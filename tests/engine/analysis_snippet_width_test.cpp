/*
 * Runs the engine over small generated sources and checks the symbol records in its JSON answer. A
 * table of builders supplies wide one-line inputs in several languages. The parameterized test
 * takes a case by index, writes its text to a temporary directory, bounds the size of the answer
 * and then walks the symbol tree, counting names and gathering faults. Separate tests pin what the
 * bounds alone would miss: short lines left whole, the marks at the cut sides, and calls credited
 * to the right declarator.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QJsonDocument>
#include <QMap>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

#include <functional>

// One line that declares many names gives one record per name; each record's
// snippet is cut to a bounded window around its own name, so the answer grows
// with the file, not with its square.

namespace {

constexpr int kNames = 1000;
constexpr int kWidestLine = 220 + 8; // the window and its two "... " marks

// Calls the builder with 0 to 999 and puts the separator between the parts only, so a ", " list
// runs from Name0 to Name999 with no trailing comma to upset a parser.
QString names(const QString& separator, const std::function<QString(int)>& one)
{
    QStringList parts;
    for (int i = 0; i < kNames; ++i)
        parts << one(i);
    return parts.join(separator);
}

QString plainName(int i)
{
    return QStringLiteral("Name%1").arg(i);
}

// Both %1 markers take the same number, so 7 gives "Name7 = 7".
QString assigned(int i)
{
    return QStringLiteral("Name%1 = %1").arg(i);
}

struct WideLineCase {
    const char* label;
    const char* fileName;
    std::function<QString()> text;
};

// The table is built on the first call and lives until exit, so it is ready whenever the suite
// instantiation asks for its size, and references into it stay valid.
const std::vector<WideLineCase>& wideLineCases()
{
    static const std::vector<WideLineCase> cases = {
        {"ts type re-export list", "types.ts",
         [] {
             return QStringLiteral("export type { %1 } from './types';\n")
                 .arg(names(QStringLiteral(", "), plainName));
         }},
        {"js re-export list", "index.js",
         [] {
             return QStringLiteral("export { %1 } from './types';\n")
                 .arg(names(QStringLiteral(", "), plainName));
         }},
        {"js var list", "vars.js",
         [] { return QStringLiteral("var %1;\n").arg(names(QStringLiteral(", "), assigned)); }},
        {"ts exported const list", "consts.ts",
         [] {
             return QStringLiteral("export const %1;\n").arg(names(QStringLiteral(", "), assigned));
         }},
        // Declarators that each call a function of the file: a name calls its
        // own value's function, not every one of the declaration.
        {"js declarators calling functions", "calls.js",
         [] {
             // The functions end in their own line breaks and are joined with nothing between, so
             // only the let line after them is wide. Their names start with f, which keeps them
             // out of the count of names.
             return names(QString(),
                          [](int i) { return QStringLiteral("function f%1() {}\n").arg(i); })
                    + QStringLiteral("let %1;\n").arg(names(QStringLiteral(", "), [](int i) {
                          return QStringLiteral("Name%1 = f%1()").arg(i);
                      }));
         }},
        {"tsx destructuring of calls", "calls.tsx",
         [] {
             // The two-argument arg fills both markers in one pass: a thousand names on the left,
             // a thousand calls inside make() on the right.
             return names(QString(),
                          [](int i) { return QStringLiteral("function f%1() {}\n").arg(i); })
                    + QStringLiteral("const { %1 } = make(%2);\n")
                          .arg(names(QStringLiteral(", "), plainName),
                               names(QStringLiteral(", "),
                                     [](int i) { return QStringLiteral("f%1()").arg(i); }));
         }},
        {"java field list", "Fields.java",
         [] {
             return QStringLiteral("class Fields { int %1; }\n")
                 .arg(names(QStringLiteral(", "), plainName));
         }},
        {"csharp field list", "Fields.cs",
         [] {
             return QStringLiteral("class Fields { int %1; }\n")
                 .arg(names(QStringLiteral(", "), plainName));
         }},
        {"c declaration list", "decl.c",
         [] { return QStringLiteral("int %1;\n").arg(names(QStringLiteral(", "), plainName)); }},
        {"go const list", "consts.go",
         [] {
             // Go wants one value for each name in such a list, so the values are counted out to
             // kNames as well.
             QStringList values;
             for (int i = 0; i < kNames; ++i)
                 values << QString::number(i);
             return QStringLiteral("package consts\nconst %1 = %2\n")
                 .arg(names(QStringLiteral(", "), plainName), values.join(QStringLiteral(", ")));
         }},
        {"kotlin functions on one line", "Funcs.kt",
         [] {
             return names(QStringLiteral(" "),
                          [](int i) { return QStringLiteral("fun Name%1() {};").arg(i); })
                    + QLatin1Char('\n');
         }},
        {"rust enum on one line", "kinds.rs",
         [] {
             return QStringLiteral("enum Kinds { %1 }\n")
                 .arg(names(QStringLiteral(", "), plainName));
         }},
    };
    return cases;
}

struct Collected {
    int named = 0;
    QStringList problems;
};

// Walks the symbols and, through "members", those nested in them, since fields and enum entries
// may sit below their class or enum. Faults are gathered as text instead of failing at once, so
// one broken case doesn't print a thousand messages.
void collect(const QVariantList& symbols, Collected& out, int depth = 0)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        const QString name = symbol.value(QStringLiteral("name")).toString();
        const QString snippet = symbol.value(QStringLiteral("snippet")).toString();
        // The limit holds for each line of a snippet, not for the snippet as a whole, so a record
        // that spans several lines may be longer in total.
        for (const QString& line : snippet.split(QLatin1Char('\n'))) {
            if (line.size() > kWidestLine)
                out.problems
                    << QStringLiteral("%1: a snippet line of %2").arg(name).arg(line.size());
        }
        // Containers such as Fields and helpers such as f0 have their line widths checked too, but
        // only the generated names count toward the total.
        if (name.startsWith(QLatin1String("Name"))) {
            ++out.named;
            if (!snippet.contains(name))
                out.problems
                    << QStringLiteral("%1: not in its snippet %2").arg(name, snippet.left(80));
        }
        // Stops the descent at depth 8, so the recursion is bounded however deep the answer nests.
        if (depth < 8)
            collect(symbol.value(QStringLiteral("members")).toList(), out, depth + 1);
    }
}

class WideLineTest : public ::testing::TestWithParam<size_t> {};

TEST_P(WideLineTest, AnswerGrowsWithTheFileAndEachSnippetShowsItsName)
{
    const WideLineCase& c = wideLineCases().at(GetParam());
    TempDir dir;
    const QByteArray input = c.text().toUtf8();
    const QString path = dir.write(QString::fromUtf8(c.fileName), input);
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    // A failed run ends the test here, before its output is read as JSON.
    ASSERT_EQ(run.exitCode, 0);
    // At most 64 bytes of answer per byte of input, and a few KB more.
    EXPECT_LE(run.out.size(), 64 * input.size() + 4096) << "input " << input.size();
    Collected collected;
    collect(run.json().value(QStringLiteral("symbols")).toList(), collected);
    // Every name is still listed: the cut shortens records, it drops none.
    EXPECT_EQ(collected.named, kNames);
    EXPECT_TRUE(collected.problems.isEmpty())
        << collected.problems.mid(0, 5).join(QLatin1Char('\n')).toStdString();
}

// Range leaves out its end, so the indexes run from 0 to the last case and a new table entry is
// picked up without a change here.
INSTANTIATE_TEST_SUITE_P(OneLineManyNames, WideLineTest,
                         ::testing::Range<size_t>(0, wideLineCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // The labels hold spaces, which gtest doesn't accept in test names,
                             // so they go through caseName first.
                             return caseName(wideLineCases().at(info.param).label);
                         });

// Near miss: a line within the width keeps its whole text as the snippet.
TEST(WideLineNearMiss, ShortLineKeepsItsWholeSnippet)
{
    TempDir dir;
    // At 38 characters this is far below the width. The line break is added only when writing, so
    // the expected snippet has none.
    const QString line = QStringLiteral("export { Alpha, Beta } from './types';");
    const QString path = dir.write(QStringLiteral("index.js"), line.toUtf8() + '\n');
    const QVariantList symbols = dumpFileJson(path).value(QStringLiteral("symbols")).toList();
    ASSERT_EQ(symbols.size(), 2);
    for (const QVariant& symbol : symbols)
        EXPECT_EQ(symbol.toMap().value(QStringLiteral("snippet")).toString(), line);
}

// The window opens a little before the name and marks both cut sides.
TEST(WideLineNearMiss, WindowMarksBothCutSides)
{
    TempDir dir;
    const QString path =
        dir.write(QStringLiteral("index.js"), QStringLiteral("export { %1 } from './types';\n")
                                                  .arg(names(QStringLiteral(", "), plainName))
                                                  .toUtf8());
    const QVariantList symbols = dumpFileJson(path).value(QStringLiteral("symbols")).toList();
    // Guards the first() and at(500) reads below, which need a full list.
    ASSERT_EQ(symbols.size(), kNames);
    const QString first = symbols.first().toMap().value(QStringLiteral("snippet")).toString();
    const QString middle = symbols.at(500).toMap().value(QStringLiteral("snippet")).toString();
    // Name0 stands so near the start of the line that the window has nothing to cut on the left,
    // hence no leading mark.
    EXPECT_TRUE(first.startsWith(QLatin1String("export { Name0,"))) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QLatin1String(" ..."))) << first.toStdString();
    EXPECT_TRUE(middle.startsWith(QLatin1String("... "))) << middle.toStdString();
    EXPECT_TRUE(middle.endsWith(QLatin1String(" ..."))) << middle.toStdString();
    EXPECT_TRUE(middle.contains(QLatin1String("Name500,"))) << middle.toStdString();
}

} // namespace

namespace {

// Near miss: of two declarators each calls what its own value calls; a single
// declarator keeps the whole declaration as its snippet.
TEST(DeclaratorSnippets, EachNameCallsItsOwnValue)
{
    TempDir dir;
    const QString path =
        dir.write(QStringLiteral("two.js"), "function f() {}\nfunction g() {}\n"
                                            "const a = f(), b = g();\nlet c = f();\n");
    // Keyed by symbol name. A symbol that is missing from the answer reads back as an empty list
    // or string, so the comparisons below fail instead of crashing.
    QMap<QString, QStringList> calls;
    QMap<QString, QString> snippets;
    for (const QVariant& entry : dumpFileJson(path).value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = entry.toMap();
        const QString name = symbol.value(QStringLiteral("name")).toString();
        snippets.insert(name, symbol.value(QStringLiteral("snippet")).toString());
        for (const QVariant& call : symbol.value(QStringLiteral("calls")).toList())
            calls[name] << call.toMap().value(QStringLiteral("name")).toString();
    }
    // The whole list is compared, so a must call f exactly once, and a stray g from its
    // neighbour's value would fail.
    EXPECT_EQ(calls.value(QStringLiteral("a")), QStringList{QStringLiteral("f")});
    EXPECT_EQ(calls.value(QStringLiteral("b")), QStringList{QStringLiteral("g")});
    EXPECT_EQ(calls.value(QStringLiteral("c")), QStringList{QStringLiteral("f")});
    EXPECT_EQ(snippets.value(QStringLiteral("c")), QStringLiteral("let c = f();"));
}

} // namespace
