#include "index/IndexInternals.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/BaseTypeNames.h"
#include "analysis/FactsOnly.h"
#include "analysis/FileStatus.h"
#include "analysis/TestSymbols.h"
#include "index/CallArity.h"
#include "index/ResolutionLookups.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

// Reduces one file analysis to what the project index keeps of it.

namespace ProjectIndex {

namespace {

// Symbols deeper than this are read for their own facts, not for members.
constexpr int kMemberDepthLimit = 3;

const QSet<QString>& definitionKindSet()
{
    static const QSet<QString> kinds = {
        QStringLiteral("function"), QStringLiteral("method"), QStringLiteral("constructor"),
        QStringLiteral("hook"), QStringLiteral("component"), QStringLiteral("class"),
        QStringLiteral("struct"), QStringLiteral("interface"), QStringLiteral("trait"),
        QStringLiteral("enum"), QStringLiteral("type"), QStringLiteral("protocol"),
        QStringLiteral("procedure"), QStringLiteral("operator"), QStringLiteral("destructor"),
        QStringLiteral("scope"), QStringLiteral("module"), QStringLiteral("union"),
        QStringLiteral("record"), QStringLiteral("object"), QStringLiteral("mixin"),
        QStringLiteral("placeholder"), QStringLiteral("macro"), QStringLiteral("namespace"),
        QStringLiteral("delegate"),
        // Older answers list a TypeScript interface as "props"; it is a
        // declaration a user looks for like any other type.
        QStringLiteral("props")};
    return kinds;
}

bool isDefinitionKind(const QString& kind)
{
    return definitionKindSet().contains(kind);
}

// Values a user looks for by name as the outline shows them: top-level
// constants and variables (an exported component, a Go var, a Swift or Kotlin
// top-level property), the constants and cases of a type, and C typedef
// names. Search finds them; being neither callable nor a type, no call
// resolves to them.
bool isSearchedValue(const QString& language, const QString& kind, int depth)
{
    static const QSet<QString> values = {QStringLiteral("constant"), QStringLiteral("case"),
                                         QStringLiteral("variant"), QStringLiteral("enum member"),
                                         QStringLiteral("typedef")};
    if (values.contains(kind))
        return true;
    if (depth != 0)
        return false;
    // Elsewhere a top-level property is an export's binding, not a declaration.
    return kind == QLatin1String("variable")
           || (kind == QLatin1String("property")
               && (language == QLatin1String("swift") || language == QLatin1String("kotlin")));
}

// The kind the index keeps: the Go type that only holds the methods of a type
// declared in another file is a body of members, like a C++ scope, so that
// search shows the declaring type before it.
QString indexedKind(const QString& language, const QString& kind, const QString& detail)
{
    if (language == QLatin1String("go") && kind == QLatin1String("type")
        && detail == QLatin1String("methods; type declared in another file"))
        return QStringLiteral("scope");
    return kind;
}

QString namespaceScope(const QString& detail)
{
    static const QRegularExpression namespaceDetail(QStringLiteral("in namespace ([\\w:]+)"));
    const QRegularExpressionMatch match = namespaceDetail.match(detail);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString parameterText(const QVariantMap& parameter)
{
    QString text = parameter.value(QStringLiteral("text")).toString();
    if (text.isEmpty()) {
        const QString name = parameter.value(QStringLiteral("name")).toString();
        const QString type = parameter.value(QStringLiteral("type")).toString();
        if (!name.isEmpty() && !type.isEmpty())
            text = name + QStringLiteral(": ") + type;
        else
            text = name.isEmpty() ? type : name;
    }
    if (parameter.contains(QStringLiteral("default")))
        text += QStringLiteral(" = ") + parameter.value(QStringLiteral("default")).toString();
    return text;
}

QString signatureOf(const QVariantMap& symbol)
{
    if (!symbol.contains(QStringLiteral("parameters")))
        return QString();
    QStringList texts;
    for (const QVariant& parameter : symbol.value(QStringLiteral("parameters")).toList())
        texts.append(parameterText(parameter.toMap()));
    return QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The type an impl, extension or category block extends: "Display for
// Point<T>" gives Point, "NSString (Additions)" gives NSString.
QString extendedTypeName(const QString& name)
{
    const int forAt = name.lastIndexOf(QStringLiteral(" for "));
    QString type = (forAt >= 0 ? name.mid(forAt + 5) : name).trimmed();
    // `impl IntoIterator for &'a mut Params` extends Params: references,
    // lifetimes and pointer words come before the type.
    static const QRegularExpression before(
        QStringLiteral(R"(^(?:(?:&|\*const\b|\*mut\b|'\w+\b|mut\b|dyn\b)\s*)+)"));
    type.remove(before);
    type = type.section(QLatin1Char('<'), 0, 0);
    type = type.section(QLatin1Char(' '), 0, 0).trimmed();
    return type.section(QLatin1Char('('), 0, 0).trimmed();
}

QString memberOwner(const QString& kind, const QString& name, const QString& owner)
{
    // Members of a companion object belong to the enclosing type.
    if (kind == QLatin1String("object") && name == QLatin1String("Companion") && !owner.isEmpty())
        return owner;
    if (detail::isTypeKind(kind) || kind == QLatin1String("record")
        || kind == QLatin1String("object") || kind == QLatin1String("module"))
        return name;
    if (kind == QLatin1String("impl") || kind == QLatin1String("extension")
        || kind == QLatin1String("category"))
        return extendedTypeName(name);
    return owner;
}

// The name a Go method gives its receiver, from its detail: "(s *Server)"
// gives s; "(*Server)" and "(_ Server)" give none.
QString goReceiverName(const QString& detail)
{
    static const QRegularExpression named(QStringLiteral("^\\(\\s*([A-Za-z_]\\w*)\\s+\\S"));
    const QRegularExpressionMatch match = named.match(detail);
    if (!match.hasMatch() || match.capturedRef(1) == QLatin1String("_"))
        return QString();
    return match.captured(1);
}

// A Go method's receiver is its self: s.listen() is self.listen() and
// s.store.Get() self.store.Get(), so that resolution tells the method's own
// object from any other receiver.
void spellReceiverAsSelf(CallSite& site, const QString& receiver)
{
    const QString qualifier = site.qualifier.trimmed();
    if (qualifier == receiver
        || (qualifier.startsWith(receiver) && qualifier.at(receiver.size()) == QLatin1Char('.')))
        site.qualifier = QStringLiteral("self") + qualifier.mid(receiver.size());
}

bool isScriptLanguage(const QString& language)
{
    return language == QLatin1String("script") || language == QLatin1String("ts")
           || language == QLatin1String("tsx") || language == QLatin1String("jsx");
}

// What the calls of a type's members may say of it.
struct OwnerContext {
    QString base;        // the class it extends, when its header names one
    QSet<QString> names; // its members' names
    // For the members of an extension block: what the block adds to its
    // type (protocols, a Rust impl's trait), comma-separated.
    QString adds;
    // What its header says of its members' reach (private, partial, trait).
    detail::MemberReach reach;
};

// A call to the base class's own method names that class: base.M() in C#,
// super.m() in Java and scripts, parent::m() in PHP; and in scripts, whose
// classes are never split over files, this.m() of a method the class does
// not define itself is the inherited one.
void spellInheritedCall(CallSite& site, const QString& language, const OwnerContext& owner)
{
    if (owner.base.isEmpty())
        return;
    const QString qualifier = site.qualifier.trimmed();
    const bool script = isScriptLanguage(language);
    const bool baseWord =
        (qualifier == QLatin1String("base") && language == QLatin1String("csharp"))
        || (qualifier == QLatin1String("super") && (script || language == QLatin1String("java")))
        || (qualifier == QLatin1String("parent") && language == QLatin1String("php"));
    // Python's super() and super(Own, self) stand for the base as well.
    static const QRegularExpression pythonSuper(QStringLiteral("^super\\s*\\([^()]*\\)$"));
    const bool pythonBase = language == QLatin1String("python")
                            && qualifier.startsWith(QLatin1String("super"))
                            && pythonSuper.match(qualifier).hasMatch();
    if (baseWord || pythonBase
        || (script && qualifier == QLatin1String("this") && !owner.names.contains(site.name)))
        site.qualifier = owner.base;
}

// The types a Go struct embeds from its own package, whose methods it
// gains. One from another package (logrus.Logger) is left out: its last name
// alone could name an unrelated project type.
QString goEmbeddedTypes(const QVariantMap& symbol)
{
    static const QRegularExpression plainType(QStringLiteral("^\\**([A-Za-z_]\\w*)$"));
    QStringList bases;
    for (const QVariant& entry : symbol.value(QStringLiteral("members")).toList()) {
        const QVariantMap member = entry.toMap();
        if (member.value(QStringLiteral("kind")).toString() != QLatin1String("field")
            || member.value(QStringLiteral("detail")).toString() != QLatin1String("embedded"))
            continue;
        const QRegularExpressionMatch match =
            plainType.match(member.value(QStringLiteral("name")).toString().trimmed());
        if (match.hasMatch() && !bases.contains(match.captured(1)))
            bases.append(match.captured(1));
    }
    return bases.join(QLatin1Char(','));
}

// The bases a type's symbol lists (an Objective-C class, whose @interface
// stands apart from its @implementation), else those its header names.
QString typeBases(const QString& language, const QVariantMap& symbol)
{
    const auto listed = symbol.constFind(QStringLiteral("bases"));
    if (listed != symbol.constEnd())
        return listed->toStringList().join(QLatin1Char(','));
    if (language == QLatin1String("objc"))
        return QString();
    if (language == QLatin1String("go"))
        return goEmbeddedTypes(symbol);
    return baseTypeNames(language, symbol.value(QStringLiteral("snippet")).toString())
        .join(QLatin1Char(','));
}

// A Go struct's fields and their declared types, "Logger=logrus.Logger,...":
// a pointer, slice or array mark taken off; a field of a map, function or
// channel type, or of a type written otherwise, is left out.
QString goFieldTypes(const QVariantMap& symbol)
{
    static const QRegularExpression marks(QStringLiteral("^(?:\\*|\\[[^\\]]*\\])+"));
    static const QRegularExpression typeName(
        QStringLiteral("^[A-Za-z_]\\w*(?:\\.[A-Za-z_]\\w*)?$"));
    static const QRegularExpression fieldName(QStringLiteral("^[A-Za-z_]\\w*$"));
    constexpr int kFieldLimit = 256;
    QStringList fields;
    for (const QVariant& entry : symbol.value(QStringLiteral("members")).toList()) {
        const QVariantMap member = entry.toMap();
        if (member.value(QStringLiteral("kind")).toString() != QLatin1String("field"))
            continue;
        QString name = member.value(QStringLiteral("name")).toString();
        QString type = member.value(QStringLiteral("detail")).toString().trimmed();
        // An embedded field is named by its type's last name.
        if (type == QLatin1String("embedded")) {
            type = name;
            type.remove(marks);
            name = type.section(QLatin1Char('.'), -1);
        }
        type.remove(marks);
        // Type arguments name no other type the field's methods come from.
        type = type.section(QLatin1Char('['), 0, 0);
        if (!fieldName.match(name).hasMatch() || !typeName.match(type).hasMatch()
            || type == QLatin1String("map"))
            continue;
        fields.append(name + QLatin1Char('=') + type);
        if (fields.size() >= kFieldLimit)
            break;
    }
    return fields.join(QLatin1Char(','));
}

// Whether a C or C++ declaration's text before its body holds a
// preprocessor line: a branch may add a parameter its text shows or hides.
bool headerHasDirective(const QVariantMap& symbol)
{
    const QString snippet = symbol.value(QStringLiteral("snippet")).toString();
    const int body = snippet.indexOf(QLatin1Char('{'));
    const QStringRef header = snippet.leftRef(body < 0 ? snippet.size() : body);
    int line = 0;
    while (line >= 0 && line < header.size()) {
        int i = line;
        while (i < header.size()
               && (header.at(i) == QLatin1Char(' ') || header.at(i) == QLatin1Char('\t')))
            ++i;
        if (i < header.size() && header.at(i) == QLatin1Char('#'))
            return true;
        const int next = header.indexOf(QLatin1Char('\n'), i);
        line = next < 0 ? -1 : next + 1;
    }
    return false;
}

CallSite callSiteFrom(const QVariantMap& entry)
{
    CallSite site;
    site.name = entry.value(QStringLiteral("name")).toString();
    site.qualifier = entry.value(QStringLiteral("qualifier")).toString();
    site.line = entry.value(QStringLiteral("line")).toInt();
    const auto typeArguments = entry.constFind(QStringLiteral("typeArguments"));
    if (typeArguments != entry.constEnd())
        site.typeArguments = qMax(0, typeArguments->toInt());
    const auto arguments = entry.constFind(QStringLiteral("arguments"));
    if (arguments != entry.constEnd())
        site.arguments = qMax(-1, arguments->toInt());
    site.labels = entry.value(QStringLiteral("labels")).toString();
    return site;
}

// A script value made by a call (`const useStyles = createStyles((x) => …)`)
// takes what the call returns, not the parameters of the function passed to it.
bool wrappedScriptValue(const QString& language, const QVariantMap& symbol)
{
    if (language != QLatin1String("ts") && language != QLatin1String("tsx"))
        return false;
    static const QRegularExpression wrapped(QStringLiteral(
        R"(^\s*(?:export\s+)?(?:const|let|var)\s+[\w$]+\s*(?::[^=]*)?=\s*(?!async\b|function\b)[\w$.]+\s*(?:<[^>]*>)?\s*\()"));
    return wrapped.match(symbol.value(QStringLiteral("snippet")).toString()).hasMatch();
}

// The type a top-level value holds when its declaration constructs it
// (`exports.log = new Logger()`, Go's `var Default = &Store{}`): calls
// through the value reach that type's members. Empty when the declaration
// does not say.
QString heldTypeOf(const QString& language, const QString& snippet)
{
    static const QRegularExpression scriptNew(
        QStringLiteral(R"(^[^=]*[^=!<>]=\s*new\s+([A-Za-z_$][\w$.]*)\s*[(<])"));
    static const QRegularExpression goLiteral(
        QStringLiteral(R"(^[^=]*[^=!<>:]=\s*&?([A-Za-z_]\w*(?:\.[A-Za-z_]\w*)?)\s*\{)"));
    QRegularExpressionMatch match;
    if (language == QLatin1String("go"))
        match = goLiteral.match(snippet);
    else if (detail::languageFamily(language) == QLatin1String("script"))
        match = scriptNew.match(snippet);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A script module (one that imports or exports the ES way) hands other files
// only what it exports: its other top-level functions and types are its own.
// A module whose default export is an object or a call's value may hand on
// any of them through it, as may a CommonJS export object: those confine
// nothing.
void confineUnexported(FileFacts& facts, const QVariantMap& analysis)
{
    static const QSet<QString> scripts = {QStringLiteral("ts"), QStringLiteral("tsx"),
                                          QStringLiteral("script"), QStringLiteral("jsx")};
    if (!scripts.contains(facts.language))
        return;
    bool module = false;
    for (const QVariant& entry : analysis.value(QStringLiteral("dependencies")).toList()) {
        const QVariantMap dependency = entry.toMap();
        const QString type = dependency.value(QStringLiteral("type")).toString();
        if ((type == QLatin1String("import") || type == QLatin1String("export"))
            && dependency.value(QStringLiteral("scopeFrom")).toInt() <= 0)
            module = true;
    }
    QSet<QString> exported;
    QSet<QString> unexported;
    for (const QVariant& entry : analysis.value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = entry.toMap();
        const QString kind = symbol.value(QStringLiteral("kind")).toString();
        const QString name = symbol.value(QStringLiteral("name")).toString();
        const QString detail = symbol.value(QStringLiteral("detail")).toString();
        if (detail.contains(QLatin1String("default export"))
            || detail.contains(QLatin1String("module.exports"))
            || detail.contains(QLatin1String("CommonJS")))
            return;
        if (detail.contains(QLatin1String("exported"))) {
            module = true;
            exported.insert(name);
        } else if (detail::isCallableKind(kind) || detail::isTypeKind(kind)) {
            unexported.insert(name);
        }
    }
    if (!module)
        return;
    for (Definition& definition : facts.definitions) {
        if (definition.owner.isEmpty() && unexported.contains(definition.name)
            && !exported.contains(definition.name))
            definition.filePrivate = true;
    }
}

// `ownerTypeParameters`: those of the type whose members the list holds; its
// constructors stand for it.
void walkSymbols(FileFacts& facts, const QVariantList& symbols, const QString& owner,
                 int ownerTypeParameters, int depth, const OwnerContext& context)
{
    const bool cFamily =
        facts.language == QLatin1String("cpp") || facts.language == QLatin1String("c");
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        const QString name = symbol.value(QStringLiteral("name")).toString();
        const QString kind = detail::indexedSymbolKind(facts.language, symbol, !owner.isEmpty());
        const QString key = symbolKey(symbol);
        const int line = symbol.value(QStringLiteral("line")).toInt();
        const int typeParameters = qMax(0, symbol.value(QStringLiteral("typeParameters")).toInt());
        const QString detail = symbol.value(QStringLiteral("detail")).toString();
        const detail::FileReachSymbol reachSymbol{
            kind, name, owner, symbol.value(QStringLiteral("snippet")).toString(), detail};
        const bool filePrivate =
            detail::confinedToFile(facts.language, facts.path, reachSymbol, context.reach);

        if ((isDefinitionKind(kind) || isSearchedValue(facts.language, kind, depth))
            && !name.isEmpty()) {
            Definition definition;
            definition.path = facts.path;
            definition.language = facts.language;
            definition.name = name;
            definition.kind = indexedKind(facts.language, kind, detail);
            definition.owner = owner;
            definition.key = key;
            definition.line = line;
            definition.declaration = cFamily && detail.contains(QLatin1String("declaration"))
                                     && !detail.contains(QLatin1String("declared elsewhere"));
            definition.scope = namespaceScope(detail);
            definition.signature = signatureOf(symbol);
            definition.typeParameters = kind == QLatin1String("constructor") && name == owner
                                            ? ownerTypeParameters
                                            : typeParameters;
            definition.test = isTestSymbol(symbol);
            definition.filePrivate = filePrivate;
            if (detail::isTypeKind(kind))
                definition.bases = typeBases(facts.language, symbol);
            else if (depth == 0 && !detail::isCallableKind(kind))
                definition.bases =
                    heldTypeOf(facts.language, symbol.value(QStringLiteral("snippet")).toString());
            if (kind == QLatin1String("struct") && facts.language == QLatin1String("go"))
                definition.fields = goFieldTypes(symbol);
            // A callable keeps what its extension block adds, so that calls
            // from it reach the members of those.
            if (detail::isCallableKind(kind) && !detail::isTypeKind(kind)) {
                definition.bases = context.adds;
                // A decorator may take other arguments than the function.
                if (!(facts.language == QLatin1String("python")
                      && detail::decoratorsMayChangeArguments(detail))
                    && !(cFamily && headerHasDirective(symbol))
                    && !wrappedScriptValue(facts.language, symbol)) {
                    const detail::ArgumentRange range = detail::argumentRangeOf(
                        facts.language, facts.path, owner, definition.signature);
                    definition.minArguments = range.min;
                    definition.maxArguments = range.max;
                }
            }
            facts.definitions.append(definition);
        }

        const QString receiver =
            facts.language == QLatin1String("go") && kind == QLatin1String("method")
                ? goReceiverName(symbol.value(QStringLiteral("detail")).toString())
                : QString();
        const QVariantList calls = symbol.value(QStringLiteral("callSites")).toList();
        const QSet<QString> localTypes =
            calls.isEmpty() || !detail::isCallableKind(kind)
                ? QSet<QString>()
                : detail::typesDeclaredInBody(facts.language, reachSymbol.snippet);
        for (const QVariant& call : calls) {
            CallSite site = callSiteFrom(call.toMap());
            // The local type hides a namesake also where the call is made on
            // an instance it makes (`User().greet()`).
            if (!localTypes.isEmpty()
                && localTypes.contains(site.qualifier.isEmpty()
                                           ? site.name
                                           : site.qualifier.section(QLatin1Char('.'), 0, 0)
                                                 .section(QLatin1Char('('), 0, 0)
                                                 .trimmed()))
                continue;
            if (!receiver.isEmpty())
                spellReceiverAsSelf(site, receiver);
            spellInheritedCall(site, facts.language, context);
            site.fromKey = key;
            site.fromName = name;
            site.fromKind = kind;
            site.fromLine = line;
            facts.callSites.append(site);
        }

        if (depth < kMemberDepthLimit) {
            const QString membersOwner = memberOwner(kind, name, owner);
            const QVariantList members = symbol.value(QStringLiteral("members")).toList();
            if (membersOwner == owner) {
                // A private companion object keeps its members to the file
                // although they belong to the enclosing type.
                OwnerContext same = context;
                same.reach.confined =
                    same.reach.confined || (filePrivate && kind == QLatin1String("object"));
                walkSymbols(facts, members, membersOwner, ownerTypeParameters, depth + 1, same);
            } else {
                OwnerContext inner;
                inner.reach = detail::memberReachOf(facts.language, reachSymbol, filePrivate);
                inner.base = baseTypeName(facts.language,
                                          symbol.value(QStringLiteral("snippet")).toString());
                if (kind == QLatin1String("extension") || kind == QLatin1String("impl"))
                    inner.adds =
                        extensionBaseNames(facts.language, name,
                                           symbol.value(QStringLiteral("snippet")).toString())
                            .join(QLatin1Char(','));
                for (const QVariant& member : members)
                    inner.names.insert(member.toMap().value(QStringLiteral("name")).toString());
                walkSymbols(facts, members, membersOwner, typeParameters, depth + 1, inner);
            }
        }
    }
}

Import importFrom(const QVariantMap& dependency)
{
    Import import;
    import.target = dependency.value(QStringLiteral("target")).toString();
    const QString path = dependency.value(QStringLiteral("path")).toString();
    if (!path.isEmpty()) {
        if (fileStatus(path).regular)
            import.path = QFileInfo(path).absoluteFilePath();
    }
    for (const QVariant& entry : dependency.value(QStringLiteral("bindings")).toList()) {
        const QVariantMap binding = entry.toMap();
        const QString local = binding.value(QStringLiteral("local")).toString().trimmed();
        const QString imported = binding.value(QStringLiteral("imported")).toString().trimmed();
        if (!local.isEmpty())
            import.bindings.insert(local, imported.isEmpty() ? local : imported);
    }
    import.scopeFrom = qMax(0, dependency.value(QStringLiteral("scopeFrom")).toInt());
    import.scopeTo = import.scopeFrom > 0 ? dependency.value(QStringLiteral("scopeTo")).toInt() : 0;
    return import;
}

// A Kotlin or Java import that no project file answers, of one name under
// its own name (not a.b.* nor an alias): it claims that name for the
// package it names, which the resolution looks for among the project's.
bool namesOneMember(const Import& import, const QVariantMap& dependency)
{
    static const QRegularExpression alias(QStringLiteral("\\sas\\s+\\w+\\s*;?\\s*$"));
    const int dot = import.target.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == import.target.size() - 1 || import.target.endsWith(QLatin1Char('*')))
        return false;
    return !alias.match(dependency.value(QStringLiteral("snippet")).toString().trimmed())
                .hasMatch();
}

// The name a Go package is known by when imported without an alias: the last
// part of its path, without a major version (gopkg.in/yaml.v3, x/v2) or a
// "go-" prefix (go-sqlite3).
QString goPackageName(const QString& importPath)
{
    static const QRegularExpression majorVersion(QStringLiteral("^v[0-9]+$"));
    static const QRegularExpression versionSuffix(QStringLiteral("\\.v[0-9]+$"));
    QStringList parts = importPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() > 1 && majorVersion.match(parts.last()).hasMatch())
        parts.removeLast();
    if (parts.isEmpty())
        return QString();
    QString name = parts.last();
    name.remove(versionSuffix);
    if (name.startsWith(QLatin1String("go-")))
        name = name.mid(3);
    return name;
}

// A Go import binds the package's name, or its alias, to the whole package:
// auth.GetUser names the package's own GetUser.
void bindGoPackage(Import& import, const QVariantMap& dependency)
{
    if (!import.bindings.isEmpty() || import.target.isEmpty())
        return;
    const QString label = dependency.value(QStringLiteral("label")).toString().trimmed();
    QString local;
    if (label.endsWith(QLatin1Char(' ') + import.target))
        local = label.left(label.size() - import.target.size() - 1).trimmed();
    if (local.isEmpty())
        local = goPackageName(import.target);
    if (local.isEmpty() || local == QLatin1String("_") || local == QLatin1String("."))
        return;
    import.bindings.insert(local, QStringLiteral("*"));
}

// The router object that a "USE" route mounts, as in app.use('/api', apiRouter).
// The route writers record it from the registration itself; older entries only
// have a snippet, which may span neighbouring lines, so there the registration
// of this route's own path is looked for. Middleware may stand between the
// path and the router: the router is the last plain name, or the first one
// whose routes() it passes (router.use('/api', api.routes(), ...)).
QString mountedRouter(const QVariantMap& route)
{
    const QString recorded = route.value(QStringLiteral("mounts")).toString();
    if (!recorded.isEmpty())
        return recorded;
    static const QRegularExpression mounted(QStringLiteral(
        "\\buse\\s*\\(\\s*['\"]([^'\"]+)['\"]"
        "(?:\\s*,\\s*(?![A-Za-z_$][\\w$]*\\s*\\.\\s*routes\\s*\\()"
        "(?:[A-Za-z_$][\\w$.]*+(?:\\s*\\([^()]*\\))?|\\[[^\\[\\]\\n]*+\\])(?=\\s*,))*+"
        "\\s*,\\s*([A-Za-z_$][\\w$]*)(?:\\s*\\.\\s*routes\\s*\\(\\s*\\))?\\s*[,)]"));
    const QString path = route.value(QStringLiteral("path")).toString();
    QRegularExpressionMatchIterator matches =
        mounted.globalMatch(route.value(QStringLiteral("snippet")).toString());
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.captured(1) == path)
            return match.captured(2);
    }
    return QString();
}

