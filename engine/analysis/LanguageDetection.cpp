#include "analysis/LanguageDetection.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"

#include "analysis/FileStatus.h"

#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <cctype>

namespace {

constexpr int kMinifiedShortestText = 16384;
constexpr int kMinifiedLongestLine = 4000;
constexpr int kLongLineWithLongAverage = 2000;
constexpr double kLongAverage = 350.0;
constexpr int kFewLines = 9;
constexpr double kVeryLongAverage = 1200.0;
// A long line with a comma at least every this many characters and code
// punctuation (";(){}=") in under one character of a hundred is a list of
// names or values (an export list, a table of numbers), not minified code.
constexpr int kListCommaEvery = 40;
constexpr int kCodePunctuationPerCent = 1;

// Whether a long line is a list rather than code; see kListCommaEvery.
bool isListLine(QStringView line)
{
    qint64 commas = 0;
    qint64 punctuation = 0;
    for (const QChar c : line) {
        switch (c.unicode()) {
        case ',': ++commas; break;
        case ';':
        case '(':
        case ')':
        case '{':
        case '}':
        case '=': ++punctuation; break;
        default: break;
        }
    }
    return commas * kListCommaEvery >= line.size()
           && punctuation * 100 < qint64(kCodePunctuationPerCent) * line.size();
}

// Lower-cases ASCII letters only, so that no locale or Unicode folding can
// turn some other character into a suffix letter.
QString asciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            c = QChar(u + ('a' - 'A'));
    }
    return out;
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Qt Linguist writes its translation files as XML under the suffix "ts"; no
// TypeScript source starts like one. Only the first bytes are read.
bool readsAsQtTranslationFile(const QString& path)
{
    constexpr qint64 kHeadBytes = 512;
    // Opening a named pipe would wait for a writer.
    if (!fileStatus(path).regular)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kHeadBytes);
    int at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size() && std::isspace(static_cast<unsigned char>(head.at(at))))
        ++at;
    const QByteArray start = head.mid(at);
    if (start.startsWith("<?xml") || start.startsWith("<!DOCTYPE TS"))
        return true;
    // The root element itself; `<TSomething>x` is a TypeScript type assertion.
    if (!start.startsWith("<TS"))
        return false;
    return start.size() == 3 || start.at(3) == '>'
           || std::isspace(static_cast<unsigned char>(start.at(3)));
}

// One analysis asks for its file's language from several of its steps; the
// head is read once per analysis and path.
bool isQtTranslationFile(const QString& path)
{
    struct Answers {
        quint64 analysis = 0;
        QHash<QString, bool> byPath;
    };
    static thread_local Answers answers;
    const quint64 analysis = analysisNumber();
    if (analysis == 0)
        return readsAsQtTranslationFile(path);
    if (answers.analysis != analysis) {
        answers.analysis = analysis;
        answers.byPath.clear();
    }
    const auto known = answers.byPath.constFind(path);
    if (known != answers.byPath.constEnd())
        return *known;
    const bool answer = readsAsQtTranslationFile(path);
    answers.byPath.insert(path, answer);
    return answer;
}

} // namespace

