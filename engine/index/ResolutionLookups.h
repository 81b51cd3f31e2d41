#pragma once

// What call resolution looks up again and again, kept between the calls of
// one run over an index: each called name's definitions grouped by owner,
// folder and file; each file's definitions by name; and what the calling file
// holds, includes and reaches. Every piece is made on first use, so a run over
// a few calls costs no more than those calls need.

#include "index/IndexInternals.h"

#include <QPair>
#include <QSet>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ProjectIndex {
namespace detail {

// A member of a type (a method, a member hook, ...), as opposed to a free
// function or a type.
bool isMethodDefinition(const Definition& definition);

// The family of languages whose files call each other: scripts of every
// dialect (with the pages and QML files whose code is script) are one; C,
// C++ and Objective-C another; every other language is its own. No call
// crosses from one family to another, but a stored procedure is called by
// its name from the code of any language.
QString languageFamily(const QString& language);
bool familyReaches(const QString& callerFamily, const QString& targetFamily);

class ResolutionLookups {
public:
    // The tables must outlive the lookups. Not for use by two threads at once.
    explicit ResolutionLookups(const IndexTables& tables);
    // Lookups over the same tables for one more thread: they start from the
    // numbers of `shared` and read the name groups it holds instead of making
    // their own. `shared` must outlive them and no longer change.
    explicit ResolutionLookups(const ResolutionLookups& shared);
    ResolutionLookups& operator=(const ResolutionLookups&) = delete;

    const IndexTables& tables() const { return m_tables; }

    enum Flag : quint8 {
        Callable = 1,
        Type = 2,
        Constructor = 4,
        MethodLike = 8,
        Declaration = 16,
        // Its language lets only its own file call it.
        FilePrivate = 32,
        // Its language lets only its own package, its folder, call it (an
        // unexported Go name).
        PackagePrivate = 64,
    };
    // One definition of a name that a call may reach: a callable or a type.
    // Files, folders and owners are numbers (see fileId, ownerId); owner 0 is
    // no owner.
    struct Entry {
        int position = 0;
        int file = 0;
        int folder = 0;
        int owner = 0;
        // For a paired declaration: its definition's entry, or -1 when that
        // definition bears another name (it then never is a candidate).
        int paired = -1;
        quint8 flags = 0;
        int typeParameters = 0;
        int family = 0; // numbered like files
    };
    // Entry numbers by a key (an owner, a folder, a file), laid out as one
    // list sorted by key: a name with thousands of namesakes then costs a few
    // blocks instead of a node and a list per key. The numbers of a key come
    // in ascending order.
    class EntriesByKey {
    public:
        struct Range {
            const int* first = nullptr;
            const int* last = nullptr;
            const int* begin() const { return first; }
            const int* end() const { return last; }
            bool isEmpty() const { return first == last; }
        };
        // Everything is added first, then laid out once.
        void add(int key, int entry) { m_pairs.push_back({key, entry}); }
        void finish();
        Range value(int key) const;
        bool contains(int key) const { return !value(key).isEmpty(); }

    private:
        std::vector<std::pair<int, int>> m_pairs;
        std::vector<int> m_keys;
        // Where each key's numbers start in m_entries, and one past the last.
        std::vector<int> m_starts;
        std::vector<int> m_entries;
    };
    struct NameGroup {
        // In the order the tables list the name's definitions.
        QVector<Entry> entries;
        // Entry numbers by owner, by folder and by file.
        EntriesByKey byOwner;
        EntriesByKey byFolder;
        EntriesByKey byFile;
        QVector<int> methodLike;
        QVector<int> nonMethod;
        // Made on first use: for each entry, the files of the declarations
        // paired under its definition key, and for each declaration entry
        // the entries it is paired under.
        bool declarationsListed = false;
        QVector<QVector<int>> declarationFiles;
        QHash<int, QVector<int>> declaredFor;
        // Whether some of those declarations are not among the entries.
        bool outsideDeclarations = false;
    };
    // The definitions called name, grouped.
    NameGroup& group(const QString& name);

    // Many resolvers side by side share one set of name groups (see the
    // constructor above). For that the files, folders, owners and families
    // of all definitions (positions 0 to count - 1) are numbered first, so
    // that lookups started from these numbers number nothing anew; a group
    // is made whole, its declarations listed, so that its readers only read.
    void numberDefinitions(int count);
    void completeGroup(const QString& name);
    // Which of `parts` lookups started from these numbers makes a name's
    // group: the names are shared out by their hash.
    static int partOfName(const QString& name, int parts);
    // Keeps such lookups, the one at index i having made the groups of part
    // i, for the lookups started from these to read. A part that numbered
    // something anew is dropped (its groups would use numbers these do not
    // know): its names' groups are then made by each reader.
    void adoptParts(std::vector<std::unique_ptr<ResolutionLookups>> parts);
    // Lists the declarations of a group's entries (see NameGroup).
    void listDeclarations(NameGroup& group);

    // Whether the project defines anything under this name: a type, a
    // module, a function.
    bool definesName(const QString& name);
    // The types that the project's types of this name, in files of the
    // family, name as their bases (an import alias stands for the name it
    // imports).
    const QStringList& basesOf(const QString& type, const QString& family);
    QString reExportedType(QString path, QString name);
    // The type the top-level value `name` of the file at `path` holds, when
    // its declaration constructs one; empty otherwise.
    QString heldType(const QString& path, const QString& name);
    // Whether the file at `path` defines a type named `name`.
    bool definesTypeIn(const QString& path, const QString& name);
    // A C, C++ or Objective-C file's imports, each include the analysis left
    // without a file given the project file it names (projectInclude).
    QVector<Import> includesOf(const FileFacts& facts);
    // The project file an include names that its analysis could not place
    // (an angle-bracket name found through the build's include folders, a
    // quoted one that is not beside its file): the one indexed file whose
    // path ends in the included name, else, of several, the one nearest to
    // the including file. Empty when there is none, or two are as near: a
    // name no project file has is a system header.
    QString projectInclude(const QString& fromPath, const QString& target);
    // Whether a Visual Basic module of this name holds members that code
    // anywhere calls without naming it.
    bool isPromotingModule(int owner);

