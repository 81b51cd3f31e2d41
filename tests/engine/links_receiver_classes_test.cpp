#include "support/CaseNames.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// What a call's receiver ties it to. A value made by a library leads
// outside; an instance a module exports leads to its class; a language's own
// globals are the language's; a call through a receiver of unknown type
// reaches no namesake that the name alone cannot single out. Each case
// writes a small project and asks for its first file; each holds the call
// that must not link beside the one that must stay.

namespace {

class ReceiverClasses : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(ReceiverClasses, LinkOnlyWhatTheReceiverLeadsTo)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::EvidenceAndConfidence), c.calls);
}

// A method called on the result of a call of a name the project defines
// nowhere is the library's; on the result of a project call it may still be
// the project's.
INSTANTIATE_TEST_SUITE_P(
    LibraryValues, ReceiverClasses,
    ::testing::Values(
        ProjectCallCase{"scriptChainRootedAtLibraryCall",
                        {{"src/api.js", "export function send(client, u) {\n"
                                        "  client.post().uri(u).exchangeRequest();\n}\n\n"
                                        "export function load(store) {\n"
                                        "  store.openSession().exchangeRequest();\n}\n"},
                         {"src/session.js", "export function openSession() {\n  return null;\n}\n"
                                            "export class Session {\n"
                                            "  exchangeRequest() {\n    return 1;\n  }\n}\n"}},
                        {"load: exchangeRequest@session.js (unique-name, low)"}},
        ProjectCallCase{"pythonChainRootedAtLibraryCall",
                        {{"app/views.py", "def fetch(url):\n"
                                          "    return requests.get(url).json_payload()\n\n"
                                          "def fetch_local(url):\n"
                                          "    return open_reply(url).json_payload()\n\n"
                                          "def each_kind(kinds):\n    for kind in kinds:\n"
                                          "        kind().json_payload()\n"},
                         {"app/replies.py", "def open_reply(url):\n    return None\n\n"
                                            "class Reply:\n"
                                            "    def json_payload(self):\n        return {}\n"}},
                        {"fetch_local: json_payload@replies.py (unique-name, low), "
                         "open_reply@replies.py (package, medium)",
                         "each_kind: json_payload@replies.py (unique-name, low)"}},
        ProjectCallCase{"goChainRootedAtLibraryCall",
                        {{"cmd/main.go", "package main\n\nimport \"strings\"\n\n"
                                         "func run(s string) {\n"
                                         "\tstrings.NewReader(s).ReadRecordLines()\n}\n"},
                         {"store/reader.go", "package store\n\ntype Reader struct{}\n\n"
                                             "func (r *Reader) ReadRecordLines() int {\n"
                                             "\treturn 0\n}\n"}},
                        {}},
        ProjectCallCase{"objcAllocOfLibraryClass",
                        {{"App/Loader.m", "#import \"Photo.h\"\n\n@implementation Loader\n"
                                          "- (void)load:(NSString *)p {\n"
                                          "    [[UIImage alloc] initWithContentsOfPath:p];\n"
                                          "    [[Photo alloc] initWithContentsOfPath:p];\n}\n"
                                          "@end\n"},
                         {"App/Photo.h", "@interface Photo\n"
                                         "- (id)initWithContentsOfPath:(NSString *)p;\n@end\n"},
                         {"App/Photo.m", "#import \"Photo.h\"\n\n@implementation Photo\n"
                                         "- (id)initWithContentsOfPath:(NSString *)p {\n"
                                         "    return self;\n}\n@end\n"}},
                        {"load:: initWithContentsOfPath:@Photo.m (unique-name, low)"}},
        // Production code calls no test helper: a name it shares with one is
        // a library's.
        ProjectCallCase{"nameSharedWithATestHelper",
                        {{"src/render.ts", "export function paint(ctx: any) {\n"
                                           "  ctx.moveToPoint(1, 2);\n  ctx.drawOutline();\n}\n"},
                         {"tests/helpers/ui.ts", "export class Pointer {\n"
                                                 "  moveToPoint(x: number, y: number) {}\n}\n"},
                         {"src/shapes.ts", "export class Shape {\n  drawOutline() {}\n}\n"}},
                        {"paint: drawOutline@shapes.ts (unique-name, low)"}}),
    NamedBy<&ProjectCallCase::label>());

