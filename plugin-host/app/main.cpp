// plugin-host: a small Kelvo host that inspects and runs a plugin and finds
// out why one does not load.

#include "Display.h"
#include "FileAccess.h"
#include "Inspect.h"
#include "Options.h"
#include "Output.h"
#include "PrintableText.h"
#include "ProgramArguments.h"
#include "ReportJson.h"
#include "Run.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>

#include <cstdio>

namespace pluginhost {

namespace {

enum ExitStatus { Success = 0, PluginProblem = 1, UsageError = 2 };

// One line naming what was wrong, on stderr as every problem; with --json
// a document as well, so that a script reads every outcome the same way.
int usageError(const QString& message, bool json)
{
    std::fprintf(stderr, "plugin-host: %s\n", qUtf8Printable(escapedForText(usageLine(message))));
    std::fflush(stderr);
    if (json)
        printJson(usageErrorJson(message));
    return UsageError;
}

// The files to inspect: each one named, and in each folder named every file
// the host's loader would try (QLibrary::isLibrary, as Qt's plugin scan),
// and a Windows plugins folder's DLLs, judged from their bytes off Windows.
QList<InspectTarget> inspectTargets(const QStringList& paths)
{
    QList<InspectTarget> targets;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            targets.append({path, false});
            continue;
        }
        const QDir folder(path);
        // The names Qt cannot list too: the host passes over them in silence,
        // so each is named here, and counted.
        QStringList files = folder.entryList(QDir::Files, QDir::Name) + filesQtCannotName(path);
        files.removeDuplicates(); // a Qt that lists them already
        bool any = false;
        for (const QString& file : files) {
            if (QLibrary::isLibrary(file) ||
                file.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
                targets.append({folder.filePath(file), true});
                any = true;
            }
        }
        if (!any)
            targets.append({path, false}); // reported as a folder without plugins
    }
    return targets;
}

int inspect(const Options& options)
{
    const bool json = options.json;
    const bool forHost = options.forHost;
    // The document's form follows the command line, never what a folder
    // happens to hold.
    const bool oneFile = options.files.size() == 1 && !QFileInfo(options.files.first()).isDir();
    QList<InspectReport> reports;
    int status = Success;
    inspectAll(inspectTargets(options.files), options.host, options.settings, options.inspect,
               options.jobs, [&](const InspectReport& report) {
                   if (report.failure.failed() && !report.skipped)
                       printFailure(report.file, report.failure);
                   if (!json)
                       printInspectText(report, reports.isEmpty());
                   // The load check decides, unless the caller asks for the host's rules.
                   const bool fails = !report.skipped && (report.failure.failed() ||
                                                          (forHost && !report.host.ready()));
                   if (fails)
                       status = PluginProblem;
                   reports.append(report);
               });
    // Where every file was skipped, no plugin was found at all: as for a
    // folder without plugin files.
    if (!reports.isEmpty() && countVerdicts(reports).skipped == reports.size()) {
        std::fprintf(stderr, "plugin-host: no Qt plugin among the files checked: the host skips "
                             "every one of them\n");
        status = PluginProblem;
    }
    if (json)
        printJson(inspectJson(reports, oneFile));
    else if (!oneFile)
        printInspectSummaryText(reports);
    return status;
}

int run(const Options& options)
{
    const bool json = options.json;
    const QString& file = options.files.first();
    const RunReport report =
        runPlugin(file, options.host, options.settings, [json](const Step& step) {
            if (!json)
                printStepText(step);
        });
    if (report.failure.failed())
        printFailure(file, report.failure);
    if (json)
        printJson(runJson(report));
    else
        printRunSummaryText(report);
    return report.completed ? Success : PluginProblem;
}

} // namespace

} // namespace pluginhost

using namespace pluginhost;

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("plugin-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARN_VERSION));
    const ParsedOptions parsed = parseOptions(programArguments(argc, argv));
    switch (parsed.what) {
    case ParsedOptions::UsageError:
        return usageError(parsed.usageError, parsed.options.json);
    case ParsedOptions::Help:
        std::fputs(qUtf8Printable(helpText()), stdout);
        return Success;
    case ParsedOptions::Version:
        std::printf("plugin-host %s\n", TARN_VERSION);
        return Success;
    case ParsedOptions::Command:
        break;
    }
    for (const QString& note : parsed.notes)
        std::fprintf(stderr, "plugin-host: %s\n", qUtf8Printable(escapedForText(note)));

    // The child that loads the plugin needs widgets and pixmaps, so a
    // platform, which it takes from here; this process only reads files.
    chooseQtPlatform();
    QCoreApplication app(argc, argv);
    const Options& options = parsed.options;
    return options.command == QLatin1String("inspect") ? inspect(options) : run(options);
}
