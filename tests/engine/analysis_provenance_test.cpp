/*
 * Checks how analysis results get their provenance stamps, the sourceMode and confidence entries.
 * The helpers build symbols whose relations and lists are all filled, and the tests pass them
 * through the symbol-level, the analysis-level or the finishing function and then walk the
 * returned maps. Together they fix which records are stamped and which nested lists stay bare, how
 * an empty confidence is derived, that existing stamps win, and that the input is left unchanged.
 */
#include "analysis/Provenance.h"
#include "analysis/SymbolParser.h"

#include <gtest/gtest.h>

namespace {

// The nested calls entry is there to show where stamping stops: the relation itself gets a stamp,
// while inner must not.
QVariantMap relation(const QString& name)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("name"), name);
    entry.insert(QStringLiteral("calls"), QVariantList{QVariantMap{{"name", "inner"}}});
    return entry;
}

// Fills every list that the depth test looks at, because expectUnstampedList would pass on an
// empty one without checking anything.
QVariantMap symbolWith(const QString& name, const QVariantList& members)
{
    QVariantMap symbol = SymbolParser::makeSymbol(QStringLiteral("function"), name, 1, QString(),
                                                  members, QString());
    symbol.insert(QStringLiteral("calls"), QVariantList{relation(QStringLiteral("callee"))});
    symbol.insert(QStringLiteral("calledBy"), QVariantList{relation(QStringLiteral("caller"))});
    symbol.insert(QStringLiteral("callSites"),
                  QVariantList{QVariantMap{{"name", "g"}, {"line", 2}}});
    symbol.insert(QStringLiteral("parameters"),
                  QVariantList{QVariantMap{{"name", "a"}, {"type", "int"}}});
    symbol.insert(QStringLiteral("returns"), QVariantList{QVariantMap{{"text", "int"}}});
    return symbol;
}

// A missing key reads as an empty string, so an absent stamp fails here unless the expected text
// is itself empty.
void expectStamp(const QVariantMap& record, const char* mode, const char* confidence)
{
    EXPECT_EQ(record.value("sourceMode").toString(), QLatin1String(mode));
    EXPECT_EQ(record.value("confidence").toString(), QLatin1String(confidence));
}

// Looks one level down only, at the direct entries of the list. A missing or empty list passes.
void expectUnstampedList(const QVariantMap& record, const char* key)
{
    for (const QVariant& entry : record.value(QLatin1String(key)).toList()) {
        EXPECT_FALSE(entry.toMap().contains("sourceMode")) << key;
        EXPECT_FALSE(entry.toMap().contains("confidence")) << key;
    }
}

// The tree is walked with an explicit stack, so no depth is left unstamped.
TEST(Provenance, StampsEveryLevelOfADeepTree)
{
    const int depth = 1000;
    QVariantMap chain = SymbolParser::makeSymbol(QStringLiteral("function"), QStringLiteral("leaf"),
                                                 1, QString(), {}, QString());
    // Each round wraps the chain so far as the only member of a new symbol, giving 1001 levels
    // with leaf at the bottom.
    for (int i = 0; i < depth; ++i)
        chain = SymbolParser::makeSymbol(QStringLiteral("function"), QStringLiteral("f"), 1,
                                         QString(), {chain}, QString());
    QVariantMap level = annotateSymbolsWithProvenance({chain}, QStringLiteral("heuristic"),
                                                      QStringLiteral("medium"))
                            .first()
                            .toMap();
    // One step down per wrapper, so 1000 steps from the outermost symbol end on the leaf.
    for (int i = 0; i < depth; ++i)
        level = level.value("members").toList().first().toMap();
    // Every wrapper is called f, so this name proves that the walk reached the bottom before the
    // stamp is checked.
    EXPECT_EQ(level.value("name").toString(), QStringLiteral("leaf"));
    expectStamp(level, "heuristic", "medium");
}

