#include "index/CallArity.h"

#include "index/IndexInternals.h"
#include "relations/ArgumentLabels.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace ProjectIndex {
namespace detail {

namespace {

// Parameter texts longer than this are not read: they tell nothing.
constexpr int kSignatureLimit = 4000;

// The languages whose calls must pass what the callable takes.
bool checksCounts(const QString& language)
{
    static const QSet<QString> languages = {
        QStringLiteral("cpp"),    QStringLiteral("java"),   QStringLiteral("csharp"),
        QStringLiteral("go"),     QStringLiteral("kotlin"), QStringLiteral("swift"),
        QStringLiteral("python"), QStringLiteral("ts"),     QStringLiteral("tsx"),
        QStringLiteral("php"),    QStringLiteral("ruby"),   QStringLiteral("rust"),
    };
    return languages.contains(language);
}

bool isCFile(const QString& path)
{
    return path.endsWith(QLatin1String(".c")) || path.endsWith(QLatin1String(".h"));
}

bool isCppSource(const QString& path)
{
    static const QStringList endings = {QStringLiteral(".cpp"), QStringLiteral(".cc"),
                                        QStringLiteral(".cxx"), QStringLiteral(".c++"),
                                        QStringLiteral(".mm")};
    return std::any_of(endings.cbegin(), endings.cend(),
                       [&](const QString& ending) { return path.endsWith(ending); });
}

// The parameter texts of "(…)", split at the commas outside brackets and
// strings; false when the text is not one closed list.
bool splitParameters(const QString& signature, bool angles, QStringList* parts)
{
    const QString text = signature.trimmed();
    if (text.size() < 2 || text.size() > kSignatureLimit || !text.startsWith(QLatin1Char('('))
        || !text.endsWith(QLatin1Char(')')))
        return false;
    int depth = 0;
    QChar quote;
    int start = 1;
    const int end = text.size() - 1;
    for (int i = 1; i < end; ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        const QChar before = i > 0 ? text.at(i - 1) : QChar();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')
                   || (angles && c == QLatin1Char('<'))) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')
                   || (angles && c == QLatin1Char('>') && before != QLatin1Char('-')
                       && before != QLatin1Char('='))) {
            if (--depth < 0)
                return false;
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts->append(text.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    if (depth != 0 || !quote.isNull())
        return false;
    const QString last = text.mid(start, end - start).trimmed();
    if (!last.isEmpty() || !parts->isEmpty())
        parts->append(last);
    return true;
}

// Where a default value starts: the first "=" outside brackets that is no
// part of "==", "=>", "<=", ">=" or "!="; -1 when none.
int defaultAt(const QString& part)
{
    int depth = 0;
    for (int i = 0; i < part.size(); ++i) {
        const QChar c = part.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            --depth;
        else if (c == QLatin1Char('=') && depth == 0) {
            const QChar before = i > 0 ? part.at(i - 1) : QChar();
            const QChar after = i + 1 < part.size() ? part.at(i + 1) : QChar();
            if (after == QLatin1Char('=') || after == QLatin1Char('>') || before == QLatin1Char('=')
                || before == QLatin1Char('<') || before == QLatin1Char('>')
                || before == QLatin1Char('!'))
                continue;
            return i;
        }
    }
    return -1;
}

enum class Shape { Required, Optional, Variadic, Skipped, Receiver };

// What one parameter is, given its text without the default; `first` for
// the list's first.
Shape parameterShape(const QString& language, const QString& text, bool first)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString name = (colon >= 0 ? text.left(colon) : text).trimmed();
    const QString type = colon >= 0 ? text.mid(colon + 1).trimmed() : QString();
    if (language == QLatin1String("cpp")) {
        if (text == QLatin1String("void"))
            return Shape::Skipped;
        return text.contains(QLatin1String("...")) ? Shape::Variadic : Shape::Required;
    }
    if (language == QLatin1String("java"))
        return text.contains(QLatin1String("...")) ? Shape::Variadic : Shape::Required;
    if (language == QLatin1String("csharp")) {
        if (type.startsWith(QLatin1String("params ")) || name == QLatin1String("__arglist"))
            return Shape::Variadic;
        if (first && type.startsWith(QLatin1String("this ")))
            return Shape::Receiver;
        return Shape::Required;
    }
    if (language == QLatin1String("go"))
        return type.startsWith(QLatin1String("...")) ? Shape::Variadic : Shape::Required;
    if (language == QLatin1String("kotlin"))
        return type.startsWith(QLatin1String("vararg "))
                       || name.startsWith(QLatin1String("vararg "))
                   ? Shape::Variadic
                   : Shape::Required;
    if (language == QLatin1String("swift"))
        return type.endsWith(QLatin1String("...")) ? Shape::Variadic : Shape::Required;
    if (language == QLatin1String("python")) {
        if (name == QLatin1String("*") || name == QLatin1String("/"))
            return Shape::Skipped;
        return name.startsWith(QLatin1Char('*')) ? Shape::Variadic : Shape::Required;
    }
    if (language == QLatin1String("ts") || language == QLatin1String("tsx")) {
        if (first && name == QLatin1String("this"))
            return Shape::Skipped;
        if (name.startsWith(QLatin1String("...")))
            return Shape::Variadic;
        return name.endsWith(QLatin1Char('?')) ? Shape::Optional : Shape::Required;
    }
    if (language == QLatin1String("php"))
        return text.contains(QLatin1String("...")) ? Shape::Variadic : Shape::Required;
    if (language == QLatin1String("ruby")) {
        if (text.startsWith(QLatin1Char('&')))
            return Shape::Skipped;
        // A keyword, required or not, is passed by name: the count of a call
        // that names one is not read, and one that names none may leave it out.
        if (text.startsWith(QLatin1Char('*')) || text.endsWith(QLatin1Char(':')))
            return Shape::Variadic;
        return Shape::Required;
    }
    return Shape::Required;
}

} // namespace

ArgumentRange argumentRangeOf(const QString& language, const QString& path, const QString& owner,
                              const QString& signature)
{
    ArgumentRange range;
    if (!checksCounts(language) || signature.isEmpty())
        return range;
    // A C++ file lists one free function of a name: its other overloads are
    // folded into it. C has none.
    if (language == QLatin1String("cpp") && owner.isEmpty() && !path.endsWith(QLatin1String(".c")))
        return range;
    const bool angles = language != QLatin1String("python") && language != QLatin1String("ruby")
                        && language != QLatin1String("php");
    QStringList parts;
    if (!splitParameters(signature, angles, &parts))
        return range;
    // A C declaration with an empty list takes anything.
    if (parts.isEmpty() && language == QLatin1String("cpp") && isCFile(path))
        return range;
    int min = 0;
    int max = 0;
    bool variadic = false;
    bool receiver = false;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        if (part.isEmpty())
            return ArgumentRange();
        const int equals = defaultAt(part);
        const QString text = (equals >= 0 ? part.left(equals) : part).trimmed();
        Shape shape = parameterShape(language, text, i == 0);
        if (shape == Shape::Required && equals >= 0)
            shape = Shape::Optional;
        switch (shape) {
        case Shape::Required:
            ++min;
            ++max;
            break;
        case Shape::Optional: ++max; break;
        case Shape::Variadic: variadic = true; break;
        case Shape::Receiver:
            receiver = true;
            ++min;
            ++max;
            break;
        case Shape::Skipped: break;
        }
    }
    // An extension method is called with its receiver before the dot, or
    // with the receiver as its first argument. A Python method's receiver is
    // left out of its parameters only when it is named self or cls.
    const bool pythonMethod = language == QLatin1String("python") && !owner.isEmpty();
    range.min = receiver || (pythonMethod && min > 0) ? min - 1 : min;
    // A C++ member defined outside its class, or a function declared in a
    // header, takes its defaults from that declaration: the definition's own
    // list does not say how few arguments a call may pass.
    if (language == QLatin1String("cpp") && isCppSource(path))
        range.min = 0;
    // PHP lets a call pass more than a function declares.
    range.max = variadic || language == QLatin1String("php") ? -1 : max;
    return range;
}

