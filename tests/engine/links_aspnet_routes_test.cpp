/*
 * Checks which ASP.NET route registrations are found in C# source and what is recorded for them.
 * One test dumps a fixture file and compares the route fields as joined columns; the other hands
 * text straight to the extractor to check repeated calls and running time on unclosed ones.
 */
#include "outline_support.h"
#include "support/HangGuard.h"

#include "analysis/SymbolParser.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace outline_support;

namespace {

TEST(AspNetRoutes, MinimalApiAndControllerRoutesOnApp)
{
    const QVariantMap result = dumpFile(fixturePath(QStringLiteral("csharp/Program.cs")));
    // Receivers other than app and other letter cases give nothing; a
    // controller route takes its named pattern, else its second string, else
    // the default; a path that is no string literal stays empty.
    EXPECT_EQ(column(result, "routes", "label"),
              "GET /hello | POST /orders | METHODS /items | "
              "ROUTE {controller=Home}/{action=Index}/{id?} | ROUTE blog/{slug} | "
              "ROUTE {controller=Home}/{action=Index}/{id?} | PUT ");
    EXPECT_EQ(column(result, "routes", "owner"), "app | app | app | app | app | app | app");
    EXPECT_EQ(column(result, "routes", "line"), "7 | 8 | 10 | 11 | 13 | 14 | 15");

    // The first route is checked in full; its snippet is the call's line with one line before and
    // one after.
    const QVariantMap hello = result.value(QStringLiteral("routes")).toList().value(0).toMap();
    EXPECT_EQ(str(hello.value(QStringLiteral("method"))), "GET");
    EXPECT_EQ(str(hello.value(QStringLiteral("path"))), "/hello");
    EXPECT_EQ(str(hello.value(QStringLiteral("snippet"))),
              "// the routes\napp.MapGet(\"/hello\", () => \"hi\");\napp.MapPost(\"/orders\",");
    EXPECT_EQ(str(hello.value(QStringLiteral("snippetKind"))), "block_excerpt");
    EXPECT_EQ(str(hello.value(QStringLiteral("detail"))), "route");
    EXPECT_EQ(str(hello.value(QStringLiteral("sourceLanguage"))), "csharp");
}

TEST(AspNetRoutes, RepeatedCallsAreKeptAndUnclosedCallsStayLinear)
{
    const QString twice = QStringLiteral("app.MapGet(\"/a\", H);\napp.MapGet(\"/a\", H);\n");
    EXPECT_EQ(SymbolParser::extractAspNetRoutes(QStringLiteral("/p/P.cs"), twice).size(), 2);

    // A search for the closing parenthesis that ran to the end of the text for each call would
    // read about 40000 times 400,000 characters, some 16 billion, and exceed the time limit.
    QString text = QStringLiteral("app.MapGet(\"/ok\", () => 1);\n");
    for (int i = 0; i < 40000; ++i)
        text += QStringLiteral("app.MapGet(\"/open\",\n");
    QElapsedTimer timer;
    timer.start();
    const QVariantList routes = SymbolParser::extractAspNetRoutes(QStringLiteral("/p/P.cs"), text);
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    // The unclosed calls give no route, so just the complete first one remains.
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(str(routes.at(0).toMap().value(QStringLiteral("path"))), "/ok");
}

} // namespace
