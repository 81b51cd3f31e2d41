/*
 * Checks how call relations between symbols are built: choosing a target among namesakes, dropping
 * lookalikes, merging lists, and reading call names from snippets and callback registrations.
 * Symbols are variant maps made by sym and addressed by a key of the form kind|name|line. Linking
 * follows one path: collectSymbolsByKey fills the two indexes of a pass, link calls fill its
 * outgoing and incoming lists, and applyRelationsToSymbols writes those into the tree as calls and
 * calledBy. A symbol is indexed before it is linked. The closing table compares snippetCallNames
 * with a model built from regular expressions.
 */
#include "relations/CallbackRelations.h"
#include "relations/Relations.h"
#include "relations/SnippetRelations.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/TextHelpers.h"
#include "relations_support.h"
#include "support/CaseNames.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Builds a symbol map with a fixed source mode and confidence. The members key is left out when
// there are none, which lets a test see whether the rebuild adds it.
QVariantMap sym(const QString& kind, const QString& name, int line, const QString& snippet = {},
                const QVariantList& members = {})
{
    QVariantMap s{{"kind", kind},       {"name", name},        {"line", line},
                  {"snippet", snippet}, {"sourceMode", "ast"}, {"confidence", "high"}};
    if (!members.isEmpty())
        s.insert("members", members);
    return s;
}

// "kind name@line" of each relation, in order.
std::vector<std::string> describe(const QVariantList& relations)
{
    // Detail and snippet are left out of the text, so a test that depends on them has to read the
    // relation maps itself.
    std::vector<std::string> out;
    for (const QVariant& r : relations) {
        const QVariantMap m = r.toMap();
        out.push_back(QStringLiteral("%1 %2@%3")
                          .arg(m.value("kind").toString(), m.value("name").toString())
                          .arg(m.value("line").toInt())
                          .toStdString());
    }
    return out;
}

// The lookup goes by name and yields one symbol. Where namesakes share a tree, the other one has
// to be reached by its index, as is done for the second twin further down.
std::vector<std::string> callsOf(const QVariantList& symbols, const QString& name)
{
    return describe(findSymbolNamed(symbols, name).value("calls").toList());
}

std::vector<std::string> calledByOf(const QVariantList& symbols, const QString& name)
{
    return describe(findSymbolNamed(symbols, name).value("calledBy").toList());
}

using Lines = std::vector<std::string>;

// --- target choice -------------------------------------------------------

struct TargetCase {
    const char* label;
    QVariantList symbols;
    // A full key rather than a kind, so that the row also tells which of two symbols of the same
    // kind has to win.
    const char* expectedKey;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the label rather than a
// dump of the object.
void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.label;
}

class TargetChoice : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetChoice, PicksByKindRankThenTreeOrder)
{
    const TargetCase& c = GetParam();
    SymbolKeyIndex keys;
    SymbolNameIndex names;
    collectSymbolsByKey(c.symbols, keys, names);
    // The name index has one entry per distinct name, so a row must use a single name throughout.
    // The size check also makes it valid to read begin() on the next line.
    ASSERT_EQ(names.size(), 1) << c.label;
    EXPECT_EQ(bestRelationTargetKey(names.begin().value(), keys).toStdString(),
              std::string(c.expectedKey))
        << c.label;
}

// The rows fix the ranking: method before class, variable before property, struct before
// deinitializer. A low rank does not exclude a symbol, since the lone namespace is still chosen.
// Between two functions the first in the tree wins, even though its line, 9, is greater than the
// other's 2.
INSTANTIATE_TEST_SUITE_P(
    NamesakeSymbols, TargetChoice,
    ::testing::Values(TargetCase{"class and method of one name",
                                 {sym("class", "Foo", 1, {}, {sym("method", "Foo", 3)})},
                                 "method|Foo|3"},
                      TargetCase{"variable and property",
                                 {sym("property", "x", 2), sym("variable", "x", 7)},
                                 "variable|x|7"},
                      TargetCase{"lone namespace", {sym("namespace", "App", 1)}, "namespace|App|1"},
                      TargetCase{"two functions: first in tree order",
                                 {sym("function", "run", 9), sym("function", "run", 2)},
                                 "function|run|9"},
                      TargetCase{"deinitializer ranks below a struct",
                                 {sym("deinitializer", "Box", 1), sym("struct", "Box", 4)},
                                 "struct|Box|4"}),
    NamedBy<&TargetCase::label>());

TEST(RelationsCore, IndexesSkipUnnamedSymbolsButKeepTheirMembers)
{
    SymbolKeyIndex keys;
    SymbolNameIndex names;
    // The class has an empty name and gets no key, but the walk still descends into it, so its
    // method is the sole entry of both indexes. An empty candidate list gives an empty key.
    collectSymbolsByKey({sym("class", "", 1, {}, {sym("method", "run", 2)})}, keys, names);
    EXPECT_EQ(keys.keys(), QStringList{"method|run|2"});
    EXPECT_EQ(names.value("run"), QStringList{"method|run|2"});
    EXPECT_TRUE(bestRelationTargetKey({}, keys).isEmpty());
}

