#ifndef CHILDJOB_H
#define CHILDJOB_H

// The loading child and everything it starts, held together and ended
// together: on Unix its process group (the child leads one of its own, and
// sets its own limits); on Windows a job object, which holds it to the
// limits of memory and CPU time too and ends every process in it when
// plugin-host lets go of it.

#include "ChildProtocol.h"

#include <QtCore/QProcess>

#include <memory>

namespace pluginhost {

class ChildJob {
public:
    // Right after `child` started, before it loads anything.
    ChildJob(const QProcess& child, const ChildLimits& limits);

    // Ends the child and all it started.
    void end();

    // Whether the child was ended for using more CPU time than it may
    // (Windows: the job's limit ends it with this exit status).
    static bool endedForCpuTime(const QProcess& child);

private:
    qint64 group = 0;
#if defined(Q_OS_WIN)
    // JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE: closing the handle ends what is
    // still in the job.
    struct Close {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Close> job;
#endif
};

} // namespace pluginhost

#endif // CHILDJOB_H
