/*
 * Feeds small C and C++ texts to the rewrites that run ahead of parsing and compares the bytes
 * that come out, then judges whole files by the engine's symbol dump. The four parameterised
 * suites cover shape rewrites, the choice between C and C++, blanked annotation macros and
 * complete files; each takes its rows from a table beside it, and they share no state. Rewritten
 * text keeps its length and line breaks, so an offset or row found in it also holds in the
 * original, and a renamed word can be restored from there. Rows whose expected text equals the
 * input guard against rewriting too much.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/RewrittenText.h"
#include "syntax/CFamilyRewrites.h"
#include "syntax/CppMacroPrepass.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

namespace {

// Each case is one shape; the near misses beside them hold the same words
// or punctuation where the grammar already reads them right, and stay.
struct ShapeCase {
    // Shown by PrintTo and handed to the name generator, so a failing row can be found without
    // counting.
    const char* name;
    // Handed straight to rewriteCFamilyShapes, without asking isCSourceFile. With true, words such
    // as new and this are names, so new becomes _ew; with false, new Foo(this) stays. Even in C,
    // the words and and not stay operators once iso646.h is included. The flag also matters for
    // lower-case macros: for_each_item(...) { gets a semicolon in C, while node(int v) { in C++ is
    // a constructor and must not get one.
    bool cSource;
    QByteArray input;
    // Has as many bytes as the input: what is removed leaves blanks, and what is added takes over
    // an existing byte. A renamed word gives up just its first byte to an underscore, so new turns
    // into _ew, three bytes both times.
    QByteArray expected;
};

// googletest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as ShapeCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture only binds the parameter type; a row brings all its data with it, so no setup is
// needed.
class CFamilyShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// Two things must hold for a row: the rewrite gives the expected bytes, and the renamed bytes can
// be turned back with the input at hand. The second matters because symbol names have to come out
// as written, new and not _ew.
TEST_P(CFamilyShapeTest, RewritesKeepingLengthAndLines)
{
    const ShapeCase& c = GetParam();
    const QByteArray out = rewriteCFamilyShapes(c.input, c.cSource);
    expectRewriteKeepingRows(c.input, out, c.expected);
    // What is cut from the rewritten bytes reads as the text.
    const QByteArray restored = restoreRenamedWords(out, c.input);
    // An underscore that the input does not have at the same offset marks a renamed byte. Where
    // new became _ew, out holds an underscore and restored must hold the n again; the underscore
    // in list_add is in both texts and is passed over. One index serves all three arrays, which
    // relies on their equal length. Blanked text is not looked at here, since it holds spaces and
    // no underscore.
    for (int i = 0; i < out.size(); ++i) {
        if (out.at(i) == '_' && c.input.at(i) != '_')
            EXPECT_EQ(restored.at(i), c.input.at(i)) << "renamed byte not restored at " << i;
    }
}

// How the replaced bytes are spent depends on what the parser needs. A type macro loses its
// arguments: TAILQ_ENTRY(client) becomes the eleven-character name and eight blanks, and reads as
// a type. A statement macro gets a semicolon in the whitespace after its closing bracket, in place
// of a blank or tab, so the line break survives. An empty argument turns the blank beside it into
// 0, and >= becomes 00. Directives inside an initialiser are blanked; with two branches the first
// value stays, because true and false side by side would be no expression.
const ShapeCase kShapeCases[] = {
    {"cCppWordsAsNames", true,
     "static void\nmove(struct cell *new, struct cell *this)\n{\n\tnew->class = this->template;\n"
     "\tdelete(new, operator);\n}\n",
     "static void\nmove(struct cell *_ew, struct cell *_his)\n{\n\t_ew->_lass = _his->_emplate;\n"
     "\t_elete(_ew, _perator);\n}\n"},
    {"cWordsInLiteralsAndCommentsStay", true,
     "/* new this */ const char *s = \"new class\"; // delete\nchar c = 'n';\n",
     "/* new this */ const char *s = \"new class\"; // delete\nchar c = 'n';\n"},
    {"cDefineParametersRenamedIncludeKept", true,
     "#include <new.h>\n#define list_add(new, head) add(new, head)\n",
     "#include <new.h>\n#define list_add(_ew, head) add(_ew, head)\n"},
    {"cOperatorWordsAsNames", true, "int not = (*next == '!');\nif (not) and = 1;\n",
     "int _ot = (*next == '!');\nif (_ot) _nd = 1;\n"},
    {"cOperatorWordsWithIso646Stay", true,
     "#include <iso646.h>\nint f(int a, int b) { return a and not b; }\n",
     "#include <iso646.h>\nint f(int a, int b) { return a and not b; }\n"},
    {"cStaticAssertStays", true, "static_assert(sizeof(int) == 4, \"int\");\n",
     "static_assert(sizeof(int) == 4, \"int\");\n"},
    {"cppKeywordsStay", false, "Foo *make() { return new Foo(this); }\n",
     "Foo *make() { return new Foo(this); }\n"},
    {"typeMacroBeforeField", false, "struct client {\n\tTAILQ_ENTRY(client)\t entry;\n};\n",
     "struct client {\n\tTAILQ_ENTRY        \t entry;\n};\n"},
    {"typeMacroWithStorageAndInitialiser", false,
     "static RB_HEAD(tree, node) nodes = RB_INITIALIZER(&nodes);\n",
     "static RB_HEAD             nodes = RB_INITIALIZER(&nodes);\n"},
    {"typeMacroBeforePointerDeclarator", false, "void f(void)\n{\n\tLIST_HEAD(, y) *h;\n}\n",
     "void f(void)\n{\n\tLIST_HEAD      *h;\n}\n"},
    {"typeMacroBeforeFunctionAtFileLevel", false, "STACK_OF(X509) certs(void);\n",
     "STACK_OF       certs(void);\n"},
    {"statementMacroBeforeBlock", false,
     "void f(void)\n{\n\tTAILQ_FOREACH(c, &clients, entry) {\n\t\tg(c);\n\t}\n}\n",
     "void f(void)\n{\n\tTAILQ_FOREACH(c, &clients, entry);{\n\t\tg(c);\n\t}\n}\n"},
    {"statementMacroBeforeStatementOnNextLine", false,
     "void f(void)\n{\n\tswitch (t) {\n\tcase A:\n\t\tRB_FOREACH(n, tree, &t)\n\t\t\tg(n);\n"
     "\t}\n}\n",
     "void f(void)\n{\n\tswitch (t) {\n\tcase A:\n\t\tRB_FOREACH(n, tree, &t)\n;\t\tg(n);\n"
     "\t}\n}\n"},
    {"macroCallsAndFileLevelBlocksStay", false,
     "TEST_CASE(parse) {\n\tCHECK_EQ(a, 1);\n\tx = GET_FIELD(a) + b;\n\tif (IS_SET(x))\n"
     "\t\ty = 1;\n}\n",
     "TEST_CASE(parse) {\n\tCHECK_EQ(a, 1);\n\tx = GET_FIELD(a) + b;\n\tif (IS_SET(x))\n"
     "\t\ty = 1;\n}\n"},
    {"emptyAndComparisonArguments", false,
     "int f(void)\n{\n\treturn (RB_NEXT(t, , e) || timercmp(&a, &b, >=));\n}\n",
     "int f(void)\n{\n\treturn (RB_NEXT(t,0, e) || timercmp(&a, &b, 00));\n}\n"},
    {"ordinaryArgumentsStay", false,
     "int f(void)\n{\n\tg(a, *p, -1, !b);\n\th();\n\treturn a >= b;\n}\n",
     "int f(void)\n{\n\tg(a, *p, -1, !b);\n\th();\n\treturn a >= b;\n}\n"},
    {"conditionalInConstructorInitialisers", false,
     "Limiter(int n)\n    :\n#if !defined(NDEBUG)\n      max_(n),\n#endif  // NDEBUG\n"
     "      left_(n) {}\n",
     "Limiter(int n)\n    :\n                    \n      max_(n),\n                 \n"
     "      left_(n) {}\n"},
    {"conditionalValueKeepsItsFirstBranch", true,
     "bool opt_abort =\n#ifdef DEBUG\n    true\n#else\n    false\n#endif\n    ;\n",
     "bool opt_abort =\n            \n    true\n     \n         \n      \n    ;\n"},
    {"conditionalInInitialiserValues", true,
     "static const char *caps[] = {\n#if defined(A) || \\\n    defined(B)\n\t\"x\",\n#endif\n"
     "\tNULL\n};\n",
     "static const char *caps[] = {\n                   \n              \n\t\"x\",\n      \n"
     "\tNULL\n};\n"},
    {"conditionalsBetweenDeclarationsStay", false,
     "class A {\n private:\n#if X\n  int a_;\n#endif\n};\nvoid f(int c) {\n  switch (c) {\n"
     "  case 0:\n#ifdef Y\n    g();\n#endif\n    break;\n  }\n#if Z\n  h();\n#else\n  k();\n"
     "#endif\n}\n",
     "class A {\n private:\n#if X\n  int a_;\n#endif\n};\nvoid f(int c) {\n  switch (c) {\n"
     "  case 0:\n#ifdef Y\n    g();\n#endif\n    break;\n  }\n#if Z\n  h();\n#else\n  k();\n"
     "#endif\n}\n"},
    {"linkageBlockInCppGuards", true,
     "#ifdef __cplusplus\nextern \"C\" {\n#endif\nint f(void);\n#if defined(__cplusplus)\n"
     "}  // extern\n#endif\n",
     "#ifdef __cplusplus\n            \n#endif\nint f(void);\n#if defined(__cplusplus)\n"
     "            \n#endif\n"},
    {"linkageBlockCloseWithBlockComment", false,
     "#ifdef __cplusplus\n}  /* end extern \"C\" */\n#endif\n",
     "#ifdef __cplusplus\n                       \n#endif\n"},
    {"otherCppGuardsStay", false,
     "#ifdef __cplusplus\nextern \"C\" {\nint g(void);\n#endif\n#ifdef WIN32\n}\n#endif\n",
     "#ifdef __cplusplus\nextern \"C\" {\nint g(void);\n#endif\n#ifdef WIN32\n}\n#endif\n"},
    // A type passed to a call: one with a name keeps the name, the
    // language's type words alone become "0".
    {"cTypeArgumentsOfCalls", true,
     "void f(void)\n{\n\tchar *s = va_arg(ap, const char *);\n"
     "\tp = container_of(q, struct item, link);\n\tn = va_arg(ap, unsigned long);\n"
     "\tif (bits(size_t) > 4)\n\t\treturn;\n}\n",
     "void f(void)\n{\n\tchar *s = va_arg(ap, 0           );\n"
     "\tp = container_of(q,        item, link);\n\tn = va_arg(ap, 0            );\n"
     "\tif (bits(0     ) > 4)\n\t\treturn;\n}\n"},
    {"cTypeArgumentAfterLabelAndAtFileLevel", true,
     "void f(void)\n{\nout:\n\tmap_free(&m, struct entry, ent);\n}\n"
     "define_slab(pos, int);\n",
     "void f(void)\n{\nout:\n\tmap_free(&m,        entry, ent);\n}\n"
     "define_slab(pos, 0  );\n"},
    {"valueArgumentsStay", true,
     "void f(void)\n{\n\tg(n * m, *p, size, (char *)q, \"int\");\n\tprintf(a, b);\n}\n"
     "int h(int, char *);\nstatic GIT_FUNC(name, \"x\")\n",
     "void f(void)\n{\n\tg(n * m, *p, size, (char *)q, \"int\");\n\tprintf(a, b);\n}\n"
     "int h(int, char *);\nstatic GIT_FUNC(name, \"x\")\n"},
    {"cppConstructorWithUnnamedParameterStays", false,
     "class Foo {\n public:\n  Foo(int);\n  explicit Foo(const char *);\n};\n",
     "class Foo {\n public:\n  Foo(int);\n  explicit Foo(const char *);\n};\n"},
    // Macros in small letters inside C bodies.
    {"cLowercaseStatementMacros", true,
     "void f(void)\n{\n\tfor_each_item(item, &list) {\n\t\tuse(item);\n\t}\n"
     "\tlist_for_each(pos, head)\n\t\tuse(pos);\n}\n",
     "void f(void)\n{\n\tfor_each_item(item, &list);{\n\t\tuse(item);\n\t}\n"
     "\tlist_for_each(pos, head)\n;\tuse(pos);\n}\n"},
    {"cLowercaseTypeMacroBeforeField", true, "struct node {\n\tql_elm(node_t) link;\n};\n",
     "struct node {\n\tql_elm         link;\n};\n"},
    {"lowercaseCallsStay", true,
     "void f(void)\n{\n\tx = foo(a) * b;\n\tcheck(a);\n\tif (ok(a))\n\t\tg(a);\n}\n",
     "void f(void)\n{\n\tx = foo(a) * b;\n\tcheck(a);\n\tif (ok(a))\n\t\tg(a);\n}\n"},
    {"cppLowercaseCallBeforeBlockStays", false,
     "struct node {\n\tnode(int v) {\n\t\tval = v;\n\t}\n};\n",
     "struct node {\n\tnode(int v) {\n\t\tval = v;\n\t}\n};\n"},
    {"cppArrayOfPointers", false,
     "Iterator** list = new Iterator*[n];\nauto* h = new ns::Handle * [n];\n"
     "int* v = new int[n];\nFoo* f = new Foo(*p);\n",
     "Iterator** list = new Iterator [n];\nauto* h = new ns::Handle   [n];\n"
     "int* v = new int[n];\nFoo* f = new Foo(*p);\n"},
};

