/*
 * Checks what the engine reads out of C++ source, from a single declaration to links across a
 * project. Table tests hand a source text straight to the parser and compare its symbols, which
 * helper functions flatten from nested maps into one line of text, so that kind, order, nesting
 * and detail are compared together. Tests of include lookup and of the fixture project run the
 * engine itself, because they need files on disk. The project tests go from a file on its own to a
 * built index, where declarations, definitions and calls in different files are joined.
 */
#include "analysis/SymbolParser.h"

#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A std::string is what GoogleTest prints readably. An absent key gives an invalid QVariant and
// thus "", the same as an empty text.
std::string str(const QVariant& value)
{
    return value.toString().toStdString();
}

// An absent key gives an empty list, so callers can loop over members, calls or parameters without
// asking first whether they exist.
QVariantList listOf(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toList();
}

// First symbol or member (pre-order) with the name, or an empty map;
// placeholder scopes and types are passed over when only callables are wanted.
QVariantMap findSymbol(const QVariantList& symbols, const QString& name, bool callableOnly = false)
{
    // The restriction matters where a class and its constructor share a name. Foo::Foo(int x)
    // gives a scope Foo with a constructor Foo inside, and a plain search would stop at the scope.
    static const QStringList callables = {QStringLiteral("function"), QStringLiteral("method"),
                                          QStringLiteral("constructor"),
                                          QStringLiteral("destructor")};
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        if (symbol.value(QStringLiteral("name")).toString() == name
            && (!callableOnly
                || callables.contains(symbol.value(QStringLiteral("kind")).toString())))
            return symbol;
        // Members are searched before the next sibling, with the same restriction. A hit contains
        // at least its name, so an empty map can serve as "not found".
        const QVariantMap inner = findSymbol(listOf(symbol, "members"), name, callableOnly);
        if (!inner.isEmpty())
            return inner;
    }
    return QVariantMap();
}