// The module a "USE" route mounts by requiring it in place, as in
// app.use('/api', require('./routes/users')); middleware may stand between.
QString mountedModule(const QVariantMap& route)
{
    // A mount without a path records the module it requires.
    const QString recorded = route.value(QStringLiteral("mountsModule")).toString();
    if (!recorded.isEmpty())
        return recorded;
    static const QRegularExpression required(QStringLiteral(
        "\\buse\\s*\\(\\s*['\"]([^'\"]+)['\"]"
        "(?:\\s*,\\s*(?:[A-Za-z_$][\\w$.]*+(?:\\s*\\([^()]*\\))?|\\[[^\\[\\]\\n]*+\\])"
        "(?=\\s*,))*+"
        "\\s*,\\s*require\\s*\\(\\s*['\"]([^'\"]+)['\"]\\s*\\)\\s*[,)]"));
    const QString path = route.value(QStringLiteral("path")).toString();
    QRegularExpressionMatchIterator matches =
        required.globalMatch(route.value(QStringLiteral("snippet")).toString());
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.captured(1) == path)
            return match.captured(2);
    }
    return QString();
}

// Where the routers that a file mounts itself reach their routes within the
// file: with api.get('/cart', h), app.use('/shop', api) and
// api.use('/admin', admin), api's routes are at /shop and admin's at
// /shop/admin. A router mounted nowhere in its file lists nothing. Chains
// deeper than the cap and paths beyond the cap per router are not followed.
class LocalMounts {
public:
    explicit LocalMounts(const QVariantList& routes)
    {
        for (const QVariant& entry : routes) {
            const QVariantMap route = entry.toMap();
            if (route.value(QStringLiteral("method")).toString() != QLatin1String("USE"))
                continue;
            const QString router = mountedRouter(route);
            if (!router.isEmpty())
                m_mountedBy[router].append(
                    qMakePair(route.value(QStringLiteral("owner")).toString().trimmed(),
                              route.value(QStringLiteral("path")).toString()));
        }
    }

