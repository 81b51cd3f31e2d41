/*
 * Makes a test name out of free text: letters and digits stay, and each run of other characters
 * between them becomes one underscore, so "a -> b!" gives "a_b".
 */
#include "support/CaseNames.h"

#include <cctype>

std::string caseName(const std::string& label)
{
    std::string name;
    name.reserve(label.size());
    bool gap = false;
    // isalnum is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (unsigned char c : label) {
        if (std::isalnum(c)) {
            if (gap && !name.empty())
                name += '_';
            name += char(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("unnamed") : name;
}
