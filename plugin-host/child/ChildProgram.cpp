// plugin-host-child: the process in which plugin-host loads a plugin, as the
// Kelvo host would, and answers on its wire. Started by plugin-host, or by
// hand with the same arguments.

#include "ChildMain.h"
#include "ChildProtocol.h"
#include "Display.h"

#include <QtWidgets/QApplication>

#include <cstdio>

using namespace pluginhost;

int main(int argc, char** argv)
{
    ChildRequest request;
    if (!readChildRequest(argc, argv, &request)) {
        std::fprintf(stderr,
                     "plugin-host-child: started by plugin-host, as \"%s inspect|run "
                     "FILE [OUTPUT [MEMORY_MB CPU_SECONDS [DLL...]]]\"\n",
                     childOption);
        return 2;
    }
    // Run by hand, it chooses its platform as plugin-host does.
    chooseQtPlatform();
    QApplication application(argc, argv);
    return childMain(request);
}
