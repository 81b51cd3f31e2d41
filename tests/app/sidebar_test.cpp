// The sidebar against a real workspace: the placeholder without a folder, the
// search field and scope menu, the hits and the keys that open them, how a hit's
// row fits its text, and the indexing line.

#include "PaneTestSupport.h"

#include "ui/Cards.h"
#include "ui/FileTreeView.h"
#include "ui/SearchResultsPane.h"
#include "ui/Sidebar.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace corvalt::app;

namespace {

// Tells the pages of the stack apart by object name, so a renamed page breaks these tests as well.
QString mainArea(const Sidebar& sidebar)
{
    return sidebar.findChild<QStackedWidget*>("sidebar-main")->currentWidget()->objectName();
}

bool showsWidget(const Sidebar& sidebar, const QString& name)
{
    return !shown(&sidebar, name).isEmpty();
}

// A shown sidebar on a project whose search answers with the hits given, as
// (name, kind, path, line), after the query "a" was typed.
struct SearchedSidebar {
    struct Hit {
        QString name;
        QString kind;
        QString path;
        int line;
    };

    // The order of these members matters. The engine script is written into dir, and the sidebar
    // refers to the model, so each has to exist before the next; destruction runs the other way
    // round.
    TempDir dir;
    ScopedEngine engine{writePaneEngine(dir)};
    WorkspaceViewModel model;
    Sidebar sidebar{model};

    // Writes the project and the canned answer first, then loads, types and waits, so a test
    // starts with the hits on show.
    explicit SearchedSidebar(const QVector<Hit>& hits)
    {
        QStringList results;
        for (const Hit& hit : hits) {
            // The hit's file really exists in the project, so opening the hit has something to
            // select.
            dir.write("p/" + hit.path, "x\n");
            // The three texts go in with one arg call, so a percent mark in one is not filled by
            // the next; the line number then takes %4. Nothing is escaped, so names and paths must
            // not contain quotes or backslashes.
            results.append(QString(R"({"name":"%1","kind":"%2","path":"%3","line":%4,)"
                                   R"("language":"script","score":1})")
                               .arg(hit.name, hit.kind, hit.path)
                               .arg(hit.line));
        }
        // Has to be written before the query is typed, as the search answers from it.
        dir.write("search.json", "{\"results\":[" + results.join(',').toUtf8() + "]}");
        sidebar.resize(320, 600);
        sidebar.show();
        model.loadProject(dir.filePath("p"));
        // An EXPECT and not an ASSERT, because the fatal form returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(
            waitFor([&] { return settled(model) && !model.scanResult().entries.isEmpty(); }));
        QTest::keyClicks(sidebar.searchField(), "a");
        // Waits for the number of hits given. With an empty list this would be true at once, so
        // the fixture suits tests that have hits.
        EXPECT_TRUE(waitFor([&] { return model.searchResults().size() == hits.size(); }));
        // Leaves time for the list to lay out its rows before a test measures them or sends keys.
        pumpFor(150);
    }

    QListView* list() const { return sidebar.findChild<QListView*>("search-results"); }
    // The selected id is a full path. Cutting off the root and the slash after it turns
    // /tmp/t/p/b.js with root /tmp/t/p into b.js. Without a selection the result is empty.
    QString opened() const
    {
        return model.selectedEntryID().value_or(QString()).mid(model.rootPath().size() + 1);
    }
};

// Where a row's text reaches when the row is drawn at its width and height with
// room to spare right of it and below it: the last pixel column and line that
// hold any ink, or -1.
struct Ink {
    int right = -1;
    int bottom = -1;
};

// Paints the row through the list's own delegate into a transparent image and looks for pixels
// that are not transparent, so text outside the row's bounds is found instead of being clipped
// away.
Ink inkOf(const QListView& list, const QModelIndex& index)
{
    const QRect row = list.visualRect(index);
    // Twice the width and three times the height leave room for text that overruns the row on
    // either side.
    QImage image(row.width() * 2, row.height() * 3, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in a block of its own, so it has finished before the pixels are read.
        QPainter painter(&image);
        // initFrom fills in the rectangle, the font metrics and the state from the whole list, so
        // the values for this row have to be set after it.
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.widget = &list;
        option.font = list.font();
        // The width stays that of the row, so the text breaks as it does on screen; only the
        // height is made larger.
        option.rect = QRect(0, 0, row.width(), row.height() * 3);
        // Neither selected nor hovered: a background drawn for those states would count as ink.
        option.state = QStyle::State_Enabled;
        list.itemDelegate(index)->paint(&painter, option, index);
    }
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 0) {
                // The right edge needs a maximum over the lines, while the lines come in rising
                // order, so the last one with ink is the lowest.
                ink.right = qMax(ink.right, x);
                ink.bottom = y;
            }
        }
    }
    return ink;
}

} // namespace

