/*
 * Parses small sources in several languages, runs the call linkers over their syntax trees and
 * compares the resulting caller-to-callee edges with expected lists. In most tests symbolsOf turns
 * Decl rows into symbol maps, linkWith parses the text and links those symbols, and edgesOf
 * flattens the result into sorted strings. Go and C++ go through the positional linker, which gets
 * its callers as a map from start byte to symbol key. The other languages fill a RelationLinkPass:
 * its indexes come from the symbols first, a linker then walks the tree, and the collected links
 * are written back to the symbols last. Tests that inspect the pass or the ancestor walk itself do
 * these steps by hand.
 */
#include "relations/AstCallLinkers.h"
#include "relations/CallLinkWalk.h"
#include "relations/PositionalCallRelations.h"
#include "relations/Relations.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "relations_support.h"
#include "support/CaseNames.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Edges = std::vector<std::string>;

// One symbol as a test declares it. The line is 1-based and must be the line of the declaration
// itself: in the first Python case `size` is 3, the line of its `def`, not 2, where the decorator
// stands.
struct Decl {
    const char* kind;
    const char* name;
    int line;
};

// Keeps the order of the declarations, which lets a test pick a symbol by position, as the noise
// test does with symbols.at(0).
QVariantList symbolsOf(const std::vector<Decl>& decls)
{
    QVariantList list;
    for (const Decl& d : decls)
        list.append(QVariantMap{{"kind", d.kind}, {"name", d.name}, {"line", d.line}});
    return list;
}

// "caller -> kind callee" for every calls entry, sorted.
Edges edgesOf(const QVariantList& symbols)
{
    // Repeated edges are kept, so comparing the whole list also fails when one caller is linked
    // twice to the same callee. A symbol without a "calls" entry yields an empty list and adds
    // nothing.
    Edges edges;
    for (const QVariant& v : symbols) {
        const QVariantMap s = v.toMap();
        for (const QVariant& r : s.value("calls").toList()) {
            const QVariantMap m = r.toMap();
            edges.push_back((s.value("name").toString() + " -> " + m.value("kind").toString() + ' '
                             + m.value("name").toString())
                                .toStdString());
        }
    }
    // Sorting makes the result independent of symbol order and of the order in which calls were
    // found, so expected lists have to be in sorted order too.
    std::sort(edges.begin(), edges.end());
    return edges;
}

// Looks at the first symbol with that name only, so it suits names that are unique in the list. An
// unknown name gives -1, which keeps a mistyped name from passing as a symbol that has no callers.
int calledByCount(const QVariantList& symbols, const QString& name)
{
    for (const QVariant& v : symbols) {
        if (v.toMap().value("name").toString() == name)
            return v.toMap().value("calledBy").toList().size();
    }
    return -1;
}

// The start byte of every node of `types` -> the key of the symbol on its line.
QHash<quint32, QString> startMapOf(TSNode root, const QVariantList& symbols,
                                   const QSet<QString>& types)
{
    QHash<quint32, QString> map;
    // An explicit stack replaces recursion. It visits the last child first, which doesn't matter
    // here because the map is keyed by start byte.
    std::vector<TSNode> stack{root};
    while (!stack.empty()) {
        const TSNode node = stack.back();
        stack.pop_back();
        if (types.contains(typeOf(node))) {
            for (const QVariant& v : symbols) {
                // Symbols are matched by line alone. If two symbols share the line of a node, the
                // later one in the list replaces the earlier, so positional tests need one
                // function per line.
                if (v.toMap().value("line").toInt() == lineOf(node))
                    map.insert(ts_node_start_byte(node), symbolKey(v.toMap()));
            }
        }
        for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i)
            stack.push_back(ts_node_named_child(node, i));
    }
    return map;
}

