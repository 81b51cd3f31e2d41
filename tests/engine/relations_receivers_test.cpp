#include "support/EngineRunner.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

// Calls made through a receiver: a field, a local, a call's result or a
// fresh object is not the caller's own object, so its method is not linked
// by name to the caller's own members or to free functions; through this,
// self or the class name it still is. Tests are never call targets. Each
// project is indexed, then one file is asked for with its project relations.

namespace {

// "kind name: calls a, b@file" per symbol at any depth, cross-file targets
// marked with their file's name.
QStringList describeCalls(const QVariantList& symbols)
{
    QStringList out;
    for (const QVariant& value : symbols) {
        const QVariantMap symbol = value.toMap();
        QStringList calls;
        for (const QVariant& entry : symbol.value(QStringLiteral("calls")).toList()) {
            const QVariantMap call = entry.toMap();
            const QString path = call.value(QStringLiteral("path")).toString();
            calls << call.value(QStringLiteral("name")).toString()
                         + (path.isEmpty() ? QString()
                                           : QLatin1Char('@') + QFileInfo(path).fileName());
        }
        calls.sort();
        out << QStringLiteral("%1 %2: %3")
                   .arg(symbol.value(QStringLiteral("kind")).toString(),
                        symbol.value(QStringLiteral("name")).toString(),
                        calls.join(QStringLiteral(", ")));
        out << describeCalls(symbol.value(QStringLiteral("members")).toList());
    }
    return out;
}

// The file's symbols as the engine shows them once the project is indexed.
QVariantList projectSymbols(const QString& project, const QString& file)
{
    TempDir cache;
    const QString root = QDir(fixturePath(QStringLiteral("receivers/") + project)).absolutePath();
    const QStringList base{QStringLiteral("--root"), root, QStringLiteral("--cache"),
                           cache.filePath(QStringLiteral("index.json"))};
    EXPECT_EQ(runEngine(base + QStringList{QStringLiteral("--build-index")}).exitCode, 0);
    const EngineRun run =
        runEngine(base + QStringList{QStringLiteral("--path"), root + QLatin1Char('/') + file});
    EXPECT_EQ(run.exitCode, 0);
    return run.json().value(QStringLiteral("symbols")).toList();
}

TEST(CallReceivers, RustChainAfterAByteLiteralReachesNoFreeFunctionNorTest)
{
    // The chain's calls after b'\x00' go through the builder: neither the
    // file's own free search_reader nor the printer crate's search_reader or
    // build; `.line_number(true)` reaches the builder's method in the other
    // file, never the #[test] fn line_number of this one.
    EXPECT_EQ(describeCalls(projectSymbols(QStringLiteral("rust"),
                                           QStringLiteral("crates/searcher/src/lib.rs"))),
              (QStringList{
                  "module searcher: ",
                  "function run_search: new@searcher.rs",
                  "function count_lines: line_number@searcher.rs, new@searcher.rs",
                  "function summary: search_reader",
                  "function search_reader: ",
                  "module tests: ",
                  "function line_number: line_number@searcher.rs, new@searcher.rs, summary",
              }));
}

TEST(CallReceivers, QtFieldCallsDoNotReachTheClassesOwnMethods)
{
    // m_imageCache.clear() and m_vectorButtons.size() are the lists' methods;
    // clear(), size() and this->append() are the class's own.
    EXPECT_EQ(describeCalls(projectSymbols(QStringLiteral("qt"),
                                           QStringLiteral("src/capturetoolobjects.cpp"))),
              (QStringList{
                  "scope CaptureToolObjects: ",
                  "method clear: ",
                  "method size: ",
                  "method reset: append, clear, size",
                  "method append: ",
                  "method flush: ",
              }));
}

TEST(CallReceivers, CSharpServiceFieldAndFreshObjectCallsKeepToTheirReceiver)
{
    // _typeService.List() is the service's, not OrderService.List; the
    // AddressBuilder's WithDefaultValues is not OrderBuilder's; a fresh
    // OrderBuilder's Build is OrderBuilder's; the [Fact] test is no target.
    EXPECT_EQ(describeCalls(
                  projectSymbols(QStringLiteral("shop"), QStringLiteral("Orders/OrderService.cs"))),
              (QStringList{
                  "class OrderService: ",
                  "property _typeService: ",
                  "constructor OrderService: ",
                  "method List: Types",
                  "method Types: ",
                  "method Refresh: List",
                  "method Make: Refresh",
                  "class OrderBuilder: ",
                  "method WithDefaultValues: ",
                  "method WithAddress: ",
                  "method Build: WithDefaultValues",
                  "method CreatesAnOrder: Build, OrderBuilder",
              }));
}

TEST(CallReceivers, TestsAreNoTargetsFromOtherFiles)
{
    // The #[test] fns, the @Test methods and the [Fact] and [TestMethod]
    // methods are reached by no call of another file, bare or through a
    // receiver; the other functions and methods of those files still are.
    EXPECT_EQ(describeCalls(projectSymbols(QStringLiteral("crosstests"),
                                           QStringLiteral("crates/client/src/lib.rs"))),
              (QStringList{
                  "function fetch_headers: parse_header_block@lib.rs, split_header_pairs@lib.rs",
              }));
    EXPECT_EQ(
        describeCalls(projectSymbols(QStringLiteral("crosstests"),
                                     QStringLiteral("java/src/main/java/shop/Checkout.java"))),
        (QStringList{
            "class Checkout: ",
            "method settle: computeGrandTotal@Invoice.java",
        }));
    EXPECT_EQ(describeCalls(projectSymbols(QStringLiteral("crosstests"),
                                           QStringLiteral("dotnet/Orders/OrderTotals.cs"))),
              (QStringList{
                  "class OrderTotals: ",
                  "method Recalculate: StandardRate@TaxRates.cs",
              }));
    EXPECT_EQ(
        describeCalls(projectSymbols(QStringLiteral("crosstests"),
                                     QStringLiteral("kotlin/src/main/kotlin/shop/Closing.kt"))),
        (QStringList{
            "class Closing: ",
            "method close: postLedgerEntry@Ledger.kt",
        }));
}

TEST(CallReceivers, FieldAndParameterCallsReachNoOwnMethodInAnotherFile)
{
    // CaptureWidget's methods are defined in another .cpp and declared in
    // the header: m_history.clearHistory() and other->pushToolButtons() do
    // not reach them, while the bare call, this-> and CaptureWidget:: do.
    EXPECT_EQ(describeCalls(projectSymbols(QStringLiteral("ownsplit"),
                                           QStringLiteral("src/capturewidget.cpp"))),
              (QStringList{
                  "scope CaptureWidget: ",
                  "method refreshHistory: clearHistory@capturewidget_extra.cpp, "
                  "pushToolButtons@capturewidget_extra.cpp, resetCounters@capturewidget_extra.cpp",
                  "method wipeHistory: appendSnapshot@historystore.cpp",
              }));
    // A partial class split over two files: the catalog's ListInvoiceTypes
    // is not the service's own; a fresh InvoiceService's is.
    EXPECT_EQ(describeCalls(projectSymbols(QStringLiteral("ownsplit"),
                                           QStringLiteral("Billing/InvoiceService.cs"))),
              (QStringList{
                  "class InvoiceService: ",
                  "property _typeCatalog: ",
                  "method Refresh: InvoiceService, RecountInvoices@InvoiceService.Queries.cs",
                  "method Reload: ListInvoiceTypes@InvoiceService.Queries.cs, "
                  "RecountInvoices@InvoiceService.Queries.cs",
              }));
}

TEST(CallReceivers, GoReceiverNameIsSelfAcrossFiles)
{
    // s is Serve's own receiver: s.listen() reaches Server.listen in
    // listen.go. Through the field s.store or the parameter peer, calls do
    // not reach Server's own drainQueue; the store's flushPending is reached
    // by its name, the package's free startWorkers by a bare call.
    EXPECT_EQ(
        describeCalls(projectSymbols(QStringLiteral("goserver"), QStringLiteral("server.go"))),
        (QStringList{
            "struct Server: ",
            "field store: ",
            "field addr: ",
            "method Serve: flushPending@store.go, listen@listen.go",
            "method Restart: startWorkers@listen.go",
        }));
}

// One file alone: each case's calls, "caller: callee, ..." for the callers
// that call anything.
struct ReceiverCase {
    const char* label;
    const char* fileName;
    const char* source;
    QStringList calls;
};

void PrintTo(const ReceiverCase& c, std::ostream* os)
{
    *os << c.label;
}

class ReceiverCallsInFile : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(ReceiverCallsInFile, LinkOnlyWhatTheReceiverCanReach)
{
    const ReceiverCase& c = GetParam();
    TempDir dir;
    const QString path = dir.write(QString::fromLatin1(c.fileName), QByteArray(c.source));
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    QStringList calls;
    for (const QString& line :
         describeCalls(run.json().value(QStringLiteral("symbols")).toList())) {
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (!rest.endsWith(QLatin1String(": ")))
            calls << rest;
    }
    EXPECT_EQ(calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ReceiverCallsInFile,
    ::testing::Values(
        ReceiverCase{"script",
                     "cart.js",
                     "class Cart {\n  clear() { this.items = []; }\n"
                     "  reset() { this.items.clear(); }\n  empty() { this.clear(); }\n}\n"
                     "function save() {}\nfunction run(repo) { repo.save(); }\n"
                     "function boot() { Cart.clear(); save(); }\n",
                     // The class's own snippet shows its methods' headers,
                     // which are no calls.
                     {"empty: clear", "boot: clear, save"}},
        ReceiverCase{"python",
                     "repo.py",
                     "class Repo:\n    def save(self):\n        pass\n\n"
                     "    def flush(self):\n        self.session.save()\n\n"
                     "    def commit(self):\n        self.save()\n\n"
                     "def load():\n    pass\n\ndef main(api):\n    api.load()\n\n"
                     "def start():\n    load()\n",
                     {"commit: save", "start: load"}},
        ReceiverCase{"java",
                     "Repo.java",
                     "class Repo {\n  void save() {}\n  void flush() { session.save(); }\n"
                     "  void commit() { this.save(); }\n  @Test\n  void savesTwice() {}\n"
                     "  void check() { savesTwice(); }\n}\n",
                     {"commit: save"}},
        ReceiverCase{"javaTestAfterAnotherAnnotationOnItsLine",
                     "RepoTest.java",
                     "class RepoTest {\n  @DisplayName(\"saves twice\") @Test\n"
                     "  void savesTwice() {}\n  void check() { savesTwice(); }\n}\n",
                     {}},
        ReceiverCase{"javaParameterizedTestAfterMultiLineAnnotation",
                     "RepoTest.java",
                     "class RepoTest {\n  @CsvSource({\n      \"a, 1\",\n      \"b, 2\"\n  })\n"
                     "  @ParameterizedTest\n  void loads(String key, int n) {}\n"
                     "  void check() { loads(\"a\", 1); }\n}\n",
                     {}},
        ReceiverCase{"php",
                     "repo.php",
                     "<?php\nclass Repo {\n  function save() {}\n"
                     "  function flush() { $this->session->save(); }\n"
                     "  function commit() { $this->save(); }\n}\n"
                     "function load() {}\nfunction main($api) { $api->load(); }\n"
                     "function start() { load(); }\n",
                     {"commit: save", "start: load"}},
        ReceiverCase{"swift",
                     "repo.swift",
                     "class Repo {\n  func save() {}\n  func flush() { session.save() }\n"
                     "  func commit() { self.save() }\n}\n"
                     "func load() {}\nfunc main() { api.load() }\nfunc start() { load() }\n",
                     {"commit: save", "start: load"}},
        ReceiverCase{"rustSelfAndPaths",
                     "lib.rs",
                     "struct Repo;\nimpl Repo {\n    fn save(&self) {}\n"
                     "    fn flush(&self) { self.session.save(); }\n"
                     "    fn commit(&self) { self.save(); Self::open(); }\n"
                     "    fn open() {}\n}\n"
                     "fn load() {}\nfn main(api: Api) { api.load(); }\n"
                     "fn start() { load(); util::load(); }\n",
                     {"commit: open, save", "start: load"}},
        ReceiverCase{"goReceiverName",
                     "repo.go",
                     "package repo\n\ntype Repo struct{ session *Session }\n\n"
                     "func (r *Repo) save() {}\n"
                     "func (r *Repo) flush() { r.session.save() }\n"
                     "func (r *Repo) commit() { r.save() }\n"
                     "func (r *Repo) copyTo(other *Repo) { other.save() }\n"
                     "func load() {}\nfunc run(api *Api) { api.load() }\n"
                     "func start() { load() }\n",
                     {"commit: save", "start: load"}},
        ReceiverCase{"csharpStaticThroughOtherType",
                     "Shop.cs",
                     "class Prices {\n  public static int Total() { return 1; }\n}\n"
                     "class Cart {\n  public int Total() { return Prices.Total(); }\n"
                     "  public int Sum() { return _prices.Total(); }\n}\n",
                     // Both reach Prices.Total: a field may hold another type.
                     {"Total: Total", "Sum: Total"}}),
    [](const ::testing::TestParamInfo<ReceiverCase>& info) {
        return std::string(info.param.label);
    });

} // namespace

namespace {

// One file alone, each caller's targets with their lines, to tell namesakes
// apart: "caller: callee:line, ...".
struct TargetCase {
    const char* label;
    const char* fileName;
    const char* source;
    QStringList calls;
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.label;
}

void describeTargets(const QVariantList& symbols, QStringList& out)
{
    for (const QVariant& value : symbols) {
        const QVariantMap symbol = value.toMap();
        QStringList calls;
        for (const QVariant& entry : symbol.value(QStringLiteral("calls")).toList()) {
            const QVariantMap call = entry.toMap();
            calls << QStringLiteral("%1:%2").arg(call.value(QStringLiteral("name")).toString(),
                                                 call.value(QStringLiteral("line")).toString());
        }
        calls.sort();
        if (!calls.isEmpty())
            out << symbol.value(QStringLiteral("name")).toString() + QStringLiteral(": ")
                       + calls.join(QStringLiteral(", "));
        describeTargets(symbol.value(QStringLiteral("members")).toList(), out);
    }
}

class InFileCallTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(InFileCallTargets, ReachTheRightNamesake)
{
    const TargetCase& c = GetParam();
    TempDir dir;
    const QString path = dir.write(QString::fromLatin1(c.fileName), QByteArray(c.source));
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    QStringList calls;
    describeTargets(run.json().value(QStringLiteral("symbols")).toList(), calls);
    EXPECT_EQ(calls, c.calls);
}

// Through this, self or the method's receiver, and without receiver where
// self is implicit, a call reaches the caller's own type's member before a
// free function or another type's namesake.
INSTANTIATE_TEST_SUITE_P(
    OwnTypeFirst, InFileCallTargets,
    ::testing::Values(
        TargetCase{"goReceiver",
                   "store.go",
                   "package main\n\nfunc reset() int { return 0 }\n\ntype Other struct{}\n\n"
                   "func (o *Other) reset() int { return 1 }\n\ntype Store struct{}\n\n"
                   "func (s *Store) reset() int { return 2 }\n\n"
                   "func (s *Store) Clear() int {\n\treturn s.reset()\n}\n",
                   {"Clear: reset:11"}},
        TargetCase{"pythonSelf",
                   "store.py",
                   "def reset():\n    return 0\n\nclass Other:\n    def reset(self):\n"
                   "        return 1\n\nclass Store:\n    def reset(self):\n        return 2\n\n"
                   "    def clear(self):\n        return self.reset()\n",
                   {"clear: reset:9"}},
        TargetCase{"javaThisAndBare",
                   "Store.java",
                   "class Other {\n    int reset() { return 1; }\n}\n\nclass Store {\n"
                   "    int reset() { return 2; }\n\n    int clear() {\n        this.reset();\n"
                   "        return reset();\n    }\n}\n",
                   {"clear: reset:6"}},
        TargetCase{"cppThisAndBare",
                   "store.cpp",
                   "int reset() { return 0; }\n\nclass Other {\npublic:\n"
                   "    int reset() { return 1; }\n};\n\nclass Store {\npublic:\n"
                   "    int reset() { return 2; }\n"
                   "    int clear() { this->reset(); return reset(); }\n};\n",
                   {"clear: reset:10"}},
        TargetCase{"phpThis",
                   "store.php",
                   "<?php\nfunction reset_all() { return 0; }\n\nclass Other {\n"
                   "    public function reset_all() { return 1; }\n}\n\nclass Store {\n"
                   "    public function reset_all() { return 2; }\n"
                   "    public function clear() { return $this->reset_all(); }\n}\n",
                   {"clear: reset_all:9"}},
        TargetCase{
            "scriptThis",
            "store.js",
            "function reset() { return 0; }\n\nclass Other {\n  reset() { return 1; }\n}\n\n"
            "class Store {\n  reset() { return 2; }\n  clear() { return this.reset(); }\n}\n",
            {"clear: reset:8"}},
        // base and super name the class the header extends, not a sibling.
        TargetCase{"csharpBase",
                   "Zoo.cs",
                   "class Cat : Animal {\n    public override void Speak() {}\n}\n"
                   "class Animal {\n    public virtual void Speak() {}\n}\n"
                   "class Dog : Animal {\n    public override void Speak() { base.Speak(); }\n}\n",
                   {"Speak: Speak:5"}},
        TargetCase{"javaSuper",
                   "Zoo.java",
                   "class Cat extends Animal {\n    void speak() {}\n}\n"
                   "class Animal {\n    void speak() {}\n}\n"
                   "class Dog extends Animal {\n    void speak() { super.speak(); }\n}\n",
                   {"speak: speak:5"}}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.label); });

// A path whose last part names a type reaches that type's members only:
// never a free function, and nothing when the file does not hold the type.
INSTANTIATE_TEST_SUITE_P(
    TypePaths, InFileCallTargets,
    ::testing::Values(
        TargetCase{
            "rustTypePaths",
            "main.rs",
            "pub struct Caps {\n    n: u32,\n}\n\nfn new() -> u32 {\n    0\n}\n\n"
            "impl Caps {\n    pub fn new() -> Caps {\n        Caps { n: 0 }\n    }\n}\n\n"
            "fn stdout() -> u32 {\n    1\n}\n\npub fn run_all() {\n    let c = Caps::new();\n"
            "    termcolor::StandardStream::stdout();\n    Other::new();\n}\n",
            {"run_all: new:10"}},
        TargetCase{"phpStaticCalls",
                   "report.php",
                   "<?php\nfunction make() { return 0; }\n\nclass Report {\n"
                   "    public static function make() { return 1; }\n"
                   "    public function build() { return self::make(); }\n"
                   "    public function other() { return Other::make(); }\n}\n\n"
                   "function run() { return Report::make(); }\n",
                   {"build: make:5", "run: make:5"}},
        // A C++ path names a type of the file or a namespace.
        TargetCase{"cppTypePathsAndNamespaces",
                   "store.cpp",
                   "int reset() { return 0; }\n\nclass Other {\npublic:\n"
                   "    int reset() { return 1; }\n};\n\nclass Store {\npublic:\n"
                   "    int reset() { return 2; }\n};\n\nclass Empty {\npublic:\n"
                   "    int size() { return 3; }\n};\n\nnamespace util {\n"
                   "int load() { return 4; }\n}\n\n"
                   "int viaType() { return Store::reset(); }\n"
                   "int viaTypeWithoutIt() { return Empty::reset(); }\n"
                   "int viaNamespace() { return util::load(); }\n",
                   {"viaType: reset:10", "viaNamespace: load:19"}}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.label); });

