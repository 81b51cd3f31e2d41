/*
 * Runs the engine with --search over small projects and checks the JSON it prints: the hits, their
 * order, the notices and the exit code. runSearch builds the command line for the shared fixture
 * project, and search unpacks the results of a run that must succeed without notices. Tests that
 * need another project or the raw output call the engine directly or stop at runSearch. The index
 * lives in a TempDir that the test owns, so two runs can share an index only when they are given
 * the same directory. Two parameterized suites put tables of cases through one body each.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QSet>
#include <QVariantList>

#include <gtest/gtest.h>

namespace {

// A null kind leaves --kind out altogether, while an empty but non-null string would still be
// passed on as a kind. The caller owns the cache directory and so decides whether several searches
// use the same index file.
EngineRun runSearch(const TempDir& cache, const QString& query, const QString& kind = QString())
{
    QStringList arguments{QStringLiteral("--root"),   fixturePath(QStringLiteral("search/project")),
                          QStringLiteral("--cache"),  cache.filePath(QStringLiteral("index.json")),
                          QStringLiteral("--search"), query};
    if (!kind.isNull())
        arguments << QStringLiteral("--kind") << kind;
    return runEngine(arguments);
}

// Checks with EXPECT because the ASSERT macros return without a value and cannot be used in a
// function that returns a list. The key check demands that "results" stands alone, so a search
// that is meant to raise a notice has to go through runSearch instead.
QVariantList search(const TempDir& cache, const QString& query, const QString& kind = QString())
{
    const EngineRun run = runSearch(cache, query, kind);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    const QVariantMap answer = run.json();
    EXPECT_EQ(answer.keys(), QStringList{QStringLiteral("results")}) << run.out.constData();
    return answer.value(QStringLiteral("results")).toList();
}

TEST(SearchCommand, FindsAFunctionByPartOfItsName)
{
    TempDir cache;
    const QVariantList results = search(cache, QStringLiteral("loadOrd"));
    // Stops the test here when nothing was found, since first() must not be called on an empty
    // list.
    ASSERT_FALSE(results.isEmpty());
    const QVariantMap best = results.first().toMap();
    EXPECT_EQ(best.value(QStringLiteral("name")).toString(), QStringLiteral("loadOrders"));
    EXPECT_EQ(best.value(QStringLiteral("kind")).toString(), QStringLiteral("function"));
    EXPECT_EQ(best.value(QStringLiteral("path")).toString(), QStringLiteral("src/orders.js"));
    // Integers, not floating-point numbers, as the app decodes them.
    EXPECT_NE(best.value(QStringLiteral("line")).type(), QVariant::Double);
    EXPECT_NE(best.value(QStringLiteral("score")).type(), QVariant::Double);
    EXPECT_EQ(best.value(QStringLiteral("line")).toInt(), 2);
    EXPECT_EQ(best.value(QStringLiteral("language")).toString(), QStringLiteral("script"));
    // The query covers 7 of the 10 letters of loadOrders. That fits a prefix score of 800, less 3
    // for the letters left over, plus 5 for a top-level function: 802.
    EXPECT_EQ(best.value(QStringLiteral("score")).toInt(), 802);
}

// The answer shows the best 50 matches and says when more matched; 50
// exactly need no notice.
TEST(SearchCommand, MoreMatchesThanShownAreTold)
{
    // 51 is the smallest count that overflows the list and 50 the largest that fits, so an
    // off-by-one in either direction fails one of the rounds.
    for (const int count : {51, 50}) {
        TempDir project;
        TempDir cache;
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("export function item%1() {}\n").arg(i);
        // The file's own name must not match the query, or it would add a hit to the count:
        // "list.js" has neither an e nor an m, so "item" finds the functions alone.
        project.write(QStringLiteral("list.js"), text.toUtf8());
        const EngineRun run = runEngine({QStringLiteral("--root"), project.path(),
                                         QStringLiteral("--cache"), cache.filePath("index.cache"),
                                         QStringLiteral("--search"), QStringLiteral("item")});
        ASSERT_EQ(run.exitCode, 0) << count;
        const QVariantMap answer = run.json();
        EXPECT_EQ(answer.value("results").toList().size(), 50) << count;
        EXPECT_EQ(noticesOf(answer, "notices"),
                  count > 50 ? QStringList{QStringLiteral(
                      "Only the best 50 matches are listed; a longer query narrows them.")}
                             : QStringList())
            << count;
    }
}

TEST(SearchCommand, KindListIsSplitBySearch)
{
    TempDir cache;
    // A set, because this test is about which names come back and not about their order or how
    // often each appears.
    QSet<QString> names;
    for (const QVariant& value :
         search(cache, QStringLiteral("order"), QStringLiteral("function,class"))) {
        const QVariantMap hit = value.toMap();
        EXPECT_TRUE(QStringList({QStringLiteral("function"), QStringLiteral("class")})
                        .contains(hit.value(QStringLiteral("kind")).toString()))
            << qPrintable(hit.value(QStringLiteral("name")).toString());
        names.insert(hit.value(QStringLiteral("name")).toString());
    }
    EXPECT_TRUE(names.contains(QStringLiteral("loadOrders")));
    EXPECT_TRUE(names.contains(QStringLiteral("OrderService")));
    EXPECT_TRUE(names.contains(QStringLiteral("orderTotal")));
    // The file would match "order" by name, so its absence shows that the kind list filters files
    // as well as definitions.
    EXPECT_FALSE(names.contains(QStringLiteral("orders.js")));

    // Without a kind the file itself is a hit too.
    bool fileHit = false;
    for (const QVariant& value : search(cache, QStringLiteral("orders")))
        fileHit |= value.toMap().value(QStringLiteral("kind")).toString() == QLatin1String("file");
    EXPECT_TRUE(fileHit);
}

TEST(SearchCommand, EmptyAndUnmatchedQueriesGiveNoResults)
{
    TempDir cache;
    // The three queries are an empty string, blanks alone and a word that matches nothing. They
    // share one cache, so the later runs may meet the index file left by the first.
    for (const QString& query : {QString(""), QStringLiteral("   "), QStringLiteral("zzqqxx")}) {
        SCOPED_TRACE(qPrintable(query));
        const EngineRun run = runSearch(cache, query);
        EXPECT_EQ(run.exitCode, 0);
        // Compares the raw bytes, which pins the compact form, the closing newline and the absence
        // of a "notices" key: an empty answer is given without any explanation.
        EXPECT_EQ(run.out, QByteArray("{\"results\":[]}\n"));
    }
}

// The query is the class name itself; header and source are the paths expected for the first and
// second hit, relative to the fixture root.
struct ExactTypeCase {
    const char* label;
    const char* query;
    const char* header;
    const char* source;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ExactTypeCase& c, std::ostream* out)
{
    *out << c.label;
}

class ExactTypeFirst : public ::testing::TestWithParam<ExactTypeCase> {};

// A C++ class and the scope that holds its members' bodies in the .cpp bear
// the same name and score alike; the class itself is the answer.
TEST_P(ExactTypeFirst, ClassComesBeforeTheScopeOfItsMemberBodies)
{
    const ExactTypeCase& c = GetParam();
    TempDir cache;
    const EngineRun run =
        runEngine({QStringLiteral("--root"), fixturePath(QStringLiteral("search/widgets")),
                   QStringLiteral("--cache"), cache.filePath(QStringLiteral("index.json")),
                   QStringLiteral("--search"), QString::fromLatin1(c.query)});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QVariantList results = run.json().value(QStringLiteral("results")).toList();
    // Guards the two at() calls below. Further hits may follow, and their order is not checked.
    ASSERT_GE(results.size(), 2);
    const QVariantMap first = results.at(0).toMap();
    const QVariantMap second = results.at(1).toMap();
    EXPECT_EQ(first.value(QStringLiteral("kind")).toString(), QStringLiteral("class"));
    EXPECT_EQ(first.value(QStringLiteral("path")).toString(), QString::fromLatin1(c.header));
    EXPECT_EQ(second.value(QStringLiteral("kind")).toString(), QStringLiteral("scope"));
    EXPECT_EQ(second.value(QStringLiteral("path")).toString(), QString::fromLatin1(c.source));
    // Equal scores show that the class leads by the rule for ties and not by a better match. If
    // the scores ever differed, the order checked above would no longer test that rule.
    EXPECT_EQ(first.value(QStringLiteral("score")).toInt(),
              second.value(QStringLiteral("score")).toInt());
}

const ExactTypeCase kExactTypeCases[] = {
    {"class with its constructor body", "CaptureWidget", "src/capturewidget.h",
     "src/capturewidget.cpp"},
    {"singleton with its getInstance body", "ConfigHandler", "src/confighandler.h",
     "src/confighandler.cpp"},
};

INSTANTIATE_TEST_SUITE_P(Widgets, ExactTypeFirst, ::testing::ValuesIn(kExactTypeCases),
                         NamedBy<&ExactTypeCase::label>());

} // namespace

namespace {

// The kind goes to --kind exactly as written, with its commas, blanks and capitals.
struct KindCase {
    const char* label;
    const char* kind;
    // The unknown words the notice names, quoted and joined; empty when the
    // search runs.
    const char* unknown;
};

void PrintTo(const KindCase& value, std::ostream* out)
{
    *out << value.label;
}

class SearchKindTest : public testing::TestWithParam<KindCase> {};

} // namespace

// A kind no definition of any index can have is refused with the list of
// kinds, rather than answered with silence; a kind the index knows but this
// project lacks (trait, in a script project) still searches, and so does a
// known kind in any letter case.
TEST_P(SearchKindTest, UnknownKindsAreRefusedWithTheList)
{
    TempDir cache;
    const EngineRun run = runSearch(cache, QStringLiteral("order"), GetParam().kind);
    // A refused kind still exits with 0; the refusal is told in the notices alone.
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QVariantMap answer = run.json();
    const QString unknown = QString::fromUtf8(GetParam().unknown);
    // For accepted kinds only the missing notice counts. The results are not looked at, because a
    // known kind such as trait may have no definition in this project.
    if (unknown.isEmpty()) {
        EXPECT_FALSE(answer.contains(QStringLiteral("notices"))) << run.out.constData();
        return;
    }
    EXPECT_TRUE(answer.value(QStringLiteral("results")).toList().isEmpty());
    const QVariantList notices = answer.value(QStringLiteral("notices")).toList();
    // One notice covers all unknown words together, so "fn, klass" must not give two.
    ASSERT_EQ(notices.size(), 1) << run.out.constData();
    const QString message = notices.first().toMap().value(QStringLiteral("message")).toString();
    // The blank after the joined words fixes where the list ends. For "class,functions" the
    // message must open with "functions" in quotes and then a space, so the valid word "class" is
    // not named as unknown, yet the whole search is refused.
    EXPECT_TRUE(message.startsWith(unknown + QStringLiteral(" "))) << qPrintable(message);
    // The leading space ties each kind to the start of a word, so the quoted words at the head of
    // the message cannot stand in for an entry of the list.
    for (const char* listed : {"class", "file", "function", "interface", "method", "struct"})
        EXPECT_TRUE(message.contains(QStringLiteral(" ") + QLatin1String(listed)))
            << listed << " in " << qPrintable(message);
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SearchKindTest,
    testing::Values(KindCase{"misspelt", "funtion", "\"funtion\""},
                    KindCase{"pluralInAList", "class,functions", "\"functions\""},
                    KindCase{"twoUnknown", "fn, klass", "\"fn\", \"klass\""},
                    KindCase{"blankWord", " ", "\"\""}, KindCase{"knownButAbsent", "trait", ""},
                    KindCase{"knownInCapitals", "Function,CLASS", ""},
                    KindCase{"appTypesList", "class,struct,interface,enum,type,trait,object,module",
                             ""},
                    KindCase{"files", "file", ""}),
    [](const testing::TestParamInfo<KindCase>& info) { return info.param.label; });
