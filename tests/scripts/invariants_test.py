"""bench/invariants.py on a small project written here, with a fake engine that gives the
answers set out below: each of the nine checks fires exactly once, on the file planted for
it, and a near miss beside each stays quiet. Then the same project through
bench/real_projects_bench.py --invariants."""
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.join(HERE, "..", "..", "bench")

FAKE_ENGINE = r'''#!/usr/bin/env python3
import json, os, sys
table = json.load(open(os.environ["FAKE_ANSWERS"]))
args = sys.argv[1:]
root = args[args.index("--root") + 1] if "--root" in args else ""
def fill(value, base):
    text = json.dumps(value).replace("@ROOT@", base)
    return json.loads(text)
def rel(path):
    return os.path.relpath(path, table["root"])
def language(path):
    return {"js": "script", "ts": "ts", "rb": "ruby", "c": "cpp", "h": "cpp", "py": "python",
            "php": "php", "cs": "csharp", "go": "go", "rs": "rust"}.get(path.rsplit(".", 1)[-1], "text")
def base_answer(path):
    return {"path": path, "language": language(path), "symbols": [], "routes": [],
            "analysisNotices": [], "summary": "ok"}
if "--build-index" in args:
    print(json.dumps(fill(table["stats"], root)))
elif "--index-facts" in args:
    for line in sys.stdin:
        path = line.strip()
        facts = {"path": path, "language": language(path), "defs": [], "imports": [], "sites": []}
        facts.update(fill(table["facts"].get(rel(path), {}), table["root"]))
        print(json.dumps(facts))
elif "--dump-file" in args:
    path = args[args.index("--dump-file") + 1]
    answer = base_answer(path)
    answer.update(fill(table["dump"].get(rel(path), {}), table["root"]))
    print(json.dumps(answer))
elif "--path" in args:
    path = args[args.index("--path") + 1]
    answer = base_answer(path)
    answer.update(fill(table["dump"].get(rel(path), {}), table["root"]))
    answer.update(fill(table["path"].get(rel(path), {}), table["root"]))
    print(json.dumps(answer))
'''


def symbol(kind, name, line, **more):
    item = {"kind": kind, "name": name, "line": line, "members": []}
    item.update(more)
    return item


def edge(name, path, line, language, kind="function", detail="calls"):
    return {"name": name, "path": "@ROOT@/" + path, "line": line, "language": language,
            "kind": kind, "detail": detail}


