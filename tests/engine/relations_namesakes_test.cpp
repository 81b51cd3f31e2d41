#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

// Same-named members on one line (as generated and minified code writes
// them) share their kind, name and line. Each must still keep its own facts:
// classes A, B and C each hold a member m (M in Go and C#) that takes a, b
// and c and calls x, y and z in turn. The near miss writes each class on a
// line of its own.

namespace {

struct NamesakeCase {
    const char* label;
    const char* extension;
    const char* member;
};

const NamesakeCase kCases[] = {
    {"javascript", "js", "m"}, {"jsx", "jsx", "m"},     {"typescript", "ts", "m"},
    {"tsx", "tsx", "m"},       {"php", "php", "m"},     {"cpp", "cpp", "m"},
    {"go", "go", "M"},         {"java", "java", "m"},   {"csharp", "cs", "M"},
    {"rust", "rs", "m"},       {"swift", "swift", "m"}, {"kotlin", "kt", "m"},
    {"ruby", "rb", "m"},
};

void PrintTo(const NamesakeCase& c, std::ostream* out)
{
    *out << c.label;
}

// The member named `member` of the type named `type`, at any depth.
QVariantMap memberOf(const QVariantList& symbols, const QString& type, const QString& member,
                     int depth = 0)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        const QVariantList members = symbol.value(QStringLiteral("members")).toList();
        if (symbol.value(QStringLiteral("name")).toString() == type) {
            for (const QVariant& inner : members) {
                if (inner.toMap().value(QStringLiteral("name")).toString() == member)
                    return inner.toMap();
            }
        }
        if (depth < 4) {
            const QVariantMap found = memberOf(members, type, member, depth + 1);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// The lower-cased names a symbol calls and lists as call sites.
QStringList calledNames(const QVariantMap& symbol)
{
    QStringList names;
    for (const char* key : {"calls", "callSites"}) {
        for (const QVariant& entry : symbol.value(QLatin1String(key)).toList())
            names << entry.toMap().value(QStringLiteral("name")).toString().toLower();
    }
    names.removeDuplicates();
    names.sort();
    return names;
}

// The names of a symbol's parameters, without PHP's "$".
QStringList parameterNames(const QVariantMap& symbol)
{
    QStringList names;
    for (const QVariant& entry : symbol.value(QStringLiteral("parameters")).toList())
        names << entry.toMap().value(QStringLiteral("name")).toString().remove(QLatin1Char('$'));
    return names;
}

class NamesakeMemberTest : public ::testing::TestWithParam<NamesakeCase> {};

TEST_P(NamesakeMemberTest, EachMemberKeepsItsOwnCallsAndParameters)
{
    const NamesakeCase& c = GetParam();
    for (const char* layout : {"one_line", "own_lines"}) {
        SCOPED_TRACE(layout);
        const QVariantMap analysis = dumpFileJson(fixturePath(
            QStringLiteral("relations/namesakes/%1.%2").arg(QLatin1String(layout), c.extension)));
        const QVariantList symbols = analysis.value(QStringLiteral("symbols")).toList();
        // Type, the function its member calls, the parameter it takes.
        const char* const owners[][3] = {{"A", "x", "a"}, {"B", "y", "b"}, {"C", "z", "c"}};
        for (const auto& owner : owners) {
            SCOPED_TRACE(owner[0]);
            const QVariantMap member =
                memberOf(symbols, QLatin1String(owner[0]), QLatin1String(c.member));
            ASSERT_FALSE(member.isEmpty());
            EXPECT_EQ(calledNames(member), QStringList{QLatin1String(owner[1])});
            EXPECT_EQ(parameterNames(member), QStringList{QLatin1String(owner[2])});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, NamesakeMemberTest, ::testing::ValuesIn(kCases),
                         NamedBy<&NamesakeCase::label>());

} // namespace
