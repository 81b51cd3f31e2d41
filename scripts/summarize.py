"""Prints the main job's summary of an indexed project: the index figures, the
entry points, files and symbols per language, the routes (at the paths the
engine links them at) with the client calls that reach them, the client calls,
the most-called functions and methods, and the files with the most symbols.
Product code comes first in every list; the share of tests is given as a figure.

    summarize.py [--json] ENGINE ROOT INDEX_JSON

INDEX_JSON holds the answer of `ENGINE --root ROOT --build-index`, run just
before with the same cache. Everything else comes from what that index holds
(`ENGINE --root ROOT --index-contents`), so no file is analysed again; the
entry points also read package.json files and look for Python's __main__ test.
"""
import json
import os
import re
import signal
import subprocess
import sys

LANGUAGE_NAMES = {
    "script": "JavaScript", "jsx": "JavaScript (JSX)", "ts": "TypeScript",
    "tsx": "TypeScript (TSX)", "php": "PHP", "python": "Python", "css": "CSS", "scss": "SCSS",
    "less": "LESS", "html": "HTML", "json": "JSON", "qml": "QML", "cpp": "C/C++",
    "objc": "Objective-C", "go": "Go", "java": "Java", "csharp": "C#", "rust": "Rust",
    "swift": "Swift", "kotlin": "Kotlin", "ruby": "Ruby", "vbnet": "VB.NET", "sql": "SQL",
    "shell": "Shell", "text": "Other text",
}
# What the most-called list takes in: functions and methods, not types.
CALLABLE_KINDS = {"function", "method", "constructor", "procedure", "operator", "hook"}
# What a call linked by the called name alone is, in the engine's evidence words.
BY_NAME_ALONE = "unique-name"

# Folders the engine's walk never enters; package.json files there are not the project's.
SKIPPED_FOLDERS = {".git", "node_modules", "dist", "build", ".next", ".nuxt", "coverage",
                   "vendor", "__pycache__", ".venv", "venv", "target", ".build", "DerivedData",
                   "bower_components", ".gradle", "bin", "obj"}

# Test code, by where it lies and how its file is named. A folder is a test
# folder by its whole name (tests, __tests__) or by a test word joined to
# another (tests_e2e, test_helpers, e2e-tests, Foo.Tests).
TEST_FOLDERS = {"test", "tests", "__tests__", "spec", "specs", "testing", "testdata", "e2e",
                "__mocks__"}
TEST_FOLDER = re.compile(
    r"^(test|tests|spec|specs)[_-]|[_-](test|tests|spec|specs)$"
    r"|\.(unit|integration|functional)?tests?$", re.I)
# Below an examples folder "testing" names what an example shows, not its tests.
EXAMPLE_FOLDERS = {"example", "examples", "sample", "samples", "demo", "demos"}
TEST_FILE = re.compile(
    r"(^test_.*\.py$|_tests?\.(py|go|rb|rs|exs?|cc|cpp|c)$|^conftest\.py$"
    r"|^tests?\.(py|rs|go|rb|c|cc|cpp)$"
    r"|\.(test|spec)\.[cm]?[jt]sx?$|_spec\.rb$"
    r"|(Test|Tests|IT|Spec)\.(java|kt|kts|cs|vb|swift|php|scala|m|mm)$)")
# Functions that build the application: app factories.
APP_FACTORY = re.compile(r"^(create|make|build|new|get)_?(app|application|server)$", re.I)
PYTHON_MAIN_TEST = re.compile(rb"""^if\s+__name__\s*==\s*['"]__main__['"]\s*:""", re.M)

# How many entries each list shows before "and N more".
LANGUAGES_SHOWN = 12
ENTRY_POINTS_SHOWN = 15
ROUTES_SHOWN = 25
CALLS_SHOWN = 15
MOST_CALLED_SHOWN = 10
LARGEST_SHOWN = 10


