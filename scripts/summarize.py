"""Prints the main job's summary of an indexed project: the index figures, files
and symbols per language, the routes (under their mount prefix where it is
known) with the client calls that reach them, the client calls, the most-called
functions and the files with the most symbols.

    summarize.py [--json] ENGINE ROOT INDEX_JSON

INDEX_JSON holds the answer of `ENGINE --root ROOT --build-index`, run just
before with the same cache, so that the file requests below find a warm index.
The facts of every indexed file come from the engine's own helper mode, and
project relations from file requests on the few files the lists show.
"""
import concurrent.futures
import json
import os
import signal
import stat
import subprocess
import sys

# What the index takes in, as the engine's candidate walk decides it.
SKIPPED_FOLDERS = {".git", "node_modules", "dist", "build", ".next", ".nuxt", "coverage",
                   "vendor", "__pycache__", ".venv", "venv", "target", ".build", "DerivedData",
                   "bower_components", ".gradle", "bin", "obj"}
INDEXED_SUFFIXES = {"php", "js", "mjs", "cjs", "jsx", "ts", "mts", "cts", "tsx", "py", "java",
                    "cs", "rs", "swift", "go", "c", "cc", "cpp", "cxx", "h", "hh", "hpp", "hxx",
                    "m", "mm", "vb", "sql", "sh", "bash", "qml", "html", "htm", "aspx", "ascx",
                    "master", "ashx", "asmx", "asax", "kt", "kts", "rb", "scss", "less"}
MAX_FILES = 20000
MAX_DEPTH = 24
MAX_FILE_SIZE = 2 * 1024 * 1024
BATCH = 150

LANGUAGE_NAMES = {
    "script": "JavaScript", "jsx": "JavaScript (JSX)", "ts": "TypeScript",
    "tsx": "TypeScript (TSX)", "php": "PHP", "python": "Python", "css": "CSS", "scss": "SCSS",
    "less": "LESS", "html": "HTML", "json": "JSON", "qml": "QML", "cpp": "C/C++",
    "objc": "Objective-C", "go": "Go", "java": "Java", "csharp": "C#", "rust": "Rust",
    "swift": "Swift", "kotlin": "Kotlin", "ruby": "Ruby", "vbnet": "VB.NET", "sql": "SQL",
    "shell": "Shell", "text": "Other text",
}
CALLABLE_KINDS = {"function", "method", "constructor", "procedure", "func", "fn", "sub"}

# How many entries each list shows before "and N more".
LANGUAGES_SHOWN = 12
ROUTES_SHOWN = 25
CALLS_SHOWN = 15
MOST_CALLED_SHOWN = 10
LARGEST_SHOWN = 10
# File requests asked for project relations, at most, per list.
ROUTE_FILES_ASKED = 40
CALL_FILES_ASKED = 40
CALLED_FILES_ASKED = 20


def plural(count, word, words=None):
    return "%s %s" % (format(count, ","), word if count == 1 else (words or word + "s"))


def language_name(language):
    return LANGUAGE_NAMES.get(language, language or "unknown")


def candidate_files(root):
    """The files the index takes in, in the engine's walk order."""
    found = []

    def walk(folder, depth):
        if depth > MAX_DEPTH or len(found) >= MAX_FILES:
            return
        try:
            names = sorted(n for n in os.listdir(folder) if not n.startswith("."))
        except OSError:
            return
        for name in names:
            if len(found) >= MAX_FILES:
                return
            path = os.path.join(folder, name)
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISDIR(info.st_mode):
                if name not in SKIPPED_FOLDERS:
                    walk(path, depth + 1)
            elif stat.S_ISREG(info.st_mode):
                suffix = name.rsplit(".", 1)[1].lower() if "." in name else ""
                if suffix in INDEXED_SUFFIXES and info.st_size <= MAX_FILE_SIZE \
                        and ".min." not in name:
                    found.append(path)

    walk(root, 0)
    return found


def run_engine(engine, arguments, stdin_text=None):
    result = subprocess.run([engine] + arguments, input=stdin_text, capture_output=True,
                            text=True, errors="replace")
    return result.stdout


def all_facts(engine, files, workers):
    batches = [files[i:i + BATCH] for i in range(0, len(files), BATCH)]
    facts = []
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for out in pool.map(lambda batch: run_engine(engine, ["--index-facts"],
                                                     "".join(p + "\n" for p in batch)), batches):
            for line in out.splitlines():
                try:
                    facts.append(json.loads(line))
                except ValueError:
                    pass
    return facts


def file_requests(engine, root, paths, workers):
    def one(path):
        try:
            return path, json.loads(run_engine(engine, ["--root", root, "--path", path]))
        except ValueError:
            return path, {}
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return dict(pool.map(one, paths))


