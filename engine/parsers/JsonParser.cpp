// JSON files: an outline chosen by the file's name (npm and Composer
// manifests, TypeScript configurations, application settings, OpenAPI
// documents) or a generic outline of the keys. Qt's reader parses the
// document; comments and trailing commas are blanked first.

#include "parsers/JsonParser.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Applied by keySymbols to each object separately, not to the whole document. keysLeftOut compares
// with the same limit to decide whether the result needs a notice, so both must keep using this
// constant.
constexpr int kMaxKeysPerObject = 80;
constexpr int kMaxKeyDepth = 2; // top-level keys, their children and grandchildren
// The deepest nesting of objects and arrays that maskSettingsSecrets follows; it bounds that
// function's explicit stack.
constexpr int kMaxWalkDepth = 512;

using DetailFormatter = std::function<QString(const QString&, const QJsonValue&)>;

// Narrower than QChar::isSpace, which also accepts Unicode spaces such as the no-break space. Only
// these six characters may stand between a key and its colon in the index.
bool isRegexSpace(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f';
}

// Every place `"K"\s*:` matches, for every quote-free K, collected in one pass:
// each double quote pairs with the next one, and the pair counts when a colon
// follows after white space. A key that is not in the text then costs one
// lookup instead of a scan of the rest of the text.
class JsonKeyIndex {
public:
    explicit JsonKeyIndex(const QString& text) : m_lines(text)
    {
        const int length = text.size();
        int quote = text.indexOf(QLatin1Char('"'));
        while (quote >= 0) {
            const int next = text.indexOf(QLatin1Char('"'), quote + 1);
            if (next < 0)
                break;
            int after = next + 1;
            while (after < length && isRegexSpace(text.at(after)))
                ++after;
            if (after < length && text.at(after) == QLatin1Char(':'))
                m_positions[text.mid(quote + 1, next - quote - 1)].push_back(quote);
            // The closing quote is tried as the next opening quote, so every neighbouring pair is
            // looked at. In `"a":"b"` the pairs enclose a, the colon and b, and only the first has
            // a colon behind it. Positions are therefore appended in ascending order, which the
            // binary search in position() requires.
            quote = next;
        }
    }

    // Position of the first `"key"\s*:` at or after `start`, or `start`.
    // A key holding a double quote would need a quote the JSON text escapes,
    // so it is taken as not found.
    int position(const QString& key, int start) const
    {
        const auto found = m_positions.constFind(key);
        if (found == m_positions.constEnd())
            return start;
        const std::vector<int>& list = found.value();
        // With a key at 10 and 50, a start of 20 gives 50, while a start of 60 gives 60 back. A
        // caller thus gets a usable offset even when the key is not found, and a child falls back
        // to the place of its parent.
        const auto it = std::lower_bound(list.begin(), list.end(), start);
        return it == list.end() ? start : *it;
    }

    int line(int position) const { return m_lines.lineOfOffset(std::max(0, position)); }

private:
    TextLines m_lines;
    QHash<QString, std::vector<int>> m_positions;
};

// What stays the same through one recursive walk. The two references must outlive it. Lines are
// computed from the index and then looked up in snippetLines, so both texts must have the same
// line numbering, even where the second is a masked copy. An empty formatter means jsonValueShape
// describes the values.
struct KeyWalk {
    const JsonKeyIndex& index;
    const TextLines& snippetLines;
    DetailFormatter formatter;
};

// Qt's objects carry no source positions, so each key is searched for in the text from `start`,
// the position of the parent key. In `{"a":{"name":1},"b":{"name":2}}` the second `name` is
// searched for from `b` on and does not land on the first.
QVariantList keySymbols(const KeyWalk& walk, const QJsonObject& object, int start, int depth)
{
    QVariantList symbols;
    int visited = 0;
    // QJsonObject iterates in key order, not in text order, so an object with more than 80 keys
    // keeps the first 80 by name. The sort by line below only arranges those.
    for (auto it = object.constBegin(); it != object.constEnd() && visited < kMaxKeysPerObject;
         ++it, ++visited) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        const int position = walk.index.position(key, start);
        const int line = walk.index.line(position);
        QVariantList members;
        // The root is walked at depth 0 and an object two levels down at depth 2, where the
        // descent ends: `a`, `a.b` and `a.b.c` are listed, `a.b.c.d` is not.
        if (depth < kMaxKeyDepth && value.isObject())
            members = keySymbols(walk, value.toObject(), position, depth + 1);
        const QString detail = walk.formatter ? walk.formatter(key, value) : jsonValueShape(value);
        symbols << SymbolParser::makeSymbol(QStringLiteral("key"), key, line, detail, members,
                                            walk.snippetLines.snippet(line, 1));
    }
    // Brings the keys back into the order of the file. The sort is stable, so keys sharing a line,
    // as in a minified document, stay in key order.
    std::stable_sort(symbols.begin(), symbols.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(QStringLiteral("line")).toInt()
               < b.toMap().value(QStringLiteral("line")).toInt();
    });
    return symbols;
}

