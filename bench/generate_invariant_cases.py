#!/usr/bin/env python3
"""Writes a small project that holds one instance of each fault class the invariant checks
were written for, so that `bench/invariants.py DEST` shows which of them an engine still has.

    bench/generate_invariant_cases.py DEST [--many-files]

Each file is named for the check it should trip while the fault is there:

  size     types.ts: one `export type { Name0, ..., Name999 } from './names';` line (8.9 KB)
  line     cr.js: lines ended by a lone carriage return
  keyword  bsd.c: BSD-style functions with `__unused` parameters, two in a row
  lang     cart.rb calls `Cart.abandoned.last`; web/util.ts exports `last`
  foreign  Check.cs calls `string.IsNullOrEmpty`; Ext.cs defines an extension method of
           that name; main.rs calls `std::io::stdout()`; out.rs defines `stdout`
  http     public/client.js: `api.get('/api/users', { query }, function (err, data) {...})`
  cut      routes/web.php: 230 `Route::get` lines; site/app.css linked by 70 pages
With --many-files it writes instead 100 folders of 200 files and one more folder (20,005
files): the index's limit of 20,000 falls on a folder boundary, and the answer must still say
that files were left out (check 5).

A correct engine gives no violation here, except that the 70 pages' users of site/app.css
make that stylesheet's answer large for its 19 bytes (check 1), and the 1,000 re-exported
names are a genuine list of a round length (check 5) unless the answer says more.
"""

import argparse
import os


def write(root, name, text):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as handle:
        handle.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dest")
    parser.add_argument("--many-files", action="store_true")
    options = parser.parse_args()
    root = options.dest
    os.makedirs(root, exist_ok=True)
    if options.many_files:
        for folder in range(101):
            for number in range(200 if folder < 100 else 5):
                write(root, "d%03d/f%03d.js" % (folder, number),
                      "function f%d_%d() { return %d; }\n" % (folder, number, number))
        return
    write(root, "types.ts", "export type { " + ", ".join("Name%d" % i for i in range(1000))
          + " } from './names';\n")
    write(root, "cr.js", "function a() {\r  return b();\r}\rfunction b() {\r  return 1;\r}\r")
    write(root, "bsd.c",
          "static enum cmd_retval\ncfg_client_done(__unused struct cmdq_item *item, "
          "__unused void *data)\n{\n\tif (!cfg_finished)\n\t\treturn (CMD_RETURN_WAIT);\n"
          "\treturn (CMD_RETURN_NORMAL);\n}\n\nstatic enum cmd_retval\ncfg_done(__unused "
          "struct cmdq_item *item, __unused void *data)\n{\n\tif (cfg_finished)\n"
          "\t\treturn (CMD_RETURN_NORMAL);\n\treturn (CMD_RETURN_NORMAL);\n}\n")
    write(root, "cart.rb", "class CartReport\n  def show\n    Cart.abandoned.last\n  end\nend\n")
    write(root, "web/util.ts",
          "export function last(xs: number[]) { return xs[xs.length - 1]; }\n")
    write(root, "Check.cs", "class Check {\n  void Run(string s) {\n"
          "    if (string.IsNullOrEmpty(s)) return;\n  }\n}\n")
    write(root, "Ext.cs", "static class Ext {\n  public static bool IsNullOrEmpty(this string s)"
          " => s == null;\n}\n")
    write(root, "src/main.rs", "mod out;\n\nfn main() {\n    let _o = std::io::stdout();\n"
          "    let _t = std::fs::read_to_string(\"x\");\n}\n")
    write(root, "src/out.rs", "pub fn stdout() -> u32 { 1 }\n\n"
          "pub fn read_to_string(p: &str) -> String { p.to_string() }\n")
    write(root, "public/client.js",
          "function load(query) {\n  api.get('/api/users', { query }, function (err, data) {\n"
          "    show(data);\n  });\n}\n")
    write(root, "routes/web.php", "<?php\n" + "".join(
        "Route::get('/r%d', [PageController::class, 'a%d']);\n" % (i, i) for i in range(230)))
    write(root, "site/app.css", ".x { color: red; }\n")
    for i in range(70):
        write(root, "site/p%d.html" % i, "<html><head><link rel=\"stylesheet\" href=\"app.css\">"
              "</head><body class=\"x\"></body></html>\n")


if __name__ == "__main__":
    main()