// An instance a module exports is called through as its class: its
// method, never a free function of the module that shares the name.
INSTANTIATE_TEST_SUITE_P(
    ExportedInstances, ReceiverClasses,
    ::testing::Values(
        // A Go package's variable holds the type its declaration makes; one
        // made by a call says nothing, and two types share the name.
        ProjectCallCase{"goPackageVariable",
                        {{"cmd/main.go", "package main\n\nimport \"example.com/app/store\"\n\n"
                                         "func run() {\n\tstore.Default.LoadUserRecord(1)\n"
                                         "\tstore.Other.LoadUserRecord(2)\n}\n"},
                         {"go.mod", "module example.com/app\n\ngo 1.21\n"},
                         {"store/store.go", "package store\n\ntype Store struct{}\n\n"
                                            "func (s *Store) LoadUserRecord(id int) int {\n"
                                            "\treturn id\n}\n\n"
                                            "var Default = &Store{}\nvar Other = NewCache()\n"},
                         {"store/cache.go", "package store\n\ntype Cache struct{}\n\n"
                                            "func NewCache() *Cache {\n\treturn &Cache{}\n}\n\n"
                                            "func (c *Cache) LoadUserRecord(id int) int {\n"
                                            "\treturn id\n}\n"}},
                        {"run: LoadUserRecord@store.go (qualifier, medium)"}},
        // A named export that is no constructed value still names the
        // module's free function.
        ProjectCallCase{"namespaceImportStillReachesFreeFunction",
                        {{"src/use.ts", "import * as api from './api';\n\n"
                                        "export function show() {\n  api.listUsers();\n}\n"},
                         {"src/api.ts", "export function listUsers() {\n  return [];\n}\n"
                                        "export class Client {\n  listUsers() {\n    return [];\n"
                                        "  }\n}\n"}},
                        {"show: listUsers@api.ts (import, high)"}}),
    NamedBy<&ProjectCallCase::label>());

// The language's own globals called bare are the language's, unless the
// project's namesake is in scope: imported, or in the caller's package
// where the folder is the package.
INSTANTIATE_TEST_SUITE_P(
    LanguageGlobals, ReceiverClasses,
    ::testing::Values(
        ProjectCallCase{"scriptGlobalsBesideAProjectNamesake",
                        {{"src/when.js", "import { Map as Table } from './shapes';\n\n"
                                         "export function due() {\n  const d = Date(1);\n"
                                         "  parseInt('2');\n  return Table();\n}\n"},
                         {"src/dates.js", "export function Date(x) {\n  return x;\n}\n"
                                          "export function parseInt(x) {\n  return x;\n}\n"},
                         {"src/shapes.js", "export function Map() {\n  return 1;\n}\n"}},
                        {"due: Map@shapes.js (import, high)"}},
        ProjectCallCase{"pythonBuiltinsBesideAProjectNamesake",
                        {{"app/sizes.py", "from .measure import len as measured\n\n"
                                          "def size_of(x):\n    len(x)\n    type(x)\n"
                                          "    return measured(x)\n"},
                         {"app/measure.py", "def len(x):\n    return 0\n\n"
                                            "def type(x):\n    return 0\n"}},
                        {"size_of: len@measure.py (import, high)"}},
        ProjectCallCase{"goBuiltinInTheSamePackage",
                        {{"util/sizes.go", "package util\n\nfunc SizeOf(x []int) int {\n"
                                           "\treturn len(x) + cap(x)\n}\n"},
                         {"util/shadow.go", "package util\n\nfunc len(x []int) int {\n"
                                            "\treturn 0\n}\n"},
                         {"other/cap.go", "package other\n\nfunc cap(x []int) int {\n"
                                          "\treturn 0\n}\n"}},
                        {"SizeOf: len@shadow.go (package, medium)"}},
        ProjectCallCase{"kotlinStandardFunctions",
                        {{"app/src/Main.kt", "package app\n\nfun main() {\n"
                                             "    println(\"x\")\n    listOf(1)\n"
                                             "    formatReport()\n}\n"},
                         {"lib/src/Print.kt", "package lib\n\nfun println(x: String) {}\n"
                                              "fun listOf(x: Int) {}\n"
                                              "fun formatReport() {}\n"}},
                        {"main: formatReport@Print.kt (unique-name, low)"}}),
    NamedBy<&ProjectCallCase::label>());

