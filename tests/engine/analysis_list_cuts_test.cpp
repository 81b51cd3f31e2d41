/*
 * Generates inputs that sit exactly at a limit and others that go past it, then checks the list
 * sizes, the notices or both. Single-file limits go through dumpFileJson on a file in a temporary
 * folder; limits that span files build an index with runEngine first and query it afterwards, and
 * the project file limit is tested by calling the index code directly. Most checks compare the
 * presence of a notice with a condition such as count > 200, so one line demands the notice past
 * the limit and forbids it at the limit. Routes and stylesheet users are the opposite case: they
 * must come back complete.
 */
#include "index/IndexInternals.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

// A list that stops at a fixed count says so in a notice; lists whose size
// follows the file (routes, the pages beside a stylesheet) are not cut.

namespace {

// Calls the generator with 0 to count - 1 and joins the results with nothing between them, so each
// generator has to supply its own line end. A count of 0 gives an empty text.
QByteArray repeated(int count, const std::function<QString(int)>& line)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += line(i);
    return text.toUtf8();
}

// Routes: one per declaration, however many the file holds.
struct RouteCase {
    const char* label;
    const char* fileName;
    // Takes the number of routes and returns a complete source file, including the header and
    // closing brace that the language needs around them.
    std::function<QByteArray(int)> text;
};

// The table is a local static built at the first call, so it is ready whenever gtest asks for its
// size, and references into it stay valid until the program ends.
const std::vector<RouteCase>& routeCases()
{
    static const std::vector<RouteCase> cases = {
        {"php laravel", "web.php",
         [](int n) {
             return "<?php\n" + repeated(n, [](int i) {
                        return QStringLiteral("Route::get('/page%1', [PageController::class, "
                                              "'show%1']);\n")
                            .arg(i);
                    });
         }},
        {"java spring", "PagesController.java",
         [](int n) {
             return "@RestController\npublic class PagesController {\n"
                    + repeated(n,
                               [](int i) {
                                   // One arg call replaces every "%1", so the path and the method
                                   // name get the same number: i = 7 gives "/page7" and page7().
                                   // That keeps all routes and methods of the file distinct.
                                   return QStringLiteral("    @GetMapping(\"/page%1\")\n    "
                                                         "public String page%1() { return \"\"; "
                                                         "}\n")
                                       .arg(i);
                               })
                    + "}\n";
         }},
        {"go net http", "routes.go",
         [](int n) {
             return "package main\n\nimport \"net/http\"\n\nfunc register(mux *http.ServeMux) {\n"
                    + repeated(
                        n,
                        [](int i) {
                            return QStringLiteral("\tmux.HandleFunc(\"/page%1\", page%1)\n").arg(i);
                        })
                    + "}\n";
         }},
    };
    return cases;
}

// The parameter is an index into routeCases(), not the case itself, so the test body and the name
// generator both look the case up.
class RouteCountTest : public ::testing::TestWithParam<size_t> {};

TEST_P(RouteCountTest, EveryRouteOfTheFileIsListed)
{
    const RouteCase& c = routeCases().at(GetParam());
    TempDir dir;
    // 230 is past 200, the count at which HTTP calls and call sites stop, so a cut of that kind
    // applied to routes would show here.
    for (const int count : {230, 200}) {
        // The count is the folder name, which gives each round its own path while the file name
        // stays the one the case asks for.
        const QVariantMap analysis = dumpFileJson(
            dir.write(QStringLiteral("%1/%2").arg(count).arg(c.fileName), c.text(count)));
        EXPECT_EQ(analysis.value("routes").toList().size(), count) << count;
    }
}

// Range excludes its upper bound, so the indexes run from 0 to size - 1 and a case added to the
// table is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Frameworks, RouteCountTest,
                         ::testing::Range<size_t>(0, routeCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // gtest accepts only letters, digits and underscores in a test name,
                             // and labels such as "php laravel" contain a space, so the label is
                             // passed through caseName.
                             return caseName(routeCases().at(info.param).label);
                         });

