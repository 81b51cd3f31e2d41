/*
 * Proposes, from a source file's name alone, which other files belong with it, and lists those
 * that exist on disk. findRelatedFiles passes the name through a series of naming rules, which
 * offer candidates relative to the file's folder to one RelatedFileCollector. The collector makes
 * each candidate absolute and keeps it only if it is new, is not the analysed file and exists. The
 * first offer of a path wins, so the order of the rules fixes both the order of the result and the
 * type a file gets.
 */
#include "analysis/FactsOnly.h"
#include "analysis/FileStatus.h"
#include "analysis/SymbolParser.h"
#include "links/LinkRecords.h"
#include "weblinks/PageCacheFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace {

// False when folder listings show that `path` cannot exist: its folder holds
// no entry of its name, or the folder's own folder none of the folder's name.
// Most candidates (tests/…, ../tests/…) are missing, and a batch asks the same
// few folders about every one of its files.
bool mayExist(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // Without a folder part below the root there is no listing to ask, so the answer is left to
    // the later status check.
    if (slash <= 0)
        return true;
    const QString folder = path.left(slash);
    const int up = folder.lastIndexOf(QLatin1Char('/'));
    // For "/p/tests/a.test.js" this asks whether "/p" holds "tests", so a missing folder is ruled
    // out before its own listing is needed. A folder directly under the root skips this step.
    if (up > 0 && !WebLinks::folderMayHoldEntry(folder.left(up), folder.mid(up + 1)))
        return false;
    return WebLinks::folderMayHoldEntry(folder, path.mid(slash + 1));
}

// Collects existing candidates once each, never the analysed file itself.
class RelatedFileCollector {
public:
    explicit RelatedFileCollector(const QString& path)
        : m_folder(QFileInfo(path).dir()), m_self(QFileInfo(path).absoluteFilePath())
    {}

    void add(const QString& relativeName, const QString& type)
    {
        // Cleaning folds "..", so "../tests/a.test.js" seen from "/p/src" becomes
        // "/p/tests/a.test.js" and m_seen holds one spelling per file.
        const QString absolute =
            QDir::cleanPath(QFileInfo(m_folder.filePath(relativeName)).absoluteFilePath());
        // The string comparisons and folder listings come first; fileStatus is asked only about
        // candidates they leave open.
        if (absolute == m_self || m_seen.contains(absolute) || !mayExist(absolute)
            || !fileStatus(absolute).exists)
            return;
        m_seen.insert(absolute);
        m_result.append(makeRelatedFileItem(absolute, type));
    }

    const QDir& folder() const { return m_folder; }
    QVariantList result() const { return m_result; }

private:
    QDir m_folder;
    QString m_self;
    // Absolute paths already in m_result. Rejected candidates are not remembered, so offering one
    // again checks it again.
    QSet<QString> m_seen;
    QVariantList m_result;
};

bool endsWithAny(const QString& name, const QStringList& suffixes)
{
    for (const QString& suffix : suffixes) {
        if (name.endsWith(suffix))
            return true;
    }
    return false;
}

// All in lower case: callers must lower the name before comparing.
const QStringList& markupSuffixes()
{
    static const QStringList suffixes{QStringLiteral(".aspx"),   QStringLiteral(".ascx"),
                                      QStringLiteral(".master"), QStringLiteral(".ashx"),
                                      QStringLiteral(".asmx"),   QStringLiteral(".asax")};
    return suffixes;
}

void addTestRelations(RelatedFileCollector& related, const QString& fileName,
                      const QString& baseName)
{
    // A test file looks only for what it tests, one folder up: "app.test.js" gives "../app.js".
    // The early return keeps it from being offered tests of its own.
    if (fileName.contains(QLatin1String(".test.")) || fileName.contains(QLatin1String(".spec."))) {
        QString implementation = fileName;
        implementation.remove(QStringLiteral(".test")).remove(QStringLiteral(".spec"));
        related.add(QStringLiteral("../") + implementation, QStringLiteral("implementation"));
        return;
    }
    static const QStringList patterns{
        QStringLiteral("tests/%1.test.js"),    QStringLiteral("tests/%1.spec.js"),
        QStringLiteral("tests/%1.test.ts"),    QStringLiteral("tests/%1.spec.ts"),
        QStringLiteral("../tests/%1.test.js"), QStringLiteral("../tests/%1.spec.js")};
    // These are tried for a file of any language, since only the base name is used.
    for (const QString& pattern : patterns)
        related.add(pattern.arg(baseName), QStringLiteral("test"));
}