TEST(Sidebar, WithoutAFolderShowsThePlaceholderAndNoSearchField)
{
    WorkspaceViewModel model;
    Sidebar sidebar(model);
    EXPECT_EQ(textOf(&sidebar, "card-title"), "Project");
    EXPECT_EQ(textOf(&sidebar, "card-subtitle"), "Open a project folder to inspect its structure.");
    EXPECT_FALSE(showsWidget(sidebar, "search-field"));
    EXPECT_FALSE(showsWidget(sidebar, "busy-indicator"));
    // The main area has a page of its own for this state, rather than an empty tree.
    EXPECT_EQ(mainArea(sidebar), "no-project");
    EXPECT_EQ(textOf(&sidebar, "placeholder-title"), "No Project Open");
}

TEST(Sidebar, AQueryOfSpacesShowsNoMatchesAndTheScopeMenu)
{
    TempDir dir;
    const ScopedEngine engine(writePaneEngine(dir));
    dir.write("p/main.js", "x\n");
    WorkspaceViewModel model;
    Sidebar sidebar(model);
    model.loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return settled(model) && !model.scanResult().entries.isEmpty(); }));
    pumpFor(50);
    EXPECT_EQ(mainArea(sidebar), "tree-page");
    EXPECT_TRUE(showsWidget(sidebar, "search-field"));
    EXPECT_FALSE(showsWidget(sidebar, "search-scope"));

    // Spaces alone are a query for the display but not for the engine: the results page appears,
    // yet no search runs.
    QTest::keyClicks(sidebar.searchField(), "   ");
    // Long enough for a search to start if one were going to, so the check that none is running
    // means something.
    pumpFor(300);
    // The model keeps the query as typed, without trimming it.
    EXPECT_EQ(model.searchQuery(), "   ");
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(mainArea(sidebar), "search-results-pane");
    EXPECT_TRUE(showsWidget(sidebar, "no-matches"));
    EXPECT_FALSE(showsWidget(sidebar, "searching"));
    ASSERT_TRUE(showsWidget(sidebar, "search-scope"));

    auto* scope = sidebar.findChild<QComboBox*>("search-scope");
    EXPECT_EQ(scope->accessibleName(), "Search scope");
    // The two lists belong together by index: the text the user sees and the kinds passed to the
    // search. An empty entry puts no limit on the kinds.
    const QStringList labels{"All", "Files", "Functions", "Types"};
    const QStringList kinds{"", "file", "function,method,constructor",
                            "class,struct,interface,enum,type,trait,object,module"};
    ASSERT_EQ(scope->count(), labels.size());
    // Runs from the last entry to the first. Starting at "All" could pass without any effect,
    // since its empty value may be what the model already holds.
    for (int i = labels.size() - 1; i >= 0; --i) {
        EXPECT_EQ(scope->itemText(i), labels.at(i));
        // Sends the signal a user's choice causes. Setting the index from code would not send it.
        emit scope->activated(i);
        EXPECT_EQ(model.searchKinds(), kinds.at(i)) << labels.at(i).toStdString();
    }

    // Clearing the query brings the tree back; the scope stays chosen.
    emit scope->activated(1);
    sidebar.searchField()->clear();
    pumpFor(50);
    EXPECT_EQ(model.searchQuery(), "");
    EXPECT_EQ(mainArea(sidebar), "tree-page");
    EXPECT_FALSE(showsWidget(sidebar, "search-scope"));
    EXPECT_EQ(model.searchKinds(), "file");
}

