/*
 * Tests that symbols named by reserved words leave an analysis result while real names stay. One
 * test hands dropKeywordNamedSymbols a symbol tree built from a table row, the other writes a
 * damaged or unusual C or C++ file and reads the engine's dump of it. Both flatten the resulting
 * tree with collect and compare text entries. The first demands the exact list and a matching
 * summary, the second only that some entries are there and some names are not.
 */
#include "analysis/KeywordNames.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace {

// One node of a symbol tree written as nested braces: kind, name, line, then the members in the
// same form. A leaf has empty braces last.
struct Sym {
    const char* kind;
    const char* name;
    int line;
    std::vector<Sym> members;
};

QVariantMap symbolOf(const Sym& s)
{
    QVariantMap map;
    map.insert(QStringLiteral("kind"), QLatin1String(s.kind));
    map.insert(QStringLiteral("name"), QString::fromUtf8(s.name));
    map.insert(QStringLiteral("line"), s.line);
    QVariantList members;
    for (const Sym& member : s.members)
        members.append(symbolOf(member));
    // A leaf gets an empty list under this key, so each map has the same four keys at every depth.
    map.insert(QStringLiteral("members"), members);
    return map;
}

// Every symbol, members included, as "name@line", members after a "/".
void collect(const QVariantList& symbols, const QString& prefix, QStringList& out)
{
    // A parent is written before its members, and the prefix carries the whole path down to them.
    // This makes a change of level visible: `run` inside `template` would read "template@1/run@2",
    // but once it has taken its container's place it reads "run@2". Entries are appended, so the
    // caller passes an empty list.
    for (const QVariant& value : symbols) {
        const QVariantMap symbol = value.toMap();
        const QString entry = prefix + symbol.value(QStringLiteral("name")).toString()
                              + QLatin1Char('@')
                              + QString::number(symbol.value(QStringLiteral("line")).toInt());
        out << entry;
        collect(symbol.value(QStringLiteral("members")).toList(), entry + QLatin1Char('/'), out);
    }
}

struct ScreenCase {
    const char* label;
    const char* language;
    // For the "cpp" id the path separates C from C++. The rows for rax.c and tst_app.cpp have the
    // same language and no text, yet the first keeps a field called `using` and the second loses
    // `Foo::using`.
    const char* path;
    const char* text;
    std::vector<Sym> symbols;
    // Every symbol left, in order, as collect writes them.
    std::vector<const char*> kept;
};

void PrintTo(const ScreenCase& c, std::ostream* out)
{
    *out << c.label;
}

class KeywordScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(KeywordScreenTest, NoSymbolIsNamedByAReservedWord)
{
    const ScreenCase& c = GetParam();
    QVariantMap analysis;
    analysis.insert(QStringLiteral("language"), QLatin1String(c.language));
    QVariantList symbols;
    for (const Sym& s : c.symbols)
        symbols.append(symbolOf(s));
    analysis.insert(QStringLiteral("symbols"), symbols);
    // The summary starts with the count before screening, so a stale one is noticed. The rax.c row
    // goes in with 4 top-level symbols and has to come out saying 2.
    analysis.insert(QStringLiteral("summary"),
                    QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    // The map is changed in place, so everything checked below is read back from it.
    dropKeywordNamedSymbols(analysis, QLatin1String(c.path), QString::fromUtf8(c.text));
    QStringList found;
    collect(analysis.value(QStringLiteral("symbols")).toList(), QString(), found);
    QStringList expected;
    for (const char* entry : c.kept)
        expected << QString::fromUtf8(entry);
    // List equality also covers order, so the symbols that stay must keep their sequence.
    EXPECT_EQ(found, expected);
    // Only the top level is counted, and after members have moved up. In the x.cc row `template`
    // goes and its member `run` replaces it, so the count is 2 before and after.
    EXPECT_EQ(analysis.value(QStringLiteral("summary")).toString(),
              QStringLiteral("%1 top-level symbols")
                  .arg(analysis.value(QStringLiteral("symbols")).toList().size()));
}

// Names are matched as whole words, so `ifCount` and `public_key` stay, but a qualified name such
// as `Foo::using` goes although only its last part is reserved. An escape that is part of the name
// keeps it, as in `r#match`, `@class` or Kotlin's backticked `fun`. The kind matters too: a Java
// method `if` goes, while a script symbol of kind "test" with that name stays. A new row should
// pair a reserved word with a near miss, so that both dropping too little and dropping too much
// would fail.
const ScreenCase kScreenCases[] = {
    // C: C's own words go; words only C++ reserves name fields of C code.
    {"c source",
     "cpp",
     "rax.c",
     "",
     {{"function", "if", 3, {}},
      {"variable", "unsigned", 5, {}},
      {"variable", "ifCount", 7, {}},
      {"struct", "module", 9, {{"field", "using", 10, {}}, {"field", "template", 11, {}}}}},
     {"ifCount@7", "module@9", "module@9/using@10", "module@9/template@11"}},
    {"c header keeps cplusplus words as field names",
     "cpp",
     "server.h",
     "",
     {{"struct", "s", 1, {{"field", "new", 2, {}}, {"field", "class", 3, {}}}},
      {"variable", "while", 5, {}}},
     {"s@1", "s@1/new@2", "s@1/class@3"}},
    // C++: every reserved word, members too; near misses keep their names.
    {"cplusplus source",
     "cpp",
     "tst_app.cpp",
     "",
     {{"class", "tst_App", 53, {{"field", "public", 55, {}}, {"method", "run", 60, {}}}},
      {"variable", "false", 67, {}},
      {"variable", "public_key", 70, {}},
      {"function", "Foo::using", 72, {}},
      {"function", "operator<<", 74, {}}},
     {"tst_App@53", "tst_App@53/run@60", "public_key@70", "operator<<@74"}},
    {"members of a misread container take its place",
     "cpp",
     "x.cc",
     "",
     {{"class", "template", 1, {{"method", "run", 2, {}}}}, {"function", "main", 9, {}}},
     {"run@2", "main@9"}},
    // Objective-C: C's words and its own; selectors may be spelled with them.
    {"objective-c",
     "objc",
     "a.m",
     "",
     {{"function", "self", 1, {}},
      {"variable", "YES", 2, {}},
      {"function", "selfTest", 3, {}},
      {"class", "Obj", 4, {{"method", "self", 5, {}}, {"method", "default", 6, {}}}}},
     {"selfTest@3", "Obj@4", "Obj@4/self@5", "Obj@4/default@6"}},
    // Python: soft keywords are names.
    {"python",
     "python",
     "a.py",
     "",
     {{"function", "if", 1, {}},
      {"variable", "None", 2, {}},
      {"variable", "match", 3, {}},
      {"variable", "type", 4, {}},
      {"class", "C", 5, {{"method", "lambda", 6, {}}, {"method", "case", 7, {}}}}},
     {"match@3", "type@4", "C@5", "C@5/case@7"}},
    {"java",
     "java",
     "A.java",
     "",
     {{"class",
       "A",
       1,
       {{"method", "if", 2, {}}, {"method", "record", 3, {}}, {"field", "var", 4, {}}}}},
     {"A@1", "A@1/record@3", "A@1/var@4"}},
    {"csharp",
     "csharp",
     "A.cs",
     "",
     {{"class",
       "A",
       1,
       {{"method", "foreach", 2, {}},
        {"method", "@class", 3, {}},
        {"property", "value", 4, {}},
        {"method", "var", 5, {}}}}},
     {"A@1", "A@1/@class@3", "A@1/value@4", "A@1/var@5"}},
    // Go: predeclared names may be shadowed, keywords may not.
    {"go",
     "go",
     "a.go",
     "",
     {{"function", "func", 1, {}}, {"variable", "true", 2, {}}, {"type", "typeName", 3, {}}},
     {"true@2", "typeName@3"}},
    {"rust",
     "rust",
     "a.rs",
     "",
     {{"function", "match", 1, {}},
      {"function", "r#match", 2, {}},
      {"union", "union", 3, {}},
      {"impl", "S", 4, {{"method", "r#type", 5, {}}, {"method", "loop", 6, {}}}}},
     {"r#match@2", "union@3", "S@4", "S@4/r#type@5"}},
    // Swift: a backticked name stays, the same word read off a statement
    // goes; contextual words are names.
    {"swift",
     "swift",
     "a.swift",
     "class A {\n    func `default`() {}\n    func open() {}\n    init() {}\n}\n"
     "if ready {\n}\n",
     {{"class",
       "A",
       1,
       {{"function", "default", 2, {}}, {"function", "open", 3, {}}, {"function", "init", 4, {}}}},
      {"function", "if", 6, {}}},
     {"A@1", "A@1/default@2", "A@1/open@3", "A@1/init@4"}},
    {"kotlin",
     "kotlin",
     "a.kt",
     "",
     {{"class",
       "K",
       1,
       {{"method", "`fun`", 2, {}},
        {"method", "when", 3, {}},
        {"property", "by", 4, {}},
        {"property", "value", 5, {}}}}},
     {"K@1", "K@1/`fun`@2", "K@1/by@4", "K@1/value@5"}},
    // PHP: words in any case; methods may be named by them.
    {"php",
     "php",
     "a.php",
     "<?php\nif ($x) {\n}\nIF ($y) {\n}\nclass P {\n  public function list() {}\n}\n"
     "function p_if() {}\n",
     {{"function", "if", 2, {}},
      {"function", "IF", 4, {}},
      {"class", "P", 6, {{"method", "list", 7, {}}}},
      {"function", "p_if", 9, {}}},
     {"P@6", "P@6/list@7", "p_if@9"}},
    // Ruby: `def end` names a method on purpose; a statement read as one
    // does not.
    {"ruby",
     "ruby",
     "a.rb",
     "if ready\nend\ndef end; end\nclass R\n  def class; end\nend\n",
     {{"function", "if", 1, {}},
      {"function", "end", 3, {}},
      {"class", "R", 4, {{"method", "class", 5, {}}}}},
     {"end@3", "R@4", "R@4/class@5"}},
    // Scripts: properties and exports may be named by reserved words.
    {"javascript",
     "script",
     "a.js",
     "export default {\n  delete() {},\n};\nexports.delete = function () {};\nif (x) {\n}\n"
     "const ifCount = 1;\n",
     {{"variable", "default", 1, {{"method", "delete", 2, {}}}},
      {"function", "delete", 4, {}},
      {"function", "if", 5, {}},
      {"variable", "ifCount", 7, {}}},
     {"default@1", "default@1/delete@2", "delete@4", "ifCount@7"}},
    {"typescript",
     "ts",
     "a.ts",
     "while (busy) {\n}\nclass Q { new() {} }\n",
     {{"function", "while", 1, {}}, {"class", "Q", 3, {{"method", "new", 3, {}}}}},
     {"Q@3", "Q@3/new@3"}},
    {"shell",
     "shell",
     "a.sh",
     "",
     {{"function", "done", 1, {}}, {"function", "export", 2, {}}, {"function", "deploy", 3, {}}},
     {"export@2", "deploy@3"}},
    // Kinds that name no declaration, and languages not screened, stay.
    {"tests and unscreened languages",
     "script",
     "a.test.js",
     "",
     {{"test", "if", 1, {}}},
     {"if@1"}},
    {"sql is not screened", "sql", "a.sql", "", {{"table", "select", 1, {}}}, {"select@1"}},
};

// These labels hold spaces and hyphens, which GoogleTest does not accept in test names, so they go
// through NamedBy instead of being used as they stand.
INSTANTIATE_TEST_SUITE_P(Languages, KeywordScreenTest, ::testing::ValuesIn(kScreenCases),
                         NamedBy<&ScreenCase::label>());

struct FileCase {
    const char* label;
    // The case states no language. This name is what marks the text as C, C++ or a header.
    const char* file;
    const char* text;
    // Entries as "name@line" without the path to them. The list need not be complete: other
    // symbols in the dump do not fail the test.
    std::vector<const char*> listed;
    // Bare names without a line, refused wherever in the tree they turn up.
    std::vector<const char*> absent;
};

void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.label;
}

