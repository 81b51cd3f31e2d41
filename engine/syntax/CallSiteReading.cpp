/*
 * Reads from a call node the name it calls, the qualifier written before that name and the number
 * of type arguments it writes. A node's type gives its CallKind, calleeOf finds the callee, and
 * callSiteFor takes the fields that suit the kind, going through calleeSite for calls that have a
 * callee expression. CallSiteGrammar holds the field ids of one grammar, and CallSiteTexts cuts
 * the texts from the source, with tables built at the first long text that needs them. A name that
 * is not a plain identifier comes out empty.
 */
#include "syntax/CallSiteReading.h"

#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/NodeTypeMemo.h"

#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace CallSiteReading {

namespace {

// Counted in characters of the simplified text; a longer qualifier is dropped whole, not cut.
constexpr int kMaxQualifierLength = 60;
// The qualifier of a member call whose receiver text cannot be taken.
const QString kUnknownReceiver = QStringLiteral("(expression)");

// The names come from several grammars, and a kind stands for the set of fields that calleeSite
// reads. A type not listed becomes kOtherCallee, whose name is taken from the text of the whole
// node.
CalleeKind calleeKindOfType(const char* type)
{
    const auto is = [type](const char* name) { return std::strcmp(type, name) == 0; };
    if (is("member_expression"))
        return kMemberExpression;
    if (is("attribute"))
        return kAttribute;
    if (is("selector_expression"))
        return kSelectorExpression;
    if (is("field_expression"))
        return kFieldExpression;
    if (is("member_access_expression"))
        return kMemberAccessExpression;
    if (is("scoped_identifier") || is("qualified_identifier"))
        return kScopedIdentifier;
    if (is("conditional_access_expression"))
        return kConditionalAccess;
    if (is("navigation_expression"))
        return kNavigationExpression;
    if (is("identifier") || is("simple_identifier"))
        return kIdentifierCallee;
    return kOtherCallee;
}

bool isTemplateTypeName(const char* type)
{
    return std::strcmp(type, "template_type") == 0 || std::strcmp(type, "template_function") == 0
           || std::strcmp(type, "template_method") == 0;
}

bool isTypeArgumentListTypeName(const char* type)
{
    return std::strcmp(type, "type_argument_list") == 0 || std::strcmp(type, "type_arguments") == 0;
}

// typeArgumentCount(node), which it hands the node to only where a list of
// type arguments stands: most calls write none, and that is found here
// through the field ids alone.
int writtenTypeArguments(TSNode node, const CallSiteGrammar& grammar)
{
    // The loop moves `node` down through the names, but typeArgumentCount follows them itself and
    // so has to be given the node where the search began.
    const TSNode start = node;
    // As deep as typeArgumentCount follows the names of a qualified name.
    constexpr int kMaxNameNesting = 4;
    for (int depth = 0; depth < kMaxNameNesting && !ts_node_is_null(node); ++depth) {
        // A leaf, such as a bare identifier, has nowhere to hold a list. This ends the search for
        // simple callees at once.
        if (ts_node_child_count(node) == 0)
            return -1;
        bool listed = !ts_node_is_null(fieldChild(node, grammar.typeArguments));
        // Template nodes keep their list in "arguments", a field that holds the ordinary arguments
        // on a call node. The type is therefore tested before the field is trusted to mean type
        // arguments.
        if (!listed && memoizedNodeTypeTest<isTemplateTypeName>(node))
            listed = !ts_node_is_null(fieldChild(node, grammar.arguments));
        // Some grammars give the list no field, so the children are looked through by type. The
        // flag spares that visit where the grammar has no such symbol.
        if (!listed && grammar.typeArgumentLists && ts_node_named_child_count(node) > 0) {
            visitAstChildrenUntil(node, true, [&listed](TSNode child) {
                listed = memoizedNodeTypeTest<isTypeArgumentListTypeName>(child);
                // Stopping at the first match matters: the next child would overwrite `listed`
                // with its own answer.
                return listed;
            });
        }
        if (listed)
            return typeArgumentCount(start);
        // In a qualified name such as `a::f<int>` the list hangs on the inner name, one level
        // further down.
        node = fieldChild(node, grammar.name);
    }
    return -1;
}
QString lastSegment(const QString& text)
{
    // The match begins at the first "<" and runs to the end, since simplified() has already turned
    // line feeds into spaces.
    static const QRegularExpression generics(QStringLiteral("<.*$"));
    QString out = text.simplified();
    // A backslash separates PHP namespaces: \App\boot() calls boot.
    for (const QString& separator :
         {QStringLiteral("::"), QStringLiteral("->"), QStringLiteral("?."), QStringLiteral("."),
          QStringLiteral("\\")}) {
        // Each separator cuts what the one before it left, so the order of kinds in the text does
        // not matter: `a::b->c.d` becomes `b->c.d`, then `c.d`, then `d`.
        const int at = out.lastIndexOf(separator);
        if (at >= 0)
            out = out.mid(at + separator.size());
    }
    out.remove(generics);
    return out.trimmed();
}

bool isAsciiNameChar(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
           || c == '$';
}

bool isPlainName(const QString& name)
{
    // Nearly every name is plain ASCII: that needs no pattern.
    if (!name.isEmpty() && !name.at(0).isDigit()
        && std::all_of(name.cbegin(), name.cend(),
                       [](QChar c) { return isAsciiNameChar(c.unicode()); }))
        return true;
    // An empty name or one that begins with a digit skips the quick test above and fails here, as
    // the pattern wants a letter, "_" or "$" first.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_$][\\w$]*$"));
    return plainName.match(name).hasMatch();
}

// Texts up to this many bytes are read whole; longer ones (a call whose callee
// or receiver is itself a long chain of calls) through the tables below, so
// that nested calls do not read their shared text once per level.
constexpr uint32_t kShortNodeBytes = 256;

bool isAsciiSpace(char c)
{
    // The range from tab to carriage return is the ASCII white space that simplified() folds.
    // qualifier counts on the two agreeing when it skips simplified() or counts the bytes that
    // stay.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isNameByte(char c)
{
    // The same set as isAsciiNameChar, for bytes. Bytes of a non-ASCII character fall outside
    // these ranges whether char is signed or not.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
           || c == '$';
}

// Where a "::", "->", "?.", "." or "\" ends just before `end`.
bool separatorEndsAt(const QByteArray& bytes, int end)
{
    // `end` must be at least 1. A "?." needs no case of its own, because it ends in ".".
    const char last = bytes.at(end - 1);
    if (last == '.' || last == '\\')
        return true;
    if (end < 2)
        return false;
    const char before = bytes.at(end - 2);
    return (last == ':' && before == ':') || (last == '>' && before == '-');
}

// A path without the type arguments that a turbofish gives one of its
// segments: Router::<()> is the type Router, a::B::<T, U>::c is a::B::c.
QString withoutTurbofish(const QString& path)
{
    if (!path.contains(QLatin1String("::<")))
        return path;
    QString out;
    out.reserve(path.size());
    int depth = 0;
    for (int i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (depth == 0 && c == QLatin1Char(':') && path.midRef(i, 3) == QLatin1String("::<")) {
            depth = 1;
            // Steps over the second ":" and the "<", which `depth = 1` already counts. For `B::<T,
            // U>::c` the output is "B", then nothing up to the matching ">", then "::c".
            i += 2;
        } else if (depth > 0) {
            // Lists can nest, and the ">" of an arrow closes none: in `F::<fn(u8) -> u8>::new` the
            // list ends at the second ">", which gives `F::new`.
            if (c == QLatin1Char('<'))
                ++depth;
            else if (c == QLatin1Char('>') && (i == 0 || path.at(i - 1) != QLatin1Char('-')))
                --depth;
        } else {
            out.append(c);
        }
    }
    return out;
}

// The call's name and receiver as its callee writes them.
CallSiteInfo calleeSite(TSNode callee, const CallSiteTexts& texts, const QByteArray& bytes,
                        const CallSiteGrammar& grammar)
{
    // Rust's turbofish (try_cast::<u16, _>(x), Vec::<u8>::with_capacity(n))
    // calls the function its type arguments follow.
    if (calleeKind(callee) == kOtherCallee
        && std::strcmp(ts_node_type(callee), "generic_function") == 0) {
        // From here on the inner function is the callee, so `a.parse::<u8>()` is read like
        // `a.parse()`. callSiteFor still holds the outer node and counts the type arguments from
        // that.
        const TSNode function = fieldChild(callee, grammar.function);
        if (!ts_node_is_null(function))
            callee = function;
    }
    const auto fieldText = [&](TSFieldId field) {
        return textOf(fieldChild(callee, field), bytes);
    };
    CallSiteInfo info;
    switch (calleeKind(callee)) {
    case kMemberExpression:
        info.name = fieldText(grammar.property);
        info.qualifier = texts.receiver(fieldChild(callee, grammar.object));
        break;
    case kAttribute:
        info.name = fieldText(grammar.attribute);
        info.qualifier = texts.receiver(fieldChild(callee, grammar.object));
        break;
    case kSelectorExpression:
        info.name = fieldText(grammar.field);
        info.qualifier = texts.receiver(fieldChild(callee, grammar.operand));
        break;
    case kFieldExpression: {
        info.name = fieldText(grammar.field);
        // Grammars name the receiver of a field expression differently: Rust's calls it "value",
        // C++'s "argument".
        TSNode receiver = fieldChild(callee, grammar.value);
        if (ts_node_is_null(receiver))
            receiver = fieldChild(callee, grammar.argument);
        info.qualifier = texts.receiver(receiver);
        break;
    }
    case kMemberAccessExpression:
        // The name may carry type arguments, as in `a.Get<int>()`; the last segment leaves them
        // out.
        info.name = texts.plainLastSegment(fieldChild(callee, grammar.name));
        info.qualifier = texts.receiver(fieldChild(callee, grammar.expression));
        break;
    case kScopedIdentifier: {
        const QString name = fieldText(grammar.name);
        const int separator = name.lastIndexOf(QStringLiteral("::"));
        // The name field of a nested C++ name can be qualified itself: for `b::f` the name is `f`.
        info.name = separator < 0 ? name : name.mid(separator + 2);
        TSNode scope = fieldChild(callee, grammar.path);
        if (ts_node_is_null(scope))
            scope = fieldChild(callee, grammar.scope);
        // Taken with qualifier and not receiver, so a scope that is too long leaves no qualifier
        // at all instead of "(expression)". For `Vec::<u8>::with_capacity` the path `Vec::<u8>`
        // becomes "Vec", and then "Vec::".
        info.qualifier = withoutTurbofish(texts.qualifier(scope));
        // Without this test a call with no scope would get a bare "::" as its qualifier.
        if (!info.qualifier.isEmpty())
            info.qualifier += QStringLiteral("::");
        break;
    }
    case kConditionalAccess:
        // a?.B(): the name as for any callee, the receiver before the "?.".
        info.name = texts.plainLastSegment(callee);
        info.qualifier = texts.receiver(fieldChild(callee, grammar.condition));
        break;
    case kNavigationExpression:
        // The suffix can include its leading "."; the last segment begins after it.
        info.name = texts.plainLastSegment(fieldChild(callee, grammar.suffix));
        info.qualifier = texts.receiver(fieldChild(callee, grammar.target));
        break;
    case kIdentifierCallee:
    case kOtherCallee: info.name = texts.plainLastSegment(callee); break;
    }
    return info;
}

} // namespace

// Per-position tables of one source, built once: the last separator end, the
// next "<", and counts of the bytes that keep a text from being a plain name.
class SegmentTables {
public:
    explicit SegmentTables(const QByteArray& bytes)
    {
        // Positions lie between bytes, from 0 to n, so each table has n + 1 entries and an end
        // equal to the size can be looked up.
        const int n = bytes.size();
        m_lastSeparatorEnd.resize(n + 1);
        m_nextLessThan.resize(n + 1);
        m_otherBefore.resize(n + 1);
        m_nonAsciiBefore.resize(n + 1);
        m_lastSeparatorEnd[0] = -1;
        m_otherBefore[0] = 0;
        m_nonAsciiBefore[0] = 0;
        for (int p = 1; p <= n; ++p) {
            const char c = bytes.at(p - 1);
            // Carrying the previous value forward makes the entry the nearest separator end at or
            // before `p`, so segment finds it without a scan.
            m_lastSeparatorEnd[p] = separatorEndsAt(bytes, p) ? p : m_lastSeparatorEnd[p - 1];
            const bool nonAscii = uchar(c) >= 0x80;
            m_nonAsciiBefore[p] = m_nonAsciiBefore[p - 1] + (nonAscii ? 1 : 0);
            // Non-ASCII bytes are counted apart, because whether they spoil a name is decided
            // after decoding; an "other" byte such as "(" rules the name out at once.
            const bool other = !nonAscii && !isNameByte(c) && !isAsciiSpace(c);
            m_otherBefore[p] = m_otherBefore[p - 1] + (other ? 1 : 0);
        }
        m_nextLessThan[n] = n;
        // Filled from the back, as each entry depends on the one after it.
        for (int p = n - 1; p >= 0; --p)
            m_nextLessThan[p] = bytes.at(p) == '<' ? p : m_nextLessThan[p + 1];
    }

