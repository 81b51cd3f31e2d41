#include "analysis/SymbolParser.h"

#include "support/EngineRunner.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A folder of pages: each page, script and stylesheet is answered from its
// own folder's pages and stylesheets, whether one process asks about one
// file or about every file of the folder in turn, as an index helper does.

namespace {

using Strings = std::vector<std::string>;

Strings strings(const QVariant& list)
{
    Strings out;
    for (const QVariant& value : list.toList())
        out.push_back((value.type() == QVariant::Map ? value.toMap().value("name") : value)
                          .toString()
                          .toStdString());
    return out;
}

// "type | label @ line" per quick link.
Strings linksOf(const QVariantMap& result)
{
    Strings out;
    for (const QVariant& value : result.value(QStringLiteral("quickLinks")).toList()) {
        const QVariantMap link = value.toMap();
        out.push_back(QStringLiteral("%1 | %2 @ %3")
                          .arg(link.value("type").toString(), link.value("label").toString())
                          .arg(link.value("line").toInt())
                          .toStdString());
    }
    return out;
}

// "name: called by ..." per top-level symbol.
Strings callersOf(const QVariantMap& result)
{
    Strings out;
    for (const QVariant& value : result.value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = value.toMap();
        QStringList callers;
        for (const QVariant& caller : symbol.value("calledBy").toList())
            callers.append(caller.toMap().value("name").toString());
        out.push_back((symbol.value("name").toString() + QStringLiteral(": ") + callers.join(", "))
                          .toStdString());
    }
    return out;
}

// The pages of the fixture link each other, share a script and a stylesheet,
// and take further classes from a stylesheet beside them that none links.
TEST(PageFolder, PagesScriptsAndStylesheetsOfOneFolder)
{
    TempDir dir;
    const QString root = copyFixture(dir, "weblinks/page_folder");

    const QVariantMap index = dumpFileJson(root + "/index.html");
    EXPECT_EQ(linksOf(index),
              (Strings{"stylesheet | theme.css @ 4", "script | app.js @ 5", "page | about.html @ 8",
                       "page | guide.html#start @ 8", "dom-id-use | #menu \u2190 app.js:2 @ 2"}));
    EXPECT_EQ(callersOf(index), (Strings{"#menu: ", "<button onclick>: ", "startIndex: "}));
    const QVariantMap indexCss = index.value("cssSummary").toMap();
    EXPECT_EQ(strings(indexCss.value("availableClasses")),
              (Strings{"btn", "card", "nav", "unusedRule"}));
    EXPECT_EQ(strings(indexCss.value("matchedClasses")), (Strings{"nav", "btn"}));
    EXPECT_EQ(strings(indexCss.value("missingClasses")), (Strings{"wide"}));

    // Its only class comes from the stylesheet beside it.
    const QVariantMap aboutCss = dumpFileJson(root + "/about.html").value("cssSummary").toMap();
    EXPECT_EQ(strings(aboutCss.value("matchedClasses")), (Strings{"card"}));
    EXPECT_EQ(
        strings(
            dumpFileJson(root + "/guide.html").value("cssSummary").toMap().value("missingClasses")),
        (Strings{"hidden-x"}));

    const QVariantMap app = dumpFileJson(root + "/app.js");
    EXPECT_EQ(linksOf(app),
              (Strings{"consumer | about.html @ 6", "consumer | index.html @ 5",
                       "css-class-missing | .open \u2014 no rule or element in linked pages @ 2",
                       "dom-id | #menu \u2192 index.html:8 @ 8",
                       "css-class | .btn \u2192 theme.css:2 @ 2",
                       "dom-id-missing | #nowhere \u2014 no such element in about.html @ 7"}));
    EXPECT_EQ(callersOf(app), (Strings{"openMenu: <button onclick>", "missingLink: "}));
}

// "label@line" per consumer.
Strings consumerPages(const QVariantList& consumers)
{
    Strings out;
    for (const QVariant& value : consumers)
        out.push_back(QStringLiteral("%1@%2")
                          .arg(value.toMap().value("label").toString())
                          .arg(value.toMap().value("line").toInt())
                          .toStdString());
    return out;
}

// One process asks about every script and page of a folder of 120 pages, as a
// helper does for its batch: each script's consumers are the pages that load
// it by name, through a link to it, or by its file name from another folder,
// in name order; a page added between two questions is seen by the second.
TEST(PageFolder, ConsumersOfEveryFileAskedInOneProcess)
{
    TempDir dir;
    const int pages = 120;
    for (int k = 0; k < 6; ++k)
        dir.write(QStringLiteral("script%1.js").arg(k), "function f() {}\n");
    ASSERT_TRUE(QFile::link(dir.filePath("script3.js"), dir.filePath("alias.js")));
    std::vector<Strings> expected(6);
    for (int i = 0; i < pages; ++i) {
        const int k = i % 6;
        // Page i loads script k: by name, through the link (k = 3, every
        // second such page), or by file name from a folder that does not
        // exist (k = 4).
        const QString target = k == 3 && i % 2 ? QStringLiteral("alias.js")
                               : k == 4        ? QStringLiteral("lib/script4.js")
                                               : QStringLiteral("script%1.js").arg(k);
        const QString name = QStringLiteral("page%1.html").arg(i, 3, 10, QLatin1Char('0'));
        dir.write(name, QStringLiteral("<html>\n<script src=\"%1\"></script>\n"
                                       "<script>function inline%2() {}</script>\n</html>\n")
                            .arg(target)
                            .arg(i)
                            .toUtf8());
        // Line 1 when the script's name does not occur (the link).
        expected[size_t(k)].push_back(
            (name + QStringLiteral("@%1").arg(target == QLatin1String("alias.js") ? 1 : 2))
                .toStdString());
    }
    const SymbolParser parser;
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(consumerPages(parser.findHtmlConsumersForAsset(
                          dir.filePath(QStringLiteral("script%1.js").arg(k)), "script")),
                      expected[size_t(k)]);
        }
        // An inline script block asks about its own page, which no page loads.
        for (int i = 0; i < pages; i += 17)
            EXPECT_TRUE(
                parser
                    .findHtmlConsumersForAsset(
                        dir.filePath(QStringLiteral("page%1.html").arg(i, 3, 10, QLatin1Char('0'))),
                        "script")
                    .isEmpty());
    }

    dir.write("extra.html", "<script src=\"script0.js\"></script>\n");
    expected[0].insert(expected[0].begin(), "extra.html@1");
    EXPECT_EQ(consumerPages(parser.findHtmlConsumersForAsset(dir.filePath("script0.js"), "script")),
              expected[0]);
}

