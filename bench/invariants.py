#!/usr/bin/env python3
"""Checks that any correct answer of the engine passes on any file, over real project folders.

    bench/invariants.py [--engine build/bin/corvalt-engine] [--jobs 4] [--cpus 0-3]
                        [--facts-sample 800] [--answer-sample 30] [--examples 3] FOLDER...

Each FOLDER is one project. Per project the engine builds its index (`--root --build-index`,
cache in a temporary folder), gives the facts of a sample of its candidate files
(`--index-facts`) and answers `--dump-file` and `--root --path` for a smaller sample; the
nine checks below read those answers. It prints, per project, the count of each violation
and the first few with file and line, then one table for all folders.

  1 size     an answer is at most 64 x its input + 8 KB
  2 keyword  no symbol is named by a keyword of its language
  3 line     a symbol's line lies within the file and its name is on that line (or on the
             lines below a decorator or attribute that starts there)
  4 lang     no call edge joins files of different language families (HTTP edges aside)
  5 cut      no list stops at a round number without a notice, and the index takes every
             candidate file or says it did not
  6 http     no HTTP call is linked to a route at its own file and line; no line is both a
             route and an HTTP call
  7 foreign  no cross-file edge comes from a call whose qualifier names a type or module
             the project does not define
  8 same     --dump-file and --path of one file list the same symbols
  9 failed   a file or folder that cannot be read counts as failed and a notice says why

Sampling is deterministic: files are ordered by the SHA-1 of their path below the folder.
The facts sample is the first N of that order (0: every candidate). The answer sample takes
first the files most likely to break a bound (longest lines, most definitions, routes and
HTTP calls, lines ended by a lone carriage return, QML) and fills up in the same order;
a few stylesheets are added for the lists of their users.
"""

import argparse
import collections
import hashlib
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

CHECKS = [
    ("size", "answer over 64 x input + 8 KB"),
    ("keyword", "symbol named by a keyword"),
    ("line", "symbol line outside the file or name not on it"),
    ("lang", "call edge across language families"),
    ("cut", "list cut at a round number without notice"),
    ("http", "HTTP call linked to itself, or a line both route and call"),
    ("foreign", "cross-file edge from a foreign qualifier"),
    ("same", "--dump-file and --path list different symbols"),
    ("failed", "unreadable file or folder not counted or not explained"),
]

SIZE_FACTOR = 64
SIZE_ALLOWANCE = 8192

# The engine's candidate walk: these folders are never entered, these suffixes are taken.
SKIPPED_FOLDERS = {
    ".git", "node_modules", "dist", "build", ".next", ".nuxt", "coverage", "vendor",
    "__pycache__", ".venv", "venv", "target", ".build", "DerivedData", "bower_components",
    ".gradle", "bin", "obj",
}
INDEXED_SUFFIXES = {
    "php", "js", "mjs", "cjs", "jsx", "ts", "mts", "cts", "tsx", "py", "java", "cs", "rs",
    "swift", "go", "c", "cc", "cpp", "cxx", "h", "hh", "hpp", "hxx", "m", "mm", "vb", "sql",
    "sh", "bash", "qml", "html", "htm", "aspx", "ascx", "master", "ashx", "asmx", "asax",
    "kt", "kts", "rb", "scss", "less",
}
STYLESHEET_SUFFIXES = {"css", "scss", "less"}
MAX_FILES = 20000
MAX_DEPTH = 24
MAX_SIZE = 2 * 1024 * 1024

# Languages whose calls may link to one another: one family each.
FAMILY = {
    "script": "js", "jsx": "js", "ts": "js", "tsx": "js", "html": "js",
    "cpp": "c", "objc": "c",
}
SUFFIX_LANGUAGE = {
    "js": "script", "mjs": "script", "cjs": "script", "jsx": "jsx", "ts": "ts", "mts": "ts",
    "cts": "ts", "tsx": "tsx", "php": "php", "py": "python", "java": "java", "cs": "csharp",
    "rs": "rust", "swift": "swift", "go": "go", "c": "cpp", "cc": "cpp", "cpp": "cpp",
    "cxx": "cpp", "h": "cpp", "hh": "cpp", "hpp": "cpp", "hxx": "cpp", "m": "objc",
    "mm": "objc", "vb": "vbnet", "sql": "sql", "sh": "shell", "bash": "shell", "qml": "qml",
    "html": "html", "htm": "html", "aspx": "html", "ascx": "html", "master": "html",
    "ashx": "html", "asmx": "html", "asax": "html", "kt": "kotlin", "kts": "kotlin",
    "rb": "ruby", "scss": "scss", "less": "less", "css": "css",
}

# Words that no declaration of the language can be named by: statements, operators and
# literals. Words that some languages allow as method names (get, set, delete, of, from,
# type, match) are left out.
_C_FAMILY = {"if", "else", "for", "while", "do", "switch", "case", "break", "continue",
             "return", "goto", "sizeof", "default", "typedef", "struct", "union", "enum",
             "static", "const", "extern", "register", "volatile", "unsigned", "signed",
             "void", "int", "char", "long", "short", "float", "double", "auto", "inline"}
_JS = {"if", "else", "for", "while", "do", "switch", "case", "break", "continue", "return",
       "new", "typeof", "instanceof", "void", "var", "let", "const", "function", "throw",
       "try", "catch", "finally", "this", "super", "null", "true", "false", "debugger",
       "with", "yield", "await", "in", "export", "import", "class", "extends"}
