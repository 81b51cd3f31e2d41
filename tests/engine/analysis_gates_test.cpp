/*
 * Checks the decisions made before and around an analysis: which language a file's name or first
 * bytes give, whether it can be read, and whether it is too large or looks minified. Tests of
 * whole runs write into a TempDir, start the engine with --dump-file and read its JSON answer;
 * others call the helper functions directly. Parameterised suites pair a case struct with a
 * PrintTo overload, for failure messages, and a name generator. The last tests cover reading
 * source text and the file status scopes, where the order of opening a scope, changing a file and
 * asking again matters.
 */
#include "analysis/FileStatus.h"
#include "analysis/LanguageDetection.h"
#include "analysis/SourceText.h"
#include "analysis/SymbolParser.h"
#include "support/HangGuard.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <sys/stat.h>

namespace {

struct LanguageCase {
    const char* fileName;
    const char* language;
};

// GoogleTest finds this overload through the namespace of its argument and prints the text when a
// case fails, in place of the raw bytes of the struct.
void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.fileName << " is " << c.language;
}

class DetectLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

// The language comes from the name alone, so a missing file is enough.
TEST_P(DetectLanguageTest, DumpFileReportsTheLanguageOfTheName)
{
    const LanguageCase& c = GetParam();
    TempDir dir;
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), dir.filePath(QLatin1String(c.fileName))});
    // A missing file is an answer and not a failure: exit code 0 and JSON that still names the
    // language.
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    EXPECT_EQ(result.value("language").toString(), QLatin1String(c.language));
    // The name keeps its own spelling, so INDEX.PHP comes back in capitals although its suffix was
    // matched without regard to case.
    EXPECT_EQ(result.value("fileName").toString(), QLatin1String(c.fileName));
}

