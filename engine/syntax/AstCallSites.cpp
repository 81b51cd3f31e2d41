#include "syntax/AstCallSites.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolTreeWalk.h"
#include "syntax/AstCallables.h"
#include "syntax/AstFrame.h"
#include "syntax/NodeTypeMemo.h"

#include <QRegularExpression>
#include <QVector>

#include <memory>
#include <utility>

namespace {

constexpr int kMaxSitesPerOwner = 200;
constexpr int kMaxModuleSites = 300;
constexpr int kMaxQualifierLength = 60;

struct CallSiteInfo {
    QString name;
    QString qualifier;
};

bool isCallSiteNode(const char* type)
{
    static const QSet<QByteArray> types = {"call_expression",
                                           "call",
                                           "invocation_expression",
                                           "new_expression",
                                           "method_invocation",
                                           "object_creation_expression",
                                           "function_call_expression",
                                           "member_call_expression",
                                           "nullsafe_member_call_expression",
                                           "scoped_call_expression"};
    return types.contains(QByteArray::fromRawData(type, int(qstrlen(type))));
}

bool isOwnerKind(const QString& kind)
{
    return isCallableSymbolKind(kind) || kind == QLatin1String("component")
           || kind == QLatin1String("handler") || kind == QLatin1String("test")
           || kind == QLatin1String("test hook");
}

QString lastSegment(const QString& text)
{
    static const QRegularExpression generics(QStringLiteral("<.*$"));
    QString out = text.simplified();
    // A backslash separates PHP namespaces: \App\boot() calls boot.
    for (const QString& separator :
         {QStringLiteral("::"), QStringLiteral("->"), QStringLiteral("?."), QStringLiteral("."),
          QStringLiteral("\\")}) {
        const int at = out.lastIndexOf(separator);
        if (at >= 0)
            out = out.mid(at + separator.size());
    }
    out.remove(generics);
    return out.trimmed();
}

bool isPlainName(const QString& name)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_$][\\w$]*$"));
    return plainName.match(name).hasMatch();
}

// Texts up to this many bytes are read whole; longer ones (a call whose callee
// or receiver is itself a long chain of calls) through the tables below, so
// that nested calls do not read their shared text once per level.
constexpr uint32_t kShortNodeBytes = 256;

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
           || c == '$';
}

// Where a "::", "->", "?.", "." or "\" ends just before `end`.
bool separatorEndsAt(const QByteArray& bytes, int end)
{
    const char last = bytes.at(end - 1);
    if (last == '.' || last == '\\')
        return true;
    if (end < 2)
        return false;
    const char before = bytes.at(end - 2);
    return (last == ':' && before == ':') || (last == '>' && before == '-');
}

// Per-position tables of one source, built once: the last separator end, the
// next "<", and counts of the bytes that keep a text from being a plain name.
class SegmentTables {
public:
    explicit SegmentTables(const QByteArray& bytes)
    {
        const int n = bytes.size();
        m_lastSeparatorEnd.resize(n + 1);
        m_nextLessThan.resize(n + 1);
        m_otherBefore.resize(n + 1);
        m_nonAsciiBefore.resize(n + 1);
        m_lastSeparatorEnd[0] = -1;
        m_otherBefore[0] = 0;
        m_nonAsciiBefore[0] = 0;
        for (int p = 1; p <= n; ++p) {
            const char c = bytes.at(p - 1);
            m_lastSeparatorEnd[p] = separatorEndsAt(bytes, p) ? p : m_lastSeparatorEnd[p - 1];
            const bool nonAscii = uchar(c) >= 0x80;
            m_nonAsciiBefore[p] = m_nonAsciiBefore[p - 1] + (nonAscii ? 1 : 0);
            const bool other = !nonAscii && !isNameByte(c) && !isAsciiSpace(c);
            m_otherBefore[p] = m_otherBefore[p - 1] + (other ? 1 : 0);
        }
        m_nextLessThan[n] = n;
        for (int p = n - 1; p >= 0; --p)
            m_nextLessThan[p] = bytes.at(p) == '<' ? p : m_nextLessThan[p + 1];
    }

    // The stretch of [start, end) that lastSegment keeps: after the last
    // separator that lies wholly inside, up to the first "<" after that.
    void segment(int start, int end, const QByteArray& bytes, int& from, int& to) const
    {
        from = start;
        const int separatorEnd = m_lastSeparatorEnd[end];
        // A two-byte separator that begins before `start` is none of this text.
        if (separatorEnd > start
            && (separatorEnd - start >= 2
                || (bytes.at(separatorEnd - 1) != ':' && bytes.at(separatorEnd - 1) != '>')))
            from = separatorEnd;
        to = qMin(m_nextLessThan[from], end);
    }

