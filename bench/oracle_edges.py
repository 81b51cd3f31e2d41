#!/usr/bin/env python3
"""Judges the engine's call edges against resolvers that know where a call goes.

    bench/oracle_edges.py <folder>... [--engine build/bin/corvalt-engine] [--max-files 200]
        [--max-c-files 80] [--jobs 3] [--examples 4] [--seed 104] [--families ts,py,go,c]
        [--oracle-timeout 3600] [--save counts.json]
        [--keep-oracle DIR]
    bench/oracle_edges.py --totals counts.json...

For each folder (one project) it builds the index in a temporary cache, picks up
to --max-files files per language family (all of them when there are fewer; a
seeded sample otherwise), asks the engine for each (`--path`) and asks the
family's resolver where each call of those files goes (bench/oracle/: the
TypeScript checker for TS/JS, jedi for Python, go/types for Go, clang's AST for
C and C++; set them up with bench/oracle/setup.sh). Then it prints, per project
and family:

- the engine's edges (each `calls` entry of a symbol: cross-file, and in-file)
  judged right, wrong or unknown, by confidence, and the cross-file ones by
  evidence. An edge is right when a call of the calling symbol goes where it
  points; wrong when the resolver places the calls of that name elsewhere (in
  another definition, a local binding, or outside the project); unknown when it
  cannot place them, or the call goes through an interface or virtual method;
- recall: the calls the resolver places in another project file, made inside a
  symbol of the sample, and how many the engine links to that definition;
- the target side: each caller from another file that a symbol's `calledBy`
  lists, judged the same way (when the caller's file is in the sample), whether
  the caller side has the same edge, and whether `--index-contents` counts as
  many callers as `calledBy` lists;
- the first --examples disagreements of each kind, with file:line.

A call is matched to the engine's call sites by file, line and called name.
Figures cover the sampled files only, and say so in the header line.
"""
import argparse
import collections
import hashlib
import json
import os
import random
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ORACLE = os.path.join(HERE, "oracle")
FAMILIES = {
    "ts": (".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs", ".mts", ".cts"),
    "py": (".py",),
    "go": (".go",),
    "c": (".c", ".cc", ".cpp", ".cxx"),
}
SKIPPED = {"node_modules", ".git", "vendor", "dist", "build", "third_party", "__pycache__",
           ".next", "coverage", "testdata"}
CALLABLE = {"function", "method", "class", "constructor"}
DETAIL = re.compile(r"^calls into .* \(([^()]*)\)$")


def oracle_command(family, root, jobs):
    if family == "ts":
        return ["node", os.path.join(ORACLE, "ts_calls.js"), root]
    if family == "py":
        return ["/usr/bin/python3", os.path.join(ORACLE, "py_calls.py"), root, "--jobs", str(jobs)]
    if family == "go":
        return [os.path.join(ORACLE, "bin", "go_calls"), root]
    return [sys.executable, os.path.join(ORACLE, "c_calls.py"), root, "--jobs", str(jobs)]


def bundled(path):
    """True for a minified or bundled script (a line over 1,000 characters in its first 64 KiB),
    which no one reads by its calls: it is left out of the sample, not out of the index."""
    if not path.endswith((".js", ".mjs", ".cjs")):
        return False
    try:
        with open(path, "rb") as source:
            return any(len(line) > 1000 for line in source.read(65536).splitlines())
    except OSError:
        return True


def family_files(root, max_files, seed, max_c_files):
    found = collections.defaultdict(list)
    for folder, folders, names in os.walk(root):
        folders[:] = sorted(f for f in folders if f not in SKIPPED and not f.startswith("."))
        for name in sorted(names):
            path = os.path.join(folder, name)
            if ".min." in name or name.endswith(".d.ts") or bundled(path):
                continue
            for family, suffixes in FAMILIES.items():
                if name.endswith(suffixes):
                    try:
                        if os.path.getsize(path) <= 512 * 1024:
                            found[family].append(path)
                    except OSError:
                        pass
    picked = {}
    for family, paths in found.items():
        limit = max_c_files if family == "c" else max_files
        if len(paths) > limit:
            paths = sorted(random.Random(seed).sample(paths, limit))
        picked[family] = (paths, len(found[family]))
    return picked


