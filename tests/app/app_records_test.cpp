// The app's records and their one strict codec: required, optional and null per
// field, the first failing field named by its key path, whole 64-bit integers,
// strict UUIDs, round trips and equality.

#include "model/FileAnalysis.h"
#include "model/SymbolSearchResult.h"
#include "support/CaseNames.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace corvalt::app;

namespace {

// Serves as the id of the outer symbol and of the nested ones alike, so decoding must not demand
// that ids differ within a record.
const QString kId = QStringLiteral("BA7816BF-8F01-CFEA-4141-40DE5DAE2223");

// Malformed text gives an empty object and no error, so a slip in a test's JSON shows up as a
// missing key.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Holds the required keys and none of the optional ones, so a test that changes one key knows what
// caused the failure. A test below checks that it decodes as it stands.
QJsonObject minimalSymbol()
{
    return QJsonObject{{"id", kId},
                       {"kind", "function"},
                       {"name", "main"},
                       {"line", 3},
                       {"detail", ""},
                       {"members", QJsonArray()},
                       {"snippet", "main()"},
                       {"skipDiagnostics", false},
                       {"calls", QJsonArray()},
                       {"calledBy", QJsonArray()}};
}

// The nested summaries are spelled out because their own keys are required: an empty
// packageSummary already fails at packageSummary.name.
QJsonObject minimalAnalysis()
{
    return parse(
        R"({"path":"/p/a.js","fileName":"a.js","language":"script","symbols":[],"quickLinks":[],
        "dependencies":[],"routes":[],"relatedFiles":[],
        "packageSummary":{"name":"","version":"","main":"","dependencies":[],"scripts":{}},
        "cssSummary":{"usedClasses":[],"availableClasses":[],"matchedClasses":[],"missingClasses":[]},
        "summary":"","analysisSourceMode":"ast","analysisConfidence":1.0,"analysisDamagedLines":[],
        "callEdges":[],"analysisConfidenceLabel":"high","analysisHasAstErrors":false,"analysisPartial":false,
        "analysisNotices":[]})");
}

// T appears only in the body, so callers must name it. Other kinds of exception are not caught
// here and reach the test framework.
template <class T>
DecodeError decodeFailure(const QJsonObject& object)
{
    try {
        decodeRecord<T>(object);
    } catch (const DecodeError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded although it should not";
    // Only there to let the caller go on after the failure has been recorded. Its empty path does
    // not match any path the tests expect.
    return DecodeError(DecodeError::Kind::DataCorrupted, QString(), QString());
}

} // namespace

TEST(AppRecords, SymbolWithOnlyItsRequiredKeysDecodes)
{
    const SymbolItem symbol = decodeRecord<SymbolItem>(minimalSymbol());
    EXPECT_EQ(symbol.id, QUuid(kId));
    EXPECT_EQ(symbol.name, "main");
    EXPECT_EQ(symbol.line, 3);
    // Each of these is an optional tested for presence, not for content: an empty text would count
    // as present and fail.
    EXPECT_FALSE(symbol.path || symbol.language || symbol.sourcePath || symbol.sourceLanguage
                 || symbol.snippetKind || symbol.diagnosticsMode || symbol.signature
                 || symbol.sourceMode || symbol.confidence);
}

// One key of the minimal symbol is replaced or removed. The expected path can be longer than the
// key, as a fault deep inside "members" is reported with its full path.
struct SymbolFailure {
    const char* name;
    const char* key;
    QJsonValue value; // undefined removes the key
    DecodeError::Kind kind;
    const char* path;
};

// GoogleTest finds this function by its name and the argument's type, so it has to stay in the
// same namespace as SymbolFailure. Without it a failing case would be printed as raw bytes.
void PrintTo(const SymbolFailure& c, std::ostream* os)
{
    *os << c.name << " (" << c.path << ")";
}

class AppRecordsSymbolFailures : public testing::TestWithParam<SymbolFailure> {};

