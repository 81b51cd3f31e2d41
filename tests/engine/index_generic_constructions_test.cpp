/*
 * Runs the engine on calling files of a copied fixture project and checks whether a given
 * function's calls lead into a given file. The suite makes the project copy and the cache
 * directory once; each case then asks for its calling file's answer, which is kept for later
 * cases, finds the function among the symbols and looks through its calls for the target path.
 * Cases for one file therefore share one engine run within a test process.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QHash>

#include <gtest/gtest.h>

#include <memory>

// A construction or call that writes type arguments makes a generic type, and
// one without them (in C#) a type without parameters: each links only to a
// type declared to take what it writes.

namespace {

// One question to the index: does this function have a call that resolves into that file? Paths
// use forward slashes and are joined to the copied project's root.
struct GenericCase {
    const char* label;
    const char* caller;   // file, relative to the project
    const char* function; // the calling function or method
    const char* target;   // the file it would call into
    // True needs at least one call into the target; false needs that none of the function's calls
    // leads there.
    bool linked;
};

// Shows the label in GoogleTest's messages in place of the raw bytes of the struct.
void PrintTo(const GenericCase& c, std::ostream* out)
{
    *out << c.label;
}

// The project, indexed once, and each calling file's answer asked once.
class GenericConstructions : public ::testing::TestWithParam<GenericCase> {
protected:
    // GoogleTest calls this once before the first case of the suite, so the copy is not repeated
    // for each of them.
    static void SetUpTestSuite()
    {
        s_project = std::make_unique<TempDir>();
        s_cache = std::make_unique<TempDir>();
        s_root = copyFixture(*s_project, QStringLiteral("index/generics"));
        s_answers = std::make_unique<QHash<QString, QVariantMap>>();
    }

    // Lets go of the directories when the suite ends, not during static destruction at program
    // exit.
    static void TearDownTestSuite()
    {
        s_answers.reset();
        s_cache.reset();
        s_project.reset();
    }

    // Answers from the hash when it can: the seven OrderService.cs cases need one run between
    // them. The reference points into the hash, where a later insertion may move entries, so the
    // test takes a copy.
    static const QVariantMap& answerFor(const QString& caller)
    {
        if (!s_answers->contains(caller)) {
            // Every run names the same cache file, so a run for another caller can start from the
            // index already stored.
            const EngineRun run =
                runEngine({QStringLiteral("--root"), s_root, QStringLiteral("--cache"),
                           s_cache->filePath(QStringLiteral("index.json")),
                           QStringLiteral("--path"), s_root + QLatin1Char('/') + caller});
            // ASSERT_EQ would not compile here, as it returns no value from a function that must
            // return one. The answer is stored even after a failure, so the same run is not
            // repeated.
            EXPECT_EQ(run.exitCode, 0) << run.err.constData();
            s_answers->insert(caller, run.json());
        }
        return (*s_answers)[caller];
    }

    // Static because GoogleTest builds a new fixture object for each case; ordinary members would
    // be lost between them.
    static std::unique_ptr<TempDir> s_project;
    static std::unique_ptr<TempDir> s_cache;
    static QString s_root;
    static std::unique_ptr<QHash<QString, QVariantMap>> s_answers;
};

std::unique_ptr<TempDir> GenericConstructions::s_project;
std::unique_ptr<TempDir> GenericConstructions::s_cache;
QString GenericConstructions::s_root;
std::unique_ptr<QHash<QString, QVariantMap>> GenericConstructions::s_answers;

// The symbol of that name at any depth of members; empty when none.
QVariantMap symbolNamed(const QVariantList& symbols, const QString& name)
{
    // A queue instead of recursion: symbols are taken from the front and their members join at the
    // back, so an outer symbol is found before a deeper one of the same name.
    QVariantList pending = symbols;
    while (!pending.isEmpty()) {
        const QVariantMap symbol = pending.takeFirst().toMap();
        if (symbol.value(QStringLiteral("name")).toString() == name)
            return symbol;
        pending.append(symbol.value(QStringLiteral("members")).toList());
    }
    return {};
}

TEST_P(GenericConstructions, LinkOnlyToTypesThatTakeWhatTheCallWrites)
{
    const GenericCase& c = GetParam();
    const QVariantMap answer = answerFor(QString::fromLatin1(c.caller));
    const QVariantMap caller = symbolNamed(answer.value(QStringLiteral("symbols")).toList(),
                                           QString::fromLatin1(c.function));
    // Needed for the cases that expect no link: a function that was not found has no calls, and
    // they would pass without having checked anything.
    ASSERT_FALSE(caller.isEmpty()) << c.function;
    const QString target = s_root + QLatin1Char('/') + QString::fromLatin1(c.target);
    bool linked = false;
    // One matching call is enough, and later calls cannot undo it. ShowPageAfterNames relies on
    // this, as its generic construction comes before the plain one.
    for (const QVariant& call : caller.value(QStringLiteral("calls")).toList())
        linked = linked || call.toMap().value(QStringLiteral("path")).toString() == target;
    EXPECT_EQ(linked, c.linked);
}

// Most targets appear with both outcomes, so neither linking by name alone nor dropping all
// generic calls would pass. Pair.java is linked from the diamond and from one argument for each
// parameter, but not from makeHalfPair, which writes too few.
const GenericCase kGenericCases[] = {
    // A Blazor page class List beside the framework's generic collections.
    {"C# generic list is not the page List", "shop/Services/OrderService.cs", "LoadNames",
     "shop/Pages/List.razor.cs", false},
    {"C# qualified generic dictionary is not the page Dictionary", "shop/Services/OrderService.cs",
     "LoadCounts", "shop/Pages/Dictionary.razor.cs", false},
    {"C# plain construction makes the page List", "shop/Services/OrderService.cs", "ShowPage",
     "shop/Pages/List.razor.cs", true},
    {"C# plain construction after a generic one in the same method",
     "shop/Services/OrderService.cs", "ShowPageAfterNames", "shop/Pages/List.razor.cs", true},
    {"C# static call on the page List", "shop/Services/OrderService.cs", "RefreshPage",
     "shop/Pages/List.razor.cs", true},
    {"C# generic repository with its argument", "shop/Services/OrderService.cs", "OpenRepository",
     "shop/Data/Repository.cs", true},
    {"C# generic repository named without its argument", "shop/Services/OrderService.cs",
     "OpenRawRepository", "shop/Data/Repository.cs", false},
    {"Java diamond is not a plain class", "java/app/store/Shelf.java", "fillBoxes",
     "java/app/Box.java", false},
    {"Java type argument is not a plain class", "java/app/store/Shelf.java", "fillTypedBoxes",
     "java/app/Box.java", false},
    {"Java plain construction of a plain class", "java/app/store/Shelf.java", "fillPlainBoxes",
     "java/app/Box.java", true},
    {"Java diamond of a generic class", "java/app/store/Shelf.java", "makePair",
     "java/app/Pair.java", true},
    {"Java arguments one for each parameter", "java/app/store/Shelf.java", "makeTypedPair",
     "java/app/Pair.java", true},
    {"Java fewer arguments than parameters", "java/app/store/Shelf.java", "makeHalfPair",
     "java/app/Pair.java", false},
    {"TypeScript type argument is not a plain imported class", "web/app.ts", "makeStore",
     "web/store.ts", false},
    {"TypeScript plain construction of a plain imported class", "web/app.ts", "makePlainStore",
     "web/store.ts", true},
    {"TypeScript type arguments of a generic imported class", "web/app.ts", "makeCache",
     "web/cache.ts", true},
    {"TypeScript inferred arguments of a generic imported class", "web/app.ts", "makeInferredCache",
     "web/cache.ts", true},
    {"C++ plain construction of an included class", "native/main.cpp", "useBuffer",
     "native/buffer.h", true},
    {"C++ template arguments are not a plain included class", "native/main.cpp", "useTypedBuffer",
     "native/buffer.h", false},
    {"C++ template arguments of an included class template", "native/main.cpp", "useGrid",
     "native/grid.h", true},
};

INSTANTIATE_TEST_SUITE_P(Calls, GenericConstructions, ::testing::ValuesIn(kGenericCases),
                         NamedBy<&GenericCase::label>());

} // namespace
