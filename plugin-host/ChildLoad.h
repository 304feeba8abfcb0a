#ifndef CHILDLOAD_H
#define CHILDLOAD_H

// Loading a plugin runs code nobody has checked: the system loader's on a
// damaged file, the plugin's own constructors. plugin-host therefore loads
// in a child process, itself started in a hidden mode, and a child that
// crashes or hangs becomes a verdict, never the end of the tool.

#include "Commands.h"

#include <functional>

struct ChildOutcome {
    Failure failure;
    bool hasIdentity = false;
    Identity identity;
    bool completed = false;
};

// The parent's side.
ChildOutcome inspectInChild(const QString& file, int timeoutSeconds);
ChildOutcome runInChild(const QString& file, int timeoutSeconds,
                        const std::function<void(const Step&)>& onStep);

// The hidden mode: "plugin-host --child inspect|run FILE".
constexpr const char* childOption = "--child";
int childMain(const QString& command, const QString& file);

#endif // CHILDLOAD_H
