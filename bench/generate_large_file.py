#!/usr/bin/env python3
"""Writes one large ordinary source file: small functions that call each other
and many small types that share method names (new, get, find in every type).

    bench/generate_large_file.py <language> <bytes> <output> [--broken]

--broken drops one closing parenthesis in the middle of the file.
Languages: js ts py cpp java cs go rs php swift rb kt
"""
import sys


def js_block(i):
    return (
        f"function helper{i}(value) {{\n"
        f"  const next = value + {i};\n"
        f"  return helper{max(i - 1, 0)}(next) * 2;\n"
        f"}}\n"
        f"class Item{i} {{\n"
        f"  constructor(data) {{ this.data = data; }}\n"
        f"  get(key) {{ return this.data[key]; }}\n"
        f"  find(value) {{ return this.get(value) || helper{i}(value); }}\n"
        f"}}\n\n"
    )


def ts_block(i):
    return (
        f"export function helper{i}(value: number): number {{\n"
        f"  const next: number = value + {i};\n"
        f"  return helper{max(i - 1, 0)}(next) * 2;\n"
        f"}}\n"
        f"export class Item{i} {{\n"
        f"  constructor(private data: Record<string, number>) {{}}\n"
        f"  get(key: string): number {{ return this.data[key]; }}\n"
        f"  find(value: number): number {{ return this.get(String(value)) || helper{i}(value); }}\n"
        f"}}\n\n"
    )


def py_block(i):
    return (
        f"def helper{i}(value):\n"
        f"    next_value = value + {i}\n"
        f"    return helper{max(i - 1, 0)}(next_value) * 2\n\n\n"
        f"class Item{i}:\n"
        f"    def __init__(self, data):\n"
        f"        self.data = data\n\n"
        f"    def get(self, key):\n"
        f"        return self.data.get(key)\n\n"
        f"    def find(self, value):\n"
        f"        return self.get(value) or helper{i}(value)\n\n\n"
    )


def cpp_block(i):
    return (
        f"int helper{i}(int value) {{\n"
        f"    int next = value + {i};\n"
        f"    return helper{max(i - 1, 0)}(next) * 2;\n"
        f"}}\n"
        f"class Item{i} {{\n"
        f"public:\n"
        f"    explicit Item{i}(int data) : data_(data) {{}}\n"
        f"    int get(int key) const {{ return data_ + key; }}\n"
        f"    int find(int value) const {{ return get(value) + helper{i}(value); }}\n"
        f"private:\n"
        f"    int data_;\n"
        f"}};\n\n"
    )


def java_block(i):
    return (
        f"    static int helper{i}(int value) {{\n"
        f"        int next = value + {i};\n"
        f"        return helper{max(i - 1, 0)}(next) * 2;\n"
        f"    }}\n"
        f"    static class Item{i} {{\n"
        f"        private final int data;\n"
        f"        Item{i}(int data) {{ this.data = data; }}\n"
        f"        int get(int key) {{ return data + key; }}\n"
        f"        int find(int value) {{ return get(value) + helper{i}(value); }}\n"
        f"    }}\n\n"
    )


def cs_block(i):
    return (
        f"    public static int Helper{i}(int value)\n"
        f"    {{\n"
        f"        int next = value + {i};\n"
        f"        return Helper{max(i - 1, 0)}(next) * 2;\n"
        f"    }}\n"
        f"    public class Item{i}\n"
        f"    {{\n"
        f"        private readonly int data;\n"
        f"        public Item{i}(int data) {{ this.data = data; }}\n"
        f"        public int Get(int key) {{ return data + key; }}\n"
        f"        public int Find(int value) {{ return Get(value) + Helper{i}(value); }}\n"
        f"    }}\n\n"
    )


def go_block(i):
    return (
        f"func helper{i}(value int) int {{\n"
        f"\tnext := value + {i}\n"
        f"\treturn helper{max(i - 1, 0)}(next) * 2\n"
        f"}}\n\n"
        f"type Item{i} struct {{\n"
        f"\tdata int\n"
        f"}}\n\n"
        f"func NewItem{i}(data int) *Item{i} {{ return &Item{i}{{data: data}} }}\n\n"
        f"func (it *Item{i}) Get(key int) int {{ return it.data + key }}\n\n"
        f"func (it *Item{i}) Find(value int) int {{ return it.Get(value) + helper{i}(value) }}\n\n"
    )


