#ifndef TARNCFGREMPLUGINEXPORT_H
#define TARNCFGREMPLUGINEXPORT_H

#include <QtCore/qglobal.h>

// TARNCFGREMPLUGIN_BUILDING is defined only while the plugin library itself
// is compiled; a host that links the class directly imports it.
#if defined(TARNCFGREMPLUGIN_BUILDING)
#define TARNCFGREMPLUGIN_EXPORT Q_DECL_EXPORT
#else
#define TARNCFGREMPLUGIN_EXPORT Q_DECL_IMPORT
#endif

#endif // TARNCFGREMPLUGINEXPORT_H
