#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The first line of the 100 characters from `offset` on.
QString snippetAt(const QString& text, int offset)
{
    const QString window = text.mid(offset, 100);
    const int feed = window.indexOf(QLatin1Char('\n'));
    return feed < 0 ? window : window.left(feed);
}

} // namespace

// The pattern reading of a stylesheet: class selectors and custom properties,
// unfiltered, then the same usage pass as the syntax-tree reading.
QVariantMap SymbolParser::parseCss(const QString& path, const QString& text) const
{
    static const QRegularExpression classPattern(QStringLiteral("\\.([A-Za-z_-][\\w-]*)"));
    static const QRegularExpression propertyPattern(QStringLiteral("(--[A-Za-z_-][\\w-]*)\\s*:"));
    const TextLines lines(text);
    QVariantList symbols;
    auto classes = classPattern.globalMatch(text);
    while (classes.hasNext()) {
        const QRegularExpressionMatch match = classes.next();
        const int at = match.capturedStart(0);
        symbols.append(makeSymbol(QStringLiteral("class"), match.captured(1),
                                  lines.lineOfOffset(at), QString(), {},
                                  snippetAt(text, at) + QStringLiteral(" { ... }")));
    }
    auto properties = propertyPattern.globalMatch(text);
    while (properties.hasNext()) {
        const QRegularExpressionMatch match = properties.next();
        const int at = match.capturedStart(0);
        symbols.append(makeSymbol(QStringLiteral("custom-property"), match.captured(1),
                                  lines.lineOfOffset(at), QString(), {}, snippetAt(text, at)));
    }
    QVariantMap result;
    result.insert(QStringLiteral("path"), path);
    result.insert(QStringLiteral("fileName"), QFileInfo(path).fileName());
    result.insert(QStringLiteral("language"), QStringLiteral("css"));
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"), QVariantList());
    result.insert(QStringLiteral("routes"), QVariantList());
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("packageSummary"), QVariantMap());
    enrichCssAnalysisWithHtmlUsage(result, path, text);
    return result;
}
