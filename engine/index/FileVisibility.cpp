#include "index/IndexInternals.h"

#include <QSet>

// Which declarations their language confines to their own file: read from
// the modifiers written before the declared name.

namespace ProjectIndex {
namespace detail {

namespace {

// A declaration's head reaches at most this far into its snippet.
constexpr int kHeadLimit = 1024;

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

struct HeadWord {
    QString text;
    // Followed by a parenthesised group: Swift's private(set), an attribute's
    // arguments.
    bool takesGroup = false;
};

// The words written before the name outside any parentheses, with strings
// and comments left out, read in one pass up to where the name first stands
// outside them. The name an attribute's arguments or a string hold
// (`[Obsolete(nameof(Secret))] private int Secret`, `@objc(refresh) private
// func refresh()`) is not the declared one: the next is. Empty when the name
// is written only inside parentheses (a constructor's parameter property) or
// not at all.
QVector<HeadWord> headWords(const QString& snippet, const QString& name)
{
    QVector<HeadWord> words;
    if (name.isEmpty())
        return words;
    const int limit = qMin(snippet.size(), kHeadLimit);
    int depth = 0;
    bool pendingGroup = false; // the last word may still take a group
    for (int i = 0; i < limit;) {
        const QChar c = snippet.at(i);
        if (depth == 0 && c == name.at(0) && snippet.midRef(i, name.size()) == name) {
            const int end = i + name.size();
            const bool startsWord =
                i == 0 || !isWordCharacter(snippet.at(i - 1)) || !isWordCharacter(name.at(0));
            const bool endsWord = end >= snippet.size() || !isWordCharacter(snippet.at(end));
            if (startsWord && endsWord)
                return words;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            int close = i + 1;
            while (close < limit && snippet.at(close) != c) {
                if (snippet.at(close) == QLatin1Char('\\'))
                    ++close;
                ++close;
            }
            i = close + 1;
            pendingGroup = false;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < limit && snippet.at(i + 1) == QLatin1Char('/')) {
            const int lineEnd = snippet.indexOf(QLatin1Char('\n'), i);
            if (lineEnd < 0)
                break;
            i = lineEnd + 1;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < limit && snippet.at(i + 1) == QLatin1Char('*')) {
            const int close = snippet.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0)
                break;
            i = close + 2;
            continue;
        }
        if (c == QLatin1Char('(')) {
            if (depth == 0 && pendingGroup && !words.isEmpty())
                words.last().takesGroup = true;
            ++depth;
            pendingGroup = false;
            ++i;
            continue;
        }
        if (c == QLatin1Char(')')) {
            depth = qMax(0, depth - 1);
            ++i;
            continue;
        }
        if (isWordCharacter(c)) {
            int wordEnd = i;
            while (wordEnd < limit && isWordCharacter(snippet.at(wordEnd)))
                ++wordEnd;
            if (depth == 0) {
                words.append(HeadWord{snippet.mid(i, wordEnd - i), false});
                pendingGroup = true;
            }
            i = wordEnd;
            continue;
        }
        if (!c.isSpace())
            pendingGroup = false;
        ++i;
    }
    return {};
}

// Whether the name stands as a whole word anywhere in the snippet's head.
bool headWordsName(const QString& snippet, const QString& name)
{
    const int limit = qMin(snippet.size(), kHeadLimit);
    for (int at = snippet.indexOf(name); at >= 0 && at < limit;
         at = snippet.indexOf(name, at + 1)) {
        const int end = at + name.size();
        if ((at == 0 || !isWordCharacter(snippet.at(at - 1)))
            && (end >= snippet.size() || !isWordCharacter(snippet.at(end))))
            return true;
    }
    return false;
}

bool hasWord(const QVector<HeadWord>& words, const QString& word, bool orWithGroup = false)
{
    for (const HeadWord& candidate : words) {
        if (candidate.text == word && (orWithGroup || !candidate.takesGroup))
            return true;
    }
    return false;
}

// Source files of the C family; a header is compiled into every includer.
bool isCFamilySource(const QString& path)
{
    static const QSet<QString> sources = {
        QStringLiteral("c"),   QStringLiteral("cc"), QStringLiteral("cpp"), QStringLiteral("cxx"),
        QStringLiteral("c++"), QStringLiteral("m"),  QStringLiteral("mm")};
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/')))
        return false;
    return sources.contains(path.mid(dot + 1).toLower());
}

bool isScriptLanguage(const QString& language)
{
    return language == QLatin1String("ts") || language == QLatin1String("tsx")
           || language == QLatin1String("script") || language == QLatin1String("jsx");
}

} // namespace

bool confinedToFile(const QString& language, const QString& path, const FileReachSymbol& symbol,
                    const MemberReach& owner)
{
    // Rust (child modules in other files), Go (package scope), Ruby
    // (subclasses call private methods) and Python (a convention only) keep
    // nothing to one file.
    if (owner.confined)
        return true;
    const bool cFamily = language == QLatin1String("cpp") || language == QLatin1String("c")
                         || language == QLatin1String("objc");
    if (cFamily) {
        // A static declaration in a header declares a function of each file
        // that includes it: no other file reaches it, and no definition
        // elsewhere is what it stands for.
        if (!isCFamilySource(path))
            return symbol.kind == QLatin1String("function")
                   && symbol.detail.contains(QLatin1String("declaration"))
                   && hasWord(headWords(symbol.snippet, symbol.name), QStringLiteral("static"));
        // A class's static member is visible wherever the class is.
        if (symbol.kind == QLatin1String("method") || symbol.kind == QLatin1String("constructor")
            || symbol.kind == QLatin1String("destructor"))
            return false;
        if (symbol.detail.contains(QLatin1String("anonymous namespace")))
            return true;
        // static makes a free function or variable the file's own; the head
        // of anything else may not even start at its own line (an
        // Objective-C class or category).
        const bool freeValue = symbol.owner.isEmpty()
                               && (symbol.kind == QLatin1String("variable")
                                   || symbol.kind == QLatin1String("constant"));
        if (symbol.kind != QLatin1String("function") && !freeValue)
            return false;
        return hasWord(headWords(symbol.snippet, symbol.name), QStringLiteral("static"));
    }
    if (isScriptLanguage(language)) {
        if (symbol.name.startsWith(QLatin1Char('#')))
            return true;
        return !symbol.owner.isEmpty()
               && hasWord(headWords(symbol.snippet, symbol.name), QStringLiteral("private"));
    }
    const bool swift = language == QLatin1String("swift");
    const bool kotlin = language == QLatin1String("kotlin");
    const bool java = language == QLatin1String("java");
    const bool php = language == QLatin1String("php");
    const bool csharp = language == QLatin1String("csharp");
    if (!swift && !kotlin && !java && !php && !csharp)
        return false;
    // A Kotlin companion object without a name of its own is read up to its
    // keyword.
    const bool unnamedCompanion = kotlin && symbol.kind == QLatin1String("object")
                                  && symbol.name == QLatin1String("Companion");
    const QVector<HeadWord> words =
        headWords(symbol.snippet, unnamedCompanion && !headWordsName(symbol.snippet, symbol.name)
                                      ? QStringLiteral("companion")
                                      : symbol.name);
    if (swift)
        return hasWord(words, QStringLiteral("private"))
               || hasWord(words, QStringLiteral("fileprivate"));
    if (!hasWord(words, QStringLiteral("private")))
        return false;
    // A trait's private methods become those of each class using it.
    if (php)
        return !owner.trait;
    // A partial type spans files; "private protected" reaches subclasses.
    if (csharp)
        return !owner.partial && !hasWord(words, QStringLiteral("protected"))
               && !symbol.owner.isEmpty();
    return true;
}

MemberReach memberReachOf(const QString& language, const FileReachSymbol& symbol, bool confined)
{
    MemberReach reach;
    // Members of a private type (or of a Swift private extension) are no
    // wider than the type. Not so in C#, whose private nested type may sit
    // in a partial type spread over files.
    reach.confined = confined && language != QLatin1String("csharp");
    if (language == QLatin1String("csharp"))
        reach.partial = hasWord(headWords(symbol.snippet, symbol.name), QStringLiteral("partial"));
    reach.trait = language == QLatin1String("php") && symbol.kind == QLatin1String("trait");
    return reach;
}

} // namespace detail
} // namespace ProjectIndex