    // The stretch of [start, end) that lastSegment keeps: after the last
    // separator that lies wholly inside, up to the first "<" after that.
    void segment(int start, int end, const QByteArray& bytes, int& from, int& to) const
    {
        from = start;
        // For `a.b<c>` over [0, 6) the last separator ends at 2 and the next "<" stands at 3, so
        // the segment is [2, 3), which is "b".
        const int separatorEnd = m_lastSeparatorEnd[end];
        // A two-byte separator that begins before `start` is none of this text.
        if (separatorEnd > start
            && (separatorEnd - start >= 2
                || (bytes.at(separatorEnd - 1) != ':' && bytes.at(separatorEnd - 1) != '>')))
            from = separatorEnd;
        // The next "<" may lie beyond this text, so `end` limits it.
        to = qMin(m_nextLessThan[from], end);
    }

    // The difference of two running counts gives the number in [from, to) without reading the
    // bytes again.
    int otherBytes(int from, int to) const { return m_otherBefore[to] - m_otherBefore[from]; }
    int nonAsciiBytes(int from, int to) const
    {
        return m_nonAsciiBefore[to] - m_nonAsciiBefore[from];
    }

private:
    QVector<int> m_lastSeparatorEnd; // by end position; -1 when none
    QVector<int> m_nextLessThan;     // by position; the size when none
    QVector<int> m_otherBefore;      // ASCII bytes that are neither name nor space
    QVector<int> m_nonAsciiBefore;
};

bool isCallSiteNode(const char* type)
{
    // These are the types for which callKindOfType gives a kind other than kNoCall. The two lists
    // have to change together: a type added just here would get an empty CallSiteInfo from
    // callSiteFor.
    static const QSet<QByteArray> types = {"call_expression",
                                           "call",
                                           "invocation_expression",
                                           "new_expression",
                                           "method_invocation",
                                           "object_creation_expression",
                                           "function_call_expression",
                                           "member_call_expression",
                                           "nullsafe_member_call_expression",
                                           "scoped_call_expression"};
    return types.contains(QByteArray::fromRawData(type, int(qstrlen(type))));
}

CallSiteGrammar::CallSiteGrammar(const TSLanguage* grammar) : language(grammar)
{
    const auto id = [grammar](const char* name) {
        // tree-sitter answers 0 for a field name the grammar does not have, so one set of ids
        // serves grammars that each know a part of them.
        return ts_language_field_id_for_name(grammar, name, uint32_t(std::strlen(name)));
    };
    function = id("function");
    arguments = id("arguments");
    typeArguments = id("type_arguments");
    name = id("name");
    property = id("property");
    object = id("object");
    attribute = id("attribute");
    field = id("field");
    operand = id("operand");
    value = id("value");
    argument = id("argument");
    expression = id("expression");
    path = id("path");
    scope = id("scope");
    condition = id("condition");
    suffix = id("suffix");
    target = id("target");
    constructor = id("constructor");
    type = id("type");
    body = id("body");
    // A child can only be a type argument list where some symbol of the
    // grammar bears that name.
    const uint32_t symbols = ts_language_symbol_count(grammar);
    // One entry per symbol of the grammar, so a symbol can index it directly.
    roles.assign(symbols, kUnreadRoles);
    for (uint32_t symbol = 0; symbol < symbols && !typeArgumentLists; ++symbol) {
        const char* symbolName = ts_language_symbol_name(grammar, TSSymbol(symbol));
        typeArgumentLists = symbolName
                            && (std::strcmp(symbolName, "type_argument_list") == 0
                                || std::strcmp(symbolName, "type_arguments") == 0);
    }
}

// The grammar's field ids, kept by each thread for every grammar it met.
const CallSiteGrammar& callSiteGrammarOf(const TSLanguage* language)
{
    // A list per thread needs no lock. The objects are held by pointer, so references handed out
    // earlier stay valid when the vector grows; they last until the thread ends.
    thread_local std::vector<std::unique_ptr<CallSiteGrammar>> grammars;
    for (const auto& grammar : grammars) {
        if (grammar->language == language)
            return *grammar;
    }
    grammars.push_back(std::make_unique<CallSiteGrammar>(language));
    return *grammars.back();
}

CallKind callKindOfType(const char* type)
{
    // The kind picks the case in callSiteFor and with it the fields that are read. The first three
    // types share a kind because they have a callee expression, which calleeSite then takes apart.
    const auto is = [type](const char* name) { return std::strcmp(type, name) == 0; };
    if (is("call_expression") || is("call") || is("invocation_expression"))
        return kCalleeCall;
    if (is("new_expression"))
        return kNewCall;
    if (is("method_invocation"))
        return kMethodInvocation;
    if (is("object_creation_expression"))
        return kObjectCreation;
    if (is("function_call_expression"))
        return kFunctionCall;
    if (is("member_call_expression") || is("nullsafe_member_call_expression"))
        return kMemberCall;
    if (is("scoped_call_expression"))
        return kScopedCall;
    return kNoCall;
}

CalleeKind calleeKind(TSNode callee)
{
    // The type of a null node cannot be asked for, so a missing callee is given the general kind
    // first.
    return ts_node_is_null(callee) ? kOtherCallee
                                   : memoizedNodeTypeValue<CalleeKind, calleeKindOfType>(callee);
}

CallSiteTexts::CallSiteTexts(const QByteArray& bytes) : m_bytes(bytes) {}

// Defined here because destroying the owned tables needs the complete SegmentTables type, which
// this source file defines.
CallSiteTexts::~CallSiteTexts() = default;

QString CallSiteTexts::qualifier(TSNode node) const
{
    uint32_t start = 0;
    uint32_t end = 0;
    const bool ranged = nodeRange(node, start, end);
    if (ranged && end - start <= kShortNodeBytes) {
        // Most receivers are ASCII without spaces: their text is already
        // simplified.
        const char* text = m_bytes.constData();
        uint32_t i = start;
        while (i < end && uchar(text[i]) < 0x80 && !isAsciiSpace(text[i]))
            ++i;
        // The scan reached the end, so the bytes are the characters and the length limit can be
        // applied before a string is made.
        if (i == end)
            return end - start > uint32_t(kMaxQualifierLength)
                       ? QString()
                       : QString::fromLatin1(text + start, int(end - start));
    }
    if (ranged && end - start > kShortNodeBytes) {
        // Every ASCII byte that is no space stays in the simplified text:
        // past the limit of those, the text is too long whatever the rest.
        int kept = 0;
        // The count can only be lower than the length of the simplified text, never higher, so
        // passing 60 settles the answer after a few bytes of a long chain. A long text that is
        // mostly spaces or non-ASCII goes on to the full reading.
        for (uint32_t i = end; i > start; --i) {
            const char c = m_bytes.at(int(i - 1));
            if (uchar(c) < 0x80 && !isAsciiSpace(c) && ++kept > kMaxQualifierLength)
                return QString();
        }
    }
    const QString text = textOf(node, m_bytes).simplified();
    return text.size() > kMaxQualifierLength ? QString() : text;
}

QString CallSiteTexts::receiver(TSNode node) const
{
    // No receiver and an unreadable one are kept apart: a null node gives "", while a text that is
    // too long or empty gives "(expression)".
    if (ts_node_is_null(node))
        return QString();
    const QString text = qualifier(node);
    return text.isEmpty() ? kUnknownReceiver : text;
}

QString CallSiteTexts::plainLastSegment(TSNode node) const
{
    uint32_t start = 0;
    uint32_t end = 0;
    const bool ranged = nodeRange(node, start, end);
    // A bare identifier is its own last segment, so it is returned without a search for
    // separators.
    if (ranged && plainAsciiName(start, end))
        return QString::fromLatin1(m_bytes.constData() + start, int(end - start));
    // Nodes without a usable range take this way too, since the tables may be indexed just with
    // positions inside the source.
    if (!ranged || end - start <= kShortNodeBytes) {
        const QString name = lastSegment(textOf(node, m_bytes));
        return isPlainName(name) ? name : QString();
    }
    // Built on first use, so a source without long callees does not pay for it. This const method
    // writes a member without a lock, so one CallSiteTexts must not be used by two threads at
    // once.
    if (!m_tables)
        m_tables = std::make_unique<SegmentTables>(m_bytes);
    int from = 0;
    int to = 0;
    m_tables->segment(int(start), int(end), m_bytes, from, to);
    // An ASCII byte that is neither name nor space stays in the segment.
    if (m_tables->otherBytes(from, to) > 0)
        return QString();
    // What is left holds name bytes, spaces and non-ASCII text. simplified() drops spaces around
    // the name, and one left inside fails the test below.
    const QString name = QString::fromUtf8(m_bytes.constData() + from, to - from).simplified();
    return isPlainName(name) ? name : QString();
}

bool CallSiteTexts::plainAsciiName(uint32_t start, uint32_t end) const
{
    const char* text = m_bytes.constData();
    // Reads a byte before the loop, so the range must not be empty; nodeRange has made sure of
    // that for plainLastSegment.
    if (text[start] >= '0' && text[start] <= '9')
        return false;
    for (uint32_t i = start; i < end; ++i) {
        if (!isNameByte(text[i]))
            return false;
    }
    return true;
}

bool CallSiteTexts::nodeRange(TSNode node, uint32_t& start, uint32_t& end) const
{
    if (ts_node_is_null(node))
        return false;
    start = ts_node_start_byte(node);
    end = ts_node_end_byte(node);
    // An empty node counts as having no range, and so does one that ends past the source. `start`
    // and `end` are set even then, so callers have to test the result before using them.
    return start < end && end <= uint32_t(m_bytes.size());
}

TSNode calleeOf(TSNode call, const CallSiteGrammar& grammar)
{
    TSNode callee = fieldChild(call, grammar.function);
    // Some grammars give the callee no field; there it is the first named child. The result stays
    // null for a call without named children.
    if (ts_node_is_null(callee) && ts_node_named_child_count(call) > 0)
        callee = ts_node_named_child(call, 0);
    return callee;
}

CallSiteInfo callSiteFor(TSNode node, CallKind kind, TSNode callee, const CallSiteTexts& texts,
                         const QByteArray& bytes, const CallSiteGrammar& grammar)
{
    CallSiteInfo info;
    switch (kind) {
    case kCalleeCall:
        info = calleeSite(callee, texts, bytes, grammar);
        info.typeArguments = writtenTypeArguments(node, grammar);
        // Where the list stands depends on the grammar: on the call itself, or on the callee, as
        // in C++'s `f<int>(x)`. A negative count from the call means none was found there.
        if (info.typeArguments < 0)
            info.typeArguments = writtenTypeArguments(callee, grammar);
        break;
    case kNewCall:
        info.name = texts.plainLastSegment(fieldChild(node, grammar.constructor));
        // "new" marks a construction and is not text taken from a receiver.
        info.qualifier = QStringLiteral("new");
        info.typeArguments = writtenTypeArguments(node, grammar);
        break;
    case kMethodInvocation:
        info.name = textOf(fieldChild(node, grammar.name), bytes);
        info.qualifier = texts.receiver(fieldChild(node, grammar.object));
        info.typeArguments = writtenTypeArguments(node, grammar);
        break;
    case kObjectCreation: {
        TSNode created = fieldChild(node, grammar.type);
        if (ts_node_is_null(created)) {
            // Without a "type" field the class is the first child that is a name, as in PHP's `new
            // Foo($x)`; the search stops there so that a later name cannot replace it.
            for (const TSNode& child : astChildren(node, true)) {
                const QString childType = typeOf(child);
                if (childType == QLatin1String("name")
                    || childType == QLatin1String("qualified_name")) {
                    created = child;
                    break;
                }
            }
        }
        info.name = texts.plainLastSegment(created);
        info.qualifier = QStringLiteral("new");
        // Counted on the created type, because in `new Foo<int>(x)` the list belongs to Foo.
        info.typeArguments = writtenTypeArguments(created, grammar);
        break;
    }
    case kFunctionCall:
        info.name = texts.plainLastSegment(fieldChild(node, grammar.function));
        break;
    case kMemberCall:
        info.name = textOf(fieldChild(node, grammar.name), bytes);
        info.qualifier = texts.receiver(fieldChild(node, grammar.object));
        break;
    case kScopedCall:
        info.name = textOf(fieldChild(node, grammar.name), bytes);
        // The scope is kept as written, without the "::" that calleeSite adds for a scoped
        // identifier. One that is too long leaves the qualifier empty.
        info.qualifier = texts.qualifier(fieldChild(node, grammar.scope));
        break;
    case kNoCall: break;
    }
    // Names taken with textOf, such as a computed member name, have not been tested yet. Clearing
    // the name leaves the qualifier and the type argument count in place, so callers can meet a
    // site that has those but no name.
    if (!isPlainName(info.name))
        info.name.clear();
    return info;
}

} // namespace CallSiteReading
