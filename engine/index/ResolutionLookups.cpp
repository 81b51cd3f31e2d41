/*
 * Turns the index tables into quick answers for matching a call to its targets: which definitions
 * share a name, what a file includes or imports, which bases a type has and which project folder a
 * file lies in. Paths, folders, owners and language families become small integers, and the
 * per-name groups compare and sort by those. Most answers are worked out on first request and kept
 * in member caches, so the tables must stay unchanged while an object is in use. To divide the
 * work, numberDefinitions runs first, copies made from that object complete their groups, and
 * adoptParts takes them back for later copies to read.
 */
#include "index/ResolutionLookups.h"

#include "index/CallArity.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

namespace ProjectIndex {
namespace detail {

namespace {

// Both bounds are tested between files, not between single includes, so a list or set can end
// somewhat above them.
constexpr int kIncludeListLimit = 200;
constexpr int kReachableFilesLimit = 400;

bool isCFamily(const QString& language)
{
    return language == QLatin1String("cpp") || language == QLatin1String("c");
}

// Objective-C has its includes looked up by name like C and C++, but isCFamily leaves it out, so
// extendedImports does not add what its headers include.
bool includesHeaders(const QString& language)
{
    return isCFamily(language) || language == QLatin1String("objc");
}

// The tests are independent and each sets its own bit, so one definition can carry several flags,
// such as MethodLike together with Declaration.
quint8 flagsOf(const Definition& definition)
{
    quint8 flags = 0;
    if (isCallableKind(definition.kind))
        flags |= ResolutionLookups::Callable;
    if (isTypeKind(definition.kind))
        flags |= ResolutionLookups::Type;
    if (definition.kind == QLatin1String("constructor"))
        flags |= ResolutionLookups::Constructor;
    if (isMethodDefinition(definition))
        flags |= ResolutionLookups::MethodLike;
    if (definition.declaration)
        flags |= ResolutionLookups::Declaration;
    if (definition.filePrivate)
        flags |= ResolutionLookups::FilePrivate;
    if (ResolutionLookups::packagePrivate(definition))
        flags |= ResolutionLookups::PackagePrivate;
    return flags;
}

bool holdsMarker(const QDir& folder)
{
    // Folders are listed along with files because an .xcodeproj is a folder on disk.
    static const QStringList markers = {QStringLiteral("*.csproj"), QStringLiteral("*.vbproj"),
                                        QStringLiteral("*.fsproj"), QStringLiteral("*.xcodeproj")};
    return !folder
                .entryList(markers, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty();
}

// The number of a text, the next free one when it is new.
int numberOf(QHash<QString, int>& numbers, const QString& text)
{
    const auto found = numbers.constFind(text);
    if (found != numbers.constEnd())
        return found.value();
    // The size is read before the insert, so the numbers run 0, 1, 2 without gaps. Callers rely on
    // this: they use a number as an index into a parallel list, and recognise a new text by its
    // number being equal to the size before the call.
    const int number = numbers.size();
    numbers.insert(text, number);
    return number;
}

// Cleaned, so that a root written with a trailing slash still stops the
// search at the root instead of letting it climb above.
QString cleanRoot(const QString& root)
{
    return QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

} // namespace

QString languageFamily(const QString& language)
{
    // A page's handlers and inline blocks, and QML's functions, are script.
    if (language == QLatin1String("jsx") || language == QLatin1String("ts")
        || language == QLatin1String("tsx") || language == QLatin1String("html")
        || language == QLatin1String("qml"))
        return QStringLiteral("script");
    if (language == QLatin1String("c") || language == QLatin1String("objc"))
        return QStringLiteral("cpp");
    // Kotlin and Java of one project call each other's classes.
    if (language == QLatin1String("kotlin"))
        return QStringLiteral("java");
    // A language not named above is a family of its own, so families can be compared as plain
    // strings.
    return language;
}

// Not symmetric: code of any family reaches SQL definitions, while an SQL caller reaches SQL
// alone.
bool familyReaches(const QString& callerFamily, const QString& targetFamily)
{
    return callerFamily == targetFamily || targetFamily == QLatin1String("sql");
}

// An owner is enough to make a definition method-like, whatever its kind, unless it is a type: a
// nested class has an owner but is not called through an object.
bool isMethodDefinition(const Definition& definition)
{
    return definition.kind == QLatin1String("method")
           || (!definition.owner.isEmpty() && !isTypeKind(definition.kind));
}

ResolutionLookups::ResolutionLookups(const IndexTables& tables) : m_tables(tables)
{
    // Number 0 is reserved for the empty owner, so an entry with owner 0 belongs to no type. The
    // name list gets its matching first element here to stay in step with the hash.
    m_ownerIds.insert(QString(), 0);
    m_ownerNames.append(QString());
}

int ResolutionLookups::familyId(const QString& family)
{
    return numberOf(m_familyIds, family);
}

int ResolutionLookups::fileId(const QString& path)
{
    const int count = m_fileIds.size();
    const int id = numberOf(m_fileIds, path);
    // The number equals the old size only when the path is new. Then both lists grow by one, so
    // that m_filePaths and m_fileFolders can be indexed by file number; adding to one without the
    // other would shift every later file.
    if (id == count) {
        m_filePaths.append(path);
        m_fileFolders.append(numberOf(m_folderIds, QFileInfo(path).absolutePath()));
    }
    return id;
}

// The number must come from fileId, as the list is read without a range check of its own.
int ResolutionLookups::folderOfFile(int file)
{
    return m_fileFolders.at(file);
}

int ResolutionLookups::ownerId(const QString& owner)
{
    const int count = m_ownerIds.size();
    const int id = numberOf(m_ownerIds, owner);
    if (id == count)
        m_ownerNames.append(owner);
    return id;
}

bool ResolutionLookups::isPromotingModule(int owner)
{
    const auto known = m_promotingModules.constFind(owner);
    if (known != m_promotingModules.constEnd())
        return known.value();
    bool promoting = false;
    // Owner 0 is the empty owner and cannot be a module. The answer false is stored as well, so an
    // ordinary class is looked up once.
    if (owner > 0 && owner < m_ownerNames.size()) {
        // Owners are known by name alone, so one Visual Basic module among the definitions of that
        // name is enough for a yes.
        for (const int position : m_tables.definitionsNamed(m_ownerNames.at(owner))) {
            const Definition& definition = m_tables.definitionAt(position);
            if (definition.kind == QLatin1String("module")
                && definition.language == QLatin1String("vbnet")) {
                promoting = true;
                break;
            }
        }
    }
    m_promotingModules.insert(owner, promoting);
    return promoting;
}

// Packs the collected pairs into three flat arrays: sorted keys, the start of each key's run, and
// the entries. The pairs (5,0), (2,1), (5,2) sort to (2,1), (5,0), (5,2) and give keys 2, 5,
// starts 0, 1, 3 and entries 1, 0, 2. Within a key the entries stay in ascending order, because
// the sort compares the second number too.
void ResolutionLookups::EntriesByKey::finish()
{
    std::sort(m_pairs.begin(), m_pairs.end());
    m_entries.reserve(m_pairs.size());
    for (const std::pair<int, int>& pair : m_pairs) {
        if (m_keys.empty() || m_keys.back() != pair.first) {
            m_keys.push_back(pair.first);
            m_starts.push_back(int(m_entries.size()));
        }
        m_entries.push_back(pair.second);
    }
    // One start more than there are keys, so that value() can read the end of the last run as it
    // does for the others.
    m_starts.push_back(int(m_entries.size()));
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<std::pair<int, int>>().swap(m_pairs);
}

// Gives the run of entries for a key, found by binary search, so finish() must have run. With keys
// 2, 5, starts 0, 1, 3 and entries 1, 0, 2, key 5 is at place 1 and yields the entries from 1 up
// to 3, which are 0 and 2. An absent key gives an empty-handed Range(). The pointers lead into
// this object and last no longer than it does.
ResolutionLookups::EntriesByKey::Range ResolutionLookups::EntriesByKey::value(int key) const
{
    const auto found = std::lower_bound(m_keys.begin(), m_keys.end(), key);
    if (found == m_keys.end() || *found != key)
        return Range();
    const std::size_t at = std::size_t(found - m_keys.begin());
    return Range{m_entries.data() + m_starts[at], m_entries.data() + m_starts[at + 1]};
}

// Copies the number tables, so that both objects mean the same file, folder, owner and family by a
// number, but leaves the groups and other caches to be built anew. The parts are not copied: a
// pointer to the list in the shared object is kept, so that object must outlive the copy and stay
// where it is.
ResolutionLookups::ResolutionLookups(const ResolutionLookups& shared)
    : m_tables(shared.m_tables), m_fileIds(shared.m_fileIds), m_filePaths(shared.m_filePaths),
      m_fileFolders(shared.m_fileFolders), m_folderIds(shared.m_folderIds),
      m_ownerIds(shared.m_ownerIds), m_familyIds(shared.m_familyIds),
      m_ownerNames(shared.m_ownerNames), m_sharedParts(&shared.m_parts)
{}

// Numbers the paths, owners and families of the first count definitions in table order. Copies
// made afterwards start with these numbers and need not add their own while building groups, which
// is what adoptParts checks for.
void ResolutionLookups::numberDefinitions(int count)
{
    const QString* lastPath = nullptr;
    const QString* lastLanguage = nullptr;
    // Comparing with the previous path and language just saves hash lookups; a path that turns up
    // again later still gets its old number.
    for (int position = 0; position < count; ++position) {
        const Definition& definition = m_tables.definitionAt(position);
        // A file's definitions come together.
        if (!lastPath || definition.path != *lastPath)
            fileId(definition.path);
        lastPath = &definition.path;
        ownerId(definition.owner);
        if (!lastLanguage || definition.language != *lastLanguage)
            familyId(languageFamily(definition.language));
        lastLanguage = &definition.language;
    }
}

// Builds the group and fills its declaration lists at once, so that objects sharing it later find
// nothing left to write.
void ResolutionLookups::completeGroup(const QString& name)
{
    listDeclarations(group(name));
}

// Names are spread over the parts by hash: with 4 parts, a hash of 10 belongs to part 2. The part
// that completes a name and the lookup in group() must use the same number of parts, or the name
// is sought in the wrong one. A count below 1 is taken as 1, which avoids a division by zero.
int ResolutionLookups::partOfName(const QString& name, int parts)
{
    return int(qHash(name) % uint(qMax(1, parts)));
}

void ResolutionLookups::adoptParts(std::vector<std::unique_ptr<ResolutionLookups>> parts)
{
    for (std::unique_ptr<ResolutionLookups>& part : parts) {
        // A part that grew a table has handed out numbers this object does not know, and another
        // object could give the same number to something else. Numbers are added and not removed,
        // so comparing sizes is enough for parts that began as copies of this object. A dropped
        // part leaves a null slot: the list keeps its length, partOfName still points to the right
        // places, and group() builds those names itself.
        if (part
            && (part->m_fileIds.size() != m_fileIds.size()
                || part->m_folderIds.size() != m_folderIds.size()
                || part->m_ownerIds.size() != m_ownerIds.size()
                || part->m_familyIds.size() != m_familyIds.size()))
            part.reset();
    }
    m_parts = std::move(parts);
}

ResolutionLookups::NameGroup& ResolutionLookups::group(const QString& name)
{
    if (m_sharedParts && !m_sharedParts->empty()) {
        const ResolutionLookups* part =
            m_sharedParts->at(std::size_t(partOfName(name, int(m_sharedParts->size())))).get();
        // With a dropped part, or a name the part did not complete, the search goes on to this
        // object's own groups.
        if (part) {
            // Complete, so nothing writes to it (listDeclarations returns at once).
            const auto shared = part->m_groups.find(name);
            if (shared != part->m_groups.end())
                return const_cast<NameGroup&>(shared->second);
        }
    }
    const auto found = m_groups.find(name);
    if (found != m_groups.end())
        return found->second;
    NameGroup& group = m_groups[name];
    const QVector<int> positions = m_tables.definitionsNamed(name);
    group.entries.reserve(positions.size());
    bool declarations = false;
    for (const int position : positions) {
        const Definition& definition = m_tables.definitionAt(position);
        const quint8 flags = flagsOf(definition);
        // No call reaches a test.
        if (!(flags & (Callable | Type)) || definition.test)
            continue;
        Entry entry;
        entry.position = position;
        entry.file = fileId(definition.path);
        entry.folder = folderOfFile(entry.file);
        entry.owner = ownerId(definition.owner);
        entry.flags = flags;
        entry.typeParameters = definition.typeParameters;
        entry.family = numberOf(m_familyIds, languageFamily(definition.language));
        // The lists and keyed lookups of a group hold indexes into its entries, not positions in
        // the tables. The two differ as soon as a definition has been skipped.
        const int index = group.entries.size();
        declarations = declarations || (flags & Declaration);
        group.entries.append(entry);
        group.byOwner.add(entry.owner, index);
        group.byFolder.add(entry.folder, index);
        group.byFile.add(entry.file, index);
        if (flags & MethodLike)
            group.methodLike.append(index);
        else
            group.nonMethod.append(index);
    }
    // The keyed lookups answer nothing until they are finished, so this comes after the last entry
    // has been added and before the group is returned.
    group.byOwner.finish();
    group.byFolder.finish();
    group.byFile.finish();
    // Declarations are paired with entries of the group; most names have none.
    if (!declarations)
        return group;
    QHash<int, int> entryOfPosition;
    entryOfPosition.reserve(group.entries.size());
    for (int index = 0; index < group.entries.size(); ++index)
        entryOfPosition.insert(group.entries.at(index).position, index);
    for (Entry& entry : group.entries) {
        if (!(entry.flags & Declaration))
            continue;
        const int paired =
            m_tables.pairedDefinition(definitionKey(m_tables.definitionAt(entry.position)));
        // The definition paired with a declaration may have been left out of the group, for
        // example as a test; then the result is -1.
        if (paired >= 0)
            entry.paired = entryOfPosition.value(paired, -1);
    }
    return group;
}

// Counts definitions of any kind, including plain values and tests, which group() leaves out. A
// name can therefore be defined here and still have an empty group.
bool ResolutionLookups::definesName(const QString& name)
{
    const auto known = m_definedNames.constFind(name);
    if (known != m_definedNames.constEnd())
        return known.value();
    const bool defined = !m_tables.definitionsNamed(name).isEmpty();
    m_definedNames.insert(name, defined);
    return defined;
}

// The type an import of `name` from the file at `path` reaches: the file's
// own type of that name, or, where the file hands the name on from another
// (`export { B as Mid } from './b'`), the name it has there, through a few
// files at most.
QString ResolutionLookups::reExportedType(QString path, QString name)
{
    // The bound also ends the walk where files hand a name round in a circle. When it is reached,
    // the name as last translated is returned.
    constexpr int kReExportSteps = 3;
    for (int step = 0; step < kReExportSteps && !path.isEmpty(); ++step) {
        const FileFacts* file = m_tables.file(path);
        if (!file)
            break;
        bool defined = false;
        for (const Definition* definition : definitionsNamed(path, name))
            defined = defined || isTypeKind(definition->kind);
        if (defined)
            break;
        // A value the file constructs stands for the type it holds.
        const QString held = heldType(path, name);
        // The last part of a dotted type is its plain name: `models.Client` gives `Client`.
        if (!held.isEmpty())
            return held.section(QLatin1Char('.'), -1);
        QString next;
        for (const Import& import : file->imports) {
            const QString bound = import.bindings.value(name);
            // An import of the file itself leads nowhere new, and `*` and `default` are not names
            // that could be looked up in the next file. For `export { B as Mid }`, asking for
            // `Mid` finds the binding `B`, and the next step looks for `B` in the other file. If
            // no import fits, next stays empty and the loop ends with the current name.
            if (!import.path.isEmpty() && import.path != path && import.atModuleLevel()
                && !bound.isEmpty() && bound != QLatin1String("*")
                && bound != QLatin1String("default")) {
                next = import.path;
                name = bound.section(QLatin1Char('.'), -1);
                break;
            }
        }
        path = next;
    }
    return name;
}

// For a top-level definition that is neither callable nor a type, bases carries the type of the
// value. The first such definition with one decides; an empty string means none was found.
QString ResolutionLookups::heldType(const QString& path, const QString& name)
{
    for (const Definition* definition : definitionsNamed(path, name)) {
        if (definition->owner.isEmpty() && !definition->bases.isEmpty()
            && !isCallableKind(definition->kind) && !isTypeKind(definition->kind))
            return definition->bases;
    }
    return QString();
}

bool ResolutionLookups::definesTypeIn(const QString& path, const QString& name)
{
    for (const Definition* definition : definitionsNamed(path, name)) {
        if (isTypeKind(definition->kind))
            return true;
    }
    return false;
}

// In Go the first letter decides: `parse` and `_parse` stay inside their package, `Parse` is
// exported. Other languages have no such rule and give false; the test for an empty name protects
// the access to its first character.
bool ResolutionLookups::packagePrivate(const Definition& definition)
{
    if (definition.language != QLatin1String("go") || definition.name.isEmpty())
        return false;
    const QChar first = definition.name.at(0);
    return first == QLatin1Char('_') || first.isLower();
}

// Finds the project file an include most likely means when only its written text is known: the
// file whose path ends in that text and whose folder is nearest to the including one. Absolute
// targets and those that climb with `../` are not searched for, and give an empty string, as does
// a target no file matches.
QString ResolutionLookups::projectInclude(const QString& fromPath, const QString& target)
{
    QString name = QDir::cleanPath(target.trimmed());
    while (name.startsWith(QLatin1String("./")))
        name = name.mid(2);
    if (name.isEmpty() || name.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(name))
        return QString();
    const int slash = fromPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = fromPath.left(qMax(0, slash));
    const QString key = folder + QLatin1Char('|') + name;
    const auto known = m_projectIncludes.constFind(key);
    if (known != m_projectIncludes.constEnd())
        return known.value();
    // The flag, not an empty hash, tells that the list was made, so a project without files is not
    // listed again. Files are keyed by their last path part, which keeps the search below to files
    // of the right name.
    if (!m_filesByNameListed) {
        m_filesByNameListed = true;
        for (const QString& path : m_tables.filePaths())
            m_filesByName[path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)].append(path);
    }
    // The leading slash makes the match begin at a whole folder name: `net/io.h` matches
    // `src/net/io.h` but not `src/subnet/io.h`.
    const QString tail = QLatin1Char('/') + name;
    const QVector<QStringRef> ours = folder.splitRef(QLatin1Char('/'));
    QString best;
    int bestDistance = -1;
    bool tied = false;
    for (const QString& path :
         m_filesByName.value(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1))) {
        if (!path.endsWith(tail) || path == fromPath)
            continue;
        // Folders apart: up from the including folder to the one both lie
        // in, then down to the header's.
        const QVector<QStringRef> theirs =
            path.leftRef(path.lastIndexOf(QLatin1Char('/'))).split(QLatin1Char('/'));
        int shared = 0;
        while (shared < theirs.size() && shared < ours.size()
               && theirs.at(shared) == ours.at(shared))
            ++shared;
        // From `app/src`, the folder `app/src/util` shares 2 parts and is 3 + 2 - 4 = 1 step away,
        // while `app/lib/util` shares 1 and is 3 + 2 - 2 = 3 steps away, so the first wins.
        const int distance = int(theirs.size() + ours.size()) - 2 * shared;
        if (bestDistance < 0 || distance < bestDistance) {
            best = path;
            bestDistance = distance;
            tied = false;
        } else if (distance == bestDistance) {
            // Two files equally near leave the include undecided and give an empty result, unless
            // a nearer one follows and clears the tie.
            tied = true;
        }
    }
    const QString found = tied ? QString() : best;
    m_projectIncludes.insert(key, found);
    return found;
}

QVector<Import> ResolutionLookups::includesOf(const FileFacts& facts)
{
    if (!includesHeaders(facts.language))
        return facts.imports;
    // A file's includes are asked for by every file that reaches it.
    const auto known = m_includesByFile.constFind(facts.path);
    if (known != m_includesByFile.constEnd())
        return known.value();
    QVector<Import> imports = facts.imports;
    for (Import& import : imports) {
        // An import with a path is already resolved, and one with bindings names symbols rather
        // than a header, so both stay as they are. An include that finds no file stays in the list
        // with an empty path, which callers have to skip.
        if (import.path.isEmpty() && import.bindings.isEmpty())
            import.path = projectInclude(facts.path, import.target);
    }
    m_includesByFile.insert(facts.path, imports);
    return imports;
}

// Collects the direct bases from all type definitions of this name in the family, without
// duplicates, so a class split over several files gets the bases of each part. Bases of bases are
// not followed here.
const QStringList& ResolutionLookups::basesOf(const QString& type, const QString& family)
{
    const QPair<QString, QString> key(type, family);
    const auto known = m_bases.constFind(key);
    if (known != m_bases.constEnd())
        return known.value();
    QStringList bases;
    for (const int position : m_tables.definitionsNamed(type)) {
        const Definition& definition = m_tables.definitionAt(position);
        if (definition.bases.isEmpty() || !isTypeKind(definition.kind)
            || languageFamily(definition.language) != family)
            continue;
        const FileFacts* file = m_tables.file(definition.path);
        for (QString base : definition.bases.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (file) {
                for (const Import& import : file->imports) {
                    // A base is written under the name its file gave it. With `import { Mid as
                    // Base }`, the base `Base` is bound to `Mid`, which reExportedType then
                    // follows to the name in the defining file.
                    const QString imported = import.bindings.value(base);
                    if (!imported.isEmpty() && imported != QLatin1String("*")
                        && imported != QLatin1String("default")) {
                        base = reExportedType(import.path, imported.section(QLatin1Char('.'), -1));
                        break;
                    }
                }
            }
            // Checked after the renaming: a base that ends up with the type's own name is dropped,
            // since climbing by name would lead straight back to the type.
            if (base != type && !bases.contains(base))
                bases.append(base);
        }
    }
    return *m_bases.insert(key, bases);
}

void ResolutionLookups::listDeclarations(NameGroup& group)
{
    if (group.declarationsListed)
        return;
    group.declarationsListed = true;
    // One list of files per entry, under the same index as the entry.
    group.declarationFiles.resize(group.entries.size());
    QHash<int, int> entryOfPosition;
    for (int i = 0; i < group.entries.size(); ++i)
        entryOfPosition.insert(group.entries.at(i).position, i);
    for (int i = 0; i < group.entries.size(); ++i) {
        const Definition& definition = m_tables.definitionAt(group.entries.at(i).position);
        // The declaring file is noted in any case. If the declaration is an entry too, the link is
        // kept in reverse: with the definition at entry 2 and its declaration at entry 0,
        // declaredFor[0] holds 2. A declaration the group left out sets outsideDeclarations
        // instead.
        for (const int declaration : m_tables.pairedDeclarations(definitionKey(definition))) {
            group.declarationFiles[i].append(fileId(m_tables.definitionAt(declaration).path));
            const int declarationEntry = entryOfPosition.value(declaration, -1);
            if (declarationEntry >= 0)
                group.declaredFor[declarationEntry].append(i);
            else
                group.outsideDeclarations = true;
        }
    }
}

// Gives definitionsNamed something lasting to refer to when a name is missing; a local empty
// vector would be gone on return.
const QVector<const Definition*>& ResolutionLookups::noDefinitions() const
{
    static const QVector<const Definition*> none;
    return none;
}

const QVector<const Definition*>& ResolutionLookups::definitionsNamed(const QString& path,
                                                                      const QString& name)
{
    auto found = m_fileNames.find(path);
    if (found == m_fileNames.end()) {
        // The file is entered before it is looked up, so an unknown path is remembered as having
        // no names. The stored pointers lead into the definitions of the tables and hold while
        // those are not changed.
        found = m_fileNames.emplace(path, FileNames()).first;
        if (const FileFacts* file = m_tables.file(path)) {
            for (const Definition& definition : file->definitions)
                found->second.byName[definition.name].append(&definition);
        }
    }
    const auto named = found->second.byName.constFind(name);
    return named == found->second.byName.constEnd() ? noDefinitions() : named.value();
}

const ResolutionLookups::DeclarationInC&
ResolutionLookups::declarationInC(const Definition& declaration)
{
    const auto known = m_declarationsInC.find(&declaration);
    if (known != m_declarationsInC.end())
        return known->second;
    // The record is stored before the tests below, so a declaration without a definition in a .c
    // file is remembered as well, with no definition set. The key is the address of the
    // declaration, which must therefore stay in place.
    DeclarationInC& found = m_declarationsInC[&declaration];
    const int paired = m_tables.pairedDefinition(definitionKey(declaration));
    if (paired < 0)
        return found;
    const Definition& definition = m_tables.definitionAt(paired);
    if (!definition.path.endsWith(QLatin1String(".c")))
        return found;
    found.definition = &definition;
    found.declared = declaration;
    // The copy gets its argument range worked out again with the path of the .c file in place of
    // the declaration's own; the declaration in the tables is left untouched.
    const ArgumentRange range =
        argumentRangeOf(declaration.language, definition.path, QString(), declaration.signature);
    found.declared.minArguments = range.min;
    found.declared.maxArguments = range.max;
    return found;
}

const QVector<int>& ResolutionLookups::filesDefining(const QString& name)
{
    auto found = m_filesDefining.find(name);
    if (found != m_filesDefining.end())
        return found.value();
    QVector<int> files;
    for (const int position : m_tables.definitionsNamed(name))
        files.append(fileId(m_tables.definitionAt(position).path));
    // A file that defines the name several times is listed once. unique() removes neighbours
    // alone, hence the sort, which orders by file number and not by path.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return m_filesDefining.insert(name, files).value();
}

ResolutionLookups::CallingFile& ResolutionLookups::callingFile(const FileFacts& facts)
{
    // One calling file is kept at a time, so calls are best resolved file by file. The path is
    // compared besides the address, because another file's facts may later lie at the same
    // address. The returned reference is refilled when a different file is asked for, so results
    // of the earlier one must not be used after that.
    if (m_callingFacts == &facts && m_callingPath == facts.path)
        return m_calling;
    m_callingFacts = &facts;
    m_callingPath = facts.path;
    m_calling = CallingFile();
    m_calling.file = fileId(facts.path);
    m_calling.folder = folderOfFile(m_calling.file);
    m_calling.cFamily = isCFamily(facts.language);
    m_calling.family = numberOf(m_familyIds, languageFamily(facts.language));
    return m_calling;
}

bool ResolutionLookups::definesLocally(CallingFile& calling, const FileFacts& facts,
                                       const QString& name)
{
    // A top-level value binds the name too: the call is of what it holds.
    const auto local = [](const Definition& definition) {
        return isCallableKind(definition.kind) || isTypeKind(definition.kind)
               || isModuleValue(definition);
    };
    // The first question is answered by a plain search, and the set is built on the second, so a
    // file that asks once does not pay for it. From then on the set answers.
    if (++calling.localNamesAsked == 2) {
        for (const Definition& definition : facts.definitions) {
            if (local(definition))
                calling.localNames.insert(definition.name);
        }
    }
    if (calling.localNamesAsked >= 2)
        return calling.localNames.contains(name);
    for (const Definition& definition : facts.definitions) {
        if (definition.name == name && local(definition))
            return true;
    }
    return false;
}

bool ResolutionLookups::importBinds(CallingFile& calling, const FileFacts& facts,
                                    const QString& name)
{
    // Takes the names from the file's own imports, not from the extended list, and keeps the keys,
    // which are the names as used in this file.
    if (!calling.importedNamesListed) {
        calling.importedNamesListed = true;
        for (const Import& import : facts.imports) {
            for (auto it = import.bindings.constBegin(); it != import.bindings.constEnd(); ++it)
                calling.importedNames.insert(it.key());
        }
    }
    return calling.importedNames.contains(name);
}

QString ResolutionLookups::ownerOfKey(CallingFile& calling, const FileFacts& facts,
                                      const QString& key)
{
    if (++calling.ownersAsked == 2) {
        for (const Definition& definition : facts.definitions) {
            // The first definition with a key wins, as in the plain search below, so the answer
            // does not change between the first question and the later ones.
            if (!calling.ownerByKey.contains(definition.key))
                calling.ownerByKey.insert(definition.key, definition.owner);
        }
    }
    if (calling.ownersAsked >= 2)
        return calling.ownerByKey.value(key);
    for (const Definition& definition : facts.definitions) {
        if (definition.key == key)
            return definition.owner;
    }
    return QString();
}

QStringList ResolutionLookups::addedBasesOfKey(CallingFile& calling, const FileFacts& facts,
                                               const QString& key)
{
    if (!calling.addedBasesListed) {
        calling.addedBasesListed = true;
        for (const Definition& definition : facts.definitions) {
            // Concerns bases recorded on definitions that are not types. The first definition of a
            // key that has some is kept, split at the commas: `A,B` becomes A and B.
            if (!definition.bases.isEmpty() && !isTypeKind(definition.kind)
                && !calling.addedBasesByKey.contains(definition.key))
                calling.addedBasesByKey.insert(
                    definition.key, definition.bases.split(QLatin1Char(','), Qt::SkipEmptyParts));
        }
    }
    return calling.addedBasesByKey.value(key);
}

// C and C++ reach the declarations of what the included headers include.
const QVector<Import>& ResolutionLookups::importList(CallingFile& calling, const FileFacts& facts)
{
    if (calling.importsListed)
        return calling.importList;
    calling.importsListed = true;
    calling.importList = extendedImports(calling, facts);
    calling.importFiles.reserve(calling.importList.size());
    // importFiles runs parallel to importList, with -1 for an import that has no file: resolved,
    // unresolved, resolved may give 4, -1, 7. Leaving the middle one out would shift the rest.
    for (const Import& import : qAsConst(calling.importList))
        calling.importFiles.append(import.path.isEmpty() ? -1 : fileId(import.path));
    return calling.importList;
}

QVector<Import> ResolutionLookups::extendedImports(const CallingFile& calling,
                                                   const FileFacts& facts)
{
    QVector<Import> imports = includesOf(facts);
    // A list that already reaches the bound is returned whole, not cut.
    if (!calling.cFamily || imports.isEmpty() || imports.size() >= kIncludeListLimit)
        return imports;
    QSet<QString> seen;
    for (const Import& import : qAsConst(imports))
        seen.insert(import.path);
    // The list grows while it is walked, so the size is read anew on each round. Appended includes
    // are visited after the earlier ones, which puts the nearest headers first.
    for (int i = 0; i < imports.size(); ++i) {
        const FileFacts* file = m_tables.file(imports.at(i).path);
        if (file) {
            for (const Import& included : includesOf(*file)) {
                if (included.path.isEmpty() || seen.contains(included.path))
                    continue;
                seen.insert(included.path);
                imports.append(included);
            }
        }
        // Tested after a whole file has been added: a list of 199 that gains 30 ends with 229.
        if (imports.size() >= kIncludeListLimit)
            break;
    }
    return imports;
}

// The calling file and what its includes reach, breadth first, up to a bound.
const QSet<int>& ResolutionLookups::reachableFrom(CallingFile& calling, const FileFacts& facts)
{
    if (calling.reachableListed)
        return calling.reachable;
    calling.reachableListed = true;
    // Starting with the calling file itself keeps an include circle from queueing it again.
    QSet<QString> reachable{facts.path};
    QStringList queue;
    for (const Import& import : includesOf(facts)) {
        if (!import.path.isEmpty() && !reachable.contains(import.path)) {
            reachable.insert(import.path);
            queue.append(import.path);
        }
    }
    for (int i = 0; i < queue.size() && reachable.size() < kReachableFilesLimit; ++i) {
        const FileFacts* file = m_tables.file(queue.at(i));
        if (!file)
            continue;
        for (const Import& import : includesOf(*file)) {
            if (!import.path.isEmpty() && !reachable.contains(import.path)) {
                reachable.insert(import.path);
                queue.append(import.path);
            }
        }
    }
    // Paths are turned into numbers at the end, so the result can be compared with the file
    // numbers of group entries.
    for (const QString& path : qAsConst(reachable))
        calling.reachable.insert(fileId(path));
    return calling.reachable;
}

bool ResolutionLookups::folderHoldsMarker(const QString& folder)
{
    const auto found = m_markerFolders.constFind(folder);
    if (found != m_markerFolders.constEnd())
        return found.value();
    // Reads the disk once per folder. Files side by side climb through the same parents, so most
    // questions are met from the cache; a marker added later is not noticed.
    const bool holds = holdsMarker(QDir(folder));
    m_markerFolders.insert(folder, holds);
    return holds;
}

// Climbs from the file's folder and returns the nearest one with a project marker, or an empty
// string. With root `/w`, the file `/w/app/src/a.cs` and the marker `/w/app/app.csproj`, it tests
// `/w/app/src`, then `/w/app`, and returns the latter.
QString ResolutionLookups::projectRootOf(int file)
{
    const auto found = m_projectRoots.find(file);
    if (found != m_projectRoots.end())
        return found->second;
    const QString rootPath = cleanRoot(m_tables.root());
    QDir folder = QFileInfo(QFileInfo(m_filePaths.at(file)).absoluteFilePath()).absoluteDir();
    QString project;
    while (true) {
        if (folderHoldsMarker(folder.absolutePath())) {
            project = folder.absolutePath();
            break;
        }
        // The marker test comes first, so the root folder itself can be the project. A file
        // outside the root does not pass through it, and there the climb ends when no parent is
        // left.
        if (folder.absolutePath() == rootPath || !folder.cdUp())
            break;
    }
    m_projectRoots.emplace(file, project);
    return project;
}

} // namespace detail
} // namespace ProjectIndex
