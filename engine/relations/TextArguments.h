#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// How many arguments the calls of a line scanner's text pass, for languages
// read without a syntax tree. The text has its comments and strings blanked.

enum class TextArgumentStyle {
    Kotlin, // `*xs` spreads; a lambda after ")" on the same line is one more
    Ruby,   // `*xs`, `**h` and `name:` leave the count open; `&blk` is no argument
};

// Every parenthesised list of one stretch of text, read in one pass.
class TextArgumentTable {
public:
    TextArgumentTable(const QString& text, int from, int to, TextArgumentStyle style);

    // The arguments of the call whose "(" stands at `open`; -1 when not
    // known (a spread, a list that does not close within the stretch).
    int countAt(int open) const;

private:
    const QString& m_text;
    int m_to;
    TextArgumentStyle m_style;
    struct List {
        int count; // -1 for unknown
        int close; // the position of its ")"
    };
    QHash<int, List> m_lists; // by the position of "("
};

// Lists `site` under `key` (its qualifier and name) once, with `count`
// arguments (-1: not known); a repeat with another count leaves the listed
// one's count open. Past `limit` entries a new key is left out and `cut` set.
void listTextCallSite(QVariantList& list, QHash<QString, int>& listed, const QString& key,
                      QVariantMap site, int count, int limit, bool* cut);
