#ifndef HOSTLOAD_H
#define HOSTLOAD_H

// Whether plugin-host's loading child stands in for the Kelvo host's own
// process. The child has plugin-host's own Qt and compiler runtime loaded
// before the plugin, and the plugin binds to what is loaded by name: only
// a host whose kit, Qt and build are plugin-host's own is stood in for.
// Then the DLLs the plugin needs from the host's folder (its TarnCfg, ...)
// are loaded by their full paths first, so that the plugin binds to those,
// not to namesakes beside plugin-host.

#include "CompilerKit.h"
#include "Dependencies.h"
#include "HostProfile.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pluginhost {

// A build's kit, Qt and debug or release.
struct BuildFacts {
    Kit kit = Kit::Unknown;
    int qtVersion = 0;
    bool debug = false;
    bool qtVersionExact = true; // the patch level is known
    QString text() const;       // "MinGW, Qt 5.6.2, release build"
};

// This process: its compiler's kit, and the Qt it runs with.
BuildFacts ownBuild();

struct HostLoad {
    bool standsIn = false;
    QString whyNot;      // where it does not: "plugin-host is built with ...; the host's ..."
    QStringList preload; // the host folder's DLLs, each before those that need it
};

HostLoad planHostLoad(const HostProfile& host, const DependencyCheck& dependencies,
                      const BuildFacts& self);

// The plan for this process: on Windows, for a host in a folder of its own;
// elsewhere the host's DLLs are no files this system loads, and without a
// folder the child loads as it is.
HostLoad planLoad(const HostSetup& host, const DependencyCheck& dependencies);

} // namespace pluginhost

#endif // HOSTLOAD_H
