#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

// Loading a plugin runs code nobody has checked: the system loader's on a
// damaged file, the plugin's own constructors. plugin-host therefore loads
// in a child process, itself started in a hidden mode, and a child that
// crashes or hangs becomes a verdict, never the end of the tool.

#include "PluginAnswers.h"
#include "PluginLoading.h"

#include <functional>

// How long loading in the child process may take before it counts as hung.
struct LoadSettings {
    int timeoutSeconds = 30;
};

struct ChildOutcome {
    Failure failure;
    bool hasIdentity = false;
    Identity identity;
    bool completed = false;
};

ChildOutcome inspectInChild(const QString& file, int timeoutSeconds);
ChildOutcome runInChild(const QString& file, int timeoutSeconds,
                        const std::function<void(const Step&)>& onStep);

// Qt's own words for refusing a plugin by its metadata, which it says
// before it loads anything: asked of a child all the same.
QString qtRefusal(const QString& file, int timeoutSeconds);

// The hidden mode: "plugin-host --child inspect|run FILE [OUTPUT]".
constexpr const char* childOption = "--child";

#endif // CHILDPROCESS_H
