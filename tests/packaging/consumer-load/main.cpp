// Loads the installed plugin by path, casts it and calls one operation.

#include <IpluginInterfaceAPI.h>

#include <QtCore/QPluginLoader>

#include <cstdio>

// Exits 0 only if ShowView succeeds and the library then unloads.
int main()
{
    QPluginLoader loader(QStringLiteral(TARNCFGREMPLUGIN_FILE));
    QObject* instance = loader.instance();
    auto* api = qobject_cast<Kelvo::IpluginInterfaceAPI*>(instance);
    // A failed load gives a null instance, which qobject_cast passes on, so this catches both
    // failures.
    if (!api) {
        std::fprintf(stderr, "%s\n", qPrintable(loader.errorString()));
        return 1;
    }
    const bool shown = api->ShowView();
    api->UninitLibarary();
    // Must precede unload: the destructor's code lives in the plugin's library.
    delete instance;
    const bool unloaded = loader.unload();
    std::printf("ShowView -> %s, unload -> %s\n", shown ? "true" : "false",
                unloaded ? "true" : "false");
    return shown && unloaded ? 0 : 1;
}