// The pages beside a stylesheet that link it are all listed: 70 small pages
// give 70 users, without a notice.
TEST(StylesheetUsers, EveryPageThatLinksTheSheetIsListed)
{
    TempDir dir;
    const QString sheet = dir.write("site/style.css", ".card { color: red; }\n");
    // The number is padded to two digits, giving page00.html to page69.html, so the 70 names are
    // distinct and of equal length.
    for (int i = 0; i < 70; ++i)
        dir.write(QStringLiteral("site/page%1.html").arg(i, 2, 10, QLatin1Char('0')),
                  "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head>"
                  "<body><div class=\"card\">x</div></body></html>\n");
    const QVariantMap analysis = dumpFileJson(sheet);
    int pages = 0;
    // Only links whose source is an HTML page are counted, so a quick link of another origin
    // cannot make up for a missing page.
    for (const QVariant& link : analysis.value("quickLinks").toList()) {
        if (link.toMap().value("sourcePath").toString().endsWith(QLatin1String(".html")))
            ++pages;
    }
    EXPECT_EQ(pages, 70);
    EXPECT_TRUE(noticesOf(analysis).isEmpty()) << noticesOf(analysis).join('\n').toStdString();
}

// HTTP calls stop at 200 a file, and say so; 200 exactly need no notice.
TEST(HttpCallCut, MoreThanTheLimitIsTold)
{
    TempDir dir;
    // One above the limit and the limit itself: the smallest pair that shows on which side of the
    // comparison 200 falls.
    for (const int count : {201, 200}) {
        const QVariantMap analysis = dumpFileJson(
            dir.write(QStringLiteral("%1/client.js").arg(count), repeated(count, [](int i) {
                          return QStringLiteral("fetch('/api/item%1');\n").arg(i);
                      })));
        // Both rounds expect 200 entries, the first because one of 201 is dropped, the second
        // because all fit. The size alone cannot tell them apart, which is why the notice is
        // checked as well.
        EXPECT_EQ(analysis.value("httpCalls").toList().size(), 200) << count;
        EXPECT_EQ(anyContains(noticesOf(analysis), QStringLiteral("first 200 HTTP calls")),
                  count > 200)
            << count;
    }
}

// A function's call sites stop at 200, and the answer says so.
struct SiteCase {
    const char* label;
    const char* fileName;
    // Returns one function named busy whose body makes the given number of calls, each to a
    // different name, so the count holds even if equal names were merged.
    std::function<QByteArray(int)> text;
};

// Built at the first call and kept until the program ends, like the route table, so the index
// range and the tests read the same vector.
const std::vector<SiteCase>& siteCases()
{
    static const std::vector<SiteCase> cases = {
        {"javascript", "calls.js",
         [](int n) {
             return "function busy() {\n"
                    + repeated(n, [](int i) { return QStringLiteral("  step%1();\n").arg(i); })
                    + "}\n";
         }},
        {"kotlin", "Calls.kt",
         [](int n) {
             return "fun busy() {\n"
                    + repeated(n, [](int i) { return QStringLiteral("    step%1()\n").arg(i); })
                    + "}\n";
         }},
        {"ruby", "calls.rb",
         [](int n) {
             return "def busy\n"
                    + repeated(n, [](int i) { return QStringLiteral("  step%1()\n").arg(i); })
                    + "end\n";
         }},
    };
    return cases;
}

class CallSiteCutTest : public ::testing::TestWithParam<size_t> {};