// True when an object that keySymbols lists holds more keys than it lists.
bool keysLeftOut(const QJsonObject& object, int depth)
{
    // Tested before the depth, because an object at the last level still has its own keys listed.
    // 80 keys are complete, 81 are not. Keys that are missing only because they lie deeper than
    // the walk goes do not count as left out.
    if (object.size() > kMaxKeysPerObject)
        return true;
    if (depth >= kMaxKeyDepth)
        return false;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.value().isObject() && keysLeftOut(it.value().toObject(), depth + 1))
            return true;
    }
    return false;
}

// Says so in the result when keySymbols left keys of `root` out.
void noteKeysLeftOut(QVariantMap& result, const QJsonObject& root)
{
    if (keysLeftOut(root, 0))
        appendListCutNotice(result, QStringLiteral("keys of each object"), kMaxKeysPerObject);
}

QVariantMap scriptSymbol(const QString& name, int line, const QString& detail)
{
    return SymbolParser::makeSymbol(QStringLiteral("script"), name, line, detail, QVariantList(),
                                    QString());
}

// ---- application settings: secret values read "(value hidden)" in snippets

bool isHiddenDetail(const QString& detail)
{
    return detail == QLatin1String("(value hidden)")
           || detail == QLatin1String("connection string");
}

// Reads one JSON string starting at its opening quote; `end` is set past the
// closing quote. Escapes are decoded so keys compare with the reader's keys.
QString readJsonString(const QString& text, int start, int& end)
{
    QString out;
    const int length = text.size();
    int i = start + 1;
    while (i < length && text.at(i) != QLatin1Char('"')) {
        const QChar c = text.at(i);
        // Ordinary characters are copied, and so is a backslash that ends the text, because
        // nothing follows it to decode.
        if (c != QLatin1Char('\\') || i + 1 >= length) {
            out += c;
            ++i;
            continue;
        }
        const QChar e = text.at(i + 1);
        i += 2;
        switch (e.unicode()) {
        case 'b': out += QLatin1Char('\b'); break;
        case 'f': out += QLatin1Char('\f'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'u': {
            bool ok = false;
            const ushort unit = text.mid(i, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(unit);
                i += 4;
            }
            break;
        }
        // Covers the escaped quote, backslash and slash, which stand for themselves.
        default: out += e; break;
        }
    }
    // For an unclosed string `i` is already at the end of the text, and the minimum keeps `end`
    // from pointing past it.
    end = std::min(length, i + 1);
    return out;
}

// A copy of `text` in which every scalar value that the settings formatter
// would describe as hidden reads "(value hidden)". The walk runs over the
// cleaned text (same offsets, comments blanked); a value inside an array is
// judged by the key that holds the array. Line feeds of a replaced value are
// kept so every line stays where it was.
QString maskSettingsSecrets(const QString& text, const QString& cleaned)
{
    struct Frame {
        bool isObject;
        QString key; // the key that holds this container
    };
    std::vector<Frame> stack;
    // The latest key read in an object. It stays valid until the next key replaces it, so it names
    // both a scalar value and a container that follows the colon.
    QString pendingKey;
    // Tells a key from a string value, which look alike: set after an opening brace and after a
    // comma inside an object, cleared once the key has been read.
    bool expectKey = false;
    // Half-open offset ranges of the values to replace. The walk only moves forward, so they are
    // ascending and do not overlap, and the copy at the end can run in one pass.
    std::vector<std::pair<int, int>> spans;

    const int length = cleaned.size();
    int i = 0;
    while (i < length) {
        const QChar c = cleaned.at(i);
        if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            if (stack.size() >= size_t(kMaxWalkDepth))
                break;
            // A container in an object is held by the key just read, one in an array inherits the
            // key of that array, and the outermost has none. In `"ApiKeys": ["a", ["b"]]` both
            // strings are therefore judged by `ApiKeys`.
            const QString holder = !stack.empty() && stack.back().isObject ? pendingKey
                                   : stack.empty()                         ? QString()
                                                                           : stack.back().key;
            stack.push_back({c == QLatin1Char('{'), holder});
            expectKey = c == QLatin1Char('{');
            ++i;
            continue;
        }
        if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (!stack.empty())
                stack.pop_back();
            expectKey = false;
            ++i;
            continue;
        }
        if (c == QLatin1Char(',')) {
            expectKey = !stack.empty() && stack.back().isObject;
            ++i;
            continue;
        }
        if (c == QLatin1Char(':') || c.isSpace()) {
            ++i;
            continue;
        }
        // A scalar: a string, or a run of number / literal characters.
        int end = i + 1;
        QJsonValue value;
        if (c == QLatin1Char('"')) {
            const QString decoded = readJsonString(cleaned, i, end);
            if (expectKey) {
                pendingKey = decoded;
                expectKey = false;
                i = end;
                continue;
            }
            value = decoded;
        } else {
            while (end < length) {
                const QChar d = cleaned.at(end);
                if (d.isSpace() || d == QLatin1Char(',') || d == QLatin1Char('}')
                    || d == QLatin1Char(']') || d == QLatin1Char(':'))
                    break;
                ++end;
            }
            // A null value cannot meet the connection string rule, which needs a string, so the
            // key alone decides. `"token": 12345` is masked although it is a number.
            value = QJsonValue(QJsonValue::Null); // numbers and literals: only the name rule
        }
        const QString key = stack.empty()           ? QString()
                            : stack.back().isObject ? pendingKey
                                                    : stack.back().key;
        // Asking the formatter itself keeps the snippets in step with the details: a value
        // described as hidden is hidden in the text as well. A scalar outside any container has no
        // key and is left alone.
        if (!stack.empty() && isHiddenDetail(appSettingsValueDetail(key, value)))
            spans.emplace_back(i, end);
        i = end;
    }

    // The pieces between the spans come from `text`, not from the cleaned copy, so comments still
    // show in the snippets. The offsets fit both because cleanJsonc replaces characters one for
    // one.
    QString masked;
    masked.reserve(text.size());
    int copied = 0;
    for (const auto& span : spans) {
        masked += text.midRef(copied, span.first - copied);
        masked += QLatin1String("\"(value hidden)\"");
        masked +=
            QString(text.midRef(span.first, span.second - span.first).count(QLatin1Char('\n')),
                    QLatin1Char('\n'));
        copied = span.second;
    }
    masked += text.midRef(copied);
    return masked;
}

