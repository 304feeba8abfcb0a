// plugin-host on the built plugin: the facts inspect prints, every operation run
// drives (seen from the stand-in's trace), and the same facts as JSON.

#include "ExpectedMetaData.h"
#include "HostProcess.h"
#include "TarnCfgControl.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString pluginFile = QStringLiteral(TARNCFGREMPLUGIN_FILE);

// Taken from the expected metadata rather than fixed, so the same tests hold for a debug and a
// release build of the plugin.
const QString build = expectedMetaData().value(QStringLiteral("debug")).toBool()
                          ? QStringLiteral("debug")
                          : QStringLiteral("release");

// The stand-in's own answers, asked in this process: plugin-host must print
// whatever the library answered.
struct LibraryIdentity {
    // These initialisers call the library each time a LibraryIdentity is made, so a comparison
    // holds only while the library gives the same answers in this process and in the child.
    QString pluginId = GetRemPluginID();
    QString showName = GetRemShowName();
    QString description = GetRemShowDescription();
    QSize iconSize = GetRemShowIcon().size();
};

// Adds to the system environment instead of replacing it, so the child keeps what it needs to
// start and find its libraries. A value already set under `name` is overwritten, so the caller's
// shell cannot decide a test.
QProcessEnvironment environmentWith(const QString& name, const QString& value)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(name, value);
    return environment;
}

// The TarnCfg functions a run reaches, in the order a host calls them;
// SetPlayProperty, GetNodes and ShowOnlyOneNode are answered by the plugin.
const QStringList runCalls = {
    "GetRemPluginID",   "GetRemShowName",    "GetRemShowDescription", "GetRemShowIcon",
    "SetRemUserID",     "SetRemLanguage",    "SetRemTreePoint",       "SetRemParent",
    "SetRemExplainWnd", "SetRemPluginParam", "RemSetCallBack",        "InitRemLibarary",
    "BeRemShow",        "RemLocateToNode",   "ShowRemView",           "CanRemClose",
    "CloseRemStream",   "HideRemView",       "UninitRemLibarary"};

// 24 steps against the 19 library calls above: the three the plugin answers itself, plus "delete
// instance" and "unload library", which reach no TarnCfg function. A new step must be added here
// at its place in the order, and to runCalls too if it reaches the library.
const QStringList runOperations = {
    "GetPluginID",        "GetShowName",     "GetShowDescription", "GetShowIcon",
    "SetUserID",          "SetLanguage",     "SetTreePoint",       "SetParent",
    "SetExplainationWnd", "SetPlayProperty", "SetPluginParam",     "RemSetTarnCallBack",
    "InitLibarary",       "BeShow",          "GetNodes",           "LocateToNode",
    "ShowOnlyOneNode",    "ShowView",        "CanClose",           "CloseStream",
    "HideView",           "UninitLibarary",  "delete instance",    "unload library"};

// Collects the function names in the order they were traced: a line starting "TarnCfg:
// GetRemShowName(" gives "GetRemShowName". Other lines on stderr are passed over.
QStringList tracedCalls(const QString& err)
{
    QStringList calls;
    // Without the multiline option ^ would match only at the start of the whole output, and at
    // most one call would be found.
    static const QRegularExpression trace(QStringLiteral("^TarnCfg: (\\w+)\\("),
                                          QRegularExpression::MultilineOption);
    auto it = trace.globalMatch(err);
    while (it.hasNext())
        calls << it.next().captured(1);
    return calls;
}

// `pattern` is a regular expression, so callers must escape literal text that may hold special
// characters. ^ and $ match at each line; $ relies on runHostProgram having removed the carriage
// returns. A miss is recorded and the test goes on.
void expectLine(const QString& out, const QString& pattern)
{
    EXPECT_TRUE(
        QRegularExpression(pattern, QRegularExpression::MultilineOption).match(out).hasMatch())
        << "no line matching " << qPrintable(pattern) << " in\n"
        << qPrintable(out);
}

