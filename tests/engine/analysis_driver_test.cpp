/*
 * Checks where runAstFirstAnalysis takes its symbols from: the syntax tree as parsed, a tree
 * repaired by leaving out broken lines, or a heuristic fallback parser. A driver test builds an
 * AstFirstRequest with request(), often swaps in its own treeExtractor or fallbackParser, runs the
 * driver and reads mode, confidence, notices and symbols from the returned map. The state shared
 * with the driver is the t_astSourceOverride pointer, through which altered source bytes reach an
 * extractor; the fixture expects it to be null after a test. The last tests call the helpers and
 * enrichAstResult directly.
 */
#include "analysis/AstFirstDriver.h"
#include "analysis/AstPostStep.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "analysis/SymbolTreeWalk.h"
#include "syntax/AstFrame.h"
#include "syntax/CppMacroPrepass.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Expected when a damaged tree is kept with neither a repair nor a fallback. Compared as a whole
// string, so rewording the notice breaks the test.
const QString kN3 =
    QStringLiteral("The syntax tree contains errors; some declarations may be missing.");
// Goes into the driver through request() and is looked for in the answer, which shows that
// fallback symbols were used beside a damaged tree.
const QString kSupplement =
    QStringLiteral("Heuristic recovery supplemented AST-uncovered ranges only.");

QVariantMap skeletonFor(const QString& path, const QString& language)
{
    return SymbolParser::makeResultSkeleton(path, QFileInfo(path).fileName(), language);
}

// A small real extractor: parses what the driver hands over (the override when
// it fits) and makes one symbol per top-level definition.
QVariantMap miniExtract(const QString& path, const QString& text, const QString& language,
                        QByteArray* parsed = nullptr)
{
    QVariantMap result = skeletonFor(path, language);
    // Must outlive the reference taken next: astParseBytes can hand back this very array, so
    // converting inside the call would leave bytes dangling.
    const QByteArray utf8 = text.toUtf8();
    const QByteArray& bytes = astParseBytes(utf8);
    // A later call overwrites this, so after a run it holds the bytes of the last extraction.
    if (parsed)
        *parsed = bytes;
    AstDocument document(languageForName(language), bytes);
    if (!document.ok())
        return result;
    QVariantList symbols;
    const TSNode root = document.root();
    for (uint32_t i = 0; i < ts_node_named_child_count(root); ++i) {
        const TSNode node = ts_node_named_child(root, i);
        // The 4 is the length of "name", which tree-sitter takes apart from the pointer. A node
        // without that field, such as a bare expression statement, gives a null node and is
        // skipped.
        const TSNode name = ts_node_child_by_field_name(node, "name", 4);
        if (ts_node_is_null(name))
            continue;
        // Names and snippets are cut from the original text at positions found in the parsed
        // bytes, so an override has to keep the byte positions of the text.
        symbols.append(SymbolParser::makeSymbol(QStringLiteral("function"), textOf(name, utf8),
                                                lineOf(node), QString(), {},
                                                nodeSnippet(node, utf8, 10)));
    }
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    return result;
}

AstFirstRequest request(const QString& language, const QString& text)
{
    AstFirstRequest r;
    r.path = QStringLiteral("/p/file");
    r.language = language;
    r.text = text;
    r.supplementNotice = kSupplement;
    // Captures by value, so path, text and language stay valid after this function returns. The
    // copy of r is made here: a test that changes r.path later needs an extractor of its own to
    // see the new path.
    r.treeExtractor = [=] { return miniExtract(r.path, text, language); };
    return r;
}

QStringList messages(const QVariantMap& result)
{
    QStringList out;
    for (const QVariant& notice : result.value("analysisNotices").toList())
        out << notice.toMap().value("message").toString();
    return out;
}

class AstFirstDriverTest : public ::testing::Test {
protected:
    // Runs after the test body, even when an ASSERT ended it early, so a path through the driver
    // that leaves the override set fails the test that took it.
    void TearDown() override { EXPECT_EQ(t_astSourceOverride, nullptr); }
};

TEST_F(AstFirstDriverTest, ErrorFreeTreeIsAstHighWithoutNotices)
{
    const QVariantMap result = runAstFirstAnalysis(
        request("python", "def f():\n    return 1\n\ndef g():\n    return f()\n"));
    EXPECT_EQ(result.value("analysisSourceMode").toString(), QStringLiteral("ast"));
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("high"));
    EXPECT_FALSE(result.value("analysisHasAstErrors").toBool());
    // The key must be absent, not an empty list, when nothing was repaired.
    EXPECT_FALSE(result.contains("analysisDamagedLines"));
    EXPECT_TRUE(messages(result).isEmpty());
    ASSERT_EQ(result.value("symbols").toList().size(), 2);
    EXPECT_EQ(result.value("symbols").toList().first().toMap().value("sourceMode").toString(),
              QStringLiteral("ast"));
}

