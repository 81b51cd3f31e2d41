#include "support/EngineRunner.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

// Calls made through a receiver: a field, a local, a call's result or a
// fresh object is not the caller's own object, so its method is not linked
// by name to the caller's own members or to free functions; through this,
// self or the class name it still is. Tests are never call targets. Each
// project is indexed, then one file is asked for with its project relations.

namespace {

// "kind name: calls a, b@file" per symbol at any depth, cross-file targets
// marked with their file's name.
QStringList describeCalls(const QVariantList& symbols)
{
    QStringList out;
    for (const QVariant& value : symbols) {
        const QVariantMap symbol = value.toMap();
        QStringList calls;
        for (const QVariant& entry : symbol.value(QStringLiteral("calls")).toList()) {
            const QVariantMap call = entry.toMap();
            const QString path = call.value(QStringLiteral("path")).toString();
            calls << call.value(QStringLiteral("name")).toString()
                         + (path.isEmpty() ? QString()
                                           : QLatin1Char('@') + QFileInfo(path).fileName());
        }
        calls.sort();
        out << QStringLiteral("%1 %2: %3")
                   .arg(symbol.value(QStringLiteral("kind")).toString(),
                        symbol.value(QStringLiteral("name")).toString(),
                        calls.join(QStringLiteral(", ")));
        out << describeCalls(symbol.value(QStringLiteral("members")).toList());
    }
    return out;
}

// The file's symbols as the engine shows them once the project is indexed.
QVariantList projectSymbols(const QString& project, const QString& file)
{
    TempDir cache;
    const QString root = QDir(fixturePath(QStringLiteral("receivers/") + project)).absolutePath();
    const QStringList base{QStringLiteral("--root"), root, QStringLiteral("--cache"),
                           cache.filePath(QStringLiteral("index.json"))};
    EXPECT_EQ(runEngine(base + QStringList{QStringLiteral("--build-index")}).exitCode, 0);
    const EngineRun run = runEngine(
        base + QStringList{QStringLiteral("--path"), root + QLatin1Char('/') + file});
    EXPECT_EQ(run.exitCode, 0);
    return run.json().value(QStringLiteral("symbols")).toList();
}

TEST(CallReceivers, RustChainAfterAByteLiteralReachesNoFreeFunctionNorTest)
{
    // The chain's calls after b'\x00' go through the builder: neither the
    // file's own free search_reader nor the printer crate's search_reader or
    // build; `.line_number(true)` reaches the builder's method in the other
    // file, never the #[test] fn line_number of this one.
    EXPECT_EQ(describeCalls(projectSymbols(QStringLiteral("rust"),
                                           QStringLiteral("crates/searcher/src/lib.rs"))),
              (QStringList{
                  "module searcher: ",
                  "function run_search: new@searcher.rs",
                  "function count_lines: line_number@searcher.rs, new@searcher.rs",
                  "function summary: search_reader",
                  "function search_reader: ",
                  "module tests: ",
                  "method line_number: line_number@searcher.rs, new@searcher.rs, summary",
              }));
}

TEST(CallReceivers, QtFieldCallsDoNotReachTheClassesOwnMethods)
{
    // m_imageCache.clear() and m_vectorButtons.size() are the lists' methods;
    // clear(), size() and this->append() are the class's own.
    EXPECT_EQ(describeCalls(
                  projectSymbols(QStringLiteral("qt"), QStringLiteral("src/capturetoolobjects.cpp"))),
              (QStringList{
                  "scope CaptureToolObjects: ",
                  "method clear: ",
                  "method size: ",
                  "method reset: append, clear, size",
                  "method append: ",
                  "method flush: ",
              }));
}

TEST(CallReceivers, CSharpServiceFieldAndFreshObjectCallsKeepToTheirReceiver)
{
    // _typeService.List() is the service's, not OrderService.List; the
    // AddressBuilder's WithDefaultValues is not OrderBuilder's; a fresh
    // OrderBuilder's Build is OrderBuilder's; the [Fact] test is no target.
    EXPECT_EQ(describeCalls(projectSymbols(QStringLiteral("shop"),
                                           QStringLiteral("Orders/OrderService.cs"))),
              (QStringList{
                  "class OrderService: ",
                  "property _typeService: ",
                  "constructor OrderService: ",
                  "method List: Types",
                  "method Types: ",
                  "method Refresh: List",
                  "method Make: Refresh",
                  "class OrderBuilder: ",
                  "method WithDefaultValues: ",
                  "method WithAddress: ",
                  "method Build: WithDefaultValues",
                  "method CreatesAnOrder: Build, OrderBuilder",
              }));
}

} // namespace
