/*
 * Judges one plugin file in stages. inspectPlugin reads the file's bytes first, for the load check
 * and the host's rules, and no identity is sought when loading is forbidden or the check failed.
 * Otherwise inspectInChild supplies both the final failure and the identity. takeIdentity is the
 * side that loads: it opens the plugin, takes its answers and then takes it down again.
 */
#include "Inspect.h"

#include <QtCore/QFileInfo>

InspectReport inspectPlugin(const InspectTarget& target, const HostProfile& profile,
                            const LoadSettings& settings, const InspectOptions& options)
{
    const QString& file = target.file;
    InspectReport report;
    report.file = file;
    if (QFileInfo(file).isDir()) {
        report.failure = {Problem::NoPlugins,
                          QStringLiteral("is a folder with no plugin file in it"), QString()};
        return report;
    }
    // One reading of the file, for the load check and the host's rules.
    ExamineOptions examine;
    examine.noLoad = options.noLoad;
    examine.hostQtVersion = profile.qtVersion;
    examine.hostOrder = options.hostOrder;
    const PluginFile plugin = examinePluginFile(file, examine);
    report.judgedForTheHost = plugin.judgedForTheHost;
    report.hostChecked = QFileInfo(file).isFile();
    if (report.hostChecked)
        report.host =
            plugin.read ? checkForHost(plugin.binary, profile) : checkForHost(file, profile);
    report.failure = plugin.failure;
    report.hasMetaData = plugin.hasMetaData;
    report.metaData = plugin.metaData;
    report.dependencies = plugin.dependencies;
    report.skipped = target.foundInFolder && (report.failure.problem == Problem::NotQtPlugin ||
                                              report.failure.problem == Problem::NotSharedLibrary);
    // Nothing of the file runs: its bytes are the verdict.
    if (options.noLoad)
        return report;
    report.loaded = true;
    if (report.failure.problem == Problem::IncompatibleQt) {
        // The verdict is already known here; qtRefusal only fills in the Qt error text, and the
        // child is not asked for an identity.
        report.failure.qtError = qtRefusal(file, settings);
        return report;
    }
    if (report.failure.failed())
        return report;

    const ChildOutcome child = inspectInChild(file, settings);
    report.failure = child.failure;
    report.hasIdentity = child.hasIdentity;
    report.identity = child.identity;
    return report;
}

Failure takeIdentity(const QString& file, Identity* identity)
{
    OpenedPlugin plugin(file);
    Failure failure = plugin.open();
    if (failure.failed())
        return failure;
    Kelvo::IpluginInterfaceAPI* api = plugin.api();
    *identity = {OpenedPlugin::keep(api->GetPluginID()), OpenedPlugin::keep(api->GetShowName()),
                 OpenedPlugin::keep(api->GetShowDescription()), api->GetShowIcon().size()};
    // The instance goes before the library, since its destructor is code inside that library; api
    // must not be used from here on.
    plugin.deleteInstance();
    plugin.unload();
    return Failure();
}
