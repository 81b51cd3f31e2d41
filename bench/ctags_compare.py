#!/usr/bin/env python3
"""Compare the declarations the engine lists with the ones Universal Ctags finds.

usage: bench/ctags_compare.py FOLDER... [--engine build/bin/corvalt-engine]
       [--ctags /usr/bin/ctags] [--misses 8] [--json OUT]

For each folder it builds the engine's index into a temporary cache, reads what the
index holds (--index-contents: every file with its definitions, their kind, name and
line), runs ctags over the same files, and prints per language how many declarations
ctags finds that a reader would call one, how many of those the engine lists (same file,
same name, and a line from the declaration's first head line (decorators, attributes,
doc comments, a return type on its own line) to one line below ctags' line), the
coverage, and the first misses with file:line grouped by a guessed class. It prints; it
never asserts.

Kinds counted per ctags language are listed in KINDS; the ones left out, and why, in
LEFT_OUT (printed with --kinds).
"""

import argparse
import collections
import json
import os
import re
import subprocess
import sys
import tempfile

# ctags language -> kind -> what a reader calls it. A kind given as a function of the tag
# counts only the tags it returns True for.
UPPER = re.compile(r"^[A-Z][A-Z0-9_]*$")


def _python_variable(tag):
    # A module-level upper-case name is a constant; other variables are not declarations
    # a reader looks for.
    return not tag.get("scope") and bool(UPPER.match(tag["name"]))


def _pattern_has(*words):
    def check(tag):
        pattern = tag.get("pattern", "")
        return all(re.search(r"\b%s\b" % w, pattern) for w in words)

    return check


def _kotlin_value(tag):
    # ctags calls every val a constant: count `const val` and upper-case names, which are
    # what a reader calls constants; other vals are properties.
    return _pattern_has("const", "val")(tag) or (
        bool(UPPER.match(tag["name"])) and tag.get("scopeKind") in (None, "object", "package"))


def _rust_value(tag):
    pattern = tag.get("pattern", "")
    return re.search(r"\b(const|static)\s+%s\b" % re.escape(tag["name"]), pattern) is not None


C_KINDS = {"function": "function", "struct": "type", "union": "type", "enum": "type",
           "typedef": "type", "class": "type"}
KINDS = {
    "C": C_KINDS,
    "C++": C_KINDS,
    "CUDA": C_KINDS,
    "ObjectiveC": {"class": "type", "interface": "type", "implementation": "type",
                   "method": "method", "function": "function", "protocol": "type",
                   "struct": "type", "enum": "type", "typedef": "type"},
    "Go": {"func": "function", "struct": "type", "interface": "type", "type": "type",
           "talias": "type", "const": "constant"},
    "Python": {"class": "type", "function": "function", "member": "method",
               "variable": _python_variable},
    "JavaScript": {"function": "function", "class": "type", "method": "method",
                   "generator": "function", "getter": "method", "setter": "method"},
    "TypeScript": {"function": "function", "class": "type", "method": "method",
                   "interface": "type", "enum": "type", "enumerator": "constant",
                   "generator": "function", "alias": "type"},
    "Java": {"class": "type", "interface": "type", "enum": "type", "annotation": "type",
             "method": "method", "enumConstant": "constant",
             "field": _pattern_has("static", "final")},
    "Kotlin": {"class": "type", "interface": "type", "object": "type", "method": "method",
               "constant": _kotlin_value, "typealias": "type"},
    "Rust": {"function": "function", "method": "method", "struct": "type", "enum": "type",
             "interface": "type", "typedef": "type", "variable": _rust_value},
    "PHP": {"class": "type", "interface": "type", "trait": "type", "function": "function",
            "define": "constant"},
    "Ruby": {"class": "type", "module": "type", "method": "method",
             "singletonMethod": "method", "constant": "constant"},
    "C#": {"class": "type", "struct": "type", "interface": "type", "enum": "type",
           "method": "method", "enumerator": "constant", "field": _pattern_has("const")},
}

