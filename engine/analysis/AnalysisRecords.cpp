/*
 * Builds the QVariantMap records that make up an analysis answer, along with the notices attached
 * to it. A result starts as a skeleton of empty fields, which later steps fill by inserting under
 * the same keys; symbols, context items and call sites are separate maps meant for its lists.
 * Symbols carry no id of their own: symbolKey derives one from kind, name and line, reading the
 * strings in place through storedString where it can. The functions keep no state between calls
 * apart from constant key strings, so what links them is the spelling and value type of the keys.
 */
#include "analysis/AnalysisRecords.h"

#include "analysis/SymbolParser.h"

#include <QVariantList>

SymbolParser::SymbolParser(QObject* parent) : QObject(parent) {}

QVariantMap SymbolParser::makeResultSkeleton(const QString& path, const QString& fileName,
                                             const QString& language)
{
    // Each key starts with an empty value of the type it is later read as, for example a list for
    // "analysisNotices", which appendParserAnalysisNotice converts with toList() before adding to
    // it.
    QVariantMap result;
    result.insert(QStringLiteral("path"), path);
    result.insert(QStringLiteral("fileName"), fileName);
    result.insert(QStringLiteral("language"), language);
    result.insert(QStringLiteral("symbols"), QVariantList());
    result.insert(QStringLiteral("quickLinks"), QVariantList());
    result.insert(QStringLiteral("dependencies"), QVariantList());
    result.insert(QStringLiteral("routes"), QVariantList());
    result.insert(QStringLiteral("relatedFiles"), QVariantList());
    result.insert(QStringLiteral("packageSummary"), QVariantMap());
    result.insert(QStringLiteral("cssSummary"), QVariantMap());
    result.insert(QStringLiteral("summary"), QString());
    result.insert(QStringLiteral("analysisSourceMode"), QString());
    result.insert(QStringLiteral("analysisConfidence"), QString());
    result.insert(QStringLiteral("analysisHasAstErrors"), false);
    result.insert(QStringLiteral("analysisPartial"), false);
    result.insert(QStringLiteral("analysisNotices"), QVariantList());
    return result;
}

QVariantMap SymbolParser::makeSymbol(const QString& kind, const QString& name, int line,
                                     const QString& detail, const QVariantList& members,
                                     const QString& snippet)
{
    // In key order, each placed at the end without a search: a large file
    // makes tens of thousands of symbols.
    QVariantMap symbol;
    // A new key belongs at its alphabetical place: "endLine", say, would go between "detail" and
    // "kind". Out of order the map would still come out right, but the end hint would miss and the
    // insert would have to search.
    symbol.insert(symbol.cend(), QStringLiteral("calledBy"), QVariantList());
    symbol.insert(symbol.cend(), QStringLiteral("calls"), QVariantList());
    symbol.insert(symbol.cend(), QStringLiteral("detail"), detail);
    symbol.insert(symbol.cend(), QStringLiteral("kind"), kind);
    symbol.insert(symbol.cend(), QStringLiteral("line"), line);
    symbol.insert(symbol.cend(), QStringLiteral("members"), members);
    symbol.insert(symbol.cend(), QStringLiteral("name"), name);
    symbol.insert(symbol.cend(), QStringLiteral("snippet"), snippet);
    return symbol;
}

QVariantMap SymbolParser::makeSymbolPublic(const QString& kind, const QString& name, int line,
                                           const QString& detail, const QVariantList& members,
                                           const QString& snippet)
{
    return makeSymbol(kind, name, line, detail, members, snippet);
}

QVariantMap makeSourceContextItem(const QString& sourcePath, const QString& sourceLanguage,
                                  int line, const QString& snippet, const QString& detail,
                                  const QString& snippetKind, const QString& diagnosticsMode)
{
    // Only "line_excerpt" is ever changed; another kind stays as the caller gave it, even over
    // several lines. One newline is enough, a trailing one included: "a();\n" becomes a
    // "block_excerpt".
    QString kind = snippetKind;
    if (kind == QLatin1String("line_excerpt") && snippet.contains(QLatin1Char('\n')))
        kind = QStringLiteral("block_excerpt");
    // In key order, each at the end: no insert compares keys on its way.
    QVariantMap item;
    // An empty detail leaves the key out altogether, so readers must allow for its absence. As the
    // first key in order, it can be skipped without disturbing the inserts that follow.
    if (!detail.isEmpty())
        item.insert(item.cend(), QStringLiteral("detail"), detail);
    item.insert(item.cend(), QStringLiteral("diagnosticsMode"), diagnosticsMode);
    item.insert(item.cend(), QStringLiteral("line"), line);
    item.insert(item.cend(), QStringLiteral("snippet"), snippet);
    item.insert(item.cend(), QStringLiteral("snippetKind"), kind);
    item.insert(item.cend(), QStringLiteral("sourceLanguage"), sourceLanguage);
    item.insert(item.cend(), QStringLiteral("sourcePath"), sourcePath);
    return item;
}

