#pragma once

#include <QByteArray>
#include <QString>

#include <tree_sitter/api.h>

// The class a "class_selector" node names: its last class name, or the text
// after the last dot when the grammar gave none.
QString cssClassSelectorName(TSNode node, const QByteArray& utf8);
