// A small window (940×540) shares its height between the lists and the code:
// the tree, the symbol list and the search results (two lines each) each show
// eight rows, and the code pane keeps four lines; the splitter between them
// moves both ways. The symbol list shows its eight below the overview card as
// the pane first appears: a short pane lays its symbol rows out on one line.

#include "PaneTestSupport.h"
#include "WindowTestSupport.h"

#include "ui/Cards.h"
#include "ui/CodeSnippetView.h"
#include "ui/FileTreeView.h"
#include "ui/LazyRowStack.h"
#include "ui/MainWindow.h"
#include "ui/OverviewPane.h"

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <iostream>

using namespace corvalt::app;

namespace {

// Twelve files, a file of twelve functions, and a search that finds each.
void writeProject(TempDir& dir)
{
    QByteArray functions;
    QByteArray hits;
    for (int i = 0; i < 12; ++i) {
        dir.write(QStringLiteral("p/file%1.js").arg(i, 2, 10, QLatin1Char('0')), "// file\n");
        functions += QByteArray(i > 0 ? "," : "") + R"({"kind":"function","name":"handler)"
                     + QByteArray::number(i) + R"(","line":)" + QByteArray::number(i + 1) + "}";
        hits += QByteArray(i > 0 ? "," : "") + R"({"name":"handler)" + QByteArray::number(i)
                + R"(","kind":"function","path":"file00.js","line":)" + QByteArray::number(i + 1)
                + R"(,"language":"script","score":9})";
    }
    dir.write("search.json", R"({"results":[)" + hits + "]}");
    dir.write("answer.json", R"({"path":"@PATH@","fileName":"@NAME@","language":"script",)"
                             R"("summary":"12 functions","analysisSourceMode":"ast","symbols":[)"
                                 + functions + "]}");
}

QString writeEngine(const TempDir& dir)
{
    return writeFakeEngine(dir,
                           "if [ \"$3\" = --build-index ]; then echo '{\"files\":1}'; exit 0; fi\n"
                           "if [ \"$3\" = --search ]; then cat '"
                               + dir.filePath("search.json").toUtf8()
                               + "'; exit 0; fi\n"
                                 "if [ \"$1\" = --dump-file ]; then p=\"$2\"; else p=\"$4\"; fi\n"
                                 "sed -e \"s|@PATH@|$p|g\" -e \"s|@NAME@|$(basename \"$p\")|g\" '"
                               + dir.filePath("answer.json").toUtf8() + "'\n");
}

// Whole rows of the given pitch that fit in a view of that height.
int rowsThatFit(int height, int pitch)
{
    return pitch > 0 ? height / pitch : 0;
}

// The rows that show whole in the scrolling pane as it stands.
int wholeRowsShown(const QScrollArea& pane, const QList<QWidget*>& rows)
{
    const QWidget* viewport = pane.viewport();
    int whole = 0;
    for (const QWidget* row : rows) {
        whole +=
            viewport->rect().contains(QRect(row->mapTo(viewport, QPoint()), row->size())) ? 1 : 0;
    }
    return whole;
}

// Whether a symbol row's subtitle stands below its name rather than beside it.
bool stacked(const QWidget* row)
{
    const QWidget* title = row->findChild<QWidget*>(QStringLiteral("row-title"));
    const QWidget* subtitle = row->findChild<QWidget*>(QStringLiteral("row-subtitle"));
    return subtitle->mapTo(row, QPoint()).y() >= title->mapTo(row, QPoint()).y() + title->height();
}

// The names of the symbol rows marked as the one inspected.
QStringList markedTitles(const QScrollArea& pane)
{
    QStringList titles;
    for (const QWidget* row :
         shown(pane.findChild<LazyRowStack*>(), QStringLiteral("symbol-row"))) {
        if (row->property("marked").toBool()) {
            titles.append(textOf(row, QStringLiteral("row-title")));
        }
    }
    return titles;
}

int codeLines(const MainWindow& window)
{
    auto* code = window.findChild<CodeSnippetView*>();
    const QTextLayout* first = code->document()->firstBlock().layout();
    const qreal line = first != nullptr && first->lineCount() > 0 ? first->lineAt(0).height() : 0;
    return line > 0 ? int((code->viewport()->height() - code->document()->documentMargin()) / line)
                    : 0;
}

} // namespace

