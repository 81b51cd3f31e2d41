#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "METHOD url line via" per entry of the file's httpCalls.
std::vector<std::string> httpCallsOf(const QString& fixture)
{
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), fixturePath(QStringLiteral("weblinks/") + fixture)});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> calls;
    for (const QVariant& value : run.json().value(QStringLiteral("httpCalls")).toList()) {
        const QVariantMap call = value.toMap();
        calls.push_back(QStringLiteral("%1 %2 %3 %4")
                            .arg(call.value(QStringLiteral("method")).toString(),
                                 call.value(QStringLiteral("url")).toString(),
                                 call.value(QStringLiteral("line")).toString(),
                                 call.value(QStringLiteral("via")).toString())
                            .toStdString());
    }
    return calls;
}

TEST(HttpCallsDump, ScriptsPagesAndOtherLanguages)
{
    EXPECT_EQ(httpCallsOf(QStringLiteral("client.js")),
              (std::vector<std::string>{"POST /api/products 9 fetch",
                                        "GET /api/products/* 4 http client"}));
    EXPECT_EQ(httpCallsOf(QStringLiteral("page.html")),
              (std::vector<std::string>{"POST /login 4 form", "GET /api/session 9 jquery"}));
    EXPECT_TRUE(httpCallsOf(QStringLiteral("tool.py")).empty());
}

} // namespace