// Suffixes match in either case (App.JS, a.H), but whole names do not: Gemfile is ruby while
// gemfile is text. The last suffix decides, so types.d.ts is ts and build.gradle.kts is kotlin. A
// name that is nothing but a suffix still counts, which makes .sh shell, while .bashrc has no
// known suffix and falls to text.
INSTANTIATE_TEST_SUITE_P(
    FileNames, DetectLanguageTest,
    ::testing::Values(
        LanguageCase{"package.json", "json"}, LanguageCase{"Package.json", "json"},
        LanguageCase{"index.php", "php"}, LanguageCase{"INDEX.PHP", "php"},
        LanguageCase{"a.html", "html"}, LanguageCase{"a.htm", "html"},
        LanguageCase{"Default.aspx", "html"}, LanguageCase{"c.ascx", "html"},
        LanguageCase{"Site.master", "html"}, LanguageCase{"h.ashx", "html"},
        LanguageCase{"s.asmx", "html"}, LanguageCase{"Global.asax", "html"},
        LanguageCase{"app.js", "script"}, LanguageCase{"m.mjs", "script"},
        LanguageCase{"c.cjs", "script"}, LanguageCase{"App.JS", "script"},
        LanguageCase{"main.qml", "qml"}, LanguageCase{"site.css", "css"},
        LanguageCase{"a.jsx", "jsx"}, LanguageCase{"a.tsx", "tsx"}, LanguageCase{"a.ts", "ts"},
        LanguageCase{"types.d.ts", "ts"}, LanguageCase{"a.mts", "ts"}, LanguageCase{"a.cts", "ts"},
        LanguageCase{"data.json", "json"}, LanguageCase{"a.py", "python"},
        LanguageCase{"A.java", "java"}, LanguageCase{"a.swift", "swift"},
        LanguageCase{"a.cs", "csharp"}, LanguageCase{"a.rs", "rust"}, LanguageCase{"a.m", "objc"},
        LanguageCase{"a.mm", "objc"}, LanguageCase{"a.c", "cpp"}, LanguageCase{"a.cc", "cpp"},
        LanguageCase{"a.cpp", "cpp"}, LanguageCase{"a.cxx", "cpp"}, LanguageCase{"a.h", "cpp"},
        LanguageCase{"a.H", "cpp"}, LanguageCase{"a.hh", "cpp"}, LanguageCase{"a.hpp", "cpp"},
        LanguageCase{"a.hxx", "cpp"}, LanguageCase{"a.rb", "ruby"}, LanguageCase{"t.rake", "ruby"},
        LanguageCase{"g.gemspec", "ruby"}, LanguageCase{"config.ru", "ruby"},
        LanguageCase{"Rakefile", "ruby"}, LanguageCase{"Gemfile", "ruby"},
        LanguageCase{"gemfile", "text"}, LanguageCase{"a.scss", "scss"},
        LanguageCase{"a.less", "less"}, LanguageCase{"a.kt", "kotlin"},
        LanguageCase{"build.gradle.kts", "kotlin"}, LanguageCase{"a.sh", "shell"},
        LanguageCase{"a.bash", "shell"}, LanguageCase{"a.zsh", "shell"}, LanguageCase{"a.go", "go"},
        LanguageCase{"a.sql", "sql"}, LanguageCase{"Module1.vb", "vbnet"},
        LanguageCase{"README", "text"}, LanguageCase{"notes.txt", "text"},
        LanguageCase{".bashrc", "text"}, LanguageCase{".sh", "shell"},
        LanguageCase{"Makefile", "text"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) {
        // GoogleTest rejects case names with dots or spaces and needs them to be unique, so the
        // text goes through caseName first.
        return caseName(std::string(info.param.fileName) + " is " + info.param.language);
    });

struct TranslationCase {
    const char* name;
    // Just the start of the file; the test appends the same body in every case, so a different
    // answer can come only from these bytes.
    QByteArray head;
    const char* language;
};

void PrintTo(const TranslationCase& c, std::ostream* os)
{
    *os << c.name << " is " << c.language;
}

class TsContentTest : public ::testing::TestWithParam<TranslationCase> {};

// A Qt Linguist translation file shares the suffix of TypeScript; its first
// bytes tell the two apart, and a large one answers at once as text.
TEST_P(TsContentTest, FirstBytesTellTranslationFromTypeScript)
{
    TempDir dir;
    QByteArray text = GetParam().head;
    // One message line is 74 bytes, so 2300 of them add 170,200 bytes: a large file, yet well
    // below the size limit of 2,097,152. The TypeScript cases get this body too, which shows that
    // markup further down does not make a file a translation.
    text +=
        QByteArray("<message><source>Open</source><translation>Offnen</translation></message>\n")
            .repeated(2300);
    const QString path = dir.write(QStringLiteral("x.ts"), text);
    const QVariantMap result = runEngine({QStringLiteral("--dump-file"), path}).json();
    EXPECT_EQ(result.value("language").toString(), QLatin1String(GetParam().language));
}

// A byte order mark and white space before the first tag are passed over. The comment case has
// <?xml in its first line but not at its start, so it stays ts. <TSomething> begins with the
// letters of the root element <TS but goes on as a longer name, so it must not match either.
INSTANTIATE_TEST_SUITE_P(
    TsFileHeads, TsContentTest,
    ::testing::Values(
        TranslationCase{
            "xmlDeclaration",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n",
            "text"},
        TranslationCase{"bomAndSpace", "\xEF\xBB\xBF \n\t<?xml version=\"1.0\"?>\n", "text"},
        TranslationCase{"doctype", "<!DOCTYPE TS>\n<TS version=\"2.1\">\n", "text"},
        TranslationCase{"rootElement", "<TS version=\"2.1\" language=\"de\">\n", "text"},
        TranslationCase{"comment", "// <?xml is not how this starts\nlet a = 1;\n", "ts"},
        TranslationCase{"code", "export const x = 1;\n", "ts"},
        TranslationCase{"typeAssertion", "<T>x;\n", "ts"},
        TranslationCase{"longerTypeName", "<TSomething>x;\n", "ts"}),
    NamedBy<&TranslationCase::name>());

// What a file that could not be read has to look like, whatever the cause. The ASSERT below leaves
// this helper and not the calling test, so a loop in the caller goes on to its next path.
void expectUnreadable(const QVariantMap& result, const char* language)
{
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("Unable to read file"));
    EXPECT_EQ(result.value("language").toString(), QLatin1String(language));
    EXPECT_EQ(result.value("analysisSourceMode").toString(), QStringLiteral("heuristic"));
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("low"));
    // One notice says why; the summary stays the one the app knows.
    const QVariantList notices = result.value("analysisNotices").toList();
    // Stops here on an empty list, on which first() must not be called.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().toMap().value("message").toString().startsWith(
        QLatin1String("Unable to read file: ")));
    EXPECT_TRUE(result.value("analysisPartial").toBool());
}

