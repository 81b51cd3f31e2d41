// The engine writes its JSON straight from the record tree; every byte must be
// what Qt's JSON document writes for the same tree.

#include "cli/CompactJson.h"
#include "cli/FactsJson.h"
#include "index/ProjectIndex.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace {

// Computes the expected bytes at run time, so no expected text is stored and the tests follow
// whatever the linked Qt writes. The map goes through QJsonObject first, which means Qt's own
// conversion of URLs, dates and byte arrays to JSON values is part of what the writer has to
// match.
QByteArray qtJson(const QVariantMap& map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// Takes UTF-16 code units one by one, because a text with half a surrogate pair or a U+0000 in it
// is awkward or impossible to give as a literal. Units are appended unchecked: {0x61, 0xd83d,
// 0xde00, 0x62} becomes a, U+1F600, b, while {0x61, 0xd83d} ends in half a character.
QString fromUnits(std::initializer_list<ushort> units)
{
    QString text;
    for (const ushort unit : units)
        text.append(QChar(unit));
    return text;
}

struct ValueCase {
    // Becomes the last part of the test's name, so it has to be unique in its suite and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* label;
    QVariant value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValueCase. Without it a failing case would be reported as a dump of the struct's raw bytes.
void PrintTo(const ValueCase& c, std::ostream* out)
{
    *out << c.label;
}

class CompactJsonValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CompactJsonValue, MatchesQtByteForByte)
{
    // The list holds the value twice so that the comma after it is checked as well as the closing
    // bracket. QVariantMap sorts its keys, so the order written is list, nested, value, whatever
    // the order here.
    const QVariant& value = GetParam().value;
    // Alone, inside a list, and as a nested object's value.
    const QVariantMap map{{QStringLiteral("value"), value},
                          {QStringLiteral("list"), QVariantList{value, value}},
                          {QStringLiteral("nested"), QVariantMap{{QStringLiteral("v"), value}}}};
    EXPECT_EQ(compactJson(map), qtJson(map));
}

// The numbers sit around the places where a representation changes. 4000000000 is past the largest
// int, and 2^53 + 1 = 9007199254740993 is the first whole number that a double can't hold. NaN has
// no JSON form, and Qt writes null for it. The two long strings have 200000 and 150002 characters,
// the second with its first escape after 150000 plain ones, so an escape is also met late in a
// long run.
INSTANTIATE_TEST_SUITE_P(
    Values, CompactJsonValue,
    ::testing::Values(
        ValueCase{"invalid", QVariant()}, ValueCase{"true", true}, ValueCase{"false", false},
        ValueCase{"zero", 0}, ValueCase{"negativeInt", -42},
        ValueCase{"largestInt", std::numeric_limits<int>::max()},
        ValueCase{"unsigned", 4000000000u}, ValueCase{"longLong", qlonglong(1) << 53},
        ValueCase{"negativeLongLong", -(qlonglong(1) << 60)}, ValueCase{"millionInt", 1000000},
        ValueCase{"billionInt", -1000000000},
        ValueCase{"largestExactLongLong", -(qlonglong(1) << 53)},
        ValueCase{"firstInexactLongLong", (qlonglong(1) << 53) + 1},
        ValueCase{"inexactLongLong", qlonglong(123456789012345678)},
        ValueCase{"unsignedLongLong", std::numeric_limits<qulonglong>::max()},
        ValueCase{"wholeDouble", 2.0}, ValueCase{"fractionDouble", 0.1},
        ValueCase{"hugeDouble", 1e300},
        ValueCase{"notANumber", std::numeric_limits<double>::quiet_NaN()},
        ValueCase{"nullString", QString()}, ValueCase{"emptyString", QStringLiteral("")},
        ValueCase{"escapes", QStringLiteral("quote\" back\\ slash/ \b\f\n\r\t end")},
        ValueCase{"escapeAtEnd", QStringLiteral("plain text then a line feed\n")},
        ValueCase{"longPlain", QString(200000, QLatin1Char('a'))},
        ValueCase{"longWithLateEscape",
                  QString(150000, QLatin1Char('b')) + QStringLiteral("\"\u00e9")},
        ValueCase{"controlCharacters", fromUnits({0x0, 0x1, 0x1f, 0x7f, 0x41})},
        ValueCase{"latinAndCjk", QStringLiteral("caf\u00e9 \u4e2d\u6587 \u20ac")},
        ValueCase{"surrogatePair", fromUnits({0x61, 0xd83d, 0xde00, 0x62})},
        ValueCase{"loneHighSurrogate", fromUnits({0x61, 0xd83d, 0x62})},
        ValueCase{"highSurrogateAtEnd", fromUnits({0x61, 0xd83d})},
        ValueCase{"loneLowSurrogate", fromUnits({0xde00, 0x61})},
        ValueCase{"reversedPair", fromUnits({0xde00, 0xd83d})},
        ValueCase{"nonCharacter", fromUnits({0xfffe, 0xffff})},
        ValueCase{"stringList",
                  QStringList{QStringLiteral("a\n"), QString(), QStringLiteral("\u00e9")}},
        ValueCase{"emptyList", QVariantList()}, ValueCase{"emptyMap", QVariantMap()},
        ValueCase{"hash", QVariantHash{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}}},
        ValueCase{"url", QUrl(QStringLiteral("https://example.com/a b"))},
        ValueCase{"dateTime", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        ValueCase{"byteArray", QByteArray("bytes")}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.label); });

