#pragma once

#include <QString>

// True for a script or stylesheet whose name or line shape marks it as
// minified or bundled output.
bool looksLikeMinifiedSource(const QString& path, const QString& language, const QString& text);