TEST(HostInspect, PrintsMetaDataIdentityAndVerdict)
{
    const LibraryIdentity library;
    const HostResult result = runHost({QStringLiteral("inspect"), pluginFile});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);

    expectLine(result.out, QStringLiteral("^IID:\\s+TarnCfgRemPlugin$"));
    expectLine(result.out, QStringLiteral("^Class name:\\s+TarnCfgRemPlugin$"));
    // Escaped because the dots of a version would otherwise match any character.
    expectLine(result.out, QStringLiteral("^Qt version:\\s+") +
                               QRegularExpression::escape(QStringLiteral(QT_VERSION_STR)) + '$');
    expectLine(result.out, QStringLiteral("^Build:\\s+") + build + '$');
    expectLine(result.out, QStringLiteral("^Metadata:\\s+\\{\\}$"));
    expectLine(result.out,
               QStringLiteral("^Interface:\\s+com\\.Kelvo\\.IpluginInterfaceAPI/4\\.0$"));
    expectLine(result.out, QStringLiteral("^Plugin ID:\\s+") +
                               QRegularExpression::escape(library.pluginId) + '$');
    expectLine(result.out, QStringLiteral("^Show name:\\s+") +
                               QRegularExpression::escape(library.showName) + '$');
    expectLine(result.out, QStringLiteral("^Description:\\s+") +
                               QRegularExpression::escape(library.description) + '$');
    expectLine(result.out, QStringLiteral("^Icon:\\s+%1x%2$")
                               .arg(library.iconSize.width())
                               .arg(library.iconSize.height()));
    // Loaded and cast; ready for the Kelvo host only where its rules pass
    // (the Windows build), and the first word says which.
    expectLine(result.out,
               QStringLiteral("^Verdict: (OK - .*; ready for the Kelvo host|LOADABLE, NOT READY "
                              "FOR THE KELVO HOST - .*; not ready for the Kelvo host)"));
}

TEST(HostRun, DrivesEveryOperationInOrder)
{
    const HostResult result =
        runHost({QStringLiteral("run"), pluginFile},
                environmentWith(QString::fromLatin1(TarnCfgStandIn::traceVariable), "1"));
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);

    // Equality of the whole lists: a call that is missing, repeated, extra or out of order fails
    // here.
    EXPECT_EQ(tracedCalls(result.err), runCalls);
    // Checks only that each operation has a line with an answer; their order is checked on the
    // JSON steps in RunCarriesEveryStep. The \b keeps a name from matching the start of a longer
    // one.
    for (const QString& operation : runOperations)
        expectLine(result.out, QLatin1Char('^') + QRegularExpression::escape(operation) +
                                   QStringLiteral("\\b.* -> "));
    expectLine(result.out, QStringLiteral("^SetUserID\\(1001\\)\\s+-> true$"));
    expectLine(result.out, QStringLiteral("^GetNodes\\(map\\)\\s+-> true, 0 node\\(s\\)$"));
    expectLine(result.out, QStringLiteral("^Verdict: run completed, %1 steps, 0 answered false$")
                               .arg(runOperations.size()));
}

