#include "relations/CallbackRelations.h"

#include "relations/RelationPasses.h"

QSet<QString> phpCallbackTargetNames(const QString& snippet, const SymbolNameIndex& nameIndex)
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
    for (auto it = nameIndex.constBegin(); it != nameIndex.constEnd(); ++it) {
        const QString& name = it.key();
        if (name.isEmpty())
            continue;
        if (snippet.contains(QStringLiteral("[$this, '%1']").arg(name))
            || snippet.contains(QStringLiteral("[$this, \"%1\"]").arg(name))
            || (hasOpener
                && (snippet.contains(QStringLiteral("'%1'").arg(name))
                    || snippet.contains(QStringLiteral("\"%1\"").arg(name)))))
            names.insert(name);
    }
    return names;
}

QVariantList applyPhpCallbackRelations(const QVariantList& symbols)
{
    return applyNamedCallPass(symbols, [](const QVariantMap& symbol, const RelationLinkPass& pass) {
        return phpCallbackTargetNames(symbol.value(QStringLiteral("snippet")).toString(),
                                      pass.nameIndex);
    });
}
