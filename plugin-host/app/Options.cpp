#include "Options.h"

#include "LoaderRules.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

namespace pluginhost {

namespace {

// The options, written once for the parser and for the help text.
struct OptionText {
    QStringList names;
    QString valueName;
    QString description;
};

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
         QStringLiteral("Address space the loading child may use (2048, the host's).")},
        {{QStringLiteral("child-cpu")},
         QStringLiteral("seconds"),
         QStringLiteral("CPU time the loading child may use (60; Unix).")},
        {{QStringLiteral("host-dir")},
         QStringLiteral("folder"),
         QStringLiteral("The Kelvo host's installed folder: its Qt, kit and DLL search.")},
        {{QStringLiteral("plugins-dir")},
         QStringLiteral("folder"),
         QStringLiteral("With --host-dir: the host's plugins folder, relative to it (plugins).")},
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
} // namespace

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
        text += QStringLiteral("  %1 %2\n").arg(left, -22).arg(option.description);
    }
    return text;
}

namespace {

ParsedOptions usage(const QString& message)
{
    ParsedOptions parsed;
    parsed.what = ParsedOptions::UsageError;
    parsed.usageError = message;
    return parsed;
}

// A number of at least `least`, or false.
bool numberOf(const QString& text, int least, int* value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < least)
        return false;
    *value = number;
    return true;
}

// The options that say which host a plugin is judged for, and how it is loaded.
QString readHostAndLoading(const QCommandLineParser& parser, Options& options, QStringList& notes)
{
    HostProfile profile;
    const QString hostQt = parser.value(QStringLiteral("host-qt"));
    if (parser.isSet(QStringLiteral("host-qt"))) {
        if (!parseQtVersion(hostQt, &profile.qtVersion))
            return QStringLiteral("--host-qt takes a version such as 5.6 or 5.6.3");
        profile.qtVersionExact = hostQt.count(QLatin1Char('.')) == 2;
        profile.qtVersionFrom = QStringLiteral("--host-qt");
    }
    options.jobs = QThread::idealThreadCount();
    if (parser.isSet(QStringLiteral("jobs")) &&
        !numberOf(parser.value(QStringLiteral("jobs")), 1, &options.jobs))
        return QStringLiteral("--jobs takes a number of files, 1 or more");
    options.inspect.noLoad = parser.isSet(QStringLiteral("no-load"));
    if (options.inspect.noLoad && options.command == QLatin1String("run"))
        return QStringLiteral("run drives the plugin's code; --no-load is for inspect");
    options.host.profile = profile;
    if (parser.isSet(QStringLiteral("plugins-dir")) && !parser.isSet(QStringLiteral("host-dir")))
        return QStringLiteral("--plugins-dir names a folder of the host's, relative to its "
                              "folder: give --host-dir too");
    if (parser.isSet(QStringLiteral("host-dir"))) {
        const QString folder = parser.value(QStringLiteral("host-dir"));
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return QStringLiteral("--host-dir takes the host's installed folder");
        // Judged as an empty host, a folder that cannot be listed would
        // call every DLL of the host missing.
        if (!QDir(folder).isReadable())
            return QStringLiteral("--host-dir: the folder %1 cannot be read (permission denied?)")
                .arg(QDir::toNativeSeparators(folder));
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
            const QString plugins = QDir(folder).absoluteFilePath(profile.pluginsDir);
            if (profile.pluginsDir.isEmpty() || !QFileInfo(plugins).isDir())
                return QStringLiteral("--plugins-dir takes a folder of the host's, relative to "
                                      "its folder: %1 is none")
                    .arg(QDir::toNativeSeparators(QDir::cleanPath(plugins)));
        }
        options.host = hostInFolder(folder, profile);
        options.settings.hostFolder = options.host.profile.folder;
        if (options.host.profile.qtCore.isEmpty())
            notes << QStringLiteral("the host's folder %1 holds no %2: judged as the default "
                                    "host (%3)")
                         .arg(QDir::toNativeSeparators(folder), qtCoreDll(false),
                              options.host.profile.text());
    }
    LoadSettings& settings = options.settings;
    if (parser.isSet(QStringLiteral("load-timeout")) &&
        !numberOf(parser.value(QStringLiteral("load-timeout")), 1, &settings.timeoutSeconds))
        return QStringLiteral("--load-timeout takes a number of seconds");
    if (parser.isSet(QStringLiteral("child-memory")) &&
        !numberOf(parser.value(QStringLiteral("child-memory")), leastChildMemoryMegabytes,
                  &settings.limits.memoryMegabytes))
        return QStringLiteral("--child-memory takes a number of megabytes, %1 or more (less "
                              "leaves the plugin no room to load in)")
            .arg(leastChildMemoryMegabytes);
    if (parser.isSet(QStringLiteral("child-cpu")) &&
        !numberOf(parser.value(QStringLiteral("child-cpu")), 1, &settings.limits.cpuSeconds))
        return QStringLiteral("--child-cpu takes a number of seconds");
    return QString();
}

} // namespace

ParsedOptions parseOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    for (const OptionText& text : optionTexts())
        parser.addOption(QCommandLineOption(text.names, text.description, text.valueName));
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    ParsedOptions parsed;
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.what = ParsedOptions::Help;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.what = ParsedOptions::Version;
        return parsed;
    }
    Options& options = parsed.options;
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usage(QStringLiteral("expected a command and a plugin file"));
    options.command = positional.takeFirst();
    const bool run = options.command == QLatin1String("run");
    if (!run && options.command != QLatin1String("inspect"))
        return usage(QStringLiteral("unknown command \"%1\"").arg(options.command));
    if (positional.isEmpty() || (run && positional.size() != 1))
        return usage(run ? QStringLiteral("expected a command and one plugin file")
                         : QStringLiteral("expected a command and a plugin file"));
    if (positional.contains(QString()))
        return usage(QStringLiteral("a plugin file's name is empty"));
    options.files = positional;
    const QString problem = readHostAndLoading(parser, options, parsed.notes);
    if (!problem.isEmpty())
        return usage(problem);
    options.json = parser.isSet(QStringLiteral("json"));
    options.forHost = parser.isSet(QStringLiteral("for-host"));
    return parsed;
}

} // namespace pluginhost