def plural(count, word, words=None):
    return "%s %s" % (format(count, ","), word if count == 1 else (words or word + "s"))


def language_name(language):
    if not language:
        return "Not analysed"
    return LANGUAGE_NAMES.get(language, language)


def path_bytes(text):
    """The bytes of a path as the engine writes it: valid UTF-8 as itself, and
    each byte that is not valid UTF-8 as one character U+EF80 + byte - 0x80."""
    out = bytearray()
    for character in text:
        code = ord(character)
        if 0xEF80 <= code <= 0xEFFF:
            out.append(code - 0xEF00)
        else:
            out += character.encode("utf-8", "surrogateescape")
    return bytes(out)


def shown(path_text):
    """A path as text a terminal shows on one line: bytes that are not UTF-8
    as \\xNN, control characters such as a line feed escaped."""
    text = path_bytes(path_text).decode("utf-8", "backslashreplace")
    return "".join(c if c.isprintable() or c == " " else
                   c.encode("unicode_escape").decode("ascii") for c in text)


def is_test_path(relative_path):
    parts = relative_path.split("/")
    in_example = False
    for part in parts[:-1]:
        if part.lower() in EXAMPLE_FOLDERS:
            in_example = True
        elif part == "testing" and in_example:
            continue
        elif part in TEST_FOLDERS or TEST_FOLDER.search(part):
            return True
    return bool(TEST_FILE.search(parts[-1]))


def run_engine(engine, arguments):
    result = subprocess.run([engine] + arguments, capture_output=True)
    try:
        return json.loads(result.stdout or b"{}")
    except ValueError:
        return {}


class Project:
    """What the index holds, with paths made relative to the root."""

    def __init__(self, root, contents):
        self.root = root
        root_bytes = os.fsencode(root).rstrip(b"/") + b"/"
        self.files = []
        for entry in contents.get("files") or []:
            full = path_bytes(entry.get("path", ""))
            entry["relative"] = (full[len(root_bytes):] if full.startswith(root_bytes)
                                 else full).decode("utf-8", "surrogateescape")
            entry["bytes"] = full
            entry["test"] = is_test_path(entry["relative"])
            self.files.append(entry)
        self.by_path = {entry["path"]: entry for entry in self.files}

    def relative(self, path_text):
        entry = self.by_path.get(path_text)
        if entry:
            return entry["relative"]
        full = path_bytes(path_text)
        prefix = os.fsencode(self.root).rstrip(b"/") + b"/"
        return (full[len(prefix):] if full.startswith(prefix) else full).decode(
            "utf-8", "surrogateescape")

    def is_test(self, path_text):
        entry = self.by_path.get(path_text)
        return entry["test"] if entry else is_test_path(self.relative(path_text))


def package_manifests(root):
    """package.json files of the project, outside the folders the index skips."""
    found = []
    for folder, folders, names in os.walk(root):
        folders[:] = sorted(f for f in folders
                            if f not in SKIPPED_FOLDERS and not f.startswith("."))
        if "package.json" in names:
            found.append(os.path.join(folder, "package.json"))
        if len(found) >= 50:
            break
    return found


# How strongly a kind of entry point names the way a program starts; a file is
# listed once, under its strongest kind.
ENTRY_RANK = {"__main__ module": 0, "main function": 1, "program": 1, "WSGI application": 2,
              "ASGI application": 2, "management command": 3, "library crate": 4,
              "app factory": 5}
# A Django management command: <app>/management/commands/<name>.py.
MANAGEMENT_COMMAND = re.compile(r"(^|/)management/commands/([^/_][^/]*)\.py$")


def python_main_line(entry):
    """The line of a module's `if __name__ == "__main__":` test, or 0."""
    try:
        with open(entry["bytes"], "rb") as handle:
            text = handle.read(2 * 1024 * 1024)
    except OSError:
        return 0
    match = PYTHON_MAIN_TEST.search(text)
    return text.count(b"\n", 0, match.start()) + 1 if match else 0