TEST(Sidebar, AHitReadsNameOverKindPathAndLineAndReturnOpensIt)
{
    TempDir dir;
    const ScopedEngine engine(writePaneEngine(dir));
    dir.write(
        "search.json",
        R"({"results":[{"name":"save","kind":"function","path":"src/main.js","line":3,)"
        R"("language":"script","score":9},{"name":"other.js","kind":"file","path":"other.js",)"
        R"("line":1,"language":"script","score":1}]})");
    dir.write("p/src/main.js", "x\n");
    dir.write("p/other.js", "x\n");
    WorkspaceViewModel model;
    Sidebar sidebar(model);
    model.loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return settled(model) && !model.scanResult().entries.isEmpty(); }));

    // Return without hits does nothing.
    const auto before = model.selectedEntryID();
    QTest::keyClick(sidebar.searchField(), Qt::Key_Return);
    EXPECT_EQ(model.selectedEntryID(), before);

    QTest::keyClicks(sidebar.searchField(), "save");
    // Both conditions are needed: the search must be over and must have brought hits.
    ASSERT_TRUE(waitFor([&] { return !model.isSearching() && !model.searchResults().isEmpty(); }));
    pumpFor(50);
    auto* list = sidebar.findChild<QListView*>("search-results");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 2);
    const QModelIndex first = list->model()->index(0, 0);
    EXPECT_EQ(first.data().toString(), "save");
    EXPECT_EQ(first.data(SearchResultsModel::SubtitleRole).toString(),
              "function \u00B7 src/main.js:3");
    // The whole name and path, which a narrow row may cut short.
    EXPECT_EQ(first.data(Qt::ToolTipRole).toString(), "save\nsrc/main.js:3");
    EXPECT_FALSE(showsWidget(sidebar, "no-matches"));

    // The key goes to the field, not to the list, and opens the first hit, src/main.js.
    QTest::keyClick(sidebar.searchField(), Qt::Key_Return);
    // The hit's path is relative to the project, while the id of an entry is the full path.
    EXPECT_EQ(model.selectedEntryID().value_or(QString()), model.rootPath() + "/src/main.js");

    // Each flip of the focus request, either way, puts the focus in the field.
    for (int i = 0; i < 2; ++i) {
        // The focus is taken away before each flip, so the second pass cannot succeed on what the
        // first one left.
        sidebar.fileTree()->setFocus();
        ASSERT_EQ(sidebar.focusWidget(), static_cast<QWidget*>(sidebar.fileTree()));
        // The value itself carries no meaning, only its change does. The passes flip it in both
        // directions, so a reaction to true alone would fail the second.
        model.setSearchFocusRequested(!model.searchFocusRequested());
        // Asks the sidebar and not the application, as the sidebar remembers its focus child even
        // though this test never shows it.
        EXPECT_EQ(sidebar.focusWidget(), static_cast<QWidget*>(sidebar.searchField())) << i;
    }
}

TEST(Sidebar, DownEntersTheHitsTheArrowsMoveAndReturnOrEnterOpensTheOnePicked)
{
    SearchedSidebar f({{"alpha", "function", "a.js", 1},
                       {"beta", "function", "b.js", 2},
                       {"gamma", "function", "c.js", 3}});
    QListView* list = f.list();
    ASSERT_NE(list, nullptr);

    // What was open before the keys, which may be nothing; the first steps must leave it as it is.
    const QString before = f.opened();
    QTest::keyClick(f.sidebar.searchField(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(list));
    // Entering the list picks row 0 and does not skip on to row 1. Current and selected row are
    // checked separately, since a list view keeps them apart.
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_EQ(f.opened(), before) << "entering the hits opens nothing";

    // One key press with the row and the opened file expected after it.
    struct Step {
        const char* label;
        Qt::Key key;
        int row;
        QString opened;
    };
    // Arrows move the pick and leave the open file alone; Return and the keypad's Enter open the
    // row picked. So Down to row 1 still shows the old file, Return opens b.js, Down to row 2
    // keeps b.js and Enter opens c.js.
    const Step steps[] = {
        {"Down", Qt::Key_Down, 1, before},     {"Return", Qt::Key_Return, 1, "b.js"},
        {"Down", Qt::Key_Down, 2, "b.js"},     {"Enter", Qt::Key_Enter, 2, "c.js"},
        {"Up", Qt::Key_Up, 1, "c.js"},         {"Up", Qt::Key_Up, 0, "c.js"},
        {"Return", Qt::Key_Return, 0, "a.js"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(list, step.key);
        EXPECT_EQ(list->currentIndex().row(), step.row) << step.label;
        EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), step.row) << step.label;
        EXPECT_EQ(f.opened(), step.opened) << step.label << " to row " << step.row;
    }

    // Return in the field opens the first hit, whichever one the list has picked.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(f.opened(), "c.js");
    f.sidebar.searchField()->setFocus();
    QTest::keyClick(f.sidebar.searchField(), Qt::Key_Return);
    EXPECT_EQ(f.opened(), "a.js");
}

