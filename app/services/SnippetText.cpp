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

// How far above its symbol's line a snippet may start: decorators, annotations
// and attributes stand between the two.
constexpr qint64 kMaxLinesAbove = 32;

// The snippet with the indent of its first line in the file, or itself. That
// line is the symbol's, or one a little above it whose text the snippet starts
// with (a decorated method's snippet starts at its decorator).
QString withIndent(const QString& snippet, qint64 line, const QByteArray& text,
                   const std::vector<int>& starts)
{
    if (snippet.isEmpty() || snippet.at(0).isSpace() || line < 1 || line > qint64(starts.size())) {
        return snippet;
    }
    const QByteArray head = snippet.section(QLatin1Char('\n'), 0, 0).toUtf8().left(kComparedBytes);
    for (qint64 at = line; at >= 1 && at > line - kMaxLinesAbove; --at) {
        const int begin = starts.at(size_t(at - 1));
        int first = begin;
        while (first < text.size() && isIndent(text.at(first))) {
            ++first;
        }
        if (text.mid(first, head.size()) == head) {
            return QString::fromUtf8(text.mid(begin, first - begin)) + snippet;
        }
    }
    return snippet; // the file changed, or the snippet is not from these lines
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