// The second argument must name the fixture used by the TEST_P above, and the first becomes a
// prefix of the test names. The generator replaces googletest's default suffix, the row number, so
// a row added in the middle does not renumber the tests after it.
INSTANTIATE_TEST_SUITE_P(Shapes, CFamilyShapeTest, ::testing::ValuesIn(kShapeCases),
                         NamedBy<&ShapeCase::name>());

// One path and text, with the answer expected for the pair.
struct SourceKindCase {
    const char* name;
    // Only passed on as a string; no file of this name is written, which is why the text comes
    // separately.
    const char* path;
    // Settles the answer in the .h rows. In the .c, .cc and .C rows the file ending is expected to
    // win over it.
    QByteArray text;
    // True means C. Unlike cSource above, this is the expected result and not an input.
    bool c;
};

void PrintTo(const SourceKindCase& c, std::ostream* os)
{
    *os << c.name;
}

class CSourceFileTest : public ::testing::TestWithParam<SourceKindCase> {};

// A wrong answer hurts both ways when it is used as the cSource flag: C taken for C++ would keep
// new as a keyword in struct cell *new, and C++ taken for C would have its real keywords renamed.
TEST_P(CSourceFileTest, TellsCFromCpp)
{
    const SourceKindCase& c = GetParam();
    EXPECT_EQ(isCSourceFile(QLatin1String(c.path), c.text), c.c);
}