bool decoratorsMayChangeArguments(const QString& detail)
{
    static const QSet<QString> keeping = {
        QStringLiteral("staticmethod"),   QStringLiteral("classmethod"),
        QStringLiteral("abstractmethod"), QStringLiteral("abc.abstractmethod"),
        QStringLiteral("override"),       QStringLiteral("typing.override"),
    };
    int at = detail.indexOf(QLatin1Char('@'));
    while (at >= 0) {
        int end = at + 1;
        while (end < detail.size()
               && (detail.at(end).isLetterOrNumber() || detail.at(end) == QLatin1Char('_')
                   || detail.at(end) == QLatin1Char('.')))
            ++end;
        if (!keeping.contains(detail.mid(at + 1, end - at - 1)))
            return true;
        at = detail.indexOf(QLatin1Char('@'), end);
    }
    return false;
}

bool argumentsFit(const Definition& candidate, const CallSite& site, const QString& callingLanguage,
                  bool receiverMayLead)
{
    if (!isCallableKind(candidate.kind) || isTypeKind(candidate.kind)
        || !checksCounts(callingLanguage))
        return true;
    if (site.arguments >= 0) {
        const ArgumentRange range{candidate.minArguments, candidate.maxArguments};
        if (!range.fits(site.arguments)
            && !(receiverMayLead && site.arguments > 0 && range.fits(site.arguments - 1)))
            return false;
    }
    if (site.labels.isEmpty() || candidate.language != QLatin1String("swift"))
        return true;
    QVector<DeclaredParameter> parameters;
    if (!swiftDeclaredParameters(candidate.name + candidate.signature, candidate.name, &parameters))
        return true;
    QString written = site.labels;
    const bool trailingClosure = written.endsWith(QLatin1String("{}"));
    if (trailingClosure)
        written.chop(2);
    QStringList labels = written.split(QLatin1Char(':'));
    labels.removeLast(); // each label ends in ":"
    for (QString& label : labels) {
        if (label == QLatin1String("_"))
            label.clear();
    }
    return argumentLabelsFit(parameters, labels, trailingClosure);
}

} // namespace detail
} // namespace ProjectIndex
