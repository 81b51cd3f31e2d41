#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <functional>

// Patterns of ASP.NET WebForms markup shared by the page parser and by the
// code-behind back-link pass, so both read a page the same way. Every scan is
// linear in the page text, also when a tag or block is never closed.
namespace WebForms {

// One markup event bound to a code-behind method.
struct Event {
    QString handler; // the method's name
    QString label;   // "<tag event>" in lower case, or "control.event"
    int line = 1;
    QString snippet;
};

// Whether the file's suffix marks WebForms markup (aspx, ascx, master, ashx,
// asmx, asax; any case).
bool isWebFormsFile(const QString& path);

// Calls `visit` for every opening tag whose name has a prefix and a colon
// (asp:Button), in text order, with the tag as written, its attribute text
// and the offset of its "<".
void forEachPrefixedTag(
    const QString& text,
    const std::function<void(const QString& tag, const QString& attributes, int offset)>& visit);

// Calls `visit` for every event attribute (onclick="Save") of an attribute
// text whose quoted value is one identifier: the attribute name in lower case
// and the method.
void forEachEventAttribute(
    const QString& attributes,
    const std::function<void(const QString& event, const QString& method)>& visit);

// The events of every prefixed tag of a page, runat or not, in markup order.
QVector<Event> prefixedTagEvents(const QString& pageText);

// The control.event pairs of a "Handles a.Click, b.Load" clause in a
// symbol's detail, as (control, event), in order; empty without a clause.
QVector<QPair<QString, QString>> handlesClausePairs(const QString& detail);

// The value of the first attribute called `name` in an attribute text
// (double-quoted, single-quoted or bare), ignoring case; empty when absent.
QString markupAttributeValue(const QString& attributes, const QString& name);

// 1-based line of the first tag whose ID attribute equals `id` (ignoring
// case); 0 when no tag has it.
int lineOfControlId(const QString& text, const QString& id);

// Name -> the first callable of that name in a symbol tree, depth first
// (members before the next sibling), so each lookup is one hash probe.
QHash<QString, QVariantMap> callablesByName(const QVariantList& symbols);

} // namespace WebForms