KEYWORDS = {
    "script": _JS, "jsx": _JS, "ts": _JS | {"interface", "enum", "implements"},
    "tsx": _JS | {"interface", "enum", "implements"},
    "cpp": _C_FAMILY | {"new", "delete", "this", "throw", "try", "catch", "class",
                        "namespace", "template", "typename", "public", "private",
                        "protected", "virtual", "using", "nullptr", "true", "false",
                        "static_cast", "reinterpret_cast", "const_cast", "dynamic_cast",
                        "decltype", "noexcept", "co_return", "co_await", "__unused",
                        "__attribute__", "__declspec"},
    "objc": _C_FAMILY | {"self", "super", "nil", "YES", "NO", "@interface",
                         "@implementation", "@end", "__unused", "__attribute__"},
    "java": {"if", "else", "for", "while", "do", "switch", "case", "break", "continue",
             "return", "new", "throw", "throws", "try", "catch", "finally", "this",
             "super", "null", "true", "false", "instanceof", "class", "interface",
             "extends", "implements", "import", "package", "public", "private",
             "protected", "static", "final", "void", "int", "long", "boolean", "synchronized"},
    "kotlin": {"if", "else", "for", "while", "do", "when", "break", "continue", "return",
               "throw", "try", "catch", "finally", "this", "super", "null", "true", "false",
               "is", "in", "fun", "val", "var", "class", "interface", "package", "import",
               "typealias"},
    "csharp": {"if", "else", "for", "foreach", "while", "do", "switch", "case", "break",
               "continue", "return", "new", "throw", "try", "catch", "finally", "this",
               "base", "null", "true", "false", "typeof", "sizeof", "nameof", "is", "as",
               "using", "namespace", "class", "struct", "interface", "public", "private",
               "protected", "internal", "static", "void", "lock", "await", "goto"},
    "vbnet": {"if", "then", "else", "elseif", "end", "for", "each", "next", "while",
              "do", "loop", "select", "case", "return", "new", "throw", "try", "catch",
              "finally", "me", "mybase", "nothing", "true", "false", "dim", "sub",
              "function", "class", "module", "namespace", "imports", "exit", "with",
              "and", "or", "not", "is", "isnot", "andalso", "orelse"},
    "go": {"if", "else", "for", "switch", "case", "break", "continue", "return", "go",
           "defer", "select", "chan", "func", "type", "struct", "interface", "package",
           "import", "var", "const", "range", "fallthrough", "goto", "nil", "true",
           "false", "map"},
    "rust": {"if", "else", "for", "while", "loop", "match", "break", "continue",
             "return", "let", "fn", "struct", "enum", "impl", "trait", "mod", "use",
             "pub", "crate", "self", "Self", "super", "where", "as", "in", "mut", "ref",
             "move", "unsafe", "true", "false", "dyn", "async", "await"},
    "swift": {"if", "else", "for", "while", "repeat", "switch", "case", "break",
              "continue", "return", "guard", "defer", "throw", "try", "catch", "do",
              "self", "Self", "super", "nil", "true", "false", "let", "var", "func",
              "class", "struct", "enum", "protocol", "extension", "import", "in", "is",
              "as", "where"},
    "python": {"if", "elif", "else", "for", "while", "break", "continue", "return",
               "def", "class", "lambda", "try", "except", "finally", "raise", "with",
               "as", "import", "from", "pass", "yield", "global", "nonlocal", "assert",
               "del", "in", "is", "not", "and", "or", "None", "True", "False", "await"},
    "ruby": {"if", "elsif", "else", "unless", "until", "while", "for", "case", "when",
             "break", "next", "redo", "retry", "return", "yield", "begin", "rescue",
             "ensure", "end", "then", "do", "def", "and", "or", "not", "self", "nil",
             "true", "false", "super", "__FILE__", "__LINE__"},
    "php": {"if", "elseif", "else", "for", "foreach", "while", "do", "switch", "case",
            "break", "continue", "return", "new", "throw", "try", "catch", "finally",
            "function", "fn", "class", "interface", "trait", "extends", "implements",
            "echo", "print", "isset", "unset", "empty", "array", "instanceof", "null",
            "true", "false", "$this", "self", "parent", "static", "use", "namespace",
            "require", "require_once", "include", "include_once"},
    "shell": {"if", "then", "else", "elif", "fi", "for", "while", "until", "do", "done",
              "case", "esac", "in", "function", "return", "break", "continue", "select",
              "time", "local", "export"},
    "qml": _JS | {"property", "signal", "readonly", "import"},
    "sql": {"select", "from", "where", "if", "else", "begin", "end", "return", "as",
            "and", "or", "not", "null", "declare", "set", "insert", "update", "values",
            "into", "join", "on"},
}
CASE_INSENSITIVE_KEYWORDS = {"vbnet", "sql"}

# Qualifiers that name a language's built-in types, standard modules and common library
# namespaces: a call through one of them never reaches the project's code, unless the
# project defines that name itself.
_JS_BUILTINS = {"Math", "JSON", "Object", "Array", "String", "Number", "Boolean", "Date",
                "Promise", "Reflect", "Symbol", "RegExp", "Error", "Intl", "Map", "Set",
                "WeakMap", "console", "window", "document", "navigator", "localStorage",
                "sessionStorage", "process", "Buffer", "path", "fs", "os", "util", "crypto",
                "URL", "URLSearchParams", "Atomics", "BigInt", "performance", "location",
                "history", "React", "ReactDOM", "Vue", "$", "jQuery", "_", "axios"}
