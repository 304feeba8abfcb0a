#ifndef BENCHPLUGINS_H
#define BENCHPLUGINS_H

// The plugin files the benchmarks measure, and the plugin's interface as a
// host holds it: loaded by path through Qt's loader, so that every call goes
// through the virtual table and into the library as in the host.

#include "IpluginInterfaceAPI.h"

#include <QtCore/QString>

namespace BenchPlugins {

// A copy of this plugin linked to the TarnCfg whose answers are trivial,
// kept loaded for the call benchmarks.
inline QString adapterFile()
{
    return QStringLiteral(TARN_BENCH_PLUGIN_FILE);
}

// The shipped plugin file, loaded and unloaded by the loading benchmarks. Its
// TarnCfg dependency is met by the trivial one already in the process, as the
// plain plugin's Qt Core is.
inline QString shippedFile()
{
    return QStringLiteral(TARN_SHIPPED_PLUGIN_FILE);
}

// A minimal plugin registered with moc's standard Q_PLUGIN_METADATA.
inline QString plainFile()
{
    return QStringLiteral(TARN_PLAIN_PLUGIN_FILE);
}

// Loaded on first use and kept for the process.
Kelvo::IpluginInterfaceAPI* adapter();

} // namespace BenchPlugins

#endif // BENCHPLUGINS_H
