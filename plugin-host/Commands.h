#ifndef COMMANDS_H
#define COMMANDS_H

// What the two commands find out, kept apart from how it is printed.

#include "HostProfile.h"
#include "PluginLoading.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QSize>

#include <functional>

inline QJsonObject sizeJson(const QSize& size)
{
    return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

struct Identity {
    QString pluginId;
    QString showName;
    QString description;
    QSize iconSize;
};

// A file to inspect, named or found in a folder the way the host scans its
// plugins folder.
struct InspectTarget {
    QString file;
    bool foundInFolder = false;
};

struct InspectReport {
    QString file;
    // Found in a folder and no Qt plugin at all: the host skips such a file
    // as well, so it does not count against the folder.
    bool skipped = false;
    Failure failure;
    bool hasMetaData = false; // read, even where the plugin was then refused
    PluginMetaData metaData;
    bool hasIdentity = false;
    Identity identity;
    bool hostChecked = false; // a regular file: judged by the Kelvo host's rules too
    HostCheck host;
    DependencyCheck dependencies;
};

// One operation of a run and its answer.
struct Step {
    QString operation;
    QString arguments;
    QJsonValue answer; // bool, text, object, or null for an operation without result
    QString answerText;
    bool interfaceCall = true; // false for the host's own delete and unload
    // Stable, for scripts: the operation's name, or delete-instance and
    // unload-library for the host's own steps. The text beside it may change.
    QString id{};
};

struct RunReport {
    QString file;
    Failure failure;
    QList<Step> steps;
    bool completed = false;
};

// How long loading in the child process may take before it counts as hung.
struct LoadSettings {
    int timeoutSeconds = 30;
};

InspectReport inspectPlugin(const InspectTarget& target, const HostProfile& profile,
                            const LoadSettings& settings);

// Drives every operation as a host would; each step is handed to `onStep` as
// soon as it has been taken, so that the output keeps pace with the library.
RunReport runPlugin(const QString& file, const LoadSettings& settings,
                    const std::function<void(const Step&)>& onStep);

// In the child process: load the plugin and take its identity, or drive
// every operation, handing each step to `onStep`.
Failure takeIdentity(const QString& file, Identity* identity);
void driveEveryOperation(const QString& file, RunReport& report,
                         const std::function<void(const Step&)>& onStep);

#endif // COMMANDS_H
