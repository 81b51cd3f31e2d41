#!/usr/bin/env python3
"""Counts call edges of two engines on projects full of calls through receivers.

Writes a multi-crate Rust workspace (builder chains after byte literals, free
functions and #[test] functions that share the chain's method names, and a
crate calling those tests' names), a Qt-style C++ project (classes calling
their fields' methods named like their own, also with the class's methods
defined in a second .cpp), a C# project (services calling injected services'
methods named like their own, also of a partial class in a second file,
builders calling fresh builders, [Fact] tests) and a Go module (methods
calling through their receiver, its fields and parameters, with the type's
methods spread over the package's files); optionally adds a folder made by
bench/generate_mixed_project.sh. For each project and engine it
prints the cross-file edges of an index build and the in-file edges of every
file, then the edges the second engine no longer makes, a sample of which can
be read by hand against the generated sources.

    bench/receiver_edges_bench.py <work folder> <engine before> <engine after>
        [--modules N] [--mixed <folder>] [--sample 20]
"""
import argparse
import json
import os
import random
import subprocess
import sys


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


def rust_workspace(root, modules):
    write(f"{root}/Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n")
    for m in range(modules):
        write(f"{root}/crates/printer{m}/src/lib.rs", f"""pub struct Standard{m} {{
    path: bool,
}}

pub fn search_reader{m}(path: &str) -> bool {{
    !path.is_empty()
}}

pub fn build_searcher{m}() -> Standard{m} {{
    Standard{m} {{ path: true }}
}}
""")
        write(f"{root}/crates/searcher{m}/src/builder.rs", f"""pub struct SearcherBuilder{m} {{
    line_number: bool,
}}

impl SearcherBuilder{m} {{
    pub fn new() -> SearcherBuilder{m} {{
        SearcherBuilder{m} {{ line_number: true }}
    }}

    pub fn line_number{m}(&mut self, yes: bool) -> &mut SearcherBuilder{m} {{
        self.line_number = yes;
        self
    }}

    pub fn heap_limit{m}(&mut self, limit: usize) -> &mut SearcherBuilder{m} {{
        self.line_number{m}(limit > 0)
    }}
}}
""")
        write(f"{root}/crates/searcher{m}/src/lib.rs", f"""mod builder;

use builder::SearcherBuilder{m};

pub fn run_search{m}(m: &Matcher, data: &[u8], sink: &mut Sink) {{
    let searcher = SearcherBuilder{m}::new()
        .binary_detection(BinaryDetection::quit(b'\\x00'))
        .build_searcher{m}()
        .search_reader{m}(&m, data, sink);
}}

pub fn count_lines{m}(data: &[u8]) -> usize {{
    let mut builder = SearcherBuilder{m}::new();
    builder.line_number{m}(true).heap_limit{m}(0);
    summary{m}(data)
}}

pub fn summary{m}(data: &[u8]) -> usize {{
    data.len()
}}

#[cfg(test)]
mod tests {{
    use super::*;

    #[test]
    fn line_number{m}() {{
        assert_eq!(summary{m}(b"a"), 1);
    }}

    #[test]
    fn heap_limit{m}() {{
        assert_eq!(count_lines{m}(b"ab"), 2);
    }}
}}
""")
        write(f"{root}/crates/searcher{m}/tests/lines.rs", f"""use searcher{m}::count_lines{m};

#[test]
fn counts_folded_lines{m}() {{
    assert_eq!(count_lines{m}(b"a\\n b"), 4);
}}
""")
        write(f"{root}/crates/client{m}/src/lib.rs", f"""pub fn report{m}(runner: &Runner, data: &[u8]) -> usize {{
    counts_folded_lines{m}();
    runner.heap_limit_check{m}();
    runner.counts_folded_lines{m}();
    summary{m}(data)
}}
""")


