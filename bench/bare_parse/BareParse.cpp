// Parses each file named on standard input (one path a line) with the
// tree-sitter grammar the engine picks for it, as the grammar was generated,
// and nothing else, and prints
// "cpu_microseconds<TAB>language<TAB>bytes<TAB>path" per file; files whose
// language has no grammar print "-" for the time. The yardstick the engine's
// own cost is measured against.

#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"

#include <QFile>
#include <QString>
#include <QTextStream>

#include <tree_sitter/api.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

namespace {

double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

} // namespace

int main()
{
    // The engine library installs its own accounting allocator; a bare parse
    // uses tree-sitter's plain one.
    ts_set_allocator(std::malloc, std::calloc, std::realloc, std::free);
    TSParser* parser = ts_parser_new();
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        const QString path = QString::fromStdString(line);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const QString language = SymbolParser::detectLanguage(path);
        // Pages have no grammar of their own language id: the engine reads
        // them with the HTML grammar, which is their yardstick too.
        const TSLanguage* grammar =
            language == QLatin1String("html") ? htmlLanguage() : languageAsShipped(language);
        if (!grammar) {
            std::printf("-\t%s\t%d\t%s\n", language.toUtf8().constData(), int(bytes.size()),
                        line.c_str());
            continue;
        }
        const double start = threadCpuMicroseconds();
        ts_parser_set_language(parser, grammar);
        TSTree* tree =
            ts_parser_parse_string(parser, nullptr, bytes.constData(), uint32_t(bytes.size()));
        ts_tree_delete(tree);
        const double spent = threadCpuMicroseconds() - start;
        std::printf("%.0f\t%s\t%d\t%s\n", spent, language.toUtf8().constData(), int(bytes.size()),
                    line.c_str());
    }
    ts_parser_delete(parser);
    return 0;
}
