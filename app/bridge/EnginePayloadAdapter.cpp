/*
 * Turns the engine's JSON for one file into a FileAnalysis. decode checks the root, then replaces
 * its parts one by one with completed copies: helpers lay the engine's values over defaults, and
 * identity derives ids from text descriptors built on the file or symbol path. The finished tree
 * is decoded into typed records in one step, and only then are requests made outside a callable
 * joined to symbols. Malformed optional lists mostly shrink to empty ones, while a bad root
 * throws. No state is kept between calls.
 */
#include "bridge/EnginePayloadAdapter.h"

#include "bridge/NativeBridgeError.h"
#include "model/SymbolTree.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace corvalt::app::EnginePayloadAdapter {

namespace {

const QString kPath = QStringLiteral("path");
const QString kLine = QStringLiteral("line");
const QString kName = QStringLiteral("name");

// The test is for the whole list: a single element that is not an object fails it, while an empty
// array passes.
bool isListOfMaps(const QJsonValue& value)
{
    if (!value.isArray()) {
        return false;
    }
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(),
                       [](const QJsonValue& element) { return element.isObject(); });
}

QJsonArray listOfMaps(const QJsonValue& value)
{
    // Callers can loop over the result without checks. A mixed list such as [{"name":"a"}, 3]
    // gives nothing at all, not its first element.
    return isListOfMaps(value) ? value.toArray() : QJsonArray();
}