TEST(CompactJson, KeysComeOutSortedAndEscaped)
{
    // QString sorts by UTF-16 code unit, not by language, so capitals precede small letters and
    // accented ones follow z. The keys come out as the empty key, Alpha, a"b, alpha, zeta, été,
    // with the values 5, 2, 4, the nested object, 1 and 3. The nested y and x are swapped in the
    // same way.
    const QVariantMap map{
        {QStringLiteral("zeta"), 1},
        {QStringLiteral("Alpha"), 2},
        {QStringLiteral("\u00e9t\u00e9"), 3},
        {QStringLiteral("a\"b"), 4},
        {QString(), 5},
        {QStringLiteral("alpha"), QVariantMap{{QStringLiteral("y"), 1}, {QStringLiteral("x"), 2}}}};
    EXPECT_EQ(compactJson(map), qtJson(map));
    // Compared with a literal, so this one check doesn't rest on the Qt reference.
    EXPECT_EQ(compactJson(QVariantMap()), QByteArray("{}"));
}

TEST(CompactJson, NestedRecordsMatchQt)
{
    // Each round puts the map so far into a list inside a new map, which adds an object and an
    // array level. After 200 rounds the leaf lies under 400 levels, and the outermost line is 199.
    // The empty list and empty object beside it check that separators are right next to containers
    // without content.
    QVariantMap map{{QStringLiteral("leaf"), QStringLiteral("x")}};
    for (int depth = 0; depth < 200; ++depth) {
        map = QVariantMap{{QStringLiteral("members"), QVariantList{map, QVariantList{}, depth}},
                          {QStringLiteral("calls"), QVariantList{QVariantMap()}},
                          {QStringLiteral("line"), depth}};
    }
    EXPECT_EQ(compactJson(map), qtJson(map));
}

TEST(CompactJson, LargeTextLeavesInPiecesThatJoinToTheWhole)
{
    // Far more than one piece: every piece is handed over whole and in order.
    QVariantList symbols;
    // U+4E2D takes three bytes in UTF-8, so a snippet is 120 bytes and the 5000 snippets alone
    // come to 600000. Shrinking the loop or the snippet may leave too few pieces for the count
    // below.
    for (int i = 0; i < 5000; ++i) {
        symbols.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("helper%1").arg(i)},
                                   {QStringLiteral("snippet"), QString(40, QChar(0x4e2d))},
                                   {QStringLiteral("line"), i}});
    }
    const QVariantMap map{{QStringLiteral("symbols"), symbols}};
    QByteArray joined;
    int pieces = 0;
    // The sink joins the pieces in the order they arrive, without caring where one ends. An empty
    // piece counts as a failure, since it would raise the count without carrying any text.
    writeCompactJson(map, [&](const QByteArray& piece) {
        EXPECT_FALSE(piece.isEmpty());
        joined.append(piece);
        ++pieces;
    });
    // Equal bytes alone would also pass if all the text came in one piece, so the count is checked
    // separately.
    EXPECT_GT(pieces, 2);
    EXPECT_EQ(joined, qtJson(map));
    EXPECT_EQ(compactJson(map), joined);
}

