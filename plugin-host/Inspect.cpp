#include "Commands.h"

#include <QtCore/QFileInfo>

InspectReport inspectPlugin(const QString& file, const HostProfile& profile)
{
    InspectReport report;
    report.file = file;
    report.hostChecked = QFileInfo(file).isFile();
    if (report.hostChecked)
        report.host = checkForHost(file, profile);

    OpenedPlugin plugin(file);
    report.failure = plugin.readMetaData();
    report.hasMetaData = plugin.hasMetaData();
    report.metaData = plugin.metaData();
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
