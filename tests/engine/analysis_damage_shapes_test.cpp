/*
 * Writes small C and C++ sources to a temporary directory, has the engine analyse them one by one,
 * and checks that the symbols listed are the real definitions and not the macros around them. The
 * JSON answer goes through listedSymbols, which flattens it to strings, and the test compares
 * these with the two lists of the case: entries that must be there and names that must not. What
 * appears in neither list, such as the field next in the first case, goes unchecked.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

namespace {

// End to end: files whose macros, read as the grammar reads them, broke
// the tree. Each holds one shape of damage, a near miss of it that the
// answer keeps as written (a call, a value), and definitions that must stay.
struct DamagedFile {
    const char* name;
    // Besides the text itself, the extension is all that tells C from C++ in a case: .c in the
    // first four, .cc in the last.
    const char* fileName;
    QByteArray text;
    // "kind name" or "kind owner.name" entries the answer must hold.
    QStringList present;
    // Names no top-level or member symbol may carry.
    QStringList absent;
};

void PrintTo(const DamagedFile& c, std::ostream* os)
{
    *os << c.name;
}

// Flattens the symbols and their direct members: a struct item with a field value gives "struct
// item" and "field item.value". Members of members are not visited, so a case cannot ask for them.
QStringList listedSymbols(const QVariantMap& answer)
{
    QStringList listed;
    for (const QVariant& item : answer.value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = item.toMap();
        const QString name = symbol.value(QStringLiteral("name")).toString();
        listed << symbol.value(QStringLiteral("kind")).toString() + QLatin1Char(' ') + name;
        for (const QVariant& memberItem : symbol.value(QStringLiteral("members")).toList()) {
            const QVariantMap member = memberItem.toMap();
            listed << member.value(QStringLiteral("kind")).toString() + QLatin1Char(' ') + name
                          + QLatin1Char('.') + member.value(QStringLiteral("name")).toString();
        }
    }
    return listed;
}

class DamageShapeTest : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(DamageShapeTest, ParsesWithoutErrorsKeepingDefinitions)
{
    const DamagedFile& c = GetParam();
    TempDir dir;
    const QVariantMap answer = dumpFileJson(dir.write(QLatin1String(c.fileName), c.text));
    const QStringList listed = listedSymbols(answer);
    EXPECT_FALSE(answer.value(QStringLiteral("analysisHasAstErrors")).toBool());
    // Whole entries are compared, so a definition found under another kind or owner counts as
    // missing; the message shows what was listed instead.
    for (const QString& wanted : c.present)
        EXPECT_TRUE(listed.contains(wanted)) << wanted.toStdString() << " missing from "
                                             << listed.join(QLatin1String(", ")).toStdString();
    // An answer without symbols would pass this loop, having nothing to compare; the entries
    // required above are what rules that out.
    for (const QString& unwanted : c.absent) {
        for (const QString& entry : listed) {
            // Drops the kind, up to the first space; the next line then keeps what follows the
            // last dot. "field node.link" becomes "node.link", then "link", so an unwanted name is
            // caught both at the top level and as a member.
            const QString name = entry.section(QLatin1Char(' '), 1);
            EXPECT_NE(name.section(QLatin1Char('.'), -1), unwanted)
                << entry.toStdString() << " listed";
        }
    }
}

const DamagedFile kDamagedFiles[] = {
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

INSTANTIATE_TEST_SUITE_P(CAndCpp, DamageShapeTest, ::testing::ValuesIn(kDamagedFiles),
                         NamedBy<&DamagedFile::name>());

} // namespace