class KeywordFileTest : public ::testing::TestWithParam<FileCase> {};

// End to end: what a damaged C or C++ file gives the fallback no longer
// names a symbol by a keyword; a C header's fields named by C++ words stay.
TEST_P(KeywordFileTest, MisreadStatementsNameNoSymbol)
{
    const FileCase& c = GetParam();
    TempDir dir;
    const QVariantMap dump = dumpFileJson(dir.write(QLatin1String(c.file), c.text));
    QStringList found;
    collect(dump.value(QStringLiteral("symbols")).toList(), QString(), found);
    // Used only in the failure message, to show what was found instead.
    const QString all = found.join(QLatin1Char(' '));
    for (const char* expected : c.listed) {
        bool seen = false;
        // An entry matches as a whole at the top level, or after a "/" as a member. "using@3" thus
        // matches "module@1/using@3", while "count@14" would not match "discount@14".
        for (const QString& entry : found)
            seen = seen || entry == QLatin1String(expected)
                   || entry.endsWith(QLatin1Char('/') + QLatin1String(expected));
        EXPECT_TRUE(seen) << expected << " in " << all.toStdString();
    }
    for (const char* name : c.absent) {
        for (const QString& entry : found) {
            // Takes the symbol's own part of the path: "module@1/new@5" gives "new@5". At the top
            // level there is no "/", lastIndexOf returns -1, and adding 1 makes mid keep the whole
            // entry.
            const QString last = entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
            // The "@" closes the name, so `auto` refuses "auto@3" but not "automatic@3".
            EXPECT_FALSE(last.startsWith(QLatin1String(name) + QLatin1Char('@')))
                << entry.toStdString();
        }
    }
}

const FileCase kFileCases[] = {
    {"cplusplus initializer list under a conditional",
     "daemon.cpp",
     "#include \"a.h\"\n\nDaemon::Daemon()\n  : m_persist(false)\n  , m_tray(nullptr)\n"
     "#if !defined(NO_UPDATES)\n  , m_version(QStringLiteral(APP_VERSION).replace(\"v\", \"\"))\n"
     "  , m_manual(false)\n#endif\n{\n    start();\n}\n\nint Daemon::count() const\n{\n"
     "    return m_count;\n}\n",
     {"count@14"},
     {"false"}},
    {"old-style c definition",
     "regcomp.c",
     "static int helper (int a);\n\n  auto inline unsigned int\n  __attribute ((always_inline))\n"
     "  lookup_value (elem)\n\t bracket_elem_t *elem;\n  {\n    return 0;\n  }\n\n"
     "int ifCount;\nint public_key;\n",
     {"helper@1", "ifCount@11", "public_key@12"},
     {"unsigned", "auto", "inline"}},
    {"c header fields named by cplusplus words",
     "server.h",
     "struct module {\n    list *usedby;\n    list *using;\n    const char *template;\n"
     "    int new;\n};\n",
     {"module@1", "usedby@2", "using@3", "template@4", "new@5"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(CFamily, KeywordFileTest, ::testing::ValuesIn(kFileCases),
                         NamedBy<&FileCase::label>());

} // namespace
