/*
 * Pins down how symbol lists from two sources are matched, merged, normalised and linked. Symbols
 * are plain QVariantMap values built by small helpers, and results are mostly compared as key
 * strings or single fields. The matching rule is tested first because the list merge picks its
 * target entry by it; the tests then cover what a merge does to the picked entry, how
 * normalisation folds entries and re-points relations, and finally how fallback declarations from
 * damaged lines enter a tree and get their calls linked. The tests share no mutable state, so they
 * can run in any order.
 */
#include "analysis/AnalysisRecords.h"
#include "analysis/HeuristicAdmission.h"
#include "analysis/SymbolMerge.h"

#include "support/HangGuard.h"
#include "support/CaseNames.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Writes all four keys every time, so a symbol built without a snippet still holds an empty one. A
// line of 0 stands for an unknown line in these tests.
QVariantMap symbol(const QString& kind, const QString& name, int line,
                   const QString& snippet = QString())
{
    return QVariantMap{{"kind", kind}, {"name", name}, {"line", line}, {"snippet", snippet}};
}

// Takes the map by value, so the caller's symbol stays as it was and calls can be nested. An
// existing value under the key is replaced.
QVariantMap withKey(QVariantMap map, const QString& key, const QVariant& value)
{
    map.insert(key, value);
    return map;
}

// Reduces each entry to its "kind|name|line" key, so one comparison checks count, order and
// identity while ignoring snippets, details and relations.
QStringList keysOf(const QVariantList& symbols)
{
    QStringList keys;
    for (const QVariant& item : symbols)
        keys << symbolKey(item.toMap());
    return keys;
}

// A candidate already in the list, the symbol looked up against it, and the outcome. Only the sign
// of expected matters: a negative value means no match, any other value means the candidate is
// found.
struct CompatibleCase {
    const char* name;
    QVariantMap candidate;
    QVariantMap symbol;
    int expected;
};

// GoogleTest finds this overload by argument lookup and prints the case name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const CompatibleCase& c, std::ostream* os)
{
    *os << c.name;
}

class CompatibleSymbolIndex : public ::testing::TestWithParam<CompatibleCase> {};

