#ifndef PLUGINENTRYPOINTS_H
#define PLUGINENTRYPOINTS_H

// The two entry points Qt's plugin loader looks up by their plain names.

#include "TarnCfgRemPluginExport.h"

QT_FORWARD_DECLARE_CLASS(QObject)

extern "C" {

// The metadata block: "QTMETADATA  " followed by Qt 5 binary JSON. Has no
// other effect and may be called before qt_plugin_instance.
TARNCFGREMPLUGIN_EXPORT const char* qt_plugin_query_metadata();

// The one plugin object: created without a parent on first use and again
// after its owner deleted it, otherwise the same object. The plugin never
// deletes it. Takes no lock, as moc's own plugins take none: callers must
// not enter it from two threads at once. Qt 5.6's QPluginLoader::instance()
// calls it with no lock held; the host's loader calls it from one thread.
TARNCFGREMPLUGIN_EXPORT QObject* qt_plugin_instance();

} // extern "C"

#endif // PLUGINENTRYPOINTS_H
