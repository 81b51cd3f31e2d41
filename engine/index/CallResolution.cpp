#include "index/IndexInternals.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

// Which definition in another file one call of a file reaches, and how sure
// that is. Strongest evidence first: the file's own imports, then the owner
// named by the qualifier, then the file's folder, then a project-wide unique
// name. The later steps need exactly one candidate and give up otherwise.

namespace ProjectIndex {

namespace {

using detail::definitionKey;
using detail::isCallableKind;
using detail::isTypeKind;

constexpr int kIncludeListLimit = 200;
constexpr int kReachableFilesLimit = 400;
constexpr int kReExportDepthLimit = 4;

bool isSelfWord(const QString& word)
{
    static const QSet<QString> selfWords = {QStringLiteral("this"),   QStringLiteral("self"),
                                            QStringLiteral("Me"),     QStringLiteral("MyBase"),
                                            QStringLiteral("base"),   QStringLiteral("super"),
                                            QStringLiteral("parent"), QStringLiteral("static")};
    return selfWords.contains(word);
}

bool hasImplicitSelf(const QString& language)
{
    static const QSet<QString> languages = {
        QStringLiteral("java"),  QStringLiteral("csharp"), QStringLiteral("cpp"),
        QStringLiteral("c"),     QStringLiteral("swift"),  QStringLiteral("objc"),
        QStringLiteral("vbnet"), QStringLiteral("kotlin"), QStringLiteral("qml")};
    return languages.contains(language);
}

// Names too common to link on their name alone.
bool isGenericName(const QString& name)
{
    static const QSet<QString> genericNames = {QStringLiteral("get"),
                                               QStringLiteral("set"),
                                               QStringLiteral("add"),
                                               QStringLiteral("remove"),
                                               QStringLiteral("run"),
                                               QStringLiteral("init"),
                                               QStringLiteral("main"),
                                               QStringLiteral("new"),
                                               QStringLiteral("create"),
                                               QStringLiteral("update"),
                                               QStringLiteral("delete"),
                                               QStringLiteral("close"),
                                               QStringLiteral("open"),
                                               QStringLiteral("start"),
                                               QStringLiteral("stop"),
                                               QStringLiteral("load"),
                                               QStringLiteral("save"),
                                               QStringLiteral("send"),
                                               QStringLiteral("read"),
                                               QStringLiteral("write"),
                                               QStringLiteral("call"),
                                               QStringLiteral("apply"),
                                               QStringLiteral("render"),
                                               QStringLiteral("handle"),
                                               QStringLiteral("execute"),
                                               QStringLiteral("process"),
                                               QStringLiteral("build"),
                                               QStringLiteral("parse"),
                                               QStringLiteral("toString"),
                                               QStringLiteral("equals"),
                                               QStringLiteral("hashCode"),
                                               QStringLiteral("dispose"),
                                               QStringLiteral("reset"),
                                               QStringLiteral("clear"),
                                               QStringLiteral("push"),
                                               QStringLiteral("pop"),
                                               QStringLiteral("map"),
                                               QStringLiteral("filter"),
                                               QStringLiteral("reduce"),
                                               QStringLiteral("find"),
                                               QStringLiteral("log"),
                                               QStringLiteral("print"),
                                               QStringLiteral("format"),
                                               QStringLiteral("value"),
                                               QStringLiteral("next"),
                                               QStringLiteral("test"),
                                               QStringLiteral("describe"),
                                               QStringLiteral("assert"),
                                               QStringLiteral("Error"),
                                               QStringLiteral("String"),
                                               QStringLiteral("append"),
                                               QStringLiteral("insert"),
                                               QStringLiteral("length"),
                                               QStringLiteral("size"),
                                               QStringLiteral("count"),
                                               QStringLiteral("then"),
                                               QStringLiteral("catch"),
                                               QStringLiteral("resolve"),
                                               QStringLiteral("reject"),
                                               QStringLiteral("emit"),
                                               QStringLiteral("dispatch"),
                                               QStringLiteral("validate"),
                                               QStringLiteral("serialize"),
                                               QStringLiteral("handler"),
                                               QStringLiteral("callback"),
                                               QStringLiteral("check"),
                                               QStringLiteral("setup"),
                                               QStringLiteral("teardown"),
                                               QStringLiteral("unwrap"),
                                               QStringLiteral("expect"),
                                               QStringLiteral("clone"),
                                               QStringLiteral("iter"),
                                               QStringLiteral("is_empty"),
                                               QStringLiteral("to_string"),
                                               QStringLiteral("as_str"),
                                               QStringLiteral("as_ref"),
                                               QStringLiteral("into"),
                                               QStringLiteral("from"),
                                               QStringLiteral("default"),
                                               QStringLiteral("config"),
                                               QStringLiteral("contains"),
                                               QStringLiteral("keys"),
                                               QStringLiteral("values"),
                                               QStringLiteral("items"),
                                               QStringLiteral("join"),
                                               QStringLiteral("split"),
                                               QStringLiteral("trim"),
                                               QStringLiteral("replace"),
                                               QStringLiteral("flush"),
                                               QStringLiteral("finish"),
                                               QStringLiteral("forEach"),
                                               QStringLiteral("indexOf"),
                                               QStringLiteral("slice"),
                                               QStringLiteral("splice"),
                                               QStringLiteral("concat"),
                                               QStringLiteral("toJSON"),
                                               QStringLiteral("json"),
                                               QStringLiteral("text"),
                                               QStringLiteral("status"),
                                               QStringLiteral("extend"),
                                               QStringLiteral("startswith"),
                                               QStringLiteral("endswith"),
                                               QStringLiteral("encode"),
                                               QStringLiteral("decode"),
                                               QStringLiteral("lower"),
                                               QStringLiteral("upper"),
                                               QStringLiteral("strip"),
                                               QStringLiteral("Equals"),
                                               QStringLiteral("ToString"),
                                               QStringLiteral("GetHashCode"),
                                               QStringLiteral("Dispose"),
                                               QStringLiteral("Add"),
                                               QStringLiteral("Remove"),
                                               QStringLiteral("Contains"),
                                               QStringLiteral("Clear"),
                                               QStringLiteral("Invoke"),
                                               QStringLiteral("Execute"),
                                               QStringLiteral("Create"),
                                               QStringLiteral("Build"),
                                               QStringLiteral("Should"),
                                               QStringLiteral("Be"),
                                               QStringLiteral("Returns"),
                                               QStringLiteral("Setup"),
                                               QStringLiteral("Verify"),
                                               QStringLiteral("Errorf"),
                                               QStringLiteral("Println"),
                                               QStringLiteral("Printf"),
                                               QStringLiteral("Sprintf"),
                                               QStringLiteral("Fatal"),
                                               QStringLiteral("Fatalf"),
                                               QStringLiteral("Run"),
                                               QStringLiteral("Get"),
                                               QStringLiteral("Set"),
                                               QStringLiteral("Close"),
                                               QStringLiteral("Write"),
                                               QStringLiteral("Read"),
                                               QStringLiteral("Len"),
                                               QStringLiteral("description"),
                                               QStringLiteral("resume"),
                                               QStringLiteral("cancel"),
                                               QStringLiteral("assertEquals"),
                                               QStringLiteral("assertTrue"),
                                               QStringLiteral("toBe"),
                                               QStringLiteral("toEqual"),
                                               QStringLiteral("isEmpty"),
                                               QStringLiteral("getName"),
                                               QStringLiteral("getValue"),
                                               QStringLiteral("containsKey"),
                                               QStringLiteral("getKey"),
                                               QStringLiteral("hasNext"),
                                               QStringLiteral("valueOf"),
                                               QStringLiteral("getClass"),
                                               QStringLiteral("addAll"),
                                               QStringLiteral("isPresent"),
                                               QStringLiteral("orElse"),
                                               QStringLiteral("getMessage"),
                                               QStringLiteral("toLowerCase"),
                                               QStringLiteral("toUpperCase"),
                                               QStringLiteral("asList"),
                                               QStringLiteral("hasOwnProperty"),
                                               QStringLiteral("addEventListener"),
                                               QStringLiteral("removeEventListener"),
                                               QStringLiteral("querySelector"),
                                               QStringLiteral("getElementById"),
                                               QStringLiteral("setTimeout"),
                                               QStringLiteral("toHaveBeenCalled"),
                                               QStringLiteral("toHaveBeenCalledWith"),
                                               QStringLiteral("toThrow"),
                                               QStringLiteral("toMatchObject"),
                                               QStringLiteral("toStrictEqual"),
                                               QStringLiteral("isTrue"),
                                               QStringLiteral("isFalse"),
                                               QStringLiteral("isEqualTo"),
                                               QStringLiteral("isNull"),
                                               QStringLiteral("isNotNull"),
                                               QStringLiteral("assertThat"),
                                               QStringLiteral("assertNull"),
                                               QStringLiteral("assertNotNull"),
                                               QStringLiteral("assertFalse"),
                                               QStringLiteral("assertRaises"),
                                               QStringLiteral("assertEqual"),
                                               QStringLiteral("ToList"),
                                               QStringLiteral("ToArray"),
                                               QStringLiteral("FirstOrDefault"),
                                               QStringLiteral("ConfigureAwait"),
                                               QStringLiteral("GetType"),
                                               QStringLiteral("ShouldBe"),
                                               QStringLiteral("Throw"),
                                               QStringLiteral("WriteLine"),
                                               QStringLiteral("is_some"),
                                               QStringLiteral("is_none"),
                                               QStringLiteral("is_ok"),
                                               QStringLiteral("is_err"),
                                               QStringLiteral("unwrap_or"),
                                               QStringLiteral("map_err"),
                                               QStringLiteral("ok_or"),
                                               QStringLiteral("as_bytes"),
                                               QStringLiteral("to_owned"),
                                               QStringLiteral("to_vec"),
                                               QStringLiteral("push_str"),
                                               QStringLiteral("push_back"),
                                               QStringLiteral("emplace_back"),
                                               QStringLiteral("floatValue"),
                                               QStringLiteral("intValue"),
                                               QStringLiteral("longValue"),
                                               QStringLiteral("doubleValue"),
                                               QStringLiteral("shortValue"),
                                               QStringLiteral("byteValue"),
                                               QStringLiteral("compareTo"),
                                               QStringLiteral("iterator"),
                                               QStringLiteral("subList"),
                                               QStringLiteral("entrySet"),
                                               QStringLiteral("keySet"),
                                               QStringLiteral("putAll"),
                                               QStringLiteral("removeAll"),
                                               QStringLiteral("each_key"),
                                               QStringLiteral("each_value"),
                                               QStringLiteral("each_pair"),
                                               QStringLiteral("each_with_index"),
                                               QStringLiteral("each_with_object"),
                                               QStringLiteral("to_hash"),
                                               QStringLiteral("to_h"),
                                               QStringLiteral("to_s"),
                                               QStringLiteral("to_a"),
                                               QStringLiteral("to_i"),
                                               QStringLiteral("to_f"),
                                               QStringLiteral("to_sym"),
                                               QStringLiteral("to_str"),
                                               QStringLiteral("to_proc"),
                                               QStringLiteral("to_json"),
                                               QStringLiteral("setdefault"),
                                               QStringLiteral("respond_to?"),
                                               QStringLiteral("merge!"),
                                               QStringLiteral("fetch"),
                                               QStringLiteral("key?"),
                                               QStringLiteral("include?"),
                                               QStringLiteral("empty?"),
                                               QStringLiteral("nil?"),
                                               QStringLiteral("is_a?"),
                                               QStringLiteral("kind_of?"),
                                               QStringLiteral("freeze"),
                                               QStringLiteral("inspect"),
                                               QStringLiteral("instance_eval"),
                                               QStringLiteral("class_eval"),
                                               QStringLiteral("define_method"),
                                               QStringLiteral("method_missing"),
                                               QStringLiteral("respond_to_missing?"),
                                               QStringLiteral("initialize_copy"),
                                               QStringLiteral("toLong"),
                                               QStringLiteral("toInt"),
                                               QStringLiteral("toShort"),
                                               QStringLiteral("toByte"),
                                               QStringLiteral("toChar"),
                                               QStringLiteral("toDouble"),
                                               QStringLiteral("toFloat"),
                                               QStringLiteral("toList"),
                                               QStringLiteral("toMutableList"),
                                               QStringLiteral("toSet"),
                                               QStringLiteral("toMap"),
                                               QStringLiteral("toTypedArray"),
                                               QStringLiteral("toByteArray"),
                                               QStringLiteral("toUByte"),
                                               QStringLiteral("toUInt"),
                                               QStringLiteral("toULong"),
                                               QStringLiteral("also"),
                                               QStringLiteral("takeIf"),
                                               QStringLiteral("orEmpty"),
                                               QStringLiteral("isNullOrEmpty"),
                                               QStringLiteral("isNotEmpty"),
                                               QStringLiteral("getOrNull"),
                                               QStringLiteral("getOrElse"),
                                               QStringLiteral("getOrPut"),
                                               QStringLiteral("sumOf"),
                                               QStringLiteral("mapNotNull"),
                                               QStringLiteral("firstOrNull"),
                                               QStringLiteral("lastOrNull"),
                                               QStringLiteral("assertFailsWith"),
                                               QStringLiteral("coerceAtLeast"),
                                               QStringLiteral("coerceAtMost"),
                                               QStringLiteral("coerceIn"),
                                               QStringLiteral("copyInto"),
                                               QStringLiteral("copyOf"),
                                               QStringLiteral("contentEquals"),
                                               QStringLiteral("contentHashCode"),
                                               QStringLiteral("readBytes"),
                                               QStringLiteral("class"),
                                               QStringLiteral("superclass"),
                                               QStringLiteral("conformsToProtocol:"),
                                               QStringLiteral("respondsToSelector:"),
                                               QStringLiteral("isKindOfClass:"),
                                               QStringLiteral("isMemberOfClass:"),
                                               QStringLiteral("isEqual:"),
                                               QStringLiteral("hash"),
                                               QStringLiteral("alloc"),
                                               QStringLiteral("copy"),
                                               QStringLiteral("mutableCopy"),
                                               QStringLiteral("dealloc"),
                                               QStringLiteral("isProxy"),
                                               QStringLiteral("forwardInvocation:"),
                                               QStringLiteral("methodSignatureForSelector:"),
                                               QStringLiteral("forwardingTargetForSelector:"),
                                               QStringLiteral("performSelector:"),
                                               QStringLiteral("copyWithZone:"),
                                               QStringLiteral("initWithCoder:"),
                                               QStringLiteral("encodeWithCoder:"),
                                               QStringLiteral("debugDescription"),
                                               QStringLiteral("objectForKey:"),
                                               QStringLiteral("setObject:forKey:"),
                                               QStringLiteral("removeObjectForKey:"),
                                               QStringLiteral("addObject:"),
                                               QStringLiteral("removeObject:"),
                                               QStringLiteral("objectAtIndex:"),
                                               QStringLiteral("initWithFrame:"),
                                               QStringLiteral("layoutSubviews"),
                                               QStringLiteral("viewDidLoad"),
                                               QStringLiteral("setUp"),
                                               QStringLiteral("tearDown"),
                                               QStringLiteral("c_str"),
                                               QStringLiteral("to_bytes")};
    return name.size() < 4 || genericNames.contains(name);
}

bool isUpperCaseLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c.unicode() >= 128 && c.category() == QChar::Letter_Uppercase);
}