def run_engine(engine, env, *arguments):
    done = subprocess.run([engine, *arguments], capture_output=True, text=True, env=env,
                          timeout=900)
    lines = done.stdout.splitlines()
    try:
        return json.loads(lines[0]) if lines else {}
    except ValueError:
        return {}


def run_oracle(family, root, paths, jobs, timeout, keep=None):
    notes = []
    stored = None
    if keep:
        # The resolvers' answers depend on the project and the sample only, so that two
        # engines judged one after the other share them.
        digest = hashlib.sha1("\n".join([family, root] + paths).encode()).hexdigest()
        stored = os.path.join(keep, f"{os.path.basename(root)}-{family}-{digest[:12]}.json")
        if os.path.exists(stored):
            with open(stored) as f:
                output, notes = json.load(f)
            return parse_oracle(output, notes)
    try:
        done = subprocess.run(oracle_command(family, root, jobs), input="\n".join(paths) + "\n",
                              capture_output=True, text=True, timeout=timeout)
        output = done.stdout
        if done.returncode:
            notes = done.stderr.strip().splitlines()[-1:]
    except subprocess.TimeoutExpired as expired:
        # What the oracle printed before its time ran out is judged; the rest stays unknown.
        output = expired.stdout or ""
        output = output.decode("utf-8", "replace") if isinstance(output, bytes) else output
        notes = [f"oracle stopped after {timeout} s"]
    if stored:
        os.makedirs(keep, exist_ok=True)
        with open(stored, "w") as f:
            json.dump([output, notes], f)
    return parse_oracle(output, notes)


def parse_oracle(output, notes):
    sites, decls = [], collections.defaultdict(set)
    for line in output.splitlines():
        try:
            item = json.loads(line)
        except ValueError:
            continue
        if "decl" in item:
            decls[item["decl"]].add((item["file"], item["line"]))
        else:
            sites.append(item)
    return sites, decls, notes


class Symbol:
    def __init__(self, file, data):
        self.file = file
        self.name = data.get("name", "")
        self.line = int(data.get("line") or 0)
        self.end = int(data.get("endLine") or self.line)
        self.sites = [(int(s.get("line") or 0), s.get("name", "")) for s in data.get("callSites", [])]
        self.calls = data.get("calls", [])
        self.called_by = data.get("calledBy", [])
        self.kind = data.get("kind", "")
        # calledBy lists at most 400 callers from other files; the rest are only counted.
        self.capped = "calledByTotal" in data

    def label(self):
        return f"{self.name}:{self.line}"


def symbols_of(file, answer):
    result, pending = [], list(answer.get("symbols", []))
    while pending:
        data = pending.pop()
        result.append(Symbol(file, data))
        pending += data.get("members", [])
    return result


