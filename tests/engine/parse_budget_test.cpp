#include "analysis/AstFirstDriver.h"
#include "analysis/LanguageGrammars.h"
#include "support/HangGuard.h"
#include "support/EngineRunner.h"
#include "support/TreeNodes.h"
#include "syntax/AstFrame.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ordinary code of each syntax-tree grammar: a header, then a block repeated
// with fresh names until the source is as large as the engine accepts.
struct OrdinarySource {
    const char* language;
    const char* header;
    const char* block;
};

void PrintTo(const OrdinarySource& source, std::ostream* out)
{
    *out << source.language;
}

const OrdinarySource kOrdinarySources[] = {
    {"script", R"SRC()SRC", R"SRC(// helper @N@
import { thing@N@ } from './mod@N@';
export class Widget@N@ extends Base {
  constructor(a, b) { super(a); this.value = b + @N@; this.items = [1, 2, 3].map(x => x * 2); }
  async load(url) {
    const res = await fetch(`${url}/item/@N@`, { method: 'GET' });
    if (!res.ok) { throw new Error('failed ' + res.status); }
    return res.json().then(data => data.filter(d => d.id > @N@));
  }
}
function compute@N@(x, y) { let s = 0; for (let k = 0; k < x; k++) { s += k * y % 7; } return s ? s : null; }
)SRC"},
    {"ts", R"SRC()SRC", R"SRC(import { Thing@N@ } from './mod@N@';
export interface Shape@N@ { id: number; name?: string; tags: Array<string>; }
export class Service@N@<T extends Shape@N@> implements Runner {
  private cache: Map<string, T> = new Map();
  constructor(private readonly http: HttpClient) {}
  public async get(id: number): Promise<T | undefined> {
    const key = `k${id}`;
    if (this.cache.has(key)) { return this.cache.get(key); }
    const value = (await this.http.get<T>(`/api/@N@/${id}`)) as T;
    this.cache.set(key, value);
    return value;
  }
}
export function sum@N@(xs: number[]): number { return xs.reduce((a, b) => a + b, 0); }
)SRC"},
    {"tsx", R"SRC()SRC", R"SRC(import React, { useState } from 'react';
type Props@N@ = { title: string; count: number };
export function Card@N@({ title, count }: Props@N@) {
  const [open, setOpen] = useState<boolean>(false);
  return (
    <div className="card" onClick={() => setOpen(!open)}>
      <h2>{title}</h2>
      {open && <span>{count + @N@}</span>}
    </div>
  );
}
)SRC"},
    {"php", R"SRC(<?php
)SRC",
     R"SRC(namespace App\Mod@N@;
use App\Base\Model;
class Repo@N@ extends Model {
    private array $items = [];
    public function find(int $id): ?array {
        foreach ($this->items as $key => $item) {
            if ($item['id'] === $id && $key > @N@) { return $item; }
        }
        return null;
    }
    public static function make(string $name, $opts = []) { return new static($name, array_merge($opts, ['n' => @N@])); }
}
function helper@N@($a, $b) { return $a . '-' . $b . strlen("text $a"); }
)SRC"},
    {"python", R"SRC()SRC", R"SRC(import os
from typing import List, Optional

class Handler@N@(Base):
    """Handles item @N@."""
    def __init__(self, name: str, items: Optional[List[int]] = None):
        self.name = name
        self.items = items or [x * 2 for x in range(@N@ % 10)]

    async def run(self, path, *args, **kwargs):
        with open(os.path.join(path, "f@N@.txt")) as handle:
            for line in handle:
                if line.startswith("#") or not line.strip():
                    continue
                yield {"line": line, "n": len(self.items)}

def compute_@N@(a, b=3):
    return sum(k * b for k in range(a) if k % 2) + @N@

)SRC"},
    {"css", R"SRC()SRC", R"SRC(/* block @N@ */
.card-@N@ > .title, .card-@N@:hover a[href^="http"] {
  color: #33@N@;
  margin: 0 auto 4px calc(100% - @N@px);
  font: bold 12px/1.5 "Helvetica Neue", sans-serif;
}
@media (max-width: 600px) { .grid-@N@ { display: grid; grid-template-columns: repeat(2, 1fr); } }
#id@N@::before { content: "x"; transition: all .3s ease-in-out; }
)SRC"},
    {"html", R"SRC()SRC", R"SRC(<div class="row" id="r@N@">
  <a href="/page/@N@.html" title="Page @N@">Link <b>@N@</b></a>
  <ul><li>One</li><li>Two <em>2</em></li></ul>
  <form action="/submit" method="post"><input type="text" name="q@N@" value=""><button>Go</button></form>
  <p>Some paragraph text for entry @N@ &amp; more.</p>
</div>
)SRC"},
    {"cpp", R"SRC()SRC", R"SRC(#include <vector>
namespace mod@N@ {
template <typename T>
class Store@N@ : public Base {
public:
    explicit Store@N@(int size) : m_size(size) { m_items.reserve(size); }
    ~Store@N@() override = default;
    const T* find(int id) const {
        for (const auto& item : m_items) {
            if (item.id == id && id > @N@) return &item;
        }
        return nullptr;
    }
private:
    std::vector<T> m_items;
    int m_size = 0;
};
static int compute@N@(int a, int b) { return a * b + (a > b ? a : b) - @N@; }
}
)SRC"},
    {"go", R"SRC(package main

import "fmt"

)SRC",
     R"SRC(type Store@N@ struct {
	items map[string]int
	name  string
}

