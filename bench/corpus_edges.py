#!/usr/bin/env python3
"""Dumps the call edges one engine makes on real projects, and compares two dumps.

For each project folder: builds the index into a fresh cache, then asks for
every source file with project relations (--path) and records each entry of
its symbols' `calls` lists: the calling file and symbol, the target's file
(empty for an in-file edge), name and line, and the entry's detail (which
carries the evidence of a cross-file edge).

    bench/corpus_edges.py dump <engine> <out.json> <project folder>... [--jobs 3]
    bench/corpus_edges.py compare <before.json> <after.json> [--sample 30] [--seed 75]

`compare` prints, per project, the cross-file and in-file edge counts of both
dumps and how many edges each side has alone, then a random sample of the
changed edges to read by hand against the sources.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

SOURCE_SUFFIXES = (".rs", ".cpp", ".cc", ".hpp", ".h", ".c", ".cs", ".js", ".jsx", ".ts", ".tsx",
                   ".py", ".java", ".go", ".php", ".swift", ".kt", ".m", ".mm", ".rb", ".vb",
                   ".vue", ".sh")
SKIPPED_FOLDERS = {"node_modules", ".git", "vendor", "dist", "build"}


def source_files(root):
    for folder, folders, names in os.walk(root):
        folders[:] = sorted(f for f in folders if f not in SKIPPED_FOLDERS)
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def run(engine, *arguments):
    done = subprocess.run([engine, *arguments], capture_output=True, text=True, timeout=600)
    lines = done.stdout.splitlines()
    try:
        return json.loads(lines[0]) if lines else {}
    except ValueError:
        return {}


def file_edges(engine, root, cache, path):
    analysis = run(engine, "--root", root, "--cache", cache, "--path", path)
    edges = []
    pending = [(s, "") for s in analysis.get("symbols", [])]
    while pending:
        symbol, owner = pending.pop()
        caller = f"{owner}{symbol.get('name')}:{symbol.get('line')}"
        for call in symbol.get("calls", []):
            target_path = call.get("path") or ""
            if target_path:
                target_path = os.path.relpath(target_path, root)
            edges.append([os.path.relpath(path, root), caller, target_path,
                          f"{call.get('name')}:{call.get('line')}", call.get("detail", "")])
        pending += [(member, f"{symbol.get('name')}.") for member in symbol.get("members", [])]
    return edges


def dump(options):
    result = {}
    with tempfile.TemporaryDirectory() as work:
        for root in options.projects:
            root = os.path.abspath(root)
            name = os.path.basename(root.rstrip("/"))
            cache = os.path.join(work, name + ".bin")
            stats = run(options.engine, "--root", root, "--cache", cache, "--build-index")
            with ThreadPoolExecutor(options.jobs) as pool:
                lists = pool.map(lambda p: file_edges(options.engine, root, cache, p),
                                 source_files(root))
                edges = [edge for found in lists for edge in found]
            result[name] = {"stats": stats, "edges": edges}
            print(f"{name}: {stats.get('crossFileEdges', 0)} cross-file edges, "
                  f"{len(edges)} call entries", file=sys.stderr)
    with open(options.out, "w") as out:
        json.dump(result, out)


def compare(options):
    with open(options.before) as f:
        before = json.load(f)
    with open(options.after) as f:
        after = json.load(f)
    changed = []
    print(f"{'project':45} {'cross before':>12} {'after':>7} {'in-file before':>14} {'after':>7}"
          f" {'gone':>6} {'new':>6}")
    totals = [0, 0, 0, 0, 0, 0]
    for name in sorted(set(before) | set(after)):
        old = {tuple(e[:4]): e[4] for e in before.get(name, {}).get("edges", [])}
        new = {tuple(e[:4]): e[4] for e in after.get(name, {}).get("edges", [])}
        counts = [sum(1 for e in old if e[2]), sum(1 for e in new if e[2]),
                  sum(1 for e in old if not e[2]), sum(1 for e in new if not e[2])]
        gone = [("gone", name, e, old[e]) for e in sorted(set(old) - set(new))]
        added = [("new", name, e, new[e]) for e in sorted(set(new) - set(old))]
        counts += [len(gone), len(added)]
        totals = [t + c for t, c in zip(totals, counts)]
        changed += gone + added
        print(f"{name:45} {counts[0]:12} {counts[1]:7} {counts[2]:14} {counts[3]:7}"
              f" {counts[4]:6} {counts[5]:6}")
    print(f"{'total':45} {totals[0]:12} {totals[1]:7} {totals[2]:14} {totals[3]:7}"
          f" {totals[4]:6} {totals[5]:6}")
    random.seed(options.seed)
    sample = random.sample(changed, min(options.sample, len(changed)))
    print(f"\nSample of changed edges ({len(sample)} of {len(changed)}):")
    for state, name, (path, caller, target_path, target), detail in sample:
        where = target_path or "(same file)"
        print(f"  {state:4} [{name}] {path}: {caller} -> {where} {target}  {detail}")


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    dumping = commands.add_parser("dump")
    dumping.add_argument("engine")
    dumping.add_argument("out")
    dumping.add_argument("projects", nargs="+")
    dumping.add_argument("--jobs", type=int, default=3)
    comparing = commands.add_parser("compare")
    comparing.add_argument("before")
    comparing.add_argument("after")
    comparing.add_argument("--sample", type=int, default=30)
    comparing.add_argument("--seed", type=int, default=75)
    options = parser.parse_args()
    return dump(options) if options.command == "dump" else compare(options)


if __name__ == "__main__":
    sys.exit(main())
