#!/usr/bin/env python3
"""Dumps the routes and the HTTP-call-to-route edges one engine finds on real projects,
and compares two dumps.

For each project folder: builds the index into a fresh cache, reads every file's facts
once with --index-facts (its routes with their handlers and the paths its own routers mount
them at, and its HTTP client calls), then asks with --path for
each file that makes HTTP calls, to read the routes each call was linked to. Also counts
the lines that are both a route and an HTTP call of the same file, and the calls linked
to a route at their own file and line: correct answers have neither.

    bench/corpus_routes.py dump <engine> <out.json> <project folder>... [--jobs 3]
    bench/corpus_routes.py compare <before.json> <after.json> [--list PROJECT]...

`compare` prints, per project, the route and HTTP-edge counts of both dumps and how many
each side has alone, and how many routes are reached under mounts; `--list` prints every
changed route, edge and mounted path of the projects named.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

SKIPPED_FOLDERS = {"node_modules", ".git", ".svn", ".hg"}


def run_json(engine, *arguments, stdin=None):
    done = subprocess.run([engine, *arguments], capture_output=True, text=True, timeout=900,
                          input=stdin)
    out = []
    for line in done.stdout.splitlines():
        try:
            out.append(json.loads(line))
        except ValueError:
            out.append({})
    return out


def all_files(root):
    for folder, folders, names in os.walk(root):
        folders[:] = sorted(f for f in folders if f not in SKIPPED_FOLDERS)
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                yield path


def facts_of(engine, paths):
    """Facts per absolute path, read in batches of 150 paths like an index build."""
    batches = [paths[i:i + 150] for i in range(0, len(paths), 150)]
    found = {}
    for batch in batches:
        for facts in run_json(engine, "--index-facts", stdin="\n".join(batch) + "\n"):
            if facts.get("path"):
                found[facts["path"]] = facts
    return found


def linked_calls(engine, root, cache, path):
    analysis = (run_json(engine, "--root", root, "--cache", cache, "--path", path) or [{}])[0]
    edges = []
    for call in analysis.get("httpCalls", []):
        for route in call.get("routes", []):
            target = route.get("path") or ""
            edges.append([os.path.relpath(path, root), call.get("line"), call.get("method"),
                          call.get("url"), os.path.relpath(target, root) if target else "",
                          route.get("line"), route.get("name")])
    return edges


def dump_project(engine, root, work, jobs):
    name = os.path.basename(root.rstrip("/"))
    cache = os.path.join(work, name + ".bin")
    stats = (run_json(engine, "--root", root, "--cache", cache, "--build-index") or [{}])[0]
    paths = list(all_files(root))
    chunks = [paths[i::jobs] for i in range(jobs)]
    with ThreadPoolExecutor(jobs) as pool:
        facts = {}
        for part in pool.map(lambda chunk: facts_of(engine, chunk), chunks):
            facts.update(part)
    routes = []
    callers = []
    both = []
    for path, entry in sorted(facts.items()):
        relative = os.path.relpath(path, root)
        route_lines = {}
        for route in entry.get("routes", []):
            # The handler a route names, and where a router of its own file mounts it.
            routes.append([relative, route.get("line"), route.get("method"), route.get("path"),
                           route.get("handler") or "", ",".join(route.get("prefixes", []))])
            route_lines.setdefault(route.get("line"), route)
        for call in entry.get("http", []):
            if call.get("line") in route_lines:
                both.append([relative, call.get("line"), call.get("method"), call.get("url")])
        if entry.get("http"):
            callers.append(path)
    with ThreadPoolExecutor(jobs) as pool:
        edges = [e for found in pool.map(lambda p: linked_calls(engine, root, cache, p), callers)
                 for e in found]
    own_line = [e for e in edges if e[0] == e[4] and e[1] == e[5]]
    # The whole paths each route is reached at through mounted routers.
    reached = []
    contents = (run_json(engine, "--root", root, "--cache", cache, "--index-contents") or [{}])[0]
    for entry in contents.get("files", []):
        for route in entry.get("routes", []):
            if route.get("reachedAt"):
                reached.append([os.path.relpath(entry.get("path", ""), root), route.get("line"),
                                route.get("method"), route.get("path"),
                                ",".join(route["reachedAt"])])
    print(f"{name}: {len(routes)} routes, {sum(len(f.get('http', [])) for f in facts.values())}"
          f" calls, {len(edges)} edges (index: {stats.get('httpEdges')}),"
          f" {len(both)} route-and-call lines, {len(own_line)} own-line edges", file=sys.stderr)
    return {"stats": stats, "routes": routes, "edges": edges, "reached": reached,
            "bothLines": both,
            "ownLineEdges": own_line,
            "calls": sum(len(f.get("http", [])) for f in facts.values())}


def dump(options):
    result = {}
    with tempfile.TemporaryDirectory() as work:
        for root in options.projects:
            root = os.path.abspath(root)
            result[os.path.basename(root.rstrip("/"))] = dump_project(options.engine, root, work,
                                                                      options.jobs)
    with open(options.out, "w") as out:
        json.dump(result, out)


def compare(options):
    with open(options.before) as f:
        before = json.load(f)
    with open(options.after) as f:
        after = json.load(f)
    header = (f"{'project':45} {'routes':>7} {'after':>6} {'-':>4} {'+':>4}"
              f" {'edges':>6} {'after':>6} {'-':>4} {'+':>4} {'both':>5} {'own':>4}"
              f" {'mounted':>7} {'after':>6}")
    print(header)
    totals = [0] * 12
    listed = []
    for name in sorted(set(before) | set(after)):
        old, new = before.get(name, {}), after.get(name, {})
        old_routes = {tuple(r) for r in old.get("routes", [])}
        new_routes = {tuple(r) for r in new.get("routes", [])}
        old_edges = {tuple(e) for e in old.get("edges", [])}
        new_edges = {tuple(e) for e in new.get("edges", [])}
        counts = [len(old_routes), len(new_routes), len(old_routes - new_routes),
                  len(new_routes - old_routes), len(old_edges), len(new_edges),
                  len(old_edges - new_edges), len(new_edges - old_edges),
                  len(new.get("bothLines", [])), len(new.get("ownLineEdges", [])),
                  len(old.get("reached", [])), len(new.get("reached", []))]
        old_reached = {tuple(r) for r in old.get("reached", [])}
        new_reached = {tuple(r) for r in new.get("reached", [])}
        totals = [t + c for t, c in zip(totals, counts)]
        print(f"{name:45} {counts[0]:7} {counts[1]:6} {counts[2]:4} {counts[3]:4}"
              f" {counts[4]:6} {counts[5]:6} {counts[6]:4} {counts[7]:4} {counts[8]:5}"
              f" {counts[9]:4} {counts[10]:7} {counts[11]:6}")
        if name in (options.list or []):
            listed += [("route -", name, r) for r in sorted(old_routes - new_routes, key=str)]
            listed += [("route +", name, r) for r in sorted(new_routes - old_routes, key=str)]
            listed += [("edge -", name, e) for e in sorted(old_edges - new_edges, key=str)]
            listed += [("edge +", name, e) for e in sorted(new_edges - old_edges, key=str)]
            listed += [("reach -", name, r) for r in sorted(old_reached - new_reached, key=str)]
            listed += [("reach +", name, r) for r in sorted(new_reached - old_reached, key=str)]
    print(f"{'total':45} {totals[0]:7} {totals[1]:6} {totals[2]:4} {totals[3]:4}"
          f" {totals[4]:6} {totals[5]:6} {totals[6]:4} {totals[7]:4} {totals[8]:5}"
          f" {totals[9]:4} {totals[10]:7} {totals[11]:6}")
    for state, name, item in listed:
        print(f"  {state:7} [{name}] " + " ".join(str(part) for part in item))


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
    comparing.add_argument("--list", action="append")
    options = parser.parse_args()
    if options.command == "dump":
        dump(options)
    else:
        compare(options)


if __name__ == "__main__":
    main()
