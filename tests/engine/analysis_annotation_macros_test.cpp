/*
 * Tests how annotation macros in C and C++ are blanked and what a file's symbol list looks like
 * afterwards. The table of snippets calls the blanking function directly and compares text. The
 * tables of whole files share one test: each file is written to a temporary directory, the
 * engine's JSON answer for it is flattened into kind and name entries, and these are searched for
 * wanted and unwanted names. The last test hands text straight to the C-like pattern reader and
 * compares everything it lists at the top level, with line numbers.
 */
#include "support/CaseNames.h"
#include "analysis/SymbolParser.h"
#include "support/EngineRunner.h"
#include "support/RewrittenText.h"
#include "syntax/CppAttributeMacros.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>
#include <string>

namespace {

// Annotation macros are found by where they stand: each case shows one
// position, and the near misses beside them the same words where they are
// types, names or calls, which stay.
struct AnnotationCase {
    const char* name;
    QByteArray input;
    // As long as the input, with a space for each blanked character. For LOCKABLE that is eight
    // spaces, and with the one on either side ten stand between class and Mutex. In the cases
    // named as staying, this equals the input.
    QByteArray expected;
};

void PrintTo(const AnnotationCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnnotationBlankingTest : public ::testing::TestWithParam<AnnotationCase> {};

// Passes the whole snippet at once, since what follows a word decides as much as what precedes it:
// in "f(char *UNUSED dest" a name comes after the capitals and they go, in "g(a *KB, b)" a comma
// does and they stay.
TEST_P(AnnotationBlankingTest, BlanksByPositionKeepingLength)
{
    const AnnotationCase& c = GetParam();
    // The input goes along as well, so the rewrite can be checked against it and not just against
    // the expected text. Kept rows and length mean that a position found in the rewritten text is
    // the same position in the source.
    expectRewriteKeepingRows(c.input, blankCppAttributeMacros(c.input), c.expected);
}

// Pairs with nearly the same words show what decides. In "class LOCKABLE Mutex {" two words stand
// before the brace and the first goes; in "struct ITEM {" the single word is the tag. "BOOL
// run(void);" has one word before the name, so it is the type, while CURL_EXTERN is followed by
// both a type and a name. "if (x) ABORT();" looks like an annotation after a parameter list, but
// the bracket belongs to a condition. Beside strings, a macro after a literal goes, and one before
// the first literal stays. A new rule needs both halves of such a pair.
const AnnotationCase kAnnotationCases[] = {
    // Between class, struct or union and the name of the type defined.
    {"classHead", "class LOCKABLE Mutex {", "class          Mutex {"},
    {"structHeadWithBase", "struct SCOPED_LOCKABLE Lock : Base {",
     "struct                 Lock : Base {"},
    {"unionHeadDoubleUnderscore", "union __packed u {", "union          u {"},
    {"twoWordsInAClassHead", "class EXPORT_X LOCKABLE M final {",
     "class                   M final {"},
    {"structVariableStays", "struct ITEM item;", "struct ITEM item;"},
    {"structTagStays", "struct ITEM {", "struct ITEM {"},
    // After a parameter list.
    {"afterParametersBeforeSemicolon", "void Lock() EXCLUSIVE_LOCK_FUNCTION();",
     "void Lock()                          ;"},
    {"afterParametersBeforeBody", "void f(int a) NO_THREAD_SAFETY_ANALYSIS {",
     "void f(int a)                           {"},
    {"beforeInitializerList", "explicit Lock(Mutex* mu) ACQUIRE(mu) : mu_(mu) {}",
     "explicit Lock(Mutex* mu)             : mu_(mu) {}"},
    {"afterConstBeforeSemicolon", "int Count() const LOCKS_EXCLUDED(mu_);",
     "int Count() const                    ;"},
    {"beforeConst", "int g() ATTR_PURE const;", "int g()           const;"},
    {"twoAfterParameters", "void h() REQUIRES(a) EXCLUDES(b) = 0;",
     "void h()                         = 0;"},
    {"callAfterIfStays", "if (x) ABORT();", "if (x) ABORT();"},
    {"callAfterCallStays", "  check(x)\n  RUN_NEXT(y);", "  check(x)\n  RUN_NEXT(y);"},
    // Before a parameter's type.
    {"unusedBeforeParameterType", "void f(__unused int fd, __unused short ev, void *p)",
     "void f(         int fd,          short ev, void *p)"},
    {"unusedBeforeStructParameter", "int\nf(__unused struct cmdq_item *item)",
     "int\nf(         struct cmdq_item *item)"},
    {"capitalTypeParameterStays", "BOOL ok(DWORD flags, HANDLE h)",
     "BOOL ok(DWORD flags, HANDLE h)"},
    {"templateTypeParameterStays", "void f(T const& x, T y)", "void f(T const& x, T y)"},
    {"constantArgumentStays", "int n = f(MAX_LEN, x);", "int n = f(MAX_LEN, x);"},
    // After a parameter's name.
    {"unusedAfterParameterName", "int f(int argc UNUSED, char **argv __unused)",
     "int f(int argc       , char **argv         )"},
    {"unusedBetweenStarAndName", "int f(char *UNUSED dest, size_t UNUSED n)",
     "int f(char *       dest, size_t        n)"},
    {"productInArgumentsStays", "int n = g(a *KB, b);", "int n = g(a *KB, b);"},
    {"constantAfterOperatorStays", "int n = g(a * KB, b);", "int n = g(a * KB, b);"},
    {"smallLettersAfterParameters", "void fatal(const char *, ...) printflike(1, 2);",
     "void fatal(const char *, ...)                 ;"},
    {"smallLettersBeforeBody", "int f(int a) lint_ok(a) {", "int f(int a)            {"},
    {"callsJoinedByAndStay", "  return len(s) == 2 && isdigit(s[0]) && isdigit(s[1]);",
     "  return len(s) == 2 && isdigit(s[0]) && isdigit(s[1]);"},
    {"noexceptWithArgumentStays", "void f() noexcept(true);", "void f() noexcept(true);"},
    {"smallLettersCallAfterCallStays", "  check(x) run(y);", "  check(x) run(y);"},
    {"smallLettersBetweenTypeAndName", "static int printflike(2, 3)\nfmt_line(char *s, ...);",
     "static int                 \nfmt_line(char *s, ...);"},
    {"callInReturnStays", "  return f(a) + g(b);", "  return f(a) + g(b);"},
    {"smallLettersBetweenPointerTypeAndName",
     "static char * printflike(1, 2)\nformat_printf(const char *fmt, ...)\n{",
     "static char *                 \nformat_printf(const char *fmt, ...)\n{"},
    {"smallLettersAfterStructPointer",
     "union value * printflike(2, 3) value_get(struct o *, const char *, ...);",
     "union value *                  value_get(struct o *, const char *, ...);"},
    {"smallLettersAfterTypedefType", "size_t printflike(1, 2) count_fmt(const char *, ...);",
     "size_t                  count_fmt(const char *, ...);"},
    {"productOfCallStays", "  x = a * scale(1, 2) + offset(3);",
     "  x = a * scale(1, 2) + offset(3);"},
    {"productInDeclarationStays", "  int n = count * f(1, 2), m = g(3);",
     "  int n = count * f(1, 2), m = g(3);"},
    {"capitalsBetweenTypeAndName", "static void NORETURN die(int code);",
     "static void          die(int code);"},
    {"capitalTypeBeforeNameStays", "static WORD_T count(int code);",
     "static WORD_T count(int code);"},
    // Before a declaration's type.
    {"deadBeforeReturnType", "__dead void fatal(const char *);",
     "       void fatal(const char *);"},
    {"noreturnBeforeStatic", "}\nNORETURN static void die(void);",
     "}\n         static void die(void);"},
    {"externBeforeTypedefType", "CURL_EXTERN CURLcode curl_init(long);",
     "            CURLcode curl_init(long);"},
    {"capitalTypeOfVariableStays", "DWORD n;\nHANDLE h = 0;", "DWORD n;\nHANDLE h = 0;"},
    {"capitalReturnTypeStays", "BOOL run(void);", "BOOL run(void);"},
    {"capitalBeforeCallingConventionStays", "HANDLE WINAPI Open(void);",
     "HANDLE WINAPI Open(void);"},
    // After a declarator.
    {"fieldGuardedBy", "  int count_ GUARDED_BY(mu_);", "  int count_                ;"},
    {"pointerFieldGuardedBy", "  Node *head_ PT_GUARDED_BY(mu_) = nullptr;",
     "  Node *head_                    = nullptr;"},
    {"capitalFunctionNameStays", "static int MAX_OF(int a);", "static int MAX_OF(int a);"},
    {"structTypeFunctionStays", "struct foo BAR(int a);", "struct foo BAR(int a);"},
    // After a declarator whose type ends in a template, "const" or brackets.
    {"guardedTemplateMember", "  std::deque<Writer*> writers_ GUARDED_BY(mutex_);",
     "  std::deque<Writer*> writers_                   ;"},
    {"guardedConstPointerMember", "  VersionSet* const versions_ GUARDED_BY(mutex_);",
     "  VersionSet* const versions_                   ;"},
    {"guardedArrayMember", "  Stats stats_[kLevels] GUARDED_BY(mutex_);",
     "  Stats stats_[kLevels]                   ;"},
    {"callAfterSubscriptStays", "  x = a[i]; CHECK_OK(x);", "  x = a[i]; CHECK_OK(x);"},
    {"returnedValueStays", "  return count GUARDED_VALUE(x);", "  return count GUARDED_VALUE(x);"},
    // Between a string literal and another literal or the end of an expression.
    {"formatMacroBetweenLiterals", "printf(\"%\" PRIu64 \"\\n\", n);",
     "printf(\"%\"        \"\\n\", n);"},
    {"usageMacroBeforeComma", "\t.usage = \"[-H] \" CMD_TARGET_PANE_USAGE,",
     "\t.usage = \"[-H] \"                      ,"},
    {"twoMacrosAlongOneString", "s = \"a\" FMT_A \" b \" FMT_B;", "s = \"a\"       \" b \"      ;"},
    {"formatMacroCallBetweenLiterals", "\t\"Features \"\n\tFEATURE(256) \" \"\n\t\"end\",",
     "\t\"Features \"\n\t             \" \"\n\t\"end\","},
    {"stringMacroCallBeforeComma", "const char *v[] = {\"a\" STR(x), \"b\"};",
     "const char *v[] = {\"a\"       , \"b\"};"},
    {"stringMacroHoldingCallsStays", "s = fmt(s, \"# Server\" ARGS(\"v:%s\", version()));",
     "s = fmt(s, \"# Server\" ARGS(\"v:%s\", version()));"},
    {"literalOperatorStays", "long operator \"\" _km(unsigned long long v);",
     "long operator \"\" _km(unsigned long long v);"},
    {"externLanguageCallStays", "extern \"C\" DECLARE(int, f);", "extern \"C\" DECLARE(int, f);"},
    {"callArgumentAfterLiteralStays", "f(\"a\", g(x));", "f(\"a\", g(x));"},
    {"macroBeforeLiteralStays", "\t.usage = CMD_TARGET_PANE_USAGE \" [message]\",",
     "\t.usage = CMD_TARGET_PANE_USAGE \" [message]\","},
    {"externLanguageStays", "extern \"C\" int f(void);", "extern \"C\" int f(void);"},
    {"formatMacroAgainstLiterals", "BUG(\"at %\"PRIuMAX\" of %\"PRIu32, a, b);",
     "BUG(\"at %\"       \" of %\"      , a, b);"},
    {"literalSuffixStays", "auto d = \"5\"_km;", "auto d = \"5\"_km;"},
    {"smallLiteralSuffixStays", "auto s = \"abc\"s;", "auto s = \"abc\"s;"},
    {"keywordAfterLiteralStays", "x = c ? \"a\" : \"b\";", "x = c ? \"a\" : \"b\";"},
    {"characterLiteralStays", "c = 'a' LOW;", "c = 'a' LOW;"},
    // Never inside preprocessor lines, literals or comments.
    {"defineLineStays", "#define M class LOCKABLE Mutex {\n", "#define M class LOCKABLE Mutex {\n"},
    {"literalAndCommentStay", "s = \"class LOCKABLE Mutex {\"; /* void f() A_B; */",
     "s = \"class LOCKABLE Mutex {\"; /* void f() A_B; */"},
};

// Each row runs as a test of its own, named after the row, so one wrong position does not hide the
// others. The string rows also tell apart words that touch a literal: PRIuMAX goes and _km, a
// literal suffix, stays. STR(x) goes, but ARGS with a call of version() inside stays whole.
INSTANTIATE_TEST_SUITE_P(Positions, AnnotationBlankingTest, ::testing::ValuesIn(kAnnotationCases),
                         NamedBy<&AnnotationCase::name>());

// End to end: what a file's answer lists once its annotation macros are
// blanked, in C and C++ files alike.
struct AnnotatedFile {
    const char* name;
    // Written to disk under this name, so the extension reaches the engine: .c, .cc and .h all
    // occur. The Objective-C text is also a .h, so nothing in its name tells it from a C++ header.
    const char* fileName;
    // The whole file, with line breaks and tabs as a source would have them. What the rewriting
    // leaves of it has to parse, because the test also expects analysisHasAstErrors to be unset.
    QByteArray text;
    // "kind name" or "kind owner.name" entries the answer must hold.
    QStringList present;
    // Names no top-level or member symbol may carry.
    QStringList absent;
};

void PrintTo(const AnnotatedFile& c, std::ostream* os)
{
    *os << c.name;
}

// Flattens two levels of the answer into strings such as "class Mutex" and "method Mutex.Lock", in
// the order of the answer, each owner before its members. Namespaces add nothing to a name: Mutex
// stands in namespace port and is still "class Mutex". Members of members are not visited, so a
// name nested deeper can be neither required nor ruled out through this list.
QStringList listedSymbols(const QVariantMap& answer)
{
    QStringList listed;
    for (const QVariant& item : answer.value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = item.toMap();
        const QString name = symbol.value(QStringLiteral("name")).toString();
        listed << symbol.value(QStringLiteral("kind")).toString() + QLatin1Char(' ') + name;
        // A symbol without members gives an empty list here and adds just its own entry.
        for (const QVariant& memberItem : symbol.value(QStringLiteral("members")).toList()) {
            const QVariantMap member = memberItem.toMap();
            listed << member.value(QStringLiteral("kind")).toString() + QLatin1Char(' ') + name
                          + QLatin1Char('.') + member.value(QStringLiteral("name")).toString();
        }
    }
    return listed;
}

// Instantiated twice, with the annotated files and with the damaged ones, so both tables answer to
// the same expectations.
class AnnotatedFileTest : public ::testing::TestWithParam<AnnotatedFile> {};

TEST_P(AnnotatedFileTest, ListsTheDeclarationsTheMacrosHid)
{
    const AnnotatedFile& c = GetParam();
    // The directory has to outlive the call of dumpFileJson, as the file lies in it. write()
    // returns the path of the new file, which goes straight on.
    TempDir dir;
    const QVariantMap answer = dumpFileJson(dir.write(QLatin1String(c.fileName), c.text));
    const QStringList listed = listedSymbols(answer);
    // Once the macros are read as a compiler would, nothing is left for the
    // grammar to stumble on.
    EXPECT_FALSE(answer.value(QStringLiteral("analysisHasAstErrors")).toBool());
    // A whole entry has to match, kind and owner included: a waiters_ listed as a variable of its
    // own does not count as "field Mutex.waiters_". The list need not be complete, so a file may
    // yield more than its row names; Mutex also has a field mu_ that its row leaves out. A failure
    // prints the full list.
    for (const QString& wanted : c.present)
        EXPECT_TRUE(listed.contains(wanted)) << wanted.toStdString() << " missing from "
                                             << listed.join(QLatin1String(", ")).toStdString();
    // Unwanted names are bare words, because a macro read wrongly may turn up under whatever kind
    // or owner.
    for (const QString& unwanted : c.absent) {
        for (const QString& entry : listed) {
            // For "method Mutex.Lock" the part after the first space is Mutex.Lock and the part
            // after the last dot is Lock. Without a dot, as in "class Mutex", the last section is
            // the whole name. Taking everything after the first space keeps a name with spaces of
            // its own in one piece.
            const QString name = entry.section(QLatin1Char(' '), 1);
            EXPECT_NE(name.section(QLatin1Char('.'), -1), unwanted)
                << entry.toStdString() << " listed";
        }
    }
}

// The unwanted names are not just macros but also words that a wrong reading would make into
// symbols. In cfg.c these are return, from "return (RETURN_WAIT);", and retval, which is merely
// the type in "static enum retval". In db.cc Get is declared in the class and defined outside it,
// with LOCKS_EXCLUDED before a semicolon and before a body. In stats.cc and cmd.c the macros stand
// beside string literals. In Downloader.h the property session is wanted as a variable, while done
// and defaultInstance are unwanted.
const AnnotatedFile kAnnotatedFiles[] = {
    {"cppLockableClassKeepsItsMethods",
     "mutex.h",
     "namespace port {\n"
     "class LOCKABLE Mutex {\n"
     " public:\n"
     "  Mutex() = default;\n"
     "  void Lock() EXCLUSIVE_LOCK_FUNCTION() { mu_.lock(); }\n"
     "  void Unlock() UNLOCK_FUNCTION() { mu_.unlock(); }\n"
     "  void AssertHeld() ASSERT_EXCLUSIVE_LOCK() {}\n"
     "  bool TryLock() EXCLUSIVE_TRYLOCK_FUNCTION(true);\n"
     " private:\n"
     "  std::mutex mu_;\n"
     "  int waiters_ GUARDED_BY(mu_);\n"
     "};\n"
     "class SCOPED_LOCKABLE MutexLock {\n"
     " public:\n"
     "  explicit MutexLock(Mutex* mu) EXCLUSIVE_LOCK_FUNCTION(mu) : mu_(mu) {}\n"
     "  ~MutexLock() UNLOCK_FUNCTION() {}\n"
     " private:\n"
     "  Mutex* const mu_;\n"
     "};\n"
     "}  // namespace port\n",
     {"class Mutex", "method Mutex.Lock", "method Mutex.Unlock", "method Mutex.AssertHeld",
      "method Mutex.TryLock", "field Mutex.waiters_", "class MutexLock",
      "destructor MutexLock.~MutexLock"},
     {"LOCKABLE", "SCOPED_LOCKABLE", "EXCLUSIVE_LOCK_FUNCTION", "UNLOCK_FUNCTION", "GUARDED_BY"}},
    {"cppLocksExcludedOnDefinitions",
     "db.cc",
     "class DB {\n"
     " public:\n"
     "  Status Get(const Key& k) LOCKS_EXCLUDED(mutex_);\n"
     "  int Size() const EXCLUSIVE_LOCKS_REQUIRED(mutex_);\n"
     " private:\n"
     "  Mutex mutex_;\n"
     "};\n"
     "Status DB::Get(const Key& k) LOCKS_EXCLUDED(mutex_) {\n"
     "  return Lookup(k);\n"
     "}\n",
     {"class DB", "method DB.Get", "method DB.Size", "field DB.mutex_"},
     {"LOCKS_EXCLUDED", "EXCLUSIVE_LOCKS_REQUIRED"}},
    {"cUnusedBeforeParameterTypes",
     "cfg.c",
     "int\t\t\t  ready;\n"
     "static struct item\t *pending;\n"
     "\n"
     "static enum retval\n"
     "client_done(__unused struct item *item, __unused void *data)\n"
     "{\n"
     "\tif (!ready)\n"
     "\t\treturn (RETURN_WAIT);\n"
     "\treturn (RETURN_NORMAL);\n"
     "}\n"
     "\n"
     "static enum retval\n"
     "all_done(__unused struct item *item, __unused void *data)\n"
     "{\n"
     "\tif (ready)\n"
     "\t\treturn (RETURN_NORMAL);\n"
     "\tready = 1;\n"
     "\treturn (RETURN_NORMAL);\n"
     "}\n"
     "\n"
     "__dead void\n"
     "fatal(const char *msg, ...)\n"
     "{\n"
     "\texit(1);\n"
     "}\n",
     {"function client_done", "function all_done", "function fatal", "variable ready"},
     {"return", "retval", "__unused", "__dead"}},
    {"cFormatAndUsageMacrosInStrings",
     "cmd.c",
     "#include <inttypes.h>\n"
     "const struct cmd_entry cmd_show_entry = {\n"
     "\t.name = \"show\",\n"
     "\t.usage = \"[-H] \" CMD_TARGET_PANE_USAGE \" [message]\",\n"
     "\t.flags = 0\n"
     "};\n"
     "\n"
     "static void\n"
     "show_count(uint64_t n)\n"
     "{\n"
     "\tprintf(\"%\" PRIu64 \"\\n\", n);\n"
     "}\n"
     "\n"
     "int\n"
     "show_run(int argc)\n"
     "{\n"
     "\tshow_count(argc);\n"
     "\treturn (0);\n"
     "}\n",
     {"variable cmd_show_entry", "function show_count", "function show_run"},
     {"PRIu64", "CMD_TARGET_PANE_USAGE"}},
    {"cppFormatMacroInAMethod",
     "stats.cc",
     "#include <cinttypes>\n"
     "namespace db {\n"
     "class Stats {\n"
     " public:\n"
     "  void Print(int64_t n) const {\n"
     "    std::printf(\"written: %\" PRId64 \" bytes\\n\", n);\n"
     "  }\n"
     "  std::string Name() const { return \"stats \" STATS_VERSION; }\n"
     "};\n"
     "}  // namespace db\n",
     {"class Stats", "method Stats.Print", "method Stats.Name"},
     {"PRId64", "STATS_VERSION"}},
    {"cUnusedAfterParameterNames",
     "config.c",
     "static int read_cb(const char *var UNUSED, const char *value,\n"
     "\t\t   void *cb UNUSED)\n"
     "{\n"
     "\treturn value != NULL;\n"
     "}\n"
     "\n"
     "NORETURN void die(const char *err, ...);\n"
     "\n"
     "int use_cb(int argc, const char **argv UNUSED)\n"
     "{\n"
     "\treturn read_cb(\"a\", \"b\", NULL) + argc;\n"
     "}\n",
     {"function read_cb", "function die", "function use_cb"},
     {"UNUSED", "NORETURN"}},
    // An Objective-C header: its interfaces and protocols are no C++, and
    // the C declarations around them stay readable.
    {"objcHeaderKeepsItsCDeclarations",
     "Downloader.h",
     "#import <Foundation/Foundation.h>\n"
     "\n"
     "NS_ASSUME_NONNULL_BEGIN\n"
     "\n"
     "@class Receipt;\n"
     "\n"
     "typedef NS_ENUM(NSInteger, Priority) {\n"
     "    PriorityFIFO,\n"
     "    PriorityLIFO\n"
     "};\n"
     "\n"
     "@protocol Cache <NSObject>\n"
     "- (nullable id)imageForKey:(NSString *)key;\n"
     "@end\n"
     "\n"
     "@interface Downloader : NSObject <Cache>\n"
     "@property (nonatomic, strong) NSURLSession *session;\n"
     "@property (nonatomic, copy) void (^done)(NSError *error);\n"
     "+ (instancetype)defaultInstance;\n"
     "- (nullable Receipt *)download:(NSURLRequest *)request\n"
     "                       success:(nullable void (^)(NSData *data))success;\n"
     "@end\n"
     "\n"
     "FOUNDATION_EXPORT double DownloaderVersion(void);\n"
     "\n"
     "NS_ASSUME_NONNULL_END\n",
     {"enum Priority", "variable session", "function DownloaderVersion"},
     {"property", "done", "defaultInstance", "end"}},
};

// CAndCpp becomes the first part of the test names. The prefix must differ from the one used for
// the damaged files, since GoogleTest tells two instantiations of one suite apart by it.
INSTANTIATE_TEST_SUITE_P(CAndCpp, AnnotatedFileTest, ::testing::ValuesIn(kAnnotatedFiles),
                         NamedBy<&AnnotatedFile::name>());

// Files whose other macros, read as the grammar reads them, broke the tree:
// types passed to calls, statement macros in small letters, annotations in
// small letters. Each holds one shape, a near miss of it that the answer
// keeps as written (a call, a value), and definitions that must stay.
const AnnotatedFile kDamagedFiles[] = {
    {"cTypesPassedToCalls",
     "args.c",
     "#include <stdarg.h>\n"
     "struct item {\n"
     "\tint value;\n"
     "\tstruct link next;\n"
     "};\n"
     "\n"
     "static const char *first_arg(int n, ...)\n"
     "{\n"
     "\tva_list ap;\n"
     "\tconst char *s;\n"
     "\tva_start(ap, n);\n"
     "\ts = va_arg(ap, const char *);\n"
     "\tva_end(ap);\n"
     "\treturn s;\n"
     "}\n"
     "\n"
     "static struct item *item_of(struct link *l)\n"
     "{\n"
     "\treturn container_of(l, struct item, next);\n"
     "}\n"
     "\n"
     "int show_items(struct item *it, int n)\n"
     "{\n"
     "\tprintf(it, n);\n"
     "\treturn n * 2;\n"
     "}\n",
     {"struct item", "field item.value", "function first_arg", "function item_of",
      "function show_items"},
     {"va_arg", "container_of", "printf"}},
    {"cMacrosInSmallLetters",
     "slab.c",
     "struct node {\n"
     "\tql_elm(node_t) link;\n"
     "\tint weight;\n"
     "};\n"
     "\n"
     "define_slab(commit_pos, int);\n"
     "\n"
     "int total_weight(struct list *head)\n"
     "{\n"
     "\tstruct node *n;\n"
     "\tint total = 0;\n"
     "\tfor_each_node(n, head) {\n"
     "\t\ttotal += n->weight;\n"
     "\t}\n"
     "\tlist_for_each(n, head)\n"
     "\t\ttotal += check(n);\n"
     "\treturn total;\n"
     "}\n"
     "\n"
     "int node_count(struct list *head)\n"
     "{\n"
     "\treturn count(head) + 1;\n"
     "}\n",
     {"struct node", "field node.link", "field node.weight", "function total_weight",
      "function node_count"},
     {"for_each_node", "list_for_each", "ql_elm"}},
    {"cFormatMacrosAgainstLiterals",
     "report.c",
     "#include <inttypes.h>\n"
     "static void report_size(uintmax_t size, uint32_t id)\n"
     "{\n"
     "\tfprintf(stderr, \"size %\"PRIuMAX\" of chunk %\"PRIx32\"\\n\", size, id);\n"
     "}\n"
     "\n"
     "int report_all(int n)\n"
     "{\n"
     "\treport_size(n, 0);\n"
     "\treturn n;\n"
     "}\n",
     {"function report_size", "function report_all"},
     {"PRIuMAX", "PRIx32"}},
    {"cAnnotationsInSmallLettersAndBeforeTheName",
     "log.c",
     "void log_fatal(const char *fmt, ...) printflike(1, 2);\n"
     "static void NORETURN die_now(int code);\n"
     "\n"
     "static void NORETURN die_now(int code)\n"
     "{\n"
     "\texit(code);\n"
     "}\n"
     "\n"
     "int log_level(int verbose)\n"
     "{\n"
     "\treturn verbose ? 2 : 1;\n"
     "}\n",
     {"function die_now", "function log_level"},
     {"printflike", "NORETURN"}},
    {"cPointerReturnAnnotationAndMacroCallAmongLiterals",
     "format.c",
     "struct format_job {\n"
     "\tint\t\t\t status;\n"
     "\tRB_ENTRY(format_job)\t entry;\n"
     "};\n"
     "\n"
     "static const char *features_text[] = {\n"
     "\t\"Features \"\n"
     "\tCLIENT_FEATURE(256) \" \"\n"
     "\tCLIENT_FEATURE(clipboard),\n"
     "\t\"done\"\n"
     "};\n"
     "\n"
     "static char * printflike(1, 2)\n"
     "format_printf(const char *fmt, ...)\n"
     "{\n"
     "\tchar\t*s;\n"
     "\treturn s;\n"
     "}\n"
     "\n"
     "union value * printflike(2, 3) value_get(struct options *, const char *, ...);\n"
     "\n"
     "int format_width(const char *s)\n"
     "{\n"
     "\treturn scale(1, 2) * 2;\n"
     "}\n",
     {"struct format_job", "field format_job.entry", "function format_printf",
      "function format_width"},
     {"printflike", "CLIENT_FEATURE", "RB_ENTRY"}},
    {"cppAnnotationsAndArrayOfPointersTogether",
     "cache.cc",
     "#include <mutex>\n"
     "namespace store {\n"
     "class Table {\n"
     " public:\n"
     "  void Resize() {\n"
     "    Handle** list = new Handle*[length_];\n"
     "    delete[] list;\n"
     "  }\n"
     "  bool Erase(Handle* e) EXCLUSIVE_LOCKS_REQUIRED(mutex_);\n"
     "\n"
     " private:\n"
     "  std::mutex mutex_;\n"
     "  size_t usage_ GUARDED_BY(mutex_);\n"
     "  Handle lru_ GUARDED_BY(mutex_);\n"
     "  Handle in_use_ GUARDED_BY(mutex_);\n"
     "  int length_;\n"
     "};\n"
     "}  // namespace store\n",
     {"class Table", "method Table.Resize", "method Table.Erase", "field Table.usage_",
      "field Table.lru_", "field Table.in_use_", "field Table.length_"},
     {"GUARDED_BY", "EXCLUSIVE_LOCKS_REQUIRED"}},
};

// In args.c va_arg(ap, const char *) and container_of(l, struct item, next) have types as
// arguments, which a C function call does not allow; printf(it, n) is the plain call beside them.
// In slab.c for_each_node(n, head) is followed by a block and list_for_each(n, head) by a bare
// statement, while count(head) + 1 stays a value. There ql_elm(node_t) stands where a field's type
// belongs, and link still has to be listed as a field. In cache.cc the expression new
// Handle*[length_] shares a class with several guarded fields.
INSTANTIATE_TEST_SUITE_P(Damage, AnnotatedFileTest, ::testing::ValuesIn(kDamagedFiles),
                         NamedBy<&AnnotatedFile::name>());

// The C and C++ pattern reader lists a struct or class named at a line's
// start. A local variable of a struct type inside a function body is no
// definition of it, and would tie the real one in search; the definition,
// a struct named that way outside any function, and a struct with a body
// (which brace counting in a damaged file could place wrongly) stay listed.
TEST(CppFallbackLocalsTest, LocalVariablesOfAStructTypeAreNotDefinitions)
{
    const QString text = QStringLiteral("struct window_pane {\n"
                                        "\tint id;\n"
                                        "};\n"
                                        "struct session *global_session;\n"
                                        "static int\n"
                                        "attach(struct client *c, int flags)\n"
                                        "{\n"
                                        "\tstruct window_pane\t*wp;\n"
                                        "\tstruct winlink\t\t wl;\n"
                                        "\tif (flags) {\n"
                                        "\t\tstruct grid_cell gc = { 0 };\n"
                                        "\t\tstruct local_box { int w; } box;\n"
                                        "\t}\n"
                                        "\treturn (wp->id);\n"
                                        "}\n"
                                        "class Widget final {\n"
                                        "};\n"
                                        "int Widget::run() const {\n"
                                        "  class Helper *h = nullptr;\n"
                                        "  return 0;\n"
                                        "}\n");
    // The text is passed in, so no file has to exist at this path. The language is given as cpp
    // although the name ends in .c; the text holds a class and a member function beside its C
    // code.
    const QVariantMap result = SymbolParser().parseCppLike(QStringLiteral("/nonexistent/attach.c"),
                                                           text, QStringLiteral("cpp"));
    QStringList listed;
    for (const QVariant& item : result.value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = item.toMap();
        listed << symbol.value(QStringLiteral("kind")).toString() + QLatin1Char(' ')
                      + symbol.value(QStringLiteral("name")).toString() + QLatin1Char('@')
                      + symbol.value(QStringLiteral("line")).toString();
    }
    EXPECT_EQ(listed.join(QLatin1String(", ")),
              QStringLiteral("struct window_pane@1, struct session@4, struct local_box@12, "
                             "class Widget@16, function attach@5"));
}

} // namespace