TEST(ReadGate, MissingEmptyDirectoryAndFifoAnswerAtOnceAndQuietly)
{
    TempDir dir;
    // A folder named like a script: the name gives the language, though there is no text to read.
    QDir(dir.path()).mkpath(QStringLiteral("folder.js"));
    const QString fifo = dir.filePath(QStringLiteral("x.js"));
    // Nothing writes to this pipe, so an ordinary open for reading would wait without end; the
    // time check in the loop is there for that. Mode 0600 lets the owner read it, so permission is
    // not what makes it unreadable.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A ".ts" name makes detection look at the first bytes: not of a pipe.
    const QString tsFifo = dir.filePath(QStringLiteral("y.ts"));
    ASSERT_EQ(mkfifo(QFile::encodeName(tsFifo).constData(), 0600), 0);
    // The language expected is the one the name gives, even for a folder or a pipe. The empty path
    // has no suffix and falls to text.
    const struct {
        QString path;
        const char* language;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.py")), "python"},
        {dir.filePath(QStringLiteral("folder.js")), "script"},
        {fifo, "script"},
        {tsFifo, "ts"},
        {QString(), "text"},
    };
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const EngineRun run = runEngine({QStringLiteral("--dump-file"), c.path});
        // Taken after the run has ended, so it includes the start of the engine as well as its
        // answer.
        EXPECT_LT(timer.elapsed(), kHangGuardMs) << c.path.toStdString();
        EXPECT_EQ(run.exitCode, 0);
        // The reason belongs in the notice, not on the error stream; the text is printed when
        // there is any.
        EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
        expectUnreadable(run.json(), c.language);
    }
}

TEST(SizeGate, LimitIsInclusive)
{
    TempDir dir;
    // 2 * 1024 * 1024 is 2097152 bytes. The first file has exactly that size and the second has
    // one byte more, which pins down both sides of the limit.
    const QString atLimit = dir.write(QStringLiteral("at.txt"), QByteArray(2097152, 'a'));
    const QString overLimit = dir.write(QStringLiteral("over.js"), QByteArray(2097153, 'a'));

    const QVariantMap analysed = runEngine({QStringLiteral("--dump-file"), atLimit}).json();
    // An empty summary means that no skip message was given.
    EXPECT_EQ(analysed.value("summary").toString(), QString());

    // This file is also a single endless script line, a shape the minified check would turn down,
    // yet the answer speaks of its size. The size check therefore has to come first.
    const QVariantMap skipped = runEngine({QStringLiteral("--dump-file"), overLimit}).json();
    // Rounded to units, both numbers would read 2.0 MB and the message would contradict itself, so
    // they are written out in bytes.
    EXPECT_EQ(skipped.value("summary").toString(),
              QStringLiteral("Analysis skipped: file is too large (2,097,153 bytes, limit "
                             "2,097,152 bytes)"));
    EXPECT_EQ(skipped.value("language").toString(), QStringLiteral("script"));
    EXPECT_EQ(skipped.value("analysisSourceMode").toString(), QStringLiteral("heuristic"));
    EXPECT_EQ(skipped.value("analysisConfidence").toString(), QStringLiteral("low"));
    // Unlike an unreadable or a minified file, an oversized one gets no notice; the summary alone
    // says why there are no symbols.
    EXPECT_TRUE(skipped.value("analysisNotices").toList().isEmpty());
}

QByteArray ordinaryScript(int minimumSize)
{
    QByteArray text;
    // Stops after the line that reaches the minimum, so the text may be slightly longer than asked
    // for but not shorter. The first line, for f0, is 28 bytes; no line gets long.
    for (int i = 0; text.size() < minimumSize; ++i)
        text +=
            "function f" + QByteArray::number(i) + "() { return " + QByteArray::number(i) + "; }\n";
    return text;
}

