// Shell scripts: functions with their spans, positional parameters, return
// texts and calls between them, exported variables and sourced files.

#include "analysis/AnalysisRecords.h"
#include "analysis/FactsOnly.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "relations/Relations.h"
#include "relations/ShellNoiseBlanker.h"
#include "syntax/SignatureParts.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <utility>

namespace {

struct ShellFunction {
    QString name;
    QVariantMap symbol;
    int bodyStart = 0; // just after the opening brace
    int bodyEnd = 0;   // the closing brace, the cut point or the text length
};

constexpr int kMaxSnippetLines = 10;

// Raw lines first to last (0-based), at most ten, then "..." when longer.
QString shellSnippet(const QStringList& lines, int first, int last)
{
    QStringList taken;
    for (int k = first; k <= last && k < lines.size() && taken.size() < kMaxSnippetLines; ++k)
        taken.append(lines.at(k));
    if (last - first > kMaxSnippetLines - 1)
        taken.append(QStringLiteral("..."));
    return taken.join(QLatin1Char('\n'));
}

QVariantList shellParameters(const QString& body)
{
    static const QRegularExpression singleQuoted(QStringLiteral(R"('[^'\n]*')"));
    static const QRegularExpression localParam(QStringLiteral(
        R"(\b(?:local|declare|typeset|readonly)\s+(?:-\w+\s+)*([A-Za-z_]\w*)=["']?\$\{?([1-9])\b)"));
    static const QRegularExpression positional(QStringLiteral(R"(\$\{?([1-9])\b)"));

    const QString text = QString(body).replace(singleQuoted, QStringLiteral("''"));
    QMap<int, QString> declared;
    auto locals = localParam.globalMatch(text);
    while (locals.hasNext()) {
        const QRegularExpressionMatch match = locals.next();
        declared.insert(match.captured(2).toInt(), match.captured(1));
    }
    int count = 0;
    auto uses = positional.globalMatch(text);
    while (uses.hasNext())
        count = qMax(count, uses.next().captured(1).toInt());

    QVariantList parameters;
    for (int k = 1; k <= count; ++k) {
        const QString dollar = QStringLiteral("$%1").arg(k);
        parameters.append(declared.contains(k) ? makeSignatureParameter(declared.value(k), dollar)
                                               : makeSignatureParameter(dollar, QString()));
    }
    if (text.contains(QLatin1String("$@")) || text.contains(QLatin1String("${@"))
        || text.contains(QLatin1String("$*")))
        parameters.append(
            makeSignatureParameter(QStringLiteral("$@"), QStringLiteral("remaining arguments")));
    return parameters;
}

QVector<ShellFunction> shellFunctions(const QString& text, const QString& blanked,
                                      const TextLines& lineTable, const QStringList& lines)
{
    // "\s*(?:\n\s*)?\{" of the header is the same language as "\s*+\{"; the
    // possessive form cannot backtrack over long blank runs.
    static const QRegularExpression functionPattern(
        QStringLiteral(
            R"(^[ \t]*(?:function\s+([A-Za-z_][\w:.-]*)\s*(?:\(\s*\))?|([A-Za-z_][\w:.-]*)\s*\(\s*\))\s*+\{)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression columnZeroHeader(
        QStringLiteral(
            R"(^(?:function\s+[A-Za-z_][\w:.-]*\s*(?:\(\s*\))?|[A-Za-z_][\w:.-]*\s*\(\s*\))\s*+\{)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression printsOutput(QStringLiteral(R"(\b(?:echo|printf|cat)\b)"));

    // Column-0 headers of the raw text, found once: a function's body is cut
    // at the first one after its own header.
    QVector<int> cuts;
    auto headers = columnZeroHeader.globalMatch(text);
    while (headers.hasNext())
        cuts.append(headers.next().capturedStart());

    QVector<ShellFunction> functions;
    const int length = text.size();
    int limit = 0;
    auto it = functionPattern.globalMatch(blanked);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() < limit)
            continue;
        const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        const int open = match.capturedEnd() - 1;

        const auto cut = std::lower_bound(cuts.cbegin(), cuts.cend(), match.capturedEnd());
        const int walkEnd = cut == cuts.cend() ? length : *cut;
        int close = cut == cuts.cend() ? length : *cut - 1;
        int depth = 0;
        for (int i = open; i < walkEnd; ++i) {
            const QChar c = blanked.at(i);
            if (c == QLatin1Char('{')) {
                ++depth;
            } else if (c == QLatin1Char('}') && --depth == 0) {
                close = i;
                break;
            }
        }
        limit = close;

        const int first = lineTable.lineOfOffset(match.capturedStart()) - 1;
        const int last = lineTable.lineOfOffset(qMax(match.capturedStart(), close)) - 1;
        QVariantMap symbol =
            SymbolParser::makeSymbol(QStringLiteral("function"), name, first + 1, QString(),
                                     QVariantList(), shellSnippet(lines, first, last));
        symbol.insert(QStringLiteral("endLine"), last + 1);
        symbol.insert(QStringLiteral("parameters"), shellParameters(text.mid(open, close - open)));
        QString returns = QStringLiteral("exit status");
        if (printsOutput.match(QStringRef(&blanked, open, qMax(0, close - open))).hasMatch())
            returns += QStringLiteral(" + stdout");
        QVariantMap returnInfo;
        returnInfo.insert(QStringLiteral("text"), returns);
        symbol.insert(QStringLiteral("returns"), QVariantList{returnInfo});
        symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("parser"));
        functions.append({name, symbol, match.capturedEnd(), close});
    }
    return functions;
}

// The command words of one function body, first to last: a word at the start
// of a line or of the body, or after a separator (";", "&", "|", "(", "{", "`",
// "$(", "&&", "||" or the words then, do, else), past blanks and one optional
// "command", "exec" or "time". Each search goes on after the word it found, so
// a word read as a command (also "then" after ";") hides what it introduces.
// Read in one pass over the body, with the leftmost-first choices of a regular
// expression search; blanks are ASCII, as are letters, digits and word parts.
class ShellCommandWords {
public:
    ShellCommandWords(const QString& text, int start, int end)
        : m_text(text.constData()), m_start(start), m_end(end), m_next(start),
          m_valid(QStringView(text).mid(start, end - start).isValidUtf16())
    {}

    // The next command word, or an empty view after the last one.
    QStringView next()
    {
        // A regular expression search finds nothing in a body with a lone
        // surrogate half.
        if (!m_valid)
            return {};
        for (int p = m_next; p < m_end; ++p) {
            const int word = commandWordAt(p);
            if (word < 0)
                continue;
            const int wordEnd = nameEnd(word);
            m_next = wordEnd;
            return QStringView(m_text + word, wordEnd - word);
        }
        m_next = m_end;
        return {};
    }

private:
    static bool isBlank(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool isNameStart(char16_t c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool isWordChar(char16_t c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

    char16_t at(int i) const { return m_text[i].unicode(); }

    bool startsWith(int p, QLatin1String word) const
    {
        return word.size() <= m_end - p
               && QStringView(m_text + p, word.size()) == QLatin1String(word);
    }

    // The word alone at `p`: no word character on either side.
    bool wordAt(int p, QLatin1String word) const
    {
        return (p == m_start || !isWordChar(at(p - 1))) && startsWith(p, word)
               && (p + word.size() == m_end || !isWordChar(at(p + word.size())));
    }

    // Past the blanks from `q`. The last run read is kept: the searches from
    // neighbouring offsets land in the same run and read it once.
    int skipBlanks(int q)
    {
        if (q >= m_runFrom && q < m_runTo)
            return m_runTo;
        int r = q;
        while (r < m_end && isBlank(at(r)))
            ++r;
        m_runFrom = q;
        m_runTo = r;
        return r;
    }

    int nameEnd(int word) const
    {
        int i = word + 1;
        while (i < m_end) {
            const char16_t c = at(i);
            if (!isWordChar(c) && c != ':' && c != '.' && c != '-')
                break;
            ++i;
        }
        return i;
    }

    // Where the command word after an introducer ending at `q` starts, or -1.
    int wordAfter(int q)
    {
        const int s = skipBlanks(q);
        if (s >= m_end || !isNameStart(at(s)))
            return -1;
        for (const QLatin1String prefix :
             {QLatin1String("command"), QLatin1String("exec"), QLatin1String("time")}) {
            const int afterPrefix = s + prefix.size();
            if (startsWith(s, prefix) && afterPrefix < m_end && isBlank(at(afterPrefix))) {
                const int t = skipBlanks(afterPrefix);
                if (t < m_end && isNameStart(at(t)))
                    return t;
                break;
            }
        }
        return s;
    }

    // The command word of a search starting at `p`, or -1: each introducer
    // that stands at `p` is tried in turn.
    int commandWordAt(int p)
    {
        int word = -1;
        if (p == m_start || at(p - 1) == '\n')
            word = wordAfter(p);
        if (word >= 0)
            return word;
        switch (at(p)) {
        case ';':
        case '(':
        case '{':
        case '`': return wordAfter(p + 1);
        case '&':
        case '|':
            word = wordAfter(p + 1);
            if (word < 0 && p + 1 < m_end && at(p + 1) == at(p))
                word = wordAfter(p + 2);
            return word;
        case '$': return p + 1 < m_end && at(p + 1) == '(' ? wordAfter(p + 2) : -1;
        case 't': return wordAt(p, QLatin1String("then")) ? wordAfter(p + 4) : -1;
        case 'd': return wordAt(p, QLatin1String("do")) ? wordAfter(p + 2) : -1;
        case 'e': return wordAt(p, QLatin1String("else")) ? wordAfter(p + 4) : -1;
        default: return -1;
        }
    }

    const QChar* m_text;
    int m_start;
    int m_end;
    int m_next;
    bool m_valid;
    int m_runFrom = -1;
    int m_runTo = -1;
};

void linkShellCalls(const QVector<ShellFunction>& functions, const QString& blanked,
                    RelationHash& calls, RelationHash& calledBy)
{
    QHash<QStringView, int> byName;
    for (int i = 0; i < functions.size(); ++i)
        byName.insert(functions.at(i).name, i);
    // A function's record under its callers, and its record under the
    // functions it calls, are the same every time: each is made once, on
    // first use, and shared by every list that holds it.
    QVector<QVariantMap> callsRecords(functions.size());
    QVector<QVariantMap> calledByRecords(functions.size());
    const auto recordOf = [&functions](QVector<QVariantMap>& records, int index,
                                       const QString& label) -> const QVariantMap& {
        QVariantMap& record = records[index];
        if (record.isEmpty())
            record = relationFromSymbol(functions.at(index).symbol, label);
        return record;
    };
    const QString callsLabel = QStringLiteral("calls");
    const QString calledByLabel = QStringLiteral("called by");
    // A second call to the same function from the same body would claim the
    // same entries again and be turned away: it is skipped.
    QVector<int> lastCaller(functions.size(), -1);
    for (int i = 0; i < functions.size(); ++i) {
        const ShellFunction& caller = functions.at(i);
        const QString callerKey = symbolKey(caller.symbol);
        ShellCommandWords words(blanked, caller.bodyStart, qMax(caller.bodyStart, caller.bodyEnd));
        for (QStringView word = words.next(); !word.isEmpty(); word = words.next()) {
            const int j = byName.value(word, -1);
            if (j < 0 || j == i || lastCaller.at(j) == i)
                continue;
            lastCaller[j] = i;
            const QVariantMap& target = functions.at(j).symbol;
            appendUniqueRelation(calls, callerKey, recordOf(callsRecords, j, callsLabel),
                                 callsLabel);
            appendUniqueRelation(calledBy, symbolKey(target),
                                 recordOf(calledByRecords, i, calledByLabel), calledByLabel);
        }
    }
}

// True when the offset lies strictly inside a function body. Bodies do not
// overlap and stand in text order.
bool insideShellBody(const QVector<ShellFunction>& functions, int offset)
{
    auto it =
        std::upper_bound(functions.cbegin(), functions.cend(), offset,
                         [](int value, const ShellFunction& f) { return value < f.bodyStart; });
    if (it == functions.cbegin())
        return false;
    --it;
    return it->bodyStart < offset && offset < it->bodyEnd;
}

QVariantList exportedVariables(const QVector<ShellFunction>& functions, const QString& blanked,
                               const TextLines& lineTable, const QStringList& lines)
{
    static const QRegularExpression exported(
        QStringLiteral(R"(^(?:export|readonly|declare\s+-[xr]+)\s+([A-Za-z_]\w*)=)"),
        QRegularExpression::MultilineOption);
    QVariantList variables;
    auto it = exported.globalMatch(blanked);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (insideShellBody(functions, match.capturedStart()))
            continue;
        const int index = lineTable.lineOfOffset(match.capturedStart()) - 1;
        variables.append(SymbolParser::makeSymbol(QStringLiteral("variable"), match.captured(1),
                                                  index + 1, QStringLiteral("exported"),
                                                  QVariantList(), lines.value(index)));
    }
    return variables;
}

QVariantList shellSources(const QString& path, const QString& text, const TextLines& lineTable,
                          const QStringList& lines)
{
    static const QRegularExpression sourcePattern(
        QStringLiteral(R"(^[ \t]*(?:source|\.)[ \t]+([^;&|#\n]+))"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression substitution(
        QStringLiteral(R"(\$\((?:[^()]|\([^()]*\))*\)|\$\{[^}]*\}|\$[A-Za-z_]\w*)"));

    const QDir folder = QFileInfo(path).absoluteDir();
    QSet<QString> recorded;
    QVariantList dependencies;
    auto it = sourcePattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString raw = match.captured(1).trimmed();
        if (raw.startsWith(QLatin1Char('-')))
            continue;
        QString target = QString(raw)
                             .remove(substitution)
                             .remove(QLatin1Char('"'))
                             .remove(QLatin1Char('\''))
                             .trimmed();
        const bool expands = raw.contains(QLatin1Char('$'));
        // A path that began with a variable is taken relative to the script.
        while (expands && target.startsWith(QLatin1Char('/')))
            target.remove(0, 1);
        if (target.isEmpty() || recorded.contains(target))
            continue;
        recorded.insert(target);

        const int index = lineTable.lineOfOffset(match.capturedStart()) - 1;
        const QString resolved = target.startsWith(QLatin1Char('/'))
                                     ? target
                                     : QDir::cleanPath(folder.absoluteFilePath(target));
        const bool found = QFileInfo::exists(resolved);
        QVariantMap item =
            makeSourceContextItem(path, QStringLiteral("shell"), index + 1,
                                  lines.value(index).trimmed(), QStringLiteral("source dependency"),
                                  QStringLiteral("line_excerpt"), QStringLiteral("none"));
        item.insert(QStringLiteral("target"), raw);
        item.insert(QStringLiteral("type"), QStringLiteral("source"));
        item.insert(QStringLiteral("label"), QFileInfo(target).fileName());
        item.insert(QStringLiteral("path"), found ? resolved : QString());
        item.insert(QStringLiteral("exists"), found || expands);
        dependencies.append(item);
    }
    return dependencies;
}

} // namespace

QVariantMap SymbolParser::parseShell(const QString& path, const QString& text) const
{
    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("shell"));
    ShellNoiseBlanker blanker(text);
    blanker.scanCode(0, QChar());
    const QString& blanked = blanker.text;
    const TextLines lineTable(text);
    const QStringList lines = text.split(QLatin1Char('\n'));

    QVector<ShellFunction> functions = shellFunctions(text, blanked, lineTable, lines);
    const int functionCount = functions.size();
    QVariantList symbols;
    {
        RelationHash calls;
        RelationHash calledBy;
        // No fact reads the calls between a script's functions: an index
        // helper leaves them out.
        if (!analysingForFactsOnly())
            linkShellCalls(functions, blanked, calls, calledBy);
        const QVariantList variables = exportedVariables(functions, blanked, lineTable, lines);
        // Moved out, so that the list alone holds each symbol and the
        // relations are written into it in place.
        symbols.reserve(functionCount + variables.size());
        for (ShellFunction& function : functions)
            symbols.append(std::exchange(function.symbol, QVariantMap()));
        functions.clear();
        symbols += variables;
        if (!calls.isEmpty() || !calledBy.isEmpty())
            symbols = applyRelationsToSymbols(std::move(symbols), calls, calledBy);
    }
    std::stable_sort(symbols.begin(), symbols.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(QStringLiteral("line")).toInt()
               < b.toMap().value(QStringLiteral("line")).toInt();
    });

    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"), shellSources(path, text, lineTable, lines));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"), QStringLiteral("%1 functions").arg(functionCount));
    return result;
}