// --- duplicate suppression ------------------------------------------------

struct DuplicateCase {
    const char* label;
    // Zero means that the line is unknown. Two zeros do not count as neighbouring lines, and the
    // snippets alone decide.
    int firstLine;
    const char* firstSnippet;
    const char* secondKind;
    int secondLine;
    const char* secondSnippet;
    // 1 when the second entry is dropped as a duplicate of the first, 2 when both stay.
    int expectedEntries;
};

void PrintTo(const DuplicateCase& c, std::ostream* os)
{
    *os << c.label;
}

class DuplicateSuppression : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateSuppression, KeepsTheFirstOfTwoLookalikes)
{
    const DuplicateCase& c = GetParam();
    RelationHash hash;
    // The two entries are added with different details, so the detail left on the list shows that
    // the first one survived.
    appendUniqueRelation(hash, "caller",
                         relationFromSymbol(sym("function", "save", c.firstLine, c.firstSnippet)),
                         "calls");
    appendUniqueRelation(
        hash, "caller",
        relationFromSymbol(sym(c.secondKind, "save", c.secondLine, c.secondSnippet)), "called by");
    const QVariantList list = hash.value("caller");
    ASSERT_EQ(list.size(), c.expectedEntries) << c.label;
    EXPECT_EQ(list.first().toMap().value("detail").toString().toStdString(), "calls") << c.label;
}

// The same judgement when the two are callers linked to one target.
TEST_P(DuplicateSuppression, LinkedCallersAreJudgedAlike)
{
    const DuplicateCase& c = GetParam();
    const QVariantMap first = sym("function", "save", c.firstLine, c.firstSnippet);
    const QVariantMap second = sym(c.secondKind, "save", c.secondLine, c.secondSnippet);
    // A caller is identified by its key, so two symbols with the same kind, name and line cannot
    // be told apart here. In the table this applies to the row without lines, where both come out
    // as function|save|0.
    if (symbolKey(first) == symbolKey(second))
        GTEST_SKIP() << "one symbol key: the same caller";
    RelationLinkPass pass;
    collectSymbolsByKey({sym("function", "target", 1), first, second}, pass.keyIndex,
                        pass.nameIndex);
    // Both callers point at one target, so their entries meet in the target's incoming list, and
    // that is where the second is judged against the first.
    linkRelationPair(pass, symbolKey(first), "function|target|1");
    linkRelationPair(pass, symbolKey(second), "function|target|1");
    EXPECT_EQ(pass.incoming.value("function|target|1").size(), c.expectedEntries) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    LookalikePairs, DuplicateSuppression,
    ::testing::Values(DuplicateCase{"one line apart", 10, "save(a)", "function", 11, "load(b)", 1},
                      DuplicateCase{"two lines apart, unrelated snippets", 10, "save(a)",
                                    "function", 12, "load(b)", 2},
                      DuplicateCase{"far apart, one snippet contains the other", 10, "save(a)",
                                    "function", 40, "x = save(a);", 1},
                      DuplicateCase{"no lines: judged by snippets alone", 0, "save(a)", "function",
                                    0, "load(b)", 2},
                      DuplicateCase{"an empty snippet blocks at any distance", 10, "", "function",
                                    90, "load(b)", 1},
                      DuplicateCase{"another kind is never a duplicate", 10, "save(a)", "method",
                                    10, "save(a)", 2}),
    NamedBy<&DuplicateCase::label>());

// Entries put on a list directly still count as duplicates of later ones.
TEST(RelationsCore, DirectlyAppendedEntriesStillSuppressLookalikes)
{
    RelationHash hash;
    appendUniqueRelation(hash, "caller", relationFromSymbol(sym("function", "save", 10, "save(a)")),
                         "calls");
    // This goes past appendUniqueRelation, so whatever the hash remembers about its list must be
    // brought up to date before the next append. The load on 21 is next to this one on 20 and has
    // to be dropped.
    hash["caller"].append(relationFromSymbol(sym("function", "load", 20, "load(b)")));
    appendUniqueRelation(hash, "caller", relationFromSymbol(sym("function", "load", 21, "x()")),
                         "calls");
    appendUniqueRelation(hash, "caller", relationFromSymbol(sym("function", "save", 11, "y()")),
                         "calls");
    // What remains is save on 10 and load on 20; the later two were neighbours of these.
    EXPECT_EQ(hash.value("caller").size(), 2);
    // Emptying the list must also forget the save on 10. If it were still remembered, the save on
    // 11 would be dropped again and the list would stay empty.
    hash["caller"] = QVariantList{};
    appendUniqueRelation(hash, "caller", relationFromSymbol(sym("function", "save", 11, "y()")),
                         "calls");
    EXPECT_EQ(hash.value("caller").size(), 1);
}

