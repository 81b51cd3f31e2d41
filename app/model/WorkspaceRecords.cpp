/*
 * Words the short notes about folders that are not shown in full, and provides shared empty
 * records for callers that need a reference before real data exists.
 */
#include "model/WorkspaceRecords.h"

#include <QLocale>

namespace corvalt::app {

QString ListingCut::note() const
{
    // A fixed locale keeps the digit grouping the same on every system.
    const QLocale english(QLocale::English);
    return QStringLiteral("%1 of %2 files shown")
        .arg(english.toString(shown), english.toString(total));
}

namespace {

constexpr int kNamedSuffixes = 3;

} // namespace

void UnsupportedFiles::add(const QString& name)
{
    ++count;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not count, so ".gitignore" and "README" add to the count but give
    // no suffix; "A.TAR.GZ" gives ".gz".
    const QString suffix = dot > 0 ? name.mid(dot).toLower() : QString();
    // Lets a fourth distinct suffix in, one more than is named, so that note() can tell that the
    // list was cut and add the ellipsis.
    if (!suffix.isEmpty() && suffixes.size() <= kNamedSuffixes && !suffixes.contains(suffix)) {
        suffixes.append(suffix);
    }
}

QString UnsupportedFiles::note() const
{
    const QLocale english(QLocale::English);
    QString text = english.toString(count)
                   + (count == 1 ? QStringLiteral(" file of an unsupported type")
                                 : QStringLiteral(" files of unsupported types"));
    if (!suffixes.isEmpty()) {
        QStringList named = suffixes.mid(0, kNamedSuffixes);
        if (suffixes.size() > kNamedSuffixes) {
            named.append(QStringLiteral("…"));
        }
        text += QStringLiteral(": ") + named.join(QStringLiteral(", "));
    }
    return text;
}

const ProjectSummary& ProjectSummary::empty()
{
    // Created on first use and shared, so the reference outlives the call.
    static const ProjectSummary summary;
    return summary;
}

const SnippetPayload& SnippetPayload::empty()
{
    static const SnippetPayload payload = [] {
        SnippetPayload value;
        value.kind = QStringLiteral("file");
        value.snippetKind = QStringLiteral("file_preview");
        value.diagnosticsMode = QStringLiteral("none");
        value.displaySnippet = QStringLiteral("Select a symbol to inspect its source snippet.");
        return value;
    }();
    return payload;
}

} // namespace corvalt::app