    bool isEmpty() const { return m_mountedBy.isEmpty(); }

    QStringList pathsOf(const QString& router) { return pathsOf(router, 0); }

private:
    static constexpr int kMaxNesting = 8;
    static constexpr int kMaxPaths = 32;

    static QString join(QString prefix, const QString& path)
    {
        while (prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        // A router mounted without a path is at its parent's own path.
        if (path == QLatin1String("/") && !prefix.isEmpty())
            return prefix;
        return path.startsWith(QLatin1Char('/')) ? prefix + path : prefix + QLatin1Char('/') + path;
    }

    QStringList pathsOf(const QString& router, int depth)
    {
        const auto known = m_paths.constFind(router);
        if (known != m_paths.constEnd())
            return known.value();
        const auto mounts = m_mountedBy.constFind(router);
        if (mounts == m_mountedBy.constEnd() || depth > kMaxNesting)
            return {};
        // A router that mounts itself, directly or through others, adds no
        // paths of its own while it is being worked out.
        m_paths.insert(router, {});
        QStringList paths;
        for (const auto& mount : mounts.value()) {
            const QStringList above = m_mountedBy.contains(mount.first)
                                          ? pathsOf(mount.first, depth + 1)
                                          : QStringList{QString()};
            for (const QString& prefix : above) {
                const QString path = prefix.isEmpty() ? mount.second : join(prefix, mount.second);
                if (paths.size() < kMaxPaths && !paths.contains(path))
                    paths.append(path);
            }
        }
        m_paths.insert(router, paths);
        return paths;
    }

    QHash<QString, QVector<QPair<QString, QString>>> m_mountedBy; // router -> (mounter, path)
    QHash<QString, QStringList> m_paths;
};

QVariantMap routeFrom(const QVariantMap& route, LocalMounts& local)
{
    QVariantMap reduced;
    reduced.insert(QStringLiteral("method"), route.value(QStringLiteral("method")));
    reduced.insert(QStringLiteral("path"), route.value(QStringLiteral("path")));
    reduced.insert(QStringLiteral("line"), route.value(QStringLiteral("line")));
    const QString handler = route.value(QStringLiteral("handler")).toString();
    if (!handler.isEmpty())
        reduced.insert(QStringLiteral("handler"), handler);
    if (route.value(QStringLiteral("method")).toString() == QLatin1String("USE")) {
        const QString router = mountedRouter(route);
        if (!router.isEmpty())
            reduced.insert(QStringLiteral("mounts"), router);
        const QString module = router.isEmpty() ? mountedModule(route) : QString();
        if (!module.isEmpty())
            reduced.insert(QStringLiteral("mountsModule"), module);
    }
    if (!local.isEmpty()) {
        const QStringList prefixes =
            local.pathsOf(route.value(QStringLiteral("owner")).toString().trimmed());
        // Mounted at the root alone, a router's routes are at their own paths.
        if (!prefixes.isEmpty() && prefixes != QStringList{QStringLiteral("/")})
            reduced.insert(QStringLiteral("prefixes"), prefixes);
    }
    return reduced;
}

} // namespace