void appendParserAnalysisNotice(QVariantMap& result, const QString& severity,
                                const QString& message)
{
    // This list is a value of its own, not a view into the result, so an added notice reaches the
    // result only through the insert below.
    QVariantList notices = result.value(QStringLiteral("analysisNotices")).toList();
    bool present = false;
    for (const QVariant& entry : qAsConst(notices)) {
        // Both fields must match: the same message under another severity becomes a second notice.
        const QVariantMap notice = entry.toMap();
        if (notice.value(QStringLiteral("severity")).toString() == severity
            && notice.value(QStringLiteral("message")).toString() == message) {
            present = true;
            break;
        }
    }
    if (!present) {
        QVariantMap notice;
        notice.insert(QStringLiteral("severity"), severity);
        notice.insert(QStringLiteral("message"), message);
        notices.append(notice);
        result.insert(QStringLiteral("analysisNotices"), notices);
    }
    result.insert(QStringLiteral("analysisPartial"), true);
}

void appendListCutNotice(QVariantMap& result, const QString& what, int limit)
{
    // The number fills %1 and the name %2: a limit of 500 and "routes" give "Only the first 500
    // routes are listed." Since the wording depends on these two alone, reporting the same cut
    // twice leaves one notice.
    appendParserAnalysisNotice(
        result, QStringLiteral("warning"),
        QStringLiteral("Only the first %1 %2 are listed.").arg(limit).arg(what));
}

const QString* storedString(const QVariantMap& map, const QString& key)
{
    // The pointer returned leads into the map's own storage, so it holds only while the map lives
    // and is not modified. The exact type check is what makes the cast below valid.
    const auto found = map.constFind(key);
    if (found == map.constEnd() || found->userType() != QMetaType::QString)
        return nullptr;
    return static_cast<const QString*>(found->constData());
}

QString symbolKey(const QVariantMap& symbol)
{
    // Every pass over a large tree keys each symbol, so the common case (kind
    // and name stored as strings) is read without copying the variants.
    static const QString kind = QStringLiteral("kind");
    static const QString name = QStringLiteral("name");
    static const QString line = QStringLiteral("line");
    const QString* kindText = storedString(symbol, kind);
    const QString* nameText = storedString(symbol, name);
    // A missing line, or one that does not convert, counts as 0.
    const int lineNumber = symbol.value(line).toInt();
    if (kindText && nameText)
        return symbolKey(*kindText, *nameText, lineNumber);
    return symbolKey(symbol.value(kind).toString(), symbol.value(name).toString(), lineNumber);
}

QString symbolKey(const QString& kind, const QString& name, int line)
{
    // Built in one allocation; the digits are written by hand, as printf's
    // own formatting costs more than the rest of the key.
    char digits[16];
    // Digits come out lowest first, so they are written backwards from the end: 120 is stored as
    // 0, then 2, then 1. A 32-bit int needs at most 11 characters with its sign, which fits in 16.
    char* const end = digits + sizeof digits;
    char* first = end;
    // Negated as unsigned because the lowest int has no positive counterpart: -2147483648 yields
    // 2147483648 without signed overflow.
    unsigned magnitude = line < 0 ? 0u - unsigned(line) : unsigned(line);
    do {
        *--first = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (line < 0)
        *--first = '-';
    const int digitCount = int(end - first);
    QString key;
    // The 2 stands for the two separators.
    key.reserve(kind.size() + name.size() + 2 + digitCount);
    key.append(kind).append(QLatin1Char('|')).append(name).append(QLatin1Char('|'));
    // The length is passed because the buffer has no terminating zero.
    key.append(QLatin1String(first, digitCount));
    return key;
}

QVariantMap makeCallSiteItem(const QString& name, int line, const QString& qualifier)
{
    // The optional qualifier sorts last, so the end hint holds with or without it.
    QVariantMap item;
    item.insert(item.cend(), QStringLiteral("line"), line);
    item.insert(item.cend(), QStringLiteral("name"), name);
    if (!qualifier.isEmpty())
        item.insert(item.cend(), QStringLiteral("qualifier"), qualifier);
    return item;
}

void setTypeParameterCount(QVariantMap& symbol, int count)
{
    // A count of zero or less changes nothing, so it does not remove a mark set earlier.
    if (count > 0)
        symbol.insert(QStringLiteral("typeParameters"), count);
}

bool isCallableSymbolKind(const QString& kind)
{
    return kind == QLatin1String("function") || kind == QLatin1String("method")
           || kind == QLatin1String("constructor") || kind == QLatin1String("hook");
}