bool isDistinctiveName(const QString& name)
{
    if (name.size() > 7 || name.contains(QLatin1Char('_')))
        return true;
    for (int i = 1; i < name.size(); ++i) {
        if (isUpperCaseLetter(name.at(i)))
            return true;
    }
    return false;
}

// The last segment of a receiver: "App\Models\User::" gives User, "new
// App\Models\User()" gives User, "$this->repo" gives repo.
QString lastQualifierSegment(const QString& qualifier)
{
    static const QRegularExpression newExpression(
        QStringLiteral("^\\(?\\s*new\\s+([A-Za-z_\\\\][\\w\\\\]*)"));
    QString text = qualifier.trimmed();
    if (text.endsWith(QLatin1String("::")))
        text.chop(2);
    const QRegularExpressionMatch match = newExpression.match(text);
    if (match.hasMatch())
        text = match.captured(1);
    for (const QString& separator :
         {QStringLiteral("::"), QStringLiteral("->"), QStringLiteral("\\"), QStringLiteral(".")}) {
        const int at = text.lastIndexOf(separator);
        if (at >= 0)
            text = text.mid(at + separator.size());
    }
    text.remove(QLatin1Char('$'));
    return text.trimmed();
}

// The first part of a qualifier: api.users.list gives api, ns::Type::make gives ns.
QString qualifierHead(const QString& qualifier)
{
    QString head = qualifier;
    for (const QString& separator :
         {QStringLiteral("."), QStringLiteral("::"), QStringLiteral("->"), QStringLiteral("(")}) {
        const int at = head.indexOf(separator);
        if (at > 0)
            head = head.left(at);
    }
    head.remove(QLatin1Char('$'));
    return head;
}

