/*
 * Runs the engine as a child process on small temporary projects and judges it by its JSON answers
 * and by what is on disk afterwards. Tables of cases hold functions rather than data, so each test
 * builds its files in its own folders just before the requests start. Requests are repeated
 * because the first may leave something at the cache path that changes the second. The helpers
 * buildCache and jsonCache supply real and earlier cache contents, and noticeMessages reduces an
 * answer's notices to texts that are compared as a whole list, so an extra or missing notice fails
 * too.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

// What the engine does with the path given for its index cache when that path
// is not a cache it may replace, or a place it cannot write to: it answers from
// a fresh analysis, says why in the answer, names no cache path, and leaves
// whatever is at the path as it was.

namespace {

// Two scripts, one calling the other, so that every answer shows whether the
// project was analysed.
void writeProject(const TempDir& project)
{
    // The one call from a.js into b.js gives the numbers the tests expect: two files and one edge
    // between files. The second call's text is 23 bytes long, the size that jsonCache records for
    // b.js.
    project.write("a.js", "import { b } from './b.js';\nfunction a() { b(); }\n");
    project.write("b.js", "export function b() {}\n");
}

// Runs the engine, giving up after a while: a request must never wait on
// the cache path.
EngineRun runBounded(const QStringList& arguments)
{
    // Returns the run as constructed when the engine does not start within 10 seconds or finish
    // within 30. Callers assert an exit code of 0, so they depend on a fresh EngineRun not holding
    // that value.
    QProcess process;
    process.start(QStringLiteral(CORVALT_ENGINE_PATH), arguments);
    EngineRun run;
    if (!process.waitForStarted(10000))
        return run;
    // Gives the engine end of file on its standard input, so that it cannot sit waiting for input
    // and be mistaken for one stuck on the cache path.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        // The second wait lets the killed process be collected before the QProcess object is
        // destroyed.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // QProcess gives no meaningful exit code after a crash, so a crash is turned into -1 and can
    // never pass for success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// Returns the messages in the order of the answer. A wrong severity is recorded as a failure of
// the running test without stopping it, and an answer without the notices key arrives here as an
// empty list and gives an empty result.
QStringList noticeMessages(const QVariantList& notices)
{
    QStringList messages;
    for (const QVariant& notice : notices) {
        const QVariantMap item = notice.toMap();
        EXPECT_EQ(item.value("severity"), "warning");
        messages.append(item.value("message").toString());
    }
    return messages;
}

// What was at a path: its type and, for a link, its target, for a file, its
// content.
QString describe(const QString& path)
{
    // The type is settled with lstat before anything is opened: lstat looks at a link itself
    // rather than its target, and opening a pipe for reading would block until a writer came.
    // Content is compared for regular files only; a folder is just "folder", whatever it holds.
    struct stat status;
    // Any failure counts as absent, including a path whose parent is a file, so "absent" before
    // and after proves that nothing was created there.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("absent");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(path);
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("pipe");
    if (S_ISCHR(status.st_mode))
        return QStringLiteral("device %1,%2").arg(major(status.st_rdev)).arg(minor(status.st_rdev));
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("folder");
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QStringLiteral("file ") + file.readAll().toHex()
                                          : QStringLiteral("unreadable");
}

// What one case prepared and what the test should find. The cases fill it by position, in the
// order cache, kept, notice, skip, cleanup, so a new or moved field means going through every
// entry of kPlaces; an empty pair of braces means the case has no use for that field.
struct Place {
    // The cache path to give the engine.
    QString cache;
    // The paths whose entries must come out as they went in.
    QStringList kept;
    // The notice every answer must carry.
    QString notice;
    // Set when the case cannot be made here.
    QString skip;
    // Undoes what the case changed, so that its folders can be removed.
    std::function<void()> cleanup;
};

// One entry of kPlaces. The table is built when the program starts, while make runs inside the
// test, where both folders exist and outlive the Place it returns.
struct PlaceCase {
    const char* label;
    std::function<Place(const TempDir& project, const TempDir& outside)> make;
};

// For example, the path /t/index.cache and the reason "is a folder" give "The index cache was not
// used: /t/index.cache is a folder." Passing both values in one arg call keeps a percent sign and
// digit in the path from being taken for a place marker.
QString notUsed(const QString& path, const QString& reason)
{
    return QStringLiteral("The index cache was not used: %1 %2.").arg(path, reason);
}

// Used where the path would be acceptable but the write cannot succeed. The reason carries its own
// path, since the one at fault may be the parent folder rather than the cache file.
QString notSaved(const QString& reason)
{
    return QStringLiteral("The index cache could not be saved: %1.").arg(reason);
}

// A cache of this project at `cache`, written by a build of its own.
void buildCache(const TempDir& project, const QString& cache)
{
    const EngineRun run =
        runBounded({QStringLiteral("--root"), project.path(), QStringLiteral("--build-index"),
                    QStringLiteral("--cache"), cache});
    // ASSERT leaves only this function, not the test that called it. A failed build is recorded
    // and the caller goes on, so callers that read the file must cope with its absence.
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_TRUE(QFileInfo(cache).isFile());
}

// The entries fall into three groups: something at the path that is not a cache, a path that lies
// inside the project, and a place that cannot be written. The first two expect the notUsed text
// and the last the notSaved text.
const PlaceCase kPlaces[] = {
    {"link to a file",
     [](const TempDir&, const TempDir& outside) {
         // Both the link and its target are kept: writing through the link would change the
         // target's content, and renaming a new file over the path would replace the link.
         const QString target = outside.write("precious.txt", "keep me\n");
         const QString link = outside.filePath("index.cache");
         QFile::link(target, link);
         return Place{link, {link, target}, notUsed(link, "is a symbolic link"), {}, {}};
     }},
    {"link to a missing file",
     [](const TempDir&, const TempDir& outside) {
         // The target does not exist and must stay "absent": opening the link for writing would
         // create it, although the link itself would look unchanged.
         const QString link = outside.filePath("index.cache");
         QFile::link(outside.filePath("elsewhere.cache"), link);
         return Place{link,
                      {link, outside.filePath("elsewhere.cache")},
                      notUsed(link, "is a symbolic link"),
                      {},
                      {}};
     }},
    {"named pipe",
     [](const TempDir&, const TempDir& outside) {
         // Opening a pipe that has no process at its other end blocks, so this is the case where
         // the time limit in runBounded matters.
         const QString pipe = outside.filePath("index.cache");
         ::mkfifo(QFile::encodeName(pipe).constData(), 0644);
         return Place{pipe, {pipe}, notUsed(pipe, "is a named pipe"), {}, {}};
     }},
    {"device",
     [](const TempDir&, const TempDir& outside) {
         // When the device cannot be made, only the skip text is filled in and the test ends
         // before it looks at the notice.
         const QString device = outside.filePath("index.cache");
         // The null device's numbers; making one needs the right to.
         if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
             return Place{device, {}, {}, QStringLiteral("no right to make a device here"), {}};
         // Described as "device 1,3", so an ordinary file put in its place would show up as a
         // difference.
         return Place{device, {device}, notUsed(device, "is a device"), {}, {}};
     }},
    {"folder",
     [](const TempDir&, const TempDir& outside) {
         // An empty folder could be removed and replaced by a file without any error, hence the
         // check that it is still a folder.
         const QString folder = outside.filePath("index.cache");
         QDir().mkpath(folder);
         return Place{folder, {folder}, notUsed(folder, "is a folder"), {}, {}};
     }},
    {"file of another program",
     [](const TempDir&, const TempDir& outside) {
         const QString file = outside.write("index.cache", "name,value\nsize,3\n");
         return Place{file, {file}, notUsed(file, "is not an index cache of this engine"), {}, {}};
     }},
    {"notes that end in the marker",
     [](const TempDir&, const TempDir& outside) {
         // These 13 bytes end in the marker but are too short to hold a footer of 24 bytes, so the
         // marker alone must not be enough to claim the file.
         const QString file = outside.write("n.txt", "my notes\nCVIX");
         return Place{file, {file}, notUsed(file, "is not an index cache of this engine"), {}, {}};
     }},
    {"notes that begin and end with the marker",
     [](const TempDir&, const TempDir& outside) {
         // At 36 bytes this is long enough for a 24-byte footer and has the marker at both ends,
         // but what stands where the footer would be is plain text.
         const QString file = outside.write("n.txt", "CVIX my notes, 24 bytes or more\nCVIX");
         return Place{file, {file}, notUsed(file, "is not an index cache of this engine"), {}, {}};
     }},
    {"cache-like file whose footer lies about its length",
     [](const TempDir& project, const TempDir& outside) {
         // A real cache's last 24 bytes after other text: the footer's
         // recorded length is not this file's.
         TempDir scratch;
         const QString real = scratch.filePath("index.cache");
         buildCache(project, real);
         QFile cache(real);
         const QByteArray tail =
             cache.open(QIODevice::ReadOnly) ? cache.readAll().right(24) : QByteArray();
         // Nine bytes of notes and 24 bytes of a real footer make a file of 33 bytes, while the
         // footer still records the length of the cache it was cut from.
         const QString file = outside.write("n.txt", "my notes\n" + tail);
         return Place{file, {file}, notUsed(file, "is not an index cache of this engine"), {}, {}};
     }},
    {"JSON of another program",
     [](const TempDir&, const TempDir& outside) {
         // It shares the "files" and "version" keys and the version number with the text jsonCache
         // makes, which the engine does replace, but it has no "root" or "helper" and its file
         // entry is a number instead of an object.
         const QString file =
             outside.write("index.cache", "{\"files\":{\"a\":1},\"name\":\"x\",\"version\":3}");
         return Place{file, {file}, notUsed(file, "is not an index cache of this engine"), {}, {}};
     }},
    {"source file of the project",
     [](const TempDir& project, const TempDir&) {
         // Saving a cache here would overwrite a script the project needs, so its content is
         // compared byte for byte.
         const QString source = project.filePath("b.js");
         return Place{source, {source}, notUsed(source, "lies inside the project"), {}, {}};
     }},
    {"new file in the project",
     [](const TempDir& project, const TempDir&) {
         // What is kept is the folder, which does not exist at the start: it shows that the engine
         // refuses the path before making any parent folders for it.
         const QString cache = project.filePath("build/index.cache");
         return Place{
             cache, {project.filePath("build")}, notUsed(cache, "lies inside the project"), {}, {}};
     }},
    {"project reached through a link",
     [](const TempDir& project, const TempDir& outside) {
         // As text the path lies outside the root, and only resolving the link shows that it leads
         // to the project's b.js. The notice still names the path as it was given.
         const QString link = outside.filePath("alias");
         QFile::link(project.path(), link);
         const QString cache = link + QStringLiteral("/b.js");
         return Place{
             cache, {project.filePath("b.js")}, notUsed(cache, "lies inside the project"), {}, {}};
     }},
    {"folder that is a file",
     [](const TempDir&, const TempDir& outside) {
         // The parent of the cache path is a regular file, so no folder can be made there, and the
         // notice names that parent instead of the cache.
         const QString file = outside.write("notes", "a file, not a folder\n");
         return Place{file + QStringLiteral("/index.cache"),
                      {file},
                      notSaved(file + QStringLiteral(" is not a folder")),
                      {},
                      {}};
     }},
    {"read-only cache file",
     [](const TempDir& project, const TempDir& outside) {
         // The order matters: the cache must be built while it can still be written, and b.js
         // changed only afterwards, so that the stored index is out of date and there is something
         // to save. The old bytes must survive the failed save.
         const QString cache = outside.filePath("index.cache");
         buildCache(project, cache);
         QFile::setPermissions(cache, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         // A changed file makes the build write.
         project.write("b.js", "export function b() { return 1; }\n");
         return Place{cache, {cache}, notSaved(cache + QStringLiteral(" is read-only")), {}, {}};
     }},
    {"read-only folder",
     [](const TempDir&, const TempDir& outside) {
         // Without the write permission no entry can be created in the folder, while reading and
         // entering it still work, so the test can list it afterwards. The cleanup function holds
         // its own copy of the path because it runs after make has returned.
         const QString folder = outside.filePath("locked");
         QDir().mkpath(folder);
         QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
         return Place{folder + QStringLiteral("/index.cache"),
                      {folder + QStringLiteral("/index.cache")},
                      notSaved(QStringLiteral("the folder %1 is read-only").arg(folder)),
                      {},
                      [folder] {
                          QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner
                                                            | QFile::ExeOwner);
                      }};
     }},
};

// GoogleTest finds this by the argument's type and prints the label in failure messages; without
// it the parameter would appear as raw bytes.
void PrintTo(const PlaceCase& place, std::ostream* out)
{
    *out << place.label;
}

// Adds nothing to the fixture; it exists to give the test its PlaceCase parameter.
class CachePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

// Records the kept paths, sends the four kinds of request twice over, then compares the paths
// again. Each kind is checked separately because each builds its own answer and must carry the
// notice itself.
TEST_P(CachePlaceTest, AnswersFreshSaysWhyAndLeavesThePathAlone)
{
    TempDir project;
    TempDir outside;
    writeProject(project);
    const Place place = GetParam().make(project, outside);
    if (!place.skip.isEmpty())
        GTEST_SKIP() << place.skip.toStdString();
    // The record has to be taken after make has set the case up and before the first request, or a
    // change made by the engine would count as the starting state.
    QMap<QString, QString> before;
    for (const QString& path : place.kept)
        before.insert(path, describe(path));

    const QStringList common{QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                             place.cache};
    // Twice each: nothing the first request did may change the second.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const EngineRun built = runBounded(common + QStringList{QStringLiteral("--build-index")});
        ASSERT_EQ(built.exitCode, 0) << "no answer in time";
        ASSERT_EQ(built.lines().size(), 1);
        const QVariantMap stats = built.json();
        EXPECT_EQ(stats.value("files").toInt(), 2);
        EXPECT_EQ(stats.value("crossFileEdges").toInt(), 1);
        // A cache path in the answer would tell the caller that a cache is in use there.
        EXPECT_FALSE(stats.contains("cachePath"));
        EXPECT_EQ(noticeMessages(stats.value("notices").toList()), QStringList{place.notice});

        const EngineRun file =
            runBounded(common + QStringList{QStringLiteral("--path"), project.filePath("a.js")});
        ASSERT_EQ(file.exitCode, 0) << "no answer in time";
        const QVariantMap analysis = file.json();
        // An analysis of one file carries its notices under "analysisNotices", whereas the other
        // three requests use "notices".
        EXPECT_EQ(noticeMessages(analysis.value("analysisNotices").toList()),
                  QStringList{place.notice});
        // An unusable cache costs time but no results, so it must not mark the analysis as
        // partial.
        EXPECT_FALSE(analysis.value("analysisPartial").toBool());
        // A call that carries the path of b.js can only come from resolving the import, so this
        // shows that the whole project was indexed and not just a.js read.
        bool callsB = false;
        for (const QVariant& symbol : analysis.value("symbols").toList()) {
            for (const QVariant& call : symbol.toMap().value("calls").toList())
                callsB = callsB || call.toMap().value("path") == project.filePath("b.js");
        }
        EXPECT_TRUE(callsB);

        const EngineRun search =
            runBounded(common + QStringList{QStringLiteral("--search"), QStringLiteral("b")});
        ASSERT_EQ(search.exitCode, 0) << "no answer in time";
        const QVariantMap found = search.json();
        EXPECT_FALSE(found.value("results").toList().isEmpty());
        EXPECT_EQ(noticeMessages(found.value("notices").toList()), QStringList{place.notice});

        const EngineRun contents =
            runBounded(common + QStringList{QStringLiteral("--index-contents")});
        ASSERT_EQ(contents.exitCode, 0) << "no answer in time";
        const QVariantMap listed = contents.json();
        EXPECT_EQ(listed.value("files").toList().size(), 2);
        EXPECT_EQ(noticeMessages(listed.value("notices").toList()), QStringList{place.notice});
    }

    for (const QString& path : place.kept)
        EXPECT_EQ(describe(path), before.value(path)) << path.toStdString();
    // Nothing else appeared beside the cache path, such as a temporary file.
    const QString folder = QFileInfo(place.cache).absolutePath();
    // Some cases have no folder to list: the parent is a file in one and was never created in
    // another.
    if (QFileInfo(folder).isDir()) {
        // The System flag adds pipes, devices and broken links to the listing, and Hidden adds
        // names that begin with a dot, so a temporary file is found under such a name too.
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System
                                                          | QDir::Hidden | QDir::NoDotAndDotDot))
            EXPECT_FALSE(name.endsWith(QLatin1String(".tmp"))) << name.toStdString();
    }
    if (place.cleanup)
        place.cleanup();
}

INSTANTIATE_TEST_SUITE_P(Places, CachePlaceTest, ::testing::ValuesIn(kPlaces),
                         NamedBy<&PlaceCase::label>());

// The usual places still work and say nothing: a new file, a cache of this
// engine, an empty file made ready for it, and a folder reached through a link.
TEST(CachePlace, UsualPlacesAreUsedWithoutNotice)
{
    TempDir project;
    TempDir outside;
    writeProject(project);
    // A link among the parent folders is accepted; only a link as the last part of the path is
    // refused, as kPlaces checks.
    QDir().mkpath(outside.filePath("real"));
    QFile::link(outside.filePath("real"), outside.filePath("linked"));
    const QString fresh = outside.filePath("linked/index.cache");
    QFile empty(outside.filePath("empty.cache"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    for (const QString& cache : {fresh, empty.fileName()}) {
        SCOPED_TRACE(cache.toStdString());
        // The first build finds nothing to reuse and the second reuses both scripts. The value is
        // compared as text because a missing key would read as 0 when taken as a number and pass
        // the first round unnoticed.
        for (const char* expectedReuse : {"0", "2"}) {
            const EngineRun run =
                runBounded({QStringLiteral("--root"), project.path(),
                            QStringLiteral("--build-index"), QStringLiteral("--cache"), cache});
            ASSERT_EQ(run.exitCode, 0);
            const QVariantMap stats = run.json();
            // The path is reported as given, with the linked folder's name in it and not the real
            // one.
            EXPECT_EQ(stats.value("cachePath"), cache);
            EXPECT_FALSE(stats.contains("notices"));
            EXPECT_EQ(stats.value("reusedFromCache").toString(), expectedReuse);
        }
        EXPECT_TRUE(QFileInfo(cache).isFile());
        EXPECT_FALSE(QFileInfo(cache).isSymLink());
    }
    // Saving must go through the linked folder and leave the link standing, not put a real folder
    // in its place.
    EXPECT_TRUE(QFileInfo(outside.filePath("linked")).isSymLink());
}

} // namespace

// A home folder opened whole holds the user's cache folder: the default cache
// there is the engine's own and is kept.
TEST(CachePlace, TheDefaultCacheInsideTheProjectIsKept)
{
    // The same folder serves as project and as home, so the default cache falls inside the root. A
    // path given with --cache would be refused there; this one is used, reported and reused on the
    // second build.
    TempDir home;
    writeProject(home);
    const QStringList environment{QStringLiteral("XDG_CACHE_HOME=") + home.filePath(".cache")};
    for (const char* expectedReuse : {"0", "2"}) {
        const EngineRun run =
            runEngine({QStringLiteral("--root"), home.path(), QStringLiteral("--build-index")},
                      QByteArray(), QString(), environment);
        ASSERT_EQ(run.exitCode, 0);
        const QVariantMap stats = run.json();
        EXPECT_TRUE(stats.value("cachePath").toString().startsWith(home.filePath(".cache/")));
        EXPECT_FALSE(stats.contains("notices"));
        EXPECT_EQ(stats.value("reusedFromCache").toString(), expectedReuse);
    }
}

namespace {

// What an earlier engine left where the cache goes: the JSON cache of version
// 3, a binary cache whose first bytes were damaged, or (only in the engine's
// own folder) a file of any other content.
struct EarlierCache {
    const char* label;
    // Whether the case puts the file at the default place rather than at a
    // path given with --cache.
    bool atDefaultPlace;
    // Takes the project because the content has to name its root or be built from its files.
    std::function<QByteArray(const TempDir& project)> content;
};

void PrintTo(const EarlierCache& earlier, std::ostream* out)
{
    *out << earlier.label;
}

QByteArray jsonCache(const TempDir& project)
{
    // The text has the project's real root and a b.js entry of the right size, so it fits this
    // project. The builds that follow must still report no reuse at first, which shows that its
    // entries are not taken over.
    const QByteArray root = project.path().toUtf8();
    return "{\"files\":{\"" + root
           + "/b.js\":{\"defs\":[],\"language\":\"script\",\"modified\":1,"
             "\"path\":\""
           + root
           + "/b.js\",\"size\":23}},\"helper\":\"123456:1700000000000\","
             "\"root\":\""
           + root + "\",\"version\":3}";
}

// A cache this engine wrote for the project, with its first bytes damaged.
QByteArray damagedStart(const TempDir& project)
{
    // The cache is built in a folder of its own, so the place under test holds only what the test
    // puts there. If the build failed, the file cannot be opened and the empty result is caught by
    // the test's check on the content.
    TempDir scratch;
    const QString cache = scratch.filePath("index.cache");
    buildCache(project, cache);
    QFile file(cache);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    // Four bytes replace four, so the length is unchanged and the end of the file is intact; only
    // the opening marker is lost.
    bytes.replace(0, 4, "JUNK");
    return bytes;
}

// A cache this engine wrote for the project, with its last bytes damaged.
QByteArray damagedEnd(const TempDir& project)
{
    TempDir scratch;
    const QString cache = scratch.filePath("index.cache");
    buildCache(project, cache);
    QFile file(cache);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    // The opposite of damagedStart: the marker at the start stays and the last four bytes are
    // lost, with the length again unchanged.
    bytes.replace(bytes.size() - 4, 4, "JUNK");
    return bytes;
}

// The last entry has the same text that kPlaces expects to be left alone when given with --cache.
// In the engine's own folder there is no other owner to protect, so there it is replaced.
const EarlierCache kEarlierCaches[] = {
    {"JSON cache given with --cache", false, jsonCache},
    {"damaged start given with --cache", false, damagedStart},
    {"damaged end given with --cache", false, damagedEnd},
    {"JSON cache at the default place", true, jsonCache},
    {"damaged start at the default place", true, damagedStart},
    {"other file at the default place", true,
     [](const TempDir&) { return QByteArray("name,value\nsize,3\n"); }},
};

class EarlierCacheTest : public ::testing::TestWithParam<EarlierCache> {};

// Puts the earlier content in place, then builds twice: the first build must replace it without a
// notice or any reuse, and the second must read back what the first wrote.
TEST_P(EarlierCacheTest, IsReplacedByACacheOfThisEngine)
{
    TempDir project;
    TempDir outside;
    writeProject(project);
    const EarlierCache& earlier = GetParam();
    const QStringList environment{QStringLiteral("XDG_CACHE_HOME=") + outside.filePath("user")};
    // Works out the default file name as the engine does: the first 16 hexadecimal digits of the
    // SHA-1 of the root's path. If the two ever differ, the content lands where the engine does
    // not look, and the check on the cache path fails.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(project.path().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16));
    const QString cache =
        earlier.atDefaultPlace
            ? outside.filePath(QStringLiteral("user/corvalt/index/%1.cache").arg(digest))
            : outside.filePath("index.cache");
    const QByteArray content = earlier.content(project);
    ASSERT_FALSE(content.isEmpty());
    // The folder's write function takes a path relative to itself, so the absolute cache path is
    // converted first.
    outside.write(QDir(outside.path()).relativeFilePath(cache), content);

    QStringList arguments{QStringLiteral("--root"), project.path(),
                          QStringLiteral("--build-index")};
    if (!earlier.atDefaultPlace)
        arguments << QStringLiteral("--cache") << cache;
    for (const char* expectedReuse : {"0", "2"}) {
        const EngineRun run = runEngine(arguments, QByteArray(), QString(), environment);
        ASSERT_EQ(run.exitCode, 0);
        const QVariantMap stats = run.json();
        EXPECT_EQ(stats.value("cachePath"), cache);
        EXPECT_FALSE(stats.contains("notices")) << run.out.toStdString();
        EXPECT_EQ(stats.value("files").toInt(), 2);
        EXPECT_EQ(stats.value("reusedFromCache").toString(), expectedReuse);
    }
    QFile written(cache);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A last look at the disk: the marker shows that the file is now in the binary form, whatever
    // was there before.
    EXPECT_EQ(written.read(4), QByteArray("CVIX"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EarlierCacheTest, ::testing::ValuesIn(kEarlierCaches),
                         NamedBy<&EarlierCache::label>());

// The default cache was once named ".json"; that file is the engine's and goes
// once the cache under its present name is in use.
TEST(CachePlace, TheEarlierDefaultNameIsRemoved)
{
    TempDir project;
    TempDir user;
    writeProject(project);
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(project.path().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16));
    // Places the earlier file under the same digest as the present cache, so the two names differ
    // only in their ending.
    const QString earlier =
        user.write(QStringLiteral("corvalt/index/%1.json").arg(digest), jsonCache(project));
    const EngineRun run =
        runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--build-index")},
                  QByteArray(), QString(), {QStringLiteral("XDG_CACHE_HOME=") + user.path()});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json().value("cachePath"),
              user.filePath(QStringLiteral("corvalt/index/%1.cache").arg(digest)));
    // The build has just reported the present name in use, which is the condition for the old file
    // to go.
    EXPECT_FALSE(QFileInfo::exists(earlier));
}

// A root that is missing or a file: every request keeps its answer's form,
// says which path is wrong, and makes no cache, not even the default folder.
struct MissingRoot {
    const char* label;
    // Returns the root to pass to the engine. It may create something there, as the file case
    // does, or only name a path that does not exist.
    std::function<QString(const TempDir& outside)> make;
    const char* reason;
};

void PrintTo(const MissingRoot& root, std::ostream* out)
{
    *out << root.label;
}

const MissingRoot kMissingRoots[] = {
    {"missing folder", [](const TempDir& outside) { return outside.filePath("no/such/folder"); },
     "does not exist"},
    {"file", [](const TempDir& outside) { return outside.write("notes.txt", "a file\n"); },
     "is not a folder"},
};

class MissingRootTest : public ::testing::TestWithParam<MissingRoot> {};

// Sends each kind of request with the default cache place and again with --cache, since either
// could lead the engine to create a file for a project that is not there.
TEST_P(MissingRootTest, AnswersSayWhyAndNoCacheIsMade)
{
    TempDir outside;
    const QString root = GetParam().make(outside);
    const QString notice =
        QStringLiteral("The project root %1 %2.").arg(root, QString::fromUtf8(GetParam().reason));
    const QString given = outside.filePath("given.cache");
    const QStringList environment{QStringLiteral("XDG_CACHE_HOME=") + outside.filePath("user")};
    for (const QStringList& cache :
         {QStringList(), QStringList{QStringLiteral("--cache"), given}}) {
        SCOPED_TRACE(cache.join(' ').toStdString());
        const QStringList common = QStringList{QStringLiteral("--root"), root} + cache;

        const EngineRun built = runEngine(common + QStringList{QStringLiteral("--build-index")},
                                          QByteArray(), QString(), environment);
        ASSERT_EQ(built.exitCode, 0);
        const QVariantMap stats = built.json();
        EXPECT_EQ(stats.value("files").toInt(), 0);
        // The count above would read as 0 even from an empty answer, so a key being present is
        // what shows that the answer kept its form.
        EXPECT_TRUE(stats.contains("definitions"));
        // The root's notice must be the only one: a second one about the cache would point the
        // user to the wrong path.
        EXPECT_EQ(noticeMessages(stats.value("notices").toList()), QStringList{notice});

        const EngineRun search = runEngine(common + QStringList{QStringLiteral("--search"), "b"},
                                           QByteArray(), QString(), environment);
        ASSERT_EQ(search.exitCode, 0);
        const QVariantMap found = search.json();
        EXPECT_EQ(found.value("results").toList(), QVariantList());
        EXPECT_EQ(noticeMessages(found.value("notices").toList()), QStringList{notice});

        const EngineRun contents =
            runEngine(common + QStringList{QStringLiteral("--index-contents")}, QByteArray(),
                      QString(), environment);
        ASSERT_EQ(contents.exitCode, 0);
        const QVariantMap listed = contents.json();
        EXPECT_EQ(listed.value("files").toList(), QVariantList());
        EXPECT_EQ(noticeMessages(listed.value("notices").toList()), QStringList{notice});

        // The script lies outside the missing root but does exist, so it can still be analysed
        // alone, with the notice beside its symbols.
        const QString file = outside.write("elsewhere/a.js", "function a() {}\n");
        const EngineRun analysed = runEngine(common + QStringList{QStringLiteral("--path"), file},
                                             QByteArray(), QString(), environment);
        ASSERT_EQ(analysed.exitCode, 0);
        const QVariantMap analysis = analysed.json();
        EXPECT_EQ(analysis.value("path"), file);
        EXPECT_FALSE(analysis.value("symbols").toList().isEmpty());
        EXPECT_EQ(noticeMessages(analysis.value("analysisNotices").toList()), QStringList{notice});
    }
    EXPECT_FALSE(QFileInfo::exists(given));
    // This folder is where the default cache would go, so its absence shows that not even the
    // parent folders were made.
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("user")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MissingRootTest, ::testing::ValuesIn(kMissingRoots),
                         NamedBy<&MissingRoot::label>());

} // namespace

namespace {

// A cache cut short by another process while a request reads it (the test
// seam CORVALT_TEST_CUT_CACHE_TO truncates the file right after the request
// maps it): the request never dies; it answers from a fresh analysis and says
// that the cache changed, and the next request builds a sound cache again.
struct CutRequest {
    const char* label;
    std::function<QStringList(const TempDir& project)> arguments;
    // The key under which this kind of answer lists its notices; it differs for the analysis of a
    // file.
    const char* noticesKey;
    // Applied to the answer of the cut request and to those after it, so all of them are held to
    // the same results.
    std::function<void(const QVariantMap& answer, const TempDir& project)> check;
};

void PrintTo(const CutRequest& request, std::ostream* out)
{
    *out << request.label;
}

// Enough files that the cache spans many pages, so that a cut leaves whole
// pages of the mapping past the end of the file.
void writeLargerProject(const TempDir& project)
{
    writeProject(project);
    // Adds 80 files of 20 functions each, every one calling b. With a.js and b.js that makes 82
    // files, and 1600 calls into b.js besides the one from a.js, which are the numbers the checks
    // below rely on.
    for (int i = 0; i < 80; ++i) {
        QString text;
        for (int f = 0; f < 20; ++f)
            text += QStringLiteral("export function part%1_%2() { return b(); }\n").arg(i).arg(f);
        project.write(QStringLiteral("part%1.js").arg(i),
                      "import { b } from './b.js';\n" + text.toUtf8());
    }
}

const CutRequest kCutRequests[] = {
    {"search",
     [](const TempDir&) {
         return QStringList{QStringLiteral("--search"), "b"};
     },
     "notices",
     [](const QVariantMap& answer, const TempDir&) {
         EXPECT_FALSE(answer.value("results").toList().isEmpty());
     }},
    {"file",
     [](const TempDir& project) {
         return QStringList{QStringLiteral("--path"), project.filePath("a.js")};
     },
     "analysisNotices",
     [](const QVariantMap& answer, const TempDir& project) {
         bool callsB = false;
         for (const QVariant& symbol : answer.value("symbols").toList()) {
             for (const QVariant& call : symbol.toMap().value("calls").toList())
                 callsB = callsB || call.toMap().value("path") == project.filePath("b.js");
         }
         EXPECT_TRUE(callsB);
     }},
    {"contents", [](const TempDir&) { return QStringList{QStringLiteral("--index-contents")}; },
     "notices",
     [](const QVariantMap& answer, const TempDir&) {
         EXPECT_EQ(answer.value("files").toList().size(), 82);
     }},
    {"build", [](const TempDir&) { return QStringList{QStringLiteral("--build-index")}; },
     "notices",
     [](const QVariantMap& answer, const TempDir&) {
         EXPECT_EQ(answer.value("files").toInt(), 82);
         // The 1600 generated calls and the one in a.js come to 1601, so losing even one of them
         // fails the check.
         EXPECT_GT(answer.value("crossFileEdges").toInt(), 1600);
     }},
};

class CacheCutTest : public ::testing::TestWithParam<CutRequest> {};

// Builds a sound cache, has it cut during a request, and then sends the same request twice without
// the cut. The second cut size relies on those last requests having saved a full cache again.
TEST_P(CacheCutTest, RequestAnswersFreshAndSaysTheCacheChanged)
{
    TempDir project;
    TempDir user;
    writeLargerProject(project);
    const QString cacheHome = QStringLiteral("XDG_CACHE_HOME=") + user.path();
    const QStringList root{QStringLiteral("--root"), project.path()};
    const EngineRun first =
        runEngine(root + QStringList{QStringLiteral("--build-index")}, {}, {}, {cacheHome});
    ASSERT_EQ(first.exitCode, 0);
    const QString cache = first.json().value("cachePath").toString();
    // With pages of 4096 bytes, even the longer cut leaves more than two pages of the mapping past
    // the end of the file. Touching such a page raises a bus error, which is what the request has
    // to survive.
    ASSERT_GT(QFileInfo(cache).size(), 3 * 4096);

    // Cutting to 0 makes every page of the mapping unreadable, while cutting to 4096 keeps the
    // first, so the start can still be read and the trouble comes only further in.
    for (const char* cutTo : {"0", "4096"}) {
        SCOPED_TRACE(cutTo);
        const EngineRun cut =
            runEngine(root + GetParam().arguments(project), {}, {},
                      {cacheHome, QStringLiteral("CORVALT_TEST_CUT_CACHE_TO=") + cutTo});
        ASSERT_EQ(cut.exitCode, 0) << cut.err.toStdString();
        ASSERT_EQ(cut.lines().size(), 1);
        const QVariantMap answer = cut.json();
        GetParam().check(answer, project);
        EXPECT_EQ(noticeMessages(answer.value(QLatin1String(GetParam().noticesKey)).toList()),
                  QStringList{notUsed(cache, "changed while it was read")});

        // The next request finds the cut file, analyses afresh and saves a
        // sound cache, which the one after it reads.
        for (int round = 0; round < 2; ++round) {
            // The variable that causes the cut is left out here, so these requests meet only the
            // damage already on disk.
            const EngineRun next =
                runEngine(root + GetParam().arguments(project), {}, {}, {cacheHome});
            ASSERT_EQ(next.exitCode, 0);
            const QVariantMap again = next.json();
            GetParam().check(again, project);
            // A missing key and an empty list both count as no notice; only a list with something
            // in it fails.
            EXPECT_FALSE(again.contains(QLatin1String(GetParam().noticesKey))
                         && !again.value(QLatin1String(GetParam().noticesKey)).toList().isEmpty())
                << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, CacheCutTest, ::testing::ValuesIn(kCutRequests),
                         NamedBy<&CutRequest::label>());

} // namespace
