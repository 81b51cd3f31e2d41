#include "relations/CallReceivers.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

#include "analysis/AnalysisRecords.h"
#include "analysis/TestSymbols.h"
#include "relations/Relations.h"

namespace {

const QString kKind = QStringLiteral("kind");
const QString kName = QStringLiteral("name");
const QString kMembers = QStringLiteral("members");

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

} // namespace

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
    scopes.collected = true;
    // (list, container of its symbols), walked with an explicit stack.
    std::vector<std::pair<QVariantList, QString>> pending;
    pending.emplace_back(symbols, QString());
    while (!pending.empty()) {
        const std::pair<QVariantList, QString> level = std::move(pending.back());
        pending.pop_back();
        // Reversed, so that the stack hands the lists back in tree order.
        std::vector<std::pair<QVariantList, QString>> nested;
        for (const QVariant& entry : level.first) {
            const QVariantMap symbol = entry.toMap();
            const QString kind = symbol.value(kKind).toString();
            const QString key = symbolKey(symbol);
            const bool isType = !isBodyKind(kind) && !isModuleKind(kind);
            const QString typeName =
                isType ? containerTypeName(symbol.value(kName).toString()) : QString();
            const QVariantList members = symbol.value(kMembers).toList();
            scopes.containerOf.insert(key, level.second);
            scopes.ownTypeOf.insert(key, isType ? typeName : level.second);
            if (isType && !members.isEmpty() && !typeName.isEmpty())
                scopes.typeNames.insert(typeName);
            if (isTestSymbol(symbol))
                scopes.testKeys.insert(key);
            if (!members.isEmpty())
                nested.emplace_back(members, isType               ? typeName
                                             : isModuleKind(kind) ? QString()
                                                                  : level.second);
        }
        for (auto it = nested.rbegin(); it != nested.rend(); ++it)
            pending.push_back(std::move(*it));
    }
}

ReceiverReach receiverReach(const CallName& call, const QString& ownType,
                            const ReceiverScopes& scopes, QString* typeName)
{
    if (!call.throughReceiver || !scopes.collected)
        return ReceiverReach::Any;
    const QString receiver = call.receiver.trimmed();
    if (isSelfReceiver(receiver) || (!ownType.isEmpty() && receiver == ownType))
        return ReceiverReach::Any;
    if (call.throughPath) {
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
        const QRegularExpressionMatch match = created.match(receiver);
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
    if (!named.isEmpty() && scopes.typeNames.contains(named)) {
        if (typeName)
            *typeName = named;
        return ReceiverReach::TypeOnly;
    }
    return ReceiverReach::Foreign;
}
