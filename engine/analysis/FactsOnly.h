#pragma once

// Whether this thread's analyses serve an index helper's facts alone. A fact
// is read from a file's symbols, call sites, imports, routes and HTTP calls;
// steps that only add links to other files (a script's pages, their elements
// and inline handlers) are then left out, as nothing they add reaches a fact.
bool analysingForFactsOnly();

// Whether an analysis links the calls made inside its file (a symbol's
// calls and callers): no fact is read from those links.
inline bool linkingCallsInFile()
{
    return !analysingForFactsOnly();
}

// The key under which an analysis for facts holds the package its Kotlin or
// Java file declares; an analysis for anyone else never carries it.
inline const char* declaredPackageKey()
{
    return "declaredPackage";
}

// Marks this thread's analyses as serving facts alone until it is destroyed.
class FactsOnlyScope {
public:
    FactsOnlyScope();
    ~FactsOnlyScope();
    FactsOnlyScope(const FactsOnlyScope&) = delete;
    FactsOnlyScope& operator=(const FactsOnlyScope&) = delete;

private:
    bool m_previous;
};
