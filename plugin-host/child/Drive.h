#ifndef DRIVE_H
#define DRIVE_H

// What the child does with a loaded plugin, as the Kelvo host does it:
// take its identity, or drive every operation from set-up to release.

#include "ChildProtocol.h"
#include "OpenedPlugin.h"

#include <QtCore/QString>

#include <functional>

namespace pluginhost {

// Loads the plugin, takes its identity and unloads it; `phase` hears what
// comes next before it is done.
ChildOutcome takeIdentity(const QString& file, const PhaseReport& phase);

// Drives every operation as a host would; each step is handed to `onStep`
// as soon as it has been taken, so that the output keeps pace with the
// library.
ChildOutcome driveEveryOperation(const QString& file,
                                 const std::function<void(const Step&)>& onStep,
                                 const PhaseReport& phase);

} // namespace pluginhost

#endif // DRIVE_H
