/*
 * Runs the engine as a child process for the tests, and supplies their temporary folders, fixture
 * copies and readable assertion output. dumpFileJson goes through runEngine and then json(), which
 * parses the first of lines(). A failed start or a crash is reported through the exit code, so
 * callers have to check it before they trust the output. A TempDir owns its folder until it is
 * destroyed, and copyFixture fills one through write().
 */
#include "support/EngineRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>

QList<QByteArray> EngineRun::lines() const
{
    // Output that ends in a newline splits into one extra empty piece, which is dropped: "a\n"
    // counts as one line. Just one piece goes, so a blank line before it still counts.
    QList<QByteArray> result = out.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

QVariantMap EngineRun::json() const
{
    const QList<QByteArray> all = lines();
    if (all.isEmpty())
        return QVariantMap();
    return QJsonDocument::fromJson(all.first()).object().toVariantMap();
}

EngineRun runEngine(const QStringList& arguments, const QByteArray& input,
                    const QString& workingDirectory, const QStringList& extraEnvironment)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // The child inherits the environment of the test, and the extra entries are added or replace
    // inherited ones. They are cut at the first equals sign, so "A=b=c" sets A to "b=c".
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnvironment) {
        const int eq = entry.indexOf(QLatin1Char('='));
        environment.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORVALT_ENGINE_PATH), arguments);
    EngineRun run;
    // The run goes back with empty output and its default exit code of -1.
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    // Signals the end of input; a child that reads to the end would otherwise keep waiting.
    process.closeWriteChannel();
    process.waitForFinished(240000);
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // exitCode() only means something after a normal exit, so a crash is turned into -1, like a
    // failed start.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

QString fixturePath(const QString& relative)
{
    return QDir(QStringLiteral(CORVALT_FIXTURES_DIR)).filePath(relative);
}

QString copyFixture(const TempDir& dir, const QString& relative)
{
    const QDir fixture(fixturePath(relative));
    // Visits files only, so folders appear in the copy through dir.write() and empty ones are left
    // out.
    QDirIterator it(fixture.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile source(it.next());
        if (source.open(QIODevice::ReadOnly))
            dir.write(fixture.relativeFilePath(source.fileName()), source.readAll());
    }
    return dir.path();
}

TempDir::TempDir()
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/corvalt-test-XXXXXX"));
    // The local object only picks a unique name and creates the folder. With automatic removal on,
    // the folder would vanish at the end of this constructor.
    dir.setAutoRemove(false);
    m_path = QFileInfo(dir.path()).canonicalFilePath();
}

TempDir::~TempDir()
{
    // The canonical path is empty when the folder does not exist, and then there is nothing to
    // remove.
    if (m_path.isEmpty())
        return;
    // By bytes, not through QDir: tests write names that are not UTF-8, and
    // folders they made unreadable, which QDir would leave behind in /tmp.
    const QByteArray root = QFile::encodeName(m_path);
    const auto openUp = [](const char* path, const struct stat*, int type, struct FTW*) {
        if (type == FTW_D || type == FTW_DNR)
            ::chmod(path, 0700);
        return 0;
    };
    // Runs in the second walk, after the first has opened up the folders. FTW_DEPTH hands over the
    // content before its folder, since remove() fails on a folder that is not empty, and FTW_PHYS
    // keeps links from being followed out of the tree.
    const auto removeOne = [](const char* path, const struct stat*, int, struct FTW*) {
        ::remove(path);
        return 0;
    };
    ::nftw(root.constData(), openUp, 16, FTW_PHYS);
    ::nftw(root.constData(), removeOne, 16, FTW_PHYS | FTW_DEPTH);
}

QString TempDir::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

QString TempDir::write(const QString& name, const QByteArray& content) const
{
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opening empties an existing file, so writing the same name again replaces its content.
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}

void PrintTo(const QStringList& value, std::ostream* out)
{
    *out << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
}

void PrintTo(const QVariant& value, std::ostream* out)
{
    // Maps and lists are printed as compact JSON, because toString() gives empty text for them.
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isObject())
        *out << QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact).constData();
    else if (json.isArray())
        *out << QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact).constData();
    else
        *out << value.toString().toStdString();
}

QVariantMap dumpFileJson(const QString& path)
{
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    // EXPECT is used because gtest's fatal ASSERT macros need a function that returns void.
    EXPECT_EQ(run.exitCode, 0) << path.toStdString();
    EXPECT_EQ(run.lines().size(), 1) << path.toStdString();
    return run.json();
}

QStringList noticesOf(const QVariantMap& answer, const char* key)
{
    QStringList messages;
    for (const QVariant& notice : answer.value(QLatin1String(key)).toList())
        messages << notice.toMap().value(QStringLiteral("message")).toString();
    return messages;
}

bool anyContains(const QStringList& messages, const QString& part)
{
    for (const QString& message : messages) {
        if (message.contains(part))
            return true;
    }
    return false;
}
