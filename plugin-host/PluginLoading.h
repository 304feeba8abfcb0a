#ifndef PLUGINLOADING_H
#define PLUGINLOADING_H

// Finding out, step by step and in plain words, whether a file is a plugin a
// Kelvo host can load, and opening it the way the host does.

#include "BinaryFile.h"
#include "Dependencies.h"
#include "IpluginInterfaceAPI.h"
#include "Verdict.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtCore/QString>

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

// What is known of a plugin file before any of its code runs: the file
// itself, its structure, Qt's metadata and the libraries it needs.
struct PluginFile {
    Failure failure;
    bool read = false;             // the file's bytes were read into `binary`
    bool judgedForTheHost = false; // a Windows DLL judged off Windows, for the Kelvo host
    BinaryFile binary;
    bool hasMetaData = false; // read, even where the plugin was then refused
    PluginMetaData metaData;
    DependencyCheck dependencies;
};

struct DllSearchOrder;

struct ExamineOptions {
    // The file alone: a Windows DLL off Windows is judged for the Kelvo
    // host (its Qt, its DLL search) instead of refused for this platform.
    bool noLoad = false;
    int hostQtVersion = 0x050600;
    // Where a Windows DLL's own DLLs are looked for: a host's folder.
    const DllSearchOrder* hostOrder = nullptr;
};

PluginFile examinePluginFile(const QString& path, const ExamineOptions& options = {});

// A plugin loaded as the host's Qt 5.6 loads it, every symbol bound at
// once. Closing deletes the instance and unloads the library; the
// destructor closes what is still open.
class OpenedPlugin {
public:
    explicit OpenedPlugin(const QString& file);
    ~OpenedPlugin();
    OpenedPlugin(const OpenedPlugin&) = delete;
    OpenedPlugin& operator=(const OpenedPlugin&) = delete;

    // Loads the library, takes its instance and casts it to the interface.
    Failure open();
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

#endif // PLUGINLOADING_H
