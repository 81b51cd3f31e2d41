#!/usr/bin/env python3
"""What one edit costs the next request (not a test).

Cost mode (default): copies the project to a temporary folder, builds its index
once, then for each kind of one-file edit times the next `--path` and `--search`
request after the edit against the same request on the unchanged warm index,
in pairs (unchanged, edited, unchanged, edited, ...), and prints the medians of
wall time, CPU time (user + system, helpers included) and peak memory (the
largest single process), and the median of the pairs' ratios. After each pair
the edit is undone and the index refreshed, untimed, so that every pair starts
from the same warm cache.

    bench/edit_cost_bench.py ENGINE PROJECT [--runs 5] [--kinds end,rename,...]

Edit kinds: end (a comment line added at the end of a file), rename (the first
function a file declares renamed), delete (a file removed), add (a new file
with one function beside it), header (an import line added at the head of a
file, moving every line below; a C or C++ header when the project has one).

Identity mode: `--identity N` makes N random edits of those kinds (on random
files, each edit kept, so they pile up) and after each one checks that the
warm answers (`--index-contents`, `--path` of the edited file or of its
neighbour, `--search`) equal those of a build from nothing, byte for byte.
Use a smaller project: every check builds the index cold.

    bench/edit_cost_bench.py ENGINE PROJECT --identity 40 [--seed 1]

Projects measured are listed in bench/edit_cost_projects.txt.
"""

import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SCRIPT_SUFFIXES = (".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs", ".mts", ".cts")
SUFFIXES = SCRIPT_SUFFIXES + (".go", ".java", ".py", ".c", ".h", ".cpp", ".hpp", ".cc", ".rs", ".cs",
                              ".kt", ".php", ".swift", ".rb")
SKIPPED = {"node_modules", ".git", "vendor", "build", "dist", "out", "target", "__pycache__"}
KINDS = ("end", "rename", "delete", "add", "header")

FUNCTION_PATTERNS = {
    ".go": re.compile(r"^func (?:\([^)]*\) )?([A-Za-z_]\w*)\(", re.M),
    ".py": re.compile(r"^\s*def ([A-Za-z_]\w*)\(", re.M),
    ".java": re.compile(r"^\s+(?:public|protected|private|static|\s)+[\w<>\[\], ]+ ([a-z]\w*)\(", re.M),
    ".c": re.compile(r"^[A-Za-z_][\w \*]* \**([A-Za-z_]\w*)\([^;]*$", re.M),
}
SCRIPT_FUNCTION = re.compile(r"^(?:export )?(?:async )?function\*? ?([A-Za-z_$][\w$]*)\(", re.M)


def function_pattern(path):
    suffix = os.path.splitext(path)[1]
    if suffix in SCRIPT_SUFFIXES:
        return SCRIPT_FUNCTION
    if suffix in (".h", ".cpp", ".cc", ".hpp"):
        return FUNCTION_PATTERNS[".c"]
    return FUNCTION_PATTERNS.get(suffix)


def comment(path, text):
    suffix = os.path.splitext(path)[1]
    return ("# " if suffix in (".py", ".rb") else "// ") + text


def source_files(root):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED and not d.startswith("."))
        for name in sorted(files):
            if name.endswith(SUFFIXES) and ".min." not in name:
                found.append(os.path.join(folder, name))
    return found


