/*
 * Lists the settings of a PHP configuration file, taken from a returned array or, when there is
 * none, from subscript assignments. ConfigReader scans a copy whose comments are blanked without
 * changing its length, so an offset found there is valid in the original text too. The scan also
 * gathers the ranges of secret values. Snippets are cut only afterwards, because one line can hold
 * several settings and a secret found late may lie in the snippet of an earlier one.
 */
#include "links/PhpEnrichmentSteps.h"

#include "analysis/SecretSettingKeys.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"

#include <QPair>
#include <QRegularExpression>
#include <QVector>

namespace {

constexpr int kMaxSettingsPerLevel = kMaxPhpSettingsPerLevel;
constexpr int kMaxAssignedSettings = kMaxPhpAssignedSettings;
// The outermost array has depth 0 and arrays are opened from depths 0 and 1, so three levels are
// listed; an array found in the third is shown without members.
constexpr int kMaxConfigDepth = 2;

// The index after the string that opens at `i`; a backslash escapes.
int skipPhpString(const QString& text, int i)
{
    const QChar quote = text.at(i);
    for (int j = i + 1; j < text.size(); ++j) {
        // Stepping over the escaped character keeps the inner quote of 'it\'s' from ending the
        // string. An unclosed string runs to the end of the text.
        if (text.at(j) == QLatin1Char('\\'))
            ++j;
        else if (text.at(j) == quote)
            return j + 1;
    }
    return text.size();
}

// Settings of one configuration text, with the ranges whose values are
// secrets; snippets are set once those ranges are blanked.
class ConfigReader {
public:
    explicit ConfigReader(const PhpEnrichmentRun& run)
        : m_run(run), m_copy(blankPhpComments(run.text))
    {}