FOREIGN = {
    "script": _JS_BUILTINS, "jsx": _JS_BUILTINS, "ts": _JS_BUILTINS, "tsx": _JS_BUILTINS,
    "html": _JS_BUILTINS, "qml": _JS_BUILTINS | {"Qt", "console"},
    "csharp": {"string", "String", "int", "Int32", "Int64", "long", "double", "decimal",
               "bool", "Boolean", "char", "Char", "byte", "object", "Object", "Math",
               "Console", "Convert", "Guid", "DateTime", "DateTimeOffset", "TimeSpan",
               "Task", "File", "Path", "Directory", "Environment", "Encoding", "Enum",
               "Array", "Regex", "JsonSerializer", "Results", "TypedResults", "Debug",
               "Trace", "Activator", "Interlocked", "Thread", "Marshal", "BitConverter",
               "Buffer", "StringComparer", "Uri", "Assembly", "Type", "Nullable", "Tuple",
               "ValueTuple", "Enumerable", "Queryable", "Parallel", "Process",
               "ArgumentNullException", "ArgumentException", "ObjectDisposedException",
               "ImmutableArray", "ImmutableList", "StringBuilder", "GC", "Volatile"},
    "vbnet": {"string", "integer", "long", "double", "decimal", "boolean", "char", "byte",
              "object", "math", "console", "convert", "guid", "datetime", "timespan",
              "task", "file", "path", "directory", "environment", "encoding", "enum",
              "array", "regex", "debug", "trace", "activator", "interlocked", "thread",
              "marshal", "bitconverter", "uri", "type", "nullable", "tuple", "enumerable",
              "parallel", "process", "stringbuilder", "gc", "immutablearray",
              "immutablelist", "argumentnullexception", "argumentexception"},
    "java": {"String", "Math", "System", "Arrays", "Collections", "Objects", "List", "Map",
             "Set", "Integer", "Long", "Double", "Boolean", "Character", "Optional",
             "Stream", "Collectors", "Thread", "Files", "Paths", "Path", "UUID",
             "LocalDate", "LocalDateTime", "Instant", "Duration", "StringUtils",
             "CollectionUtils", "ObjectUtils", "Assert", "Assertions", "Mockito",
             "LoggerFactory", "ResponseEntity", "TimeUnit", "Executors", "BigDecimal",
             "Pattern", "Stream", "IntStream", "CompletableFuture", "Class"},
    "kotlin": {"String", "Math", "System", "Arrays", "Collections", "Objects", "List",
               "Map", "Set", "Integer", "Long", "Double", "Boolean", "Optional", "Thread",
               "Files", "Paths", "UUID", "LocalDate", "LocalDateTime", "Instant",
               "Duration", "LoggerFactory", "ResponseEntity", "Dispatchers", "Result",
               "Regex", "Json", "Clock", "kotlin", "kotlinx", "java", "javax"},
    "swift": {"String", "Array", "Dictionary", "Set", "Int", "Double", "Float", "Bool",
              "Character", "Data", "Date", "URL", "URLSession", "URLRequest",
              "DispatchQueue", "NotificationCenter", "FileManager", "UserDefaults",
              "Bundle", "ProcessInfo", "Thread", "JSONDecoder", "JSONEncoder", "Task",
              "Result", "Optional", "Swift", "Foundation", "UIApplication", "UIColor",
              "UIImage", "UIView", "UIScreen", "NSString", "NSArray", "NSDictionary",
              "NSNumber", "NSURL", "Logger", "XCTAssert", "XCTAssertEqual", "Calendar",
              "Locale", "TimeZone", "CharacterSet", "Unmanaged", "MemoryLayout"},
    "objc": {"NSString", "NSArray", "NSDictionary", "NSNumber", "NSURL", "NSData", "NSDate",
             "NSMutableArray", "NSMutableDictionary", "NSMutableString", "NSBundle",
             "NSFileManager", "NSNotificationCenter", "NSUserDefaults", "NSThread",
             "NSProcessInfo", "NSError", "NSSet", "NSValue", "NSObject", "UIApplication",
             "UIColor", "UIImage", "UIView", "UIScreen", "UIDevice", "std", "dispatch"},
    "cpp": {"std", "boost", "absl", "Qt", "QString", "QFile", "QDir", "QObject",
            "QCoreApplication", "QApplication", "QVariant", "QByteArray", "QJsonDocument",
            "QDateTime", "QTimer", "QThread", "QMetaObject", "QUrl", "QFileInfo",
            "QStandardPaths", "QRegularExpression", "QList", "QVector", "QStringList",
            "QMap", "QHash", "QSet", "QImage", "QPixmap", "QIcon", "QColor", "QPainter",
            "QGuiApplication", "QQmlEngine", "QLocale", "QTextStream", "QProcess",
            "QSettings", "QtConcurrent", "chrono", "filesystem"},
    "rust": {"std", "core", "alloc", "String", "Vec", "Box", "Option", "Result", "HashMap",
             "HashSet", "BTreeMap", "BTreeSet", "VecDeque", "Rc", "Arc", "RefCell", "Cell",
             "Mutex", "RwLock", "Path", "PathBuf", "File", "OsString", "OsStr", "Cow",
             "Duration", "Instant", "SystemTime", "fs", "io", "env", "mem", "ptr", "fmt",
             "thread", "process", "iter", "cmp", "Ordering", "Some", "Ok", "Err", "Default",
             "From", "Into", "Iterator", "serde_json", "regex", "Regex", "anyhow", "log",
             "tokio", "chrono"},
    "go": {"strings", "fmt", "os", "io", "ioutil", "bytes", "bufio", "errors", "strconv",
           "time", "sort", "sync", "atomic", "context", "http", "json", "filepath", "path",
           "regexp", "reflect", "runtime", "math", "rand", "log", "slog", "exec", "url",
           "template", "unicode", "utf8", "base64", "hex", "sha256", "md5", "binary",
           "hash", "sql", "net", "signal", "syscall", "testing", "assert", "require",
           "zap", "gin", "gorm", "slices", "maps", "cmp", "big", "tls", "x509", "flag",
           "embed", "fs", "heap", "list", "xml", "csv", "gzip", "zip", "tar", "crc32",
           "mime", "multipart", "httptest", "atomic", "errgroup", "uuid"},
    "python": {"os", "sys", "re", "json", "math", "time", "datetime", "random", "logging",
               "subprocess", "shutil", "pathlib", "collections", "itertools", "functools",
               "typing", "io", "string", "hashlib", "base64", "uuid", "copy", "pickle",
               "tempfile", "glob", "argparse", "asyncio", "threading", "socket", "struct",
               "urllib", "http", "email", "csv", "sqlite3", "unittest", "pytest", "np",
               "numpy", "pd", "pandas", "django", "flask", "requests", "str", "int",
               "dict", "list", "set", "tuple", "bytes", "float", "object", "super",
               "timezone", "timedelta", "decimal", "Decimal", "Path", "settings",
               "models", "forms", "serializers", "graphene", "mock", "inspect",
               "operator", "textwrap", "warnings", "weakref", "traceback", "contextlib",
               "dataclasses", "enum", "abc", "secrets", "hmac", "zlib", "gzip", "zipfile",
               "fnmatch", "platform", "signal", "queue", "heapq", "bisect", "array",
               "pprint", "types", "ast", "dis", "gettext", "locale", "calendar", "html",
               "xml", "mimetypes", "codecs", "unicodedata", "ipaddress", "ssl", "select",
               "errno", "ctypes", "sqlalchemy", "db", "jwt", "bcrypt", "redis", "celery"},
    "ruby": {"File", "Dir", "Time", "Date", "DateTime", "Array", "Hash", "String", "Integer",
             "Float", "Kernel", "JSON", "YAML", "Regexp", "Struct", "Object", "Class",
             "Module", "Math", "Process", "IO", "ENV", "Rails", "ActiveRecord",
             "ActiveSupport", "ActionController", "ActionView", "ActiveJob", "ActionMailer",
             "ActiveModel", "Thread", "Mutex", "URI", "Net", "Pathname", "FileUtils",
             "SecureRandom", "Digest", "Base64", "ERB", "Logger", "Set", "Comparable",
             "Enumerable", "Rack", "Minitest", "RSpec", "BigDecimal", "Rational",
             "Nokogiri", "Sidekiq", "Benchmark", "CGI", "OpenSSL", "Zlib", "Marshal",
             "ObjectSpace", "GC", "Random", "Signal", "Tempfile", "StringIO", "Encoding"},
    "php": {"Route", "DB", "Str", "Arr", "Auth", "Cache", "Config", "Log", "Storage",
            "Validator", "Schema", "Http", "Request", "Response", "Session", "URL",
            "Redirect", "View", "Event", "Queue", "Mail", "Gate", "Hash", "Crypt", "Cookie",
            "Artisan", "Carbon", "Collection", "Blade", "App", "Lang", "File", "Password",
            "Notification", "Bus", "Broadcast", "RateLimiter", "Process", "Date",
            "DateTime", "Exception", "PDO", "Closure", "JsonResponse", "parent", "static"},
    "shell": set(), "sql": set(),
}
CASE_INSENSITIVE_FOREIGN = {"vbnet"}
# Languages that name modules and types with "::" and values with "." or "->": there a
# qualifier is a module or type only when "::" follows it.
PATH_QUALIFIED = {"rust", "cpp", "php"}
# Languages whose capitalised qualifiers name types or modules (fields and properties are
# written in lower case there). C#, VB.NET and C/C++ are left out: their properties and
# macros are capitalised too.
# Scripts are left out too: a module object is often held in a capitalised local
# (`const Topics = module.exports`).
TYPE_CASED = {"java", "kotlin", "swift", "rust", "python", "ruby", "php", "objc"}
# Language families that call one another by design: a Swift file calls Objective-C and C
# through bridging, Kotlin calls Java, C# and VB.NET share one runtime. Their edges are listed apart and not counted.
INTEROP = {frozenset({"swift", "c"}), frozenset({"kotlin", "java"}),
           frozenset({"csharp", "vbnet"})}
