#pragma once

// A project for tests of Refresh File, whose engine answers what the test last
// wrote for each file.

#include "WindowTestSupport.h"

#include <memory>

// A project whose engine answers each file with answers/<file name>.json (@PATH@
// standing for the path), a search with search.json, and an index build with
// statistics. The test rewrites the answers as it changes the files.
struct RefreshProject {
    TempDir dir;
    std::unique_ptr<ScopedEngine> engine;
    corvalt::app::WorkspaceViewModel model;

    RefreshProject()
    {
        dir.write("search.json", R"({"results":[]})");
        engine = std::make_unique<ScopedEngine>(writeFakeEngine(
            dir, "if [ \"$3\" = --build-index ]; then echo '{\"files\":1}'; exit 0; fi\n"
                 "if [ \"$3\" = --search ]; then cat '"
                     + dir.filePath("search.json").toUtf8()
                     + "'; exit 0; fi\n"
                       "if [ \"$1\" = --dump-file ]; then p=\"$2\"; else p=\"$4\"; fi\n"
                       "sed -e \"s|@PATH@|$p|g\" '"
                     + dir.filePath("answers").toUtf8() + "/'\"$(basename \"$p\")\".json\n"));
    }

    // The file and the engine's answer for it: functions at the given lines.
    void writeFile(const QString& name, const QByteArray& text,
                   const QVector<QPair<QByteArray, int>>& functions)
    {
        dir.write("p/" + name, text);
        QByteArray symbols;
        for (const auto& [function, line] : functions) {
            symbols += QByteArray(symbols.isEmpty() ? "" : ",") + R"({"kind":"function","name":")"
                       + function + R"(","line":)" + QByteArray::number(line) + "}";
        }
        dir.write("answers/" + name.section('/', -1) + ".json",
                  R"({"path":"@PATH@","fileName":")" + name.section('/', -1).toUtf8()
                      + R"(","language":"script","summary":"ok","analysisSourceMode":"ast",)"
                        R"("symbols":[)"
                      + symbols + "]}");
    }

    void open()
    {
        model.loadProject(dir.filePath("p"));
        ASSERT_TRUE(waitFor([&] { return model.indexReady() && settled(model); }));
    }

    QString path(const QString& name) const { return model.rootPath() + '/' + name; }

    void refreshAndWait()
    {
        model.refreshCurrentFile();
        ASSERT_TRUE(waitFor([&] { return model.isAnalyzingFile(); }));
        // An open search is asked again too.
        ASSERT_TRUE(waitFor([&] { return settled(model) && !model.isSearching(); }));
    }
};

// Two functions below `linesAbove` added lines: listTopProducts, then
// createProductReview.
inline QByteArray reviewFile(int linesAbove)
{
    return QByteArray("// added\n").repeated(linesAbove)
           + "function listTopProducts() {}\nfunction createProductReview() {\n  return 1;\n}\n";
}
