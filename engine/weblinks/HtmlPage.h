#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The parsed form of HTML pages and the script scans that relate scripts to
// the pages loading them. Every record is a plain value.
namespace WebLinks {

// A start tag with an id or classes, or any custom element.
struct HtmlElement {
    QString tag;         // lower case
    QString id;          // trimmed; empty when absent
    QStringList classes; // valid class names, no repeats, attribute order
    int line = 0;
    QString snippet; // first line of the start tag
};

// An inline event handler attribute (onclick="…").
struct HtmlHandler {
    QString tag;
    QString event;         // attribute name in lower case
    QString code;          // attribute value, trimmed
    QStringList functions; // names the code calls, no repeats
    int line = 0;
    QString snippet;
};

// An inline <script> or <style> block.
struct HtmlInlineBlock {
    QString kind;   // "script" or "style"
    QString type;   // type attribute, trimmed and lower case
    int line = 0;   // line where the raw text starts
    int offset = 0; // byte offset of the raw text in the page's UTF-8 bytes
    QString text;   // raw text between the tags, untrimmed
};

// A file the page references.
struct HtmlAsset {
    QString kind;         // "stylesheet", "script", "page", "form" or "frame"
    QString target;       // attribute value as written, trimmed
    QString resolvedPath; // cleaned absolute path; empty for non-local targets
    bool local = false;
    bool exists = false; // true for every non-local target
    int line = 0;
    QString snippet;
};

struct HtmlPage {
    QString path;
    bool valid = false;   // the grammar produced a tree; every list is empty otherwise
    bool tooDeep = false; // no tree was built: the elements nest deeper than any real page
    QList<HtmlElement> elements;
    QList<HtmlElement> customElements;
    QList<HtmlHandler> handlers;
    QList<HtmlInlineBlock> inlineBlocks;
    QList<HtmlAsset> assets;

    // The first element whose id is exactly `id`, or null.
    const HtmlElement* elementWithId(const QString& id) const;
    // The elements carrying the class, in page order.
    QList<const HtmlElement*> elementsWithClass(const QString& name) const;
    // Distinct class names of `elements`, first seen first.
    QStringList usedClasses() const;
    // Whether a local asset of this kind resolves to the file at `filePath`.
    bool linksAsset(const QString& filePath, const QString& kind) const;
};

// One reference of a script to a page element.
struct DomReference {
    QString kind;  // "id", "class" or "custom-element"
    QString value; // never empty
    QString via;   // the API word naming it
    int line = 0;
    QString snippet;
};

// The page model of an HTML text. Reads no file: `path` sets the page's path
// and resolves its assets.
HtmlPage parseHtmlPage(const QString& path, const QString& text);

// The page model `page` would have had if its text had been read at `path`:
// the same elements and handlers, its assets resolved from that page's folder.
HtmlPage rebasedHtmlPage(const HtmlPage& page, const QString& path);

// A copy of a PHP page's text with every server-side region ("<?" up to and
// including the next "?>", or to the end) blanked, line feeds kept, so the
// markup keeps its lines and positions.
QString withPhpRegionsBlanked(const QString& text);

// The ids a CSS selector names, without repeats.
QStringList idsInSelector(const QString& selector);
// The classes a CSS selector names at the start or after a separator
// (chained classes and classes after a tag name are not taken).
QStringList classesInSelector(const QString& selector);

// The page model of a file on disk, through a process-wide memo of bounded
// size keyed by the page's bytes: a page read again with the same bytes, at
// its own path or another, is not parsed again.
HtmlPage loadHtmlPage(const QString& path);
// The HTML and PHP pages in the asset's folder, or the nearest of up to three
// folders above it, that reference the asset as the given kind. The pages
// examined hold a few megabytes at most; `cut`, when given, tells whether
// pages were left unexamined for that reason.
QList<HtmlPage> pagesReferencingAsset(const QString& assetPath, const QString& kind,
                                      bool* cut = nullptr);

// Said in the answer of a script or stylesheet whose list of pages was cut.
QString pagesCutNotice();

// The DOM ids, classes and custom elements a script names, one entry per kind,
// value and line, in text order.
QList<DomReference> extractDomReferences(const QString& scriptText);
// Tag name -> defining class text of the script's customElements.define calls.
QHash<QString, QString> extractCustomElementDefinitions(const QString& scriptText);

// Both of the above from one parse of the script.
struct ScriptDomFacts {
    QList<DomReference> references;
    QHash<QString, QString> customElements;
};
ScriptDomFacts extractScriptDomFacts(const QString& scriptText);

// Top-level function name -> line of a script file, through a process-wide
// cache; empty for missing, large and minified scripts.
QHash<QString, int> globalFunctionsOfScript(const QString& path);

} // namespace WebLinks
