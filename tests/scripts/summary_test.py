"""The main job's summary, run through scripts/run.sh on the build at hand over a
small project written here: an Express server that mounts a router of 30 routes
under /api, a client call that reaches one of them, a helper called from many
files, and one file in each of 13 more languages."""
import json
import os
import re
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, "..", "..", "scripts", "run.sh")

ROUTES = 30
CALLERS = 4

ONE_FUNCTION = {
    "a.ts": "export function inTs(): number { return 1; }\n",
    "b.py": "def in_python():\n    return 1\n",
    "c.go": "package c\n\nfunc InGo() int { return 1 }\n",
    "D.java": "class D {\n  int inJava() { return 1; }\n}\n",
    "e.rb": "def in_ruby\n  1\nend\n",
    "f.php": "<?php\nfunction inPhp() { return 1; }\n",
    "G.cs": "class G {\n  int InCs() { return 1; }\n}\n",
    "h.rs": "fn in_rust() -> i32 { 1 }\n",
    "i.swift": "func inSwift() -> Int { return 1 }\n",
    "j.kt": "fun inKotlin(): Int = 1\n",
    "k.sh": "in_shell() {\n  echo 1\n}\n",
    "l.c": "int in_c(void) { return 1; }\n",
    "m.sql": "CREATE PROCEDURE in_sql() BEGIN SELECT 1; END;\n",
}


def write(root, name, text):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def make_project(root):
    write(root, "server.js",
          "const express = require('express');\n"
          "const orderRouter = require('./routes/orders');\n"
          "const app = express();\n"
          "app.use('/api', orderRouter);\n"
          "app.listen(3000);\n")
    routes = "".join("router.get('/orders/r%d', (req, res) => res.send('%d'));\n" % (i, i)
                     for i in range(ROUTES))
    write(root, "routes/orders.js",
          "const express = require('express');\nconst router = express.Router();\n" + routes
          + "module.exports = router;\n")
    write(root, "web/cart.js",
          "function loadOrders() {\n  return fetch('/api/orders/r1');\n}\n")
    write(root, "lib/util.js", "export function sharedHelper(x) { return x + 1; }\n")
    for i in range(CALLERS):
        write(root, "web/page%d.js" % i,
              "import { sharedHelper } from '../lib/util.js';\n"
              "export function page%d() { return sharedHelper(%d); }\n" % (i, i))
    for name, text in ONE_FUNCTION.items():
        write(root, "langs/" + name, text)


class SummaryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.project = os.path.join(cls.work.name, "project")
        make_project(cls.project)
        environment = dict(os.environ, CORVALT_PREBUILT="1",
                           XDG_CACHE_HOME=os.path.join(cls.work.name, "cache"))

        def run(*arguments):
            result = subprocess.run(["bash", RUN, "--no-app"] + list(arguments) + [cls.project],
                                    env=environment, capture_output=True, text=True)
            if result.returncode != 0:
                raise AssertionError("run.sh failed (%d): %s" % (result.returncode,
                                                                 result.stderr))
            return result.stdout

        cls.text = run()
        cls.summary = json.loads(run("--json"))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def section(self, title):
        lines = self.text.splitlines()
        start = next(i for i, line in enumerate(lines) if line.startswith(title))
        end = next((i for i in range(start + 1, len(lines)) if not lines[i].startswith("  ")),
                   len(lines))
        return lines[start + 1:end]

    def test_index_figures(self):
        figures = self.section("Index of ")
        self.assertRegex(figures[0], r"^  \d+ files, \d+ analysed, .* definitions, .* call sites")
        self.assertEqual(self.summary["index"]["files"], 4 + CALLERS + len(ONE_FUNCTION))

    def test_languages_by_name_and_cut(self):
        lines = self.section("Files and symbols per language")
        self.assertTrue(lines[0].lstrip().startswith("JavaScript "), lines)
        self.assertRegex(lines[0], r"JavaScript +%d files, \d+ symbols" % (3 + 1 + CALLERS))
        self.assertEqual(lines[-1], "  and 2 more languages")
        self.assertEqual(len(lines), 13)
        self.assertRegex("\n".join(lines), r"\n  Go +1 file, 1 symbol\n")
        self.assertEqual(len(self.summary["languages"]), 14)
        self.assertNotIn("script", [entry["name"] for entry in self.summary["languages"]])

    def test_counts_are_singular_for_one(self):
        self.assertNotRegex(self.text, r"\b1 (files|symbols|callers|routes)\b")
        self.assertNotRegex(self.text, r"(^|[^\d,])1 [a-z]+s\b")

    def test_routes_with_mount_prefix_and_callers(self):
        lines = self.section("Routes (%d)" % ROUTES)
        self.assertEqual(lines[-1], "  and 5 more routes")
        reached = [line for line in lines if "/orders/r1 " in line]
        self.assertEqual(len(reached), 1, lines)
        self.assertIn("(mounted as /api/orders/r1)", reached[0])
        self.assertIn("routes/orders.js:4", reached[0])
        self.assertIn("called from loadOrders (web/cart.js:", reached[0])

    def test_client_calls_reach_routes(self):
        lines = self.section("HTTP client calls (1)")
        self.assertEqual(len(lines), 1)
        self.assertRegex(lines[0], r"GET +/api/orders/r1  web/cart.js:2  reaches GET /orders/r1 "
                                   r"\(routes/orders.js:4\)")

    def test_most_called_and_most_symbols(self):
        called = self.section("Most-called functions")
        self.assertRegex(called[0], r"^  sharedHelper +%d callers  lib/util.js:1$" % CALLERS)
        files = self.section("Files with the most symbols")
        self.assertEqual(len(files), 11)
        self.assertRegex(files[-1], r"^  and \d+ more files with symbols$")
        more = int(re.search(r"and (\d+) more", files[-1]).group(1))
        self.assertEqual(more + 10, len(self.summary["mostSymbols"]))


if __name__ == "__main__":
    unittest.main()