TEST(MinifiedGate, NameMarksMinifiedWhileContentDecidesOtherwise)
{
    TempDir dir;
    // The same text goes under both names, so the name alone makes the difference. It has at least
    // 16384 bytes because a short file with a .min.js name is not taken for minified; see the
    // shortMinName case below.
    const QByteArray text = ordinaryScript(16384);
    const QString minified = dir.write(QStringLiteral("app.min.js"), text);
    const QString plain = dir.write(QStringLiteral("app.js"), text);

    const QVariantMap skipped = runEngine({QStringLiteral("--dump-file"), minified}).json();
    // Built from the actual size, since ordinaryScript may run past its minimum. The number
    // appears without thousands separators here.
    EXPECT_EQ(skipped.value("summary").toString(),
              QStringLiteral("Analysis skipped: file appears to be minified or bundled (%1 bytes)")
                  .arg(text.size()));
    EXPECT_TRUE(skipped.value("analysisPartial").toBool());
    const QVariantList notices = skipped.value("analysisNotices").toList();
    // Needed before first() is used on the list.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().toMap().value("severity").toString(), QStringLiteral("warning"));
    EXPECT_EQ(notices.first().toMap().value("message").toString(),
              QStringLiteral("Structural analysis was skipped because this file appears to be "
                             "minified or bundled source."));
    EXPECT_EQ(skipped.value("analysisSourceMode").toString(), QStringLiteral("heuristic"));
    EXPECT_EQ(skipped.value("analysisConfidence").toString(), QStringLiteral("low"));

    const QVariantMap analysed = runEngine({QStringLiteral("--dump-file"), plain}).json();
    EXPECT_FALSE(
        analysed.value("summary").toString().startsWith(QStringLiteral("Analysis skipped")));
    // A missing key also reads as false, so the test accepts an answer without the flag.
    EXPECT_FALSE(analysed.value("analysisPartial").toBool());
}

TEST(MinifiedGate, OneLongExportLineKeepsTheOtherDeclarations)
{
    TempDir dir;
    QByteArray text;
    for (int i = 0; text.size() < 8000; ++i)
        text += "export function f" + QByteArray::number(i) + "(a: number): number { return a; }\n";
    text += "class Keeper { keep(): void {} }\n";
    // The names n0 to n1999 take 8,890 characters and the separators 3,998. With the braces and
    // the keyword the export line comes to 12,900 characters, more than half of the file, so its
    // share of the text alone would speak for minified source.
    QByteArrayList names;
    for (int i = 0; i < 2000; ++i)
        names << "n" + QByteArray::number(i);
    text += "export { " + names.join(", ") + " };\n";
    // A shorter text could pass for its size alone, and the long line would then not be put to the
    // test.
    ASSERT_GT(text.size(), 16384);
    const QString path = dir.write(QStringLiteral("names.ts"), text);

    const QVariantMap analysed = runEngine({QStringLiteral("--dump-file"), path}).json();
    EXPECT_FALSE(
        analysed.value("summary").toString().startsWith(QStringLiteral("Analysis skipped")));
    QStringList symbols;
    for (const QVariant& symbol : analysed.value("symbols").toList())
        symbols << symbol.toMap().value("name").toString();
    // f0 opens the file and Keeper stands right before the export line, so both ends of the
    // ordinary part have to be found.
    EXPECT_TRUE(symbols.contains(QStringLiteral("f0")));
    EXPECT_TRUE(symbols.contains(QStringLiteral("Keeper")));
}

TEST(MinifiedGate, OrdinaryFileWithOneDataUriLineIsAnalysed)
{
    TempDir dir;
    QByteArray text = ordinaryScript(90000);
    // Slightly over 5,000 characters on one line, against some 90,000 in short lines: about a
    // twentieth of the text, too little to mark the file.
    text += "const icon = \"data:image/svg+xml;base64," + QByteArray(5000, 'A') + "\";\n";
    text += "function afterTheIcon() { return icon; }\n";
    const QString path = dir.write(QStringLiteral("widgets.js"), text);

    const QVariantMap analysed = runEngine({QStringLiteral("--dump-file"), path}).json();
    EXPECT_FALSE(
        analysed.value("summary").toString().startsWith(QStringLiteral("Analysis skipped")));
    QStringList names;
    for (const QVariant& symbol : analysed.value("symbols").toList())
        names << symbol.toMap().value("name").toString();
    EXPECT_TRUE(names.contains(QStringLiteral("f0")));
    // This function comes after the long line, so finding it shows that the analysis went on past
    // the icon.
    EXPECT_TRUE(names.contains(QStringLiteral("afterTheIcon")));
}