def mount_prefixes(facts):
    """Mount prefixes by file, as the index finds them: a route entry that
    mounts a router object names a local name bound by one of its file's
    imports, whose file is then served under the entry's path."""
    prefixes = {}
    for fact in facts:
        for route in fact.get("routes") or []:
            local = route.get("mounts")
            if not local:
                continue
            for item in fact.get("imports") or []:
                if item.get("p") and local in (item.get("b") or {}):
                    prefixes.setdefault(item["p"], []).append(route.get("path", ""))
    return prefixes


def joined(prefix, path):
    prefix = prefix.rstrip("/")
    return prefix + (path if path.startswith("/") else "/" + path)


def callers_of(symbol):
    return symbol.get("calledByTotal") or len(symbol.get("calledBy") or [])


def walk_symbols(symbols):
    for symbol in symbols or []:
        yield symbol
        yield from walk_symbols(symbol.get("members"))


def summarise(engine, root, stats):
    workers = max(1, os.cpu_count() or 1)
    files = candidate_files(root) if os.path.isdir(root) else []
    facts = all_facts(engine, files, workers) if files else []

    languages = {}
    for fact in facts:
        entry = languages.setdefault(fact.get("language") or "text", [0, 0])
        entry[0] += 1
        entry[1] += len(fact.get("defs") or [])
    largest = sorted(((len(f.get("defs") or []), f["path"]) for f in facts if f.get("defs")),
                     key=lambda item: (-item[0], item[1]))

    route_files = [f["path"] for f in facts
                   if any(r.get("method") != "USE" for r in f.get("routes") or [])]
    call_files = [f["path"] for f in facts if f.get("http")]
    # The functions most often named by call sites of the whole project are
    # the likely most-called ones; their files are asked for their callers.
    named = {}
    for fact in facts:
        for site in fact.get("sites") or []:
            named[site.get("n")] = named.get(site.get("n"), 0) + 1
    weight = {}
    for fact in facts:
        for definition in fact.get("defs") or []:
            if definition.get("k") in CALLABLE_KINDS:
                weight[fact["path"]] = max(weight.get(fact["path"], 0),
                                           named.get(definition.get("n"), 0))
    called_files = [p for p, w in sorted(weight.items(), key=lambda i: (-i[1], i[0])) if w > 0]
    asked = list(dict.fromkeys(route_files[:ROUTE_FILES_ASKED] + call_files[:CALL_FILES_ASKED]
                               + called_files[:CALLED_FILES_ASKED]))
    answers = file_requests(engine, root, asked, workers) if asked else {}

    by_path = {f["path"]: f for f in facts}
    prefixes = mount_prefixes(facts)
    routes = []
    for path in route_files:
        answer = answers.get(path, {})
        declared = answer.get("routes") if answer else None
        for route in declared if declared is not None else by_path[path].get("routes") or []:
            if route.get("method") == "USE" or route.get("mounts"):
                continue
            mounted = [joined(p, route.get("path", "")) for p in prefixes.get(path, [])]
            routes.append({
                "method": route.get("method", ""), "path": route.get("path", ""),
                "mountedPaths": mounted, "file": path, "line": route.get("line", 0),
                "calledFrom": [{"name": c.get("name", ""), "file": c.get("path", ""),
                                "line": c.get("line", 0)} for c in route.get("calledFrom") or []],
            })
    calls = []
    for path in call_files:
        answer = answers.get(path, {})
        for call in answer.get("httpCalls") or by_path[path].get("http") or []:
            calls.append({
                "method": call.get("method", ""), "url": call.get("url", ""), "file": path,
                "line": call.get("line", 0),
                "reaches": [{"route": r.get("name", ""), "file": r.get("path", ""),
                             "line": r.get("line", 0)} for r in call.get("routes") or []],
            })
    called = []
    for path in called_files[:CALLED_FILES_ASKED]:
        for symbol in walk_symbols(answers.get(path, {}).get("symbols")):
            if callers_of(symbol) > 0 and symbol.get("kind") != "module":
                called.append({"name": symbol.get("name", ""), "kind": symbol.get("kind", ""),
                               "file": path, "line": symbol.get("line", 0),
                               "callers": callers_of(symbol)})
    called.sort(key=lambda c: (-c["callers"], c["name"], c["file"], c["line"]))

    return {
        "root": root,
        "index": stats,
        "languages": [{"language": language, "name": language_name(language),
                       "files": counts[0], "symbols": counts[1]}
                      for language, counts in sorted(languages.items(),
                                                     key=lambda i: (-i[1][0], -i[1][1], i[0]))],
        "routes": routes,
        "httpCalls": calls,
        "mostCalled": called,
        "mostSymbols": [{"file": path, "symbols": count} for count, path in largest],
    }


