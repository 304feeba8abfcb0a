/*
 * Examines the plugin file in this process first and starts a child only if nothing has failed by
 * then. The child's steps are collected in the report and passed on to the caller as they come. A
 * failure found earlier leaves the steps empty and completed false.
 */
#include "Run.h"

#include "Examine.h"
#include "HostLoad.h"

namespace pluginhost {

RunReport runPlugin(const QString& file, const HostSetup& host, const LoadSettings& settings,
                    const std::function<void(const Step&)>& onStep)
{
    RunReport report;
    report.file = file;
    ExamineOptions examine;
    examine.hostOrder = host.folderOrder();
    const PluginFile plugin = examinePluginFile(file, examine);
    report.failure = plugin.failure;
    // Run drives the plugin: a child that cannot stand in for the host's
    // process has no answer of the host's to give.
    const HostLoad hostLoad = planLoad(host, plugin.dependencies);
    // A failure from the examination is kept in preference to this one.
    if (!report.failure.failed() && !hostLoad.standsIn) {
        report.failure = {Problem::NotTheHostsBuild,
                          QStringLiteral("was not run: ") + hostLoad.whyNot, QString()};
        return report;
    }
    LoadSettings load = settings;
    load.hostDlls = hostLoad.preload;
    // Already a failure, so no child is driven: this only adds Qt's own error, obtained with the
    // host's DLLs in the settings.
    if (report.failure.problem == Problem::IncompatibleQt)
        report.failure.qtError = qtRefusal(file, load);
    if (report.failure.failed())
        return report;

    const ChildOutcome child = runInChild(file, load, [&](const Step& step) {
        report.steps.append(step);
        onStep(step);
    });
    report.failure = child.failure;
    report.completed = child.completed && !report.failure.failed();
    return report;
}

} // namespace pluginhost
