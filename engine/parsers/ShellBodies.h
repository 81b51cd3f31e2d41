#pragma once

#include <QMap>
#include <QString>
#include <QStringView>

// What a shell function's body says, each read in one pass over it. The
// readers give what the regular expressions they replace gave: ASCII word
// characters and blanks, leftmost-first choices, and nothing at all from text
// with a lone surrogate half, which such a search refuses.

// The command words of one function body, first to last: a word at the start
// of a line or of the body, or after a separator (";", "&", "|", "(", "{", "`",
// "$(", "&&", "||" or the words then, do, else), past blanks and one optional
// "command", "exec" or "time". Each search goes on after the word it found, so
// a word read as a command (also "then" after ";") hides what it introduces.
class ShellCommandWords {
public:
    // Over text[start, end).
    ShellCommandWords(const QString& text, int start, int end);

    // The next command word, or an empty view after the last one.
    QStringView next();

private:
    char16_t at(int i) const { return m_text[i].unicode(); }
    bool startsWith(int p, QLatin1String word) const;
    bool wordAt(int p, QLatin1String word) const;
    int skipBlanks(int q);
    int nameEnd(int word) const;
    int wordAfter(int q);
    int commandWordAt(int p);

    const QChar* m_text;
    int m_start;
    int m_end;
    int m_next;
    bool m_valid;
    // The last run of blanks read, [from, to): searches from neighbouring
    // offsets land in the same run and read it once.
    int m_runFrom = -1;
    int m_runTo = -1;
};

// The positional parameters a body uses: the highest of $1 to $9 (also as
// ${N}), the local names given to them ("local name=$N" and the like, the last
// one kept) and whether it takes the remaining arguments ($@, ${@ or $*).
// Single-quoted text on one line counts as empty quotes. `knownValid`: the
// caller knows the body is valid UTF-16.
struct ShellParameterUses {
    int count = 0;
    QMap<int, QString> declared;
    bool remaining = false;
};
ShellParameterUses shellParameterUses(const QString& body, bool knownValid);

// Whether echo, printf or cat stands as a whole word in the text.
bool namesOutputCommand(QStringView text, bool knownValid);
