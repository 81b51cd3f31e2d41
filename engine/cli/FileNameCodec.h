#pragma once

// File names are bytes; Qt holds them as text, decoded and encoded with the
// locale's codec. UTF-8 alone loses every name that is not valid UTF-8: its
// bytes come back as replacement characters, and the text then names no file.
// This codec decodes valid UTF-8 as UTF-8 and each byte it cannot decode as
// one private-use character (U+EF80 + byte - 0x80) that it encodes back as
// that byte, so any name the file system holds survives the trip through a
// QString, and through UTF-8 text and JSON as well.

#include <QByteArray>
#include <QString>

// Makes the file-name codec the codec for the locale of this process.
void installFileNameCodec();

// The two directions of the codec, as QFile::decodeName and
// QFile::encodeName use them once it is installed.
QString decodeFileName(const QByteArray& bytes);
QByteArray encodeFileName(const QString& name);