def file_entry_points(project, entry):
    """Every reason one product file is an entry point, strongest first."""
    relative = entry["relative"]
    base = os.path.basename(relative)
    found = []
    for definition in entry.get("definitions") or []:
        name = definition.get("name", "")
        kind = definition.get("kind", "")
        if kind not in CALLABLE_KINDS or definition.get("test"):
            continue
        line = definition.get("line", 0)
        if name in ("main", "Main"):
            if relative.startswith("cmd/") or "/cmd/" in relative:
                found.append({"what": "program", "label": "program %s"
                              % os.path.dirname(relative), "name": name, "line": line})
            else:
                found.append({"what": "main function", "name": name, "line": line})
        elif APP_FACTORY.match(name):
            found.append({"what": "app factory", "name": name, "line": line})
    if entry.get("language") == "python":
        line = python_main_line(entry)
        if base == "__main__.py" or line:
            found.append({"what": "__main__ module", "name": base, "line": line or 1})
        if base in ("wsgi.py", "asgi.py"):
            found.append({"what": base[:4].upper() + " application", "name": base, "line": 0})
        command = MANAGEMENT_COMMAND.search(relative)
        if command:
            found.append({"what": "management command", "name": command.group(2), "line": 0})
    if entry.get("language") == "rust" and (relative == "src/lib.rs"
                                            or relative.endswith("/src/lib.rs")):
        crate = relative[:-len("src/lib.rs")]
        if os.path.isfile(os.path.join(project.root, crate, "Cargo.toml")):
            found.append({"what": "library crate", "name": crate.rstrip("/") or
                          os.path.basename(project.root), "line": 0})
    found.sort(key=lambda point: ENTRY_RANK[point["what"]])
    return found


def entry_points(project):
    points = []
    for entry in project.files:
        if entry["test"]:
            continue
        found = file_entry_points(project, entry)
        if found:
            point = found[0]
            points.append({"what": point.get("label", point["what"]), "name": point["name"],
                           "file": entry["path"], "line": point["line"]})
    for manifest in package_manifests(project.root):
        try:
            with open(manifest, encoding="utf-8") as handle:
                package = json.load(handle)
        except (OSError, ValueError):
            continue
        if not isinstance(package, dict):
            continue
        where = os.path.relpath(manifest, project.root)
        if isinstance(package.get("main"), str):
            points.append({"what": "package main", "name": package["main"], "file": where,
                           "line": 0})
        binaries = package.get("bin")
        if isinstance(binaries, str):
            binaries = {package.get("name", "bin"): binaries}
        for name, target in (binaries or {}).items() if isinstance(binaries, dict) else []:
            points.append({"what": "package bin", "name": "%s -> %s" % (name, target),
                           "file": where, "line": 0})
        scripts = package.get("scripts")
        for name, command in (scripts or {}).items() if isinstance(scripts, dict) else []:
            points.append({"what": "npm script", "name": "%s: %s" % (name, command),
                           "file": where, "line": 0})
    return points


def product_first(rows, key):
    return sorted(rows, key=lambda row: (row["test"],) + key(row))


