/*
 * Decides whether this process can load a plugin in the host's place, and which DLLs it must load
 * beforehand. On Windows, with a host folder, planLoad() hands the host's profile and this
 * process's build to planHostLoad(); otherwise its plan stands in with nothing to preload. A
 * refusal carries its reason and an empty preload list.
 */
#include "HostLoad.h"

#include "LoaderRules.h"
#include "Verdict.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>

namespace pluginhost {

QString BuildFacts::text() const
{
    return QStringLiteral("%1, Qt %2, %3 build")
        .arg(kitName(kit), qtVersionText(qtVersion, qtVersionExact), buildName(debug));
}

BuildFacts ownBuild()
{
    BuildFacts self;
#if defined(Q_OS_WIN) && defined(_MSC_VER) && _MSC_VER >= 1900
    self.kit = Kit::Msvc2015;
#elif defined(Q_OS_WIN) && defined(_MSC_VER) && _MSC_VER == 1800
    self.kit = Kit::Msvc2013;
#elif defined(Q_OS_WIN) && defined(__MINGW32__)
    self.kit = Kit::MinGW;
#endif
    // qVersion() tells the Qt loaded at run time, which can differ from the one compiled against.
    parseQtVersion(QString::fromLatin1(qVersion()), &self.qtVersion);
    self.debug = QLibraryInfo::isDebugBuild();
    return self;
}

namespace {

// The host's Qt as far as its folder tells: the patch level where known.
bool sameQt(const HostProfile& host, int qtVersion)
{
    // Without a known patch level only major and minor count: 0x050602 and 0x050600 both shift to
    // 0x0506.
    return host.qtVersionExact ? host.qtVersion == qtVersion
                               : (host.qtVersion >> 8) == (qtVersion >> 8);
}

QString hostText(const HostProfile& host)
{
    return BuildFacts{host.kit, host.qtVersion, host.debug, host.qtVersionExact}.text();
}

// What the child has loaded already, as the host has its own: Qt's DLLs
// and the kit's runtime.
bool childsOwn(const Dependency& dependency)
{
    const QString lower = dependency.name.toLower();
    return isQt5Dll(lower) || kitRuntimeOf(lower) != Runtime::None;
}

} // namespace

HostLoad planHostLoad(const HostProfile& host, const DependencyCheck& dependencies,
                      const BuildFacts& self)
{
    HostLoad plan;
    // An unknown kit is refused even if this process's kit is unknown too: two unknowns do not
    // prove a match.
    if (host.kit == Kit::Unknown || host.kit != self.kit || !sameQt(host, self.qtVersion) ||
        host.debug != self.debug) {
        plan.whyNot = QStringLiteral("plugin-host here is built with %1 and the host's folder "
                                     "holds %2: loaded here, the plugin would meet plugin-host's "
                                     "Qt and runtime, not the host's")
                          .arg(self.text(), hostText(host));
        return plan;
    }
    plan.standsIn = true;
    const QString folder = QDir::cleanPath(QFileInfo(host.folder).absoluteFilePath());
    // Found breadth first: the deepest last, and loaded first.
    for (int i = dependencies.libraries.size() - 1; i >= 0; --i) {
        const Dependency& dependency = dependencies.libraries.at(i);
        // Left out are libraries with no file found, the system's, those bound by name or already
        // loaded by the host, and Qt and the kit's runtime, of which a second copy must not come
        // in.
        if (dependency.path.isEmpty() || dependency.system || dependency.takenByName ||
            dependency.loadedByHost || childsOwn(dependency))
            continue;
        const QFileInfo found(dependency.path);
        // Only DLLs directly in the host's folder count, not those in its subfolders; case is
        // ignored, as in Windows paths.
        if (QDir::cleanPath(found.absolutePath()).compare(folder, Qt::CaseInsensitive) == 0)
            plan.preload << found.absoluteFilePath();
    }
    return plan;
}

HostLoad planLoad(const HostSetup& host, const DependencyCheck& dependencies)
{
#if defined(Q_OS_WIN)
    if (host.inFolder)
        return planHostLoad(host.profile, dependencies, ownBuild());
#else
    Q_UNUSED(host)
    Q_UNUSED(dependencies)
#endif
    HostLoad asItIs;
    asItIs.standsIn = true;
    return asItIs;
}

} // namespace pluginhost
