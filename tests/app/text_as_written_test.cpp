// Text shown as the file has it: an untyped parameter by its name alone (and its
// default), and a declaration's snippet with its first line's indent.

#include "PaneTestSupport.h"
#include "WindowTestSupport.h"

#include "bridge/EnginePayloadAdapter.h"
#include "services/SnippetText.h"
#include "ui/DetailPane.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace corvalt::app;

namespace {

// The parameters text is spliced unchanged into a JSON document, so it must be a complete JSON
// array. The lines are compared as a whole list, order and count included.
struct ParameterCase {
    const char* label;
    const char* parameters; // the engine's "parameters" list
    QStringList lines;      // the signature card's lines
};

void PrintTo(const ParameterCase& c, std::ostream* out)
{
    *out << c.label;
}

class UntypedParameters : public ::testing::TestWithParam<ParameterCase> {};

} // namespace

// Takes each case along the user's path: the engine's JSON is decoded, the model gets the
// analysis, the symbol is inspected, and the texts are read back from the card in the pane.
TEST_P(UntypedParameters, ShowTheNameAloneAndTheDefault)
{
    const ParameterCase& c = GetParam();
    // The adjacent raw literals join into one before the + is applied. The closing "}]}" ends the
    // symbol, the symbols list and the document, in that order.
    const FileAnalysis analysis = EnginePayloadAdapter::decode(
        R"({"path":"/p/a","fileName":"a","language":"python","summary":"",)"
        R"("analysisSourceMode":"ast","symbols":[{"kind":"function","name":"f","line":1,)"
        R"("parameters":)"
        + QByteArray(c.parameters) + "}]}");
    // The pane keeps working on this model, so the model is declared first and destroyed last.
    WorkspaceViewModel model;
    DetailPane pane(model);
    // Hands the decoded analysis straight to the model; no project is loaded and no engine runs.
    WorkspaceViewModelTestAccess::show(model, analysis, {});
    model.inspectSymbol(analysis.symbols.at(0));
    QWidget* card = cardTitled(&pane, "Signature");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(shownTexts(card, "signature-line"), c.lines);
}

// A type made of blanks counts as no type, and an empty default adds no " = ". With everything
// given the line reads name, colon, type, equals sign and default, as in "count: number = 0".
INSTANTIATE_TEST_SUITE_P(
    Languages, UntypedParameters,
    ::testing::Values(
        ParameterCase{"python default",
                      R"([{"name":"config_object","type":"","default":"ProdConfig"}])",
                      {"config_object = ProdConfig"}},
        ParameterCase{"python plain and keywords",
                      R"([{"name":"data","type":""},{"name":"**kwargs","type":""}])",
                      {"data", "**kwargs"}},
        ParameterCase{"script blank type", R"([{"name":"options","type":"  "}])", {"options"}},
        ParameterCase{"php empty default", R"([{"name":"$x","type":"","default":""}])", {"$x"}},
        // A typed one keeps its type.
        ParameterCase{"typescript typed",
                      R"([{"name":"count","type":"number","default":"0"}])",
                      {"count: number = 0"}}),
    [](const ::testing::TestParamInfo<ParameterCase>& info) {
        // GoogleTest names may not contain spaces, so "python default" becomes "python_default".
        // Labels have to stay unique after this replacement.
        QString name = QString::fromLatin1(info.param.label);
        name.replace(' ', '_');
        return name.toStdString();
    });

namespace {

// The line is the symbol's own, counted from 1, which need not be where the snippet starts. The
// file is kept as bytes, so tabs and \r\n reach the code under test unchanged.
struct IndentCase {
    const char* label;
    QByteArray file;
    qint64 line;
    QString snippet;
    QString shown;
};

void PrintTo(const IndentCase& c, std::ostream* out)
{
    *out << c.label;
}

class SnippetIndents : public ::testing::TestWithParam<IndentCase> {};

} // namespace

