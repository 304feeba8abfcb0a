#ifndef DEPENDENCIES_H
#define DEPENDENCIES_H

// The libraries a plugin needs, found the way this platform's loader finds
// them, a few levels deep, and the names it imports that they do not export:
// what a loader refuses a plugin for, named before it is asked to load it.

#include "BinaryFile.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pluginhost {

struct Dependency {
    QString name;              // as the needing file names it
    QStringList chain;         // file names from the plugin to this one
    QString path;              // where the loader finds it; empty when it does not
    QString foundBy;           // the rule that found it: "the host's folder", "RUNPATH", ...
    bool system = false;       // part of the system: listed, not judged further
    bool takenByName = false;  // no file read: the system's or the kit's, by its name
    bool loadedByHost = false; // the host loaded it, and all it needs, before any plugin
    QStringList searched;      // the folders looked in, in order
    QString elsewhere;         // a copy that sits where the loader does not look
    QString missingBecause;    // where not found, why nothing else can give it
    // Windows: the file found is no DLL the process can map, which the
    // loader refuses as a bad image: what it is instead.
    QString notADll;
    QStringList missingNames; // names the needing file imports that this one lacks
    // ELF: versions of this library's symbols the needing file requires
    // and this one does not define, which ld.so refuses it for.
    QStringList missingVersions;
    QStringList definedVersions;
    // Imports bound where the DLL's export table could not say to what.
    QStringList uncheckedNames;
};

struct DependencyCheck {
    bool checked = false; // only a file of this platform's own format is checked
    QList<Dependency> libraries;
    QStringList missingSymbols; // ELF: the plugin's imports that no library defines
    // ELF: those of them ld.so binds at a function's first call, the host's
    // Qt opening the plugin lazily; none where any is bound at load.
    QStringList missingAtFirstCall;
    // ELF: "name@VERSION in library" where ld.so, binding the name, asserts
    // and ends the process (status 127): the library the need names has no
    // symbol versions. At load, or at the function's first call where it is
    // bound lazily.
    QStringList abortingAtLoad;
    QStringList abortingAtFirstCall;
    QString diagnosis; // what the pattern of missing names means, where plain

    QList<Dependency> missing() const;
    QList<Dependency> notDlls() const;
    QList<Dependency> lackingNames() const;
    QList<Dependency> lackingVersions() const;
    // The libraries worth a line: every one the plugin names itself, and
    // below those every one that is not the system's.
    QList<Dependency> listed() const;

private:
    template <typename Keep>
    QList<Dependency> librariesWhere(Keep keep) const;
};

struct DllSearchOrder;

// A Windows DLL's are searched for in `hostOrder` where given (a host's
// installed folder), on any system; else in this process's own order, on
// this platform's files only.
DependencyCheck checkDependencies(const QString& plugin, const BinaryFile& file,
                                  const DllSearchOrder* hostOrder = nullptr);

// "TarnCfgRemPlugin.dll -> TarnCfg.dll -> X.dll"
QString chainText(const Dependency& dependency);

// Where the loader looked for a library, in the system's own separators.
QString searchedText(const Dependency& dependency);

} // namespace pluginhost

#endif // DEPENDENCIES_H