TEST_P(AppRecordsSymbolFailures, NameTheFirstFailingKey)
{
    const SymbolFailure& failure = GetParam();
    QJsonObject object = minimalSymbol();
    // A missing key and a null are separate cases: without "line" the kind would be KeyNotFound,
    // with a null there it is ValueNotFound.
    if (failure.value.isUndefined()) {
        object.remove(QLatin1String(failure.key));
    } else {
        object.insert(QLatin1String(failure.key), failure.value);
    }
    const DecodeError error = decodeFailure<SymbolItem>(object);
    EXPECT_EQ(error.kind(), failure.kind);
    EXPECT_EQ(error.path(), QString::fromLatin1(failure.path));
    EXPECT_TRUE(error.message().contains(QString::fromLatin1(failure.path)))
        << error.message().toStdString();
}

// The text without hyphens is 36 characters long, just like a proper UUID, so a check on length
// alone would let it through. In the last case the outer class lacks its snippet too, yet the
// inner path is expected: members are decoded, with all they contain, before the outer snippet is
// looked at.
INSTANTIATE_TEST_SUITE_P(
    SymbolDecodeFailures, AppRecordsSymbolFailures,
    testing::Values(
        SymbolFailure{"NoSkipDiagnostics", "skipDiagnostics", QJsonValue(QJsonValue::Undefined),
                      DecodeError::Kind::KeyNotFound, "skipDiagnostics"},
        SymbolFailure{"NoId", "id", QJsonValue(QJsonValue::Undefined),
                      DecodeError::Kind::KeyNotFound, "id"},
        SymbolFailure{"LineAsText", "line", QJsonValue("12"), DecodeError::Kind::TypeMismatch,
                      "line"},
        SymbolFailure{"LineWithFraction", "line", QJsonValue(12.5), DecodeError::Kind::TypeMismatch,
                      "line"},
        SymbolFailure{"LineBeyond64Bits", "line", QJsonValue(1e300),
                      DecodeError::Kind::TypeMismatch, "line"},
        SymbolFailure{"LineNull", "line", QJsonValue(QJsonValue::Null),
                      DecodeError::Kind::ValueNotFound, "line"},
        SymbolFailure{"PathNumber", "path", QJsonValue(5), DecodeError::Kind::TypeMismatch, "path"},
        SymbolFailure{"IdNotUuid", "id", QJsonValue("xyz"), DecodeError::Kind::DataCorrupted, "id"},
        SymbolFailure{"IdWithoutHyphens", "id", QJsonValue("BA7816BF8F01CFEA414140DE5DAE22230000"),
                      DecodeError::Kind::DataCorrupted, "id"},
        SymbolFailure{"DeepMemberWithoutSnippet", "members",
                      QJsonValue(QJsonArray{QJsonObject{
                          {"id", kId},
                          {"kind", "class"},
                          {"name", "A"},
                          {"line", 1},
                          {"detail", ""},
                          {"members", QJsonArray{QJsonObject{{"id", kId},
                                                             {"kind", "method"},
                                                             {"name", "m"},
                                                             {"line", 2},
                                                             {"detail", ""},
                                                             {"members", QJsonArray()}}}}}}),
                      DecodeError::Kind::KeyNotFound, "members[0].members[0].snippet"}),
    NamedBy<&SymbolFailure::name>());

TEST(AppRecords, OptionalNullIsAbsentAndIntegersStayExact)
{
    QJsonObject object = minimalSymbol();
    object.insert("path", QJsonValue::Null);
    object.insert("Line", 99); // differs only in case: ignored
    const SymbolItem symbol = decodeRecord<SymbolItem>(object);
    EXPECT_FALSE(symbol.path.has_value());
    EXPECT_EQ(symbol.line, 3);

    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour through one would give
    // ...992. The score 12.0 is taken as the integer 12, as its fraction is zero, while 12.5 is
    // refused for a line.
    const QJsonObject big =
        QJsonDocument::fromJson(R"({"name":"n","kind":"k","path":"p","line":9007199254740993,
        "language":"ts","score":12.0})")
            .object();
    const SymbolSearchResult hit = decodeRecord<SymbolSearchResult>(big);
    EXPECT_EQ(hit.line, Q_INT64_C(9007199254740993));
    EXPECT_EQ(hit.score, 12);
    // The id is put together from path, kind, name and line, in that order.
    EXPECT_EQ(hit.id(), "p|k|n|9007199254740993");
}