func (s *Store@N@) Get(key string) (int, error) {
	if v, ok := s.items[key]; ok && v > @N@ {
		return v, nil
	}
	return 0, fmt.Errorf("missing %s", key)
}

func compute@N@(a, b int) int {
	total := 0
	for k := 0; k < a; k++ {
		total += k * b
	}
	return total
}

)SRC"},
    {"java", R"SRC(import java.util.*;
)SRC",
     R"SRC(class Service@N@ extends Base implements Runnable {
    private final Map<String, List<Integer>> cache = new HashMap<>();
    @Override
    public void run() {
        for (int k = 0; k < @N@; k++) {
            cache.computeIfAbsent("k" + k, x -> new ArrayList<>()).add(k * 2);
        }
    }
    public Optional<Integer> find(String key) throws IOException {
        List<Integer> values = cache.get(key);
        return values == null ? Optional.empty() : values.stream().filter(v -> v > @N@).findFirst();
    }
}
)SRC"},
    {"csharp", R"SRC()SRC", R"SRC(namespace App.Mod@N@
{
    public class Repo@N@ : BaseRepo, IDisposable
    {
        private readonly Dictionary<string, int> _items = new Dictionary<string, int>();
        public string Name { get; set; }
        public async Task<int?> FindAsync(string key, CancellationToken token = default)
        {
            if (_items.TryGetValue(key, out var value) && value > @N@) return value;
            var list = await _db.Items.Where(x => x.Key == key).ToListAsync(token);
            return list.Count > 0 ? list[0].Value : (int?)null;
        }
        public void Dispose() { _items.Clear(); }
    }
}
)SRC"},
    {"rust", R"SRC(use std::collections::HashMap;
)SRC",
     R"SRC(pub struct Store@N@ {
    items: HashMap<String, u32>,
    name: String,
}

impl Store@N@ {
    pub fn new(name: &str) -> Self {
        Store@N@ { items: HashMap::new(), name: name.to_string() }
    }
    pub fn get(&self, key: &str) -> Option<&u32> {
        self.items.get(key).filter(|v| **v > @N@)
    }
}

fn compute_@N@(a: u32, b: u32) -> Result<u32, String> {
    let total: u32 = (0..a).map(|k| k * b).sum();
    if total > 0 { Ok(total) } else { Err(format!("zero {}", a)) }
}

)SRC"},
    {"swift", R"SRC(import Foundation
)SRC",
     R"SRC(final class Store@N@: Base, Codable {
    private var items: [String: Int] = [:]
    let name: String
    init(name: String) { self.name = name; super.init() }
    func find(_ key: String) -> Int? {
        guard let value = items[key], value > @N@ else { return nil }
        return value
    }
}

func compute@N@(a: Int, b: Int) -> Int {
    return (0..<a).map { $0 * b }.reduce(0, +)
}

)SRC"},
};

QByteArray generated(const OrdinarySource& source, int targetBytes)
{
    QByteArray text = source.header;
    for (int i = 0; text.size() < targetBytes; ++i)
        text += QByteArray(source.block).replace("@N@", QByteArray::number(i));
    return text;
}

const TSLanguage* grammarOf(const char* language)
{
    return QByteArray(language) == "html" ? htmlLanguage()
                                          : languageForName(QLatin1String(language));
}

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};