TEST(CompactJson, RecordsSharedByManyListsMatchQt)
{
    // One record held by many lists (and inside itself another shared one),
    // written once and then copied; a shared record larger than a piece too.
    const QVariantMap inner{{QStringLiteral("kind"), QStringLiteral("method")},
                            {QStringLiteral("calls"), QVariantList()}};
    const QVariantMap relation{{QStringLiteral("name"), QStringLiteral("get\n")},
                               {QStringLiteral("inner"), inner},
                               {QStringLiteral("again"), QVariantList{inner, inner}}};
    // 3000 values of 30 three-byte characters make 270000 bytes before keys and quotes are added.
    QVariantMap large;
    for (int i = 0; i < 3000; ++i)
        large.insert(QStringLiteral("key%1").arg(i), QString(30, QChar(0x4e2d)));
    QVariantList symbols;
    for (int i = 0; i < 50; ++i) {
        // Qt containers share their data until one is changed. The insert below detaches this map
        // from relation, while the inner maps in it stay shared with the original. A writer that
        // recognises records by their shared data therefore has to tell edited and relation apart
        // although most of their content is equal.
        QVariantMap edited = relation;
        edited.insert(QStringLiteral("line"), i); // a copy of its own
        // Each symbol holds the unedited relation twice, which with the one under "last" makes 101
        // uses. The large map goes into every tenth symbol, so five of the 50 hold it: 0, 10, 20,
        // 30 and 40.
        symbols.append(QVariantMap{{QStringLiteral("calls"), QVariantList{relation, edited}},
                                   {QStringLiteral("calledBy"), QVariantList{relation}},
                                   {QStringLiteral("big"), i % 10 == 0 ? large : QVariantMap()}});
    }
    // "last" sorts before "symbols", so the relation is met on its own first and inside the lists
    // afterwards.
    const QVariantMap map{{QStringLiteral("symbols"), symbols}, {QStringLiteral("last"), relation}};
    QByteArray joined;
    writeCompactJson(map, [&](const QByteArray& piece) { joined.append(piece); });
    EXPECT_EQ(joined, qtJson(map));
}

TEST(CompactJson, EscapesAndWideCharactersAtEveryPlaceMatchQt)
{
    // Plain text is copied several characters at a time: a character that
    // needs more than one byte or an escape, at each place of a run and
    // before or after others, is still written as Qt writes it.
    const QString specials[] = {
        QStringLiteral("\""), QStringLiteral("\\"),        QStringLiteral("\n"),
        fromUnits({0x1f}),    fromUnits({0x7f}),           fromUnits({0x80}),
        fromUnits({0xff}),    fromUnits({0x100}),          fromUnits({0x7fff}),
        fromUnits({0x8000}),  fromUnits({0xd83d, 0xde00}), fromUnits({0xdc00})};
    // The special characters lie on the edges of the encoding: 0x7f and 0x80 part one byte from
    // two, 0x7fff and 0x8000 differ in the top bit of the 16-bit unit, and 0xdc00 is half a pair.
    // Twelve specials at 21 places, with two strings each, give 504 strings.
    QVariantList strings;
    for (const QString& special : specials) {
        for (int at = 0; at <= 20; ++at) {
            // The special stands after "at" plain characters and again at the very end. At 0 it
            // opens the text; at 20 no b is left and the two specials touch.
            const QString text = QString(at, QLatin1Char('a')) + special
                                 + QString(20 - at, QLatin1Char('b')) + special;
            strings.append(text);
            // Cuts the text right after the first special, so that it is also the last character
            // of a string. Its own size is added because the surrogate pair takes two units.
            strings.append(text.left(at + special.size()));
        }
    }
    const QVariantMap map{{QStringLiteral("strings"), strings}};
    EXPECT_EQ(compactJson(map), qtJson(map));
}

TEST(CompactJson, ManyDistinctKeysAcrossRecordsMatchQt)
{
    // More keys than the writer remembers the text of, several with the same
    // text held by different strings, some escaped, repeated across records.
    QVariantList records;
    // The keys are built anew in each round, so records hold equal texts in separate strings, and
    // a lookup by string address alone would miss them. Every seventh key, 715 of the 5000, has an
    // accented letter and a quotation mark and therefore needs escaping each time it is written.
    for (int record = 0; record < 3; ++record) {
        QVariantMap fields;
        for (int i = 0; i < 5000; ++i) {
            const QString key =
                i % 7 == 0 ? QStringLiteral("k\u00e9\"%1").arg(i) : QStringLiteral("key%1").arg(i);
            // The value depends on the record too: key 10 holds 0, 10 and 20 in turn. A field
            // copied from an earlier record would show.
            fields.insert(key, i * record);
        }
        fields.insert(QStringLiteral("name"), record);
        records.append(fields);
    }
    const QVariantMap map{{QStringLiteral("records"), records}};
    EXPECT_EQ(compactJson(map), qtJson(map));
}

} // namespace

