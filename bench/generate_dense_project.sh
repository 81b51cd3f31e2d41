#!/usr/bin/env bash
# Writes a benchmark project of realistic density: about 40 definitions and
# 150 call sites per file, with imports between files. Folders of 100 files
# mix JavaScript modules (half of the files), Python modules, C++ header and
# source pairs and TypeScript services; every tenth script serves routes that
# other scripts fetch. Calls go to imported functions, to members through an
# imported module, to functions of the same file, to methods through this,
# and to common library names that resolve nowhere.
#
#   bench/generate_dense_project.sh <folder> <file count>
set -euo pipefail
project=$1
count=$2
mkdir -p "$project"

awk -v root="$project" -v count="$count" '
function folder(i) { return sprintf("pkg%03d", int(i / 100)) }
# The language of slot i: js (10 of 20), py (5), C++ header and source (2), ts (3).
function lang(i,  r) {
    r = i % 20
    if (r < 10) return "js"
    if (r < 15) return "py"
    if (r == 15) return "h"
    if (r == 16) return "cpp"
    return "ts"
}
function fname(i, m) { return verbs[(i + m) % nv + 1] nouns[(i * 7 + m) % nn + 1] i "_" m }
function mname(i, c, m) { return (m == 0) ? methods[(i + c) % nm + 1] : verbs[(c + m) % nv + 1] nouns[(i + c + m) % nn + 1] "Of" cls[c % nc + 1] }
function cname(i, c) { return nouns[(i + c * 3) % nn + 1] cls[c % nc + 1] i }
# A script slot near i (same folder when possible), never i itself.
function nearScript(i, k,  j) {
    j = i - 1 - k * 3
    if (j < 0) j = i + 20 + k * 3
    if (j >= count) j = (i + 1) % count
    while (lang(j) != "js" || j == i) { j = (j + 1) % count }
    return j
}
function nearOf(i, k, want,  j) {
    j = i - 20 * (k + 1)
    if (j < 0) j = i + 20 * (k + 1)
    j = j - (j % 20) + (i % 20)
    if (j >= count || j < 0) j = (i + 20) % count
    while (lang(j) != want || j == i) { j = (j + 1) % count }
    return j
}
function rel(from, to) {
    return (folder(from) == folder(to)) ? "./" : "../" folder(to) "/"
}
function writeScript(i, path, ts,  f, k, j, m, c, p, src, imp, ns) {
    for (k = 0; k < 4; k++) {
        imp[k] = nearScript(i, k)
        printf "import { %s, %s } from '\''%smod%d.js'\'';\n", fname(imp[k], 0), fname(imp[k], 1), rel(i, imp[k]), imp[k] > path
    }
    ns = nearScript(i, 5)
    printf "import * as lib%d from '\''%smod%d.js'\'';\n\n", ns, rel(i, ns), ns > path
    for (m = 0; m < 10; m++) {
        printf "export function %s(input, options%s) {\n", fname(i, m), ts ? ": any" : "" > path
        printf "  const first = %s(input);\n", fname(imp[m % 4], m % 2) > path
        printf "  const second = lib%d.%s(options);\n", ns, fname(ns, m % 10) > path
        printf "  const third = %s(first, second);\n", fname(i, (m + 1) % 10) > path
        printf "  console.log(first, second, third);\n" > path
        printf "  items.push(third);\n" > path
        printf "  return %s(third);\n}\n\n", fname(nearScript(i, 9 + m), m) > path
    }
    for (c = 0; c < 3; c++) {
        printf "export class %s {\n  constructor(store) {\n    this.store = store;\n    this.init();\n  }\n", cname(i, c) > path
        for (m = 0; m < 9; m++) {
            printf "  %s(id) {\n", mname(i, c, m) > path
            printf "    const value = this.store.get(id);\n" > path
            printf "    this.%s(value);\n", mname(i, c, (m + 1) % 9) > path
            printf "    %s(value);\n", fname(imp[(c + m) % 4], (c + m) % 2) > path
            printf "    return %s(value, this.store.size);\n  }\n", fname(i, (c + m) % 10) > path
        }
        printf "}\n\n" > path
    }
    if (i % 10 == 0) {
        printf "const router = express.Router();\n" > path
        for (p = 0; p < 3; p++)
            printf "router.get('\''/api/orders%d/%d/:id'\'', function serveOrder%d_%d(req, res) {\n  res.json(%s(req.params.id));\n});\n", i, p, i, p, fname(i, p) > path
    } else {
        j = i - (i % 10)
        printf "async function loadOrders%d(id) {\n  const response = await fetch('\''/api/orders%d/%d/'\'' + id);\n  return response.json();\n}\n", i, j, i % 3 > path
    }
    close(path)
}
function writePython(i, path,  k, m, c, imp, j) {
    for (k = 0; k < 3; k++) {
        imp[k] = nearOf(i, k, "py")
        if (folder(imp[k]) == folder(i))
            printf "from .mod%d import %s, %s\n", imp[k], fname(imp[k], 0), fname(imp[k], 1) > path
        else
            printf "from ..%s.mod%d import %s, %s\n", folder(imp[k]), imp[k], fname(imp[k], 0), fname(imp[k], 1) > path
    }
    printf "import os\nimport json\n\n\n" > path
    for (m = 0; m < 10; m++) {
        printf "def %s(value, options=None):\n", fname(i, m) > path
        printf "    first = %s(value)\n", fname(imp[m % 3], m % 2) > path
        printf "    second = %s(first, options)\n", fname(i, (m + 1) % 10) > path
        printf "    path = os.path.join(str(first), str(second))\n" > path
        printf "    data = json.dumps({\"path\": path})\n" > path
        printf "    return %s(data)\n\n\n", fname(imp[(m + 1) % 3], (m + 1) % 2) > path
    }
    for (c = 0; c < 3; c++) {
        printf "class %s:\n    def __init__(self, store):\n        self.store = store\n        self.setup()\n\n", cname(i, c) > path
        for (m = 0; m < 9; m++) {
            printf "    def %s(self, key):\n", mname(i, c, m) > path
            printf "        value = self.store.get(key)\n" > path
            printf "        self.%s(value)\n", mname(i, c, (m + 2) % 9) > path
            printf "        result = %s(value)\n", fname(imp[(c + m) % 3], (c + m) % 2) > path
            printf "        return %s(result, len(self.store))\n\n", fname(i, (c + m) % 10) > path
        }
        printf "\n" > path
    }
    close(path)
}
function writeHeader(i, path,  m, c) {
    printf "#pragma once\n#include <string>\n#include <vector>\n\nnamespace app {\n\n" > path
    for (m = 0; m < 10; m++)
        printf "int %s(int value, const std::string& name);\n", fname(i, m) > path
    for (c = 0; c < 3; c++) {
        printf "\nclass %s {\npublic:\n", cname(i, c) > path
        for (m = 0; m < 9; m++)
            printf "    int %s(int key);\n", mname(i, c, m) > path
        printf "private:\n    std::vector<int> m_items;\n};\n" > path
    }
    printf "\n} // namespace app\n" > path
    close(path)
}
function writeSource(i, path,  h, k, m, c, inc) {
    h = i - 1
    printf "#include \"unit%d.h\"\n", h > path
    for (k = 0; k < 3; k++) {
        inc[k] = nearOf(h, k, "h")
        printf "#include \"%sunit%d.h\"\n", (folder(inc[k]) == folder(i)) ? "" : "../" folder(inc[k]) "/", inc[k] > path
    }
    printf "#include <cstdio>\n\nnamespace app {\n\n" > path
    for (m = 0; m < 10; m++) {
        printf "int %s(int value, const std::string& name)\n{\n", fname(h, m) > path
        printf "    int first = %s(value, name);\n", fname(inc[m % 3], m % 10) > path
        printf "    int second = %s(first, name);\n", fname(h, (m + 1) % 10) > path
        printf "    std::printf(\"%%d\", second);\n" > path
        printf "    return first + second + name.size();\n}\n\n" > path
    }
    for (c = 0; c < 3; c++) {
        for (m = 0; m < 9; m++) {
            printf "int %s::%s(int key)\n{\n", cname(h, c), mname(h, c, m) > path
            printf "    m_items.push_back(key);\n" > path
            printf "    int value = %s(key);\n", mname(h, c, (m + 1) % 9) > path
            printf "    return %s(value, std::to_string(key)) + m_items.size();\n}\n\n", fname(inc[(c + m) % 3], (c + m) % 10) > path
        }
    }
    printf "} // namespace app\n" > path
    close(path)
}
BEGIN {
    nv = split("load save compute render build parse format apply merge resolve collect filter sort update validate", verbs, " ")
    nn = split("Order Invoice Customer Account Ledger Report Shipment Product Basket Payment Refund Catalog Vendor Warehouse Route Session", nouns, " ")
    nc = split("Service Controller Repository View Model Store", cls, " ")
    nm = split("init setup render update get load save refresh validateInput handleClick computeTotals applyDiscount loadMore closePanel openDetails syncState resetForm submitOrder formatLabel toggleMenu selectRow sortColumns exportCsv printSummary archiveItem restoreItem markRead markUnread", methods, " ")
    for (i = 0; i < count; i++) {
        dir = root "/" folder(i)
        if (!(dir in made)) { system("mkdir -p \"" dir "\""); made[dir] = 1 }
        l = lang(i)
        if (l == "js") writeScript(i, dir "/mod" i ".js", 0)
        else if (l == "ts") writeScript(i, dir "/service" i ".ts", 1)
        else if (l == "py") writePython(i, dir "/mod" i ".py")
        else if (l == "h") writeHeader(i, dir "/unit" i ".h")
        else writeSource(i, dir "/unit" (i - 1) ".cpp")
    }
}'