using Parser = std::unique_ptr<TSParser, ParserDeleter>;
using Tree = std::unique_ptr<TSTree, TreeDeleter>;

Parser parserFor(const char* language)
{
    Parser parser(ts_parser_new());
    EXPECT_TRUE(ts_parser_set_language(parser.get(), grammarOf(language)));
    return parser;
}

class OrdinarySourceTest : public ::testing::TestWithParam<OrdinarySource> {};

// The default budget leaves room for the largest ordinary file of every
// grammar, so a budget set too tight shows here first.
TEST_P(OrdinarySourceTest, LargestOrdinaryFileParsesWithinDefaultBudget)
{
    const ParseBudgetScope scope;
    const QByteArray source = generated(GetParam(), 2000000);
    const Parser parser = parserFor(GetParam().language);
    const Tree tree(parseWithBudget(parser.get(), source));
    ASSERT_TRUE(tree);
    EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(tree.get())));
    EXPECT_FALSE(parseBudgetExhausted());
}

INSTANTIATE_TEST_SUITE_P(EveryGrammar, OrdinarySourceTest, ::testing::ValuesIn(kOrdinarySources),
                         [](const ::testing::TestParamInfo<OrdinarySource>& info) {
                             return std::string(info.param.language);
                         });

// A parse that only counts when clean stops once every way on holds an error,
// a missing token the parser made up included, and never stops a clean one.
TEST_P(OrdinarySourceTest, CleanOnlyParseStopsOnlyWhenAnErrorIsCertain)
{
    if (QByteArray(GetParam().language) == "html")
        GTEST_SKIP() << "markup has no parenthesis to drop";
    const ParseBudgetScope scope;
    const Parser parser = parserFor(GetParam().language);
    const QByteArray clean = generated(GetParam(), 20000);
    const Tree cleanTree(reparseWithBudget(parser.get(), clean, nullptr, true));
    ASSERT_TRUE(cleanTree);
    EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(cleanTree.get())));

    QByteArray damaged = clean;
    damaged.remove(damaged.indexOf(')', damaged.size() / 2), 1);
    EXPECT_EQ(reparseWithBudget(parser.get(), damaged, nullptr, true), nullptr);
    EXPECT_FALSE(parseBudgetExhausted());
    const Tree full(reparseWithBudget(parser.get(), damaged, nullptr, false));
    ASSERT_TRUE(full);
    EXPECT_TRUE(ts_node_has_error(ts_tree_root_node(full.get())));
}

TEST(ParseBudget, TinyBudgetCancelsAndParserStartsAfresh)
{
    const ParseBudgetScope outer;
    const QByteArray source = generated(kOrdinarySources[0], 20000);
    const Parser parser = parserFor("script");
    {
        const ParseBudgetScope scope;
        EXPECT_EQ(parseWithBudget(parser.get(), source, 10), nullptr);
        EXPECT_TRUE(parseBudgetExhausted());
    }
    EXPECT_TRUE(parseBudgetExhausted()); // the enclosing analysis learns of it too
    {
        const ParseBudgetScope scope;
        EXPECT_FALSE(parseBudgetExhausted());
        // The cancelled parse does not resume into the next one.
        const Tree tree(parseWithBudget(parser.get(), "let x = 1;"));
        ASSERT_TRUE(tree);
        EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(tree.get())), 10u);
        EXPECT_FALSE(parseBudgetExhausted());
    }
}

// All parses of one file share its parse time: once it is spent, inner scopes
// (a repair's) get no fresh allowance, and the next file starts afresh.
TEST(ParseBudget, SpentParseTimeRefusesEveryFurtherParseOfTheFile)
{
    // A thread of its own: the outermost scope there is the file's.
    std::thread([] {
        const Parser parser = parserFor("java");
        {
            const ParseBudgetScope file(qint64(2000000));
            // One line of quotes makes the lexer scan to the end from every quote.
            EXPECT_EQ(parseWithBudget(parser.get(), QByteArray(200000, '"')), nullptr);
            EXPECT_TRUE(parseBudgetExhausted());
            const ParseBudgetScope repair;
            EXPECT_EQ(parseWithBudget(parser.get(), "class A {}"), nullptr);
            EXPECT_TRUE(parseBudgetExhausted());
        }
        const ParseBudgetScope next;
        const Tree tree(parseWithBudget(parser.get(), "class A {}"));
        ASSERT_TRUE(tree);
        EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(tree.get())), 10u);
        EXPECT_FALSE(parseBudgetExhausted());
    }).join();
}

