#pragma once

// Helpers for the app's tests: fake engines written as shell scripts, a scoped
// CORVALT_ENGINE, and a count of this process's child processes.

#include "support/EngineRunner.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

// Writes an executable shell script and returns its path.
inline QString writeFakeEngine(const TempDir& dir, const QByteArray& body,
                               const QString& name = QStringLiteral("fake-engine"))
{
    const QString path = dir.write(name, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner
                                    | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return path;
}

// Sets CORVALT_ENGINE (or removes it, for an empty value) for one scope.
class ScopedEngine {
public:
    explicit ScopedEngine(const QString& path)
        : m_wasSet(qEnvironmentVariableIsSet("CORVALT_ENGINE")), m_old(qgetenv("CORVALT_ENGINE"))
    {
        if (path.isNull()) {
            qunsetenv("CORVALT_ENGINE");
        } else {
            qputenv("CORVALT_ENGINE", QFile::encodeName(path));
        }
    }
    ~ScopedEngine()
    {
        if (m_wasSet) {
            qputenv("CORVALT_ENGINE", m_old);
        } else {
            qunsetenv("CORVALT_ENGINE");
        }
    }

private:
    bool m_wasSet;
    QByteArray m_old;
};

// The processes whose parent is this test process, zombies included.
inline int childProcessCount()
{
    int count = 0;
    const QString self = QString::number(::getpid());
    for (const QString& entry :
         QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        // Fields after the parenthesised command: state, then the parent id.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1()) {
            ++count;
        }
    }
    return count;
}

// The lines a logging fake engine wrote, one argument per line.
inline QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Changes the working folder for one scope.
class ChangeDirectory {
public:
    explicit ChangeDirectory(const QString& path) : m_old(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~ChangeDirectory() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};