// What the library writes during a step is shown with that step: each of
// TarnCfg's trace lines comes right before the step it belongs to.
TEST(HostRun, EachTraceLineComesWithItsStep)
{
    // Not runHost, which reads stdout and stderr apart and so loses how their lines interleave.
    // Merged into one channel, they keep the order in which they were written.
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.setProcessEnvironment(
        environmentWith(QString::fromLatin1(TarnCfgStandIn::traceVariable), QStringLiteral("1")));
    host.start(QStringLiteral(PLUGIN_HOST_FILE), {QStringLiteral("run"), pluginFile});
    ASSERT_TRUE(host.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(host.readAllStandardOutput())
                                  .remove(QLatin1Char('\r'))
                                  .split(QLatin1Char('\n'));
    int traced = 0;
    // Stops one short of the end because each trace line is compared with the line after it. A
    // trace line at the very end would go uncounted and show up in the total below.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines.at(i).startsWith(QLatin1String("TarnCfg: ")))
            continue;
        // 9 is the length of "TarnCfg: "; what follows up to the parenthesis is the function's
        // name.
        const QString function = lines.at(i).mid(9).section(QLatin1Char('('), 0, 0);
        // The operation the host called: the library's name without "Rem",
        // but for the two whose names differ more.
        const QMap<QString, QString> renamed = {
            {QStringLiteral("RemSetCallBack"), QStringLiteral("RemSetTarnCallBack")},
            {QStringLiteral("SetRemExplainWnd"), QStringLiteral("SetExplainationWnd")}};
        // SetRemUserID becomes SetUserID by dropping "Rem". The same rule would turn
        // RemSetCallBack into SetCallBack, which is no operation, hence the map. The copy is
        // needed because remove() changes the string it is called on.
        const QString operation =
            renamed.value(function, QString(function).remove(QStringLiteral("Rem")));
        EXPECT_TRUE(lines.at(i + 1).startsWith(operation + QLatin1Char('(')))
            << qPrintable(lines.at(i)) << " is followed by " << qPrintable(lines.at(i + 1));
        ++traced;
    }
    // Without this count the loop would pass on output that holds no trace at all.
    EXPECT_EQ(traced, runCalls.size());
}

TEST(HostRun, TracingIsASwitch)
{
    const struct {
        const char* value;
        bool traced;
    } cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"", false}, {"off", false}};
    // The variable is set in every case, also those that expect no trace, so that it is the value
    // which decides and not merely whether the variable exists.
    for (const auto& c : cases) {
        const HostResult result =
            runHost({QStringLiteral("run"), pluginFile},
                    environmentWith(QString::fromLatin1(TarnCfgStandIn::traceVariable),
                                    QString::fromLatin1(c.value)));
        ASSERT_TRUE(result.finished && !result.crashed);
        EXPECT_EQ(!tracedCalls(result.err).isEmpty(), c.traced) << "TARNCFG_TRACE=" << c.value;
    }
}

TEST(HostRun, ReportsTheLibrarysFalseAndCompletes)
{
    // The variable takes the library's function names, separated by commas, while the output below
    // shows the operations' names: InitRemLibarary is printed as InitLibarary.
    const HostResult result =
        runHost({QStringLiteral("run"), pluginFile},
                environmentWith(QString::fromLatin1(TarnCfgStandIn::falseAnswersVariable),
                                QStringLiteral("InitRemLibarary,CanRemClose")));
    ASSERT_TRUE(result.finished && !result.crashed);
    // A false answer is reported but is no failure: the exit status stays 0, and ShowView still
    // runs after InitLibarary answered false.
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    expectLine(result.out, QStringLiteral("^InitLibarary\\(\\)\\s+-> false$"));
    expectLine(result.out, QStringLiteral("^CanClose\\(\\)\\s+-> false$"));
    expectLine(result.out, QStringLiteral("^ShowView\\(\\)\\s+-> true$"));
    expectLine(result.out, QStringLiteral("^Verdict: run completed, %1 steps, 2 answered false$")
                               .arg(runOperations.size()));
}

