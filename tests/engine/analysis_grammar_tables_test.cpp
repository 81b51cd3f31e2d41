/*
 * Checks that two grammar objects for "cpp" behave alike, taking the one from languageAsShipped as
 * the reference for the one from languageForName. The first test compares the tables directly, by
 * next state and by valid tokens for each state. The second feeds damaged sources to both
 * grammars, compares the trees as the text treeText writes, then compares what repairSourceForAst
 * makes of the same bytes. A mismatch in the first points at a table entry, while one in the
 * second shows its effect on a parse.
 */
#include "analysis/LanguageGrammars.h"
#include "syntax/SourceRepair.h"
#include "support/TreeNodes.h"

#include <gtest/gtest.h>

#include <tree_sitter/api.h>

// From the tree-sitter core unit (cmake/TreeSitterCore.c).
extern "C" uint32_t corvalt_ts_table_symbol_count(const TSLanguage* language);

#include <memory>
#include <set>
#include <string>

namespace {

// Lets the handle free the tree on both ways out of treeText. unique_ptr does not call its deleter
// for a null pointer, so a parse that gives no tree needs no extra check.
struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using TreeHandle = std::unique_ptr<TSTree, TreeDeleter>;

// Every node of the tree, in pre-order: type, byte range and whether it is
// missing, so two trees compare equal exactly when they are the same.
std::string treeText(const TSLanguage* grammar, const QByteArray& source)
{
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, grammar);
    const TreeHandle tree(
        ts_parser_parse_string(parser, nullptr, source.constData(), uint32_t(source.size())));
    // A tree-sitter tree does not depend on the parser that made it, so the parser can go before
    // the nodes are read.
    ts_parser_delete(parser);
    if (!tree)
        return {};
    std::string out;
    forEachNodeByCursor(ts_tree_root_node(tree.get()), [&](TSNode node) {
        // For "int add" at the start of a source, the name gives "identifier@4-7 ". A missing node
        // carries "!" and covers no bytes, so without the mark it would look like an empty node of
        // the same type.
        out += std::string(ts_node_type(node)) + (ts_node_is_missing(node) ? "!" : "") + "@"
               + std::to_string(ts_node_start_byte(node)) + "-"
               + std::to_string(ts_node_end_byte(node)) + " ";
    });
    return out;
}

// The state must be below the grammar's state count, since tree-sitter gives no iterator for
// others. A set drops the order in which tokens come, so two tables that list the same tokens
// differently still compare equal.
std::set<TSSymbol> lookaheads(const TSLanguage* grammar, TSStateId state)
{
    std::set<TSSymbol> symbols;
    TSLookaheadIterator* iterator = ts_lookahead_iterator_new(grammar, state);
    // The iterator has to be advanced once before its first symbol is read, which is why the call
    // stands in the loop condition.
    while (ts_lookahead_iterator_next(iterator))
        symbols.insert(ts_lookahead_iterator_current_symbol(iterator));
    ts_lookahead_iterator_delete(iterator);
    return symbols;
}

// The label becomes the test's name unchanged, so it must be unique and hold only letters, digits
// and underscores.
struct DamagedSource {
    const char* label;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DamagedSource. Without it a failing case would be shown as raw bytes.
void PrintTo(const DamagedSource& source, std::ostream* out)
{
    *out << source.label;
}

class CppGrammarTable : public testing::TestWithParam<DamagedSource> {};

} // namespace

