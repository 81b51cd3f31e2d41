// Completing the engine's answer into a FileAnalysis: stable ids, defaults,
// confidence numbers, signatures, the shape check, and answers of the built engine.

#include "AppTestSupport.h"

#include "bridge/EnginePayloadAdapter.h"
#include "bridge/NativeAnalyzer.h"

#include <gtest/gtest.h>

using namespace corvalt::app;

namespace {

// The literal is read up to its terminating zero. Whatever decode throws passes straight through,
// which the failure test further down depends on.
FileAnalysis decodeText(const char* json)
{
    return EnginePayloadAdapter::decode(QByteArray(json));
}

// Builds an expected id from its descriptor, so a test states which parts go into an id and in
// which order, joined by bars. QUuid yields a null id for text it cannot parse.
QUuid idOf(const QString& descriptor)
{
    return QUuid(EnginePayloadAdapter::identity(descriptor));
}

} // namespace

TEST(PayloadAdapter, StableIdsAndSymbolDefaults)
{
    // Fixed text, not a second call: the checks through idOf use identity on their own side too,
    // so a changed algorithm would slip past them and alter the stable ids.
    EXPECT_EQ(EnginePayloadAdapter::identity("abc"), "BA7816BF-8F01-CFEA-4141-40DE5DAE2223");

    // Three cases in one answer: a symbol without optional fields, one with its own sourcePath
    // plus a member and a call, and an empty object.
    const FileAnalysis analysis =
        decodeText(R"({"path":"/p/a.js","fileName":"a.js","language":"script",
        "summary":"s","analysisSourceMode":"ast","symbols":[
          {"kind":"function","name":"main","line":3},
          {"kind":"class","name":"B","line":5,"sourcePath":"/q/b.ts","members":[{"name":"m"}],
           "calls":[{"name":"helper","line":7,"path":"/p/c.js"}]},
          {}]})");
    ASSERT_EQ(analysis.symbols.size(), 3);
    const SymbolItem& main = analysis.symbols.at(0);
    EXPECT_EQ(main.id, QUuid("4384B786-91ED-C4DE-8731-DCD34B2D2F64"));
    // The descriptor of a symbol is path, kind, name and line. With the literal above, this fixes
    // both the descriptor and the resulting id.
    EXPECT_EQ(main.id, idOf("/p/a.js|function|main|3"));
    // Fields the engine leaves out take defaults instead of making the decode fail.
    EXPECT_TRUE(main.detail.isEmpty() && main.snippet.isEmpty() && !main.skipDiagnostics);
    EXPECT_EQ(main.path, QString("/p/a.js"));
    EXPECT_EQ(main.language, QString("script"));
    // A function without parameters and returns still gets a signature, an empty one, so having a
    // signature does not mean having parameters.
    ASSERT_TRUE(main.signature.has_value());
    EXPECT_TRUE(main.signature->parameters.isEmpty());
    EXPECT_FALSE(main.signature->returnType.has_value());

    const SymbolItem& owner = analysis.symbols.at(1);
    ASSERT_EQ(owner.members.size(), 1);
    EXPECT_EQ(owner.members.at(0).id, idOf("/q/b.ts||m|0"));
    EXPECT_EQ(owner.members.at(0).path, QString("/q/b.ts"));
    ASSERT_EQ(owner.calls.size(), 1);
    // A relation's id starts with the owner's path and the name of the list, then the target's own
    // path, name and line. The list name keeps the same target in two lists apart.
    EXPECT_EQ(owner.calls.at(0).id, idOf("/q/b.ts|calls|/p/c.js|helper|7"));
    // An empty object is kept as a symbol, with the file's path and blanks for the rest.
    EXPECT_EQ(analysis.symbols.at(2).id, idOf("/p/a.js|||0"));
}