// Parses the text, picks the linker for the language and returns the symbols with their calls and
// calledBy lists filled in. scriptStarts is used by the script and jsx linker only; it names
// callers that are known by start byte.
QVariantList linkWith(const QString& language, const QByteArray& text, const QVariantList& symbols,
                      const QHash<quint32, QString>& scriptStarts = {})
{
    AstDocument document(languageForName(language), text);
    // These are EXPECT checks because ASSERT can't be used in a function that returns a value. A
    // parse problem is therefore reported, and linking still goes on.
    EXPECT_TRUE(document.ok()) << language.toStdString();
    EXPECT_FALSE(document.hasError()) << language.toStdString();
    const TSNode root = document.root();
    if (language == "go" || language == "cpp") {
        // Only function nodes enter the map. A variable such as `total` in the C++ test has no
        // start of its own and so can't become a caller.
        const QHash<quint32, QString> starts = startMapOf(
            root, symbols, {"function_declaration", "method_declaration", "function_definition"});
        return applyPositionalCallRelations(
            symbols, root, starts, {"call_expression"}, [&](TSNode call) {
                // Tree-sitter takes the field name with its length, so the number must change
                // together with the string: 8 for "function", 5 for "field".
                const TSNode function = ts_node_child_by_field_name(call, "function", 8);
                const QString type = typeOf(function);
                if (type == "identifier")
                    return textOf(function, text);
                // For a call through a value only the last part counts: `x.helper2()` gives
                // `helper2`. Go names this node selector_expression and C++ field_expression, and
                // both hold the name in "field".
                if (type == "selector_expression" || type == "field_expression")
                    return textOf(ts_node_child_by_field_name(function, "field", 5), text);
                // Any other callee form, such as a call on the result of another call, has no name
                // to look up and gives a null string.
                return QString();
            });
    }
    RelationLinkPass pass;
    // Must run before the linker, which isn't handed the symbols themselves and can know them only
    // through the indexes in the pass.
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    if (language == "script" || language == "jsx")
        linkScriptCalls(root, QString(), text, pass, scriptStarts, language == "jsx");
    else if (language == "python")
        linkPythonCalls(root, QString(), text, pass);
    else if (language == "php")
        linkPhpCalls(root, QString(), text, pass);
    else if (language == "java")
        linkJavaCalls(root, QString(), text, pass);
    else if (language == "csharp")
        linkCSharpCalls(root, QString(), text, pass);
    else if (language == "rust")
        linkRustCalls(root, QString(), text, pass);
    else if (language == "swift")
        linkSwiftCalls(root, QString(), text, pass);
    // The linkers only collect links in the pass. This step turns them into the calls and calledBy
    // lists that edgesOf and calledByCount read.
    return applyRelationsToSymbols(symbols, pass.outgoing, pass.incoming);
}

// --- JavaScript -----------------------------------------------------------------

struct ScriptCase {
    const char* label;
    const char* language;
    const char* buttonKind;
    // Whether the call inside Button is expected to link. The cases cover both languages with both
    // kinds: script links a function and jsx a component, while the two crossed pairs link
    // nothing.
    bool buttonLinked;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ScriptCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.label;
}

