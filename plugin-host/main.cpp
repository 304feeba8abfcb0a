// plugin-host: a small Kelvo host that inspects and runs a plugin and finds
// out why one does not load.

#include "ChildMain.h"
#include "ChildProcess.h"
#include "Display.h"
#include "Inspect.h"
#include "Output.h"
#include "PrintableText.h"
#include "Run.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// The statuses a script sees: inspect and run end in 0 or 1, a command line that cannot be used in
// 2, and help and version in 0. The child mode returns childMain's own status instead.
enum ExitStatus { Success = 0, PluginProblem = 1, UsageError = 2 };

// The options, written once for the parser and for the help text.
struct OptionText {
    // Without dashes: helpText() adds them for display, and the parser takes bare names.
    QStringList names;
    // Empty for a plain switch; otherwise the option takes a value, shown in the help as <name>.
    QString valueName;
    QString description;
};

// The order is part of the contract: main() picks its options by position, at(0) for help up to
// at(10) for jobs. An entry inserted in the middle shifts those after it, so a new one goes at the
// end or main()'s indexes change with it.
const QList<OptionText>& optionTexts()
{
    static const QList<OptionText> options = {
        {{QStringLiteral("h"), QStringLiteral("help")},
         QString(),
         QStringLiteral("Show this help.")},
        {{QStringLiteral("v"), QStringLiteral("version")},
         QString(),
         QStringLiteral("Show plugin-host's version.")},
        {{QStringLiteral("json")},
         QString(),
         QStringLiteral("Print one JSON document instead of lines.")},
        {{QStringLiteral("for-host")},
         QString(),
         QStringLiteral("inspect: exit 1 also when a rule of the Kelvo host fails.")},
        {{QStringLiteral("host-qt")},
         QStringLiteral("version"),
         QStringLiteral("inspect: the Kelvo host's Qt version (default 5.6).")},
        {{QStringLiteral("load-timeout")},
         QStringLiteral("seconds"),
         QStringLiteral("How long loading may take before it counts as hung (30).")},
        {{QStringLiteral("child-memory")},
         QStringLiteral("MB"),
         QStringLiteral("Address space the loading child may use (4096; Unix).")},
        {{QStringLiteral("child-cpu")},
         QStringLiteral("seconds"),
         QStringLiteral("CPU time the loading child may use (60; Unix).")},
        {{QStringLiteral("host-dir")},
         QStringLiteral("folder"),
         QStringLiteral("The Kelvo host's installed folder: its Qt, kit and DLL search.")},
        {{QStringLiteral("no-load")},
         QString(),
         QStringLiteral("inspect: judge the file's bytes alone; none of its code runs.")},
        {{QStringLiteral("jobs")},
         QStringLiteral("N"),
         QStringLiteral("inspect: files judged side by side (default: the cores).")},
    };
    return options;
}

// Built without an application object, so that --help and a usage error
// need neither a display nor Qt's platform plugin.
QString helpText()
{
    QString text =
        QStringLiteral("Usage: plugin-host [options] inspect PLUGIN|FOLDER...\n"
                       "       plugin-host [options] run PLUGIN\n"
                       "Loads a Kelvo host plugin the way the host does.\n\n"
                       "Commands:\n"
                       "  inspect  read the metadata, load, cast and show the identity, and check\n"
                       "           the Kelvo host's own rules; a folder is scanned for plugins as\n"
                       "           the host scans its plugins folder\n"
                       "  run      drive every operation from set-up to release\n\n"
                       "Options:\n");
    for (const OptionText& option : optionTexts()) {
        QStringList names;
        for (const QString& name : option.names)
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString left = names.join(QStringLiteral(", "));
        if (!option.valueName.isEmpty())
            left += QStringLiteral(" <%1>").arg(option.valueName);
        // The negative width pads on the right, so descriptions line up at column 25 (2 + 22 + 1).
        // Longer text is not cut: "--load-timeout <seconds>" has 24 characters and pushes its
        // description two columns further.
        text += QStringLiteral("  %1 %2\n").arg(left, -22).arg(option.description);
    }
    return text;
}

int usageError(const QString& message)
{
    // The message can quote what the user typed, such as an unknown command, so it is escaped
    // before it reaches the terminal. The help text is our own and keeps its line breaks.
    std::fprintf(stderr, "plugin-host: %s\n\n%s", qUtf8Printable(escapedForText(message)),
                 qUtf8Printable(helpText()));
    return UsageError;
}