TEST(AppRecords, DefaultNeverFillsDefaultValue)
{
    const ParameterInfo parameter = decodeRecord<ParameterInfo>(
        parse(R"({"name":"x","type":"int","default":"0","isVariadic":false,"isOptional":false})"));
    EXPECT_EQ(parameter.type, QString("int"));
    // The record's key is "defaultValue"; a key "default" is passed over like any other unknown
    // key.
    EXPECT_FALSE(parameter.defaultValue.has_value());
    // The object lacks "type" as well, but only "isOptional" is reported, so a parameter may come
    // without a type.
    EXPECT_EQ(decodeFailure<ParameterInfo>(parse(R"({"name":"x","isVariadic":false})")).path(),
              "isOptional");
}

TEST(AppRecords, FileAnalysisAndItsEntriesFailOnTheirRequiredKeys)
{
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        const char* path;
    };
    // A complete route, used twice: with its label removed for a failing case, and whole in the
    // record that must decode.
    const QJsonObject route =
        parse(R"({"id":"ba7816bf-8f01-cfea-4141-40de5dae2223","method":"GET","path":"/u",
        "line":1,"label":"GET /u","snippet":"","detail":"route"})");
    const Case cases[] = {
        {"route without label",
         [&](QJsonObject& o) {
             // Works on a copy, as the route is needed intact beside it. With the sound route
             // first, the faulty one has index 1, which shows that the path counts from zero and
             // names the right element.
             QJsonObject r = route;
             r.remove("label");
             o.insert("routes", QJsonArray{route, r});
         },
         "routes[1].label"},
        {"empty package summary", [](QJsonObject& o) { o.insert("packageSummary", QJsonObject()); },
         "packageSummary.name"},
        {"no callEdges", [](QJsonObject& o) { o.remove("callEdges"); }, "callEdges"},
        {"no analysisConfidenceLabel", [](QJsonObject& o) { o.remove("analysisConfidenceLabel"); },
         "analysisConfidenceLabel"},
        {"script that is not text",
         [](QJsonObject& o) {
             // Scripts map names to texts, so the number 1 is a fault, and the path ends in the
             // script's own key.
             o.insert(
                 "packageSummary",
                 parse(
                     R"({"name":"","version":"","main":"","dependencies":[],"scripts":{"a":1}})"));
         },
         "packageSummary.scripts.a"},
        {"two faults: the first in table order",
         [](QJsonObject& o) {
             // Although "summary" is damaged first, the failure names "language". What counts is
             // the order of the fields in the codec, neither the order of the changes nor the kind
             // of fault.
             o.remove("summary");
             o.insert("language", 3);
         },
         "language"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that the faults do not add up.
        QJsonObject object = minimalAnalysis();
        c.change(object);
        EXPECT_EQ(decodeFailure<FileAnalysis>(object).path(), QString::fromLatin1(c.path))
            << c.name;
    }

    QJsonObject withRoute = minimalAnalysis();
    withRoute.insert("routes", QJsonArray{route});
    // A null for an optional record leaves it absent. The text under "engineJSON" is passed over,
    // although the record has a field of that name.
    withRoute.insert("indexFacts", QJsonValue::Null);
    withRoute.insert("engineJSON", "ignored");
    const FileAnalysis analysis = decodeRecord<FileAnalysis>(withRoute);
    EXPECT_EQ(analysis.routes.size(), 1);
    EXPECT_FALSE(analysis.indexFacts.has_value());
    EXPECT_FALSE(analysis.engineJSON.has_value());
}

