#!/usr/bin/env python3
"""Asks clang's AST where each call of the given C and C++ files goes.

    bench/oracle/c_calls.py <root> [--jobs 3] < paths (one absolute path a line)

Each file is checked alone (`clang -fsyntax-only -Xclang -ast-dump=json`), with
every project folder that holds headers, and the parent of each, on the include
path. Prints one JSON object a line per call in the shape of ts_calls.js; a
project target also carries "key", the callee's identity (its mangled name, or
file and name for a static function), and "owner" (the class of a method).
Besides calls it prints {"decl": key, "file", "line"} for every function
declared or defined in the project that the file sees, so that a declaration
in a header and its definition in a source file count as one callee. A callee
declared outside the project (system headers) is "outside"; a header that is
missing leaves its callees unknown.
"""
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor
from functools import partial

HEADER_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".inc")
CPP_SUFFIXES = (".cc", ".cpp", ".cxx", ".hpp", ".hh", ".mm")
SKIPPED = {".git", "node_modules", "build", "dist"}
sys.setrecursionlimit(20000)


def include_folders(root):
    folders = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if s not in SKIPPED)
        if any(name.endswith(HEADER_SUFFIXES) for name in names):
            for candidate in (folder, os.path.dirname(folder)):
                if candidate.startswith(root) and candidate not in folders:
                    folders.append(candidate)
    return folders[:400]


class Walk:
    """Follows clang's JSON dump in document order: a location leaves out the file and
    line when they equal the previous location's, so they are carried along."""

    def __init__(self, root, main_file):
        self.root = root
        self.main = main_file
        self.file = ""
        self.line = 0
        self.decls = {}  # id -> (file, line, name, kind, key, owner, virtual)
        self.records = {}  # id -> class name
        self.pending = {}  # python id of a callee node -> call start line
        self.sites = []  # (line, name, referenced decl id, start)
        self.names = {}  # a file name as a #line directive gives it -> absolute path

    def absolute(self, file):
        """A #line directive names a file relative to where the build ran: the project root,
        most often, or the file's folder."""
        if os.path.isabs(file):
            return file
        if file not in self.names:
            for base in (self.root, os.path.dirname(self.main)):
                if os.path.exists(os.path.join(base, file)):
                    self.names[file] = os.path.normpath(os.path.join(base, file))
                    break
            else:
                self.names[file] = file
        return self.names[file]

    def bare(self, loc):
        if "file" in loc:
            self.file = self.absolute(loc["file"])
        if "line" in loc:
            self.line = loc["line"]

    def location(self, loc):
        """(file, line) of a location, the expansion's for a macro."""
        if not loc:
            return self.file, self.line
        if "spellingLoc" in loc:
            self.bare(loc["spellingLoc"])
            self.bare(loc["expansionLoc"])
        else:
            self.bare(loc)
        return self.file, self.line

    def node(self, node, owner):
        kind = node.get("kind", "")
        place = self.location(node.get("loc")) if "loc" in node else None
        begin = end = place
        if "range" in node:
            begin = self.location(node["range"].get("begin"))
            end = self.location(node["range"].get("end"))
        if place is None:
            # Expressions carry a range only: the member name ends a member expression.
            place = end if kind == "MemberExpr" else begin
        if place is None:
            place = (self.file, self.line)
        if id(node) in self.pending:
            start = self.pending.pop(id(node))
            written = node.get("range", {}).get("begin", {})
            # A callee that a macro's body spells is not a call written in the file.
            if place[0] == self.main and ("spellingLoc" not in written
                                          or written.get("isMacroArgExpansion")):
                if kind == "MemberExpr":
                    self.sites.append((place[1], node.get("name", ""),
                                       node.get("referencedMemberDecl"), start))
                elif kind == "DeclRefExpr":
                    ref = node.get("referencedDecl", {})
                    self.sites.append((place[1], ref.get("name", ""), ref.get("id"), start))
        if kind in ("CXXRecordDecl", "RecordDecl", "ClassTemplateDecl") and node.get("name"):
            self.records[node["id"]] = node["name"]
            owner = node["name"] if kind != "ClassTemplateDecl" else owner
        if kind.endswith("Decl") and "id" in node and node.get("name"):
            static = node.get("storageClass") == "static" and kind == "FunctionDecl"
            name = node["name"]
            key = (place[0] + ":" + name) if static else node.get("mangledName", name)
            member_owner = owner
            if node.get("parentDeclContextId") in self.records:
                member_owner = self.records[node["parentDeclContextId"]]
            self.decls[node["id"]] = (place[0], place[1], name, kind, key,
                                      member_owner if kind.startswith("CXX") else "",
                                      bool(node.get("virtual")))
        if kind in ("CallExpr", "CXXMemberCallExpr") and node.get("inner"):
            callee = node["inner"][0]
            while callee.get("kind") in ("ImplicitCastExpr", "ParenExpr") and callee.get("inner"):
                callee = callee["inner"][0]
            if callee.get("kind") in ("DeclRefExpr", "MemberExpr"):
                self.pending[id(callee)] = place[1]
        for child in node.get("inner", ()):
            self.node(child, owner if not kind.endswith("Decl") or kind in (
                "TranslationUnitDecl", "NamespaceDecl", "LinkageSpecDecl", "CXXRecordDecl",
                "ClassTemplateDecl") else owner)