TEST(SmallWindow, TheListsGetMostOfTheHeightAndTheSplitterMovesFreely)
{
    TempDir dir;
    writeProject(dir);
    const ScopedEngine engine(writeEngine(dir));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("p")});
    window->show();
    window->resize(940, 540);
    ASSERT_TRUE(waitFor([&] {
        return model.indexReady() && settled(model) && !model.selectedAnalysis().symbols.isEmpty();
    }));
    pumpFor(200);
    ASSERT_EQ(window->size(), QSize(940, 540));

    // The tree.
    auto* tree = window->findChild<FileTreeView*>(QStringLiteral("project-file-tree"));
    const QRect treeRow = tree->visualRect(tree->model()->index(0, 0));
    const int treeRows =
        rowsThatFit(tree->viewport()->height(), treeRow.height() + 2 * tree->spacing());

    // The symbol list, below the overview card, as the pane first shows it.
    auto* overview = window->findChild<QScrollArea*>(QStringLiteral("overview-scroll"));
    ASSERT_EQ(overview->verticalScrollBar()->value(), 0);
    auto* stack = overview->findChild<LazyRowStack*>();
    ASSERT_NE(stack, nullptr);
    const QList<QWidget*> rows = shown(stack, QStringLiteral("symbol-row"));
    ASSERT_GE(rows.size(), 2);
    const int symbolRows = wholeRowsShown(*overview, rows);
    // Every value of the overview card still shows; only its title gives way.
    auto* pane = overview->findChild<OverviewPane*>();
    EXPECT_TRUE(pane->isCompact());
    EXPECT_EQ(shownTexts(pane, QStringLiteral("summary-label")),
              QStringList({"Files", "Folders", "Entry", "Selection"}));
    EXPECT_FALSE(rows.first()->findChild<ElidedLabel*>(QStringLiteral("row-subtitle"))->isElided());
    EXPECT_FALSE(stacked(rows.first()));

    // The search results.
    model.setSearchQuery("handler");
    ASSERT_TRUE(waitFor([&] { return model.searchResults().size() == 12; }));
    pumpFor(100);
    auto* list = window->findChild<QListView*>(QStringLiteral("search-results"));
    ASSERT_TRUE(list != nullptr && list->isVisible());
    const QRect hitRow = list->visualRect(list->model()->index(0, 0));
    const int hitRows =
        rowsThatFit(list->viewport()->height(), hitRow.height() + 2 * list->spacing());

    std::cout << "tree " << treeRows << " symbols " << symbolRows << " hits " << hitRows
              << " code lines " << codeLines(*window) << " (hit viewport "
              << list->viewport()->height() << ", row " << hitRow.height() << ")" << std::endl;
    EXPECT_GE(treeRows, 8) << "viewport " << tree->viewport()->height();
    EXPECT_GE(symbolRows, 8) << "viewport " << overview->viewport()->height() << " row "
                             << rows.first()->height() << " at "
                             << rows.first()->mapTo(overview->viewport(), QPoint()).y();
    EXPECT_GE(hitRows, 8) << "viewport " << list->viewport()->height() << " row "
                          << hitRow.height();
    EXPECT_GE(codeLines(*window), 4) << "the code pane keeps a few lines";
    // The header card keeps its status line; only its title gives way.
    auto* header = window->findChild<QWidget*>(QStringLiteral("sidebar"))
                       ->findChild<QWidget*>(QStringLiteral("header-card"));
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->findChild<QLabel*>(QStringLiteral("card-title"))->isVisible());
    EXPECT_TRUE(header->findChild<QLabel*>(QStringLiteral("card-subtitle"))->isVisible());
    EXPECT_TRUE(panesFit(*window));
    const QString folder = QStringLiteral(CORVALT_BUILD_DIR "/test-artifacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + "/small-window.png"));

    // The inspected symbol stays marked when the pane lays itself out anew.
    model.inspectSymbol(model.selectedAnalysis().symbols.at(3));
    pumpFor(50);
    EXPECT_EQ(markedTitles(*overview), QStringList{"handler3"});

    // The splitter gives the code pane most of the height, and takes it back.
    auto* split = window->findChild<QSplitter*>(QStringLiteral("row-splitter"));
    ASSERT_NE(split, nullptr);
    const int total = split->sizes().at(0) + split->sizes().at(1);
    split->setSizes({total / 4, total - total / 4});
    pumpFor(50);
    EXPECT_GE(split->sizes().at(1), total * 2 / 3) << "the code pane grows";
    EXPECT_TRUE(pane->isCompact());
    split->setSizes({total - 40, 40});
    pumpFor(50);
    EXPECT_LE(split->sizes().at(1), total / 4) << "the code pane shrinks";
    EXPECT_TRUE(panesFit(*window));
    // Given the height, the overview lays out as usual again: titled card, each
    // symbol's subtitle below its name.
    EXPECT_FALSE(pane->isCompact());
    EXPECT_EQ(shownTexts(pane, QStringLiteral("card-title")), QStringList({"Overview", "Symbols"}));
    const QList<QWidget*> tallRows =
        shown(overview->findChild<LazyRowStack*>(), QStringLiteral("symbol-row"));
    ASSERT_FALSE(tallRows.isEmpty());
    EXPECT_TRUE(stacked(tallRows.first()));
    EXPECT_EQ(markedTitles(*overview), QStringList{"handler3"});

    // A window of the usual size shows the header card whole and the scope menu
    // below the search field.
    window->resize(1240, 680);
    pumpFor(100);
    EXPECT_TRUE(header->findChild<QLabel*>(QStringLiteral("card-title"))->isVisible());
    EXPECT_FALSE(pane->isCompact());
    auto* field = window->findChild<QWidget*>(QStringLiteral("search-field"));
    auto* scope = window->findChild<QWidget*>(QStringLiteral("search-scope"));
    EXPECT_GE(scope->mapTo(window.get(), QPoint()).y(),
              field->mapTo(window.get(), QPoint()).y() + field->height());
}

