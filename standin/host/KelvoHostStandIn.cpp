// A desktop host as the Kelvo host starts one: a widgets application that
// loads every library in the plugins folder beside its program with Qt's
// loader and casts each to the host's interface. Run from a host's folder
// with nothing else on the search path, it answers whether that folder
// loads the plugins as the host would.

#include "IpluginInterfaceAPI.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QPluginLoader>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

// One line per library; true where it loaded and cast.
bool loadAndCast(const QString& path)
{
    const QByteArray name = QFileInfo(path).fileName().toLocal8Bit();
    QPluginLoader loader(path);
    QObject* const instance = loader.instance();
    Kelvo::IpluginInterfaceAPI* const api = qobject_cast<Kelvo::IpluginInterfaceAPI*>(instance);
    if (!instance) {
        std::printf("%s: not loaded: %s\n", name.constData(), qPrintable(loader.errorString()));
        return false;
    }
    if (!api) {
        std::printf("%s: loaded, but it is no Kelvo::IpluginInterfaceAPI\n", name.constData());
        return false;
    }
    // The plugin's first answer comes from TarnCfg: the library it reached is
    // the one this folder gave it.
    std::printf("%s: loaded and cast; GetPluginID() = \"%s\"\n", name.constData(),
                qPrintable(api->GetPluginID()));
    api->UninitLibarary();
    delete instance;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QDir plugins(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    int libraries = 0;
    int cast = 0;
    for (const QString& entry : plugins.entryList(QDir::Files, QDir::Name)) {
        if (!QLibrary::isLibrary(entry))
            continue;
        ++libraries;
        if (loadAndCast(plugins.absoluteFilePath(entry)))
            ++cast;
    }
    if (libraries == 0) {
        std::printf("no plugin in %s\n", qPrintable(QDir::toNativeSeparators(plugins.path())));
        return 1;
    }
    return cast == libraries ? 0 : 1;
}
