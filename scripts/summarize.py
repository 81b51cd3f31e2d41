"""Prints the main job's summary: the index figures, then one line per file."""
import json
import os
import sys


def walk(symbols):
    for symbol in symbols or []:
        yield symbol
        yield from walk(symbol.get("members"))


def file_line(root, analysis):
    path = analysis.get("path", "")
    symbols = list(walk(analysis.get("symbols")))
    routes = analysis.get("routes") or []
    calls = analysis.get("httpCalls") or []
    reached = sorted({r.get("name", "") for c in calls for r in c.get("routes") or []})
    callers = sum(1 for s in symbols for c in s.get("calledBy") or []
                  if c.get("path") and os.path.abspath(c["path"]) != os.path.abspath(path))
    parts = [analysis.get("language") or "-", "%d symbols" % len(symbols)]
    if routes:
        parts.append("%d routes" % len(routes))
    if calls:
        text = "%d HTTP calls" % len(calls)
        if reached:
            text += " reaching " + ", ".join(reached)
        parts.append(text)
    if callers:
        parts.append("%d callers from other files" % callers)
    return "%-32s %s" % (os.path.relpath(path, root), ", ".join(parts))


def main():
    root, index_file, files_file = sys.argv[1:4]
    with open(index_file, encoding="utf-8") as handle:
        stats = json.load(handle)
    print("Index of %s" % root)
    names = [("files", "files"), ("analysed", "analysed"), ("reusedFromCache", "from cache"),
             ("failed", "failed"), ("definitions", "definitions"), ("callSites", "call sites"),
             ("crossFileEdges", "cross-file edges"), ("httpCalls", "HTTP calls"),
             ("httpEdges", "HTTP links")]
    figures = ["%s %s" % (stats[key], label) for key, label in names if key in stats]
    if "buildMs" in stats:
        figures.append("built in %.1f s" % (stats["buildMs"] / 1000.0))
    print("  " + ", ".join(figures))
    print()
    with open(files_file, encoding="utf-8") as handle:
        for line in handle:
            if line.strip():
                print(file_line(root, json.loads(line)))


main()
