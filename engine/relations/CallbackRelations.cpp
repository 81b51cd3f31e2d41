#include "relations/CallbackRelations.h"

#include "relations/RelationPasses.h"

#include <memory>
#include <optional>

namespace {

// Names of the index that hold a quote character; the quote-pair search below
// cannot see them, so they are searched for one by one.
QStringList namesWithQuotes(const SymbolNameIndex& nameIndex)
{
    QStringList names;
    for (auto it = nameIndex.constBegin(); it != nameIndex.constEnd(); ++it) {
        if (it.key().contains(QLatin1Char('\'')) || it.key().contains(QLatin1Char('"')))
            names.append(it.key());
    }
    return names;
}

bool registersName(const QString& snippet, const QString& name, bool hasOpener)
{
    return snippet.contains(QStringLiteral("[$this, '%1']").arg(name))
           || snippet.contains(QStringLiteral("[$this, \"%1\"]").arg(name))
           || (hasOpener
               && (snippet.contains(QStringLiteral("'%1'").arg(name))
                   || snippet.contains(QStringLiteral("\"%1\"").arg(name))));
}

// The texts between each quote character and the next one of the same kind
// (every pair, overlapping ones included) that name a symbol. A name without
// that quote appears quoted exactly when it is one of these texts.
void addQuotedNames(const QString& snippet, QChar quote, const SymbolNameIndex& nameIndex,
                    QSet<QString>& names)
{
    int open = snippet.indexOf(quote);
    while (open >= 0) {
        const int close = snippet.indexOf(quote, open + 1);
        if (close < 0)
            return;
        const QString text = snippet.mid(open + 1, close - open - 1);
        if (!text.isEmpty() && nameIndex.contains(text))
            names.insert(text);
        open = close;
    }
}

// The names written as [$this, 'name'] or [$this, "name"].
void addThisCallableNames(const QString& snippet, QChar quote, const SymbolNameIndex& nameIndex,
                          QSet<QString>& names)
{
    const QString prefix = QStringLiteral("[$this, ") + quote;
    int at = snippet.indexOf(prefix);
    while (at >= 0) {
        const int start = at + prefix.size();
        const int close = snippet.indexOf(quote, start);
        if (close < 0)
            return;
        if (close + 1 < snippet.size() && snippet.at(close + 1) == QLatin1Char(']')) {
            const QString text = snippet.mid(start, close - start);
            if (!text.isEmpty() && nameIndex.contains(text))
                names.insert(text);
        }
        at = snippet.indexOf(prefix, at + 1);
    }
}

// Each quoted text of the snippet is looked up in the index, instead of
// searching the snippet for every name of the file.
QSet<QString> callbackTargetNames(const QString& snippet, const SymbolNameIndex& nameIndex,
                                  const QStringList& quotedNames)
{
    static const QStringList openers = {
        QStringLiteral("add_action("),          QStringLiteral("add_filter("),
        QStringLiteral("add_menu_page("),       QStringLiteral("add_submenu_page("),
        QStringLiteral("register_rest_route("),
    };
    QSet<QString> names;
    if (snippet.isEmpty())
        return names;
    bool hasOpener = false;
    for (const QString& opener : openers) {
        if (snippet.contains(opener)) {
            hasOpener = true;
            break;
        }
    }
    for (const QChar quote : {QLatin1Char('\''), QLatin1Char('"')}) {
        if (hasOpener)
            addQuotedNames(snippet, quote, nameIndex, names);
        else
            addThisCallableNames(snippet, quote, nameIndex, names);
    }
    for (const QString& name : quotedNames) {
        if (registersName(snippet, name, hasOpener))
            names.insert(name);
    }
    return names;
}

} // namespace

QSet<QString> phpCallbackTargetNames(const QString& snippet, const SymbolNameIndex& nameIndex)
{
    return callbackTargetNames(snippet, nameIndex, namesWithQuotes(nameIndex));
}

CalleeNamesOf phpCallbackCalleeNames()
{
    // The quoted names of the index, found once for the whole pass.
    auto quotedNames = std::make_shared<std::optional<QStringList>>();
    return [quotedNames](const QVariantMap& symbol, const QString&, const RelationLinkPass& pass) {
        if (!*quotedNames)
            *quotedNames = namesWithQuotes(pass.nameIndex);
        QVector<CallName> calls;
        for (const QString& name : callbackTargetNames(
                 symbol.value(QStringLiteral("snippet")).toString(), pass.nameIndex, **quotedNames))
            calls.append(bareCallName(name));
        return calls;
    };
}

QVariantList applyPhpCallbackRelations(const QVariantList& symbols)
{
    return applyNamedCallPass(symbols, phpCallbackCalleeNames());
}