TEST(HostJson, InspectCarriesTheSameFacts)
{
    const LibraryIdentity library;
    const HostResult result =
        runHost({QStringLiteral("--json"), QStringLiteral("inspect"), pluginFile});
    ASSERT_EQ(result.exitCode, 0) << qPrintable(result.err);
    QJsonParseError error{};
    const QJsonObject json = QJsonDocument::fromJson(result.out.toUtf8(), &error).object();
    // Output that is not JSON would otherwise parse to an empty object, and the checks below would
    // fail without saying why.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(result.out);

    EXPECT_TRUE(json.value(QStringLiteral("ok")).toBool());
    const QJsonObject meta = json.value(QStringLiteral("metaData")).toObject();
    EXPECT_EQ(meta.value(QStringLiteral("iid")), QStringLiteral("TarnCfgRemPlugin"));
    EXPECT_EQ(meta.value(QStringLiteral("className")), QStringLiteral("TarnCfgRemPlugin"));
    EXPECT_EQ(meta.value(QStringLiteral("qtVersion")), QStringLiteral(QT_VERSION_STR));
    EXPECT_EQ(meta.value(QStringLiteral("build")), build);
    // The key has to be there: a missing one reads as undefined, which is not equal to an empty
    // object.
    EXPECT_EQ(meta.value(QStringLiteral("userMetaData")), QJsonObject());
    EXPECT_EQ(json.value(QStringLiteral("interface")),
              QStringLiteral("com.Kelvo.IpluginInterfaceAPI/4.0"));
    const QJsonObject identity = json.value(QStringLiteral("identity")).toObject();
    EXPECT_EQ(identity.value(QStringLiteral("pluginId")), library.pluginId);
    EXPECT_EQ(identity.value(QStringLiteral("showName")), library.showName);
    EXPECT_EQ(identity.value(QStringLiteral("description")), library.description);
    const QJsonObject iconSize = identity.value(QStringLiteral("iconSize")).toObject();
    // keys() comes sorted, so height stands before width. Checking them first matters because
    // toInt() gives 0 for a missing key.
    EXPECT_EQ(iconSize.keys(), (QStringList{QStringLiteral("height"), QStringLiteral("width")}));
    EXPECT_EQ(iconSize.value(QStringLiteral("width")).toInt(), library.iconSize.width());
    EXPECT_EQ(iconSize.value(QStringLiteral("height")).toInt(), library.iconSize.height());
}

TEST(HostJson, RunCarriesEveryStep)
{
    // Here --json follows the command, while the inspect test puts it before: both places must
    // work.
    const HostResult result =
        runHost({QStringLiteral("run"), QStringLiteral("--json"), pluginFile},
                environmentWith(QString::fromLatin1(TarnCfgStandIn::falseAnswersVariable),
                                QStringLiteral("HideRemView")));
    ASSERT_EQ(result.exitCode, 0) << qPrintable(result.err);
    const QJsonObject json = QJsonDocument::fromJson(result.out.toUtf8()).object();
    EXPECT_TRUE(json.value(QStringLiteral("completed")).toBool()) << qPrintable(result.out);

    QStringList operations;
    // Keyed by operation, so a repeated step would overwrite the earlier answer; the comparison of
    // the ordered list catches the repeat.
    QJsonObject answers;
    for (const QJsonValue step : json.value(QStringLiteral("steps")).toArray()) {
        const QString operation = step.toObject().value(QStringLiteral("operation")).toString();
        operations << operation;
        answers.insert(operation, step.toObject().value(QStringLiteral("answer")));
    }
    EXPECT_EQ(operations, runOperations);
    EXPECT_EQ(answers.value(QStringLiteral("HideView")), false);
    EXPECT_EQ(answers.value(QStringLiteral("ShowView")), true);
    // Read after the plugin and TarnCfg left the process.
    EXPECT_EQ(answers.value(QStringLiteral("GetPluginID")), LibraryIdentity().pluginId);
    EXPECT_EQ(answers.value(QStringLiteral("GetShowName")), LibraryIdentity().showName);
    EXPECT_EQ(answers.value(QStringLiteral("GetShowDescription")), LibraryIdentity().description);
    // A default QJsonValue is null, and a missing key reads as undefined, which differs from it.
    // The step must therefore carry an explicit null as its answer.
    EXPECT_EQ(answers.value(QStringLiteral("UninitLibarary")), QJsonValue());
    EXPECT_EQ(answers.value(QStringLiteral("unload library")), true);
}

} // namespace