TEST_P(CallSiteCutTest, MoreThanTheLimitIsTold)
{
    const SiteCase& c = siteCases().at(GetParam());
    TempDir dir;
    // 250 calls must bring the notice and 200 must not. Only the notice is checked here, not the
    // length of the list.
    for (const int count : {250, 200}) {
        const QVariantMap analysis = dumpFileJson(
            dir.write(QStringLiteral("%1/%2").arg(count).arg(c.fileName), c.text(count)));
        EXPECT_EQ(anyContains(noticesOf(analysis), QStringLiteral("call sites of each function")),
                  count > 200)
            << count << ": " << noticesOf(analysis).join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, CallSiteCutTest,
                         ::testing::Range<size_t>(0, siteCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return caseName(siteCases().at(info.param).label);
                         });

// A JSON object lists 80 keys, and says when it holds more.
TEST(JsonKeyCut, MoreThanTheLimitIsTold)
{
    TempDir dir;
    for (const int count : {81, 80}) {
        QStringList keys;
        // Both markers are filled by the same arg call, so i = 7 gives "key7": 7 and no key occurs
        // twice in the object.
        for (int i = 0; i < count; ++i)
            keys << QStringLiteral("\"key%1\": %1").arg(i);
        // The comma is put between the keys by join and not written by the loop, so none follows
        // the last key, which JSON would not allow.
        const QVariantMap analysis =
            dumpFileJson(dir.write(QStringLiteral("%1/data.json").arg(count),
                                   ("{\n" + keys.join(QStringLiteral(",\n")) + "\n}\n").toUtf8()));
        EXPECT_EQ(anyContains(noticesOf(analysis), QStringLiteral("keys of each object")),
                  count > 80)
            << count;
    }
}

// A PHP file lists 120 dependencies, whether its names stand on use lines of
// their own or in one group use, and says when it holds more; 120 exactly
// need no notice. A repeated name is no new dependency.
struct PhpUseCase {
    const char* label;
    std::function<QByteArray(int)> text;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of PhpUseCase.
// It puts the label in failure messages instead of a dump of the object's bytes.
void PrintTo(const PhpUseCase& c, std::ostream* out)
{
    *out << c.label;
}

const PhpUseCase kPhpUseCases[] = {
    {"use lines",
     [](int n) {
         return "<?php\n" + repeated(n, [](int i) {
                    return QStringLiteral("use App\\Models\\N%1;\n").arg(i);
                });
     }},
    {"group use",
     [](int n) {
         QStringList names;
         for (int i = 0; i < n; ++i)
             names << QStringLiteral("N%1").arg(i);
         // All names stand in one statement, so a limit that counted use lines instead of names
         // would see a single one here.
         return "<?php\nuse App\\Models\\{" + names.join(QStringLiteral(", ")).toUtf8() + "};\n";
     }},
    {"repeated use lines",
     [](int n) {
         // Every round adds a new name and N0 again. With n = 120 that makes 240 use lines but
         // only the 120 names N0 to N119, so counting the repeats would bring a notice where none
         // is expected.
         return "<?php\n" + repeated(n, [](int i) {
                    return QStringLiteral("use App\\Models\\N%1;\nuse App\\Models\\N0;\n").arg(i);
                });
     }},
};

class PhpDependencyCutTest : public ::testing::TestWithParam<PhpUseCase> {};

TEST_P(PhpDependencyCutTest, MoreThanTheLimitIsTold)
{
    TempDir dir;
    for (const int count : {147, 120}) {
        const QVariantMap analysis = dumpFileJson(
            dir.write(QStringLiteral("%1/Controller.php").arg(count), GetParam().text(count)));
        // The expected size is 120 in both rounds: 147 distinct names are cut down to it and 120
        // just reach it.
        EXPECT_EQ(analysis.value("dependencies").toList().size(), 120) << count;
        EXPECT_EQ(anyContains(noticesOf(analysis), QStringLiteral("first 120 dependencies")),
                  count > 120)
            << count << ": " << noticesOf(analysis).join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PhpDependencyCutTest, ::testing::ValuesIn(kPhpUseCases),
                         NamedBy<&PhpUseCase::label>());

// A stylesheet rule resolves 256 selectors under its scopes, and says when it
// has more, as a rule of its own or nested in a rule of many selectors, in
// both dialects; 256 exactly need no notice.
struct SelectorCase {
    const char* label;
    const char* fileName;
    const char* form; // %1: the selector list
};

void PrintTo(const SelectorCase& c, std::ostream* out)
{
    *out << c.label;
}

// The nested forms hold a single inner selector, so 256 outer selectors resolve to 256
// combinations and the same limit applies as in the plain forms.
const SelectorCase kSelectorCases[] = {
    {"scss rule", "list.scss", "%1 { color: red; }\n"},
    {"scss nested", "nested.scss", "%1 {\n  .inner { color: red; }\n}\n"},
    {"less rule", "list.less", "%1 { color: red; }\n"},
    {"less nested", "nested.less", "%1 {\n  .inner { color: red; }\n}\n"},
};

class SelectorCutTest : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(SelectorCutTest, MoreThanTheLimitIsTold)
{
    TempDir dir;
    for (const int count : {300, 256}) {
        QStringList selectors;
        // Gives .item0 to .item299 in the first round and .item0 to .item255 in the second, all
        // distinct; joined with commas they form the selector list of one rule.
        for (int i = 0; i < count; ++i)
            selectors << QStringLiteral(".item%1").arg(i);
        // The list takes the place of "%1" in the form, so a form without that marker would
        // produce a stylesheet that lacks the selectors.
        const QVariantMap analysis = dumpFileJson(
            dir.write(QStringLiteral("%1/%2").arg(count).arg(QLatin1String(GetParam().fileName)),
                      QString::fromLatin1(GetParam().form)
                          .arg(selectors.join(QStringLiteral(", ")))
                          .toUtf8()));
        EXPECT_EQ(anyContains(noticesOf(analysis), QStringLiteral("first 256 selectors")),
                  count > 256)
            << count << ": " << noticesOf(analysis).join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, SelectorCutTest, ::testing::ValuesIn(kSelectorCases),
                         NamedBy<&SelectorCase::label>());

// The file limit of a project reached at the end of a folder: the files of
// the next folder are still told as left out; an empty next folder, or one
// without files to index, is no cut.
TEST(ProjectFileCut, LimitReachedAtAFolderBoundaryIsTold)
{
    // With a limit of 4, folder a fills the quota exactly. Folder b holds nothing to index, so the
    // search has to look on past it and into c/d to learn that last.js is left out.
    TempDir project;
    for (int i = 0; i < 4; ++i)
        project.write(QStringLiteral("a/f%1.js").arg(i), "x\n");
    project.write(QStringLiteral("b/notes.txt"), "x\n");
    project.write(QStringLiteral("c/d/last.js"), "x\n");
    ProjectIndex::detail::CandidateCuts cuts;
    EXPECT_EQ(ProjectIndex::detail::candidatesWithStamps(project.path(), 4, nullptr, &cuts).size(),
              4);
    EXPECT_TRUE(cuts.filesLeftOut);
    // notices is given the same limit as the search. One notice is expected for the whole cut, not
    // one for each folder or file.
    EXPECT_EQ(cuts.notices(4).size(), 1);

    // The same layout with a Markdown file in place of last.js. Four files are again found, but
    // nothing that could be indexed remains, so reaching the limit must not count as a cut.
    TempDir exact;
    for (int i = 0; i < 4; ++i)
        exact.write(QStringLiteral("a/f%1.js").arg(i), "x\n");
    exact.write(QStringLiteral("b/notes.txt"), "x\n");
    exact.write(QStringLiteral("c/d/readme.md"), "x\n");
    ProjectIndex::detail::CandidateCuts none;
    EXPECT_EQ(ProjectIndex::detail::candidatesWithStamps(exact.path(), 4, nullptr, &none).size(),
              4);
    EXPECT_FALSE(none.filesLeftOut);
    EXPECT_TRUE(none.notices(4).isEmpty());
}

} // namespace

namespace {

// Callers from other files stop at 400 a symbol: the symbol counts them all,
// and the answer says the list was cut; 400 exactly need no notice.
TEST(CrossFileCallerCut, MoreThanTheLimitIsTold)
{
    for (const int count : {401, 400}) {
        // Project and cache are created anew in each round, so the index built for 401 callers
        // cannot answer for 400.
        TempDir project;
        TempDir cache;
        const QString lib = project.write(QStringLiteral("lib.py"), "def hub():\n    return 1\n");
        // Each generated function calls hub once, so the number of functions equals the number of
        // callers, and all of them stand outside lib.py.
        project.write(QStringLiteral("callers.py"),
                      "from lib import hub\n\n" + repeated(count, [](int i) {
                          return QStringLiteral("def caller%1():\n    return hub()\n\n").arg(i);
                      }));
        // The index is stored in a folder of its own, so it does not become one of the files of
        // the project being indexed.
        const QString cacheFile = cache.filePath(QStringLiteral("index.json"));
        // The build has to succeed before the query below, which names the same root and cache
        // file; a failed build ends the test here instead of showing up as missing callers.
        ASSERT_EQ(runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                             cacheFile, QStringLiteral("--build-index")})
                      .exitCode,
                  0);
        const QVariantMap answer =
            runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                       cacheFile, QStringLiteral("--path"), lib})
                .json();
        // value(0) on an empty list gives an invalid QVariant and then an empty map, so a missing
        // symbol fails the size check below and does not crash the test.
        const QVariantMap hub = answer.value("symbols").toList().value(0).toMap();
        EXPECT_EQ(hub.value("calledBy").toList().size(), 400) << count;
        // The total is present only when the list was cut. At 400 the list is already complete and
        // the key must be absent.
        EXPECT_EQ(hub.contains("calledByTotal"), count > 400) << count;
        EXPECT_EQ(
            anyContains(noticesOf(answer), QStringLiteral("first 400 callers from other files")),
            count > 400)
            << count;
    }
}

