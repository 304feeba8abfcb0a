#ifndef EXAMINE_H
#define EXAMINE_H

// Finding out, step by step and in plain words, whether a file is a plugin a
// Kelvo host can load, from its bytes alone: none of its code runs.

#include "BinaryFile.h"
#include "Dependencies.h"
#include "HostRules.h"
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
    bool judgedForTheHost = false; // a Windows DLL this system cannot load, judged for the host
    BinaryFile binary;
    bool hasMetaData = false; // read, even where the plugin was then refused
    PluginMetaData metaData;
    DependencyCheck dependencies;
};

struct DllSearchOrder;

struct ExamineOptions {
    // A Windows DLL this system cannot load is judged for the Kelvo host
    // (its Qt, its build, its DLL search) instead of refused for this
    // platform: what inspect does; run, which must load it, does not.
    bool judgeForTheHost = false;
    int hostQtVersion = 0x050600;
    bool hostDebug = false;
    // Where a Windows DLL's own DLLs are looked for: a host's folder.
    const DllSearchOrder* hostOrder = nullptr;
};

PluginFile examinePluginFile(const QString& path, const ExamineOptions& options = {});

// The verdict, its first cause first: where the plugin, or a library it
// needs, is built with a kit or a build the host's cannot match, that is
// the cause, and what fails from it (the other kit's runtime not found, its
// names not exported) is said as its consequence, never as files to copy in.
Failure causeFirst(const QString& path, const PluginFile& plugin, const HostCheck& host,
                   const ExamineOptions& options = {});

} // namespace pluginhost

#endif // EXAMINE_H