class Judge:
    """Compares the engine's edges with the oracle's answers for one family of one project."""

    def __init__(self, root, sites, decls, read):
        self.root = root
        self.decls = decls
        self.read = read  # the files the oracle read
        self.sources = {}  # file -> its lines, read when an overload is in question
        self.by_file = collections.defaultdict(list)
        for site in sites:
            self.by_file[site["file"]].append(site)
        self.owner = {}  # id(site) -> Symbol

    def assign(self, file, symbols):
        """Gives each oracle call of the file to the engine symbol that lists it."""
        exact, by_name = {}, collections.defaultdict(list)
        # Deeper symbols come later in `symbols` only by chance; the smallest span wins.
        for symbol in sorted(symbols, key=lambda s: -(s.end - s.line)):
            for line, name in symbol.sites:
                exact[(line, name)] = symbol
                by_name[name].append((line, symbol))
        for site in self.by_file.get(file, ()):
            symbol = exact.get((site["line"], site["name"])) or exact.get((site.get("start"),
                                                                            site["name"]))
            if symbol is None:
                # A symbol lists each called name once: a later call of the same name
                # belongs to the smallest symbol that spans it and lists the name.
                spans = [(s.end - s.line, s) for _, s in by_name.get(site["name"], ())
                         if s.line <= site["line"] <= s.end]
                symbol = min(spans, key=lambda x: x[0])[1] if spans else None
            if symbol is None:
                near = [(abs(line - site["line"]), s) for line, s in by_name.get(site["name"], ())
                        if abs(line - site["line"]) <= 2]
                symbol = min(near, key=lambda x: x[0])[1] if near else None
            if symbol is not None:
                self.owner[id(site)] = symbol

    def overload(self, file, line, name):
        """True when the definition at file:line is an overload's signature (Python's
        @overload, TypeScript's body-less declaration): the oracle names the implementation."""
        if file not in self.sources:
            try:
                with open(os.path.join(self.root, file), encoding="utf-8", errors="replace") as f:
                    self.sources[file] = f.read().splitlines()
            except OSError:
                self.sources[file] = []
        lines = self.sources[file][max(0, line - 2):line + 1]
        return any("overload" in text for text in lines) or any(
            name in text and text.rstrip().endswith(";") for text in lines)

    def sites_of(self, symbol):
        return [s for s in self.by_file.get(symbol.file, ()) if self.owner.get(id(s)) is symbol]

    def reaches(self, site, file, line, name):
        """True when the oracle's target of the site is the definition at file:line."""
        target = site.get("target")
        if not target:
            return False
        if target["file"] == file and (abs(target["line"] - line) <= 2
                                       or target["name"] == name and 0 <= target["line"] - line <= 8):
            # The engine may give the line of a decorator or attribute above the name.
            return True
        if target["file"] == file and target["name"] == name and line < target["line"] \
                and self.overload(file, line, name):
            return True
        key = target.get("key")
        if key:
            places = self.decls.get(key, set())
            if any(f == file and abs(l - line) <= 2 for f, l in places):
                return True
            # A function with external linkage is one function by its name: its definition
            # in a file the oracle did not read, or the variant of another #if branch.
            if target["name"] == name and ":" not in key and target["kind"] in ("function", "method") \
                    and (file not in self.read or any(f == file for f, _ in places)):
                return True
            # Two static functions of one name in one file are variants of an #if.
            if target["name"] == name and ":" in key and target["file"] == file:
                return True
        return False

    def verdict(self, sites, file, line, name):
        """("right" | "wrong" | "unknown", the site that decides or None)."""
        for site in sites:
            if self.reaches(site, file, line, name):
                return "right", site
        named = [s for s in sites if s["name"] == name]
        if any(s.get("target", {}).get("dynamic") for s in named):
            return "unknown", named[0]
        judged = [s for s in named if s.get("target") or s.get("outside")]
        if judged:
            return "wrong", judged[0]
        return "unknown", named[0] if named else None


def describe(site):
    if site is None:
        return "no call of that name found"
    if site.get("outside"):
        return "oracle: outside the project"
    target = site.get("target")
    if not target:
        return "oracle: unknown"
    return f"oracle: {target['kind']} {target['name']} at {target['file']}:{target['line']}"


class Tally:
    def __init__(self):
        self.counts = collections.Counter()
        self.examples = collections.defaultdict(list)

    def add(self, key, example=None, limit=4):
        self.counts[key] += 1
        if example and len(self.examples[key]) < limit:
            self.examples[key].append(example)


