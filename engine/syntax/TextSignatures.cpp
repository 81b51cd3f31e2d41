/*
 * Works out the parameters and returns of callable symbols from their snippet text with regular
 * expressions, without a syntax tree. For each symbol the snippet is cut down to a one-line
 * header, a pattern chosen by language splits that into parameter text and return text, and the
 * parameter text is then parsed part by part. When the header gives no return type, the `return`
 * statements of the snippet stand in for it. Symbols that are not callable, or that already carry
 * a `signatureSource`, pass through unchanged.
 */
#include "syntax/TextSignatures.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"
#include "syntax/SignatureParts.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QString kParameters = QStringLiteral("parameters");
const QString kReturns = QStringLiteral("returns");
const QString kText = QStringLiteral("text");

// Raw text on its way from the header patterns to the parsed records. Both fields stay empty when
// no pattern matches, which leads to an empty parameter list and a look at the body for returns.
struct HeaderTexts {
    QString parameters;
    QString returns;
};

QString normalizeSignatureLanguage(const QString& language)
{
    return language == QLatin1String("script") ? QStringLiteral("js") : language;
}

// The first line of the declaration: the part of the snippet before its body.
QString signatureHeader(const QString& snippet)
{
    // Trimming comes first because a snippet that opens with a line break would otherwise have an
    // empty first line. The brace is cut before the line break, so `int f() { return 1; }` and a
    // brace on the next line both give `int f()`.
    QString header = snippet.trimmed();
    const int brace = header.indexOf(QLatin1Char('{'));
    if (brace >= 0)
        header = header.left(brace).trimmed();
    const int newline = header.indexOf(QLatin1Char('\n'));
    if (newline >= 0)
        header = header.left(newline).trimmed();
    return header;
}

// Group 1 must hold the parameters in every pattern passed here; a `returnGroup` below 1 says that
// the pattern has no return part. On a miss `out` is left untouched, so a caller can go on to
// another pattern.
bool matchSignatureHeader(const QRegularExpression& pattern, int returnGroup, const QString& header,
                          HeaderTexts& out)
{
    const QRegularExpressionMatch match = pattern.match(header);
    if (!match.hasMatch())
        return false;
    out.parameters = match.captured(1).trimmed();
    out.returns = returnGroup >= 1 ? match.captured(returnGroup).trimmed() : QString();
    return true;
}

// Declaration words that may stand before a C-family return type.
QString returnTypeFromPrefix(const QString& prefix)
{
    // Only leading words are dropped, up to the first one not in the set: `public static const
    // int` gives `const int`. `function` is listed so that `function add(a, b)` does not report it
    // as a return type. A prefix made of modifiers alone gives an empty string.
    static const QSet<QString> modifiers = {
        QStringLiteral("public"),    QStringLiteral("private"), QStringLiteral("protected"),
        QStringLiteral("static"),    QStringLiteral("virtual"), QStringLiteral("inline"),
        QStringLiteral("constexpr"), QStringLiteral("final"),   QStringLiteral("override"),
        QStringLiteral("abstract"),  QStringLiteral("async"),   QStringLiteral("synchronized"),
        QStringLiteral("extern"),    QStringLiteral("sealed"),  QStringLiteral("function")};
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QStringList words = prefix.trimmed().split(whitespace, Qt::SkipEmptyParts);
    while (!words.isEmpty() && modifiers.contains(words.first()))
        words.removeFirst();
    return words.join(QLatin1Char(' ')).trimmed();
}

void readObjcHeader(const QString& header, HeaderTexts& out)
{
    // `- (void)setX:(int)x y:(int)y` gives the return `void` and the parameter text `x : int, y :
    // int`. Rewriting the arguments this way lets them pass through the same comma split and colon
    // split as other languages.
    static const QRegularExpression selector(
        QStringLiteral("^\\s*[-+]\\s*\\(([^)]+)\\)\\s*([A-Za-z_]\\w*(?::[A-Za-z_]\\w*)*)"));
    static const QRegularExpression argument(
        QStringLiteral(":\\s*\\(([^)]+)\\)\\s*([A-Za-z_]\\w*)"));
    const QRegularExpressionMatch match = selector.match(header);
    if (!match.hasMatch())
        return;
    out.returns = match.captured(1).trimmed();
    QStringList pieces;
    auto it = argument.globalMatch(header);
    while (it.hasNext()) {
        const QRegularExpressionMatch piece = it.next();
        pieces.append(piece.captured(2) + QStringLiteral(" : ") + piece.captured(1));
    }
    out.parameters = pieces.join(QStringLiteral(", "));
}

