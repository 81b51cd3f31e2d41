/*
 * Exercises candidateFiles on throwaway folder trees and compares the exact list it returns, so
 * inclusion, exclusion and order are checked together. One test covers names, sizes and links; the
 * other covers depth, the cap on results and unusual start paths. Paths are made relative first
 * wherever the temporary root would get in the way.
 */
#include "index/ProjectIndex.h"

#include "support/EngineRunner.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ProjectIndex;

namespace {

QStringList relativeTo(const TempDir& dir, const QStringList& paths)
{
    QStringList relative;
    for (const QString& path : paths)
        relative << QDir(dir.path()).relativeFilePath(path);
    return relative;
}

TEST(CandidateFiles, SuffixesFoldersLinksAndOrder)
{
    TempDir dir;
    // Pairs differing in letter case pin the matching rules: App.JS is listed, so suffixes ignore
    // case, while app.MIN.js and Build/ are listed although app.min.js and build/ are skipped.
    for (const char* name : {"App.JS",
                             "B.py",
                             "a.ts",
                             "types.d.ts",
                             "app.min.js",
                             "app.MIN.js",
                             "styles.css",
                             "package.json",
                             "Makefile",
                             "page.html",
                             "z.scss",
                             "Build/b.go",
                             "build/skip.go",
                             "Vendor/v.rb",
                             "vendor/skip.rb",
                             "node_modules/x.js",
                             "src/.hidden/h.js",
                             ".dot.js",
                             "src/inner/c.cpp",
                             "bin/tool.sh",
                             ".github/w.sh"})
        dir.write(QString::fromUtf8(name), "x\n");
    // The size limit is inclusive: exactly 2 MiB is listed, one byte more is not.
    dir.write("big/exact.js", QByteArray(2 * 1024 * 1024, 'a'));
    dir.write("big/over.js", QByteArray(2 * 1024 * 1024 + 1, 'a'));
    TempDir outside;
    QFile::link(outside.write("o.js", "x\n"), dir.filePath("linked.js"));
    QFile::link(outside.path(), dir.filePath("linkedDir"));
    // This link leads back to the root, so a walk that followed it would meet the same files
    // again.
    QFile::link(dir.path(), dir.filePath("src/loop"));

    const QStringList found = relativeTo(dir, candidateFiles(dir.path(), 100));

    // Uppercase sorts before lowercase, and folders take their place among files by name:
    // Build/b.go comes between B.py and a.ts.
    EXPECT_EQ(found, (QStringList{"App.JS", "B.py", "Build/b.go", "Vendor/v.rb", "a.ts",
                                  "app.MIN.js", "big/exact.js", "page.html", "src/inner/c.cpp",
                                  "types.d.ts", "z.scss"}));
}

TEST(CandidateFiles, DepthAndFileLimits)
{
    TempDir dir;
    QString deep;
    for (int depth = 1; depth <= 25; ++depth) {
        deep += QStringLiteral("d%1/").arg(depth);
        dir.write(deep + "f.js", "x\n");
    }
    const QStringList deepFound = candidateFiles(dir.path(), 100);
    // The file in d25 is left out; the cap of 100 is not reached, so depth alone decides.
    ASSERT_EQ(deepFound.size(), 24);
    // Depth-first: the deepest listed file comes first.
    EXPECT_TRUE(deepFound.first().endsWith("/d24/f.js"));

    TempDir small;
    for (const char* name : {"a.js", "b/c.js", "b/d.js", "e.js"})
        small.write(QString::fromUtf8(name), "x\n");
    // The cap keeps the first three in walk order, so e.js, after folder b, is dropped.
    EXPECT_EQ(relativeTo(small, candidateFiles(small.path(), 3)),
              (QStringList{"a.js", "b/c.js", "b/d.js"}));
    EXPECT_TRUE(candidateFiles(small.path(), 0).isEmpty());
    EXPECT_TRUE(candidateFiles(small.filePath("a.js"), 10).isEmpty());
    EXPECT_TRUE(candidateFiles(small.filePath("missing"), 10).isEmpty());

    // The start folder itself is entered whatever its name.
    TempDir named;
    named.write("node_modules/x.js", "x\n");
    EXPECT_EQ(candidateFiles(named.filePath("node_modules"), 10).size(), 1);
}

} // namespace