// Linking keeps its own record of each list: entries put on a list directly
// and entries linked before the pass's indexes grew still count.
TEST(RelationsCore, LinkedPairsSeeEarlierEntriesOfTheirLists)
{
    RelationLinkPass pass;
    collectSymbolsByKey({sym("function", "run", 1), sym("function", "save", 10, "save(a)"),
                         sym("function", "load", 20, "load(b)")},
                        pass.keyIndex, pass.nameIndex);
    pass.outgoing["function|run|1"].append(
        relationFromSymbol(sym("function", "save", 11, "other()")));
    // A lookalike is listed: the caller's list stays, the target's grows.
    EXPECT_TRUE(linkCallByName(pass, "function|run|1", "save"));
    EXPECT_EQ(pass.outgoing.value("function|run|1").size(), 1);
    EXPECT_EQ(pass.incoming.value("function|save|10").size(), 1);
    EXPECT_TRUE(linkCallByName(pass, "function|run|1", "load"));

    // A symbol indexed after linking began links too, against the lists as they are.
    collectSymbolsByKey({sym("function", "load", 21, "x()"), sym("method", "sync", 30)},
                        pass.keyIndex, pass.nameIndex);
    linkRelationPair(pass, "method|sync|30", "function|load|21");
    // The two lists are judged apart. run already calls load on 20, a neighbour of 21, so its
    // outgoing list does not change, while the load on 21 has its own incoming list and takes run
    // as second caller after sync.
    linkRelationPair(pass, "function|run|1", "function|load|21");
    EXPECT_EQ(describe(pass.outgoing.value("function|run|1")),
              (Lines{"function save@11", "function load@20"}));
    EXPECT_EQ(describe(pass.incoming.value("function|load|21")),
              (Lines{"method sync@30", "function run@1"}));
    EXPECT_FALSE(linkCallByName(pass, "method|sync|30", "sync")); // never itself
}

TEST(RelationsCore, MergeKeepsEarliestAndWritesDetail)
{
    QVariantMap noDetail = relationFromSymbol(sym("function", "a", 4, "a()"));
    noDetail.remove("detail");
    const QVariantMap sameInSecond = relationFromSymbol(sym("function", "a", 5, "other()"));
    const QVariantList merged = mergeUniqueRelations({noDetail, noDetail}, {sameInSecond});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged.first().toMap().value("line").toInt(), 4);
    EXPECT_TRUE(merged.first().toMap().contains("detail"));
    EXPECT_TRUE(mergeUniqueRelations({}, {}).isEmpty());
}

// A few entries are compared pairwise, more through the hash: both must keep
// the same entries, label them alike and leave the rest to the next entries.
TEST(RelationsCore, ShortAndLongMergesKeepTheSameEntries)
{
    QVariantMap noDetail = relationFromSymbol(sym("function", "a", 4, "a()"));
    noDetail.remove("detail");
    QVariantMap numericDetail = relationFromSymbol(sym("method", "b", 20, "b(1)"));
    // A detail that is not text must come out as text; the loop at the end of the test checks the
    // type on the kept entries.
    numericDetail.insert("detail", 7);
    const QVariantList entries = {
        noDetail,
        relationFromSymbol(sym("function", "a", 5, "other()")), // adjacent line
        relationFromSymbol(sym("function", "a", 9, "x = a()")), // holds the first snippet
        relationFromSymbol(sym("function", "a", 30, "b()")),
        numericDetail,
        relationFromSymbol(sym("method", "b", 40, "")), // empty snippet
        relationFromSymbol(sym("function", "b", 50, "b(1)")),
        relationFromSymbol(sym("function", "a", 0, "c()")),
    };
    // Far-off namesakes of nothing above, to push a list past the short path.
    QVariantList padding;
    // The names differ from one another and from those above, so none of these can be a duplicate.
    // Their empty snippets do no harm, because containment matters just between entries of one
    // kind and name.
    for (int i = 0; i < 8; ++i)
        padding.append(relationFromSymbol(sym("function", QString("pad%1").arg(i), 100 + 10 * i)));
    // The reference result: entries are appended one at a time with their own detail turned into a
    // string. The merge has to equal this wherever the list is cut.
    const auto oneByOne = [](const QVariantList& list) {
        RelationHash hash;
        for (const QVariant& entry : list) {
            const QVariantMap map = entry.toMap();
            appendUniqueRelation(hash, "k", map, map.value("detail").toString());
        }
        return hash.value("k");
    };
    // The bound is inclusive, so the first round has an empty first list and the last round an
    // empty second one.
    for (int split = 0; split <= entries.size(); ++split) {
        const QVariantList first = entries.mid(0, split);
        const QVariantList second = entries.mid(split);
        EXPECT_EQ(mergeUniqueRelations(first, second), oneByOne(entries)) << split;
        EXPECT_EQ(mergeUniqueRelations(first, second + padding), oneByOne(entries + padding))
            << split;
    }
    const QVariantList kept = mergeUniqueRelations(entries, {});
    // Kept are a on 4, a on 30, method b on 20, function b on 50 and a on 0. Of the rest, a on 5
    // is a neighbour of 4, a on 9 holds "a()" in its snippet, and method b on 40 has an empty one.
    EXPECT_EQ(kept.size(), 5);
    for (const QVariant& entry : kept)
        EXPECT_EQ(entry.toMap().value("detail").type(), QVariant::String);
}

