#!/usr/bin/env python3
"""Prints how --dump-file grows on shapes that once grew faster than their input.

Shapes, each at 128 KB, 512 KB, 1 MB and 2040 KB (under the 2 MB size gate):
  imports      one import statement repeated (two forms per language), in
               the syntax of every language that has imports;
  distinct     repeated imports of one module, each binding a new name;
  scoped       an import inside each of thousands of functions;
  continued    lines that all end in a backslash, directives among them, under
               every C-family suffix;
  export       declarations and one long export line of 2,000 names.
For each run it prints CPU (user + system), peak memory, answer size, the
answer's ratio to the input and CPU per MB against the 128 KB run's (linear
growth keeps it near 1.0); a run past the bounds (3 s CPU up to 128 KB,
400 MB, 64 times the input, 2.0 times the 128 KB CPU per MB, a failed run or
the time limit) is marked with "!".

    bench/bounded_growth_bench.py [engine] [--sizes 128,512,1024,2040]
        [--only REGEX] [--timeout 120] [--runs 1]

With --runs N each figure is the median of N runs; a run that fails marks
the row.
"""
import argparse
import os
import re
import statistics
import subprocess
import tempfile
import threading

# name: (suffixes, head, piece); %i in the piece is a running number.
IMPORTS = {
    "py": ("", "import os\nfrom a import b\n"),
    "js": ("", "import { a } from './x';\nconst y = require('./y');\n"),
    "mjs": ("", "import { a } from './x';\nimport b from './y';\n"),
    "jsx": ("", "import { a } from './x';\nconst y = require('./y');\n"),
    "ts": ("", "import { a } from './x';\nimport type { T } from './t';\n"),
    "tsx": ("", "import { a } from './x';\nimport type { T } from './t';\n"),
    "php": ("<?php\n", "use App\\Models\\User;\nrequire_once 'x.php';\n"),
    "java": ("package p;\n", "import java.util.List;\nimport static a.B.c;\n"),
    "cs": ("", "using System;\nusing static System.Math;\n"),
    "go": ("package p\n", "import \"fmt\"\nimport f \"fmt\"\n"),
    "rs": ("", "use std::io;\nuse std::io::{Read, Write};\n"),
    "swift": ("", "import Foundation\n@testable import App\n"),
    "kt": ("package p\n", "import a.b.C\nimport a.b.*\n"),
    "rb": ("", "require 'x'\nrequire_relative 'y'\n"),
    "c": ("", "#include <stdio.h>\n#include \"a.h\"\n"),
    "h": ("", "#include <stdio.h>\n#include \"a.h\"\n"),
    "cpp": ("", "#include <vector>\n#include \"a.h\"\n"),
    "m": ("", "#import <Foundation/Foundation.h>\n#include \"a.h\"\n"),
    "mm": ("", "#import <Foundation/Foundation.h>\n#include \"a.h\"\n"),
    "css": ("", "@import url(a.css);\n"),
    "scss": ("", "@import 'a';\n@use 'b';\n"),
    "less": ("", "@import 'a';\n"),
    "vb": ("", "Imports System\n"),
    "sh": ("", "source ./a.sh\n. ./b.sh\n"),
    "qml": ("", "import QtQuick 2.0\nimport \"x.js\" as X\n"),
    "html": ("", "<script src=\"a.js\"></script>\n<link rel=\"stylesheet\" href=\"a.css\">\n"),
}
DISTINCT = {
    "py": ("", "from a import b%i\n"),
    "js": ("", "import { a%i } from './x';\n"),
    "ts": ("", "import { a%i } from './x';\n"),
    "php": ("<?php\n", "use App\\Models\\{N%i};\n"),
    "rs": ("", "use std::io::{R%i};\n"),
    "java": ("package p;\n", "import a.B%i;\n"),
    "kt": ("package p\n", "import a.B%i\n"),
    "cs": ("", "using A%i = System.Text;\n"),
}
SCOPED = {
    "py": ("", "def f%i():\n    import os\n    return os\n"),
    "js": ("", "function f%i() {\n  const x = require('./x');\n  return x;\n}\n"),
    "php": ("<?php\n", "function f%i() {\n  require_once 'x.php';\n}\n"),
}
# Every line continued, directives among them: the file is one preprocessor line.
CONTINUED = ("", "#define M%i(x) \\\n  x + \\\nint a%i = 1 + \\\n")
CFAMILY = ["h", "c", "cpp", "hpp", "cc", "hh", "cxx", "hxx", "m", "mm"]


