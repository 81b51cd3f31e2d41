#include "relations/CallReceivers.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

#include "analysis/AnalysisRecords.h"
#include "analysis/BaseTypeNames.h"
#include "analysis/TestSymbols.h"
#include "relations/Relations.h"

namespace {

const QString kKind = QStringLiteral("kind");
const QString kName = QStringLiteral("name");
const QString kMembers = QStringLiteral("members");
const QString kSnippet = QStringLiteral("snippet");

// How many types a chain of bases and enclosing types may hold.
constexpr int kChainLimit = 32;

// Kinds that run code: a call inside one belongs to the type around it.
bool isBodyKind(const QString& kind)
{
    static const QSet<QString> kinds = {
        QStringLiteral("function"),      QStringLiteral("method"),    QStringLiteral("constructor"),
        QStringLiteral("hook"),          QStringLiteral("component"), QStringLiteral("initializer"),
        QStringLiteral("deinitializer"), QStringLiteral("handler"),   QStringLiteral("test"),
        QStringLiteral("test suite"),    QStringLiteral("test hook"), QStringLiteral("property"),
        QStringLiteral("destructor"),    QStringLiteral("operator"),  QStringLiteral("procedure"),
    };
    return kinds.contains(kind);
}

bool isDeclaredTypeKind(const QString& kind)
{
    static const QSet<QString> kinds = {
        QStringLiteral("class"),  QStringLiteral("struct"), QStringLiteral("interface"),
        QStringLiteral("enum"),   QStringLiteral("union"),  QStringLiteral("protocol"),
        QStringLiteral("record"), QStringLiteral("trait"),  QStringLiteral("type")};
    return kinds.contains(kind);
}

// Kinds whose members are free symbols.
bool isModuleKind(const QString& kind)
{
    return kind == QLatin1String("module") || kind == QLatin1String("namespace")
           || kind == QLatin1String("package");
}

// The type a container symbol stands for: an impl or extension is named
// after the type it adds to ("Display for Point<T>" is Point).
QString containerTypeName(const QString& name)
{
    QString type = name;
    const int forAt = type.lastIndexOf(QLatin1String(" for "));
    if (forAt >= 0)
        type = type.mid(forAt + 5);
    type = type.trimmed();
    for (const QChar stop : {QLatin1Char('<'), QLatin1Char(' '), QLatin1Char('(')}) {
        const int at = type.indexOf(stop);
        if (at >= 0)
            type = type.left(at).trimmed();
    }
    return type;
}

bool isPlainIdentifier(const QString& text)
{
    if (text.isEmpty() || text.at(0).isDigit())
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
              || u == '$'))
            return false;
    }
    return true;
}

} // namespace

// Receivers that stand for the caller's own object or type.
bool isSelfReceiver(const QString& receiver)
{
    static const QSet<QString> words = {
        QStringLiteral("this"),    QStringLiteral("self"),  QStringLiteral("Self"),
        QStringLiteral("cls"),     QStringLiteral("$this"), QStringLiteral("*this"),
        QStringLiteral("(*this)"),
    };
    return words.contains(receiver);
}

CallName callNameThrough(const QString& name, const QString& receiverText)
{
    return CallName(name, receiverText.trimmed());
}

CallName callNameFromCalleeText(const QString& calleeText)
{
    const QString text = calleeText.trimmed();
    const QString name = lastIdentifier(text);
    if (name.isEmpty())
        return CallName();
    QString rest = text.left(text.size() - name.size());
    while (!rest.isEmpty() && rest.back().isSpace())
        rest.chop(1);
    for (const QLatin1String separator :
         {QLatin1String("?."), QLatin1String("->"), QLatin1String(".")}) {
        if (rest.endsWith(separator))
            return callNameThrough(name, rest.left(rest.size() - separator.size()));
    }
    if (rest.endsWith(QLatin1String("::"))) {
        // The path's last part that is not a list of type arguments
        // (Vec::<u8>::new is made through Vec), without its own arguments.
        const QStringList parts = rest.left(rest.size() - 2).split(QLatin1String("::"));
        for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
            const QString segment = part->section(QLatin1Char('<'), 0, 0).trimmed();
            if (segment.isEmpty())
                continue;
            if (segment.at(0).isUpper() && isPlainIdentifier(segment))
                return callNameThroughPath(name, segment);
            break;
        }
    }
    return bareCallName(name);
}

