#pragma once

#include <QHash>
#include <QPair>
#include <QString>

struct RelationLinkPass;

// The file's symbol a nested function was made into, found by its name and
// the line of its declaration: a bare call its scope binds reaches that
// symbol, or nothing where the file lists none.
class LocalFunctionTargets {
public:
    explicit LocalFunctionTargets(RelationLinkPass& pass) : m_pass(pass) {}

    // The link table's slot of the callable named `name` declared on `line`,
    // or -1 (always for line 0).
    int slotOf(const QString& name, int line);

private:
    RelationLinkPass& m_pass;
    // By name and line, the callables among the file's symbols; filled on
    // first use.
    bool m_read = false;
    QHash<QPair<QString, int>, QString> m_keyByNameAndLine;
};
