#ifndef CHILDMAIN_H
#define CHILDMAIN_H

// Being the child: "plugin-host --child inspect|run FILE" loads the plugin
// in this process and answers the parent that started it.

#include <QtCore/QString>

int childMain(const QString& command, const QString& file);

#endif // CHILDMAIN_H