namespace {

struct InlineCase {
    const char* label;
    QString title;
    QString subtitle;
    bool titleCut;
    bool subtitleCut;
    bool subtitleShown = true;
};

void PrintTo(const InlineCase& c, std::ostream* os)
{
    *os << c.label;
}

class InlineRows : public ::testing::TestWithParam<InlineCase> {};

// A one-line row keeps the name whole while it can, gives a longer name the
// whole line, and sets the subtitle after it on the same baseline in what the
// name leaves (when that is more than a stub); what does not fit ends in "…"
// with the whole text in the tooltip.
TEST_P(InlineRows, ShareTheLineBetweenTheNameAndTheSubtitle)
{
    const InlineCase& c = GetParam();
    // Drawn as in the app, whichever test ran before.
    applyAppearance();
    QWidget* row = ContentView::selectionRow(c.title, c.subtitle, QStringLiteral("Inspect"),
                                             nullptr, nullptr, ContentView::RowTexts::Inline);
    row->resize(260, row->sizeHint().height());
    row->show();
    QCoreApplication::processEvents();
    auto* title = row->findChild<ElidedLabel*>(QStringLiteral("row-title"));
    auto* subtitle = row->findChild<ElidedLabel*>(QStringLiteral("row-subtitle"));
    auto* button = row->findChild<QWidget*>(QStringLiteral("row-action"));
    ASSERT_TRUE(title != nullptr && subtitle != nullptr && button != nullptr);
    EXPECT_EQ(title->isElided(), c.titleCut);
    if (c.subtitleShown) {
        EXPECT_EQ(subtitle->isElided(), c.subtitleCut);
    }
    EXPECT_EQ(title->toolTip(), c.title);
    EXPECT_EQ(subtitle->toolTip(), c.subtitle);

    const QRect titleAt(title->mapTo(row, QPoint()), title->size());
    const QRect subtitleAt(subtitle->mapTo(row, QPoint()), subtitle->size());
    const QRect buttonAt(button->mapTo(row, QPoint()), button->size());
    const int room = buttonAt.left() - titleAt.left();
    EXPECT_EQ(subtitle->isVisible(), c.subtitleShown);
    if (c.subtitleShown) {
        EXPECT_GT(subtitleAt.width(), 0) << "some of the subtitle shows";
        EXPECT_GE(subtitleAt.left(), titleAt.right()) << "beside the name";
        EXPECT_LE(subtitleAt.right(), buttonAt.left()) << "before the button";
        EXPECT_EQ(titleAt.top() + title->fontMetrics().ascent(),
                  subtitleAt.top() + subtitle->fontMetrics().ascent())
            << "one baseline";
    }
    if (c.titleCut) {
        EXPECT_GE(titleAt.width(), room - 12) << "room " << room;
    }
    // The button's title is never cut.
    EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(QStringLiteral("Inspect")));
    EXPECT_LE(row->height(), 26) << "one line";
    delete row;
}

const QString kLongName = QStringLiteral("handleIncomingRequestWithAVeryLongName");
const QString kLongSubtitle =
    QStringLiteral("method \u2022 line 42 \u2022 (request, response, next) \u2022 1 call");

