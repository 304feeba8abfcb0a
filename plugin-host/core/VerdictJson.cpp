/*
 * Turns failures, plugin metadata, dependencies and host checks into JSON objects, and reads a
 * failure back. Problems, versions and builds are spelled by Verdict's helpers. Details that may
 * be empty are mostly left out rather than written empty, so a missing key is a normal answer that
 * a reader has to allow for.
 */
#include "VerdictJson.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>

namespace pluginhost {

namespace {

// Every path a document gives is in the system's own separators, as its
// text gives them and as a user types them (Windows: C:\Kelvo\TarnCfg.dll).
QJsonArray nativePaths(const QStringList& paths)
{
    QJsonArray native;
    for (const QString& path : paths)
        native.append(QDir::toNativeSeparators(path));
    return native;
}

} // namespace

QJsonObject failureJson(const Failure& failure)
{
    QJsonObject json{{QStringLiteral("id"), problemName(failure.problem)},
                     {QStringLiteral("reason"), failure.reason}};
    // Offset 0 is a real place, the file's first byte; only a negative one means none. It goes in
    // as a double, JSON's number type here, which is exact for whole numbers up to 2^53.
    if (failure.offset >= 0)
        json.insert(QStringLiteral("offset"), double(failure.offset));
    if (!failure.qtError.isEmpty())
        json.insert(QStringLiteral("qtError"), failure.qtError);
    if (!failure.pluginOutput.isEmpty())
        json.insert(QStringLiteral("pluginOutput"), failure.pluginOutput);
    return json;
}

// The reverse of failureJson(), so a key renamed there must be renamed here. Keys it left out come
// back as empty strings, as they were, and an id that problemFromName() does not know becomes
// LoadFailed.
Failure failureFromJson(const QJsonObject& json)
{
    Failure failure(problemFromName(json.value(QLatin1String("id")).toString()),
                    json.value(QLatin1String("reason")).toString(),
                    json.value(QLatin1String("qtError")).toString(),
                    json.value(QLatin1String("pluginOutput")).toString());
    failure.offset = qint64(json.value(QLatin1String("offset")).toDouble(-1));
    return failure;
}

// The version is written with its patch part even when that is 0: 0x050600 gives "5.6.0".
QJsonObject metaDataJson(const PluginMetaData& meta)
{
    return {{QStringLiteral("iid"), meta.iid},
            {QStringLiteral("className"), meta.className},
            {QStringLiteral("qtVersion"), qtVersionText(meta.qtVersion)},
            {QStringLiteral("build"), buildName(meta.debug)},
            {QStringLiteral("userMetaData"), meta.user}};
}

// "found" follows from the path alone, and the details after it are each tested on their own, so
// one dependency can be found and still list missing names or versions.
QJsonObject dependencyJson(const Dependency& dependency)
{
    QJsonObject json{{QStringLiteral("name"), dependency.name},
                     {QStringLiteral("chain"), QJsonArray::fromStringList(dependency.chain)},
                     {QStringLiteral("found"), !dependency.path.isEmpty()},
                     {QStringLiteral("system"), dependency.system}};
    // One of three keys is written: the folders searched, takenByName, or the path. A dependency
    // taken by name is therefore "found" without a "path", even though it holds one, and readers
    // must not expect a path wherever "found" is true.
    if (dependency.path.isEmpty())
        json.insert(QStringLiteral("searched"), nativePaths(dependency.searched));
    else if (dependency.takenByName)
        json.insert(QStringLiteral("takenByName"), true);
    else
        json.insert(QStringLiteral("path"), QDir::toNativeSeparators(dependency.path));
    // Tested apart from the path: findSharedObject(), for one, sets foundBy for a name with a
    // slash even when no usable file is there.
    if (!dependency.foundBy.isEmpty())
        json.insert(QStringLiteral("foundBy"), dependency.foundBy);
    if (!dependency.elsewhere.isEmpty())
        json.insert(QStringLiteral("elsewhere"), QDir::toNativeSeparators(dependency.elsewhere));
    if (!dependency.missingBecause.isEmpty())
        json.insert(QStringLiteral("missingBecause"), dependency.missingBecause);
    if (!dependency.notADll.isEmpty())
        json.insert(QStringLiteral("notADll"), dependency.notADll);
    if (!dependency.missingNames.isEmpty())
        json.insert(QStringLiteral("missingNames"),
                    QJsonArray::fromStringList(dependency.missingNames));
    if (!dependency.missingVersions.isEmpty())
        json.insert(QStringLiteral("missingVersions"),
                    QJsonArray::fromStringList(dependency.missingVersions));
    if (!dependency.uncheckedNames.isEmpty())
        json.insert(QStringLiteral("uncheckedNames"),
                    QJsonArray::fromStringList(dependency.uncheckedNames));
    return json;
}

QJsonObject hostCheckJson(const HostCheck& check)
{
    QJsonArray rules;
    for (const HostRule& rule : check.rules) {
        QJsonObject entry{{QStringLiteral("id"), rule.id},
                          {QStringLiteral("passed"), rule.passed},
                          {QStringLiteral("reason"), rule.reason}};
        // Written only when it applies, so an absent "warning" means false; likewise an absent
        // "foldedInto" means that the rule stands on its own.
        if (rule.warning)
            entry.insert(QStringLiteral("warning"), true);
        if (!rule.foldedInto.isEmpty())
            entry.insert(QStringLiteral("foldedInto"), rule.foldedInto);
        rules.append(entry);
    }
    const HostProfile& profile = check.profile;
    QJsonObject json{{QStringLiteral("profile"), profile.text()},
                     {QStringLiteral("qtVersion"), qtVersionText(profile.qtVersion)},
                     {QStringLiteral("qtVersionFrom"), profile.qtVersionFrom},
                     {QStringLiteral("kit"), kitName(profile.kit)},
                     {QStringLiteral("kitFrom"), profile.kitFrom},
                     {QStringLiteral("build"), buildName(profile.debug)},
                     {QStringLiteral("buildFrom"), profile.debugFrom},
                     {QStringLiteral("ready"), check.ready()},
                     {QStringLiteral("rules"), rules}};
    // Both folders hang on this one test: a profile without a folder gives neither key, whatever
    // its pluginsFolder holds.
    if (!profile.folder.isEmpty()) {
        json.insert(QStringLiteral("folder"), QDir::toNativeSeparators(profile.folder));
        json.insert(QStringLiteral("pluginsFolder"),
                    QDir::toNativeSeparators(profile.pluginsFolder));
    }
    return json;
}

} // namespace pluginhost