TEST_P(SnippetIndents, KeepTheFirstLinesIndent)
{
    const IndentCase& c = GetParam();
    // The same method goes in twice, once inside the class and once at the top level. These are
    // separate values, so a pass over the outer list alone would leave the member without its
    // indent.
    SymbolItem outer = symbolNamed("class", "Outer", 1);
    SymbolItem inner = symbolNamed("method", "inner", c.line);
    inner.snippet = c.snippet;
    outer.members = {inner};
    // Members too, and each symbol reads only its own line.
    QVector<SymbolItem> symbols{outer, inner};
    // Works in place: the snippets are rewritten inside the vector passed in, which is why the
    // checks read it again.
    SnippetText::restoreFirstLineIndents(symbols, c.file);
    EXPECT_EQ(symbols.at(0).members.at(0).snippet, c.shown);
    EXPECT_EQ(symbols.at(1).snippet, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SnippetIndents,
    ::testing::Values(
        IndentCase{"python decorator", "class S:\n    @pre_load\n    def f(self, data):\n", 2,
                   "@pre_load\n    def f(self, data):", "    @pre_load\n    def f(self, data):"},
        IndentCase{"script method", "class A {\n  run() {\n    go();\n  }\n}\n", 2,
                   "run() {\n    go();\n  }", "  run() {\n    go();\n  }"},
        IndentCase{"go tab", "func a() {\n\tx := func() {\n\t}\n}\n", 2, "x := func() {\n\t}",
                   "\tx := func() {\n\t}"},
        IndentCase{"windows line ends", "class S:\r\n    def f(self):\r\n        pass\r\n", 2,
                   "def f(self):\r\n        pass", "    def f(self):\r\n        pass"},
        // The symbol's line is below its decorators; the snippet starts at the first.
        IndentCase{"python decorator above the def",
                   "class S:\n    @pre_load\n    def f(self, data):\n", 3,
                   "@pre_load\n    def f(self, data):", "    @pre_load\n    def f(self, data):"},
        IndentCase{"java two annotations",
                   "class A {\n    @Override\n    @Deprecated\n    public void run() {}\n}\n", 4,
                   "@Override\n    @Deprecated\n    public void run() {}",
                   "    @Override\n    @Deprecated\n    public void run() {}"},
        IndentCase{"rust attribute", "impl A {\n    #[inline]\n    fn f(&self) {}\n}\n", 3,
                   "#[inline]\n    fn f(&self) {}", "    #[inline]\n    fn f(&self) {}"},
        IndentCase{"csharp attribute with tabs",
                   "class C {\n\t[HttpGet]\n\tpublic int Get() { return 1; }\n}\n", 3,
                   "[HttpGet]\n\tpublic int Get() { return 1; }",
                   "\t[HttpGet]\n\tpublic int Get() { return 1; }"},
        // Near misses: left as the engine gave them.
        IndentCase{"decorator too far above",
                   "class S:\n    @d\n" + QByteArray(40, '\n') + "    def f(self):\n", 43,
                   "@d\n    def f(self):", "@d\n    def f(self):"},
        IndentCase{"text below the line only", "class S:\n    def f(self):\n    @d\n", 2, "@d",
                   "@d"},
        IndentCase{"top level", "def f():\n    pass\n", 1, "def f():\n    pass",
                   "def f():\n    pass"},
        IndentCase{"file changed since", "class S:\n    x = 1\n", 2, "def f():\n    pass",
                   "def f():\n    pass"},
        IndentCase{"already indented", "class S:\n    def f(self):\n", 2,
                   "    def f(self):", "    def f(self):"},
        IndentCase{"line past the end", "class S:\n", 9, "def f():\n    pass",
                   "def f():\n    pass"}),
    [](const ::testing::TestParamInfo<IndentCase>& info) {
        QString name = QString::fromLatin1(info.param.label);
        name.replace(' ', '_');
        return name.toStdString();
    });

// The same rule seen from the outside, from the engine's answer to the excerpt on show. The cases
// above are registered as Languages/SnippetIndents, so this plain test can share the suite name.
TEST(SnippetIndents, TheCodePaneShowsTheIndentOfAnAnalysedFile)
{
    TempDir dir;
    dir.write("api/schemas.py", "class UserSchema:\n    @pre_load\n    def clean(self, data):\n"
                                "        return data\n");
    // In a raw literal \n stays as two characters, which is the JSON escape; the line breaks
    // appear only when the answer is decoded. The snippet's first line comes without its indent,
    // as in the cases above.
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"python","summary":"ok",)"
             R"("analysisSourceMode":"ast","symbols":[{"kind":"class","name":"UserSchema",)"
             R"("line":1,"members":[{"kind":"method","name":"clean","line":2,)"
             R"("snippet":"@pre_load\n    def clean(self, data):\n        return data"}]}]})"));
    WorkspaceViewModel model;
    model.loadProject(dir.filePath("api"));
    // The test selects no file itself, so it waits until the model shows an analysis with symbols.
    // Without the last condition, at(0) below could read from an empty list.
    ASSERT_TRUE(waitFor([&] {
        return model.indexReady() && settled(model) && !model.selectedAnalysis().symbols.isEmpty();
    }));
    model.inspectMember(model.selectedAnalysis().symbols.at(0).members.at(0));
    // Only the first line gains four spaces; the later ones already had theirs in the engine's
    // snippet.
    EXPECT_EQ(model.selectedSnippet().displaySnippet,
              "    @pre_load\n    def clean(self, data):\n        return data");
}

// Differs from the test before in the method's line, 3 in place of 2, so the indent has to come
// from the line above it. It also runs with the whole main window.
TEST(SnippetIndents, TheCodePaneShowsADecoratedMethodAsWritten)
{
    TempDir dir;
    dir.write("api/schemas.py", "class UserSchema:\n    @pre_load\n    def clean(self, data):\n"
                                "        return data\n");
    // The engine puts the method at its def line and starts the snippet at the decorator.
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"python","summary":"ok",)"
             R"("analysisSourceMode":"ast","symbols":[{"kind":"class","name":"UserSchema",)"
             R"("line":1,"members":[{"kind":"method","name":"clean","line":3,)"
             R"("snippet":"@pre_load\n    def clean(self, data):\n        return data"}]}]})"));
    WorkspaceViewModel model;
    // The folder is passed as the second argument, after the program name, as on a command line;
    // the test never calls loadProject. The window is declared after the model and so is destroyed
    // before it.
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("api")});
    window->show();
    ASSERT_TRUE(waitFor([&] {
        return model.indexReady() && settled(model) && !model.selectedAnalysis().symbols.isEmpty();
    }));
    model.inspectMember(model.selectedAnalysis().symbols.at(0).members.at(0));
    EXPECT_EQ(model.selectedSnippet().displaySnippet,
              "    @pre_load\n    def clean(self, data):\n        return data");
    // Gives the window time to paint before the picture is taken. The picture is for looking at;
    // the check on the text has been made by then.
    pumpFor(100);
    savePicture(*window, "decorated-indent");
}
