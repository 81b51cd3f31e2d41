/*
 * Maps a name and declaration line to a slot of the pass's link table, through a hash built from
 * the pass's key index on the first lookup with a positive line. That index must be filled before
 * then, because the hash is built only once.
 */
#include "relations/LocalFunctionTargets.h"

#include "analysis/AnalysisRecords.h"
#include "relations/RelationLinkTable.h"
#include "relations/Relations.h"

int LocalFunctionTargets::slotOf(const QString& name, int line)
{
    if (line <= 0)
        return -1;
    if (!m_read) {
        m_read = true;
        for (auto it = m_pass.keyIndex.constBegin(); it != m_pass.keyIndex.constEnd(); ++it) {
            const QVariantMap& symbol = it.value();
            if (!isCallableSymbolKind(symbol.value(QStringLiteral("kind")).toString()))
                continue;
            const QPair<QString, int> place(symbol.value(QStringLiteral("name")).toString(),
                                            symbol.value(QStringLiteral("line")).toInt());
            // Of two on one line, the smaller key, so that every run picks
            // the same.
            const auto known = m_keyByNameAndLine.constFind(place);
            if (known == m_keyByNameAndLine.constEnd() || it.key() < known.value())
                m_keyByNameAndLine.insert(place, it.key());
        }
    }
    // The line must match exactly. On -1 the positional pass links nothing, rather than falling
    // back to a lookup by name.
    const auto found = m_keyByNameAndLine.constFind(qMakePair(name, line));
    return found == m_keyByNameAndLine.constEnd() ? -1 : m_pass.linkTable().indexedSlotFor(*found);
}
