#pragma once

#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"
#include "syntax/FunctionSpans.h"

// Python imports resolved to files near the importing file, by existence
// probes only.

// A copy with strings and comments turned to spaces; line feeds stay.
QString blankPythonNoise(const QString& text);

// The file of a dotted module (`level` leading dots, 0 for an absolute
// import) imported by `filePath`, or an empty string. A relative import goes
// up `level` - 1 folders; an absolute one is searched from the first folder
// above the file's package and its next seven ancestors, each also through
// its "src" folder.
QString resolvePythonModule(const QString& filePath, const QString& module, int level);

// `parts` as a module file or package of `folder` (no parts: the folder's own
// "__init__.py"), or an empty string.
QString findPythonModuleIn(const QStringList& parts, const QDir& folder);

// The entries of one extraction, one per target and resolved path; a repeat
// adds its bindings to the first entry.
class PythonDependencyList {
public:
    PythonDependencyList(const QString& path, const QString& text);

    void addPythonDependency(const QString& target, const QString& resolved,
                             const QVariantList& bindings, int line);
    QVariantList entries() const { return m_entries; }
    // Where functions stand, so that an import inside one notes its lines.
    void setFunctionSpans(const FunctionSpans* spans) { m_spans = spans; }

private:
    QString m_path;
    QDir m_folder;
    TextLines m_lines;
    QVariantList m_entries;
    QHash<QString, int> m_indexByKey; // target|resolved -> position in m_entries
    DependencyBindingsMerge m_bindings;
    const FunctionSpans* m_spans = nullptr;
};
