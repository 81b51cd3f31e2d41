#pragma once

// The app's own small icon set, for desktops without an icon theme: a folder, an
// open folder, a document per language family, an editor and an error mark. Each icon has a
// second form for rows drawn on the selection colour, in which it stays visible.

#include <QIcon>
#include <QString>

namespace corvalt::app::BuiltinIcons {

QIcon folder(bool open);
// The document of a tree entry's type word ("code", "python", "csharp", …); any
// unknown word gets the plain document.
QIcon file(const QString& fileType);
// A document with a pen: "open in the default editor".
QIcon editor();
// A red disc with an exclamation mark: something failed.
QIcon error();

// The theme's icon of that name when the theme has one, else the fallback.
QIcon themedOr(const QString& themeName, const QIcon& fallback);

} // namespace corvalt::app::BuiltinIcons
