// SCSS and LESS stylesheets: a scan of the text (no syntax tree) that follows
// the brace nesting and reports variables, mixins, functions, keyframes,
// rules and placeholders, the uses of mixins and placeholders between them,
// the class names the selectors define and the imported partials.

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"
#include "relations/Relations.h"
#include "syntax/SignatureParts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Deeper blocks are skipped: no symbols, no call sites.
constexpr int kMaxNesting = 64;
// Each nesting level multiplies its selectors by its parent's; the kept ones
// bound the work of one rule.
constexpr int kMaxResolvedSelectors = 256;

// One use of a mixin or placeholder by name, with the line in the file where the name stands.
struct Use {
    QString name;
    int line = 0;
};

// The uses found in one block, filed under the key of that block's symbol. They are kept until the
// scan is over, because a use can only be linked once the symbols are known.
struct Body {
    QString key;
    QVector<Use> uses;
};

// Replaces a character by a space unless it is a line feed.
void blank(QString& text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (text.at(i) != QLatin1Char('\n'))
            text[i] = QLatin1Char(' ');
    }
}

// Strings' contents (unless kept) and comments become spaces; length and line
// feeds stay.
QString blankStylesheetNoise(const QString& text, bool keepStrings = false)
{
    QString out = text;
    const int length = text.size();
    int i = 0;
    while (i < length) {
        const QChar c = text.at(i);
        // A quote that is the very last character opens no string.
        if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && i + 1 < length) {
            int stop = i + 1;
            // A string also ends at a line feed, so an unclosed quote cannot swallow the rest of
            // the file. A backslash skips the next character, so an escaped quote does not end the
            // string.
            while (stop < length && text.at(stop) != c && text.at(stop) != QLatin1Char('\n'))
                stop += text.at(stop) == QLatin1Char('\\') ? 2 : 1;
            // A backslash at the very end pushes stop one past the text, and the blanking below
            // would then index out of range.
            stop = std::min(stop, length);
            // The quotes themselves stay; only what lies between them is blanked.
            if (!keepStrings)
                blank(out, i + 1, stop);
            i = stop + 1;
        } else if (c == QLatin1Char('/') && i + 1 < length && text.at(i + 1) == QLatin1Char('*')) {
            const int close = text.indexOf(QLatin1String("*/"), i + 2);
            const int end = close < 0 ? length : close + 2;
            blank(out, i, end);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < length && text.at(i + 1) == QLatin1Char('/')
                   && (i == 0 || text.at(i - 1) != QLatin1Char(':'))) {
            int end = text.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = length;
            blank(out, i, end);
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

// The offset of the brace that closes the one at `open`, or -1 before `end`.
int matchingBrace(const QString& text, int open, int end)
{
    // Expects text with strings and comments blanked, as braces inside them would be counted too.
    // The brace at `open` raises the level to 1, and the one that brings it back to 0 is the
    // answer.
    int level = 0;
    for (int i = open; i < end; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{'))
            ++level;
        else if (c == QLatin1Char('}') && --level == 0)
            return i;
    }
    return -1;
}

// Splits at commas outside parentheses and square brackets: ":not(.a, .b), .c" gives ":not(.a,
// .b)" and ".c". The list has at least one entry, which is empty for an empty header.
QStringList splitSelectors(const QString& header)
{
    QStringList selectors;
    int level = 0;
    int from = 0;
    for (int i = 0; i < header.size(); ++i) {
        const QChar c = header.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('['))
            ++level;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && level > 0)
            --level;
        else if (c == QLatin1Char(',') && level == 0) {
            selectors << header.mid(from, i - from).simplified();
            from = i + 1;
        }
    }
    selectors << header.mid(from).simplified();
    return selectors;
}

// The selectors under their enclosing scopes, at most kMaxResolvedSelectors;
// `cut` is set when more were left out.
QStringList resolveSelectors(const QStringList& selectors, const QStringList& scopes, bool* cut)
{
    if (scopes.isEmpty()) {
        if (selectors.size() > kMaxResolvedSelectors)
            *cut = true;
        return selectors.mid(0, kMaxResolvedSelectors);
    }
    QStringList resolved;
    for (const QString& selector : selectors) {
        // Selectors "&:hover" and ".c" under the scopes ".a" and ".b" give ".a:hover", ".b:hover",
        // ".a .c" and ".b .c".
        for (const QString& scope : scopes) {
            // Tested before an entry is added, so exactly 256 results leave `cut` alone and only a
            // 257th sets it.
            if (resolved.size() >= kMaxResolvedSelectors) {
                *cut = true;
                return resolved;
            }
            // Every "&" is replaced, so "& + &" under ".a" becomes ".a + .a". Without one the
            // scope is put in front as an ancestor.
            if (selector.contains(QLatin1Char('&')))
                resolved << QString(selector).replace(QLatin1Char('&'), scope);
            else
                resolved << scope + QLatin1Char(' ') + selector;
        }
    }
    return resolved;
}

// Splits each part at its first colon: "$size: 10px" gives the name "$size" and, when asked for,
// the default "10px". Later colons stay in the default, which is cut to 60 characters. The type is
// left empty.
QVariantList parameterList(const QStringList& parts, bool withDefaults)
{
    QVariantList parameters;
    for (const QString& part : parts) {
        const int colon = part.indexOf(QLatin1Char(':'));
        QVariantMap parameter = makeSignatureParameter(
            colon < 0 ? part.trimmed() : part.left(colon).trimmed(), QString());
        if (withDefaults && colon >= 0)
            parameter.insert(QStringLiteral("default"), part.mid(colon + 1).trimmed().left(60));
        parameters << parameter;
    }
    return parameters;
}

// Holds the text in three forms of equal length, so an offset found in one is valid in the others
// and in the line table. parseBlock fills the bodies, the classes and the cut flag, so those are
// read after it; variables() searches the text on its own.
class StylesheetScan {
public:
    StylesheetScan(const QString& text, bool less)
        : m_text(text), m_blanked(blankStylesheetNoise(text)),
          m_written(blankStylesheetNoise(text, true)), m_lines(text), m_less(less)
    {}

    // `scopes` are the enclosing selectors with strings blanked (classes are
    // read from them), `writtenScopes` the same as written (names and details).
    QVariantList parseBlock(int start, int end, const QStringList& scopes,
                            const QStringList& writtenScopes, int depth);
    QVariantList variables() const;
    const std::vector<Body>& bodies() const { return m_bodies; }
    // Whether a rule had more selectors under its scopes than are resolved.
    bool selectorsCut() const { return m_selectorsCut; }
    QStringList classes() const
    {
        // A QSet has no fixed order; sorting makes the result the same from run to run.
        QStringList list = m_classes.values();
        std::sort(list.begin(), list.end());
        return list;
    }

private:
    QVector<Use> usesInBody(int open, int close) const;
    void finishBlockSymbol(QVariantMap& symbol, const QVariantList& members, int open, int close);

    // Only a reference: the caller's text must outlive the scan.
    const QString& m_text;
    // The form that is searched for structure. Braces, semicolons and dots inside strings or
    // comments are gone from it.
    const QString m_blanked;
    // Comments blanked, strings kept: selectors as they are written.
    const QString m_written;
    const TextLines m_lines;
    const bool m_less;
    QSet<QString> m_classes;
    // A block is added when it is finished, so nested blocks come before the one that holds them.
    std::vector<Body> m_bodies;
    // Once set it stays set for the whole scan.
    bool m_selectorsCut = false;
};

QVariantList StylesheetScan::variables() const
{
    // The anchor matches at line starts only, so indented declarations are not reported. The colon
    // must follow the name directly or after white space, which keeps lines such as "@media
    // screen" out of the LESS variables.
    static const QRegularExpression scss(QStringLiteral("^\\$([\\w-]+)\\s*:"),
                                         QRegularExpression::MultilineOption);
    static const QRegularExpression less(QStringLiteral("^@([\\w-]+)\\s*:"),
                                         QRegularExpression::MultilineOption);
    QVariantList symbols;
    auto it = (m_less ? less : scss).globalMatch(m_blanked);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int line = m_lines.lineOfOffset(match.capturedStart());
        symbols << SymbolParser::makeSymbol(
            QStringLiteral("variable"),
            (m_less ? QStringLiteral("@") : QStringLiteral("$")) + match.captured(1), line,
            QString(), QVariantList(), m_lines.snippet(line, 0));
    }
    return symbols;
}