TEST(RelationsCore, RebuildWritesMembersAndKeepsUntouchedRelations)
{
    QVariantMap keep = sym("function", "keep", 1);
    keep.insert("calls", QVariantList{relationFromSymbol(sym("function", "x", 9))});
    // The hash has a single entry, under the key of the nested run, so the rebuild must descend
    // into the class to place it. keep has no entry, and the calls it came with stay.
    RelationHash outgoing{{"function|run|5", {relationFromSymbol(keep)}}};
    const QVariantList rebuilt = applyRelationsToSymbols(
        {keep, sym("class", "C", 3, {}, {sym("function", "run", 5)})}, outgoing, {});
    EXPECT_EQ(callsOf(rebuilt, "keep"), Lines{"function x@9"});
    EXPECT_EQ(callsOf(rebuilt, "run"), Lines{"function keep@1"});
    // Neither keep nor run was built with a members key; the rebuild writes one for both.
    EXPECT_TRUE(rebuilt.at(0).toMap().contains("members"));
    EXPECT_TRUE(findSymbolNamed(rebuilt, "run").contains("members"));
    EXPECT_TRUE(applyRelationsToSymbols({}, {}, {}).isEmpty());
}

TEST(RelationsCore, CrossFileRelationHasItsThirteenKeys)
{
    const QVariantMap r =
        makeCrossFileRelation("function", "handle", "/p/a.cs", "csharp", 12, "", "handles");
    QStringList keys = r.keys();
    // A QMap returns its keys sorted, so the joined text pins the exact set: a key added or
    // removed changes it.
    EXPECT_EQ(
        keys.join(',').toStdString(),
        "calledBy,calls,confidence,detail,kind,language,line,name,path,snippet,sourceLanguage,"
        "sourceMode,sourcePath");
    EXPECT_EQ(r.value("sourcePath"), r.value("path"));
    EXPECT_EQ(r.value("sourceLanguage").toString().toStdString(), "csharp");
    EXPECT_EQ(r.value("sourceMode").toString().toStdString(), "ast");
    EXPECT_EQ(r.value("confidence").toString().toStdString(), "high");
    // The snippet passed in is empty, and the stored value must still be a string and not an
    // invalid variant.
    EXPECT_EQ(r.value("snippet").type(), QVariant::String);
    // Even an empty symbol gives a relation with nine keys, so finding a key there does not mean
    // that the symbol had it.
    EXPECT_EQ(relationFromSymbol({}).keys().size(), 9);
}

struct IdentifierCase {
    const char* label;
    const char* text;
    // The identifier that the text ends in, blanks aside. It is empty when the text ends in
    // something else, as "foo()" does.
    const char* last;
    // The first identifier found anywhere in the text, so a leading digit is passed over and
    // "9lives" gives "lives".
    const char* first;
};

void PrintTo(const IdentifierCase& c, std::ostream* os)
{
    *os << c.label << " \"" << c.text << '"';
}

class Identifiers : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(Identifiers, ExtractsLastAndFirst)
{
    const IdentifierCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(lastIdentifier(text).toStdString(), std::string(c.last)) << c.text;
    EXPECT_EQ(firstIdentifier(text).toStdString(), std::string(c.first)) << c.text;
}

// Identifiers are limited to ASCII, so the accented letter cuts its word short for the first
// identifier and leaves none at the end. Keywords get no special treatment, which is why the
// declaration gives "static" as its first.
INSTANTIATE_TEST_SUITE_P(
    CalleeTexts, Identifiers,
    ::testing::Values(IdentifierCase{"member access", "obj.method", "method", "obj"},
                      IdentifierCase{"scope with blanks", " Type::make ", "make", "Type"},
                      IdentifierCase{"pointer access", "ptr->run", "run", "ptr"},
                      IdentifierCase{"call parentheses", "foo()", "", "foo"},
                      IdentifierCase{"template arguments", "list<T>", "", "list"},
                      IdentifierCase{"non ASCII letter", "caf\xc3\xa9", "", "caf"},
                      IdentifierCase{"declaration words", "  static int run()", "", "static"},
                      IdentifierCase{"leading digit", "9lives", "lives", "lives"},
                      IdentifierCase{"empty", "", "", ""}),
    NamedBy<&IdentifierCase::label>());

