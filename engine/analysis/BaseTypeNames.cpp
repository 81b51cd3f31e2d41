/*
 * Reads base types out of the text of a declaration's header with regular expressions, without a
 * syntax tree. One entry point gives a single base as written, the other two give lists of last
 * names. The list functions share a path: a pattern picks out the raw list, splitBases cuts it at
 * top-level commas, and plainBaseName reduces each part to a bare identifier or to an empty
 * string, which the callers drop. Nothing is kept between calls except the compiled patterns.
 */
#include "analysis/BaseTypeNames.h"

#include <QRegularExpression>

QString baseTypeName(const QString& language, const QString& snippet)
{
    // The captured name may hold dots and backslashes, so class A<T> extends React.Component gives
    // React.Component and a PHP base keeps its namespace path.
    static const QRegularExpression extends(QStringLiteral(
        "\\bclass\\s+[\\w$]+(?:\\s*<[^>{]*>)?\\s+extends\\s+([A-Za-z_$\\\\][\\w$.\\\\]*)"));
    // The optional parentheses step over a record's parameters: record P(int X) : Base gives Base.
    static const QRegularExpression colon(QStringLiteral(
        "\\b(?:class|record|struct)\\s+\\w+(?:\\s*<[^>{]*>)?(?:\\s*\\([^)]*\\))?\\s*:\\s*([A-Za-z_][\\w.]*)"));
    const bool csharp = language == QLatin1String("csharp");
    const bool script = language == QLatin1String("script") || language == QLatin1String("ts")
                        || language == QLatin1String("tsx") || language == QLatin1String("jsx");
    if (!csharp && language != QLatin1String("java") && language != QLatin1String("php") && !script)
        return QString();
    const int brace = snippet.indexOf(QLatin1Char('{'));
    // The cut at the brace keeps the body from being searched; without a brace, 400 characters
    // bound the search instead.
    const QString header = brace >= 0 ? snippet.left(brace) : snippet.left(400);
    const QRegularExpressionMatch match = (csharp ? colon : extends).match(header);
    return match.hasMatch() ? match.captured(1) : QString();
}

namespace {

// The last name of a base as written: access words, a package or namespace
// path, type arguments and a constructor call taken off.
QString plainBaseName(QString text)
{
    // The group repeats, so several access words in a row go at once, as in public virtual Base.
    static const QRegularExpression words(
        QStringLiteral("^(?:(?:public|protected|private|internal|virtual|open|final)\\s+)+"));
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_$][\\w$]*$"));
    text = text.trimmed();
    text.remove(words);
    // Type arguments must go before the path is cut below. In ns::Base<other::T> the last :: lies
    // inside the arguments, and cutting there first would leave T> instead of Base.
    for (const QChar stop :
         {QLatin1Char('<'), QLatin1Char('('), QLatin1Char(' '), QLatin1Char('{')}) {
        const int at = text.indexOf(stop);
        if (at >= 0)
            text = text.left(at);
    }
    for (const QLatin1String separator :
         {QLatin1String("::"), QLatin1String("\\"), QLatin1String(".")}) {
        const int at = text.lastIndexOf(separator);
        if (at >= 0)
            text = text.mid(at + separator.size());
    }
    // Whatever is still not a plain identifier, an empty part included, becomes an empty string,
    // which callers take as no base.
    return name.match(text).hasMatch() ? text : QString();
}

// Splits a list of bases at its top-level commas (Map<K, V> stays whole).
QStringList splitBases(const QString& list)
{
    QStringList parts;
    int depth = 0;
    int from = 0;
    for (int i = 0; i < list.size(); ++i) {
        const QChar c = list.at(i);
        // A comma splits only at depth 0, so Map<K, V>, B gives two parts. A stray closing bracket
        // leaves the depth at 0; a negative depth would stop later commas from splitting.
        if (c == QLatin1Char('<') || c == QLatin1Char('('))
            ++depth;
        else if ((c == QLatin1Char('>') || c == QLatin1Char(')')) && depth > 0)
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            parts.append(list.mid(from, i - from));
            from = i + 1;
        }
    }
    // The last part has no comma after it. An empty list therefore yields one empty part, not
    // none.
    parts.append(list.mid(from));
    return parts;
}

} // namespace

