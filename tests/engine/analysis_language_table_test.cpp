#include "analysis/AstPostStep.h"
#include "analysis/LanguageDetection.h"
#include "analysis/LanguageGrammars.h"
#include "index/ProjectIndex.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

// A language id that detection returns has to be placed in tables that live
// elsewhere and that nothing else ties to detection: the dispatch, the index's
// suffixes and the syntax-tree post step. Forgetting one costs no error, only
// missing results, so each is checked here for every detected id.

namespace {

// Suffixes and file names that detection knows and the index deliberately
// leaves out: such files are analysed when opened, never indexed.
const QSet<QString>& notIndexed()
{
    static const QSet<QString> names = {
        QStringLiteral("css"),      QStringLiteral("json"),    QStringLiteral("zsh"),
        QStringLiteral("rake"),     QStringLiteral("gemspec"), QStringLiteral("ru"),
        QStringLiteral("Rakefile"), QStringLiteral("Gemfile"), QStringLiteral("package.json"),
    };
    return names;
}

// Syntax-tree languages that get no parameters and returns from the post
// step: Python's, Go's and C/C++'s extractors write their own, and
// stylesheets declare no callables.
const QSet<QString>& withoutTreeSignatures()
{
    static const QSet<QString> ids = {QStringLiteral("python"), QStringLiteral("go"),
                                      QStringLiteral("cpp"), QStringLiteral("css")};
    return ids;
}

// Syntax-tree languages whose calls the post step does not record.
const QSet<QString>& withoutTreeCallSites()
{
    static const QSet<QString> ids = {QStringLiteral("css")};
    return ids;
}

// A few lines of each language that its analyser turns into at least one
// symbol; an id that falls through the dispatch gets none.
const QHash<QString, QByteArray>& samples()
{
    static const QHash<QString, QByteArray> sources = {
        {QStringLiteral("php"), "<?php\nfunction a() {}\n"},
        {QStringLiteral("html"), "<html><body><div id=\"main\"></div></body></html>\n"},
        {QStringLiteral("script"), "function a() {}\n"},
        {QStringLiteral("qml"), "import QtQuick 2.0\nItem {\n    id: root\n}\n"},
        {QStringLiteral("css"), ".a { color: red; }\n"},
        {QStringLiteral("jsx"), "function a() {}\n"},
        {QStringLiteral("tsx"), "function a() {}\n"},
        {QStringLiteral("ts"), "function a() {}\n"},
        {QStringLiteral("json"), "{\"name\": \"a\", \"version\": \"1.0.0\"}\n"},
        {QStringLiteral("python"), "def a():\n    pass\n"},
        {QStringLiteral("java"), "class A { void a() {} }\n"},
        {QStringLiteral("swift"), "func a() {}\n"},
        {QStringLiteral("csharp"), "class A { void M() {} }\n"},
        {QStringLiteral("rust"), "fn a() {}\n"},
        {QStringLiteral("objc"), "@implementation A\n- (void)a {\n}\n@end\n"},
        {QStringLiteral("cpp"), "int a() { return 0; }\n"},
        {QStringLiteral("ruby"), "def a\nend\n"},
        {QStringLiteral("scss"), ".a { color: red; }\n"},
        {QStringLiteral("less"), ".a { color: red; }\n"},
        {QStringLiteral("kotlin"), "fun a() {}\n"},
        {QStringLiteral("shell"), "a() {\n  echo hi\n}\n"},
        {QStringLiteral("go"), "package a\n\nfunc A() {}\n"},
        {QStringLiteral("sql"), "CREATE TABLE a (id int);\n"},
        {QStringLiteral("vbnet"), "Module M\n    Sub A()\n    End Sub\nEnd Module\n"},
    };
    return sources;
}

// Every id detection can return besides "text", once each, in table order.
QStringList detectedLanguages()
{
    QStringList ids;
    for (const DetectionRow& row : languageDetectionRows()) {
        if (!ids.contains(row.language))
            ids << row.language;
    }
    return ids;
}

// The suffixes and file names that detection maps to one id.
QStringList suffixesAndNamesOf(const QString& language)
{
    QStringList out;
    for (const DetectionRow& row : languageDetectionRows()) {
        if (row.language == language)
            out << row.suffixes << row.fileNames;
    }
    return out;
}

// A file name for each suffix or name: names stand as they are.
QString fileNameFor(const QString& suffixOrName, const QString& language)
{
    for (const DetectionRow& row : languageDetectionRows()) {
        if (row.language == language && row.fileNames.contains(suffixOrName))
            return suffixOrName;
    }
    return QStringLiteral("sample.") + suffixOrName;
}

// The sample's file name: its language's first suffix, else its first name.
QString sampleFileName(const QString& language)
{
    QString name;
    for (const DetectionRow& row : languageDetectionRows()) {
        if (row.language != language)
            continue;
        if (!row.suffixes.isEmpty())
            return QStringLiteral("sample.") + row.suffixes.first();
        if (name.isEmpty() && !row.fileNames.isEmpty())
            name = row.fileNames.first();
    }
    return name;
}

class DetectedLanguage : public ::testing::TestWithParam<QString> {};

TEST_P(DetectedLanguage, HasAnAnalyserInTheDispatch)
{
    const QString language = GetParam();
    ASSERT_TRUE(samples().contains(language))
        << "no sample for " << language.toStdString()
        << ": add a few lines that declare something, and its row in the dispatch";
    TempDir dir;
    const QString path = dir.write(sampleFileName(language), samples().value(language));
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    EXPECT_EQ(result.value("language").toString(), language);
    EXPECT_FALSE(result.value("symbols").toList().isEmpty())
        << "the sample gave no symbol: is there a row for " << language.toStdString()
        << " in the dispatch?";
}

TEST_P(DetectedLanguage, EachSuffixIsIndexedOrDeliberatelyLeftOut)
{
    const QString language = GetParam();
    TempDir dir;
    QHash<QString, QString> suffixOfFile;
    for (const QString& suffix : suffixesAndNamesOf(language)) {
        const QString name = fileNameFor(suffix, language);
        dir.write(name, "x\n");
        suffixOfFile.insert(name, suffix);
    }
    QSet<QString> indexed;
    for (const QString& path : ProjectIndex::candidateFiles(dir.path(), 100))
        indexed.insert(suffixOfFile.value(QFileInfo(path).fileName()));
    for (const QString& suffix : suffixOfFile) {
        EXPECT_NE(indexed.contains(suffix), notIndexed().contains(suffix))
            << suffix.toStdString()
            << (indexed.contains(suffix) ? " is indexed but listed as left out"
                                         : " is neither indexed nor listed as left out");
    }
}

TEST_P(DetectedLanguage, IsPlacedInTheSyntaxTreePostStep)
{
    const QString language = GetParam();
    if (!languageForName(language)) {
        // Analysed without a tree: the post step never sees it.
        EXPECT_FALSE(isAstSignatureLanguage(language));
        EXPECT_FALSE(isAstCallSiteLanguage(language));
        return;
    }
    EXPECT_NE(isAstSignatureLanguage(language), withoutTreeSignatures().contains(language))
        << language.toStdString()
        << " must either take signatures from the tree or be listed as writing its own";
    EXPECT_NE(isAstCallSiteLanguage(language), withoutTreeCallSites().contains(language))
        << language.toStdString()
        << " must either take call sites from the tree or be listed as having none";
}

INSTANTIATE_TEST_SUITE_P(Languages, DetectedLanguage, ::testing::ValuesIn(detectedLanguages()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return caseName(info.param);
                         });

// The deliberate exceptions name only what detection knows, so that none
// outlives the language or suffix it was made for.
TEST(LanguageTable, ExceptionsNameDetectedSuffixesAndLanguages)
{
    QStringList suffixes;
    const QStringList ids = detectedLanguages();
    for (const QString& id : ids)
        suffixes << suffixesAndNamesOf(id);
    for (const QString& suffix : notIndexed())
        EXPECT_TRUE(suffixes.contains(suffix)) << suffix.toStdString();
    for (const QString& id : withoutTreeSignatures() + withoutTreeCallSites()) {
        EXPECT_TRUE(ids.contains(id)) << id.toStdString();
        EXPECT_NE(languageForName(id), nullptr) << id.toStdString();
    }
    for (auto sample = samples().cbegin(); sample != samples().cend(); ++sample)
        EXPECT_TRUE(ids.contains(sample.key())) << sample.key().toStdString();
}

} // namespace