// The uses written in a block's own statements: nested blocks are blanked.
QVector<Use> StylesheetScan::usesInBody(int open, int close) const
{
    // An optional dotted part takes in names with a namespace: "@include m.button" gives
    // "m.button" and "@extend %card" gives "%card".
    static const QRegularExpression scssUse(
        QStringLiteral("@(include|extend)\\s+([%.]?[\\w-]+(?:\\.[\\w-]+)?)"));
    // A LESS use looks like a selector and is told apart by the semicolon that ends it:
    // ".rounded(4px);" gives ".rounded". Arguments may hold one further level of parentheses. The
    // possessive quantifiers stop a near miss from being retried in many ways.
    static const QRegularExpression lessUse(QStringLiteral(
        "(?:^|[;{\\s])([.#][\\w-]++)\\s*+(?:\\((?:[^(){}]++|\\([^(){}]*+\\))*+\\))?\\s*+(?:!important\\s*+)?;"));
    QString body = m_blanked.mid(open + 1, std::max(0, close - open - 1));
    // In ".card { .rounded; &:hover { .shadow; } }" the outer block keeps only ".rounded";
    // ".shadow" is found when the nested rule is finished. Overwriting in place, with line feeds
    // kept, leaves the offsets valid.
    int level = 0;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c == QLatin1Char('{')) {
            ++level;
            body[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('}')) {
            level = std::max(0, level - 1);
            body[i] = QLatin1Char(' ');
        } else if (level > 0 && c != QLatin1Char('\n')) {
            body[i] = QLatin1Char(' ');
        }
    }
    QVector<Use> uses;
    const int group = m_less ? 1 : 2;
    auto it = (m_less ? lessUse : scssUse).globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The body starts at open + 1, which is added back to get a file offset. The start of the
        // name is used rather than that of the match, since a LESS match may begin with the line
        // feed before the name.
        uses.push_back(
            {match.captured(group), m_lines.lineOfOffset(open + 1 + match.capturedStart(group))});
    }
    return uses;
}

