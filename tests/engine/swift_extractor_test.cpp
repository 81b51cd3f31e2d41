/*
 * Checks what the Swift extractor reports for imports, declarations, nested members and calls. Two
 * tests run the engine on a file and read its JSON, while the declaration table and the deep
 * nesting test hand source text straight to SymbolParser. The recursive outline helper flattens a
 * symbol tree into one string for comparison, and findSymbol walks the same kind of tree to pick
 * one declaration. The last two tests cover the limits on nesting and on input too large for the
 * parse budget.
 */
#include "analysis/AstFirstDriver.h"
#include "analysis/SymbolParser.h"
#include "support/EngineRunner.h"

#include <QSet>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

QVariantMap dump(const QString& path)
{
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines().size(), 1);
    return run.json();
}

// "kind:name[members]" for a symbol list, members nested in brackets.
QString outline(const QVariantList& symbols)
{
    QStringList parts;
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        QString part =
            symbol.value("kind").toString() + QLatin1Char(':') + symbol.value("name").toString();
        const QVariantList members = symbol.value("members").toList();
        if (!members.isEmpty())
            part += QLatin1Char('[') + outline(members) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// The first symbol of `kind` and `name` at any depth, in tree order.
QVariantMap findSymbol(const QVariantList& symbols, const QString& kind, const QString& name,
                       int line)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        if (symbol.value("kind").toString() == kind && symbol.value("name").toString() == name
            && symbol.value("line").toInt() == line)
            return symbol;
        const QVariantMap inner = findSymbol(symbol.value("members").toList(), kind, name, line);
        // An empty map stands for not found; a symbol that matched has at least its kind and name,
        // so the two cannot be confused.
        if (!inner.isEmpty())
            return inner;
    }
    return QVariantMap();
}

// "name@line" of each relation entry.
QSet<QString> relationTargets(const QVariantMap& symbol, const char* key)
{
    // A set ignores order, and two entries with the same name and line collapse into one.
    QSet<QString> targets;
    for (const QVariant& entry : symbol.value(QLatin1String(key)).toList()) {
        const QVariantMap relation = entry.toMap();
        targets << relation.value("name").toString() + QLatin1Char('@')
                       + QString::number(relation.value("line").toInt());
    }
    return targets;
}

TEST(SwiftExtractor, ShapeGivesNestedMembersImportsAndCalls)
{
    const QVariantMap result = dump(fixturePath(QStringLiteral("swift/Shape.swift")));
    const QVariantList symbols = result.value("symbols").toList();
    EXPECT_EQ(
        outline(symbols),
        QStringLiteral("protocol:Drawable[associatedtype:Canvas property:size function:draw] "
                       "struct:Point[property:x initializer:init function:draw function:reset "
                       "enum:Side[case:left function:flip]] "
                       "extension:Point[function:moved] function:log"));
    // Counts the top level alone: protocol, struct, extension and function make 4, whatever
    // members they hold.
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("4 top-level symbols"));
    EXPECT_EQ(result.value("analysisSourceMode").toString(), QStringLiteral("ast"));
    EXPECT_FALSE(result.value("analysisHasAstErrors").toBool());

    const QVariantMap moved = findSymbol(symbols, "function", "moved", 17);
    const QVariantList parameters = moved.value("parameters").toList();
    ASSERT_EQ(parameters.size(), 1);
    EXPECT_EQ(parameters.first().toMap().value("name").toString(), QStringLiteral("by delta"));
    EXPECT_EQ(parameters.first().toMap().value("type").toString(), QStringLiteral("Int"));

    QStringList dependencies;
    for (const QVariant& entry : result.value("dependencies").toList()) {
        const QVariantMap dependency = entry.toMap();
        dependencies << dependency.value("target").toString() + QLatin1Char('/')
                            + dependency.value("type").toString() + QLatin1Char('@')
                            + QString::number(dependency.value("line").toInt());
    }
    EXPECT_EQ(dependencies, (QStringList{"Foundation/import@1", "Core/testable import@2"}));

    // The implementation calls log; neither draw calls the other through its header.
    EXPECT_EQ(relationTargets(findSymbol(symbols, "function", "draw", 11), "calls"),
              QSet<QString>{"log@18"});
    EXPECT_EQ(relationTargets(findSymbol(symbols, "function", "log", 18), "calledBy"),
              QSet<QString>{"draw@11"});
    EXPECT_TRUE(findSymbol(symbols, "function", "draw", 6).value("calledBy").toList().isEmpty());
    EXPECT_EQ(relationTargets(findSymbol(symbols, "initializer", "init", 10), "calls"),
              QSet<QString>{"reset@12"});
}

// One row of the declaration table. The name becomes part of the test's name, so it must be unique
// and use just letters, digits and underscores, as gtest demands; outline has the form that
// outline() builds.
struct DeclarationCase {
    const char* name;
    const char* source;
    const char* outline;
};

// gtest finds this overload by argument lookup, so it must stay in the namespace of its type;
// without it a failing row would be printed as raw bytes.
void PrintTo(const DeclarationCase& c, std::ostream* out)
{
    *out << c.name;
}