def summarise(engine, root, stats):
    contents = run_engine(engine, ["--root", root, "--index-contents"])
    project = Project(root, contents)

    languages = {}
    for entry in project.files:
        counts = languages.setdefault(entry.get("language") or "", [0, 0])
        counts[0] += 1
        counts[1] += len(entry.get("definitions") or [])

    routes = []
    calls = []
    called = []
    largest = []
    for entry in project.files:
        path = entry["path"]
        for route in entry.get("routes") or []:
            routes.append({
                "method": route.get("method", ""), "path": route.get("path", ""),
                "reachedAt": route.get("reachedAt") or [], "file": path,
                "line": route.get("line", 0), "test": entry["test"],
                "calledFrom": [{"name": c.get("name") or "(top level)", "file": c.get("path", ""),
                                "line": c.get("line", 0)} for c in route.get("calledFrom") or []],
            })
        for call in entry.get("http") or []:
            calls.append({
                "method": call.get("method", ""), "url": call.get("url", ""), "file": path,
                "line": call.get("line", 0), "test": entry["test"],
                "reaches": [{"route": r.get("route", ""), "file": r.get("path", ""),
                             "line": r.get("line", 0)} for r in call.get("reaches") or []],
            })
        definitions = entry.get("definitions") or []
        for definition in definitions:
            if definition.get("kind") in CALLABLE_KINDS and definition.get("callers"):
                # Callers from tests are counted apart: a helper that only tests
                # call is no measure of how the product uses it.
                from_tests = sum(int(c.get("callers", 0))
                                 for c in definition.get("callerFiles") or []
                                 if project.is_test(c.get("path", "")))
                called.append({
                    "name": definition.get("name", ""), "kind": definition.get("kind", ""),
                    "owner": definition.get("owner", ""), "file": path,
                    "line": definition.get("line", 0), "callers": definition["callers"],
                    "productCallers": definition["callers"] - from_tests,
                    "testCallers": from_tests,
                    "callersByName": definition.get("callersByName", 0),
                    "test": entry["test"] or bool(definition.get("test")),
                })
        if definitions:
            largest.append({"file": path, "symbols": len(definitions), "test": entry["test"]})

    routes = product_first(routes, lambda r: (r["file"], r["line"]))
    calls = product_first(calls, lambda c: (c["file"], c["line"]))
    called = product_first(called, lambda c: (-c["productCallers"], -c["callers"], c["name"],
                                              c["file"], c["line"]))
    largest = product_first(largest, lambda f: (-f["symbols"], f["file"]))

    return {
        "root": root,
        "index": stats,
        "entryPoints": entry_points(project),
        "languages": [{"language": language, "name": language_name(language),
                       "files": counts[0], "symbols": counts[1]}
                      for language, counts in sorted(languages.items(),
                                                     key=lambda i: (-i[1][0], -i[1][1], i[0]))],
        "testFiles": sum(1 for entry in project.files if entry["test"]),
        "routes": routes,
        "httpCalls": calls,
        "mostCalled": called,
        "mostSymbols": largest,
    }, project


def print_cut(rows, shown_count, more_word="more"):
    for row in rows[:shown_count]:
        print("  " + row)
    if len(rows) > shown_count:
        print("  and %s %s" % (format(len(rows) - shown_count, ","), more_word))


def test_share(rows, what=""):
    """The header figure: how many rows, and how many of them are test code."""
    tests = sum(1 for row in rows if row["test"])
    text = format(len(rows), ",") + what
    if tests:
        text += "; %s of them in tests" % format(tests, ",")
    return text


