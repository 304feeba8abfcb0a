#include "ChildMain.h"

#include "ChildAnswer.h"
#include "ChildLimits.h"
#include "Drive.h"
#include "OpenedPlugin.h"

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#endif

namespace pluginhost {

int childMain(const ChildRequest& request)
{
#if defined(Q_OS_UNIX)
    // A group of its own, which the parent ends with it: whatever the
    // plugin starts goes too.
    ::setpgid(0, 0);
#endif
#if defined(Q_OS_LINUX)
    // Out of the terminal's group, Ctrl-C reaches it only through the
    // parent, which ends it; a parent killed outright ends it this way.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    keepAnswersApart(request.output);
    applyChildLimits(request.limits);
    sendStarted(childWaitsToBeHeld && request.limitsGiven);
    ChildOutcome preloaded;
    preloaded.failure = loadHostDlls(request.preload, &sendPhase);
    if (preloaded.failure.failed())
        sendResult(preloaded);
    else if (request.command == QLatin1String("inspect"))
        sendResult(takeIdentity(request.file, &sendPhase));
    else
        sendResult(driveEveryOperation(request.file, &sendStep, &sendPhase));
    return 0;
}

} // namespace pluginhost
