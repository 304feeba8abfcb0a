#ifndef INSPECT_H
#define INSPECT_H

// inspect: what plugin-host finds out of one plugin file, kept apart from
// how it is printed.

#include "ChildProcess.h"
#include "HostProfile.h"
#include "PluginAnswers.h"
#include "PluginLoading.h"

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

InspectReport inspectPlugin(const InspectTarget& target, const HostProfile& profile,
                            const LoadSettings& settings);

// In the child process: load the plugin and take its identity.
Failure takeIdentity(const QString& file, Identity* identity);

#endif // INSPECT_H
