/*
 * Walks a project folder into a list of tree rows, counts files by type and picks the file that
 * most likely starts the program. The walk in scan keeps a stack of open directory handles under
 * limits on entries, depth and folder size, and records what it cut, could not open or did not
 * recognise. Once it ends, chooseMainEntryPoint tries the package manifest, well-known paths,
 * evidence in file contents and last a score by path. depthFirstOrder then sorts the rows into
 * tree order, relying on parentOf to undo what childPath built.
 */
#include "services/ProjectScanner.h"

#include "services/WorkspaceSupport.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace corvalt::app {

namespace {

// "/a" and a name without a slash both give "/", so the result is never empty. It must agree with
// childPath, as folders are looked up by this text.
QString parentOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The root "/" already ends in a slash; adding another would give "//a", whose parent no longer
// matches the folder's path.
QString childPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isFolderEntry(const dirent& entry, const QString& path)
{
    // The type from the listing spares a system call per entry.
    if (entry.d_type == DT_DIR) {
        return true;
    }
    // Some file systems report DT_UNKNOWN, and just those entries go on to the lstat below.
    if (entry.d_type != DT_UNKNOWN) {
        return false; // a symbolic link is never a folder here: no loops
    }
    struct stat info {};
    // lstat rather than stat, so that a link is judged as a link here too. An entry that cannot be
    // examined counts as no folder.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One open folder of the walk.
struct WalkFrame {
    // Open as long as the frame is on the stack; the walk closes it when the folder ends or after
    // the whole walk stops.
    DIR* handle = nullptr;
    QString path;
    int depth = 0; // components of the folder's path below the root
    // Counts entries towards the per-folder limit, including ignored folders and unsupported
    // files, but not hidden names.
    int considered = 0;
    int passedOver = 0; // entries past the per-folder limit
};

// Gives the taken and the total count: 500 considered and 20 passed over become 500 of 520. If the
// walk stops early, the total covers just the entries read until then.
void noteCut(const WalkFrame& frame, ProjectScanResult& result)
{
    if (frame.passedOver > 0) {
        result.cutFolders.insert(frame.path,
                                 ListingCut{frame.considered, frame.considered + frame.passedOver});
    }
}

// Folders first, then names in the user's collation without regard to case;
// equal names keep the order of the walk.
QVector<FileTreeEntry> depthFirstOrder(const QVector<FileTreeEntry>& rows)
{
    QHash<QString, QVector<int>> children;
    QStringList roots;
    for (int i = 0; i < rows.size(); ++i) {
        const QString parent = parentOf(rows.at(i).path);
        children[parent].append(i);
        // Rows of depth 0 lie directly in the scanned folder, so their parent is where the
        // ordering starts. The folder itself has no row.
        if (rows.at(i).depth == 0 && !roots.contains(parent)) {
            roots.append(parent);
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (QVector<int>& group : children) {
        // Only positions are sorted; the rows stay in place, and the references taken from them
        // below remain good.
        std::stable_sort(group.begin(), group.end(), [&](int a, int b) {
            const FileTreeEntry& left = rows.at(a);
            const FileTreeEntry& right = rows.at(b);
            if (left.isDirectory != right.isDirectory) {
                return left.isDirectory;
            }
            return collator.compare(left.name, right.name) < 0;
        });
    }
    std::sort(roots.begin(), roots.end());

    QVector<FileTreeEntry> ordered;
    ordered.reserve(rows.size());
    for (const QString& root : roots) {
        // Pre-order through an explicit stack of (group, next position).
        std::vector<std::pair<const QVector<int>*, int>> stack{{&children[root], 0}};
        while (!stack.empty()) {
            auto& [group, position] = stack.back();
            if (position >= group->size()) {
                stack.pop_back();
                continue;
            }
            // The position moves on before a folder is pushed, because push_back may move the
            // stack's storage and leave group and position dangling. The row itself lives in rows
            // and is not affected.
            const FileTreeEntry& row = rows.at(group->at(position++));
            ordered.append(row);
            const auto inner = children.constFind(row.path);
            if (row.isDirectory && inner != children.constEnd()) {
                stack.push_back({&inner.value(), 0});
            }
        }
    }
    return ordered;
}

// Gives an empty string when the manifest is missing, is not a JSON object or names no existing
// file within the root, so the caller goes on to its other rules.
QString packageMainEntry(const QString& root)
{
    const std::optional<QByteArray> content = WorkspaceSupport::readRegularFile(
        childPath(root, QStringLiteral("package.json")), INT_MAX - 1);
    if (!content) {
        return QString();
    }
    const QJsonDocument document = QJsonDocument::fromJson(*content);
    if (!document.isObject()) {
        return QString();
    }
    // The closing slash matters: without it /p-old/x.js would pass as lying inside /p.
    const QString inside = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    // Keys are tried in this order, and one whose file does not exist gives way to the next.
    for (const char* key : {"browser", "module", "main", "bin"}) {
        QJsonValue value = document.object().value(QLatin1String(key));
        // A command package names its programs in a map; the first stands for them.
        if (value.isObject() && QLatin1String(key) == QLatin1String("bin")
            && !value.toObject().isEmpty()) {
            // QJsonObject keeps its keys sorted, so the first program is the first by name, not by
            // place in the file.
            value = *value.toObject().begin();
        }
        if (!value.isString()) {
            continue;
        }
        // Cleaned before the test below, as "../x.js" under /p would otherwise still begin with
        // "/p/". Cleaned, it is /x.js and fails.
        const QString path = QDir::cleanPath(root + QLatin1Char('/') + value.toString());
        // An entry that climbs out of the project is passed over.
        if ((path == root || path.startsWith(inside)) && QFileInfo::exists(path)) {
            return path;
        }
    }
    return QString();
}

// What a file's first bytes say of it as a way into the program.
enum class EntryEvidence { None, Main, AppFactory };

// Entry points are read from this much of a file's start, and from at most
// this many files: the scan reads directory listings, and no more than a few
// megabytes of content besides.
constexpr qint64 kEntryHeadBytes = 16 * 1024;
// With 16 KiB from each, 400 files come to 6.25 MiB at most.
constexpr int kMaxEntryReads = 400;

EntryEvidence entryEvidence(const QString& path, const QString& type)
{
    const QString name = path.section(QLatin1Char('/'), -1).toLower();
    // These two names settle the matter without a read: Python runs __main__.py for a package, and
    // main.swift may hold top-level code with no main function to find.
    if (type == QLatin1String("python") && name == QLatin1String("__main__.py")) {
        return EntryEvidence::Main;
    }
    if (type == QLatin1String("swift") && name == QLatin1String("main.swift")) {
        return EntryEvidence::Main;
    }
    // Compiled once, on first use. The multiline option lets ^ match at each line, so a main below
    // comments and imports is found. The Python and Go patterns allow no indentation, while Java
    // and C# are not tied to the line start because modifiers may come first.
    static const QHash<QString, QRegularExpression> mains = [] {
        const auto pattern = [](const char* text) {
            return QRegularExpression(QString::fromLatin1(text),
                                      QRegularExpression::MultilineOption);
        };
        return QHash<QString, QRegularExpression>{
            {QStringLiteral("python"), pattern(R"(^if\s+__name__\s*==\s*['"]__main__['"]\s*:)")},
            {QStringLiteral("go"), pattern(R"(^func\s+main\s*\(\s*\))")},
            {QStringLiteral("rust"), pattern(R"(^\s*(?:pub\s+)?(?:async\s+)?fn\s+main\s*\()")},
            {QStringLiteral("cpp"), pattern(R"(^\s*(?:int|auto|void)\s+(?:w?main|WinMain)\s*\()")},
            {QStringLiteral("java"), pattern(R"(\bstatic\s+void\s+main\s*\()")},
            {QStringLiteral("csharp"),
             pattern(R"(\bstatic\s+(?:async\s+)?(?:void|int|Task(?:<int>)?)\s+Main\s*\()")},
            {QStringLiteral("kotlin"), pattern(R"(^\s*fun\s+main\s*\()")},
            {QStringLiteral("swift"), pattern(R"(^\s*@main\b)")},
            {QStringLiteral("objc"), pattern(R"(^\s*int\s+main\s*\()")},
        };
    }();
    static const QHash<QString, QRegularExpression> factories = [] {
        const auto pattern = [](const char* text) {
            return QRegularExpression(QString::fromLatin1(text),
                                      QRegularExpression::MultilineOption);
        };
        // Takes in "export default async function createApp(" as well as a plain "function
        // makeServer(". A factory kept in a variable does not match.
        const QRegularExpression script = pattern(
            R"(^\s*(?:export\s+)?(?:default\s+)?(?:async\s+)?function\s+(?:create|make|build)(?:App|Application|Server)\s*\()");
        return QHash<QString, QRegularExpression>{
            {QStringLiteral("python"),
             pattern(R"(^def\s+(?:create|make|build|get)_?(?:app|application)\s*\()")},
            {QStringLiteral("code"), script},
        };
    }();
    const auto main = mains.constFind(type);
    const auto factory = factories.constFind(type);
    // Types without a pattern are settled before the file is opened.
    if (main == mains.constEnd() && factory == factories.constEnd()) {
        return EntryEvidence::None;
    }
    const std::optional<QByteArray> head = WorkspaceSupport::readRegularFile(path, kEntryHeadBytes);
    // A null byte marks content that is not plain text, which the patterns could not read
    // sensibly.
    if (!head || head->contains('\0')) {
        return EntryEvidence::None;
    }
    const QString text = QString::fromUtf8(*head);
    // Main is tried before the factory, so a file with both counts as a program's start.
    if (main != mains.constEnd() && main->match(text).hasMatch()) {
        // A Go main function starts a program only in package main.
        static const QRegularExpression packageMain(QStringLiteral(R"(^package\s+main\b)"),
                                                    QRegularExpression::MultilineOption);
        if (type != QLatin1String("go") || packageMain.match(text).hasMatch()) {
            return EntryEvidence::Main;
        }
    }
    if (factory != factories.constEnd() && factory->match(text).hasMatch()) {
        return EntryEvidence::AppFactory;
    }
    return EntryEvidence::None;
}

// Names that most often hold a program's start: read first when there are more
// files than reads.
bool hasEntryName(const QString& name)
{
    static const QSet<QString> stems{
        QStringLiteral("main"),        QStringLiteral("__main__"), QStringLiteral("app"),
        QStringLiteral("server"),      QStringLiteral("manage"),   QStringLiteral("program"),
        QStringLiteral("application"), QStringLiteral("wsgi"),     QStringLiteral("asgi"),
        QStringLiteral("cli"),         QStringLiteral("run")};
    // Just the part before the first dot counts, in lower case: Main.java gives "main" and
    // app.module.ts gives "app".
    return stems.contains(name.section(QLatin1Char('.'), 0, 0).toLower());
}

// Folders whose programs serve the project rather than being it.
bool inSideFolder(const QString& rel)
{
    static const QSet<QString> side{
        QStringLiteral("doc"),        QStringLiteral("docs"),    QStringLiteral("example"),
        QStringLiteral("examples"),   QStringLiteral("sample"),  QStringLiteral("samples"),
        QStringLiteral("demo"),       QStringLiteral("demos"),   QStringLiteral("script"),
        QStringLiteral("scripts"),    QStringLiteral("tool"),    QStringLiteral("tools"),
        QStringLiteral("hack"),       QStringLiteral("bench"),   QStringLiteral("benchmark"),
        QStringLiteral("benchmarks"), QStringLiteral("contrib"), QStringLiteral("third_party"),
        QStringLiteral("vendor"),     QStringLiteral("fixtures")};
    const QStringList parts = rel.split(QLatin1Char('/'));
    // The last part is the file name and is left out: docs/conf.py lies in a side folder,
    // scripts.py does not.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (side.contains(parts.at(i).toLower())) {
            return true;
        }
    }
    return false;
}

} // namespace

// Gives nullopt for names it does not know, which the scan then reports as unsupported rather than
// as rows.
std::optional<QString> ProjectScanner::fileTypeOf(const QString& name)
{
    static const QHash<QString, QString> types = [] {
        QHash<QString, QString> table;
        // An extension belongs to one type: adding it again under another word would replace the
        // first.
        const auto add = [&table](const QString& word, const QStringList& extensions) {
            for (const QString& extension : extensions) {
                table.insert(extension, word);
            }
        };
        add(QStringLiteral("swift"), {QStringLiteral("swift")});
        add(QStringLiteral("code"),
            {QStringLiteral("js"), QStringLiteral("jsx"), QStringLiteral("ts"),
             QStringLiteral("tsx"), QStringLiteral("mjs"), QStringLiteral("cjs"),
             QStringLiteral("mts"), QStringLiteral("cts")});
        add(QStringLiteral("php"), {QStringLiteral("php")});
        add(QStringLiteral("html"),
            {QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("aspx"),
             QStringLiteral("ascx"), QStringLiteral("master"), QStringLiteral("ashx"),
             QStringLiteral("asmx"), QStringLiteral("asax")});
        add(QStringLiteral("css"), {QStringLiteral("css")});
        add(QStringLiteral("json"), {QStringLiteral("json")});
        add(QStringLiteral("python"), {QStringLiteral("py")});
        add(QStringLiteral("java"), {QStringLiteral("java")});
        add(QStringLiteral("csharp"), {QStringLiteral("cs")});
        add(QStringLiteral("rust"), {QStringLiteral("rs")});
        add(QStringLiteral("objc"), {QStringLiteral("m"), QStringLiteral("mm")});
        // C, C++ and their headers share one word, so a .c file is also searched with the C++ main
        // pattern.
        add(QStringLiteral("cpp"),
            {QStringLiteral("c"), QStringLiteral("cc"), QStringLiteral("cpp"),
             QStringLiteral("cxx"), QStringLiteral("h"), QStringLiteral("hpp"),
             QStringLiteral("hh"), QStringLiteral("hxx")});
        for (const QString& same :
             {QStringLiteral("qml"), QStringLiteral("go"), QStringLiteral("sql"),
              QStringLiteral("scss"), QStringLiteral("less")}) {
            add(same, {same});
        }
        add(QStringLiteral("vbnet"), {QStringLiteral("vb")});
        add(QStringLiteral("shell"),
            {QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh")});
        add(QStringLiteral("kotlin"), {QStringLiteral("kt"), QStringLiteral("kts")});
        add(QStringLiteral("ruby"), {QStringLiteral("rb"), QStringLiteral("rake"),
                                     QStringLiteral("gemspec"), QStringLiteral("ru")});
        return table;
    }();
    // The extension is matched in lower case, while the two names without an extension below must
    // be spelt exactly so.
    const auto found = types.constFind(WorkspaceSupport::pathExtension(name).toLower());
    if (found != types.constEnd()) {
        return found.value();
    }
    if (name == QLatin1String("Gemfile") || name == QLatin1String("Rakefile")) {
        return QStringLiteral("ruby");
    }
    return std::nullopt;
}

bool ProjectScanner::shouldIgnoreDirectory(const QString& name)
{
    // Entries must be in lower case, since the name is lowered before the lookup; that is how
    // DerivedData is caught. In a scan, names that begin with a dot are dropped before they reach
    // this test.
    static const QSet<QString> ignored{
        QStringLiteral(".git"),   QStringLiteral(".build"),      QStringLiteral(".swiftpm"),
        QStringLiteral(".next"),  QStringLiteral(".nuxt"),       QStringLiteral("node_modules"),
        QStringLiteral("dist"),   QStringLiteral("build"),       QStringLiteral("coverage"),
        QStringLiteral("vendor"), QStringLiteral("deriveddata"), QStringLiteral("__pycache__"),
        QStringLiteral("venv"),   QStringLiteral(".venv")};
    return ignored.contains(name.toLower());
}

// The last resort, from the path alone. Rules add up: src/main.ts gets 80 + 120 - 10 = 190,
// index.js in the root 20 + 80 - 5 = 95, and tests/main.ts -200 + 120 - 10 = -90. Penalties lower
// a file without ruling it out.
int ProjectScanner::score(const QString& path, const QString& root)
{
    // Both forms are in lower case, so the words compared with them must be too; Package.swift is
    // matched as package.swift.
    const QString rel = WorkspaceSupport::relativePath(path, root).toLower();
    const QString name = path.section(QLatin1Char('/'), -1).toLower();
    const auto startsWithAny = [&rel](std::initializer_list<const char*> prefixes) {
        return std::any_of(prefixes.begin(), prefixes.end(), [&rel](const char* prefix) {
            return rel.startsWith(QLatin1String(prefix));
        });
    };
    const auto nameIs = [&name](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(),
                           [&name](const char* n) { return name == QLatin1String(n); });
    };
    int points = 0;
    if (rel.startsWith(QLatin1String("src/"))) {
        points += 80;
    }
    if (!rel.contains(QLatin1Char('/'))) {
        points += 20;
    }
    if (startsWithAny({"test/", "tests/"}) || rel.contains(QLatin1String("/test/"))
        || rel.contains(QLatin1String("/tests/"))) {
        points -= 200;
    }
    if (startsWithAny({"third_party/", "vendor/", "engine/upstream/"})) {
        points -= 500;
    }
    if (rel.contains(QLatin1String("/dist/")) || rel.contains(QLatin1String("/build/"))) {
        points -= 150;
    }
    if (nameIs({"main.ts", "main.js", "main.tsx", "main.jsx"})) {
        points += 120;
    }
    if (nameIs({"main.swift"})) {
        points += 120;
    }
    if (nameIs({"package.swift"})) {
        points += 100;
    }
    if (nameIs({"index.ts", "index.js", "index.tsx", "index.jsx"})) {
        points += 80;
    }
    if (nameIs({"app.ts", "app.js", "app.py"})) {
        points += 70;
    }
    // Five points off per path part, so of two equal names the shallower wins.
    return points - 5 * rel.split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
}

bool ProjectScanner::isTestPath(const QString& relativePath)
{
    static const QSet<QString> testFolders{
        QStringLiteral("test"),     QStringLiteral("tests"), QStringLiteral("__tests__"),
        QStringLiteral("spec"),     QStringLiteral("specs"), QStringLiteral("testing"),
        QStringLiteral("testdata"), QStringLiteral("e2e"),   QStringLiteral("__mocks__")};
    static const QSet<QString> exampleFolders{QStringLiteral("example"), QStringLiteral("examples"),
                                              QStringLiteral("sample"),  QStringLiteral("samples"),
                                              QStringLiteral("demo"),    QStringLiteral("demos")};
    // A test word joined to another: tests_e2e, test_helpers, e2e-tests, Foo.Tests.
    static const QRegularExpression joinedFolder(
        QStringLiteral(R"(^(test|tests|spec|specs)[_-]|[_-](test|tests|spec|specs)$)"
                       R"(|\.(unit|integration|functional)?tests?$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Case matters here: ParserIT.java is a test, Audit.java is not.
    static const QRegularExpression testFile(
        QStringLiteral(R"((^test_.*\.py$|_tests?\.(py|go|rb|rs|exs?|cc|cpp|c)$|^conftest\.py$)"
                       R"(|^tests?\.(py|rs|go|rb|c|cc|cpp)$)"
                       R"(|\.(test|spec)\.[cm]?[jt]sx?$|_spec\.rb$)"
                       R"(|(Test|Tests|IT|Spec)\.(java|kt|kts|cs|vb|swift|php|scala|m|mm)$))"));
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    bool inExample = false;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString& part = parts.at(i);
        if (exampleFolders.contains(part.toLower())) {
            // Example folders are no tests in themselves, but they change how a later "testing" is
            // read: examples/testing/main.go is no test, testing/main.go is one. A "tests" folder
            // inside an example still counts.
            inExample = true;
        } else if (part == QLatin1String("testing") && inExample) {
            continue; // what the example shows, not its tests
        } else if (testFolders.contains(part) || joinedFolder.match(part).hasMatch()) {
            return true;
        }
    }
    // Splitting gives at least one part even for an empty path, so last() is valid.
    return testFile.match(parts.last()).hasMatch();
}

// Reads the start of the likeliest files and returns the best one with evidence, or an empty
// string if none has any.
QString ProjectScanner::entryByEvidence(const QString& root, const QStringList& candidates)
{
    struct Candidate {
        QString path;
        QString rel;
        QString type;
        // The place in the walk, kept because the sort below changes the order.
        int walkIndex = 0;
    };
    std::vector<Candidate> readable;
    for (int i = 0; i < candidates.size(); ++i) {
        const QString& path = candidates.at(i);
        std::optional<QString> type = fileTypeOf(path.section(QLatin1Char('/'), -1));
        if (type) {
            readable.push_back({path, WorkspaceSupport::relativePath(path, root), *type, i});
        }
    }
    // More files than reads: the likely names first, then the shallow ones.
    const auto depthOf = [](const Candidate& c) { return c.rel.count(QLatin1Char('/')); };
    // Decides merely which files get read when there are too many; the choice among them is made
    // by rank. Being stable, it leaves equal files in walk order.
    std::stable_sort(readable.begin(), readable.end(),
                     [&depthOf](const Candidate& a, const Candidate& b) {
                         const bool aNamed = hasEntryName(a.rel.section(QLatin1Char('/'), -1));
                         const bool bNamed = hasEntryName(b.rel.section(QLatin1Char('/'), -1));
                         if (aNamed != bNamed) {
                             return aNamed;
                         }
                         return depthOf(a) < depthOf(b);
                     });
    if (int(readable.size()) > kMaxEntryReads) {
        readable.resize(size_t(kMaxEntryReads));
    }
    // Product code before tests, a program's start before an app factory, the
    // project's own folders before docs and examples, then the usual score.
    using Rank = std::tuple<bool, int, bool, int, int>;
    // Tuples compare from left to right and the smallest wins, with false before true. An app
    // factory in product code thus beats a main function under tests/. The score is negated so
    // that more points come first, and the walk index settles what is still equal.
    std::optional<Rank> best;
    QString chosen;
    for (const Candidate& candidate : readable) {
        const EntryEvidence evidence = entryEvidence(candidate.path, candidate.type);
        if (evidence == EntryEvidence::None) {
            continue;
        }
        const Rank rank{isTestPath(candidate.rel), evidence == EntryEvidence::Main ? 0 : 1,
                        inSideFolder(candidate.rel), -score(candidate.path, root),
                        candidate.walkIndex};
        if (!best || rank < *best) {
            best = rank;
            chosen = candidate.path;
        }
    }
    return chosen;
}

QString ProjectScanner::chooseMainEntryPoint(const QString& root, const QStringList& candidates)
{
    // Asked first, and it may name a file that is not among the candidates, such as one in an
    // ignored dist folder.
    const QString fromPackage = packageMainEntry(root);
    if (!fromPackage.isEmpty()) {
        return fromPackage;
    }
    QStringList sorted = candidates;
    // When two paths differ only in case, the first one sorted is kept, so the choice does not
    // depend on how the directory was listed.
    std::sort(sorted.begin(), sorted.end());
    QHash<QString, QString> byRelative;
    for (const QString& candidate : sorted) {
        const QString key = WorkspaceSupport::relativePath(candidate, root).toLower();
        if (!byRelative.contains(key)) {
            byRelative.insert(key, candidate);
        }
    }
    // The order is the preference: with both src/main.ts and index.html present, src/main.ts is
    // taken. Entries are lowered for the lookup, so case makes no difference.
    static const QStringList wellKnown{QStringLiteral("Sources/CorvaltSwiftApp/CorvaltApp.swift"),
                                       QStringLiteral("Sources/CorvaltSwift/main.swift"),
                                       QStringLiteral("Package.swift"),
                                       QStringLiteral("src/main.cpp"),
                                       QStringLiteral("src/main.cc"),
                                       QStringLiteral("src/main.cxx"),
                                       QStringLiteral("src/main.c"),
                                       QStringLiteral("src/main.tsx"),
                                       QStringLiteral("src/main.ts"),
                                       QStringLiteral("src/main.jsx"),
                                       QStringLiteral("src/main.js"),
                                       QStringLiteral("src/index.tsx"),
                                       QStringLiteral("src/index.ts"),
                                       QStringLiteral("src/index.jsx"),
                                       QStringLiteral("src/index.js"),
                                       QStringLiteral("main.ts"),
                                       QStringLiteral("main.js"),
                                       QStringLiteral("app.ts"),
                                       QStringLiteral("app.js"),
                                       QStringLiteral("index.ts"),
                                       QStringLiteral("index.js"),
                                       QStringLiteral("main.py"),
                                       QStringLiteral("app.py"),
                                       QStringLiteral("Program.cs"),
                                       QStringLiteral("program.cs"),
                                       QStringLiteral("src/main.rs"),
                                       QStringLiteral("src/main.py"),
                                       QStringLiteral("src/main.java"),
                                       QStringLiteral("index.html")};
    for (const QString& entry : wellKnown) {
        const auto found = byRelative.constFind(entry.toLower());
        if (found != byRelative.constEnd()) {
            return found.value();
        }
    }
    // Past this point the list must not be empty, as first() at the end needs an element.
    if (candidates.isEmpty()) {
        return QString();
    }
    const QString byEvidence = entryByEvidence(root, candidates);
    if (!byEvidence.isEmpty()) {
        return byEvidence;
    }
    QVector<QPair<int, QString>> scored;
    for (const QString& candidate : candidates) {
        scored.append({score(candidate, root), candidate});
    }
    // Highest score first; equal scores keep the order of the walk. From here on some candidate is
    // always returned, however low its score.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const QPair<int, QString>& a, const QPair<int, QString>& b) {
                         return a.first > b.first;
                     });
    return scored.first().second;
}

ProjectScanResult ProjectScanner::scan(const QString& rootPath,
                                       const std::optional<QString>& selectedPath) const
{
    const QString root = WorkspaceSupport::resolvePath(rootPath, QDir::currentPath());
    ProjectScanResult result;
    DIR* rootHandle = openFolder(QFile::encodeName(root).constData());
    if (rootHandle == nullptr) {
        // The reason is taken from errno straight away, before later calls can change it. The
        // result then has no rows, and the selected path is handed back without a check.
        result.unreadableFolders.insert(root, qt_error_string(errno));
        result.projectSummary = ProjectSummary::empty();
        result.selectedPath = selectedPath.value_or(QString());
        return result;
    }

    QVector<FileTreeEntry> rows;
    ProjectSummary summary;
    QStringList candidates;
    int walked = 0;
    // Each level of the walk holds one open handle, so no more than maxDepth + 1 are open at once.
    std::vector<WalkFrame> stack{WalkFrame{rootHandle, root, 0, 0, 0}};
    while (!stack.empty()) {
        // Reads from the innermost folder; once that is popped, its parent goes on where it
        // stopped. The entry is valid only until the next read of the same handle, so its name is
        // copied below.
        const dirent* entry = ::readdir(stack.back().handle);
        if (entry == nullptr) {
            noteCut(stack.back(), result);
            ::closedir(stack.back().handle);
            stack.pop_back();
            continue;
        }
        // Tested before any counting, so hidden names use up none of the limits.
        if (entry->d_name[0] == '.') {
            continue; // hidden, and "." and ".."
        }
        // Counts across all folders, including entries that get no row. Stopping here leaves
        // folders open, which the loop after the walk closes.
        if (++walked > maxNodes) {
            break;
        }
        // This reference is good until a frame is pushed; after the push the loop starts over and
        // takes a new one.
        WalkFrame& folder = stack.back();
        const QString name = QFile::decodeName(entry->d_name);
        const QString path = childPath(folder.path, name);
        const int components = folder.depth + 1;
        // With a limit of 2, a/b is kept and a/b/c is passed over, without counting as cut.
        if (components > maxDepth) {
            continue;
        }
        if (folder.considered >= maxEntriesPerDirectory) {
            // Reading goes on past the limit so that the result can tell how many entries were
            // left out.
            ++folder.passedOver;
            continue;
        }
        ++folder.considered;

        FileTreeEntry row;
        row.id = path;
        row.name = name;
        row.path = path;
        // Entries directly in the root have depth 0, which depthFirstOrder needs to find its
        // starting group.
        row.depth = components - 1;
        row.isDirectory = isFolderEntry(*entry, path);
        // Set for every folder without looking inside, so an empty one has it too.
        row.hasChildren = row.isDirectory;
        if (row.isDirectory) {
            // An ignored folder gets no row and no count and is not entered, though it has used a
            // place in its parent's limit.
            if (shouldIgnoreDirectory(name)) {
                continue;
            }
            row.fileType = QStringLiteral("folder");
            ++summary.totalDirectories;
            rows.append(row);
            // Entered at once: the walk is pre-order. An unreadable folder stays a
            // row, and the reason goes with the result.
            if (DIR* inner = openFolder(QFile::encodeName(path).constData())) {
                stack.push_back(WalkFrame{inner, path, components, 0, 0});
            } else {
                result.unreadableFolders.insert(path, qt_error_string(errno));
            }
            continue;
        }
        const std::optional<QString> type = fileTypeOf(name);
        if (!type) {
            // Left out of the tree, but the folder says so: else it would look empty.
            result.unsupportedFiles[folder.path].add(name);
            continue;
        }
        row.fileType = *type;
        ++summary.totalFiles;
        ++summary.fileTypeCounts[*type];
        // Only files of a known type can become the main entry point by path, content or score.
        candidates.append(path);
        rows.append(row);
    }
    // After a complete walk the stack is empty and this does nothing; after an early stop it
    // closes the folders still open and notes their cuts.
    for (const WalkFrame& frame : stack) {
        noteCut(frame, result);
        ::closedir(frame.handle);
    }

    if (!result.unsupportedFiles.isEmpty()) {
        QSet<QString> withRows;
        for (const FileTreeEntry& row : rows) {
            withRows.insert(parentOf(row.path));
        }
        for (auto files = result.unsupportedFiles.begin(); files != result.unsupportedFiles.end();
             ++files) {
            // True if the folder gave no rows at all. A subfolder's row counts as well, so a
            // folder holding one is not marked.
            files->onlyThese = !withRows.contains(files.key());
        }
    }
    // Needs the full candidate list in walk order, since later rules settle ties by it.
    summary.mainEntryPoint = chooseMainEntryPoint(root, candidates);
    result.entries = depthFirstOrder(rows);
    result.projectSummary = summary;
    // A selection that no longer exists gives way to the main entry point, which may be empty.
    result.selectedPath =
        selectedPath && QFileInfo::exists(*selectedPath) ? *selectedPath : summary.mainEntryPoint;
    return result;
}

} // namespace corvalt::app
