#include "index/CallQualifiers.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace ProjectIndex {
namespace detail {

bool isSelfWord(const QString& word)
{
    static const QSet<QString> selfWords = {QStringLiteral("this"),   QStringLiteral("self"),
                                            QStringLiteral("Me"),     QStringLiteral("MyBase"),
                                            QStringLiteral("base"),   QStringLiteral("super"),
                                            QStringLiteral("parent"), QStringLiteral("static")};
    return selfWords.contains(word);
}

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
    static const QSet<QString> genericNames = {QStringLiteral("get"),
                                               QStringLiteral("set"),
                                               QStringLiteral("add"),
                                               QStringLiteral("remove"),
                                               QStringLiteral("run"),
                                               QStringLiteral("init"),
                                               QStringLiteral("main"),
                                               QStringLiteral("new"),
                                               QStringLiteral("create"),
                                               QStringLiteral("update"),
                                               QStringLiteral("delete"),
                                               QStringLiteral("close"),
                                               QStringLiteral("open"),
                                               QStringLiteral("start"),
                                               QStringLiteral("stop"),
                                               QStringLiteral("load"),
                                               QStringLiteral("save"),
                                               QStringLiteral("send"),
                                               QStringLiteral("read"),
                                               QStringLiteral("write"),
                                               QStringLiteral("call"),
                                               QStringLiteral("apply"),
                                               QStringLiteral("render"),
                                               QStringLiteral("handle"),
                                               QStringLiteral("execute"),
                                               QStringLiteral("process"),
                                               QStringLiteral("build"),
                                               QStringLiteral("parse"),
                                               QStringLiteral("toString"),
                                               QStringLiteral("equals"),
                                               QStringLiteral("hashCode"),
                                               QStringLiteral("dispose"),
                                               QStringLiteral("reset"),
                                               QStringLiteral("clear"),
                                               QStringLiteral("push"),
                                               QStringLiteral("pop"),
                                               QStringLiteral("map"),
                                               QStringLiteral("filter"),
                                               QStringLiteral("reduce"),
                                               QStringLiteral("find"),
                                               QStringLiteral("log"),
                                               QStringLiteral("print"),
                                               QStringLiteral("format"),
                                               QStringLiteral("value"),
                                               QStringLiteral("next"),
                                               QStringLiteral("test"),
                                               QStringLiteral("describe"),
                                               QStringLiteral("assert"),
                                               QStringLiteral("Error"),
                                               QStringLiteral("String"),
                                               QStringLiteral("append"),
                                               QStringLiteral("insert"),
                                               QStringLiteral("length"),
                                               QStringLiteral("size"),
                                               QStringLiteral("count"),
                                               QStringLiteral("then"),
                                               QStringLiteral("catch"),
                                               QStringLiteral("resolve"),
                                               QStringLiteral("reject"),
                                               QStringLiteral("emit"),
                                               QStringLiteral("dispatch"),
                                               QStringLiteral("validate"),
                                               QStringLiteral("serialize"),
                                               QStringLiteral("handler"),
                                               QStringLiteral("callback"),
                                               QStringLiteral("check"),
                                               QStringLiteral("setup"),
                                               QStringLiteral("teardown"),
                                               QStringLiteral("unwrap"),
                                               QStringLiteral("expect"),
                                               QStringLiteral("clone"),
                                               QStringLiteral("iter"),
                                               QStringLiteral("is_empty"),
                                               QStringLiteral("to_string"),
                                               QStringLiteral("as_str"),
                                               QStringLiteral("as_ref"),
                                               QStringLiteral("into"),
                                               QStringLiteral("from"),
                                               QStringLiteral("default"),
                                               QStringLiteral("config"),
                                               QStringLiteral("contains"),
                                               QStringLiteral("keys"),
                                               QStringLiteral("values"),
                                               QStringLiteral("items"),
                                               QStringLiteral("join"),
                                               QStringLiteral("split"),
                                               QStringLiteral("trim"),
                                               QStringLiteral("replace"),
                                               QStringLiteral("flush"),
                                               QStringLiteral("finish"),
                                               QStringLiteral("forEach"),
                                               QStringLiteral("indexOf"),
                                               QStringLiteral("slice"),
                                               QStringLiteral("splice"),
                                               QStringLiteral("concat"),
                                               QStringLiteral("toJSON"),
                                               QStringLiteral("json"),
                                               QStringLiteral("text"),
                                               QStringLiteral("status"),
                                               QStringLiteral("extend"),
                                               QStringLiteral("startswith"),
                                               QStringLiteral("endswith"),
                                               QStringLiteral("encode"),
                                               QStringLiteral("decode"),
                                               QStringLiteral("lower"),
                                               QStringLiteral("upper"),
                                               QStringLiteral("strip"),
                                               QStringLiteral("Equals"),
                                               QStringLiteral("ToString"),
                                               QStringLiteral("GetHashCode"),
                                               QStringLiteral("Dispose"),
                                               QStringLiteral("Add"),
                                               QStringLiteral("Remove"),
                                               QStringLiteral("Contains"),
                                               QStringLiteral("Clear"),
                                               QStringLiteral("Invoke"),
                                               QStringLiteral("Execute"),
                                               QStringLiteral("Create"),
                                               QStringLiteral("Build"),
                                               QStringLiteral("Should"),
                                               QStringLiteral("Be"),
                                               QStringLiteral("Returns"),
                                               QStringLiteral("Setup"),
                                               QStringLiteral("Verify"),
                                               QStringLiteral("Errorf"),
                                               QStringLiteral("Println"),
                                               QStringLiteral("Printf"),
                                               QStringLiteral("Sprintf"),
                                               QStringLiteral("Fatal"),
                                               QStringLiteral("Fatalf"),
                                               QStringLiteral("Run"),
                                               QStringLiteral("Get"),
                                               QStringLiteral("Set"),
                                               QStringLiteral("Close"),
                                               QStringLiteral("Write"),
                                               QStringLiteral("Read"),
                                               QStringLiteral("Len"),
                                               QStringLiteral("description"),
                                               QStringLiteral("resume"),
                                               QStringLiteral("cancel"),
                                               QStringLiteral("assertEquals"),
                                               QStringLiteral("assertTrue"),
                                               QStringLiteral("toBe"),
                                               QStringLiteral("toEqual"),
                                               QStringLiteral("isEmpty"),
                                               QStringLiteral("getName"),
                                               QStringLiteral("getValue"),
                                               QStringLiteral("containsKey"),
                                               QStringLiteral("getKey"),
                                               QStringLiteral("hasNext"),
                                               QStringLiteral("valueOf"),
                                               QStringLiteral("getClass"),
                                               QStringLiteral("addAll"),
                                               QStringLiteral("isPresent"),
                                               QStringLiteral("orElse"),
                                               QStringLiteral("getMessage"),
                                               QStringLiteral("toLowerCase"),
                                               QStringLiteral("toUpperCase"),
                                               QStringLiteral("asList"),
                                               QStringLiteral("hasOwnProperty"),
                                               QStringLiteral("addEventListener"),
                                               QStringLiteral("removeEventListener"),
                                               QStringLiteral("querySelector"),
                                               QStringLiteral("getElementById"),
                                               QStringLiteral("setTimeout"),
                                               QStringLiteral("toHaveBeenCalled"),
                                               QStringLiteral("toHaveBeenCalledWith"),
                                               QStringLiteral("toThrow"),
                                               QStringLiteral("toMatchObject"),
                                               QStringLiteral("toStrictEqual"),
                                               QStringLiteral("isTrue"),
                                               QStringLiteral("isFalse"),
                                               QStringLiteral("isEqualTo"),
                                               QStringLiteral("isNull"),
                                               QStringLiteral("isNotNull"),
                                               QStringLiteral("assertThat"),
                                               QStringLiteral("assertNull"),
                                               QStringLiteral("assertNotNull"),
                                               QStringLiteral("assertFalse"),
                                               QStringLiteral("assertRaises"),
                                               QStringLiteral("assertEqual"),
                                               QStringLiteral("ToList"),
                                               QStringLiteral("ToArray"),
                                               QStringLiteral("FirstOrDefault"),
                                               QStringLiteral("ConfigureAwait"),
                                               QStringLiteral("GetType"),
                                               QStringLiteral("ShouldBe"),
                                               QStringLiteral("Throw"),
                                               QStringLiteral("WriteLine"),
                                               QStringLiteral("is_some"),
                                               QStringLiteral("is_none"),
                                               QStringLiteral("is_ok"),
                                               QStringLiteral("is_err"),
                                               QStringLiteral("unwrap_or"),
                                               QStringLiteral("map_err"),
                                               QStringLiteral("ok_or"),
                                               QStringLiteral("as_bytes"),
                                               QStringLiteral("to_owned"),
                                               QStringLiteral("to_vec"),
                                               QStringLiteral("push_str"),
                                               QStringLiteral("push_back"),
                                               QStringLiteral("emplace_back"),
                                               QStringLiteral("floatValue"),
                                               QStringLiteral("intValue"),
                                               QStringLiteral("longValue"),
                                               QStringLiteral("doubleValue"),
                                               QStringLiteral("shortValue"),
                                               QStringLiteral("byteValue"),
                                               QStringLiteral("compareTo"),
                                               QStringLiteral("iterator"),
                                               QStringLiteral("subList"),
                                               QStringLiteral("entrySet"),
                                               QStringLiteral("keySet"),
                                               QStringLiteral("putAll"),
                                               QStringLiteral("removeAll"),
                                               QStringLiteral("each_key"),
                                               QStringLiteral("each_value"),
                                               QStringLiteral("each_pair"),
                                               QStringLiteral("each_with_index"),
                                               QStringLiteral("each_with_object"),
                                               QStringLiteral("to_hash"),
                                               QStringLiteral("to_h"),
                                               QStringLiteral("to_s"),
                                               QStringLiteral("to_a"),
                                               QStringLiteral("to_i"),
                                               QStringLiteral("to_f"),
                                               QStringLiteral("to_sym"),
                                               QStringLiteral("to_str"),
                                               QStringLiteral("to_proc"),
                                               QStringLiteral("to_json"),
                                               QStringLiteral("setdefault"),
                                               QStringLiteral("respond_to?"),
                                               QStringLiteral("merge!"),
                                               QStringLiteral("fetch"),
                                               QStringLiteral("key?"),
                                               QStringLiteral("include?"),
                                               QStringLiteral("empty?"),
                                               QStringLiteral("nil?"),
                                               QStringLiteral("is_a?"),
                                               QStringLiteral("kind_of?"),
                                               QStringLiteral("freeze"),
                                               QStringLiteral("inspect"),
                                               QStringLiteral("instance_eval"),
                                               QStringLiteral("class_eval"),
                                               QStringLiteral("define_method"),
                                               QStringLiteral("method_missing"),
                                               QStringLiteral("respond_to_missing?"),
                                               QStringLiteral("initialize_copy"),
                                               QStringLiteral("toLong"),
                                               QStringLiteral("toInt"),
                                               QStringLiteral("toShort"),
                                               QStringLiteral("toByte"),
                                               QStringLiteral("toChar"),
                                               QStringLiteral("toDouble"),
                                               QStringLiteral("toFloat"),
                                               QStringLiteral("toList"),
                                               QStringLiteral("toMutableList"),
                                               QStringLiteral("toSet"),
                                               QStringLiteral("toMap"),
                                               QStringLiteral("toTypedArray"),
                                               QStringLiteral("toByteArray"),
                                               QStringLiteral("toUByte"),
                                               QStringLiteral("toUInt"),
                                               QStringLiteral("toULong"),
                                               QStringLiteral("also"),
                                               QStringLiteral("takeIf"),
                                               QStringLiteral("orEmpty"),
                                               QStringLiteral("isNullOrEmpty"),
                                               QStringLiteral("isNotEmpty"),
                                               QStringLiteral("getOrNull"),
                                               QStringLiteral("getOrElse"),
                                               QStringLiteral("getOrPut"),
                                               QStringLiteral("sumOf"),
                                               QStringLiteral("mapNotNull"),
                                               QStringLiteral("firstOrNull"),
                                               QStringLiteral("lastOrNull"),
                                               QStringLiteral("assertFailsWith"),
                                               QStringLiteral("coerceAtLeast"),
                                               QStringLiteral("coerceAtMost"),
                                               QStringLiteral("coerceIn"),
                                               QStringLiteral("copyInto"),
                                               QStringLiteral("copyOf"),
                                               QStringLiteral("contentEquals"),
                                               QStringLiteral("contentHashCode"),
                                               QStringLiteral("readBytes"),
                                               QStringLiteral("class"),
                                               QStringLiteral("superclass"),
                                               QStringLiteral("conformsToProtocol:"),
                                               QStringLiteral("respondsToSelector:"),
                                               QStringLiteral("isKindOfClass:"),
                                               QStringLiteral("isMemberOfClass:"),
                                               QStringLiteral("isEqual:"),
                                               QStringLiteral("hash"),
                                               QStringLiteral("alloc"),
                                               QStringLiteral("copy"),
                                               QStringLiteral("mutableCopy"),
                                               QStringLiteral("dealloc"),
                                               QStringLiteral("isProxy"),
                                               QStringLiteral("forwardInvocation:"),
                                               QStringLiteral("methodSignatureForSelector:"),
                                               QStringLiteral("forwardingTargetForSelector:"),
                                               QStringLiteral("performSelector:"),
                                               QStringLiteral("copyWithZone:"),
                                               QStringLiteral("initWithCoder:"),
                                               QStringLiteral("encodeWithCoder:"),
                                               QStringLiteral("debugDescription"),
                                               QStringLiteral("objectForKey:"),
                                               QStringLiteral("setObject:forKey:"),
                                               QStringLiteral("removeObjectForKey:"),
                                               QStringLiteral("addObject:"),
                                               QStringLiteral("removeObject:"),
                                               QStringLiteral("objectAtIndex:"),
                                               QStringLiteral("initWithFrame:"),
                                               QStringLiteral("layoutSubviews"),
                                               QStringLiteral("viewDidLoad"),
                                               QStringLiteral("setUp"),
                                               QStringLiteral("tearDown"),
                                               QStringLiteral("c_str"),
                                               QStringLiteral("to_bytes")};
    return name.size() < 4 || genericNames.contains(name);
}