class ScriptLinker : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptLinker, AttributesCallsToTheirDeclarations)
{
    const ScriptCase& c = GetParam();
    const QByteArray text = readRelationsFixture("handlers.js");
    const QVariantList symbols = symbolsOf({{"function", "outer", 1},
                                            {"function", "inner", 2},
                                            {"function", "handler", 6},
                                            {"hook", "useThing", 7},
                                            {c.buttonKind, "Button", 8},
                                            {"variable", "api", 9},
                                            {"function", "fetchAll", 9},
                                            {"method", "refresh", 9},
                                            {"test", "works", 10},
                                            {"function", "save", 12},
                                            {"function", "track", 13},
                                            {"function", "load", 14},
                                            {"function", "run", 15},
                                            {"function", "render", 16},
                                            {"function", "setup", 17}});
    // The test callback is known to the linker by its start byte only.
    const int arrow = text.indexOf("() => { setup");
    // The key has the form kind|name|line and must agree with the {"test", "works", 10} row above.
    // If the fixture lost this arrow function, indexOf would give -1, the start would match no
    // node and the edge from `works` would be missing.
    const QVariantList linked =
        linkWith(c.language, text, symbols, {{quint32(arrow), QStringLiteral("test|works|10")}});
    Edges expected{"fetchAll -> function load", "handler -> function run",
                   "inner -> function save",    "outer -> function load",
                   "outer -> function track",   "refresh -> function outer",
                   "useThing -> function load", "works -> function setup"};
    if (c.buttonLinked)
        expected.push_back("Button -> function render");
    // Needed because the Button edge is appended last, while edgesOf puts it first: an uppercase B
    // sorts before the lowercase names.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(edgesOf(linked), expected) << c.language << " " << c.buttonKind;
    EXPECT_EQ(calledByCount(linked, "save"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    LanguagesAndButtonKinds, ScriptLinker,
    ::testing::Values(ScriptCase{"script links a function Button", "script", "function", true},
                      ScriptCase{"jsx links a component Button", "jsx", "component", true},
                      ScriptCase{"jsx leaves a function Button", "jsx", "function", false},
                      ScriptCase{"script leaves a component Button", "script", "component", false}),
    NamedBy<&ScriptCase::label>());

// Names written as calls in strings and comments are noted as noise of their
// caller, a comment inside a string's text included; calls in a template's
// substitutions are calls.
TEST(ScriptLinkerNoise, StringsAndCommentsNoteTheirNamesAndSubstitutionsLink)
{
    // The doubled backslash puts a JavaScript escape sequence into the string, so the text after
    // it must be read as `escaped` and not joined to the letter n. The space before `(3)` checks
    // that a name may stand apart from its parenthesis.
    const QByteArray text = "function outer() {\n"
                            "  const a = 'quoted(1) /* inner(2) */ \\n escaped (3)';\n"
                            "  const b = `run(${load()})`;\n"
                            "  // later(4)\n"
                            "}\n"
                            "function load() {}\n";
    const QVariantList symbols = symbolsOf({{"function", "outer", 1}, {"function", "load", 6}});
    AstDocument document(languageForName("script"), text);
    ASSERT_TRUE(document.ok());
    ASSERT_FALSE(document.hasError());
    // The pass is built here instead of through linkWith because the test reads treeNoise, which
    // linkWith doesn't return.
    RelationLinkPass pass;
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    linkScriptCalls(document.root(), QString(), text, pass, {}, false);
    QStringList noise;
    for (const auto& entry : pass.treeNoise) {
        // Each noise entry pairs a caller key with a name. All the strings and comments lie inside
        // `outer`, so no other key may appear.
        EXPECT_EQ(entry.first, symbolKey(symbols.at(0).toMap()));
        noise << entry.second;
    }
    noise.sort();
    // `load` is expected both here and as an edge below: the template's text mentions it, and its
    // substitution really calls it. `run` is only text in the template, so it is noise without an
    // edge. The list comparison also requires each name exactly once.
    EXPECT_EQ(noise, (QStringList{"escaped", "inner", "later", "load", "quoted", "run"}));
    EXPECT_EQ(edgesOf(applyRelationsToSymbols(symbols, pass.outgoing, pass.incoming)),
              Edges{"outer -> function load"});
}

// Names that are not plain ASCII are read from their decoded text, as the
// ASCII ones: a declaration is named by its first ASCII identifier and a call
// by the ASCII identifier that ends its callee, spaces around it allowed.
TEST(ScriptLinkerNames, NonAsciiAndSpacedNamesLinkByTheirText)
{
    const QByteArray text = QStringLiteral("function \u00fcnter() { return ready(); }\n"
                                           "function ready() { return \u00fcnter() + go (); }\n"
                                           "function go() { return x . ready  (); }\n")
                                .toUtf8();
    const QVariantList linked = linkWith(
        "script", text,
        symbolsOf({{"function", "nter", 1}, {"function", "ready", 2}, {"function", "go", 3}}));
    const Edges expected{"go -> function ready", "nter -> function ready", "ready -> function go",
                         "ready -> function nter"};
    EXPECT_EQ(edgesOf(linked), expected);
}

// --- the other tree-linked languages ------------------------------------------------

struct LinkCase {
    const char* label;
    const char* language;
    const char* source;
    // Lines count from 1 in the source string, so adding or removing a line there means
    // renumbering these rows.
    std::vector<Decl> symbols;
    // Compared as it stands, without sorting, so it must be written in the order edgesOf produces.
    Edges expected;
};

// Prints the label for a failing case, as the overload for ScriptCase does.
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.label;
}

class TreeLinkers : public ::testing::TestWithParam<LinkCase> {};

TEST_P(TreeLinkers, LinksCallsByCallerAndCalleeRules)
{
    const LinkCase& c = GetParam();
    EXPECT_EQ(edgesOf(linkWith(c.language, c.source, symbolsOf(c.symbols))), c.expected) << c.label;
}

// Several sources hold calls that must give no edge. Calls outside a function, as in the Python
// and PHP sources, have no caller. In Rust, `parse::<u8>()`, `m!(x)` and `Foo {}` give nothing,
// while `Foo::new()` links to `new`. In Java, `new Foo()` goes to the constructor, `new Bar()` to
// the class because no constructor is listed, and `new Box<>()` nowhere. `this.init()` and
// `a.b.init()` leave one edge at most. In Swift, `setup` calling itself adds no edge.
INSTANTIATE_TEST_SUITE_P(
    LanguageRules, TreeLinkers,
    ::testing::Values(
        LinkCase{"python property getter, method, class call",
                 "python",
                 "class Box:\n    @property\n    def size(self):\n        return measure()\n"
                 "    def grow(self):\n        measure()\n        self.size\ndef measure():\n"
                 "    return Box()\nmeasure()\n",
                 {{"class", "Box", 1},
                  {"property", "size", 3},
                  {"method", "grow", 5},
                  {"function", "measure", 8}},
                 {"grow -> function measure", "measure -> class Box", "size -> function measure"}},
        LinkCase{"python getter recorded as a method is not found as a property",
                 "python",
                 "class Box:\n    @property\n    def size(self):\n        return measure()\n"
                 "def measure():\n    pass\n",
                 {{"method", "size", 3}, {"function", "measure", 5}},
                 {"size -> function measure"}},
        LinkCase{"rust fn in an impl, paths, turbofish, macros and struct literals",
                 "rust",
                 "struct Foo;\nimpl Foo {\n    fn new() -> Foo { helper(); Foo }\n"
                 "    fn make() { Foo::new(); parse::<u8>(); m!(x); }\n}\n"
                 "fn helper() { let _ = Foo {}; }\nfn parse() {}\nfn m() {}\n",
                 {{"struct", "Foo", 1},
                  {"method", "new", 3},
                  {"method", "make", 4},
                  {"function", "helper", 6},
                  {"function", "parse", 7},
                  {"function", "m", 8}},
                 {"make -> method new", "new -> function helper"}},
        LinkCase{
            "java constructions go to a constructor, else the class",
            "java",
            "class Foo {\n    Foo() { init(); }\n    void init() { }\n"
            "    void run() { new Foo(); new Bar(); this.init(); a.b.init(); new Box<>(); }\n}\n"
            "class Bar { }\nclass Box<T> { }\n",
            {{"class", "Foo", 1},
             {"constructor", "Foo", 2},
             {"method", "init", 3},
             {"method", "run", 4},
             {"class", "Bar", 6},
             {"class", "Box", 7}},
            {"Foo -> method init", "run -> class Bar", "run -> constructor Foo",
             "run -> method init"}},
        LinkCase{
            "c# generic construction gives nothing",
            "csharp",
            "class Repo {\n    Repo() { }\n    void Load() { new List<int>(); new Repo(); Save(); }\n"
            "    void Save() { }\n}\nclass List<T> { }\n",
            {{"class", "Repo", 1},
             {"constructor", "Repo", 2},
             {"method", "Load", 3},
             {"method", "Save", 4},
             {"class", "List", 6}},
            {"Load -> constructor Repo", "Load -> method Save"}},
        LinkCase{"php construction gives nothing, member and namespaced calls link",
                 "php",
                 "<?php\nclass Foo {\n    function save() { }\n"
                 "    function run() { $this->save(); new Foo(); \\App\\format(); }\n}\n"
                 "function format() { }\nformat();\n",
                 {{"class", "Foo", 2},
                  {"method", "save", 3},
                  {"method", "run", 4},
                  {"function", "format", 6}},
                 {"run -> function format", "run -> method save"}},
        LinkCase{"swift initializer, deinitializer and functions",
                 "swift",
                 "class A {\n    init() { setup() }\n    deinit { teardown() }\n"
                 "    func setup() { teardown(); setup() }\n    func teardown() { }\n}\n",
                 {{"class", "A", 1},
                  {"initializer", "init", 2},
                  {"deinitializer", "deinit", 3},
                  {"function", "setup", 4},
                  {"function", "teardown", 5}},
                 {"deinit -> function teardown", "init -> function setup",
                  "setup -> function teardown"}}),
    NamedBy<&LinkCase::label>());

// --- positional linking -------------------------------------------------------------

TEST(PositionalLinker, GoCallsLinkOnceAndClosuresBelongToTheirFunction)
{
    const QVariantList linked = linkWith("go", readRelationsFixture("calls.go"),
                                         symbolsOf({{"struct", "T", 3},
                                                    {"function", "main", 5},
                                                    {"function", "helper", 15},
                                                    {"method", "Run", 17},
                                                    {"method", "helper2", 19}}));
    // `main` appears once although edgesOf doesn't merge repeats, so the linker itself has to
    // reduce several calls of one callee to a single link.
    EXPECT_EQ(edgesOf(linked), (Edges{"Run -> method helper2", "main -> function helper"}));
    EXPECT_EQ(calledByCount(linked, "helper"), 1);
    // Zero, not -1, shows that the symbol is still in the returned list and merely has no callers.
    EXPECT_EQ(calledByCount(linked, "main"), 0);
    EXPECT_EQ(calledByCount(linked, "T"), 0);
}

// The root node and `main` both start at byte 0, so a caller lookup by start byte alone would take
// the root for `main` and credit it with calls from the initialiser of `total`. The calledBy count
// of 1 leaves `compute` as the only caller of `helper`.
TEST(PositionalLinker, CppGlobalInitialiserCallsBelongToNoFunction)
{
    // The file opens with a function, so the root node starts where it does.
    const QVariantList linked = linkWith("cpp", readRelationsFixture("calls.cpp"),
                                         symbolsOf({{"function", "main", 1},
                                                    {"variable", "total", 2},
                                                    {"function", "compute", 3},
                                                    {"function", "helper", 4}}));
    EXPECT_EQ(edgesOf(linked), (Edges{"compute -> function helper", "main -> function compute"}));
    EXPECT_EQ(calledByCount(linked, "helper"), 1);
}

// The text contains calls and the start map has an entry, so the empty symbol list is the only
// reason for the name callback not to run.
TEST(PositionalLinker, EmptySymbolListNeverAsksForNames)
{
    const QByteArray text = readRelationsFixture("calls.cpp");
    AstDocument document(languageForName("cpp"), text);
    bool asked = false;
    const QVariantList linked =
        applyPositionalCallRelations({}, document.root(), {{0u, QStringLiteral("function|main|1")}},
                                     {"call_expression"}, [&](TSNode) {
                                         asked = true;
                                         return QString();
                                     });
    EXPECT_TRUE(linked.isEmpty());
    EXPECT_FALSE(asked);
}

// Builds `g(g(...))` nested 20000 deep. Each call adds a call node and an argument list node,
// about 40000 tree levels, so a linker that recursed per level would risk overflowing the stack.
// The 20000 calls must still come out as one edge.
TEST(TreeLinkers, DeepExpressionNestingDoesNotExhaustTheStack)
{
    QByteArray text = "function f() { return ";
    for (int i = 0; i < 20000; ++i)
        text += "g(";
    // The count must equal that of the opening loop, or the source would no longer be one
    // well-formed nested call.
    for (int i = 0; i < 20000; ++i)
        text += ")";
    text += "; }\nfunction g() {}\n";
    RelationLinkPass pass;
    const QVariantList symbols = symbolsOf({{"function", "f", 1}, {"function", "g", 2}});
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    AstDocument document(languageForName("script"), text);
    linkScriptCalls(document.root(), QString(), text, pass, {}, false);
    EXPECT_EQ(edgesOf(applyRelationsToSymbols(symbols, pass.outgoing, pass.incoming)),
              Edges{"f -> function g"});
}

} // namespace