void readCFamilyHeader(const QString& header, const QString& name, HeaderTexts& out)
{
    // A known name marks where the return type ends: `static int add(int a)` with the name `add`
    // leaves the prefix `static int`, which becomes `int`. A type after `->` wins over the prefix,
    // so `auto f(int a) -> long` returns `long`. The name is escaped because one like `operator+`
    // holds pattern characters.
    if (!name.isEmpty()) {
        const QRegularExpression named(
            QStringLiteral(
                "^\\s*(.+?)\\b%1\\s*\\(([^)]*)\\)\\s*(?:const\\b)?\\s*(?:->\\s*([^{]+))?")
                .arg(QRegularExpression::escape(name)));
        const QRegularExpressionMatch match = named.match(header);
        if (match.hasMatch()) {
            out.parameters = match.captured(2).trimmed();
            out.returns = match.captured(3).trimmed();
            if (out.returns.isEmpty())
                out.returns = returnTypeFromPrefix(match.captured(1));
            return;
        }
    }
    // These serve symbols without a name and headers with nothing before the name, since the named
    // pattern needs at least one character there. `add(a: number): number` arrives here and yields
    // `a: number` and `number`.
    static const QRegularExpression function(
        QStringLiteral("\\bfunction\\s+[A-Za-z_]\\w*\\s*\\(([^)]*)\\)\\s*(?::\\s*([^{=]+))?"));
    static const QRegularExpression method(
        QStringLiteral("\\b(?:constructor|[A-Za-z_]\\w*)\\s*\\(([^)]*)\\)\\s*(?::\\s*([^{=]+))?"));
    if (!matchSignatureHeader(function, 2, header, out))
        matchSignatureHeader(method, 2, header, out);
}

HeaderTexts readHeader(const QString& header, const QString& lang, const QString& name)
{
    static const QRegularExpression python(
        QStringLiteral("^\\s*def\\s+[A-Za-z_]\\w*\\s*\\(([^)]*)\\)\\s*(?:->\\s*([^:]+))?"));
    static const QRegularExpression php(
        QStringLiteral("\\bfunction\\s+[A-Za-z_]\\w*\\s*\\(([^)]*)\\)\\s*(?::\\s*([^\\s{]+))?"));
    static const QRegularExpression swiftFunc(
        QStringLiteral("\\bfunc\\s+[A-Za-z_]\\w*\\s*\\(([^)]*)\\)\\s*(?:->\\s*([^{]+))?"));
    static const QRegularExpression swiftInit(QStringLiteral("\\binit\\s*\\(([^)]*)\\)"));
    static const QRegularExpression rust(
        QStringLiteral("\\bfn\\s+[A-Za-z_]\\w*\\s*\\(([^)]*)\\)\\s*(?:->\\s*([^{]+))?"));
    // Go writes its results after the parameter list, with no arrow; the
    // receiver and type parameters come before it.
    static const QRegularExpression go(QStringLiteral(
        "^\\s*func\\s*(?:\\([^)]*\\)\\s*)?[A-Za-z_]\\w*\\s*(?:\\[[^\\]]*\\]\\s*)?\\(([^)]*)\\)\\s*(.*)$"));

    HeaderTexts out;
    if (lang == QLatin1String("python")) {
        matchSignatureHeader(python, 2, header, out);
    } else if (lang == QLatin1String("php")) {
        matchSignatureHeader(php, 2, header, out);
    } else if (lang == QLatin1String("swift")) {
        // An initialiser has no return part, hence the -1; it is tried only when no `func` is
        // found.
        if (!matchSignatureHeader(swiftFunc, 2, header, out))
            matchSignatureHeader(swiftInit, -1, header, out);
    } else if (lang == QLatin1String("rust")) {
        matchSignatureHeader(rust, 2, header, out);
    } else if (lang == QLatin1String("objc")) {
        readObjcHeader(header, out);
    } else if (lang == QLatin1String("go") && matchSignatureHeader(go, 2, header, out)) {
        // done
    } else {
        readCFamilyHeader(header, name, out);
    }
    return out;
}