TEST_F(AstFirstDriverTest, DamagedTreeWithoutFallbackKeepsTreeWithWarning)
{
    // The extractor keeps reporting damage, so no repair can make it clean.
    AstFirstRequest r = request("go", "package main\n\nfunc a() {\n\treturn (\n}\n");
    // Ignores the source and gives the same answer on every call, so a repair attempt looks as
    // damaged as the first tree. Capturing by reference works because the driver runs inside this
    // scope.
    r.treeExtractor = [&] {
        QVariantMap result = skeletonFor(r.path, r.language);
        result.insert("symbols", QVariantList{SymbolParser::makeSymbol("function", "a", 3, "", {},
                                                                       "func a()")});
        result.insert("analysisHasAstErrors", true);
        return result;
    };
    const QVariantMap result = runAstFirstAnalysis(r);
    EXPECT_TRUE(result.value("analysisHasAstErrors").toBool());
    EXPECT_EQ(result.value("analysisSourceMode").toString(), QStringLiteral("ast"));
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("medium"));
    // Comparing the whole list also shows that no second notice was added.
    EXPECT_EQ(messages(result), QStringList{kN3});
}

TEST_F(AstFirstDriverTest, DamagedTreeWithFallbackIsSupplemented)
{
    AstFirstRequest r = request("java", "class A {\n  void f() {\n    int x = ;\n  }\n");
    r.fallbackParser = [&] {
        QVariantMap result = skeletonFor(r.path, r.language);
        result.insert("symbols",
                      QVariantList{SymbolParser::makeSymbol("method", "f", 2, "", {}, "void f()")});
        return result;
    };
    const QVariantMap result = runAstFirstAnalysis(r);
    EXPECT_TRUE(result.value("analysisHasAstErrors").toBool());
    EXPECT_EQ(result.value("analysisSourceMode").toString(), QStringLiteral("recovered"));
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("medium"));
    EXPECT_TRUE(messages(result).contains(kSupplement));
}

TEST_F(AstFirstDriverTest, CleanRepairIsRecoveredWithExcludedLines)
{
    const QVariantMap result = runAstFirstAnalysis(
        request("python", "def f():\n    return 1\n\ndef g():\n    x = = 1\n    return 2\n"));
    EXPECT_EQ(result.value("analysisSourceMode").toString(), QStringLiteral("recovered"));
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("high"));
    // Stays true although the repaired tree is clean: the flag describes the file as given, and
    // analysisDamagedLines tells what was left out.
    EXPECT_TRUE(result.value("analysisHasAstErrors").toBool());
    EXPECT_EQ(result.value("analysisDamagedLines").toList(), QVariantList{5});
    EXPECT_EQ(messages(result),
              QStringList{QStringLiteral(
                  "Syntax errors on line(s) 5 were excluded; the rest of the file was "
                  "analysed from the syntax tree.")});
    EXPECT_EQ(result.value("symbols").toList().size(), 2);
    // Tree symbols keep the stamp of the finishing step.
    for (const QVariant& symbol : result.value("symbols").toList())
        EXPECT_EQ(symbol.toMap().value("sourceMode").toString(), QStringLiteral("ast"));
}

QStringList relationNames(const QVariantMap& symbol, const char* key)
{
    // A missing key or an empty symbol gives an empty list, so a relation that was lost shows up
    // as a failed comparison.
    QStringList names;
    for (const QVariant& relation : symbol.value(QLatin1String(key)).toList())
        names << relation.toMap().value("name").toString();
    return names;
}

QVariantMap symbolNamed(const QVariantMap& result, const QString& name)
{
    // Looks at top-level symbols and not at their children; the first match wins. An empty map
    // stands for not found.
    for (const QVariant& symbol : result.value("symbols").toList()) {
        if (symbol.toMap().value("name").toString() == name)
            return symbol.toMap();
    }
    return QVariantMap();
}

