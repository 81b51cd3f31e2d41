#!/usr/bin/env python3
"""Prints, for a folder, what --index-facts costs against a bare parse.

The files are those an index build of the folder would take (same suffixes,
skipped folders and size cap). For each language it prints the files, bytes,
the CPU (user + system) of one `corvalt-engine --index-facts` run over that
language's files, the CPU of `bench-bare-parse` parsing the same files with the
same tree-sitter grammars and nothing else, and their ratio (median of
--runs). bare_s counts only the parse calls; bare_proc_s is the bare program's
whole process over the same files (start-up, reading the files, parsing), run
in turn with the engine, and ratio_proc the engine against it: both sides then
pay the same start-up and reads. Languages without a grammar show no bare
figure.

With --per-file it then runs the engine on each file alone (task-clock from
`perf stat`, the least of two runs, less the least of nine empty runs) and prints the ten files with the
largest ratio to their bare parse, and how many files cost more than
10 x bare + 20 ms.

Per-file CPU on a busy machine is noisy. With --instructions it then counts
instructions (callgrind, which does not depend on load): the bare parse's parse
calls of each file, and the engine's whole run on each file alone less an empty
run's. Only files over their bound in CPU, or that reach --count-above times
it in one engine process over all files (0: every file), are run alone. The 20 ms allowance
becomes instructions at the rate of this run's bare parses: their instructions
divided by their summed CPU. --rate gives that rate
(M instructions per ms) where a folder has too few bare parses. --no-grammar adds the files of languages without a grammar, as
bare parses of nothing (bound 20 ms), picked by the one process alone. --skip
leaves out the files of the languages named. It prints that rate and every file over
10 x bare + 20 ms in instructions.

    bench/parse_ratio_bench.py <folder> [--engine build/bin/corvalt-engine]
        [--bare build/bin/bench-bare-parse] [--runs 3] [--per-file] [--jobs 4]
        [--instructions] [--count-above 0.5] [--no-grammar] [--rate M] [--skip cpp,objc]
"""
import argparse
import collections
import concurrent.futures
import os
import resource
import statistics
import subprocess
import tempfile

SKIPPED = {".git", "node_modules", "dist", "build", ".next", ".nuxt", "coverage", "vendor",
           "__pycache__", ".venv", "venv", "target", ".build", "DerivedData",
           "bower_components", ".gradle", "bin", "obj"}
SUFFIXES = set("php js mjs cjs jsx ts mts cts tsx py java cs rs swift go c cc cpp cxx h hh "
               "hpp hxx m mm vb sql sh bash qml html htm aspx ascx master ashx asmx asax kt "
               "kts rb scss less".split())


def candidates(root):
    found = []
    for folder, folders, files in os.walk(root):
        depth = os.path.relpath(folder, root).count(os.sep)
        folders[:] = sorted(name for name in folders
                            if name not in SKIPPED and not (len(name) >= 2 and name[0] == ".")
                            and not os.path.islink(os.path.join(folder, name)) and depth < 24)
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.startswith(".") or ".min." in name or os.path.islink(path):
                continue
            if "." not in name or name.rsplit(".", 1)[1].lower() not in SUFFIXES:
                continue
            if os.path.getsize(path) <= 2 * 1024 * 1024:
                found.append(path)
    return found


def cpu_run(command, paths):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command, input="".join(p + "\n" for p in paths), text=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), done.stdout


def task_clock_ms(command, path):
    done = subprocess.run(["perf", "stat", "-x,", "-e", "task-clock"] + command,
                          input=(path + "\n") if path else "", text=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for line in done.stderr.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2].startswith("task-clock"):
            return float(fields[0])
    return float("nan")


# Only the parse calls count on the bare side, as its own CPU figure times them.
BARE_CALLS = ["--collect-atstart=no", "--toggle-collect=ts_parser_parse_string",
              "--toggle-collect=ts_tree_delete"]


