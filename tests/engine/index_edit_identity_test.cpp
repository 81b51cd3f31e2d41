#include "support/EngineRunner.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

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

// The answer about one file, with the project's relations.
QByteArray pathAnswer(const QString& root, const QString& cache, const QString& file)
{
    const EngineRun run = runEngine({QStringLiteral("--root"), root, QStringLiteral("--cache"),
                                     cache, QStringLiteral("--path"), file});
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
    // Each file's answer too: it lists every caller of a definition, in order.
    QSet<QString> files;
    for (const auto& file : edit.before)
        files.insert(QString::fromLatin1(file.first));
    for (const auto& file : edit.edit)
        files.insert(QString::fromLatin1(file.first));
    for (const QString& file : qAsConst(files)) {
        const QString path = project.filePath(file);
        if (!QFile::exists(path))
            continue;
        const QByteArray cold =
            pathAnswer(project.path(), caches.filePath(QStringLiteral("cold.cache")), path);
        EXPECT_EQ(QString::fromUtf8(pathAnswer(project.path(), warm, path)),
                  QString::fromUtf8(cold))
            << file.toStdString();
    }
    if (*edit.called) {
        const QRegularExpression needle(
            QStringLiteral("\"callers\":1,\"kind\":\"function\",\"line\":\\d+,\"name\":\"%1\"")
                .arg(QLatin1String(edit.called)));
        EXPECT_TRUE(needle.match(QString::fromUtf8(cold)).hasMatch()) << cold.constData();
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
    // A refresh keeps the edges an edit cannot change and resolves the rest
    // again: each kind of edit, in each language family, answers as a build
    // from nothing.
    {"ScriptCalleeRenamed",
     {{"a.js", "import { helper } from './b.js';\nexport function main() { return helper(); }\n"},
      {"b.js", "export function helper() { return 2; }\nexport function keep() { return 1; }\n"},
      {"c.js", "import { keep } from './b.js';\nexport function other() { return keep(); }\n"}},
     {{"b.js", "export function helperRenamed() { return 2; }\n"
               "export function keep() { return 1; }\n"}},
     "keep"},
    {"TypeScriptNamesakeAddedInAThirdFile",
     {{"a.ts", "export function main() { return helper(); }\n"},
      {"b.ts", "export function helper() { return 2; }\n"}},
     {{"c.ts", "export function helper() { return 3; }\n"}},
     ""},
    {"PythonCalleeFileDeleted",
     {{"app/__init__.py", ""},
      {"app/main.py", "from app.tools import helper\n\n\ndef main():\n    return helper()\n"},
      {"app/tools.py", "def helper():\n    return 2\n"},
      {"app/more.py", "def unrelated():\n    return 1\n"}},
     {{"app/tools.py", nullptr}},
     ""},
    {"GoCalleeRenamedInItsPackage",
     {{"go.mod", "module example.com/m\n"},
      {"main.go", "package main\n\nfunc main() {\n\tHelper()\n\tKeep()\n}\n"},
      {"helper.go", "package main\n\nfunc Helper() int { return 2 }\n"},
      {"keep.go", "package main\n\nfunc Keep() int { return 1 }\n"}},
     {{"helper.go", "package main\n\nfunc HelperRenamed() int { return 2 }\n"}},
     "Keep"},
    {"JavaCalleeMovedDown",
     {{"src/app/Main.java",
       "package app;\n\npublic class Main {\n    void run() {\n        Tools.helper();\n"
       "        Other.keep();\n    }\n}\n"},
      {"src/app/Tools.java",
       "package app;\n\npublic class Tools {\n    static int helper() { return 2; }\n}\n"},
      {"src/app/Other.java",
       "package app;\n\npublic class Other {\n    static int keep() { return 1; }\n}\n"}},
     {{"src/app/Tools.java", "package app;\n\n// moved\n// down\npublic class Tools {\n"
                             "    static int helper() { return 2; }\n}\n"}},
     ""},
    {"CHeaderChanged",
     {{"main.c", "#include \"util.h\"\nint main(void) { return helper() + keep(); }\n"},
      {"util.h", "int helper(void);\nint keep(void);\n"},
      {"util.c", "int helper(void) { return 2; }\nint keep(void) { return 1; }\n"}},
     {{"util.h", "int helperRenamed(void);\nint keep(void);\n"}},
     ""},
    {"ScriptRouteAddedThatAClientCalls",
     {{"server.js", "const express = require('express');\nconst app = express();\n"
                    "app.get('/api/items', (req, res) => res.json([]));\n"},
      {"client.js", "export function load() { return fetch('/api/users'); }\n"}},
     {{"server.js", "const express = require('express');\nconst app = express();\n"
                    "app.get('/api/items', (req, res) => res.json([]));\n"
                    "app.get('/api/users', (req, res) => res.json([]));\n"}},
     ""},
    // One caller and line with calls kept and calls resolved again, and
    // namesakes of one name on either side of them: the callers of each
    // definition stay in the order a build from nothing lists them.
    {"CallsKeptAndResolvedAgainInOneFile",
     {{"a.js", "import { helper } from './b.js';\nimport { keep } from './k.js';\n"
               "export function first() { return keep(); }\n"
               "export function second() { return helper() + keep(); }\n"
               "export function third() { return keep(); }\n"},
      {"b.js", "export function helper() { return 2; }\n"},
      {"k.js", "export function keep() { return 1; }\n"}},
     {{"b.js", "\n\nexport function helper() { return 3; }\n"}},
     ""},
    // Near miss: an edit that only moves lines of a callee keeps every
    // caller, now at the definition's new line.
    {"CalleeLinesMoved",
     {{"a.js", "import { helper } from './b.js';\nexport function main() { return helper(); }\n"},
      {"b.js", "export function helper() { return 2; }\n"}},
     {{"b.js", "// a comment above\nexport function helper() { return 2; }\n"}},
     ""},
    // Edits that change no fact: the cache keeps its tables and takes the
    // files' new sizes and times.
    {"CommentAddedAtTheEnd",
     {{"a.js", "import { helper } from './b.js';\nexport function main() { return helper(); }\n"},
      {"b.js", "export function helper() { return 2; }\n"}},
     {{"b.js", "export function helper() { return 2; }\n// a comment at the end\n"}},
     "helper"},
    {"GoFileSavedWithABlankLine",
     {{"go.mod", "module example.com/m\n"},
      {"main.go", "package main\n\nfunc main() {\n\tHelper()\n}\n"},
      {"helper.go", "package main\n\nfunc Helper() int { return 2 }\n"}},
     {{"helper.go", "package main\n\nfunc Helper() int { return 2 }\n\n"}},
     "Helper"},
    // One step further: one file's facts unchanged, another's changed; the
    // first file's analysis is taken by the build that follows.
    {"CommentInOneFileAndCalleeRenamedInAnother",
     {{"a.js", "import { helper } from './b.js';\nexport function main() { return helper(); }\n"},
      {"b.js", "export function helper() { return 2; }\n"},
      {"c.js", "export function keep() { return 1; }\n"}},
     {{"c.js", "export function keep() { return 1; }\n// a comment\n"},
      {"b.js", "export function helperRenamed() { return 2; }\n"}},
     ""},
};

INSTANTIATE_TEST_SUITE_P(Edits, EditIdentity, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