QVariantMap jsonDependency(const QString& path, const TextLines& lines, const QString& name,
                           const QString& kind, int line, const QString& resolved)
{
    // The same name serves as the label and as the target of the record. An empty `resolved`
    // passes true as the last argument, as for Composer packages, which are not looked up as
    // files; a resolved path must exist on disk.
    const QVariantMap context =
        makeSourceContextItem(path, QStringLiteral("json"), line, lines.snippet(line, 0),
                              QStringLiteral("%1 dependency").arg(kind),
                              QStringLiteral("line_excerpt"), QStringLiteral("none"));
    return makeDependencyItem(context, name, kind, name, resolved,
                              resolved.isEmpty() || QFileInfo::exists(resolved));
}

} // namespace

// Comments and trailing commas turn into spaces and nothing is removed, so the length and the
// offset of every line feed stay the same. Callers rely on this when they use offsets from the
// result in the original text.
QString cleanJsonc(const QString& text)
{
    QString out = text;
    const int length = out.size();
    bool inString = false;
    int i = 0;
    while (i < length) {
        const QChar c = out.at(i);
        if (inString) {
            // Stepping over the escaped character keeps `\"` from ending the string, so `//` or a
            // comma inside a string is never touched. The step may pass the end of the text, which
            // simply ends the loop.
            if (c == QLatin1Char('\\'))
                i += 2;
            else {
                if (c == QLatin1Char('"'))
                    inString = false;
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
            ++i;
        } else if (c == QLatin1Char('/') && i + 1 < length && out.at(i + 1) == QLatin1Char('/')) {
            // Stops before the line feed, so the comment's line still ends where it did.
            while (i < length && out.at(i) != QLatin1Char('\n'))
                out[i++] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < length && out.at(i + 1) == QLatin1Char('*')) {
            const int close = text.indexOf(QLatin1String("*/"), i + 2);
            const int end = close < 0 ? length : close + 2;
            for (; i < end; ++i) {
                if (out.at(i) != QLatin1Char('\n') && out.at(i) != QLatin1Char('\r'))
                    out[i] = QLatin1Char(' ');
            }
        } else if (c == QLatin1Char(',')) {
            // A comma is blanked only if the next character other than white space closes a
            // container: `[1, 2, ]` keeps its first comma and loses its second. Going on at `next`
            // avoids reading the white space twice.
            int next = i + 1;
            while (next < length && out.at(next).isSpace())
                ++next;
            if (next < length
                && (out.at(next) == QLatin1Char('}') || out.at(next) == QLatin1Char(']')))
                out[i] = QLatin1Char(' ');
            i = next;
        } else {
            ++i;
        }
    }
    return out;
}

QString jsonValueShape(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Six significant digits, so 1234567 reads 1.23457e+06.
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', 6);
    case QJsonValue::String: {
        const QString s = value.toString();
        // Up to 40 characters are shown whole; a longer string is cut to its first 40 plus an
        // ellipsis inside the quotes.
        if (s.size() <= 40)
            return QStringLiteral("\"%1\"").arg(s);
        return QStringLiteral("\"%1\u2026\"").arg(s.left(40));
    }
    case QJsonValue::Array: return QStringLiteral("array (%1)").arg(value.toArray().size());
    case QJsonValue::Object: return QStringLiteral("object (%1 keys)").arg(value.toObject().size());
    default: return QString();
    }
}

