#pragma once

#include "support/EngineRunner.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// A fixture project that a test suite indexes once, into a cache of its own,
// and then asks about.
class FixtureProject {
public:
    // `fixture`: the project's folder below the fixtures root.
    explicit FixtureProject(const QString& fixture);
    QString root() const { return m_root; }
    QString file(const char* relative) const;
    // The answer to a request on the project: --root and --cache, then `mode`.
    QVariantMap run(const QStringList& mode) const;

private:
    QString m_root;
    TempDir m_cache;
};
