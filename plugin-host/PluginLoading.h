#ifndef PLUGINLOADING_H
#define PLUGINLOADING_H

// Finding out, step by step and in plain words, whether a file is a plugin a
// Kelvo host can load, and opening it the way the host does.

#include "IpluginInterfaceAPI.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtCore/QString>

enum class Problem {
    None,
    Missing,
    Directory,
    Unreadable,
    NotSharedLibrary,
    Damaged,
    WrongArchitecture,
    NotQtPlugin,
    IncompatibleQt,
    MissingDependency,
    LoadFailed,
    NoInstance,
    WrongInterface,
    NoPlugins,
};

// Stable names for scripts (the JSON output).
QString problemName(Problem problem);

struct Failure {
    Problem problem = Problem::None;
    QString reason;  // plain words, without the file name
    QString qtError; // Qt's own text, where Qt gave one

    bool failed() const { return problem != Problem::None; }
};

struct PluginMetaData {
    QString iid;
    QString className;
    int qtVersion = 0;
    bool debug = false;
    QJsonObject user;
};

QString qtVersionText(int version);

// The identifier a Kelvo host casts by.
QString expectedInterface();

// A plugin opened as the host opens it. Closing deletes the instance and
// unloads the library; the destructor closes what is still open.
class OpenedPlugin {
public:
    explicit OpenedPlugin(QString file);
    ~OpenedPlugin();
    OpenedPlugin(const OpenedPlugin&) = delete;
    OpenedPlugin& operator=(const OpenedPlugin&) = delete;

    // Reads the metadata without running any of the plugin's code.
    Failure readMetaData();
    bool hasMetaData() const { return metaDataRead; }
    const PluginMetaData& metaData() const { return meta; }

    // Loads the library, takes its instance and casts it to the interface.
    Failure open();
    Kelvo::IpluginInterfaceAPI* api() const { return interface; }

    void deleteInstance();
    bool unload();
    QString errorString() const { return loader.errorString(); }

private:
    QString path;
    QPluginLoader loader;
    PluginMetaData meta;
    bool metaDataRead = false;
    QPointer<QObject> instance;
    Kelvo::IpluginInterfaceAPI* interface = nullptr;
};

#endif // PLUGINLOADING_H
