#include "weblinks/HttpClients.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"
#include "analysis/TextHelpers.h"

#include <QRegularExpression>
#include <QSet>
#include <QVariantList>
#include <QVector>

namespace HttpClients {

namespace {

const int kArgumentLimit = 1200;
const int kOpenUrlLimit = 400;
const int kEndSearchLimit = 2000;
const int kBodyLimit = 400000;
const int kMaxCalls = 200;

struct ClientCall {
    QString method;
    QString url;
    QString via;
    int line = 0;
};

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`');
}

// Walks over quoted strings (double, single and backtick quotes, backslash
// escapes) so that brackets and separators inside them are not counted.
class StringSkipper {
public:
    // True when the character at i belongs to a string; i may move past an escape.
    bool skip(const QString& text, int& i)
    {
        const QChar c = text.at(i);
        if (!m_quote.isNull()) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == m_quote)
                m_quote = QChar();
            return true;
        }
        if (isQuote(c)) {
            m_quote = c;
            return true;
        }
        return false;
    }

private:
    QChar m_quote;
};

int skipSpaces(const QString& text, int i)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

bool isCallableKind(const QString& kind)
{
    static const QSet<QString> kinds{QStringLiteral("function"),    QStringLiteral("method"),
                                     QStringLiteral("constructor"), QStringLiteral("hook"),
                                     QStringLiteral("component"),   QStringLiteral("handler"),
                                     QStringLiteral("test"),        QStringLiteral("test hook")};
    return kinds.contains(kind);
}

// The bracketed text that opens at start, quoted strings skipped; the first
// maxLength characters when it does not close within them.
QString balancedFrom(const QString& text, int start, int maxLength)
{
    if (start < 0 || start >= text.size())
        return QString();
    const QChar open = text.at(start);
    const QChar close = open == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char('}');
    const int end = int(qMin<qint64>(text.size(), qint64(start) + maxLength));
    int depth = 0;
    StringSkipper strings;
    for (int i = start; i < end; ++i) {
        if (strings.skip(text, i))
            continue;
        const QChar c = text.at(i);
        if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return text.mid(start, i - start + 1);
        }
    }
    return text.mid(start, maxLength);
}

// The first position from `from` on, outside brackets and strings, that
// holds one of `stops` or closes a bracket opened before `from`; the end of
// the text when there is none.
int topLevelStop(const QString& text, int from, const QString& stops)
{
    int depth = 0;
    StringSkipper strings;
    int i = from;
    for (; i < text.size(); ++i) {
        if (strings.skip(text, i))
            continue;
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0 && stops.contains(c)) {
            break;
        }
    }
    return qMin(i, int(text.size()));
}

// The first argument of a bracketed argument text.
QString firstArgument(const QString& arguments)
{
    return arguments.mid(1, topLevelStop(arguments, 1, QStringLiteral(",")) - 1);
}

// Appends the characters of the string literal that opens at `i` to `url`,
// each interpolation written as "*"; returns the index after its closing
// quote, or -1 when it never closes (everything to the end is appended).
int appendLiteral(const QString& text, int i, QString& url)
{
    const QChar quote = text.at(i);
    ++i;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < text.size())
                url += text.at(i + 1);
            i += 2;
            continue;
        }
        if (c == quote)
            return i + 1;
        if (quote == QLatin1Char('`') && c == QLatin1Char('$') && i + 1 < text.size()
            && text.at(i + 1) == QLatin1Char('{')) {
            int depth = 0;
            int j = i + 1;
            for (; j < text.size(); ++j) {
                if (text.at(j) == QLatin1Char('{'))
                    ++depth;
                else if (text.at(j) == QLatin1Char('}') && --depth == 0)
                    break;
            }
            url += QLatin1Char('*');
            i = j + 1;
            continue;
        }
        url += c;
        ++i;
    }
    return -1;
}

