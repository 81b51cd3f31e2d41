// Workspace records and the path and code-pane helpers.

#include "AppTestSupport.h"

#include "model/WorkspaceRecords.h"
#include "services/WorkspaceSupport.h"

#include <gtest/gtest.h>

using namespace corvalt::app;
namespace support = corvalt::app::WorkspaceSupport;

// Strictness is shown by taking one key out of an otherwise valid object. The missing key makes
// decoding throw DecodeError instead of filling in a default.
TEST(WorkspaceRecords, ConstantsAndStrictJsonForms)
{
    EXPECT_EQ(ProjectSummary::empty(), ProjectSummary{});
    const SnippetPayload& empty = SnippetPayload::empty();
    EXPECT_TRUE(empty.snippet.isEmpty());
    EXPECT_EQ(empty.displaySnippet, "Select a symbol to inspect its source snippet.");
    EXPECT_EQ(empty.kind, "file");
    EXPECT_EQ(empty.snippetKind, "file_preview");
    // The empty payload carries the prompt in displaySnippet alone while snippet stays empty.
    // Copying the prompt into snippet must therefore give an unequal record, or the two could not
    // be told apart.
    SnippetPayload prompt = empty;
    prompt.snippet = prompt.displaySnippet;
    EXPECT_NE(prompt, empty);

    FileTreeEntry entry;
    entry.id = entry.path = "/r/a.ts";
    entry.name = "a.ts";
    entry.fileType = "code";
    QJsonObject encoded = encodeRecord(entry);
    EXPECT_EQ(decodeRecord<FileTreeEntry>(encoded), entry);
    encoded.remove("expanded");
    EXPECT_THROW(decodeRecord<FileTreeEntry>(encoded), DecodeError);
    QJsonObject payload = encodeRecord(empty);
    payload.remove("diagnostics");
    EXPECT_THROW(decodeRecord<SnippetPayload>(payload), DecodeError);

    CLIState state;
    state.rootPath = "/r";
    state.projectSummary.fileTypeCounts = {{"code", 2}};
    state.selectedFileData = FileAnalysis::skeleton("/r/a.ts", "a.ts", "ts");
    state.fileSystem = {entry};
    const CLIState back = decodeRecord<CLIState>(encodeRecord(state));
    EXPECT_EQ(back.projectSummary, state.projectSummary);
    EXPECT_EQ(back.fileSystem, state.fileSystem);
    EXPECT_EQ(back.selectedFileData, state.selectedFileData);
}

TEST(WorkspaceSupport, PathsRelativeToTheRoot)
{
    TempDir dir;
    dir.write("src/a.ts", "x");
    // The root goes through resolvePath as well, so the expected root + "/src" below is spelled
    // the same way as the result.
    const QString root = support::resolvePath(dir.path(), "/");
    struct Case {
        QString path;
        QString root;
        QString expected;
    };
    const Case cases[] = {
        {"/r/a/b.ts", "/r", "a/b.ts"},
        {"/r/a/b.ts", "/r/", "a/b.ts"},
        {"/r", "/r", ""},
        {"", "/r", ""},
        {"/r2/x", "/r", "/r2/x"},
    };
    // "/r2/x" starts with the characters of "/r" but lies outside it, so it comes back whole: the
    // match has to end at a path separator. The root itself and an empty path both give an empty
    // string.
    for (const Case& c : cases) {
        EXPECT_EQ(support::relativePath(c.path, c.root), c.expected) << c.path.toStdString();
    }
    EXPECT_EQ(support::resolvePath("src", root), root + "/src");
    // An absolute path ignores the root. The "." is dropped and "x/.." cancels out, which leaves
    // "/abs/y".
    EXPECT_EQ(support::resolvePath("/abs/./x/../y", root), "/abs/y");
}

