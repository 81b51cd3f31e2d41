#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Folds a heuristic analysis of a file into its syntax-tree analysis: the
// syntax-tree side wins every conflict, the heuristic side adds what it lacks,
// and the result carries `noticeText` as a warning (marking it partial).
QVariantMap mergeRecoveredAnalysis(QVariantMap base, QVariantMap heuristic,
                                   const QString& noticeText);

// The base entries followed by the extra entries whose merge key no entry
// before them has.
QVariantList mergeUniqueFlatEntries(const QVariantList& base, const QVariantList& extra);

// type|target|path|label|name (or method)|line of a route, quick link or
// related file.
QString flatEntryMergeKey(const QVariantMap& entry);