// The URL of a string literal and what is concatenated to it, empty for an
// expression without a literal. Literals keep their text and every dynamic
// operand becomes one "*": '/user/' + name + '/popup' gives /user/*/popup,
// and a base before the literal (this.baseUrl + 'items/' + id) gives
// *items/*, as the same URL written as a template does.
QString urlFromExpression(const QString& expression)
{
    const QString text = expression.trimmed();
    if (text.isEmpty())
        return QString();
    QString url;
    int i = 0;
    if (isQuote(text.at(0))) {
        i = appendLiteral(text, 0, url);
    } else {
        // A dynamic base counts only when a literal follows it.
        i = topLevelStop(text, 0, QStringLiteral("+,;"));
        const int next = i < text.size() && text.at(i) == QLatin1Char('+') ? skipSpaces(text, i + 1)
                                                                           : text.size();
        if (next >= text.size() || !isQuote(text.at(next)))
            return QString();
        url = QStringLiteral("*");
        i = appendLiteral(text, next, url);
    }
    while (i >= 0) {
        i = skipSpaces(text, i);
        if (i >= text.size() || text.at(i) != QLatin1Char('+'))
            break;
        i = skipSpaces(text, i + 1);
        if (i < text.size() && isQuote(text.at(i))) {
            i = appendLiteral(text, i, url);
        } else {
            i = topLevelStop(text, i, QStringLiteral("+,;"));
            if (!url.endsWith(QLatin1Char('*')))
                url += QLatin1Char('*');
        }
    }
    return url;
}

// The text after "url:" in an options object, where its literal starts.
QString urlOptionValue(const QString& arguments)
{
    static const QRegularExpression key(QStringLiteral("\\b(?:url)\\s*:\\s*"));
    const QRegularExpressionMatch match = key.match(arguments);
    return match.hasMatch() ? arguments.mid(match.capturedEnd()) : QString();
}

void record(QVector<ClientCall>& calls, const QString& method, const QString& url,
            const QString& via, int line)
{
    if (url.isEmpty())
        return;
    calls.append(ClientCall{method.toUpper(), url, via, line});
}

// Which client forms' fixed words a script holds: "fetch"; "axios", "$",
// "jQuery", "http", "httpClient", "$http", "api" or "client" with a dot after
// it (spaces between); "axios" or "ajax"; "open" in any case.
struct FormWords {
    bool fetch = false;
    bool verb = false;
    bool config = false;
    bool open = false;
};

// One pass over the script, ending once every form has its word.
FormWords formWordsOf(const QString& script)
{
    FormWords words;
    const QChar* text = script.constData();
    const int size = script.size();
    const auto wordAt = [&](int at, const char* word) {
        for (int k = 0; word[k]; ++k) {
            if (at + k >= size || text[at + k].unicode() != ushort(word[k]))
                return false;
        }
        return true;
    };
    // Whether `word` stands at `at` with a dot after it, spaces between: a
    // receiver the verb form can call through. Every space the pattern's \s
    // takes is a space here.
    const auto receiverAt = [&](int at, const char* word) {
        if (!wordAt(at, word))
            return false;
        int next = at + int(qstrlen(word));
        while (next < size && text[next].isSpace())
            ++next;
        return next < size && text[next] == QLatin1Char('.');
    };
    // No character but the ASCII letters folds to these four.
    const auto openAt = [&](int at) {
        for (int k = 0; k < 4; ++k) {
            if (at + k >= size)
                return false;
            ushort c = text[at + k].unicode();
            if (c >= 'A' && c <= 'Z')
                c = ushort(c + ('a' - 'A'));
            if (c != ushort("open"[k]))
                return false;
        }
        return true;
    };
    for (int at = 0; at < size; ++at) {
        switch (text[at].unicode()) {
        case 'f': words.fetch = words.fetch || wordAt(at, "fetch"); break;
        case 'a':
            if (wordAt(at, "axios")) {
                words.verb = words.verb || receiverAt(at, "axios");
                words.config = true;
            } else {
                words.verb = words.verb || receiverAt(at, "api");
                words.config = words.config || wordAt(at, "ajax");
            }
            break;
        case '$':
            words.verb = words.verb || receiverAt(at, "$") || receiverAt(at, "$http")
                         || receiverAt(at, "$axios");
            break;
        case 'j': words.verb = words.verb || receiverAt(at, "jQuery"); break;
        case 'h':
            words.verb = words.verb || receiverAt(at, "http") || receiverAt(at, "httpClient");
            break;
        case 'c': words.verb = words.verb || receiverAt(at, "client"); break;
        case 'o':
        case 'O': words.open = words.open || openAt(at); break;
        default: continue;
        }
        if (words.fetch && words.verb && words.config && words.open)
            break;
    }
    return words;
}