TEST(SymbolKeys, JoinKindNameAndLineInDecimal)
{
    // The values cover zero, one and several digits, a trailing zero, negatives and both ends of
    // the range. The minimum is the hard one: its negation does not fit in an int, so code that
    // flips the sign before writing digits would overflow.
    for (const int line : {0, 7, 10, 1234567890, -1, -40, std::numeric_limits<int>::max(),
                           std::numeric_limits<int>::min()}) {
        const QString expected = QStringLiteral("method|run|") + QString::number(line);
        EXPECT_EQ(symbolKey(QStringLiteral("method"), QStringLiteral("run"), line), expected);
        EXPECT_EQ(symbolKey(sym("method", "run", line)), expected);
    }
}

TEST(Identifiers, LastIsWhatTheTrailingIdentifierPatternFinds)
{
    static const QRegularExpression pattern(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\s*$"));
    // Some texts end in an identifier that is just the tail of a word: "x 1a" gives "a", because
    // the pattern has no word boundary in front. "a.123" gives nothing, as digits alone are no
    // identifier.
    const QString texts[] = {
        QStringLiteral("a.123"),         QStringLiteral("x 1a"),
        QStringLiteral("\u00e9_x"),      QStringLiteral("obj.\u00a0name\u00a0"),
        QStringLiteral("f(\n  a\t\r\n"), QStringLiteral("__"),
        QStringLiteral("a9_9"),          QStringLiteral("obj.\U0001F600name"),
        QStringLiteral("\u4e2d\u6587"),  QString::fromUtf16(u"obj.\xd83dname"),
        QStringLiteral(" \v\f"),         QStringLiteral("x::_1"),
    };
    for (const QString& text : texts) {
        // QString's trimmed also removes a trailing no-break space, which the pattern's blank
        // class does not match without the Unicode option. Trimming first lets the name in the
        // fourth text be found.
        const QRegularExpressionMatch match = pattern.match(text.trimmed());
        const QString expected = match.hasMatch() ? match.captured(1) : QString();
        EXPECT_EQ(lastIdentifier(text), expected) << text.toStdString();
        // QString compares null and empty as equal, so nullness is checked on its own: no
        // identifier must give a null string.
        EXPECT_EQ(lastIdentifier(text).isNull(), expected.isNull()) << text.toStdString();
    }
}

// --- snippet and callback passes --------------------------------------------

TEST(SnippetRelations, LinksPlainMemberAndThisArrayCalls)
{
    // The body holds three forms of call: a plain one, one after an arrow, and a $this array with
    // a blank before its comma. The targets are of two kinds, so the links do not depend on the
    // kind matching the form.
    const QVariantList linked = applySnippetCallRelations(
        {sym("function", "run", 1,
             "function run() { save(); $this->load(); [$this , \"onSave\"]; }"),
         sym("function", "save", 5), sym("method", "load", 8), sym("method", "onSave", 11)});
    Lines calls = callsOf(linked, "run");
    // Which call is linked first is not part of this check, so the entries are sorted before they
    // are compared.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (Lines{"function save@5", "method load@8", "method onSave@11"}));
    const QVariantList calledBy = findSymbolNamed(linked, "save").value("calledBy").toList();
    ASSERT_EQ(calledBy.size(), 1);
    EXPECT_EQ(calledBy.first().toMap().value("detail").toString().toStdString(), "called by");
    EXPECT_EQ(calledBy.first().toMap().value("name").toString().toStdString(), "run");
}

TEST(SnippetRelations, NeverLinksASymbolToItselfOrFromAnUnnamedCaller)
{
    // walk does call itself, but a symbol is never linked to itself, so just save is left in its
    // calls. The unnamed function also calls save and must not appear among its callers.
    const QVariantList linked = applySnippetCallRelations(
        {sym("function", "walk", 1, "function walk(n) { walk(n - 1); save(); }"),
         sym("function", "", 4, "save()"), sym("function", "save", 6)});
    EXPECT_EQ(callsOf(linked, "walk"), Lines{"function save@6"});
    EXPECT_EQ(calledByOf(linked, "walk"), Lines{});
    EXPECT_EQ(calledByOf(linked, "save"), Lines{"function walk@1"});
}

TEST(SnippetRelations, KeepsExistingRelationsOnceAndLinksOnlyCallableCallers)
{
    QVariantMap run = sym("function", "run", 1, "run() { go(); }");
    const QVariantMap existing = relationFromSymbol(sym("function", "old", 30));
    // The same relation is given twice. Lists that a symbol already has go through the duplicate
    // check too, so one copy is left, and it stands before what the snippet adds.
    run.insert("calls", QVariantList{existing, existing});
    // The kind limits who may call, not who may be called: the variable cfg gets no link from its
    // snippet, while the class Widget is linked as the target of "new Widget()".
    const QVariantList linked = applySnippetCallRelations(
        {run, sym("variable", "cfg", 3, "cfg = go()"), sym("class", "Widget", 5),
         sym("function", "go", 7, "new Widget()")});
    EXPECT_EQ(callsOf(linked, "run"), (Lines{"function old@30", "function go@7"}));
    EXPECT_EQ(callsOf(linked, "cfg"), Lines{});
    EXPECT_EQ(callsOf(linked, "go"), Lines{"class Widget@5"});
    EXPECT_TRUE(applySnippetCallRelations({}).isEmpty());
}

// After a tree linker's links on the same pass, the snippet step gives the
// tree that writing those links and running the step on its own give: kept
// relations (duplicates collapsed) only where the linker linked nothing,
// the linker's links first, then the snippet's; two symbols that share a key
// (namesakes on one line) each keep their own.
TEST(SnippetRelations, FinishingATreeLinkersPassEqualsRunningTheStepAfterIt)
{
    const QVariantMap go = sym("function", "go", 7, "go() { run(); }");
    const QVariantMap old = sym("function", "old", 30);
    QVariantMap run = sym("function", "run", 1, "run() { go(); }");
    QVariantMap idle = sym("function", "idle", 12, "idle() { go(); }");
    QVariantMap twin = sym("method", "twin", 40, "twin() { go(); }");
    // Same kind, name and line as twin, so both have the key method|twin|40. A result stored by
    // key alone would give the two the same calls, though their snippets differ.
    QVariantMap otherTwin = sym("method", "twin", 40, "twin() { idle(); }");
    run.insert("calls", QVariantList{relationFromSymbol(old)});
    idle.insert("calls", QVariantList{relationFromSymbol(old), relationFromSymbol(old)});
    idle.insert("calledBy", QVariantList{relationFromSymbol(run)});
    twin.insert("calls", QVariantList{relationFromSymbol(go)});
    otherTwin.insert("calls", QVariantList{relationFromSymbol(old)});
    const QVariantList symbols{run, idle, go, old, twin, otherTwin};
    // Plays the part of a tree linker: it indexes the tree, then links run to go and go to old.
    // The tree passed in must contain these symbols, since the links are made by key and name.
    const auto treeLinks = [&](RelationLinkPass& pass, const QVariantList& tree) {
        collectSymbolsByKey(tree, pass.keyIndex, pass.nameIndex);
        linkCallByName(pass, symbolKey(run), "go");
        linkCallByName(pass, symbolKey(go), "old");
    };
    // Both ways get a pass of their own, filled by the same calls, so that neither can see links
    // made by the other.
    RelationLinkPass twoSteps;
    treeLinks(twoSteps, symbols);
    const QVariantList expected = applySnippetCallRelations(
        applyRelationsToSymbols(symbols, twoSteps.outgoing, twoSteps.incoming));
    RelationLinkPass oneStep;
    treeLinks(oneStep, symbols);
    const QVariantList finished = finishSnippetCallRelations(symbols, oneStep);
    EXPECT_EQ(finished, expected);
    // The linker's list replaced what "run" held; "idle" and the twins keep theirs.
    EXPECT_EQ(callsOf(finished, "run"), Lines{"function go@7"});
    // idle came with the same call twice and no link from the linker. One copy is kept in front,
    // followed by the go from its snippet.
    EXPECT_EQ(callsOf(finished, "idle"), (Lines{"function old@30", "function go@7"}));
    EXPECT_EQ(callsOf(finished, "twin"), Lines{"function go@7"});
    EXPECT_EQ(describe(finished.at(5).toMap().value("calls").toList()),
              (Lines{"function old@30", "function idle@12"}));
    RelationLinkPass empty;
    EXPECT_TRUE(finishSnippetCallRelations({}, empty).isEmpty());

    // Two steps after the linker: callback registrations, then snippets.
    QVariantList withHook = symbols;
    withHook.append(sym("function", "boot", 50, "boot() { add_action('init', 'idle'); go(); }"));
    RelationLinkPass chained;
    treeLinks(chained, withHook);
    RelationLinkPass fused;
    treeLinks(fused, withHook);
    // The name sources take effect in the order of the list, so boot gets idle from its
    // registration before go from the plain call. The first argument, 'init', matches no symbol
    // and adds nothing.
    const QVariantList hooked =
        finishNamedCallPasses(withHook, fused, {phpCallbackCalleeNames(), snippetCallNamesOf});
    EXPECT_EQ(hooked, applySnippetCallRelations(applyPhpCallbackRelations(
                          applyRelationsToSymbols(withHook, chained.outgoing, chained.incoming))));
    EXPECT_EQ(callsOf(hooked, "boot"), (Lines{"function idle@12", "function go@7"}));
}

TEST(SnippetRelations, ScriptWalkTreatsEverySymbolAsCaller)
{
    const QVariantList symbols{sym("variable", "cfg", 3, "cfg = build()"),
                               sym("function", "build", 7)};
    RelationLinkPass pass;
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    // Unlike applySnippetCallRelations, which skipped the variable cfg in the test above, this
    // walk links it as a caller, and build lists it in calledBy.
    linkScriptSnippetCalls(symbols, pass);
    const QVariantList linked = applyRelationsToSymbols(symbols, pass.outgoing, pass.incoming);
    EXPECT_EQ(callsOf(linked, "cfg"), Lines{"function build@7"});
    EXPECT_EQ(calledByOf(linked, "build"), Lines{"variable cfg@3"});
}

struct CallbackCase {
    const char* label;
    // Becomes the snippet of the method setup, so the row on self registration names 'setup'.
    const char* snippet;
    // Must be given in sorted order, because the test sorts what it finds.
    Lines expectedCalls;
};

void PrintTo(const CallbackCase& c, std::ostream* os)
{
    *os << c.label;
}

class CallbackRelations : public ::testing::TestWithParam<CallbackCase> {};

TEST_P(CallbackRelations, LinksRegisteredCallbacks)
{
    const CallbackCase& c = GetParam();
    const QVariantList linked = applyPhpCallbackRelations(
        {sym("class", "Plugin", 1, "class Plugin { add_action('init', [$this, 'boot']); }",
             {sym("method", "setup", 2, c.snippet), sym("method", "boot", 9)}),
         sym("function", "shorten", 20), sym("function", "the_title", 25)});
    Lines calls = callsOf(linked, "setup");
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, c.expectedCalls) << c.label;
    // The class has a registration in its own snippet as well. It must not become a caller, or the
    // link of its method would be reported twice.
    EXPECT_EQ(callsOf(linked, "Plugin"), Lines{}) << c.label;
}

