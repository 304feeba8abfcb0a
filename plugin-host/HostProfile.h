#ifndef HOSTPROFILE_H
#define HOSTPROFILE_H

// The Kelvo host's own rules, which the Qt that plugin-host runs on does not
// check: the host is a 32-bit x86 Windows program with Qt 5.6 in a release
// build, and it ships Qt Core, TarnCfg, the system's DLLs and its kit's
// compiler runtime for its plugins, nothing else. Read from the file's own
// bytes, so a Windows DLL can be judged on any machine.

#include "CompilerKit.h"
#include "Verdict.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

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
    QString qtCore; // the host's Qt Core DLL in it, where found

    QString text() const; // "32-bit x86 Windows, Qt 5.6, release build"
};

// The host installed in `folder`: its Qt's version from Qt5Core.dll's
// version resource, its kit from that DLL's runtime imports, debug or
// release from its name and imports; what cannot be read stays as in
// `defaults`.
HostProfile readHostFolder(const QString& folder, const HostProfile& defaults);

struct HostCheck {
    HostProfile profile;
    QList<HostRule> rules;
    bool ready() const;
    QStringList failedRules() const;
};

struct BinaryFile;

HostCheck checkForHost(const QString& file, const HostProfile& profile);
// The same for a file already read.
HostCheck checkForHost(const BinaryFile& file, const HostProfile& profile);
// The same for a file's contents; `path` is where it lies.
HostCheck checkForHost(const QByteArray& contents, const QString& path, const HostProfile& profile);

// "5.6" or "5.6.3"; false for anything else.
bool parseQtVersion(const QString& text, int* version);

#endif // HOSTPROFILE_H