// The ancestors the call-link walk hands to its rules are the nodes
// ts_node_parent gives one by one, for a walk from the root and from a node
// inside (nesting, decorators, an error).
TEST(CallLinkWalk, AncestorsAreTheParentChainOfEachNode)
{
    // The call `g(` is left unclosed on purpose, so that the tree holds an error and the ancestor
    // lists are also checked around it.
    const QByteArray source = "class A:\n"
                              "    @decorate\n"
                              "    def f(self, x):\n"
                              "        def g():\n"
                              "            return [x for x in (1, 2)]\n"
                              "        return g(\n"
                              "    def h(self): pass\n";
    const AstDocument document(languageForName(QStringLiteral("python")), source);
    ASSERT_TRUE(document.ok());
    ASSERT_TRUE(document.hasError());
    // Builds the expected list by climbing with ts_node_parent. Inserting at the front puts the
    // root first and the direct parent last; the node itself isn't included.
    const auto parentChain = [](TSNode node) {
        CallLinkAncestors chain;
        for (TSNode parent = ts_node_parent(node); !ts_node_is_null(parent);
             parent = ts_node_parent(parent))
            chain.insert(chain.begin(), parent);
        return chain;
    };
    // A zero-initialised TSNode counts as null for ts_node_is_null, so it can mark that nothing
    // has been found yet.
    TSNode inner{};
    walkTreePreorder(document.root(), [&](TSNode node, int) {
        // The null check keeps the first match, the outermost in preorder, instead of letting a
        // later one replace it.
        if (ts_node_is_null(inner) && typeOf(node) == QLatin1String("decorated_definition"))
            inner = node;
        return true;
    });
    ASSERT_FALSE(ts_node_is_null(inner));
    // parentChain climbs to the document root even when the walk starts at `inner`. The walk must
    // therefore supply the nodes above its starting point as well, not just those it has passed
    // through.
    for (const TSNode root : {document.root(), inner}) {
        int visited = 0;
        RelationLinkPass pass;
        CallLinkRules rules;
        rules.callerAt = [&](TSNode node, const QString& inherited,
                             const CallLinkAncestors& ancestors) {
            const CallLinkAncestors expected = parentChain(node);
            // The form with both end iterators also compares lengths, so a missing or extra
            // ancestor fails. ts_node_eq is passed because TSNode is a C struct without an
            // equality operator.
            EXPECT_TRUE(std::equal(ancestors.begin(), ancestors.end(), expected.begin(),
                                   expected.end(), ts_node_eq))
                << typeOf(node).toStdString() << " at byte " << ts_node_start_byte(node);
            ++visited;
            // Returning the inherited key unchanged keeps "caller" in force for the entire walk;
            // this rule is here to observe the ancestors, not to choose callers.
            return inherited;
        };
        // No call gets a callee name, so the walk is exercised without needing any symbols in the
        // pass.
        rules.calleeOf = [](TSNode) { return QString(); };
        // Set because callerAt compares the ancestor list it is given.
        rules.readsAncestors = true;
        walkCallLinks(root, QStringLiteral("caller"), pass, rules);
        // Guards against an empty success: if the walk called the rule for few nodes or none, the
        // comparisons above would pass without having checked much.
        EXPECT_GT(visited, 10);
    }
}
