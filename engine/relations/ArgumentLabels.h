#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Which declarations a call's argument labels can reach (Swift): a call
// writes the labels of the parameters it fills, in order, and may leave out
// only those with a default value.

struct DeclaredParameter {
    QString label; // empty for "_"
    bool optional = false;
    bool variadic = false;
};

// The parameters of the function or initialiser named `name` whose
// declaration `snippet` starts with; false when the header cannot be read
// (the declaration then rules no call out).
bool swiftDeclaredParameters(const QString& snippet, const QString& name,
                             QVector<DeclaredParameter>* parameters);

// Whether a call writing `labels` (then a trailing closure, if any) can
// fill `parameters`.
bool argumentLabelsFit(const QVector<DeclaredParameter>& parameters, const QStringList& labels,
                       bool trailingClosure);