def run(command, env):
    """Runs a command to its end: (output, wall s, CPU s, peak KiB). The
    figures are the kernel's accounting of that process and its children."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    out = process.stdout.read()
    process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("failed (%d): %s" % (process.returncode, " ".join(command)))
    return out, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


class Project:
    def __init__(self, engine, source, work):
        self.engine = engine
        self.root = os.path.join(work, "project")
        shutil.copytree(source, self.root, symlinks=True)
        self.cache = os.path.join(work, "warm.cache")
        self.cold_cache = os.path.join(work, "cold.cache")
        self.env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "xdg"))
        self.files = source_files(self.root)

    def request(self, args, cache=None):
        return run([self.engine, "--root", self.root, "--cache", cache or self.cache] + args, self.env)

    def cold(self, args):
        if os.path.exists(self.cold_cache):
            os.remove(self.cold_cache)
        return self.request(args, self.cold_cache)


def with_function(project, rng, tries=400):
    """A file that declares a function by a pattern the edits know, and its name."""
    for _ in range(tries):
        path = rng.choice(project.files)
        pattern = function_pattern(path)
        if not pattern or not os.path.isfile(path):
            continue
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except (UnicodeDecodeError, OSError):
            continue
        match = pattern.search(text)
        if match and 20 < len(text) < 200_000:
            return path, match.group(1)
    sys.exit("no file with a function found")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_edit(kind, path, name, serial, project):
    """Applies one edit; returns (undo, the file a --path request asks about)."""
    original = read(path)
    text = original.decode("utf-8")
    suffix = os.path.splitext(path)[1]

    def restore():
        write(path, original)

    if kind == "end":
        write(path, (text + "\n" + comment(path, "edit %d" % serial) + "\n").encode())
        return restore, path
    if kind == "rename":
        pattern = function_pattern(path)
        match = pattern.search(text)
        start, end = match.span(1)
        write(path, (text[:start] + name + "Renamed%d" % serial + text[end:]).encode())
        return restore, path
    if kind == "delete":
        os.remove(path)
        neighbour = next((f for f in project.files if f != path and os.path.dirname(f) == os.path.dirname(path)
                          and os.path.isfile(f)), next(f for f in project.files if f != path))
        return restore, neighbour
    if kind == "add":
        added = os.path.join(os.path.dirname(path), "added_by_bench_%d%s" % (serial, suffix))
        if suffix == ".go":
            package = re.search(r"^package (\w+)", text, re.M)
            body = "package %s\n\nfunc AddedByBench%d() int { return %d }\n" % (
                package.group(1) if package else "main", serial, serial)
        elif suffix in SCRIPT_SUFFIXES:
            body = "export function addedByBench%d() { return %d; }\n" % (serial, serial)
        elif suffix == ".py":
            body = "def added_by_bench_%d():\n    return %d\n" % (serial, serial)
        else:
            body = comment(path, "added %d" % serial) + "\n"
        write(added, body.encode())
        return (lambda: os.remove(added)), added
    if kind == "header":
        headers = [f for f in project.files if f.endswith((".h", ".hpp")) and os.path.isfile(f)]
        if headers:
            header = headers[serial % len(headers)]
            kept = read(header)
            write(header, comment(header, "edit %d" % serial).encode() + b"\n" + kept)
            return (lambda: write(header, kept)), header
        if suffix == ".go":
            lines = text.split("\n")
            at = next((i + 1 for i, line in enumerate(lines) if line.startswith("package ")), 0)
            lines.insert(at, 'import _ "unsafe" // edit %d' % serial)
            write(path, "\n".join(lines).encode())
        elif suffix in SCRIPT_SUFFIXES:
            write(path, ('import "./added-by-bench-%d";\n' % serial + text).encode())
        else:
            write(path, (comment(path, "edit %d" % serial) + "\n" + text).encode())
        return restore, path
    raise ValueError(kind)


def median(values):
    return statistics.median(values) if values else float("nan")


def cost_mode(args, project):
    rng = random.Random(args.seed)
    start = time.monotonic()
    project.request(["--build-index"])
    print("project: %s, %d source files, cold build %.1f s" % (
        args.project, len(project.files), time.monotonic() - start))
    path, name = with_function(project, rng)
    query = name
    print("edited file: %s (function %s); --search %s; %d pairs per edit\n" % (
        os.path.relpath(path, project.root), name, query, args.runs))
    header = "%-8s %-7s %9s %9s %9s %9s %9s %9s %7s %7s" % (
        "edit", "request", "wall", "wall0", "cpu", "cpu0", "peakMiB", "peak0", "wall×", "peak×")
    print(header)
    serial = 0
    for kind in args.kinds.split(","):
        for request in ("path", "search"):
            rows = {"wall": [], "wall0": [], "cpu": [], "cpu0": [], "peak": [], "peak0": [],
                    "wallx": [], "peakx": []}
            for _ in range(args.runs):
                serial += 1
                # Unchanged and warm first: the pair's own baseline.
                target = path
                base_args = ["--path", target] if request == "path" else ["--search", query]
                _, wall0, cpu0, peak0 = project.request(base_args)
                undo, asked = make_edit(kind, path, name, serial, project)
                edited_args = ["--path", asked] if request == "path" else ["--search", query]
                _, wall, cpu, peak = project.request(edited_args)
                undo()
                # Warm again, untimed, for the next pair.
                project.request(["--build-index"])
                for key, value in (("wall", wall), ("wall0", wall0), ("cpu", cpu), ("cpu0", cpu0),
                                   ("peak", peak / 1024), ("peak0", peak0 / 1024),
                                   ("wallx", wall / wall0), ("peakx", peak / peak0)):
                    rows[key].append(value)
            print("%-8s %-7s %9.3f %9.3f %9.3f %9.3f %9.0f %9.0f %7.2f %7.2f" % (
                kind, request, median(rows["wall"]), median(rows["wall0"]), median(rows["cpu"]),
                median(rows["cpu0"]), median(rows["peak"]), median(rows["peak0"]),
                median(rows["wallx"]), median(rows["peakx"])), flush=True)
    print("\nwall/cpu in s, peak in MiB, medians; 0: the unchanged warm request of each pair; "
          "×: median of the pairs' ratios")


def identity_mode(args, project):
    rng = random.Random(args.seed)
    project.request(["--build-index"])
    failures = 0
    for serial in range(1, args.identity + 1):
        project.files = [f for f in project.files if os.path.isfile(f)]
        kind = rng.choice(KINDS)
        path, name = with_function(project, rng)
        _, asked = make_edit(kind, path, name, serial, project)
        if kind == "add":
            project.files.append(asked)
        checks = [["--index-contents"], ["--path", asked], ["--search", name]]
        bad = []
        for check in checks:
            warm = project.request(check)[0]
            cold = project.cold(check)[0]
            if warm != cold:
                bad.append(" ".join(check[:1]))
        label = "%3d %-7s %s" % (serial, kind, os.path.relpath(path, project.root))
        print("%s: %s" % (label, "differs in " + ", ".join(bad) if bad else "same"), flush=True)
        failures += bool(bad)
    print("%d of %d edits answered differently from a cold build" % (failures, args.identity))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("engine")
    parser.add_argument("project")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--identity", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    engine = os.path.realpath(args.engine)
    with tempfile.TemporaryDirectory(prefix="corvalt-edit-bench-") as work:
        project = Project(engine, os.path.realpath(args.project), work)
        if args.identity:
            return identity_mode(args, project)
        cost_mode(args, project)
    return 0


if __name__ == "__main__":
    sys.exit(main())