// Reads one part of the parameter list into `parameter`. False means that the part adds no
// parameter, as with the `void` of `f(void)` or a receiver, and `parameter` is then left as it
// was.
bool parseSignatureParameter(QString part, const QString& lang, QVariantMap& parameter)
{
    part = part.trimmed();
    if (part.isEmpty() || part == QLatin1String("void"))
        return false;
    // The default value goes before the colon is looked for, so that a colon inside it is not
    // taken for a type separator: `sep=":"` becomes just `sep`.
    const int equals = part.indexOf(QLatin1Char('='));
    if (equals >= 0)
        part = part.left(equals).trimmed();
    const int colon = part.indexOf(QLatin1Char(':'));
    const QString beforeColon = colon >= 0 ? part.left(colon).trimmed() : QString();
    const QString afterColon = colon >= 0 ? part.mid(colon + 1).trimmed() : QString();
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));

    if ((lang == QLatin1String("ts") || lang == QLatin1String("tsx")
         || lang == QLatin1String("qml"))
        && colon >= 0) {
        // `private name?: string` loses its question mark, and the last word before the colon is
        // the name, which gives `name` with the type `string`.
        QString name = beforeColon;
        name.remove(QLatin1Char('?'));
        const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (name.contains(QLatin1Char(' ')) && !words.isEmpty())
            name = words.last();
        parameter = makeSignatureParameter(name, afterColon);
        return true;
    }
    if (lang == QLatin1String("php") && part.contains(QLatin1Char('$'))) {
        // The name keeps its dollar sign and everything before it is the type text, so `array
        // &$rows` is split into `array &` and `$rows`.
        const int dollar = part.lastIndexOf(QLatin1Char('$'));
        parameter = makeSignatureParameter(part.mid(dollar), part.left(dollar));
        return true;
    }
    if (lang == QLatin1String("python")) {
        if (part == QLatin1String("self") || part == QLatin1String("cls"))
            return false;
        parameter = colon >= 0 ? makeSignatureParameter(beforeColon, afterColon)
                               : makeSignatureParameter(part, QString());
        return true;
    }
    if (lang == QLatin1String("swift") && colon >= 0) {
        // Swift may write an outer label and an inner name. The inner one is preferred, so `to
        // target: Int` gives `target`; when it is `_`, as in `value _: Int`, the label `value` is
        // used instead.
        const QStringList words = beforeColon.split(whitespace, Qt::SkipEmptyParts);
        QString name = beforeColon;
        if (!words.isEmpty())
            name = words.last() == QLatin1String("_") ? words.first() : words.last();
        parameter = makeSignatureParameter(name, afterColon);
        return true;
    }
    if (lang == QLatin1String("rust")) {
        static const QSet<QString> receivers = {QStringLiteral("self"), QStringLiteral("&self"),
                                                QStringLiteral("&mut self"),
                                                QStringLiteral("mut self")};
        // Receivers are compared as whole texts, so a typed `self: Box<Self>` is kept as a
        // parameter named `self`.
        if (receivers.contains(part))
            return false;
        if (colon >= 0) {
            parameter = makeSignatureParameter(beforeColon, afterColon);
            return true;
        }
    }
    if (lang == QLatin1String("objc") && colon >= 0) {
        parameter = makeSignatureParameter(beforeColon, afterColon);
        return true;
    }
    if (lang == QLatin1String("go")) {
        // Go writes the name first and the type after it.
        const int space = part.indexOf(whitespace);
        // In `a, b int` the parts are `a` and `b int`: the first has no blank and is recorded with
        // an empty type, the second as `b` with `int`.
        parameter = space < 0 ? makeSignatureParameter(part, QString())
                              : makeSignatureParameter(part.left(space), part.mid(space));
        return true;
    }
    // C-style parts end in the name: `const QString& text` gives `text` with `const QString&`
    // before it, and an untyped `a` gets an empty type. A part with no identifier at its end, such
    // as `...`, is dropped.
    static const QRegularExpression trailingIdentifier(QStringLiteral("([A-Za-z_]\\w*)\\s*$"));
    const QRegularExpressionMatch match = trailingIdentifier.match(part);
    if (!match.hasMatch())
        return false;
    parameter = makeSignatureParameter(match.captured(1), part.left(match.capturedStart(1)));
    return true;
}