// The unrelated class at index 0 makes a match come back as 1, so a lookup that returned the first
// entry regardless, or a plain 0 for success, would fail.
TEST_P(CompatibleSymbolIndex, MatchesByLineDistanceAndSnippet)
{
    const CompatibleCase& c = GetParam();
    const QVariantList list{symbol("class", "Other", 1), c.candidate};
    EXPECT_EQ(compatibleSymbolIndex(list, c.symbol), c.expected < 0 ? -1 : 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    SymbolPairs, CompatibleSymbolIndex,
    ::testing::Values(
        CompatibleCase{"adjacent", symbol("function", "f", 10, "alpha"),
                       symbol("function", "f", 11, "beta"), 1},
        CompatibleCase{"two_apart_compatible", symbol("function", "f", 10, "f()"),
                       symbol("function", "f", 12, "f() {"), 1},
        CompatibleCase{"two_apart_different", symbol("function", "f", 10, "alpha"),
                       symbol("function", "f", 12, "beta"), -1},
        CompatibleCase{"four_apart", symbol("function", "f", 10, "f()"),
                       symbol("function", "f", 14, "f()"), -1},
        CompatibleCase{"no_line_empty_snippet", symbol("function", "f", 0, ""),
                       symbol("function", "f", 10, "beta"), 1},
        CompatibleCase{"no_line_different", symbol("function", "f", 0, "alpha"),
                       symbol("function", "f", 10, "beta"), -1},
        CompatibleCase{"other_kind", symbol("method", "f", 10), symbol("function", "f", 10), -1},
        CompatibleCase{"empty_kind_same_key", symbol("", "f", 10, "a"), symbol("", "f", 10, "b"),
                       1},
        CompatibleCase{"empty_kind_adjacent", symbol("", "f", 10), symbol("", "f", 11), -1}),
    NamedBy<&CompatibleCase::name>());

TEST(SymbolMerge, ExistingValuesWinAndGapsAreFilled)
{
    QVariantMap existing = symbol("function", "area", 10, "area()");
    existing.insert("detail", "");
    existing.insert("endLine", 20);
    QVariantMap incoming = symbol("function", "area", 11, "area() {");
    incoming.insert("detail", "D");
    incoming.insert("endLine", 25);
    incoming.insert("signatureSource", "parser");
    incoming.insert("parameters",
                    QVariantList{QVariantMap{{"name", "a"}}, QVariantMap{{"name", "b"}}});

    const QVariantList merged = mergeSymbolLists({existing}, {incoming});
    ASSERT_EQ(merged.size(), 1);
    const QVariantMap entry = merged.first().toMap();
    EXPECT_EQ(entry.value("detail").toString(), "D");
    EXPECT_EQ(entry.value("line").toInt(), 10);
    EXPECT_EQ(entry.value("endLine").toInt(), 20);
    EXPECT_EQ(entry.value("snippet").toString(), "area()");
    EXPECT_EQ(entry.value("parameters").toList().size(), 2);
    // A merge is not a union of keys: signatureSource exists only in the incoming entry and is
    // left behind, although parameters is taken over. The members, calls and calledBy keys are
    // present afterwards even though neither input had them.
    EXPECT_FALSE(entry.contains("signatureSource"));
    EXPECT_TRUE(entry.contains("members"));
    EXPECT_TRUE(entry.contains("calls"));
    EXPECT_TRUE(entry.contains("calledBy"));
}

// Calls mergeSymbolData directly, with no list lookup before it, to show which fields the existing
// entry decides.
TEST(SymbolMerge, LineParametersAndEndLineFollowTheExistingEntry)
{
    const QVariantList three{QVariantMap{{"name", "a"}}, QVariantMap{{"name", "b"}},
                             QVariantMap{{"name", "c"}}};
    const QVariantMap incoming =
        withKey(withKey(symbol("function", "f", 7), "parameters", three), "endLine", 9);

    const QVariantMap fromZero = mergeSymbolData(symbol("function", "f", 0), incoming);
    EXPECT_EQ(fromZero.value("line").toInt(), 7);
    EXPECT_FALSE(fromZero.contains("endLine"));

    // A parameter list that is already there is kept whole: the single "x" stays and is neither
    // replaced nor extended by the three incoming parameters.
    const QVariantMap kept = mergeSymbolData(
        withKey(symbol("function", "f", 3), "parameters", QVariantList{QVariantMap{{"name", "x"}}}),
        incoming);
    EXPECT_EQ(kept.value("line").toInt(), 3);
    EXPECT_EQ(kept.value("parameters").toList().size(), 1);
}

TEST(SymbolMerge, MembersAndRelationsAreFolded)
{
    QVariantMap existing = symbol("class", "Shape", 1);
    existing.insert("members", QVariantList{symbol("method", "area", 2, "area()")});
    existing.insert("calls",
                    QVariantList{withKey(symbol("function", "log", 4), "detail", "calls")});
    QVariantMap incoming = symbol("class", "Shape", 1);
    incoming.insert("members", QVariantList{withKey(symbol("method", "area", 2), "detail", "m"),
                                            symbol("method", "perimeter", 5)});
    incoming.insert("calls",
                    QVariantList{withKey(symbol("function", "log", 5), "detail", "calls"),
                                 withKey(symbol("function", "draw", 9), "detail", "calls")});

    const QVariantMap merged = mergeSymbolData(existing, incoming);
    const QVariantList members = merged.value("members").toList();
    EXPECT_EQ(keysOf(members), QStringList({"method|area|2", "method|perimeter|5"}));
    EXPECT_EQ(members.first().toMap().value("detail").toString(), "m");
    EXPECT_EQ(keysOf(merged.value("calls").toList()),
              QStringList({"function|log|4", "function|draw|9"}));
}

TEST(SymbolMerge, UnmatchedExtrasFollowTheBaseAndFoldIntoEachOther)
{
    const QVariantList base{symbol("function", "b", 20), symbol("function", "b", 20)};
    const QVariantList extra{symbol("function", "a", 3),
                             withKey(symbol("function", "a", 4), "detail", "D")};
    const QVariantList merged = mergeSymbolLists(base, extra);
    EXPECT_EQ(keysOf(merged), QStringList({"function|b|20", "function|b|20", "function|a|3"}));
    EXPECT_EQ(merged.last().toMap().value("detail").toString(), "D");

    // Nothing to merge: the base comes back exactly.
    EXPECT_EQ(mergeSymbolLists(base, QVariantList()), base);
    // Normalisation folds the compatible base entries.
    EXPECT_EQ(keysOf(normalizeSymbolTree(base, base)), QStringList({"function|b|20"}));
}

// A merge can fill a line that makes an entry appended before it compatible;
// members are then merged a second time, and folded further. Members that
// merged nothing come back as they are.
TEST(SymbolMerge, NormalisedMembersFoldAgainAfterAMergeFillsALine)
{
    const QVariantMap early = symbol("function", "x", 0, "a1");
    const QVariantMap near = symbol("function", "x", 10, "c1");
    const QVariantMap filler = symbol("function", "x", 11, "a1");
    // Wraps the members in a class and normalises that one-entry tree against itself, since the
    // second folding is a matter of member lists.
    const auto membersOf = [](const QVariantList& members) {
        const QVariantList type{withKey(symbol("class", "T", 1), "members", members)};
        return normalizeSymbolTree(type, type).first().toMap().value("members").toList();
    };
    EXPECT_EQ(keysOf(membersOf({early, near, filler})), QStringList({"function|x|11"}));
    // The lines are adjacent but the names differ, so nothing folds and both entries come back in
    // order.
    const QVariantList apart{symbol("function", "x", 10, "c1"), symbol("function", "y", 11)};
    EXPECT_EQ(keysOf(membersOf(apart)), QStringList({"function|x|10", "function|y|11"}));
}

TEST(SymbolMerge, RelationsArePointedAtReferenceSymbols)
{
    QVariantMap target = symbol("function", "helper", 12, "helper() {}");
    target.insert("detail", "function helper");
    target.insert("sourceMode", "ast");
    target.insert("confidence", "high");
    const QVariantList reference{target};

    // One line off the target and without a snippet, so it still resolves. The label "calls" must
    // survive, while the path must go because the result describes the reference symbol.
    QVariantMap labelled = symbol("function", "helper", 13, "");
    labelled.insert("detail", "calls");
    labelled.insert("path", "/elsewhere.js");
    const QVariantMap canonical = canonicalRelationForSymbol(labelled, reference);
    EXPECT_EQ(canonical.value("line").toInt(), 12);
    EXPECT_EQ(canonical.value("snippet").toString(), "helper() {}");
    EXPECT_EQ(canonical.value("sourceMode").toString(), "ast");
    EXPECT_EQ(canonical.value("detail").toString(), "calls");
    EXPECT_FALSE(canonical.contains("path"));

    // With no detail of its own the relation takes the target's, so the text shown for it is never
    // left blank when the target has one.
    const QVariantMap unlabelled =
        canonicalRelationForSymbol(symbol("function", "helper", 12), reference);
    EXPECT_EQ(unlabelled.value("detail").toString(), "function helper");

    // A relation matching nothing keeps its keys and gains an empty detail;
    // relations equal after re-pointing collapse to the first.
    const QVariantMap method = withKey(symbol("method", "run", 40, "run()"), "path", "/x.js");
    const QVariantList normalized = normalizeRelationsAgainstSymbols(
        {method, labelled, withKey(symbol("function", "helper", 11, "x"), "detail", "calls")},
        reference);
    ASSERT_EQ(normalized.size(), 2);
    const QVariantMap first = normalized.first().toMap();
    EXPECT_EQ(first.value("path").toString(), "/x.js");
    EXPECT_TRUE(first.contains("detail"));
    EXPECT_EQ(first.value("detail").toString(), "");
    EXPECT_EQ(normalized.last().toMap().value("line").toInt(), 12);

    // Relations of several symbols that point at one target each keep their
    // own label, or take the target's detail without one.
    QVariantMap caller = symbol("function", "a", 30, "a() {}");
    caller.insert("calls", QVariantList{labelled});
    QVariantMap other = symbol("function", "b", 40, "b() {}");
    other.insert("calls", QVariantList{withKey(symbol("function", "helper", 12), "detail", "")});
    QVariantMap third = symbol("function", "c", 50, "c() {}");
    third.insert("calledBy", QVariantList{withKey(labelled, "detail", "called by")});
    // The order matters below: indexes 1, 2 and 3 address the entries whose relations are checked,
    // and index 0 is the symbol they all point at.
    const QVariantList tree{target, caller, other, third};
    const QVariantList relinked = normalizeSymbolTree(tree, tree);
    ASSERT_EQ(relinked.size(), 4);
    // value(0) gives an invalid QVariant for an empty list, which becomes an empty map. A lost
    // relation therefore shows up as a failed expectation rather than an out-of-range access.
    const auto relationOf = [&relinked](int index, const char* key) {
        return relinked.at(index).toMap().value(key).toList().value(0).toMap();
    };
    EXPECT_EQ(relationOf(1, "calls").value("detail").toString(), "calls");
    EXPECT_EQ(relationOf(2, "calls").value("detail").toString(), "function helper");
    EXPECT_EQ(relationOf(3, "calledBy").value("detail").toString(), "called by");
    for (const auto& [index, key] :
         {std::pair<int, const char*>{1, "calls"}, {2, "calls"}, {3, "calledBy"}}) {
        EXPECT_EQ(relationOf(index, key).value("line").toInt(), 12) << key;
        EXPECT_FALSE(relationOf(index, key).contains("path")) << key;
    }
}

// Each level holds the previous one as its only member, giving 2000 nested levels that share one
// key, so merging the tree with itself finds a match at each level it visits. Only the top-level
// count is checked; what matters is that both calls return without exhausting the stack.
TEST(SymbolMerge, DeepTreesMergeWithoutCrashing)
{
    QVariantMap deep = symbol("function", "f", 1);
    for (int i = 0; i < 2000; ++i) {
        QVariantMap parent = symbol("function", "f", 1);
        parent.insert("members", QVariantList{deep});
        deep = parent;
    }
    const QVariantList merged = mergeSymbolLists({deep}, {deep});
    EXPECT_EQ(merged.size(), 1);
    EXPECT_EQ(normalizeSymbolTree(merged, merged).size(), 1);
}

// The merge finds entries through an index; it must pick exactly the entry the
// plain first-match scan picks, including entries whose line a merge filled in,
// in short lists and long ones, and for keys that only agree as text ("x|y" and
// "a" against "x" and "y|a").
TEST(SymbolMerge, IndexedMergeAgreesWithTheFirstMatchScan)
{
    const QStringList kinds{"function", "x", "", "x|y"};
    const QStringList names{"a", "y|a", "", "b"};
    const QStringList snippets{"", "a()", "b() {}", "a() { x }"};
    // A fixed seed keeps failures repeatable. The unsigned arithmetic wraps at 32 bits, and the
    // upper half is used because the low bits of such a generator repeat quickly. The first step
    // yields 3554416254, whose upper half is 54236; modulo 6 this gives 2, so the first base list
    // has two entries.
    quint32 seed = 12345;
    auto next = [&seed](int bound) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(bound));
    };
    // The four next() calls are arguments of one call, so their order is up to the compiler. The
    // lists may differ between compilers, but both merges below always get the same ones.
    auto randomList = [&](int count) {
        QVariantList list;
        for (int i = 0; i < count; ++i)
            list << symbol(kinds.at(next(4)), names.at(next(4)), next(8), snippets.at(next(4)));
        return list;
    };
    for (int round = 0; round < 300; ++round) {
        const bool longLists = round % 2 == 1;
        // Even rounds draw 0 to 5 base entries and 0 to 7 extras, so empty lists occur; odd rounds
        // draw 10 to 49 of each, for the case where an index has many entries to keep up to date.
        const QVariantList base = randomList(longLists ? 10 + next(40) : next(6));
        const QVariantList extra = randomList(longLists ? 10 + next(40) : next(8));
        QVariantList expected = base;
        for (const QVariant& entry : extra) {
            // The scan must run over the growing result and not over base: an earlier extra may
            // have been appended, or may have filled in a line that changes what matches now.
            // Writing to expected detaches it from base, so the call under test still gets the
            // original list.
            const int index = compatibleSymbolIndex(expected, entry.toMap());
            if (index < 0)
                expected.append(entry);
            else
                expected[index] = mergeSymbolData(expected.at(index).toMap(), entry.toMap());
        }
        // Compares whole entries and their order, and stops at the first round that differs, since
        // its number is enough to find the inputs.
        ASSERT_EQ(mergeSymbolLists(base, extra), expected) << "round " << round;
    }
}

