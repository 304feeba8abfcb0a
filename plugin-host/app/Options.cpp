/*
 * Turns the command line into a ParsedOptions: a request for help or the version, a usage error,
 * or a command with its files and settings. One table of options feeds the parser, the help text
 * and the check of which command takes what. The checks after parsing return a message, empty
 * where all is well, and parseOptions() stops at the first that is not. An option's value is
 * written into the settings only when it is given and valid, so defaults stand otherwise. A usage
 * error carries none of the settings read before it, except the choice of JSON.
 */
#include "Options.h"

#include "LoaderRules.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

namespace pluginhost {

namespace {

// The options, written once for the parser, the help text and the check
// that each is given to a command it applies to.
struct OptionText {
    // Without dashes, the long name last: messages show the last name, while isSet() may be asked
    // by any of them.
    QStringList names;
    // Empty for a plain switch; otherwise the parser expects a value and the help shows this name
    // in angle brackets.
    QString valueName;
    QString description;
    QString onlyFor = QString(); // the one command it applies to; empty: every command
};

const QString inspectCommand = QStringLiteral("inspect");

const QList<OptionText>& optionTexts()
{
    // Built on the first call, not at program start, and in the order the help prints. The table
    // copies inspectCommand, so no static initialiser of another file may call in before that
    // string exists.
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
         QStringLiteral("exit 1 also when a rule of the Kelvo host fails."),
         inspectCommand},
        {{QStringLiteral("host-qt")},
         QStringLiteral("version"),
         QStringLiteral("the Kelvo host's Qt version (default 5.6)."),
         inspectCommand},
        {{QStringLiteral("load-timeout")},
         QStringLiteral("seconds"),
         QStringLiteral("Seconds the loading child may run before it counts as hung (30).")},
        {{QStringLiteral("child-memory")},
         QStringLiteral("MB"),
         QStringLiteral("Memory the loading child may use (2048, as the 32-bit host).")},
        {{QStringLiteral("child-cpu")},
         QStringLiteral("seconds"),
         QStringLiteral("CPU seconds the loading child may use (60).")},
        {{QStringLiteral("host-dir")},
         QStringLiteral("folder"),
         QStringLiteral("The Kelvo host's installed folder: its Qt, kit and DLL search.")},
        {{QStringLiteral("plugins-dir")},
         QStringLiteral("folder"),
         QStringLiteral("With --host-dir: the host's plugins folder, relative to it (plugins).")},
        {{QStringLiteral("no-load")},
         QString(),
         QStringLiteral("judge the file's bytes alone; none of its code runs."),
         inspectCommand},
        {{QStringLiteral("jobs")},
         QStringLiteral("N"),
         QStringLiteral("files judged side by side (default: the cores)."),
         inspectCommand},
    };
    return options;
}

QString optionName(const QString& name)
{
    // One letter takes one dash, a longer name two: "h" gives "-h", "json" gives "--json".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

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
    // The left column is built whole before a line is printed, as its width is known only after
    // the longest entry: "--load-timeout <seconds>", 24 characters, so "-h, --help" gets 14 spaces
    // after it.
    QStringList lefts;
    int width = 0;
    for (const OptionText& option : optionTexts()) {
        QStringList names;
        for (const QString& name : option.names)
            names << optionName(name);
        QString left = names.join(QStringLiteral(", "));
        if (!option.valueName.isEmpty())
            left += QStringLiteral(" <%1>").arg(option.valueName);
        lefts << left;
        width = qMax(width, left.size());
    }
    for (int i = 0; i < lefts.size(); ++i) {
        const OptionText& option = optionTexts().at(i);
        // Gives "inspect: " before the description, which is why the descriptions of such options
        // begin in lower case.
        const QString only =
            option.onlyFor.isEmpty() ? QString() : QStringLiteral("%1: ").arg(option.onlyFor);
        // The negative field width pads on the right, which aligns the descriptions.
        text +=
            QStringLiteral("  %1 %2%3\n").arg(lefts.at(i), -width).arg(only, option.description);
    }
    return text;
}

QString usageLine(const QString& message)
{
    return QStringLiteral("%1 (see plugin-host --help)").arg(message);
}