TEST(Sidebar, AHitsRowHoldsItsTextAndEndsWithTheFileNameAndLine)
{
    // Long paths and names, then enough hits for a scroll bar, which narrows the
    // rows: names of every length the rows can be wide, a few pixels apart.
    const QString longFile = "a_file_name_far_too_long_for_any_sidebar_to_show_whole_on_a_line.rb";
    QVector<SearchedSidebar::Hit> hits{
        {"StoriesController", "class", "app/controllers/admin/stories_controller.rb", 94},
        {"a_function_name_far_too_long_for_any_sidebar_to_hold_on_one_line", "function",
         "lib/very/deeply/nested/folders/of/the/project/under_scored_file_name.rb", 1200},
        {"render", "method", "app/views/stories/index_with_a_rather_long_name.html.erb", 7},
        {"load", "function", "lib/tasks/" + longFile, 2},
        {"save", "function", longFile, 2},
        {QString("notify every subscriber of the store about the review ").repeated(3), "function",
         "lib/notify.rb", 3}};
    // Counts the hand-written hits before the generated ones are added; the checks of the location
    // text stop there.
    const int named = hits.size();
    // Names of 40 to 158 narrow letters, two more each time, so at each sidebar width some of them
    // should land near the point where a name starts to need a second line.
    for (int i = 0; i < 60; ++i) {
        hits.append(
            {QString(40 + 2 * i, 'i'), "function", QString("lib/helpers_%1.rb").arg(i), i + 1});
    }
    SearchedSidebar f(hits);
    QListView* list = f.list();
    ASSERT_NE(list, nullptr);
    // Starts narrow and grows, so rows measured for one width must be measured again for the next.
    for (const int width : {280, 340, 420}) {
        f.sidebar.resize(width, 600);
        pumpFor(250);
        // Without the bar the rows would be wider and the narrowed case would go untested.
        ASSERT_TRUE(list->verticalScrollBar()->isVisible()) << width;
        // The same two text styles as in the rows, derived from the list's font, so widths
        // measured here agree with those drawn.
        const QFontMetricsF name(textFont(TextStyle::BodyMedium, list->font()));
        const QFontMetricsF caption(textFont(TextStyle::Caption, list->font()));
        // Text gets 12 pixels less than the row. The figure has to match the space the delegate
        // leaves free, or the limits below shift.
        const qreal textWidth = list->viewport()->width() - 12;
        // A name on one line and a location on one line: the first hit's row.
        const int oneLine = list->visualRect(list->model()->index(0, 0)).height();
        for (int row = 0; row < hits.size(); ++row) {
            const SearchedSidebar::Hit& hit = hits.at(row);
            const QModelIndex index = list->model()->index(row, 0);
            const QRect rect = list->visualRect(index);
            // The last row has no successor, so one is made up just below it: a row from 0 to 39
            // gets a next top of 41, and the overlap check passes.
            const QRect next = row + 1 < hits.size()
                                   ? list->visualRect(list->model()->index(row + 1, 0))
                                   : rect.translated(0, rect.height() + 1);
            const std::string label =
                hit.name.left(12).toStdString() + " at " + std::to_string(width);
            EXPECT_LT(rect.bottom(), next.top()) << label;
            EXPECT_EQ(rect.width(), list->viewport()->width()) << label;
            // Drawn with room around it, the text still ends inside the row:
            // nothing runs off the side, reaches into the next row or is cut off.
            const Ink ink = inkOf(*list, index);
            // Ink of -1 would mean that nothing was drawn, which would pass the two upper limits
            // unnoticed.
            EXPECT_GE(ink.bottom, 0) << label;
            // Pixel lines count from 0, so the last one allowed is the height less one.
            EXPECT_LT(ink.bottom, rect.height()) << label << ": row " << rect.height();
            EXPECT_LT(ink.right, rect.width()) << label;
            // The location never takes a second line, and a name takes two at most
            // however long it is.
            const qreal nameWidth = name.horizontalAdvance(hit.name);
            // Names within 2 pixels of the limit are left out on purpose, as rounding may put them
            // on one line or on two.
            if (nameWidth < textWidth - 2) {
                EXPECT_EQ(rect.height(), oneLine) << label;
            } else if (nameWidth > textWidth + 2) {
                // One more line of the name's font, and no further one however wide the name is; 1
                // pixel is allowed for rounding.
                EXPECT_NEAR(rect.height(), oneLine + name.height(), 1) << label;
            }

            // The generated names have short paths, so there is nothing about shortening to learn
            // from them.
            if (row >= named) {
                continue;
            }
            const QString location = SearchResultDelegate::locationText(
                hit.kind, hit.path, hit.line, caption, textWidth);
            const QString end = ':' + QString::number(hit.line);
            const QString fileEnd = hit.path.section('/', -1) + end;
            // The whole file name is demanded only if it fits behind an ellipsis and a slash.
            // Otherwise the name itself may be cut, and just the line number has to survive, as
            // the next check asks.
            EXPECT_TRUE(caption.horizontalAdvance("\u2026/" + fileEnd) > textWidth
                        || location.endsWith(fileEnd))
                << location.toStdString();
            EXPECT_TRUE(location.endsWith(end)) << location.toStdString();
            EXPECT_LE(caption.horizontalAdvance(location), textWidth) << location.toStdString();
        }
    }
}

