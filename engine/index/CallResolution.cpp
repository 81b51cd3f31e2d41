#include "index/IndexInternals.h"
#include "index/CallArity.h"
#include "index/CallQualifiers.h"
#include "index/ResolutionLookups.h"

#include "analysis/CallNameWords.h"
#include "analysis/TypeArguments.h"
#include "relations/CallReceivers.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

// Which definition in another file one call of a file reaches, and how sure
// that is. Strongest evidence first: the file's own imports, then the owner
// named by the qualifier, then the file's folder, then a project-wide unique
// name. The later steps need exactly one candidate and give up otherwise.

namespace ProjectIndex {

namespace {

using detail::definitionKey;
using detail::isCallableKind;
using detail::isTypeKind;
using namespace detail; // the receiver and name rules of CallQualifiers.h

constexpr int kReExportDepthLimit = 4;
// How many types a chain of a type and its bases may hold.
constexpr int kTypeChainLimit = 16;

using Lookups = detail::ResolutionLookups;

// One resolution: the snapshot, the calling file and the call with the values
// derived from it.
class Resolution {
public:
    Resolution(Lookups& lookups, const FileFacts& file, const CallSite& site, Edge* edge)
        : m_lookups(lookups), m_tables(lookups.tables()), m_file(file), m_site(site), m_edge(edge),
          m_calling(lookups.callingFile(file))
    {}

    bool run();

private:
    bool stopsLocally() const;
    void deriveQualifier();
    bool ownTypeDefinesHere();
    const Import* goPackageImport() const;
    bool resolveInGoPackage(const Import& package);
    bool resolveThroughGoPackageValue(bool* ended);
    bool ownTypeDefinesName() const;
    bool resolveThroughGoField(bool* ended);
    QString goTypeFolder(const Definition& holder, const QString& type) const;
    bool linkGoTypeMember(const Definition& holder, const QString& type);
    // Outside C and C++, a path that ends in a type (Type::make,
    // termcolor::StandardStream::stdout) names that type's members only; one
    // that ends in a module names its free functions.
    bool reachesFreeThroughPath() const { return m_cFamily || !m_upperSegment; }
    bool claimedFromOutside() const;
    bool importedFromOutside() const;
    bool throughLibraryType();
    bool chainLeavesProject();
    bool callsLanguageGlobal() const;
    bool reachesTestSupport(const Definition& definition) const;
    bool resolveByImports(const QVector<Import>& imports, const QVector<int>& files, bool* ended);
    bool resolveThroughModulePath(bool* ended);
    bool passesImport(const Definition& candidate, const Import& import, bool nameBound,
                      bool headBound, bool qualifierNamesImport) const;
    bool loadNameGroup();
    QVector<int> typeChain(const QString& type) const;
    void extendChainByExtension();
    bool isMemberCandidate(int index, int owner) const;
    int resolveInherited(const QVector<int>& chain, int firstLevel, bool* ended);
    bool resolveOwnMember(bool* ended);
    bool resolveByName();
    bool keepsNameCandidate(const Lookups::Entry& entry) const;
    bool keepsNamesake(const Lookups::Entry& entry) const;
    bool isCandidate(int entry) const;
    bool isReachable(int entry) const;
    bool hiddenFromCaller(int file, bool filePrivate, bool packagePrivate = false) const;
    template <typename Visit>
    void forEachNameCandidate(Visit visit) const;
    int countReachableCandidates(int* only) const;
    bool kindFits(const Definition& definition) const;
    bool typeArgumentsFitEntry(const Lookups::Entry& entry) const;
    bool argumentsFit(const Definition& candidate) const;
    bool argumentsFitEntry(const Lookups::Entry& entry) const;
    QVector<const Definition*> definitionsInFile(const QString& path, const QString& name) const;
    // Whether the file binds the name at its top level to a value.
    bool importsValue(const QString& path, const QString& name) const;
    QVector<const Definition*> followReExports(const QString& path, const QString& name,
                                               int depth) const;
    bool recordEdge(const Definition& chosen, const QString& evidence, const QString& confidence);
    const Definition& definitionOf(int entry) const;

    Lookups& m_lookups;
    const IndexTables& m_tables;
    const FileFacts& m_file;
    const CallSite& m_site;
    Edge* m_edge;
    Lookups::CallingFile& m_calling;

    bool m_newCall = false;
    bool m_cFamily = false;
    QString m_family; // of the calling file's language
    int m_sqlFamily = -1;
    bool m_visualBasic = false;
    TypeArity m_typeArity = TypeArity::Loose;
    QString m_qualifier;
    bool m_bare = true;
    bool m_selfCall = false;
    // The receiver is an imported class, or an imported value whose type
    // stands as the segment: not a module.
    bool m_heldValue = false;
    QString m_callerOwner;
    QString m_segment;
    QString m_head;

