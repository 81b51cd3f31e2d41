#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Records of what a file links to: its dependencies, the routes it declares and
// the files that belong with it. Every writer of those lists builds them here.

// {local, imported}, both trimmed. `imported` is the exported name, "default"
// for a default export or a CommonJS value, or "*" for the whole module.
QVariantMap makeImportBinding(const QString& local, const QString& imported);

// A dependency entry: `context` (a source context item) plus target, type,
// label, path and exists; `bindings` only when the list is not empty.
QVariantMap makeDependencyItem(QVariantMap context, const QString& target, const QString& type,
                               const QString& label, const QString& path, bool exists,
                               const QVariantList& bindings = QVariantList());

// The bindings repeated imports add to the entries of one dependency list.
// Each entry is changed in place, never copied with its bindings, and a
// binding is looked up in a set: a module imported N times costs N steps,
// not N times the bindings gathered so far.
class DependencyBindingsMerge {
public:
    // Adds `bindings` to the entry at `index` of `entries`; with `distinct`
    // only those the entry does not hold yet, in order, so that a second
    // import of one module keeps the names it brings in.
    void add(QVariantList& entries, int index, const QVariantList& bindings, bool distinct);

private:
    QHash<int, QSet<QString>> m_held; // entry position -> its bindings' keys
};

// A dependency on a name that is not looked up as a project file (a package,
// namespace or module): `word` is both its detail and its type, `name` both
// its target and its label, the path is empty and it counts as existing.
QVariantMap makeNamedDependencyItem(const QString& sourcePath, const QString& sourceLanguage,
                                    int line, const QString& snippet, const QString& word,
                                    const QString& name);

// A route entry: `context` plus method, path, the label "METHOD path", the
// owner (the receiver it is registered on) and the handler (the name of the
// callable the registration passes); owner and handler are left out when empty.
QVariantMap makeRouteItem(QVariantMap context, const QString& owner, const QString& method,
                          const QString& path, const QString& handler = QString());

// The routes without those whose path holds a scheme (https://host/x): such a
// path is the URL of a request the file sends, never one it serves.
QVariantList withoutClientUrls(const QVariantList& routes);

// A related-file entry for an existing file given by its absolute path.
QVariantMap makeRelatedFileItem(const QString& absolutePath, const QString& type);

// A link or import target without its query and fragment: cut before the
// first '?' or '#', then trimmed. Every writer of script dependencies keys its
// entries by this form, so `./a?v=2` and `./a` are one dependency.
QString normalizeLinkedAssetTarget(const QString& target);