def rs_block(i):
    return (
        f"fn helper{i}(value: i64) -> i64 {{\n"
        f"    let next = value + {i};\n"
        f"    helper{max(i - 1, 0)}(next) * 2\n"
        f"}}\n\n"
        f"pub struct Item{i} {{\n"
        f"    data: i64,\n"
        f"}}\n\n"
        f"impl Item{i} {{\n"
        f"    pub fn new(data: i64) -> Self {{ Item{i} {{ data }} }}\n"
        f"    pub fn get(&self, key: i64) -> i64 {{ self.data + key }}\n"
        f"    pub fn find(&self, value: i64) -> i64 {{ self.get(value) + helper{i}(value) }}\n"
        f"}}\n\n"
    )


def php_block(i):
    return (
        f"function helper{i}($value) {{\n"
        f"    $next = $value + {i};\n"
        f"    return helper{max(i - 1, 0)}($next) * 2;\n"
        f"}}\n"
        f"class Item{i} {{\n"
        f"    private $data;\n"
        f"    public function __construct($data) {{ $this->data = $data; }}\n"
        f"    public function get($key) {{ return $this->data[$key]; }}\n"
        f"    public function find($value) {{ return $this->get($value) ?: helper{i}($value); }}\n"
        f"}}\n\n"
    )


def swift_block(i):
    return (
        f"func helper{i}(_ value: Int) -> Int {{\n"
        f"    let next = value + {i}\n"
        f"    return helper{max(i - 1, 0)}(next) * 2\n"
        f"}}\n\n"
        f"struct Item{i} {{\n"
        f"    let data: Int\n"
        f"    init(data: Int) {{ self.data = data }}\n"
        f"    func get(_ key: Int) -> Int {{ return data + key }}\n"
        f"    func find(_ value: Int) -> Int {{ return get(value) + helper{i}(value) }}\n"
        f"}}\n\n"
    )


def rb_block(i):
    return (
        f"def helper{i}(value)\n"
        f"  next_value = value + {i}\n"
        f"  helper{max(i - 1, 0)}(next_value) * 2\n"
        f"end\n\n"
        f"class Item{i}\n"
        f"  def initialize(data)\n"
        f"    @data = data\n"
        f"  end\n\n"
        f"  def get(key)\n"
        f"    @data[key]\n"
        f"  end\n\n"
        f"  def find(value)\n"
        f"    get(value) || helper{i}(value)\n"
        f"  end\n"
        f"end\n\n"
    )


def kt_block(i):
    return (
        f"fun helper{i}(value: Int): Int {{\n"
        f"    val next = value + {i}\n"
        f"    return helper{max(i - 1, 0)}(next) * 2\n"
        f"}}\n\n"
        f"class Item{i}(private val data: Int) {{\n"
        f"    fun get(key: Int): Int = data + key\n"
        f"    fun find(value: Int): Int {{\n"
        f"        return get(value) + helper{i}(value)\n"
        f"    }}\n"
        f"}}\n\n"
    )


LANGUAGES = {
    "js": ("", js_block, ""),
    "ts": ("", ts_block, ""),
    "py": ("", py_block, ""),
    "cpp": ("#include <string>\n\n", cpp_block, ""),
    "java": ("package bench;\n\npublic class Large {\n", java_block, "}\n"),
    "cs": ("namespace Bench\n{\npublic static class Large\n{\n", cs_block, "}\n}\n"),
    "go": ("package bench\n\n", go_block, ""),
    "rs": ("", rs_block, ""),
    "php": ("<?php\n\n", php_block, ""),
    "swift": ("", swift_block, ""),
    "rb": ("", rb_block, ""),
    "kt": ("package bench\n\n", kt_block, ""),
}


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    broken = "--broken" in sys.argv
    if len(args) != 3 or args[0] not in LANGUAGES:
        sys.exit(__doc__)
    language, size, output = args[0], int(args[1]), args[2]
    head, block, tail = LANGUAGES[language]
    blocks = []
    total = len(head) + len(tail)
    i = 0
    # Never past the size asked for: 2 MiB is also the engine's size limit.
    while True:
        text = block(i)
        if blocks and total + len(text) > size:
            break
        blocks.append(text)
        total += len(text)
        i += 1
    if broken and blocks:
        middle = len(blocks) // 2
        # The recursive call loses its closing parenthesis.
        call = f"{max(middle - 1, 0)}("
        text = blocks[middle]
        start = text.find(call)
        close = text.find(")", start)
        blocks[middle] = text[:close] + text[close + 1:]
    with open(output, "w") as out:
        out.write(head)
        out.writelines(blocks)
        out.write(tail)


if __name__ == "__main__":
    main()