// A descriptor field: strings unchanged, whole numbers in decimal, anything else in
// a fixed JSON spelling; an absent field is the fallback.
QString descriptorText(const QJsonObject& object, const QString& key,
                       const QString& absent = QString())
{
    const auto found = object.constFind(key);
    // Absent and null differ here: an absent field gives the fallback, a null one the text "null"
    // further down.
    if (found == object.constEnd()) {
        return absent;
    }
    const QJsonValue value = found.value();
    if (value.isString()) {
        return value.toString();
    }
    if (const std::optional<qint64> whole = codec::wholeNumber(value)) {
        return QString::number(*whole);
    }
    if (value.isDouble()) {
        // Seventeen significant digits tell any two doubles apart, so different numbers give
        // different descriptors: 12.5 stays "12.5", 0.1 becomes "0.10000000000000001".
        return QString::number(value.toDouble(), 'g', 17);
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (value.isNull()) {
        return QStringLiteral("null");
    }
    // QJsonObject keeps its keys sorted, so the compact text does not depend on the order in which
    // the engine wrote them.
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

QString stringOr(const QJsonValue& value, const QString& fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// The engine's values over the base; a null keeps the base's default.
QJsonObject defaults(const QJsonObject& base, const QJsonObject& values)
{
    // Types are not checked, so a value of the wrong type passes through to the decoder. With a
    // base of {line: 0}, the values {line: null, via: null} give {line: 0, via: null}: a null
    // survives where the base has no such key.
    QJsonObject merged = base;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().isNull() && base.contains(it.key())) {
            continue;
        }
        merged.insert(it.key(), it.value());
    }
    return merged;
}

// Completes one entry of a relation list. The path argument is that of the file or symbol holding
// the list, not the entry's own; the entry's own path goes into the descriptor separately. Keys
// unknown to the base are carried over unchanged.
QJsonObject item(const QJsonObject& raw, const QString& collection, const QString& path)
{
    // A "name" that is present wins over "label", even when it is null.
    const QString label = raw.contains(kName) ? descriptorText(raw, kName)
                                              : descriptorText(raw, QStringLiteral("label"));
    const QString descriptor = QStringList{path, collection, descriptorText(raw, kPath), label,
                                           descriptorText(raw, kLine, QStringLiteral("0"))}
                                   .join(QLatin1Char('|'));
    // A null "path" counts as absent here, so it cannot turn into a null target.
    const QJsonValue rawPath = raw.value(kPath);
    // These are fallbacks, the id and target included: a value from the engine that is not null
    // replaces them in the merge below.
    const QJsonObject base{
        {QStringLiteral("id"), identity(descriptor)},
        {QStringLiteral("type"), QString()},
        {QStringLiteral("kind"), QString()},
        {kName, QString()},
        {QStringLiteral("label"), QString()},
        {QStringLiteral("target"),
         rawPath.isUndefined() || rawPath.isNull() ? QJsonValue(QString()) : rawPath},
        {kLine, 0},
        {QStringLiteral("snippet"), QString()},
        {QStringLiteral("detail"), QString()},
        {QStringLiteral("exists"), false},
        {QStringLiteral("method"), QString()},
    };
    QJsonObject merged = defaults(base, raw);
    const QJsonValue targetPath = raw.value(QStringLiteral("targetPath"));
    // This comes after the merge so that a quick link's targetPath also beats a "target" sent by
    // the engine. An empty targetPath leaves the target alone.
    if (collection == QLatin1String("quickLinks") && targetPath.isString()
        && !targetPath.toString().isEmpty()) {
        merged.insert(QStringLiteral("target"), targetPath);
    }
    return merged;
}

QJsonArray items(const QJsonValue& value, const QString& collection, const QString& path)
{
    // The result is an array even when the engine sent no list or a malformed one, so the inserted
    // key has a list for the decoder. Order and duplicates are kept.
    QJsonArray completed;
    for (const QJsonValue& entry : listOfMaps(value)) {
        completed.append(item(entry.toObject(), collection, path));
    }
    return completed;
}

// Builds the signature from the symbol's "parameters" and "returns" lists. The async, throws and
// type-parameter entries are constants here, whatever the engine sent.
QJsonObject signatureOf(const QJsonObject& raw)
{
    const QJsonObject parameterDefaults{{kName, QString()},
                                        {QStringLiteral("isVariadic"), false},
                                        {QStringLiteral("isOptional"), false}};
    QJsonArray parameters;
    for (const QJsonValue& entry : listOfMaps(raw.value(QStringLiteral("parameters")))) {
        QJsonObject parameter = entry.toObject();
        // An untyped parameter's empty type is no type: it is shown by its name.
        for (const QString& key : {QStringLiteral("type"), QStringLiteral("default")}) {
            // A string of blanks counts as empty. Values of another type are left for the decoder.
            const QJsonValue text = parameter.value(key);
            if (text.isString() && text.toString().trimmed().isEmpty()) {
                parameter.remove(key);
            }
        }
        // Looked up after the blank texts are removed, so a default of "  " ends as a null
        // defaultValue, just like a missing one. The null stays in the merge because
        // parameterDefaults has no such key.
        const auto found = parameter.constFind(QStringLiteral("default"));
        parameter.insert(QStringLiteral("defaultValue"), found != parameter.constEnd()
                                                             ? found.value()
                                                             : QJsonValue(QJsonValue::Null));
        parameters.append(defaults(parameterDefaults, parameter));
    }
    // Entries whose text is not a string are skipped. The texts "string" and "null" join to
    // "string | null"; with no text left the return type is null rather than empty.
    QStringList returnTexts;
    for (const QJsonValue& entry : listOfMaps(raw.value(QStringLiteral("returns")))) {
        const QJsonValue text = entry.toObject().value(QStringLiteral("text"));
        if (text.isString()) {
            returnTexts.append(text.toString());
        }
    }
    return QJsonObject{
        {QStringLiteral("parameters"), parameters},
        {QStringLiteral("returnType"), returnTexts.isEmpty()
                                           ? QJsonValue(QJsonValue::Null)
                                           : QJsonValue(returnTexts.join(QStringLiteral(" | ")))},
        {QStringLiteral("isAsync"), false},
        {QStringLiteral("isThrows"), false},
        {QStringLiteral("typeParameters"), QJsonArray()},
    };
}

// Members nest no deeper than Qt's parser allows, so this recursion is bounded.
QJsonObject symbol(const QJsonObject& raw, const QString& inheritedPath, const QString& language)
{
    // The first string found wins: sourcePath, then path, then the path handed down. Members
    // receive this resolved path, so a member without its own path follows its parent, not the
    // analysed file.
    const QString symbolPath = stringOr(raw.value(QStringLiteral("sourcePath")),
                                        stringOr(raw.value(kPath), inheritedPath));
    const QString descriptor =
        QStringList{symbolPath, descriptorText(raw, QStringLiteral("kind")),
                    descriptorText(raw, kName), descriptorText(raw, kLine, QStringLiteral("0"))}
            .join(QLatin1Char('|'));
    const QJsonObject base{
        {QStringLiteral("id"), identity(descriptor)},
        {QStringLiteral("kind"), QString()},
        {kName, QString()},
        {kLine, 0},
        {QStringLiteral("detail"), QString()},
        {QStringLiteral("snippet"), QString()},
        {QStringLiteral("skipDiagnostics"), false},
        {kPath, symbolPath},
        {QStringLiteral("language"), language},
    };
    // The merge has to come first. The inserts below overwrite the raw members, calls and callers
    // that it copies in; in the other order the raw lists would replace the completed ones.
    QJsonObject completed = defaults(base, raw);
    QJsonArray members;
    for (const QJsonValue& member : listOfMaps(raw.value(QStringLiteral("members")))) {
        members.append(symbol(member.toObject(), symbolPath, language));
    }
    completed.insert(QStringLiteral("members"), members);
    for (const QString& key : {QStringLiteral("calls"), QStringLiteral("calledBy")}) {
        // The key doubles as the collection name in the descriptor, which gives the same relation
        // different ids under calls and calledBy.
        completed.insert(key, items(raw.value(key), key, symbolPath));
    }
    completed.insert(QStringLiteral("signature"), signatureOf(raw));
    // The caller count beyond the listed callers is a hint: a value that is not a
    // count is dropped rather than failing the whole answer.
    const QString total = QStringLiteral("calledByTotal");
    if (completed.contains(total)) {
        const std::optional<qint64> count = codec::wholeNumber(completed.value(total));
        // Zero is a valid count and stays.
        if (!count || *count < 0) {
            completed.remove(total);
        }
    }
    return completed;
}

QJsonObject packageSummaryOf(const QJsonValue& value)
{
    const QJsonObject base{
        {kName, QString()},
        {QStringLiteral("version"), QString()},
        {QStringLiteral("main"), QString()},
        {QStringLiteral("dependencies"), QJsonArray()},
        {QStringLiteral("scripts"), QJsonObject()},
    };
    // A missing summary, or one that is not an object, converts to an empty object here and so
    // comes out as the plain defaults.
    QJsonObject summary = defaults(base, value.toObject());
    const QJsonValue dependencies = summary.value(QStringLiteral("dependencies"));
    QJsonArray names;
    // Dependencies may be plain names or objects with a name, and both are reduced to names: ["a",
    // {"name": "b"}, 7] becomes ["a", "b"]. Order and duplicates are kept.
    for (const QJsonValue& dependency :
         dependencies.isArray() ? dependencies.toArray() : QJsonArray()) {
        if (dependency.isString()) {
            names.append(dependency);
        } else if (dependency.isObject() && dependency.toObject().value(kName).isString()) {
            names.append(dependency.toObject().value(kName));
        }
    }
    summary.insert(QStringLiteral("dependencies"), names);
    return summary;
}

QJsonObject cssSummaryOf(const QJsonValue& value, const QString& filePath)
{
    const QJsonObject base{
        {QStringLiteral("usedClasses"), QJsonArray()},
        {QStringLiteral("availableClasses"), QJsonArray()},
        {QStringLiteral("matchedClasses"), QJsonArray()},
        {QStringLiteral("missingClasses"), QJsonArray()},
    };
    QJsonObject summary = defaults(base, value.toObject());
    // These two lists hold objects that need completing. usedClasses and availableClasses go
    // through as the engine sent them, or as empty lists.
    for (const QString& key :
         {QStringLiteral("matchedClasses"), QStringLiteral("missingClasses")}) {
        QJsonArray classes;
        for (const QJsonValue& entry : listOfMaps(summary.value(key))) {
            const QJsonObject raw = entry.toObject();
            const QJsonValue name = raw.value(kName);
            // With the list's key in the descriptor, a class name found in both lists gets two
            // different ids.
            const QString descriptor =
                QStringList{filePath, key, stringOr(name, QString())}.join(QLatin1Char('|'));
            // Whether a class matched follows from the list it stands in, unless the entry carries
            // its own value.
            const QJsonObject classDefaults{
                {QStringLiteral("id"), identity(descriptor)},
                {QStringLiteral("kind"), QStringLiteral("class")},
                {QStringLiteral("matched"), key == QLatin1String("matchedClasses")},
                {kPath, QString()},
                {kLine, 0},
                {QStringLiteral("snippet"), QString()},
            };
            classes.append(defaults(classDefaults, raw));
        }
        summary.insert(key, classes);
    }
    return summary;
}

// The file's HTTP requests, each route it reaches completed as a relation of kind
// "route" into the route's file, worded as the engine words a call's route.
QJsonArray httpCallsOf(const QJsonValue& value, const QString& filePath)
{
    QJsonArray calls;
    for (const QJsonValue& entry : listOfMaps(value)) {
        QJsonObject raw = entry.toObject();
        // Optional texts of another type say nothing; they are dropped, not fatal.
        for (const QString& key : {QStringLiteral("fromName"), QStringLiteral("fromKind")}) {
            // A null is not a string, so it is removed as well.
            if (raw.contains(key) && !raw.value(key).isString()) {
                raw.remove(key);
            }
        }
        if (raw.contains(QStringLiteral("fromLine"))
            && !codec::wholeNumber(raw.value(QStringLiteral("fromLine")))) {
            raw.remove(QStringLiteral("fromLine"));
        }
        // These cleaned copies feed the ids and the detail text. The merge further down still
        // takes method and url from the raw entry, so a wrong type there reaches the decoder.
        const QString method = stringOr(raw.value(QStringLiteral("method")), QString());
        const QString url = stringOr(raw.value(QStringLiteral("url")), QString());
        const QString line = descriptorText(raw, kLine, QStringLiteral("0"));
        const QJsonObject base{
            {QStringLiteral("id"),
             identity(QStringList{filePath, QStringLiteral("httpCalls"), method, url, line}.join(
                 QLatin1Char('|')))},
            {QStringLiteral("method"), QString()},
            {QStringLiteral("url"), QString()},
            {kLine, 0},
            {QStringLiteral("via"), QString()},
        };
        QJsonObject call = defaults(base, raw);
        QJsonArray routes;
        for (const QJsonValue& target : listOfMaps(raw.value(QStringLiteral("routes")))) {
            // The relation is built anew from the route's path, name and line; other fields the
            // engine sent for the route do not come along.
            const QJsonObject route = target.toObject();
            const QString routePath = stringOr(route.value(kPath), QString());
            const QString name = stringOr(route.value(kName), QString());
            // GET /api/users reaching server/users.js reads "http GET /api/users -> route in
            // users.js". The three texts go to one arg call because chained calls would treat a
            // "%3" inside a url as a placeholder. A route line that is no whole number becomes 0
            // in the record, while the id uses the text that was sent.
            const QJsonObject relation{
                {QStringLiteral("id"),
                 identity(QStringList{filePath, QStringLiteral("httpCalls"), line, routePath, name,
                                      descriptorText(route, kLine, QStringLiteral("0"))}
                              .join(QLatin1Char('|')))},
                {QStringLiteral("kind"), QStringLiteral("route")},
                {kName, name},
                {kLine, codec::wholeNumber(route.value(kLine)).value_or(0)},
                {QStringLiteral("detail"),
                 QStringLiteral("http %1 %2 -> route in %3")
                     .arg(method, url, routePath.section(QLatin1Char('/'), -1))},
                {QStringLiteral("snippet"), QString()},
                {kPath, routePath},
            };
            routes.append(relation);
        }
        // Replaces the raw routes the merge copied in; a call without usable routes gets an empty
        // list.
        call.insert(QStringLiteral("routes"), routes);
        calls.append(call);
    }
    return calls;
}

// Kinds whose body the engine names as a request's caller: a request on such a
// declaration's line without a caller lies outside it.
bool declaresBody(const QString& kind)
{
    // The comparison is exact and case-sensitive. A kind not listed here can take over the
    // requests on its line.
    static const QSet<QString> kinds{
        QStringLiteral("function"),    QStringLiteral("method"),    QStringLiteral("class"),
        QStringLiteral("constructor"), QStringLiteral("getter"),    QStringLiteral("setter"),
        QStringLiteral("interface"),   QStringLiteral("struct"),    QStringLiteral("enum"),
        QStringLiteral("module"),      QStringLiteral("namespace"), QStringLiteral("trait"),
        QStringLiteral("protocol"),    QStringLiteral("extension"), QStringLiteral("object"),
        QStringLiteral("type"),        QStringLiteral("component"), QStringLiteral("hook"),
    };
    return kinds.contains(kind);
}

// A request made outside any callable (a form's submission, a fetch at the top
// of a script) belongs to the declaration written on its line, if any: the routes
// it reaches join that declaration's calls.
void attachTopLevelRequests(FileAnalysis& analysis)
{
    if (!analysis.httpCalls) {
        return;
    }
    // The pointers refer to elements of analysis.httpCalls, so that list must not change while the
    // map is in use. The loop below alters only the symbols' calls.
    QHash<qint64, QVector<const HttpCallItem*>> byLine;
    for (const HttpCallItem& call : *analysis.httpCalls) {
        // A request with a caller, or one that reaches no route, has nothing to add here.
        if (!call.fromName && !call.routes.isEmpty()) {
            byLine[call.line].append(&call);
        }
    }
    if (byLine.isEmpty()) {
        return;
    }
    forEachSymbol(analysis.symbols, [&](SymbolItem& symbol) {
        const auto found = byLine.find(symbol.line);
        // A declaration with a body leaves the map entry in place, so another symbol on the same
        // line, such as a variable, can still take the requests.
        if (found == byLine.end() || declaresBody(symbol.kind)) {
            return;
        }
        for (const HttpCallItem* call : *found) {
            for (const SymbolRelationItem& route : call->routes) {
                // The same name, path and line count as the same route. Two requests on one line
                // that reach one route therefore add it once, and a call the engine already listed
                // is not doubled.
                const bool known = std::any_of(
                    symbol.calls.begin(), symbol.calls.end(), [&](const SymbolRelationItem& c) {
                        return c.name == route.name && c.path == route.path && c.line == route.line;
                    });
                if (!known) {
                    symbol.calls.append(route);
                }
            }
        }
        byLine.erase(found); // the first declaration on the line takes them
    });
}

double confidenceNumber(const QString& label)
{
    if (label == QLatin1String("high")) {
        return 1.0;
    }
    if (label == QLatin1String("medium")) {
        return 0.7;
    }
    // An unknown label gives 0.0, below "low".
    return label == QLatin1String("low") ? 0.3 : 0.0;
}

} // namespace