// Code-behind, designer and markup files of a WebForms page; names compared
// without regard to case.
void addWebFormsRelations(RelatedFileCollector& related, const QString& fileName)
{
    // The lowered copy serves comparisons and positions only; candidates are cut from fileName to
    // keep its case.
    const QString lower = fileName.toLower();
    if (endsWithAny(lower, markupSuffixes())) {
        related.add(fileName + QStringLiteral(".cs"), QStringLiteral("code-behind"));
        related.add(fileName + QStringLiteral(".vb"), QStringLiteral("code-behind"));
        related.add(fileName + QStringLiteral(".designer.cs"), QStringLiteral("designer"));
        related.add(fileName + QStringLiteral(".designer.vb"), QStringLiteral("designer"));
    } else if (lower.endsWith(QLatin1String(".designer.cs"))
               || lower.endsWith(QLatin1String(".designer.vb"))) {
        // "Default.aspx.designer.cs" is cut at index 12, giving "Default.aspx". This branch must
        // precede the next, whose ".cs" and ".vb" tests would also match designer files.
        related.add(fileName.left(lower.lastIndexOf(QLatin1String(".designer."))),
                    QStringLiteral("markup"));
    } else if (lower.endsWith(QLatin1String(".cs")) || lower.endsWith(QLatin1String(".vb"))) {
        const int lastDot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString page = fileName.left(lastDot);
        // "Default.aspx.cs" leaves "Default.aspx", which is markup; "Program.cs" leaves "Program",
        // so nothing is offered.
        if (lastDot > 0 && endsWithAny(page.toLower(), markupSuffixes()))
            related.add(page, QStringLiteral("markup"));
    }
}

} // namespace

QVariantList SymbolParser::findRelatedFiles(const QString& path)
{
    // No fact is read from them, and finding them asks the file system about
    // several names per file.
    if (analysingForFactsOnly())
        return {};
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    // Only the last suffix goes: "app.min.js" gives "app.min".
    const QString baseName = info.completeBaseName();
    RelatedFileCollector related(path);

    addTestRelations(related, fileName, baseName);

    if (fileName == QLatin1String("index.js") || fileName == QLatin1String("index.ts")) {
        related.add(QStringLiteral("package.json"), QStringLiteral("package"));
        related.add(QStringLiteral("public_html/index.html"), QStringLiteral("frontend"));
    }
    if (endsWithAny(fileName,
                    {QStringLiteral(".cpp"), QStringLiteral(".cc"), QStringLiteral(".cxx")})) {
        related.add(baseName + QStringLiteral(".h"), QStringLiteral("header"));
        related.add(baseName + QStringLiteral(".hpp"), QStringLiteral("header"));
    }
    if (endsWithAny(fileName, {QStringLiteral(".h"), QStringLiteral(".hpp"), QStringLiteral(".hh"),
                               QStringLiteral(".hxx")})) {
        for (const char* suffix : {".cpp", ".cc", ".cxx"})
            related.add(baseName + QLatin1String(suffix), QStringLiteral("implementation"));
    }
    if (fileName.endsWith(QLatin1String(".py"))) {
        related.add(QStringLiteral("test_%1.py").arg(baseName), QStringLiteral("test"));
        related.add(QStringLiteral("%1_test.py").arg(baseName), QStringLiteral("test"));
        related.add(QStringLiteral("tests/test_%1.py").arg(baseName), QStringLiteral("test"));
    }
    // The project file is expected to carry the folder's name: "Shop/Cart.cs" offers "Shop.csproj"
    // beside it.
    if (fileName.endsWith(QLatin1String(".cs")))
        related.add(related.folder().dirName() + QStringLiteral(".csproj"),
                    QStringLiteral("project"));
    addWebFormsRelations(related, fileName);
    if (fileName.endsWith(QLatin1String(".m")) || fileName.endsWith(QLatin1String(".mm")))
        related.add(baseName + QStringLiteral(".h"), QStringLiteral("header"));
    // When the file is itself one of these three, the collector drops that offer.
    if (fileName.endsWith(QLatin1String(".rs"))) {
        related.add(QStringLiteral("mod.rs"), QStringLiteral("module"));
        related.add(QStringLiteral("lib.rs"), QStringLiteral("crate"));
        related.add(QStringLiteral("main.rs"), QStringLiteral("entrypoint"));
    }
    if (fileName == QLatin1String("package.json")) {
        related.add(QStringLiteral("index.js"), QStringLiteral("entrypoint"));
        related.add(QStringLiteral("index.ts"), QStringLiteral("entrypoint"));
    }
    return related.result();
}

QVariantList SymbolParser::findRelatedFilesPublic(const QString& path)
{
    // The facts-only shortcut applies here too and gives an empty list.
    return findRelatedFiles(path);
}
