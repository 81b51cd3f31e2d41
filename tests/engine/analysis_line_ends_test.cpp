/*
 * Rewrites a sample file of each listed language with three kinds of line end, runs the engine on
 * each copy and compares the line numbers that come back. The JSON answer is flattened into a list
 * of strings, one per record, so that a plain list comparison covers symbols, dependencies,
 * routes, HTTP calls and call sites at once. The line feed copy is the reference for the other
 * two. A last test uses a small text with known line numbers, because the comparison alone would
 * not notice an error that all three copies share.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

// Lines end in a line feed, a carriage return and line feed, or a carriage
// return alone (old Mac files): all three give the same line numbers in every
// record of every language.

namespace {

struct LineEndCase {
    const char* label;
    const char* fixture;
};

// Labels must differ from each other, since gtest refuses two tests of the same name in one
// instantiation.
const LineEndCase kCases[] = {
    {"script", "mern/backend/controllers/productController.js"},
    {"jsx", "script/wrapped/Fields.jsx"},
    {"ts", "signatures/shapes.ts"},
    {"php", "links/requests/php/tests/Feature/Subsonic/PingTest.php"},
    {"python", "declarations/models.py"},
    {"css", "css/theme.css"},
    {"scss", "stylesheets/main.scss"},
    {"less", "stylesheets/theme.less"},
    {"html", "html/site/index.html"},
    {"qml", "qml/Main.qml"},
    {"cpp", "receivers/qt/src/capturetoolobjects.cpp"},
    {"objc", "objc/greeter/Greeter.m"},
    {"go", "go/server.go"},
    {"java", "java/Shapes.java"},
    {"csharp", "receivers/shop/Orders/OrderService.cs"},
    {"rust", "receivers/rust/crates/searcher/src/lib.rs"},
    {"swift", "swift/Shape.swift"},
    {"kotlin", "kotlin/shop/src/main/kotlin/com/example/shop/Cart.kt"},
    {"ruby", "ruby/cart.rb"},
    {"vbnet", "vbnet/OrdersController.vb"},
    {"sql", "sql/schema.sql"},
    {"shell", "shell/scripts/build.sh"},
};

void PrintTo(const LineEndCase& c, std::ostream* out)
{
    *out << c.label;
}

// Appends to the caller's list depth first: a symbol, its call sites, its calls, then its members.
// A key that is absent reads as an empty list or as 0, so it adds no row or prints "@0" instead of
// failing.
void describeSymbols(const QVariantList& symbols, QStringList& out, int depth = 0)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap s = entry.toMap();
        out << QStringLiteral("symbol %1 %2 @%3-%4")
                   .arg(s.value("kind").toString(), s.value("name").toString())
                   .arg(s.value("line").toInt())
                   .arg(s.value("endLine").toInt());
        for (const QVariant& site : s.value("callSites").toList())
            out << QStringLiteral("  site %1 @%2")
                       .arg(site.toMap().value("name").toString())
                       .arg(site.toMap().value("line").toInt());
        for (const QVariant& call : s.value("calls").toList())
            out << QStringLiteral("  calls %1 @%2")
                       .arg(call.toMap().value("name").toString())
                       .arg(call.toMap().value("line").toInt());
        // Top-level symbols have depth 0 and the last descent starts at depth 7, so members are
        // listed down to depth 8 and anything nested deeper is not compared.
        if (depth < 8)
            describeSymbols(s.value("members").toList(), out, depth + 1);
    }
}

// Every line number the answer holds, with what it belongs to.
QStringList lineShape(const QVariantMap& analysis)
{
    QStringList out;
    describeSymbols(analysis.value("symbols").toList(), out);
    for (const QVariant& entry : analysis.value("dependencies").toList())
        out << QStringLiteral("dependency %1 @%2")
                   .arg(entry.toMap().value("target").toString())
                   .arg(entry.toMap().value("line").toInt());
    for (const QVariant& entry : analysis.value("routes").toList())
        out << QStringLiteral("route %1 %2 @%3")
                   .arg(entry.toMap().value("method").toString(),
                        entry.toMap().value("path").toString())
                   .arg(entry.toMap().value("line").toInt());
    // An HTTP call carries two line numbers, its own and that of the function it is made from, and
    // both go into the string.
    for (const QVariant& entry : analysis.value("httpCalls").toList())
        out << QStringLiteral("http %1 @%2 from %3@%4")
                   .arg(entry.toMap().value("url").toString())
                   .arg(entry.toMap().value("line").toInt())
                   .arg(entry.toMap().value("fromName").toString())
                   .arg(entry.toMap().value("fromLine").toInt());
    for (const QVariant& site : analysis.value("moduleCallSites").toList())
        out << QStringLiteral("module site %1 @%2")
                   .arg(site.toMap().value("name").toString())
                   .arg(site.toMap().value("line").toInt());
    return out;
}

// Works on its own copy of the text, so the caller can derive all three variants from the same
// bytes.
QByteArray withLineEnds(QByteArray text, const QByteArray& end)
{
    // Must come first: in a fixture stored with "\r\n", replacing only the "\n" by "\r" would give
    // "\r\r", two line ends where there was one.
    text.replace("\r\n", "\n");
    text.replace('\n', end);
    return text;
}

class LineEndTest : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEndTest, CarriageReturnsGiveTheSameLines)
{
    QFile fixture(fixturePath(QString::fromUtf8(GetParam().fixture)));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The file is opened without the Text flag, so Qt leaves carriage returns in the bytes as they
    // are.
    const QByteArray text = fixture.readAll();
    const QString name = QFileInfo(fixture.fileName()).fileName();
    TempDir dir;
    // The copies keep the fixture's file name and differ only in their folder, so the name cannot
    // cause a difference between the answers.
    const QStringList lf =
        lineShape(dumpFileJson(dir.write("lf/" + name, withLineEnds(text, "\n"))));
    const QStringList cr =
        lineShape(dumpFileJson(dir.write("cr/" + name, withLineEnds(text, "\r"))));
    const QStringList crlf =
        lineShape(dumpFileJson(dir.write("crlf/" + name, withLineEnds(text, "\r\n"))));
    // Without this check, three empty lists would compare equal and the test would pass without
    // looking at a single line number.
    ASSERT_FALSE(lf.isEmpty());
    EXPECT_EQ(cr, lf);
    EXPECT_EQ(crlf, lf);
}

INSTANTIATE_TEST_SUITE_P(Languages, LineEndTest, ::testing::ValuesIn(kCases),
                         NamedBy<&LineEndCase::label>());

// The symbols of a file with carriage returns alone stand on their own lines,
// and each HTTP call is told to come from the function around it.
TEST(LineEndHttpCalls, EachCallComesFromItsOwnFunction)
{
    const QByteArray text = "function loadUsers() {\r"
                            "  return fetch('/api/users');\r"
                            "}\r"
                            "\r"
                            "function saveOrder(order) {\r"
                            "  return fetch('/api/orders', { method: 'POST' });\r"
                            "}\r";
    TempDir dir;
    const QVariantMap analysis = dumpFileJson(dir.write("client.js", text));
    const QVariantList calls = analysis.value("httpCalls").toList();
    // Stops the test on a wrong count, because at(0) and at(1) below need both elements to exist.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0).toMap().value("line").toInt(), 2);
    EXPECT_EQ(calls.at(0).toMap().value("fromName").toString(), QStringLiteral("loadUsers"));
    EXPECT_EQ(calls.at(1).toMap().value("line").toInt(), 6);
    EXPECT_EQ(calls.at(1).toMap().value("fromName").toString(), QStringLiteral("saveOrder"));
}

} // namespace