// Adds a return text unless it is blank or already listed, comparing trimmed text. Entries keep
// the order in which they were first seen.
void appendReturnDetail(QVariantList& returns, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    for (const QVariant& entry : returns) {
        if (entry.toMap().value(kText).toString() == trimmed)
            return;
    }
    QVariantMap detail;
    detail.insert(kText, trimmed);
    returns.append(detail);
}

QVariantList noneReturns()
{
    QVariantList returns;
    appendReturnDetail(returns, QStringLiteral("none"));
    return returns;
}

} // namespace

QVariantList enrichSymbolSignatures(QVariantList symbols, const QString& language)
{
    updateSymbolTree(symbols, [&language](QVariantMap& symbol, int) {
        // The symbol's map is moved into the call and the result assigned back, so the tree's own
        // entry is replaced in place.
        symbol = enrichCallableSignature(std::move(symbol), language);
    });
    return symbols;
}

QVariantMap enrichCallableSignature(QVariantMap symbol, const QString& language)
{
    const QString kind = symbol.value(QStringLiteral("kind")).toString();
    if (!isCallableSymbolKind(kind)
        || !symbol.value(QStringLiteral("signatureSource")).toString().isEmpty())
        return symbol;

    const QString snippet = symbol.value(QStringLiteral("snippet")).toString();
    const QString header = signatureHeader(snippet);
    // With no header to read, only absent keys are filled in, and values the symbol already has
    // survive. Past this point both keys are overwritten.
    if (snippet.trimmed().isEmpty() || header.startsWith(QLatin1Char(':'))) {
        if (!symbol.contains(kParameters))
            symbol.insert(kParameters, QVariantList());
        if (!symbol.contains(kReturns))
            symbol.insert(kReturns, noneReturns());
        return symbol;
    }

    const QString lang = normalizeSignatureLanguage(language);
    const HeaderTexts texts =
        readHeader(header, lang, symbol.value(QStringLiteral("name")).toString());

    QVariantList parameters;
    for (const QString& part : splitTopLevelSignatureParts(texts.parameters)) {
        QVariantMap parameter;
        if (parseSignatureParameter(part, lang, parameter))
            parameters.append(parameter);
    }
    symbol.insert(kParameters, parameters);

    QVariantList returns;
    // A return type in the header settles the matter and the body is not searched. A constructor
    // without one is "none" at once, whatever its body returns.
    if (!texts.returns.isEmpty()) {
        appendReturnDetail(returns, texts.returns);
    } else if (kind == QLatin1String("constructor")) {
        appendReturnDetail(returns, QStringLiteral("none"));
    } else {
        // The value must start on the return's own line: a bare return
        // followed by the closing brace describes nothing.
        static const QRegularExpression returnValue(
            QStringLiteral("\\breturn\\b[ \\t]*([^;\\n]+)"));
        auto it = returnValue.globalMatch(snippet);
        // The limit counts listed entries, not matches: `return a; return a; return b;` yields `a`
        // and `b` and leaves room for a third.
        while (it.hasNext() && returns.size() < 3) {
            const QString value = it.next().captured(1).trimmed();
            // A lone opening bracket means that the value goes on over the following lines, so its
            // first line says nothing about what is returned.
            if (value != QLatin1String("{") && value != QLatin1String("(")
                && value != QLatin1String("["))
                appendReturnDetail(returns, value);
        }
        if (returns.isEmpty())
            appendReturnDetail(returns, QStringLiteral("none"));
    }
    symbol.insert(kReturns, returns);
    return symbol;
}