# The kinds that name a declaration; settings, keys, rules, routes and tests are named by
# data and may be any word; constructors take the name their language gives them (New).
DECLARATION_KINDS = {
    "function", "method", "class", "struct", "interface", "enum", "trait", "protocol", "type",
    "typealias", "variable", "constant", "field", "property", "macro",
    "namespace", "object", "extension", "record", "union", "typedef", "procedure", "sub",
    "component", "signal", "delegate", "event", "module", "impl", "actor", "mixin",
}

# Kinds that make a name a type or module of the project's own (reopened and extended
# ones included).
TYPE_KINDS = {"class", "struct", "interface", "enum", "module", "namespace", "object",
              "protocol", "extension", "trait", "type", "typealias", "record", "union",
              "typedef", "package", "actor", "mixin", "impl"}
# A list whose length is one of these round numbers, with no notice that anything was left
# out, looks cut; so do three or more lists under one key that all stop at the longest length
# seen (at least PILE_MINIMUM).
ROUND_LENGTHS = {50, 60, 64, 100, 120, 128, 150, 199, 200, 250, 256, 299, 300, 400, 500, 512,
                 1000, 1024, 2000, 2048, 5000, 10000, 20000}
PILE_MINIMUM = 10
PILE_COUNT = 3
CUT_NOTICE = re.compile(r"\b(first|limit|limited|cut|truncat\w*|more|at most|only|capped|"
                        r"omitted|left out|skipped|showing)\b", re.IGNORECASE)
LINE_BREAK = re.compile(rb"\r\n|\r|\n")
IDENTIFIER = re.compile(r"[A-Za-z_$][\w$]*")
DECORATOR_START = ("@", "[", "#[", "<", "#!")
HTTP_DETAIL = re.compile(r"\broute\b|\bhandles\b|\bhttp\b", re.IGNORECASE)
ENGINE_TIMEOUT = 120


def extension_of(name):
    base = os.path.basename(name)
    return base.rsplit(".", 1)[1].lower() if "." in base else ""


def family(language):
    return FAMILY.get(language, language)


def language_of_path(path):
    return SUFFIX_LANGUAGE.get(extension_of(path), "text")


def order_key(root, path):
    return hashlib.sha1(os.path.relpath(path, root).encode("utf-8", "surrogateescape")).digest()


def walk_project(root):
    """The engine's candidate files (without the file limit), the stylesheets beside them,
    and the folders and files that could not be read."""
    candidates, stylesheets, unreadable_folders = [], [], []
    stack = [(root, 0)]
    while stack:
        folder, depth = stack.pop()
        if depth > MAX_DEPTH:
            continue
        try:
            names = sorted(os.listdir(folder))
        except OSError as error:
            unreadable_folders.append((folder, error.strerror or str(error)))
            continue
        subfolders = []
        for name in names:
            if name.startswith("."):
                continue
            path = os.path.join(folder, name)
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISLNK(info.st_mode):
                continue
            if stat.S_ISDIR(info.st_mode):
                if name not in SKIPPED_FOLDERS:
                    subfolders.append(path)
                continue
            if not stat.S_ISREG(info.st_mode):
                continue
            suffix = extension_of(name)
            if suffix in INDEXED_SUFFIXES and info.st_size <= MAX_SIZE and ".min." not in name:
                candidates.append(path)
            elif suffix in STYLESHEET_SUFFIXES and info.st_size <= MAX_SIZE:
                stylesheets.append(path)
        # Depth first, in name order, like the engine: push in reverse.
        for path in reversed(subfolders):
            stack.append((path, depth + 1))
    return candidates, stylesheets, unreadable_folders


class Text:
    """A file's bytes split at every line break the engine knows (CR LF, CR, LF)."""

    def __init__(self, path):
        self.error = ""
        try:
            with open(path, "rb") as handle:
                data = handle.read(MAX_SIZE + 1)
        except OSError as error:
            self.error = error.strerror or str(error)
            data = b""
        self.size = len(data)
        self.lines = LINE_BREAK.split(data) if data else []
        if self.lines and self.lines[-1] == b"" and data[-1:] in (b"\n", b"\r"):
            self.lines.pop()
        self.lone_cr = b"\r" in data and re.search(rb"\r(?!\n)", data) is not None \
            and b"\n" not in data
        self.longest = max((len(line) for line in self.lines), default=0)
        # Marks inside strings and comments say nothing ("-::*" in a C header).
        code = re.sub(rb'"(?:\\.|[^"\\\n])*"|//[^\n]*|/\*.*?\*/', b" ", data, flags=re.S)
        self.cplusplus = re.search(rb"^\s*(class|namespace|template\s*<)\b|\bpublic:|::",
                                   code, re.M) is not None

    def line(self, number):
        if 1 <= number <= len(self.lines):
            return self.lines[number - 1].decode("utf-8", "replace")
        return None


def run(command, stdin=None, timeout=ENGINE_TIMEOUT, slow=None):
    """(status, standard output) of one engine request; requests of over 5 s go to slow."""
    started = time.monotonic()
    try:
        done = subprocess.run(command, input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=timeout)
        result = done.returncode, done.stdout
    except subprocess.TimeoutExpired:
        result = -9, b""
    seconds = time.monotonic() - started
    if slow is not None and seconds > 5:
        slow.append((seconds, " ".join(command[-3:]), result[0]))
    return result


def parse_json(data):
    try:
        return json.loads(data)
    except ValueError:
        return None


def walk_symbols(symbols, depth=0):
    """Every symbol and member, depth first, with an explicit stack."""
    stack = [(s, 0) for s in reversed(symbols or []) if isinstance(s, dict)]
    while stack:
        symbol, depth = stack.pop()
        yield symbol
        if depth < 64:
            stack.extend((m, depth + 1) for m in reversed(symbol.get("members") or [])
                         if isinstance(m, dict))


def walk_lists(value, where=""):
    """(key path, list) for every list in an answer, with an explicit stack."""
    stack = [(value, where)]
    while stack:
        item, path = stack.pop()
        if isinstance(item, dict):
            for key, child in item.items():
                stack.append((child, path + "." + key if path else key))
        elif isinstance(item, list):
            yield path, item
            for child in item:
                if isinstance(child, (dict, list)):
                    stack.append((child, path + "[]"))


def name_tokens(name):
    """The words of a symbol name that must be found in the source: the identifiers of its
    last part (after ::, ., #, ->, \\), or the whole last part when it has none."""
    last = re.split(r"::|\.|#|->|\\", name.strip())[-1].strip() or name.strip()
    words = IDENTIFIER.findall(last)
    return words[:1] if words else [last]


STYLE_LANGUAGES = {"css", "scss", "less"}


def selector_on_line(name, line):
    """A stylesheet rule is named by its selector list, which may go on over several lines
    and be shortened: its first selector must start on the line."""
    if line is None:
        return False
    first = " ".join(name.split(",")[0].split())[:40]
    return bool(first) and first in " ".join(line.split())


