// The values a reader looks up by name, in every language that has them:
// module and top-level constants, the constants of types, enum members and
// cases, and C typedef names. Each ranks after a function or type of the same
// name and is never the target of a call from another file. Among entries of
// one name, the declaring type comes before the files that only hold its
// methods.
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QVariantList>

#include <gtest/gtest.h>

namespace {

const QString kFixture = QStringLiteral("search/values");

QStringList indexArguments(const TempDir& cache)
{
    return {QStringLiteral("--root"), fixturePath(kFixture), QStringLiteral("--cache"),
            cache.filePath(QStringLiteral("index.json"))};
}

// The engine keeps everything it writes in the test's own folder.
EngineRun runInCache(const TempDir& cache, const QStringList& arguments)
{
    return runEngine(arguments, QByteArray(), QString(),
                     {QStringLiteral("XDG_CACHE_HOME=") + cache.path()});
}

QVariantList search(const TempDir& cache, const QString& query, const QString& kind)
{
    QStringList arguments = indexArguments(cache) << QStringLiteral("--search") << query;
    if (!kind.isEmpty())
        arguments << QStringLiteral("--kind") << kind;
    const EngineRun run = runInCache(cache, arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    return run.json().value(QStringLiteral("results")).toList();
}

// "name kind path" per hit that names `query` itself, in any letter case, at
// the top level or as a member (Owner.query), best first.
QStringList hitsNaming(const QVariantList& results, const QString& query)
{
    QStringList hits;
    for (const QVariant& value : results) {
        const QVariantMap hit = value.toMap();
        const QString name = hit.value(QStringLiteral("name")).toString();
        if (name.compare(query, Qt::CaseInsensitive) != 0
            && !name.endsWith(QLatin1Char('.') + query))
            continue;
        hits << QStringLiteral("%1 %2 %3")
                    .arg(name, hit.value(QStringLiteral("kind")).toString(),
                         hit.value(QStringLiteral("path")).toString());
    }
    return hits;
}

struct ValueCase {
    const char* label;
    const char* query;
    const char* kind; // --kind, or empty
    QStringList expected;
};

void PrintTo(const ValueCase& c, std::ostream* out)
{
    *out << c.label;
}

class SearchLanguageValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SearchLanguageValues, FindsTheValueInItsPlace)
{
    const ValueCase& c = GetParam();
    TempDir cache;
    EXPECT_EQ(hitsNaming(search(cache, QLatin1String(c.query), QLatin1String(c.kind)),
                         QLatin1String(c.query)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SearchLanguageValues,
    ::testing::Values(
        // Python: a module's upper-case names, annotated or chained, listed
        // once however often the module assigns them; the function of the same
        // name first. A lower-case module variable is no constant, nor is a
        // type variable.
        ValueCase{"pythonConstantAfterFunction",
                  "PK_ID",
                  "",
                  {QStringLiteral("pk_id function py/models.py"),
                   QStringLiteral("PK_ID constant py/models.py")}},
        ValueCase{"pythonAnnotatedConstant",
                  "MAX_RETRIES",
                  "",
                  {QStringLiteral("MAX_RETRIES constant py/models.py")}},
        ValueCase{"pythonChainedConstant",
                  "SECOND",
                  "",
                  {QStringLiteral("SECOND constant py/models.py")}},
        ValueCase{"pythonLowerCaseVariableStaysOut", "lower_name", "", {}},
        ValueCase{"pythonTypeVariableStaysOut", "T_CO", "", {}},
        // Python enums, by any enum base; their private names stay out.
        ValueCase{"pythonEnumMember",
                  "GREEN",
                  "enum member",
                  {QStringLiteral("Color.GREEN enum member py/models.py")}},
        ValueCase{"pythonIntEnumMember",
                  "URGENT",
                  "",
                  {QStringLiteral("Priority.URGENT enum member py/models.py")}},
        ValueCase{"pythonEnumPrivateNameStaysOut", "_ignore_", "", {}},
        // C#: a const field and enum members; a plain field stays out.
        ValueCase{"csharpConst",
                  "DefaultQueue",
                  "",
                  {QStringLiteral("Settings.DefaultQueue constant cs/Settings.cs")}},
        ValueCase{"csharpEnumMemberWithValue",
                  "High",
                  "",
                  {QStringLiteral("Level.High enum member cs/Settings.cs")}},
        ValueCase{"csharpFieldStaysOut", "queueName", "", {}},
        // TypeScript enum members, plain, valued, quoted and of a const enum;
        // the function of the same name first.
        ValueCase{"typescriptEnumMemberAfterFunction",
                  "Down",
                  "",
                  {QStringLiteral("Down function ts/enums.ts"),
                   QStringLiteral("Direction.Down enum member ts/enums.ts")}},
        ValueCase{"typescriptQuotedEnumMember",
                  "on-hold",
                  "",
                  {QStringLiteral("Direction.on-hold enum member ts/enums.ts")}},
        ValueCase{"typescriptConstEnumMember",
                  "Fast",
                  "",
                  {QStringLiteral("Mode.Fast enum member ts/enums.ts")}},
        // Swift: every case of a case line, static let constants and a
        // top-level let; a static var and an instance let stay out.
        ValueCase{"swiftSecondCaseOfALine",
                  "triangle",
                  "case",
                  {QStringLiteral("Shape.triangle case swift/Shapes.swift")}},
        ValueCase{"swiftStaticLet",
                  "defaultTimeout",
                  "",
                  {QStringLiteral("Config.defaultTimeout constant swift/Shapes.swift")}},
        ValueCase{"swiftTopLevelLet",
                  "globalLimit",
                  "",
                  {QStringLiteral("globalLimit property swift/Shapes.swift")}},
        ValueCase{"swiftStaticVarStaysOut", "retries", "", {}},
        ValueCase{"swiftInstanceLetStaysOut", "instanceValue", "", {}},
        // Java: static final fields and enum constants; a static field that
        // is not final stays out.
        ValueCase{"javaStaticFinal",
                  "DEFAULT_COLOR",
                  "constant",
                  {QStringLiteral("Colors.DEFAULT_COLOR constant java/Colors.java")}},
        ValueCase{"javaEnumConstant",
                  "RED",
                  "variant",
                  {QStringLiteral("Hue.RED variant java/Colors.java")}},
        ValueCase{"javaStaticNotFinalStaysOut", "mutableName", "", {}},
        // Kotlin: top-level and companion constants, enum entries.
        ValueCase{"kotlinTopLevelConst",
                  "TOP_LIMIT",
                  "",
                  {QStringLiteral("TOP_LIMIT constant kt/Consts.kt")}},
        ValueCase{"kotlinCompanionConst",
                  "KEY",
                  "",
                  {QStringLiteral("Holder.KEY constant kt/Consts.kt")}},
        ValueCase{"kotlinEnumEntry",
                  "SPADES",
                  "",
                  {QStringLiteral("Suit.SPADES enum member kt/Consts.kt")}},
        // C typedef names, every declarator: of a type declared elsewhere and
        // of a type the typedef declares with a body; a typedef that repeats
        // the type's own name adds nothing to the struct.
        ValueCase{"cTypedefOfDeclaredType",
                  "Panel",
                  "",
                  {QStringLiteral("Panel typedef c/panel.h")}},
        ValueCase{"cTypedefSecondDeclarator",
                  "PanelRef",
                  "",
                  {QStringLiteral("PanelRef typedef c/panel.h")}},
        ValueCase{"cTypedefWithBody", "Foo", "typedef", {QStringLiteral("Foo typedef c/panel.h")}},
        ValueCase{"cTypedefPointerDeclarator",
                  "FooRef",
                  "",
                  {QStringLiteral("FooRef typedef c/panel.h")}},
        ValueCase{"cTypedefOfSameNameIsTheStruct",
                  "Node",
                  "",
                  {QStringLiteral("Node struct c/panel.h")}},
        ValueCase{
            "cTypedefAfterTypeOfSameName",
            "Mode",
            "",
            {QStringLiteral("Mode enum ts/enums.ts"), QStringLiteral("Mode typedef c/panel.h")}},
        // Rust: top-level const and static items, the function of the same
        // name first; a static mut is a variable.
        ValueCase{"rustConstAfterFunction",
                  "MAX_SIZE",
                  "",
                  {QStringLiteral("max_size function rs/consts.rs"),
                   QStringLiteral("MAX_SIZE constant rs/consts.rs")}},
        ValueCase{"rustStatic", "GREETING", "", {QStringLiteral("GREETING constant rs/consts.rs")}},
        ValueCase{"rustStaticMut",
                  "COUNTER",
                  "",
                  {QStringLiteral("COUNTER variable rs/consts.rs")}},
        // Go: the struct that declares App before the file that only holds
        // its methods, although that file's path sorts first.
        ValueCase{
            "goDeclaringStructBeforeMethodFile",
            "App",
            "",
            {QStringLiteral("App struct go/app.go"), QStringLiteral("App scope go/a_handlers.go")}},
        ValueCase{"goConst", "MaxConns", "", {QStringLiteral("MaxConns constant go/app.go")}}),
    NamedBy<&ValueCase::label>());

// Calls in other files that name a value: the function of the same name is
// still reached, the value never.
TEST(SearchLanguageValues, ValueIsNeverACallTargetOfAnotherFile)
{
    static const QStringList valueKinds = {
        QStringLiteral("constant"), QStringLiteral("variable"),    QStringLiteral("property"),
        QStringLiteral("case"),     QStringLiteral("enum member"), QStringLiteral("variant"),
        QStringLiteral("typedef")};
    TempDir cache;
    const EngineRun run =
        runInCache(cache, indexArguments(cache) << QStringLiteral("--index-contents"));
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList calledValues;
    QStringList calledFunctions;
    int values = 0;
    for (const QVariant& file : run.json().value(QStringLiteral("files")).toList()) {
        for (const QVariant& entry : file.toMap().value(QStringLiteral("definitions")).toList()) {
            const QVariantMap definition = entry.toMap();
            const QString kind = definition.value(QStringLiteral("kind")).toString();
            const QString name = definition.value(QStringLiteral("name")).toString();
            const bool called = definition.value(QStringLiteral("callers")).toInt() > 0
                                || definition.value(QStringLiteral("callersByName")).toInt() > 0;
            if (valueKinds.contains(kind)) {
                ++values;
                if (called)
                    calledValues << name;
            } else if (called) {
                calledFunctions << name;
            }
        }
    }
    // MAX_RETRIES(), MaxConns() and Direction.Up() reach nothing; pk_id() and
    // Down() reach their functions.
    EXPECT_GT(values, 20);
    EXPECT_EQ(calledValues, QStringList());
    calledFunctions.sort();
    EXPECT_EQ(calledFunctions, (QStringList{QStringLiteral("Down"), QStringLiteral("pk_id")}));
}

} // namespace
