/*
 * Plain text tests that CallResolution.cpp applies to a call's receiver, name, import or language
 * before and while it weighs candidate definitions. One group cuts a receiver down to its first or
 * last name, another compares names and paths part by part, and the rest look a language or word
 * up in fixed lists. The functions keep no state between calls beyond constant tables built on
 * first use, so their order is free. Matching is case-sensitive, and a language missing from a
 * list gets false.
 */
#include "index/CallQualifiers.h"

#include "analysis/CallNameWords.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace ProjectIndex {
namespace detail {

bool isSelfWord(const QString& word)
{
    // "Self" is not listed: deriveQualifier accepts it separately, only where the receiver
    // constructs a type.
    static const QSet<QString> selfWords = {QStringLiteral("this"),   QStringLiteral("self"),
                                            QStringLiteral("Me"),     QStringLiteral("MyBase"),
                                            QStringLiteral("base"),   QStringLiteral("super"),
                                            QStringLiteral("parent"), QStringLiteral("static")};
    return selfWords.contains(word);
}

// For a language outside this list and the C family, resolveOwnMember gives up, so a bare call
// goes on to the imports.
bool hasImplicitSelf(const QString& language)
{
    static const QSet<QString> languages = {
        QStringLiteral("java"),  QStringLiteral("csharp"), QStringLiteral("cpp"),
        QStringLiteral("c"),     QStringLiteral("swift"),  QStringLiteral("objc"),
        QStringLiteral("vbnet"), QStringLiteral("kotlin"), QStringLiteral("qml")};
    return languages.contains(language);
}

bool isGenericName(const QString& name)
{
    return isGenericCallName(name);
}

bool isUpperCaseLetter(QChar c)
{
    return isCapitalLetter(c);
}

bool isDistinctiveName(const QString& name)
{
    return isDistinctiveCallName(name);
}

QString lastQualifierSegment(const QString& qualifier)
{
    static const QRegularExpression newExpression(
        QStringLiteral("^\\(?\\s*new\\s+([A-Za-z_\\\\][\\w\\\\]*)"));
    QString text = qualifier.trimmed();
    // Most calls are bare; the pattern runs only where it can match.
    if (text.isEmpty())
        return text;
    // A trailing "::" has to go first, or the loop below would cut after it and leave an empty
    // segment.
    if (text.endsWith(QLatin1String("::")))
        text.chop(2);
    if (text.contains(QLatin1String("new"))) {
        // The anchor keeps names that merely contain "new", such as renewal, from matching. "(new
        // Foo())" gives Foo.
        const QRegularExpressionMatch match = newExpression.match(text);
        if (match.hasMatch())
            text = match.captured(1);
    }
    // Each cut works on what the one before left, so "App\Models\User" becomes User and "a::b.c"
    // becomes b.c, then c.
    for (const QString& separator :
         {QStringLiteral("::"), QStringLiteral("->"), QStringLiteral("\\"), QStringLiteral(".")}) {
        const int at = text.lastIndexOf(separator);
        if (at >= 0)
            text = text.mid(at + separator.size());
    }
    // Without the sigil, PHP's "$this" equals the self word "this".
    text.remove(QLatin1Char('$'));
    return text.trimmed();
}

// These words are mostly lower case, so the capital-letter test in throughLibraryType would miss
// them.
bool isLanguageTypeWord(const QString& language, const QString& word)
{
    static const QSet<QString> csharp = {
        QStringLiteral("string"),  QStringLiteral("object"), QStringLiteral("int"),
        QStringLiteral("long"),    QStringLiteral("short"),  QStringLiteral("byte"),
        QStringLiteral("sbyte"),   QStringLiteral("uint"),   QStringLiteral("ulong"),
        QStringLiteral("ushort"),  QStringLiteral("char"),   QStringLiteral("bool"),
        QStringLiteral("decimal"), QStringLiteral("double"), QStringLiteral("float"),
        QStringLiteral("dynamic"), QStringLiteral("nint"),   QStringLiteral("nuint")};
    static const QSet<QString> rust = {
        QStringLiteral("std"), QStringLiteral("core"), QStringLiteral("alloc"),
        QStringLiteral("str"), QStringLiteral("char"), QStringLiteral("bool"),
        QStringLiteral("u8"),  QStringLiteral("u16"),  QStringLiteral("u32"),
        QStringLiteral("u64"), QStringLiteral("u128"), QStringLiteral("usize"),
        QStringLiteral("i8"),  QStringLiteral("i16"),  QStringLiteral("i32"),
        QStringLiteral("i64"), QStringLiteral("i128"), QStringLiteral("isize"),
        QStringLiteral("f32"), QStringLiteral("f64")};
    if (language == QLatin1String("csharp"))
        return csharp.contains(word);
    if (language == QLatin1String("rust"))
        return rust.contains(word);
    return false;
}

QString scriptBuiltInReceiver(const QString& qualifier)
{
    return scriptBuiltInObject(qualifier);
}

// In a language not listed, an undefined capitalised receiver does not end the resolution in
// throughLibraryType.
bool capitalNamesType(const QString& language)
{
    static const QSet<QString> languages = {
        QStringLiteral("csharp"), QStringLiteral("java"),   QStringLiteral("kotlin"),
        QStringLiteral("swift"),  QStringLiteral("php"),    QStringLiteral("rust"),
        QStringLiteral("ruby"),   QStringLiteral("python"), QStringLiteral("vbnet")};
    return languages.contains(language);
}

QString qualifierHead(const QString& qualifier)
{
    QString head = qualifier;
    // The earliest separator wins whatever the order: "$this->repo.find" shrinks to "$this->repo",
    // then to "$this", and ends as "this".
    for (const QString& separator :
         {QStringLiteral("."), QStringLiteral("::"), QStringLiteral("->"), QStringLiteral("(")}) {
        const int at = head.indexOf(separator);
        // A separator at position 0 is left alone, since cutting there would empty the head;
        // throughLibraryType strips a leading "::" beforehand.
        if (at > 0)
            head = head.left(at);
    }
    head.remove(QLatin1Char('$'));
    return head;
}

bool isPathQualifier(const QString& qualifier)
{
    if (!qualifier.contains(QLatin1String("::")))
        return false;
    for (const QChar c : qualifier) {
        // The hyphen rules out "->". Angle brackets pass, because type arguments may be part of a
        // path.
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('.')
            || c == QLatin1Char('[') || c == QLatin1Char('"') || c == QLatin1Char('\'')
            || c == QLatin1Char('-'))
            return false;
    }
    return true;
}

