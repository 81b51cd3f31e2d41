/*
 * Runs the engine with --dump-file on small fixtures and checks the httpCalls list in its JSON
 * output. The helper turns each entry into one line of text, so a test compares whole lists, order
 * included. The fixtures cover a script, a page and a language that yields no calls.
 */
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "METHOD url line via" per entry of the file's httpCalls, and " in kind name:line"
// for the callable that makes the call.
std::vector<std::string> httpCallsOf(const QString& fixture, bool withCallable = true)
{
    const EngineRun run = runEngine(
        {QStringLiteral("--dump-file"), fixturePath(QStringLiteral("weblinks/") + fixture)});
    // EXPECT rather than ASSERT, since the fatal form cannot be used in a function that returns a
    // value.
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> calls;
    for (const QVariant& value : run.json().value(QStringLiteral("httpCalls")).toList()) {
        const QVariantMap call = value.toMap();
        QString text = QStringLiteral("%1 %2 %3 %4")
                           .arg(call.value(QStringLiteral("method")).toString(),
                                call.value(QStringLiteral("url")).toString(),
                                call.value(QStringLiteral("line")).toString(),
                                call.value(QStringLiteral("via")).toString());
        if (withCallable && call.contains(QStringLiteral("fromName")))
            text += QStringLiteral(" in %1 %2:%3")
                        .arg(call.value(QStringLiteral("fromKind")).toString(),
                             call.value(QStringLiteral("fromName")).toString(),
                             call.value(QStringLiteral("fromLine")).toString());
        calls.push_back(text.toStdString());
    }
    return calls;
}

TEST(HttpCallsDump, ScriptsPagesAndOtherLanguages)
{
    EXPECT_EQ(
        httpCallsOf(QStringLiteral("client.js")),
        (std::vector<std::string>{"POST /api/products 9 fetch in function saveProduct:8",
                                  "GET /api/products/* 4 http client in function loadProduct:3"}));
    EXPECT_EQ(httpCallsOf(QStringLiteral("page.html"), false),
              (std::vector<std::string>{"POST /login 4 form", "GET /api/session 9 jquery"}));
    // An absent httpCalls key would also read as an empty list here.
    EXPECT_TRUE(httpCallsOf(QStringLiteral("tool.py")).empty());
}

} // namespace
