/*
 * Flattens an answer's symbol tree into "name@line" entries, each symbol ahead of its members, and
 * checks wanted and unwanted names against that flat list.
 */
#include "support/SymbolLines.h"

#include <gtest/gtest.h>

#include <QVariantList>

namespace {

void collect(const QVariantList& symbols, QStringList& out)
{
    for (const QVariant& value : symbols) {
        const QVariantMap symbol = value.toMap();
        // A symbol with no line value is written as "name@0", since toInt gives 0 for it.
        out << symbol.value(QStringLiteral("name")).toString() + QLatin1Char('@')
                   + QString::number(symbol.value(QStringLiteral("line")).toInt());
        collect(symbol.value(QStringLiteral("members")).toList(), out);
    }
}

} // namespace

QStringList symbolsAtLines(const QVariantMap& answer)
{
    QStringList found;
    collect(answer.value(QStringLiteral("symbols")).toList(), found);
    return found;
}

void expectSymbolsAtLines(const QVariantMap& answer, const std::vector<const char*>& listed,
                          const std::vector<const char*>& absent)
{
    const QStringList found = symbolsAtLines(answer);
    for (const char* expected : listed)
        EXPECT_TRUE(found.contains(QLatin1String(expected)))
            << expected << " in " << found.join(QLatin1Char(' ')).toStdString();
    for (const char* name : absent) {
        // The added "@" ends the name: "foo" becomes "foo@", which matches "foo@12" but not
        // "foobar@3", while "foo*" becomes "foo" and matches both.
        QString prefix = QLatin1String(name);
        if (prefix.endsWith(QLatin1Char('*')))
            prefix.chop(1);
        else
            prefix += QLatin1Char('@');
        for (const QString& entry : found)
            EXPECT_FALSE(entry.startsWith(prefix)) << entry.toStdString();
    }
}
