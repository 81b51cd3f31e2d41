/*
 * Builds a project in memory for each language case and compares the edges of the finished
 * snapshot with edges resolved one call at a time. namesakeProject fills a Snapshot with
 * definitions, imports and call sites and hands it to finishSnapshot. The test then walks the same
 * files in tableOrder, asks resolveWith about each site and turns both edge lists into text,
 * compared position by position. The thread count has to be settled before the snapshot is made,
 * because the edges are read as that step left them.
 */
#include "index/IndexInternals.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <ostream>
#include <string>

// A build resolves its call sites in runs of files side by side, all reading
// name groups made once; every edge must be the one a resolver made for that
// call alone finds, in the same order.

using namespace ProjectIndex;

namespace {

struct SliceCase {
    const char* label;
    const char* language;
    const char* extension;
    // C family: each source file has a header of declarations it includes.
    bool headers;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SliceCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const SliceCase& c, std::ostream* os)
{
    *os << c.label;
}

// 64 files of 64 sites give 4096 calls. 64 also exceeds each modulus used for names below (6, 9
// and 13), so every Box, step and util name is defined in several files.
constexpr int kFiles = 64;
constexpr int kSitesPerFile = 64;

Definition definition(const QString& path, const QString& language, const QString& kind,
                      const QString& name, const QString& owner, int line, bool declaration)
{
    Definition made;
    made.path = path;
    made.language = language;
    made.kind = kind;
    made.name = name;
    made.owner = owner;
    made.line = line;
    // The key holds neither path nor owner: the open method of every file gets method|open|2.
    // Edges of different files can be told apart only with the path beside it.
    made.key = QStringLiteral("%1|%2|%3").arg(kind, name).arg(line);
    made.declaration = declaration;
    return made;
}

// Namesakes everywhere: each file has a class of one of six names with
// methods shared by all, one of nine, and a free function of one of
// thirteen; its calls reach them bare, through a type, through the caller's
// own type and through a variable, and call names nothing defines.
std::shared_ptr<Snapshot> namesakeProject(const SliceCase& c)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->root = QStringLiteral("/p");
    const QString language = QString::fromLatin1(c.language);
    for (int k = 0; k < kFiles; ++k) {
        // Folder and class share the modulus 6, so files of one folder define the same class.
        // Files 7 and 13 both lie in f1 and define Box1, but add step7 and util7 in one, step4 and
        // util0 in the other.
        const QString stem = QStringLiteral("/p/f%1/m%2").arg(k % 6).arg(k);
        FileFacts facts;
        facts.path = stem + QLatin1Char('.') + QLatin1String(c.extension);
        facts.language = language;
        const QString type = QStringLiteral("Box%1").arg(k % 6);
        const QStringList methods = {QStringLiteral("open"), QStringLiteral("close"),
                                     QStringLiteral("step%1").arg(k % 9)};
        const QString function = QStringLiteral("util%1").arg(k % 13);
        facts.definitions.append(definition(facts.path, language, "class", type, {}, 1, false));
        for (int m = 0; m < methods.size(); ++m)
            facts.definitions.append(
                definition(facts.path, language, "method", methods.at(m), type, 2 + m, false));
        facts.definitions.append(
            definition(facts.path, language, "function", function, {}, 10, false));
        if (c.headers) {
            FileFacts header;
            header.path = stem + QStringLiteral(".h");
            header.language = language;
            header.definitions.append(
                definition(header.path, language, "class", type, {}, 1, false));
            for (int m = 0; m < methods.size(); ++m)
                header.definitions.append(
                    definition(header.path, language, "method", methods.at(m), type, 2 + m, true));
            header.definitions.append(
                definition(header.path, language, "function", function, {}, 10, true));
            // Its own header and those of three others.
            for (const int other : {k, k + 1, k + 7, k + 13}) {
                // The index wraps round, so the last files include early headers: file 60 takes
                // headers 60, 61, 3 and 9. The folder is worked out from the wrapped number, or
                // the target would name no file of the project.
                const int included = other % kFiles;
                facts.imports.append(
                    Import{QStringLiteral("m%1.h").arg(included),
                           QStringLiteral("/p/f%1/m%2.h").arg(included % 6).arg(included),
                           {}});
            }
            snapshot->files.insert(header.path, header);
        }
        // Both references point into facts.definitions, so they are taken after its last append; a
        // later one could move the elements and leave them dangling. Index 1 is the open method,
        // as the class comes first.
        const Definition& method = facts.definitions.at(1);
        const Definition& free = facts.definitions.last();
        for (int j = 0; j < kSitesPerFile; ++j) {
            CallSite site;
            // Odd sites are called from the method and even ones from the free function. As 2 and
            // 5 share no factor, each of the five kinds of call below comes from both.
            const Definition& from = j % 2 ? method : free;
            site.fromKey = from.key;
            site.fromName = from.name;
            site.fromKind = from.kind;
            site.fromLine = from.line;
            site.line = 20 + j;
            switch (j % 5) {
            case 0: site.name = QStringLiteral("util%1").arg((k + j) % 13); break;
            case 1:
                site.name = QStringLiteral("open");
                site.qualifier = QStringLiteral("Box%1").arg((k + j) % 6);
                break;
            case 2:
                // The name often belongs to another class than the caller's. In file 7, site 7
                // asks for step7, which its own Box1 has, while site 17 asks for step8, which that
                // file does not define.
                site.name = QStringLiteral("step%1").arg(j % 9);
                site.qualifier = language == QLatin1String("python") ? QStringLiteral("self")
                                                                     : QStringLiteral("this");
                break;
            // Sites 3, 8 and so on to 63 land here, 13 in each file. That makes 832 of the 4096
            // calls whose name no definition carries.
            case 3: site.name = QStringLiteral("missing%1").arg(j); break;
            default:
                site.name = QStringLiteral("close");
                site.qualifier = QStringLiteral("box");
                break;
            }
            facts.callSites.append(site);
        }
        snapshot->files.insert(facts.path, facts);
    }
    QElapsedTimer timer;
    timer.start();
    detail::finishSnapshot(*snapshot, detail::BuildFigures(), timer);
    return snapshot;
}