// A construction that writes type arguments makes only a type declared with
// type parameters; where a language always writes them (C#), one without a
// list makes only a type declared without.
INSTANTIATE_TEST_SUITE_P(
    TypeArguments, InFileCallTargets,
    ::testing::Values(TargetCase{"script",
                                 "lists.ts",
                                 "class List {\n  add() {}\n}\nclass Box<T> {\n  put() {}\n}\n"
                                 "function make() {\n  return new List<string>();\n}\n"
                                 "function boxed() {\n  return new Box<number>();\n}\n",
                                 {"boxed: Box:4"}},
                      TargetCase{"csharp",
                                 "Shop.cs",
                                 "class Box<T> {\n    public void Put() {}\n}\n"
                                 "class Crate {\n    public void Put() {}\n}\n"
                                 "class Pair {\n}\nclass Pair<A, B> {\n}\n"
                                 "class Maker {\n    public void Raw() { new Box(); }\n"
                                 "    public void Typed() { new Box<int>(); }\n"
                                 "    public void Plain() { new Crate(); }\n"
                                 "    public void Wrong() { new Crate<int>(); }\n"
                                 "    public void Two() { new Pair<int, string>(); }\n"
                                 "    public void None() { new Pair(); }\n}\n",
                                 {"Typed: Box:1", "Plain: Crate:4", "Two: Pair:9", "None: Pair:7"}},
                      TargetCase{
                          "java",
                          "Shop.java",
                          "class Box<T> {\n    void put() {}\n}\n"
                          "class Crate {\n    void put() {}\n}\n"
                          "class Maker {\n    void raw() { new Box(); }\n"
                          "    void typed() { new Box<String>(); }\n"
                          "    void diamond() { new Box<>(); }\n"
                          "    void plain() { new Crate(); }\n"
                          "    void wrong() { new Crate<String>(); }\n}\n",
                          {"raw: Box:1", "typed: Box:1", "diamond: Box:1", "plain: Crate:4"}}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.label); });