int sharedTrailingParts(const QString& importPath, const QString& folder)
{
    const QStringList wanted = importPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList held = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int shared = 0;
    // Whole parts are compared from the end, so app/auth and /src/internal/auth share one, while
    // auth and myauth share none. Callers treat zero as no match.
    while (shared < wanted.size() && shared < held.size()
           && wanted.at(wanted.size() - 1 - shared) == held.at(held.size() - 1 - shared))
        ++shared;
    return shared;
}

bool importNamesMemberOf(const Import& import, const Definition& member)
{
    if (member.owner.isEmpty())
        return false;
    const QStringList parts = import.target.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // The type must stand right before the last part: a.b.Samples.* fits owner Samples, but a.b.*
    // fits only an owner named b.
    if (parts.size() < 2 || parts.at(parts.size() - 2) != member.owner)
        return false;
    return parts.last() == QLatin1String("*") || parts.last() == member.name;
}

bool scopeMatches(const QString& qualifier, const Definition& definition)
{
    QString text = qualifier.trimmed();
    if (text.endsWith(QLatin1String("::")))
        text.chop(2);
    // A lone "::" is empty by now and fits just a definition without a scope.
    if (text.isEmpty() && definition.scope.isEmpty())
        return true;
    if (text.isEmpty() || definition.scope.isEmpty())
        return false;
    // Only the last segments are compared, so the qualifier may leave out outer namespaces.
    return text.section(QStringLiteral("::"), -1)
           == definition.scope.section(QStringLiteral("::"), -1);
}

bool callConstructs(const QString& language)
{
    return language == QLatin1String("python") || language == QLatin1String("swift")
           || language == QLatin1String("kotlin");
}

// Decides which check applies to outside imports: claimedFromOutside returns false for these
// languages, importedFromOutside for the others.
bool importsNamePackages(const QString& language)
{
    return language == QLatin1String("kotlin") || language == QLatin1String("java");
}

// For a name the language itself supplies, resolveByName still searches the caller's folder in
// these languages and stops at once in others.
bool folderIsPackage(const QString& language)
{
    return language == QLatin1String("go") || language == QLatin1String("swift")
           || language == QLatin1String("kotlin") || language == QLatin1String("java");
}

} // namespace detail
} // namespace ProjectIndex
