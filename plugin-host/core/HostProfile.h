#ifndef HOSTPROFILE_H
#define HOSTPROFILE_H

// What plugin-host knows of the Kelvo host a plugin is judged for: a 32-bit
// x86 Windows program with Qt 5.6 in a release build, unless its installed
// folder says otherwise, and where it finds a plugin's DLLs.

#include "CompilerKit.h"
#include "DllSearch.h"
#include "LoaderRules.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pluginhost {

// What is known of the host, and where each fact came from: the defaults,
// --host-qt, or the host's installed folder (--host-dir).
struct HostProfile {
    int qtVersion = 0x050600;
    bool qtVersionExact = false; // the patch level is known
    QString qtVersionFrom = QStringLiteral("the default");
    Kit kit = Kit::Unknown;
    QString kitFrom = QStringLiteral("not known without the host's folder");
    bool debug = false;
    QString debugFrom = QStringLiteral("the default");
    QString folder; // the host's installed folder, where given
    // Where the host loads its plugins from, relative to its folder
    // (--plugins-dir), and that folder in full where the host's is given.
    QString pluginsDir = QStringLiteral("plugins");
    QString pluginsFolder;
    QString qtCore;         // the host's Qt Core DLL in it, where found
    QStringList folderDlls; // the DLLs in it, lower case
    // The machine of the host's Qt Core, where one was read: the Kelvo
    // host's own unless the folder holds another's.
    quint16 machine = kelvoHostMachine;
    int wordSize = 32;

    bool isKelvoHostsMachine() const;
    QString machineText() const; // "32-bit x86 Windows"
    QString text() const;        // "32-bit x86 Windows, Qt 5.6, release build"
};

// The host installed in `folder`: its Qt's version from Qt5Core.dll's
// version resource, its kit from that DLL's runtime imports, debug or
// release from its name and imports; what cannot be read stays as in
// `defaults`.
HostProfile readHostFolder(const QString& folder, const HostProfile& defaults);

// The host's Qt Core DLL in `folder` (its file name), or empty.
QString qtCoreIn(const QString& folder);

// Where `folder` holds no Qt Core and the folder above it does, as where
// the host's plugins folder is given for the host's own: that folder above;
// else empty.
QString hostFolderAbove(const QString& folder);

// The host as the command line gives it, made once: its profile and, for a
// host in a folder of its own, where Windows finds a plugin's DLLs for it.
struct HostSetup {
    HostProfile profile;
    bool inFolder = false;
    DllSearchOrder order; // where inFolder

    // The folder's search order, or null where the host has no folder.
    const DllSearchOrder* folderOrder() const { return inFolder ? &order : nullptr; }
};

HostSetup hostInFolder(const QString& folder, const HostProfile& defaults);

} // namespace pluginhost

#endif // HOSTPROFILE_H