TEST(Provenance, StampsMembersAtDepthButNotNestedLists)
{
    const QVariantMap deep = symbolWith(QStringLiteral("deep"), {});
    // Four levels, top, one, two and deep, each with its own relations and lists, so that the
    // rules are checked at every depth and not just at the root.
    const QVariantMap top = symbolWith(
        QStringLiteral("top"),
        {symbolWith(QStringLiteral("one"), {symbolWith(QStringLiteral("two"), {deep})})});
    QVariantMap result = SymbolParser::makeResultSkeleton("/p/a.go", "a.go", "go");
    result.insert("symbols", QVariantList{top});
    result.insert("moduleCallSites", QVariantList{QVariantMap{{"name", "m"}}});
    result.insert("httpCalls", QVariantList{QVariantMap{{"url", "/x"}}});
    result.insert("analysisNotices",
                  QVariantList{QVariantMap{{"severity", "warning"}, {"message", "m"}}});
    result.insert("relatedFiles", QVariantList{QVariantMap{{"path", "/p/b.go"}}});
    // A dependency is stamped like a related file, but the bindings inside it are not, so this one
    // record covers both rules.
    result.insert("dependencies",
                  QVariantList{QVariantMap{
                      {"target", "fmt"}, {"bindings", QVariantList{QVariantMap{{"local", "x"}}}}}});

    const QVariantMap out = finishAnalysis(result, QStringLiteral("ast"), QStringLiteral("high"));
    EXPECT_EQ(out.value("analysisSourceMode").toString(), QStringLiteral("ast"));
    EXPECT_EQ(out.value("analysisConfidence").toString(), QStringLiteral("high"));

    QVariantMap level = out.value("symbols").toList().first().toMap();
    for (int depth = 0; depth < 4; ++depth) {
        SCOPED_TRACE(depth);
        expectStamp(level, "ast", "high");
        const QVariantMap call = level.value("calls").toList().first().toMap();
        expectStamp(call, "ast", "high");
        expectStamp(level.value("calledBy").toList().first().toMap(), "ast", "high");
        expectUnstampedList(call, "calls");
        for (const char* key : {"callSites", "parameters", "returns"})
            expectUnstampedList(level, key);
        // Stops descending at the fourth level, since deep has no members and first() needs a list
        // that is not empty. It also leaves level on deep for the name check after the loop.
        if (depth < 3)
            level = level.value("members").toList().first().toMap();
    }
    EXPECT_EQ(level.value("name").toString(), QStringLiteral("deep"));

    for (const char* key : {"moduleCallSites", "httpCalls", "analysisNotices"})
        expectUnstampedList(out, key);
    expectStamp(out.value("relatedFiles").toList().first().toMap(), "ast", "high");
    const QVariantMap dependency = out.value("dependencies").toList().first().toMap();
    expectStamp(dependency, "ast", "high");
    expectUnstampedList(dependency, "bindings");
}

// An empty confidence is derived from the mode: ast gives high, or medium when the tree has
// errors, heuristic gives medium either way, and recovered, unknown or empty modes give low. A
// confidence that is given passes through unchanged, even weird on a tree with errors.
TEST(Provenance, DerivesEmptyConfidence)
{
    const struct {
        const char* mode;
        bool astErrors;
        const char* given;
        const char* expected;
    } cases[] = {
        {"ast", false, "", "high"},         {"ast", true, "", "medium"},
        {"heuristic", false, "", "medium"}, {"heuristic", true, "", "medium"},
        {"recovered", false, "", "low"},    {"recovered", false, "medium", "medium"},
        {"other", false, "", "low"},        {"", false, "", "low"},
        {"ast", true, "weird", "weird"},
    };
    for (const auto& c : cases) {
        QVariantMap result = SymbolParser::makeResultSkeleton("/p/a.py", "a.py", "python");
        result.insert("analysisHasAstErrors", c.astErrors);
        // One symbol is enough to show that the derived confidence reaches the records as well as
        // the result's own fields.
        result.insert("symbols",
                      QVariantList{SymbolParser::makeSymbol("class", "A", 1, "", {}, "")});
        const QVariantMap out =
            annotateAnalysisWithProvenance(result, QLatin1String(c.mode), QLatin1String(c.given));
        // The std::string comes first because two character pointers cannot be joined with +.
        SCOPED_TRACE(std::string(c.mode) + "/" + c.given);
        EXPECT_EQ(out.value("analysisSourceMode").toString(), QLatin1String(c.mode));
        EXPECT_EQ(out.value("analysisConfidence").toString(), QLatin1String(c.expected));
        expectStamp(out.value("symbols").toList().first().toMap(), c.mode, c.expected);
    }
}