    int otherBytes(int from, int to) const { return m_otherBefore[to] - m_otherBefore[from]; }
    int nonAsciiBytes(int from, int to) const
    {
        return m_nonAsciiBefore[to] - m_nonAsciiBefore[from];
    }

private:
    QVector<int> m_lastSeparatorEnd; // by end position; -1 when none
    QVector<int> m_nextLessThan;     // by position; the size when none
    QVector<int> m_otherBefore;      // ASCII bytes that are neither name nor space
    QVector<int> m_nonAsciiBefore;
};

// The texts that call sites are named from, read from one source.
class CallSiteTexts {
public:
    explicit CallSiteTexts(const QByteArray& bytes) : m_bytes(bytes) {}

    // The receiver text of a call, simplified; empty when longer than the
    // qualifier limit.
    QString qualifier(TSNode node) const
    {
        uint32_t start = 0;
        uint32_t end = 0;
        if (nodeRange(node, start, end) && end - start > kShortNodeBytes) {
            // Every ASCII byte that is no space stays in the simplified text:
            // past the limit of those, the text is too long whatever the rest.
            int kept = 0;
            for (uint32_t i = end; i > start; --i) {
                const char c = m_bytes.at(int(i - 1));
                if (uchar(c) < 0x80 && !isAsciiSpace(c) && ++kept > kMaxQualifierLength)
                    return QString();
            }
        }
        const QString text = textOf(node, m_bytes).simplified();
        return text.size() > kMaxQualifierLength ? QString() : text;
    }

    // lastSegment of the node's text when that is a plain name; empty otherwise.
    QString plainLastSegment(TSNode node) const
    {
        uint32_t start = 0;
        uint32_t end = 0;
        if (!nodeRange(node, start, end) || end - start <= kShortNodeBytes) {
            const QString name = lastSegment(textOf(node, m_bytes));
            return isPlainName(name) ? name : QString();
        }
        if (!m_tables)
            m_tables = std::make_unique<SegmentTables>(m_bytes);
        int from = 0;
        int to = 0;
        m_tables->segment(int(start), int(end), m_bytes, from, to);
        // An ASCII byte that is neither name nor space stays in the segment.
        if (m_tables->otherBytes(from, to) > 0)
            return QString();
        const QString name = QString::fromUtf8(m_bytes.constData() + from, to - from).simplified();
        return isPlainName(name) ? name : QString();
    }

    QString plainLastSegment(TSNode node, const char* field) const
    {
        return plainLastSegment(astField(node, field));
    }

private:
    bool nodeRange(TSNode node, uint32_t& start, uint32_t& end) const
    {
        if (ts_node_is_null(node))
            return false;
        start = ts_node_start_byte(node);
        end = ts_node_end_byte(node);
        return start < end && end <= uint32_t(m_bytes.size());
    }

    const QByteArray& m_bytes;
    mutable std::unique_ptr<SegmentTables> m_tables;
};

CallSiteInfo calleeSite(TSNode call, const CallSiteTexts& texts, const QByteArray& bytes)
{
    TSNode callee = astField(call, "function");
    if (ts_node_is_null(callee) && ts_node_named_child_count(call) > 0)
        callee = ts_node_named_child(call, 0);
    const QString type = typeOf(callee);
    CallSiteInfo info;
    if (type == QLatin1String("member_expression")) {
        info.name = astFieldText(callee, "property", bytes);
        info.qualifier = texts.qualifier(astField(callee, "object"));
    } else if (type == QLatin1String("attribute")) {
        info.name = astFieldText(callee, "attribute", bytes);
        info.qualifier = texts.qualifier(astField(callee, "object"));
    } else if (type == QLatin1String("selector_expression")) {
        info.name = astFieldText(callee, "field", bytes);
        info.qualifier = texts.qualifier(astField(callee, "operand"));
    } else if (type == QLatin1String("field_expression")) {
        info.name = astFieldText(callee, "field", bytes);
        TSNode receiver = astField(callee, "value");
        if (ts_node_is_null(receiver))
            receiver = astField(callee, "argument");
        info.qualifier = texts.qualifier(receiver);
    } else if (type == QLatin1String("member_access_expression")) {
        info.name = texts.plainLastSegment(callee, "name");
        info.qualifier = texts.qualifier(astField(callee, "expression"));
    } else if (type == QLatin1String("scoped_identifier")
               || type == QLatin1String("qualified_identifier")) {
        const QString name = astFieldText(callee, "name", bytes);
        const int separator = name.lastIndexOf(QStringLiteral("::"));
        info.name = separator < 0 ? name : name.mid(separator + 2);
        TSNode scope = astField(callee, "path");
        if (ts_node_is_null(scope))
            scope = astField(callee, "scope");
        info.qualifier = texts.qualifier(scope);
        if (!info.qualifier.isEmpty())
            info.qualifier += QStringLiteral("::");
    } else if (type == QLatin1String("navigation_expression")) {
        info.name = texts.plainLastSegment(callee, "suffix");
        info.qualifier = texts.qualifier(astField(callee, "target"));
    } else {
        info.name = texts.plainLastSegment(callee);
    }
    return info;
}