// The allowance is counted in work, not time: a parse that scans the same
// bytes over and over stops at the same point on any machine, and the
// processor-time guard behind it is not what stopped it.
TEST(ParseBudget, WorkAllowanceNotTimeStopsTheParse)
{
    std::thread([] {
        const Parser parser = parserFor("java");
        {
            const ParseBudgetScope file(qint64(100000));
            EXPECT_EQ(parseWithBudget(parser.get(), QByteArray(20000, '"')), nullptr);
            EXPECT_TRUE(parseBudgetExhausted());
            EXPECT_FALSE(parseTimeGuardReached());
        }
        {
            // The same parse fits an allowance a few times larger.
            const ParseBudgetScope file(qint64(100000000));
            const Tree tree(parseWithBudget(parser.get(), QByteArray(20000, '"')));
            EXPECT_TRUE(tree);
            EXPECT_FALSE(parseBudgetExhausted());
        }
    }).join();
}

// Within one file's analysis the same bytes with the same grammar are parsed
// once: later parses (post step, scoring, misnest probing) share that tree.
TEST(ParseBudget, RepeatedParseOfTheSameBytesSharesOneTree)
{
    std::thread([] {
        const QByteArray source = "class A { m() { return f(1); } }\n";
        // A shared tree has the very same nodes below its root.
        const auto rootId = [](const Tree& tree) {
            return ts_node_child(ts_tree_root_node(tree.get()), 0).id;
        };
        const Parser script = parserFor("script");
        const Parser ts = parserFor("ts");
        const void* firstId = nullptr;
        {
            const ParseBudgetScope file;
            const Tree first(parseWithBudget(script.get(), source));
            const Tree again(
                parseWithBudget(script.get(), QByteArray(source.constData(), source.size())));
            const Tree otherGrammar(parseWithBudget(ts.get(), source));
            const Tree otherBytes(parseWithBudget(script.get(), source + " "));
            ASSERT_TRUE(first && again && otherGrammar && otherBytes);
            firstId = rootId(first);
            EXPECT_EQ(rootId(again), firstId);
            EXPECT_NE(rootId(otherGrammar), firstId);
            EXPECT_NE(rootId(otherBytes), firstId);
        }
        const ParseBudgetScope nextFile;
        const Tree fresh(parseWithBudget(script.get(), source));
        ASSERT_TRUE(fresh);
        EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(fresh.get())), uint32_t(source.size()));
    }).join();
}

// A tree held across other parses of the file is reused again once restored,
// even after those parses spent the file's parse time.
TEST(ParseBudget, HeldTreeServesAgainAfterOtherParses)
{
    std::thread([] {
        const QByteArray source = "class A { m() { return f(1); } }\n";
        const Parser script = parserFor("script");
        const Parser java = parserFor("java");
        const ParseBudgetScope file(qint64(2000000));
        const Tree first(parseWithBudget(script.get(), source));
        ASSERT_TRUE(first);
        const HeldParseTree held;
        const Tree other(parseWithBudget(script.get(), source + " "));
        ASSERT_TRUE(other);
        EXPECT_EQ(parseWithBudget(java.get(), QByteArray(200000, '"')), nullptr);
        ASSERT_TRUE(parseBudgetExhausted());
        EXPECT_EQ(Tree(parseWithBudget(script.get(), source)).get(), nullptr);
        held.restore();
        const Tree again(parseWithBudget(script.get(), source));
        ASSERT_TRUE(again);
        EXPECT_EQ(ts_node_child(ts_tree_root_node(again.get()), 0).id,
                  ts_node_child(ts_tree_root_node(first.get()), 0).id);
    }).join();
}

// Every node of a tree in preorder: its symbol and byte range.
std::vector<std::array<uint32_t, 3>> nodesOf(const TSTree* tree)
{
    std::vector<std::array<uint32_t, 3>> nodes;
    forEachNodeByCursor(ts_tree_root_node(tree), [&](TSNode node) {
        nodes.push_back({ts_node_symbol(node), ts_node_start_byte(node), ts_node_end_byte(node)});
    });
    return nodes;
}

