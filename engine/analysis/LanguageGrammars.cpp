#include "analysis/LanguageGrammars.h"

#include <QHash>

#include <tree_sitter/api.h>

#include <atomic>
#include <cstdint>

extern "C" {
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_php();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_css();
const TSLanguage* tree_sitter_html();
const TSLanguage* tree_sitter_cpp();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_java();
const TSLanguage* tree_sitter_c_sharp();
const TSLanguage* tree_sitter_rust();
const TSLanguage* tree_sitter_swift();
// From the tree-sitter core unit (cmake/TreeSitterCore.c).
const TSLanguage* corvalt_ts_language_with_direct_table(const TSLanguage* language);
const TSLanguage* corvalt_ts_language_with_table(const TSLanguage* language, const uint16_t* table,
                                                 size_t bytes);
// Made at build time (cmake/CppGrammarTable.c).
const uint16_t* corvalt_cpp_prebuilt_table(size_t* bytes);
uint32_t corvalt_ts_table_symbol_count(const TSLanguage* language);
}

namespace {

std::atomic<long long> g_tableBytes{0};

// C and C++ are parsed again and again by the repairs, most of it in error
// recovery, which asks each state it reaches about every token: with the
// grammar's compressed table each answer was a search. The copy answers the
// same by index from a table (about 9 MB) made at build time and read from the
// program file; built here only if that one does not fit the grammar.
const TSLanguage* cppGrammar()
{
    static const TSLanguage* const grammar = [] {
        const TSLanguage* shipped = tree_sitter_cpp();
        size_t prebuiltBytes = 0;
        const uint16_t* prebuilt = corvalt_cpp_prebuilt_table(&prebuiltBytes);
        const TSLanguage* direct = corvalt_ts_language_with_table(shipped, prebuilt, prebuiltBytes);
        if (!direct)
            direct = corvalt_ts_language_with_direct_table(shipped);
        if (!direct || direct == shipped)
            return shipped;
        g_tableBytes += static_cast<long long>(ts_language_state_count(direct))
                        * corvalt_ts_table_symbol_count(direct) * sizeof(uint16_t);
        return direct;
    }();
    return grammar;
}

} // namespace

const TSLanguage* languageAsShipped(const QString& language)
{
    using Entry = const TSLanguage* (*)();
    static const QHash<QString, Entry> table = {
        {QStringLiteral("php"), tree_sitter_php},
        {QStringLiteral("swift"), tree_sitter_swift},
        {QStringLiteral("css"), tree_sitter_css},
        {QStringLiteral("tsx"), tree_sitter_tsx},
        {QStringLiteral("rust"), tree_sitter_rust},
        {QStringLiteral("python"), tree_sitter_python},
        {QStringLiteral("java"), tree_sitter_java},
        {QStringLiteral("csharp"), tree_sitter_c_sharp},
        {QStringLiteral("jsx"), tree_sitter_javascript},
        {QStringLiteral("script"), tree_sitter_javascript},
        {QStringLiteral("ts"), tree_sitter_typescript},
        {QStringLiteral("go"), tree_sitter_go},
        {QStringLiteral("cpp"), tree_sitter_cpp},
    };
    const Entry entry = table.value(language, nullptr);
    return entry ? entry() : nullptr;
}

const TSLanguage* languageForName(const QString& language)
{
    if (language == QLatin1String("cpp"))
        return cppGrammar();
    return languageAsShipped(language);
}

long long grammarTableBytes()
{
    return g_tableBytes.load();
}

const TSLanguage* htmlLanguage()
{
    return tree_sitter_html();
}