// Input for looksLikeMinifiedSource. The text is passed in directly, so path only has to supply a
// name and no such file needs to exist.
struct MinifiedCase {
    const char* name;
    const char* path;
    const char* language;
    QString text;
    bool minified;
};

void PrintTo(const MinifiedCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.path << (c.minified ? ", minified)" : ", not minified)");
}

// No separator follows the last line, so the length is count * length plus count - 1 separators:
// 400 lines of 50 joined by line feeds make 20,399 characters.
QString repeatedLines(int count, int length, const QString& separator)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString(length, QLatin1Char('x'));
    return lines.join(separator);
}

// `count` items made by `item` from their number, joined by `separator`.
QString joinedItems(int count, const char* item, const char* separator)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << QString::fromLatin1(item).arg(i);
    return items.join(QLatin1String(separator));
}

// Declarations of 40 characters, then one line that lists 2,000 names.
QString declarationsAndList(const char* head, const char* item, const char* tail)
{
    // The declarations take 300 * 40 + 299 = 12,299 characters. A list built from "n%1" has 12,888
    // before head and tail are added, so the last line outweighs them and the verdict depends on
    // what that line contains.
    return repeatedLines(300, 40, QStringLiteral("\n")) + QLatin1Char('\n') + QLatin1String(head)
           + joinedItems(2000, item, ", ") + QLatin1String(tail);
}

// A blank line of spaces: adds length without adding a non-empty line.
const QString kPaddedBlankLine =
    QLatin1Char('\n') + QString(200, QLatin1Char(' ')) + QLatin1Char('\n');

class MinifiedContentTest : public ::testing::TestWithParam<MinifiedCase> {};

TEST_P(MinifiedContentTest, JudgesByLanguageNameAndLineShape)
{
    const MinifiedCase& c = GetParam();
    // Name and content can each mark a file. APP-MIN.JS has lines of just 50 characters and is
    // minified by its name, in capitals too, while a.min.py is not, because Python is not among
    // the judged languages.
    EXPECT_EQ(looksLikeMinifiedSource(QLatin1String(c.path), QLatin1String(c.language), c.text),
              c.minified);
}