// Stands in for QCoreApplication::arguments(), since parsing happens before an application object
// exists. The program's name stays in front because QCommandLineParser::parse() skips the first
// entry.
QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The files to inspect: each one named, and in each folder named every file
// the host's loader would try (QLibrary::isLibrary, as Qt's plugin scan);
// judged from their bytes alone, a Windows plugins folder's DLLs too.
QList<InspectTarget> inspectTargets(const QStringList& paths, bool windowsDllsToo)
{
    QList<InspectTarget> targets;
    for (const QString& path : paths) {
        // A path that does not exist is no folder either, so it goes on as a named file and the
        // inspection has to report it.
        if (!QFileInfo(path).isDir()) {
            targets.append({path, false});
            continue;
        }
        const QDir folder(path);
        // Files directly in the folder, not in its subfolders, sorted by name so that reports keep
        // a stable order.
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        bool any = false;
        for (const QString& file : files) {
            // isLibrary goes by the name's suffix for the platform this runs on. On Linux "a.so"
            // passes and "a.dll" does not, unless windowsDllsToo is set, as inspect() does with
            // --no-load.
            if (QLibrary::isLibrary(file) ||
                (windowsDllsToo && file.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))) {
                targets.append({folder.filePath(file), true});
                any = true;
            }
        }
        if (!any)
            targets.append({path, false}); // reported as a folder without plugins
    }
    return targets;
}

// Collects the reports while inspectAll hands them over, printing text as they come and JSON at
// the end. One failing file is enough for exit status 1, and a later good one does not reset it.
int inspect(const QStringList& paths, bool json, const HostProfile& profile, bool forHost,
            const LoadSettings& settings, const InspectOptions& options, int jobs)
{
    QList<InspectReport> reports;
    int status = Success;
    inspectAll(inspectTargets(paths, options.noLoad), profile, settings, options, jobs,
               [&](const InspectReport& report) {
                   // Failures are printed in JSON mode too. A skipped file is neither printed as a
                   // failure here nor counted as one below.
                   if (report.failure.failed() && !report.skipped)
                       printFailure(report.file, report.failure);
                   // reports is still empty for the first report, because the append comes last;
                   // the flag therefore marks the first one printed. Appending earlier would break
                   // that.
                   if (!json)
                       printInspectText(report, reports.isEmpty());
                   // The load check decides, unless the caller asks for the host's rules.
                   const bool fails = !report.skipped && (report.failure.failed() ||
                                                          (forHost && !report.host.ready()));
                   if (fails)
                       status = PluginProblem;
                   reports.append(report);
               });
    // JSON has to wait for the full list to form one document. In text mode a summary follows from
    // two reports on, as a single report has already said everything.
    if (json)
        printJson(inspectJson(reports));
    else if (reports.size() > 1)
        printInspectSummaryText(reports);
    return status;
}

// Steps are printed as the plugin takes them, so text output shows how far a run came even if it
// then fails. With JSON they are held back and appear in the final document.
int run(const QString& file, bool json, const LoadSettings& settings)
{
    const RunReport report = runPlugin(file, settings, [json](const Step& step) {
        if (!json)
            printStepText(step);
    });
    if (report.failure.failed())
        printFailure(file, report.failure);
    if (json)
        printJson(runJson(report));
    else
        printRunSummaryText(report);
    // Completion decides the status, not the failure printed above.
    return report.completed ? Success : PluginProblem;
}

} // namespace

