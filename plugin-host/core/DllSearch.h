#ifndef DLLSEARCH_H
#define DLLSEARCH_H

// Where Windows looks for the DLLs a plugin imports. Qt loads a plugin by
// its full path, and Windows then takes a DLL the process has already
// loaded under that module name, else searches the executable's folder,
// the system folders, the current folder and PATH, never the plugin's own
// folder; names compare without case. The order is that of this process,
// or of a host installed in a folder of its own; the files are read the
// same on any system, so a Windows folder copied elsewhere can be checked.

#include "CompilerKit.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pluginhost {

struct DllPlace {
    QString foundBy; // "the host's folder", "the current folder", "PATH", ...
    QString folder;
};

struct DllSearchOrder {
    QString executableFolder;
    bool hostsFolder = false; // a host's installed folder, not this process's
    // Module names already loaded by the host (lower case) -> their files.
    QMap<QString, QString> loaded;
    QList<DllPlace> places;
    // Off Windows there are no system folders: the system's DLLs count by
    // name, as a Windows machine has them, and so does the host kit's
    // runtime that is not in its folder where a redistributable installs it.
    bool systemByName = false;
    // The host's kit and build, where its folder says them: a runtime of
    // another kit or build is not the host's to take by name.
    Kit hostKit = Kit::Unknown;
    bool hostDebug = false;
};

// This process's own order (Windows).
DllSearchOrder processSearchOrder();
// A host installed in `folder`: its Qt DLLs there are loaded before any
// plugin is; on Windows the system folders, current folder and PATH follow.
DllSearchOrder hostSearchOrder(const QString& folder);

// The system's own folders (System32, then the Windows folder); none off Windows.
QStringList systemDllFolders();

struct DllLookup {
    QString path;    // empty: not found
    QString foundBy; // which rule found it
    bool system = false;
    bool takenByName = false;  // no file read: the system's or the kit's, taken by its name
    bool loadedByHost = false; // the host loaded it before any plugin, with all it needs
    // Where not found, why nothing else can give it, where its kind says so.
    QString missingBecause;
};

// The file Windows would take for `name`. An API set is resolved by the
// system and counts as present, under its own name.
DllLookup findDll(const QString& name, const DllSearchOrder& order);

// The folders the order searches, for a missing DLL's line.
QStringList searchedFolders(const DllSearchOrder& order);

} // namespace pluginhost

#endif // DLLSEARCH_H
