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
};