// Type arguments and spaces are dropped from an extended type's name but the qualifier stays, so
// Outer . Inner<T> reads Outer.Inner. A tuple pattern gives one symbol, named after its first
// element. An enum line with several cases gives a member for each: case up, down gives two.
// Repeated declarations are kept, not merged.
const DeclarationCase kDeclarationCases[] = {
    {"genericExtensionTakesTheBaseName", "extension Array<Int> { func first2() {} }\n",
     "extension:Array[function:first2]"},
    {"qualifiedExtensionKeepsTheWholeName", "extension Outer.Inner {}\n", "extension:Outer.Inner"},
    {"nestedTypeExtensionWithMembers",
     "extension NSColor.Name {\n  static let accent = NSColor.Name(\"accent\")\n  func f() {}\n}\n",
     "extension:NSColor.Name[constant:accent function:f]"},
    {"spacedQualifiedExtension", "extension Outer . Inner<T> {}\n", "extension:Outer.Inner"},
    {"tuplePatternTakesTheFirstName", "let (a, b) = (1, 2)\n", "property:a"},
    {"initialiserAndDeinitialiser", "class Res { init() {}\n deinit {} }\n",
     "class:Res[initializer:init deinitializer:deinit]"},
    {"enumCasesAreMembers", "enum Dir { case up, down\n func flip() {} }\n",
     "enum:Dir[case:up case:down function:flip]"},
    {"actorAndTypealias", "actor Bank { var total = 0 }\ntypealias Id = Int\n",
     "actor:Bank[property:total] typealias:Id"},
    {"protocolRequirements",
     "protocol P { associatedtype T\n var size: Int { get set }\n func run()\n init(x: Int) }\n",
     "protocol:P[associatedtype:T property:size function:run initializer:init]"},
    {"operatorFunctionsAreNamedByTheirOperator",
     "func +(a: V, b: V) -> V { a }\nstruct V { static func == (l: V, r: V) -> Bool { true } }\n",
     "function:+ struct:V[function:==]"},
    {"repeatedNamesAreAllListed", "func a() {}\nfunc a() {}\n", "function:a function:a"},
    {"statementsImportsAndCommentsGiveNothing", "import UIKit\n// note\nprint(1)\n", ""},
};

class SwiftDeclarationTest : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(SwiftDeclarationTest, KindsNamesAndMembers)
{
    // The source is handed over as text, so no engine process starts and the path needs no file
    // behind it.
    SymbolParser parser;
    const QVariantMap result = parser.parseSwiftTreeSitter(QStringLiteral("/nowhere/Case.swift"),
                                                           QString::fromUtf8(GetParam().source));
    EXPECT_EQ(outline(result.value("symbols").toList()), QString::fromUtf8(GetParam().outline));
    // The count follows the top-level list, also when that is empty: the row with an import, a
    // comment and a print call expects 0 top-level symbols.
    EXPECT_EQ(result.value("summary").toString(),
              QStringLiteral("%1 top-level symbols").arg(result.value("symbols").toList().size()));
}

INSTANTIATE_TEST_SUITE_P(Declarations, SwiftDeclarationTest, ::testing::ValuesIn(kDeclarationCases),
                         [](const ::testing::TestParamInfo<DeclarationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SwiftExtractor, DeeplyNestedTypesStopListingMembersAtACap)
{
    // Opens 500 structs, each inside the one before, and then closes them all, so the source is
    // well formed and its depth is what is being tested.
    const int depth = 500;
    QString source;
    for (int i = 0; i < depth; ++i)
        source += QStringLiteral("struct S%1 {\n").arg(i);
    source += QString(QStringLiteral("}\n")).repeated(depth);
    SymbolParser parser;
    const QVariantMap result =
        parser.parseSwiftTreeSitter(QStringLiteral("/nowhere/Deep.swift"), source);
    QVariantList level = result.value("symbols").toList();
    int levels = 0;
    while (!level.isEmpty()) {
        ++levels;
        level = level.first().toMap().value("members").toList();
    }
    // The bounds are loose, so the cap may move between them: 11 to 499 levels pass.
    EXPECT_GT(levels, 10);
    EXPECT_LT(levels, depth);
}

TEST(SwiftExtractor, TreeOutOfBudgetKeepsItsWarningWithoutSymbols)
{
    TempDir dir;
    const QByteArray line = "a(b)+c;\n";
    // The line is 8 bytes long, so 1900000 / 8 gives 237500 copies, about 1.9 MB of call
    // expressions after one real function.
    const QVariantMap result = dump(dir.write(
        QStringLiteral("Calls.swift"), "func f() {}\n" + line.repeated(1900000 / line.size())));
    // f is a valid declaration, yet nothing may be listed: a tree over budget gives no outline at
    // all, just the notice and the partial flag.
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("No Swift symbols extracted"));
    EXPECT_TRUE(result.value("symbols").toList().isEmpty());
    QStringList messages;
    for (const QVariant& notice : result.value("analysisNotices").toList())
        messages << notice.toMap().value("message").toString();
    EXPECT_EQ(messages, QStringList{outOfBudgetNotice()});
    EXPECT_TRUE(result.value("analysisPartial").toBool());
}

} // namespace