# check: (files, facts, --dump-file answers, --path answers); the first file of each case
# must fire the check once, the others are near misses that must not.
CASES = {
    "size": (
        {"big.js": "let a = 1;\n", "fine.js": "let b = 2;\n"},
        {},
        {"big.js": {"summary": "x" * (64 * 11 + 9000)},
         "fine.js": {"summary": "x" * (64 * 11 + 7000)}},
        {}),
    "keyword": (
        {"keyword.c": "int f(void)\n{\n    return 0;\n}\n",
         "allowed.php": "<?php\nclass R {\n  public static function for($x) {}\n}\n",
         "plain.h": "struct s {\n    int using;\n};\n",
         # A string or comment holding "::" makes no C++ header.
         "quoted.h": "#define ANY { \"*\", \"-::*\" } // a::b\nstruct q {\n    int using;\n};\n"},
        {"keyword.c": {"defs": [{"n": "f", "k": "function", "l": 1},
                                {"n": "return", "k": "function", "l": 3}]},
         "allowed.php": {"defs": [{"n": "for", "k": "method", "l": 3}]},
         # C++'s reserved words are names in C.
         "plain.h": {"defs": [{"n": "using", "k": "field", "l": 2}]},
         "quoted.h": {"defs": [{"n": "using", "k": "field", "l": 3}]}},
        {}, {}),
    "line": (
        {"line.py": "def alpha():\n    pass\n",
         "decorated.py": "@app.route('/x')\n@login_required\ndef beta():\n    pass\n"},
        {"line.py": {"defs": [{"n": "gamma", "k": "function", "l": 1}]},
         "decorated.py": {"defs": [{"n": "beta", "k": "function", "l": 1}]}},
        {}, {}),
    "lang": (
        {"cart.rb": "def total\n  last\nend\n", "util.ts": "export function last() {}\n",
         "page.js": "function show() {\n  last();\n}\n"},
        {"util.ts": {"defs": [{"n": "last", "k": "function", "l": 1}]}},
        {"cart.rb": {"symbols": [symbol("method", "total", 1)]},
         "page.js": {"symbols": [symbol("function", "show", 1)]}},
        {"cart.rb": {"symbols": [symbol("method", "total", 1,
                                        calls=[edge("last", "util.ts", 1, "ts")])]},
         "page.js": {"symbols": [symbol("function", "show", 1,
                                        calls=[edge("last", "util.ts", 1, "ts")])]}}),
    "cut": (
        {"routes.php": "<?php\n", "short.php": "<?php\n"},
        {},
        {"routes.php": {"routes": [{"line": i, "path": "/r%d" % i} for i in range(200)]},
         "short.php": {"routes": [{"line": i, "path": "/r%d" % i} for i in range(37)]}},
        {}),
    "http": (
        {"api.js": "function load() {\n  api.get('/api/users');\n}\n",
         "client.js": "function load2() {\n  api.get('/api/users');\n}\n"},
        {},
        {"api.js": {"symbols": [symbol("function", "load", 1)]},
         "client.js": {"symbols": [symbol("function", "load2", 1)]}},
        {"api.js": {"httpCalls": [{"line": 2, "url": "/api/users", "method": "GET",
                                   "routes": [{"path": "@ROOT@/api.js", "line": 2}]}]},
         "client.js": {"httpCalls": [{"line": 2, "url": "/api/users", "method": "GET",
                                      "routes": [{"path": "@ROOT@/api.js", "line": 2}]}]}}),
    "foreign": (
        {"Check.cs": "class Check {\n\n  void Run(string s) {\n    string.IsNullOrEmpty(s);\n"
                     "    Text.IsNullOrEmpty(s);\n  }\n}\n",
         "Text.cs": "static class Text {\n  public static bool IsNullOrEmpty(this string s)"
                    " => s == null;\n}\n"},
        {"Check.cs": {"defs": [{"n": "Check", "k": "class", "l": 1},
                               {"n": "Run", "k": "method", "l": 3}],
                      "sites": [{"f": "method|Run|3", "l": 4, "n": "IsNullOrEmpty",
                                 "q": "string"}]},
         "Text.cs": {"defs": [{"n": "Text", "k": "class", "l": 1},
                              {"n": "IsNullOrEmpty", "k": "method", "l": 2}]}},
        {"Check.cs": {"symbols": [symbol("class", "Check", 1, members=[
            symbol("method", "Run", 3)])]}},
        {"Check.cs": {"symbols": [symbol("class", "Check", 1, members=[
            symbol("method", "Run", 3, calls=[
                edge("IsNullOrEmpty", "Text.cs", 2, "csharp", kind="method")])])]}}),
    "same": (
        {"same.go": "package p\n\nfunc A() {}\n", "kept.go": "package p\n\nfunc B() {}\n"},
        {},
        {"same.go": {"symbols": [symbol("function", "A", 3)]},
         "kept.go": {"symbols": [symbol("function", "B", 3)]}},
        {"same.go": {"symbols": []}}),
    "failed": ({}, {}, {}, {}),
}


def make_project(root):
    table = {"root": root, "facts": {}, "dump": {}, "path": {}}
    count = 0
    for files, facts, dumps, paths in CASES.values():
        for name, text in files.items():
            with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                handle.write(text)
            count += 1
        table["facts"].update(facts)
        table["dump"].update(dumps)
        table["path"].update(paths)
    # The index counts every file but says nothing of the one that failed.
    table["stats"] = {"files": count, "failed": 1, "analysed": count}
    return table