TEST(Sidebar, ALongPathLeavesOutFoldersInItsMiddle)
{
    const QFontMetricsF metrics(textFont(TextStyle::Caption, QApplication::font()));
    // Widths are measured from the expected texts, so the cases hold for whichever font the
    // machine has.
    const auto widthOf = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    const QString nested = "app/controllers/admin/stories_controller.rb";
    struct Case {
        const char* label;
        QString kind;
        QString path;
        qint64 line;
        qreal width;
        QString shown;
    };
    // Each width is exactly that of the text expected, so a text that just fits must be used. For
    // the nested path the folders go in the order controllers, admin, app; a leading slash stays
    // as the mark of a full path. Where 1 pixel is taken off, the kind is given up and the file
    // name stays whole.
    const Case cases[] = {
        {"all fits", "class", nested, 94, widthOf("class \u00B7 " + nested + ":94"),
         "class \u00B7 " + nested + ":94"},
        {"one folder goes", "class", nested, 94,
         widthOf("class \u00B7 app/\u2026/admin/stories_controller.rb:94"),
         "class \u00B7 app/\u2026/admin/stories_controller.rb:94"},
        {"the first folder stays", "class", nested, 94,
         widthOf("class \u00B7 app/\u2026/stories_controller.rb:94"),
         "class \u00B7 app/\u2026/stories_controller.rb:94"},
        {"all folders go", "class", nested, 94,
         widthOf("class \u00B7 \u2026/stories_controller.rb:94"),
         "class \u00B7 \u2026/stories_controller.rb:94"},
        {"no folder to leave out", "function", "stories_controller.rb", 3,
         widthOf("function \u00B7 stories_controller.rb:3"),
         "function \u00B7 stories_controller.rb:3"},
        {"outside the root", "function", "/home/u/other/lib/x.rb", 3,
         widthOf("function \u00B7 /\u2026/lib/x.rb:3"), "function \u00B7 /\u2026/lib/x.rb:3"},
        {"the kind goes before the file name", "class", nested, 94,
         widthOf("class \u00B7 \u2026/stories_controller.rb:94") - 1,
         "\u2026/stories_controller.rb:94"},
        {"no folder and too wide for the kind", "class", "stories_controller.rb", 94,
         widthOf("class \u00B7 stories_controller.rb:94") - 1, "stories_controller.rb:94"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchResultDelegate::locationText(c.kind, c.path, c.line, metrics, c.width),
                  c.shown)
            << c.label;
    }

    // Narrower than the file name: its middle goes too, so the location still
    // takes one line and ends with the line number; the kind stays while some of
    // the file name fits beside it.
    const struct {
        const char* label;
        QString path;
        qreal width;
        QString lead;
    } narrow[] = {
        {"the kind beside part of the name", nested,
         widthOf("class \u00B7 \u2026/stor\u2026ler.rb:94"), "class \u00B7 \u2026/"},
        {"no folder, the kind beside part of the name", "stories_controller.rb",
         widthOf("class \u00B7 stor\u2026ler.rb:94"), "class \u00B7 "},
        {"too narrow for the kind", nested, widthOf("\u2026/st\u2026:94"), "\u2026/"},
        {"too narrow for any", nested, 10, "\u2026/"},
    };
    for (const auto& c : narrow) {
        const QString shown =
            SearchResultDelegate::locationText("class", c.path, 94, metrics, c.width);
        const std::string label = c.label + (": " + shown.toStdString());
        EXPECT_TRUE(shown.startsWith(c.lead) && shown.endsWith(":94")) << label;
        // The shortest form is the lead, an ellipsis and the line number. At a width of 10 even
        // that may not fit, so it sets the limit there instead of the width.
        EXPECT_LE(widthOf(shown), qMax(c.width, widthOf(c.lead + "\u2026:94"))) << label;
        // The file name with a run of its middle replaced by "…".
        const QString name = shown.mid(c.lead.size()).chopped(3);
        // The mark splits the rest at 4 into "stor" and "ler.rb", which must be the start and the
        // end of the file name. In "st…" the second part is empty, and an empty ending matches
        // too.
        const int cut = name.indexOf(QChar(0x2026));
        ASSERT_GE(cut, 0) << label;
        EXPECT_TRUE(QString("stories_controller.rb").startsWith(name.left(cut))) << label;
        EXPECT_TRUE(QString("stories_controller.rb").endsWith(name.mid(cut + 1))) << label;
    }
}