// "kind name [detail]" per symbol, members in braces, in order.
QString outline(const QVariantList& symbols)
{
    QStringList parts;
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        // The three texts go in through one arg call, which replaces all the marks in a single
        // pass. With chained calls, a percent sign and digit inside a name would be taken for the
        // next mark.
        QString part = QStringLiteral("%1 %2 [%3]")
                           .arg(symbol.value(QStringLiteral("kind")).toString(),
                                symbol.value(QStringLiteral("name")).toString(),
                                symbol.value(QStringLiteral("detail")).toString());
        // Braces appear just for symbols that have members, so an enum in a class whose values
        // aren't listed reads "enum Mode [private]" with nothing after it.
        const QVariantList members = listOf(symbol, "members");
        if (!members.isEmpty())
            part += QStringLiteral(" {") + outline(members) + QLatin1Char('}');
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

// "name: type = default" per parameter, then "-> return text".
QString signatureOf(const QVariantMap& symbol)
{
    QStringList parts;
    for (const QVariant& entry : listOf(symbol, "parameters")) {
        const QVariantMap parameter = entry.toMap();
        QString part = parameter.value(QStringLiteral("name")).toString() + QStringLiteral(": ")
                       + parameter.value(QStringLiteral("type")).toString();
        // Tests for the key, not for its text, so a default that is present but empty would still
        // show as " = ". The variadic parameter has the name "..." and no type, and therefore
        // reads "...: " with the space kept.
        if (parameter.contains(QStringLiteral("default")))
            part += QStringLiteral(" = ") + parameter.value(QStringLiteral("default")).toString();
        parts << part;
    }
    // value(0) on an empty list gives an invalid QVariant instead of failing, so a symbol without
    // return entries ends in "-> " and nothing more. The word "none" in the tables thus comes from
    // the parser, not from here.
    return QStringLiteral("(%1) -> %2")
        .arg(parts.join(QStringLiteral(", ")),
             listOf(symbol, "returns").value(0).toMap().value(QStringLiteral("text")).toString());
}

// Order and repeats are kept, so comparing with "get,top" also checks that each relation is listed
// once and in that order.
QString relationNames(const QVariantMap& symbol, const char* key)
{
    QStringList names;
    for (const QVariant& entry : listOf(symbol, key))
        names << entry.toMap().value(QStringLiteral("name")).toString();
    return names.join(QLatin1Char(','));
}

// The source is handed over in memory and no file is written at the path. Each call has a parser
// of its own, so nothing carries over from one case to the next.
QVariantMap extract(const QString& source, const QString& path = QStringLiteral("/tmp/input.cpp"))
{
    SymbolParser parser;
    return parser.parseCppTreeSitter(path, source);
}

// One source and what its symbols look like.
struct OutlineCase {
    const char* name;
    const char* source;
    // In the notation of outline: "kind name [detail]", members in braces, entries parted by "; ".
    // Empty means that no symbol at all may be found.
    const char* outline;
};

void PrintTo(const OutlineCase& value, std::ostream* out)
{
    *out << value.name;
}

class CppOutlineTest : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(CppOutlineTest, ListsDeclarationsWithKindsAndDetails)
{
    const QVariantMap result = extract(QString::fromUtf8(GetParam().source));
    // Compared as UTF-8 bytes, which matters for the middle dot in details such as "declaration ·
    // in namespace app".
    EXPECT_EQ(outline(listOf(result, "symbols")).toStdString(), GetParam().outline);
}

// Some rules the rows fix: a definition takes the place of its earlier declaration, so f comes
// before g although its body stands last. File-level overloads count as one function and the first
// body stays, while a class keeps its overloaded members apart. All branches of an #if are read,
// but variables inside an #ifdef or an extern "C" block are left out. Members defined without
// their class being seen are gathered under a scope, and a class that follows doesn't merge with
// it.
constexpr OutlineCase kOutlineCases[] = {
    {"typedefOfUnnamedStruct", "typedef struct { int x; } Point;",
     "struct Point [] {field x [public int]}"},
    {"typedefOfTaggedStruct", "typedef struct Node { int v; } NodeT;",
     "struct Node [] {field v [public int]}; typedef NodeT [struct Node]"},
    {"plainTypedef", "typedef unsigned long long Size;", "typedef Size [unsigned long long]"},
    {"anonymousEnum", "enum { A = 1, B };",
     "enum (anonymous enum) [] {enum member A [1]; enum member B []}"},
    {"variables", "int a = 1, *b;", "variable a [int]; variable b [int*]"},
    {"anonymousUnionAndStruct", "union { int i; float f; };\nstruct { int x; } point;",
     "union (anonymous union) [] {field i [public int]; field f [public float]}; "
     "struct (anonymous struct) [] {field x [public int]}"},
    {"namespaceDetails",
     "namespace app { int f() { return 0; } int g(int); int counter; enum Mode { On }; "
     "class C {}; }",
     "function f [in namespace app]; function g [declaration · in namespace app]; "
     "variable counter [int]; enum Mode [in namespace app] {enum member On []}; "
     "class C [in namespace app]"},
    {"nestedAndAnonymousNamespaces",
     "namespace a { namespace b { void f() {} } }\nnamespace a::c { void g() {} }\n"
     "namespace { void h() {} }",
     "function f [in namespace b]; function g [in namespace a::c]; "
     "function h [in anonymous namespace]"},
    {"variablesOnlyAtFileLevelOrInScope",
     "extern \"C\" { int hidden; void c_api(void); }\n#ifdef X\nint alsoHidden;\n#endif\n"
     "extern \"C\" int single;\nextern \"C\" void one(void);",
     "function c_api [declaration]; function one [declaration]"},
    {"conditionalBranches",
     "#if A\nvoid a() {}\n#elif B\nvoid b() {}\n#elifdef C\nvoid c() {}\n#else\nvoid d() {}\n#endif",
     "function a []; function b []; function c []; function d []"},
    {"templates", "template <typename T> T biggest(T a, T b) { return a; }", "function biggest []"},
    {"functionPointerVariable", "int (*fp)(int);", "function (*fp) [declaration]"},
    {"declarationThenDefinition", "int f(int);\nint g() { return 1; }\nint f(int a) { return a; }",
     "function f []; function g []"},
    {"definitionThenDeclaration", "int f(int a) { return a; }\nint f(int);", "function f []"},
    {"overloadsKeepTheFirst", "int f(int a) { return a; }\nint f(double d) { return 0; }",
     "function f []"},
    {"definitionsOfAForeignClass", "void Foo::bar() {}\nvoid Foo::baz() {}",
     "scope Foo [Foo:: definitions; declared elsewhere] {method bar []; method baz []}"},
    {"definitionReplacesDeclaredMember",
     "class Foo { public: void bar(); void bar(int); };\nvoid Foo::bar() {}",
     "class Foo [] {method bar [public]; method bar [public declaration]}"},
    {"classAfterItsDefinitions", "void Foo::bar() {}\nclass Foo { void bar(); };",
     "scope Foo [Foo:: definitions; declared elsewhere] {method bar []}; "
     "class Foo [] {method bar [private declaration]}"},
    {"accessWords",
     "class K { int a; protected: int b; public: K(); ~K(); "
     "template <typename T> void put(T t) {} };\nstruct S { int c; };",
     "class K [] {field a [private int]; field b [protected int]; constructor K [public declaration]; "
     "destructor ~K [public declaration]; "
     "method put [public]}; struct S [] {field c [public int]}"},
    {"nestedMembers",
     "class Outer : public Base, protected Mixin { struct Inner { int x; } inner; "
     "enum class Mode { A, B }; enum { X }; friend class F; using Alias = int; "
     "void (*callback)(int); int w, *h; };",
     "class Outer [inherits public Base, protected Mixin] {struct Inner [] {field x [public int]}; "
     "enum Mode [private]; enum  [private]; typedef Alias [private int]; "
     "field callback [private function pointer]; "
     "field w [private int]; field h [private int*]}"},
    {"forwardDeclarationsAddNothing", "class Fwd;\nstruct Other;\nenum E : int;", ""},
    {"empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(CppOutlines, CppOutlineTest, ::testing::ValuesIn(kOutlineCases),
                         NamedBy<&OutlineCase::name>());

// One declaration and the signature of its function.
struct SignatureCase {
    const char* label;
    const char* source;
    // The bare name without its owner, such as run for A::B::run or ~Foo for Foo<T>::~Foo. The
    // search goes down into scopes and classes to find it.
    const char* name;
    const char* kind;
    const char* signature;
};

void PrintTo(const SignatureCase& value, std::ostream* out)
{
    *out << value.label << ": " << value.source;
}

class CppSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(CppSignatureTest, ReadsKindParametersAndReturn)
{
    const QVariantMap result = extract(QString::fromUtf8(GetParam().source));
    // Asks for callables, since in the constructor cases the scope or struct around the
    // constructor has the same name and would be found first.
    const QVariantMap symbol =
        findSymbol(listOf(result, "symbols"), QString::fromUtf8(GetParam().name), true);
    // Stops here if nothing was found, as the checks below would each fail on an empty map. The
    // outline in the message shows what the parser made of the source instead.
    ASSERT_FALSE(symbol.isEmpty()) << outline(listOf(result, "symbols")).toStdString();
    EXPECT_EQ(str(symbol.value(QStringLiteral("kind"))), GetParam().kind);
    EXPECT_EQ(signatureOf(symbol).toStdString(), GetParam().signature);
    EXPECT_EQ(str(symbol.value(QStringLiteral("signatureSource"))), "ast");
    // Neither of these two keys may remain in a finished symbol. The project test further down
    // looks for them in the engine's printed output too.
    EXPECT_FALSE(symbol.contains(QStringLiteral("_owner")));
    EXPECT_FALSE(symbol.contains(QStringLiteral("_definition")));
}

// Conventions worth knowing before adding a row: a void return, a constructor and a destructor all
// read "none", and an unnamed parameter is called "_". Marks written at the name move to the type,
// so "char** argv" gives "argv: char**" and "Args&&... args" gives "args: Args&&...". Qualifiers
// have a fixed order in the expected text: "const volatile int" is listed as "volatile const int".
constexpr SignatureCase kSignatureCases[] = {
    {"mainWithArgcArgv", "int main(int argc, char** argv) { return 0; }", "main", "function",
     "(argc: int, argv: char**) -> int"},
    {"voidParameterListIsEmpty", "void f(void);", "f", "function", "() -> none"},
    // Unnamed parameters keep their pointer and reference marks.
    {"unnamedPointerParameter", "int f(char*);", "f", "function", "(_: char*) -> int"},
    {"unnamedVoidPointerParameter", "void f(void*);", "f", "function", "(_: void*) -> none"},
    {"unnamedReferenceAndPointerMarks", "void f(const Widget&, int&&, char**);", "f", "function",
     "(_: const Widget&, _: int&&, _: char**) -> none"},
    {"variadicParameter", "void log(const char* fmt, ...);", "log", "function",
     "(fmt: const char*, ...: ) -> none"},
    {"parameterPackKeepsItsEllipsis",
     "template <typename... Args> void log(const char* fmt, Args&&... args);", "log", "function",
     "(fmt: const char*, args: Args&&...) -> none"},
    {"defaultValuesNamedAndUnnamed", "int add(int a, int b = 2, int = 3);", "add", "function",
     "(a: int, b: int = 2, _: int = 3) -> int"},
    {"qualifiersOnParameters", "void g(const std::string& s, int&& r, const volatile int v);", "g",
     "function", "(s: const std::string&, r: int&&, v: volatile const int) -> none"},
    {"staticPointerReturn", "static const char* name();", "name", "function", "() -> const char*"},
    {"parenthesisedName", "int& (get)();", "get", "function", "() -> int&"},
    {"constructorWithInitialiserList", "Foo::Foo(int x) : y(x) {}", "Foo", "constructor",
     "(x: int) -> none"},
    {"templateDestructor", "template <typename T> Foo<T>::~Foo() {}", "~Foo", "destructor",
     "() -> none"},
    {"nestedQualifiedMethod", "void A::B::run() {}", "run", "method", "() -> none"},
    {"operatorMethod", "bool Foo::operator==(const Foo& o) const { return true; }",
     "operator==", "method", "(o: const Foo&) -> bool"},
    {"constructorDeclaredInStruct", "struct S { S(); };", "S", "constructor", "() -> none"},
};

INSTANTIATE_TEST_SUITE_P(Declarations, CppSignatureTest, ::testing::ValuesIn(kSignatureCases),
                         NamedBy<&SignatureCase::label>());

TEST(CppExtractor, DeepDeclaratorGivesNoFunction)
{
    // Thirteen pointer levels: unwrapping gives up before the function declarator.
    const QVariantMap result = extract(QStringLiteral("int *************deep(int a);"));
    // Empty means that the declaration isn't turned into a variable either.
    EXPECT_EQ(outline(listOf(result, "symbols")).toStdString(), "");
}

TEST(CppExtractor, CallsLinkByPositionIncludingDroppedOverloads)
{
    // In get, helper::make names nothing in this source and gives no link. In top, the call
    // through fp has no name to look up, and Box() names a type, so get and leaf remain.
    const QVariantMap result = extract(QStringLiteral(
        "int leaf(int a) { return a; }\n"
        "int leaf(double d) { return other(); }\n" // dropped: its calls count for the kept leaf
        "int other() { return 0; }\n"
        "struct Box { int get() { return leaf(1) + helper::make<int>(2); } void only(); };\n"
        "int top() { Box b; b.get(); return (*fp)(1) + leaf(2) + Box(); }\n"));
    const QVariantList symbols = listOf(result, "symbols");
    // Just the second leaf calls other. That overload isn't listed, so its call has to show up at
    // the first one.
    EXPECT_EQ(relationNames(findSymbol(symbols, QStringLiteral("leaf")), "calls").toStdString(),
              "other");
    EXPECT_EQ(relationNames(findSymbol(symbols, QStringLiteral("leaf")), "calledBy").toStdString(),
              "get,top");
    EXPECT_EQ(relationNames(findSymbol(symbols, QStringLiteral("get")), "calls").toStdString(),
              "leaf");
    EXPECT_EQ(relationNames(findSymbol(symbols, QStringLiteral("top")), "calls").toStdString(),
              "get,leaf");
    EXPECT_TRUE(listOf(findSymbol(symbols, QStringLiteral("only")), "calls").isEmpty());
    // The four are leaf, other, Box and top. Members such as get aren't counted.
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "4 top-level symbols");
}

TEST(CppExtractor, QuotedIncludesAreProbedUpToThreeFoldersUp)
{
    // The source lies in a/b/c/d, so one to three folders up are a/b/c, a/b and a. util.h is
    // reached through the include folder of a, three up, and local.h through the src folder of
    // a/b, two up. top.h lies in the root, four up.
    TempDir dir;
    dir.write(QStringLiteral("a/include/util.h"), "int util();\n");
    dir.write(QStringLiteral("a/b/src/local.h"), "\n");
    dir.write(QStringLiteral("top.h"), "\n");
    // Makes a directory with the name of a header right beside the source, so a lookup that merely
    // asked whether the path exists would accept it.
    QDir().mkpath(dir.filePath(QStringLiteral("a/b/c/d/folder.h")));
    const QString path =
        dir.write(QStringLiteral("a/b/c/d/x.cpp"),
                  "#include <vector>\n#include \"util.h\"\n#include \"util.h\"\n"
                  "#include \"local.h\"\n#include \"top.h\"\n#include \"folder.h\"\n"
                  "void use() {}\n");
    // Goes through the engine instead of extract, because the includes have to be looked up from a
    // file that is really on disk.
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    const QVariantList dependencies = listOf(run.json(), "dependencies");
    ASSERT_EQ(dependencies.size(), 6);
    const QVariantMap vector = dependencies.at(0).toMap();
    EXPECT_EQ(str(vector.value(QStringLiteral("target"))), "vector");
    EXPECT_EQ(str(vector.value(QStringLiteral("type"))), "system include");
    EXPECT_EQ(str(vector.value(QStringLiteral("path"))), "");
    // A system include counts as existing although its path is empty, so exists can't be read as
    // "path is filled in".
    EXPECT_TRUE(vector.value(QStringLiteral("exists")).toBool());
    EXPECT_EQ(str(vector.value(QStringLiteral("snippet"))), "#include <vector>");
    EXPECT_EQ(str(vector.value(QStringLiteral("snippetKind"))), "line_excerpt");
    EXPECT_EQ(str(vector.value(QStringLiteral("detail"))), "include dependency");
    // Paths are compared as text, so the expected one is brought into the form without ".." or
    // doubled separators.
    const QString utilPath = QDir::cleanPath(dir.filePath(QStringLiteral("a/include/util.h")));
    for (int i : {1, 2}) { // includes are not deduplicated
        const QVariantMap util = dependencies.at(i).toMap();
        EXPECT_EQ(str(util.value(QStringLiteral("type"))), "include");
        EXPECT_EQ(util.value(QStringLiteral("path")).toString(), utilPath);
        EXPECT_TRUE(util.value(QStringLiteral("exists")).toBool());
        // The includes fill the first six lines, and lines count from 1, so entry i stands on line
        // i + 1.
        EXPECT_EQ(util.value(QStringLiteral("line")).toInt(), i + 1);
    }
    EXPECT_EQ(dependencies.at(3).toMap().value(QStringLiteral("path")).toString(),
              QDir::cleanPath(dir.filePath(QStringLiteral("a/b/src/local.h"))));
    // Four folders up is one too many; a folder is no header.
    for (int i : {4, 5}) {
        EXPECT_EQ(str(dependencies.at(i).toMap().value(QStringLiteral("path"))), "");
        EXPECT_FALSE(dependencies.at(i).toMap().value(QStringLiteral("exists")).toBool());
    }
}

// The Qt widget project: a header of declarations, its definitions, a caller.
class CppProjectTest : public ::testing::Test {
protected:
    // The fixture is used where it lies and not copied, so tests with an index have to keep the
    // cache elsewhere. An empty argument gives the project's root folder.
    static QString project(const QString& relative = QString())
    {
        const QString root = fixturePath(QStringLiteral("cpp/project"));
        return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    }
    // Analyses one file without a root, so the result holds what can be learnt from that file and
    // its include lines, with no links from an index.
    static QVariantMap dump(const QString& relative)
    {
        return runEngine({QStringLiteral("--dump-file"), project(relative)}).json();
    }
    // Asks for the same kind of result with the project's relations added. The cache name has to
    // match the one used by the build in the pairing test, so that these calls work on the same
    // index.
    static QVariantMap inProject(const TempDir& cache, const QString& relative)
    {
        return runEngine({QStringLiteral("--root"), project(), QStringLiteral("--cache"),
                          cache.filePath(QStringLiteral("index.json")), QStringLiteral("--path"),
                          project(relative)})
            .json();
    }
};

TEST_F(CppProjectTest, HeaderListsQtClassMembersAndIncludes)
{
    const QVariantMap result = dump(QStringLiteral("include/widget.h"));
    EXPECT_EQ(str(result.value(QStringLiteral("analysisSourceMode"))), "ast");
    EXPECT_FALSE(result.value(QStringLiteral("analysisHasAstErrors")).toBool());
    EXPECT_EQ(outline(listOf(result, "symbols")).toStdString(),
              "function twice [declaration]; function helper [declaration · in namespace ui]; "
              "class Widget [inherits public Base] {constructor Widget [public declaration]; "
              "method area [public declaration]; method resize [public declaration]; "
              "method changed [public declaration]; field w [private int]; field h [private int*]; "
              "field callback [private function pointer]}");
    const QVariantMap widget = findSymbol(listOf(result, "symbols"), QStringLiteral("Widget"));
    // A line number in the fixture header. Adding or removing lines there before the end of the
    // class means changing it here.
    EXPECT_EQ(widget.value(QStringLiteral("endLine")).toInt(), 24);
    const QVariantList dependencies = listOf(result, "dependencies");
    ASSERT_EQ(dependencies.size(), 2);
    EXPECT_EQ(str(dependencies.at(0).toMap().value(QStringLiteral("type"))), "system include");
    EXPECT_EQ(str(dependencies.at(1).toMap().value(QStringLiteral("target"))), "util.h");
    // An include that isn't found is still listed, with exists set to false, so the count of two
    // above includes it.
    EXPECT_FALSE(dependencies.at(1).toMap().value(QStringLiteral("exists")).toBool());
}

TEST_F(CppProjectTest, SourceFilesDefinitionsUnderAScopeWithCalls)
{
    const QVariantMap result = dump(QStringLiteral("src/widget.cpp"));
    const QVariantList symbols = listOf(result, "symbols");
    // The class body is in the header, which isn't merged into this result, so its constructor and
    // area appear under a scope and not under a class. They have no access word either, as that is
    // written in the header.
    EXPECT_EQ(outline(symbols).toStdString(),
              "function twice []; function helper [in namespace ui]; "
              "scope Widget [Widget:: definitions; declared elsewhere] {constructor Widget []; "
              "method area []}");
    // "Widget" here is the constructor, not the class. Both callers are members inside the scope,
    // while helper is a function in a namespace, so links cross these levels.
    EXPECT_EQ(
        relationNames(findSymbol(symbols, QStringLiteral("helper")), "calledBy").toStdString(),
        "Widget,area");
    EXPECT_EQ(
        listOf(result, "dependencies").value(0).toMap().value(QStringLiteral("path")).toString(),
        QDir::cleanPath(project(QStringLiteral("include/widget.h"))));
    EXPECT_FALSE(
        result.value(QStringLiteral("symbols")).toString().contains(QStringLiteral("_owner")));
    // Searches the printed text itself, which catches the keys at any depth without walking the
    // tree.
    const QByteArray raw =
        runEngine({QStringLiteral("--dump-file"), project(QStringLiteral("src/widget.cpp"))}).out;
    EXPECT_FALSE(raw.contains("\"_owner\""));
    EXPECT_FALSE(raw.contains("\"_definition\""));
}

TEST_F(CppProjectTest, IndexPairsDeclarationsWithDefinitions)
{
    TempDir cache;
    // Has to run first with this cache, as the three queries below name the same file.
    const EngineRun build =
        runEngine({QStringLiteral("--root"), project(), QStringLiteral("--cache"),
                   cache.filePath(QStringLiteral("index.json")), QStringLiteral("--build-index")});
    ASSERT_EQ(build.exitCode, 0);
    // A lower bound, so declarations added to the fixture don't break the test. The outlines above
    // show four with a body in widget.cpp: twice, helper, the constructor and area.
    EXPECT_GE(build.json().value(QStringLiteral("declarationsPaired")).toInt(), 3);

    // The pair is checked from both ends. A definition has a list of the places that declare it,
    // whereas a declaration has a single map for its definition.
    const QVariantMap source = inProject(cache, QStringLiteral("src/widget.cpp"));
    const QVariantMap area = findSymbol(listOf(source, "symbols"), QStringLiteral("area"));
    ASSERT_EQ(listOf(area, "declaredIn").size(), 1);
    EXPECT_EQ(str(listOf(area, "declaredIn").first().toMap().value(QStringLiteral("detail"))),
              "declared in widget.h");

    const QVariantMap header = inProject(cache, QStringLiteral("include/widget.h"));
    const QVariantMap declared = findSymbol(listOf(header, "symbols"), QStringLiteral("area"));
    EXPECT_EQ(
        str(declared.value(QStringLiteral("definition")).toMap().value(QStringLiteral("detail"))),
        "defined in widget.cpp");

    const QVariantMap caller = inProject(cache, QStringLiteral("src/main.cpp"));
    const QVariantMap main = findSymbol(listOf(caller, "symbols"), QStringLiteral("main"));
    // The checks sit inside the loop and would be passed over if no call to twice were listed, so
    // the flag makes a missing link fail.
    bool linked = false;
    for (const QVariant& entry : listOf(main, "calls")) {
        const QVariantMap call = entry.toMap();
        if (call.value(QStringLiteral("name")).toString() == QLatin1String("twice")) {
            linked = true;
            // The link has to lead to the body in widget.cpp and not to the declaration in the
            // header.
            EXPECT_TRUE(call.value(QStringLiteral("path"))
                            .toString()
                            .endsWith(QLatin1String("src/widget.cpp")))
                << str(call.value(QStringLiteral("path")));
            // The detail has to name an import among the grounds for the link, so a match found by
            // the bare name alone isn't enough.
            EXPECT_TRUE(
                call.value(QStringLiteral("detail")).toString().contains(QLatin1String("import")))
                << str(call.value(QStringLiteral("detail")));
        }
    }
    EXPECT_TRUE(linked) << str(QVariant(listOf(main, "calls")).toString());
}

} // namespace