TEST(SymbolMerge, ThousandsOfSymbolsMergeAndNormaliseQuickly)
{
    QVariantList base;
    QVariantList extra;
    for (int i = 0; i < 30000; ++i) {
        QVariantMap entry = symbol("function", QStringLiteral("f%1").arg(i), i + 1);
        entry.insert("calls", QVariantList{symbol("function",
                                                  QStringLiteral("f%1").arg((i + 1) % 30000), 0)});
        base << entry;
        extra << symbol("function", QStringLiteral("f%1").arg(i), i + 2);
    }
    QElapsedTimer timer;
    timer.start();
    const QVariantList merged = mergeSymbolLists(base, extra);
    const QVariantList normalized = normalizeSymbolTree(merged, merged);
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    ASSERT_EQ(normalized.size(), 30000);
    EXPECT_EQ(
        normalized.first().toMap().value("calls").toList().first().toMap().value("line").toInt(),
        2);
}

// Admission of fallback declarations on repaired lines.

TEST(HeuristicAdmission, DamagedTopLevelSymbolIsAdmittedWhole)
{
    QVariantMap function = symbol("function", "draw", 7);
    function.insert("members", QVariantList{symbol("function", "inner", 30)});
    function.insert("calls", QVariantList{symbol("function", "paint", 40)});
    function.insert("calledBy", QVariantList{symbol("function", "main", 50)});
    QVariantList updated;
    const QVariantList admitted = heuristicSymbolsOnLines(
        {function, symbol("function", "other", 9)}, {7}, {symbol("class", "Ast", 1)}, updated);
    ASSERT_EQ(admitted.size(), 1);
    const QVariantMap entry = admitted.first().toMap();
    EXPECT_EQ(entry.value("members").toList().size(), 1);
    EXPECT_EQ(entry.value("calls").toList().size(), 1);
    EXPECT_TRUE(entry.value("calledBy").toList().isEmpty());
    EXPECT_EQ(updated, QVariantList({symbol("class", "Ast", 1)}));
}

