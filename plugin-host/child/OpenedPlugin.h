#ifndef OPENEDPLUGIN_H
#define OPENEDPLUGIN_H

// A plugin loaded as the host's Qt 5.6 loads it, every symbol bound at
// once. Closing deletes the instance and unloads the library; the
// destructor closes what is still open.

#include "IpluginInterfaceAPI.h"
#include "Verdict.h"

#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

namespace pluginhost {

// Told, in words, what is about to be done with the plugin: "while Qt made
// its instance".
using PhaseReport = std::function<void(const QString&)>;

class OpenedPlugin {
public:
    explicit OpenedPlugin(const QString& file);
    ~OpenedPlugin();
    OpenedPlugin(const OpenedPlugin&) = delete;
    OpenedPlugin& operator=(const OpenedPlugin&) = delete;

    // Loads the library, takes its instance and casts it to the interface.
    Failure open(const PhaseReport& phase);
    Kelvo::IpluginInterfaceAPI* api() const { return pluginInterface; }

    void deleteInstance();
    bool unload();
    // After unload(): the platform no longer has the library mapped.
    bool leftTheProcess() const;
    QString errorString() const { return loader.errorString(); }

    // A string the plugin answered may share data that lives in its
    // libraries (a QStringLiteral of TarnCfg's), which leaves the process at
    // unload: what is kept past that is copied first.
    static QString keep(const QString& answer) { return QString(answer.unicode(), answer.size()); }

private:
    QString path;
    QPluginLoader loader;
    QPointer<QObject> instance;
    Kelvo::IpluginInterfaceAPI* pluginInterface = nullptr;
};

// The host folder's DLLs the plugin needs, loaded by their full paths and
// kept loaded: the plugin then binds to these, as in the host's process,
// and not to namesakes beside plugin-host.
Failure loadHostDlls(const QStringList& paths, const PhaseReport& phase);

} // namespace pluginhost

#endif // OPENEDPLUGIN_H
