#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <ostream>

// Runs the built corvalt-engine and captures what it printed.
struct EngineRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QList<QByteArray> lines() const;
    // The first output line parsed as a JSON object (empty when it is not one).
    QVariantMap json() const;
};

EngineRun runEngine(const QStringList& arguments, const QByteArray& input = QByteArray(),
                    const QString& workingDirectory = QString(),
                    const QStringList& extraEnvironment = QStringList());

// `--dump-file path`, expected to answer one JSON line with status 0.
QVariantMap dumpFileJson(const QString& path);

QString fixturePath(const QString& relative);

// The messages of an answer's notices under `key`.
QStringList noticesOf(const QVariantMap& answer, const char* key = "analysisNotices");
// Whether any of `messages` holds `part`.
bool anyContains(const QStringList& messages, const QString& part);

// A fresh temporary folder for one test, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    QString path() const { return m_path; }
    QString filePath(const QString& name) const;
    // Writes a file (creating folders) and returns its absolute path.
    QString write(const QString& name, const QByteArray& content) const;

private:
    QString m_path;
};

// Copies a fixture folder (relative to the fixtures root) into dir, so that
// touching its files leaves the repository alone; returns dir's path.
QString copyFixture(const TempDir& dir, const QString& relative);

// Readable values in assertion messages.
void PrintTo(const QString& value, std::ostream* out);
void PrintTo(const QStringList& value, std::ostream* out);
void PrintTo(const QVariant& value, std::ostream* out);