CallName callNameThroughPath(const QString& name, const QString& typeName)
{
    CallName call(name, typeName.trimmed());
    call.throughPath = true;
    return call;
}

void collectReceiverScopes(const QVariantList& symbols, ReceiverScopes& scopes)
{
    static const QString kTypeParameters = QStringLiteral("typeParameters");
    scopes.collected = true;
    // One list of members with what its symbols sit in, walked in pre-order
    // with an explicit stack: namesakes are keyed in the order that
    // collectSymbolsByKey keys them.
    struct Level {
        QVariantList symbols;
        QString container;
        int containerTypeParameters = 0;
        int next = 0;
    };
    std::vector<Level> pending;
    pending.push_back(Level{symbols, QString(), 0});
    SymbolOccurrenceKeys occurrences;
    while (!pending.empty()) {
        if (pending.back().next >= pending.back().symbols.size()) {
            pending.pop_back();
            continue;
        }
        // A copy: the push below may move the levels.
        const Level level = pending.back();
        {
            const QVariant& entry = level.symbols.at(pending.back().next++);
            const QVariantMap symbol = entry.toMap();
            const QString kind = symbol.value(kKind).toString();
            const QString key = occurrences.next(symbolKey(symbol));
            const bool isType = !isBodyKind(kind) && !isModuleKind(kind);
            const QString typeName =
                isType ? containerTypeName(symbol.value(kName).toString()) : QString();
            const QVariantList members = symbol.value(kMembers).toList();
            const int typeParameters = symbol.value(kTypeParameters).toInt();
            scopes.containerOf.insert(key, level.container);
            scopes.ownTypeOf.insert(key, isType ? typeName : level.container);
            if (isType && !typeName.isEmpty()) {
                if (!scopes.basesOf.contains(typeName)) {
                    const QStringList bases =
                        baseTypeNames(QString(), symbol.value(kSnippet).toString());
                    if (!bases.isEmpty())
                        scopes.basesOf.insert(typeName, bases);
                }
                if (!level.container.isEmpty() && level.container != typeName)
                    scopes.enclosingOf.insert(typeName, level.container);
            }
            // A declared type names a type even without members (a class
            // whose members lie elsewhere); any other container only when
            // it holds members.
            if (isType && !typeName.isEmpty() && (!members.isEmpty() || isDeclaredTypeKind(kind)))
                scopes.typeNames.insert(typeName);
            if (isTestSymbol(symbol))
                scopes.testKeys.insert(key);
            // A constructor stands for the type it makes.
            const int madeParameters = kind == QLatin1String("constructor")
                                               && symbol.value(kName).toString() == level.container
                                           ? level.containerTypeParameters
                                           : typeParameters;
            if (madeParameters > 0)
                scopes.typeParametersOf.insert(key, madeParameters);
            if (!members.isEmpty()) {
                if (isType)
                    pending.push_back(Level{members, typeName, typeParameters});
                else if (isModuleKind(kind))
                    pending.push_back(Level{members, QString(), 0});
                else
                    pending.push_back(
                        Level{members, level.container, level.containerTypeParameters});
            }
        }
    }
}

QStringList ownTypeChain(const QString& ownType, const ReceiverScopes& scopes, bool enclosing)
{
    QStringList chain;
    if (ownType.isEmpty())
        return chain;
    chain.append(ownType);
    // Breadth first over bases, then the enclosing types and theirs.
    for (int i = 0; i < chain.size() && chain.size() < kChainLimit; ++i) {
        const QString& type = chain.at(i);
        QStringList next = scopes.basesOf.value(type);
        const QString base = scopes.baseOf.value(type).section(QLatin1Char('.'), -1);
        if (!base.isEmpty())
            next.prepend(base);
        if (enclosing && scopes.enclosingOf.contains(type))
            next.append(scopes.enclosingOf.value(type));
        for (const QString& found : qAsConst(next)) {
            if (!found.isEmpty() && !chain.contains(found) && chain.size() < kChainLimit)
                chain.append(found);
        }
    }
    return chain;
}