bool isUpperCaseLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c.unicode() >= 128 && c.category() == QChar::Letter_Uppercase);
}

bool isDistinctiveName(const QString& name)
{
    if (name.size() > 7 || name.contains(QLatin1Char('_')))
        return true;
    for (int i = 1; i < name.size(); ++i) {
        if (isUpperCaseLetter(name.at(i)))
            return true;
    }
    return false;
}

QString lastQualifierSegment(const QString& qualifier)
{
    static const QRegularExpression newExpression(
        QStringLiteral("^\\(?\\s*new\\s+([A-Za-z_\\\\][\\w\\\\]*)"));
    QString text = qualifier.trimmed();
    // Most calls are bare; the pattern runs only where it can match.
    if (text.isEmpty())
        return text;
    if (text.endsWith(QLatin1String("::")))
        text.chop(2);
    if (text.contains(QLatin1String("new"))) {
        const QRegularExpressionMatch match = newExpression.match(text);
        if (match.hasMatch())
            text = match.captured(1);
    }
    for (const QString& separator :
         {QStringLiteral("::"), QStringLiteral("->"), QStringLiteral("\\"), QStringLiteral(".")}) {
        const int at = text.lastIndexOf(separator);
        if (at >= 0)
            text = text.mid(at + separator.size());
    }
    text.remove(QLatin1Char('$'));
    return text.trimmed();
}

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
    static const QSet<QString> globals = {
        // Browser and host globals.
        QStringLiteral("document"), QStringLiteral("window"), QStringLiteral("navigator"),
        QStringLiteral("console"), QStringLiteral("localStorage"), QStringLiteral("sessionStorage"),
        QStringLiteral("location"), QStringLiteral("history"), QStringLiteral("screen"),
        QStringLiteral("performance"), QStringLiteral("crypto"), QStringLiteral("indexedDB"),
        QStringLiteral("customElements"), QStringLiteral("globalThis"), QStringLiteral("process"),
        QStringLiteral("Buffer"),
        // The language's own objects.
        QStringLiteral("Math"), QStringLiteral("JSON"), QStringLiteral("Reflect"),
        QStringLiteral("Intl"), QStringLiteral("Atomics"), QStringLiteral("Object"),
        QStringLiteral("Array"), QStringLiteral("Promise"), QStringLiteral("Number"),
        QStringLiteral("String"), QStringLiteral("Boolean"), QStringLiteral("Symbol"),
        QStringLiteral("BigInt"), QStringLiteral("Date"), QStringLiteral("RegExp"),
        QStringLiteral("Error"), QStringLiteral("Map"), QStringLiteral("Set"),
        QStringLiteral("WeakMap"), QStringLiteral("WeakSet"), QStringLiteral("ArrayBuffer"),
        QStringLiteral("URL"), QStringLiteral("URLSearchParams")};
    QString receiver = qualifier.trimmed();
    for (const QLatin1String host :
         {QLatin1String("window."), QLatin1String("globalThis."), QLatin1String("self.")}) {
        if (receiver.startsWith(host) && receiver.size() > host.size())
            receiver = receiver.mid(host.size());
    }
    return globals.contains(receiver) ? receiver : QString();
}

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
    for (const QString& separator :
         {QStringLiteral("."), QStringLiteral("::"), QStringLiteral("->"), QStringLiteral("(")}) {
        const int at = head.indexOf(separator);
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
    if (parts.size() < 2 || parts.at(parts.size() - 2) != member.owner)
        return false;
    return parts.last() == QLatin1String("*") || parts.last() == member.name;
}

bool scopeMatches(const QString& qualifier, const Definition& definition)
{
    QString text = qualifier.trimmed();
    if (text.endsWith(QLatin1String("::")))
        text.chop(2);
    if (text.isEmpty() && definition.scope.isEmpty())
        return true;
    if (text.isEmpty() || definition.scope.isEmpty())
        return false;
    return text.section(QStringLiteral("::"), -1)
           == definition.scope.section(QStringLiteral("::"), -1);
}

bool callConstructs(const QString& language)
{
    return language == QLatin1String("python") || language == QLatin1String("swift")
           || language == QLatin1String("kotlin");
}

bool importsNamePackages(const QString& language)
{
    return language == QLatin1String("kotlin") || language == QLatin1String("java");
}

} // namespace detail
} // namespace ProjectIndex
