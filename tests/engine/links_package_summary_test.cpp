/*
 * Checks which parts of a package.json end up in the summary from
 * SymbolParser::extractPackageSummary, by comparing the whole result as compact JSON text. One
 * test uses a fixture manifest, and a table covers broken or unusual ones. QVariantMap keeps its
 * keys sorted, so the fields in the expected strings stand in alphabetical order, whatever their
 * order in the manifest.
 */
#include "analysis/SymbolParser.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A file that can't be opened gives an empty string, so a missing fixture surfaces as a failed
// comparison in the test.
QString readFixture(const QString& relative)
{
    QFile file(fixturePath(relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString json(const QVariant& value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

TEST(PackageSummaryTest, SummarisesManifest)
{
    const QVariantMap summary = SymbolParser::extractPackageSummary(
        QString(), readFixture(QStringLiteral("links/shop/package.json")));
    EXPECT_EQ(
        json(summary),
        QStringLiteral(
            R"({"dependencies":[{"name":"cors","section":"dependencies","version":"^2.8.5"},)"
            R"({"name":"express","section":"dependencies","version":"^4.18.2"},)"
            R"({"name":"jest","section":"devDependencies","version":"^29.0.0"}],)"
            R"("dependencyCount":3,"main":"app.js","name":"shop","scripts":{"start":"node app.js","test":"jest"},)"
            R"("version":"1.2.0"})"));
}

struct ManifestCase {
    const char* name;
    const char* text;
    const char* expected;
};

void PrintTo(const ManifestCase& c, std::ostream* os)
{
    *os << c.name;
}

class PackageSummaryEdgeTest : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(PackageSummaryEdgeTest, Summary)
{
    const ManifestCase& c = GetParam();
    EXPECT_EQ(json(SymbolParser::extractPackageSummary(QStringLiteral("package.json"),
                                                       QString::fromUtf8(c.text))),
              QString::fromUtf8(c.expected));
}

// Broken JSON and a top-level array give an empty object, while a valid manifest without sections
// still gets its fields, with an empty list and a count of 0. In the last row values that aren't
// strings turn into "". Package "a" is listed once per section, which makes the count 2, and
// peerDependencies adds nothing.
INSTANTIATE_TEST_SUITE_P(
    OddManifests, PackageSummaryEdgeTest,
    ::testing::Values(
        ManifestCase{"invalidJson", "{\"name\": ", "{}"},
        ManifestCase{"topLevelArray", "[1, 2]", "{}"},
        ManifestCase{
            "noSections", R"({"name":"a","version":"1","main":"i.js","private":true})",
            R"({"dependencies":[],"dependencyCount":0,"main":"i.js","name":"a","scripts":{},"version":"1"})"},
        ManifestCase{
            "bothSectionsAndOddValues",
            R"({"name":7,"scripts":{"x":1},"dependencies":{"a":{"v":1}},"devDependencies":{"a":"2"},"peerDependencies":{"p":"1"}})",
            R"({"dependencies":[{"name":"a","section":"dependencies","version":""},)"
            R"({"name":"a","section":"devDependencies","version":"2"}],)"
            R"("dependencyCount":2,"main":"","name":"","scripts":{"x":""},"version":""})"}),
    NamedBy<&ManifestCase::name>());

} // namespace
