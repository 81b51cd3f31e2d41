#include "cli/FileNameCodec.h"
#include "index/HelperProcess.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

// File names are bytes: a name with a line feed, or with bytes that are not
// UTF-8, is indexed, searched and analysed like any other.

namespace {

struct OddName {
    const char* label;
    QByteArray name; // relative to the project root, as the file system holds it
    QString function;
};

void PrintTo(const OddName& name, std::ostream* out)
{
    *out << name.label;
}

const QList<OddName>& oddNames()
{
    static const QList<OddName> names = {
        {"line feed", QByteArray("line\nfeed.js"), "lineFeedName"},
        {"carriage return", QByteArray("carriage\rreturn.js"), "carriageReturnName"},
        {"Latin-1 byte", QByteArray("caf\xe9.js"), "latinByteName"},
        {"bytes that are not UTF-8 in a folder", QByteArray("bad\xff\xfe/inner.js"),
         "badFolderName"},
        {"private-use character", QByteArray("pua\xee\xbe\x80.js"), "privateUseName"},
        {"percent sign", QByteArray("100%2Fdone.js"), "percentName"},
    };
    return names;
}

// Writes `content` to the file `name` below `root`, creating its folder.
void writeRaw(const QString& root, const QByteArray& name, const QByteArray& content)
{
    const QByteArray path = QFile::encodeName(root) + '/' + name;
    const int slash = path.lastIndexOf('/');
    ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name.toHex().constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

// A shell word, in ASCII, that expands to exactly `bytes`.
QByteArray shellWord(const QByteArray& bytes)
{
    QByteArray word = "\"$(printf '";
    for (const char c : bytes)
        word += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
    return word + "')\"";
}

// Runs the engine with arguments given as bytes, as a shell hands them over
// (the test's own codec could not spell every name).
EngineRun runWithByteArguments(const QList<QByteArray>& arguments)
{
    QByteArray script = "exec \"$0\"";
    for (const QByteArray& argument : arguments)
        script += ' ' + shellWord(argument);
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                              QStringLiteral(CORVALT_ENGINE_PATH)});
    EngineRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.closeWriteChannel();
    process.waitForFinished(240000);
    run.out = process.readAllStandardOutput();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

QVariantMap firstJson(const EngineRun& run)
{
    return QJsonDocument::fromJson(run.lines().value(0)).object().toVariantMap();
}

struct CodecCase {
    const char* label;
    QByteArray bytes;
};

void PrintTo(const CodecCase& c, std::ostream* out)
{
    *out << c.label;
}

class FileNameCodecTest : public ::testing::TestWithParam<CodecCase> {};

// Any bytes decode to text that encodes back to the same bytes, also after a
// trip through UTF-8 (the cache and the JSON answers hold names as UTF-8).
TEST_P(FileNameCodecTest, BytesSurviveTheTripThroughText)
{
    const QByteArray& bytes = GetParam().bytes;
    const QString text = decodeFileName(bytes);
    EXPECT_EQ(encodeFileName(text).toHex(), bytes.toHex());
    EXPECT_EQ(encodeFileName(QString::fromUtf8(text.toUtf8())).toHex(), bytes.toHex());
    if (bytes == QString::fromUtf8(bytes).toUtf8() && !bytes.contains("\xee\xbe")
        && !bytes.contains("\xee\xbf"))
        EXPECT_EQ(text, QString::fromUtf8(bytes)) << "valid UTF-8 decodes as UTF-8";
}

const CodecCase kCodecCases[] = {
    {"ASCII", QByteArray("/src/app.js")},
    {"two, three and four byte characters",
     QByteArray("/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80.js")},
    {"Latin-1 byte", QByteArray("/caf\xe9.js")},
    {"lone continuation bytes", QByteArray("/\x80\xbf.js")},
    {"truncated sequence before ASCII", QByteArray("/\xe2\x82.js")},
    {"truncated sequence at the end", QByteArray("/x\xf0\x9f\x98")},
    {"overlong slash", QByteArray("/\xc0\xaf.js")},
    {"encoded surrogate", QByteArray("/\xed\xa0\x80.js")},
    {"past the last code point", QByteArray("/\xf4\x90\x80\x80.js")},
    {"private-use character that stands for a byte", QByteArray("/\xee\xbe\x80\xee\xbf\xbf.js")},
    {"every high byte",
     [] {
         QByteArray all("/");
         for (int b = 0x80; b <= 0xff; ++b)
             all.append(char(b));
         return all;
     }()},
};

INSTANTIATE_TEST_SUITE_P(Names, FileNameCodecTest, ::testing::ValuesIn(kCodecCases),
                         NamedBy<&CodecCase::label>());

TEST(FileNameCodec, ByteAndCharacterThatStandsForItDecodeApart)
{
    EXPECT_NE(decodeFileName("\x80"), decodeFileName("\xee\xbe\x80"));
    EXPECT_NE(decodeFileName("\xe9"), decodeFileName("\xc3\xa9"));
}

// Ordinary paths travel to a helper as they are, one a line; a path that
// could not is percent-encoded behind a mark no absolute path starts with.
TEST(HelperInput, PathsThatCannotTravelAsOneLineAreEncoded)
{
    using ProjectIndex::detail::helperInputLine;
    using ProjectIndex::detail::pathOfHelperInputLine;
    EXPECT_EQ(helperInputLine("/src/app 1.js"), QByteArray("/src/app 1.js"));
    EXPECT_EQ(helperInputLine("/src/100%2F.js"), QByteArray("/src/100%2F.js"));
    EXPECT_EQ(helperInputLine("/src/a\nb.js"), QByteArray("%/src/a%0Ab.js"));
    EXPECT_EQ(helperInputLine("/src/a\rb.js"), QByteArray("%/src/a%0Db.js"));
    EXPECT_EQ(helperInputLine("/src/trailing.js "), QByteArray("%/src/trailing.js%20"));
    for (const QString& path : {QStringLiteral("/src/a\nb.js"), QStringLiteral("/src/100%2F.js"),
                                QStringLiteral("/src/trailing.js "), QStringLiteral("/a b/c.js")})
        EXPECT_EQ(pathOfHelperInputLine(helperInputLine(path) + '\n'), path);
    EXPECT_EQ(pathOfHelperInputLine("  /src/app.js\r\n"), QStringLiteral("/src/app.js"));
    EXPECT_TRUE(pathOfHelperInputLine(" \n").isEmpty());
}

// A helper reads the encoded and the raw forms and answers each under the
// path it was sent.
TEST(HelperInput, HelperAnswersEveryFormUnderItsPath)
{
    TempDir project;
    const QByteArray root = QFile::encodeName(project.path());
    writeRaw(project.path(), "line\nfeed.js", "function lineFeedName() {}\n");
    writeRaw(project.path(), "caf\xe9.js", "function latinByteName() {}\n");
    writeRaw(project.path(), "100%2Fdone.js", "function percentName() {}\n");
    const QByteArray input = '%' + (root + "/line\nfeed.js").toPercentEncoding("/") + '\n' + root
                             + "/caf\xe9.js\n" + root + "/100%2Fdone.js\n";
    const EngineRun run = runEngine({QStringLiteral("--index-facts")}, input);
    ASSERT_EQ(run.exitCode, 0);
    const QList<QByteArray> lines = run.lines();
    ASSERT_EQ(lines.size(), 3) << run.out.constData();
    const QList<QPair<QByteArray, QString>> expected = {
        {root + "/line\nfeed.js", "lineFeedName"},
        {root + "/caf\xe9.js", "latinByteName"},
        {root + "/100%2Fdone.js", "percentName"},
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QVariantMap facts = QJsonDocument::fromJson(lines.at(i)).object().toVariantMap();
        EXPECT_EQ(encodeFileName(facts.value("path").toString()).toHex(),
                  expected.at(i).first.toHex());
        const QVariantList defs = facts.value("defs").toList();
        ASSERT_EQ(defs.size(), 1) << lines.at(i).constData();
        EXPECT_EQ(defs.first().toMap().value("n").toString(), expected.at(i).second);
    }
}

class OddNameIndexTest : public ::testing::TestWithParam<OddName> {};

// A build counts each odd name as analysed, not failed; a search finds its
// function under its name, and a file request on it answers its symbols.
TEST_P(OddNameIndexTest, IndexedSearchedAndAnswered)
{
    const OddName& odd = GetParam();
    TempDir project;
    TempDir tools;
    writeRaw(project.path(), "plain.js", "function plainName() {}\n");
    writeRaw(project.path(), odd.name,
             QStringLiteral("function %1() { return plainName(); }\n").arg(odd.function).toUtf8());
    const QByteArray root = QFile::encodeName(project.path());
    const QByteArray cache = QFile::encodeName(tools.filePath("index.cache"));

    const EngineRun build =
        runWithByteArguments({"--root", root, "--cache", cache, "--build-index"});
    ASSERT_EQ(build.exitCode, 0);
    const QVariantMap stats = firstJson(build);
    EXPECT_EQ(stats.value("files").toInt(), 2) << build.out.constData();
    EXPECT_EQ(stats.value("analysed").toInt(), 2) << build.out.constData();
    EXPECT_EQ(stats.value("failed").toInt(), 0) << build.out.constData();
    EXPECT_EQ(stats.value("definitions").toInt(), 2) << build.out.constData();

    const EngineRun search =
        runWithByteArguments({"--root", root, "--cache", cache, "--search", odd.function.toUtf8()});
    ASSERT_EQ(search.exitCode, 0);
    const QVariantList results = firstJson(search).value("results").toList();
    ASSERT_FALSE(results.isEmpty()) << search.out.constData();
    const QVariantMap hit = results.first().toMap();
    EXPECT_EQ(hit.value("name").toString(), odd.function);
    EXPECT_EQ(encodeFileName(hit.value("path").toString()).toHex(), odd.name.toHex());

    const EngineRun file =
        runWithByteArguments({"--root", root, "--cache", cache, "--path", root + '/' + odd.name});
    ASSERT_EQ(file.exitCode, 0);
    const QVariantMap analysis = firstJson(file);
    EXPECT_NE(analysis.value("summary").toString(), QStringLiteral("Unable to read file"));
    EXPECT_EQ(encodeFileName(analysis.value("path").toString()).toHex(),
              (root + '/' + odd.name).toHex());
    const QVariantList symbols = analysis.value("symbols").toList();
    ASSERT_EQ(symbols.size(), 1) << file.out.constData();
    EXPECT_EQ(symbols.first().toMap().value("name").toString(), odd.function);
    // The second build found the file's facts in the cache under its name.
    const EngineRun again =
        runWithByteArguments({"--root", root, "--cache", cache, "--build-index"});
    EXPECT_EQ(firstJson(again).value("reusedFromCache").toInt(), 2) << again.out.constData();
}

INSTANTIATE_TEST_SUITE_P(Names, OddNameIndexTest, ::testing::ValuesIn(oddNames()),
                         NamedBy<&OddName::label>());

} // namespace