// Eight lines of 1,900 with seven padded blanks of 202 make 16,614 characters and count as
// minified; nine such lines do not, although their average length is the same, so the number of
// non-empty lines decides. White space alone has no non-empty line to average. In
// longLinesAreMostOfTheText the long lines hold 16,003 characters against 12,299 in short ones.
// Commas alone do not make a list: f(n0), f(n1) is code, and the file stays minified.
INSTANTIATE_TEST_SUITE_P(
    MinifiedShapes, MinifiedContentTest,
    ::testing::Values(
        MinifiedCase{"oneLongTsLine", "/p/a.ts", "ts", QString(20000, QLatin1Char('x')), true},
        MinifiedCase{"jsonNever", "/p/a.json", "json", QString(20000, QLatin1Char('x')), false},
        MinifiedCase{"pythonNever", "/p/a.min.py", "python", QString(20000, QLatin1Char('x')),
                     false},
        MinifiedCase{"shortScript", "/p/a.js", "script", QString(15000, QLatin1Char('x')), false},
        MinifiedCase{"shortMinName", "/p/a.min.js", "script", QString(100, QLatin1Char('x')),
                     false},
        MinifiedCase{"dashMinName", "/p/APP-MIN.JS", "script",
                     repeatedLines(400, 50, QStringLiteral("\n")), true},
        MinifiedCase{"cssLongAverage", "/p/a.css", "css",
                     repeatedLines(5, 3500, QStringLiteral("\n")), true},
        MinifiedCase{"eightVeryLongLines", "/p/a.js", "script",
                     repeatedLines(8, 1900, kPaddedBlankLine), true},
        MinifiedCase{"nineVeryLongLines", "/p/a.js", "script",
                     repeatedLines(9, 1900, kPaddedBlankLine), false},
        MinifiedCase{"whitespaceOnly", "/p/a.js", "script",
                     repeatedLines(2000, 9, QStringLiteral("\n"))
                         .replace(QLatin1Char('x'), QLatin1Char(' ')),
                     false},
        MinifiedCase{"ordinaryLines", "/p/a.jsx", "jsx",
                     repeatedLines(400, 60, QStringLiteral("\n")), false},
        // One long line (a data URI, an embedded SVG) among ordinary lines: analysed, in every
        // gated language; when long lines carry most of the text the file stays minified.
        MinifiedCase{"oneDataUriAmongFunctionsJs", "/p/a.js", "script",
                     repeatedLines(3000, 40, QStringLiteral("\n")) + QLatin1Char('\n')
                         + QString(5000, QLatin1Char('x')),
                     false},
        MinifiedCase{"oneSvgAmongComponentsTsx", "/p/a.tsx", "tsx",
                     QString(9000, QLatin1Char('x')) + QLatin1Char('\n')
                         + repeatedLines(600, 30, QStringLiteral("\n")),
                     false},
        MinifiedCase{"oneLongRegexTs", "/p/a.ts", "ts",
                     repeatedLines(700, 25, QStringLiteral("\n")) + QLatin1Char('\n')
                         + QString(4000, QLatin1Char('x')),
                     false},
        MinifiedCase{"oneInlineFontCss", "/p/a.css", "css",
                     repeatedLines(1000, 20, QStringLiteral("\n")) + QLatin1Char('\n')
                         + QString(6000, QLatin1Char('x')),
                     false},
        MinifiedCase{"longLinesAreMostOfTheText", "/p/a.js", "script",
                     repeatedLines(300, 40, QStringLiteral("\n")) + QLatin1Char('\n')
                         + repeatedLines(4, 4000, QStringLiteral("\n")),
                     true},
        MinifiedCase{"bundleBehindAShortBanner", "/p/vendor.js", "script",
                     repeatedLines(20, 60, QStringLiteral("\n")) + QLatin1Char('\n')
                         + QString(30000, QLatin1Char('x')),
                     true},
        // A file is judged by its code: one long line that lists names or values (an
        // export list, a selector list, a table) is no sign of minified code, in every
        // gated language; the same length of code on one line still is.
        MinifiedCase{"exportListTs", "/p/a.ts", "ts",
                     declarationsAndList("export { ", "n%1", " };"), false},
        MinifiedCase{"exportListTsx", "/p/a.tsx", "tsx",
                     declarationsAndList("export { ", "n%1", " };"), false},
        MinifiedCase{"exportListJs", "/p/a.js", "script",
                     declarationsAndList("module.exports = { ", "n%1", " };"), false},
        MinifiedCase{"numberTableJsx", "/p/a.jsx", "jsx",
                     declarationsAndList("const table = [", "%1", "];"), false},
        MinifiedCase{"selectorListCss", "/p/a.css", "css",
                     declarationsAndList("", ".item-%1", " { color: red; }"), false},
        MinifiedCase{"namesOnlyListTs", "/p/a.ts", "ts", joinedItems(3000, "name%1", ", "), false},
        MinifiedCase{"callsJoinedByCommasTs", "/p/a.ts", "ts",
                     declarationsAndList("", "f(n%1)", ";"), true},
        MinifiedCase{"statementsOnOneLineTs", "/p/a.ts", "ts",
                     repeatedLines(300, 40, QStringLiteral("\n")) + QLatin1Char('\n')
                         + joinedItems(3000, "n%1=1", ";"),
                     true}),
    NamedBy<&MinifiedCase::name>());