def relative(root, path):
    try:
        return os.path.relpath(path, root)
    except ValueError:
        return path


def print_cut(rows, shown, more_word="more"):
    for row in rows[:shown]:
        print("  " + row)
    if len(rows) > shown:
        print("  and %s %s" % (format(len(rows) - shown, ","), more_word))


def print_summary(summary):
    root = summary["root"]
    stats = summary["index"]
    print("Index of %s" % root)
    figures = []
    for key, word, words in (("files", "file", None), ("analysed", "analysed", "analysed"),
                             ("reusedFromCache", "from cache", "from cache"),
                             ("failed", "failed", "failed"), ("definitions", "definition", None),
                             ("callSites", "call site", None),
                             ("crossFileEdges", "cross-file call", None),
                             ("httpCalls", "HTTP client call", None),
                             ("httpEdges", "HTTP call-to-route link", None)):
        if key in stats:
            figures.append(plural(int(stats[key]), word, words))
    if "buildMs" in stats:
        figures.append("built in %.1f s" % (stats["buildMs"] / 1000.0))
    print("  " + ", ".join(figures))
    for notice in stats.get("notices") or []:
        print("  notice: %s" % notice.get("message", ""))

    print()
    print("Files and symbols per language")
    languages = summary["languages"]
    if not languages:
        print("  no indexed files")
    width = max([len(entry["name"]) for entry in languages] + [0])
    print_cut(["%-*s  %s, %s" % (width, entry["name"], plural(entry["files"], "file"),
                                 plural(entry["symbols"], "symbol")) for entry in languages],
              LANGUAGES_SHOWN, "more languages")

    print()
    routes = summary["routes"]
    print("Routes (%s)" % format(len(routes), ","))
    if not routes:
        print("  none found")
    rows = []
    for route in routes:
        text = "%-6s %s" % (route["method"], route["path"])
        if route["mountedPaths"]:
            text += " (mounted as %s)" % ", ".join(route["mountedPaths"])
        text += "  %s:%d" % (relative(root, route["file"]), route["line"])
        callers = route["calledFrom"]
        if callers:
            text += "  called from " + ", ".join(
                "%s (%s:%d)" % (c["name"], relative(root, c["file"]), c["line"])
                for c in callers[:3])
            if len(callers) > 3:
                text += " and %s more" % format(len(callers) - 3, ",")
        rows.append(text)
    print_cut(rows, ROUTES_SHOWN, "more routes")

    print()
    calls = summary["httpCalls"]
    print("HTTP client calls (%s)" % format(len(calls), ","))
    if not calls:
        print("  none found")
    rows = []
    for call in calls:
        text = "%-6s %s  %s:%d" % (call["method"], call["url"], relative(root, call["file"]),
                                   call["line"])
        if call["reaches"]:
            text += "  reaches " + ", ".join(
                "%s (%s:%d)" % (r["route"], relative(root, r["file"]), r["line"])
                for r in call["reaches"][:3])
            if len(call["reaches"]) > 3:
                text += " and %s more" % format(len(call["reaches"]) - 3, ",")
        else:
            text += "  reaches no route of the project"
        rows.append(text)
    print_cut(rows, CALLS_SHOWN, "more calls")

    print()
    print("Most-called functions")
    called = summary["mostCalled"]
    if not called:
        print("  no calls between functions found")
    print_cut(["%-32s %s  %s:%d" % (c["name"], plural(c["callers"], "caller"),
                                    relative(root, c["file"]), c["line"]) for c in called],
              MOST_CALLED_SHOWN, "more called functions")

    print()
    print("Files with the most symbols")
    largest = summary["mostSymbols"]
    if not largest:
        print("  no symbols found")
    print_cut(["%-48s %s" % (relative(root, f["file"]), plural(f["symbols"], "symbol"))
               for f in largest], LARGEST_SHOWN, "more files with symbols")


def main():
    # Piped into a pager or head, the summary stops quietly when the reader does.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    arguments = sys.argv[1:]
    as_json = "--json" in arguments
    arguments = [a for a in arguments if a != "--json"]
    if len(arguments) != 3:
        sys.exit("usage: summarize.py [--json] ENGINE ROOT INDEX_JSON")
    engine, root, index_file = arguments
    with open(index_file, encoding="utf-8") as handle:
        stats = json.load(handle)
    summary = summarise(engine, os.path.abspath(root), stats)
    if as_json:
        print(json.dumps(summary, indent=1, sort_keys=True))
    else:
        print_summary(summary)


if __name__ == "__main__":
    main()