    // The number of a language family, as Entry::family holds it.
    int familyId(const QString& family);

    int fileId(const QString& path);
    int folderOfFile(int file);
    // Whether the definition is a Go name its package does not export.
    static bool packagePrivate(const Definition& definition);
    int ownerId(const QString& owner);

    // The definitions of an indexed file that bear a name, in the file's
    // order; none for a file the index does not hold.
    const QVector<const Definition*>& definitionsNamed(const QString& path, const QString& name);
    // For a C or C++ declaration whose definition lies in a C file: that
    // definition, and the declaration with the argument counts its own
    // parameter list allows (either list may hold a parameter a preprocessor
    // branch adds). No definition otherwise. Asked once per declaration, not
    // per call of it.
    struct DeclarationInC {
        const Definition* definition = nullptr;
        Definition declared;
    };
    const DeclarationInC& declarationInC(const Definition& declaration);
    // The files that define anything under a name, as ascending file numbers:
    // a call tried against each of many includes asks this once, not each file.
    const QVector<int>& filesDefining(const QString& name);

    // What resolution needs of the calling file. A table is made on its
    // second use for the same file, so that resolving a single call costs one
    // pass over the file and a run over many calls one lookup each.
    struct CallingFile {
        int file = 0;
        int folder = 0;
        bool cFamily = false;
        int family = 0;
        // Names of its own callables and types.
        int localNamesAsked = 0;
        QSet<QString> localNames;
        // Names its imports bind, read on first use.
        bool importedNamesListed = false;
        QSet<QString> importedNames;
        // Symbol key to owner, the first definition of each key.
        int ownersAsked = 0;
        QHash<QString, QString> ownerByKey;
        // Symbol key to what its extension block adds to its type, for the
        // callables that have any.
        bool addedBasesListed = false;
        QHash<QString, QStringList> addedBasesByKey;
        // Its imports; for C and C++ extended through the included files.
        bool importsListed = false;
        QVector<Import> importList;
        // The file number of each of those imports, -1 for one without a path.
        QVector<int> importFiles;
        // C and C++: the files it reaches through includes, itself included.
        bool reachableListed = false;
        QSet<int> reachable;
    };
    // The facts must stay alive and unchanged while they are the calling file.
    CallingFile& callingFile(const FileFacts& facts);
    // Whether the file defines a callable or a type of that name.
    bool definesLocally(CallingFile& calling, const FileFacts& facts, const QString& name);
    // Whether one of the file's own imports binds that name.
    bool importBinds(CallingFile& calling, const FileFacts& facts, const QString& name);
    // The owner of the file's first definition with that symbol key.
    QString ownerOfKey(CallingFile& calling, const FileFacts& facts, const QString& key);
    // The types that the extension block holding the callable with that key
    // adds to its type (see Definition::bases).
    QStringList addedBasesOfKey(CallingFile& calling, const FileFacts& facts, const QString& key);
    const QVector<Import>& importList(CallingFile& calling, const FileFacts& facts);
    const QSet<int>& reachableFrom(CallingFile& calling, const FileFacts& facts);

    // The folder of the nearest .NET or Xcode project that holds a file,
    // searched up to the project root; empty when there is none. The disk is
    // asked once per folder.
    QString projectRootOf(int file);

private:
    struct FileNames {
        QHash<QString, QVector<const Definition*>> byName;
    };
    const QVector<const Definition*>& noDefinitions() const;
    // A file's imports; for C and C++ extended through the included files.
    QVector<Import> extendedImports(const CallingFile& calling, const FileFacts& facts);
    bool folderHoldsMarker(const QString& folder);

    const IndexTables& m_tables;
    QHash<QString, int> m_fileIds;
    QVector<QString> m_filePaths;
    QVector<int> m_fileFolders;
    QHash<QString, int> m_folderIds;
    QHash<QString, int> m_ownerIds;
    // Indexed files by file name, listed on the first include asked for.
    bool m_filesByNameListed = false;
    QHash<QString, QVector<QString>> m_filesByName;
    QHash<QString, QString> m_projectIncludes; // including folder|target -> file
    QHash<QString, QVector<Import>> m_includesByFile;
    QHash<QString, int> m_familyIds;
    QHash<QString, bool> m_definedNames;
    QHash<QString, QVector<int>> m_filesDefining;
    // By address: the tables keep each definition in one place while they live.
    std::unordered_map<const Definition*, DeclarationInC> m_declarationsInC;
    QHash<int, bool> m_promotingModules;
    QVector<QString> m_ownerNames;
    QHash<QPair<QString, QString>, QStringList> m_bases;
    std::unordered_map<int, QString> m_projectRoots;
    QHash<QString, bool> m_markerFolders;
    // Node-based, so that references handed out stay valid as they grow.
    std::unordered_map<QString, NameGroup> m_groups;
    // Lookups holding complete groups, by part of the names (see
    // adoptParts); and those of the lookups these started from, read.
    std::vector<std::unique_ptr<ResolutionLookups>> m_parts;
    const std::vector<std::unique_ptr<ResolutionLookups>>* m_sharedParts = nullptr;
    std::unordered_map<QString, FileNames> m_fileNames;
    const FileFacts* m_callingFacts = nullptr;
    QString m_callingPath;
    CallingFile m_calling;
};

} // namespace detail
} // namespace ProjectIndex