namespace {

struct FactsCase {
    const char* label;
    ProjectIndex::FileFacts facts;
};

void PrintTo(const FactsCase& c, std::ostream* out)
{
    *out << c.label;
}

// Definitions, imports and call sites each come as a pair, one nearly bare and one filled in, so
// that the writer is compared both for fields left at their defaults and for fields with a value.
// A field added to these structs needs a value here, or just its default is compared.
ProjectIndex::FileFacts everyFieldFacts()
{
    ProjectIndex::FileFacts facts;
    facts.path = QStringLiteral("/p/caf\u00e9 \"x\"/A.java");
    facts.language = QStringLiteral("java");
    facts.size = (qint64(1) << 53) + 1; // written as Qt writes an inexact number
    facts.modified = -1;
    facts.failed = true;
    ProjectIndex::Definition plain;
    plain.name = QStringLiteral("run");
    plain.kind = QStringLiteral("method");
    plain.line = 7;
    // Copied after name, kind and line are set, so both definitions share these and differ in the
    // optional fields alone.
    ProjectIndex::Definition full = plain;
    full.declaration = true;
    full.signature = QStringLiteral("(int a)\n");
    full.owner = QStringLiteral("A");
    full.scope = QStringLiteral("ns");
    full.typeParameters = 2;
    full.test = true;
    full.bases = QStringLiteral("Base,Mixin");
    full.fields = QStringLiteral("Logger=logrus.Logger,count=int");
    full.minArguments = 1;
    full.maxArguments = 3;
    facts.definitions = {plain, full};
    ProjectIndex::Import bare;
    bare.target = QStringLiteral("java.util.List");
    ProjectIndex::Import bound;
    bound.target = QStringLiteral("a.B");
    bound.path = QStringLiteral("/p/a/B.java");
    // The keys go in out of order. Two differ just in case, one needs escaping and one has an
    // empty value, so sorting, escaping and the handling of empty text are all compared.
    bound.bindings.insert(QStringLiteral("zeta"), QStringLiteral("Z"));
    bound.bindings.insert(QStringLiteral("B"), QString());
    bound.bindings.insert(QStringLiteral("\u00e9\"q"), QStringLiteral("\u4e2d"));
    bound.bindings.insert(QStringLiteral("b"), QStringLiteral("b"));
    facts.imports = {bare, bound};
    ProjectIndex::CallSite site;
    site.name = QStringLiteral("get");
    site.line = 3;
    ProjectIndex::CallSite fullSite = site;
    fullSite.fromKey = QStringLiteral("method|run|7");
    fullSite.qualifier = QStringLiteral("this");
    fullSite.typeArguments = 0;
    fullSite.arguments = 2;
    fullSite.labels = QStringLiteral("_:into:{}");
    facts.callSites = {site, fullSite};
    facts.routes = {
        QVariantMap{{QStringLiteral("path"), QStringLiteral("/a")}, {QStringLiteral("line"), 4}}};
    // The second entry is an empty list, not a map, so the writer may not assume that each entry
    // is an object.
    facts.http = {QVariantMap{{QStringLiteral("url"), QStringLiteral("/b")}}, QVariantList()};
    return facts;
}

// Gives the writer thousands of call sites in a row, each with its own name and key, while the
// other fields keep their defaults.
ProjectIndex::FileFacts manySitesFacts()
{
    ProjectIndex::FileFacts facts;
    facts.path = QStringLiteral("/p/big.java");
    for (int i = 0; i < 6000; ++i) {
        ProjectIndex::CallSite site;
        site.name = QStringLiteral("call%1").arg(i);
        site.fromKey = QStringLiteral("method|m|%1").arg(i);
        site.line = i;
        facts.callSites.append(site);
    }
    return facts;
}

class FactsJsonCase : public ::testing::TestWithParam<FactsCase> {};

// The expected side is compactJson, not Qt. The tests above tie compactJson to Qt's output, so
// equality here carries over to the facts.
TEST_P(FactsJsonCase, WrittenStraightMatchesTheMapForm)
{
    const ProjectIndex::FileFacts& facts = GetParam().facts;
    QByteArray written;
    {
        // The inner block ends the writer's life before the result is compared, so text handed
        // over as late as its destructor is still counted. The byte array is declared outside
        // because the sink refers to it until then.
        CompactJsonWriter json([&](const QByteArray& piece) { written.append(piece); });
        writeFactsJson(facts, json);
    }
    EXPECT_EQ(written, compactJson(ProjectIndex::factsToVariant(facts)));
}

INSTANTIATE_TEST_SUITE_P(Facts, FactsJsonCase,
                         ::testing::Values(FactsCase{"empty", ProjectIndex::FileFacts()},
                                           FactsCase{"everyField", everyFieldFacts()},
                                           FactsCase{"manySites", manySitesFacts()}),
                         [](const ::testing::TestParamInfo<FactsCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