def judge_family(root, family, paths, answers, sites, decls, contents, tally, limit):
    rel = lambda p: os.path.relpath(p, root)
    # The files the oracle read: a resolver stopped by its timeout read only some.
    judge = Judge(root, sites, decls, {site["file"] for site in sites})
    symbols = {}
    for path in paths:
        file = rel(path)
        symbols[file] = symbols_of(file, answers.get(path, {}))
        judge.assign(file, symbols[file])
    sampled = set(symbols)
    at = lambda site, fallback: (f"{site['file']}:{site['line']}" if site else fallback)

    # Caller side: every `calls` entry of every symbol.
    caller_edges = set()
    for file, found in symbols.items():
        for symbol in found:
            own = judge.sites_of(symbol)
            for call in symbol.calls:
                cross = bool(call.get("path"))
                target_file = rel(call["path"]) if cross else file
                name, line = call.get("name", ""), int(call.get("line") or 0)
                confidence = call.get("confidence", "?")
                evidence = "in-file"
                if cross:
                    match = DETAIL.match(call.get("detail", ""))
                    evidence = match.group(1) if match else "?"
                    caller_edges.add((file, symbol.name, symbol.line, target_file, name))
                result, site = judge.verdict(own, target_file, line, name)
                side = "cross" if cross else "in-file"
                example = (f"{at(site, f'{file}:{symbol.line}')} {symbol.label()} -> "
                           f"{target_file}:{line} {name} [{confidence} {evidence}]; {describe(site)}")
                tally.add(("edge", side, confidence, result), example if result == "wrong" else None,
                          limit)
                if cross:
                    tally.add(("evidence", evidence, result))

    # Recall: calls the oracle places in another project file, inside a sampled symbol.
    for file, found in symbols.items():
        for site in judge.by_file.get(file, ()):
            target = site.get("target")
            if not target or target["file"] == file or target.get("dynamic") \
                    or target["kind"] not in CALLABLE:
                continue
            # A C prototype in a header whose definition lies in the calling file.
            if any(f == file for f, _ in judge.decls.get(target.get("key"), ())):
                continue
            symbol = judge.owner.get(id(site))
            if symbol is None:
                # A call at the top level is listed only among its target's callers.
                if target["file"] not in symbols:
                    tally.add(("recall", "top level, target not sampled"))
                    continue
                callee = [s for s in symbols[target["file"]]
                          if s.name == target["name"] and -8 <= target["line"] - s.line <= 2]
                linked = any(c.get("path") and rel(c["path"]) == file
                             and abs(int(c.get("line") or 0) - site["line"]) <= 1
                             and str(c.get("name", "")).startswith("(top level of")
                             for s in callee for c in s.called_by)
                tally.add(("recall", "top level linked" if linked else "top level missed"),
                          None if linked else f"{file}:{site['line']} (top level) -> "
                          f"{target['file']}:{target['line']} {target['name']}", limit)
                continue
            linked = any(c.get("path") and judge.reaches(site, rel(c["path"]), int(c.get("line") or 0),
                                                          c.get("name", ""))
                         for c in symbol.calls)
            tally.add(("recall", "linked" if linked else "missed"),
                      None if linked else f"{file}:{site['line']} {symbol.label()} -> "
                      f"{target['file']}:{target['line']} {target['name']}", limit)

    # Target side: each caller from another file listed in `calledBy`.
    for file, found in symbols.items():
        for symbol in found:
            for caller in symbol.called_by:
                if not caller.get("path"):
                    continue
                caller_file = rel(caller["path"])
                confidence = caller.get("confidence", "?")
                if caller_file not in sampled:
                    tally.add(("target", confidence, "caller not sampled"))
                    continue
                caller_name, caller_line = caller.get("name", ""), int(caller.get("line") or 0)
                if caller_name.startswith("(top level of"):
                    own = [s for s in judge.by_file.get(caller_file, ())
                           if judge.owner.get(id(s)) is None and abs(s["line"] - caller_line) <= 1]
                    agreed = None
                else:
                    callers = [s for s in symbols[caller_file]
                               if s.name == caller_name and s.line == caller_line]
                    own = [s for c in callers for s in judge.sites_of(c)]
                    agreed = (caller_file, caller_name, caller_line, file, symbol.name) in caller_edges
                result, site = judge.verdict(own, file, symbol.line, symbol.name)
                tally.add(("target", confidence, result),
                          f"{at(site, f'{caller_file}:{caller_line}')} {caller_name} -> "
                          f"{file}:{symbol.line} {symbol.name} [{confidence}]; {describe(site)}"
                          if result == "wrong" else None, limit)
                if agreed is not None:
                    tally.add(("agree", "callers listed by the caller side" if agreed
                               else "callers missing on the caller side"),
                              None if agreed else f"{caller_file}:{caller_line} {caller_name} -> "
                              f"{file}:{symbol.line} {symbol.name}", limit)
    # The other way: each cross-file edge into a sampled file is listed among its target's callers.
    listed = set()
    for file, found in symbols.items():
        for symbol in found:
            for caller in symbol.called_by:
                if caller.get("path"):
                    listed.add((rel(caller["path"]), caller.get("name", ""),
                                int(caller.get("line") or 0), file, symbol.name))
    capped = {(file, symbol.name) for file, found in symbols.items() for symbol in found
              if symbol.capped}
    for edge in caller_edges:
        if edge[3] in sampled and (edge[3], edge[4]) not in capped:
            ok = edge in listed
            tally.add(("agree", "edges listed by the target side" if ok
                       else "edges missing on the target side"),
                      None if ok else f"{edge[0]}:{edge[2]} {edge[1]} -> {edge[3]} {edge[4]}", limit)
    # --index-contents counts callers per definition; calledBy lists them.
    for file, found in symbols.items():
        listed_count = collections.Counter()
        for symbol in found:
            callers = {(c.get("path"), c.get("name"), c.get("line")) for c in symbol.called_by
                       if c.get("path")}
            listed_count[(symbol.name, symbol.line)] = len(callers)
        for definition in contents.get(file, ()):
            key = (definition.get("name"), int(definition.get("line") or 0))
            if key not in listed_count or not (definition.get("callers") or listed_count[key]):
                continue
            same = definition.get("callers", 0) == listed_count[key] or listed_count[key] >= 400
            tally.add(("contents", "callers count = calledBy" if same else "callers count != calledBy"),
                      None if same else f"{file}:{key[1]} {key[0]}: index-contents "
                      f"{definition.get('callers', 0)}, calledBy {listed_count[key]}", limit)


