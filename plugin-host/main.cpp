// plugin-host: a small Kelvo host for running a plugin and finding out why
// one does not load.

#include "Commands.h"
#include "Output.h"

#include <QtCore/QCommandLineParser>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

enum ExitStatus { Success = 0, PluginProblem = 1, UsageError = 2 };

// Without a display the tool still runs, on Qt's offscreen platform, so that
// it works over SSH and in CI.
bool displayAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

int usageError(const QCommandLineParser& parser, const QString& message)
{
    std::fprintf(stderr, "plugin-host: %s\n\n%s", qUtf8Printable(message),
                 qUtf8Printable(parser.helpText()));
    return UsageError;
}

int inspect(const QString& file, bool json, const HostProfile& profile, bool forHost)
{
    const InspectReport report = inspectPlugin(file, profile);
    if (report.failure.failed())
        printFailure(file, report.failure);
    if (json)
        printJson(inspectJson(report));
    else
        printInspectText(report);
    if (report.failure.failed())
        return PluginProblem;
    // The load check decides, unless the caller asks for the host's rules.
    return forHost && !(report.hostChecked && report.host.ready()) ? PluginProblem : Success;
}

int run(const QString& file, bool json)
{
    const RunReport report = runPlugin(file, [json](const Step& step) {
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

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !displayAvailable())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plugin-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loads a Kelvo host plugin the way the host does.\n\n"
                       "Commands:\n"
                       "  inspect PLUGIN  read the metadata, load, cast and show the identity,\n"
                       "                  and check the Kelvo host's own rules\n"
                       "  run PLUGIN      drive every operation from set-up to release"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption jsonOption(
        QStringLiteral("json"), QStringLiteral("Print one JSON document instead of lines."));
    parser.addOption(jsonOption);
    const QCommandLineOption forHostOption(
        QStringLiteral("for-host"),
        QStringLiteral("inspect: exit 1 also when a rule of the Kelvo host fails."));
    parser.addOption(forHostOption);
    const QCommandLineOption hostQtOption(
        QStringLiteral("host-qt"),
        QStringLiteral("inspect: the Kelvo host's Qt version (default 5.6)."),
        QStringLiteral("version"));
    parser.addOption(hostQtOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("inspect or run"));
    parser.addPositionalArgument(QStringLiteral("plugin"), QStringLiteral("the plugin file"));

    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser, parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return Success;
    }
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2)
        return usageError(parser, QStringLiteral("expected a command and one plugin file"));

    const QString& command = arguments.at(0);
    const bool json = parser.isSet(jsonOption);
    HostProfile profile;
    if (parser.isSet(hostQtOption) &&
        !parseQtVersion(parser.value(hostQtOption), &profile.qtVersion))
        return usageError(parser, QStringLiteral("--host-qt takes a version such as 5.6 or 5.6.3"));
    if (command == QLatin1String("inspect"))
        return inspect(arguments.at(1), json, profile, parser.isSet(forHostOption));
    if (command == QLatin1String("run"))
        return run(arguments.at(1), json);
    return usageError(parser, QStringLiteral("unknown command \"%1\"").arg(command));
}
