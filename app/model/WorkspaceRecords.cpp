#include "model/WorkspaceRecords.h"

#include <QLocale>

namespace corvalt::app {

QString ListingCut::note() const
{
    const QLocale english(QLocale::English);
    return QStringLiteral("%1 of %2 files shown")
        .arg(english.toString(shown), english.toString(total));
}

const ProjectSummary& ProjectSummary::empty()
{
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
