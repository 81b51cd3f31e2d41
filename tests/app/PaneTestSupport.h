#pragma once

// Helpers for the tests of the sidebar and the inspector panes: a fake engine,
// and reading what a pane shows by object name.

#include "AppTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QAbstractButton>
#include <QLabel>

// A fake engine: a build waits for the prelude and succeeds, a search answers
// with the text of "search.json" beside it (no hits without one), a file gets an
// analysis with no symbols.
inline QString writePaneEngine(const TempDir& dir, const QByteArray& buildPrelude = QByteArray())
{
    const QByteArray search = dir.filePath("search.json").toUtf8();
    return writeFakeEngine(
        dir,
        "if [ \"$3\" = --build-index ]; then\n" + buildPrelude
            + "\necho '{\"files\":1}'; exit 0; fi\n" + "if [ \"$3\" = --search ]; then if [ -f '"
            + search + "' ]; then cat '" + search
            + "'; else echo '{\"results\":[]}'; fi; exit 0; fi\n"
              "if [ \"$1\" = --dump-file ]; then p=\"$2\"; else p=\"$4\"; fi\n"
              "printf '{\"path\":\"%s\",\"fileName\":\"%s\",\"language\":\"script\",\"summary\":\"ok\","
              "\"analysisSourceMode\":\"ast\",\"symbols\":[]}\\n' \"$p\" \"$(basename \"$p\")\"\n");
}

// The widgets of that name below root that show while root shows.
template <class T = QWidget>
QList<T*> shown(const QWidget* root, const QString& name)
{
    QList<T*> found;
    for (T* widget : root->findChildren<T*>(name)) {
        if (widget->isVisibleTo(root)) {
            found.append(widget);
        }
    }
    return found;
}

// The texts of the shown labels of that name below root, in creation order.
inline QStringList shownTexts(const QWidget* root, const QString& name)
{
    QStringList texts;
    for (const QLabel* label : shown<QLabel>(root, name)) {
        texts.append(label->text());
    }
    return texts;
}

// The first shown label text of that name directly inside widget's subtree.
inline QString textOf(const QWidget* widget, const QString& name)
{
    const QList<QLabel*> labels = shown<QLabel>(widget, name);
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// The shown card (object name "card") with that title, or null.
inline QWidget* cardTitled(const QWidget* root, const QString& title)
{
    for (QWidget* card : shown(root, QStringLiteral("card"))) {
        if (textOf(card, QStringLiteral("card-title")) == title) {
            return card;
        }
    }
    return nullptr;
}

inline QStringList cardTitles(const QWidget* root)
{
    QStringList titles;
    for (QWidget* card : shown(root, QStringLiteral("card"))) {
        titles.append(textOf(card, QStringLiteral("card-title")));
    }
    return titles;
}

// One selection row as "title | subtitle | action", with " (disabled)" when the
// row is.
inline QString describeRow(const QWidget* row)
{
    const QList<QAbstractButton*> buttons =
        shown<QAbstractButton>(row, QStringLiteral("row-action"));
    QString text = textOf(row, QStringLiteral("row-title")) + " | "
                   + textOf(row, QStringLiteral("row-subtitle")) + " | "
                   + (buttons.isEmpty() ? QString() : buttons.first()->text());
    if (!row->isEnabled()) {
        text += " (disabled)";
    }
    return text;
}

inline QStringList rowsOf(const QWidget* card,
                          const QString& rowName = QStringLiteral("selection-row"))
{
    QStringList rows;
    for (const QWidget* row : shown(card, rowName)) {
        rows.append(describeRow(row));
    }
    return rows;
}

inline QAbstractButton* rowButton(const QWidget* card, int index,
                                  const QString& rowName = QStringLiteral("selection-row"))
{
    const QList<QWidget*> rows = shown(card, rowName);
    if (index >= rows.size()) {
        return nullptr;
    }
    const QList<QAbstractButton*> buttons =
        shown<QAbstractButton>(rows.at(index), QStringLiteral("row-action"));
    return buttons.isEmpty() ? nullptr : buttons.first();
}
