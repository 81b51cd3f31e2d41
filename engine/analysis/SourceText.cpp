#include "analysis/SourceText.h"

bool openSourceFile(QFile& file, const QFileInfo& info)
{
    if (info.exists() && !info.isFile())
        return false;
    return file.open(QIODevice::ReadOnly | QIODevice::Text);
}

QString decodeSourceBytes(QFile& file)
{
    // The QByteArray overload stops at the first NUL byte.
    return QString::fromUtf8(file.readAll());
}

bool readSourceText(const QString& path, QString& text)
{
    QFile file(path);
    if (!openSourceFile(file, QFileInfo(path)))
        return false;
    text = decodeSourceBytes(file);
    return true;
}
