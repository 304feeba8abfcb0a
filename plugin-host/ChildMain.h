#ifndef CHILDMAIN_H
#define CHILDMAIN_H

// Being the child: "plugin-host --child inspect|run FILE [OUTPUT]" loads the
// plugin in this process and answers the parent that started it; what the
// plugin writes goes to the file OUTPUT, where given.

#include <QtCore/QString>

int childMain(const QString& command, const QString& file, const QString& output);

#endif // CHILDMAIN_H