def export_line(size):
    names = [f"n{i}" for i in range(2000)]
    head = "export { " + ", ".join(names) + " };\n"
    return repeated(head, "export function f%i(a: number): number { return a + 1; }\n", size)


def repeated(head, piece, size):
    parts, n, i = [head], len(head), 0
    while n < size:
        text = piece.replace("%i", str(i))
        parts.append(text)
        n += len(text)
        i += 1
    return "".join(parts)


def cases(sizes):
    for table, label in ((IMPORTS, "imports"), (DISTINCT, "distinct"), (SCOPED, "scoped")):
        for suffix, (head, piece) in table.items():
            yield f"{label}.{suffix}", suffix, lambda s, h=head, p=piece: repeated(h, p, s)
    for suffix in CFAMILY:
        yield f"continued.{suffix}", suffix, lambda s: repeated(CONTINUED[0], CONTINUED[1], s)
    yield "export.ts", "ts", export_line


def run(engine, path, timeout):
    with open(os.devnull, "wb") as sink:
        child = subprocess.Popen([engine, "--dump-file", path], stdout=subprocess.PIPE,
                                 stderr=sink)
        killed = []
        timer = threading.Timer(timeout, lambda: (killed.append(True), child.kill()))
        timer.start()
        size = 0
        lines = 0
        for chunk in iter(lambda: child.stdout.read(1 << 20), b""):
            size += len(chunk)
            lines += chunk.count(b"\n")
        child.stdout.close()
        _, status, usage = os.wait4(child.pid, 0)
        timer.cancel()
        # Reaped here: the object must not wait for it again.
        child.returncode = 0
    ok = os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 and lines == 1
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss // 1024, size, ok, bool(killed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine", nargs="?", default="build/bin/corvalt-engine")
    parser.add_argument("--sizes", default="128,512,1024,2040")
    parser.add_argument("--only", default="")
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    engine = os.path.realpath(args.engine)
    sizes = [int(s) * 1024 for s in args.sizes.split(",")]
    print(f"{'shape':16} {'KB':>5} {'cpu_s':>7} {'peak_MB':>7} {'answer_x':>8} {'vs_first':>8}")
    with tempfile.TemporaryDirectory() as work:
        os.environ["XDG_CACHE_HOME"] = os.path.join(work, "cache")
        for label, suffix, make in cases(sizes):
            if args.only and not re.search(args.only, label):
                continue
            first = None
            for size in sizes:
                folder = os.path.join(work, f"{label}-{size}")
                os.makedirs(folder)
                path = os.path.join(folder, f"input.{suffix}")
                data = make(size).encode()
                with open(path, "wb") as out:
                    out.write(data)
                runs = [run(engine, path, args.timeout) for _ in range(max(1, args.runs))]
                cpu = statistics.median(r[0] for r in runs)
                peak = int(statistics.median(r[1] for r in runs))
                answer = statistics.median(r[2] for r in runs)
                ok = all(r[3] for r in runs)
                timed_out = any(r[4] for r in runs)
                per_mb = cpu / (len(data) / 1e6)
                first = first or max(per_mb, 1e-9)
                ratio = answer / len(data)
                growth = per_mb / first
                bad = (not ok or timed_out or peak > 400 or ratio > 64
                       or (size <= 128 * 1024 and cpu > 3) or growth > 2.0)
                cpu_text = f">{args.timeout:.0f}" if timed_out else f"{cpu:.2f}"
                print(f"{label:16} {len(data) // 1024:5d} {cpu_text:>7} {peak:7d} "
                      f"{ratio:8.2f} {growth:8.2f}{' !' if bad else ''}", flush=True)
                # A shape past the time limit is not run at larger sizes.
                if timed_out:
                    break


if __name__ == "__main__":
    main()
