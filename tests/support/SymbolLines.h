#pragma once

#include <QStringList>
#include <QVariantMap>

#include <vector>

// Every symbol of an answer, members included, as "name@line".
QStringList symbolsAtLines(const QVariantMap& answer);

// Each of `listed` ("name@line") is among the answer's symbols, and none of
// `absent` is at any line; an absent name ending in "*" stands for every name
// that starts with what precedes it.
void expectSymbolsAtLines(const QVariantMap& answer, const std::vector<const char*>& listed,
                          const std::vector<const char*>& absent);
