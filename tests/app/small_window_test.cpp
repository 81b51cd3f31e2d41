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
};

void PrintTo(const InlineCase& c, std::ostream* os)
{
    *os << c.label;
}

class InlineRows : public ::testing::TestWithParam<InlineCase> {};

// A one-line row keeps the name whole while it can, never gives it less than
// three fifths of the line, and sets the subtitle after it on the same baseline;
// what does not fit ends in "…" with the whole text in the tooltip.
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
    EXPECT_EQ(subtitle->isElided(), c.subtitleCut);
    EXPECT_EQ(title->toolTip(), c.title);
    EXPECT_EQ(subtitle->toolTip(), c.subtitle);

    const QRect titleAt(title->mapTo(row, QPoint()), title->size());
    const QRect subtitleAt(subtitle->mapTo(row, QPoint()), subtitle->size());
    const QRect buttonAt(button->mapTo(row, QPoint()), button->size());
    const int room = buttonAt.left() - titleAt.left();
    EXPECT_GT(subtitleAt.width(), 0) << "some of the subtitle shows";
    EXPECT_GE(subtitleAt.left(), titleAt.right()) << "beside the name";
    EXPECT_LE(subtitleAt.right(), buttonAt.left()) << "before the button";
    EXPECT_EQ(titleAt.top() + title->fontMetrics().ascent(),
              subtitleAt.top() + subtitle->fontMetrics().ascent())
        << "one baseline";
    if (c.titleCut) {
        EXPECT_GE(titleAt.width(), room * 3 / 5 - 12) << "room " << room;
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
        InlineCase{"ALongNameGivesWayToAShortSubtitle", kLongName, QStringLiteral("fn"), true,
                   false},
        InlineCase{"BothLongTheNameKeepsThreeFifths", kLongName, kLongSubtitle, true, true}),
    [](const ::testing::TestParamInfo<InlineCase>& info) { return std::string(info.param.label); });

} // namespace
