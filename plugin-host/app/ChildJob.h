#ifndef CHILDJOB_H
#define CHILDJOB_H

// The loading child and everything it starts, held together and ended
// together: on Unix its process group (the child leads one of its own, and
// sets its own limits); on Windows a job object, which holds it to the
// limits of memory and CPU time too and ends every process in it when
// plugin-host lets go of it.

#include "ChildProtocol.h"

#include <QtCore/QProcess>

class ChildJob {
public:
    // Right after `child` started, before it loads anything.
    ChildJob(const QProcess& child, const ChildLimits& limits);
    ~ChildJob();
    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;

    // Ends the child and all it started.
    void end();

    // Whether the child was ended for using more CPU time than it may
    // (Windows: the job's limit ends it with this exit status).
    static bool endedForCpuTime(const QProcess& child);

private:
    qint64 group = 0;
    void* job = nullptr; // Windows: the job object's handle
};

#endif // CHILDJOB_H
