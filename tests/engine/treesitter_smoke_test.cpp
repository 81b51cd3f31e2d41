/*
 * Parses one short source line per grammar and checks that the tree has no errors and the expected
 * root type, then checks the lookup for ids without a grammar and the byte override used for
 * parsing. Grammars are looked up by language id, except for HTML, which has a function of its
 * own.
 */
#include "analysis/LanguageGrammars.h"
#include "syntax/AstFrame.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct GrammarCase {
    const char* language;
    const char* source;
    const char* rootType;
};

void PrintTo(const GrammarCase& c, std::ostream* os)
{
    *os << c.language << ": " << c.source;
}

class GrammarSmokeTest : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(GrammarSmokeTest, ParsesOneLineWithoutErrors)
{
    const GrammarCase& c = GetParam();
    // languageForName gives null for html, as a test below pins, so that grammar is fetched
    // directly.
    const TSLanguage* language = QString::fromLatin1(c.language) == QLatin1String("html")
                                     ? htmlLanguage()
                                     : languageForName(QString::fromLatin1(c.language));
    // A null grammar must stop the test before a document is built from it.
    ASSERT_NE(language, nullptr);
    AstDocument document(language, QByteArray(c.source));
    ASSERT_TRUE(document.ok());
    EXPECT_FALSE(document.hasError()) << c.language;
    EXPECT_EQ(typeOf(document.root()), QString::fromLatin1(c.rootType));
}

INSTANTIATE_TEST_SUITE_P(
    Grammars, GrammarSmokeTest,
    ::testing::Values(GrammarCase{"script", "function f() { return 1; }", "program"},
                      GrammarCase{"ts", "let x: number = 1;", "program"},
                      GrammarCase{"tsx", "const a = <div />;", "program"},
                      GrammarCase{"php", "<?php function f() {}", "program"},
                      GrammarCase{"python", "def f(): pass", "module"},
                      GrammarCase{"css", ".a { color: red; }", "stylesheet"},
                      GrammarCase{"html", "<p>hi</p>", "document"},
                      GrammarCase{"cpp", "int main() { return 0; }", "translation_unit"},
                      GrammarCase{"go", "package main", "source_file"},
                      GrammarCase{"java", "class A {}", "program"},
                      GrammarCase{"csharp", "class A {}", "compilation_unit"},
                      GrammarCase{"rust", "fn main() {}", "source_file"},
                      GrammarCase{"swift", "func f() {}", "source_file"}),
    [](const ::testing::TestParamInfo<GrammarCase>& info) {
        // The id alone names the test, so a second row for the same language would clash.
        return std::string(info.param.language);
    });

TEST(GrammarTable, IdsWithoutGrammarGiveNull)
{
    for (const char* id : {"html", "text", "", "qml", "json", "kotlin"})
        EXPECT_EQ(languageForName(QString::fromLatin1(id)), nullptr) << id;
    EXPECT_EQ(languageForName(QStringLiteral("jsx")), languageForName(QStringLiteral("script")));
}

TEST(AstFrame, OverrideIsUsedOnlyWhenSizesMatch)
{
    const QByteArray text("abc");
    const QByteArray same("xyz");
    const QByteArray shorter("xy");
    // The override is a raw pointer to a local array. Two bytes against three are ignored; three
    // against three replace the text.
    t_astSourceOverride = &shorter;
    EXPECT_EQ(astParseBytes(text), text);
    t_astSourceOverride = &same;
    EXPECT_EQ(astParseBytes(text), same);
    // Must be cleared before the arrays go out of scope, or the pointer would be left dangling.
    t_astSourceOverride = nullptr;
}

} // namespace
