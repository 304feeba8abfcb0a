#ifndef DLLSEARCH_H
#define DLLSEARCH_H

// Where Windows looks for the DLLs a plugin imports. Qt loads a plugin by
// its full path, and Windows then searches the executable's folder, the
// system folders, the current folder and PATH, never the plugin's own
// folder.

#include <QtCore/QString>
#include <QtCore/QStringList>

// In the order Windows searches them.
QStringList dllSearchFolders();

// The system's own folders among them (System32, then the Windows folder).
QStringList systemDllFolders();

// The file Windows would load for `name`, or empty. An API set is resolved
// by the system and counts as present, under its own name.
QString findDll(const QString& name, const QStringList& folders);

#endif // DLLSEARCH_H