TEST(HeuristicAdmission, DamagedMembersJoinTheOwnerOfTheSameName)
{
    QVariantMap heuristicClass = symbol("class", "Shape", 3);
    heuristicClass.insert(
        "members", QVariantList{withKey(withKey(symbol("method", "area", 7), "sourceMode", "ast"),
                                        "calls", QVariantList{symbol("function", "x", 1)}),
                                symbol("method", "perimeter", 9), symbol("method", "area", 7)});
    // Differs from the heuristic class in kind and line, so the name alone must find it. It stands
    // second in the list to show that the members do not simply go to the first entry.
    QVariantMap owner = symbol("variable", "Shape", 40);
    owner.insert("members", QVariantList{symbol("method", "perimeter", 41)});
    const QVariantList owners{symbol("function", "first", 1), owner};

    QVariantList updated;
    EXPECT_TRUE(heuristicSymbolsOnLines({heuristicClass}, {7, 9}, owners, updated).isEmpty());
    const QVariantList members = updated.at(1).toMap().value("members").toList();
    // "perimeter" is already there; the second "area" repeats the first.
    ASSERT_EQ(keysOf(members), QStringList({"method|perimeter|41", "method|area|7"}));
    const QVariantMap area = members.last().toMap();
    EXPECT_TRUE(area.value("calls").toList().isEmpty());
    EXPECT_TRUE(area.value("calledBy").toList().isEmpty());
    EXPECT_EQ(area.value("sourceMode").toString(), "heuristic");
    EXPECT_EQ(area.value("confidence").toString(), "medium");

    // Without an owner of that name nothing is admitted.
    QVariantList unchanged;
    heuristicSymbolsOnLines({heuristicClass}, {7}, {symbol("class", "Other", 3)}, unchanged);
    EXPECT_EQ(unchanged, QVariantList({symbol("class", "Other", 3)}));
}

