/*
 * Checks three parts of the Java support: imports resolved to project files, Spring routes joined
 * to the script calls that reach them, and the reading of a package declaration. The import cases
 * write a small source tree and dump a single file from it. The route case first builds an index
 * over its project and then queries it from both ends with --path. The package cases call
 * javaPackageName directly and hold it against a regular expression as well as a literal answer.
 */
#include "outline_support.h"

#include "links/JavaPostPasses.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace outline_support;

namespace {

// Compares the full import name as written, without the static keyword. An empty map means that no
// dependency has this target.
QVariantMap dependencyWithTarget(const QVariantMap& result, const QString& target)
{
    for (const QVariant& entry : result.value(QStringLiteral("dependencies")).toList()) {
        if (entry.toMap().value(QStringLiteral("target")).toString() == target)
            return entry.toMap();
    }
    return QVariantMap();
}

// A Maven layout with a main and a test source set.
class JavaImports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each file declares only X, not the class its name suggests, so an import that resolves
        // to one of them has been matched by its path and not by its content.
        for (const char* file : {"src/main/java/store/core/model/User.java",
                                 "src/test/java/store/core/model/Fixture.java",
                                 "src/main/java/store/core/util/Strings.java"})
            project.write(QLatin1String(file), "class X {}\n");
        // The folders store/core/web agree with the package declaration here; Deep.java below is
        // the case where they do not.
        controller =
            project.write(QStringLiteral("src/main/java/store/core/web/ShopController.java"),
                          "package store.core.web;\n\n"
                          "import store.core.model.User;\n"
                          "import store.core.model.Fixture;\n"
                          "import store.core.model.User.Role;\n"
                          "import static store.core.util.Strings.isBlank;\n"
                          "import java.util.List;\n"
                          "import store.core.missing.Thing;\n"
                          "import store.core.model.*;\n\n"
                          "public class ShopController {}\n");
    }

    // GoogleTest builds a new fixture object for each test, so every test writes and reads its own
    // tree.
    TempDir project;
    QString controller;
};

TEST_F(JavaImports, ResolveAcrossSourceSetsWithBindings)
{
    const QVariantMap result = dumpFile(controller);
    const QString main = project.filePath(QStringLiteral("src/main/java/store/core/"));

    const QVariantMap user = dependencyWithTarget(result, QStringLiteral("store.core.model.User"));
    // The binding is the last segment of the import, the name by which the code refers to the
    // type.
    EXPECT_EQ(str(user.value(QStringLiteral("path"))), (main + "model/User.java").toStdString());
    EXPECT_EQ(bindings(user), "User=User");

    const QVariantMap fixture =
        dependencyWithTarget(result, QStringLiteral("store.core.model.Fixture"));
    // The importing file lies under src/main while this one lies under src/test, so the search has
    // to go beyond the importer's own source set.
    EXPECT_EQ(str(fixture.value(QStringLiteral("path"))),
              project.filePath(QStringLiteral("src/test/java/store/core/model/Fixture.java"))
                  .toStdString());

    // A nested type lives in its outer class's file.
    const QVariantMap role =
        dependencyWithTarget(result, QStringLiteral("store.core.model.User.Role"));
    // No User/Role.java exists, so the path falls back to User.java, while the bound name remains
    // Role.
    EXPECT_EQ(str(role.value(QStringLiteral("path"))), (main + "model/User.java").toStdString());
    EXPECT_EQ(bindings(role), "Role=Role");

    const QVariantMap isBlank =
        dependencyWithTarget(result, QStringLiteral("store.core.util.Strings.isBlank"));
    // In a static import the last segment is a member, so the file comes from the segment before
    // it: Strings.isBlank leads to Strings.java.
    EXPECT_EQ(str(isBlank.value(QStringLiteral("path"))),
              (main + "util/Strings.java").toStdString());
    EXPECT_EQ(bindings(isBlank), "isBlank=isBlank");

    // A library import keeps its name; a missing project import gets nothing.
    const QVariantMap list = dependencyWithTarget(result, QStringLiteral("java.util.List"));
    EXPECT_EQ(str(list.value(QStringLiteral("path"))), "");
    EXPECT_EQ(bindings(list), "List=List");
    const QVariantMap thing =
        dependencyWithTarget(result, QStringLiteral("store.core.missing.Thing"));
    EXPECT_EQ(str(thing.value(QStringLiteral("path"))), "");
    // Neither import has a file, yet List is bound and Thing is not. The key itself has to be
    // absent, which an empty value would not show.
    EXPECT_FALSE(thing.contains(QStringLiteral("bindings")));
    // A wildcard names no single type, so there is neither one file to point at nor one name to
    // bind.
    const QVariantMap wildcard = dependencyWithTarget(result, QStringLiteral("store.core.model.*"));
    EXPECT_EQ(str(wildcard.value(QStringLiteral("path"))), "");
    EXPECT_FALSE(wildcard.contains(QStringLiteral("bindings")));
}

TEST_F(JavaImports, PackageDeeperThanTheFoldersLeavesImportsAlone)
{
    // The package names 26 nested folders, but the file lies directly in the project directory, so
    // its location cannot agree with its package.
    const QString shallow =
        project.write(QStringLiteral("Deep.java"),
                      "package a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z;\n"
                      "import java.util.List;\nclass Deep {}\n");
    const QVariantMap result = dumpFile(shallow);
    const QVariantMap list = dependencyWithTarget(result, QStringLiteral("java.util.List"));
    // Shows that the entry was found; otherwise the missing bindings below could come from an
    // empty map. In the controller the same import is bound as List=List.
    EXPECT_EQ(str(list.value(QStringLiteral("target"))), "java.util.List");
    EXPECT_FALSE(list.contains(QStringLiteral("bindings")));
}