LEFT_OUT = {
    "all": "anything declared inside a function or method body (locals, nested helpers, "
           "lambdas, local classes and their members), unnamed declarations, what ctags "
           "misreads as one (C# calls in top-level statements, backquoted Kotlin names, script "
           "keywords, named function expressions, TypeScript overload signatures and type "
           "names used in an alias); script "
           "functions and aliases ctags leaves at file scope though they are indented in a "
           "body; and "
           "the files the engine leaves unanalysed on purpose (minified or bundled, too "
           "large), counted apart",
    "C/C++": "macro, macroparam (preprocessor names), prototype and externvar (declarations "
             "of what is defined elsewhere), member (fields), variable, local, parameter, "
             "enumerator (values of C enums), namespace, using, alias, label, header",
    "Go": "var, member and anonMember (struct fields), methodSpec (interface method "
          "signatures), package, packageName, receiver, unknown",
    "Python": "variable other than a module-level upper-case name, local, parameter, "
              "namespace/module/unknown (imports)",
    "JavaScript": "constant and variable (every top-level const or let), property, field; "
                  "a class without the class keyword (ctags' guess from prototypes and object "
                  "literals) and methods outside a class so counted",
    "TypeScript": "constant and variable, property, namespace, local, parameter; alias "
                  "tags of imported names (`import { type A as B }`)",
    "Java": "field other than static final, package, local",
    "Kotlin": "variable, and constant other than `const val` or an upper-case name outside a class (ctags "
              "calls every val a constant), package",
    "Rust": "field, enumerator (variants), implementation (impl blocks), typedef in an impl "
            "(a trait's associated type bound, no new type), module, macro, "
            "variable other than const/static",
    "PHP": "variable, namespace, alias (use), local",
    "Ruby": "accessor (attr_* fields), alias, library (require)",
    "C#": "field other than const, property, event, namespace, macro, typedef, local",
}

def head_start(lines, line):
    """The first line of the declaration's head above `line` (1-based): the decorators,
    attributes, comments and return-type lines written directly above it, up to a blank
    line or the end of the statement before."""
    start = line
    while start > 1 and line - start < 60:
        stripped = lines[start - 2].strip() if start - 2 < len(lines) else ""
        if not stripped or stripped == "end":
            break
        if stripped.endswith((";", "}", "{")) and not stripped.startswith(("*", "//", "/*")):
            break
        start -= 1
    return start


def last_segment(name):
    return re.split(r"::|\.|#|->|\\", name)[-1]