def percent(right, total):
    return f"{right}/{total}" + (f" ({100.0 * right / total:.1f}%)" if total else "")


def report(name, family, counts, sampled, total, notes):
    c = counts
    print(f"\n## {name} [{family}] files judged {sampled} of {total}" + (f"  ({'; '.join(notes)})"
                                                                            if notes else ""))
    for side in ("cross", "in-file"):
        for confidence in ("high", "medium", "low"):
            right, wrong, unknown = (c[("edge", side, confidence, r)] for r in ("right", "wrong", "unknown"))
            if right + wrong + unknown:
                print(f"  {side:8} {confidence:6} right {percent(right, right + wrong)}, wrong {wrong}, "
                      f"unknown {unknown}")
    evidence = sorted({k[1] for k in c if k[0] == "evidence"})
    if evidence:
        print("  by evidence: " + ", ".join(
            f"{e} {c[('evidence', e, 'right')]}/{c[('evidence', e, 'right')] + c[('evidence', e, 'wrong')]}"
            f" (+{c[('evidence', e, 'unknown')]} unknown)" for e in evidence))
    linked, missed = c[("recall", "linked")], c[("recall", "missed")]
    print(f"  recall: engine links {percent(linked, linked + missed)} of the oracle's cross-file calls "
          f"made in a symbol")
    linked, missed = c[("recall", "top level linked")], c[("recall", "top level missed")]
    print(f"          and {percent(linked, linked + missed)} of those at top level (read from the "
          f"target's callers; {c[('recall', 'top level, target not sampled')]} more whose target "
          f"file is not sampled)")
    for confidence in ("high", "medium", "low"):
        right, wrong, unknown = (c[("target", confidence, r)] for r in ("right", "wrong", "unknown"))
        unsampled = c[("target", confidence, "caller not sampled")]
        if right + wrong + unknown + unsampled:
            print(f"  target side {confidence:6} right {percent(right, right + wrong)}, wrong {wrong}, "
                  f"unknown {unknown}, caller not sampled {unsampled}")
    for first, second in (("callers listed by the caller side", "callers missing on the caller side"),
                          ("edges listed by the target side", "edges missing on the target side"),
                          ("callers count = calledBy", "callers count != calledBy")):
        kind = "contents" if "count" in first else "agree"
        ok, bad = c[(kind, first)], c[(kind, second)]
        if ok + bad:
            print(f"  {first}: {percent(ok, ok + bad)}")