QStringList baseTypeNames(const QString& language, const QString& snippet)
{
    // The header: up to the body's brace, Python's colon at a line's end,
    // or the end of the first line for Ruby.
    static const QRegularExpression extends(QStringLiteral(
        "\\bclass\\s+[\\w$]+(?:\\s*<[^>{]*>)?\\s+extends\\s+([^{]*?)(?:\\bimplements\\b|\\{|$)"));
    static const QRegularExpression rubyHeader(
        QStringLiteral("^\\s*class\\s+[\\w:]+\\s*<\\s*([A-Z][\\w:]*)"));
    static const QRegularExpression pythonHeader(
        QStringLiteral("^\\s*class\\s+\\w+\\s*\\(([^)]*)\\)\\s*:\\s*(?:#.*)?$"));
    // The lookahead refuses a double colon, so class Outer::Inner is not read as Outer with the
    // base Inner.
    static const QRegularExpression colon(QStringLiteral(
        "(?:\\b(?:class|struct|record|interface|actor|enum|object)|@interface)\\s+[\\w$]+"
        "(?:\\s*<[^>{]*>)?(?:\\s*\\([^)]*\\))?\\s*:(?!:)\\s*([^{]*)"));
    const int brace = snippet.indexOf(QLatin1Char('{'));
    const QString header = brace >= 0 ? snippet.left(brace) : snippet.left(400);
    const QString firstLine = header.section(QLatin1Char('\n'), 0, 0);
    const bool any = language.isEmpty();
    const bool python = language == QLatin1String("python");
    const bool ruby = language == QLatin1String("ruby");
    QString list;
    // From here each form is tried only while the list is still empty, so with an empty language
    // the first form that captures something wins.
    if (any || python) {
        const QRegularExpressionMatch match = pythonHeader.match(firstLine);
        if (match.hasMatch())
            list = match.captured(1);
    }
    // Python must stay out of this step: for class A: followed by pass on the next line, the colon
    // pattern would capture pass as a base.
    if (list.isEmpty() && !python && !ruby) {
        QRegularExpressionMatch match = extends.match(header);
        if (!match.hasMatch())
            match = colon.match(header);
        if (match.hasMatch()) {
            list = match.captured(1);
            // Without a brace the header ends with its line.
            if (brace < 0)
                list = list.section(QLatin1Char('\n'), 0, 0);
        }
    }
    if (list.isEmpty() && (any || language == QLatin1String("vbnet"))) {
        // Visual Basic names the base on a line of its own.
        static const QRegularExpression inherits(QStringLiteral("^\\s*Inherits\\s+([\\w.]+)"),
                                                 QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = inherits.match(snippet.left(400));
        if (match.hasMatch())
            list = match.captured(1);
    }
    if (list.isEmpty() && (any || ruby)) {
        const QRegularExpressionMatch match = rubyHeader.match(firstLine);
        if (match.hasMatch())
            list = match.captured(1);
    }
    QStringList bases;
    for (const QString& part : splitBases(list)) {
        // Python's keyword arguments (metaclass=...) name no base.
        if (part.contains(QLatin1Char('=')))
            continue;
        const QString base = plainBaseName(part);
        // Python's and C#'s root type object is dropped, and a repeated base keeps its first
        // place.
        if (!base.isEmpty() && base != QLatin1String("object") && !bases.contains(base))
            bases.append(base);
    }
    return bases;
}

QStringList extensionBaseNames(const QString& language, const QString& name, const QString& snippet)
{
    QStringList parts;
    if (language == QLatin1String("rust")) {
        // A block named From<u8> for Id gives From<u8>, later reduced to From. A name without "
        // for " has no trait and adds nothing.
        const int forAt = name.indexOf(QLatin1String(" for "));
        if (forAt > 0)
            parts.append(name.left(forAt));
    } else if (language == QLatin1String("swift")) {
        // The pattern is anchored at the end of the header, which simplified() has put on one
        // line. For extension Cart: P where Self: R & S the first group holds P and the second
        // Self: R & S, so the result is P, R, S.
        static const QRegularExpression header(QStringLiteral(
            "\\bextension\\s+[\\w.]+(?:\\s*<[^>{]*>)?\\s*(?::([^{]*?))?\\s*(?:\\bwhere\\b([^{]*))?$"));
        static const QRegularExpression selfConstraint(
            QStringLiteral("\\bSelf\\s*:\\s*([\\w.]+(?:\\s*&\\s*[\\w.]+)*)"));
        const int brace = snippet.indexOf(QLatin1Char('{'));
        const QString text = (brace >= 0 ? snippet.left(brace) : snippet.left(400)).simplified();
        const QRegularExpressionMatch match = header.match(text);
        if (!match.hasMatch())
            return {};
        parts = splitBases(match.captured(1));
        auto constraints = selfConstraint.globalMatch(match.captured(2));
        while (constraints.hasNext())
            parts += constraints.next().captured(1).split(QLatin1Char('&'));
    }
    QStringList bases;
    for (const QString& part : qAsConst(parts)) {
        const QString base = plainBaseName(part);
        if (!base.isEmpty() && !bases.contains(base))
            bases.append(base);
    }
    return bases;
}
