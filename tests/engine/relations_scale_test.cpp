// Large groups of same-named relations and large files of small types that
// share method names: the duplicate test must give the answers of a plain
// scan, and such files must come back whole.

#include "relations/Relations.h"

#include "analysis/AnalysisRecords.h"

#include "relations_support.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

QVariantMap relation(const QString& name, int line, const QString& snippet)
{
    return QVariantMap{{"kind", "method"}, {"name", name}, {"line", line}, {"snippet", snippet}};
}

// Well past the size at which a group stops being scanned.
constexpr int kGroupSize = 60;

QString memberSnippet(int i)
{
    return QStringLiteral("find(value) { return this.get(value) + helper%1(value); }").arg(i);
}

struct DuplicateCase {
    const char* label;
    QVariantMap candidate;
    bool kept;
};

void PrintTo(const DuplicateCase& c, std::ostream* out)
{
    *out << c.label;
}

class LargeNamesakeGroup : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(LargeNamesakeGroup, KeepsOnlyWhatNoEarlierEntryDuplicates)
{
    RelationHash hash;
    const QString key = QStringLiteral("callee");
    for (int i = 0; i < kGroupSize; ++i)
        appendUniqueRelation(hash, key, relation("find", 10 * (i + 1), memberSnippet(i)),
                             QStringLiteral("called by"));
    ASSERT_EQ(hash.value(key).size(), kGroupSize);

    appendUniqueRelation(hash, key, GetParam().candidate, QStringLiteral("called by"));
    EXPECT_EQ(hash.value(key).size(), kGroupSize + (GetParam().kept ? 1 : 0));
}

std::vector<DuplicateCase> namesakeCandidates()
{
    return {
        DuplicateCase{"fresh_snippet_far_away", relation("find", 5000, "find(x) { return 1; }"),
                      true},
        DuplicateCase{"line_next_to_an_entry", relation("find", 301, "find(x) { return 1; }"),
                      false},
        DuplicateCase{"same_snippet_elsewhere", relation("find", 5000, memberSnippet(37)), false},
        DuplicateCase{"snippet_inside_an_entry", relation("find", 5000, "helper42(value); }"),
                      false},
        DuplicateCase{"snippet_holding_an_entry",
                      relation("find", 5000, "// wrapped\n" + memberSnippet(3) + "\n// end"),
                      false},
        DuplicateCase{"blank_snippet", relation("find", 5000, "  \n "), false},
        DuplicateCase{"other_name_same_snippet", relation("get", 5000, memberSnippet(37)), true},
        DuplicateCase{"no_line_fresh_snippet", relation("find", 0, "find() { return 2; }"), true},
    };
}

std::string candidateName(const ::testing::TestParamInfo<DuplicateCase>& info)
{
    return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Candidates, LargeNamesakeGroup, ::testing::ValuesIn(namesakeCandidates()),
                         candidateName);

// The same answers when the callers are linked as symbols of a pass: the
// group is then kept by the pass's own bookkeeping, which scans short lists
// and groups long ones.
class LinkedNamesakeGroup : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(LinkedNamesakeGroup, KeepsOnlyWhatNoEarlierCallerDuplicates)
{
    QVariantList symbols{QVariantMap{{"kind", "function"}, {"name", "callee"}, {"line", 1}}};
    for (int i = 0; i < kGroupSize; ++i)
        symbols.append(relation("find", 10 * (i + 1), memberSnippet(i)));
    symbols.append(GetParam().candidate);
    RelationLinkPass pass;
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    const QString callee = QStringLiteral("function|callee|1");
    for (int i = 1; i <= kGroupSize; ++i) {
        linkRelationPair(pass, symbolKey(symbols.at(i).toMap()), callee);
        // Linking a pair again never adds to either list.
        linkRelationPair(pass, symbolKey(symbols.at(i).toMap()), callee);
    }
    ASSERT_EQ(pass.incoming.value(callee).size(), kGroupSize);