// The damaged tree is first read only for its symbol count; a refused repair
// must still leave the whole first extraction: relations and dependencies.
TEST_F(AstFirstDriverTest, RefusedRepairKeepsTheWholeFirstExtraction)
{
    SymbolParser parser;
    const QString text = QStringLiteral("import os\n\ndef helper():\n    return os.getcwd()\n\n"
                                        "def caller():\n    return helper()\n\n"
                                        "def later():\n    x = = 1\n    return 2\n");
    AstFirstRequest r = request("python", text);
    r.treeExtractor = [&] { return parser.parsePythonTreeSitter(r.path, text); };
    // So many fallback symbols that no repaired tree reaches 60 % of them.
    r.fallbackParser = [&] {
        QVariantList symbols;
        for (int i = 0; i < 40; ++i)
            symbols << SymbolParser::makeSymbol("function", QStringLiteral("f%1").arg(i), 200 + i,
                                                "", {}, "def f()");
        QVariantMap result = skeletonFor(r.path, r.language);
        result.insert("symbols", symbols);
        return result;
    };
    const QVariantMap result = runAstFirstAnalysis(r);
    // An adopted repair sets this key, so its absence tells that the repair was refused.
    EXPECT_FALSE(result.contains("analysisDamagedLines"));
    EXPECT_TRUE(messages(result).contains(kSupplement));
    // Both ends of the call from caller to helper, the import of os and the parameters of helper
    // have to come from the first extraction; a result reduced to its symbol count would lack
    // them.
    EXPECT_EQ(relationNames(symbolNamed(result, "caller"), "calls"), QStringList{"helper"});
    EXPECT_EQ(relationNames(symbolNamed(result, "helper"), "calledBy"), QStringList{"caller"});
    EXPECT_EQ(result.value("dependencies").toList().size(), 1);
    EXPECT_TRUE(symbolNamed(result, "helper").contains("parameters"));
}

// An adopted repair is counted before its post step runs and the first tree
// only for its count: the answer must still hold the repaired tree's call
// sites, calls and include lines.
TEST_F(AstFirstDriverTest, AdoptedRepairKeepsCallSitesAndIncludes)
{
    SymbolParser parser;
    const QString text = QStringLiteral("#include \"util.h\"\n\n"
                                        "static int helper(void) { return 1; }\n\n"
                                        "int caller(void) {\n    return helper();\n}\n\n"
                                        "int later(void) {\n    int x = = 1;\n    return 2;\n}\n");
    AstFirstRequest r = request("cpp", text);
    // Set before the run and read through the reference capture below, so the parser gets the .c
    // name instead of the default path.
    r.path = QStringLiteral("/p/file.c");
    r.treeExtractor = [&] { return parser.parseCppTreeSitter(r.path, text); };
    const QVariantMap result = runAstFirstAnalysis(r);
    EXPECT_EQ(result.value("analysisDamagedLines").toList(), QVariantList{10});
    EXPECT_EQ(relationNames(symbolNamed(result, "caller"), "calls"), QStringList{"helper"});
    EXPECT_EQ(relationNames(symbolNamed(result, "caller"), "callSites"), QStringList{"helper"});
    ASSERT_EQ(result.value("dependencies").toList().size(), 1);
    EXPECT_EQ(result.value("dependencies").toList().first().toMap().value("target").toString(),
              QStringLiteral("util.h"));
}

// The fallback's relations are linked only when admission reads them: a
// symbol admitted from a repaired line keeps the calls it makes.
TEST_F(AstFirstDriverTest, AdmittedFallbackSymbolKeepsItsCalls)
{
    SymbolParser parser;
    const QString text = QStringLiteral("def helper():\n    return 1\n\ndef broken(x:\n"
                                        "    return helper()\n\ndef other():\n"
                                        "    return helper()\n");
    AstFirstRequest r = request("python", text);
    r.treeExtractor = [&] { return parser.parsePythonTreeSitter(r.path, text); };
    r.fallbackParser = [&] { return parser.parsePython(r.path, text); };
    const QVariantMap result = runAstFirstAnalysis(r);
    // Medium, unlike the clean repair above, because a heuristic symbol was admitted into the
    // result.
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("medium"));
    const QVariantMap broken = symbolNamed(result, "broken");
    EXPECT_EQ(broken.value("sourceMode").toString(), QStringLiteral("heuristic"));
    EXPECT_EQ(relationNames(broken, "calls"), QStringList{"helper"});
    // Checked with contains, since other calls helper too.
    EXPECT_TRUE(relationNames(symbolNamed(result, "helper"), "calledBy").contains("broken"));
}

TEST_F(AstFirstDriverTest, UnusableErrorFreeTreeFallsBackToHeuristicParser)
{
    AstFirstRequest r = request("css", ".a { color: red; }\n");
    r.symbolsOnly = true;
    // No symbols and no error reported: the tree is undamaged but of no use, so with symbolsOnly
    // set the fallback's answer is taken instead.
    r.treeExtractor = [&] { return skeletonFor(r.path, r.language); };
    r.fallbackParser = [&] {
        QVariantMap result = skeletonFor(r.path, r.language);
        result.insert("symbols",
                      QVariantList{SymbolParser::makeSymbol("class", "a", 1, "", {}, ".a")});
        return result;
    };
    const QVariantMap result = runAstFirstAnalysis(r);
    EXPECT_EQ(result.value("analysisSourceMode").toString(), QStringLiteral("heuristic"));
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("medium"));
    EXPECT_EQ(result.value("symbols").toList().size(), 1);
}

