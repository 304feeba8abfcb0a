/*
 * Holds the application object and the target table as statics built on first call.
 */
#include "FuzzBodies.h"

#include <QtCore/QCoreApplication>

namespace pluginhost {
namespace fuzz {

void startQt(int* argc, char** argv)
{
    // QCoreApplication keeps a reference to argc, so argc and argv must outlive it.
    static QCoreApplication application(*argc, argv);
}

const QList<Target>& targets()
{
    static const QList<Target> all = {
        {"elf", elfReader},     {"ldcache", loaderCache}, {"pe", peReader},
        {"metadata", metaData}, {"childline", childLine}, {"cmdline", commandLine},
        {"examine", examine},
    };
    return all;
}

} // namespace fuzz
} // namespace pluginhost
