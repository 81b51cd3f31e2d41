#include "links/JavaPostPasses.h"

#include "links/FeignClients.h"
#include "links/JavaConstants.h"
#include "links/JavaTypeBodies.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"
#include "links/TextScan.h"

#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>

namespace {

constexpr int kJaxRsPathReach = 3; // lines between a verb and its @Path

struct Annotation {
    QString name;
    QString pathValue; // the first of pathValues, or empty
    QStringList pathValues;
    // A path was named but none could be read: no route may drop it.
    bool pathLost = false;
    QString arguments;
    int offset = 0;
    int end = 0; // past the name, or past the argument list when there is one
    int line = 0;
    // The mapping of the type the annotation stands in, when that type is
    // one whose own mapping is read per body (a nested controller).
    const Annotation* typeMapping = nullptr;
};

// The argument list split at its top-level commas: commas inside strings and
// braces (array values) do not split.
QStringList topLevelArguments(const QString& arguments)
{
    QStringList parts;
    int depth = 0;
    int start = 0;
    const int n = arguments.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = arguments.at(i);
        if (c == QLatin1Char('"')) {
            for (++i; i < n && arguments.at(i) != QLatin1Char('"'); ++i) {
                if (arguments.at(i) == QLatin1Char('\\'))
                    ++i;
            }
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            depth = qMax(0, depth - 1);
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts << arguments.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << arguments.mid(start);
    return parts;
}

// The paths of one annotation element's value, which starts at `from`:
// each expression of an array value ({"/users", BASE + "/{id}"}), else the
// one expression. An expression that is not a string constant of the project
// gives no path.
QStringList elementPaths(const QString& element, int from, JavaStringConstants& constants)
{
    QString value = element.mid(from).trimmed();
    QStringList expressions{value};
    if (value.startsWith(QLatin1Char('{'))) {
        value = value.mid(1, value.endsWith(QLatin1Char('}')) ? value.size() - 2 : -1);
        expressions = topLevelArguments(value);
    }
    QStringList paths;
    for (const QString& expression : qAsConst(expressions)) {
        if (expression.trimmed().isEmpty())
            continue;
        if (const std::optional<QString> path = constants.evaluate(expression))
            paths << *path;
    }
    return paths;
}

// The mapped paths of an annotation: those of its `value =` or `path =`
// element, else of its first positional element. Other named strings
// (produces, consumes, name, ...) are never paths. `named` tells whether the
// annotation names a path at all, even one that gives none.
QStringList annotationPathValues(const QString& arguments, JavaStringConstants& constants,
                                 bool& named)
{
    static const QRegularExpression key(QStringLiteral("^\\s*([A-Za-z_]\\w*+)\\s*+=(?!=)"));
    named = false;
    for (const QString& element : topLevelArguments(arguments)) {
        const QRegularExpressionMatch match = key.match(element);
        if (match.hasMatch()) {
            const QString word = match.captured(1);
            if (word == QLatin1String("value") || word == QLatin1String("path")) {
                named = true;
                return elementPaths(element, match.capturedEnd(), constants);
            }
            continue;
        }
        if (element.trimmed().isEmpty())
            continue;
        named = true;
        return elementPaths(element, 0, constants);
    }
    return QStringList();
}

// Every mapping annotation in text order. Only the annotation's head is a
// pattern; its argument text runs to the next ")" found by a plain search,
// remembered across annotations, so unclosed argument lists cannot make each
// later annotation scan to the end of the text.
QVector<Annotation> collectAnnotations(const QString& text, const TextLines& lines,
                                       JavaStringConstants& constants)
{
    static const QRegularExpression head(QStringLiteral(
        "@(RequestMapping|GetMapping|PostMapping|PutMapping|DeleteMapping|PatchMapping|Path|GET|"
        "POST|PUT|DELETE|PATCH|HEAD|OPTIONS)\\b"));
    QVector<Annotation> annotations;
    int nextClose = -2; // -2: not searched yet; -1: no ")" after the last search start
    int from = 0;       // heads before it stood inside an earlier argument list
    const int n = text.size();
    // One global match: a fresh match() per head would check the whole text
    // again each time.
    auto heads = head.globalMatch(text);
    while (heads.hasNext()) {
        const QRegularExpressionMatch match = heads.next();
        if (match.capturedStart() < from)
            continue;
        Annotation annotation;
        annotation.name = match.captured(1);
        annotation.offset = match.capturedStart();
        annotation.line = lines.lineOfOffset(annotation.offset);
        from = match.capturedEnd();
        int open = from;
        while (open < n && text.at(open).isSpace())
            ++open;
        if (open < n && text.at(open) == QLatin1Char('(')) {
            if (nextClose != -1 && nextClose < open)
                nextClose = text.indexOf(QLatin1Char(')'), open);
            if (nextClose >= 0) {
                annotation.arguments = text.mid(open + 1, nextClose - open - 1);
                bool named = false;
                annotation.pathValues =
                    annotationPathValues(annotation.arguments, constants, named);
                annotation.pathValue = annotation.pathValues.value(0);
                annotation.pathLost = named && annotation.pathValues.isEmpty();
                from = nextClose + 1;
            }
        }
        annotation.end = from;
        annotations.append(annotation);
    }
    return annotations;
}

// The class prefix and the method path joined by exactly one "/".
QString joinedRoutePath(const QString& prefix, const QString& path)
{
    QString joined = prefix;
    if (!path.isEmpty()) {
        const bool prefixSlash = joined.endsWith(QLatin1Char('/'));
        const bool pathSlash = path.startsWith(QLatin1Char('/'));
        if (prefixSlash && pathSlash)
            joined.chop(1);
        else if (!prefixSlash && !pathSlash)
            joined += QLatin1Char('/');
        joined += path;
    }
    return joined.isEmpty() ? QStringLiteral("/") : joined;
}

} // namespace

void enrichJavaRoutes(QVariantMap& analysis, const QString& path, const QString& text)
{
    static const QRegularExpression methodValue(QStringLiteral("RequestMethod\\.([A-Z]+)"));
    static const QRegularExpression classDecl(QStringLiteral("\\b(class|interface)\\s++\\w+"));
    static const QSet<QString> jaxRsVerbs = {
        QStringLiteral("GET"),     QStringLiteral("POST"),  QStringLiteral("PUT"),
        QStringLiteral("DELETE"),  QStringLiteral("PATCH"), QStringLiteral("HEAD"),
        QStringLiteral("OPTIONS"),
    };
    if (!containsWord(text, QLatin1String("Mapping"))
        && !containsWord(text, QLatin1String("@Path")))
        return;
    QVariantList routes = analysis.value(QStringLiteral("routes")).toList();
    const TextLines lines(text);

    // Comments and strings are blanked first: a doc comment that says "this
    // class handles ..." must not make the class mapping a method route.
    const QString blanked = blankCFamilyNoise(text);
    const QRegularExpressionMatch classStart = classDecl.match(blanked);
    const QVector<TextSpan> clients = feignClientSpans(blanked);
    JavaStringConstants constants(path, text);
    QString classPrefix;
    bool classPrefixLost = false;
    QVector<Annotation> methodLevel;
    QVector<Annotation> jaxRsPaths; // the "Path" entries of methodLevel, in line order
    const QVector<Annotation> annotations = collectAnnotations(text, lines, constants);
    // A mapping on a type inside the file's first one (a nested controller)
    // maps that type's body: the open ones, innermost last.
    const JavaTypeBodies typeBodies(blanked);
    QVector<QPair<TextSpan, const Annotation*>> openTypes;
    for (const Annotation& annotation : annotations) {
        // An annotation named in a comment or a string declares nothing; the
        // mappings of a Feign client describe calls to another service.
        if (isBlankedOut(text, blanked, annotation.offset)
            || withinSpans(clients, annotation.offset))
            continue;
        if (classStart.hasMatch() && classStart.capturedStart() > annotation.offset) {
            if (annotation.name == QLatin1String("RequestMapping")
                || annotation.name == QLatin1String("Path")) {
                classPrefix = annotation.pathValue;
                classPrefixLost = annotation.pathLost;
            }
            continue;
        }
        while (!openTypes.isEmpty() && openTypes.last().first.end <= annotation.offset)
            openTypes.removeLast();
        if (annotation.name == QLatin1String("RequestMapping")
            || annotation.name == QLatin1String("Path")) {
            const TextSpan body = typeBodies.annotatedBody(annotation.end);
            if (body.end > body.start) {
                openTypes.append({body, &annotation});
                continue;
            }
        }
        methodLevel.append(annotation);
        if (!openTypes.isEmpty())
            methodLevel.last().typeMapping = openTypes.last().second;
        if (annotation.name == QLatin1String("Path"))
            jaxRsPaths.append(annotation);
    }

    // The @Path near a verb; nothing when it names a path that could not be read.
    const auto nearbyJaxRsPath = [&jaxRsPaths](int line) -> QStringList {
        const auto found = std::lower_bound(
            jaxRsPaths.cbegin(), jaxRsPaths.cend(), line - kJaxRsPathReach,
            [](const Annotation& candidate, int wanted) { return candidate.line < wanted; });
        if (found == jaxRsPaths.cend() || found->line > line + kJaxRsPathReach)
            return QStringList{QString()};
        return found->pathLost ? QStringList() : QStringList{found->pathValue};
    };
    // Under a class mapping whose path could not be read, every route would lack it.
    if (classPrefixLost)
        methodLevel.clear();
    for (const Annotation& annotation : qAsConst(methodLevel)) {
        if (annotation.typeMapping && annotation.typeMapping->pathLost)
            continue;
        const QString& prefix =
            annotation.typeMapping ? annotation.typeMapping->pathValue : classPrefix;
        QString method;
        QStringList routePaths = annotation.pathValues;
        if (annotation.name == QLatin1String("RequestMapping")) {
            const QRegularExpressionMatch constant = methodValue.match(annotation.arguments);
            method = constant.hasMatch() ? constant.captured(1) : QStringLiteral("ANY");
        } else if (annotation.name.endsWith(QLatin1String("Mapping"))) {
            method = annotation.name.left(annotation.name.size() - 7).toUpper();
        } else if (jaxRsVerbs.contains(annotation.name)) {
            method = annotation.name;
            routePaths = nearbyJaxRsPath(annotation.line);
        } else {
            continue; // a method-level @Path only lends its path to a verb
        }
        // A mapping without a path maps the class prefix itself.
        if (routePaths.isEmpty() && !annotation.pathLost && !jaxRsVerbs.contains(annotation.name))
            routePaths << QString();
        const QVariantMap context = makeSourceContextItem(
            path, QStringLiteral("java"), annotation.line, lines.snippet(annotation.line, 2),
            QStringLiteral("route"), QStringLiteral("line_excerpt"), QStringLiteral("none"));
        // One route per mapped path: @PutMapping({"/users", "/users/{login}"}).
        for (const QString& routePath : qAsConst(routePaths)) {
            routes.append(
                makeRouteItem(context, QString(), method, joinedRoutePath(prefix, routePath)));
        }
    }
    analysis.insert(QStringLiteral("routes"), routes);
}
