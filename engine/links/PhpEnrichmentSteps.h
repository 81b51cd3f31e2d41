#pragma once

// The steps of the PHP enrichment pass, one file each.

#include <QList>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantList>

#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"

// One run of the pass: the analysed file and one line table of its text.
struct PhpEnrichmentRun {
    PhpEnrichmentRun(const QString& filePath, const QString& fileText)
        : path(filePath), text(fileText), lines(fileText)
    {}
    QString path;
    QString text;
    TextLines lines;
};

// Dependencies listed at most per file.
constexpr int kMaxPhpDependencies = 120;

// The dependency list of one run: at most kMaxPhpDependencies entries, one
// per type and target.
class PhpDependencyWriter {
public:
    PhpDependencyWriter(const PhpEnrichmentRun& run, const QVariantList& existing);

    // Appends one entry unless the target is empty, the type and target were
    // already listed (their entry then takes this one's binding), or the list
    // is full. `offset` is where the statement
    // begins; `label` falls back to the target; a resolved use carries the
    // binding of its last segment, local under `alias` when there is one.
    void addPhpDependency(const QString& target, const QString& type, int offset,
                          const QString& path, const QString& label, const QString& alias);
    QVariantList entries() const { return m_entries; }
    // Whether an entry was left out because the list was full.
    bool cut() const { return m_cut; }

private:
    const PhpEnrichmentRun& m_run;
    bool m_cut = false;
    QVariantList m_entries;
    QHash<QString, int> m_seenKeys; // type and target -> position in m_entries
    DependencyBindingsMerge m_bindings;
};

// One PSR-4 root of a Composer manifest.
struct PhpAutoloadRoot {
    QString prefix;
    QString directory;
};

// The roots of the nearest composer.json within 8 folders of the file,
// longest prefix first; each manifest is read once per process.
QList<PhpAutoloadRoot> phpAutoloadRoots(const QString& path);

// The use statements, each imported name resolved through the roots.
void addPhpUseDependencies(const PhpEnrichmentRun& run, PhpDependencyWriter& writer);

// require and include statements with a quoted PHP, include, template or HTML path.
void addPhpIncludeDependencies(const PhpEnrichmentRun& run, PhpDependencyWriter& writer);

// Settings listed at most per array level, and of the assignment form.
constexpr int kMaxPhpSettingsPerLevel = 120;
constexpr int kMaxPhpAssignedSettings = 200;

// The settings of a returned configuration array or of subscript assignments.
// `cut`, when given, is set when a list stopped at its limit with settings
// left out.
QVariantList phpConfigSymbols(const PhpEnrichmentRun& run, bool* cut = nullptr);

// Quick links to the local stylesheets, scripts, forms and frames that the
// markup of a PHP template references, read with the PHP regions blanked.
void appendPhpTemplateLinks(const PhpEnrichmentRun& run, QVariantList& quickLinks);

// A copy with comments blanked, and the contents of quoted strings too when
// asked; length and line feeds are kept.
QString blankPhpComments(const QString& text, bool alsoStrings = false);

// Route calls, then route-table lines, appended while the list holds fewer than 200.
void appendPhpRoutes(const PhpEnrichmentRun& run, QVariantList& routes);
