#pragma once

#include <QString>
#include <QVariantMap>

// For the code-behind file of an ASP.NET WebForms page (Default.aspx.cs,
// Default.aspx.designer.vb, ...): gives each handler method a "called by"
// relation from the server-control events of the page that name it. Other
// files, and code-behinds whose page cannot be read, come back unchanged.
QVariantMap addWebFormsHandlerBacklinks(QVariantMap analysis, const QString& path);