// Inside a registration call the quoted strings count as names, so in add_filter('the_title',
// 'shorten') the hook's name is linked too, because the tree has a function called the_title.
// Without such a call, a quoted name gives no link, and neither does a $this array written without
// a blank.
INSTANTIATE_TEST_SUITE_P(
    CallbackRegistrations, CallbackRelations,
    ::testing::Values(
        CallbackCase{"this-array", "add_action('init', [$this, 'boot']);", {"method boot@9"}},
        CallbackCase{"quoted names after an opener",
                     "add_filter('the_title', 'shorten');",
                     {"function shorten@20", "function the_title@25"}},
        CallbackCase{"array without blank needs an opener", "$x = [$this,'boot'];", {}},
        CallbackCase{"quoted name without opener", "$name = 'shorten';", {}},
        CallbackCase{"self registration", "add_action('init', [$this, 'setup']);", {}}),
    NamedBy<&CallbackCase::label>());

} // namespace

TEST(SnippetRelations, ADeclarationsOwnHeaderIsNoCallOfItsNamesakes)
{
    // Overloads and a trait requirement share the name; only the body's call counts.
    const QVariantList linked = applySnippetCallRelations(
        {sym("method", "run", 1, "void run(int x) {}"),
         sym("method", "run", 2, "@Override\n  [Obsolete]\nvoid run(String s) {}"),
         sym("method", "area", 4, "fn area(&self) -> f64 { helper(1, 2) }"),
         sym("method", "area", 7, "fn area(&self) -> f64;"), sym("function", "helper", 9)});
    // Without the header rule the second run would link to the first. Their lines and so their
    // keys differ, which means that the rule against linking a symbol to itself would not stop it.
    EXPECT_EQ(callsOf(linked, "run"), Lines{});
    EXPECT_EQ(callsOf(linked, "area"), Lines{"function helper@9"});
    // A recursive call in the body is still a call.
    EXPECT_TRUE(snippetCallNames("void walk(int n) {\n  walk(n - 1);\n}", "walk").contains("walk"));
    // Declaration and recursive call share one line here; the second occurrence is what makes the
    // name count.
    EXPECT_TRUE(snippetCallNames("int walk(int n) { return walk(n); }", "walk").contains("walk"));
    // The annotation pushes the declaration to the second line, and it must still be taken as the
    // header and not as a call.
    EXPECT_FALSE(snippetCallNames("@Get\nint walk(int n) { return 1; }", "walk").contains("walk"));
}