def print_summary(summary, project):
    root = summary["root"]
    stats = summary["index"]
    where = lambda path, line: "%s:%d" % (shown(project.relative(path)), line)
    mark = lambda row: "  [test]" if row["test"] else ""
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
            text = plural(int(stats[key]), word, words)
            guessed = int((stats.get("edgesByEvidence") or {}).get(BY_NAME_ALONE, 0))
            if key == "crossFileEdges" and guessed:
                text += " (%s linked by name alone)" % format(guessed, ",")
            figures.append(text)
    if "buildMs" in stats:
        figures.append("built in %.1f s" % (stats["buildMs"] / 1000.0))
    print("  " + ", ".join(figures))
    for notice in stats.get("notices") or []:
        print("  notice: %s" % notice.get("message", ""))

    print()
    points = summary["entryPoints"]
    print("Entry points (%s)" % format(len(points), ","))
    if not points:
        print("  none found")
    print_cut(["%-16s %s  %s" % (p["what"], p["name"],
                                 where(p["file"], p["line"]) if p["line"]
                                 else shown(project.relative(p["file"])))
               for p in points], ENTRY_POINTS_SHOWN, "more entry points")

    print()
    languages = summary["languages"]
    test_files = summary["testFiles"]
    total_files = sum(entry["files"] for entry in languages)
    header = "Files and symbols per language"
    if test_files:
        header += " (%s of %s in tests)" % (format(test_files, ","), plural(total_files, "file"))
    print(header)
    if not languages:
        print("  no indexed files")
    width = max([len(entry["name"]) for entry in languages] + [0])
    print_cut(["%-*s  %s, %s" % (width, entry["name"], plural(entry["files"], "file"),
                                 plural(entry["symbols"], "symbol")) for entry in languages],
              LANGUAGES_SHOWN, "more languages")

    print()
    routes = summary["routes"]
    print("Routes (%s)" % test_share(routes))
    if not routes:
        # The engine reads some route styles only (see the README); a
        # project written in another style still has its routes.
        print("  no routes of the styles read")
    rows = []
    for route in routes:
        text = "%-6s %s" % (route["method"], route["path"])
        reached = [p for p in route["reachedAt"] if p != route["path"]]
        if reached:
            text += " (reached at %s)" % ", ".join(reached)
        text += "  %s" % where(route["file"], route["line"])
        callers = route["calledFrom"]
        if callers:
            text += "  called from " + ", ".join(
                "%s (%s)" % (c["name"], where(c["file"], c["line"])) for c in callers[:3])
            if len(callers) > 3:
                text += " and %s more" % format(len(callers) - 3, ",")
        rows.append(text + mark(route))
    print_cut(rows, ROUTES_SHOWN, "more routes")

    print()
    calls = summary["httpCalls"]
    print("HTTP client calls (%s)" % test_share(calls))
    if not calls:
        print("  none found")
    rows = []
    for call in calls:
        text = "%-6s %s  %s" % (call["method"], call["url"], where(call["file"], call["line"]))
        if call["reaches"]:
            text += "  reaches " + ", ".join(
                "%s (%s)" % (r["route"], where(r["file"], r["line"])) for r in call["reaches"][:3])
            if len(call["reaches"]) > 3:
                text += " and %s more" % format(len(call["reaches"]) - 3, ",")
        else:
            text += "  reaches no route of the project"
        rows.append(text + mark(call))
    print_cut(rows, CALLS_SHOWN, "more calls")

    print()
    called = summary["mostCalled"]
    print("Most-called functions and methods (%s)"
          % test_share(called, " called from other files"))
    if not called:
        print("  no calls between files found")
    rows = []
    for c in called:
        name = "%s.%s" % (c["owner"], c["name"]) if c["owner"] else c["name"]
        if not c["testCallers"]:
            callers = plural(c["callers"], "caller")
        elif not c["productCallers"]:
            callers = plural(c["testCallers"], "caller") + " from tests"
        else:
            callers = "%s, %s from tests" % (plural(c["productCallers"], "caller"),
                                             format(c["testCallers"], ","))
        if c["callersByName"]:
            callers += " (%s by name alone)" % format(c["callersByName"], ",")
        rows.append("%-32s %s  %s%s" % (name, callers, where(c["file"], c["line"]), mark(c)))
    print_cut(rows, MOST_CALLED_SHOWN, "more called functions")

    print()
    largest = summary["mostSymbols"]
    print("Files with the most symbols (%s)" % test_share(largest, " with symbols"))
    if not largest:
        print("  no symbols found")
    print_cut(["%-48s %s%s" % (shown(project.relative(f["file"])), plural(f["symbols"], "symbol"),
                               mark(f)) for f in largest], LARGEST_SHOWN, "more files with symbols")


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
    summary, project = summarise(engine, os.path.abspath(root), stats)
    if as_json:
        print(json.dumps(summary, indent=1, sort_keys=True))
    else:
        print_summary(summary, project)


if __name__ == "__main__":
    main()