def command(root, path, includes):
    cpp = path.endswith(CPP_SUFFIXES)
    lines = ["clang", "-x", "c++" if cpp else "c", "-std=gnu++17" if cpp else "-std=gnu11",
             "-fsyntax-only", "-ferror-limit=0", "-w", "-Xclang", "-ast-dump=json"]
    for folder in includes:
        lines += ["-I", folder]
    return lines + [path]


CHUNK = re.compile(r"^    \{$", re.M)
# The file of a location, and that of the location's includer, which is not where it is.
FILE = re.compile(r'("includedFrom": \{\s*)?"file": "((?:[^"\\]|\\.)*)"')
LINE = re.compile(r'"line": (\d+)')
IDS = re.compile(r'"id": "(0x[0-9a-f]+)"')


def walk_dump(walk, text):
    """Walks the translation unit's top-level declarations. Those of headers outside
    the project (most of the dump) are not parsed: their ids are only noted as outside,
    and the file and line they leave behind carried on."""
    starts = [m.start() for m in CHUNK.finditer(text)]
    outside = set()
    for index, start in enumerate(starts):
        end = starts[index + 1] if index + 1 < len(starts) else text.rfind("\n  ]")
        chunk = text[start:end].rstrip().rstrip(",")
        head = chunk[:chunk.find('"inner"')] if '"inner"' in chunk else chunk
        first = next((m.group(2) for m in FILE.finditer(head) if not m.group(1)), None)
        file = walk.absolute(first) if first else walk.file
        if not file.startswith(walk.root + os.sep) and walk.root not in chunk:
            outside.update(IDS.findall(chunk))
            files = [m.group(2) for m in FILE.finditer(chunk) if not m.group(1)]
            lines = LINE.findall(chunk)
            if files:
                walk.file = walk.absolute(files[-1])
            if lines:
                walk.line = int(lines[-1])
            continue
        try:
            walk.node(json.loads(chunk), "")
        except ValueError:
            continue
    return outside


def calls_of(root, includes, path):
    try:
        done = subprocess.run(command(root, path, includes), capture_output=True, timeout=120,
                              cwd=os.path.dirname(path))
        text = done.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return []
    walk = Walk(root, path)
    outside = walk_dump(walk, text)
    rel = os.path.relpath(path, root)
    out = []
    for line, name, ref, start in walk.sites:
        site = {"file": rel, "line": line, "name": name, "start": start}
        decl = walk.decls.get(ref)
        if ref in outside:
            site["outside"] = True
        elif decl:
            file, decl_line, decl_name, kind, key, owner, virtual = decl
            if not file.startswith(root + os.sep):
                site["outside"] = True
            else:
                word = {"FunctionDecl": "function", "CXXMethodDecl": "method",
                        "CXXConstructorDecl": "constructor"}.get(kind, "value")
                site["target"] = {"file": os.path.relpath(file, root), "line": decl_line,
                                  "name": decl_name, "kind": word, "dynamic": virtual,
                                  "key": key, "owner": owner}
        out.append(json.dumps(site))
    for file, line, name, kind, key, owner, _ in walk.decls.values():
        if kind in ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl") \
                and file.startswith(root + os.sep):
            out.append(json.dumps({"decl": key, "file": os.path.relpath(file, root),
                                   "line": line, "name": name}))
    return out


def end_with_parent():
    """A worker ends when the process that started it is killed (as on a timeout)."""
    try:
        import ctypes
        import signal
        ctypes.CDLL("libc.so.6").prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def main():
    root = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[sys.argv.index("--jobs") + 1]) if "--jobs" in sys.argv else 3
    paths = [line.strip() for line in sys.stdin if line.strip()]
    includes = include_folders(root)
    with ProcessPoolExecutor(jobs, initializer=end_with_parent) as pool:
        for lines in pool.map(partial(calls_of, root, includes), paths):
            if lines:
                print("\n".join(lines), flush=True)


if __name__ == "__main__":
    sys.exit(main())