TEST(JavaProjectRoutes, ScriptFetchReachesSpringRouteThroughTheIndex)
{
    TempDir project;
    // The index is kept in a directory of its own, outside the project root that it describes.
    TempDir cacheDir;
    const QString script = project.write(QStringLiteral("web/app.js"),
                                         "function showOwner() { return fetch('/owners/7'); }\n");
    // The full route is joined from two annotations: "/owners" on the class and "/{ownerId}" on
    // the method. The script's '/owners/7' fits it with 7 in the place of the variable.
    const QString controller = project.write(
        QStringLiteral("OwnerController.java"),
        "@RequestMapping(\"/owners\")\nclass OwnerController {\n"
        "  @GetMapping(\"/{ownerId}\")\n  Owner show(@PathVariable int ownerId) { return null; }\n}\n");
    // All three runs share these arguments, so the queries use the same root and cache file as the
    // build.
    const QStringList base{QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                           cacheDir.filePath(QStringLiteral("index.json"))};
    // The index has to be built before the two queries, and the test stops here if that fails.
    ASSERT_EQ(runEngine(base + QStringList{QStringLiteral("--build-index")}).exitCode, 0);

    const QVariantMap caller =
        runEngine(base + QStringList{QStringLiteral("--path"), script}).json();
    // value(0) gives an empty value when the list has no element, so a script without recorded
    // calls ends in the size check below and not in an out-of-range access.
    const QVariantList matched = caller.value(QStringLiteral("httpCalls"))
                                     .toList()
                                     .value(0)
                                     .toMap()
                                     .value(QStringLiteral("routes"))
                                     .toList();
    ASSERT_EQ(matched.size(), 1);
    const QVariantMap route = matched.at(0).toMap();
    EXPECT_EQ(str(route.value(QStringLiteral("name"))), "GET /owners/{ownerId}");
    EXPECT_EQ(str(route.value(QStringLiteral("path"))), controller.toStdString());
    EXPECT_EQ(str(route.value(QStringLiteral("confidence"))), "medium");

    // The same link seen from the other end: the controller's first route names the script
    // function that contains the fetch.
    const QVariantMap served =
        runEngine(base + QStringList{QStringLiteral("--path"), controller}).json();
    const QVariantMap declared = served.value(QStringLiteral("routes")).toList().value(0).toMap();
    EXPECT_EQ(names(declared, "calledFrom"), "showOwner");
}

// The package declaration as read by hand, against the pattern it stands for.
struct PackageCase {
    const char* label;
    const char* text;
    const char* package;
};

void PrintTo(const PackageCase& c, std::ostream* os)
{
    *os << c.label;
}

class JavaPackageName : public ::testing::TestWithParam<PackageCase> {};

TEST_P(JavaPackageName, ReadsWhatThePatternReads)
{
    // Static, so the pattern is compiled once for all cases. The multiline option lets ^ match
    // after each line feed, which allows a declaration below other lines.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*package\\s+([A-Za-z_][\\w.]*)\\s*;"),
        QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(javaPackageName(text).toStdString(), GetParam().package);
    // The literal answer above guards against the reader and the pattern being wrong in the same
    // way. Without a match the capture is empty, which equals an empty package name.
    EXPECT_EQ(javaPackageName(text), pattern.match(text).captured(1));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JavaPackageName,
    ::testing::Values(
        PackageCase{"first_line", "package a.b;\nclass X {}\n", "a.b"},
        PackageCase{"after_comment_line", "// header\npackage a.b.c ;\n", "a.b.c"},
        PackageCase{"comment_before_on_its_line", "/* c */ package a.b;\npackage d;\n", "d"},
        PackageCase{"blank_lines_and_tabs_before", "\n\n\t  \r\npackage   x_1.y\t;", "x_1.y"},
        PackageCase{"name_on_next_line", "package\n  a.b\n;\n", "a.b"},
        PackageCase{"no_space_after_keyword", "packagea.b;\npackage c;\n", "c"},
        PackageCase{"digit_first_name", "package 1a;\n", ""},
        PackageCase{"no_semicolon", "package a.b\nclass X {}\n", ""},
        PackageCase{"keyword_then_keyword", "package\npackage a;\n", "a"},
        PackageCase{"carriage_return_lines", "x\rpackage a;\rpackage b;", ""},
        PackageCase{"non_ascii_before", "// \xc3\xa9t\xc3\xa9\npackage a.b;\n", "a.b"},
        PackageCase{"non_ascii_in_name", "package a\xc3\xa9;\npackage b;\n", "b"},
        PackageCase{"surrogate_pair_before", "// \xf0\x9f\x98\x80\npackage a;\n", "a"},
        PackageCase{"empty", "", ""}, PackageCase{"only_keyword", "package", ""}),
    [](const ::testing::TestParamInfo<PackageCase>& info) {
        // GoogleTest accepts letters, digits and underscores in this suffix and needs it to be
        // unique, which limits the labels in the table.
        return std::string(info.param.label);
    });

} // namespace