// The ending is case-sensitive: a.c is C even with class Foo in it, and a.C is C++ even with plain
// C in it. A header is C++ when its code shows a class head, a namespace, a template, a scope as
// in std::string, or virtual. The C header row holds look-alikes that must not count: fields
// called new and class, a bit-field called private followed by a colon, a::b inside a macro
// definition, class Foo in a comment and std::x in a string.
const SourceKindCase kSourceKinds[] = {
    {"cFile", "a.c", "class Foo {};\n", true},
    {"cHeaderWithKeywordNames", "a.h",
     "struct cell { struct cell *new; int class; int private : 1; };\n"
     "#define X(a) a::b\n/* class Foo { */ const char *s = \"std::x\";\n",
     true},
    {"headerWithClass", "a.h", "class Foo {\n public:\n  int x;\n};\n", false},
    {"headerWithNamespace", "a.h", "namespace db {\nint f();\n}\n", false},
    {"headerWithTemplate", "a.h", "template <typename T> T max(T a, T b);\n", false},
    {"headerWithScope", "a.h", "int f(std::string s);\n", false},
    {"headerWithVirtual", "a.h", "struct A { virtual int f(); };\n", false},
    {"cppFile", "a.cc", "int f(void);\n", false},
    {"upperCaseCIsCpp", "a.C", "int f(void);\n", false},
};