// Two edges give the same text only if caller, line, target, evidence and confidence all agree, so
// a right target found on other grounds still counts as a difference.
QString described(const Edge& edge)
{
    return QStringLiteral("%1 %2 line %3 -> %4 (%5, %6)")
        .arg(edge.fromPath, edge.fromKey)
        .arg(edge.line)
        .arg(detail::definitionKey(edge.target), edge.evidence, edge.confidence);
}

class CallSlices : public ::testing::TestWithParam<SliceCase> {};

TEST_P(CallSlices, ResolveAsEachCallAlone)
{
    // More than one run of files only with more than one thread.
    if (QThreadPool::globalInstance()->maxThreadCount() < 2)
        QThreadPool::globalInstance()->setMaxThreadCount(2);
    const std::shared_ptr<Snapshot> snapshot = namesakeProject(GetParam());
    QStringList expected;
    int sites = 0;
    // The loops fix the order of the expected edges: files as tableOrder gives them, then sites as
    // they were appended. Headers are visited too but add no sites.
    for (const QString& path : detail::tableOrder(*snapshot)) {
        const FileFacts& file = snapshot->files.constFind(path).value();
        for (const CallSite& site : file.callSites) {
            ++sites;
            Edge edge;
            if (detail::resolveWith(*snapshot, file, site, &edge))
                expected.append(described(edge));
        }
    }
    QStringList built;
    for (const Edge& edge : snapshot->edges)
        built.append(described(edge));
    // These three checks keep the comparison from passing on a hollow project: all 4096 sites were
    // visited, more than 64 of them resolved, and at least one did not.
    EXPECT_EQ(sites, kFiles * kSitesPerFile);
    EXPECT_GT(expected.size(), kFiles) << "too few edges to tell anything";
    EXPECT_LT(expected.size(), sites) << "every call resolved: the near misses are gone";
    // Sizes must match before the loop, since it indexes expected by positions of built. The loop
    // stops at the first difference, as one shifted edge would make every later one differ as
    // well.
    ASSERT_EQ(built.size(), expected.size());
    for (int i = 0; i < built.size(); ++i)
        ASSERT_EQ(built.at(i).toStdString(), expected.at(i).toStdString()) << "edge " << i;
}

INSTANTIATE_TEST_SUITE_P(
    ManyNamesakes, CallSlices,
    ::testing::Values(
        SliceCase{"cpp", "cpp", "cpp", true}, SliceCase{"c", "c", "c", true},
        SliceCase{"objc", "objc", "m", true}, SliceCase{"csharp", "csharp", "cs", false},
        SliceCase{"vbnet", "vbnet", "vb", false}, SliceCase{"java", "java", "java", false},
        SliceCase{"kotlin", "kotlin", "kt", false}, SliceCase{"swift", "swift", "swift", false},
        SliceCase{"go", "go", "go", false}, SliceCase{"rust", "rust", "rs", false},
        SliceCase{"python", "python", "py", false}, SliceCase{"ruby", "ruby", "rb", false},
        SliceCase{"php", "php", "php", false}, SliceCase{"ts", "ts", "ts", false},
        SliceCase{"js", "js", "js", false}),
    NamedBy<&SliceCase::label>());

} // namespace
