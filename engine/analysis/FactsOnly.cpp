/*
 * Keeps one flag per thread, false at first; each scope restores the value it found, so scopes
 * nest.
 */
#include "analysis/FactsOnly.h"

namespace {

bool& factsOnly()
{
    thread_local bool only = false;
    return only;
}

} // namespace

bool analysingForFactsOnly()
{
    return factsOnly();
}

FactsOnlyScope::FactsOnlyScope() : m_previous(factsOnly())
{
    factsOnly() = true;
}

FactsOnlyScope::~FactsOnlyScope()
{
    factsOnly() = m_previous;
}