CallSiteInfo callSiteFor(TSNode node, const CallSiteTexts& texts, const QByteArray& bytes,
                         const QString& type)
{
    CallSiteInfo info;
    if (type == QLatin1String("call_expression") || type == QLatin1String("call")
        || type == QLatin1String("invocation_expression")) {
        info = calleeSite(node, texts, bytes);
    } else if (type == QLatin1String("new_expression")) {
        info.name = texts.plainLastSegment(node, "constructor");
        info.qualifier = QStringLiteral("new");
    } else if (type == QLatin1String("method_invocation")) {
        info.name = astFieldText(node, "name", bytes);
        info.qualifier = texts.qualifier(astField(node, "object"));
    } else if (type == QLatin1String("object_creation_expression")) {
        TSNode created = astField(node, "type");
        if (ts_node_is_null(created)) {
            for (const TSNode& child : astChildren(node, true)) {
                const QString childType = typeOf(child);
                if (childType == QLatin1String("name")
                    || childType == QLatin1String("qualified_name")) {
                    created = child;
                    break;
                }
            }
        }
        info.name = texts.plainLastSegment(created);
        info.qualifier = QStringLiteral("new");
    } else if (type == QLatin1String("function_call_expression")) {
        info.name = texts.plainLastSegment(node, "function");
    } else if (type == QLatin1String("member_call_expression")
               || type == QLatin1String("nullsafe_member_call_expression")) {
        info.name = astFieldText(node, "name", bytes);
        info.qualifier = texts.qualifier(astField(node, "object"));
    } else if (type == QLatin1String("scoped_call_expression")) {
        info.name = astFieldText(node, "name", bytes);
        info.qualifier = texts.qualifier(astField(node, "scope"));
    }
    if (!isPlainName(info.name))
        info.name.clear();
    return info;
}

// The owner that a callable node starts: the only owner of its line, or the
// one (indexed last first) whose name, or last dotted part, is the node's.
QString ownerForCallable(TSNode node, const QByteArray& bytes, const AstCallSiteTables& tables)
{
    QList<QPair<QString, QString>> candidates = tables.ownersByLine.values(lineOf(node));
    // A wrapped function may start below the variable that is listed for it.
    const TSNode declarator = candidates.isEmpty() ? astWrappingDeclarator(node) : TSNode{};
    if (!ts_node_is_null(declarator))
        candidates = tables.ownersByLine.values(lineOf(declarator));
    if (candidates.isEmpty())
        return QString();
    const QString callable = astCallableName(node, bytes);
    for (const auto& candidate : candidates) {
        const QString& name = candidate.first;
        if (candidates.size() == 1 || name == callable
            || name.mid(name.lastIndexOf(QLatin1Char('.')) + 1) == callable)
            return candidate.second;
    }
    return QString();
}

// `inBody`: the call sits inside a callable that no symbol owns.
void recordSite(const QString& ownerKey, bool inBody, const CallSiteInfo& info, int line,
                AstCallSiteTables& tables)
{
    const QString key = info.qualifier + QLatin1Char('|') + info.name;
    const bool module = ownerKey.isEmpty();
    QSet<QString>& seen = !module  ? tables.seenByOwner[ownerKey]
                          : inBody ? tables.moduleBodySeen
                                   : tables.moduleSeen;
    QVariantList& sites = module ? tables.moduleSites : tables.sitesByOwner[ownerKey];
    const int limit = module ? kMaxModuleSites : kMaxSitesPerOwner;
    if (seen.contains(key) || sites.size() >= limit)
        return;
    seen.insert(key);
    if (module && !inBody)
        tables.moduleBodySeen.insert(key);
    sites.append(makeCallSiteItem(info.name, line, info.qualifier));
}

} // namespace

