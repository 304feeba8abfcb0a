// plugin-host-child: the process in which plugin-host loads a plugin, as the
// Kelvo host would, and answers on its wire. Started by plugin-host, or by
// hand with the same arguments.

#include "ChildAnswer.h"
#include "ChildMain.h"
#include "ChildProtocol.h"
#include "Display.h"
#include "ProgramArguments.h"

#include <QtWidgets/QApplication>

#include <cstdio>

using namespace pluginhost;

int main(int argc, char** argv)
{
    // First of all, so that plugin-host knows its own child before anything
    // can go wrong in it.
    sendHello();
    ChildRequest request;
    if (!readChildRequest(programArguments(argc, argv), &request)) {
        std::fprintf(stderr,
                     "plugin-host-child: started by plugin-host, as \"%s BUILD inspect|run "
                     "FILE [OUTPUT [MEMORY_MB CPU_SECONDS [DLL...]]]\", BUILD being %s\n",
                     childOption, qUtf8Printable(childBuild()));
        return 2;
    }
    if (request.parentBuild != childBuild()) {
        std::fprintf(stderr, "plugin-host-child: started by plugin-host %s; this is %s\n",
                     qUtf8Printable(request.parentBuild), qUtf8Printable(childBuild()));
        return otherBuildExitStatus;
    }
    // Run by hand, it chooses its platform as plugin-host does.
    chooseQtPlatform();
    QApplication application(argc, argv);
    return childMain(request);
}