namespace {

// The names the call patterns find, as the regular expressions themselves
// give them; the own-name rule on top, as snippetCallNames applies it.
QSet<QString> callNamesByPattern(const QString& snippet, const QString& ownName)
{
    // A call after a dot is found by the first pattern and again by the second, with the same
    // start for the name. The count of own positions below relies on this.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("\\b([A-Za-z_][A-Za-z0-9_]*)\\s*\\(")),
        QRegularExpression(QStringLiteral("\\.\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\(")),
        QRegularExpression(
            QStringLiteral("\\[\\s*\\$this\\s*,\\s*['\"]([A-Za-z_][A-Za-z0-9_]*)['\"]\\s*\\]")),
    };
    QSet<QString> names;
    // Start positions of the symbol's own name. They are collected instead of inserted, because
    // whether the name counts as a call depends on where its matches lie.
    QList<int> own;
    for (const QRegularExpression& pattern : patterns) {
        auto it = pattern.globalMatch(snippet);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            if (!ownName.isEmpty() && match.captured(1) == ownName)
                own.append(match.capturedStart(1));
            else
                names.insert(match.captured(1));
        }
    }
    if (!own.isEmpty()) {
        const int first = *std::min_element(own.cbegin(), own.cend());
        const int headerEnd = snippet.indexOf(QLatin1Char('\n'));
        // Without a line break the whole snippet is the header.
        const bool onHeader = headerEnd < 0 || first < headerEnd;
        // The own name counts if its earliest match is below the first line or if a match exists
        // elsewhere. "this.run(x) { }" gives positions 5 and 5, one place found twice, so run is
        // left out. "run(x) {", then "obj.run(y);" on the next line, gives 0, 15 and 15: the
        // earliest occurs once among three, so run is added.
        if (!onHeader || own.count(first) < own.size())
            names.insert(ownName);
    }
    return names;
}