// Completes a block's symbol once its nested blocks are parsed. The uses go to two places: the
// symbol's "callSites" for display, and m_bodies for linking after the scan.
void StylesheetScan::finishBlockSymbol(QVariantMap& symbol, const QVariantList& members, int open,
                                       int close)
{
    symbol.insert(QStringLiteral("members"), members);
    // For an unclosed block `close` can equal the text's length, one past the last character, so
    // it is pulled back onto the last one.
    symbol.insert(QStringLiteral("endLine"),
                  m_lines.lineOfOffset(std::min(close, int(m_text.size()) - 1)));
    Body body{symbolKey(symbol), usesInBody(open, close)};
    if (!body.uses.isEmpty()) {
        QVariantList sites;
        for (const Use& use : body.uses)
            sites << QVariantMap{{QStringLiteral("name"), use.name},
                                 {QStringLiteral("line"), use.line}};
        symbol.insert(QStringLiteral("callSites"), sites);
    }
    m_bodies.push_back(std::move(body));
}

// Walks the range once. Whatever stands between the last semicolon, closing brace or finished
// block and the next opening brace is that block's header, and its form decides the kind of
// symbol. Contents are handled by a recursive call with the scopes that apply there, and the walk
// then jumps behind the block.
QVariantList StylesheetScan::parseBlock(int start, int end, const QStringList& scopes,
                                        const QStringList& writtenScopes, int depth)
{
    static const QRegularExpression mixinHeader(
        QStringLiteral("^@mixin\\s+([\\w-]+)\\s*(?:\\(([^)]*)\\))?"));
    static const QRegularExpression functionHeader(
        QStringLiteral("^@function\\s+([\\w-]+)\\s*\\(([^)]*)\\)"));
    static const QRegularExpression keyframesHeader(
        QStringLiteral("^@(?:-\\w+-)?keyframes\\s+([\\w-]+)"));
    static const QRegularExpression lessMixinHeader(
        QStringLiteral("^([.#][\\w-]+)\\s*\\(([^)]*)\\)\\s*(?:when\\b.*)?$"));
    static const QRegularExpression transparentAt(QStringLiteral(
        "^@(media|supports|if|else|each|for|while|at-root|document|layer|container)\\b"));
    static const QRegularExpression classPattern(QStringLiteral("\\.(-?[_a-zA-Z][\\w-]*)"));
    static const QRegularExpression parameterSeparator(QStringLiteral("[;,]"));

    QVariantList symbols;
    // The top level is depth 0, so depths 0 to 64 are scanned. The limit also bounds the recursion
    // on deeply nested input.
    if (depth > kMaxNesting)
        return symbols;
    int headerStart = start;
    int i = start;
    while (i < end) {
        const QChar c = m_blanked.at(i);
        if (c == QLatin1Char(';') || c == QLatin1Char('}')) {
            // Moves past the separator first, so the next header starts behind it and a finished
            // declaration does not become part of a selector.
            headerStart = ++i;
            continue;
        }
        if (c != QLatin1Char('{')) {
            ++i;
            continue;
        }
        // The brace of an interpolation "#{...}" opens no block. It is jumped over with
        // headerStart unchanged, so ".icon-#{$name}" remains one header.
        if (i > 0 && m_blanked.at(i - 1) == QLatin1Char('#')) {
            const int close = matchingBrace(m_blanked, i, end);
            if (close < 0)
                break;
            i = close + 1;
            continue;
        }
        const int open = i;
        int close = matchingBrace(m_blanked, open, end);
        // An unclosed block is taken to reach the end of its enclosing range, so what it contains
        // is still reported.
        if (close < 0)
            close = end;
        const QString header = m_blanked.mid(headerStart, open - headerStart).simplified();
        // Comments above a block are blanked, so skipping white space also passes them and the
        // line is that of the header itself.
        int first = headerStart;
        while (first < open && m_blanked.at(first).isSpace())
            ++first;
        const int line = m_lines.lineOfOffset(first);
        const QString snippet = m_lines.snippet(line, 2);

        QVariantMap symbol;
        QVariantList members;
        QRegularExpressionMatch match;
        // The order of these tests matters: a LESS mixin header would also pass as a plain rule,
        // so the rule branch comes last. Each test stores its match for use inside its branch.
        if ((match = mixinHeader.match(header)).hasMatch()) {
            symbol = SymbolParser::makeSymbol(QStringLiteral("mixin"), match.captured(1), line,
                                              QString(), QVariantList(), snippet);
            symbol.insert(
                QStringLiteral("parameters"),
                parameterList(splitTopLevelSignatureParts(match.captured(2).simplified()), true));
            // Rules inside a mixin become its members. They are resolved under the scopes around
            // the mixin, as its name is not a selector for them.
            members = parseBlock(open + 1, close, scopes, writtenScopes, depth + 1);
        } else if ((match = functionHeader.match(header)).hasMatch()) {
            symbol = SymbolParser::makeSymbol(QStringLiteral("function"), match.captured(1), line,
                                              QString(), QVariantList(), snippet);
            symbol.insert(
                QStringLiteral("parameters"),
                parameterList(splitTopLevelSignatureParts(match.captured(2).simplified()), false));
            // A function's body is not searched for nested blocks, so its member list stays empty.
            symbol.insert(QStringLiteral("returns"),
                          QVariantList{QVariantMap{
                              {QStringLiteral("text"), QStringLiteral("@return value")}}});
        } else if ((match = keyframesHeader.match(header)).hasMatch()) {
            // The steps inside, such as "from" or "50%", would look like rules, so the body is not
            // parsed.
            symbol = SymbolParser::makeSymbol(QStringLiteral("keyframes"), match.captured(1), line,
                                              QString(), QVariantList(), snippet);
        } else if (m_less && (match = lessMixinHeader.match(header)).hasMatch()) {
            // The name keeps its leading "." or "#", just as the LESS uses do, so a definition and
            // its uses carry the same name.
            symbol = SymbolParser::makeSymbol(QStringLiteral("mixin"), match.captured(1), line,
                                              QString(), QVariantList(), snippet);
            // LESS separates parameters with commas or semicolons, so both split here.
            symbol.insert(
                QStringLiteral("parameters"),
                parameterList(match.captured(2).split(parameterSeparator, Qt::SkipEmptyParts),
                              true));
            members = parseBlock(open + 1, close, scopes, writtenScopes, depth + 1);
        } else if (transparentAt.match(header).hasMatch()) {
            // Such a block is no symbol of its own. Its contents join the list of the enclosing
            // block under unchanged scopes: ".b" in an @media inside ".a" still resolves to ".a
            // .b".
            symbols << parseBlock(open + 1, close, scopes, writtenScopes, depth + 1);
        } else if (!header.isEmpty() && !header.startsWith(QLatin1Char('@'))) {
            const QStringList resolved =
                resolveSelectors(splitSelectors(header), scopes, &m_selectorsCut);
            // Read from the selectors with blanked strings, so "[href='x.css']" does not yield a
            // class "css". The set absorbs the parent's classes, which come up again in each
            // nested rule.
            for (const QString& selector : resolved) {
                auto classes = classPattern.globalMatch(selector);
                while (classes.hasNext())
                    m_classes.insert(classes.next().captured(1));
            }
            // Named as written: an attribute selector keeps its quoted text.
            const QString written = m_written.mid(headerStart, open - headerStart).simplified();
            const QStringList writtenResolved =
                resolveSelectors(splitSelectors(written), writtenScopes, &m_selectorsCut);
            // The name is the header as written and the detail the selectors it resolves to:
            // "&:hover" inside ".a" has the detail ".a:hover". Both are cut for display only, as
            // the full lists are passed down below.
            symbol = SymbolParser::makeSymbol(
                header.startsWith(QLatin1Char('%')) ? QStringLiteral("placeholder")
                                                    : QStringLiteral("rule"),
                written.left(80), line, writtenResolved.join(QStringLiteral(", ")).left(160),
                QVariantList(), snippet);
            members = parseBlock(open + 1, close, resolved, writtenResolved, depth + 1);
        }
        // The symbol is still empty for a transparent block, whose contents were added above. It
        // is also empty for a block without a header or under another at-rule such as @font-face,
        // and those are passed over with their contents.
        if (!symbol.isEmpty()) {
            finishBlockSymbol(symbol, members, open, close);
            symbols << symbol;
        }
        // Continues behind the block, because its contents were handled by the recursive call and
        // would otherwise be reported twice.
        i = close + 1;
        headerStart = i;
    }
    return symbols;
}