def examples(tally):
    for key in sorted(tally.examples, key=str):
        shown = tally.examples[key]
        if shown:
            print(f"  {' '.join(key)} ({tally.counts[key]}):")
            for line in shown:
                print(f"    {line}")


def run_project(root, options):
    root = os.path.abspath(root)
    name = os.path.basename(root.rstrip("/"))
    picked = family_files(root, options.max_files, options.seed, options.max_c_files)
    wanted = [f for f in options.families.split(",") if f in picked]
    if not wanted:
        print(f"\n## {name}: no file of a judged family")
        return {}
    with tempfile.TemporaryDirectory(prefix="oracle-") as work:
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "xdg"))
        cache = os.path.join(work, "index.cache")
        stats = run_engine(options.engine, env, "--root", root, "--cache", cache, "--build-index")
        contents_answer = run_engine(options.engine, env, "--root", root, "--cache", cache,
                                     "--index-contents")
        contents = {os.path.relpath(f.get("path", ""), root): f.get("definitions", [])
                    for f in contents_answer.get("files", [])}
        paths = [p for family in wanted for p in picked[family][0]]
        with ThreadPoolExecutor(options.jobs) as pool:
            answers = dict(zip(paths, pool.map(
                lambda p: run_engine(options.engine, env, "--root", root, "--cache", cache,
                                     "--path", p), paths)))
    print(f"\n# {name}: {stats.get('files', 0)} files indexed, {stats.get('crossFileEdges', 0)} "
          f"cross-file edges {json.dumps(stats.get('edgesByEvidence', {}), sort_keys=True)}")
    tallies = {}
    for family in wanted:
        paths, total = picked[family]
        sites, decls, notes = run_oracle(family, root, paths, options.jobs, options.oracle_timeout,
                                         options.keep_oracle)
        tally = Tally()
        judge_family(root, family, paths, answers, sites, decls, contents, tally, options.examples)
        placed = sum(1 for s in sites if s.get("target") or s.get("outside"))
        notes = notes + [f"oracle placed {placed} of {len(sites)} calls"]
        report(name, family, tally.counts, len(paths), total, notes)
        examples(tally)
        tallies[family] = tally
        sys.stdout.flush()
    return tallies


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--engine", default=os.path.join(HERE, "..", "build", "bin", "corvalt-engine"))
    parser.add_argument("--max-files", type=int, default=200)
    # clang's dump of one C or C++ file with its system headers runs to tens of MB.
    parser.add_argument("--max-c-files", type=int, default=80)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--oracle-timeout", type=int, default=3600,
                        help="seconds one resolver may take on one family of one project")
    parser.add_argument("--examples", type=int, default=4)
    parser.add_argument("--seed", type=int, default=104)
    parser.add_argument("--families", default="ts,py,go,c")
    parser.add_argument("--keep-oracle", metavar="DIR",
                        help="keep the resolvers' answers in DIR and reuse them on the next run")
    parser.add_argument("--save", help="write the counts per project and family to this JSON file")
    parser.add_argument("--totals", action="store_true",
                        help="the folders are files written by --save: print their totals only")
    options = parser.parse_args()
    options.engine = os.path.abspath(options.engine)
    totals = collections.defaultdict(collections.Counter)
    saved = {}
    for folder in options.folders:
        if options.totals:
            with open(folder) as f:
                for counts in json.load(f).values():
                    for family, items in counts.items():
                        totals[family].update({tuple(k): v for k, v in items})
            continue
        saved[folder] = {}
        for family, tally in run_project(folder, options).items():
            totals[family].update(tally.counts)
            saved[folder][family] = [[list(k), v] for k, v in tally.counts.items()]
        if options.save:
            with open(options.save, "w") as out:
                json.dump(saved, out)
    print("\n# Totals per family")
    for family, counts in sorted(totals.items()):
        report("all projects", family, counts, "-", "-", [])


if __name__ == "__main__":
    sys.exit(main())