def qt_project(root, modules):
    for m in range(modules):
        cls = f"CaptureTool{m}"
        write(f"{root}/src/capturetool{m}.h", f"""#pragma once

#include <QList>
#include <QPixmap>

class {cls}
{{
public:
    void clear();
    int size() const;
    void reset();
    void historyConfirmationToDelete();
    void append(int index);
    void undoCapture();
    void redoCapture();
    void restoreFromHistory();
    void applyPendingEdits();

private:
    QList<QPixmap> m_imageCache;
    QList<int> m_vectorButtons;
    ConfigHandler config;
}};
""")
        write(f"{root}/src/capturetool{m}.cpp", f"""#include "capturetool{m}.h"

void {cls}::clear()
{{
    m_vectorButtons.clear();
}}

int {cls}::size() const
{{
    return m_vectorButtons.count();
}}

void {cls}::reset()
{{
    m_imageCache.clear();
    if (m_vectorButtons.size() > 0 && config.historyConfirmationToDelete())
        clear();
    this->append(size());
}}

void {cls}::historyConfirmationToDelete()
{{
    m_imageCache.append(QPixmap());
}}

void {cls}::append(int index)
{{
    m_vectorButtons.append(index);
}}

void {cls}::undoCapture()
{{
    config.restoreFromHistory();
    m_imageCache.applyPendingEdits();
}}

void {cls}::redoCapture()
{{
    restoreFromHistory();
    this->applyPendingEdits();
}}
""")
        write(f"{root}/src/capturetool{m}_history.cpp", f"""#include "capturetool{m}.h"

void {cls}::restoreFromHistory()
{{
    m_vectorButtons.clear();
}}

void {cls}::applyPendingEdits()
{{
    m_imageCache.clear();
}}
""")


def csharp_project(root, modules):
    write(f"{root}/Shop/Shop.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\" />\n")
    for m in range(modules):
        write(f"{root}/Shop/Orders/OrderService{m}.cs", f"""namespace Shop.Orders
{{
    public class OrderService{m}
    {{
        private readonly ITypeService{m} _typeService;

        public IList<OrderType> List()
        {{
            return Types();
        }}

        public IList<OrderType> Types()
        {{
            return _typeService.List();
        }}

        public IList<OrderType> Refresh()
        {{
            return this.List();
        }}
    }}

    public partial class OrderLedger{m}
    {{
        private readonly ITypeService{m} _typeService;

        public void Sync()
        {{
            _typeService.ListOrderTypes{m}();
        }}

        public void Reload()
        {{
            ListOrderTypes{m}();
        }}
    }}

    public class OrderBuilder{m}
    {{
        public OrderBuilder{m} WithDefaultValues()
        {{
            return this;
        }}

        public OrderBuilder{m} WithAddress()
        {{
            var address = new AddressBuilder{m}().WithDefaultValues();
            return this;
        }}

        public Order Build()
        {{
            WithDefaultValues();
            return null;
        }}

        [Fact]
        public void CreatesAnOrder{m}()
        {{
            var order = new OrderBuilder{m}().Build();
        }}
    }}
}}
""")
        write(f"{root}/Shop/Orders/OrderLedger{m}.Queries.cs", f"""namespace Shop.Orders
{{
    public partial class OrderLedger{m}
    {{
        public IList<OrderType> ListOrderTypes{m}()
        {{
            return null;
        }}
    }}
}}
""")
        write(f"{root}/Shop/Addresses/AddressBuilder{m}.cs", f"""namespace Shop.Addresses
{{
    public class AddressBuilder{m}
    {{
        public AddressBuilder{m} WithDefaultValues()
        {{
            return this;
        }}
    }}

    public class TypeService{m} : ITypeService{m}
    {{
        public IList<OrderType> List()
        {{
            return new List<OrderType>();
        }}
    }}
}}
""")


def go_module(root, modules):
    write(f"{root}/go.mod", "module example.com/shop\n\ngo 1.21\n")
    for m in range(modules):
        write(f"{root}/server{m}/server.go", f"""package server{m}

type Server{m} struct {{
	store *Store{m}
	queue *Queue{m}
}}

func (s *Server{m}) Serve() {{
	s.listen()
	s.store.drainPending{m}()
	s.queue.flushBacklog{m}()
}}

func (s *Server{m}) Restart(peer *Server{m}) {{
	peer.drainPending{m}()
	startWorkers()
}}
""")
        write(f"{root}/server{m}/listen.go", f"""package server{m}

func (s *Server{m}) listen() {{
	s.drainPending{m}()
}}

func (s *Server{m}) drainPending{m}() {{}}

func startWorkers() {{}}
""")
        write(f"{root}/server{m}/queue.go", f"""package server{m}

type Queue{m} struct{{}}

func (q *Queue{m}) flushBacklog{m}() {{}}
""")