# Colour codes written into a file read as spaces, as the engine's parse reads them.
TERMINAL_ESCAPE = re.compile(r"\x1b(?:\[[0-?]*[ -/]*[@-~]|[\]PX^_][^\n\x07]*?(?:\x07|\x1b\\)"
                             r"|[ -/]*[0-~])")


def name_on_line(name, line):
    if line is None:
        return False
    line = TERMINAL_ESCAPE.sub(lambda m: " " * len(m.group()), line)
    # A quoted or dotted name written whole ("8.5x11", 'a.b') stands on its line.
    if len(name.strip()) > 2 and name.strip() in line:
        return True
    for token in name_tokens(name):
        if not token:
            return True
        if re.match(r"\w", token):
            if re.search(r"(?<![\w$])" + re.escape(token) + r"(?![\w$])", line):
                return True
        elif token in line:
            return True
    return False


def declared_as_word(word, line):
    """True when the line declares the keyword as a name on purpose: after a declaring
    word (PHP, JavaScript and Ruby allow keywords as method names), escaped (Rust r#, C# @,
    Swift and Kotlin backticks)."""
    if line is None:
        return False
    w = re.escape(word)
    return re.search(r"\b(function|def|fun|func|fn|sub|Sub|Function)\s+(self\.)?&?" + w
                     + r"\b|r#" + w + r"\b|@" + w + r"\b|`" + w + r"`|\." + w + r"\s*=[^=]|"
                     r"(^\s*|[{,]\s*)['\"]?" + w + r"['\"]?\s*:", line) is not None


# Names the language gives a declaration that does not spell them: Kotlin's companion
# object, constructors named after their class.
SYNTHESIZED = [
    (re.compile(r"^object$"), re.compile(r"^Companion$"), re.compile(r"\bcompanion\s+object\b")),
    (re.compile(r"^(constructor|initializer|init)$"), re.compile(r"."),
     re.compile(r"\b(constructor|init|__init__|initialize|new|New)\b")),
]


def synthesized(kind, name, line):
    return line is not None and any(
        k.search(kind) and n.search(name) and pattern.search(line)
        for k, n, pattern in SYNTHESIZED)


def name_below(name, text, line):
    """The name lies below the symbol's line where that line opens the declaration: a run
    of decorators or attributes, or a header that goes on over the next lines (a return
    type on a line of its own)."""
    first = (text.line(line) or "").strip()
    if first.startswith("typedef") and "{" in first:
        # C names a typedef'd struct, enum or union after its closing brace.
        depth = 0
        for n in range(line, min(len(text.lines), line + 5000) + 1):
            here = text.line(n)
            depth += here.count("{") - here.count("}")
            if depth <= 0 and n > line or depth <= 0 and "}" in here:
                return name_on_line(name, here[here.rfind("}"):])
        return False
    if first.startswith(DECORATOR_START):
        return any(name_on_line(name, text.line(n)) for n in range(line + 1, line + 101))
    for n in range(line, line + 3):
        here = (text.line(n) or "").rstrip()
        if not here or here.endswith((";", "{", "}")):
            return False
        if name_on_line(name, text.line(n + 1)):
            return True
    return False


class Findings:
    def __init__(self, examples):
        self.counts = collections.Counter()
        self.examples = collections.defaultdict(list)
        self.limit = examples

    def add(self, check, where, message):
        self.counts[check] += 1
        if len(self.examples[check]) < self.limit:
            self.examples[check].append("%s  %s" % (where, message))


