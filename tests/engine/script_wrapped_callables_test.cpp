/*
 * Checks that calls are credited to the right owner when a function is wrapped in another call or
 * returned by an arrow function. Each test runs the engine on fixtures and reads its JSON;
 * topLevel then picks a symbol, and siteNames turns its call sites into short strings. Calls made
 * in a function's body belong to the variable holding it, and calls made while the file loads
 * belong to the module, so the tests look at both sides.
 */
#include "support/EngineRunner.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

// Functions handed to a wrapper call (`asyncHandler(...)`, `memo(...)`,
// `forwardRef(...)`) and curried arrow functions, read end to end.
namespace {

QVariantMap dumpFixture(const QString& name)
{
    // The file is read by the engine itself, which also picks the language; nothing here tells it
    // that Fields.jsx is jsx.
    const EngineRun run = runEngine(
        {QStringLiteral("--dump-file"), fixturePath(QStringLiteral("script/wrapped/") + name)});
    // EXPECT lets the function still return a value after a failed run, and the engine's error
    // output is added to the message.
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    return run.json();
}

// Gives the first top-level symbol of that name and does not look into members. A miss gives an
// empty map, which brief turns into " @0", so the failure is easy to recognise.
QVariantMap topLevel(const QVariantMap& result, const QString& name)
{
    for (const QVariant& entry : result.value(QStringLiteral("symbols")).toList()) {
        if (entry.toMap().value(QStringLiteral("name")).toString() == name)
            return entry.toMap();
    }
    return QVariantMap();
}

// "qualifier|name" of each call site.
QStringList siteNames(const QVariant& sites)
{
    QStringList out;
    for (const QVariant& value : sites.toList()) {
        const QVariantMap site = value.toMap();
        // A plain call has no qualifier and starts with the bar: asyncHandler(...) gives
        // "|asyncHandler", while User.find() gives "User|find".
        out << site.value(QStringLiteral("qualifier")).toString() + QLatin1Char('|')
                   + site.value(QStringLiteral("name")).toString();
    }
    return out;
}

QStringList parameterNames(const QVariantMap& symbol)
{
    QStringList out;
    for (const QVariant& value : symbol.value(QStringLiteral("parameters")).toList())
        out << value.toMap().value(QStringLiteral("name")).toString();
    return out;
}

// "kind name @line" of a symbol.
std::string brief(const QVariantMap& symbol)
{
    return QStringLiteral("%1 %2 @%3")
        .arg(symbol.value(QStringLiteral("kind")).toString(),
             symbol.value(QStringLiteral("name")).toString())
        .arg(symbol.value(QStringLiteral("line")).toInt())
        .toStdString();
}

TEST(WrappedCallables, HandlerVariablesAreFunctionsThatOwnTheirCalls)
{
    const QVariantMap result = dumpFixture(QStringLiteral("userController.js"));
    const QVariantMap getUsers = topLevel(result, QStringLiteral("getUsers"));
    EXPECT_EQ(brief(getUsers), "function getUsers @5");
    EXPECT_EQ(getUsers.value(QStringLiteral("signatureSource")).toString(), QStringLiteral("ast"));
    EXPECT_EQ(parameterNames(getUsers), (QStringList{"req", "res"}));
    // The full list is compared, so asyncHandler showing up among the calls of getUsers would fail
    // here as well.
    EXPECT_EQ(siteNames(getUsers.value(QStringLiteral("callSites"))),
              (QStringList{"User|find", "res|json"}));

    const QVariantMap deleteUser = topLevel(result, QStringLiteral("deleteUser"));
    EXPECT_EQ(brief(deleteUser), "function deleteUser @10");
    EXPECT_EQ(deleteUser.value(QStringLiteral("detail")).toString(),
              QStringLiteral("function expression"));
    EXPECT_EQ(parameterNames(deleteUser), (QStringList{"req", "res"}));
    // Looks for one call only, so other calls in the body of deleteUser do not matter.
    EXPECT_TRUE(siteNames(deleteUser.value(QStringLiteral("callSites")))
                    .contains(QStringLiteral("User|deleteOne")));

    // Other call initialisers stay variables: no function, or two of them.
    EXPECT_EQ(brief(topLevel(result, QStringLiteral("router"))), "variable router @15");
    EXPECT_EQ(brief(topLevel(result, QStringLiteral("both"))), "variable both @16");

    // The wrapper calls themselves are the module's; the bodies' calls are not.
    const QStringList module = siteNames(result.value(QStringLiteral("moduleCallSites")));
    EXPECT_TRUE(module.contains(QStringLiteral("|asyncHandler"))) << module.join(' ').toStdString();
    // The other half of the ownership rule: a call from a handler's body must not be listed a
    // second time under the module.
    for (const char* inner : {"User|find", "res|json", "User|deleteOne"})
        EXPECT_FALSE(module.contains(QLatin1String(inner))) << inner;
}

TEST(WrappedCallables, SearchFindsTheHandler)
{
    // The index is written to a temporary directory, which keeps the fixture folder unchanged and
    // makes the search start without an earlier index.
    TempDir cache;
    const EngineRun run =
        runEngine({QStringLiteral("--root"), fixturePath(QStringLiteral("script/wrapped")),
                   QStringLiteral("--cache"), cache.filePath(QStringLiteral("index.json")),
                   QStringLiteral("--search"), QStringLiteral("getUsers")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Only the first result is checked, so the handler has to rank first and not merely be found.
    // Its path is relative to the folder given as root.
    const QVariantMap best = run.json().value(QStringLiteral("results")).toList().value(0).toMap();
    EXPECT_EQ(best.value(QStringLiteral("name")).toString(), QStringLiteral("getUsers"));
    EXPECT_EQ(best.value(QStringLiteral("kind")).toString(), QStringLiteral("function"));
    EXPECT_EQ(best.value(QStringLiteral("path")).toString(), QStringLiteral("userController.js"));
}

TEST(WrappedCallables, MemoAndForwardRefGiveComponents)
{
    const QVariantMap result = dumpFixture(QStringLiteral("Fields.jsx"));
    const QVariantMap card = topLevel(result, QStringLiteral("Card"));
    EXPECT_EQ(brief(card), "component Card @3");
    EXPECT_EQ(parameterNames(card), QStringList{"props"});
    // The call inside the function passed to the wrapper is credited to Card, just as for the
    // handlers above, though the symbol's kind is component.
    EXPECT_TRUE(siteNames(card.value(QStringLiteral("callSites")))
                    .contains(QStringLiteral("|formatTitle")));

    // The function starts a line below the variable.
    const QVariantMap input = topLevel(result, QStringLiteral("Input"));
    // The line is that of the variable, not of the function below it. Its parameters and calls
    // must still be found, so matching the two by line alone would not do.
    EXPECT_EQ(brief(input), "component Input @7");
    EXPECT_EQ(parameterNames(input), (QStringList{"props", "ref"}));
    EXPECT_EQ(siteNames(input.value(QStringLiteral("callSites"))), QStringList{"|normalize"});
}

TEST(WrappedCallables, CurriedArrowOwnsItsInnerCallsHoweverItsLinesBreak)
{
    const QVariantMap result = dumpFixture(QStringLiteral("productActions.js"));
    QStringList froms;
    for (const QVariant& value : result.value(QStringLiteral("httpCalls")).toList()) {
        const QVariantMap call = value.toMap();
        // Pairs each request with the function it is credited to. The request sits in the inner
        // arrow, but the name expected is that of the variable holding the outer one.
        froms << call.value(QStringLiteral("url")).toString() + QStringLiteral(" in ")
                     + call.value(QStringLiteral("fromName")).toString();
    }
    EXPECT_EQ(froms, (QStringList{"/api/products in listProducts",
                                  "/api/products/top in listTopProducts"}));
    for (const char* name : {"listProducts", "listTopProducts"}) {
        const QStringList sites =
            siteNames(topLevel(result, QLatin1String(name)).value(QStringLiteral("callSites")));
        // The request has to appear among the call sites of the outer function too, not only in
        // the list of HTTP calls checked above.
        EXPECT_TRUE(sites.contains(QStringLiteral("axios|get"))) << name;
        // dispatch is the inner arrow's parameter: its call goes nowhere else.
        EXPECT_FALSE(sites.contains(QStringLiteral("|dispatch"))) << name;
    }
    // With no calls left for the module, the key itself is absent; an empty list under it would
    // fail this check.
    EXPECT_FALSE(result.contains(QStringLiteral("moduleCallSites")));
}

} // namespace