TEST(PayloadAdapter, ConfidenceSignaturesAndEntries)
{
    struct Case {
        const char* confidence; // nullptr: absent
        double number;
        const char* label;
    };
    // The match is case-sensitive: "High" is unknown, so it scores 0.0 but keeps its label as
    // written. An absent value counts as "low" with 0.3, which is more than an unknown one gets.
    for (const Case& c : {Case{"high", 1.0, "high"}, Case{"medium", 0.7, "medium"},
                          Case{"High", 0.0, "High"}, Case{nullptr, 0.3, "low"}}) {
        // The fragment brings its own leading comma, so the absent case still leaves valid JSON.
        const QByteArray confidence =
            c.confidence != nullptr ? QByteArray(",\"analysisConfidence\":\"") + c.confidence + "\""
                                    : QByteArray();
        const FileAnalysis analysis = EnginePayloadAdapter::decode(
            R"({"path":"/p/a.js","fileName":"a.js","language":"script","summary":"","analysisSourceMode":"ast","symbols":[])"
            + confidence + "}");
        EXPECT_EQ(analysis.analysisConfidence, c.number) << c.label;
        EXPECT_EQ(analysis.analysisConfidenceLabel, QString(c.label));
    }

    const FileAnalysis analysis =
        decodeText(R"({"path":"/p/a.js","fileName":"a.js","language":"script",
        "summary":"","analysisSourceMode":"ast","callEdges":[{"junk":1}],
        "symbols":[{"kind":"function","name":"f","line":1,
          "parameters":[{"name":"x","type":"int","default":"0"},{"name":"y","defaultValue":"lost"}],
          "returns":[{"text":"int"},{"text":"null"}]}],
        "quickLinks":[{"label":"a","target":"a.html","targetPath":"docs/a.html"},{"label":"b","target":"b.html","targetPath":""}],
        "dependencies":[{"target":"x"},{"path":"lib/x.js"}],
        "packageSummary":{"dependencies":["react",{"name":"vue","version":"1"},5]},
        "cssSummary":{"missingClasses":[{"name":"btn"}]},
        "analysisNotices":[{"message":"cut"},{"severity":"error","message":"b"}]})");
    const SignatureInfo signature = *analysis.symbols.at(0).signature;
    // Several returns are joined into one type text, in the order of the answer.
    EXPECT_EQ(signature.returnType, QString("int | null"));
    ASSERT_EQ(signature.parameters.size(), 2);
    EXPECT_EQ(signature.parameters.at(0).defaultValue, QString("0"));
    EXPECT_EQ(signature.parameters.at(0).type, QString("int"));
    // The key read for a default is "default"; a value under "defaultValue" is ignored.
    EXPECT_FALSE(signature.parameters.at(1).defaultValue.has_value());
    // A non-empty targetPath wins over target. The second link's is empty, so its target stays.
    EXPECT_EQ(analysis.quickLinks.at(0).target, "docs/a.html");
    EXPECT_EQ(analysis.quickLinks.at(1).target, "b.html");
    EXPECT_EQ(analysis.dependencies.at(0).target, "x");
    // An entry with only a target gets no path, but one with only a path uses it as target too.
    EXPECT_FALSE(analysis.dependencies.at(0).path.has_value());
    EXPECT_EQ(analysis.dependencies.at(1).target, "lib/x.js");
    // Plain strings and the names of objects are both taken; the number 5 is dropped without
    // failing the rest.
    EXPECT_EQ(analysis.packageSummary.dependencies, (QVector<QString>{"react", "vue"}));
    ASSERT_EQ(analysis.cssSummary.missingClasses.size(), 1);
    EXPECT_FALSE(analysis.cssSummary.missingClasses.at(0).matched);
    EXPECT_EQ(analysis.cssSummary.missingClasses.at(0).id, idOf("/p/a.js|missingClasses|btn"));
    // An edge lacking the expected fields is left out rather than refused.
    EXPECT_TRUE(analysis.callEdges.isEmpty());
    ASSERT_EQ(analysis.analysisNotices.size(), 2);
    EXPECT_EQ(analysis.analysisNotices.at(0).severity, "warning");
    // Notices are numbered from 0 by their place in the list, so the second one ends in 1.
    // Reordering notices therefore changes their ids.
    EXPECT_EQ(analysis.analysisNotices.at(1).id, idOf("/p/a.js|notice|1"));
}

TEST(PayloadAdapter, TheCallerTotalIsKeptWhenItIsACount)
{
    struct Case {
        const char* total; // the JSON value, or null for none
        // Empty means that no usable total was given, which differs from a total of 0.
        std::optional<qint64> decoded;
    };
    const Case cases[] = {
        {"5000", 5000},          {nullptr, std::nullopt},
        {"null", std::nullopt},  {"\"many\"", std::nullopt},
        {"-3", std::nullopt},    {"2.5", std::nullopt},
        {"[400]", std::nullopt},
    };
    for (const Case& c : cases) {
        // Starts with a comma for the same reason as a middle field: without a total the object
        // must still close properly.
        const QByteArray total =
            c.total != nullptr ? QByteArray(R"(,"calledByTotal":)") + c.total : QByteArray();
        // The same total goes into the symbol and into its member, so both levels are held to one
        // rule.
        const QByteArray answer =
            R"({"path":"/p/a.js","fileName":"a.js","language":"script","summary":"s",)"
            R"("analysisSourceMode":"ast","symbols":[{"kind":"function","name":"hub","line":1,)"
            R"("calledBy":[{"name":"c","line":2,"path":"/p/b.js"}])"
            + total + R"(,"members":[{"kind":"method","name":"m","line":3)" + total + "}]}]}";
        const char* label = c.total != nullptr ? c.total : "absent";
        FileAnalysis analysis;
        // A total of the wrong type may cost only the total, not the whole answer.
        ASSERT_NO_THROW(analysis = EnginePayloadAdapter::decode(answer)) << label;
        ASSERT_EQ(analysis.symbols.size(), 1) << label;
        EXPECT_EQ(analysis.symbols.at(0).calledByTotal, c.decoded) << label;
        // value(0) returns a default item when there are no members, so it is the 5000 case that
        // proves the member was decoded.
        EXPECT_EQ(analysis.symbols.at(0).members.value(0).calledByTotal, c.decoded) << label;
    }
}

