// The regex analyser of JavaScript and TypeScript, run where a file's syntax
// tree is damaged. It reads the raw text: declarations inside comments and
// strings count like any other.

#include "analysis/SymbolParser.h"
#include "analysis/FactsOnly.h"
#include "analysis/TextHelpers.h"
#include "links/TextScan.h"
#include "parsers/FallbackFrame.h"
#include "relations/RelationPasses.h"
#include "relations/Relations.h"
#include "relations/SnippetRelations.h"

#include <QFileInfo>

#include <cstring>
#include <utility>
#include <vector>

namespace {

const QString kBlockExcerpt = QStringLiteral("block_excerpt");
const QString kLineExcerpt = QStringLiteral("line_excerpt");

// The block snippet without what comes before the declaration's own line.
QString tidiedBlockSnippet(const QString& name, const QString& snippet)
{
    QStringList lines = snippet.split(QLatin1Char('\n'));
    int first = 0;
    // Skips leftovers of the code before the declaration. When every line is such a leftover,
    // `first` reaches the list's size and the snippet becomes empty.
    while (first < lines.size()) {
        const QString trimmed = lines.at(first).trimmed();
        if (!(trimmed.isEmpty() || trimmed == QLatin1String("}") || trimmed == QLatin1String("};")
              || trimmed == QLatin1String("*/")))
            break;
        ++first;
    }
    lines = lines.mid(first);
    if (!name.isEmpty()) {
        const QStringList markers = {
            QStringLiteral("function ") + name, QStringLiteral("async function ") + name,
            QStringLiteral("class ") + name,    QStringLiteral("const ") + name,
            QStringLiteral("let ") + name,      QStringLiteral("var ") + name,
        };
        // For `add`, a snippet of "}", "// Sums" and "function add(a) {" loses the brace in the
        // loop above and the comment line here. The first line that starts with a marker wins;
        // when none does, the lines stay as they are.
        for (int i = 0; i < lines.size(); ++i) {
            const QString trimmed = lines.at(i).trimmed();
            const bool marked =
                std::any_of(markers.cbegin(), markers.cend(),
                            [&](const QString& marker) { return trimmed.startsWith(marker); });
            if (marked) {
                lines = lines.mid(i);
                break;
            }
        }
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

QVariantMap makeScriptSymbol(const QString& kind, const QString& name, int line,
                             const QString& detail, const QVariantList& members,
                             const QString& snippet, const QString& snippetKind)
{
    // Only block excerpts are tidied: they can begin before the declaration, whereas a line
    // excerpt is the declaration's own line.
    QVariantMap symbol = SymbolParser::makeSymbol(
        kind, name, line, detail, members,
        snippetKind == kBlockExcerpt ? tidiedBlockSnippet(name, snippet) : snippet);
    symbol.insert(QStringLiteral("snippetKind"), snippetKind);
    symbol.insert(QStringLiteral("diagnosticsMode"), QStringLiteral("none"));
    return symbol;
}

bool startsWithCapital(const QString& name)
{
    return !name.isEmpty() && name.at(0) >= QLatin1Char('A') && name.at(0) <= QLatin1Char('Z');
}

// The component test comes first and depends on `jsx`: `Card` is a component with it and a plain
// function without it. The hook test applies either way.
QString callableKind(const QString& name, bool jsx)
{
    if (jsx && startsWithCapital(name))
        return QStringLiteral("component");
    return name.startsWith(QLatin1String("use")) ? QStringLiteral("hook")
                                                 : QStringLiteral("function");
}

// Runs a fixed series of passes over one text, each looking for one form of declaration and
// handing its finds to add(). The passes share `m_symbols`, the result in order of discovery, and
// `m_names`, by which some later passes avoid listing a name again. An object serves one run:
// symbols() clears neither, so a second call would add duplicates.
class ScriptFallback {
public:
    ScriptFallback(const QString& text, bool jsx)
        : m_text(text), m_jsx(jsx), m_lines(text), m_blocks(text, m_lines), m_bodies(text, m_lines)
    {}

    QVariantList symbols()
    {
        // The order matters. `const f = function (` also fits the pattern of variables(), so if
        // that pass ran first, `f` would be listed as a variable and then skipped as known by
        // functionExpressions(). The result is therefore grouped by pass, not sorted by line.
        functions();
        classes();
        objectExports();
        commonJsExports();
        arrowFunctions();
        functionExpressions();
        wrappedFunctions();
        static const QRegularExpression interfaces =
            fallbackPattern(QStringLiteral("(?:export\\s++)?+interface\\s++([A-Za-z_]\\w*+)"));
        lineDeclarations(interfaces, "ei", QStringLiteral("interface"));
        static const QRegularExpression types =
            fallbackPattern(QStringLiteral("(?:export\\s++)?+type\\s++([A-Za-z_]\\w*+)\\s*+="));
        lineDeclarations(types, "et", QStringLiteral("type"));
        variables();
        return m_symbols;
    }

private:
    void add(const QVariantMap& symbol)
    {
        m_names.insert(symbol.value(QStringLiteral("name")).toString());
        m_symbols.append(symbol);
    }

    int lineOf(int offset) const { return m_lines.lineOfOffset(offset); }

    // Whether the character at `at` is one of `firsts`, the letters a line
    // pattern can begin with: most lines are turned away here, without
    // trying the pattern there.
    bool opensWith(int at, const char* firsts) const
    {
        if (at >= m_text.size())
            return false;
        const ushort c = m_text.at(at).unicode();
        // Both bounds are needed. strchr also finds the string's terminating null, so a null
        // character would pass as a letter, and the cast to char would cut U+0165 down to 0x65,
        // which is "e".
        return c > 0 && c < 128 && std::strchr(firsts, char(c));
    }

    // Members of the body after the brace at `brace`, as file lines.
    QVariantList bodyMembers(int brace, bool objectLiteral)
    {
        const BraceBody body = m_bodies.braceBodyAfter(brace + 1);
        if (!body.scanned)
            return QVariantList();
        return shiftMemberLines(
            objectLiteral ? SymbolParser::parseObjectMembers(body.text)
                          : SymbolParser::parseClassMembers(body.text, QStringLiteral("js")),
            body.line - 1);
    }

    void functions()
    {
        static const QRegularExpression pattern = fallbackPattern(
            QStringLiteral("(?:export\\s++)?+function\\s++([A-Za-z_]\\w*+)\\s*+\\("));
        // All matches are collected first because a function's snippet is bounded by the start of
        // the next one: with starts at 0 and 340, the first is limited to 340 and the last to the
        // text's length. The pattern is not tied to a line start, so nested functions are found as
        // well.
        std::vector<std::pair<int, QString>> found;
        forEachMatch(pattern, m_text, [&](const QRegularExpressionMatch& match) {
            found.emplace_back(match.capturedStart(), match.captured(1));
            return match.capturedEnd();
        });
        for (size_t i = 0; i < found.size(); ++i) {
            const int start = found[i].first;
            const QString& name = found[i].second;
            const int next = i + 1 < found.size() ? found[i + 1].first : m_text.size();
            add(makeScriptSymbol(callableKind(name, m_jsx), name, lineOf(start), QString(),
                                 QVariantList(), m_blocks.at(start, next), kBlockExcerpt));
        }
    }

    // "class Name" up to the first "{" after the name, however far.
    void classes()
    {
        static const QRegularExpression pattern =
            fallbackPattern(QStringLiteral("(?:export\\s++)?+class\\s++([A-Za-z_]\\w*+)"));
        ForwardFinder openBrace(m_text, QStringLiteral("{"));
        forEachMatch(pattern, m_text, [&](const QRegularExpressionMatch& match) {
            const int brace = openBrace.find(match.capturedEnd());
            if (brace < 0)
                return -1;
            const QString name = match.captured(1);
            add(makeScriptSymbol(QStringLiteral("class"), name, lineOf(match.capturedStart()),
                                 QString(), bodyMembers(brace, false),
                                 m_blocks.at(match.capturedStart()), kBlockExcerpt));
            // The position given back lies just inside the body, not after it, so a class nested
            // in the body is still ahead.
            return brace + 1;
        });
    }

    void objectExports()
    {
        static const QRegularExpression pattern = fallbackPattern(QStringLiteral(
            "(?:export\\s++)?+(?:const|let|var)\\s++([A-Za-z_]\\w*+)\\s*+=\\s*+\\{"));
        forEachLineStart(m_text, m_lines, LineLead::None, [&](const LineStart& at) {
            if (!opensWith(at.start, "eclv"))
                return -1;
            const QRegularExpressionMatch match = matchAt(pattern, m_text, at.start);
            if (!match.hasMatch())
                return -1;
            const QString name = match.captured(1);
            const QString kind = m_jsx && startsWithCapital(name) ? QStringLiteral("component")
                                                                  : QStringLiteral("variable");
            // The pattern ends with the brace, which therefore stands at `capturedEnd() - 1`: in
            // `let a = {` the match ends at 9 and the brace is at 8.
            add(makeScriptSymbol(kind, name, lineOf(at.start), QStringLiteral("object export"),
                                 bodyMembers(match.capturedEnd() - 1, true), m_blocks.at(at.start),
                                 kBlockExcerpt));
            return match.capturedEnd();
        });
    }

    void commonJsExports()
    {
        static const QRegularExpression pattern =
            fallbackPattern(QStringLiteral("module\\.exports\\s*+=\\s*+\\{"));
        forEachMatch(pattern, m_text, [&](const QRegularExpressionMatch& match) {
            // The assignment declares no name of its own, so a fixed one is used; two such
            // assignments in a file give two symbols of that name.
            add(makeScriptSymbol(QStringLiteral("module"), QStringLiteral("module.exports"),
                                 lineOf(match.capturedStart()),
                                 QStringLiteral("CommonJS export object"),
                                 bodyMembers(match.capturedEnd() - 1, true),
                                 m_blocks.at(match.capturedStart()), kBlockExcerpt));
            return match.capturedEnd();
        });
    }

    // "const name = (...) =>": the parameter list ends at its first ")".
    void arrowFunctions()
    {
        static const QRegularExpression pattern = fallbackPattern(QStringLiteral(
            "(?:export\\s++)?+const\\s++([A-Za-z_]\\w*+)\\s*+=\\s*+(?:async\\s*+)?+\\("));
        ForwardFinder closeParen(m_text, QStringLiteral(")"));
        SpaceSkipper spaces(m_text);
        forEachLineStart(m_text, m_lines, LineLead::None, [&](const LineStart& at) {
            if (!opensWith(at.start, "ec"))
                return -1;
            const QRegularExpressionMatch match = matchAt(pattern, m_text, at.start);
            if (!match.hasMatch())
                return -1;
            // For `const f = (a = g()) => a` the first ")" belongs to `g()`, and what follows it
            // is not "=>". This pass then adds nothing, and variables() later lists `f` as a
            // variable.
            const int close = closeParen.find(match.capturedEnd());
            const int arrow = close < 0 ? -1 : spaces.from(close + 1);
            if (arrow < 0 || !m_text.midRef(arrow).startsWith(QLatin1String("=>")))
                return -1;
            const QString name = match.captured(1);
            const int line = lineOf(at.start);
            // The body of an arrow function may have no braces, so the excerpt is the
            // declaration's line instead of a block.
            add(makeScriptSymbol(callableKind(name, m_jsx), name, line, QString(), QVariantList(),
                                 m_lines.snippet(line, 0), kLineExcerpt));
            return arrow + 2;
        });
    }

    void functionExpressions()
    {
        // The word function must be followed directly by its parenthesis. In `const a = function
        // b(`, functions() has already recorded `b`, and `a` is left to variables().
        static const QRegularExpression pattern = fallbackPattern(QStringLiteral(
            "(?:export\\s++)?+(?:const|let|var)\\s++([A-Za-z_]\\w*+)\\s*+=\\s*+(?:async\\s*+)?+"
            "(function)\\s*+\\("));
        unlistedCallables(pattern);
    }

    // "const name = wrapper(" followed by a function or an arrow function, as in
    // `asyncHandler(async (req, res) => {` or `memo(function Card(`: the
    // variable is the callable it wraps.
    void wrappedFunctions()
    {
        // Three forms may follow the wrapper's "(" and an optional async: the word function, a
        // parameter list without inner parentheses before "=>", or a single bare parameter before
        // "=>". Only the first fills group 2. In `const Card = memo(function Card(`, functions()
        // has already recorded `Card`, so it is not listed a second time.
        static const QRegularExpression pattern = fallbackPattern(
            QStringLiteral("(?:export\\s++)?+(?:const|let|var)\\s++([A-Za-z_]\\w*+)\\s*+=\\s*+"
                           "[A-Za-z_$][\\w$.]*+\\s*+\\(\\s*+(?:async\\s*+)?+"
                           "(?:(function)\\b|\\([^()]*+\\)\\s*+=>|[A-Za-z_$][\\w$]*+\\s*+=>)"));
        unlistedCallables(pattern);
    }

    // Column-0 declarations of callables (group 1 the name, group 2 the word
    // function of a function expression) whose name no earlier symbol bears.
    void unlistedCallables(const QRegularExpression& pattern)
    {
        forEachLineStart(m_text, m_lines, LineLead::None, [&](const LineStart& at) {
            if (!opensWith(at.start, "eclv"))
                return -1;
            const QRegularExpressionMatch match = matchAt(pattern, m_text, at.start);
            if (!match.hasMatch())
                return -1;
            const QString name = match.captured(1);
            if (!m_names.contains(name))
                add(makeScriptSymbol(
                    callableKind(name, m_jsx), name, lineOf(at.start),
                    match.captured(2).isEmpty() ? QString() : QStringLiteral("function expression"),
                    QVariantList(), m_blocks.at(at.start), kBlockExcerpt));
            return match.capturedEnd();
        });
    }

    // `firsts` must hold the first letter of every word `pattern` can begin with, as "ei" does for
    // export and interface; lines opening with a missing letter would silently be dropped. Names
    // are not checked against `m_names`, so an interface and a class of one name are both listed.
    void lineDeclarations(const QRegularExpression& pattern, const char* firsts,
                          const QString& kind)
    {
        forEachLineStart(m_text, m_lines, LineLead::BlanksAndTabs, [&](const LineStart& at) {
            if (!opensWith(at.start, firsts))
                return -1;
            const QRegularExpressionMatch match = matchAt(pattern, m_text, at.start);
            if (!match.hasMatch())
                return -1;
            const int line = lineOf(at.start);
            add(makeScriptSymbol(kind, match.captured(1), line, QString(), QVariantList(),
                                 m_lines.snippet(line, 0), kLineExcerpt));
            return match.capturedEnd();
        });
    }

    // This pattern also fits declarations that earlier passes took, and only `m_names` keeps those
    // from being listed again as variables. The check goes by name alone, whatever the kind or
    // place of the symbol that bears it.
    void variables()
    {
        static const QRegularExpression pattern = fallbackPattern(
            QStringLiteral("(?:export\\s++)?+(?:const|let|var)\\s++([A-Za-z_]\\w*+)\\s*+="));
        forEachLineStart(m_text, m_lines, LineLead::None, [&](const LineStart& at) {
            if (!opensWith(at.start, "eclv"))
                return -1;
            const QRegularExpressionMatch match = matchAt(pattern, m_text, at.start);
            if (!match.hasMatch())
                return -1;
            const QString name = match.captured(1);
            const int line = lineOf(at.start);
            if (!m_names.contains(name))
                add(makeScriptSymbol(QStringLiteral("variable"), name, line, QString(),
                                     QVariantList(), m_lines.snippet(line, 0), kLineExcerpt));
            return match.capturedEnd();
        });
    }

    // Only a reference is kept, so the text must outlive the object. `m_lines` has to stay
    // declared before `m_blocks` and `m_bodies`: members are built in the order of declaration,
    // and both are constructed from it.
    const QString& m_text;
    const bool m_jsx;
    const TextLines m_lines;
    const BraceBlockSnippets m_blocks;
    BraceBodies m_bodies;
    QVariantList m_symbols;
    QSet<QString> m_names;
};

} // namespace

QVariantMap SymbolParser::parseScriptLike(const QString& path, const QString& text, bool jsx) const
{
    QVariantList symbols = ScriptFallback(text, jsx).symbols();
    // Captures nothing, so running it does not depend on this method's locals. It works from the
    // symbol tree alone: the key, name and scope tables are filled first, then calls are linked,
    // and the relations gathered in the pass are applied last.
    const SymbolTreeLink link = [](const QVariantList& unlinked) {
        if (unlinked.isEmpty())
            return unlinked;
        RelationLinkPass pass;
        collectSymbolsByKey(unlinked, pass.keyIndex, pass.nameIndex);
        collectSymbolScopes(unlinked, pass);
        linkScriptSnippetCalls(unlinked, pass);
        return applyRelationsToSymbols(unlinked, pass.outgoing, pass.incoming);
    };
    // deferLinking is asked only when calls are linked within the file. When it returns true, the
    // symbols go into this result unlinked.
    if (linkingCallsInFile() && !deferLinking(link))
        symbols = link(symbols);
    const QFileInfo info(path);
    QVariantMap result;
    result.insert(QStringLiteral("path"), path);
    result.insert(QStringLiteral("fileName"), info.fileName());
    // With `jsx` the language is the file's own suffix in lower case, so `Cart.TSX` gives "tsx";
    // otherwise it is the fixed "script".
    result.insert(QStringLiteral("language"),
                  jsx ? info.suffix().toLower() : QStringLiteral("script"));
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("quickLinks"),
                  findHtmlConsumersForAsset(path, QStringLiteral("script")));
    result.insert(QStringLiteral("dependencies"), extractDependencyLinks(path, text));
    result.insert(QStringLiteral("routes"), extractExpressRoutes(text));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("packageSummary"), QVariantMap());
    result.insert(QStringLiteral("cssSummary"), QVariantMap());
    result.insert(QStringLiteral("summary"), topLevelSummary(symbols.size()));
    return result;
}