TEST(HeuristicAdmission, AdmittedCallsAreLinkedIntoTheTree)
{
    QVariantMap treeFunction = symbol("function", "paint", 20, "paint() {}");
    treeFunction.insert(
        "calledBy", QVariantList{withKey(symbol("function", "draw", 8), "detail", "called by")});
    const QVariantMap treeOnly = symbol("function", "clear", 30);

    // Four calls cover the outcomes: "paint" matches a tree symbol exactly, "clear" is one line
    // off and is dropped, "missing" exists nowhere, and "redo" is another admitted symbol. This
    // link needs the exact line, unlike the merge, which accepts an adjacent one.
    QVariantMap draw = symbol("function", "draw", 7, "draw() { paint(); }");
    draw.insert("detail", "function draw");
    draw.insert("calls",
                QVariantList{symbol("function", "paint", 20), symbol("function", "clear", 31),
                             symbol("function", "missing", 50), symbol("function", "redo", 9)});
    QVariantMap redo = symbol("function", "redo", 9);
    redo.insert("calls", QVariantList{symbol("function", "draw", 7)});

    // The 2 is the index of the first admitted symbol; the entries before it belong to the tree
    // already.
    const QVariantList linked = linkAdmittedHeuristicCalls({treeFunction, treeOnly, draw, redo}, 2);
    ASSERT_EQ(linked.size(), 4);
    EXPECT_EQ(keysOf(linked.at(2).toMap().value("calls").toList()),
              QStringList({"function|paint|20", "function|redo|9"}));
    // "paint" already lists a caller "draw" on an adjacent line.
    EXPECT_EQ(linked.at(0).toMap().value("calledBy").toList().size(), 1);
    EXPECT_TRUE(linked.at(1).toMap().value("calledBy").toList().isEmpty());
    // The new caller entry is made from the calling symbol and carries that symbol's own detail.
    // As "redo" calls "draw" too, each ends up as the other's caller.
    const QVariantList redoCallers = linked.at(3).toMap().value("calledBy").toList();
    ASSERT_EQ(keysOf(redoCallers), QStringList({"function|draw|7"}));
    EXPECT_EQ(redoCallers.first().toMap().value("detail").toString(), "function draw");
    EXPECT_EQ(keysOf(linked.at(2).toMap().value("calledBy").toList()),
              QStringList({"function|redo|9"}));
}

