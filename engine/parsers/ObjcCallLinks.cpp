#include "parsers/ObjcParsing.h"

#include "relations/ObjcMessageSelector.h"
#include "relations/Relations.h"

#include <QRegularExpression>

namespace {

// A call by name from a body: linked to the best method or function of that
// name, never to the body's own symbol, never to a class or property.
void linkObjcCall(RelationLinkPass& pass, const QString& callerKey, const QString& name)
{
    linkCallByName(pass, callerKey, name, true);
}

} // namespace

QVariantList linkObjcCalls(const QVariantList& symbols, const QVector<ObjcBody>& bodies,
                           const QString& blanked)
{
    static const QRegularExpression cCall(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*\\("));
    RelationLinkPass pass;
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    // Brackets are matched once for the whole text, not counted again from
    // every "[" of every body.
    const NestingPairs brackets = matchNestingPairs(blanked, QLatin1Char('['), QLatin1Char(']'));
    for (const ObjcBody& body : bodies) {
        const int end = qMin(body.closeBrace, blanked.size());
        for (int open = qMax(body.openBrace, 0); open < end; ++open) {
            if (blanked.at(open) != QLatin1Char('['))
                continue;
            const int close = brackets.match[size_t(open)];
            if (close < 0 || close > body.closeBrace
                || brackets.depth[size_t(open)] > kDeepestReadObjcSend)
                continue;
            const QString selector = objcMessageSelector(blanked, open, close);
            if (!selector.isEmpty())
                linkObjcCall(pass, body.key, selector);
        }
        auto calls =
            cCall.globalMatch(blanked.mid(body.openBrace, body.closeBrace - body.openBrace));
        while (calls.hasNext())
            linkObjcCall(pass, body.key, calls.next().captured(1));
    }
    return applyRelationsToSymbols(symbols, pass.outgoing, pass.incoming);
}
