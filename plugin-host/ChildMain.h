#ifndef CHILDMAIN_H
#define CHILDMAIN_H

// Being the child: "plugin-host --child inspect|run FILE [OUTPUT [MEMORY_MB
// CPU_SECONDS]]" loads the plugin in this process, within those limits, and
// answers the parent that started it; what the plugin writes goes to the
// file OUTPUT, where given.

#include "ChildLimits.h"

#include <QtCore/QString>

int childMain(const QString& command, const QString& file, const QString& output,
              const ChildLimits& limits);

#endif // CHILDMAIN_H
