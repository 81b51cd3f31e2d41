/*
 * Checks the filePrivate mark from two sides. The table-driven test writes a snippet to a
 * temporary directory, parses that file, turns the analysis into FileFacts and compares the marks
 * of the named definitions with the expected list. The second test starts from facts built by
 * hand, sends them through JSON text and through the encoded record, and compares the flags that
 * come back. The two tests share no state, so a wrong mark in the first points at the analysis and
 * a lost one in the second at the stored forms.
 */
#include "analysis/SymbolParser.h"
#include "index/IndexInternals.h"
#include "index/ProjectIndex.h"

#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ProjectIndex;

// Which definitions the index marks as callable from their own file only,
// read from a real file's analysis: the modifiers written before the name,
// and what a private type or extension passes on to its members.

namespace {

// One snippet and the marks expected from it. Path and text belong together, because the same code
// can be marked differently under another file name: clamp is confined in src/store.c but not in
// src/store.h.
struct MarkCase {
    const char* label;
    // Relative to the case's temporary directory. The ending counts, since C and C++ sources and
    // headers expect different marks for static functions.
    const char* path;
    // Copied up to its terminating null, so a snippet cannot hold a null byte itself.
    const char* text;
    // "name" for each definition the file may call alone, "-name" for one
    // that other files may call; definitions not listed are not checked.
    QStringList marks;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a case, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const MarkCase& c, std::ostream* os)
{
    *os << c.label;
}

// Holds nothing between cases; each test makes its own directory, so two cases may use the same
// path, as both App/Store.cs cases do.
class FilePrivateMarks : public ::testing::TestWithParam<MarkCase> {};

// Rebuilds the expected list from what the index says, in the same notation, and compares the two
// lists once at the end. A failure then shows all the marks of the snippet together instead of
// stopping at the first wrong one.
TEST_P(FilePrivateMarks, FollowWhatTheLanguageConfinesToTheFile)
{
    const MarkCase& c = GetParam();
    TempDir dir;
    // The snippet goes to disk because parseFile takes a path, and the path it returns carries the
    // case's own file name and ending.
    const QString path = dir.write(QString::fromUtf8(c.path), QByteArray(c.text));
    const FileFacts facts = factsFromAnalysis(SymbolParser().parseFile(path), 1, 2);
    QStringList seen;
    for (const QString& expected : c.marks) {
        // Only a leading minus is notation. "-__purge" looks for the name __purge and expects it
        // open to other files, while "#drop" keeps its hash, which is part of the definition's
        // name.
        const bool confined = !expected.startsWith(QLatin1Char('-'));
        const QString name = confined ? expected : expected.mid(1);
        // Points into facts.definitions, which stays unchanged while the pointer is in use. The
        // search does not stop at the first match, so when several definitions share a name the
        // last one in the list is the one checked.
        const Definition* found = nullptr;
        for (const Definition& definition : facts.definitions) {
            if (definition.name == name)
                found = &definition;
        }
        if (!found) {
            // An entry such as "missing purge" equals neither "purge" nor "-purge", so a
            // definition the parser did not report fails the case whichever mark was expected.
            // Without this, an absent name could pass for an open one.
            seen << QStringLiteral("missing ") + name;
            continue;
        }
        // The prefix comes from the mark found, not from the one expected: purge with filePrivate
        // unset gives "-purge", which differs from an expected "purge".
        seen << (found->filePrivate ? QString() : QStringLiteral("-")) + name;
    }
    // Each expected name adds exactly one entry in the same order, so the lists match position by
    // position and the order of definitions in the snippet does not matter.
    EXPECT_EQ(seen, c.marks);
}

// Many cases set a confined definition beside a near miss, so that matching on the word alone
// would fail. "private" inside an attribute string leaves old and packaged open, and Swift's
// private(set) concerns a setter. Some private members are still expected open: flush in a PHP
// trait, Redraw and Tidy in partial C# classes, whose code can be used from or continued in other
// files. A TypeScript module confines hidden, which it does not export, but not listed, which a
// later export statement names; a plain script confines nothing.
INSTANTIATE_TEST_SUITE_P(
    Languages, FilePrivateMarks,
    ::testing::Values(
        MarkCase{"swift",
                 "Sources/App/Limits.swift",
                 "private extension DecodingError {\n"
                 "    static func typeMismatch() -> Int { 1 }\n}\n"
                 "fileprivate extension Array {\n    func firstTwo() -> Int { 2 }\n}\n"
                 "extension Set {\n    func someOne() -> Int { 1 }\n"
                 "    fileprivate func hiddenOne() -> Int { 1 }\n}\n"
                 "public struct Limits {\n    private(set) var count = 0\n"
                 "    fileprivate(set) var total = 0\n"
                 "    @discardableResult private func narrow() -> Int { 1 }\n"
                 "    internal func inner() {}\n    public func widen() {}\n"
                 "    @available(*, deprecated, message: \"private\") func old() {}\n}\n"
                 "private struct Cache {\n    func lookUp() {}\n}\n"
                 "fileprivate func helper() {}\nfunc shared() {}\n",
                 {"typeMismatch", "firstTwo", "-someOne", "hiddenOne", "narrow", "-inner", "-widen",
                  "-old", "Cache", "lookUp", "helper", "-shared"}},
        MarkCase{"kotlin",
                 "src/main/kotlin/app/Store.kt",
                 "package app\n\nprivate fun loadSettings(): Int = 1\n"
                 "fun saveSettings(): Int = 2\n"
                 "class Store {\n    private fun purge() {}\n    protected fun touch() {}\n"
                 "    internal fun warm() {}\n    var size: Int = 0\n        private set\n}\n"
                 "private class Hidden {\n    fun inside() {}\n}\n",
                 {"loadSettings", "-saveSettings", "purge", "-touch", "-warm", "Hidden", "inside"}},
        MarkCase{"java",
                 "src/main/java/app/Store.java",
                 "package app;\n\npublic class Store {\n"
                 "    @SuppressWarnings(\"private\") void packaged() {}\n"
                 "    private static int count() { return 1; }\n"
                 "    protected void touch() {}\n    public void warm() {}\n"
                 "    private static class Entry {\n        Entry() {}\n    }\n}\n",
                 {"-packaged", "count", "-touch", "-warm", "Entry"}},
        MarkCase{"typeScript",
                 "src/store.ts",
                 "export class Store {\n  constructor(private readonly cacheName: string) {}\n"
                 "  private purge() {}\n  #drop() {}\n  protected touch() {}\n"
                 "  warm(mode: 'private' | 'public') {}\n  label: Private = null;\n}\n"
                 "export function privateLooking() {}\n",
                 {"-constructor", "purge", "#drop", "-touch", "-warm", "-privateLooking"}},
        MarkCase{"javaScript",
                 "src/store.js",
                 "export class Store {\n  #drop() {}\n  warm() {}\n}\n",
                 {"#drop", "-warm"}},
        MarkCase{"php",
                 "app/Store.php",
                 "<?php\nclass Store {\n    private function purge() {}\n"
                 "    private static function make() {}\n"
                 "    protected function touch() {}\n    public function warm() {}\n"
                 "    public function __construct(private Repo $repo) {}\n}\n"
                 "trait Caching {\n    private function flush() {}\n}\n",
                 {"purge", "make", "-touch", "-warm", "-__construct", "-flush"}},
        MarkCase{"csharp",
                 "App/Store.cs",
                 "namespace App {\npublic class Store {\n    private void Purge() {}\n"
                 "    void Implicit() {}\n    internal void Warm() {}\n"
                 "    private protected void Share() {}\n    protected void Touch() {}\n}\n"
                 "public partial class Screen {\n    private void Redraw() {}\n}\n"
                 "public static partial class Helpers {\n    private static void Tidy() {}\n}\n}\n",
                 {"Purge", "-Implicit", "-Warm", "-Share", "-Touch", "-Redraw", "-Tidy"}},
        MarkCase{"c",
                 "src/store.c",
                 "static int trim(int x) { return x; }\n"
                 "static inline int clamp(int x) { return x; }\n"
                 "int shared(int x) { return x; }\n"
                 "static int forward(int x);\n",
                 {"trim", "clamp", "-shared", "forward"}},
        MarkCase{"cHeader",
                 "src/store.h",
                 "static inline int clamp(int x) { return x; }\nint shared(int x);\n",
                 {"-clamp", "-shared"}},
        MarkCase{"cpp",
                 "src/store.cpp",
                 "namespace {\nint anon(int x) { return x; }\n"
                 "class Impl {\npublic:\n    void run() {}\n};\n}\n"
                 "namespace app { namespace { void deep() {} } }\n"
                 "static int st(int x) { return anon(x); }\n"
                 "class K {\npublic:\n    static int make() { return 1; }\n};\n"
                 "int K::build() { return st(1); }\n",
                 {"anon", "Impl", "run", "deep", "st", "-make", "-build"}},
        MarkCase{"cppHeader",
                 "src/store.hpp",
                 "namespace {\ninline int anon(int x) { return x; }\n}\n"
                 "static int st(int x) { return x; }\n",
                 {"-anon", "-st"}},
        MarkCase{"objectiveC",
                 "Sources/Store.m",
                 "#import <Foundation/Foundation.h>\n"
                 "static void purge(void) {}\nvoid shared(void) {}\n"
                 "@implementation Store\n- (void)warm { purge(); }\n@end\n",
                 {"purge", "-shared", "-warm"}},
        MarkCase{"rustGoRubyPythonKeepNothingToAFile",
                 "src/lib.rs",
                 "fn hidden() {}\nmod inner {\n    fn secret() {}\n}\n",
                 {"-hidden", "-secret"}},
        MarkCase{"go",
                 "store/store.go",
                 "package store\n\nfunc purge() {}\nfunc Warm() {}\n",
                 {"-purge", "-Warm"}},
        MarkCase{"ruby",
                 "app/store.rb",
                 "class Store\n  private\n\n  def purge\n  end\n\n"
                 "  private def drop\n  end\nend\n",
                 {"-purge", "-drop"}},
        MarkCase{"python",
                 "app/store.py",
                 "class Store:\n    def __purge(self):\n        pass\n\n"
                 "def _helper():\n    pass\n",
                 {"-__purge", "-_helper"}},
        MarkCase{"csharpAttributeArgumentNamesTheMember",
                 "App/Store.cs",
                 "namespace App {\npublic class Store {\n"
                 "    [Obsolete(nameof(Secret))] private void Secret() {}\n"
                 "    [Obsolete(nameof(Purge))] internal void Shown() {}\n"
                 "    private void Purge() {}\n}\n}\n",
                 {"Secret", "-Shown", "Purge"}},
        MarkCase{"swiftAttributeArgumentNamesTheMember",
                 "Sources/App/Box.swift",
                 "class Box {\n    @objc(refresh) private func refresh() {}\n"
                 "    @objc(reload) func reload() {}\n}\n",
                 {"refresh", "-reload"}},
        MarkCase{"kotlinUnnamedCompanion",
                 "src/main/kotlin/app/Repo.kt",
                 "package app\n\nclass Repo {\n    private companion object {\n"
                 "        fun makeKey(): String = \"k\"\n    }\n}\n"
                 "class Open {\n    companion object {\n"
                 "        fun openKey(): String = \"k\"\n    }\n}\n",
                 {"makeKey", "-openKey"}},
        MarkCase{"typeScriptModuleKeepsWhatItDoesNotExport",
                 "src/lib.ts",
                 "import { x } from './x';\n"
                 "function hidden() {}\nclass Kept {}\nfunction listed() {}\n"
                 "export function shown() {}\nexport { listed };\n",
                 {"hidden", "Kept", "-listed", "-shown"}},
        MarkCase{"plainScriptSharesItsFunctions",
                 "src/plain.js",
                 "function globalOne() {}\n",
                 {"-globalOne"}},
        MarkCase{"moduleDefaultObjectHandsOnItsFunctions",
                 "src/utils.ts",
                 "function viaDefault() {}\nexport default { viaDefault };\n",
                 {"-viaDefault"}}),
    NamedBy<&MarkCase::label>());

// The mark reaches the index's map form and its cache record and comes back.
TEST(FilePrivateMarks, TravelInBothForms)
{
    // Three definitions with different flags: shared has none, hidden has filePrivate alone, and
    // declared has filePrivate, declaration and test. A form that mixed filePrivate up with one of
    // the other two would show it on hidden.
    FileFacts facts;
    facts.path = QStringLiteral("/p/Store.swift");
    facts.language = QStringLiteral("swift");
    // The order matters, because the flags below are set by index: 1 is hidden and 2 is declared.
    for (const char* name : {"shared", "hidden", "declared"}) {
        Definition definition;
        definition.path = facts.path;
        definition.language = facts.language;
        definition.name = QString::fromUtf8(name);
        definition.kind = QStringLiteral("function");
        // Taken before the append, so the lines are 1, 2 and 3 and no two definitions share one.
        definition.line = facts.definitions.size() + 1;
        facts.definitions.append(definition);
    }
    // The first definition keeps its default flags, which also checks that a form does not set the
    // mark on everything.
    facts.definitions[1].filePrivate = true;
    facts.definitions[2].filePrivate = true;
    facts.definitions[2].declaration = true;
    facts.definitions[2].test = true;

    // Goes through real JSON text rather than comparing variant maps directly, so a value that
    // JSON cannot carry would be lost here.
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(factsToVariant(facts)))
                                .toJson(QJsonDocument::Compact);
    // Given its path before decoding, so the decoder fills in facts that already name their file.
    FileFacts fromRecord;
    fromRecord.path = facts.path;
    detail::FactsDecoder decoder;
    // An assertion rather than an expectation: after a failed decode the comparisons below would
    // only read half-filled facts.
    ASSERT_TRUE(
        decoder.decode(detail::encodeFacts(facts), detail::FactsDepth::Everything, &fromRecord));
    // The way back for the map form: the text is parsed anew, so nothing is shared with the facts
    // it came from.
    const FileFacts fromMap =
        factsFromVariant(QJsonDocument::fromJson(json).object().toVariantMap());
    // The cast gives both pointers one type. The address of fromMap is already a pointer to const,
    // that of fromRecord is not, and a braced list in a range-for needs all its elements to agree.
    for (const FileFacts* back : {&fromMap, static_cast<const FileFacts*>(&fromRecord)}) {
        // Ends the test when the count is wrong, since at() below must not be called with an index
        // past the end.
        ASSERT_EQ(back->definitions.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Compared with the original facts instead of fixed values, so changing the flags
            // above needs no change here. The index in the message tells which definition lost its
            // mark.
            EXPECT_EQ(back->definitions.at(i).filePrivate, facts.definitions.at(i).filePrivate)
                << i;
            EXPECT_EQ(back->definitions.at(i).declaration, facts.definitions.at(i).declaration)
                << i;
            EXPECT_EQ(back->definitions.at(i).test, facts.definitions.at(i).test) << i;
        }
    }
}

} // namespace
