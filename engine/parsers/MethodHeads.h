#pragma once

#include "parsers/FallbackFrame.h"

#include <QString>
#include <QStringList>

struct LineStart;

// The method heads of the Java and C# fallbacks: modifiers and white space,
// a return type of word characters, angle and square brackets, commas, dots
// and question marks, the name, a parameter list without ";", "{" or "}", and
// what the language lets follow it up to the body's brace. The words before
// the name are judged once each, however many lines start among them.
class MethodHeads {
public:
    // `suffixEnd` takes the offset of the list's ")" and answers the match end or -1.
    MethodHeads(const QString& text, const QStringList& modifiers,
                std::function<int(int)> suffixEnd);

    // The match end of a head at a line's lead, or -1; `nameStart` and `name`
    // are set on a match.
    int matchAt(const LineStart& at, QString& name);

private:
    const QString& m_text;
    QStringList m_modifiers;
    RunEnds m_headRun;
    WordRuns m_modifierWords;
    ParameterListEnds m_parameters;
};

// The names a method pass passes over: statements such as "} else if (x) {".
bool isControlStatementName(const QString& name);
