#!/usr/bin/env python3
"""Damaged C/C++ files, ctags recall and changed answers, two engines side by side.

    bench/cfamily_damage_bench.py FOLDER --before ENGINE --after ENGINE [--jobs 4] [--list]
                                  [--suffixes .rs,.js,...]

For the C/C++ files of FOLDER (.c .h .cc .cpp .cxx .hh .hpp, or the suffixes given) it
prints, per engine:
- the files whose tree has errors (`analysisHasAstErrors` of `--dump-file`);
- the definitions Universal Ctags finds (kinds function, class, struct, union, method,
  enum; by name per file) that the engine's `--index-facts` lists under the same name
  (defs and their members);
and, between the two, the files whose facts changed, split by whether the file had errors
before, with the ctags definitions the second engine lost (`--list` names them all).
Prints figures only; it asserts nothing.
"""
import argparse
import collections
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

SUFFIXES = (".c", ".h", ".cc", ".cpp", ".cxx", ".hh", ".hpp")
CTAGS_KINDS = {"function", "class", "struct", "union", "method", "enum"}


def source_files(folder, suffixes=SUFFIXES):
    out = []
    for root, dirs, files in os.walk(folder):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in files:
            if name.endswith(suffixes):
                out.append(os.path.join(root, name))
    return sorted(out)


def index_facts(engine, folder, files):
    proc = subprocess.run([engine, "--index-facts", "--root", folder],
                          input="\n".join(files) + "\n", capture_output=True, text=True)
    facts = {}
    for line in proc.stdout.splitlines():
        try:
            record = json.loads(line)
        except ValueError:
            continue
        path = record.get("path")
        if path:
            record.pop("modified", None)
            facts[path] = record
    return facts


def def_names(record):
    names = set()
    stack = list(record.get("defs", []))
    while stack:
        item = stack.pop()
        if "n" in item:
            names.add(item["n"])
        # Definitions are flat (a member names its owner in "o"); "m" is a
        # count of arguments, not a list of members.
        for key in ("m", "members"):
            if isinstance(item.get(key), list):
                stack.extend(item[key])
    return names


def has_errors(engine, path):
    proc = subprocess.run([engine, "--dump-file", path], capture_output=True, text=True)
    try:
        return bool(json.loads(proc.stdout).get("analysisHasAstErrors"))
    except ValueError:
        return None


def ctags_defs(files):
    proc = subprocess.run(["ctags", "--output-format=json", "--fields=+K", "-f", "-", "-L", "-"],
                          input="\n".join(files) + "\n", capture_output=True, text=True)
    defs = collections.defaultdict(set)
    for line in proc.stdout.splitlines():
        try:
            tag = json.loads(line)
        except ValueError:
            continue
        if tag.get("_type") == "tag" and tag.get("kind") in CTAGS_KINDS:
            defs[tag["path"]].add(tag["name"])
    return defs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--suffixes", help="comma-separated file suffixes instead of C/C++'s")
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    suffixes = tuple(args.suffixes.split(",")) if args.suffixes else SUFFIXES
    files = source_files(folder, suffixes)
    tags = ctags_defs(files)
    engines = {"before": args.before, "after": args.after}
    facts = {k: index_facts(e, folder, files) for k, e in engines.items()}
    errors = {}
    with ThreadPoolExecutor(args.jobs) as pool:
        for key, engine in engines.items():
            errors[key] = dict(zip(files, pool.map(lambda p, e=engine: has_errors(e, p), files)))
    total_tags = sum(len(v) for v in tags.values())
    print(f"{os.path.basename(folder)}: {len(files)} files, {total_tags} ctags definitions")
    for key in engines:
        damaged = sum(1 for p in files if errors[key][p])
        found = sum(len(tags[p] & def_names(facts[key].get(p, {}))) for p in files)
        print(f"  {key}: files with errors {damaged} ({100.0 * damaged / max(1, len(files)):.1f} %),"
              f" ctags recall {found} of {total_tags}")
    changed_clean = [p for p in files if not errors["before"][p]
                     and facts["before"].get(p) != facts["after"].get(p)]
    changed_damaged = [p for p in files if errors["before"][p]
                       and facts["before"].get(p) != facts["after"].get(p)]
    print(f"  changed facts: {len(changed_damaged)} files with errors before,"
          f" {len(changed_clean)} without")
    for p in changed_clean:
        print(f"    CHANGED WITHOUT ERRORS: {os.path.relpath(p, folder)}")
    lost = []
    for p in files:
        before = tags[p] & def_names(facts["before"].get(p, {}))
        after = tags[p] & def_names(facts["after"].get(p, {}))
        for name in sorted(before - after):
            lost.append((os.path.relpath(p, folder), name))
        if args.list:
            for name in sorted(after - before):
                print(f"    gained {os.path.relpath(p, folder)} {name}")
    print(f"  ctags definitions lost: {len(lost)}")
    for path, name in lost:
        print(f"    lost {path} {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