    // The called name's definitions and what the call makes of them.
    Lookups::NameGroup* m_group = nullptr;
    int m_callerOwnerId = 0;
    // The caller's own type and its bases, nearest first, as owner numbers.
    QVector<int> m_callerChain;
    int m_segmentId = 0; // 0 when the qualifier segment is empty
    bool m_implicitSelf = false;
    bool m_upperSegment = false;
    bool m_scopedQualifier = false;
    bool m_typesOnly = false;
    // While namesakes are counted for a choice by name alone: the arguments
    // then rule the one namesake out, never make one of several the only.
    bool m_countingNamesakes = false;
    const QSet<int>* m_reachable = nullptr;
};

bool Resolution::kindFits(const Definition& definition) const
{
    const QString& kind = definition.kind;
    if (takesTypeArguments(kind)
        && !typeArgumentsFit(m_typeArity, m_site.typeArguments, definition.typeParameters))
        return false;
    if (m_newCall)
        return isTypeKind(kind) || kind == QLatin1String("constructor");
    return isCallableKind(kind) || isTypeKind(kind);
}

bool Resolution::typeArgumentsFitEntry(const Lookups::Entry& entry) const
{
    const bool type = (entry.flags & Lookups::Type) && !(entry.flags & Lookups::Callable);
    if (!type && !(entry.flags & Lookups::Constructor))
        return true;
    return typeArgumentsFit(m_typeArity, m_site.typeArguments, entry.typeParameters);
}

// A definition its language confines to its own file is reached from another
// file only where that file includes it (a C source including another).
bool Resolution::hiddenFromCaller(int file, bool filePrivate, bool packagePrivate) const
{
    if (file == m_calling.file)
        return false;
    // An unexported Go name is its package's: no other folder reaches it.
    if (packagePrivate && m_lookups.folderOfFile(file) != m_calling.folder)
        return true;
    if (!filePrivate)
        return false;
    return !m_cFamily || !m_lookups.reachableFrom(m_calling, m_file).contains(file);
}

// A candidate the call's arguments cannot fill is no candidate.
bool Resolution::argumentsFit(const Definition& candidate) const
{
    if (m_site.arguments < 0 && m_site.labels.isEmpty())
        return true;
    // A header does not say whether it is C or C++; a declaration whose
    // definition lies in a C file takes what that definition takes.
    if (candidate.declaration && m_cFamily) {
        const Lookups::DeclarationInC& inC = m_lookups.declarationInC(candidate);
        if (inC.definition)
            return detail::argumentsFit(*inC.definition, m_site, m_file.language, false)
                   || detail::argumentsFit(inC.declared, m_site, m_file.language, false);
    }
    // Python's Class.method(obj, …) and Rust's Type::method(x, …) pass the
    // receiver first.
    const bool receiverMayLead =
        !m_bare && m_upperSegment && detail::isMethodDefinition(candidate)
        && (m_file.language == QLatin1String("python") || m_file.language == QLatin1String("rust"));
    return detail::argumentsFit(candidate, m_site, m_file.language, receiverMayLead);
}

bool Resolution::argumentsFitEntry(const Lookups::Entry& entry) const
{
    if (m_countingNamesakes || (m_site.arguments < 0 && m_site.labels.isEmpty()))
        return true;
    return argumentsFit(m_tables.definitionAt(entry.position));
}

QVector<const Definition*> Resolution::definitionsInFile(const QString& path,
                                                         const QString& name) const
{
    QVector<const Definition*> result;
    for (const Definition* definition : m_lookups.definitionsNamed(path, name)) {
        if (definition->path != m_file.path && !definition->test && kindFits(*definition)
            && !hiddenFromCaller(m_lookups.fileId(definition->path), definition->filePrivate,
                                 Lookups::packagePrivate(*definition))
            && detail::familyReaches(m_family, detail::languageFamily(definition->language)))
            result.append(definition);
    }
    return result;
}

QVector<const Definition*> Resolution::followReExports(const QString& path, const QString& name,
                                                       int depth) const
{
    if (depth >= kReExportDepthLimit)
        return {};
    const FileFacts* file = m_tables.file(path);
    if (!file)
        return {};
    for (const Import& import : file->imports) {
        // What a module imports inside a function is no part of what it hands on.
        if (import.path.isEmpty() || import.path == path || !import.atModuleLevel())
            continue;
        if (import.bindings.isEmpty()) {
            const QVector<const Definition*> found = definitionsInFile(import.path, name);
            if (!found.isEmpty())
                return found;
            continue;
        }
        const auto bound = import.bindings.constFind(name);
        if (bound == import.bindings.constEnd() || bound.value() == QLatin1String("*")
            || bound.value() == QLatin1String("default"))
            continue;
        QVector<const Definition*> found = definitionsInFile(import.path, bound.value());
        if (found.isEmpty())
            found = followReExports(import.path, bound.value(), depth + 1);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool Resolution::importsValue(const QString& path, const QString& name) const
{
    for (const int position : m_tables.definitionsNamed(name)) {
        const Definition& definition = m_tables.definitionAt(position);
        if (definition.path == path && detail::isModuleValue(definition))
            return true;
    }
    return false;
}

bool Resolution::recordEdge(const Definition& chosen, const QString& evidence,
                            const QString& confidence)
{
    const Definition* target = &chosen;
    if (target->declaration) {
        const int paired = m_tables.pairedDefinition(definitionKey(*target));
        if (paired >= 0)
            target = &m_tables.definitionAt(paired);
    }
    if (target->path == m_file.path
        || !detail::familyReaches(m_family, detail::languageFamily(target->language))
        || hiddenFromCaller(m_lookups.fileId(chosen.path), chosen.filePrivate,
                            Lookups::packagePrivate(chosen))
        || hiddenFromCaller(m_lookups.fileId(target->path), target->filePrivate,
                            Lookups::packagePrivate(*target)))
        return false;
    m_edge->fromPath = m_file.path;
    m_edge->fromKey = m_site.fromKey;
    m_edge->fromName = m_site.fromName;
    m_edge->fromKind = m_site.fromKind;
    m_edge->fromLine = m_site.fromLine;
    m_edge->line = m_site.line;
    m_edge->target = *target;
    m_edge->evidence = evidence;
    m_edge->confidence = confidence;
    return true;
}

const Definition& Resolution::definitionOf(int entry) const
{
    return m_tables.definitionAt(m_group->entries.at(entry).position);
}

// A bare call that the file can satisfy itself stays inside the file. A
// script's import binds its name for the whole module: no namesake of the
// file (a property method, a class's method) is what a bare call reaches.
bool Resolution::stopsLocally() const
{
    if (!m_bare || !m_lookups.definesLocally(m_calling, m_file, m_site.name))
        return false;
    return m_family != QLatin1String("script")
           || !m_lookups.importBinds(m_calling, m_file, m_site.name);
}

void Resolution::deriveQualifier()
{
    // The type a receiver constructs is the one whose member is called.
    const QString constructed =
        callConstructs(m_file.language) ? constructedTypeOfCall(m_qualifier) : QString();
    const QString last = constructed.isEmpty() ? lastQualifierSegment(m_qualifier) : constructed;
    // Self(a).f() and Self.init(a).f() call the own type's f.
    m_selfCall = isSelfWord(last) || (!constructed.isEmpty() && last == QLatin1String("Self"));
    m_segment = last;
    if (m_selfCall) {
        m_segment = m_callerOwner;
    } else if (!m_segment.isEmpty()) {
        // An alias stands for the name it imports.
        for (const Import& import : m_file.imports) {
            if (!import.bindsAt(m_site.line))
                continue;
            const auto bound = import.bindings.constFind(m_segment);
            if (bound == import.bindings.constEnd() || bound.value().isEmpty()
                || bound.value() == QLatin1String("*"))
                continue;
            // A value the module exports (`exports.log = new Logger()`, a
            // default export under its own name) is called through as the
            // type it holds.
            const QString exported =
                bound.value() == QLatin1String("default") ? m_segment : bound.value();
            const QString held =
                m_qualifier == m_segment && !import.path.isEmpty()
                    ? m_lookups.heldType(import.path, exported).section(QLatin1Char('.'), -1)
                    : QString();
            if (!held.isEmpty()) {
                m_segment = held;
                m_heldValue = true;
                break;
            }
            // A class the module exports is no module either: Type.member()
            // is the class's member, never a free function beside it.
            if (m_qualifier == m_segment && !import.path.isEmpty()
                && m_lookups.definesTypeIn(import.path, exported)) {
                m_segment = exported;
                m_heldValue = true;
                break;
            }
            if (bound.value() != QLatin1String("default")) {
                // Through a file that hands the name on under another
                // (`export { B as Mid } from './b'`), the type it names there.
                m_segment = m_lookups.reExportedType(import.path, bound.value());
                break;
            }
        }
    }
    m_head = qualifierHead(m_qualifier);
    m_upperSegment = isUpperCaseLetter(m_segment.isEmpty() ? QChar() : m_segment.at(0));
    m_scopedQualifier = isPathQualifier(m_qualifier);
}

bool Resolution::ownTypeDefinesHere()
{
    if (m_bare || m_segment.isEmpty())
        return false;
    const Lookups::NameGroup& group = m_lookups.group(m_site.name);
    const int owner = m_lookups.ownerId(m_segment);
    for (const int index : group.byFile.value(m_calling.file)) {
        const Lookups::Entry& entry = group.entries.at(index);
        if (entry.owner == owner && !(entry.flags & Lookups::Declaration))
            return true;
    }
    return false;
}

// The Go import whose package the qualifier names outright (auth.GetUser,
// or through an alias), or null.
const Import* Resolution::goPackageImport() const
{
    if (m_file.language != QLatin1String("go") || m_bare || m_selfCall)
        return nullptr;
    for (const Import& import : m_file.imports) {
        if (import.path.isEmpty() && import.bindings.value(m_qualifier) == QLatin1String("*"))
            return &import;
    }
    return nullptr;
}

// A package qualifies its own free functions and types, never a method:
// the one in the folder whose path ends the most like the import's.
bool Resolution::resolveInGoPackage(const Import& package)
{
    const Lookups::NameGroup& group = m_lookups.group(m_site.name);
    const Definition* best = nullptr;
    int bestShared = 0;
    int bestDepth = 0;
    bool tied = false;
    for (const Lookups::Entry& entry : group.entries) {
        if ((entry.flags & Lookups::MethodLike) || entry.file == m_calling.file
            || hiddenFromCaller(entry.file, entry.flags & Lookups::FilePrivate,
                                entry.flags & Lookups::PackagePrivate))
            continue;
        const Definition& definition = m_tables.definitionAt(entry.position);
        if (definition.language != QLatin1String("go"))
            continue;
        const QString folder = definition.path.left(definition.path.lastIndexOf(QLatin1Char('/')));
        const int shared = sharedTrailingParts(package.target, folder);
        // Of two folders that end alike (auth and internal/auth for
        // app/auth), the import names the one nearer the module's root:
        // the other's extra part would stand in the import path.
        const int depth = folder.count(QLatin1Char('/'));
        if (shared == 0 || shared < bestShared
            || (shared == bestShared && best && depth > bestDepth))
            continue;
        tied = shared == bestShared && best && depth == bestDepth;
        bestShared = shared;
        bestDepth = depth;
        best = &definition;
    }
    if (!best || tied || !argumentsFit(*best))
        return false;
    return recordEdge(*best, QStringLiteral("import"), QStringLiteral("high"));
}

// Go: a method called on a package's variable (store.Default.Load() where
// the package declares `var Default = &Store{}`) is the method of the type
// the variable holds, in the package that declares that type.
bool Resolution::resolveThroughGoPackageValue(bool* ended)
{
    if (m_file.language != QLatin1String("go") || m_bare || m_selfCall)
        return false;
    const int dot = m_qualifier.indexOf(QLatin1Char('.'));
    if (dot <= 0 || m_qualifier.indexOf(QLatin1Char('.'), dot + 1) >= 0)
        return false;
    const QString package = m_qualifier.left(dot);
    const QString value = m_qualifier.mid(dot + 1);
    const Import* imported = nullptr;
    for (const Import& import : m_file.imports) {
        if (import.path.isEmpty() && import.bindings.value(package) == QLatin1String("*")) {
            imported = &import;
            break;
        }
    }
    if (!imported)
        return false;
    // The variable in the folder whose path ends the most like the import's.
    const Definition* holder = nullptr;
    int bestShared = 0;
    bool tied = false;
    for (const int position : m_tables.definitionsNamed(value)) {
        const Definition& definition = m_tables.definitionAt(position);
        if (definition.language != QLatin1String("go") || definition.bases.isEmpty()
            || !definition.owner.isEmpty() || isCallableKind(definition.kind)
            || isTypeKind(definition.kind))
            continue;
        const QString folder = definition.path.left(definition.path.lastIndexOf(QLatin1Char('/')));
        const int shared = sharedTrailingParts(imported->target, folder);
        if (shared == 0 || shared < bestShared)
            continue;
        tied = shared == bestShared && holder;
        bestShared = shared;
        holder = &definition;
    }
    if (!holder || tied)
        return false;
    *ended = true;
    return linkGoTypeMember(*holder, holder->bases);
}

// The folder of a Go type named in a declaration of `holder`'s file: its own
// package for a plain name; for pkg.Name the project folder the file's
// import of pkg names (see resolveInGoPackage); empty when that lies outside
// the project.
QString Resolution::goTypeFolder(const Definition& holder, const QString& type) const
{
    const QString holderFolder = holder.path.left(holder.path.lastIndexOf(QLatin1Char('/')));
    const int dot = type.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return holderFolder;
    const QString package = type.left(dot);
    const QString name = type.mid(dot + 1);
    const FileFacts* file = m_tables.file(holder.path);
    if (!file)
        return QString();
    QString target;
    for (const Import& import : file->imports) {
        if (import.bindings.value(package) == QLatin1String("*")) {
            target = import.target;
            break;
        }
    }
    if (target.isEmpty())
        return QString();
    QString best;
    int bestShared = 0;
    int bestDepth = 0;
    bool tied = false;
    for (const int position : m_tables.definitionsNamed(name)) {
        const Definition& definition = m_tables.definitionAt(position);
        if (definition.language != QLatin1String("go") || !isTypeKind(definition.kind))
            continue;
        const QString folder = definition.path.left(definition.path.lastIndexOf(QLatin1Char('/')));
        const int shared = sharedTrailingParts(target, folder);
        const int depth = folder.count(QLatin1Char('/'));
        if (shared == 0 || shared < bestShared || folder == best
            || (shared == bestShared && !best.isEmpty() && depth > bestDepth))
            continue;
        tied = shared == bestShared && !best.isEmpty() && depth == bestDepth;
        bestShared = shared;
        bestDepth = depth;
        best = folder;
    }
    return tied ? QString() : best;
}

// Go: a call through a field of the method's own object (s.Logger.Warnf()
// on the receiver s) is made on the field's declared type: a method of that
// type in the project, or, for a type from outside, nothing. A name the
// own struct does not declare as a field is left to the other steps.
bool Resolution::resolveThroughGoField(bool* ended)
{
    static const QRegularExpression throughField(QStringLiteral("^self\\.([A-Za-z_]\\w*)$"));
    if (m_file.language != QLatin1String("go") || m_callerOwner.isEmpty())
        return false;
    const QRegularExpressionMatch match = throughField.match(m_qualifier);
    if (!match.hasMatch())
        return false;
    const QString callingFolder = m_file.path.left(m_file.path.lastIndexOf(QLatin1Char('/')));
    const QString wanted = match.captured(1) + QLatin1Char('=');
    const Definition* holder = nullptr;
    QString type;
    for (const int position : m_tables.definitionsNamed(m_callerOwner)) {
        const Definition& definition = m_tables.definitionAt(position);
        if (definition.language != QLatin1String("go") || definition.fields.isEmpty()
            || definition.path.left(definition.path.lastIndexOf(QLatin1Char('/'))) != callingFolder)
            continue;
        for (const QString& field : definition.fields.split(QLatin1Char(','))) {
            if (field.startsWith(wanted)) {
                holder = &definition;
                type = field.mid(wanted.size());
                break;
            }
        }
        if (holder)
            break;
    }
    if (!holder)
        return false;
    *ended = true;
    return linkGoTypeMember(*holder, type);
}

// The one callable member of the called name that the Go type `type`, named
// in a declaration of `holder`'s file, has in its own folder.
bool Resolution::linkGoTypeMember(const Definition& holder, const QString& type)
{
    const QString folder = goTypeFolder(holder, type);
    if (folder.isEmpty())
        return false;
    const QString typeName = type.section(QLatin1Char('.'), -1);
    const Definition* found = nullptr;
    for (const int position : m_tables.definitionsNamed(m_site.name)) {
        const Definition& definition = m_tables.definitionAt(position);
        if (definition.language != QLatin1String("go") || definition.owner != typeName
            || definition.test || definition.filePrivate || !isCallableKind(definition.kind)
            || definition.path.left(definition.path.lastIndexOf(QLatin1Char('/'))) != folder)
            continue;
        if (found)
            return false;
        found = &definition;
    }
    return found && argumentsFit(*found)
           && recordEdge(*found, QStringLiteral("qualifier"), QStringLiteral("medium"));
}

// Whether the caller's own type has a member of the called name, in any file.
bool Resolution::ownTypeDefinesName() const
{
    return m_callerOwnerId != 0 && m_group->byOwner.contains(m_callerOwnerId);
}

// A receiver that names a type of the language, one of its standard crates,
// or a type the project does not define, leads outside the project.
bool Resolution::throughLibraryType()
{
    if (m_bare || m_selfCall)
        return false;
    QString head = m_qualifier;
    while (head.startsWith(QLatin1String("::")))
        head = head.mid(2);
    head = qualifierHead(head);
    if (isLanguageTypeWord(m_file.language, head)
        || isLanguageTypeWord(m_file.language, m_qualifier))
        return true;
    // Unless the project defines that name itself (a polyfill, a shim).
    if (m_family == QLatin1String("script")) {
        const QString builtIn = scriptBuiltInReceiver(m_qualifier);
        if (!builtIn.isEmpty() && !m_lookups.definesName(builtIn))
            return true;
    }
    if (!m_upperSegment || !capitalNamesType(m_file.language))
        return false;
    return !m_lookups.definesName(m_segment)
           && !m_lookups.group(m_site.name).byOwner.contains(m_lookups.ownerId(m_segment));
}

// Whether a receiver is, or is made from, the result of a member call of a
// name the project does not define anywhere (client.post().uri(u),
// time.Parse(s), [UIImage alloc]): then it is a library's value.
bool Resolution::chainLeavesProject()
{
    const QString& text = m_qualifier;
    int depth = 0;
    int start = -1;
    bool message = false; // an Objective-C message: [Receiver selector]
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool word = c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
        if (word) {
            if (start < 0)
                start = i;
            continue;
        }
        // A member called on something (a bare root call may be of a local
        // that holds a project function or class).
        const bool member =
            start > 0
            && (text.at(start - 1) == QLatin1Char('.') || text.at(start - 1) == QLatin1Char(':')
                || text.at(start - 1) == QLatin1Char('>'));
        if (member && depth == 0 && c == QLatin1Char('(')
            && !m_lookups.definesName(text.mid(start, i - start)))
            return true;
        start = -1;
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            if (c == QLatin1Char('[') && i == 0)
                message = true;
            ++depth;
        } else if ((c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
                   && depth > 0) {
            --depth;
        }
    }
    if (!message)
        return false;
    // [[Type alloc] init...] and [Type new]: a type the project does not
    // define makes a library's object.
    static const QRegularExpression made(QStringLiteral("^\\[+\\s*([A-Z]\\w*)\\s+(alloc|new)\\b"));
    const QRegularExpressionMatch match = made.match(text);
    return match.hasMatch() && !m_lookups.definesName(match.captured(1));
}

// Whether a definition lies in test code that the calling file is not part
// of: production code never calls a test helper, so a name they share is
// the library's (a canvas context's moveTo beside a test helper's).
bool Resolution::reachesTestSupport(const Definition& definition) const
{
    static const QRegularExpression testPath(QStringLiteral(
        "(^|/)(tests?|__tests__|specs?|e2e)/|[._-](test|spec)\\.[^/]*$|(^|/)test_[^/]*\\.py$"));
    const QString& root = m_tables.root();
    auto relative = [&root](const QString& path) {
        return path.startsWith(root) ? path.mid(root.size()) : path;
    };
    return testPath.match(relative(definition.path)).hasMatch()
           && !testPath.match(relative(m_file.path)).hasMatch();
}

// A bare call of a function or type the language gives every file.
bool Resolution::callsLanguageGlobal() const
{
    if (!m_bare)
        return false;
    const QString family = m_file.language == QLatin1String("kotlin") ? m_file.language : m_family;
    return isLanguageGlobalCall(family, m_site.name);
}

// A name or receiver that an import from outside the project binds is not ours.
bool Resolution::claimedFromOutside() const
{
    if (importsNamePackages(m_file.language))
        return false;
    for (const Import& import : m_file.imports) {
        if (!import.path.isEmpty() || !import.bindsAt(m_site.line))
            continue;
        if (m_bare && import.bindings.contains(m_site.name))
            return true;
        if (!m_bare && !m_selfCall && import.bindings.contains(m_head))
            return true;
    }
    return false;
}

// A Kotlin or Java import of one name that no project file answers
// (a.b.name, or a.b.Type.member) claims the name, for a bare call, or for the
// receiver of a qualified one, when none of the project's namesakes is
// declared in a package the import lies in: the name is a library's, and an
// unrelated namesake elsewhere in the project is not what is called.
bool Resolution::importedFromOutside() const
{
    if (!importsNamePackages(m_file.language) || m_selfCall)
        return false;
    const QString& name = m_bare ? m_site.name : m_head;
    if (name.isEmpty())
        return false;
    QStringList prefixes;
    for (const Import& import : m_file.imports) {
        if (!import.path.isEmpty() || import.target.endsWith(QLatin1Char('*')))
            continue;
        const int dot = import.target.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && QStringView(import.target).mid(dot + 1) == name)
            prefixes.append(import.target.left(dot));
    }
    if (prefixes.isEmpty())
        return false;
    for (const int position : m_tables.definitionsNamed(name)) {
        const QString& package = m_tables.definitionAt(position).scope;
        if (package.isEmpty())
            continue;
        for (const QString& prefix : qAsConst(prefixes)) {
            if (prefix.startsWith(package)
                && (prefix.size() == package.size()
                    || prefix.at(package.size()) == QLatin1Char('.')))
                return false;
        }
    }
    return true;
}

bool Resolution::passesImport(const Definition& candidate, const Import& import, bool nameBound,
                              bool headBound, bool qualifierNamesImport) const
{
    const bool method = detail::isMethodDefinition(candidate);
    if (m_bare && method && importNamesMemberOf(import, candidate))
        return true;
    if (m_newCall || nameBound)
        return m_newCall || !method;
    if (qualifierNamesImport && candidate.owner.isEmpty())
        return true;
    if (headBound && !m_segment.isEmpty() && m_segment == candidate.owner)
        return true;
    if (!import.bindings.isEmpty())
        return false;
    return (m_bare && !method) || (!m_segment.isEmpty() && m_segment == candidate.owner)
           || (m_scopedQualifier && !method && reachesFreeThroughPath()
               && (!m_cFamily || scopeMatches(m_qualifier, candidate)));
}

bool Resolution::resolveByImports(const QVector<Import>& imports, const QVector<int>& files,
                                  bool* ended)
{
    QVector<int> siteNameFiles;
    bool siteNameAsked = false;
    for (int i = 0; i < imports.size(); ++i) {
        const Import& import = imports.at(i);
        if (import.path.isEmpty() || !import.bindsAt(m_site.line))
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
            // A value the module exports is no module: its type's member is
            // called, never a free function of the module.
            qualifierNamesImport = (headBound && m_qualifier == m_head && !m_heldValue)
                                   || import.bindings.value(m_qualifier) == QLatin1String("*");
        }
        // Most names called are defined in none of the many files a C file
        // includes: the few files that define the name rule the rest out
        // without a look into each.
        if (!siteNameAsked) {
            siteNameFiles = m_lookups.filesDefining(m_site.name);
            siteNameAsked = true;
        }
        const QVector<int> defining =
            targetName == m_site.name ? siteNameFiles : m_lookups.filesDefining(targetName);
        QVector<const Definition*> candidates =
            std::binary_search(defining.begin(), defining.end(), files.at(i))
                ? definitionsInFile(import.path, targetName)
                : QVector<const Definition*>();
        // A Ruby file required hands on what it requires in turn.
        const bool requireChain =
            import.bindings.isEmpty() && m_file.language == QLatin1String("ruby");
        if (candidates.isEmpty() && (nameBound || qualifierNamesImport || requireChain))
            candidates = followReExports(import.path, targetName, 1);
        // The import names a value of that file: the call is of what the
        // value holds, never of another file's namesake.
        if (candidates.isEmpty() && nameBound && importsValue(import.path, targetName)) {
            *ended = true;
            return false;
        }
        bool unfitting = false;
        for (const Definition* candidate : qAsConst(candidates)) {
            if (!passesImport(*candidate, import, nameBound, headBound, qualifierNamesImport))
                continue;
            if (!argumentsFit(*candidate)) {
                unfitting = true;
                continue;
            }
            *ended = true;
            return recordEdge(*candidate, QStringLiteral("import"), QStringLiteral("high"));
        }
        // The name the import binds cannot take these arguments: nothing else
        // is what the call means.
        if (unfitting && nameBound) {
            *ended = true;
            return false;
        }
    }
    return false;
}

// Rust: a path of modules (flags::parse(), flags::parse::parse()) leads,
// through the `mod` declaration that names each module in the file of the one
// before, to the last module's file: the call is of its free function, or of
// one that file hands on. A path whose first module the file does not
// declare is left to the other steps.
bool Resolution::resolveThroughModulePath(bool* ended)
{
    if (m_file.language != QLatin1String("rust") || m_bare || m_selfCall || m_upperSegment
        || !m_scopedQualifier)
        return false;
    const QStringList modules = m_qualifier.split(QStringLiteral("::"), Qt::SkipEmptyParts);
    const FileFacts* file = &m_file;
    QString path;
    for (const QString& module : modules) {
        QString next;
        for (const Import& import : file->imports) {
            if (!import.path.isEmpty() && import.bindings.isEmpty() && import.target == module) {
                next = import.path;
                break;
            }
        }
        if (next.isEmpty() || !(file = m_tables.file(next)))
            return false;
        path = next;
    }
    QVector<const Definition*> candidates = definitionsInFile(path, m_site.name);
    if (candidates.isEmpty())
        candidates = followReExports(path, m_site.name, 1);
    for (const Definition* candidate : qAsConst(candidates)) {
        if (!candidate->owner.isEmpty() || !argumentsFit(*candidate))
            continue;
        *ended = true;
        return recordEdge(*candidate, QStringLiteral("import"), QStringLiteral("high"));
    }
    return false;
}

// Whether a namesake is a candidate of the call, before declarations and
// classes are weighed.
bool Resolution::keepsNameCandidate(const Lookups::Entry& entry) const
{
    // The arguments, read from the definition, are weighed last.
    return keepsNamesake(entry) && argumentsFitEntry(entry);
}

bool Resolution::keepsNamesake(const Lookups::Entry& entry) const
{
    if (entry.file == m_calling.file
        || (entry.family != m_calling.family && entry.family != m_sqlFamily)
        || !typeArgumentsFitEntry(entry)
        || hiddenFromCaller(entry.file, entry.flags & Lookups::FilePrivate,
                            entry.flags & Lookups::PackagePrivate))
        return false;
    const bool method = entry.flags & Lookups::MethodLike;
    if (m_newCall) {
        if (!(entry.flags & (Lookups::Type | Lookups::Constructor)))
            return false;
        return entry.owner == 0 || entry.owner == m_callerOwnerId;
    }
    // A member call, written on self or without receiver, reaches the
    // caller's own type and its bases, never another type's member.
    if (m_bare) {
        if (!method)
            return entry.owner == 0 || entry.owner == m_callerOwnerId;
        return entry.owner != 0
               && (m_callerChain.contains(entry.owner)
                   || (m_visualBasic && m_lookups.isPromotingModule(entry.owner)));
    }
    if (m_selfCall)
        return method && entry.owner != 0 && m_callerChain.contains(entry.owner);
    if (m_segmentId != 0 && m_segmentId == entry.owner)
        return true;
    // Through a receiver that is not the caller's own object or type (a
    // field, a local, a parameter, a call's result) the call's type is
    // unknown: its name alone does not make it a call of the caller's own.
    if (m_callerOwnerId != 0 && entry.owner == m_callerOwnerId)
        return false;
    if (method)
        return !m_upperSegment || entry.owner == 0;
    return m_scopedQualifier && reachesFreeThroughPath()
           && (!m_cFamily || scopeMatches(m_qualifier, m_tables.definitionAt(entry.position)));
}

// A declaration whose paired definition is also a candidate counts once, as
// the definition; a constructor call prefers a class over its constructor.
bool Resolution::isCandidate(int index) const
{
    const Lookups::Entry& entry = m_group->entries.at(index);
    if (!keepsNameCandidate(entry))
        return false;
    if ((entry.flags & Lookups::Declaration) && entry.paired >= 0
        && keepsNameCandidate(m_group->entries.at(entry.paired)))
        return false;
    return !m_typesOnly || (entry.flags & Lookups::Type);
}

// C and C++ calls reach only what the file includes, directly or not; a
// definition counts as reachable through its header.
bool Resolution::isReachable(int index) const
{
    if (m_reachable->contains(m_group->entries.at(index).file))
        return true;
    for (const int file : m_group->declarationFiles.at(index)) {
        if (m_reachable->contains(file))
            return true;
    }
    return false;
}

// Visits the namesakes that keep their place as candidates, each once, from
// the few lists that can hold them rather than from all namesakes; stops
// when the visitor returns false.
template <typename Visit>
void Resolution::forEachNameCandidate(Visit visit) const
{
    const Lookups::NameGroup& group = *m_group;
    auto walk = [&](const auto& entries, auto skip) {
        for (const int index : entries) {
            if (!skip(group.entries.at(index)) && keepsNameCandidate(group.entries.at(index))
                && !visit(index))
                return false;
        }
        return true;
    };
    auto keep = [](const Lookups::Entry&) { return false; };
    const Lookups::EntriesByKey::Range ownerless = group.byOwner.value(0);
    const Lookups::EntriesByKey::Range callerOwned = m_callerOwnerId != 0
                                                         ? group.byOwner.value(m_callerOwnerId)
                                                         : Lookups::EntriesByKey::Range();
    auto walkChain = [&](const auto& skip) {
        for (const int owner : m_callerChain) {
            if (!walk(group.byOwner.value(owner), skip))
                return false;
        }
        return true;
    };
    if (m_newCall) {
        // Ownerless and the caller's own type.
        walk(ownerless, keep) && walk(callerOwned, keep);
    } else if (m_bare && m_visualBasic) {
        // A module's members are called from anywhere without its name.
        walk(ownerless, keep) && walk(group.methodLike, keep);
    } else if (m_bare) {
        // What is ownerless, or the caller's own type's or a base's.
        walk(ownerless, keep) && walkChain(keep);
    } else if (m_selfCall) {
        walkChain(keep);
    } else {
        // Owned by the qualifier's type; else any member (only ownerless ones
        // for a type-like qualifier); else a scoped free function or type.
        const int segment = m_segmentId;
        auto segmentOwned = [segment](const Lookups::Entry& entry) {
            return segment != 0 && entry.owner == segment;
        };
        const bool more = segment == 0 || walk(group.byOwner.value(segment), keep);
        if (!more)
            return;
        if (!m_upperSegment) {
            if (!walk(group.methodLike, segmentOwned))
                return;
        } else {
            auto notOwnerlessMethod = [](const Lookups::Entry& entry) {
                return !(entry.flags & Lookups::MethodLike);
            };
            if (!walk(ownerless, notOwnerlessMethod))
                return;
        }
        if (m_scopedQualifier)
            walk(group.nonMethod, segmentOwned);
    }
}

// How many candidates are left (0, 1 or 2 for more), and the one when there
// is one.
int Resolution::countReachableCandidates(int* only) const
{
    int count = 0;
    auto found = [&](int index) {
        if (count == 1 && *only == index)
            return true;
        *only = index;
        return ++count < 2;
    };
    if (m_cFamily && !m_group->outsideDeclarations) {
        // Few files reachable and many namesakes: look in the reachable files.
        int namesakes = 0;
        forEachNameCandidate([&](int) { return ++namesakes <= m_reachable->size(); });
        if (namesakes > m_reachable->size()) {
            for (const int file : *m_reachable) {
                for (const int index : m_group->byFile.value(file)) {
                    if (isCandidate(index) && !found(index))
                        return count;
                    for (const int defined : m_group->declaredFor.value(index)) {
                        if (!m_reachable->contains(m_group->entries.at(defined).file)
                            && isCandidate(defined) && !found(defined))
                            return count;
                    }
                }
            }
            return count;
        }
    }
    forEachNameCandidate([&](int index) {
        if (!isCandidate(index) || (m_cFamily && !isReachable(index)))
            return true;
        return found(index);
    });
    return count;
}

bool Resolution::loadNameGroup()
{
    m_group = &m_lookups.group(m_site.name);
    if (m_group->entries.isEmpty())
        return false;
    m_callerOwnerId = m_lookups.ownerId(m_callerOwner);
    m_callerChain = typeChain(m_callerOwner);
    extendChainByExtension();
    m_segmentId = m_segment.isEmpty() ? 0 : m_lookups.ownerId(m_segment);
    m_implicitSelf = hasImplicitSelf(m_file.language);
    return true;
}

// A type and the types it extends, through every level the project shows,
// nearest first, as owner numbers; empty for no type.
QVector<int> Resolution::typeChain(const QString& type) const
{
    QVector<int> chain;
    if (type.isEmpty())
        return chain;
    QStringList names{type};
    for (int i = 0; i < names.size() && names.size() < kTypeChainLimit; ++i) {
        for (const QString& base : m_lookups.basesOf(names.at(i), m_family)) {
            if (!names.contains(base) && names.size() < kTypeChainLimit)
                names.append(base);
        }
    }
    for (const QString& name : qAsConst(names))
        chain.append(m_lookups.ownerId(name));
    return chain;
}

// A caller in an extension block (Swift's `extension X: P where Self: Q`, a
// Rust `impl Trait for X`) reaches, after its type's own chain, the members
// of what the block adds and their bases.
void Resolution::extendChainByExtension()
{
    if (m_callerOwner.isEmpty() || m_site.fromKey.isEmpty())
        return;
    for (const QString& added : m_lookups.addedBasesOfKey(m_calling, m_file, m_site.fromKey)) {
        for (const int owner : typeChain(added)) {
            if (!m_callerChain.contains(owner) && m_callerChain.size() < 2 * kTypeChainLimit)
                m_callerChain.append(owner);
        }
    }
}

// Whether a namesake is a member of the given owner that the call may reach;
// a declaration paired with a definition of the same owner counts once.
bool Resolution::isMemberCandidate(int index, int owner) const
{
    const Lookups::Entry& entry = m_group->entries.at(index);
    if (entry.owner != owner || entry.file == m_calling.file
        || (entry.family != m_calling.family && entry.family != m_sqlFamily)
        || !(entry.flags & Lookups::MethodLike) || !typeArgumentsFitEntry(entry)
        || hiddenFromCaller(entry.file, entry.flags & Lookups::FilePrivate,
                            entry.flags & Lookups::PackagePrivate))
        return false;
    // A Go type's methods, and those of the types it embeds from its own
    // package, are declared in that package: the caller's folder.
    if (m_file.language == QLatin1String("go") && entry.folder != m_calling.folder)
        return false;
    return !((entry.flags & Lookups::Declaration) && entry.paired >= 0
             && m_group->entries.at(entry.paired).owner == owner);
}

// The member of the nearest type of the chain, from `firstLevel` on, that
// defines the name: one is linked; several at that level end the
// resolution without an edge. Returns the entry, or -1 with `ended` unset
// when no type of the chain defines the name.
int Resolution::resolveInherited(const QVector<int>& chain, int firstLevel, bool* ended)
{
    for (int level = firstLevel; level < chain.size(); ++level) {
        int found = -1;
        int count = 0;
        bool namesake = false;
        for (const int index : m_group->byOwner.value(chain.at(level))) {
            if (!isMemberCandidate(index, chain.at(level))
                || (m_cFamily && m_reachable && !isReachable(index)))
                continue;
            // A member of the name that cannot take the arguments still
            // hides the levels beyond.
            namesake = true;
            if (!argumentsFitEntry(m_group->entries.at(index)))
                continue;
            found = index;
            ++count;
        }
        if (!namesake)
            continue;
        *ended = true;
        return count == 1 ? found : -1;
    }
    return -1;
}

// Inside a type's member, a bare call of a language with an implicit self
// reaches the type's own member before anything an include or import
// brings: the member hides a free function of the same name.
bool Resolution::resolveOwnMember(bool* ended)
{
    if (!m_bare || m_newCall || m_callerOwner.isEmpty() || !loadNameGroup()
        || !(m_cFamily || m_implicitSelf))
        return false;
    if (m_cFamily) {
        m_reachable = &m_lookups.reachableFrom(m_calling, m_file);
        m_lookups.listDeclarations(*m_group);
    }
    // The own type's member hides a base's, and both hide a free function.
    const int index = resolveInherited(m_callerChain, 0, ended);
    if (index < 0)
        return false;
    return recordEdge(definitionOf(index), QStringLiteral("qualifier"), QStringLiteral("medium"));
}

bool Resolution::resolveByName()
{
    if (!loadNameGroup())
        return false;
    // No candidate at all: nothing further to look up.
    bool anyCandidate = false;
    forEachNameCandidate([&](int) {
        anyCandidate = true;
        return false;
    });
    // A type's base may still define it.
    const bool throughType = m_upperSegment && m_segmentId != 0;
    if (!anyCandidate && !throughType)
        return false;
    if (m_newCall) {
        bool anyType = false;
        forEachNameCandidate([&](int index) {
            anyType = isCandidate(index) && (m_group->entries.at(index).flags & Lookups::Type);
            return !anyType;
        });
        m_typesOnly = anyType;
    }

    if (m_segmentId != 0) {
        QVector<int> owned;
        const bool goSelf = m_selfCall && m_file.language == QLatin1String("go");
        for (const int index : m_group->byOwner.value(m_segmentId)) {
            // The receiver's own methods lie in its package.
            if (isCandidate(index)
                && !(goSelf && m_group->entries.at(index).folder != m_calling.folder))
                owned.append(index);
        }
        if (owned.size() == 1)
            return recordEdge(definitionOf(owned.first()), QStringLiteral("qualifier"),
                              QStringLiteral("medium"));
        if (owned.size() > 1) {
            // Several types of that name: prefer the one in the caller's own
            // .NET or Xcode project.
            const QString project = m_lookups.projectRootOf(m_calling.file);
            if (project.isEmpty())
                return false;
            QVector<int> sameProject;
            for (const int index : qAsConst(owned)) {
                if (m_lookups.projectRootOf(m_group->entries.at(index).file) == project)
                    sameProject.append(index);
            }
            if (sameProject.size() != 1)
                return false;
            return recordEdge(definitionOf(sameProject.first()),
                              QStringLiteral("qualifier-project"), QStringLiteral("medium"));
        }
        // Not the type's own member: a base's, through any number of levels.
        if (m_selfCall || m_upperSegment) {
            bool ended = false;
            const int index =
                resolveInherited(m_selfCall ? m_callerChain : typeChain(m_segment), 1, &ended);
            if (ended)
                return index >= 0
                       && recordEdge(definitionOf(index), QStringLiteral("qualifier"),
                                     QStringLiteral("medium"));
        }
    }
    // On self, nothing but the own type and its bases.
    if (m_selfCall || !anyCandidate)
        return false;

    if (m_cFamily) {
        m_reachable = &m_lookups.reachableFrom(m_calling, m_file);
        m_lookups.listDeclarations(*m_group);
    }

    // The language's own Date or len is the one called, unless an import or
    // (where the folder is the package) the caller's package holds one.
    const bool global = callsLanguageGlobal();
    if (global && !folderIsPackage(m_file.language))
        return false;
    if (m_bare) {
        QVector<int> inFolder;
        m_countingNamesakes = true;
        for (const int index : m_group->byFolder.value(m_calling.folder)) {
            if (isCandidate(index) && (!m_cFamily || isReachable(index)))
                inFolder.append(index);
        }
        m_countingNamesakes = false;
        if (inFolder.size() == 1)
            return argumentsFit(definitionOf(inFolder.first()))
                   && recordEdge(definitionOf(inFolder.first()), QStringLiteral("package"),
                                 QStringLiteral("medium"));
        if (inFolder.size() > 1)
            return false;
    }

    if (global || isGenericName(m_site.name)
        || !(m_bare || m_selfCall || isDistinctiveName(m_site.name)))
        return false;
    // Through the result of a library's call only the name is left, and
    // that is the library's.
    if (!m_bare && !m_selfCall && chainLeavesProject())
        return false;
    // Through another object, a name the caller's own type defines as well
    // is ambiguous: that the own type's member was set aside leaves no
    // evidence for the others.
    if (!m_bare && !m_selfCall && ownTypeDefinesName())
        return false;
    int only = -1;
    m_countingNamesakes = true;
    const int count = countReachableCandidates(&only);
    m_countingNamesakes = false;
    if (count != 1)
        return false;
    const Definition& definition = definitionOf(only);
    if (!argumentsFit(definition) || reachesTestSupport(definition))
        return false;
    if (m_bare || (m_selfCall && !m_segment.isEmpty() && m_segment == definition.owner)
        || isDistinctiveName(m_site.name))
        return recordEdge(definition, QStringLiteral("unique-name"), QStringLiteral("low"));
    return false;
}

bool Resolution::run()
{
    if (m_site.name.isEmpty())
        return false;
    m_newCall = m_site.qualifier == QLatin1String("new");
    m_cFamily = m_calling.cFamily;
    m_family = detail::languageFamily(m_file.language);
    m_sqlFamily = m_lookups.familyId(QStringLiteral("sql"));
    m_visualBasic = m_file.language == QLatin1String("vbnet");
    m_typeArity = typeArityOf(m_file.language);
    m_qualifier = m_newCall ? QString() : m_site.qualifier.trimmed();
    m_bare = m_qualifier.isEmpty();

    if (stopsLocally())
        return false;
    if (!m_site.fromKey.isEmpty())
        m_callerOwner = m_lookups.ownerOfKey(m_calling, m_file, m_site.fromKey);
    deriveQualifier();
    bool throughField = false;
    const bool field = resolveThroughGoField(&throughField);
    if (throughField)
        return field;
    // A member the calling file gives the named type (or the caller's own)
    // is the one called: Caps::new() of the file's own Caps, self.m().
    if (ownTypeDefinesHere())
        return false;
    if (const Import* package = goPackageImport())
        return resolveInGoPackage(*package);
    const bool packageValue = resolveThroughGoPackageValue(&throughField);
    if (throughField)
        return packageValue;
    if (claimedFromOutside() || throughLibraryType())
        return false;

    bool ended = false;
    const bool own = resolveOwnMember(&ended);
    if (ended)
        return own;
    // After the caller's own and inherited members, which an import never hides.
    if (importedFromOutside())
        return false;
    const bool throughModules = resolveThroughModulePath(&ended);
    if (ended)
        return throughModules;
    const QVector<Import>& imports = m_lookups.importList(m_calling, m_file);
    const bool resolved = resolveByImports(imports, m_calling.importFiles, &ended);
    if (ended)
        return resolved;
    return resolveByName();
}

} // namespace

namespace detail {

CallResolver::CallResolver(const IndexTables& tables)
    : m_lookups(std::make_unique<ResolutionLookups>(tables))
{}

CallResolver::CallResolver(const ResolutionLookups& shared)
    : m_lookups(std::make_unique<ResolutionLookups>(shared))
{}

CallResolver::~CallResolver() = default;

bool CallResolver::resolve(const FileFacts& file, const CallSite& site, Edge* edge)
{
    return Resolution(*m_lookups, file, site, edge).run();
}

bool resolveWith(const IndexTables& tables, const FileFacts& file, const CallSite& site, Edge* edge)
{
    return CallResolver(tables).resolve(file, site, edge);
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