def run_engine(engine, folder, workdir):
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(workdir, "xdg"))
    cache = os.path.join(workdir, "index")
    subprocess.run([engine, "--build-index", "--root", folder, "--cache", cache], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    out = subprocess.run([engine, "--index-contents", "--root", folder, "--cache", cache],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         check=False).stdout
    return json.loads(out or b"{}").get("files", [])


def analyse_file(engine, path):
    """The engine's answer for one file alone, or {}."""
    with tempfile.TemporaryDirectory(prefix="ctags_compare_") as workdir:
        env = dict(os.environ, XDG_CACHE_HOME=workdir)
        out = subprocess.run([engine, "--dump-file", path], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=False).stdout
    try:
        return json.loads(out)
    except ValueError:
        return {}


def skipped_on_purpose(analysis):
    return analysis.get("summary", "").startswith("Analysis skipped")


def outline_of(analysis):
    """Every symbol of a file's outline, at any depth, as name and line."""
    found, stack = [], list(analysis.get("symbols", []))
    while stack:
        symbol = stack.pop()
        found.append({"name": symbol.get("name", ""), "line": symbol.get("line", 0),
                      "endLine": symbol.get("endLine", 0)})
        stack.extend(symbol.get("members", []) or [])
        stack.extend(symbol.get("children", []) or [])
    return found


def run_ctags(ctags, paths, workdir):
    listing = os.path.join(workdir, "paths.txt")
    with open(listing, "w", encoding="utf-8") as handle:
        handle.write("\n".join(paths) + "\n")
    out = subprocess.run([ctags, "-L", listing, "--output-format=json", "--fields=+nKzSl",
                          "-f", "-"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         check=False).stdout
    tags = []
    for line in out.decode("utf-8", "replace").splitlines():
        try:
            tag = json.loads(line)
        except ValueError:
            continue
        if tag.get("_type") == "tag":
            tags.append(tag)
    return tags


BODY_SCOPES = {"function", "method", "member", "func", "singletonMethod", "getter", "setter",
               "generator"}
SCRIPT_LANGUAGES = {"JavaScript", "TypeScript"}


SCOPE_SEPARATORS = re.compile(r"::|\.")


def scope_prefixes(scope):
    parts = SCOPE_SEPARATORS.split(scope) if scope else []
    return {tuple(parts[:i]) for i in range(1, len(parts) + 1)}


def body_names(tags):
    """The scopes, as name tuples per file, that are function or method bodies."""
    bodies = set()
    for tag in tags:
        if tag.get("kind") in BODY_SCOPES or tag.get("kind") in ("method", "func"):
            scope = SCOPE_SEPARATORS.split(tag["scope"]) if tag.get("scope") else []
            bodies.add((tag["path"], tuple(scope + [tag["name"]])))
    return bodies


def in_body(tag, bodies, spans):
    if tag.get("scopeKind") in BODY_SCOPES:
        return True
    # A script function that ctags leaves at file scope though it is indented stands in
    # a function body or block whose scope it lost (an arrow function's, a callback's).
    if (tag.get("language") in SCRIPT_LANGUAGES and tag.get("kind") in ("function", "alias")
            and not tag.get("scope") and re.match(r"^/\^[ \t]+", tag.get("pattern", ""))):
        return True
    if any(start < tag["line"] <= end for start, end in spans.get(tag["path"], ())):
        return True
    return any((tag["path"], prefix) in bodies for prefix in scope_prefixes(tag.get("scope")))


def brace_end(text, offset):
    """The offset of the brace that closes the one at `offset`, skipping strings and
    comments and regular expression literals; -1 when it is not closed."""
    depth, i, n = 0, offset, len(text)
    while i < n:
        c = text[i]
        if c in "'\"`":
            i += 1
            while i < n and text[i] != c:
                i += 2 if text[i] == "\\" else 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            if i < 0:
                return -1
        elif text.startswith("/*", i):
            i = text.find("*/", i)
            if i < 0:
                return -1
            i += 1
        elif c == "/" and re.search(r"(^|[(,=:\[!&|?{};+\-*%<>~^]|\breturn|\btypeof)\s*$",
                                    text[max(0, i - 20):i]):
            # A regular expression literal; a class may hold a slash.
            i += 1
            in_class = False
            while i < n and text[i] != "\n" and (in_class or text[i] != "/"):
                if text[i] == "\\":
                    i += 1
                elif text[i] == "[":
                    in_class = True
                elif text[i] == "]":
                    in_class = False
                i += 1
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return -1


def anonymous_bodies(tags):
    """Per script file, the line spans of the bodies of its unnamed functions, whose
    declarations ctags often leaves at file scope: a module wrapper's, a callback's."""
    starts = collections.defaultdict(list)
    for tag in tags:
        if tag.get("language") in SCRIPT_LANGUAGES and tag["name"].startswith(
                "AnonymousFunction"):
            starts[tag["path"]].append(tag["line"])
    spans = {}
    for path, lines in starts.items():
        try:
            with open(path, encoding="utf-8", errors="replace") as handle:
                text = handle.read()
        except OSError:
            continue
        line_starts = [0]
        for match in re.finditer("\n", text):
            line_starts.append(match.end())
        found = []
        for line in sorted(set(lines)):
            if line - 1 >= len(line_starts):
                continue
            open_at = text.find("{", line_starts[line - 1],
                                line_starts[line] if line < len(line_starts) else len(text))
            if open_at < 0:
                continue
            close = brace_end(text, open_at)
            if close > 0:
                found.append((line, text.count("\n", 0, close) + 1))
        spans[path] = found
    return spans


SCRIPT_KEYWORDS = {"if", "else", "for", "while", "do", "switch", "case", "catch", "try",
                   "finally", "return", "void", "extends", "false", "true", "null", "new",
                   "typeof", "in", "of", "keyof", "infer", "function", "class"}


def ctags_misreading(tag):
    """Tags ctags makes of what is no declaration."""
    language, kind, pattern = tag.get("language"), tag.get("kind"), tag.get("pattern", "")
    # A call in C# top-level statements read as a method.
    if language == "C#" and kind == "method" and not tag.get("scope") and (
            re.search(r"\)\s*;\s*\$?/?$", pattern) or "." in tag["name"]):
        return True
    # A Kotlin function named in backquotes, which ctags cannot name.
    if language == "Kotlin" and "`" in pattern and tag["name"] not in pattern:
        return True
    # A statement keyword read as a name (`if (…) {` in a class body, `extends` in a
    # conditional type).
    if language in SCRIPT_LANGUAGES and tag["name"] in SCRIPT_KEYWORDS:
        return True
    # A named function expression (a call's argument, a returned function): its name
    # is seen only inside itself.
    if language in SCRIPT_LANGUAGES and kind == "function" and re.search(
            r"(\breturn|[(,=])\s*(async\s+)?function\s*\*?\s*%s\b" % re.escape(tag["name"]),
            pattern):
        return True
    # An overload signature of a TypeScript function: the function is its body.
    if language == "TypeScript" and kind == "function" and re.search(r";\s*\$?/$", pattern):
        return True
    # A type named in another's definition (`type Items = readonly Item[]`).
    if language == "TypeScript" and kind == "alias" and not re.search(
            r"\btype\s+%s\b" % re.escape(tag["name"]), pattern):
        return True
    # A type imported by name (`import { type Options as O }`).
    if language == "TypeScript" and kind == "alias" and (
            re.match(r"^/\^\s*import\b", pattern)
            or re.match(r"^/\^\s*type\s+\w+(\s+as\s+\w+)?\s*,?\s*\$?/$", pattern)):
        return True
    # A Rust impl's binding of a trait's associated type, no new type.
    if language == "Rust" and kind == "typedef" and tag.get("scopeKind") == "implementation":
        return True
    return False


def reader_class(tag, script_classes, bodies, spans):
    kinds = KINDS.get(tag.get("language", ""))
    if not kinds or ctags_misreading(tag) or tag["name"].startswith(
            ("<", "__anon", "AnonymousFunction", "AnonymousClass")):
        return None
    if in_body(tag, bodies, spans):
        return None
    if tag.get("language") in SCRIPT_LANGUAGES:
        if tag.get("kind") == "class" and (tag["path"], tag["name"]) not in script_classes:
            return None
        if tag.get("kind") in ("method", "getter", "setter") and (
                tag["path"], last_segment(tag.get("scope", ""))) not in script_classes:
            return None
    rule = kinds.get(tag.get("kind", ""))
    if callable(rule):
        return "constant" if rule(tag) else None
    return rule


def guess_miss_class(tag, engine_defs, lines):
    """A short label for why the engine may not list this declaration."""
    name = tag["name"]
    where = tag.get("scopeKind") or "file"
    label = "%s %s in %s" % (tag.get("language"), tag.get("kind"), where)
    pattern = tag.get("pattern", "")
    elsewhere = [d for d in engine_defs if last_segment(d["name"]) == name]
    if elsewhere:
        nearest = min(elsewhere, key=lambda d: abs(d["line"] - tag["line"]))
        offset = nearest["line"] - tag["line"]
        if tag.get("language") in ("C", "C++") and offset < 0 and tag.get("kind") == "function":
            label += ", same name defined again (overload, or another #if branch)"
        else:
            label += ", listed only %s it" % ("above" if offset < 0 else "below")
        return label, offset
    if tag.get("language") == "Python" and re.search(r"\b(TypeVar|ParamSpec|TypeVarTuple)\(",
                                                     pattern):
        return label + ", type variable (no value)", None
    if tag.get("language") in ("C", "C++") and UPPER.match(name):
        return label + ", macro use read as a definition", None
    if re.search(r"[(,]\s*(async\s+)?function\s*\*?\s*%s\b" % re.escape(name), pattern):
        return label + ", named function expression passed to a call", None
    text = lines[tag["line"] - 1] if tag["line"] - 1 < len(lines) else ""
    if "(" not in text and tag.get("kind") in ("function", "method", "func", "member"):
        label += ", head split over lines"
    return label, None


def same_name(listed, name):
    listed, name = listed.replace(" ", ""), name.replace(" ", "")
    return listed == name or last_segment(listed) == name


def lists(defs, tag, low, lines):
    """Whether a definition of the tag's name starts in its head, or, for a typedef whose
    name comes last (`typedef enum {...} Name;`), where the typedef starts."""
    def typedef_start(d):
        return (tag.get("kind") == "typedef" and d["line"] <= tag["line"]
                and 0 < d["line"] <= len(lines)
                and lines[d["line"] - 1].lstrip().startswith("typedef"))

    return any(same_name(d["name"], tag["name"])
               and (low <= d["line"] <= tag["line"] + 1 or typedef_start(d))
               for d in defs)


def compare(folder, engine, ctags, misses_shown):
    with tempfile.TemporaryDirectory(prefix="ctags_compare_") as workdir:
        files = run_engine(engine, folder, workdir)
        by_path = {f["path"]: f for f in files}
        tags = run_ctags(ctags, sorted(by_path), workdir)
    # A script class is one written with the class keyword.
    script_classes = {(t["path"], t["name"]) for t in tags
                      if t.get("language") in SCRIPT_LANGUAGES and t.get("kind") == "class"
                      and re.search(r"\bclass\s+%s\b" % re.escape(t["name"]),
                                    t.get("pattern", ""))}
    bodies = body_names(tags)
    spans = anonymous_bodies(tags)
    # Of a TypeScript function's overloads, the last one is the function with its body.
    last_overload = {}
    for tag in tags:
        if tag.get("language") == "TypeScript" and tag.get("kind") == "function":
            key = (tag["path"], tag.get("scope"), tag["name"])
            last_overload[key] = max(last_overload.get(key, 0), tag["line"])
    tags = [t for t in tags if not (
        t.get("language") == "TypeScript" and t.get("kind") == "function"
        and last_overload[(t["path"], t.get("scope"), t["name"])] != t["line"])]
    counted = collections.defaultdict(list)
    for tag in tags:
        wanted = reader_class(tag, script_classes, bodies, spans)
        if wanted and tag["path"] in by_path:
            counted[tag["path"]].append(tag)
    # Files the engine lists nothing for may be ones it leaves unanalysed on purpose.
    gated = set()
    outlines = {}
    for path in counted:
        if not by_path[path].get("definitions"):
            outlines[path] = analyse_file(engine, path)
            if skipped_on_purpose(outlines[path]):
                gated.add(path)
    per_lang = collections.OrderedDict()
    line_cache = {}
    for tag in (t for path in sorted(counted) if path not in gated for t in counted[path]):
        path = tag["path"]
        entry = by_path[path]
        lang = entry.get("language", "?")
        stats = per_lang.setdefault(lang, {"found": 0, "listed": 0, "misses": []})
        stats["found"] += 1
        if path not in line_cache:
            try:
                with open(path, encoding="utf-8", errors="replace") as handle:
                    line_cache[path] = handle.read().splitlines()
            except OSError:
                line_cache[path] = []
        lines = line_cache[path]
        low = head_start(lines, tag["line"])
        defs = entry.get("definitions", [])
        hit = lists(defs, tag, low, lines)
        if not hit:
            # The index keeps what search finds; the file's outline lists the rest (fields,
            # properties), which a reader sees too.
            if path not in outlines:
                outlines[path] = analyse_file(engine, path)
            defs = defs + outline_of(outlines[path])
            hit = lists(defs, tag, low, lines)
        if hit:
            stats["listed"] += 1
        else:
            label, offset = guess_miss_class(tag, defs, lines)
            stats["misses"].append((label, "%s:%d %s%s" % (
                os.path.relpath(path, folder), tag["line"], tag["name"],
                "" if offset is None else " (listed at %+d)" % offset)))
    report = {}
    print("== %s" % folder)
    if gated:
        print("  (%d files left out: the engine skips them as minified, bundled or too large)"
              % len(gated))
    for lang, stats in sorted(per_lang.items()):
        found, listed = stats["found"], stats["listed"]
        coverage = 100.0 * listed / found if found else 100.0
        report[lang] = {"found": found, "listed": listed, "coverage": round(coverage, 2),
                        "misses": len(stats["misses"])}
        print("  %-11s ctags %6d  listed %6d  coverage %6.2f %%" % (lang, found, listed,
                                                                  coverage))
        groups = collections.OrderedDict()
        for label, where in stats["misses"]:
            groups.setdefault(label, []).append(where)
        for label, wheres in sorted(groups.items(), key=lambda kv: -len(kv[1])):
            print("    %5d  %s" % (len(wheres), label))
            for where in wheres[:misses_shown]:
                print("             %s" % where)
    return report


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="*")
    parser.add_argument("--engine", default=os.path.join(here, "..", "build", "bin",
                                                         "corvalt-engine"))
    parser.add_argument("--ctags", default="/usr/bin/ctags")
    parser.add_argument("--misses", type=int, default=8, help="misses shown per class")
    parser.add_argument("--json", help="write the per-project, per-language figures here")
    parser.add_argument("--kinds", action="store_true", help="print the kinds counted")
    args = parser.parse_args()
    if args.kinds or not args.folders:
        for lang, kinds in KINDS.items():
            print("%-11s %s" % (lang, ", ".join(
                "%s%s" % (k, "" if isinstance(v, str) else " (some)") for k, v in kinds.items())))
        print("left out:")
        for lang, why in LEFT_OUT.items():
            print("%-11s %s" % (lang, why))
        return 0
    summary = {}
    for folder in args.folders:
        summary[os.path.abspath(folder)] = compare(os.path.abspath(folder),
                                                   os.path.abspath(args.engine), args.ctags,
                                                   args.misses)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as handle:
            json.dump(summary, handle, indent=1, sort_keys=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