// After a syntax-tree linker, the snippet pass adds no call the tree did not
// see: not a method of a fresh object to another class, not a name in a
// comment or a string.
INSTANTIATE_TEST_SUITE_P(
    SnippetAfterTree, InFileCallTargets,
    ::testing::Values(
        TargetCase{
            "javaFreshObject",
            "Shop.java",
            "class Cart {\n    void total() { sum = 0; }\n}\n\nclass Order {\n    void total() {}\n}\n\n"
            "class Till {\n    void ring() { new Order().total(); }\n}\n",
            {"ring: Order:5, total:6"}},
        TargetCase{"csharpFreshObject",
                   "Shop.cs",
                   "class Cart {\n    public void Total() { sum = 0; }\n}\n\nclass Order {\n"
                   "    public void Total() {}\n}\n\nclass Till {\n"
                   "    public void Ring() { new Order().Total(); }\n}\n",
                   {"Ring: Order:5, Total:6"}},
        TargetCase{"scriptFreshObject",
                   "shop.js",
                   "class Cart {\n  total() {}\n}\n\nclass Order {\n  total() {}\n}\n\n"
                   "class Till {\n  ring() { new Order().total(); }\n}\n",
                   {"ring: Order:5, total:6"}},
        TargetCase{"phpFreshObject",
                   "shop.php",
                   "<?php\nclass Cart {\n    function total() { $sum = 0; }\n}\n\nclass Order {\n"
                   "    function total() {}\n}\n\nclass Till {\n"
                   "    function ring() { (new Order())->total(); }\n}\n",
                   {"ring: Order:6, total:7"}},
        TargetCase{"pythonString",
                   "cache.py",
                   "def purge_cache():\n    pass\n\ndef main():\n"
                   "    print(\"call purge_cache() to reset\")\n    # purge_cache() later\n",
                   {}},
        // The tree does not read a macro's arguments as calls: there the
        // snippet is all there is, strings left out.
        TargetCase{"rustCallsInAMacro",
                   "check.rs",
                   "struct Matcher;\nimpl Matcher {\n    fn new() -> Matcher { Matcher }\n"
                   "    fn is_match(&self) -> bool { true }\n}\n"
                   "fn is_valid(x: u32) -> bool { x > 0 }\n"
                   "fn purge_cache() {}\n\nfn check(x: u32) {\n"
                   "    assert!(Matcher::new().is_match(), \"purge_cache() first\");\n"
                   "    assert_eq!(is_valid(x), true);\n}\n",
                   {"check: is_match:4, is_valid:6, new:3"}},
        TargetCase{"rustComment",
                   "cache.rs",
                   "fn purge_cache() {}\n\nfn main() {\n    // purge_cache() later\n"
                   "    println!(\"purge_cache() resets\");\n}\n",
                   {}},
        TargetCase{"scriptCommentAndString",
                   "cache.js",
                   "function purgeCache() {}\n\nfunction main() {\n  // purgeCache() later\n"
                   "  console.log('purgeCache() resets');\n}\n",
                   {}},
        TargetCase{
            "javaComment",
            "Cache.java",
            "class Cache {\n    void purgeCache() {}\n\n    void main() {\n"
            "        // purgeCache() later\n        log(\"purgeCache() resets\");\n    }\n}\n",
            {}}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.label); });

} // namespace
