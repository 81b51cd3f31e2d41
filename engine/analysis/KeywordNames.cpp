#include "analysis/KeywordNames.h"

#include "analysis/TextHelpers.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVariantList>

#include <memory>
#include <optional>

namespace {

// Members nest a few levels deep; deeper ones are left as they are.
constexpr int kMaxMemberDepth = 48;

using WordSet = QSet<QString>;

const WordSet& cWords()
{
    static const WordSet words = {
        "auto",          "break",         "case",           "char",
        "const",         "continue",      "default",        "do",
        "double",        "else",          "enum",           "extern",
        "float",         "for",           "goto",           "if",
        "inline",        "int",           "long",           "register",
        "restrict",      "return",        "short",          "signed",
        "sizeof",        "static",        "struct",         "switch",
        "typedef",       "union",         "unsigned",       "void",
        "volatile",      "while",         "_Alignas",       "_Alignof",
        "_Atomic",       "_Bool",         "_Complex",       "_Generic",
        "_Imaginary",    "_Noreturn",     "_Static_assert", "_Thread_local",
        "typeof",        "__attribute__", "__attribute",    "__declspec",
        "__asm__",       "__asm",         "__typeof__",     "__typeof",
        "__extension__", "__inline__",    "__inline",       "__restrict__",
        "__restrict",    "__volatile__",  "__const"};
    return words;
}

const WordSet& cppWords()
{
    // C's words and those of C++ up to C++17: later ones (`concept`,
    // `requires`, `co_await`) name fields of older code.
    static const WordSet words =
        cWords() + WordSet{"alignas",       "alignof",      "and",       "and_eq",
                           "asm",           "bitand",       "bitor",     "bool",
                           "catch",         "char16_t",     "char32_t",  "class",
                           "compl",         "const_cast",   "constexpr", "decltype",
                           "delete",        "dynamic_cast", "explicit",  "export",
                           "false",         "friend",       "mutable",   "namespace",
                           "new",           "noexcept",     "not",       "not_eq",
                           "nullptr",       "operator",     "or",        "or_eq",
                           "private",       "protected",    "public",    "reinterpret_cast",
                           "static_assert", "static_cast",  "template",  "this",
                           "thread_local",  "throw",        "true",      "try",
                           "typeid",        "typename",     "using",     "virtual",
                           "wchar_t",       "xor",          "xor_eq"};
    return words;
}

const WordSet& objcWords()
{
    static const WordSet words = {"self", "super", "nil", "Nil", "YES", "NO"};
    return words;
}

const WordSet& scriptWords()
{
    static const WordSet words = {
        "break",  "case",     "catch",  "class",  "const",  "continue",   "debugger", "default",
        "delete", "do",       "else",   "enum",   "export", "extends",    "false",    "finally",
        "for",    "function", "if",     "import", "in",     "instanceof", "new",      "null",
        "return", "super",    "switch", "this",   "throw",  "true",       "try",      "typeof",
        "var",    "void",     "while",  "with"};
    return words;
}

const WordSet& pythonWords()
{
    // `match`, `case`, `type` and `_` are soft keywords: valid names.
    static const WordSet words = {
        "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
        "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
        "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
        "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};
    return words;
}

const WordSet& javaWords()
{
    // `var`, `record`, `yield`, `sealed` and `permits` are contextual.
    static const WordSet words = {
        "abstract", "assert", "boolean",    "break",     "byte",       "case",      "catch",
        "char",     "class",  "const",      "continue",  "default",    "do",        "double",
        "else",     "enum",   "extends",    "final",     "finally",    "float",     "for",
        "goto",     "if",     "implements", "import",    "instanceof", "int",       "interface",
        "long",     "native", "new",        "package",   "private",    "protected", "public",
        "return",   "short",  "static",     "strictfp",  "super",      "switch",    "synchronized",
        "this",     "throw",  "throws",     "transient", "try",        "void",      "volatile",
        "while",    "true",   "false",      "null"};
    return words;
}

const WordSet& csharpWords()
{
    // Contextual words (`var`, `value`, `get`, `async`, `record`) are names.
    static const WordSet words = {
        "abstract", "as",         "base",    "bool",     "break",     "byte",     "case",
        "catch",    "char",       "checked", "class",    "const",     "continue", "decimal",
        "default",  "delegate",   "do",      "double",   "else",      "enum",     "event",
        "explicit", "extern",     "false",   "finally",  "fixed",     "float",    "for",
        "foreach",  "goto",       "if",      "implicit", "in",        "int",      "interface",
        "internal", "is",         "lock",    "long",     "namespace", "new",      "null",
        "object",   "operator",   "out",     "override", "params",    "private",  "protected",
        "public",   "readonly",   "ref",     "return",   "sbyte",     "sealed",   "short",
        "sizeof",   "stackalloc", "static",  "string",   "struct",    "switch",   "this",
        "throw",    "true",       "try",     "typeof",   "uint",      "ulong",    "unchecked",
        "unsafe",   "ushort",     "using",   "virtual",  "void",      "volatile", "while"};
    return words;
}

const WordSet& goWords()
{
    // Predeclared names (`true`, `nil`, `int`, `string`) may be shadowed.
    static const WordSet words = {"break",     "case",   "chan",    "const",       "continue",
                                  "default",   "defer",  "else",    "fallthrough", "for",
                                  "func",      "go",     "goto",    "if",          "import",
                                  "interface", "map",    "package", "range",       "return",
                                  "select",    "struct", "switch",  "type",        "var"};
    return words;
}

const WordSet& rustWords()
{
    // `union` and `macro_rules` are weak keywords: valid names.
    static const WordSet words = {
        "as",      "async",  "await",  "break", "const",    "continue", "crate",    "dyn",
        "else",    "enum",   "extern", "false", "fn",       "for",      "if",       "impl",
        "in",      "let",    "loop",   "match", "mod",      "move",     "mut",      "pub",
        "ref",     "return", "self",   "Self",  "static",   "struct",   "super",    "trait",
        "true",    "type",   "unsafe", "use",   "where",    "while",    "abstract", "become",
        "box",     "do",     "final",  "macro", "override", "priv",     "typeof",   "unsized",
        "virtual", "yield",  "try"};
    return words;
}

const WordSet& swiftWords()
{
    // `init`, `deinit` and `subscript` name declarations the language makes
    // named so; contextual words (`open`, `get`, `set`, `some`) are names.
    static const WordSet words = {
        "associatedtype", "class",    "enum",   "extension", "fileprivate",
        "func",           "import",   "inout",  "internal",  "let",
        "private",        "protocol", "public", "static",    "struct",
        "typealias",      "var",      "break",  "case",      "catch",
        "continue",       "default",  "defer",  "do",        "else",
        "fallthrough",    "for",      "guard",  "if",        "in",
        "repeat",         "return",   "throw",  "switch",    "where",
        "while",          "as",       "false",  "is",        "nil",
        "rethrows",       "self",     "Self",   "super",     "throws",
        "true",           "try"};
    return words;
}

const WordSet& kotlinWords()
{
    // Hard keywords only: soft and modifier keywords are names.
    static const WordSet words = {"as",    "break", "class",  "continue", "do",        "else",
                                  "false", "for",   "fun",    "if",       "in",        "interface",
                                  "is",    "null",  "object", "package",  "return",    "super",
                                  "this",  "throw", "true",   "try",      "typealias", "typeof",
                                  "val",   "var",   "when",   "while"};
    return words;
}

const WordSet& phpWords()
{
    // Compared in lower case: PHP's words are.
    static const WordSet words = {
        "abstract",  "and",          "array",   "as",           "break",      "callable",
        "case",      "catch",        "class",   "clone",        "const",      "continue",
        "declare",   "default",      "do",      "echo",         "else",       "elseif",
        "empty",     "enddeclare",   "endfor",  "endforeach",   "endif",      "endswitch",
        "endwhile",  "eval",         "exit",    "extends",      "final",      "finally",
        "fn",        "for",          "foreach", "function",     "global",     "goto",
        "if",        "implements",   "include", "include_once", "instanceof", "insteadof",
        "interface", "isset",        "list",    "match",        "namespace",  "new",
        "or",        "print",        "private", "protected",    "public",     "readonly",
        "require",   "require_once", "return",  "static",       "switch",     "throw",
        "trait",     "try",          "unset",   "use",          "var",        "while",
        "xor",       "yield",        "true",    "false",        "null"};
    return words;
}

const WordSet& rubyWords()
{
    static const WordSet words = {
        "BEGIN", "END",    "__ENCODING__", "__END__", "__FILE__", "__LINE__", "alias",
        "and",   "begin",  "break",        "case",    "class",    "def",      "defined?",
        "do",    "else",   "elsif",        "end",     "ensure",   "false",    "for",
        "if",    "in",     "module",       "next",    "nil",      "not",      "or",
        "redo",  "rescue", "retry",        "return",  "self",     "super",    "then",
        "true",  "undef",  "unless",       "until",   "when",     "while",    "yield"};
    return words;
}

const WordSet& shellWords()
{
    // Reserved words only: builtins (`export`, `local`) may be redefined.
    static const WordSet words = {"if",   "then", "else",     "elif",  "fi",    "case",
                                  "esac", "for",  "select",   "while", "until", "do",
                                  "done", "in",   "function", "time"};
    return words;
}

bool isCSuffix(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot < 0 || dot < slash)
        return false;
    const QStringRef suffix = path.midRef(dot + 1);
    return suffix.compare(QLatin1String("c"), Qt::CaseInsensitive) == 0
           || suffix.compare(QLatin1String("h"), Qt::CaseInsensitive) == 0;
}

bool isMmSuffix(const QString& path)
{
    return path.endsWith(QLatin1String(".mm"), Qt::CaseInsensitive);
}

// The word set of a language, or none when its names are not screened.
const WordSet* wordsOf(const QString& language, const QString& path)
{
    if (language == QLatin1String("cpp"))
        return isCSuffix(path) ? &cWords() : &cppWords();
    if (language == QLatin1String("objc")) {
        static const WordSet c = cWords() + objcWords();
        static const WordSet cpp = cppWords() + objcWords();
        return isMmSuffix(path) ? &cpp : &c;
    }
    if (language == QLatin1String("script") || language == QLatin1String("jsx")
        || language == QLatin1String("ts") || language == QLatin1String("tsx"))
        return &scriptWords();
    if (language == QLatin1String("python"))
        return &pythonWords();
    if (language == QLatin1String("java"))
        return &javaWords();
    if (language == QLatin1String("csharp"))
        return &csharpWords();
    if (language == QLatin1String("go"))
        return &goWords();
    if (language == QLatin1String("rust"))
        return &rustWords();
    if (language == QLatin1String("swift"))
        return &swiftWords();
    if (language == QLatin1String("kotlin"))
        return &kotlinWords();
    if (language == QLatin1String("php"))
        return &phpWords();
    if (language == QLatin1String("ruby"))
        return &rubyWords();
    if (language == QLatin1String("shell"))
        return &shellWords();
    return nullptr;
}

// Languages whose members may be named by reserved words (`obj.delete()`,
// `def end`, `public function list()`), and whose top-level names may be
// properties or methods declared on purpose.
bool namesMayBeReserved(const QString& language)
{
    return language == QLatin1String("script") || language == QLatin1String("jsx")
           || language == QLatin1String("ts") || language == QLatin1String("tsx")
           || language == QLatin1String("php") || language == QLatin1String("ruby");
}

// Objective-C selectors may be spelled with reserved words (`- (id)self`,
// `- (void)default`): its members are not screened.
bool membersMayBeReserved(const QString& language)
{
    return namesMayBeReserved(language) || language == QLatin1String("objc");
}

bool isDeclarationKind(const QString& kind)
{
    static const QSet<QString> kinds = {
        "function",    "method",    "class",    "struct",   "interface", "enum",
        "enum member", "trait",     "protocol", "type",     "typealias", "typedef",
        "variable",    "constant",  "field",    "property", "macro",     "namespace",
        "object",      "extension", "record",   "union",    "procedure", "delegate",
        "event",       "module",    "impl",     "actor",    "mixin",     "scope"};
    return kinds.contains(kind);
}

// The part of a qualified name after its last separator.
QString lastPart(const QString& name)
{
    int from = 0;
    for (const QLatin1String separator :
         {QLatin1String("::"), QLatin1String("."), QLatin1String("->"), QLatin1String("#"),
          QLatin1String("\\")}) {
        const int at = name.lastIndexOf(separator);
        if (at >= 0)
            from = qMax(from, at + separator.size());
    }
    return from > 0 ? name.mid(from) : name;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

class KeywordScreen {
public:
    KeywordScreen(const QString& language, const WordSet& words, const QString& text)
        : m_words(words), m_text(text), m_foldCase(language == QLatin1String("php")),
          m_onPurposeLanguage(namesMayBeReserved(language)),
          m_membersScreened(!membersMayBeReserved(language)),
          m_escapes(language == QLatin1String("swift"))
    {}

    // The symbols of one list with the keyword-named ones removed (their
    // members in their place); whether anything was removed.
    bool screen(QVariantList& symbols, int depth)
    {
        if (depth > kMaxMemberDepth)
            return false;
        bool changed = false;
        QVariantList kept;
        kept.reserve(symbols.size());
        for (QVariant& value : symbols) {
            QVariantMap symbol = value.toMap();
            QVariantList members = symbol.value(QStringLiteral("members")).toList();
            // Members of languages that allow reserved member names stay.
            const bool membersChanged = m_membersScreened && screen(members, depth + 1);
            if (isMisread(symbol, depth)) {
                changed = true;
                for (QVariant& member : members)
                    kept.append(std::move(member));
                continue;
            }
            if (membersChanged) {
                changed = true;
                symbol.insert(QStringLiteral("members"), members);
                kept.append(symbol);
            } else {
                kept.append(std::move(value));
            }
        }
        if (changed)
            symbols = std::move(kept);
        return changed;
    }

private:
    bool isMisread(const QVariantMap& symbol, int depth)
    {
        if (!isDeclarationKind(symbol.value(QStringLiteral("kind")).toString()))
            return false;
        const QString whole = symbol.value(QStringLiteral("name")).toString().trimmed();
        const QString name = lastPart(whole);
        // A Rust raw name (`r#match`) is escaped.
        if (whole.endsWith(QLatin1String("r#") + name))
            return false;
        if (!m_words.contains(m_foldCase ? name.toLower() : name))
            return false;
        if (!m_onPurposeLanguage && !m_escapes)
            return true;
        if (m_onPurposeLanguage && depth > 0)
            return false;
        const int line = symbol.value(QStringLiteral("line")).toInt();
        return !declaredOnPurpose(name, line);
    }

    // Whether the symbol's line spells the word as a name: escaped in
    // backticks, or (JavaScript, TypeScript, PHP, Ruby) after a declaring
    // word, after a member access, or before an object key's colon. Each
    // line and word is read once.
    bool declaredOnPurpose(const QString& word, int line)
    {
        if (!m_lines)
            m_lines = std::make_unique<TextLines>(m_text);
        if (line < 1 || line > m_lines->count())
            return false;
        const QString key = QString::number(line) + QLatin1Char(' ') + word;
        const auto cached = m_onPurpose.constFind(key);
        if (cached != m_onPurpose.constEnd())
            return cached.value();
        const int start = m_lines->startOf(line);
        const int end = line < m_lines->count() ? m_lines->startOf(line + 1) : m_text.size();
        const QStringRef text = m_text.midRef(start, end - start);
        bool found = false;
        int from = 0;
        while (!found) {
            const int at =
                text.indexOf(word, from, m_foldCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
            if (at < 0)
                break;
            from = at + word.size();
            const int after = at + word.size();
            if ((at > 0 && isWordChar(text.at(at - 1)))
                || (after < text.size() && isWordChar(text.at(after))))
                continue;
            found = spelledAsName(text, at, after);
        }
        m_onPurpose.insert(key, found);
        return found;
    }

    bool spelledAsName(const QStringRef& text, int at, int after) const
    {
        const QChar before = at > 0 ? text.at(at - 1) : QChar();
        const QChar next = after < text.size() ? text.at(after) : QChar();
        if (before == QLatin1Char('`') && next == QLatin1Char('`'))
            return true;
        if (!m_onPurposeLanguage)
            return false;
        if (before == QLatin1Char('.') || before == QLatin1Char('>')
            || (before == QLatin1Char(':') && at > 1 && text.at(at - 2) == QLatin1Char(':')))
            return true;
        int rest = after;
        while (rest < text.size()
               && (text.at(rest) == QLatin1Char(' ') || text.at(rest) == QLatin1Char('\t')))
            ++rest;
        if (rest < text.size() && text.at(rest) == QLatin1Char(':')
            && !(rest + 1 < text.size() && text.at(rest + 1) == QLatin1Char(':')))
            return true;
        static const QRegularExpression declaring(
            QStringLiteral("(?:^|[^\\w$])(?:function\\*?|def|fn|export|get|set|static|async)"
                           "\\s+(?:self\\.)?&?$"));
        // The declaring word stands just before the name: a short look back
        // keeps a long line read once.
        const int from = qMax(0, at - 24);
        return declaring.match(text.mid(from, at - from).toString()).hasMatch();
    }

    const WordSet& m_words;
    const QString& m_text;
    const bool m_foldCase;
    const bool m_onPurposeLanguage;
    const bool m_membersScreened;
    const bool m_escapes;
    std::unique_ptr<TextLines> m_lines;
    QHash<QString, bool> m_onPurpose;
};

} // namespace

bool isReservedWordOf(const QString& language, const QString& path, const QString& name)
{
    const WordSet* words = wordsOf(language, path);
    if (!words)
        return false;
    return words->contains(language == QLatin1String("php") ? name.toLower() : name);
}

void dropKeywordNamedSymbols(QVariantMap& analysis, const QString& path, const QString& text)
{
    const QString language = analysis.value(QStringLiteral("language")).toString();
    const WordSet* words = wordsOf(language, path);
    if (!words)
        return;
    const QString symbolsKey = QStringLiteral("symbols");
    QVariantList symbols = analysis.value(symbolsKey).toList();
    const int before = symbols.size();
    KeywordScreen screen(language, *words, text);
    if (!screen.screen(symbols, 0))
        return;
    // A summary that counts the top-level symbols counts those left.
    const QString summary = analysis.value(QStringLiteral("summary")).toString();
    if (summary == QStringLiteral("%1 top-level symbols").arg(before))
        analysis.insert(QStringLiteral("summary"),
                        QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    analysis.insert(symbolsKey, symbols);
}