QString identity(const QString& descriptor)
{
    // Sixteen bytes make 32 hex digits, cut into groups of 8, 4, 4, 4 and 12. The bits are the
    // plain hash; no UUID version or variant is set. Equal descriptors give equal ids in every
    // run.
    const QByteArray digest =
        QCryptographicHash::hash(descriptor.toUtf8(), QCryptographicHash::Sha256).left(16);
    const QString hex = QString::fromLatin1(digest.toHex().toUpper());
    return QStringList{hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4),
                       hex.mid(20, 12)}
        .join(QLatin1Char('-'));
}

FileAnalysis decode(const QByteArray& bytes)
{
    const QJsonValue parsed = codec::parseDocument(bytes);
    QJsonObject root = parsed.toObject();
    // toObject gives an empty object for any other kind of root, so the shape is tested before
    // anything is completed. Only the outer types count: a symbols array of numbers passes and
    // then becomes an empty list.
    if (!parsed.isObject() || !root.value(kPath).isString()
        || !root.value(QStringLiteral("symbols")).isArray()) {
        throw NativeBridgeError::invalidResponse();
    }
    const QString filePath = root.value(kPath).toString();
    const QString language = stringOr(root.value(QStringLiteral("language")), QString());

    QJsonArray symbols;
    for (const QJsonValue& raw : listOfMaps(root.value(QStringLiteral("symbols")))) {
        symbols.append(symbol(raw.toObject(), filePath, language));
    }
    root.insert(QStringLiteral("symbols"), symbols);
    for (const QString& key : {QStringLiteral("quickLinks"), QStringLiteral("dependencies"),
                               QStringLiteral("routes"), QStringLiteral("relatedFiles")}) {
        root.insert(key, items(root.value(key), key, filePath));
    }
    // A route's callers are relations into other files, completed as a symbol's are.
    QJsonArray routes = root.value(QStringLiteral("routes")).toArray();
    // The array is a copy taken out of the root. Assigning to the entry changes this copy, which
    // is why it is put back after the loop. The callers are still there because item carries
    // unknown keys over.
    for (QJsonValueRef entry : routes) {
        QJsonObject route = entry.toObject();
        const QString callers = QStringLiteral("calledFrom");
        // An absent calledFrom stays absent instead of becoming an empty list.
        if (route.contains(callers)) {
            route.insert(callers, items(route.value(callers), callers, filePath));
            entry = route;
        }
    }
    root.insert(QStringLiteral("routes"), routes);
    root.insert(QStringLiteral("packageSummary"),
                packageSummaryOf(root.value(QStringLiteral("packageSummary"))));
    root.insert(QStringLiteral("cssSummary"),
                cssSummaryOf(root.value(QStringLiteral("cssSummary")), filePath));

    // The engine sends the confidence as a word under the key that later holds the number, so the
    // word is read first and saved under its own key. A missing word counts as "low" and gives
    // 0.3, not the 0.0 of an unknown one.
    const QString label =
        stringOr(root.value(QStringLiteral("analysisConfidence")), QStringLiteral("low"));
    root.insert(QStringLiteral("analysisConfidenceLabel"), label);
    root.insert(QStringLiteral("analysisConfidence"), confidenceNumber(label));
    if (!root.contains(QStringLiteral("analysisDamagedLines"))) {
        root.insert(QStringLiteral("analysisDamagedLines"), QJsonArray());
    }
    for (const QString& key :
         {QStringLiteral("analysisHasAstErrors"), QStringLiteral("analysisPartial")}) {
        // Fills an absent key only; a value that is present goes to the decoder as it came.
        if (!root.contains(key)) {
            root.insert(key, false);
        }
    }
    const QJsonObject noticeDefaults{
        {QStringLiteral("severity"), QStringLiteral("warning")},
        {QStringLiteral("message"), QString()},
        {kLine, 0},
        {QStringLiteral("column"), 0},
    };
    QJsonArray notices;
    const QJsonArray rawNotices = listOfMaps(root.value(QStringLiteral("analysisNotices")));
    for (int i = 0; i < rawNotices.size(); ++i) {
        QJsonObject base = noticeDefaults;
        // The id comes from the position, as in "src/a.ts|notice|0", so two notices with the same
        // text remain distinct.
        base.insert(QStringLiteral("id"),
                    identity(filePath + QStringLiteral("|notice|") + QString::number(i)));
        notices.append(defaults(base, rawNotices.at(i).toObject()));
    }
    root.insert(QStringLiteral("analysisNotices"), notices);
    // Replaces whatever the engine may have sent under this key.
    root.insert(QStringLiteral("callEdges"), QJsonArray());
    if (root.value(QStringLiteral("httpCalls")).isArray()) {
        root.insert(QStringLiteral("httpCalls"),
                    httpCallsOf(root.value(QStringLiteral("httpCalls")), filePath));
    } else {
        // Removed rather than emptied, so that a missing list is not mistaken for a file without
        // requests.
        root.remove(QStringLiteral("httpCalls"));
    }

    // The completed tree is decoded as it stands; writing it out and reading it
    // back would give the same values.
    FileAnalysis analysis = decodeRecord<FileAnalysis>(root);
    // Needs the typed records, so it runs after decoding. The routes it adds appear in the
    // symbols' calls but not in the engineJSON bytes stored next.
    attachTopLevelRequests(analysis);
    analysis.engineJSON = bytes;
    return analysis;
}

} // namespace corvalt::app::EnginePayloadAdapter
