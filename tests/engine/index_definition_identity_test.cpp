/*
 * Runs the engine on small two-file projects, one per language, in which two types declare a
 * member of the same name and only the first type's member is called. Each project is indexed
 * through the command line, the JSON dump of the index is reduced to a map from definition line to
 * caller count, and the counts of the two namesakes are compared. The table of cases drives a
 * single parameterised test, so a new language needs only a new row.
 */
#include "support/EngineRunner.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

// Two types of one file that each declare a member of one name keep their
// callers apart: a call lists under the one definition it was resolved to,
// in the index's contents and in the file's own answer.

namespace {

// Rows are filled by position, so the field order must match the table. The pointers refer to
// string literals, which live for the whole run, so copying a case is cheap and leaves nothing to
// free.
struct IdentityCase {
    const char* label;
    const char* typesFile;
    const char* types;
    const char* callerFile;
    const char* caller;
    // The member's name and kind as the engine lists it.
    const char* member;
};

// GoogleTest finds this overload through the argument's type and uses it when it prints the
// parameter; without it, a failure would show the struct's raw bytes.
void PrintTo(const IdentityCase& identity, std::ostream* out)
{
    *out << identity.label;
}

// The callers count of each definition named `member`, by its line.
QMap<int, int> callersByLine(const QByteArray& contents, const QString& file, const QString& member)
{
    // QMap keeps its keys sorted, so the first entry is the definition nearest the top of the
    // file, whatever order the JSON lists them in. Two matches on one line would share a key and
    // leave one entry.
    QMap<int, int> callers;
    // Output that doesn't parse, or lacks these keys, turns into empty lists here rather than an
    // error, so the caller sees an empty map and must check its size.
    const QVariantList files =
        QJsonDocument::fromJson(contents).toVariant().toMap().value("files").toList();
    for (const QVariant& entry : files) {
        // The comparison is by ending because the case holds a path relative to the project. A
        // caller file's path must therefore not end with the types file's path, or its definitions
        // would be mixed in.
        if (!entry.toMap().value("path").toString().endsWith(file))
            continue;
        for (const QVariant& definition : entry.toMap().value("definitions").toList()) {
            const QVariantMap map = definition.toMap();
            if (map.value("name").toString() == member)
                callers.insert(map.value("line").toInt(), map.value("callers").toInt());
        }
    }
    return callers;
}

class DefinitionIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(DefinitionIdentity, CallersStayWithTheChosenNamesake)
{
    const IdentityCase& identity = GetParam();
    TempDir project;
    // The cache gets a folder of its own, so writing it adds nothing to the project being indexed.
    TempDir cache;
    project.write(QString::fromLatin1(identity.typesFile), identity.types);
    project.write(QString::fromLatin1(identity.callerFile), identity.caller);
    const EngineRun run = runEngine(
        {QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
         cache.filePath(QStringLiteral("index.cache")), QStringLiteral("--index-contents")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QMap<int, int> callers = callersByLine(run.out, QString::fromLatin1(identity.typesFile),
                                                 QString::fromLatin1(identity.member));
    // The first type's member (the earlier line) is called once; its namesake
    // in the second type never.
    ASSERT_EQ(callers.size(), 2) << run.out.constData();
    EXPECT_EQ(callers.first(), 1) << run.out.constData();
    EXPECT_EQ(callers.last(), 0) << run.out.constData();
}

// Within each types file no body calls the shared member; the bodies construct their type
// directly. The single call in the caller file is thus the only one that can be counted.
const IdentityCase kIdentityCases[] = {
    {"Rust", "src/shapes.rs",
     "pub struct Circle;\nimpl Circle {\n    pub fn new() -> Circle { Circle }\n}\n"
     "pub struct Square;\nimpl Square {\n    pub fn new() -> Square { Square }\n}\n",
     "src/main.rs",
     "mod shapes;\nuse crate::shapes::Circle;\nfn main() { let _c = Circle::new(); }\n", "new"},
    {"TypeScript", "shapes.ts",
     "export class Circle {\n  static make(): Circle { return new Circle(); }\n}\n"
     "export class Square {\n  static make(): Square { return new Square(); }\n}\n",
     "main.ts",
     "import { Circle } from './shapes';\nexport function main() { return Circle.make(); }\n",
     "make"},
    {"Python", "shapes.py",
     "class Circle:\n    @classmethod\n    def make(cls):\n        return cls()\n\n\n"
     "class Square:\n    @classmethod\n    def make(cls):\n        return cls()\n",
     "main.py", "from shapes import Circle\n\n\ndef main():\n    return Circle.make()\n", "make"},
    {"Java", "src/shapes/Circle.java",
     "package shapes;\npublic class Circle {\n  public static Circle make() { return new Circle(); }\n}\n"
     "class Square {\n  public static Square make() { return new Square(); }\n}\n",
     "src/app/Main.java",
     "package app;\nimport shapes.Circle;\npublic class Main {\n"
     "  public static void main(String[] a) { Circle.make(); }\n}\n",
     "make"},
    {"CSharp", "Shapes.cs",
     "namespace Shapes {\n  public class Circle {\n    public static Circle Make() { return new Circle(); }\n  }\n"
     "  public class Square {\n    public static Square Make() { return new Square(); }\n  }\n}\n",
     "Main.cs",
     "using Shapes;\nnamespace App {\n  public class Program {\n"
     "    public static void Main() { Circle.Make(); }\n  }\n}\n",
     "Make"},
    {"Swift", "Shapes.swift",
     "struct Circle {\n    static func make() -> Circle { return Circle() }\n}\n"
     "struct Square {\n    static func make() -> Square { return Square() }\n}\n",
     "Main.swift", "func main() {\n    _ = Circle.make()\n}\n", "make"},
    {"Php", "src/Shapes.php",
     "<?php\nclass Circle {\n    public static function make() { return new Circle(); }\n}\n"
     "class Square {\n    public static function make() { return new Square(); }\n}\n",
     "src/main.php",
     "<?php\nrequire_once 'Shapes.php';\nfunction main() { return Circle::make(); }\n", "make"},
    {"Cpp", "shapes.cpp",
     "struct Circle {\n  static Circle make() { return Circle(); }\n};\n"
     "struct Square {\n  static Square make() { return Square(); }\n};\n",
     "main.cpp", "#include \"shapes.cpp\"\nint main() { Circle::make(); return 0; }\n", "make"},
};

INSTANTIATE_TEST_SUITE_P(Languages, DefinitionIdentity, ::testing::ValuesIn(kIdentityCases),
                         [](const ::testing::TestParamInfo<IdentityCase>& info) {
                             // The label becomes part of the test's name, so it must be unique and
                             // use only letters and digits, as in CSharp and Cpp.
                             return std::string(info.param.label);
                         });

} // namespace