struct CallNamesCase {
    const char* label;
    QString snippet;
    // When empty, no name is treated as the symbol's own and every match is inserted.
    QString ownName;
};

void PrintTo(const CallNamesCase& c, std::ostream* out)
{
    *out << c.label;
}

class SnippetCallNamesScan : public ::testing::TestWithParam<CallNamesCase> {};

} // namespace

TEST_P(SnippetCallNamesScan, GivesWhatThePatternsGive)
{
    const CallNamesCase& c = GetParam();
    // Sets are compared, so order and repeats do not matter. A new row needs no expected list, as
    // the patterns supply it.
    EXPECT_EQ(snippetCallNames(c.snippet, c.ownName), callNamesByPattern(c.snippet, c.ownName));
}

// The rows probe the edges of the patterns. "9abc(x)" gives no name, since there is no word
// boundary between a digit and a letter, while "e . f (g)" shows that blanks are allowed around
// the dot and before the parenthesis. In the row of dots, "d(" counts although nothing closes it.
INSTANTIATE_TEST_SUITE_P(
    Snippets, SnippetCallNamesScan,
    ::testing::Values(
        CallNamesCase{"plainAndMember", "a(b.c(d), e . f (g), h.i, j ())", {}},
        CallNamesCase{"wordInsideWord", "9abc(x) x9y(z) _a1(q) a_(r)", {}},
        CallNamesCase{"spaceKinds",
                      QStringLiteral("f\t(1) g\v(2) h\f(3) i\r\n(4) j\u00a0(5) k.\n l(6)"),
                      {}},
        CallNamesCase{"nonAsciiNeighbours",
                      QStringLiteral("\u00e9foo(1) caf\u00e9bar(2) \u4e2d.baz(3) x.\u00a0q(4)"),
                      {}},
        CallNamesCase{"surrogatePair", QStringLiteral("a(\U0001F600b(1)) \U0001F600.c(2)"), {}},
        CallNamesCase{"loneSurrogate", QString::fromUtf16(u"a(1) \xd83d b(2)"), {}},
        CallNamesCase{"dotsWithoutCalls", "a.b.c . .d( .. e.", {}},
        CallNamesCase{"ownNameOnHeaderOnly", "run(x) { other(); }", "run"},
        CallNamesCase{"ownNameAsMemberOnHeader", "this.run(x) { }", "run"},
        CallNamesCase{"ownNameCalledAgain", "run(x) {\n  obj.run(y);\n}", "run"},
        CallNamesCase{"ownNameOnlyBelowHeader", "def\n  run(1)", "run"},
        CallNamesCase{"phpCallable", "[$this, 'handle'] . go($x)", {}},
        CallNamesCase{"emptyAndEnds", "(", {}}),
    [](const ::testing::TestParamInfo<CallNamesCase>& info) {
        // Labels are used unchanged as test names, so in this table they must be plain
        // identifiers; the tables above, whose labels contain blanks, go through NamedBy.
        return std::string(info.param.label);
    });
