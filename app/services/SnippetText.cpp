#include "services/SnippetText.h"

#include "model/SymbolTree.h"
#include "services/WorkspaceSupport.h"

#include <utility>
#include <vector>

namespace corvalt::app::SnippetText {

namespace {

constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
// Enough of a line to tell that it is the snippet's; comparing more would cost a
// long line's length for every symbol on it.
constexpr int kComparedBytes = 64;

bool isIndent(char c)
{
    return c == ' ' || c == '\t';
}

// Where each line starts, and one past the last byte.
std::vector<int> lineStarts(const QByteArray& text)
{
    std::vector<int> starts{0};
    for (int at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
        starts.push_back(at + 1);
    }
    return starts;
}

// The snippet with the indent of its first line in the file, or itself.
QString withIndent(const QString& snippet, qint64 line, const QByteArray& text,
                   const std::vector<int>& starts)
{
    if (snippet.isEmpty() || snippet.at(0).isSpace() || line < 1 || line > qint64(starts.size())) {
        return snippet;
    }
    const int begin = starts.at(size_t(line - 1));
    int at = begin;
    while (at < text.size() && isIndent(text.at(at))) {
        ++at;
    }
    if (at == begin) {
        return snippet;
    }
    const QByteArray head = snippet.section(QLatin1Char('\n'), 0, 0).toUtf8().left(kComparedBytes);
    if (text.mid(at, head.size()) != head) {
        return snippet; // the file changed, or the snippet is not from this line
    }
    return QString::fromUtf8(text.mid(begin, at - begin)) + snippet;
}

} // namespace

void restoreFirstLineIndents(QVector<SymbolItem>& symbols, const QByteArray& fileText)
{
    const std::vector<int> starts = lineStarts(fileText);
    forEachSymbol(symbols, [&](SymbolItem& symbol) {
        symbol.snippet = withIndent(symbol.snippet, symbol.line, fileText, starts);
    });
}

void restoreFirstLineIndents(FileAnalysis& analysis)
{
    if (analysis.symbols.isEmpty() || analysis.path.isEmpty()) {
        return;
    }
    const std::optional<QByteArray> text =
        WorkspaceSupport::readRegularFile(analysis.path, kMaxFileBytes + 1);
    if (!text || text->size() > kMaxFileBytes) {
        return;
    }
    restoreFirstLineIndents(analysis.symbols, *text);
}

} // namespace corvalt::app::SnippetText
