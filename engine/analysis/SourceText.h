#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

// Opens a source file read-only, in binary. An empty path, and anything that
// exists but is not a regular file (directory, FIFO, device, socket), is
// refused before it is opened, so a pipe can never block the engine or feed
// it without end.
bool openSourceFile(QFile& file, const QFileInfo& info);

// The whole file decoded as UTF-8 up to its first NUL byte, each CR LF pair
// read as one LF; false when it cannot be opened.
bool readSourceText(const QString& path, QString& text);

// The decoded text of an opened file.
QString decodeSourceBytes(QFile& file);