INSTANTIATE_TEST_SUITE_P(
    SmallWindow, InlineRows,
    ::testing::Values(
        InlineCase{"BothFit", QStringLiteral("main"), QStringLiteral("function \u2022 line 7"),
                   false, false},
        InlineCase{"ALongSubtitleIsCut", QStringLiteral("main"), kLongSubtitle, false, true},
        // The name first: whole beside a long subtitle that it cuts...
        InlineCase{"AMemberNameStaysWholeBesideALongSubtitle", QStringLiteral("handleLogout"),
                   kLongSubtitle, false, true},
        InlineCase{"ANameThatNearlyFillsTheLineLeavesAStub", QStringLiteral("handleIncomingReq"),
                   kLongSubtitle, false, true},
        // ...and a name longer than the line takes all of it.
        InlineCase{"ALongNameTakesTheLineFromAShortSubtitle", kLongName, QStringLiteral("fn"), true,
                   true, false},
        InlineCase{"BothLongTheNameTakesTheLine", kLongName, kLongSubtitle, true, true, false}),
    [](const ::testing::TestParamInfo<InlineCase>& info) { return std::string(info.param.label); });

} // namespace

TEST(SmallWindow, MemberNamesShowWholeAndTheCodeKeepsItsMarkedLine)
{
    // Members whose names share a long start, with long details beside them.
    TempDir dir;
    QByteArray text = "class LoginController {\n";
    QByteArray members;
    const QStringList names{"handleLogin", "handleLogout", "handleRefresh", "handleSignup"};
    for (int i = 0; i < names.size(); ++i) {
        text += "  " + names.at(i).toUtf8() + "(event, credentials, options) {}\n";
        members += QByteArray(i > 0 ? "," : "") + "{\"kind\":\"method\",\"name\":\""
                   + names.at(i).toUtf8() + "\",\"line\":" + QByteArray::number(i + 2)
                   + ",\"detail\":\"(event, credentials, options)\"}";
    }
    for (int i = 0; i < 40; ++i) {
        text += "// line " + QByteArray::number(i + names.size() + 2) + "\n";
    }
    text += "  send() { return fetch('/api/login'); }\n";
    dir.write("p/login.js", text + "}\n");
    const QByteArray fetchLine = QByteArray::number(text.count('\n'));
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
             R"("analysisSourceMode":"ast","symbols":[{"kind":"class","name":"LoginController",)"
             R"("line":1,"members":[)"
                 + members + R"(]}],"httpCalls":[{"method":"GET","url":"/api/login","line":)"
                 + fetchLine + R"(,"via":"fetch"}]})"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("p")});
    window->show();
    window->resize(940, 540);
    ASSERT_TRUE(waitFor([&] {
        return model.indexReady() && settled(model) && !model.selectedAnalysis().symbols.isEmpty();
    }));
    model.inspectMember(model.selectedAnalysis().symbols.at(0).members.at(3));
    pumpFor(200);
    ASSERT_EQ(window->size(), QSize(940, 540));

    auto* overview = window->findChild<QScrollArea*>(QStringLiteral("overview-scroll"));
    QStringList whole;
    for (const QWidget* row :
         shown(overview->findChild<LazyRowStack*>(), QStringLiteral("symbol-row"))) {
        const auto* title = row->findChild<ElidedLabel*>(QStringLiteral("row-title"));
        if (!title->isElided()) {
            whole.append(title->text());
        }
    }
    EXPECT_EQ(whole, QStringList({"LoginController"}) + names);
    savePicture(*window, "small-window-names");

    // The code pane pushed as far down as it goes still shows the marked line
    // (the request's, in the file's excerpt), and gets its share back when the
    // window grows again.
    ASSERT_TRUE(model.selectedAnalysis().httpCalls
                && !model.selectedAnalysis().httpCalls->isEmpty());
    model.inspectHttpCall(model.selectedAnalysis().httpCalls->first());
    pumpFor(100);
    auto* code = window->findChild<CodeSnippetView*>();
    ASSERT_NE(code, nullptr);
    ASSERT_GT(code->markedLine(), 0);
    const auto markedLineShows = [&] {
        const QTextBlock block = code->document()->findBlockByNumber(int(code->markedLine()) - 1);
        const QRect place = code->cursorRect(QTextCursor(block));
        return code->markedLine() > 0 && place.top() >= 0
               && place.bottom() <= code->viewport()->height();
    };
    auto* split = window->findChild<QSplitter*>(QStringLiteral("row-splitter"));
    ASSERT_NE(split, nullptr);
    QSplitterHandle* handle = split->handle(1);
    // A drag of the handle past the window's bottom edge.
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(0, 600));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 600));
    pumpFor(100);
    const int pushed = split->sizes().at(1);
    EXPECT_LT(pushed, 200) << "the drag moved the splitter";
    EXPECT_TRUE(markedLineShows())
        << "code " << code->height() << " at line " << code->markedLine();
    window->resize(1240, 900);
    pumpFor(100);
    EXPECT_GT(split->sizes().at(1), pushed + 100) << "the code gets its share of the new height";
    EXPECT_TRUE(markedLineShows());
}