// Ktor route blocks nested deeper than 256 add no segment to the paths of
// the routes inside, and the answer says so; 256 levels need no notice.
TEST(KotlinRouteSegmentCut, DeeperThanTheLimitIsTold)
{
    TempDir dir;
    for (const int depth : {257, 256}) {
        QString text = QStringLiteral("import io.ktor.server.routing.*\n\nfun Application.m() {\n"
                                      "    routing {\n");
        // Opens one block inside the other, /s0 being the outermost and /s256 or /s255 the
        // innermost, depending on the round.
        for (int i = 0; i < depth; ++i)
            text += QStringLiteral("route(\"/s%1\") {\n").arg(i);
        text += QStringLiteral("get(\"/leaf\") { call.respond(1) }\n");
        // Closes the route blocks, one brace for each level, and then the routing block and the
        // function.
        text += QString(QStringLiteral("}\n")).repeated(depth) + QStringLiteral("    }\n}\n");
        const QVariantMap analysis =
            dumpFileJson(dir.write(QStringLiteral("%1/Routes.kt").arg(depth), text.toUtf8()));
        const QVariantList routes = analysis.value("routes").toList();
        ASSERT_EQ(routes.size(), 1) << depth;
        // The same ending is right for both depths. With 256 levels /s255 is the innermost
        // segment; with 257 the innermost is /s256, which is past the limit and adds nothing,
        // while the leaf route itself is still listed.
        EXPECT_TRUE(routes.first().toMap().value("path").toString().endsWith("/s255/leaf"))
            << depth;
        EXPECT_EQ(anyContains(noticesOf(analysis), QStringLiteral("first 256 route segments")),
                  depth > 256)
            << depth;
    }
}