def callgrind(command, paths, options=(), out="/dev/null"):
    done = subprocess.run(["valgrind", "--tool=callgrind", "--dump-line=no",
                           f"--callgrind-out-file={out}"] + list(options) + command,
                          input="".join(p + "\n" for p in paths), text=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for line in done.stderr.splitlines():
        if "Collected :" in line:
            return int(line.rsplit(":", 1)[1].strip())
    return None


def instructions_each(command, paths, options):
    """Instructions per file of one process over all paths: a dump after each file."""
    with tempfile.TemporaryDirectory() as folder:
        callgrind(command, paths, options, os.path.join(folder, "cg"))
        parts = {}
        for name in os.listdir(folder):
            number = name.rsplit(".", 1)[1] if "." in name else ""
            if not number.isdigit():
                continue
            with open(os.path.join(folder, name)) as dump:
                for line in dump:
                    if line.startswith("totals:"):
                        parts[int(number)] = int(line.split()[1])
    return [parts.get(n + 1, 0) for n in range(len(paths))]


def per_file_instructions(args, rows, unparsed):
    # rows: (ratio, engine_ms, bare_ms, path) from the CPU pass; unparsed: files
    # of languages without a grammar, whose bare parse is nothing.
    bare_ms = {path: bare for _, _, bare, path in rows}
    parsed = [path for _, _, _, path in rows]
    bare = dict(zip(parsed, instructions_each(
        [args.bare], parsed, BARE_CALLS + ["--dump-after=ts_tree_delete"])))
    whole = sum(bare.values())
    rate = args.rate * 1e6 if args.rate else whole / max(sum(bare_ms.values()), 1e-6)
    if not args.rate and sum(bare_ms.values()) < 50:
        print("\ninstructions: under 50 ms of bare parses, too few for a rate; give --rate")
        return
    every = parsed + (unparsed if args.no_grammar else [])
    bare.update((path, 0) for path in every if path not in bare)
    engine = [args.engine, "--index-facts"]
    empty = callgrind(engine, [])
    # One process over every file picks the files worth a process each.
    warm = dict(zip(every, instructions_each(engine, every,
                                             ["--dump-after=*HeapWatermark::afterFile*"])))
    # That process's caches of neighbouring pages and sheets serve later files,
    # so a file over its bound in CPU alone is run alone too.
    cpu_over = {path for _, spent_ms, parse_ms, path in rows if spent_ms > 10 * parse_ms + 20}
    counted = [path for path in every if path in cpu_over
               or warm[path] >= args.count_above * (10 * bare[path] + 20 * rate)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        alone = dict(zip(counted, pool.map(lambda p: callgrind(engine, [p]), counted)))
    table = []
    for path in counted:
        spent = max(0, alone[path] - empty)
        table.append((spent, bare[path], 10 * bare[path] + 20 * rate, path))
    over = sorted((r for r in table if r[0] > r[2]), key=lambda r: r[0] - r[2], reverse=True)
    source = ("given" if args.rate else
              f"{whole / 1e6:.0f} M over {sum(bare_ms.values()):.0f} ms of CPU")
    print(f"\ninstructions (callgrind): bare parses run at {rate / 1e6:.2f} M instructions per ms "
          f"({source}), so 20 ms counts "
          f"as {20 * rate / 1e6:.1f} M; engine start-up of {empty / 1e6:.1f} M taken off; "
          f"{len(every) - len(parsed)} files without a grammar (bare parse 0) among them; "
          f"{len(counted)} files run alone (over the bound in CPU alone, or at least "
          f"{args.count_above:g} of it in one process over all), {len(over)} over "
          f"10 x bare + 20 ms")
    # Every file over, else the three nearest the bound.
    shown = over or sorted(table, key=lambda r: r[0] / r[2], reverse=True)[:3]
    if shown:
        print(f"{'engine_M':>9} {'bare_M':>8} {'bound_M':>8} {'x_bound':>7}  file")
    for spent, parse, bound, path in shown:
        print(f"{spent / 1e6:9.1f} {parse / 1e6:8.2f} {bound / 1e6:8.1f} {spent / bound:7.2f}  "
              f"{os.path.relpath(path, args.folder)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--engine", default="build/bin/corvalt-engine")
    parser.add_argument("--bare", default="build/bin/bench-bare-parse")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--per-file", action="store_true")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--instructions", action="store_true")
    parser.add_argument("--count-above", type=float, default=0.5)
    parser.add_argument("--no-grammar", action="store_true",
                        help="with --instructions, also files of languages without a grammar")
    parser.add_argument("--rate", type=float, default=0,
                        help="M instructions per ms of bare parse, instead of this run's")
    parser.add_argument("--skip", default="", help="languages to leave out, comma-separated")
    args = parser.parse_args()

    paths = candidates(args.folder)
    # The bare parse names each file's language and times it alone.
    bare_ms, language, size = {}, {}, {}
    bare_runs = collections.defaultdict(list)
    for _ in range(args.runs):
        _, out = cpu_run([args.bare], paths)
        totals = collections.Counter()
        for line in out.splitlines():
            spent, lang, count, path = line.split("\t", 3)
            language[path], size[path] = lang, int(count)
            if spent != "-":
                bare_ms.setdefault(path, []).append(float(spent) / 1000)
                totals[lang] += float(spent) / 1e6
        for lang, total in totals.items():
            bare_runs[lang].append(total)
    bare_ms = {path: statistics.median(runs) for path, runs in bare_ms.items()}
    skipped = set(filter(None, args.skip.split(",")))
    paths = [p for p in paths if language.get(p) not in skipped]
    by_language = collections.defaultdict(list)
    for path in paths:
        if path in language:
            by_language[language[path]].append(path)

    print(f"{'language':10} {'files':>6} {'MB':>7} {'engine_s':>9} {'bare_s':>8} {'ratio':>6} "
          f"{'bare_proc_s':>11} {'ratio_proc':>10}")
    whole_engine = whole_bare = whole_process = 0.0
    for lang in sorted(by_language):
        files = by_language[lang]
        # Engine and bare program in turn, so a drift in the machine's speed
        # touches both alike.
        engine_runs, process_runs = [], []
        for _ in range(args.runs):
            engine_runs.append(cpu_run([args.engine, "--index-facts"], files)[0])
            if lang in bare_runs:
                process_runs.append(cpu_run([args.bare], files)[0])
        engine = statistics.median(engine_runs)
        megabytes = sum(size[p] for p in files) / 1e6
        if lang in bare_runs:
            bare = statistics.median(bare_runs[lang])
            process = statistics.median(process_runs)
            whole_engine += engine
            whole_bare += bare
            whole_process += process
            print(f"{lang:10} {len(files):6d} {megabytes:7.2f} {engine:9.2f} {bare:8.2f} "
                  f"{engine / max(bare, 1e-6):6.2f} {process:11.2f} "
                  f"{engine / max(process, 1e-6):10.2f}")
        else:
            print(f"{lang:10} {len(files):6d} {megabytes:7.2f} {engine:9.2f} {'-':>8} {'-':>6} "
                  f"{'-':>11} {'-':>10}")
    if whole_bare:
        print(f"{'(parsed)':10} {'':6} {'':7} {whole_engine:9.2f} {whole_bare:8.2f} "
              f"{whole_engine / whole_bare:6.2f} {whole_process:11.2f} "
              f"{whole_engine / whole_process:10.2f}")

    if not args.per_file:
        return
    command = [args.engine, "--index-facts"]
    # The least of several runs: other work on the machine only adds time.
    startup = min(task_clock_ms(command, "") for _ in range(9))
    parsed = [p for p in paths if p in bare_ms]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        spent = dict(zip(parsed, pool.map(
            lambda p: min(task_clock_ms(command, p) for _ in range(2)), parsed)))
    rows = []
    for path in parsed:
        engine = max(0.0, spent[path] - startup)
        rows.append((engine / max(bare_ms[path], 0.05), engine, bare_ms[path], path))
    rows.sort(reverse=True)
    over = [r for r in rows if r[1] > 10 * r[2] + 20]
    print(f"\nper file (engine start-up of {startup:.1f} ms taken off; "
          f"{len(over)} of {len(rows)} over 10 x bare + 20 ms)")
    print(f"{'ratio':>8} {'engine_ms':>10} {'bare_ms':>8}  file")
    for ratio, engine, bare, path in rows[:10]:
        print(f"{ratio:8.1f} {engine:10.1f} {bare:8.2f}  {os.path.relpath(path, args.folder)}")
    for ratio, engine, bare, path in sorted(over, key=lambda r: r[1] - 10 * r[2], reverse=True)[:10]:
        print(f"  over: {engine:8.1f} ms against {bare:7.2f} ms  {os.path.relpath(path, args.folder)}")
    if args.instructions:
        per_file_instructions(args, rows, [p for p in paths if p in language and p not in bare_ms])


if __name__ == "__main__":
    main()
