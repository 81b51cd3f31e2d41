/*
 * Swaps the two XDG variables for folders inside a temporary one and puts the old values back on
 * destruction, so the object must exist before anything reads those paths or starts a process that
 * inherits them.
 */
#include "support/PrivateHome.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

void restore(const char* name, bool had, const QByteArray& old)
{
    // The flag tells an unset variable from one set to an empty value; the saved bytes are empty
    // in both cases.
    if (had) {
        qputenv(name, old);
    } else {
        qunsetenv(name);
    }
}

} // namespace

PrivateHome::PrivateHome()
    : m_oldCache(qgetenv("XDG_CACHE_HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME")),
      m_hadCache(qEnvironmentVariableIsSet("XDG_CACHE_HOME")),
      m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    if (!m_folder.isValid()) {
        std::fprintf(stderr, "no temporary folder for the test's cache\n");
        std::abort();
    }
    const QString cache = m_folder.filePath(QStringLiteral("cache"));
    const QString config = m_folder.filePath(QStringLiteral("config"));
    QDir().mkpath(cache);
    QDir().mkpath(config);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
}

PrivateHome::~PrivateHome()
{
    restore("XDG_CACHE_HOME", m_hadCache, m_oldCache);
    restore("XDG_CONFIG_HOME", m_hadConfig, m_oldConfig);
}