QVariantMap importDependency(const QString& path, const QString& language, const TextLines& lines,
                             int line, const QString& type, const QString& target)
{
    // Takes the target relative to the importing file's folder and splits off its last part, so
    // that the underscore of a partial goes before the file name: "theme/base" is also tried as
    // "theme/_base".
    const QFileInfo targetInfo(QFileInfo(path).absoluteDir(), target);
    const QString dir = targetInfo.absolutePath();
    const QString name = targetInfo.fileName();
    const QString ext = QLatin1Char('.') + language;
    QString resolved;
    // The first existing file wins. For "base" in an SCSS file the order is base, base.scss,
    // _base, _base.scss, base.css, base/_index.scss.
    for (const QString& candidate :
         {name, name + ext, QLatin1Char('_') + name, QLatin1Char('_') + name + ext,
          name + QStringLiteral(".css"), name + QStringLiteral("/_index") + ext}) {
        const QFileInfo info(dir + QLatin1Char('/') + candidate);
        // A folder does not count as a hit, so a folder named "base" lets the search go on to its
        // _index file.
        if (info.isFile()) {
            resolved = QDir::cleanPath(info.absoluteFilePath());
            break;
        }
    }
    const QVariantMap context = makeSourceContextItem(
        path, language, line, lines.snippet(line, 0), QStringLiteral("stylesheet import"),
        QStringLiteral("line_excerpt"), QStringLiteral("none"));
    return makeDependencyItem(context, target, type, target, resolved,
                              resolved.isEmpty() || QFileInfo::exists(resolved));
}