SOURCE_SUFFIXES = (".rs", ".cpp", ".h", ".cs", ".js", ".ts", ".py", ".java", ".go", ".php", ".swift")


def source_files(root):
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def run(engine, *arguments):
    done = subprocess.run([engine, *arguments], capture_output=True, text=True, timeout=600)
    return json.loads(done.stdout.splitlines()[0]) if done.stdout else {}


def edges(engine, root, cache):
    """(cross-file edge count of the build, set of in-file edges, set of cross-file edges)."""
    stats = run(engine, "--root", root, "--cache", cache, "--build-index")
    in_file, cross = set(), set()
    for path in source_files(root):
        analysis = run(engine, "--root", root, "--cache", cache, "--path", path)
        pending = [(s, "") for s in analysis.get("symbols", [])]
        while pending:
            symbol, owner = pending.pop()
            caller = f"{owner}{symbol.get('name')}:{symbol.get('line')}"
            for call in symbol.get("calls", []):
                target = f"{call.get('name')}:{call.get('line')}"
                if call.get("path"):
                    cross.add((os.path.relpath(path, root), caller,
                               os.path.relpath(call["path"], root) + " " + target))
                else:
                    in_file.add((os.path.relpath(path, root), caller, target))
            pending += [(member, f"{symbol.get('name')}.") for member in symbol.get("members", [])]
    return stats.get("crossFileEdges", 0), in_file, cross


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--modules", type=int, default=8)
    parser.add_argument("--mixed")
    parser.add_argument("--sample", type=int, default=20)
    options = parser.parse_args()

    projects = {}
    for name, writer in (("rust", rust_workspace), ("qt", qt_project), ("csharp", csharp_project),
                         ("go", go_module)):
        root = os.path.join(options.work, name)
        writer(root, options.modules)
        projects[name] = root
    if options.mixed:
        projects["mixed"] = os.path.abspath(options.mixed)

    removed = []
    print("project  engine  cross-file  in-file")
    for name, root in projects.items():
        results = {}
        for label, engine in (("before", options.before), ("after", options.after)):
            cache = os.path.join(options.work, f"{name}-{label}.cache")
            if os.path.exists(cache):
                os.remove(cache)
            results[label] = edges(engine, root, cache)
            count, in_file, _ = results[label]
            print(f"{name:8} {label:7} {count:10} {len(in_file):8}")
        for kind, index in (("in-file", 1), ("cross-file", 2)):
            gone = sorted(results["before"][index] - results["after"][index])
            added = sorted(results["after"][index] - results["before"][index])
            print(f"  {name} {kind}: {len(gone)} removed, {len(added)} added")
            removed += [(name, kind, edge) for edge in gone]
            for edge in added:
                print(f"    added {edge}")
    # The generated projects' edges are read by hand against their sources;
    # the mixed project's are counted by top folder (its damaged files hold
    # random tokens, whose symbols and calls mean nothing).
    shaped = [entry for entry in removed if entry[0] != "mixed"]
    random.seed(69)
    count = min(options.sample, len(shaped))
    print(f"\nSample of removed edges of the generated projects ({count} of {len(shaped)}):")
    for name, kind, (path, caller, target) in random.sample(shaped, count):
        print(f"  [{name} {kind}] {path}: {caller} -> {target}")
    folders = {}
    for name, _, (path, _, _) in removed:
        if name == "mixed":
            folders[path.split(os.sep)[0]] = folders.get(path.split(os.sep)[0], 0) + 1
    if folders:
        print("Removed edges of the mixed project by folder:", folders)


if __name__ == "__main__":
    sys.exit(main())
