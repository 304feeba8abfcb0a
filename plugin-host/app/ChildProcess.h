#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

// Loading a plugin runs code nobody has checked: the system loader's on a
// damaged file, the plugin's own constructors. plugin-host therefore loads
// in a child process, itself started in a hidden mode, and a child that
// crashes or hangs becomes a verdict, never the end of the tool.

#include "ChildProtocol.h"
#include "PluginAnswers.h"

#include <QtCore/QString>

#include <functional>

namespace pluginhost {

// How long loading in the child process may take before it counts as hung,
// and what the child may use.
struct LoadSettings {
    int timeoutSeconds = 30;
    ChildLimits limits;
    // The host's installed folder (--host-dir): on Windows the child works
    // in it, so that Windows finds the host's DLLs there.
    QString hostFolder;
    // Its DLLs the plugin needs, which the child loads first (HostLoad).
    QStringList hostDlls;
};

ChildOutcome inspectInChild(const QString& file, const LoadSettings& settings);
ChildOutcome runInChild(const QString& file, const LoadSettings& settings,
                        const std::function<void(const Step&)>& onStep);

// Qt's own words for refusing a plugin by its metadata, which it says
// before it loads anything: asked of a child all the same.
QString qtRefusal(const QString& file, const LoadSettings& settings);

} // namespace pluginhost

#endif // CHILDPROCESS_H
