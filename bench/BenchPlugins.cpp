/*
 * Turns the benchmark plugin's path into one shared interface pointer or ends the process, so
 * callers need no null check.
 */
#include "BenchPlugins.h"

#include <QtCore/QPluginLoader>

#include <cstdio>
#include <cstdlib>

Kelvo::IpluginInterfaceAPI* BenchPlugins::adapter()
{
    static Kelvo::IpluginInterfaceAPI* const api = [] {
        static QPluginLoader loader(adapterFile());
        auto* loaded = qobject_cast<Kelvo::IpluginInterfaceAPI*>(loader.instance());
        // Null also where the library loads but its root object lacks this interface.
        if (!loaded) {
            std::fprintf(stderr, "cannot load %s: %s\n", qUtf8Printable(adapterFile()),
                         qUtf8Printable(loader.errorString()));
            std::exit(1);
        }
        return loaded;
    }();
    return api;
}
