#include "Commands.h"

#include <QtCore/QFileInfo>

InspectReport inspectPlugin(const InspectTarget& target, const HostProfile& profile)
{
    const QString& file = target.file;
    InspectReport report;
    report.file = file;
    if (QFileInfo(file).isDir()) {
        report.failure = {Problem::NoPlugins,
                          QStringLiteral("is a folder with no plugin file in it"), QString()};
        return report;
    }
    report.hostChecked = QFileInfo(file).isFile();
    if (report.hostChecked)
        report.host = checkForHost(file, profile);

    OpenedPlugin plugin(file);
    report.failure = plugin.readMetaData();
    report.hasMetaData = plugin.hasMetaData();
    report.metaData = plugin.metaData();
    report.skipped = target.foundInFolder && (report.failure.problem == Problem::NotQtPlugin ||
                                              report.failure.problem == Problem::NotSharedLibrary);
    if (report.failure.failed())
        return report;

    report.failure = plugin.open();
    if (report.failure.failed())
        return report;

    Kelvo::IpluginInterfaceAPI* api = plugin.api();
    report.identity = {api->GetPluginID(), api->GetShowName(), api->GetShowDescription(),
                       api->GetShowIcon().size()};
    report.hasIdentity = true;

    plugin.deleteInstance();
    plugin.unload();
    return report;
}