// @import, @use and @forward statements of the input text (comments
// included). The statement runs to the next ';' or line feed; a leading
// option list in parentheses is skipped.
QVariantList stylesheetImports(const QString& path, const QString& text, const QString& language,
                               const TextLines& lines)
{
    static const QRegularExpression statement(QStringLiteral("@(import|use|forward)\\s+"));
    // Targets are the quoted strings, so this must run on text whose strings are not blanked.
    static const QRegularExpression quoted(QStringLiteral("['\"]([^'\"]+)['\"]"));
    QVariantList dependencies;
    const int length = text.size();
    int closeParen = -1; // the last ')' found, reused while statements stay before it
    int from = 0;
    auto statements = statement.globalMatch(text);
    while (statements.hasNext()) {
        const QRegularExpressionMatch match = statements.next();
        // Each statement is read up to its end, so a keyword that turns up inside it must not
        // start a second one.
        if (match.capturedStart() < from)
            continue; // inside the previous statement
        int at = match.capturedEnd();
        auto restEnd = [&](int p) {
            while (p < length && text.at(p) != QLatin1Char(';') && text.at(p) != QLatin1Char('\n'))
                ++p;
            return p;
        };
        int captureStart = at;
        if (at < length && text.at(at) == QLatin1Char('(')) {
            // A new search is made only when the last parenthesis found lies before this
            // statement. Many statements sharing one far parenthesis thus do not each scan the
            // text again.
            if (closeParen < at)
                closeParen = text.indexOf(QLatin1Char(')'), at);
            // The option list is skipped only if something follows it before the statement ends:
            // in '@import (reference) "base";' reading starts behind the parenthesis. Otherwise
            // the text from the opening parenthesis on is searched.
            if (closeParen >= 0 && restEnd(closeParen + 1) > closeParen + 1)
                captureStart = closeParen + 1;
            else if (closeParen < 0)
                closeParen = length; // none to the end: never search again
        }
        const int captureEnd = restEnd(captureStart);
        from = std::max(captureEnd, match.capturedEnd());
        if (captureEnd <= captureStart)
            continue;
        const int line = lines.lineOfOffset(match.capturedStart());
        // One statement can name several targets: '@import "a", "b";' gives two dependencies with
        // the same line and type.
        auto targets = quoted.globalMatch(text.mid(captureStart, captureEnd - captureStart));
        while (targets.hasNext()) {
            const QString target = targets.next().captured(1);
            // Built-in Sass modules such as "sass:math" and web addresses have no local file to
            // look for, so they give no dependency.
            if (target.startsWith(QLatin1String("sass:"))
                || target.startsWith(QLatin1String("http")))
                continue;
            dependencies << importDependency(path, language, lines, line, match.captured(1),
                                             target);
        }
    }
    return dependencies;
}

} // namespace

