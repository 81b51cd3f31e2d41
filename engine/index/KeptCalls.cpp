#include "index/IndexInternals.h"

#include <algorithm>

// Which calls a refresh resolves again. A call's answer can change only when
// the definitions it may reach change: those of the files analysed again and
// of the files that went away, by name. A call of an unchanged file is
// resolved again when it names one of those names, directly or in its
// qualifier, or when it reached one of those files before. The cache keeps
// the edges by the definition reached and the caller and line they come
// from, not by the call: the calls of one caller and line are resolved again
// together. A change to a type (its bases, fields, members' owner) or to what
// a file hands on through its imports may reach calls that name neither, so
// those take a full resolution.

namespace ProjectIndex {
namespace detail {

namespace {

// What a type declares for others, its line left out: a type that only moved
// answers every call as before.
QStringList typeShapes(const FileFacts& facts)
{
    QStringList shapes;
    for (const Definition& definition : facts.definitions) {
        if (!isTypeKind(definition.kind))
            continue;
        shapes.append(QStringList{
            definition.language, definition.kind, definition.name, definition.owner,
            definition.scope, definition.signature, definition.bases, definition.fields,
            QString::number(definition.typeParameters),
            QString::number(int(definition.declaration)), QString::number(int(definition.test)),
            QString::number(int(definition.filePrivate)), QString::number(definition.minArguments),
            QString::number(definition.maxArguments)}
                          .join(QChar(0)));
    }
    std::sort(shapes.begin(), shapes.end());
    return shapes;
}

// What a file's imports say, their scope lines left out (those bind only in the
// file itself, whose calls are resolved again anyway).
QStringList importShapes(const FileFacts& facts)
{
    QStringList shapes;
    for (const Import& import : facts.imports) {
        QStringList bindings;
        for (auto binding = import.bindings.cbegin(); binding != import.bindings.cend(); ++binding)
            bindings.append(binding.key() + QLatin1Char('=') + binding.value());
        std::sort(bindings.begin(), bindings.end());
        shapes.append(import.target + QChar(0) + import.path + QChar(0) + bindings.join(QChar(1)));
    }
    return shapes;
}

bool namesAny(const CallSite& site, const QSet<QString>& names)
{
    if (names.contains(site.name))
        return true;
    // The words of the qualifier, read in place.
    const QChar* const text = site.qualifier.constData();
    const int size = site.qualifier.size();
    int from = 0;
    for (int at = 0; at <= size; ++at) {
        const bool word = at < size
                          && (text[at].isLetterOrNumber() || text[at] == QLatin1Char('_')
                              || text[at] == QLatin1Char('$'));
        if (word)
            continue;
        if (at > from && names.contains(QString::fromRawData(text + from, at - from)))
            return true;
        from = at + 1;
    }
    return false;
}

} // namespace

std::unique_ptr<KeptCalls> keptCalls(const Snapshot& snapshot, const CacheContents& cache,
                                     const QStringList& analysed)
{
    QSet<QString> changed(analysed.cbegin(), analysed.cend());
    for (auto entry = cache.entries.cbegin(); entry != cache.entries.cend(); ++entry) {
        if (!snapshot.files.contains(entry.key()))
            changed.insert(entry.key());
    }
    // The names whose definitions may have changed, and the keys the cache's
    // edges reached in the changed files.
    QSet<QString> names;
    QSet<QString> keysBefore;
    FactsDecoder decoder;
    for (const QString& path : qAsConst(changed)) {
        FileFacts before;
        before.path = path;
        const auto entry = cache.entries.constFind(path);
        if (entry != cache.entries.constEnd()
            && !decoder.decode(entry->record, FactsDepth::Everything, &before))
            return nullptr;
        const auto found = snapshot.files.constFind(path);
        const FileFacts after = found != snapshot.files.constEnd() ? found.value() : FileFacts();
        if (typeShapes(before) != typeShapes(after) || importShapes(before) != importShapes(after))
            return nullptr;
        for (const Definition& definition : before.definitions) {
            names.insert(definition.name);
            Definition keyed = definition;
            keyed.path = path;
            keysBefore.insert(definitionKey(keyed));
        }
        for (const Definition& definition : after.definitions)
            names.insert(definition.name);
    }
    auto kept = std::make_unique<KeptCalls>();
    if (!readStoredCallers(cache, &kept->callers))
        return nullptr;
    kept->changed = changed;
    // The runs whose kept edges reached a changed file are resolved again.
    QHash<QString, QSet<QPair<QString, int>>> reachedChanged;
    for (const QString& key : qAsConst(keysBefore)) {
        for (const Edge& edge : kept->callers.value(key))
            reachedChanged[edge.fromPath].insert(qMakePair(edge.fromKey, edge.line));
    }
    for (const FileFacts& file : snapshot.files) {
        if (changed.contains(file.path))
            continue;
        const auto reached = reachedChanged.constFind(file.path);
        if (reached == reachedChanged.constEnd()
            && std::none_of(file.callSites.cbegin(), file.callSites.cend(),
                            [&names](const CallSite& site) { return namesAny(site, names); }))
            continue;
        KeptCalls::Sites sites;
        const int count = file.callSites.size();
        sites.again.resize(count);
        // Runs by caller and line: which sites each holds, and whether any
        // of them must be resolved again.
        QHash<QPair<QString, int>, int> lastSite;
        QSet<QPair<QString, int>> runsAgain;
        for (int i = 0; i < count; ++i) {
            const CallSite& site = file.callSites.at(i);
            const QPair<QString, int> run(site.fromKey, site.line);
            const auto last = lastSite.find(run);
            if (last == lastSite.end()) {
                sites.runStart.insert(run, i);
                lastSite.insert(run, i);
            } else {
                // A run split by another's sites cannot tell its edges'
                // places apart: resolved again.
                if (last.value() != i - 1)
                    runsAgain.insert(run);
                last.value() = i;
            }
            if (namesAny(site, names)
                || (reached != reachedChanged.constEnd() && reached->contains(run)))
                runsAgain.insert(run);
        }
        for (int i = 0; i < count; ++i) {
            const CallSite& site = file.callSites.at(i);
            sites.again[i] = runsAgain.contains(qMakePair(site.fromKey, site.line));
        }
        kept->partly.insert(file.path, std::move(sites));
    }
    return kept;
}

} // namespace detail
} // namespace ProjectIndex
