#pragma once

#include <QChar>
#include <QString>

// A code-only copy of a shell script: quoted string contents, comments and
// here-document bodies become spaces, command substitutions (also inside
// double quotes) stay code, and every line feed keeps its position, so offsets
// and line numbers of the copy hold for the script.
class ShellNoiseBlanker {
public:
    explicit ShellNoiseBlanker(const QString& source);

    // Scans code from `position`, blanking noise on the way, until `stop`
    // (a ')' only outside nested parentheses; QChar() for none). Returns the
    // index just after the stop character, or the text length.
    int scanCode(int position, QChar stop);

    // Spaces over [from, to), line feeds excepted.
    void blank(int from, int to);

    // True when the line starting at `position` is a shell function header.
    bool functionHeaderStartsAt(int position) const;

    // The working copy; blanked once scanCode(0, QChar()) has run.
    QString text;
    // UTF-16 length of the text at construction.
    int length = 0;

private:
    int scanCodeNested(int position, QChar stop, int nesting);
    int scanDoubleQuoted(int quote, int nesting);
    int scanSingleQuoted(int quote);
    int scanHereDocument(int position);
};