int main(int argc, char** argv)
{
    // The hidden mode in which a child process loads the plugin.
    if (argc >= 4 && argc <= 7 && argc != 6 && qstrcmp(argv[1], childOption) == 0) {
        // Run by hand, it chooses its platform as the parent does.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !displayReachable())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Keeps the defaults from ChildLimits unless both limits were passed.
        ChildLimits limits;
        if (argc == 7) {
            // atoi gives 0 for text that is no number; qMax lifts that, and negative values, to 1.
            limits.memoryMegabytes = qMax(1, std::atoi(argv[5]));
            limits.cpuSeconds = qMax(1, std::atoi(argv[6]));
        }
        QApplication app(argc, argv);
        return childMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         argc >= 5 ? QString::fromLocal8Bit(argv[4]) : QString(), limits);
    }

    QCoreApplication::setApplicationName(QStringLiteral("plugin-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARN_VERSION));

    QCommandLineParser parser;
    QList<QCommandLineOption> options;
    // Fills options in the order of optionTexts(), which the fixed positions below depend on. An
    // empty valueName makes an option that takes no value.
    for (const OptionText& text : optionTexts()) {
        QCommandLineOption option(text.names, text.description, text.valueName);
        options.append(option);
        parser.addOption(option);
    }
    // These are references into the list, so nothing may be appended to options from here on:
    // growing it could leave them dangling.
    const QCommandLineOption& helpOption = options.at(0);
    const QCommandLineOption& versionOption = options.at(1);
    const QCommandLineOption& jsonOption = options.at(2);
    const QCommandLineOption& forHostOption = options.at(3);
    const QCommandLineOption& hostQtOption = options.at(4);
    const QCommandLineOption& timeoutOption = options.at(5);
    const QCommandLineOption& memoryOption = options.at(6);
    const QCommandLineOption& cpuOption = options.at(7);
    const QCommandLineOption& hostDirOption = options.at(8);
    const QCommandLineOption& noLoadOption = options.at(9);
    const QCommandLineOption& jobsOption = options.at(10);

    // parse() reports an error and returns, where process() would end the program itself. Errors
    // come first: --help beside an unknown option is still a usage error.
    if (!parser.parse(argumentsOf(argc, argv)))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(qUtf8Printable(helpText()), stdout);
        return Success;
    }
    if (parser.isSet(versionOption)) {
        std::printf("plugin-host %s\n", TARN_VERSION);
        return Success;
    }
    // Help and version have returned by now, so they work without a command. What is left is the
    // command, then its files.
    QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return usageError(QStringLiteral("expected a command and a plugin file"));
    const QString command = arguments.takeFirst();
    if (command != QLatin1String("inspect") && command != QLatin1String("run"))
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    // inspect takes one path or more, run exactly one; run's call at the end relies on this when
    // it takes the first argument.
    if (arguments.isEmpty() || (command == QLatin1String("run") && arguments.size() != 1))
        return usageError(command == QLatin1String("run")
                              ? QStringLiteral("expected a command and one plugin file")
                              : QStringLiteral("expected a command and a plugin file"));
    // Catches an argument given as "", for instance from an unset shell variable in quotes. A null
    // QString compares equal to an empty one.
    if (arguments.contains(QString()))
        return usageError(QStringLiteral("a plugin file's name is empty"));
    LoadSettings settings;
    HostProfile profile;
    if (parser.isSet(hostQtOption)) {
        if (!parseQtVersion(parser.value(hostQtOption), &profile.qtVersion))
            return usageError(QStringLiteral("--host-qt takes a version such as 5.6 or 5.6.3"));
        // Two dots mean the patch version was given: "5.6.3" is exact, "5.6" is not.
        profile.qtVersionExact = parser.value(hostQtOption).count(QLatin1Char('.')) == 2;
        profile.qtVersionFrom = QStringLiteral("--host-qt");
    }
    int jobs = QThread::idealThreadCount();
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        // toInt yields 0 and clears ok when the text is no number, and the check returns before
        // that 0 can be used. The numeric options below work the same way.
        jobs = parser.value(jobsOption).toInt(&ok);
        if (!ok || jobs < 1)
            return usageError(QStringLiteral("--jobs takes a number of files, 1 or more"));
    }
    InspectOptions inspectOptions;
    inspectOptions.noLoad = parser.isSet(noLoadOption);
    if (inspectOptions.noLoad && command == QLatin1String("run"))
        return usageError(QStringLiteral("run drives the plugin's code; --no-load is for inspect"));
    // Declared out here because inspectOptions keeps a pointer to it, which has to stay valid
    // until inspect() has returned.
    DllSearchOrder hostOrder;
    if (parser.isSet(hostDirOption)) {
        const QString folder = parser.value(hostDirOption);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return usageError(QStringLiteral("--host-dir takes the host's installed folder"));
        // Comes after --host-qt is read, so readHostFolder starts from a profile that already
        // carries the version the user named.
        profile = readHostFolder(folder, profile);
        hostOrder = hostSearchOrder(folder);
        inspectOptions.hostOrder = &hostOrder;
        // Made absolute, so that it still names the same folder from another working directory.
        settings.hostFolder = QFileInfo(folder).absoluteFilePath();
    }
    if (parser.isSet(timeoutOption)) {
        bool ok = false;
        settings.timeoutSeconds = parser.value(timeoutOption).toInt(&ok);
        if (!ok || settings.timeoutSeconds < 1)
            return usageError(QStringLiteral("--load-timeout takes a number of seconds"));
    }
    if (parser.isSet(memoryOption)) {
        bool ok = false;
        settings.limits.memoryMegabytes = parser.value(memoryOption).toInt(&ok);
        if (!ok || settings.limits.memoryMegabytes < 16)
            return usageError(QStringLiteral("--child-memory takes a number of megabytes, 16 "
                                             "or more"));
    }
    if (parser.isSet(cpuOption)) {
        bool ok = false;
        settings.limits.cpuSeconds = parser.value(cpuOption).toInt(&ok);
        if (!ok || settings.limits.cpuSeconds < 1)
            return usageError(QStringLiteral("--child-cpu takes a number of seconds"));
    }

    // The child that loads the plugin needs widgets and pixmaps, so an
    // application object and a platform; this process only reads files.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !displayReachable())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made after the usage checks and after the platform is put in the environment, where a child
    // process started later inherits it.
    QCoreApplication app(argc, argv);

    const bool json = parser.isSet(jsonOption);
    if (command == QLatin1String("inspect"))
        return inspect(arguments, json, profile, parser.isSet(forHostOption), settings,
                       inspectOptions, jobs);
    return run(arguments.first(), json, settings);
}