namespace detail {

bool isCallableKind(const QString& kind)
{
    static const QSet<QString> kinds = {QStringLiteral("function"),    QStringLiteral("method"),
                                        QStringLiteral("constructor"), QStringLiteral("hook"),
                                        QStringLiteral("component"),   QStringLiteral("procedure"),
                                        QStringLiteral("operator"),    QStringLiteral("mixin")};
    return kinds.contains(kind);
}

bool isTypeKind(const QString& kind)
{
    static const QSet<QString> kinds = {
        QStringLiteral("class"),     QStringLiteral("struct"), QStringLiteral("interface"),
        QStringLiteral("trait"),     QStringLiteral("enum"),   QStringLiteral("type"),
        QStringLiteral("protocol"),  QStringLiteral("union"),  QStringLiteral("scope"),
        QStringLiteral("component"), QStringLiteral("record"), QStringLiteral("object")};
    return kinds.contains(kind);
}

QString indexedSymbolKind(const QString& language, const QVariantMap& symbol, bool member)
{
    static const QSet<QString> scripts = {QStringLiteral("ts"), QStringLiteral("tsx"),
                                          QStringLiteral("script"), QStringLiteral("jsx")};
    const QString kind = symbol.value(QStringLiteral("kind")).toString();
    if (kind != QLatin1String("property") || !member || !scripts.contains(language))
        return kind;
    // `= function`, `= x =>`, or `= (` (after `async` or type parameters)
    // opening a parameter list that an arrow follows.
    static const QRegularExpression function(QStringLiteral(
        R"(^[^=(]*=\s*(?:async\s+)?(?:function\b|[\w$]+\s*=>|(?:<[^=]*?>\s*)?\((?=[\s\S]*=>)))"));
    return function.match(symbol.value(QStringLiteral("snippet")).toString()).hasMatch()
               ? QStringLiteral("method")
               : kind;
}

bool isModuleValue(const Definition& definition)
{
    static const QSet<QString> kinds = {QStringLiteral("variable"), QStringLiteral("constant"),
                                        QStringLiteral("property")};
    return definition.owner.isEmpty() && kinds.contains(definition.kind);
}

} // namespace detail