QString constructedTypeOfCall(const QString& receiver)
{
    const QString text = receiver.trimmed();
    if (!text.endsWith(QLatin1Char(')')))
        return QString();
    const int open = text.indexOf(QLatin1Char('('));
    if (open <= 0)
        return QString();
    // The first parenthesis must close at the very end: "Item(a).build(b)"
    // is made on what build returns.
    int depth = 0;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0 && i != text.size() - 1)
            return QString();
    }
    if (depth != 0)
        return QString();
    QString path = text.left(open).trimmed();
    // Item.init(a) and Self.init(a) call the initialiser by name.
    if (path.endsWith(QLatin1String(".init")))
        path.chop(5);
    const QString type = path.section(QLatin1Char('.'), -1);
    for (const QChar c : path) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.')))
            return QString();
    }
    if (!isPlainIdentifier(type) || !type.at(0).isUpper())
        return QString();
    return type;
}

ReceiverReach receiverReach(const CallName& call, const QString& ownType,
                            const ReceiverScopes& scopes, QString* typeName)
{
    if (!call.throughReceiver || !scopes.collected)
        return ReceiverReach::Any;
    const QString receiver = call.receiver.trimmed();
    if (isSelfReceiver(receiver) || (!ownType.isEmpty() && receiver == ownType))
        return ReceiverReach::Any;
    if (!scopes.baseWord.isEmpty() && receiver == scopes.baseWord && !ownType.isEmpty()) {
        // The base class's member, when the own type's header names its
        // base; a base the file does not hold lends it none.
        const QString base = scopes.baseOf.value(ownType);
        if (!base.isEmpty()) {
            if (typeName)
                *typeName = base.section(QLatin1Char('.'), -1);
            return ReceiverReach::TypeOnly;
        }
    }
    // super() and super(Own, self): the nearest base the file shows, or
    // no member of the file at all; never a sibling type's.
    static const QRegularExpression superCall(QStringLiteral("^super\\s*\\([^()]*\\)$"));
    if (receiver.startsWith(QLatin1String("super")) && superCall.match(receiver).hasMatch()) {
        const QStringList chain = ownTypeChain(ownType, scopes, false);
        if (typeName)
            *typeName = chain.size() > 1 ? chain.at(1) : QStringLiteral("super()");
        return ReceiverReach::TypeOnly;
    }
    if (call.throughPath) {
        // A path that may name a namespace is made through a type only when
        // it ends in one of the file's types (util::load is util's free load).
        if (scopes.namespacePaths && !scopes.typeNames.contains(receiver))
            return ReceiverReach::Any;
        // A type the file does not hold lends it no member.
        if (typeName)
            *typeName = receiver;
        return ReceiverReach::TypeOnly;
    }
    QString named;
    if (isPlainIdentifier(receiver)) {
        named = receiver;
    } else {
        // A method of a fresh object: new Type(...), new ns.Type<T>(...).
        static const QRegularExpression created(
            QStringLiteral("^\\(?\\s*new\\s+([A-Za-z_\\\\][\\w\\\\.:]*)"));
        // Only a receiver that holds "new" can match; most hold none.
        const QRegularExpressionMatch match = receiver.contains(QLatin1String("new"))
                                                  ? created.match(receiver)
                                                  : QRegularExpressionMatch();
        if (match.hasMatch()) {
            named = match.captured(1);
            for (const QLatin1String separator :
                 {QLatin1String("::"), QLatin1String("\\"), QLatin1String(".")}) {
                const int at = named.lastIndexOf(separator);
                if (at >= 0)
                    named = named.mid(at + separator.size());
            }
        }
    }
    if (named.isEmpty() && scopes.callConstructs) {
        named = constructedTypeOfCall(receiver);
        // Self(a) and Self.init(a) build the own type.
        if (named == QLatin1String("Self") && !ownType.isEmpty())
            return ReceiverReach::Any;
    }
    if (!named.isEmpty() && scopes.typeNames.contains(named)) {
        if (typeName)
            *typeName = named;
        return ReceiverReach::TypeOnly;
    }
    return ReceiverReach::Foreign;
}
