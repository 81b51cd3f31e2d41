/*
 * Reduces the nested variant maps of a parse result to strings and name lists that a test can
 * compare in one step. briefSymbols renders the whole symbol tree, while topLevel picks one symbol
 * whose relations relationNames then lists.
 */
#pragma once

// Compact views of the regex fallbacks' symbol lists for table tests.

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <string>

namespace fallbacks_support {

// "kind name @line" per symbol, members after their owner in brackets.
inline QString brief(const QVariantList& symbols)
{
    QStringList parts;
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        QString part = QStringLiteral("%1 %2 @%3")
                           .arg(symbol.value(QStringLiteral("kind")).toString(),
                                symbol.value(QStringLiteral("name")).toString())
                           .arg(symbol.value(QStringLiteral("line")).toInt());
        const QVariantList members = symbol.value(QStringLiteral("members")).toList();
        // Members are rendered by the same function, giving "class A @2 [method m @3]"; a symbol
        // without members gets no brackets.
        if (!members.isEmpty())
            part += QStringLiteral(" [") + brief(members) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

inline std::string briefSymbols(const QVariantMap& result)
{
    return brief(result.value(QStringLiteral("symbols")).toList()).toStdString();
}

// The first top-level symbol of that name.
inline QVariantMap topLevel(const QVariantMap& result, const QString& name)
{
    for (const QVariant& entry : result.value(QStringLiteral("symbols")).toList()) {
        if (entry.toMap().value(QStringLiteral("name")).toString() == name)
            return entry.toMap();
    }
    // An unknown name gives an empty map, whose fields then read as empty.
    return QVariantMap();
}

inline QStringList relationNames(const QVariantMap& symbol, const char* key)
{
    // An absent key gives an empty list, just like a symbol without relations.
    QStringList names;
    for (const QVariant& entry : symbol.value(QLatin1String(key)).toList())
        names << entry.toMap().value(QStringLiteral("name")).toString();
    return names;
}

} // namespace fallbacks_support
