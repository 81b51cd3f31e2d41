#pragma once

#include <QString>

// The class a type extends, read from the header of its snippet: the first
// name after "extends" (Java, scripts, PHP) or after the colon (C#); empty
// when it names none or the language writes bases otherwise. A base written
// through a package or namespace (React.Component) is kept whole.
QString baseTypeName(const QString& language, const QString& snippet);
