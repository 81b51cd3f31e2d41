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
        self.assertIn("(reached at /api/orders/r1)", reached[0])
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


def run_main_job(project, cache, *arguments):
    environment = dict(os.environ, CORVALT_PREBUILT="1", XDG_CACHE_HOME=cache)
    result = subprocess.run(["bash", RUN, "--no-app"] + list(arguments) + [project],
                            env=environment, capture_output=True)
    if result.returncode != 0:
        raise AssertionError("run.sh failed (%d): %s" % (result.returncode,
                                                         result.stderr.decode(errors="replace")))
    return result.stdout.decode("utf-8", "replace")


class ProjectCase(unittest.TestCase):
    """One small project written by `make`, summarised as text and as JSON."""
    FILES = {}

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.project = os.path.join(cls.work.name, "project")
        os.makedirs(cls.project)
        for name, text in cls.FILES.items():
            path = os.path.join(os.fsencode(cls.project), name if isinstance(name, bytes)
                                else name.encode("utf-8"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as handle:
                handle.write(text.encode("utf-8"))
        cache = os.path.join(cls.work.name, "cache")
        cls.text = run_main_job(cls.project, cache)
        cls.summary = json.loads(run_main_job(cls.project, cache, "--json"))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def section(self, title):
        lines = self.text.splitlines()
        start = next(i for i, line in enumerate(lines) if line.startswith(title))
        end = next((i for i in range(start + 1, len(lines)) if not lines[i].startswith("  ")),
                   len(lines))
        return lines[start:end]


CALLED_FROM = 3
NAMESAKES = 20


class MostCalledOverEveryFile(ProjectCase):
    """A helper called from three files, beside a name defined and called in
    twenty files (each calls its own): the counts come from every file, and
    list functions and methods, never a type."""
    FILES = dict(
        [("lib/helper.js", "export function helper(x) { return x; }\n"
                           "export class Shape {}\n")]
        + [("use/a%d.js" % i, "import { helper, Shape } from '../lib/helper.js';\n"
                              "export function use%d() { new Shape(); return helper(%d); }\n"
                              % (i, i)) for i in range(CALLED_FROM)]
        + [("jobs/j%02d.js" % i, "function run() { return %d; }\n"
                                 "export function start%d() { return run(); }\n" % (i, i))
           for i in range(NAMESAKES)])

    def test_the_most_called_comes_first(self):
        lines = self.section("Most-called functions")
        self.assertRegex(lines[1], r"^  helper +%d callers  lib/helper\.js:1$" % CALLED_FROM)
        self.assertNotIn("no calls", "\n".join(lines))

    def test_only_functions_and_methods(self):
        called = self.summary["mostCalled"]
        self.assertEqual((called[0]["name"], called[0]["callers"]), ("helper", CALLED_FROM))
        for entry in called:
            self.assertIn(entry["kind"], {"function", "method", "constructor"}, entry)
        self.assertNotIn("Shape", [entry["name"] for entry in called])


class RoutesOfStylesNotRead(ProjectCase):
    """A Django URLconf: routes in a style the engine does not read are not
    said to be missing."""
    FILES = {
        "shop/urls.py": "from django.urls import path\nfrom . import views\n\n"
                        "urlpatterns = [path('items/', views.items)]\n",
        "shop/views.py": "def items(request):\n    return None\n",
    }

    def test_says_what_it_reads(self):
        self.assertEqual(self.section("Routes ("),
                         ["Routes (0)", "  no routes of the styles read"])


class PathsAsTheEngineLinksThem(ProjectCase):
    """A router mounted in a router: its routes are shown at the whole path
    the engine links, not under the inner prefix alone; a router mounted
    nowhere keeps its own paths."""
    FILES = {
        "server.js": "const express = require('express');\n"
                     "const users = require('./routes/users');\n"
                     "const app = express();\n"
                     "app.use('/api', users);\n"
                     "app.listen(3000);\n",
        "routes/users.js": "const express = require('express');\n"
                           "const posts = require('./posts');\n"
                           "const router = express.Router();\n"
                           "router.use('/u', posts);\n"
                           "router.get('/me', (req, res) => res.send('me'));\n"
                           "module.exports = router;\n",
        "routes/posts.js": "const express = require('express');\n"
                           "const router = express.Router();\n"
                           "router.get('/posts', (req, res) => res.send('posts'));\n"
                           "module.exports = router;\n",
        "routes/orphan.js": "const express = require('express');\n"
                            "const router = express.Router();\n"
                            "router.get('/free', (req, res) => res.send('free'));\n"
                            "module.exports = router;\n",
        "web/client.js": "function loadPosts() {\n  return fetch('/api/u/posts');\n}\n",
    }

    def route(self, path):
        rows = [line for line in self.section("Routes (") if " %s " % path in line + " "]
        self.assertEqual(len(rows), 1, self.text)
        return rows[0]

    def test_nested_mount_shows_the_whole_path(self):
        row = self.route("/posts")
        self.assertIn("(reached at /api/u/posts)", row)
        self.assertNotIn(" /u/posts", row)
        self.assertIn("called from loadPosts (web/client.js:2)", row)

    def test_one_level_and_unmounted(self):
        self.assertIn("(reached at /api/me)", self.route("/me"))
        self.assertNotIn("reached at", self.route("/free"))

    def test_json_lists_the_linked_paths(self):
        by_path = {route["path"]: route for route in self.summary["routes"]}
        self.assertEqual(by_path["/posts"]["reachedAt"], ["/api/u/posts"])
        self.assertEqual(by_path["/free"]["reachedAt"], [])


class PathsThroughThreeTypeScriptRouters(ProjectCase):
    """The same rule one step further: TypeScript modules, default imports and
    three routers deep; a route of a middle router takes the whole chain above
    it, and no inner prefix alone."""
    FILES = {
        "server.ts": "import express from 'express';\n"
                     "import api from './routes/api';\n"
                     "const app = express();\n"
                     "app.use('/v1', api);\n",
        "routes/api.ts": "import { Router } from 'express';\n"
                         "import shop from './shop';\n"
                         "const router = Router();\n"
                         "router.use('/shop', shop);\n"
                         "export default router;\n",
        "routes/shop.ts": "import { Router } from 'express';\n"
                          "import items from './items';\n"
                          "const router = Router();\n"
                          "router.use('/items', items);\n"
                          "router.get('/open', (req, res) => res.send('open'));\n"
                          "export default router;\n",
        "routes/items.ts": "import { Router } from 'express';\n"
                           "const router = Router();\n"
                           "router.get('/:id', (req, res) => res.send('item'));\n"
                           "export default router;\n",
    }

    def test_whole_chains(self):
        by_path = {route["path"]: route for route in self.summary["routes"]}
        self.assertEqual(by_path["/:id"]["reachedAt"], ["/v1/shop/items/:id"])
        self.assertEqual(by_path["/open"]["reachedAt"], ["/v1/shop/open"])
        self.assertIn("(reached at /v1/shop/items/:id)", self.text)
        for partial in ("reached at /shop/", "reached at /items/", ", /shop/", ", /items/"):
            self.assertNotIn(partial, self.text)


class RoutersMountedWhereDeclared(ProjectCase):
    """Routers mounted in the file that declares them, one inside another, and
    the app's own route beside them, which keeps its path."""
    FILES = {
        "server.js": "const express = require('express');\n"
                     "const app = express();\n"
                     "const api = express.Router();\n"
                     "const admin = express.Router();\n"
                     "api.get('/cart', (req, res) => res.send('cart'));\n"
                     "admin.get('/stats', (req, res) => res.send('stats'));\n"
                     "api.use('/admin', admin);\n"
                     "app.use('/shop', api);\n"
                     "app.get('/health', (req, res) => res.send('ok'));\n",
    }

    def test_whole_paths_within_the_file(self):
        by_path = {route["path"]: route for route in self.summary["routes"]}
        self.assertEqual(by_path["/cart"]["reachedAt"], ["/shop/cart"])
        self.assertEqual(by_path["/stats"]["reachedAt"], ["/shop/admin/stats"])
        self.assertEqual(by_path["/health"]["reachedAt"], [])


class EveryFileCounts(ProjectCase):
    """Files whose names are not UTF-8 or hold a line feed count like any
    other, and show on one line each."""
    FILES = {
        b"caf\xe9.js": "export function inLatin1() { return 1; }\n",
        b"new\nline.js": "export function inNewline() { return 2; }\n",
        "plain.js": "export function inPlain() { return 3; }\n",
    }

    def test_languages_count_every_file_and_symbol(self):
        languages = {entry["name"]: entry for entry in self.summary["languages"]}
        self.assertEqual(languages["JavaScript"]["files"], 3)
        self.assertEqual(languages["JavaScript"]["symbols"], 3)
        self.assertEqual(self.summary["index"]["definitions"], 3)
        self.assertRegex(self.text, r"\n  JavaScript +3 files, 3 symbols\n")

    def test_names_show_on_one_line(self):
        lines = self.section("Files with the most symbols")
        self.assertEqual(len(lines), 4, lines)
        shown = sorted(line.split()[0] for line in lines[1:])
        self.assertEqual(shown, ["caf\\xe9.js", "new\\nline.js", "plain.js"])


class ProductCodeFirst(ProjectCase):
    """Routes of tests come after the product's, with their share in the
    header; entry points come from package.json and main functions."""
    FILES = {
        "package.json": '{"name": "shop", "main": "server.js", '
                        '"scripts": {"start": "node server.js"}}\n',
        "server.js": "const express = require('express');\n"
                     "const app = express();\n"
                     "app.get('/shop', (req, res) => res.send('shop'));\n",
        "tests/server.test.js": "const express = require('express');\n"
                                "const app = express();\n"
                                "app.get('/t1', (req, res) => res.send('1'));\n"
                                "app.get('/t2', (req, res) => res.send('2'));\n",
        "tool/main.go": "package main\n\nfunc main() {}\n",
        "cli/__main__.py": "def run():\n    pass\n",
    }

    def test_routes_product_first_with_test_share(self):
        lines = self.section("Routes (")
        self.assertEqual(lines[0], "Routes (3; 2 of them in tests)")
        self.assertIn("/shop", lines[1])
        self.assertTrue(lines[2].endswith("[test]") and lines[3].endswith("[test]"), lines)

    def test_entry_points(self):
        text = "\n".join(self.section("Entry points"))
        self.assertIn("package main     server.js  package.json", text)
        self.assertIn("npm script       start: node server.js", text)
        self.assertIn("main function    main  tool/main.go:3", text)
        self.assertIn("__main__ module  __main__.py  cli/__main__.py:1", text)


FILED_AS_TESTS = ["src/tests.rs", "app/tests.py", "tests_e2e/e2e_test_x.py", "pkg/foo_tests.py",
                  "src/test_helpers/fixtures.rs", "Foo.Tests/Bar.cs", "Foo.UnitTests/Baz.cs",
                  "web/e2e-tests/flow.js", "internal/testing/fake.go", "pkg/store_tests.go"]
FILED_AS_PRODUCT = ["examples/testing/src/main.rs", "src/contest.py", "src/attest.rs",
                    "src/testing_notes.py", "Foo.Testing/Qux.cs", "latest/build.js"]
ONE_DEFINITION = {".rs": "pub fn f_{n}() -> i32 {{ 1 }}\n", ".py": "def f_{n}():\n    return 1\n",
                  ".cs": "class C{n} {{\n  int F() {{ return 1; }}\n}}\n",
                  ".js": "export function f{n}() {{ return 1; }}\n",
                  ".go": "package p\n\nfunc F{n}() int {{ return 1 }}\n"}


class TestsApartFromProduct(ProjectCase):
    """Test files by folder and file name in every language they take, one step
    past the names first seen; near misses stay product code."""
    TESTS = FILED_AS_TESTS
    PRODUCT = FILED_AS_PRODUCT
    FILES = {path: ONE_DEFINITION[os.path.splitext(path)[1]].format(n=i)
             for i, path in enumerate(FILED_AS_TESTS + FILED_AS_PRODUCT)}

    def test_each_file_is_filed_by_its_path(self):
        filed = {entry["file"][len(self.project) + 1:]: entry["test"]
                 for entry in self.summary["mostSymbols"]}
        for path in self.TESTS + self.PRODUCT:
            with self.subTest(path=path):
                self.assertEqual(filed.get(path), path in self.TESTS, filed)
        self.assertEqual(self.summary["testFiles"], len(self.TESTS))


class MostCalledCountsTestCallersApart(ProjectCase):
    """A product helper called from two product files and three tests, and a
    helper in a test helpers folder called only from four tests: the product
    one leads on its product callers, the test one is marked and says whose
    callers it has."""
    FILES = dict(
        [("lib/util.js", "export function sharedHelper(x) { return x; }\n"),
         ("test_helpers/fixtures.js", "export function makeFixture(x) { return x; }\n")]
        + [("web/p%d.js" % i, "import { sharedHelper } from '../lib/util.js';\n"
                              "export function page%d() { return sharedHelper(%d); }\n" % (i, i))
           for i in range(2)]
        + [("web/t%d.test.js" % i, "import { sharedHelper } from '../lib/util.js';\n"
                                   "import { makeFixture } from '../test_helpers/fixtures.js';\n"
                                   "export function check%d() { return sharedHelper(%d); }\n"
                                   % (i, i)
                                   + "export function fixture%d() { return makeFixture(%d); }\n"
                                   % (i, i))
           for i in range(4)])

    def test_rows(self):
        lines = self.section("Most-called functions")
        self.assertRegex(lines[1], r"^  sharedHelper +2 callers, 4 from tests  lib/util\.js:1$")
        self.assertRegex(lines[2], r"^  makeFixture +4 callers from tests  "
                                   r"test_helpers/fixtures\.js:1  \[test\]$")

    def test_json_counts(self):
        by_name = {row["name"]: row for row in self.summary["mostCalled"]}
        self.assertEqual((by_name["sharedHelper"]["productCallers"],
                          by_name["sharedHelper"]["testCallers"]), (2, 4))
        self.assertEqual((by_name["makeFixture"]["productCallers"],
                          by_name["makeFixture"]["testCallers"], by_name["makeFixture"]["test"]),
                         (0, 4, True))


class EntryPointsOfServicesAndCrates(ProjectCase):
    """Each file once under its strongest reason; WSGI and ASGI modules,
    management commands and library crates of a workspace; an example in a
    folder named testing stays, while tests and a crate without a manifest
    are no entry points."""
    FILES = {
        "manage.py": "import sys\n\ndef main():\n    pass\n\n"
                     "if __name__ == '__main__':\n    main()\n",
        "mysite/wsgi.py": "application = object()\n",
        "mysite/asgi.py": "application = object()\n",
        "polls/management/commands/closepoll.py": "class Command:\n    pass\n",
        "polls/management/commands/__init__.py": "",
        "polls/management/commands/_private.py": "def helper():\n    pass\n",
        "Cargo.toml": "[workspace]\nmembers = ['crates/core']\n",
        "crates/core/Cargo.toml": "[package]\nname = 'core'\n",
        "crates/core/src/lib.rs": "pub fn core_value() -> i32 { 1 }\n",
        "crates/loose/src/lib.rs": "pub fn loose() -> i32 { 1 }\n",
        "examples/testing/src/main.rs": "fn main() {}\n",
        "tests/tool/run.py": "if __name__ == '__main__':\n    pass\n",
    }

    def test_entry_points(self):
        lines = self.section("Entry points")
        text = "\n".join(lines)
        self.assertEqual(lines[0], "Entry points (6)", text)
        for row in ("__main__ module  manage.py  manage.py:6",
                    "WSGI application wsgi.py  mysite/wsgi.py",
                    "ASGI application asgi.py  mysite/asgi.py",
                    "management command closepoll  polls/management/commands/closepoll.py",
                    "library crate    crates/core  crates/core/src/lib.rs",
                    "main function    main  examples/testing/src/main.rs:1"):
            self.assertIn(row, text)
        for absent in ("manage.py:3", "_private", "__init__", "loose", "tests/tool"):
            self.assertNotIn(absent, text)


class HelpText(unittest.TestCase):
    def test_help_is_whole(self):
        result = subprocess.run(["bash", RUN, "--help"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0)
        text = result.stdout.strip()
        self.assertTrue(text.endswith("."), text[-80:])
        for word in ("--json", "--no-app", "CORVALT_PREBUILT=1"):
            self.assertIn(word, text)


if __name__ == "__main__":
    unittest.main()