QStringList definitionKinds()
{
    QStringList kinds = definitionKindSet().values();
    // Values are kept for search too, so a search may ask for them by kind.
    kinds << QStringLiteral("constant") << QStringLiteral("variable") << QStringLiteral("case")
          << QStringLiteral("variant") << QStringLiteral("enum member") << QStringLiteral("typedef")
          << QStringLiteral("property");
    kinds.sort();
    return kinds;
}

FileFacts factsFromAnalysis(const QVariantMap& analysis, qint64 size, qint64 modified)
{
    FileFacts facts;
    facts.path = QFileInfo(analysis.value(QStringLiteral("path")).toString()).absoluteFilePath();
    facts.language = analysis.value(QStringLiteral("language")).toString();
    facts.size = size;
    facts.modified = modified;
    // A file that could not be read has no facts: it is failed, and tried
    // again by the next build whatever its time.
    if (analysis.value(QStringLiteral("summary")).toString()
        == QLatin1String("Unable to read file")) {
        facts.language.clear();
        facts.failed = true;
        facts.modified = detail::kUnreadableModified;
        return facts;
    }

    walkSymbols(facts, analysis.value(QStringLiteral("symbols")).toList(), QString(), 0, 0,
                OwnerContext());
    confineUnexported(facts, analysis);
    // A Kotlin or Java declaration's scope is its file's package: what an
    // import of it names before its own name.
    const QString package = analysis.value(QLatin1String(declaredPackageKey())).toString();
    if (!package.isEmpty()) {
        for (Definition& definition : facts.definitions) {
            if (definition.scope.isEmpty())
                definition.scope = package;
        }
    }

    for (const QVariant& entry : analysis.value(QStringLiteral("moduleCallSites")).toList())
        facts.callSites.append(callSiteFrom(entry.toMap()));

    const bool go = facts.language == QLatin1String("go");
    const bool packaged =
        facts.language == QLatin1String("kotlin") || facts.language == QLatin1String("java");
    // An include the analysis found no file for may still name a header of
    // the project, found through the build's include folders: the index
    // looks for it among the project's files. It is kept, as is an import of
    // a project file that is not there, also so that a file added later
    // under its name makes the importing file's facts stale.
    const bool includes = facts.language == QLatin1String("cpp")
                          || facts.language == QLatin1String("c")
                          || facts.language == QLatin1String("objc");
    for (const QVariant& entry : analysis.value(QStringLiteral("dependencies")).toList()) {
        Import import = importFrom(entry.toMap());
        // A project file the import names but that is not there binds
        // nothing: the names it would bring are looked for as if it were not
        // written, not claimed for a package.
        const bool missing = !entry.toMap().value(QStringLiteral("exists"), true).toBool();
        if (missing)
            import.bindings.clear();
        if (go)
            bindGoPackage(import, entry.toMap());
        if (!import.path.isEmpty() || !import.bindings.isEmpty()
            || (packaged && namesOneMember(import, entry.toMap()))
            || ((includes || missing) && !import.target.isEmpty()))
            facts.imports.append(import);
    }

    for (const QVariant& entry : analysis.value(QStringLiteral("httpCalls")).toList()) {
        QVariantMap call = entry.toMap();
        if (call.contains(QStringLiteral("fromName")))
            call.insert(QStringLiteral("fromKey"),
                        QStringLiteral("%1|%2|%3")
                            .arg(call.value(QStringLiteral("fromKind")).toString(),
                                 call.value(QStringLiteral("fromName")).toString(),
                                 QString::number(call.value(QStringLiteral("fromLine")).toInt())));
        facts.http.append(call);
    }

    const QVariantList routes = analysis.value(QStringLiteral("routes")).toList();
    LocalMounts local(routes);
    for (const QVariant& entry : routes)
        facts.routes.append(routeFrom(entry.toMap(), local));
    return facts;
}

} // namespace ProjectIndex
