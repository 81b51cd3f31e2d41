#pragma once

#include <QByteArray>
#include <QTemporaryDir>

// Points the user's cache and configuration folders (XDG_CACHE_HOME,
// XDG_CONFIG_HOME) at a temporary folder for the life of the object, so that
// a test process and every engine it starts write nothing outside it. The
// folder goes with the object.
class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

private:
    QTemporaryDir m_folder;
    QByteArray m_oldCache;
    QByteArray m_oldConfig;
    bool m_hadCache;
    bool m_hadConfig;
};
