#ifndef EXAMINE_H
#define EXAMINE_H

// Finding out, step by step and in plain words, whether a file is a plugin a
// Kelvo host can load, from its bytes alone: none of its code runs.

#include "BinaryFile.h"
#include "Dependencies.h"
#include "Verdict.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace pluginhost {

struct PluginMetaData {
    QString iid;
    QString className;
    int qtVersion = 0;
    bool debug = false;
    QJsonObject user;
};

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

} // namespace pluginhost

#endif // EXAMINE_H