// Declarations sharing a line share kind, name and line: an admitted symbol's
// namesake in the tree keeps its own calls, and a call reaches the namesake
// whose declaration its entry repeats, not every one of them.
TEST(HeuristicAdmission, NamesakesOnOneLineKeepTheirOwnEntries)
{
    // The two methods agree in kind, name and line, so the snippet is the only thing that tells
    // them apart.
    const QString mOfA = "m() { x(); }";
    const QString mOfB = "m() { y(); }";
    QVariantMap classA = symbol("class", "A", 1);
    classA.insert("members", QVariantList{symbol("method", "m", 1, mOfA)});
    QVariantMap classB = symbol("class", "B", 1);
    classB.insert("members", QVariantList{symbol("method", "m", 1, mOfB)});
    const QVariantMap x = symbol("function", "x", 1, "x() {}");
    QVariantMap treeG = symbol("function", "g", 1, "g() { x(); }");
    treeG.insert("calls", QVariantList{x});
    QVariantMap admittedG = symbol("function", "g", 1, "g() { m(); }");
    admittedG.insert("calls",
                     QVariantList{symbol("method", "m", 1, mOfB), symbol("method", "m", 2, mOfB)});

    const QVariantList linked =
        linkAdmittedHeuristicCalls({classA, classB, x, treeG, admittedG}, 4);
    ASSERT_EQ(linked.size(), 5);
    EXPECT_EQ(keysOf(linked.at(3).toMap().value("calls").toList()), QStringList({"function|x|1"}));
    // The entry for line 2 names no declaration of the file.
    EXPECT_EQ(keysOf(linked.at(4).toMap().value("calls").toList()), QStringList({"method|m|1"}));
    // Reads the callers of the first member of the class at the given index; both classes hold
    // exactly one member, so first() is valid.
    const auto callersOfM = [&linked](int owner) {
        const QVariantMap m = linked.at(owner).toMap().value("members").toList().first().toMap();
        return keysOf(m.value("calledBy").toList());
    };
    EXPECT_TRUE(callersOfM(0).isEmpty());
    EXPECT_EQ(callersOfM(1), QStringList({"function|g|1"}));
}

} // namespace