class Project:
    def __init__(self, root, options, cache_folder):
        self.root = root
        self.options = options
        self.engine = options.engine
        self.findings = Findings(options.examples)
        self.cache = os.path.join(cache_folder, hashlib.sha1(root.encode()).hexdigest()
                                  + ".cache")
        self.facts = {}
        self.texts = {}
        self.defined = set()
        self.notes = []
        self.slow = []
        self.declared_cache = {}
        self.search_cache = {}
        self.symbols_seen = set()
        self.both_seen = set()

    def rel(self, path):
        return os.path.relpath(path, self.root) if path.startswith(self.root) else path

    def text(self, path):
        if path not in self.texts:
            self.texts[path] = Text(path)
        return self.texts[path]

    # ----- engine requests

    def build_index(self):
        prefix = []
        if self.options.cpus and shutil.which("taskset"):
            prefix = ["taskset", "-c", self.options.cpus]
        status, out = run(prefix + [self.engine, "--root", self.root, "--cache", self.cache,
                                    "--build-index"], timeout=1800)
        stats = parse_json(out) if status == 0 else None
        if stats is None:
            self.notes.append("index build: status %d" % status)
        return stats or {}

    def load_facts(self, paths):
        paths = [p for p in paths if p not in self.facts]
        if not paths:
            return
        jobs = max(1, self.options.jobs)
        chunks = [paths[i::jobs] for i in range(jobs)]
        chunks = [c for c in chunks if c]

        def one(chunk):
            stdin = ("\n".join(chunk) + "\n").encode("utf-8", "surrogateescape")
            return run([self.engine, "--index-facts"], stdin=stdin,
                       timeout=60 + 2 * len(chunk))[1]

        with ThreadPoolExecutor(max_workers=len(chunks)) as pool:
            for out in pool.map(one, chunks):
                for line in out.splitlines():
                    facts = parse_json(line)
                    if isinstance(facts, dict) and facts.get("path"):
                        self.facts[facts["path"]] = facts

    def answers(self, paths):
        def one(path):
            dump = run([self.engine, "--dump-file", path], timeout=60, slow=self.slow)
            full = run([self.engine, "--root", self.root, "--cache", self.cache, "--path",
                        path], timeout=120, slow=self.slow)
            return path, dump, full

        with ThreadPoolExecutor(max_workers=max(1, self.options.jobs)) as pool:
            return list(pool.map(one, paths))

    # ----- sampling

    def answer_sample(self, candidates, stylesheets):
        wanted = self.options.answer_sample
        chosen = []

        def take(paths, count):
            for path in paths:
                if count <= 0 or len(chosen) >= wanted:
                    return
                if path not in chosen:
                    chosen.append(path)
                    count -= 1

        ordered = sorted(candidates, key=lambda p: order_key(self.root, p))
        longest = sorted(candidates, key=lambda p: (-self.text(p).longest,
                                                    order_key(self.root, p)))
        take([p for p in longest if self.text(p).longest >= 400], max(4, wanted // 5))
        with_facts = [p for p in ordered if p in self.facts]

        def risk(path):
            # What an answer grows with: a snippet per symbol as wide as the line, relations
            # between symbols, call sites.
            facts = self.facts[path]
            defs = len(facts.get("defs") or [])
            sites = len(facts.get("sites") or [])
            return -(defs * (self.text(path).longest + 80) + defs * defs * 40
                     + sites * 60) / (self.text(path).size + 1)

        take(sorted(with_facts, key=risk), max(3, wanted // 6))
        take(sorted(with_facts, key=lambda p: -len(self.facts[p].get("defs") or [])),
             max(3, wanted // 6))
        take([p for p in with_facts if self.facts[p].get("routes")], max(3, wanted // 6))
        take([p for p in with_facts if self.facts[p].get("http")], max(3, wanted // 6))
        take([p for p in ordered if self.text(p).lone_cr], 3)
        take(sorted((p for p in with_facts if extension_of(p) == "qml"),
                    key=lambda p: -len(self.facts[p].get("defs") or [])), 3)
        take(ordered, wanted)
        sheets = sorted(stylesheets, key=lambda p: order_key(self.root, p))
        return chosen + sheets[:self.options.stylesheets]

    # ----- checks

    def check_symbols(self, path, language, symbols, source):
        """Checks 2 and 3 over (kind, name, line) triples of one file."""
        text = self.text(path)
        keywords = KEYWORDS.get(language, set())
        # C and C++ share a language id; a C source or a header without C++ marks
        # may use C++'s reserved words (`using`, `template`, `public`) as names.
        if language == "cpp" and (extension_of(path) == "c"
                                  or extension_of(path) == "h" and not text.cplusplus):
            keywords = _C_FAMILY
        fold = language in CASE_INSENSITIVE_KEYWORDS
        where = self.rel(path)
        for kind, name, line in symbols:
            # Names made up for what has none: "(anonymous enum)", "(top level of x.js)".
            if not name or kind in ("module", "file") or name.startswith(("(", "<anonymous")):
                continue
            # The facts and the answers of one file list the same symbol: judge it once.
            if (path, kind, name, line) in self.symbols_seen:
                continue
            self.symbols_seen.add((path, kind, name, line))
            last = re.split(r"::|\.|#|->|\\", name)[-1].strip()
            if kind in DECLARATION_KINDS and (last.lower() if fold else last) in keywords \
                    and not declared_as_word(
                    last, text.line(line) if isinstance(line, int) else None):
                self.findings.add("keyword", "%s:%s" % (where, line),
                                  "%s %r (%s)" % (kind, name, source))
            if text.error:
                continue
            if not isinstance(line, int) or line < 1 or line > len(text.lines):
                self.findings.add("line", "%s:%s" % (where, line), "%s %r beyond the %d lines "
                                  "(%s)" % (kind, name, len(text.lines), source))
                continue
            if name_on_line(name, text.line(line)) or synthesized(kind, name, text.line(line)):
                continue
            if language in STYLE_LANGUAGES and selector_on_line(name, text.line(line)):
                continue
            if name_below(name, text, line):
                continue
            self.findings.add("line", "%s:%s" % (where, line), "%s %r not on its line: %r (%s)"
                              % (kind, name, (text.line(line) or "")[:80], source))

    def found_by_search(self, name):
        """True when the index knows a definition of that name: the facts read here are a
        sample, the index has every file."""
        if name not in self.search_cache:
            status, out = run([self.engine, "--root", self.root, "--cache", self.cache,
                               "--search", name], timeout=120, slow=self.slow)
            answer = parse_json(out) if status == 0 else None
            results = answer.get("results") if isinstance(answer, dict) else None
            self.search_cache[name] = any(
                isinstance(r, dict) and r.get("kind") in TYPE_KINDS
                and re.split(r"::|\.|#|->|\\", str(r.get("name", "")))[-1] == name
                for r in results or [])
        return self.search_cache[name]

    def declared_in(self, path, head):
        """True when the file binds the name itself: an assignment or a declaration."""
        key = (path, head)
        if key not in self.declared_cache:
            text = b"\n".join(self.text(path).lines).decode("utf-8", "replace")
            h = re.escape(head)
            self.declared_cache[key] = re.search(
                r"(?<![\w.$])" + h + r"\s*(=[^=]|:=)|\b(const|let|var|val|my|local|auto|Dim)\s+"
                + h + r"\b", text) is not None
        return self.declared_cache[key]

    def foreign_head(self, language, qualifier, imports, line="", caller_path=""):
        """The qualifier's first part when it names a type or module the project does not
        define, else None."""
        q = qualifier.strip()
        if not q or q.startswith(("(", "new", "this", "self", "super", "$this", "@")):
            return None
        head = re.split(r"::|\.|->|\\|\?\.|!\.", q)[0].strip()
        if not head or not IDENTIFIER.fullmatch(head.lstrip("$")) or "(" in head:
            return None
        if head in self.defined or head in self.own_names or self.declared_in(caller_path, head):
            return None
        if self.found_by_search(head):
            return None
        if language in PATH_QUALIFIED and not re.search(
                re.escape(head) + r"\s*::", qualifier + " " + line):
            return None
        binding = imports.get(head)
        if binding is not None:
            return head if binding == "" else None
        table = FOREIGN.get(language, set())
        if language in CASE_INSENSITIVE_FOREIGN:
            if head.lower() in table and head.lower() not in self.defined_folded:
                return head
            return None
        if head in table:
            return head
        if language in TYPE_CASED and head[:1].isupper() and not head.isupper():
            return head
        return None

    def import_heads(self, facts):
        """Local names bound by the file's imports: '' for an import that stays outside the
        project, else where it leads. An import counts as the project's own when it was
        resolved, is written relative ("./", "@/", "~/"), or ends in the name of one of the
        project's folders or files."""
        heads = {}
        for entry in facts.get("imports") or []:
            target = entry.get("t") or ""
            last = re.split(r"[/.:\\]", target.rstrip("/"))[-1] if target else ""
            resolved = entry.get("p") or ""
            if not resolved and (target.startswith((".", "/", "@/", "~", "#", "$"))
                                 or last in self.own_names):
                resolved = target
            names = list((entry.get("b") or {}).keys())
            if not names and last:
                names = [last]
            for name in names:
                if name and (resolved or name not in heads):
                    heads[name] = resolved
        return heads

    def check_edge_qualifier(self, caller_path, caller_key, callee, callee_path, where):
        facts = self.facts.get(caller_path)
        if not facts:
            return
        language = facts.get("language") or language_of_path(caller_path)
        imports = self.import_heads(facts)
        short = re.split(r"::|\.|#|->|\\", callee)[-1]
        sites = [s for s in facts.get("sites") or []
                 if s.get("n") == short and (caller_key is None or s.get("f", "") == caller_key)]
        if not sites:
            return
        text = self.text(caller_path)
        heads = [self.foreign_head(language, s.get("q") or "", imports,
                                   text.line(s.get("l") or 0) or "", caller_path) for s in sites]
        site = sites[0]
        seen = ("foreign", caller_path, site.get("l"), short, callee_path)
        if all(heads) and seen not in self.edges_seen:
            self.edges_seen.add(seen)
            self.findings.add("foreign", where, "%s.%s() at %s:%s linked to %s"
                              % (site.get("q"), short, self.rel(caller_path), site.get("l"),
                                 self.rel(callee_path)))

    def check_answer_lists(self, where, answer, pile):
        notices = " ".join(str(n.get("message", n)) if isinstance(n, dict) else str(n)
                           for n in answer.get("analysisNotices") or [])
        if CUT_NOTICE.search(notices):
            return
        for key, items in walk_lists(answer):
            if len(items) in ROUND_LENGTHS and (where, key, len(items)) not in self.cut_seen:
                self.cut_seen.add((where, key, len(items)))
                self.findings.add("cut", where, "%s holds exactly %d entries, no notice"
                                  % (key, len(items)))
            if pile and len(items) >= PILE_MINIMUM:
                # Pages that share one stylesheet carry the same list: count it once.
                content = hashlib.sha1(json.dumps(items, sort_keys=True).encode()).digest()
                self.piles[key].append((len(items), where, content))

    def check_piles(self):
        for key, lists in sorted(self.piles.items()):
            longest = max(length for length, _, _ in lists)
            at, seen = [], set()
            for length, where, content in lists:
                if length == longest and content not in seen:
                    seen.add(content)
                    at.append(where)
            if len(at) >= PILE_COUNT and longest not in ROUND_LENGTHS:
                self.findings.add("cut", at[0], "%d lists under %s stop at %d entries "
                                  "(also %s), no notice" % (len(at), key, longest, at[1]))

    def check_file(self, path, dump_run, full_run):
        where = self.rel(path)
        text = self.text(path)
        bound = SIZE_FACTOR * text.size + SIZE_ALLOWANCE
        over = ["%s %d bytes" % (label, len(out)) for label, (status, out)
                in (("--dump-file", dump_run), ("--path", full_run)) if len(out) > bound]
        if over:
            largest = max(len(dump_run[1]), len(full_run[1]))
            self.findings.add("size", where, "answers of %s for %d input bytes (%.0fx)"
                              % (" and ".join(over), text.size, largest / max(1, text.size)))
        dump = parse_json(dump_run[1]) if dump_run[0] == 0 else None
        full = parse_json(full_run[1]) if full_run[0] == 0 else None
        if not isinstance(dump, dict) or not isinstance(full, dict):
            self.notes.append("%s: no answer (dump status %d, path status %d)"
                              % (where, dump_run[0], full_run[0]))
            return
        language = dump.get("language") or language_of_path(path)

        def triples(answer):
            return [(s.get("kind", ""), s.get("name", ""), s.get("line"))
                    for s in walk_symbols(answer.get("symbols"))]

        dumped = triples(dump)
        self.check_symbols(path, language, dumped, "--dump-file")
        # Check 8: the same symbols both ways.
        a = collections.Counter((k, n, l) for k, n, l in dumped)
        b = collections.Counter(triples(full))
        if a != b:
            only_dump = sorted((a - b).elements(), key=str)
            only_path = sorted((b - a).elements(), key=str)
            self.findings.add("same", where, "only in --dump-file: %s; only in --path: %s"
                              % (only_dump[:3] or "-", only_path[:3] or "-"))
        # Check 5 on both answers.
        self.check_answer_lists(where, dump, False)
        self.check_answer_lists(where, full, True)
        # Check 9 for one file: a file the engine could not read says why.
        summary = str(dump.get("summary", ""))
        if summary.startswith("Unable to read") and not dump.get("analysisNotices"):
            self.findings.add("failed", where, "summary %r without a notice" % summary)
        # Check 6: no line is both a route and an HTTP call; no call links to itself.
        route_lines = {r.get("line") for r in dump.get("routes") or [] if isinstance(r, dict)}
        for call in full.get("httpCalls") or []:
            if not isinstance(call, dict):
                continue
            if call.get("line") in route_lines and (path, call.get("line")) not in self.both_seen:
                self.both_seen.add((path, call.get("line")))
                self.findings.add("http", "%s:%s" % (where, call.get("line")),
                                  "line is both a route and an HTTP call %s %s"
                                  % (call.get("method"), call.get("url")))
            for route in call.get("routes") or []:
                if route.get("path") == path and route.get("line") == call.get("line"):
                    self.findings.add("http", "%s:%s" % (where, call.get("line")),
                                      "HTTP call %s linked to the route on its own line"
                                      % call.get("url"))
        # Checks 4 and 7 over the cross-file edges of the --path answer.
        mine = family(full.get("language") or language)
        for symbol in walk_symbols(full.get("symbols")):
            key = "%s|%s|%s" % (symbol.get("kind"), symbol.get("name"), symbol.get("line"))
            for relation in ("calls", "calledBy"):
                for entry in symbol.get(relation) or []:
                    other = entry.get("path") or ""
                    if not other or other == path:
                        continue
                    detail = str(entry.get("detail", ""))
                    if entry.get("kind") == "route" or HTTP_DETAIL.search(detail):
                        continue
                    there = entry.get("language") or entry.get("sourceLanguage") \
                        or language_of_path(other)
                    spot = "%s:%s" % (where, symbol.get("line"))
                    ends = sorted([(path, symbol.get("line")), (other, entry.get("line"))],
                                  key=str)
                    seen = ("lang",) + tuple(ends)
                    crossing = family(there) != mine and seen not in self.edges_seen
                    if crossing and frozenset({family(there), mine}) in INTEROP:
                        self.edges_seen.add(seen)
                        self.interop += 1
                    elif crossing:
                        self.edges_seen.add(seen)
                        self.findings.add("lang", spot, "%s %s %s %s:%s (%s -> %s)" % (
                            symbol.get("name"), relation, entry.get("name"), self.rel(other),
                            entry.get("line"), full.get("language"), there))
                    if relation == "calls":
                        self.check_edge_qualifier(path, key, entry.get("name", ""), other, spot)
                    else:
                        caller_key = None if entry.get("kind") == "module" else "%s|%s|%s" % (
                            entry.get("kind"), entry.get("name"), entry.get("line"))
                        self.pending_callers.append((other, caller_key, symbol.get("name", ""),
                                                     path, spot))

    def check_index(self, stats, candidates, unreadable_folders):
        files = stats.get("files")
        notices = [v for k, v in stats.items() if "notice" in k.lower() or "warning" in k.lower()]
        said = json.dumps(notices)
        if isinstance(files, int) and files < len(candidates):
            if not CUT_NOTICE.search(said):
                self.findings.add("cut", "(index)", "files: %d of %d candidate files, no notice"
                                  % (files, len(candidates)))
        elif isinstance(files, int) and files != len(candidates):
            self.notes.append("index lists %d files, the walk here %d" % (files,
                                                                           len(candidates)))
        unreadable = [p for p in candidates if self.text(p).error]
        failed = stats.get("failed", 0) if isinstance(stats.get("failed"), int) else 0
        if unreadable and failed < len(unreadable):
            self.findings.add("failed", "(index)", "%d unreadable files, failed: %d (%s)" % (
                len(unreadable), failed, self.rel(unreadable[0])))
        for path in unreadable:
            if os.path.basename(path) not in said:
                self.findings.add("failed", self.rel(path), "unreadable (%s), no notice names it"
                                  % self.text(path).error)
        for folder, error in unreadable_folders:
            if os.path.basename(folder) not in said:
                self.findings.add("failed", self.rel(folder) + "/",
                                  "folder unreadable (%s), no notice names it" % error)
        if failed and not notices:
            self.findings.add("failed", "(index)", "failed: %d with no notice" % failed)

    def check_facts(self):
        """Checks 2, 3 and the route/HTTP line half of 6 over every file with facts."""
        for path, facts in sorted(self.facts.items()):
            if path not in self.sampled_facts:
                continue
            language = facts.get("language") or language_of_path(path)
            self.check_symbols(path, language, [(d.get("k", ""), d.get("n", ""), d.get("l"))
                                                for d in facts.get("defs") or []],
                               "facts")
            routes = {r.get("line") for r in facts.get("routes") or []}
            for call in facts.get("http") or []:
                if call.get("line") in routes and (path, call.get("line")) not in self.both_seen:
                    self.both_seen.add((path, call.get("line")))
                    self.findings.add("http", "%s:%s" % (self.rel(path), call.get("line")),
                                      "line is both a route and an HTTP call %s %s (facts)"
                                      % (call.get("method"), call.get("url")))

    def run(self):
        started = time.monotonic()
        candidates, stylesheets, unreadable_folders = walk_project(self.root)
        stats = self.build_index()
        ordered = sorted(candidates, key=lambda p: order_key(self.root, p))
        sample = ordered if self.options.facts_sample <= 0 else \
            ordered[:self.options.facts_sample]
        self.sampled_facts = set(sample)
        self.load_facts(sample)
        self.defined = {d.get("n", "") for f in self.facts.values() for d in f.get("defs") or []}
        self.defined |= {re.split(r"::|\.|#|->|\\", n)[-1] for n in self.defined}
        self.defined_folded = {n.lower() for n in self.defined}
        self.own_names = set()
        for path in candidates:
            below = os.path.relpath(path, self.root).split(os.sep)
            self.own_names.update(below[:-1])
            self.own_names.add(below[-1].split(".")[0])
        self.check_index(stats, candidates, unreadable_folders)
        self.check_facts()
        chosen = self.answer_sample(candidates, stylesheets)
        self.load_facts([p for p in chosen if p in set(candidates)])
        self.pending_callers = []
        self.piles = collections.defaultdict(list)
        self.cut_seen = set()
        self.edges_seen = set()
        self.interop = 0
        for path, dump_run, full_run in self.answers(chosen):
            self.check_file(path, dump_run, full_run)
        self.check_piles()
        self.load_facts(sorted({p for p, *_ in self.pending_callers}))
        for caller, key, callee, callee_path, spot in self.pending_callers:
            self.check_edge_qualifier(caller, key, callee, callee_path, spot)
        self.summary = {
            "files": len(candidates), "indexed": stats.get("files", "-"),
            "failed": stats.get("failed", "-"), "facts": len(self.sampled_facts),
            "answers": len(chosen), "seconds": time.monotonic() - started,
            "languages": collections.Counter(language_of_path(p) for p in candidates),
        }
        return self


def print_table(header, rows):
    widths = [max(len(str(x)) for x in column) for column in zip(header, *rows)]
    line = "  ".join(str(h).rjust(w) if i else str(h).ljust(w)
                     for i, (h, w) in enumerate(zip(header, widths)))
    print(line)
    print("-" * len(line))
    for row in rows:
        print("  ".join(str(c).rjust(w) if i else str(c).ljust(w)
                        for i, (c, w) in enumerate(zip(row, widths))))


def report_project(project):
    names = [c for c, _ in CHECKS]
    s = project.summary
    print("== %s  (%d candidate files, index %s, failed %s; facts of %d, answers for %d; "
          "%.0f s)" % (os.path.basename(project.root), s["files"], s["indexed"],
                       s["failed"], s["facts"], s["answers"], s["seconds"]))
    counts = project.findings.counts
    print("   " + "  ".join("%s %d" % (n, counts[n]) for n in names))
    for name in names:
        for example in project.findings.examples.get(name, []):
            print("   [%s] %s" % (name, example))
    if project.interop:
        print("   note: %d edges between interoperating languages (Swift and Objective-C or C, "
              "Kotlin and Java, C# and VB.NET), not counted" % project.interop)
    for note in project.notes[:5]:
        print("   note: %s" % note)
    for seconds, command, status in sorted(project.slow, reverse=True)[:3]:
        print("   slow: %.1f s, status %d: %s" % (seconds, status, command))
    sys.stdout.flush()


def report(projects, engine, seconds):
    names = [c for c, _ in CHECKS]
    print()
    print("Invariant violations per folder (engine %s; %.0f s)" % (engine, seconds))
    rows = []
    totals = collections.Counter()
    for project in projects:
        counts = project.findings.counts
        totals.update(counts)
        rows.append([os.path.basename(project.root), project.summary["files"]]
                    + [counts[n] for n in names] + [sum(counts[n] for n in names)])
    rows.append(["all", sum(p.summary["files"] for p in projects)]
                + [totals[n] for n in names] + [sum(totals[n] for n in names)])
    print_table(["folder", "files"] + [str(i + 1) + " " + n for i, n in enumerate(names)]
                + ["total"], rows)
    print()
    for i, (name, meaning) in enumerate(CHECKS):
        print("  %d %-8s %s" % (i + 1, name, meaning))


def add_arguments(parser):
    parser.add_argument("--engine", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "bin", "corvalt-engine"))
    parser.add_argument("--jobs", type=int, default=4, help="engine processes at a time")
    parser.add_argument("--cpus", default="0-3",
                        help="CPUs the index builds may use (taskset list; '' for all)")
    parser.add_argument("--facts-sample", type=int, default=800,
                        help="candidate files per folder read through --index-facts (0: all)")
    parser.add_argument("--answer-sample", type=int, default=30,
                        help="files per folder asked with --dump-file and --path")
    parser.add_argument("--stylesheets", type=int, default=3,
                        help="stylesheets per folder asked as well")
    parser.add_argument("--folders", type=int, default=1,
                        help="folders checked at a time (each with its own --jobs)")
    parser.add_argument("--examples", type=int, default=3,
                        help="violations listed per check and folder")


def run_all(options, roots):
    options.engine = os.path.abspath(options.engine)
    started = time.monotonic()
    projects = []
    printing = threading.Lock()

    def one(root):
        project = Project(root, options, cache_folder).run()
        with printing:
            print("%s: %.0f s" % (os.path.basename(root), project.summary["seconds"]),
                  file=sys.stderr)
            report_project(project)
        return project

    folders = []
    for root in roots:
        if os.path.isdir(root):
            folders.append(os.path.abspath(root))
        else:
            print("not a folder: %s" % root, file=sys.stderr)
    with tempfile.TemporaryDirectory(prefix="corvalt-invariants-") as cache_folder:
        with ThreadPoolExecutor(max_workers=max(1, options.folders)) as pool:
            projects = list(pool.map(one, folders))
    report(projects, options.engine, time.monotonic() - started)
    return projects


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("roots", nargs="+")
    add_arguments(parser)
    options = parser.parse_args()
    run_all(options, options.roots)


if __name__ == "__main__":
    main()