QVariantMap SymbolParser::parseStylesheetDialect(const QString& path, const QString& text,
                                                 const QString& language) const
{
    QVariantMap result = makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    const bool less = language == QLatin1String("less");
    StylesheetScan scan(text, less);
    // Must run before bodies(), classes() and selectorsCut() are read, since it fills what they
    // return. The empty scope lists mark the top level, where selectors stand as they are.
    const QVariantList blocks = scan.parseBlock(0, text.size(), QStringList(), QStringList(), 0);
    QVariantList symbols = scan.variables() + blocks;

    RelationLinkPass pass;
    // The symbols are indexed before the first use is linked, so a block may use a mixin that is
    // defined further down.
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    for (const Body& body : scan.bodies()) {
        // The body's key names the user and the use gives only the name of its target, which has
        // to be looked up among the indexed symbols.
        for (const Use& use : body.uses)
            linkCallByName(pass, body.key, use.name);
    }
    symbols = applyRelationsToSymbols(symbols, pass.outgoing, pass.incoming);

    const TextLines lines(text);
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"), stylesheetImports(path, text, language, lines));
    result.insert(QStringLiteral("cssSummary"),
                  QVariantMap{{QStringLiteral("availableClasses"), scan.classes()}});
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    // Counts the entries of the outer list only; nested rules are members of their parents and are
    // not included.
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level rules, mixins and variables").arg(symbols.size()));
    // The classes of the selectors past the cut are not among those listed.
    if (scan.selectorsCut())
        appendListCutNotice(result, QStringLiteral("selectors of each rule under its scopes"),
                            kMaxResolvedSelectors);
    return result;
}