    // Must run before cut() is asked, since the scan is what sets that flag.
    QVariantList read()
    {
        // Group 1 is the parenthesis of array( and group 2 the short bracket; the one that took no
        // part has a start of -1. The possessive quantifiers keep a failed match from
        // backtracking.
        static const QRegularExpression returnArray(
            QStringLiteral("^[ \\t]*+return\\s++(?:array\\s*+(\\()|(\\[))"),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = returnArray.match(m_copy);
        QVariantList settings;
        if (match.hasMatch()) {
            const int open =
                match.capturedStart(1) >= 0 ? match.capturedStart(1) : match.capturedStart(2);
            settings = parseConfigArray(open, 0, m_copy.size());
        } else {
            settings = assignedSettings();
        }
        return withSnippets(settings);
    }

    bool cut() const { return m_cut; }

private:
    // The keyed entries of the array whose bracket is at `open`; the scan
    // stays before `limit`, the end of the entry that holds the array.
    QVariantList parseConfigArray(int open, int depth, int limit)
    {
        QVariantList settings;
        // Reached when the caller found no bracket within the entry and passes the entry's end as
        // the opening position.
        if (open >= limit)
            return settings;
        const QChar closer =
            m_copy.at(open) == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char(')');
        // Counts open brackets of both kinds, and only commas at level 1 separate entries. In ['a'
        // => f(1, 2), 'b' => 3] the comma between 1 and 2 is at level 2, so the array splits into
        // two entries.
        int level = 0;
        int entryStart = open + 1;
        int i = open;
        while (i < limit) {
            const QChar c = m_copy.at(i);
            // Strings are jumped over whole, so brackets and commas inside a quoted value do not
            // count.
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                i = skipPhpString(m_copy, i);
                continue;
            }
            if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
                ++level;
            } else if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
                --level;
                // The last entry has no comma after it and is handed over here. After a trailing
                // comma that remainder has no key and adds no setting.
                if (level == 0 && c == closer) {
                    addEntry(settings, entryStart, i, depth);
                    break;
                }
            } else if (c == QLatin1Char(',') && level == 1) {
                addEntry(settings, entryStart, i, depth);
                entryStart = i + 1;
            }
            ++i;
        }
        return settings;
    }

    void addEntry(QVariantList& settings, int start, int end, int depth)
    {
        static const QRegularExpression keyPattern(
            QStringLiteral("^\\s*+(['\"])([^'\"]++)\\1\\s*+=>\\s*+"));
        static const QRegularExpression nestedArray(QStringLiteral("^(?:array\\s*+\\(|\\[)"));
        if (settings.size() >= kMaxSettingsPerLevel) {
            m_cut = true;
            return;
        }
        const QString entry = m_copy.mid(start, end - start);
        const QRegularExpressionMatch key = keyPattern.match(entry);
        // List items and entries whose key is a constant or a number have no quoted key and are
        // passed over.
        if (!key.hasMatch())
            return;
        const QString name = key.captured(2);
        // The match offsets are relative to the entry, so `start` is added. Using the key's own
        // position gives the key's line even when line feeds precede it.
        const int line = m_run.lines.lineOfOffset(start + key.capturedStart(2));
        const QString value = entry.mid(key.capturedEnd()).trimmed();
        QString detail = value.simplified().left(60);
        QVariantList members;
        // Tested before the array case, so an array under a secret name is hidden as a whole and
        // its members are not listed.
        if (namesSecretSetting(name)) {
            detail = QStringLiteral("(value hidden)");
            m_secretRanges.append({start + key.capturedEnd(), end});
        } else if (nestedArray.match(value).hasMatch()) {
            detail = QStringLiteral("array");
            if (depth < kMaxConfigDepth) {
                const int valueStart = start + key.capturedEnd();
                // Moves past the word array, if present, to the bracket itself; the entry's end
                // then bounds the nested scan.
                int bracket = valueStart;
                while (bracket < end && m_copy.at(bracket) != QLatin1Char('[')
                       && m_copy.at(bracket) != QLatin1Char('('))
                    ++bracket;
                members = parseConfigArray(bracket, depth + 1, end);
            }
        }
        // The snippet stays empty here and is filled in by withSnippets.
        settings.append(SymbolParser::makeSymbol(QStringLiteral("setting"), name, line, detail,
                                                 members, QString()));
    }

    // $config['db']['host'] = 'x'; each variable's first keys, once.
    QVariantList assignedSettings()
    {
        // Group 2 takes the whole chain of quoted subscripts, which the second pattern then splits
        // into single keys.
        static const QRegularExpression assignment(
            QStringLiteral("^\\$(\\w++)((?:\\[\\s*+['\"][^'\"]++['\"]\\s*+\\])++)\\s*+="),
            QRegularExpression::MultilineOption);
        static const QRegularExpression subscript(
            QStringLiteral("\\[\\s*+['\"]([^'\"]++)['\"]\\s*+\\]"));
        QVariantList settings;
        QSet<QString> seen;
        QRegularExpressionMatchIterator matches = assignment.globalMatch(m_copy);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            bool secret = false;
            QString firstKey;
            QRegularExpressionMatchIterator keys = subscript.globalMatch(match.captured(2));
            while (keys.hasNext()) {
                const QString key = keys.next().captured(1);
                if (firstKey.isNull())
                    firstKey = key;
                // One secret name anywhere in the chain is enough, although the setting is listed
                // under the first key alone.
                secret = secret || namesSecretSetting(key);
            }
            // The range is recorded before the duplicate check: a second assignment below
            // $config['db'] adds no setting, but its value must still be blanked.
            if (secret) {
                int lineEnd = m_copy.indexOf(QLatin1Char('\n'), match.capturedEnd());
                m_secretRanges.append({match.capturedEnd(), lineEnd < 0 ? m_copy.size() : lineEnd});
            }
            // $config['db']['host'] and $config['db']['port'] share the pair config|db and give
            // one setting, while $other['db'] gives another. A variable name cannot contain the
            // separator.
            const QString pair = match.captured(1) + QLatin1Char('|') + firstKey;
            if (firstKey.isEmpty() || seen.contains(pair))
                continue;
            // Comes after the duplicate check, so a repeated pair in a full list does not count as
            // left out.
            if (settings.size() >= kMaxAssignedSettings) {
                m_cut = true;
                break;
            }
            seen.insert(pair);
            settings.append(SymbolParser::makeSymbol(
                QStringLiteral("setting"), firstKey,
                m_run.lines.lineOfOffset(match.capturedStart()),
                QStringLiteral("$") + match.captured(1), QVariantList(), QString()));
        }
        return settings;
    }

    // Snippets from the text with every secret value blanked, length kept.
    QVariantList withSnippets(const QVariantList& settings) const
    {
        // Without secrets the run's own line table serves, which saves building a second one.
        if (m_secretRanges.isEmpty())
            return withSnippets(settings, m_run.lines);
        QString shown = m_run.text;
        for (const QPair<int, int>& range : m_secretRanges)
            for (int i = range.first; i < range.second && i < shown.size(); ++i)
                if (shown.at(i) != QLatin1Char('\n'))
                    shown[i] = QLatin1Char(' ');
        return withSnippets(settings, TextLines(shown));
    }

    // Settings nest three levels at most, so this recursion is shallow.
    static QVariantList withSnippets(const QVariantList& settings, const TextLines& lines)
    {
        QVariantList out;
        for (const QVariant& entry : settings) {
            QVariantMap setting = entry.toMap();
            setting.insert(QStringLiteral("snippet"),
                           lines.snippet(setting.value(QStringLiteral("line")).toInt(), 0));
            setting.insert(QStringLiteral("members"),
                           withSnippets(setting.value(QStringLiteral("members")).toList(), lines));
            out.append(setting);
        }
        return out;
    }

    const PhpEnrichmentRun& m_run;
    const QString m_copy;
    QVector<QPair<int, int>> m_secretRanges;
    // Set when a list stopped at its limit with settings left out.
    bool m_cut = false;
};

} // namespace

QString blankPhpComments(const QString& text, bool alsoStrings)
{
    QString copy = text;
    const int size = text.size();
    int i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < size ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = skipPhpString(text, i);
            if (alsoStrings)
                blankRange(copy, i + 1, end - 1);
            i = end;
        } else if (c == QLatin1Char('#') || (c == QLatin1Char('/') && next == QLatin1Char('/'))) {
            while (i < size && text.at(i) != QLatin1Char('\n'))
                copy[i++] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int close = text.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment extends to the end of the text.
            const int end = close < 0 ? size : close + 2;
            for (; i < end; ++i)
                if (text.at(i) != QLatin1Char('\n'))
                    copy[i] = QLatin1Char(' ');
        } else {
            ++i;
        }
    }
    return copy;
}

QVariantList phpConfigSymbols(const PhpEnrichmentRun& run, bool* cut)
{
    ConfigReader reader(run);
    const QVariantList settings = reader.read();
    if (cut)
        *cut = reader.cut();
    return settings;
}