// A small stylesheet beside many large pages: finding its users reads a few
// megabytes of pages at most, and the answer says that the list was cut.
TEST(PageFolder, UsersOfAFileBesideManyLargePagesAreSoughtWithinABound)
{
    TempDir dir;
    const QString style = dir.write(QStringLiteral("style.css"), ".a { color: red }\n");
    const QByteArray body = QByteArray("<div class=\"a\">x</div>\n").repeated(38000);
    const auto pageNamed = [&](int i) {
        dir.write(QStringLiteral("p%1.html").arg(i),
                  "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head><body>" + body
                      + "</body></html>\n");
    };
    const auto consumersAndCut = [&](int& consumers) {
        const QVariantMap result = dumpFileJson(style);
        consumers = 0;
        for (const QVariant& link : result.value(QStringLiteral("quickLinks")).toList())
            consumers += link.toMap().value(QStringLiteral("type")).toString() == "consumer";
        for (const QVariant& notice : result.value(QStringLiteral("analysisNotices")).toList()) {
            if (notice.toMap().value(QStringLiteral("message")).toString().contains("incomplete"))
                return true;
        }
        return false;
    };
    for (int i = 0; i < 2; ++i)
        pageNamed(i);
    int consumers = 0;
    EXPECT_FALSE(consumersAndCut(consumers));
    EXPECT_EQ(consumers, 2);
    for (int i = 2; i < 12; ++i)
        pageNamed(i);
    EXPECT_TRUE(consumersAndCut(consumers));
    EXPECT_GE(consumers, 1);
    EXPECT_LT(consumers, 12);
}

} // namespace