// A reparse borrows the unchanged subtrees of the edited tree it starts from:
// the tree it gives stays whole when the one it borrowed from is freed first,
// on another thread, and is the tree a fresh parse gives.
TEST(ParseBudget, ReparsedTreeOutlivesTheTreeItBorrowedFrom)
{
    const QByteArray before = generated(kOrdinarySources[0], 40000);
    const int offset = before.indexOf("function compute20(");
    ASSERT_GT(offset, 0);
    const QByteArray inserted = "let added = [1, 2, 3].map(x => x + 1);\n";
    const QByteArray after = QByteArray(before).insert(offset, inserted);
    const uint32_t row = uint32_t(before.left(offset).count('\n'));
    const Parser parser = parserFor("script");
    TSTree* old = parseWithBudget(parser.get(), before);
    ASSERT_TRUE(old);
    const TSInputEdit edit{uint32_t(offset), uint32_t(offset), uint32_t(offset + inserted.size()),
                           {row, 0},         {row, 0},         {row + 1, 0}};
    ts_tree_edit(old, &edit);
    const Tree reparsed(reparseWithBudget(parser.get(), after, old));
    ASSERT_TRUE(reparsed);
    std::thread([old] { ts_tree_delete(old); }).join();
    const Tree fresh(parseWithBudget(parser.get(), after));
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(reparsed.get())));
    EXPECT_EQ(nodesOf(reparsed.get()), nodesOf(fresh.get()));
}

// Error recovery that would take gigabytes inside a single step of the parser
// is left at the allocation that crosses a limit: every block of that parse is
// freed, and the parser that lent its grammar serves the next parse.
TEST(ParseBudget, RunawayRecoveryIsAbandonedAndFreesEveryBlock)
{
    std::thread([] {
        const Parser parser = parserFor("java");
        const QByteArray runaway = QByteArray("a<").repeated(12000);
        const ParseBudgetScope file(qint64(4000000000));
        // Once, so that the thread's own first-use allocations are behind us.
        EXPECT_EQ(parseWithBudget(parser.get(), runaway), nullptr);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const size_t heldBefore = mallinfo2().uordblks;
        // No allocation limit: only the bytes held (or time) can stop it.
        EXPECT_EQ(parseWithBudget(parser.get(), runaway, std::numeric_limits<qint64>::max()),
                  nullptr);
        const size_t heldAfter = mallinfo2().uordblks;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_TRUE(parseBudgetExhausted());
        // The parse held tens of megabytes when it was left.
        EXPECT_LT(heldAfter, heldBefore + 64 * 1024);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512L * 1024L); // kilobytes
        const ParseBudgetScope next;
        const Tree tree(parseWithBudget(parser.get(), "class A {}"));
        ASSERT_TRUE(tree);
        EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(tree.get())), 10u);
    }).join();
}

// Bytes handed out by malloc and not freed, its own mappings included.
size_t heldByMalloc()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A tree built through long error recovery holds about what its own nodes
// take, not every block its parse ever held: the parse's stack, spread over
// hundreds of megabytes while many stack versions were alive, is given back
// when it ends.
TEST(ParseBudget, TreeAfterLongRecoveryHoldsAboutWhatItsNodesTake)
{
    std::thread([] {
        const Parser parser = parserFor("java");
        const QByteArray castLines = QByteArray("(A)\n").repeated(128 * 1024 / 4);
        const ParseBudgetScope file(qint64(4000000000));
        const size_t heldBefore = heldByMalloc();
        const Tree tree(parseWithBudget(parser.get(), castLines));
        ASSERT_TRUE(tree);
        // The scope keeps a copy of the last tree, which shares every node.
        const size_t held = heldByMalloc() - heldBefore;
        EXPECT_TRUE(ts_node_has_error(ts_tree_root_node(tree.get())));
        // A node's own record is under a hundred bytes, with its place in its
        // parent's list of children; the parse held about four times that.
        EXPECT_LT(held, 150 * nodesOf(tree.get()).size());
    }).join();
}

// A caller done with a tree it scored frees it whole, also when it is the
// one kept for the next parse; forgetting other bytes keeps that one.
TEST(ParseBudget, ForgottenTreeIsNoLongerKept)
{
    std::thread([] {
        const Parser parser = parserFor("java");
        const QByteArray castLines = QByteArray("(A)\n").repeated(64 * 1024 / 4);
        const ParseBudgetScope file(qint64(4000000000));
        const size_t heldBefore = heldByMalloc();
        Tree kept(parseWithBudget(parser.get(), castLines));
        ASSERT_TRUE(kept);
        const Tree other(parseWithBudget(parser.get(), "class A {}"));
        ASSERT_TRUE(other);
        keepParsedTree(castLines, kept.get());
        forgetParsedTree("class A {}");
        {
            // Served by the kept tree: the same nodes below the root.
            const Tree again(parseWithBudget(parser.get(), castLines));
            ASSERT_TRUE(again);
            EXPECT_EQ(ts_node_child(ts_tree_root_node(again.get()), 0).id,
                      ts_node_child(ts_tree_root_node(kept.get()), 0).id);
        }
        forgetParsedTree(castLines);
        kept.reset();
        EXPECT_LT(heldByMalloc(), heldBefore + 256 * 1024);
    }).join();
}