bool isMethodDefinition(const Definition& definition)
{
    return definition.kind == QLatin1String("method")
           || (!definition.owner.isEmpty() && !isTypeKind(definition.kind));
}

// Whether a namespace qualifier fits a definition's scope (app::net and net do).
bool scopeMatches(const QString& qualifier, const Definition& definition)
{
    QString text = qualifier.trimmed();
    if (text.endsWith(QLatin1String("::")))
        text.chop(2);
    if (text.isEmpty() && definition.scope.isEmpty())
        return true;
    if (text.isEmpty() || definition.scope.isEmpty())
        return false;
    return text.section(QStringLiteral("::"), -1)
           == definition.scope.section(QStringLiteral("::"), -1);
}

// The folder of the nearest .NET or Xcode project that holds a file, searched
// up to the project root; empty when there is none.
QString nearestProjectRoot(const QString& filePath, const QString& root)
{
    static const QStringList markers = {QStringLiteral("*.csproj"), QStringLiteral("*.vbproj"),
                                        QStringLiteral("*.fsproj"), QStringLiteral("*.xcodeproj")};
    // Cleaned, so that a root written with a trailing slash still stops the
    // search at the root instead of letting it climb above.
    const QString rootPath = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    QDir folder = QFileInfo(QFileInfo(filePath).absoluteFilePath()).absoluteDir();
    while (true) {
        if (!folder
                 .entryList(markers, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                 .isEmpty())
            return folder.absolutePath();
        if (folder.absolutePath() == rootPath || !folder.cdUp())
            return QString();
    }
}

bool isCFamily(const QString& language)
{
    return language == QLatin1String("cpp") || language == QLatin1String("c");
}

// One resolution: the snapshot, the calling file and the call with the values
// derived from it.
class Resolution {
public:
    Resolution(const IndexTables& tables, const FileFacts& file, const CallSite& site, Edge* edge)
        : m_tables(tables), m_file(file), m_site(site), m_edge(edge)
    {}

    bool run();

private:
    bool stopsLocally() const;
    void deriveQualifier();
    bool claimedFromOutside() const;
    QVector<Import> importList() const;
    bool resolveByImports(const QVector<Import>& imports, bool* ended);
    bool passesImport(const Definition& candidate, const Import& import, bool nameBound,
                      bool headBound, bool qualifierNamesImport) const;
    QVector<int> nameCandidates() const;
    bool keepsNameCandidate(const Definition& definition) const;
    QVector<int> withoutPairedDeclarations(const QVector<int>& candidates) const;
    QVector<int> reachableCandidates(const QVector<int>& candidates) const;
    bool kindFits(const QString& kind) const;
    QVector<Definition> definitionsInFile(const QString& path, const QString& name) const;
    QVector<Definition> followReExports(const QString& path, const QString& name, int depth) const;
    bool recordEdge(const Definition& chosen, const QString& evidence, const QString& confidence);

    const IndexTables& m_tables;
    const FileFacts& m_file;
    const CallSite& m_site;
    Edge* m_edge;

    bool m_newCall = false;
    bool m_cFamily = false;
    QString m_qualifier;
    bool m_bare = true;
    bool m_selfCall = false;
    QString m_callerOwner;
    QString m_segment;
    QString m_head;
};

bool Resolution::kindFits(const QString& kind) const
{
    if (m_newCall)
        return isTypeKind(kind) || kind == QLatin1String("constructor");
    return isCallableKind(kind) || isTypeKind(kind);
}

QVector<Definition> Resolution::definitionsInFile(const QString& path, const QString& name) const
{
    QVector<Definition> result;
    const FileFacts* file = m_tables.file(path);
    if (!file)
        return result;
    for (const Definition& definition : file->definitions) {
        if (definition.name == name && definition.path != m_file.path && kindFits(definition.kind))
            result.append(definition);
    }
    return result;
}

QVector<Definition> Resolution::followReExports(const QString& path, const QString& name,
                                                int depth) const
{
    if (depth >= kReExportDepthLimit)
        return {};
    const FileFacts* file = m_tables.file(path);
    if (!file)
        return {};
    for (const Import& import : file->imports) {
        if (import.path.isEmpty() || import.path == path)
            continue;
        if (import.bindings.isEmpty()) {
            const QVector<Definition> found = definitionsInFile(import.path, name);
            if (!found.isEmpty())
                return found;
            continue;
        }
        const auto bound = import.bindings.constFind(name);
        if (bound == import.bindings.constEnd() || bound.value() == QLatin1String("*")
            || bound.value() == QLatin1String("default"))
            continue;
        QVector<Definition> found = definitionsInFile(import.path, bound.value());
        if (found.isEmpty())
            found = followReExports(import.path, bound.value(), depth + 1);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool Resolution::recordEdge(const Definition& chosen, const QString& evidence,
                            const QString& confidence)
{
    Definition target = chosen;
    if (target.declaration) {
        const int paired = m_tables.pairedDefinition(definitionKey(target));
        if (paired >= 0)
            target = m_tables.definitionAt(paired);
    }
    if (target.path == m_file.path)
        return false;
    m_edge->fromPath = m_file.path;
    m_edge->fromKey = m_site.fromKey;
    m_edge->fromName = m_site.fromName;
    m_edge->fromKind = m_site.fromKind;
    m_edge->fromLine = m_site.fromLine;
    m_edge->line = m_site.line;
    m_edge->target = target;
    m_edge->evidence = evidence;
    m_edge->confidence = confidence;
    return true;
}

// A bare call that the file can satisfy itself stays inside the file.
bool Resolution::stopsLocally() const
{
    if (!m_bare)
        return false;
    for (const Definition& definition : m_file.definitions) {
        if (definition.name == m_site.name
            && (isCallableKind(definition.kind) || isTypeKind(definition.kind)))
            return true;
    }
    return false;
}

void Resolution::deriveQualifier()
{
    const QString last = lastQualifierSegment(m_qualifier);
    m_selfCall = isSelfWord(last);
    m_segment = last;
    if (m_selfCall) {
        m_segment = m_callerOwner;
    } else if (!m_segment.isEmpty()) {
        // An alias stands for the name it imports.
        for (const Import& import : m_file.imports) {
            const auto bound = import.bindings.constFind(m_segment);
            if (bound != import.bindings.constEnd() && !bound.value().isEmpty()
                && bound.value() != QLatin1String("*")
                && bound.value() != QLatin1String("default")) {
                m_segment = bound.value();
                break;
            }
        }
    }
    m_head = qualifierHead(m_qualifier);
}

// A name or receiver that an import from outside the project binds is not ours.
bool Resolution::claimedFromOutside() const
{
    for (const Import& import : m_file.imports) {
        if (!import.path.isEmpty())
            continue;
        if (m_bare && import.bindings.contains(m_site.name))
            return true;
        if (!m_bare && !m_selfCall && import.bindings.contains(m_head))
            return true;
    }
    return false;
}

// The file's imports; for C and C++ extended breadth-first through the
// included files, up to a bound.
QVector<Import> Resolution::importList() const
{
    QVector<Import> imports = m_file.imports;
    if (!m_cFamily || imports.isEmpty() || imports.size() >= kIncludeListLimit)
        return imports;
    QSet<QString> seen;
    for (const Import& import : qAsConst(imports))
        seen.insert(import.path);
    for (int i = 0; i < imports.size(); ++i) {
        const FileFacts* file = m_tables.file(imports.at(i).path);
        if (file) {
            for (const Import& included : file->imports) {
                if (included.path.isEmpty() || seen.contains(included.path))
                    continue;
                seen.insert(included.path);
                imports.append(included);
            }
        }
        if (imports.size() >= kIncludeListLimit)
            break;
    }
    return imports;
}

bool Resolution::passesImport(const Definition& candidate, const Import& import, bool nameBound,
                              bool headBound, bool qualifierNamesImport) const
{
    const bool method = isMethodDefinition(candidate);
    if (m_newCall || nameBound)
        return m_newCall || !method;
    if (qualifierNamesImport && candidate.owner.isEmpty())
        return true;
    if (headBound && !m_segment.isEmpty() && m_segment == candidate.owner)
        return true;
    if (!import.bindings.isEmpty())
        return false;
    return (m_bare && !method) || (!m_segment.isEmpty() && m_segment == candidate.owner)
           || (m_qualifier.contains(QLatin1String("::")) && !method
               && (!m_cFamily || scopeMatches(m_qualifier, candidate)));
}

bool Resolution::resolveByImports(const QVector<Import>& imports, bool* ended)
{
    for (const Import& import : imports) {
        if (import.path.isEmpty())
            continue;
        QString targetName = m_site.name;
        bool nameBound = false;
        if (m_bare) {
            const auto bound = import.bindings.constFind(m_site.name);
            if (bound != import.bindings.constEnd()) {
                nameBound = true;
                if (bound.value() != QLatin1String("*")
                    && bound.value() != QLatin1String("default"))
                    targetName = bound.value();
            }
        }
        bool headBound = false;
        bool qualifierNamesImport = false;
        if (!m_bare && !m_selfCall) {
            headBound = import.bindings.contains(m_head);
            qualifierNamesImport = (headBound && m_qualifier == m_head)
                                   || import.bindings.value(m_qualifier) == QLatin1String("*");
        }
        QVector<Definition> candidates = definitionsInFile(import.path, targetName);
        if (candidates.isEmpty() && (nameBound || qualifierNamesImport))
            candidates = followReExports(import.path, targetName, 1);
        for (const Definition& candidate : qAsConst(candidates)) {
            if (passesImport(candidate, import, nameBound, headBound, qualifierNamesImport)) {
                *ended = true;
                return recordEdge(candidate, QStringLiteral("import"), QStringLiteral("high"));
            }
        }
    }
    return false;
}

bool Resolution::keepsNameCandidate(const Definition& definition) const
{
    const bool method = isMethodDefinition(definition);
    if (m_newCall)
        return definition.owner.isEmpty() || definition.owner == m_callerOwner;
    if (m_bare) {
        if (!method)
            return definition.owner.isEmpty() || definition.owner == m_callerOwner;
        return (!m_callerOwner.isEmpty() && m_callerOwner == definition.owner)
               || (!m_cFamily && hasImplicitSelf(m_file.language));
    }
    if (m_selfCall) {
        return method
               && ((!m_segment.isEmpty() && m_segment == definition.owner)
                   || hasImplicitSelf(m_file.language) || m_file.language == QLatin1String("php")
                   || m_file.language == QLatin1String("python"));
    }
    if (!m_segment.isEmpty() && m_segment == definition.owner)
        return true;
    if (method)
        return !isUpperCaseLetter(m_segment.isEmpty() ? QChar() : m_segment.at(0))
               || definition.owner.isEmpty();
    return m_qualifier.contains(QLatin1String("::"))
           && (!m_cFamily || scopeMatches(m_qualifier, definition));
}

QVector<int> Resolution::nameCandidates() const
{
    QVector<int> candidates;
    for (const int position : m_tables.definitionsNamed(m_site.name)) {
        const Definition& definition = m_tables.definitionAt(position);
        if (definition.path != m_file.path && kindFits(definition.kind)
            && keepsNameCandidate(definition))
            candidates.append(position);
    }
    return candidates;
}

// A declaration whose paired definition is also a candidate counts once, as
// the definition; a constructor call prefers the class over its constructor.
QVector<int> Resolution::withoutPairedDeclarations(const QVector<int>& candidates) const
{
    QVector<int> kept;
    for (const int index : candidates) {
        const Definition& definition = m_tables.definitionAt(index);
        if (definition.declaration) {
            const int paired = m_tables.pairedDefinition(definitionKey(definition));
            if (paired >= 0 && candidates.contains(paired))
                continue;
        }
        kept.append(index);
    }
    if (m_newCall) {
        QVector<int> types;
        for (const int index : qAsConst(kept)) {
            if (isTypeKind(m_tables.definitionAt(index).kind))
                types.append(index);
        }
        if (!types.isEmpty())
            return types;
    }
    return kept;
}

// C and C++ calls reach only what the file includes, directly or not; a
// definition counts as reachable through its header.
QVector<int> Resolution::reachableCandidates(const QVector<int>& candidates) const
{
    QSet<QString> reachable{m_file.path};
    QStringList queue;
    for (const Import& import : m_file.imports) {
        if (!import.path.isEmpty() && !reachable.contains(import.path)) {
            reachable.insert(import.path);
            queue.append(import.path);
        }
    }
    for (int i = 0; i < queue.size() && reachable.size() < kReachableFilesLimit; ++i) {
        const FileFacts* file = m_tables.file(queue.at(i));
        if (!file)
            continue;
        for (const Import& import : file->imports) {
            if (!import.path.isEmpty() && !reachable.contains(import.path)) {
                reachable.insert(import.path);
                queue.append(import.path);
            }
        }
    }
    QVector<int> kept;
    for (const int index : candidates) {
        const Definition& definition = m_tables.definitionAt(index);
        bool keep = reachable.contains(definition.path);
        if (!keep) {
            for (const int declaration : m_tables.pairedDeclarations(definitionKey(definition))) {
                if (reachable.contains(m_tables.definitionAt(declaration).path)) {
                    keep = true;
                    break;
                }
            }
        }
        if (keep)
            kept.append(index);
    }
    return kept;
}

bool Resolution::run()
{
    if (m_site.name.isEmpty())
        return false;
    m_newCall = m_site.qualifier == QLatin1String("new");
    m_cFamily = isCFamily(m_file.language);
    m_qualifier = m_newCall ? QString() : m_site.qualifier.trimmed();
    m_bare = m_qualifier.isEmpty();

    if (stopsLocally())
        return false;
    if (!m_site.fromKey.isEmpty()) {
        for (const Definition& definition : m_file.definitions) {
            if (definition.key == m_site.fromKey) {
                m_callerOwner = definition.owner;
                break;
            }
        }
    }
    deriveQualifier();
    if (claimedFromOutside())
        return false;

    bool ended = false;
    const bool resolved = resolveByImports(importList(), &ended);
    if (ended)
        return resolved;

    QVector<int> candidates = nameCandidates();
    if (candidates.isEmpty())
        return false;
    candidates = withoutPairedDeclarations(candidates);

    if (!m_segment.isEmpty()) {
        QVector<int> owned;
        for (const int index : qAsConst(candidates)) {
            if (m_tables.definitionAt(index).owner == m_segment)
                owned.append(index);
        }
        if (owned.size() == 1)
            return recordEdge(m_tables.definitionAt(owned.first()), QStringLiteral("qualifier"),
                              QStringLiteral("medium"));
        if (owned.size() > 1) {
            // Several types of that name: prefer the one in the caller's own
            // .NET or Xcode project.
            const QString project = nearestProjectRoot(m_file.path, m_tables.root());
            if (project.isEmpty())
                return false;
            QVector<int> sameProject;
            for (const int index : qAsConst(owned)) {
                if (nearestProjectRoot(m_tables.definitionAt(index).path, m_tables.root())
                    == project)
                    sameProject.append(index);
            }
            if (sameProject.size() != 1)
                return false;
            return recordEdge(m_tables.definitionAt(sameProject.first()),
                              QStringLiteral("qualifier-project"), QStringLiteral("medium"));
        }
    }

    if (m_cFamily) {
        candidates = reachableCandidates(candidates);
        if (candidates.isEmpty())
            return false;
    }

    if (m_bare) {
        const QString folder = QFileInfo(m_file.path).absolutePath();
        QVector<int> inFolder;
        for (const int index : qAsConst(candidates)) {
            if (QFileInfo(m_tables.definitionAt(index).path).absolutePath() == folder)
                inFolder.append(index);
        }
        if (inFolder.size() == 1)
            return recordEdge(m_tables.definitionAt(inFolder.first()), QStringLiteral("package"),
                              QStringLiteral("medium"));
        if (inFolder.size() > 1)
            return false;
    }

    if (candidates.size() != 1 || isGenericName(m_site.name))
        return false;
    const Definition& only = m_tables.definitionAt(candidates.first());
    if (m_bare || (m_selfCall && !m_segment.isEmpty() && m_segment == only.owner)
        || isDistinctiveName(m_site.name))
        return recordEdge(only, QStringLiteral("unique-name"), QStringLiteral("low"));
    return false;
}

} // namespace

namespace detail {

bool resolveWith(const IndexTables& tables, const FileFacts& file, const CallSite& site, Edge* edge)
{
    return Resolution(tables, file, site, edge).run();
}

bool resolveWith(const Snapshot& snapshot, const FileFacts& file, const CallSite& site, Edge* edge)
{
    return resolveWith(SnapshotView(snapshot), file, site, edge);
}

} // namespace detail

bool Snapshot::resolve(const QString& path, const CallSite& site, Edge* edge) const
{
    const auto file = files.constFind(path);
    if (file == files.constEnd())
        return false;
    return detail::resolveWith(*this, file.value(), site, edge);
}

} // namespace ProjectIndex
