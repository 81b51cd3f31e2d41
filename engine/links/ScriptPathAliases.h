#pragma once

#include <QString>
#include <QStringList>

// Where a bare module specifier (one that starts with neither "./" nor "../")
// may lie in the project, as the nearest tsconfig.json or jsconfig.json above
// the importing file says through compilerOptions.paths and baseUrl, read as
// the TypeScript compiler reads them: the exact pattern, else the matching
// pattern with the longest text before its "*", its substitutions in order;
// then the specifier below baseUrl. `extends` is followed (a file or a
// package's config under node_modules) while it stays inside the project:
// the nearest folder above the config that holds ".git", else the config's
// own folder.
struct ScriptAliasBases {
    // Absolute paths, each tried as a relative import's base is tried (the
    // path itself, its suffixes, its index files); the first existing file wins.
    QStringList bases;
    // A pattern that names the project's own modules matched (one with text
    // before its "*", or one without "*"): when no base names a file, the
    // import names a missing project file, not a package.
    bool claimed = false;
};

// Empty when no config applies or the specifier is relative. `folder` is the
// importing file's absolute folder. The configs are parsed once per process
// and kept while every file of their `extends` chain keeps its size and
// modification time.
ScriptAliasBases scriptAliasBases(const QString& folder, const QString& specifier);