TEST(ParseBudget, AstDocumentWithoutTreeIsNotOk)
{
    const ParseBudgetScope scope;
    QByteArray source = "a(b)+c;\n";
    source = source.repeated(1900000 / source.size());
    const AstDocument document(languageForName(QStringLiteral("csharp")), source);
    EXPECT_FALSE(document.ok());
    EXPECT_FALSE(document.hasError());
    EXPECT_TRUE(parseBudgetExhausted());
}

// Error recovery over many unclosed import braces, with a repair that tries
// line after line: where its allowance ends decides the answer, so that must
// not depend on how fast the machine is at the moment.
TEST(ParseBudget, SameFileGetsTheSameAnswerEveryRun)
{
    TempDir dir;
    const QString path =
        dir.write(QStringLiteral("braces.ts"), QByteArray("import {\n").repeated(1800));
    QByteArray first;
    for (int run = 0; run < 4; ++run) {
        const EngineRun result = runEngine({QStringLiteral("--dump-file"), path});
        ASSERT_EQ(result.exitCode, 0);
        if (run == 0)
            first = result.out;
        else
            EXPECT_EQ(result.out, first) << "run " << run;
        for (const QVariant& notice : result.json().value("analysisNotices").toList())
            EXPECT_NE(notice.toMap().value("message").toString(), parseTimeGuardNotice());
    }
}

struct DumpCase {
    const char* name;
    const char* fileName;
    QByteArray (*content)();
    bool outOfBudget;
};

QByteArray hostileCalls()
{
    const QByteArray line = "a(b)+c;\n";
    return line.repeated(1900000 / line.size());
}

QByteArray ordinaryCSharp()
{
    for (const OrdinarySource& source : kOrdinarySources) {
        if (QByteArray(source.language) == "csharp")
            return generated(source, 1900000);
    }
    return QByteArray();
}

void PrintTo(const DumpCase& c, std::ostream* out)
{
    *out << c.name;
}

// Error recovery that, unbounded, held gigabytes within one step of the parser.
QByteArray javaGenericOpeners()
{
    return QByteArray("a<").repeated(12000);
}

QByteArray pythonCommentOpenerLines()
{
    return QByteArray("/*\n").repeated(1400);
}

const DumpCase kDumpCases[] = {
    {"hostileCalls", "input.cs", hostileCalls, true},
    {"javaGenericOpeners", "input.java", javaGenericOpeners, true},
    {"pythonCommentOpenerLines", "input.py", pythonCommentOpenerLines, true},
    {"ordinaryCSharp", "input.cs", ordinaryCSharp, false},
};

class BudgetDumpTest : public ::testing::TestWithParam<DumpCase> {};

// A file whose tree cannot be built within its budget still gets one complete
// answer in good time, saying why its structure is missing.
TEST_P(BudgetDumpTest, DumpFileAnswersInGoodTime)
{
    TempDir dir;
    const QString path = dir.write(QLatin1String(GetParam().fileName), GetParam().content());
    QElapsedTimer timer;
    timer.start();
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    const QVariantMap result = run.json();
    bool noticed = false;
    for (const QVariant& notice : result.value("analysisNotices").toList())
        noticed = noticed || notice.toMap().value("message").toString() == outOfBudgetNotice();
    EXPECT_EQ(noticed, GetParam().outOfBudget);
    if (GetParam().outOfBudget) {
        EXPECT_TRUE(result.value("analysisPartial").toBool());
        EXPECT_EQ(result.value("analysisSourceMode").toString(), QLatin1String("heuristic"));
        EXPECT_EQ(result.value("analysisConfidence").toString(), QLatin1String("low"));
    }
}

INSTANTIATE_TEST_SUITE_P(DumpInputs, BudgetDumpTest, ::testing::ValuesIn(kDumpCases),
                         [](const ::testing::TestParamInfo<DumpCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