INSTANTIATE_TEST_SUITE_P(Paths, CSourceFileTest, ::testing::ValuesIn(kSourceKinds),
                         NamedBy<&SourceKindCase::name>());

// Constants named like annotations stand where only a value does; the
// annotations themselves are still blanked.
struct ValueMacroCase {
    const char* name;
    QByteArray input;
    // Blanks stand in for a removed macro, so the code after it does not move; for constants this
    // repeats the input.
    QByteArray expected;
};

void PrintTo(const ValueMacroCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnnotationNamedValueTest : public ::testing::TestWithParam<ValueMacroCase> {};

// blankCppMacros gets no language flag and no list of macros, so the text around a word has to
// tell an annotation from a constant with the same ending.
TEST_P(AnnotationNamedValueTest, BlanksOnlyAnnotations)
{
    const ValueMacroCase& c = GetParam();
    const QByteArray out = blankCppMacros(c.input);
    // The brackets make blanks at either end of the output visible, which a plain print of blanked
    // text would hide.
    EXPECT_EQ(out, c.expected) << "got: [" << out.constData() << "]";
}

// The same ending, HIDDEN, appears in both roles. After an operator, alone between commas or
// braces, or after case and return, it is a value, and blanking it would leave x |= with no right
// side. In front of a declaration, after a parameter name or between class and its name it is an
// annotation: MY_API_HIDDEN and the blank behind it become fourteen blanks, so int still starts at
// column 14, counted from zero.
const ValueMacroCase kValueMacroCases[] = {
    {"afterOperator", "if (attr & GRID_ATTR_HIDDEN)\n\tx |= ENV_HIDDEN;\n",
     "if (attr & GRID_ATTR_HIDDEN)\n\tx |= ENV_HIDDEN;\n"},
    {"aloneInArgumentsAndInitialisers",
     "set(env, name, ENVIRON_HIDDEN, v);\nstruct a t[] = { { BAR_HIDDEN, 8 } };\n",
     "set(env, name, ENVIRON_HIDDEN, v);\nstruct a t[] = { { BAR_HIDDEN, 8 } };\n"},
    {"afterCaseAndReturn", "case BAR_HIDDEN:\n\treturn BAR_HIDDEN;\n",
     "case BAR_HIDDEN:\n\treturn BAR_HIDDEN;\n"},
    {"annotationsStillBlanked",
     "MY_API_HIDDEN int f(int a MY_UNUSED, int b);\nclass MY_EXPORT Foo {};\n",
     "              int f(int a          , int b);\nclass           Foo {};\n"},
};

INSTANTIATE_TEST_SUITE_P(Positions, AnnotationNamedValueTest, ::testing::ValuesIn(kValueMacroCases),
                         NamedBy<&ValueMacroCase::name>());

// Whole files: each shape damaged the tree on its own; once rewritten the
// file parses clean, lists its declarations and spells every name as written.
struct ShapedFile {
    const char* name;
    // The text is written to disk under this name, so the engine sees its ending. The rows use .c,
    // .h and .cc to cover both languages and a header.
    const char* fileName;
    QByteArray text;
    // "kind name", "kind owner.name" or "kind name(parameter,...)" entries.
    QStringList present;
    // Names no symbol or member may carry.
    QStringList absent;
};

void PrintTo(const ShapedFile& c, std::ostream* os)
{
    *os << c.name;
}

// Flattens the symbol tree of a dump into plain strings, so that a row can state what it expects
// as text. A symbol gives its kind and name, a second entry if it has parameters, and one more for
// each member. The function cell_swap gives "function cell_swap" and "function
// cell_swap(new,this)"; the struct cell gives "struct cell", "field cell.new" and "field
// cell.class".
QStringList listedWithParameters(const QVariantMap& answer)
{
    QStringList listed;
    for (const QVariant& item : answer.value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = item.toMap();
        const QString kindName = symbol.value(QStringLiteral("kind")).toString() + QLatin1Char(' ')
                                 + symbol.value(QStringLiteral("name")).toString();
        // Added even when parameters follow, so a row can ask for a function without spelling out
        // its parameter list.
        listed << kindName;
        QStringList parameters;
        for (const QVariant& parameter : symbol.value(QStringLiteral("parameters")).toList())
            parameters << parameter.toMap().value(QStringLiteral("name")).toString();
        // A symbol without parameters gets no second entry, so there is never one ending in empty
        // brackets on that account.
        if (!parameters.isEmpty())
            listed << kindName + QLatin1Char('(') + parameters.join(QLatin1Char(','))
                          + QLatin1Char(')');
        // The owner's name goes in front because two structs may have fields with the same name.
        // Just one level is read: members of members are not listed.
        for (const QVariant& memberItem : symbol.value(QStringLiteral("members")).toList()) {
            const QVariantMap member = memberItem.toMap();
            listed << member.value(QStringLiteral("kind")).toString() + QLatin1Char(' ')
                          + symbol.value(QStringLiteral("name")).toString() + QLatin1Char('.')
                          + member.value(QStringLiteral("name")).toString();
        }
    }
    return listed;
}

class ShapedFileTest : public ::testing::TestWithParam<ShapedFile> {};

// Runs the path from a file on disk to its listed symbols, where the suites above call one
// function each. This shows that the rewrites work together and that renamed words do not leak
// into the answer.
TEST_P(ShapedFileTest, ParsesCleanAndKeepsTheNames)
{
    const ShapedFile& c = GetParam();
    TempDir dir;
    const QVariantMap answer = dumpFileJson(dir.write(QLatin1String(c.fileName), c.text));
    const QStringList listed = listedWithParameters(answer);
    // Looked at apart from the names, because the parser recovers from errors and could list the
    // right symbols from a damaged tree.
    EXPECT_FALSE(answer.value(QStringLiteral("analysisHasAstErrors")).toBool());
    // Entries are compared whole, so "function cell_swap(new,this)" fails if a parameter is
    // missing, renamed or out of order.
    for (const QString& wanted : c.present)
        EXPECT_TRUE(listed.contains(wanted)) << wanted.toStdString() << " missing from "
                                             << listed.join(QLatin1String(", ")).toStdString();
    // Compares bare names, whatever the kind or owner, so one unwanted word rules out a symbol and
    // a member alike.
    for (const QString& unwanted : c.absent) {
        for (const QString& entry : listed) {
            // Drops the kind up to the first blank, then everything from the opening bracket:
            // "function cell_swap(new,this)" becomes cell_swap. Without the second cut, parameters
            // would be part of the name compared; the first row forbids a symbol called this while
            // it expects a parameter of that name.
            const QString name = entry.section(QLatin1Char(' '), 1).section(QLatin1Char('('), 0, 0);
            // Takes what follows the last dot, so client.entry is compared as entry; a name
            // without a dot is compared whole.
            EXPECT_NE(name.section(QLatin1Char('.'), -1), unwanted)
                << entry.toStdString() << " listed";
        }
    }
}

// The rows mix shapes that the first table tries one at a time. In server.c a loop macro stands
// before a block and again under a case label, and must not turn up as a symbol, while clients
// must be a variable despite its macro type. In read.h the opening and closing braces of the
// linkage block sit in separate guards, with the declarations between them still to be listed. The
// last row is the counterpart in C++: new, this and delete are real keywords there, and no
// underscore spelling may appear.
const ShapedFile kShapedFiles[] = {
    {"cCppWordsAsNames",
     "cell.c",
     "struct cell {\n"
     "\tstruct cell\t*new;\n"
     "\tint\t\t class;\n"
     "};\n"
     "\n"
     "static struct cell *\n"
     "cell_swap(struct cell *new, struct cell *this)\n"
     "{\n"
     "\tstruct cell\t*template = this->new;\n"
     "\n"
     "\tthis->new = new;\n"
     "\treturn (template);\n"
     "}\n"
     "\n"
     "void\n"
     "cell_free(struct cell *c)\n"
     "{\n"
     "\tint not = c->class;\n"
     "\n"
     "\tif (not)\n"
     "\t\tcell_drop(c->new);\n"
     "}\n",
     {"struct cell", "field cell.new", "field cell.class", "function cell_swap",
      "function cell_swap(new,this)", "function cell_free"},
     {"template", "this", "_ew", "_his"}},
    {"cHeaderWithCppWordsAsNames",
     "list.h",
     "struct entry {\n"
     "\tstruct entry *new, *private;\n"
     "};\n"
     "static inline void list_add(struct entry *new, struct entry *head)\n"
     "{\n"
     "\tnew->private = head->new;\n"
     "\thead->new = new;\n"
     "}\n"
     "void list_del(struct entry *delete);\n",
     {"struct entry", "field entry.new", "field entry.private", "function list_add",
      "function list_add(new,head)", "function list_del"},
     {"_ew", "_elete"}},
    {"cTypeAndStatementMacros",
     "server.c",
     "struct client {\n"
     "\tTAILQ_ENTRY(client)\t entry;\n"
     "\tRB_ENTRY(client)\t node;\n"
     "\tint\t\t\t flags;\n"
     "};\n"
     "static TAILQ_HEAD(, client) clients = TAILQ_HEAD_INITIALIZER(clients);\n"
     "\n"
     "static void\n"
     "clients_redraw(int all)\n"
     "{\n"
     "\tstruct client\t*c;\n"
     "\n"
     "\tTAILQ_FOREACH(c, &clients, entry) {\n"
     "\t\tif (c->flags)\n"
     "\t\t\tredraw(c);\n"
     "\t}\n"
     "\tswitch (all) {\n"
     "\tcase 1:\n"
     "\t\tTAILQ_FOREACH(c, &clients, entry)\n"
     "\t\t\tc->flags = 0;\n"
     "\t\tbreak;\n"
     "\t}\n"
     "}\n"
     "\n"
     "static int\n"
     "client_cmp(struct client *a, struct client *b)\n"
     "{\n"
     "\treturn (timercmp(&a->t, &b->t, >) || RB_NEXT(tree, , a) == b);\n"
     "}\n",
     {"struct client", "field client.entry", "field client.node", "field client.flags",
      "variable clients", "function clients_redraw", "function client_cmp"},
     {"TAILQ_FOREACH", "entry.entry"}},
    {"cHeaderWithLinkageGuards",
     "read.h",
     "#ifndef READ_H\n"
     "#define READ_H\n"
     "#ifdef __cplusplus\n"
     "extern \"C\" {\n"
     "#endif\n"
     "\n"
     "typedef struct reader {\n"
     "    int err;\n"
     "} reader;\n"
     "\n"
     "reader *reader_create(void);\n"
     "void reader_free(reader *r);\n"
     "\n"
     "#ifdef __cplusplus\n"
     "}\n"
     "#endif\n"
     "#endif\n",
     {"struct reader", "function reader_create", "function reader_free"},
     {}},
    {"cppConditionalInitialisersAndArraysOfPointers",
     "limiter.cc",
     "namespace db {\n"
     "class Limiter {\n"
     " public:\n"
     "  Limiter(int max)\n"
     "      :\n"
     "#if !defined(NDEBUG)\n"
     "        max_(max),\n"
     "#endif  // !defined(NDEBUG)\n"
     "        left_(max) {\n"
     "  }\n"
     "  bool Acquire() { return --left_ >= 0; }\n"
     "\n"
     " private:\n"
     "#if !defined(NDEBUG)\n"
     "  const int max_;\n"
     "#endif\n"
     "  std::set<std::string> names_;\n"
     "  int left_;\n"
     "};\n"
     "\n"
     "void Grow(int n) {\n"
     "  Limiter** list = new Limiter*[n];\n"
     "  delete[] list;\n"
     "}\n"
     "}  // namespace db\n",
     {"class Limiter", "method Limiter.Acquire", "field Limiter.names_", "field Limiter.left_",
      "function Grow"},
     {}},
    {"cppKeywordsStayKeywords",
     "pool.cc",
     "class Pool {\n"
     " public:\n"
     "  Node* Make() { return new Node(this); }\n"
     "  void Drop(Node* n) { delete n; }\n"
     "};\n",
     {"class Pool", "method Pool.Make", "method Pool.Drop"},
     {"_ew", "_his", "_elete"}},
};

// These tests write files and run the engine, so a failure here with the tables above passing
// points to how the steps are joined or to the parsing, not to a single rewrite those tables
// cover.
INSTANTIATE_TEST_SUITE_P(CAndCpp, ShapedFileTest, ::testing::ValuesIn(kShapedFiles),
                         NamedBy<&ShapedFile::name>());

} // namespace
