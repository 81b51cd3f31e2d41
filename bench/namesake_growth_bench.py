#!/usr/bin/env python3
"""Prints how --dump-file CPU grows on files of many types sharing method names.

Generates, at 270 KB, 550 KB and 1.1 MB:
  csharp  message classes, each with Clone, Equals, MergeFrom and WriteTo
          calling one another, a fresh object of the next class and the next
          class's Parser.Create() (as protocol-buffer output does);
  rust    many types, each with new and get, get calling StoreN::new().get(..);
then prints the median CPU (user + system) of five runs per file, the CPU per
MB and that figure against the smallest size's. Linear growth keeps the last
column near 1.0.

    bench/namesake_growth_bench.py [engine] [--runs 5]
"""
import argparse
import os
import resource
import statistics
import subprocess
import tempfile


def csharp(count):
    parts = ["using System;\nnamespace Gen {\n"]
    for i in range(count):
        j = (i + 1) % count
        parts.append(f"""public sealed class Msg{i} {{
    public static readonly MessageParser<Msg{i}> Parser = new MessageParser<Msg{i}>();
    public int Value;
    public Msg{i} Clone() {{ var m = new Msg{i}(); m.MergeFrom(this); return m; }}
    public bool Equals(Msg{i} other) {{ if (other == null) return false; return Value == other.Value && other.Clone() != null; }}
    public void MergeFrom(Msg{i} other) {{ if (other == null) return; Value = other.Value; var next = Msg{j}.Parser.Create(); new Msg{j}().WriteTo(null); next.Equals(null); }}
    public void WriteTo(Stream output) {{ output.Write(Value); Equals(Clone()); }}
}}
""")
    parts.append("}\n")
    return "".join(parts)


def rust(count):
    parts = []
    for i in range(count):
        j = (i + 1) % count
        parts.append(f"""pub struct Store{i} {{
    value: u32,
}}

impl Store{i} {{
    pub fn new() -> Store{i} {{
        Store{i} {{ value: 0 }}
    }}
    pub fn get(&self, key: u32) -> u32 {{
        let other = Store{j}::new().get(key);
        self.value + other
    }}
}}

""")
    return "".join(parts)


def sized(make, size):
    unit = len(make(100)) / 100
    return make(max(2, int(size / unit)))


def cpu_of(engine, path):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([engine, "--dump-file", path], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine", nargs="?", default="build/bin/corvalt-engine")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    sizes = [270_000, 550_000, 1_100_000]
    print(f"{'lang':8} {'KB':>6} {'cpu_s':>7} {'s_per_MB':>9} {'vs_270KB':>9}")
    with tempfile.TemporaryDirectory() as work:
        for label, make, ext in (("csharp", csharp, "cs"), ("rust", rust, "rs")):
            first = None
            for size in sizes:
                path = os.path.join(work, f"gen_{size}.{ext}")
                text = sized(make, size)
                with open(path, "w") as out:
                    out.write(text)
                cpu = statistics.median(cpu_of(args.engine, path) for _ in range(args.runs))
                per_mb = cpu / (len(text) / 1e6)
                first = first or per_mb
                print(f"{label:8} {len(text) // 1000:6d} {cpu:7.2f} {per_mb:9.2f} "
                      f"{per_mb / first:9.2f}")


if __name__ == "__main__":
    main()