TEST(FormatByteSize, UnitsAndDecimals)
{
    // Units are steps of 1024, with one decimal below 10 and none from there on. 1048575 bytes are
    // a hair under 1 MB and round to 1024 KB, because the unit is chosen before rounding. 3000000
    // / 1048576 is 2.86, shown as 2.9. GB is the largest unit, so 5 TB reads 5120 GB, and a
    // negative size reads as 0 B. The LL keeps the shift by 40 from overflowing an int.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {-5, "0 B"},          {0, "0 B"},
        {1023, "1023 B"},     {1024, "1.0 KB"},
        {1536, "1.5 KB"},     {10240, "10 KB"},
        {1048575, "1024 KB"}, {2097152, "2.0 MB"},
        {3000000, "2.9 MB"},  {5LL << 40, "5120 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SymbolParser::formatByteSize(c.bytes), QLatin1String(c.text)) << c.bytes;
}

TEST(OversizedResult, SummaryNamesSizeAndLimit)
{
    // The size comes in as an argument, so no file is needed. Here 2.9 MB and 2.0 MB differ after
    // rounding and the units stay, unlike the case one byte over the limit.
    const QVariantMap result = SymbolParser::makeOversizedFileResult(
        QStringLiteral("/p/big.py"), QStringLiteral("python"), 3000000, 2097152);
    EXPECT_EQ(result.value("summary").toString(),
              QStringLiteral("Analysis skipped: file is too large (2.9 MB, limit 2.0 MB)"));
    EXPECT_EQ(result.value("fileName").toString(), QStringLiteral("big.py"));
    EXPECT_EQ(result.value("language").toString(), QStringLiteral("python"));
}

} // namespace

namespace {

TEST(SourceText, CrLfPairsAndLoneCarriageReturnsReadAsLineFeeds)
{
    TempDir dir;
    QString text;
    // Two carriage returns before a line feed are a lone one and a pair, so c is followed by two
    // line feeds: the result has a blank line there.
    ASSERT_TRUE(readSourceText(dir.write(QStringLiteral("a.txt"), "a\rb\r\nc\r\r\nd"), text));
    EXPECT_EQ(text, QStringLiteral("a\nb\nc\n\nd"));
    // The text ends at the first NUL byte, wherever the line ends stand.
    ASSERT_TRUE(
        readSourceText(dir.write(QStringLiteral("nul.txt"), QByteArray("a\r\nb\0c\r\n", 8)), text));
    // The length of 8 passed above is needed because a QByteArray made from a plain literal would
    // end at the NUL, and the file would not contain what is being tested. The bytes after it, c
    // and a line end, are dropped.
    EXPECT_EQ(text, QStringLiteral("a\nb"));
    // Failure is told by the return value, for a missing file and for a folder alike; the text is
    // not checked afterwards.
    EXPECT_FALSE(readSourceText(dir.filePath(QStringLiteral("missing.txt")), text));
    EXPECT_FALSE(readSourceText(dir.path(), text));
}

TEST(SourceText, ReadsToTheEndWhateverTheStatedSize)
{
    TempDir dir;
    const QByteArray large(100000, 'x');
    QString text;
    // The line end and the last word stand behind 100,000 bytes, so a reader that stops after a
    // first block, or converts line ends just there, fails the comparison.
    ASSERT_TRUE(readSourceText(dir.write(QStringLiteral("large.txt"), large + "\r\nend"), text));
    EXPECT_EQ(text, QString::fromLatin1(large + "\nend"));
    // An empty file is a success with empty text, which keeps it apart from a file that could not
    // be read.
    ASSERT_TRUE(readSourceText(dir.write(QStringLiteral("empty.txt"), QByteArray()), text));
    EXPECT_TRUE(text.isEmpty());
    // A file that states no size but has bytes, as the system's own files do.
    if (QFileInfo(QStringLiteral("/proc/self/status")).isFile()) {
        ASSERT_TRUE(readSourceText(QStringLiteral("/proc/self/status"), text));
        EXPECT_TRUE(text.contains(QStringLiteral("Pid:")));
    }
}

TEST(SourceText, SizeLimitRefusesOnlyLargerFiles)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("a.js"), QByteArray(10, 'a'));
    QByteArray bytes;
    qint64 size = 0;
    // A limit equal to the size still reads the file, as in the test of the whole engine above.
    EXPECT_EQ(readSourceBytes(path, 10, bytes, size), SourceRead::Read);
    EXPECT_EQ(bytes, QByteArray(10, 'a'));
    EXPECT_EQ(readSourceBytes(path, 9, bytes, size), SourceRead::TooLarge);
    // The size is reported although the file was refused; a message about an oversized file needs
    // it.
    EXPECT_EQ(size, 10);
    // A folder and an empty path are Unreadable and not TooLarge, so the two reasons stay apart
    // for the caller.
    EXPECT_EQ(readSourceBytes(dir.path(), 10, bytes, size), SourceRead::Unreadable);
    EXPECT_EQ(readSourceBytes(QString(), 10, bytes, size), SourceRead::Unreadable);
}

