/*
 * Fills a report in stages, metadata, then loading, then identity, and returns at the first
 * failure with what was gathered so far.
 */
#include "Reports.h"

InspectReport inspectPlugin(const QString& file)
{
    InspectReport report;
    report.file = file;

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

    // The instance goes before its library is unloaded; api must not be used after this.
    plugin.deleteInstance();
    plugin.unload();
    return report;
}