TEST(Provenance, KeepsExistingStampsAndIsIdempotent)
{
    QVariantMap own = SymbolParser::makeSymbol("function", "f", 3, "", {}, "");
    own.insert("sourceMode", "heuristic");
    // Built without makeResultSkeleton, so that routes, dependencies and relatedFiles are really
    // absent and the annotation has to add them as empty lists.
    QVariantMap result;
    // The two stamps are filled in separately: own keeps its heuristic mode and gains only the
    // confidence. The string converts to an empty map, keeps its place in the list and comes back
    // as a record holding stamps.
    result.insert("symbols", QVariantList{own, QString("not a map")});
    result.insert("quickLinks", QVariantList{QVariantMap{{"confidence", "low"}}});

    const QVariantMap once = annotateAnalysisWithProvenance(result, "ast", "high");
    const QVariantList symbols = once.value("symbols").toList();
    ASSERT_EQ(symbols.size(), 2);
    expectStamp(symbols.at(0).toMap(), "heuristic", "high");
    expectStamp(symbols.at(1).toMap(), "ast", "high");
    expectStamp(once.value("quickLinks").toList().first().toMap(), "ast", "low");
    for (const char* key : {"routes", "dependencies", "relatedFiles"}) {
        ASSERT_TRUE(once.contains(QLatin1String(key))) << key;
        EXPECT_TRUE(once.value(QLatin1String(key)).toList().isEmpty()) << key;
    }
    // A second pass over stamped output must change nothing, which is checked on the whole map and
    // not only on the stamps.
    EXPECT_EQ(annotateAnalysisWithProvenance(once, "ast", "high"), once);
}

TEST(Provenance, StampsASharedRelationOnceAndLeavesTheInput)
{
    // Both symbols below hold this same list, so its one relation map is implicitly shared between
    // calls and calledBy.
    const QVariantList shared{relation(QStringLiteral("callee"))};
    QVariantMap caller = SymbolParser::makeSymbol("function", "a", 1, "", {}, "");
    caller.insert("calls", shared);
    QVariantMap callee = SymbolParser::makeSymbol("function", "b", 2, "", {}, "");
    callee.insert("calledBy", shared);
    const QVariantList input{caller, callee};

    const QVariantList out = annotateSymbolsWithProvenance(input, "ast", "high");
    const QVariantMap calls = out.at(0).toMap().value("calls").toList().first().toMap();
    const QVariantMap calledBy = out.at(1).toMap().value("calledBy").toList().first().toMap();
    expectStamp(calls, "ast", "high");
    // Equal contents would not be enough here: the two stamped maps must still share one storage,
    // which shows that the relation was not stamped into two separate copies.
    EXPECT_TRUE(calls.isSharedWith(calledBy));
    EXPECT_FALSE(shared.first().toMap().contains("sourceMode"));
    EXPECT_FALSE(input.at(0).toMap().contains("sourceMode"));
    EXPECT_EQ(input.at(0).toMap().value("calls"), QVariant(shared));
}

// f has only its text, so finishing reads the two parameters a and b out of it. g already names a
// signatureSource, so its text is not read and no parameters key appears.
TEST(Provenance, FinishingGivesUnsignedCallablesTextSignatures)
{
    QVariantMap described =
        SymbolParser::makeSymbol("function", "g", 2, "", {}, "function g(x) {}");
    described.insert("signatureSource", "ast");
    QVariantMap result = SymbolParser::makeResultSkeleton("/p/a.js", "a.js", "script");
    result.insert("symbols", QVariantList{SymbolParser::makeSymbol("function", "f", 1, "", {},
                                                                   "function f(a, b) {}"),
                                          described});
    const QVariantList symbols = finishAnalysis(result, "ast", "").value("symbols").toList();
    EXPECT_EQ(symbols.at(0).toMap().value("parameters").toList().size(), 2);
    EXPECT_FALSE(symbols.at(1).toMap().contains("parameters"));
}

} // namespace