// The C/C++ grammar the engine parses with answers its parse table by index;
// every state must answer every symbol as the grammar's own table does.
TEST(CppGrammarTable, AnswersEveryStateAsTheShippedTable)
{
    const TSLanguage* engine = languageForName(QStringLiteral("cpp"));
    const TSLanguage* shipped = languageAsShipped(QStringLiteral("cpp"));
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(shipped, nullptr);
    const uint32_t states = ts_language_state_count(shipped);
    // Aliases are numbered after the symbols the table has columns for; a
    // parse never looks them up.
    const uint32_t symbols = corvalt_ts_table_symbol_count(shipped);
    // If both lookups gave one object, the comparisons below would pass without testing a second
    // table.
    ASSERT_NE(engine, shipped);
    // The loops take their bounds from the shipped grammar and use them on both, so the counts
    // must agree first.
    ASSERT_EQ(ts_language_state_count(engine), states);
    ASSERT_EQ(corvalt_ts_table_symbol_count(engine), symbols);
    int differences = 0;
    // The limit is read between states: a state that has begun is checked to its end, so the total
    // can pass five.
    for (uint32_t state = 0; state < states && differences < 5; ++state) {
        for (uint32_t symbol = 0; symbol < symbols; ++symbol) {
            const TSStateId expected =
                ts_language_next_state(shipped, TSStateId(state), TSSymbol(symbol));
            if (ts_language_next_state(engine, TSStateId(state), TSSymbol(symbol)) != expected) {
                ADD_FAILURE() << "state " << state << " symbol " << symbol;
                ++differences;
            }
        }
        // The next state is 0 both for a token with no entry and for one that only causes a
        // reduction. Comparing the valid tokens tells these two apart.
        if (lookaheads(engine, TSStateId(state)) != lookaheads(shipped, TSStateId(state))) {
            ADD_FAILURE() << "tokens valid in state " << state;
            ++differences;
        }
    }
}

// Damaged C and C++, where error recovery asks the table the most: the same
// tree, and the same row-blanking repair, with either table.
TEST_P(CppGrammarTable, DamagedSourceParsesAndRepairsAlike)
{
    const QByteArray source(GetParam().text);
    const TSLanguage* engine = languageForName(QStringLiteral("cpp"));
    const TSLanguage* shipped = languageAsShipped(QStringLiteral("cpp"));
    const std::string tree = treeText(engine, source);
    // treeText returns an empty string when there is no tree, and two empty strings would pass the
    // comparison that follows.
    EXPECT_FALSE(tree.empty());
    EXPECT_EQ(tree, treeText(shipped, source));
    const AstRepairResult repaired = repairSourceForAst(source, engine, false);
    const AstRepairResult expected = repairSourceForAst(source, shipped, false);
    EXPECT_EQ(repaired.source, expected.source);
    EXPECT_EQ(repaired.lines, expected.lines);
    EXPECT_EQ(repaired.clean, expected.clean);
}

// The damage differs by case: macro calls with no semicolon between declarations, an `if`
// condition with no closing parenthesis, unknown macros among class members and an `@` in an
// expression, and a string left open beside a `$` and an unbalanced macro body.
INSTANTIATE_TEST_SUITE_P(
    Sources, CppGrammarTable,
    testing::Values(
        DamagedSource{"MacroBeforeFunctions", "#include <stdio.h>\n"
                                              "static int count;\n"
                                              "REDIS_STATIC_ASSERT(sizeof(int) == 4)\n"
                                              "int add(int a, int b) { return a + b; }\n"
                                              "LIST_FOREACH(item, list) { use(item); }\n"
                                              "void run(void) {\n    add(1, 2);\n}\n"},
        DamagedSource{"UnclosedBodyAndStrayCloser",
                      "struct point { int x; int y;\n"
                      "int area(struct point *p) {\n"
                      "    if (p->x > 0 {\n        return p->x * p->y;\n    }\n"
                      "}\n}\n"
                      "class Shape : public Base { public: virtual ~Shape(); };\n"},
        DamagedSource{"TemplatesAndAttributes",
                      "template <typename T> class Box {\n"
                      "  EXPORT_API T get() const;\n"
                      "  Q_OBJECT\n"
                      "signals:\n  void changed(T value);\n"
                      "};\n"
                      "template <typename T> T Box<T>::get() const { return value_ @ 1; }\n"},
        DamagedSource{"TokensThatLexToNothing",
                      "int main() { int a = 1 $ 2; char *s = \"open;\n return a; }\n"
                      "#define TWICE(x) ((x) + (x)\n"
                      "int z = TWICE(3);\n"}),
    [](const testing::TestParamInfo<DamagedSource>& info) { return info.param.label; });
