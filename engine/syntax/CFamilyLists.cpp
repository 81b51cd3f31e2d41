#include "syntax/CFamilyLists.h"

#include "syntax/CppMacroStatements.h"

namespace CFamilyBytes {

int closingParenthesis(const QByteArray& text, int open, int limit, ListStops stops,
                       ListLiterals literals, std::vector<int>* commas)
{
    if (open < 0 || open >= text.size() || text.at(open) != '(')
        return -1;
    const int end = qMin(text.size(), open + limit + 1);
    int depth = 0;
    int i = open;
    while (i < end) {
        const char c = text.at(i);
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                return i;
        } else if (c == ',') {
            if (commas && depth == 1)
                commas->push_back(i);
        } else if (c == '"' || c == '\'') {
            if (literals == ListLiterals::Stop)
                return -1;
            if (literals == ListLiterals::Skip) {
                i = cppEndOfLiteral(text, i);
                continue;
            }
        } else if ((stops.statement && (c == ';' || c == '{' || c == '}'))
                   || (stops.lineFeed && c == '\n') || (stops.directive && c == '#')) {
            return -1;
        }
        ++i;
    }
    return -1;
}

} // namespace CFamilyBytes
