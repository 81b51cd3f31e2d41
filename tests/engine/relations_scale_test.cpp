// Large groups of same-named relations and large files of small types that
// share method names: the duplicate test must give the answers of a plain
// scan, and such files must come back whole.

#include "relations/Relations.h"

#include "analysis/AnalysisRecords.h"

#include "relations_support.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QPair>

#include <ostream>
#include <string>
#include <utility>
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

// Message classes as generated code writes them: every type defines the same
// methods and calls them on its argument, on a fresh object of the next type
// and through the next type's name. Each call reaches the namesake its
// receiver allows, whichever of the many same-named methods that is.
struct NamesakeTargetCase {
    const char* label;
    const char* fileName;
    QString (*typeText)(int index, int next);
    // "Type.method" of the targets of one type's methods, sorted.
    QStringList (*expected)(int index, int next);
};

void PrintTo(const NamesakeTargetCase& c, std::ostream* out)
{
    *out << c.label;
}

constexpr int kMessageCount = 40;

QString csharpMessage(int i, int j)
{
    return QStringLiteral(
               "public sealed class Msg%1 {\n"
               "    public static Msg%1 Create() { return new Msg%1(); }\n"
               "    public Msg%1 Clone() { var m = new Msg%1(); m.MergeFrom(this); return m; }\n"
               "    public void MergeFrom(Msg%1 other) {\n"
               "        Msg%2.Create(); new Msg%2().WriteTo(null); other.Clone();\n"
               "    }\n"
               "    public void WriteTo(object output) { Equals(Clone()); }\n"
               "}\n")
        .arg(i)
        .arg(j);
}

QStringList csharpTargets(int i, int j)
{
    // Through a local or a parameter, whose type the file does not tell:
    // every type has a namesake, so none is chosen by the name alone.
    const QString own = QStringLiteral("Msg%1").arg(i);
    const QString next = QStringLiteral("Msg%1").arg(j);
    QStringList targets{
        own + ".Clone -> ." + own,
        own + ".Create -> ." + own,
        own + ".MergeFrom -> " + next + ".Create",
        own + ".MergeFrom -> " + next + ".WriteTo",
        own + ".MergeFrom -> ." + next,
        // A bare call inside a member: its own type's member first.
        own + ".WriteTo -> " + own + ".Clone",
    };
    targets.sort();
    return targets;
}

QString rustStore(int i, int j)
{
    return QStringLiteral("pub struct Store%1 {\n    value: u32,\n}\n\n"
                          "impl Store%1 {\n"
                          "    pub fn new() -> Store%1 {\n        Store%1 { value: 0 }\n    }\n"
                          "    pub fn get(&self, key: u32) -> u32 {\n"
                          "        let other = Store%2::new().get(key);\n"
                          "        self.value + other\n"
                          "    }\n"
                          "}\n\n")
        .arg(i)
        .arg(j);
}

QStringList rustTargets(int i, int j)
{
    const QString own = QStringLiteral("Store%1").arg(i);
    // The path names the type whose new is called; the get called on what
    // it returns is one of many namesakes, none chosen by the name alone.
    return {own + ".get -> Store" + QString::number(j) + ".new"};
}

// "Container.name -> Container.name" per call of the file, containers of
// targets found by their line.
QStringList describeTargets(const QVariantList& symbols)
{
    QHash<int, QString> byLine;
    QList<QPair<QString, QVariantList>> callers;
    std::vector<std::pair<QVariantList, QString>> pending{{symbols, QString()}};
    while (!pending.empty()) {
        const auto level = pending.back();
        pending.pop_back();
        for (const QVariant& entry : level.first) {
            const QVariantMap symbol = entry.toMap();
            QString name = symbol.value(QStringLiteral("name")).toString();
            const QString kind = symbol.value(QStringLiteral("kind")).toString();
            const QString qualified = level.second + QLatin1Char('.') + name;
            byLine.insert(symbol.value(QStringLiteral("line")).toInt(), qualified);
            callers.append({qualified, symbol.value(QStringLiteral("calls")).toList()});
            // Rust methods sit in the impl, named after its type.
            if (kind == QLatin1String("impl") || kind == QLatin1String("class"))
                pending.push_back({symbol.value(QStringLiteral("members")).toList(), name});
        }
    }
    QStringList out;
    for (const auto& caller : callers) {
        for (const QVariant& entry : caller.second) {
            const QVariantMap call = entry.toMap();
            out << caller.first + " -> "
                       + byLine.value(call.value(QStringLiteral("line")).toInt(), "?");
        }
    }
    out.sort();
    return out;
}

class NamesakeTargets : public ::testing::TestWithParam<NamesakeTargetCase> {};

TEST_P(NamesakeTargets, EachCallReachesTheNamesakeItsReceiverAllows)
{
    const NamesakeTargetCase& c = GetParam();
    QString text = QStringLiteral("namespace Gen {\n");
    if (QLatin1String(c.fileName).endsWith(QLatin1String(".cs"))) {
        // A property and a test named like the methods rank below them or
        // are never targets.
        text += QStringLiteral("public class Holder {\n    public int Clone { get; set; }\n}\n"
                               "public class Checks {\n    [Fact]\n"
                               "    public void WriteTo() { }\n}\n");
    } else {
        text.clear();
    }
    QStringList expected;
    for (int i = 0; i < kMessageCount; ++i) {
        text += c.typeText(i, (i + 1) % kMessageCount);
        expected += c.expected(i, (i + 1) % kMessageCount);
    }
    if (QLatin1String(c.fileName).endsWith(QLatin1String(".cs")))
        text += QStringLiteral("}\n");
    expected.sort();
    TempDir dir;
    const QString path = dir.write(QLatin1String(c.fileName), text.toUtf8());

    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(describeTargets(run.json().value(QStringLiteral("symbols")).toList()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, NamesakeTargets,
    ::testing::Values(NamesakeTargetCase{"csharp", "messages.cs", csharpMessage, csharpTargets},
                      NamesakeTargetCase{"rust", "stores.rs", rustStore, rustTargets}),
    [](const ::testing::TestParamInfo<NamesakeTargetCase>& info) { return info.param.label; });

} // namespace