    linkRelationPair(pass, symbolKey(GetParam().candidate), callee);
    EXPECT_EQ(pass.incoming.value(callee).size(), kGroupSize + (GetParam().kept ? 1 : 0));
    EXPECT_EQ(pass.outgoing.value(symbolKey(GetParam().candidate)).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Candidates, LinkedNamesakeGroup, ::testing::ValuesIn(namesakeCandidates()),
                         candidateName);

TEST(LargeNamesakeGroup, EntryWithBlankSnippetAbsorbsLaterNamesakes)
{
    RelationHash hash;
    const QString key = QStringLiteral("callee");
    appendUniqueRelation(hash, key, relation("find", 5, QString()), QStringLiteral("calls"));
    for (int i = 0; i < kGroupSize; ++i)
        appendUniqueRelation(hash, key, relation("find", 10 * (i + 1), memberSnippet(i)),
                             QStringLiteral("calls"));
    EXPECT_EQ(hash.value(key).size(), 1);
}

// Many small types, each with the same three method names, each `find`
// calling its own `get` and a free function.
struct ScaleCase {
    const char* label;
    const char* fileName;
    QString (*typeText)(int index);
};

void PrintTo(const ScaleCase& c, std::ostream* out)
{
    *out << c.label;
}

QString rustType(int i)
{
    return QStringLiteral("fn helper%1(v: i64) -> i64 { v + %1 }\n"
                          "pub struct Item%1 { data: i64 }\n"
                          "impl Item%1 {\n"
                          "    pub fn new(data: i64) -> Self { Item%1 { data } }\n"
                          "    pub fn get(&self, key: i64) -> i64 { self.data + key }\n"
                          "    pub fn find(&self, v: i64) -> i64 { self.get(v) + helper%1(v) }\n"
                          "}\n\n")
        .arg(i);
}

QString swiftType(int i)
{
    return QStringLiteral("func helper%1(_ v: Int) -> Int { return v + %1 }\n"
                          "struct Item%1 {\n"
                          "    let data: Int\n"
                          "    init(data: Int) { self.data = data }\n"
                          "    func get(_ key: Int) -> Int { return data + key }\n"
                          "    func find(_ v: Int) -> Int { return get(v) + helper%1(v) }\n"
                          "}\n\n")
        .arg(i);
}

QString rubyType(int i)
{
    return QStringLiteral("def helper%1(v)\n  v + %1\nend\n\n"
                          "class Item%1\n"
                          "  def get(key)\n    @data[key]\n  end\n\n"
                          "  def find(v)\n    get(v) || helper%1(v)\n  end\n"
                          "end\n\n")
        .arg(i);
}

constexpr int kTypeCount = 1500;

class ManyNamesakeTypes : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ManyNamesakeTypes, EveryTypeAndHelperIsListed)
{
    QString text;
    for (int i = 0; i < kTypeCount; ++i)
        text += GetParam().typeText(i);
    TempDir dir;
    const QString path = dir.write(QLatin1String(GetParam().fileName), text.toUtf8());

    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantList symbols = run.json().value(QStringLiteral("symbols")).toList();
    int helpers = 0;
    int types = 0;
    for (const QVariant& entry : symbols) {
        const QString name = entry.toMap().value(QStringLiteral("name")).toString();
        helpers += name.startsWith(QLatin1String("helper")) ? 1 : 0;
        types += name.startsWith(QLatin1String("Item")) ? 1 : 0;
    }
    EXPECT_EQ(helpers, kTypeCount);
    EXPECT_GE(types, kTypeCount);
    // The last helper is called by the last type's find.
    const QVariantMap last =
        findSymbolNamed(symbols, QStringLiteral("helper%1").arg(kTypeCount - 1));
    EXPECT_FALSE(last.value(QStringLiteral("calledBy")).toList().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Languages, ManyNamesakeTypes,
                         ::testing::Values(ScaleCase{"rust", "items.rs", rustType},
                                           ScaleCase{"swift", "items.swift", swiftType},
                                           ScaleCase{"ruby", "items.rb", rubyType}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                             return info.param.label;
                         });

} // namespace