// One pass per client form, so the calls of a script come grouped by form.
// base is where the script starts in the text that lines indexes.
void scanScript(const QString& script, int base, const TextLines& lines, QVector<ClientCall>& calls)
{
    static const QRegularExpression fetchCall(QStringLiteral("(?<![\\w.$])fetch\\s*\\("));
    static const QRegularExpression fetchMethod(
        QStringLiteral("\\bmethod\\s*:\\s*['\"`](\\w+)['\"`]"));
    static const QRegularExpression verbCall(QStringLiteral(
        "(?<![\\w$])(axios|\\$|jQuery|(?:this\\.)?(?:http|httpClient|\\$http|\\$axios|api|client))"
        "\\s*\\.\\s*"
        "(get|post|put|patch|delete|head|getJSON)\\s*(?:<[^>()]*>)?\\s*\\("));
    static const QRegularExpression configCall(
        QStringLiteral("(?<![\\w$.])(axios|\\$\\.ajax|jQuery\\.ajax)\\s*\\("));
    static const QRegularExpression configMethod(
        QStringLiteral("\\b(?:method|type)\\s*:\\s*['\"`](\\w+)['\"`]"));
    static const QRegularExpression xhrOpen(
        QStringLiteral("\\.open\\s*\\(\\s*['\"](GET|POST|PUT|PATCH|DELETE|HEAD)['\"]\\s*,\\s*"),
        QRegularExpression::CaseInsensitiveOption);

    const auto lineOf = [&](const QRegularExpressionMatch& match) {
        return lines.lineOfOffset(base + match.capturedStart());
    };
    const auto argumentsOf = [&](const QRegularExpressionMatch& match) {
        return balancedFrom(script, match.capturedEnd() - 1, kArgumentLimit);
    };

    // Each form is scanned for only where its one fixed word stands in the
    // script: most scripts call no HTTP client, and a pattern that starts
    // with a look-behind is tried at every character.
    const FormWords words = formWordsOf(script);
    const bool anyFetch = words.fetch;
    const bool anyVerb = words.verb;
    const bool anyConfig = words.config;
    const bool anyOpen = words.open;

    for (auto it = anyFetch ? fetchCall.globalMatch(script) : QRegularExpressionMatchIterator();
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString arguments = argumentsOf(match);
        const QRegularExpressionMatch method = fetchMethod.match(arguments);
        record(calls, method.hasMatch() ? method.captured(1) : QStringLiteral("GET"),
               urlFromExpression(firstArgument(arguments)), QStringLiteral("fetch"), lineOf(match));
    }

    for (auto it = anyVerb ? verbCall.globalMatch(script) : QRegularExpressionMatchIterator();
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString receiver = match.captured(1);
        const QString verb = match.captured(2);
        const QString url = urlFromExpression(firstArgument(argumentsOf(match)));
        // Objects named api or client are often no HTTP clients: trust only
        // calls that pass an absolute path.
        if ((receiver.endsWith(QLatin1String("api")) || receiver.endsWith(QLatin1String("client")))
            && !url.startsWith(QLatin1Char('/')))
            continue;
        const bool jquery = receiver == QLatin1String("$") || receiver == QLatin1String("jQuery");
        record(calls, verb == QLatin1String("getJSON") ? QStringLiteral("GET") : verb, url,
               jquery ? QStringLiteral("jquery") : QStringLiteral("http client"), lineOf(match));
    }

    for (auto it = anyConfig ? configCall.globalMatch(script) : QRegularExpressionMatchIterator();
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString arguments = argumentsOf(match);
        QString url = urlFromExpression(firstArgument(arguments));
        if (url.isEmpty())
            url = urlFromExpression(urlOptionValue(arguments));
        const QRegularExpressionMatch method = configMethod.match(arguments);
        record(calls, method.hasMatch() ? method.captured(1) : QStringLiteral("GET"), url,
               match.captured(1).contains(QLatin1String("ajax")) ? QStringLiteral("jquery")
                                                                 : QStringLiteral("axios"),
               lineOf(match));
    }

    for (auto it = anyOpen ? xhrOpen.globalMatch(script) : QRegularExpressionMatchIterator();
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        record(calls, match.captured(1),
               urlFromExpression(script.mid(match.capturedEnd(), kOpenUrlLimit)),
               QStringLiteral("XMLHttpRequest"), lineOf(match));
    }
}