TEST(WorkspaceSupport, ItemPayloads)
{
    SymbolItem symbol;
    symbol.kind = "function";
    symbol.name = "main";
    symbol.line = 7;
    symbol.snippet = "main() {\n...";
    SnippetPayload payload = support::snippetPayload(symbol, "/r/a.js", "script");
    EXPECT_EQ(payload.path, "/r/a.js");
    EXPECT_EQ(payload.snippetKind, "line_excerpt");
    EXPECT_EQ(payload.diagnosticsMode, "none");
    EXPECT_TRUE(payload.isTruncated);
    // A path that is set but empty differs from one that is not set. The unset path above fell
    // back to the file's path, while this one is kept as "".
    symbol.path = QString("");
    symbol.snippet.clear();
    payload = support::snippetPayload(symbol, "/r/a.js", "script");
    EXPECT_EQ(payload.path, "");
    EXPECT_EQ(payload.displaySnippet, "No snippet available.");
    EXPECT_EQ(payload.snippet, "No snippet available.");
    EXPECT_FALSE(payload.isTruncated);

    // Only three ASCII periods at the very end mark a cut. Periods in the middle do not count, and
    // neither does the single ellipsis character U+2026.
    for (const auto& [text, cut] :
         {std::pair<QString, bool>{"a...", true}, {"a ... b", false}, {"a\u2026", false}}) {
        EXPECT_EQ(support::snippetPayload("k", "n", "p", "l", 1, text, "", "", "").isTruncated, cut)
            << text.toStdString();
    }

    RouteItem route;
    route.method = "GET";
    // This is a URL path, so it goes into the payload's name after the method, and the payload's
    // path is the file's.
    route.path = "/users";
    payload = support::snippetPayload(route, "/r/app.js", "script");
    EXPECT_EQ(payload.name, "GET /users");
    EXPECT_EQ(payload.detail, "route");
    EXPECT_EQ(payload.path, "/r/app.js");

    DependencyItem dependency;
    dependency.type = "import";
    dependency.label = "x";
    EXPECT_EQ(support::snippetPayload(dependency, "/r/a.js", "script").detail, "import dependency");

    QuickLinkItem link;
    link.type = "dom-id";
    link.target = "page.html";
    payload = support::snippetPayload(link, "/r/a.js", "script");
    EXPECT_EQ(payload.kind, "dom-id");
    EXPECT_EQ(payload.detail, "page.html");
    EXPECT_EQ(payload.snippetKind, "line_excerpt");
}

TEST(WorkspaceSupport, FilePreviews)
{
    TempDir dir;
    QByteArray thirty;
    for (int i = 1; i <= 30; ++i) {
        thirty += "line " + QByteArray::number(i) + "\n";
    }
    // The newline after the 28th line counts as the start of another line, so this text is cut
    // too: the preview loses its last newline and gains "\n...".
    QByteArray twentyEight;
    for (int i = 1; i <= 28; ++i) {
        twentyEight += "l\n";
    }
    // 8000 + 1 + 8000 + 1 + 382 bytes make 16384. With only three lines, it is the size that
    // causes the cut, already at exactly 16384 bytes.
    const QByteArray threeLines =
        QByteArray(8000, 'a') + "\n" + QByteArray(8000, 'b') + "\n" + QByteArray(382, 'c');
    QByteArray crlf;
    // Each line takes 12 bytes, so the first 16384 bytes hold 1365 lines and the "0123" of the
    // next. The expected preview keeps them all, so the 28-line limit does not count "\r\n" as a
    // line break.
    while (crlf.size() < 20000) {
        crlf += "0123456789\r\n";
    }
    crlf.truncate(20000);

    struct Case {
        const char* name;
        QByteArray content;
        QString expected;
        bool cut;
    };
    const Case cases[] = {
        {"thirty.js", thirty, QString::fromUtf8(thirty).section('\n', 0, 27) + "\n...", true},
        {"twentyEight.js", twentyEight, QString::fromUtf8(twentyEight).chopped(1) + "\n...", true},
        {"three.js", threeLines, QString::fromUtf8(threeLines) + "\n...", true},
        {"crlf.js", crlf, QString::fromUtf8(crlf.left(16384)) + "\n...", true},
        {"short.js", "a\r\nb\n", "a\r\nb\n", false},
    };
    ASSERT_EQ(threeLines.size(), 16384);
    for (const Case& c : cases) {
        const std::optional<SnippetPayload> preview =
            support::filePreviewPayload(dir.write(c.name, c.content), c.name, "script");
        // This has to be an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(preview.has_value()) << c.name;
        EXPECT_EQ(preview->displaySnippet, c.expected) << c.name;
        EXPECT_EQ(preview->isTruncated, c.cut) << c.name;
        EXPECT_EQ(preview->line, 1);
        EXPECT_EQ(preview->snippetKind, "file_preview");
    }

    FileAnalysis skipped = FileAnalysis::skeleton(dir.filePath("thirty.js"), "thirty.js", "script");
    skipped.summary = "Analysis skipped: file too large...";
    SnippetPayload payload = support::snippetPayload(skipped);
    EXPECT_EQ(payload.snippetKind, "context_excerpt");
    EXPECT_EQ(payload.line, 0);
    EXPECT_EQ(payload.displaySnippet, skipped.summary);

    // An empty file has nothing to preview and falls back to the shared empty payload, whereas a
    // folder gives no preview at all.
    FileAnalysis empty = FileAnalysis::skeleton(dir.write("empty.js", ""), "empty.js", "script");
    EXPECT_EQ(support::snippetPayload(empty), SnippetPayload::empty());
    EXPECT_FALSE(support::filePreviewPayload(dir.path(), "folder", "").has_value());
    EXPECT_EQ(support::languageForPath("/r/x.mjs"), "script");
    EXPECT_EQ(support::languageForPath("/r/x.c"), "");
}