const QVector<DetectionRow>& languageDetectionRows()
{
    static const QVector<DetectionRow> rows = {
        {QStringLiteral("json"), {}, {QStringLiteral("package.json")}},
        {QStringLiteral("php"), {QStringLiteral("php")}, {}},
        {QStringLiteral("html"),
         {QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("aspx"),
          QStringLiteral("ascx"), QStringLiteral("master"), QStringLiteral("ashx"),
          QStringLiteral("asmx"), QStringLiteral("asax")},
         {}},
        {QStringLiteral("script"),
         {QStringLiteral("js"), QStringLiteral("mjs"), QStringLiteral("cjs")},
         {}},
        {QStringLiteral("qml"), {QStringLiteral("qml")}, {}},
        {QStringLiteral("css"), {QStringLiteral("css")}, {}},
        {QStringLiteral("jsx"), {QStringLiteral("jsx")}, {}},
        {QStringLiteral("tsx"), {QStringLiteral("tsx")}, {}},
        {QStringLiteral("ts"),
         {QStringLiteral("ts"), QStringLiteral("mts"), QStringLiteral("cts")},
         {}},
        {QStringLiteral("json"), {QStringLiteral("json")}, {}},
        {QStringLiteral("python"), {QStringLiteral("py")}, {}},
        {QStringLiteral("java"), {QStringLiteral("java")}, {}},
        {QStringLiteral("swift"), {QStringLiteral("swift")}, {}},
        {QStringLiteral("csharp"), {QStringLiteral("cs")}, {}},
        {QStringLiteral("rust"), {QStringLiteral("rs")}, {}},
        {QStringLiteral("objc"), {QStringLiteral("m"), QStringLiteral("mm")}, {}},
        {QStringLiteral("cpp"),
         {QStringLiteral("c"), QStringLiteral("cc"), QStringLiteral("cpp"), QStringLiteral("cxx"),
          QStringLiteral("h"), QStringLiteral("hh"), QStringLiteral("hpp"), QStringLiteral("hxx")},
         {}},
        {QStringLiteral("ruby"),
         {QStringLiteral("rb"), QStringLiteral("rake"), QStringLiteral("gemspec"),
          QStringLiteral("ru")},
         {QStringLiteral("Rakefile"), QStringLiteral("Gemfile")}},
        {QStringLiteral("scss"), {QStringLiteral("scss")}, {}},
        {QStringLiteral("less"), {QStringLiteral("less")}, {}},
        {QStringLiteral("kotlin"), {QStringLiteral("kt"), QStringLiteral("kts")}, {}},
        {QStringLiteral("shell"),
         {QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh")},
         {}},
        {QStringLiteral("go"), {QStringLiteral("go")}, {}},
        {QStringLiteral("sql"), {QStringLiteral("sql")}, {}},
        {QStringLiteral("vbnet"), {QStringLiteral("vb")}, {}},
    };
    return rows;
}

QString SymbolParser::detectLanguage(const QString& path)
{
    // Name or suffix -> language, in table order; the first match wins, but
    // names and suffixes are unique, and a known name is never detected as
    // another language by its suffix, so hashes give the same answer.
    struct Lookup {
        QHash<QString, QString> bySuffix;
        QHash<QString, QString> byName;
    };
    static const Lookup lookup = [] {
        Lookup table;
        for (const DetectionRow& row : languageDetectionRows()) {
            for (const QString& suffix : row.suffixes) {
                if (!table.bySuffix.contains(suffix))
                    table.bySuffix.insert(suffix, row.language);
            }
            for (const QString& name : row.fileNames) {
                if (!table.byName.contains(name))
                    table.byName.insert(name, row.language);
            }
        }
        return table;
    }();

    const QString fileName = fileNameOf(path);
    const QString named = lookup.byName.value(fileName);
    if (!named.isEmpty())
        return named;
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : asciiLower(fileName.mid(dot + 1));
    const QString language = lookup.bySuffix.value(suffix);
    if (suffix == QLatin1String("ts") && isQtTranslationFile(path))
        return QStringLiteral("text");
    if (!language.isEmpty())
        return language;
    return QStringLiteral("text");
}

QString SymbolParser::formatByteSize(qint64 bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    double x = bytes > 0 ? double(bytes) : 0.0;
    int unit = 0;
    if (bytes >= 1024) {
        x /= 1024.0;
        unit = 1;
        while (unit < 3 && x >= 1024.0) {
            x /= 1024.0;
            ++unit;
        }
    }
    const int decimals = unit > 0 && x < 10.0 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(QString::number(x, 'f', decimals),
                                       QLatin1String(units[unit]));
}

QVariantMap SymbolParser::makeOversizedFileResult(const QString& path, const QString& language,
                                                  qint64 size, qint64 limit)
{
    QVariantMap result = makeResultSkeleton(path, fileNameOf(path), language);
    QString sizeText = formatByteSize(size);
    QString limitText = formatByteSize(limit);
    // Just over the limit both round alike ("2.0 MB, limit 2.0 MB"): the exact
    // byte counts then show why the file was skipped.
    if (sizeText == limitText) {
        const QLocale english(QLocale::English);
        sizeText = english.toString(size) + QStringLiteral(" bytes");
        limitText = english.toString(limit) + QStringLiteral(" bytes");
    }
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("Analysis skipped: file is too large (%1, limit %2)")
                      .arg(sizeText, limitText));
    return result;
}

bool looksLikeMinifiedSource(const QString& path, const QString& language, const QString& text)
{
    static const QStringList languages = {QStringLiteral("script"), QStringLiteral("jsx"),
                                          QStringLiteral("ts"), QStringLiteral("tsx"),
                                          QStringLiteral("css")};
    if (!languages.contains(language) || text.size() < kMinifiedShortestText)
        return false;
    const QString name = asciiLower(fileNameOf(path));
    if (name.contains(QLatin1String(".min.")) || name.endsWith(QLatin1String("-min.js"))
        || name.endsWith(QLatin1String("-min.css")))
        return true;

    qint64 nonEmpty = 0;
    qint64 total = 0;
    qint64 inLongLines = 0;
    int longest = 0;
    for (const QStringRef& part : text.splitRef(QLatin1Char('\n'))) {
        const QStringRef trimmed = part.trimmed();
        const int length = trimmed.size();
        if (length == 0)
            continue;
        // A file is judged by its code: one long list of names in it tells
        // nothing of how the rest is written.
        if (length >= kLongLineWithLongAverage && isListLine(QStringView(trimmed)))
            continue;
        ++nonEmpty;
        total += length;
        if (length >= kLongLineWithLongAverage)
            inLongLines += length;
        longest = qMax(longest, length);
    }
    if (nonEmpty == 0)
        return false;
    // One data URI or embedded SVG in an ordinary file must not hide the file: very long
    // lines count only when long lines carry most of the text.
    if (longest >= kMinifiedLongestLine && inLongLines * 2 > total)
        return true;
    const double average = double(total) / double(nonEmpty);
    if (longest >= kLongLineWithLongAverage && average >= kLongAverage)
        return true;
    return nonEmpty < kFewLines && average >= kVeryLongAverage;
}