// Within one file: through a receiver of unknown type a call reaches no
// member that a second type also defines, no member of a common name where
// variables are seldom typed, and nothing through a host global; super()
// reaches the base, never a sibling; a bare call outside any type reaches no
// member. The member a receiver does single out stays linked.
INSTANTIATE_TEST_SUITE_P(
    InFileOwners, ReceiverClasses,
    ::testing::Values(
        ProjectCallCase{"scriptHostGlobalAndObjectLiteral",
                        {{"src/log.js", "const handlers = {\n  error(e) {\n    return e;\n  },\n"
                                        "  warnOnce(e) {\n    return e;\n  },\n};\n\n"
                                        "export function report(h, e) {\n  console.error(e);\n"
                                        "  h.warnOnce(e);\n}\n"}},
                        {"report: warnOnce (low)"}},
        ProjectCallCase{
            "pythonSuperReachesTheBase",
            {{"app/models.py", "class Base:\n    def setup_rows(self):\n        pass\n\n"
                               "class Sibling:\n    def setup_rows(self):\n        pass\n\n"
                               "    def finish_rows(self):\n        pass\n\n"
                               "class Child(Base):\n    def setup_rows(self):\n"
                               "        super().setup_rows()\n"
                               "        super(Child, self).finish_rows()\n"}},
            {"setup_rows: setup_rows (high)"}},
        ProjectCallCase{"pythonBareCallReachesNoMember",
                        {{"app/runner.py", "class Runner:\n    @classmethod\n"
                                           "    def type(cls):\n        return 'r'\n\n"
                                           "def wrap(error):\n    raise type(error)('x')\n"}},
                        {}},
        ProjectCallCase{
            "goCommonNameThroughUnknownReceiver",
            {{"db/errors.go", "package db\n\ntype NotFound struct{}\n\n"
                              "func (e NotFound) Error() string {\n\treturn \"\"\n}\n\n"
                              "func (e NotFound) NotFoundDetail() string {\n\treturn \"\"\n}\n\n"
                              "func Wrap(err error, nf NotFound) string {\n"
                              "\treturn err.Error() + nf.NotFoundDetail()\n}\n"}},
            {"Wrap: NotFoundDetail (low)"}},
        ProjectCallCase{
            "pythonNameTwoTypesDefine",
            {{"app/types.py", "class Json:\n    def coerce_value(self, v):\n        return v\n\n"
                              "class Text:\n    def coerce_value(self, v):\n        return v\n\n"
                              "    def render_text(self, v):\n        return v\n\n"
                              "def convert(kind, v):\n"
                              "    kind.coerce_value(v)\n    return kind.render_text(v)\n"}},
            {"convert: render_text (low)"}}),
    NamedBy<&ProjectCallCase::label>());

// Where the wrong namesake lies in the same file as the right one, each
// callee is told by its line.
class ReceiverClassLines : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(ReceiverClassLines, LinkTheNamesakeTheReceiverNames)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::LinesAndConfidence), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    SameFileNamesakes, ReceiverClassLines,
    ::testing::Values(
        ProjectCallCase{
            "commonJsExportedInstance",
            {{"src/use.js", "const { log } = require('./logger');\n\n"
                            "function report() {\n  log.debug('x');\n}\n"},
             {"src/logger.js", "class Logger {\n  debug(m) {\n    return m;\n  }\n}\n"
                               "function debug(m) {\n  return m;\n}\n"
                               "exports.log = new Logger();\nexports.debug = debug;\n"}},
            {"report: debug@logger.js:2 (import, high)"}},
        ProjectCallCase{"defaultExportedInstance",
                        {{"src/edit.js", "import mutator from './mutator';\n\n"
                                         "export function edit() {\n  mutator.insertBlock();\n}\n"},
                         {"src/mutator.js", "function insertBlock() {\n  return 0;\n}\n"
                                            "class Mutator {\n  insertBlock() {\n    return 1;\n"
                                            "  }\n}\nconst mutator = new Mutator();\n"
                                            "export default mutator;\nexport { insertBlock };\n"}},
                        {"edit: insertBlock@mutator.js:5 (import, high)"}},
        // An imported class is no module: Type.member() is the class's own,
        // never a free function or an object's property of the name.
        ProjectCallCase{"importedClassIsNoModule",
                        {{"src/use.js", "import QueryResult from './qr';\n"
                                        "import { Named } from './named';\n\n"
                                        "export function run() {\n  QueryResult.getRows(1);\n"
                                        "  QueryResult.loadRows(2);\n  Named.loadRows(3);\n}\n"},
                         {"src/qr.js", "const Resource = {\n  getRows: ({ id }) => id,\n};\n"
                                       "export function loadRows(x) {\n  return x;\n}\n"
                                       "class QueryResult {\n  static getRows(a) {\n"
                                       "    return a;\n  }\n\n  static loadRows(a) {\n"
                                       "    return a;\n  }\n}\nexport default QueryResult;\n"},
                         {"src/named.js", "export function loadRows(x) {\n  return x;\n}\n"
                                          "export class Named {\n  static other() {}\n}\n"}},
                        {"run: getRows@qr.js:8 (import, high), loadRows@qr.js:12 (import, high)"}}),
    NamedBy<&ProjectCallCase::label>());

} // namespace
