#pragma once

#include <QVariantMap>
#include <QVector>

#include <tree_sitter/api.h>

#include "syntax/AstNodes.h"

// The lines of a file's outermost function bodies. A name an import binds
// inside a function is bound there only, and a module hands on no name it
// imports inside a function.

struct LineSpan {
    int from = 0; // 1-based; 0 when the span stands for the whole module
    int to = 0;
    bool isModule() const { return from <= 0; }
};

class FunctionSpans {
public:
    // One walk over the module's own code: `opens(node)` tells a node that
    // opens a function whose body is its own scope; the walk does not enter it.
    template <typename Opens>
    static FunctionSpans collect(TSNode root, Opens&& opens)
    {
        FunctionSpans spans;
        walkTreePreorder(root, [&](TSNode node, int) {
            if (!opens(node))
                return true;
            spans.add(node);
            return false;
        });
        return spans;
    }

    // The function whose body holds `line` (1-based), or the module. A line
    // a function starts or ends on is the module's: code may share it.
    LineSpan around(int line) const;

private:
    void add(TSNode function);

    QVector<LineSpan> m_spans; // in order, disjoint
};

// Records on a dependency entry where one of its imports stands: an entry
// keeps a function's span while each of its imports stands in a function
// (the spans widened to hold them all) and loses it at the first one at
// module level. `first` tells the entry's first import.
void noteDependencyScope(QVariantMap& entry, const LineSpan& span, bool first);