TEST(AppRecords, RoundTripsGiveEqualRecords)
{
    SymbolItem member;
    member.kind = "method";
    member.name = "run";
    // A negative line must survive coding unchanged; no range is imposed on it.
    member.line = -4;
    member.snippetKind = "line_excerpt";
    SymbolRelationItem relation;
    relation.kind = "function";
    relation.name = "helper";
    relation.path = "/p/b.js";
    member.calls = {relation};
    SymbolItem symbol;
    symbol.kind = "class";
    symbol.name = "A";
    symbol.members = {member};
    // Only the outer symbol gets a signature, so that the encoded member can show what an absent
    // one looks like.
    SignatureInfo signature;
    ParameterInfo parameter;
    parameter.name = "x";
    parameter.defaultValue = "0";
    signature.parameters = {parameter};
    signature.typeParameters = {"T"};
    symbol.signature = signature;

    const QJsonObject encoded = encodeRecord(symbol);
    // An absent optional leaves its key out altogether and is not written as null, at the top
    // level and inside members.
    EXPECT_FALSE(encoded.contains("path"));
    EXPECT_FALSE(encoded.value("members").toArray().at(0).toObject().contains("signature"));
    const SymbolItem decoded = decodeRecord<SymbolItem>(encoded);
    EXPECT_EQ(decoded, symbol);
    // Equal records must have equal hashes, or a lookup in a hash container would miss the decoded
    // one.
    EXPECT_EQ(qHash(decoded), qHash(symbol));

    FileAnalysis analysis = FileAnalysis::skeleton("/p/a.js", "a.js", "script");
    analysis.symbols = {symbol};
    analysis.callEdges = {
        CallEdge("/p/a.js", "/p/b.js", "load", "fetchData", "high", "import_binding", 12)};
    analysis.packageSummary.scripts = {{"b", "2"}, {"a", "1"}};
    IndexFact fact;
    fact.kind = "definition";
    fact.name = "f";
    fact.file = "/p/a.js";
    // The optional has to be given a value before the arrow on the next line may reach into it.
    analysis.indexFacts = IndexFacts{};
    analysis.indexFacts->definitions = {fact};
    const QJsonObject encodedAnalysis = encodeRecord(analysis);
    // keys() returns the names sorted, whatever order they were written in. "line" is there
    // although the test never set it, while the fact's absent optionals leave no key.
    EXPECT_EQ(encodedAnalysis.value("indexFacts")
                  .toObject()
                  .value("definitions")
                  .toArray()
                  .at(0)
                  .toObject()
                  .keys(),
              (QStringList{"file", "kind", "line", "name"}));
    EXPECT_EQ(decodeRecord<FileAnalysis>(encodedAnalysis), analysis);

    // engineJSON takes part in equality but is never coded.
    FileAnalysis withBytes = analysis;
    withBytes.engineJSON = QByteArray("{}");
    EXPECT_NE(withBytes, analysis);
    EXPECT_FALSE(encodeRecord(withBytes).contains("engineJSON"));
}

TEST(AppRecords, IdentityAndEquality)
{
    // Built as file:function->file:function:line. Confidence and origin are not part of it.
    EXPECT_EQ(CallEdge("/p/a.js", "/p/b.js", "load", "fetchData", "high", "x", 12).id,
              "/p/a.js:load->/p/b.js:fetchData:12");
    EXPECT_TRUE(CallEdge("a", "b", "f", "g", "low", "x", -3).id.endsWith(":-3"));
    // The two edges differ only in confidence: the same id, yet not equal. An id therefore cannot
    // stand in for a comparison of whole edges.
    const CallEdge high("a", "b", "f", "g", "high", "x", 0);
    const CallEdge low("a", "b", "f", "g", "low", "x", 0);
    EXPECT_EQ(high.id, low.id);
    EXPECT_NE(high, low);

    SymbolRelationItem a;
    // The copy takes over the random id as well, which is why the two are equal until one field
    // changes.
    SymbolRelationItem b = a;
    EXPECT_EQ(a, b);
    b.snippetKind = "line_excerpt";
    EXPECT_NE(a, b);
    SymbolRelationItem c; // another random id
    EXPECT_NE(a, c);

    PackageSummary first;
    // The same pairs are entered in opposite orders; neither equality nor the hash may depend on
    // that.
    first.scripts = {{"a", "1"}, {"b", "2"}};
    PackageSummary second;
    second.scripts = {{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));

    IndexFact absent;
    IndexFact empty;
    // An empty text is a value and differs from no value at all, so the two must not be merged
    // when facts are compared.
    empty.receiver = QString("");
    EXPECT_NE(absent, empty);

    // A skeleton starts with full confidence and the mode "ast", while its summary and confidence
    // label stay empty and its nested summaries equal default ones.
    const FileAnalysis skeleton = FileAnalysis::skeleton("/p", "p", "text");
    EXPECT_EQ(skeleton.analysisConfidence, 1.0);
    EXPECT_EQ(skeleton.analysisSourceMode, "ast");
    EXPECT_TRUE(skeleton.summary.isEmpty() && skeleton.analysisConfidenceLabel.isEmpty());
    EXPECT_EQ(skeleton.packageSummary, PackageSummary{});
    EXPECT_EQ(skeleton.cssSummary, CSSSummary{});
}