// The path a Thymeleaf link expression holds: @{/owners/{id}/edit(id=${o.id})}
// is /owners/*/edit, its parameters left out and each variable one "*". Any
// other action is returned as written.
QString thymeleafPath(const QString& action)
{
    static const QRegularExpression linkExpression(QStringLiteral("^\\s*@\\{(.*)\\}\\s*$"));
    static const QRegularExpression variable(QStringLiteral("\\$?\\{[^{}]*\\}"));
    const QRegularExpressionMatch link = linkExpression.match(action);
    if (!link.hasMatch())
        return action;
    QString path = link.captured(1).trimmed();
    // The parameters in brackets at the end become the path's variables or
    // its query; neither is part of the path.
    if (path.endsWith(QLatin1Char(')'))) {
        const int open = path.indexOf(QLatin1Char('('));
        if (open >= 0)
            path.truncate(open);
    }
    return path.replace(variable, QStringLiteral("*"));
}

void scanForms(const QString& page, const TextLines& lines, QVector<ClientCall>& calls)
{
    static const QRegularExpression formTag(QStringLiteral("<form\\b([^>]*)>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression actionAttr(QStringLiteral("\\baction\\s*=\\s*([\"'])(.*?)\\1"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression methodAttr(QStringLiteral("\\bmethod\\s*=\\s*[\"']?(\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Server-side template expressions stand for a dynamic part of the action.
    static const QRegularExpression templated(
        QStringLiteral("<\\?.*?\\?>|\\{\\{.*?\\}\\}|\\{%.*?%\\}"));

    for (auto it = formTag.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString attributes = match.captured(1);
        QString action = thymeleafPath(actionAttr.match(attributes).captured(2));
        if (action.isEmpty())
            continue;
        action.replace(templated, QStringLiteral("*"));
        const QRegularExpressionMatch method = methodAttr.match(attributes);
        calls.append(
            ClientCall{method.hasMatch() ? method.captured(1).toUpper() : QStringLiteral("GET"),
                       action, QStringLiteral("form"), lines.lineOfOffset(match.capturedStart())});
    }
}

struct Range {
    int line = 0;
    int endLine = 0;
    QString name;
    QString kind;
    int fromLine = 0;
};

// True when the text before `at` ends, blanks apart, with "=>" or ")": the
// brace there opens a function body rather than an object among arguments.
bool opensBody(const QString& text, int from, int at)
{
    int i = at - 1;
    while (i >= from && text.at(i).isSpace())
        --i;
    if (i < from)
        return false;
    return text.at(i) == QLatin1Char(')')
           || (text.at(i) == QLatin1Char('>') && i > from && text.at(i - 1) == QLatin1Char('='));
}

// The last line of a callable that starts on line and carries no end line:
// the end of its brace body, or the line where a declaration without a body
// or an arrow function with an expression body ends. Brackets left open at a
// line's end (a wrapper call, a parameter list broken over lines) carry the
// search on. -1 when the line is not in the text.
int inferEndLine(const QString& text, const TextLines& lines, int line)
{
    if (line < 1 || line > lines.count())
        return -1;
    const int start = lines.startOf(line);
    if (start >= text.size())
        return -1;
    const int end = qMin(text.size(), start + kEndSearchLimit);
    StringSkipper strings;
    int depth = 0;        // round and square brackets open
    bool spanned = false; // a bracket stayed open across a line feed
    for (int i = start; i < end; ++i) {
        if (strings.skip(text, i))
            continue;
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            ++depth;
        } else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0) {
            --depth;
        } else if (c == QLatin1Char(';') && depth == 0) {
            return spanned ? lines.lineOfOffset(i) : line;
        } else if (c == QLatin1Char('{')) {
            const QString body = balancedFrom(text, i, kBodyLimit);
            if (depth == 0 || opensBody(text, start, i))
                return lines.lineOfOffset(i + body.size() - 1);
            spanned = spanned || body.contains(QLatin1Char('\n'));
            i += qMax(0, body.size() - 1);
        } else if (c == QLatin1Char('\n') && i > start) {
            if (depth > 0)
                spanned = true;
            else if (text.midRef(start, i - start).contains(QLatin1String("=>")))
                return spanned ? lines.lineOfOffset(i) : line;
        }
    }
    return line;
}

// Line spans of the file's callables, symbols before their members.
QVector<Range> callableRanges(const QVariantList& symbols, const QString& text,
                              const TextLines& lines)
{
    QVector<Range> ranges;
    forEachSymbolPreOrder(symbols, [&](const QVariantMap& symbol) {
        const QString kind = symbol.value(QStringLiteral("kind")).toString();
        if (!isCallableKind(kind))
            return;
        const int line = symbol.value(QStringLiteral("line")).toInt();
        int endLine = symbol.value(QStringLiteral("endLine")).toInt();
        if (endLine < line) {
            const int inferred = inferEndLine(text, lines, line);
            if (inferred >= 0)
                endLine = inferred;
        }
        if (endLine >= line)
            ranges.append(
                Range{line, endLine, symbol.value(QStringLiteral("name")).toString(), kind, line});
    });
    return ranges;
}

// The innermost callable around a line; the first in walk order on equal spans.
const Range* enclosingRange(const QVector<Range>& ranges, int line)
{
    const Range* best = nullptr;
    for (const Range& range : ranges) {
        if (range.line > line || range.endLine < line)
            continue;
        if (!best || range.endLine - range.line < best->endLine - best->line)
            best = &range;
    }
    return best;
}

} // namespace

QVariantMap applyHttpClientCalls(QVariantMap analysis, const QString& text, const QString& language)
{
    static const QSet<QString> scripts{QStringLiteral("script"), QStringLiteral("ts"),
                                       QStringLiteral("tsx"), QStringLiteral("jsx")};
    static const QRegularExpression scriptBlock(
        QStringLiteral("<script\\b[^>]*>(.*?)</script>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);

    const TextLines lines(text);
    QVector<ClientCall> calls;
    if (scripts.contains(language)) {
        scanScript(text, 0, lines, calls);
    } else if (language == QLatin1String("html") || language == QLatin1String("php")) {
        scanForms(text, lines, calls);
        for (auto it = scriptBlock.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            scanScript(match.captured(1), match.capturedStart(1), lines, calls);
        }
    }
    if (calls.isEmpty())
        return analysis;

    const QVector<Range> ranges =
        callableRanges(analysis.value(QStringLiteral("symbols")).toList(), text, lines);
    // A call the route writers took for a registration (it showed a server
    // receiver or a request handler) is that route, not also a request to it.
    QSet<QString> routeLines;
    for (const QVariant& entry : analysis.value(QStringLiteral("routes")).toList()) {
        const QVariantMap route = entry.toMap();
        routeLines.insert(QString::number(route.value(QStringLiteral("line")).toInt())
                          + QLatin1Char('|') + route.value(QStringLiteral("path")).toString());
    }
    QSet<QString> seen;
    QVariantList entries;
    for (const ClientCall& call : qAsConst(calls)) {
        const QString key = call.method + QLatin1Char('|') + call.url + QLatin1Char('|')
                            + QString::number(call.line);
        if (seen.contains(key)
            || routeLines.contains(QString::number(call.line) + QLatin1Char('|') + call.url))
            continue;
        // Another host, a static asset or no path at all: nothing to pair with a route.
        if (urlSegments(call.url).isEmpty())
            continue;
        seen.insert(key);
        QVariantMap entry{{QStringLiteral("method"), call.method},
                          {QStringLiteral("url"), call.url},
                          {QStringLiteral("line"), call.line},
                          {QStringLiteral("via"), call.via}};
        if (const Range* range = enclosingRange(ranges, call.line)) {
            entry.insert(QStringLiteral("fromName"), range->name);
            entry.insert(QStringLiteral("fromKind"), range->kind);
            entry.insert(QStringLiteral("fromLine"), range->fromLine);
        }
        if (entries.size() >= kMaxCalls) {
            appendListCutNotice(analysis, QStringLiteral("HTTP calls of this file"), kMaxCalls);
            break;
        }
        entries.append(entry);
    }
    if (!entries.isEmpty())
        analysis.insert(QStringLiteral("httpCalls"), entries);
    return analysis;
}

} // namespace HttpClients