// Builds the whole index for a single lookup, so a caller with several keys does better to keep
// one JsonKeyIndex. A key that is not found gives the line of offset 0.
int jsonKeyLine(const QString& text, const QString& key)
{
    const JsonKeyIndex index(text);
    return index.line(index.position(key, 0));
}

QString resolveJsonReference(const QString& folder, const QString& reference)
{
    const QDir dir(folder);
    // Tried in this order: the reference as written, with `.json` added, then as a folder holding
    // a `tsconfig.json`. The isFile test makes the last one reachable, since a reference to a
    // folder exists under its own name but is no file.
    for (const QString& candidate : {reference, reference + QStringLiteral(".json"),
                                     reference + QStringLiteral("/tsconfig.json")}) {
        const QFileInfo info(dir.filePath(candidate));
        if (info.exists() && info.isFile())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return QString();
}

QString composerValueDetail(const QString& key, const QJsonValue& value)
{
    if (key == QLatin1String("autoload") || key == QLatin1String("autoload-dev")) {
        QStringList entries;
        const QJsonObject psr4 = value.toObject().value(QLatin1String("psr-4")).toObject();
        for (auto it = psr4.constBegin(); it != psr4.constEnd(); ++it)
            entries << it.key() + QStringLiteral(" \u2192 ")
                           + (it.value().isArray() ? QStringLiteral("\u2026")
                                                   : it.value().toString());
        if (!entries.isEmpty())
            return QStringLiteral("PSR-4: ") + entries.join(QStringLiteral(", "));
    }
    return jsonValueShape(value);
}

QString appSettingsValueDetail(const QString& key, const QJsonValue& value)
{
    // The first three words match in any case, but `Key` needs its capital: `ApiKey` is hidden,
    // `keyboard` and `monkey` are not. These tests come before the look at the value, so they hold
    // for every type of value.
    if (key.contains(QLatin1String("password"), Qt::CaseInsensitive)
        || key.contains(QLatin1String("secret"), Qt::CaseInsensitive)
        || key.contains(QLatin1String("token"), Qt::CaseInsensitive)
        || key.contains(QLatin1String("Key")))
        return QStringLiteral("(value hidden)");
    // Both characters are required, as in `Server=db;Database=shop`; a semicolon or an equals sign
    // alone does not make a connection string.
    if (value.isString() && value.toString().contains(QLatin1Char(';'))
        && value.toString().contains(QLatin1Char('=')))
        return QStringLiteral("connection string");
    return jsonValueShape(value);
}

QVariantMap SymbolParser::parseJson(const QString& path, const QString& text) const
{
    const QString fileName = QFileInfo(path).fileName();
    QVariantMap result = makeResultSkeleton(path, fileName, QStringLiteral("json"));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));

    if (fileName == QLatin1String("package.json")) {
        const QVariantMap package = extractPackageSummary(path, text);
        const QVariantMap scripts = package.value(QStringLiteral("scripts")).toMap();
        QVariantList symbols;
        for (auto it = scripts.constBegin(); it != scripts.constEnd(); ++it)
            symbols << scriptSymbol(it.key(), 1, it.value().toString());
        result.insert(QStringLiteral("packageSummary"), package);
        result.insert(QStringLiteral("symbols"), symbols);
        result.insert(QStringLiteral("summary"),
                      QStringLiteral("%1 scripts, %2 dependencies")
                          .arg(scripts.size())
                          .arg(package.value(QStringLiteral("dependencyCount")).toInt()));
        return result;
    }

    const QString cleaned = cleanJsonc(text);
    // Text that does not parse gives a null document: `root` is empty and isObject false, so the
    // branches that need an object are passed over.
    const QJsonDocument document = QJsonDocument::fromJson(cleaned.toUtf8());
    const QString lowerName = fileName.toLower();
    const JsonKeyIndex index(text);
    const TextLines lines(text);
    const QJsonObject root = document.object();
    const bool isObject = document.isObject();

    if (fileName == QLatin1String("composer.json") && isObject) {
        QVariantList dependencies;
        for (const QString& section : {QStringLiteral("require"), QStringLiteral("require-dev")}) {
            const QJsonObject packages = root.value(section).toObject();
            for (auto it = packages.constBegin(); it != packages.constEnd(); ++it) {
                // The package is searched for from the start of the text, so its line is that of
                // the first key with this name anywhere in the file.
                QVariantMap dependency =
                    jsonDependency(path, lines, it.key(), section,
                                   index.line(index.position(it.key(), 0)), QString());
                dependency.insert(QStringLiteral("detail"), it.value().toString());
                dependencies << dependency;
            }
        }
        QVariantList symbols = keySymbols({index, lines, composerValueDetail}, root, 0, 0);
        noteKeysLeftOut(result, root);
        const QJsonObject scripts = root.value(QLatin1String("scripts")).toObject();
        for (auto it = scripts.constBegin(); it != scripts.constEnd(); ++it) {
            const QString detail =
                it.value().isArray()
                    ? QStringLiteral("%1 commands").arg(it.value().toArray().size())
                    : it.value().toString();
            // Appended after the sorted keys, so the scripts form a group of their own at the end.
            // Within the limits of the walk the same names also appear as `key` members of
            // `scripts`.
            symbols << scriptSymbol(it.key(), index.line(index.position(it.key(), 0)), detail);
        }
        result.insert(QStringLiteral("symbols"), symbols);
        result.insert(QStringLiteral("dependencies"), dependencies);
        result.insert(QStringLiteral("summary"),
                      QStringLiteral("composer package %1: %2 dependencies, %3 scripts")
                          .arg(root.value(QLatin1String("name")).toString())
                          .arg(dependencies.size())
                          .arg(scripts.size()));
        return result;
    }

    if ((lowerName.startsWith(QLatin1String("tsconfig"))
         || lowerName.startsWith(QLatin1String("jsconfig")))
        && isObject) {
        const QString folder = QFileInfo(path).absolutePath();
        QVariantList dependencies;
        const QJsonValue extends = root.value(QLatin1String("extends"));
        // `extends` may be one string or a list, and wrapping the single value lets one loop serve
        // both. A missing `extends` becomes a one-entry list whose entry is not a string, so the
        // loop adds nothing.
        const QJsonArray extendsList = extends.isArray() ? extends.toArray() : QJsonArray{extends};
        const int extendsLine = index.line(index.position(QStringLiteral("extends"), 0));
        for (const QJsonValue& entry : extendsList) {
            if (entry.isString())
                dependencies << jsonDependency(path, lines, entry.toString(),
                                               QStringLiteral("extends"), extendsLine,
                                               resolveJsonReference(folder, entry.toString()));
        }
        // One line for the whole list: each reference points to the `references` key, not to its
        // own entry.
        const int referencesLine = index.line(index.position(QStringLiteral("references"), 0));
        for (const QJsonValue& entry : root.value(QLatin1String("references")).toArray()) {
            const QString reference = entry.toObject().value(QLatin1String("path")).toString();
            if (!reference.isEmpty())
                dependencies << jsonDependency(path, lines, reference, QStringLiteral("reference"),
                                               referencesLine,
                                               resolveJsonReference(folder, reference));
        }
        const QJsonObject options = root.value(QLatin1String("compilerOptions")).toObject();
        const QJsonValue target = options.value(QLatin1String("target"));
        const QJsonValue module = options.value(QLatin1String("module"));
        result.insert(QStringLiteral("symbols"), keySymbols({index, lines, nullptr}, root, 0, 0));
        noteKeysLeftOut(result, root);
        result.insert(QStringLiteral("dependencies"), dependencies);
        // `strict` is mentioned only for the JSON value true, not for the string "true". Its text
        // carries its own comma because %3 follows %2 directly.
        result.insert(QStringLiteral("summary"),
                      QStringLiteral("TypeScript config: target %1, module %2%3, %4 path aliases")
                          .arg(target.isString() ? target.toString() : QStringLiteral("default"),
                               module.isString() ? module.toString() : QStringLiteral("default"),
                               options.value(QLatin1String("strict")) == QJsonValue(true)
                                   ? QStringLiteral(", strict")
                                   : QString())
                          .arg(options.value(QLatin1String("paths")).toObject().size()));
        return result;
    }

    if (lowerName.startsWith(QLatin1String("appsettings")) && isObject) {
        // Hiding the value in the detail is not enough, as the snippet quotes the source line.
        // Lines are still found in the original text, which works because masking keeps the number
        // of line feeds.
        const TextLines maskedLines(maskSettingsSecrets(text, cleaned));
        result.insert(QStringLiteral("symbols"),
                      keySymbols({index, maskedLines, appSettingsValueDetail}, root, 0, 0));
        noteKeysLeftOut(result, root);
        result.insert(QStringLiteral("summary"),
                      QStringLiteral("app settings: %1 sections").arg(root.size()));
        return result;
    }

    if (fileName.contains(QLatin1String("openapi"), Qt::CaseInsensitive)) {
        // Parsed from the unmodified text, so a file with comments or trailing commas is not
        // treated as an API description and goes on to the generic outline below.
        const QJsonDocument raw = QJsonDocument::fromJson(text.toUtf8());
        if (raw.isObject()) {
            QVariantList symbols;
            const QJsonObject paths = raw.object().value(QLatin1String("paths")).toObject();
            for (auto p = paths.constBegin(); p != paths.constEnd(); ++p) {
                const QJsonObject operations = p.value().toObject();
                // Each entry under a path becomes one route: `get` under `/pets` reads `GET
                // /pets`. A path whose value is not an object yields none.
                for (auto op = operations.constBegin(); op != operations.constEnd(); ++op)
                    symbols << makeSymbol(QStringLiteral("route"),
                                          op.key().toUpper() + QLatin1Char(' ') + p.key(), 1,
                                          QString(), QVariantList(), QString());
            }
            result.insert(QStringLiteral("symbols"), symbols);
            result.insert(QStringLiteral("summary"),
                          QStringLiteral("%1 documented API operations").arg(symbols.size()));
            return result;
        }
    }

    if (isObject) {
        result.insert(QStringLiteral("symbols"), keySymbols({index, lines, nullptr}, root, 0, 0));
        noteKeysLeftOut(result, root);
        result.insert(QStringLiteral("summary"),
                      QStringLiteral("JSON object: %1 keys").arg(root.size()));
    } else if (document.isArray()) {
        // An array gets only its length, no symbols. If the text did not parse, neither branch
        // runs and the result keeps just the skeleton and the related files.
        result.insert(QStringLiteral("summary"),
                      QStringLiteral("JSON array: %1 items").arg(document.array().size()));
    }
    return result;
}
