/*
 * Works out a host's machine, Qt version, compiler kit and build from its folder, chiefly from the
 * Qt Core DLL there. readHostFolder() starts from the caller's defaults and overrides them with
 * what it finds, noting in the "From" texts what each value rests on. hostInFolder() then carries
 * the kit and build over into the DLL search order, so the profile must be read first.
 */
#include "HostProfile.h"

#include "BinaryFile.h"
#include "LoaderRules.h"
#include "PeFile.h"
#include "Verdict.h"

#include <QtCore/QDir>

namespace pluginhost {

bool HostProfile::isKelvoHostsMachine() const
{
    return isKelvoHostMachine(machine, wordSize);
}

QString HostProfile::machineText() const
{
    const QString name = QStringLiteral("%1 Windows").arg(pe::machineName(machine));
    return isKelvoHostsMachine() ? name
                                 : QStringLiteral("%1 (%2-bit, not the Kelvo host's 32-bit x86)")
                                       .arg(name)
                                       .arg(wordSize);
}

QString HostProfile::text() const
{
    // The separator belongs to the kit's text, so an unknown kit leaves no stray comma.
    const QString kitText = kit == Kit::Unknown ? QString() : kitName(kit) + QStringLiteral(", ");
    return QStringLiteral("%1, Qt %2, %3%4 build")
        .arg(machineText(), qtVersionText(qtVersion, qtVersionExact), kitText, buildName(debug));
}

QString qtCoreIn(const QString& folder)
{
    // The release Qt Core before the debug one, names compared as Windows does.
    QString core;
    // A release name ends the search at once; a debug name is only remembered, as the release one
    // may still follow. The result is the bare file name as the folder spells it, or empty.
    for (const QString& file : QDir(folder).entryList(QDir::Files)) {
        if (file.compare(qtCoreDll(false), Qt::CaseInsensitive) == 0)
            return file;
        if (core.isEmpty() && file.compare(qtCoreDll(true), Qt::CaseInsensitive) == 0)
            core = file;
    }
    return core;
}

QString hostFolderAbove(const QString& folder)
{
    QDir above(QDir(folder).absolutePath());
    // Only the direct parent is tried, and only where the folder has no Qt Core itself. The order
    // matters: cdUp() moves `above` before it is searched, and fails at the root.
    if (!qtCoreIn(folder).isEmpty() || !above.cdUp() || qtCoreIn(above.path()).isEmpty())
        return QString();
    return above.path();
}

HostProfile readHostFolder(const QString& folder, const HostProfile& defaults)
{
    HostProfile profile = defaults;
    profile.folder = QDir(folder).absolutePath();
    // An absolute pluginsDir is kept as it is; a relative one is taken from the host's folder.
    profile.pluginsFolder =
        QDir::cleanPath(QDir(profile.folder).absoluteFilePath(profile.pluginsDir));
    const QDir dir(profile.folder);
    for (const QString& file : dir.entryList(QDir::Files)) {
        if (file.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
            profile.folderDlls << file.toLower();
    }
    const QString core = qtCoreIn(profile.folder);
    // Without a Qt Core the machine, version and build stay at the defaults, and the texts gain
    // the reason.
    if (core.isEmpty()) {
        const QString none = QStringLiteral("no %1 in the host's folder").arg(qtCoreDll(false));
        profile.qtVersionFrom += QStringLiteral("; ") + none;
        profile.kitFrom = QStringLiteral("not known: ") + none;
        profile.debugFrom += QStringLiteral("; ") + none;
        return profile;
    }
    profile.qtCore = dir.absoluteFilePath(core);
    const BinaryFile qt = readBinaryFile(profile.qtCore);
    // A damaged file, or one that is not PE, leaves the default machine and word size.
    if (qt.format == BinaryFile::Pe && !qt.problem) {
        profile.machine = qt.machine();
        profile.wordSize = qt.wordSize();
    }
    const quint64 version = qt.pe.fileVersion;
    const int major = int(version >> 48);
    if (major == 5) {
        profile.qtVersion =
            (major << 16) | int((version >> 32) & 0xff) << 8 | int((version >> 16) & 0xff);
        profile.qtVersionExact = true;
        profile.qtVersionFrom = QStringLiteral("%1's version resource").arg(core);
    } else {
        profile.qtVersionFrom += QStringLiteral("; %1 has no Qt 5 version resource").arg(core);
    }
    const KitFacts kit = kitOf(qt);
    profile.kit = kit.kit;
    profile.kitFrom = kit.kit == Kit::Unknown
                          ? QStringLiteral("%1 names no kit's runtime").arg(core)
                          : QStringLiteral("%1 %2").arg(core, kit.evidence);
    const bool debugName = core.compare(qtCoreDll(true), Qt::CaseInsensitive) == 0;
    // Either sign is enough for a debug build; where both are there, the kit's evidence is the one
    // quoted.
    profile.debug = kit.debug || debugName;
    profile.debugFrom =
        profile.debug
            ? QStringLiteral("%1, %2").arg(core, kit.debug ? kit.debugEvidence
                                                           : QStringLiteral("a debug Qt's name"))
            : QStringLiteral("%1 and its imports").arg(core);
    return profile;
}

HostSetup hostInFolder(const QString& folder, const HostProfile& defaults)
{
    HostSetup host;
    host.profile = readHostFolder(folder, defaults);
    host.inFolder = true;
    host.order = hostSearchOrder(folder);
    host.order.hostKit = host.profile.kit;
    host.order.hostDebug = host.profile.debug;
    return host;
}

} // namespace pluginhost