TEST_F(AstFirstDriverTest, MacroBlankedSourceReachesExtractorAndOverrideIsRestored)
{
    const QString text = QStringLiteral("class W {\n    Q_OBJECT\npublic:\n    void f();\n};\n");
    // Plays an override set by an outer caller. The driver has to put back this very pointer and
    // not just null.
    const QByteArray outer("outer");
    t_astSourceOverride = &outer;
    QByteArray parsed;
    AstFirstRequest r = request("cpp", text);
    r.treeExtractor = [&] { return miniExtract(r.path, text, r.language, &parsed); };
    runAstFirstAnalysis(r);
    EXPECT_EQ(t_astSourceOverride, &outer);
    // Needed before outer goes out of scope and before TearDown expects null.
    t_astSourceOverride = nullptr;
    EXPECT_EQ(parsed, blankCppMacros(text.toUtf8()));
    // Gives the line above its force: if blanking changed nothing, that line would also hold for
    // source passed on untouched.
    EXPECT_NE(parsed, text.toUtf8());
}

TEST_F(AstFirstDriverTest, ThrowingParserGivesSkeletonWithNotice)
{
    AstFirstRequest r = request("cpp", "class W {\n    Q_OBJECT\n};\n");
    // Q_OBJECT gives the driver something to blank, as in the test above, so the exception comes
    // while an override is in use and TearDown checks that it was undone.
    r.treeExtractor = []() -> QVariantMap { throw std::runtime_error("boom"); };
    const QVariantMap result = runAstFirstAnalysis(r);
    EXPECT_TRUE(result.value("symbols").toList().isEmpty());
    EXPECT_EQ(result.value("language").toString(), QStringLiteral("cpp"));
    EXPECT_EQ(messages(result).size(), 1);
    EXPECT_TRUE(result.value("analysisPartial").toBool());
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("low"));
}

TEST(AstFirstDriverHelpers, CountAndDescribe)
{
    const QVariantMap leaf = SymbolParser::makeSymbol("method", "m", 2, "", {}, "");
    const QVariantMap owner = SymbolParser::makeSymbol("class", "C", 1, "", {leaf, leaf}, "");
    // The class counts 1, its two children 2 and the entry that is no map 1, which makes 4. The
    // same leaf listed twice counts twice.
    EXPECT_EQ(countSymbolTree({owner, QString("not a map")}), 4);
    EXPECT_EQ(countSymbolTree({}), 0);
    EXPECT_EQ(describeLineList({3, 17}), QStringLiteral("3, 17"));
    EXPECT_EQ(describeLineList({}), QString());
}

} // namespace

namespace {

QVariantMap withFunction(const QString& language, const QString& name, int line,
                         const QString& snippet)
{
    QVariantMap result = SymbolParser::makeResultSkeleton("/p/f", "f", language);
    result.insert("symbols",
                  QVariantList{SymbolParser::makeSymbol("function", name, line, "", {}, snippet)});
    return result;
}

TEST(AstPostStep, LanguageGroupsDecideSignaturesAndCallSites)
{
    const QByteArray script = "function f(a, b) {\n  return g(a);\n}\nf(1, 2);\n";
    const QVariantMap scripted =
        enrichAstResult("script", withFunction("script", "f", 1, script), script);
    const QVariantMap f = scripted.value("symbols").toList().first().toMap();
    EXPECT_EQ(f.value("signatureSource").toString(), QStringLiteral("ast"));
    EXPECT_EQ(f.value("parameters").toList().size(), 2);
    EXPECT_EQ(f.value("callSites").toList().size(), 1);
    EXPECT_EQ(scripted.value("moduleCallSites").toList().size(), 1);

    // Python gets call sites for its function, but neither the signature stamp nor a list of
    // module calls; both keys must be absent.
    const QByteArray python = "def f(a):\n    return g(a)\n";
    const QVariantMap py =
        enrichAstResult("python", withFunction("python", "f", 1, python), python);
    const QVariantMap pf = py.value("symbols").toList().first().toMap();
    EXPECT_FALSE(pf.contains("signatureSource"));
    EXPECT_EQ(pf.value("callSites").toList().size(), 1);
    EXPECT_FALSE(py.contains("moduleCallSites"));

    const QByteArray css = ".a { color: red; }\n";
    const QVariantMap sheet = withFunction("css", "a", 1, css);
    // Compares the whole map: for a style sheet the step must hand back what it was given.
    EXPECT_EQ(enrichAstResult("css", sheet, css), sheet);
}

} // namespace