// The paths a router file's routes are reached at stop at 32, and the
// index's contents say so; 32 exactly need no notice.
TEST(MountPathCut, MoreThanTheLimitIsTold)
{
    for (const int count : {33, 32}) {
        TempDir project;
        TempDir cache;
        // The router declares a single route, so every path counted below belongs to it and the
        // sum equals the number of mount paths kept.
        project.write(QStringLiteral("users.js"),
                      "const express = require('express');\nconst router = express.Router();\n"
                      "router.get('/x', (req, res) => res.send('x'));\nmodule.exports = router;\n");
        // Mounts the same router at /p0, /p1 and so on, which makes its one route reachable at
        // /p0/x, /p1/x and further, one path for each mount.
        project.write(QStringLiteral("server.js"),
                      "const express = require('express');\nconst users = require('./users');\n"
                      "const app = express();\n"
                          + repeated(count, [](int i) {
                                return QStringLiteral("app.use('/p%1', users);\n").arg(i);
                            }));
        // Both runs share these arguments, so the listing reads the index that the build has just
        // written.
        const QStringList common{QStringLiteral("--root"), project.path(),
                                 QStringLiteral("--cache"),
                                 cache.filePath(QStringLiteral("index.json"))};
        const EngineRun build = runEngine(common + QStringList{QStringLiteral("--build-index")});
        ASSERT_EQ(build.exitCode, 0);
        const QVariantMap listed =
            runEngine(common + QStringList{QStringLiteral("--index-contents")}).json();
        // Sums over all files and routes, so the test does not depend on the order in which the
        // files are listed.
        int reached = 0;
        for (const QVariant& file : listed.value("files").toList()) {
            for (const QVariant& route : file.toMap().value("routes").toList())
                reached += route.toMap().value("reachedAt").toList().size();
        }
        EXPECT_EQ(reached, 32) << count;
        const QString notice = QStringLiteral("first 32 paths each router file is mounted at");
        EXPECT_EQ(anyContains(noticesOf(listed, "notices"), notice), count > 32) << count;
    }
}

} // namespace