TEST(Sidebar, ALongNameTakesTwoLinesAtMostAndEndsInAnEllipsis)
{
    const QFont font = textFont(TextStyle::BodyMedium, QApplication::font());
    const QFontMetricsF metrics(font);
    const QString words =
        QString("notify every subscriber of the store about the review ").repeated(3);
    // lines is the exact number of lines expected; cut says whether the last one ends in an
    // ellipsis.
    struct Case {
        const char* label;
        QString name;
        qreal width;
        int lines;
        bool cut;
    };
    // "render stories" is given the width of "render stori", so it breaks at the space and nothing
    // is lost. The single long word has no space and must break inside. A width of 1 holds no
    // letter, yet still has to end with two lines and a mark.
    const Case cases[] = {
        {"fits", "render", metrics.horizontalAdvance("render") + 1, 1, false},
        {"two words on two lines", "render stories", metrics.horizontalAdvance("render stori"), 2,
         false},
        {"150 characters of words", words, 200, 2, true},
        {"150 characters of one word", QString(150, 'w'), 200, 2, true},
        {"narrower than a letter", "render", 1, 2, true},
    };
    for (const Case& c : cases) {
        const QStringList lines = SearchResultDelegate::nameLines(c.name, font, c.width);
        ASSERT_EQ(lines.size(), c.lines) << c.label;
        const QString last = lines.last();
        EXPECT_EQ(last.endsWith(QChar(0x2026)), c.cut) << c.label << ": " << last.toStdString();
        // Puts the lines back together without the mark. The result must be the name or a true
        // beginning of it, so the space at a line break has to stay in one of the lines.
        const QString shown = lines.join(QString()).remove(QChar(0x2026));
        if (c.cut) {
            EXPECT_TRUE(c.name.startsWith(shown)) << c.label << ": " << shown.toStdString();
            // A mark on a name that is shown whole would be misleading, so something must really
            // be missing.
            EXPECT_LT(shown.size(), c.name.size()) << c.label;
        } else {
            EXPECT_EQ(shown, c.name) << c.label;
        }
        for (const QString& line : lines) {
            // The space kept at a break may hang over the edge, hence the trimming. The ellipsis
            // sets the limit when the width is smaller than the mark itself.
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()),
                      qMax(c.width, metrics.horizontalAdvance(QChar(0x2026))))
                << c.label << ": " << line.toStdString();
        }
    }
}

TEST(Sidebar, BuildingLineAndBusyIndicatorFollowTheIndexBuild)
{
    TempDir dir;
    // Slows the engine down by a second, so the indexing state lasts long enough to be seen.
    const ScopedEngine engine(writePaneEngine(dir, "sleep 1"));
    dir.write("p/main.js", "x\n");
    WorkspaceViewModel model;
    Sidebar sidebar(model);
    model.loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return !model.isScanning(); }));
    // Waits until the file's analysis is over while the index is still being built, so the
    // indicator shown can be put down to the index alone.
    ASSERT_TRUE(waitFor([&] { return model.isIndexing() && !model.isAnalyzingFile(); }));
    EXPECT_EQ(textOf(&sidebar, "indexing"), "Building project relationships\u2026");
    EXPECT_TRUE(showsWidget(sidebar, "busy-indicator"));
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    // Lets the sidebar catch up with the model before checking what it no longer shows.
    pumpFor(50);
    EXPECT_FALSE(showsWidget(sidebar, "indexing"));
    EXPECT_FALSE(showsWidget(sidebar, "busy-indicator"));
    // With the work done, the card's subtitle shows the model's status text again.
    EXPECT_EQ(textOf(&sidebar, "card-subtitle"), model.statusMessage());
}
