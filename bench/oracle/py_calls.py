#!/usr/bin/env python3
"""Asks jedi where each call of the given Python files goes.

    bench/oracle/py_calls.py <root> [--jobs 3] < paths (one absolute path a line)

Prints one JSON object a line per call, in the shape of ts_calls.js: "target"
(file, line, name, kind) for a callee in the project, "outside": true for one
declared outside it (the standard library, a package, a builtin), neither when
jedi cannot tell.
"""
import ast
import json
import os
import sys
from concurrent.futures import ProcessPoolExecutor

ROOT = ""


def callee_position(func):
    """(line, column, name) of the called name, or None for other callees."""
    if isinstance(func, ast.Name):
        return func.lineno, func.col_offset, func.id
    if isinstance(func, ast.Attribute) and func.end_lineno is not None:
        return func.end_lineno, func.end_col_offset - len(func.attr), func.attr
    return None


def in_project(path):
    path = str(path)
    return path.startswith(ROOT + os.sep) and os.sep + "site-packages" + os.sep not in path


def judge(script, line, column):
    try:
        names = script.goto(line, column, follow_imports=True)
    except Exception:  # jedi raises on odd code; the call is then unknown
        return {}
    if not names:
        return {}
    name = names[0]
    if name.module_path is None or name.in_builtin_module() or not in_project(name.module_path):
        return {"outside": True}
    if name.line is None:
        return {}
    kind = {"function": "function", "class": "class", "module": "module"}.get(name.type, "value")
    return {"target": {"file": os.path.relpath(str(name.module_path), ROOT), "line": name.line,
                       "name": name.name, "kind": kind, "dynamic": False}}


def project_module(module):
    """True when the first part of an absolute module name is a folder or file of the project
    (at its root or one folder down, as with src/)."""
    first = module.split(".")[0]
    for base in [ROOT] + [os.path.join(ROOT, d) for d in os.listdir(ROOT)
                          if os.path.isdir(os.path.join(ROOT, d))]:
        if os.path.isdir(os.path.join(base, first)) or os.path.isfile(os.path.join(base, first + ".py")):
            return True
    return False


def outside_names(tree):
    """Names that an import from a package outside the project binds, anywhere in the file."""
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            for alias in node.names:
                if not project_module(alias.name):
                    names.add((alias.asname or alias.name).split(".")[0])
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            if not project_module(node.module):
                names.update(alias.asname or alias.name for alias in node.names)
    return names


def chain_root(func):
    while isinstance(func, (ast.Attribute, ast.Call, ast.Subscript)):
        func = func.value if not isinstance(func, ast.Call) else func.func
    return func.id if isinstance(func, ast.Name) else None


def calls_of(path):
    import jedi
    try:
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        tree = ast.parse(text)
    except (SyntaxError, ValueError, OSError):
        return []
    # The project's own packages come before any installed copy of the same name
    # (a checkout of flask is not the flask that Debian installed).
    first = [ROOT] + [os.path.join(ROOT, d) for d in ("src", "lib") if os.path.isdir(os.path.join(ROOT, d))]
    project = jedi.Project(ROOT, sys_path=first + [p for p in sys.path if p and p not in first])
    script = jedi.Script(text, path=path, project=project)
    rel = os.path.relpath(path, ROOT)
    lines = []
    outside = outside_names(tree)
    for node in ast.walk(tree):
        if not isinstance(node, ast.Call):
            continue
        position = callee_position(node.func)
        if position is None:
            continue
        line, column, name = position
        site = {"file": rel, "line": line, "name": name, "start": node.lineno}
        site.update(judge(script, line, column))
        if "target" not in site and "outside" not in site and chain_root(node.func) in outside:
            site["outside"] = True
        lines.append(json.dumps(site))
    return lines


def init(root):
    global ROOT
    ROOT = root
    # A worker ends when the process that started it is killed (as on a timeout).
    try:
        import ctypes
        import signal
        ctypes.CDLL("libc.so.6").prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def main():
    global ROOT
    ROOT = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[sys.argv.index("--jobs") + 1]) if "--jobs" in sys.argv else 3
    paths = [line.strip() for line in sys.stdin if line.strip()]
    with ProcessPoolExecutor(jobs, initializer=init, initargs=(ROOT,)) as pool:
        for lines in pool.map(calls_of, paths, chunksize=4):
            if lines:
                print("\n".join(lines), flush=True)


if __name__ == "__main__":
    sys.exit(main())