void indexCallSiteOwners(const QVariantList& symbols, AstCallSiteTables& tables)
{
    forEachSymbolPreOrder(symbols, [&tables](const QVariantMap& symbol) {
        if (isOwnerKind(symbol.value(QStringLiteral("kind")).toString())) {
            tables.ownersByLine.insert(
                symbol.value(QStringLiteral("line")).toInt(),
                qMakePair(symbol.value(QStringLiteral("name")).toString(), symbolKey(symbol)));
        }
    });
}

void collectAstCallSites(TSNode node, const QString& ownerKey, const QByteArray& source,
                         AstCallSiteTables& tables, AstNodesByLine* callablesByLine)
{
    if (ts_node_is_null(node))
        return;
    // Pre-order over named children with the owner each subtree inherits.
    const CallSiteTexts texts(source);
    struct Inherited {
        QString owner;
        bool inBody;   // below a callable node that no symbol owns
        TSNode parent; // the node whose children receive this state
    };
    const Inherited rootState{ownerKey, false, TSNode{}};
    walkNamedPreOrder(node, rootState, [&](TSNode current, Inherited state) {
        if (callablesByLine)
            indexAstCallableNode(current, state.parent, *callablesByLine);
        state.parent = current;
        const char* type = ts_node_type(current);
        if (isAstCallableNode(current)) {
            const QString found = ownerForCallable(current, source, tables);
            if (!found.isEmpty())
                state.owner = found;
            state.inBody = true;
        }
        if (memoizedNodeTypeTest<isCallSiteNode>(current)) {
            const CallSiteInfo info = callSiteFor(current, texts, source, QString::fromUtf8(type));
            if (!info.name.isEmpty())
                recordSite(state.owner, state.inBody, info, lineOf(current), tables);
        }
        return state;
    });
}

QVariantList writeSymbolCallSites(QVariantList symbols, const AstCallSiteTables& tables)
{
    updateSymbolTree(symbols, [&tables](QVariantMap& symbol, int) {
        const auto sites = tables.sitesByOwner.constFind(symbolKey(symbol));
        if (sites != tables.sitesByOwner.constEnd())
            symbol.insert(QStringLiteral("callSites"), *sites);
    });
    return symbols;
}

QVariantMap applyAstSignaturesAndCallSites(QVariantMap result, const QByteArray& source,
                                           const QString& language)
{
    const TSLanguage* grammar = languageForName(language);
    if (!grammar)
        return result;
    // Taken out of the result so that the list has one holder and its
    // symbols are written in place.
    QVariantList symbols = result.take(QStringLiteral("symbols")).toList();
    AstCallSiteTables tables;
    {
        AstDocument document(grammar, source);
        if (!document.ok()) {
            result.insert(QStringLiteral("symbols"), symbols);
            return result;
        }
        indexCallSiteOwners(symbols, tables);
        AstNodesByLine callablesByLine;
        const bool signatures = !symbols.isEmpty();
        collectAstCallSites(document.root(), QString(), source, tables,
                            signatures ? &callablesByLine : nullptr);
        if (signatures)
            symbols = applyAstSymbolSignature(std::move(symbols), callablesByLine, source,
                                              astSignatureDialect(language));
    }
    result.insert(QStringLiteral("symbols"), writeSymbolCallSites(std::move(symbols), tables));
    if (!tables.moduleSites.isEmpty())
        result.insert(QStringLiteral("moduleCallSites"), tables.moduleSites);
    return result;
}

QVariantMap applyAstCallSites(QVariantMap result, const QByteArray& source, const QString& language)
{
    const TSLanguage* grammar = languageForName(language);
    if (!grammar)
        return result;
    AstCallSiteTables tables;
    {
        AstDocument document(grammar, source);
        if (!document.ok())
            return result;
        indexCallSiteOwners(result.value(QStringLiteral("symbols")).toList(), tables);
        collectAstCallSites(document.root(), QString(), source, tables);
    }
    // Taken out of the result so that the list has one holder and its
    // symbols are written in place.
    QVariantList symbols = result.take(QStringLiteral("symbols")).toList();
    result.insert(QStringLiteral("symbols"), writeSymbolCallSites(std::move(symbols), tables));
    if (!tables.moduleSites.isEmpty())
        result.insert(QStringLiteral("moduleCallSites"), tables.moduleSites);
    return result;
}
