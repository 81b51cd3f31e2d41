/*
 * Holds plain data records for a package and for CSS classes sorted into matched and missing ones,
 * each listing its members in fields() so that the codec can handle it. None of the members is
 * optional, so decoding needs every listed key, and the defaults matter only for records built in
 * code.
 */
#pragma once

#include "model/JsonCodec.h"

namespace corvalt::app {

struct PackageSummary : Record<PackageSummary> {
    QString name;
    QString version;
    QString main;
    QVector<QString> dependencies;
    // A JSON object whose values must all be strings; a null entry fails the whole decode.
    QMap<QString, QString> scripts;

    template <class F>
    static void fields(F&& field)
    {
        field("name", &PackageSummary::name);
        field("version", &PackageSummary::version);
        field("main", &PackageSummary::main);
        field("dependencies", &PackageSummary::dependencies);
        field("scripts", &PackageSummary::scripts);
    }
};

struct CSSClassItem : Record<CSSClassItem> {
    // Each new item gets a random id, which decoding replaces. As id is a listed field, two items
    // built separately compare unequal even with the same contents.
    QUuid id = QUuid::createUuid();
    QString name;
    QString kind = QStringLiteral("class");
    bool matched = false;
    QString path;
    qint64 line = 0;
    QString snippet;

    template <class F>
    static void fields(F&& field)
    {
        field("id", &CSSClassItem::id);
        field("name", &CSSClassItem::name);
        field("kind", &CSSClassItem::kind);
        field("matched", &CSSClassItem::matched);
        field("path", &CSSClassItem::path);
        field("line", &CSSClassItem::line);
        field("snippet", &CSSClassItem::snippet);
    }
};

struct CSSSummary : Record<CSSSummary> {
    QVector<QString> usedClasses;
    QVector<QString> availableClasses;
    QVector<CSSClassItem> matchedClasses;
    QVector<CSSClassItem> missingClasses;

    template <class F>
    static void fields(F&& field)
    {
        field("usedClasses", &CSSSummary::usedClasses);
        field("availableClasses", &CSSSummary::availableClasses);
        field("matchedClasses", &CSSSummary::matchedClasses);
        field("missingClasses", &CSSSummary::missingClasses);
    }
};

} // namespace corvalt::app
