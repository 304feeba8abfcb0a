#ifndef INSPECT_H
#define INSPECT_H

// inspect: what plugin-host finds out of one plugin file, kept apart from
// how it is printed.

#include "ChildProcess.h"
#include "Examine.h"
#include "HostProfile.h"
#include "HostRules.h"
#include "PluginAnswers.h"

#include <functional>

namespace pluginhost {

// A file to inspect, named or found in a folder the way the host scans its
// plugins folder.
struct InspectTarget {
    QString file;
    bool foundInFolder = false;
};

// How a file is judged: loaded in a child or from its bytes alone.
struct InspectOptions {
    bool noLoad = false;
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
    bool loaded = false;           // a child loaded it (or tried to)
    QString notLoadedBecause;      // where not: "--no-load", or why plugin-host could not
    bool judgedForTheHost = false; // a Windows DLL this system cannot load, judged for the host
    bool cannotLoadHere = false;   // so judged without --no-load: the verdict is its bytes'
    bool hostChecked = false;      // a regular file: judged by the Kelvo host's rules too
    HostCheck host;
    DependencyCheck dependencies;
};

// What a scan found, by verdict: the one count the text and JSON give.
struct InspectCounts {
    int checked = 0;
    int loadable = 0;
    int notLoadable = 0;
    int skipped = 0; // no Qt plugin, which the host skips too
    // Loaded, and the host's process ends at a call the plugin makes.
    int endingHostAtCall = 0;
    int ready = 0; // loadable, and every rule of the Kelvo host passed
    // Not loadable, and worse: the host's own plugin scan dies on them.
    QStringList crashingHostLoader;
};
InspectCounts countVerdicts(const QList<InspectReport>& reports);

InspectReport inspectPlugin(const InspectTarget& target, const HostSetup& host,
                            const LoadSettings& settings, const InspectOptions& options = {});

// Each target inspected, up to `jobs` side by side (each load waits for a
// child of its own); `onReport` is called in the targets' order, each
// report as soon as it and all before it are done.
void inspectAll(const QList<InspectTarget>& targets, const HostSetup& host,
                const LoadSettings& settings, const InspectOptions& options, int jobs,
                const std::function<void(const InspectReport&)>& onReport);

} // namespace pluginhost

#endif // INSPECT_H
