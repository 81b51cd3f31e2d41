#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include <tree_sitter/api.h>

namespace WebLinks {

// Parses a script text with the JavaScript grammar (also for TypeScript and
// JSX sources) and hands every named node to the visitor in pre-order. Visits
// nothing when no tree comes back.
void walkJs(const QString& text, const std::function<void(TSNode, const QByteArray&)>& visitor);

// A start tag's or statement's first line, trimmed, cut to 240 characters
// and an ellipsis: the snippet of page elements and script references.
QString firstLine(const QString& text);

// The text of a string literal without its quotes; empty for a template with
// a ${...} part and for any other node.
QString stringLiteralValue(TSNode node, const QByteArray& utf8);

} // namespace WebLinks