namespace {

ParsedOptions usage(const QString& message, bool json = false)
{
    // A fresh result, so that settings and notes read before the error do not reach the caller.
    // Only the JSON choice is carried over, for the error to be printed in the form that was asked
    // for.
    ParsedOptions parsed;
    parsed.what = ParsedOptions::UsageError;
    parsed.usageError = message;
    parsed.options.json = json;
    return parsed;
}

// "--jobs takes a number of files, 1 or more, not "0"": what was wrong, with
// the value that was given.
QString takes(const char* option, const QString& what, const QString& given)
{
    return QStringLiteral("--%1 takes %2, not \"%3\"").arg(QLatin1String(option), what, given);
}

// A number of at least `least`, or false.
bool numberOf(const QString& text, int least, int* value)
{
    bool ok = false;
    // toInt() also fails on empty text and on a number too large for an int, such as 2147483648.
    // The caller's value is untouched on failure and keeps its default.
    const int number = text.toInt(&ok);
    if (!ok || number < least)
        return false;
    *value = number;
    return true;
}

// An option given to a command it does not apply to is refused: ignored,
// it would leave the caller believing it took effect.
QString optionForAnotherCommand(const QCommandLineParser& parser, const QString& command)
{
    // Names the first misplaced option in the table's order, not the command line's. "run --jobs
    // 4" gives "--jobs is for inspect only; run does not take it".
    for (const OptionText& option : optionTexts()) {
        if (option.onlyFor.isEmpty() || option.onlyFor == command ||
            !parser.isSet(option.names.first()))
            continue;
        return QStringLiteral("%1 is for %2 only; %3 does not take it")
            .arg(optionName(option.names.last()), option.onlyFor, command);
    }
    return QString();
}

QString hostFolderProblem(const QString& folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    const QString wanted = QStringLiteral("--host-dir takes the host's installed folder: ");
    if (folder.isEmpty())
        return wanted + QStringLiteral("it was given an empty name");
    const QFileInfo info(folder);
    // Asked before isDir(), which is false for a missing path too and would have it reported as no
    // folder.
    if (!info.exists())
        return wanted + QStringLiteral("%1 does not exist").arg(shown);
    if (!info.isDir())
        return wanted + QStringLiteral("%1 is no folder").arg(shown);
    // Judged as an empty host, a folder that cannot be listed would
    // call every DLL of the host missing.
    if (!QDir(folder).isReadable())
        return QStringLiteral("--host-dir: the folder %1 cannot be read (permission denied?)")
            .arg(shown);
    return QString();
}

// The options that say which host a plugin is judged for, and how it is loaded.
QString readHostAndLoading(const QCommandLineParser& parser, Options& options, QStringList& notes)
{
    // Filled from the options first, then either used as it is or handed to hostInFolder() as its
    // starting point.
    HostProfile profile;
    const QString hostQt = parser.value(QStringLiteral("host-qt"));
    if (parser.isSet(QStringLiteral("host-qt"))) {
        if (!parseQtVersion(hostQt, &profile.qtVersion))
            return takes("host-qt", QStringLiteral("a version such as 5.6 or 5.6.3"), hostQt);
        // Two dots name a patch release: 5.6.3 is exact, 5.6 is not.
        profile.qtVersionExact = hostQt.count(QLatin1Char('.')) == 2;
        profile.qtVersionFrom = QStringLiteral("--host-qt");
    }
    // The default where --jobs is absent. inspectAll() lowers it to the number of targets, and
    // starts no worker threads when that leaves one.
    options.jobs = QThread::idealThreadCount();
    const QString jobs = parser.value(QStringLiteral("jobs"));
    if (parser.isSet(QStringLiteral("jobs")) && !numberOf(jobs, 1, &options.jobs))
        return takes("jobs", QStringLiteral("a number of files, 1 or more"), jobs);
    options.inspect.noLoad = parser.isSet(QStringLiteral("no-load"));
    // Stands only without --host-dir, which replaces the whole host further down.
    options.host.profile = profile;
    if (parser.isSet(QStringLiteral("plugins-dir")) && !parser.isSet(QStringLiteral("host-dir")))
        return QStringLiteral("--plugins-dir names a folder of the host's, relative to its "
                              "folder: give --host-dir too");
    if (parser.isSet(QStringLiteral("host-dir"))) {
        const QString folder = parser.value(QStringLiteral("host-dir"));
        QString problem = hostFolderProblem(folder);
        // Past this point the folder exists and can be listed, so the checks below can look inside
        // it.
        if (!problem.isEmpty())
            return problem;
        if (parser.isSet(QStringLiteral("host-qt")))
            return QStringLiteral("--host-qt and --host-dir both say which Qt the host runs: "
                                  "the folder's %1 says it; give one or the other")
                .arg(qtCoreDll(false));
        // The host's plugins folder given for the host's own.
        const QString above = hostFolderAbove(folder);
        if (!above.isEmpty())
            return QStringLiteral("--host-dir takes the host's installed folder, which holds its "
                                  "%1: %2 holds none, the folder above it does; give --host-dir "
                                  "%3")
                .arg(qtCoreDll(false), QDir::toNativeSeparators(folder),
                     QDir::toNativeSeparators(above));
        if (parser.isSet(QStringLiteral("plugins-dir"))) {
            profile.pluginsDir = parser.value(QStringLiteral("plugins-dir"));
            // An absolute name comes back unchanged, a relative one is taken from the host's
            // folder. An empty name would lead to that folder itself and pass isDir(), hence its
            // own test.
            const QString plugins = QDir(folder).absoluteFilePath(profile.pluginsDir);
            if (profile.pluginsDir.isEmpty() || !QFileInfo(plugins).isDir())
                return QStringLiteral("--plugins-dir takes a folder of the host's, relative to "
                                      "its folder: %1 is none")
                    .arg(QDir::toNativeSeparators(QDir::cleanPath(plugins)));
        }
        // Comes after the plugins folder is stored in the profile, since the profile is passed in
        // here and the result overwrites the one set above.
        options.host = hostInFolder(folder, profile);
        // Set only here, so it stays empty without --host-dir; startChild() then leaves the
        // child's working directory alone on Windows.
        options.settings.hostFolder = options.host.profile.folder;
        // A note and no error: the run goes on, and the user learns which host the verdicts are
        // for.
        if (options.host.profile.qtCore.isEmpty())
            notes << QStringLiteral("the host's folder %1 holds no %2: judged as the default "
                                    "host (%3)")
                         .arg(QDir::toNativeSeparators(folder), qtCoreDll(false),
                              options.host.profile.text());
    }
    // A reference, so numberOf() writes straight into the result. In each test below isSet() must
    // come first: numberOf() would fail on the empty value of an option that was not given.
    LoadSettings& settings = options.settings;
    const QString timeout = parser.value(QStringLiteral("load-timeout"));
    // There is no upper bound but int's: pumpUntilEnd() multiplies the seconds by 1000 in 64 bits.
    if (parser.isSet(QStringLiteral("load-timeout")) &&
        !numberOf(timeout, 1, &settings.timeoutSeconds))
        return takes("load-timeout", QStringLiteral("a number of seconds, 1 or more"), timeout);
    const QString memory = parser.value(QStringLiteral("child-memory"));
    if (parser.isSet(QStringLiteral("child-memory")) &&
        !numberOf(memory, leastChildMemoryMegabytes, &settings.limits.memoryMegabytes))
        return takes("child-memory",
                     QStringLiteral("a number of megabytes, %1 or more")
                         .arg(leastChildMemoryMegabytes),
                     memory) +
               QStringLiteral(": less leaves the plugin no room to load in");
    const QString cpu = parser.value(QStringLiteral("child-cpu"));
    // Separate from the load timeout, which counts elapsed time: a plugin that only sleeps uses
    // hardly any CPU time and ends as hung, not at this limit.
    if (parser.isSet(QStringLiteral("child-cpu")) && !numberOf(cpu, 1, &settings.limits.cpuSeconds))
        return takes("child-cpu", QStringLiteral("a number of seconds, 1 or more"), cpu);
    return QString();
}

// Qt's own words, less the full stop, as the line goes on.
QString parserError(const QCommandLineParser& parser)
{
    QString text = parser.errorText();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

ParsedOptions parseOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    for (const OptionText& text : optionTexts())
        parser.addOption(QCommandLineOption(text.names, text.description, text.valueName));
    // parse() reports an error by its result, where process() would print it and end the program.
    // It skips the first argument, so the list must begin with the program's name.
    const bool parsedWell = parser.parse(arguments);
    // Read even from a command line that is wrong, so that its error is a
    // document as well.
    const bool json = parser.isSet(QStringLiteral("json"));
    if (!parsedWell)
        return usage(parserError(parser), json);
    ParsedOptions parsed;
    // Help and version are answered before a command is looked for, so neither needs one. Help
    // wins where both are given, and a parse error wins over both.
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.what = ParsedOptions::Help;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.what = ParsedOptions::Version;
        return parsed;
    }
    Options& options = parsed.options;
    options.json = json;
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usage(QStringLiteral("no command given: inspect or run"), json);
    // Takes the command off the list, which leaves the files: "inspect a b" leaves a and b.
    options.command = positional.takeFirst();
    const bool run = options.command == QLatin1String("run");
    if (!run && options.command != inspectCommand)
        return usage(QStringLiteral("unknown command \"%1\": the commands are inspect and run")
                         .arg(options.command),
                     json);
    if (positional.isEmpty())
        return usage(run ? QStringLiteral("a plugin file is missing after run")
                         : QStringLiteral("a plugin file or folder is missing after inspect"),
                     json);
    // None was refused above, so the number shown here is 2 or more.
    if (run && positional.size() != 1)
        return usage(QStringLiteral("run takes one plugin file, not %1").arg(positional.size()),
                     json);
    // A null QString equals an empty one, so this finds an argument given as "".
    if (positional.contains(QString()))
        return usage(QStringLiteral("a plugin file's name is empty"), json);
    options.files = positional;
    // Asked before any value is read: "run --jobs x" is told that run does not take --jobs, not
    // that x is no number.
    QString problem = optionForAnotherCommand(parser, options.command);
    if (problem.isEmpty())
        problem = readHostAndLoading(parser, options, parsed.notes);
    if (!problem.isEmpty())
        return usage(problem, json);
    options.forHost = parser.isSet(QStringLiteral("for-host"));
    return parsed;
}

} // namespace pluginhost