TEST(FileStatus, AnsweredOnceWithinAScopeAndAfreshOutside)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("a.js"), "abc");
    const QFileInfo info(path);
    {
        const FileStatusScope scope;
        // The first question within the scope looks at the disk; its answer is then kept for this
        // path until the scope ends.
        const FileStatus first = fileStatus(path);
        EXPECT_TRUE(first.exists && first.regular && !first.folder);
        EXPECT_EQ(first.size, 3);
        // Compared while the file still exists, since it is removed further down. Both sides are
        // milliseconds since the epoch.
        EXPECT_EQ(first.modifiedMs(), info.lastModified().toMSecsSinceEpoch());
        EXPECT_TRUE(fileStatus(dir.path()).folder);
        // Not 0 inside a scope; 0 is what analysisNumber gives when no scope is open, as checked
        // after the block.
        const quint64 analysis = analysisNumber();
        EXPECT_NE(analysis, 0u);
        {
            // An inner scope shares the outer one's answers.
            const FileStatusScope inner;
            EXPECT_EQ(analysisNumber(), analysis);
            // Deleting the file makes the kept answer and the disk disagree, so the checks that
            // follow can tell which of the two was used.
            ASSERT_TRUE(QFile::remove(path));
            EXPECT_TRUE(fileStatus(path).exists);
        }
        // The end of the inner scope must not clear the answers, because they belong to the outer
        // one.
        EXPECT_TRUE(fileStatus(path).exists);
    }
    EXPECT_EQ(analysisNumber(), 0u);
    // With no scope open the question goes to the disk again, and the removal shows.
    EXPECT_FALSE(fileStatus(path).exists);
    // A new scope starts without the answers of the one before it.
    const FileStatusScope next;
    EXPECT_FALSE(fileStatus(path).exists);
}

// A batch keeps the answers from one file's analysis to the next, while each
// analysis still has a number of its own and asks about its own file afresh;
// once the batch ends, nothing of it is left.
TEST(FileStatus, BatchKeepsAnswersAcrossAnalysesButNotItsOwnFile)
{
    TempDir dir;
    const QString imported = dir.write(QStringLiteral("b.py"), "x = 1\n");
    // "import b" and its line feed make 9 bytes, the size expected below.
    const QString own = dir.write(QStringLiteral("a.py"), "import b\n");
    {
        const FileStatusBatchScope batch;
        quint64 first = 0;
        {
            const FileStatusScope analysis;
            // Kept outside the inner block so that the number can be compared after this analysis
            // has ended.
            first = analysisNumber();
            EXPECT_TRUE(fileStatus(imported).exists);
            // Asks the disk even if an answer for this path is kept, which matters for the file
            // under analysis: it may have changed since the batch began.
            EXPECT_EQ(freshFileStatus(own).size, 9);
        }
        ASSERT_TRUE(QFile::remove(imported));
        {
            // Qt buffers what is written. The block closes the file, and so flushes it, before its
            // size is asked for again.
            QFile file(own);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("import c\n");
        }
        const FileStatusScope analysis;
        EXPECT_NE(analysisNumber(), first);
        // The file is gone from the disk by now, so this answer can come only from what the batch
        // kept from the first analysis.
        EXPECT_TRUE(fileStatus(imported).exists);
        // The appended line adds 9 bytes to the first 9.
        EXPECT_EQ(freshFileStatus(own).size, 18);
        // The fresh answer has also replaced the kept one: a plain question within the same
        // analysis gives 18 and not the earlier 9.
        EXPECT_EQ(fileStatus(own).size, 18);
    }
    // Opened after the batch has closed, so this scope has to find out for itself that the
    // imported file no longer exists.
    const FileStatusScope after;
    EXPECT_FALSE(fileStatus(imported).exists);
}

} // namespace
