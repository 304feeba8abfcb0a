#include "Run.h"

#include "Examine.h"

RunReport runPlugin(const QString& file, const HostSetup& host, const LoadSettings& settings,
                    const std::function<void(const Step&)>& onStep)
{
    RunReport report;
    report.file = file;
    ExamineOptions examine;
    examine.hostOrder = host.folderOrder();
    const PluginFile plugin = examinePluginFile(file, examine);
    report.failure = plugin.failure;
    if (report.failure.problem == Problem::IncompatibleQt)
        report.failure.qtError = qtRefusal(file, settings);
    if (report.failure.failed())
        return report;

    const ChildOutcome child = runInChild(file, settings, [&](const Step& step) {
        report.steps.append(step);
        onStep(step);
    });
    report.failure = child.failure;
    report.completed = child.completed && !report.failure.failed();
    return report;
}
