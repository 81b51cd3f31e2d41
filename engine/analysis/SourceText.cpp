#include "analysis/SourceText.h"

bool openSourceFile(QFile& file, const QFileInfo& info)
{
    // An empty name would make Qt complain on standard error.
    if (file.fileName().isEmpty() || (info.exists() && !info.isFile()))
        return false;
    // Not QIODevice::Text: that drops every carriage return, and a lone one
    // (old Mac line ends) would glue lines together.
    return file.open(QIODevice::ReadOnly);
}

QString decodeSourceBytes(QFile& file)
{
    QByteArray bytes = file.readAll();
    bytes.replace("\r\n", "\n");
    // The QByteArray overload stops at the first NUL byte.
    return QString::fromUtf8(bytes);
}

bool readSourceText(const QString& path, QString& text)
{
    QFile file(path);
    if (!openSourceFile(file, QFileInfo(path)))
        return false;
    text = decodeSourceBytes(file);
    return true;
}
