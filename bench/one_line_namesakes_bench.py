#!/usr/bin/env python3
"""Prints how --dump-file grows on one line of same-named members.

Generated and minified code writes many types on one line, each with a
member of the same name (m, get, M) calling a function of its own. For each
language the engine reads members of, this writes such a line at 128 KB,
256 KB, 512 KB, 1 MB and 2040 KB (the largest file the engine reads), and
prints per size the median CPU (user + system) and peak memory of the runs,
the answer's size against the input's, and the CPU per 128 KB against the
smallest size's. A row is marked "over" when it passes a bound: 3 s CPU per
128 KB, 400 MB peak, or an answer over 64 times the input. Linear growth keeps
the last column near 1.0.

    bench/one_line_namesakes_bench.py [engine] [--runs 3] [--timeout 120]
                                      [--sizes 128,256,512,1024,2040] [--only cpp,rust]
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

# label, file suffix, text written once, text repeated (%d: its number)
SHAPES = [
    ("script", "js", "", "function x%d() { return 1; } class A%d { m() { return x%d(); } } "),
    ("ts", "ts", "", "function x%d() { return 1; } class A%d { m() { return x%d(); } } "),
    ("tsx", "tsx", "", "function x%d() { return 1; } class A%d { m() { return x%d(); } } "),
    ("php", "php", "<?php ",
     "function x%d() { return 1; } class A%d { function m() { return x%d(); } } "),
    ("cpp", "cpp", "", "int x%d() { return 1; } struct A%d { int get() { return x%d(); } }; "),
    ("objc", "m", "",
     "int x%d(void) { return 1; } @implementation A%d - (int)m { return x%d(); } @end "),
    ("go", "go", "package p; ",
     "func x%d() int { return 1 }; type A%d struct{}; func (A%d) M() int { return x%d() }; "),
    ("java", "java", "", "class A%d { int m() { return x%d(); } int x%d() { return 1; } } "),
    ("csharp", "cs", "", "class A%d { int M() { return X%d(); } int X%d() { return 1; } } "),
    ("rust", "rs", "",
     "fn x%d() -> i32 { 1 } struct A%d; impl A%d { fn m(&self) -> i32 { x%d() } } "),
    ("swift", "swift", "",
     "func x%d() -> Int { return 1 }; class A%d { func m() -> Int { return x%d() } }; "),
    ("kotlin", "kt", "", "fun x%d() = 1; class A%d { fun m() = x%d() }; "),
    ("ruby", "rb", "", "def x%d; 1; end; class A%d; def m; x%d; end; end; "),
    ("vbnet", "vb", "",
     "Class A%d : Function M() As Integer : Return X%d() : End Function : End Class : "),
    ("shell", "sh", "", "x%d() { :; }; a() { x%d; }; "),
]

CPU_PER_128_KB = 3.0
PEAK_MB = 400
ANSWER_RATIO = 64


def one_line(head, piece, size):
    parts = [head]
    total = len(head)
    number = 0
    while total < size:
        text = piece.replace("%d", str(number))
        parts.append(text)
        total += len(text)
        number += 1
    return "".join(parts) + "\n"


def run_once(engine, path, timeout, environment):
    """CPU seconds, peak MB and answer bytes of one run; None on a timeout."""
    with tempfile.TemporaryFile() as out:
        started = time.monotonic()
        child = subprocess.Popen([engine, "--dump-file", path], stdout=out,
                                 stderr=subprocess.DEVNULL, env=environment)
        while True:
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - started > timeout:
                child.kill()
                os.wait4(child.pid, 0)
                return None
            time.sleep(0.02)
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0, os.SEEK_END)
        return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, out.tell()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine", nargs="?", default="build/bin/corvalt-engine")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--sizes", default="128,256,512,1024,2040")
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    sizes = [int(s) * 1024 for s in args.sizes.split(",")]
    only = set(filter(None, args.only.split(",")))
    print(f"{'lang':8} {'KB':>6} {'cpu_s':>7} {'peak_MB':>8} {'answer_x':>9} "
          f"{'s_per_128KB':>12} {'vs_first':>9}")
    with tempfile.TemporaryDirectory() as work:
        environment = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache"))
        for label, suffix, head, piece in SHAPES:
            if only and label not in only:
                continue
            first = None
            for size in sizes:
                path = os.path.join(work, f"namesakes_{size}.{suffix}")
                text = one_line(head, piece, size)
                with open(path, "w") as out:
                    out.write(text)
                runs = [run_once(args.engine, path, args.timeout, environment)
                        for _ in range(args.runs)]
                if any(r is None for r in runs):
                    print(f"{label:8} {size // 1024:6d}   timeout after {args.timeout:.0f} s")
                    break
                cpu = statistics.median(r[0] for r in runs)
                peak = statistics.median(r[1] for r in runs)
                ratio = statistics.median(r[2] for r in runs) / len(text)
                per_128 = cpu / (len(text) / (128 * 1024))
                first = first or per_128
                over = (per_128 > CPU_PER_128_KB or peak > PEAK_MB or ratio > ANSWER_RATIO)
                print(f"{label:8} {size // 1024:6d} {cpu:7.2f} {peak:8.0f} {ratio:9.1f} "
                      f"{per_128:12.3f} {per_128 / first:9.2f}{'  over' if over else ''}",
                      flush=True)


if __name__ == "__main__":
    main()