TEST(PayloadAdapter, FailuresAndTheAnswerBytes)
{
    // True only for the invalid-response error itself. Another exception, or a decode that
    // succeeds, gives false and fails the expectation.
    const auto invalid = [](const char* json) {
        try {
            decodeText(json);
        } catch (const NativeBridgeError& error) {
            return error == NativeBridgeError::invalidResponse();
        } catch (...) {
        }
        return false;
    };
    // The shape check wants an object with a text path and a symbols array; each of these four
    // breaks one part of that.
    EXPECT_TRUE(invalid("[]"));
    EXPECT_TRUE(invalid(R"({"path":"/p/a.js"})"));
    EXPECT_TRUE(invalid(R"({"path":"/p/a.js","symbols":{}})"));
    EXPECT_TRUE(invalid(R"({"path":5,"symbols":[]})"));
    EXPECT_THROW(decodeText("not json"), AppError);

    try {
        decodeText(R"({"path":"/p/a.js","fileName":"a.js","language":"script","summary":"",
            "analysisSourceMode":"ast","symbols":[],"routes":[{"method":"GET","label":"x"}]})");
        ADD_FAILURE() << "a route without path decoded";
    } catch (const DecodeError& error) {
        // Past the shape check, a missing required field is reported with its place in the answer,
        // list index included.
        EXPECT_EQ(error.path(), "routes[0].path");
    }

    // The uneven spaces and the trailing blanks are deliberate: writing the parsed JSON out again
    // would lose them, and the comparison at the end would notice.
    const QByteArray bytes =
        R"({ "path" : "/p/a.js", "fileName":"a.js","language":"script","summary":"",
        "analysisSourceMode":"ast","symbols":[1, {"name":"x"}]}  )";
    const FileAnalysis analysis = EnginePayloadAdapter::decode(bytes);
    // The valid second element is lost as well, since the list is dropped as a whole.
    EXPECT_TRUE(analysis.symbols.isEmpty()); // one element is no map
    ASSERT_TRUE(analysis.engineJSON.has_value());
    EXPECT_EQ(*analysis.engineJSON, bytes);
}

TEST(PayloadAdapter, AnswersOfTheBuiltEngineDecode)
{
    TempDir dir;
    const QString script = dir.write("main.js", "function main(a, b = 2) { return helper(a); }\n"
                                                "function helper(x) { return x; }\n");
    // The path is a macro set by the build, so this test runs the real engine as a process.
    const NativeAnalyzer analyzer(QString::fromUtf8(CORVALT_ENGINE_PATH));
    const FileAnalysis analysis = analyzer.analyzeFile(script);
    EXPECT_EQ(analysis.path, script);
    EXPECT_EQ(analysis.language, "script");
    ASSERT_EQ(analysis.symbols.size(), 2);
    EXPECT_EQ(analysis.symbols.at(0).name, "main");
    ASSERT_EQ(analysis.symbols.at(0).calls.size(), 1);
    EXPECT_EQ(analysis.symbols.at(0).calls.at(0).name, "helper");
    // The default arrives as source text, "2", not as a number.
    EXPECT_EQ(analysis.symbols.at(0).signature->parameters.at(1).defaultValue, QString("2"));
    EXPECT_EQ(analysis.analysisConfidenceLabel, "high");

    // A file that cannot be read yields an analysis with a summary and low confidence instead of
    // an exception.
    const FileAnalysis unreadable = analyzer.analyzeFile(dir.filePath("missing.js"));
    EXPECT_TRUE(unreadable.symbols.isEmpty());
    EXPECT_FALSE(unreadable.summary.isEmpty());
    EXPECT_EQ(unreadable.analysisConfidence, 0.3);
}
