#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>

// The engine's option set, registered in help-text order.
struct EngineCommandLine {
    EngineCommandLine();

    QCommandLineParser parser;
    QCommandLineOption dumpFile;
    QCommandLineOption indexFacts;
    QCommandLineOption root;
    QCommandLineOption path;
    QCommandLineOption buildIndex;
    QCommandLineOption cache;
    QCommandLineOption search;
    QCommandLineOption kind;
    // What the index holds, for summaries of the whole project.
    QCommandLineOption indexContents;
    // Lines on standard error while an index build analyses files, for a
    // person waiting on a first build.
    QCommandLineOption progress;
};
