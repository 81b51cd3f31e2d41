#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <ostream>
#include <vector>

// A small project written to a temporary folder, indexed, and one of its
// files asked for with its project relations: the calls each symbol makes,
// in a form a table of cases can name.

struct SourceFile {
    const char* path;
    const char* text;
};

struct ProjectCallCase {
    const char* label;
    std::vector<SourceFile> files; // the first is the one asked for
    // "caller: callee@file (evidence), ..." for each caller that calls
    // anything, callees sorted; in-file callees bare.
    QStringList calls;
};

inline void PrintTo(const ProjectCallCase& c, std::ostream* os)
{
    *os << c.label;
}

// How a call entry is written: "callee@file (evidence)", in-file "callee";
// with its confidence ("callee@file (evidence, confidence)", in-file
// "callee (confidence)"); with in-file callees' lines ("callee:line"); or
// with every callee's line and the confidence ("callee@file:line (evidence,
// confidence)", in-file "callee:line (confidence)").
enum class CallDetail { Evidence, EvidenceAndConfidence, InFileLines, LinesAndConfidence };

// The calls of every symbol of a file's answer, members included, in tree
// order.
void describeCalls(const QVariantList& symbols, QStringList& out,
                   CallDetail detail = CallDetail::Evidence);

// Writes the case's files, builds the index and describes the first file's
// calls. Adds a test failure and gives {"failed"} when the engine fails.
QStringList projectCalls(const std::vector<SourceFile>& files,
                         CallDetail detail = CallDetail::Evidence);
