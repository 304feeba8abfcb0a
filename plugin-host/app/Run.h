#ifndef RUN_H
#define RUN_H

// run: every operation driven as a host drives it, step by step.

#include "ChildProcess.h"
#include "HostProfile.h"
#include "PluginAnswers.h"
#include "Verdict.h"

#include <QtCore/QList>

#include <functional>

namespace pluginhost {

struct RunReport {
    QString file;
    Failure failure;
    QList<Step> steps;
    bool completed = false;
};

// Drives every operation in a child as a host would; each step is handed to
// `onStep` as soon as it has been taken, so that the output keeps pace with
// the library.
RunReport runPlugin(const QString& file, const HostSetup& host, const LoadSettings& settings,
                    const std::function<void(const Step&)>& onStep);

} // namespace pluginhost

#endif // RUN_H
