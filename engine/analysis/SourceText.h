#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Opens a source file read-only, in binary. An empty path, and anything that
// exists but is not a regular file (directory, FIFO, device, socket), is
// refused before it is opened, so a pipe can never block the engine or feed
// it without end.
bool openSourceFile(QFile& file, const QFileInfo& info);

enum class SourceRead {
    Read,
    Unreadable, // refused as above, or it could not be opened
    TooLarge,   // a regular file over the size limit; its bytes are not read
};

// All bytes of a source file, refused as openSourceFile refuses, with one
// open and as few reads as its size allows. `size` is the size the file had
// before it was opened. For an Unreadable file, `reason` (when given) says
// why: "No such file or directory", "Is a directory", "Permission denied",
// "Not a regular file".
SourceRead readSourceBytes(const QString& path, qint64 sizeLimit, QByteArray& bytes, qint64& size,
                           QString* reason = nullptr);

// The whole file decoded as UTF-8 up to its first NUL byte, each CR LF pair
// read as one LF and each lone CR as an LF; false when it cannot be opened.
bool readSourceText(const QString& path, QString& text);

// The decoded text of a file's bytes, as readSourceText decodes them.
QString decodeSourceBytes(QByteArray bytes);