def load_module():
    spec = importlib.util.spec_from_file_location("invariants",
                                                  os.path.join(BENCH, "invariants.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class InvariantChecks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="invariants-test-")
        base = cls.folder.name
        cls.root = os.path.join(base, "project")
        os.makedirs(cls.root)
        table = make_project(cls.root)
        answers = os.path.join(base, "answers.json")
        with open(answers, "w", encoding="utf-8") as handle:
            json.dump(table, handle)
        cls.engine = os.path.join(base, "fake-engine")
        with open(cls.engine, "w", encoding="utf-8") as handle:
            handle.write(FAKE_ENGINE.replace("/usr/bin/env python3", sys.executable, 1))
        os.chmod(cls.engine, 0o755)
        os.environ["FAKE_ANSWERS"] = answers

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_each_check_fires_once_on_its_file(self):
        module = load_module()
        findings = self.run_checks(module).findings
        planted = {"size": "big.js", "keyword": "keyword.c", "line": "line.py",
                   "lang": "cart.rb", "cut": "routes.php", "http": "api.js",
                   "foreign": "Check.cs", "same": "same.go", "failed": "(index)"}
        for check, _meaning in module.CHECKS:
            with self.subTest(check=check):
                self.assertEqual(findings.counts[check], 1,
                                 "%s: %s" % (check, findings.examples.get(check)))
                self.assertTrue(findings.examples[check][0].startswith(planted[check]),
                                findings.examples[check])

    def test_an_index_that_leaves_files_out_says_so(self):
        # The same project, with an index that takes one file fewer than the walk finds:
        # silent, that is one more cut; with a notice, none.
        module = load_module()
        with open(os.environ["FAKE_ANSWERS"], encoding="utf-8") as handle:
            table = json.load(handle)
        count = table["stats"]["files"]
        for label, extra, expected in (("silent", {}, 2),
                                       ("with notice", {"notices": [
                                           "20000 files indexed, the limit; 1 left out"]}, 1)):
            with self.subTest(label):
                table["stats"] = dict({"files": count - 1, "failed": 0}, **extra)
                answers = os.path.join(self.folder.name, "answers-%d.json" % expected)
                with open(answers, "w", encoding="utf-8") as handle:
                    json.dump(table, handle)
                saved_answers = os.environ["FAKE_ANSWERS"]
                os.environ["FAKE_ANSWERS"] = answers
                try:
                    findings = self.run_checks(module).findings
                finally:
                    os.environ["FAKE_ANSWERS"] = saved_answers
                self.assertEqual(findings.counts["cut"], expected, findings.examples["cut"])
                self.assertEqual(findings.counts["failed"], 0, findings.examples["failed"])

    def run_checks(self, module):
        parser = __import__("argparse").ArgumentParser()
        parser.add_argument("roots", nargs="+")
        module.add_arguments(parser)
        options = parser.parse_args(["--engine", self.engine, "--cpus", "", "--jobs", "2",
                                     self.root])
        with open(os.devnull, "w") as quiet:
            saved, sys.stdout = sys.stdout, quiet
            try:
                return module.run_all(options, options.roots)[0]
            finally:
                sys.stdout = saved

    def test_bench_runs_the_checks_on_any_folder(self):
        out = subprocess.run([sys.executable, os.path.join(BENCH, "real_projects_bench.py"),
                              "--invariants", "--engine", self.engine, "--cpus", "",
                              self.root], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True, timeout=300)
        self.assertEqual(out.returncode, 0, out.stdout)
        rows = [line.split() for line in out.stdout.splitlines() if line.startswith("all ")]
        self.assertEqual(len(rows), 1, out.stdout)
        # files, the nine checks, total
        self.assertEqual(rows[0][2:], ["1"] * 9 + ["9"], out.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
