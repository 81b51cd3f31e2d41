#include "support/EngineRunner.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// After an edit, a warm request answers byte for byte as a build from nothing
// does, also where the edit is a file that an unchanged file imports.

namespace {

struct EditCase {
    const char* label;
    // Files written before the first build: path, content pairs.
    std::vector<std::pair<const char*, const char*>> before;
    // Written after it; a null content removes the file.
    std::vector<std::pair<const char*, const char*>> edit;
    // A definition that must have callers after the edit ("" for none to check).
    const char* called;
};

void PrintTo(const EditCase& edit, std::ostream* out)
{
    *out << edit.label;
}

QByteArray indexContents(const QString& root, const QString& cache)
{
    const EngineRun run = runEngine({QStringLiteral("--root"), root, QStringLiteral("--cache"),
                                     cache, QStringLiteral("--index-contents")});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    return run.out;
}

class EditIdentity : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditIdentity, WarmAnswerEqualsColdBuild)
{
    const EditCase& edit = GetParam();
    TempDir project;
    TempDir caches;
    for (const auto& file : edit.before)
        project.write(QString::fromLatin1(file.first), file.second);
    const QString warm = caches.filePath(QStringLiteral("warm.cache"));
    indexContents(project.path(), warm);
    for (const auto& file : edit.edit) {
        if (file.second)
            project.write(QString::fromLatin1(file.first), file.second);
        else
            ASSERT_TRUE(QFile::remove(project.filePath(QString::fromLatin1(file.first))));
    }
    // Twice: the first request refreshes the cache, the second reads it.
    const QByteArray refreshed = indexContents(project.path(), warm);
    const QByteArray reread = indexContents(project.path(), warm);
    const QByteArray cold =
        indexContents(project.path(), caches.filePath(QStringLiteral("cold.cache")));
    EXPECT_EQ(QString::fromUtf8(refreshed), QString::fromUtf8(cold));
    EXPECT_EQ(QString::fromUtf8(reread), QString::fromUtf8(cold));
    if (*edit.called) {
        const QByteArray needle =
            QByteArray("\"callers\":1,\"kind\":\"function\",\"line\":1,\"name\":\"") + edit.called
            + '"';
        EXPECT_TRUE(cold.contains(needle)) << cold.constData();
    }
}

const EditCase kEditCases[] = {
    {"ScriptImportWrittenBeforeItsFile",
     {{"a.js",
       "import { helper } from './lib/b.js';\nexport function main() { return helper(); }\n"},
      {"lib/c.js", "export function other() { return 1; }\n"}},
     {{"lib/b.js", "export function helper() { return 2; }\n"}},
     "helper"},
    // One step further: the specifier names a folder whose index file appears.
    {"ScriptImportOfAFolderWhoseIndexAppears",
     {{"a.ts", "import { helper } from './lib';\nexport function main() { return helper(); }\n"}},
     {{"lib/index.ts", "export function helper() { return 2; }\n"}},
     "helper"},
    {"PythonImportWrittenBeforeItsModule",
     {{"app/__init__.py", ""},
      {"app/main.py", "from app.tools import helper\n\n\ndef main():\n    return helper()\n"}},
     {{"app/tools.py", "def helper():\n    return 2\n"}},
     "helper"},
    {"CIncludeWrittenBeforeItsHeader",
     {{"main.c", "#include \"util.h\"\nint main(void) { return helper(); }\n"}},
     {{"util.h", "int helper(void);\n"}, {"util.c", "int helper(void) { return 2; }\n"}},
     "helper"},
    // The imported file goes away: its importer no longer leads there.
    {"ScriptImportedFileRemoved",
     {{"a.js",
       "import { helper } from './lib/b.js';\nexport function main() { return helper(); }\n"},
      {"lib/b.js", "export function helper() { return 2; }\n"},
      {"other.js", "export function helper() { return 3; }\n"}},
     {{"lib/b.js", nullptr}},
     ""},
    // Near miss: a file added that no import names leaves the others reused
    // and every answer as it was.
    {"UnrelatedFileAdded",
     {{"a.js",
       "import { helper } from './lib/b.js';\nexport function main() { return helper(); }\n"},
      {"lib/b.js", "export function helper() { return 2; }\n"}},
     {{"lib/z.js", "export function zed() { return 1; }\n"}},
     "helper"},
};

INSTANTIATE_TEST_SUITE_P(Edits, EditIdentity, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
