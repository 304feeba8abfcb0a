/*
 * Takes a plugin from file to usable interface and back. open() loads the library, has Qt make the
 * instance and casts it, and returns the first failure among these. The instance must be deleted
 * before the unload, because its destructor is code in the library. loadHostDlls() comes before
 * all this, so that the plugin's dependencies are already in the process.
 */
#include "OpenedPlugin.h"

#include "LibraryMapping.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QLibrary>

namespace pluginhost {

OpenedPlugin::OpenedPlugin(const QString& file)
    : path(QFileInfo(file).absoluteFilePath())
{
    loader.setFileName(path);
    // As the host's Qt 5.6 loads: no hint keeps the library mapped after
    // unload(). Every symbol is bound now, so that a missing one stops the
    // load instead of the process halfway through a run.
    loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

OpenedPlugin::~OpenedPlugin()
{
    // Cleans up after an early return. After an explicit deleteInstance() the pointer is null, and
    // deleting null does nothing.
    deleteInstance();
    if (loader.isLoaded())
        loader.unload();
}

Failure OpenedPlugin::open(const PhaseReport& phase)
{
    phase(QStringLiteral("while the system loader loaded the library and ran its initialisers"));
    if (!loader.load())
        return Failure(Problem::LoadFailed, QStringLiteral("cannot be loaded"),
                       loader.errorString());
    phase(QStringLiteral("while Qt made the plugin's instance"));
    instance = loader.instance();
    if (!instance)
        return Failure(Problem::NoInstance, QStringLiteral("gave no plugin instance"),
                       loader.errorString());
    // Gives null when the object does not declare this interface to Qt. The instance still exists
    // then and is left for the destructor to delete.
    pluginInterface = qobject_cast<Kelvo::IpluginInterfaceAPI*>(instance);
    if (!pluginInterface) {
        const QJsonObject meta = loader.metaData();
        return Failure(
            Problem::WrongInterface,
            QStringLiteral("implements another interface: it declares IID \"%1\" (class "
                           "%2), but a Kelvo host expects an object that casts to \"%3\"")
                .arg(meta.value(QLatin1String("IID")).toString(),
                     meta.value(QLatin1String("className")).toString(), expectedInterface()));
    }
    return Failure();
}

void OpenedPlugin::deleteInstance()
{
    // The interface pointer refers to this same object, so both are cleared together.
    delete instance;
    instance = nullptr;
    pluginInterface = nullptr;
}

bool OpenedPlugin::unload()
{
    return loader.unload();
}

bool OpenedPlugin::leftTheProcess() const
{
    return !isLibraryMapped(path);
}

Failure loadHostDlls(const QStringList& paths, const PhaseReport& phase)
{
    for (const QString& path : paths) {
        phase(QStringLiteral("while the system loader loaded the host's %1")
                  .arg(QDir::toNativeSeparators(path)));
        // Destroying a QLibrary does not unload it, so each DLL stays in the process after this
        // local object is gone.
        QLibrary library(path);
        if (!library.load())
            return Failure(Problem::LoadFailed,
                           QStringLiteral("cannot be loaded: the host's %1, which it needs, "
                                          "does not load")
                               .arg(QDir::toNativeSeparators(path)),
                           library.errorString());
    }
    return Failure();
}

} // namespace pluginhost
