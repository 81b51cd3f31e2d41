/*
 * Collects the dependency entries of one PHP file. The list it is given is indexed first, so those
 * entries take up room under the limit and absorb later repeats. The index maps a key to a
 * position in the list, which holds because entries are only appended.
 */
#include "links/PhpEnrichmentSteps.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/FileStatus.h"
#include "links/LinkRecords.h"

#include <QFileInfo>

namespace {

// Type and target joined with a separator, so no type-target pair can pose
// as another.
QString dependencyKey(const QString& type, const QString& target)
{
    return type + QLatin1Char('\n') + target;
}

QString lastSegment(const QString& name)
{
    // Without a backslash the search gives -1 and the whole name is returned: App\Models\User and
    // User both give User.
    return name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
}

} // namespace

PhpDependencyWriter::PhpDependencyWriter(const PhpEnrichmentRun& run, const QVariantList& existing)
    : m_run(run), m_entries(existing)
{
    for (int i = 0; i < existing.size(); ++i) {
        const QVariantMap item = existing.at(i).toMap();
        // If two given entries share a key, the later position replaces the earlier one.
        m_seenKeys.insert(dependencyKey(item.value(QStringLiteral("type")).toString(),
                                        item.value(QStringLiteral("target")).toString()),
                          i);
    }
}

void PhpDependencyWriter::addPhpDependency(const QString& target, const QString& type, int offset,
                                           const QString& path, const QString& label,
                                           const QString& alias)
{
    if (target.isEmpty())
        return;
    const QString key = dependencyKey(type, target);
    QVariantList bindings;
    // Only a use that resolved to a file gets a binding. App\Models\User under the alias Account
    // binds local Account to imported User.
    if (type == QLatin1String("use") && !path.isEmpty()) {
        const QString imported = lastSegment(target);
        bindings.append(makeImportBinding(alias.isEmpty() ? imported : alias, imported));
    }
    const auto seen = m_seenKeys.constFind(key);
    // Checked before the limit, so a full list still takes the names of a repeated use and is not
    // reported as cut.
    if (seen != m_seenKeys.constEnd()) {
        // A repeated use keeps the first entry and adds its own name to it.
        m_bindings.add(m_entries, *seen, bindings, true);
        return;
    }
    if (m_entries.size() >= kMaxPhpDependencies) {
        m_cut = true;
        return;
    }
    // The size before the append is the position the new entry will have.
    m_seenKeys.insert(key, m_entries.size());
    const int line = m_run.lines.lineOfOffset(qMax(0, offset));
    const QVariantMap context =
        makeSourceContextItem(m_run.path, QStringLiteral("php"), line, m_run.lines.snippet(line, 0),
                              QStringLiteral("%1 dependency").arg(type),
                              QStringLiteral("line_excerpt"), QStringLiteral("none"));
    // An entry without a path counts as existing; the disk is asked only when there is one.
    m_entries.append(makeDependencyItem(context, target, type, label.isEmpty() ? target : label,
                                        path, path.isEmpty() || fileStatus(path).exists, bindings));
}
