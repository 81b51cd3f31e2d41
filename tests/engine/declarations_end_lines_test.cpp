// Every syntax-tree extractor gives its symbols and members the line their
// declaration ends on, read from the tree.
#include "outline_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

namespace {

// One row per language. The source is written to disk under the given file name, and the engine is
// handed nothing but that path.
struct EndLineCase {
    const char* label;
    const char* file;
    const char* source;
    const char* spans; // "name line-endLine" per symbol and member, depth first
};

// GoogleTest finds this overload by argument type and prints the label in place of the struct's
// raw bytes.
void PrintTo(const EndLineCase& c, std::ostream* out)
{
    *out << c.label;
}

// Writes a parent before its members, so the flat list keeps source order but not depth.
void appendSpans(const QVariantList& symbols, QStringList& out)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        // A missing endLine is spelled "none"; toInt alone would turn it into 0 and hide the
        // difference between an absent key and a wrong value.
        out << QStringLiteral("%1 %2-%3")
                   .arg(symbol.value(QStringLiteral("name")).toString())
                   .arg(symbol.value(QStringLiteral("line")).toInt())
                   .arg(symbol.contains(QStringLiteral("endLine"))
                            ? QString::number(symbol.value(QStringLiteral("endLine")).toInt())
                            : QStringLiteral("none"));
        // A symbol without members gives an empty list here, which ends the recursion.
        appendSpans(symbol.value(QStringLiteral("members")).toList(), out);
    }
}

class EndLines : public ::testing::TestWithParam<EndLineCase> {};

TEST_P(EndLines, ComeFromTheTree)
{
    const EndLineCase& c = GetParam();
    TempDir dir;
    const QVariantMap result = dumpFileJson(dir.write(QLatin1String(c.file), QByteArray(c.source)));
    QStringList spans;
    appendSpans(result.value(QStringLiteral("symbols")).toList(), spans);
    EXPECT_EQ(spans.join(QStringLiteral("; ")), QLatin1String(c.spans));
}

const EndLineCase kCases[] = {
    {"typescript", "shapes.ts",
     "export class Box {\n  open(): void {\n    return;\n  }\n}\nconst size = 1;\n",
     "Box 1-5; open 2-4; size 6-6"},
    {"javascript", "app.js", "function start() {\n  return 1;\n}\nconst handler = () => {\n};\n",
     "start 1-3; handler 4-5"},
    {"python", "models.py",
     "class User:\n    def save(self):\n        return 1\n\ndef load():\n    pass\n",
     "User 1-3; save 2-3; load 5-6"},
    {"java", "Box.java", "class Box {\n  void open() {\n    return;\n  }\n}\n",
     "Box 1-5; open 2-4"},
    {"csharp", "Box.cs", "class Box\n{\n  void Open()\n  {\n  }\n}\n", "Box 1-6; Open 3-5"},
    {"php", "box.php", "<?php\nclass Box {\n  function open() {\n  }\n}\nfunction make() {\n}\n",
     "Box 2-5; open 3-4; make 6-7"},
    {"rust", "lib.rs", "struct Box {\n    size: u32,\n}\nfn open() {\n}\n", "Box 1-3; open 4-5"},
    {"swift", "Box.swift", "struct Box {\n    func open() {\n    }\n}\n", "Box 1-4; open 2-3"},
    {"css", "site.css", ".card {\n  color: red;\n}\n", "card 1-3"},
};

INSTANTIATE_TEST_SUITE_P(Languages, EndLines, ::testing::ValuesIn(kCases),
                         NamedBy<&EndLineCase::label>());

} // namespace
