#include "ChildProcess.h"

#include "ChildAnswerReader.h"
#include "ChildJob.h"
#include "CrashNames.h"
#include "OutputRelay.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>

namespace pluginhost {

namespace {

// Where the file's bytes held, a crash is its code's (or the system
// loader's on it), never a damaged file's.
Failure crashed(const QString& where, const QString& how)
{
    return {
        Problem::Crashed,
        QStringLiteral("the plugin's own code or the system loader crashed %1: %2").arg(where, how),
        QString()};
}

#if defined(Q_OS_WIN)
const QString exeSuffix = QStringLiteral(".exe");
#else
const QString exeSuffix;
#endif

// Plugin-host's own fault, never the plugin's.
Failure brokenInstall(const QString& what)
{
    return {Problem::BrokenInstall,
            QStringLiteral("could not be judged: plugin-host's installation is broken: %1; "
                           "install plugin-host and plugin-host-child together")
                .arg(what),
            QString()};
}

QString childProgramText(const QString& folder)
{
    return QStringLiteral("its child program, %1, in %2")
        .arg(QLatin1String(childProgramName), QDir::toNativeSeparators(folder));
}

QString howItEnded(const QProcess& child)
{
    return child.exitStatus() == QProcess::CrashExit ? crashCauseText(child.exitCode())
                                                     : exitCauseText(child.exitCode());
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// A runtime folder of plugin-host's own for its children, private to the
// user as Qt wants it, made once and removed when plugin-host ends.
QString childRuntimeFolder()
{
    static const QTemporaryDir folder;
    return folder.path();
}
#endif

// Starts the child on the Qt platform `platform` (empty: as this process
// was given). What the plugin and its libraries write, to stdout or
// stderr, goes to `output`, a file of the parent's read at each step: a
// file never holds a writer back, and what is in it is there before the
// step is.
Failure startChild(QProcess& child, QTemporaryFile& output, const QString& command,
                   const QString& file, const LoadSettings& settings, const QString& platform)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Where the session names no runtime folder (CI, containers, root), Qt
    // says so in every child: a hundred lines for a folder of a hundred.
    const QString runtime = QStringLiteral("XDG_RUNTIME_DIR");
    if (environment.value(runtime).isEmpty())
        environment.insert(runtime, childRuntimeFolder());
#endif
    child.setProcessEnvironment(environment);
    if (!output.open())
        return {Problem::LoadFailed,
                QStringLiteral("cannot be loaded: plugin-host could not make a file for its "
                               "child's output"),
                output.errorString()};
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#if defined(Q_OS_WIN)
    if (!settings.hostFolder.isEmpty())
        child.setWorkingDirectory(settings.hostFolder);
#endif
    ChildRequest request;
    request.command = command;
    request.file = QFileInfo(file).absoluteFilePath();
    request.output = output.fileName();
    request.limits = settings.limits;
    request.preload = settings.hostDlls;
    request.parentBuild = childBuild();
    const QString folder = QCoreApplication::applicationDirPath();
    const QString program =
        QStandardPaths::findExecutable(QLatin1String(childProgramName), {folder});
    if (program.isEmpty()) {
        const QString there = QDir(folder).filePath(QLatin1String(childProgramName));
        const bool present = QFileInfo::exists(there) || QFileInfo::exists(there + exeSuffix);
        return brokenInstall(childProgramText(folder) +
                             (present ? QStringLiteral(", cannot be run (not executable)")
                                      : QStringLiteral(", is not there")));
    }
    child.start(program, childArguments(request));
    if (!child.waitForStarted(30000))
        return brokenInstall(
            childProgramText(folder) +
            QStringLiteral(", could not be started (%1)").arg(child.errorString()));
    return Failure();
}

// Reads the child's answers until it ends; false where it was still
// running when its time was up, and was ended.
bool pumpUntilEnd(QProcess& child, ChildJob& job, ChildAnswerReader& answer, OutputRelay& relay,
                  int timeoutSeconds)
{
    const auto take = [&] { answer.feed(child.readAllStandardOutput()); };
    QElapsedTimer clock;
    clock.start();
    while (child.state() != QProcess::NotRunning) {
        // Not plugin-host's child: whatever it does next is not the plugin's.
        if (answer.foreign()) {
            job.end();
            child.kill();
            child.waitForFinished();
            return true;
        }
        if (clock.elapsed() > qint64(timeoutSeconds) * 1000) {
            job.end();
            child.kill();
            relay.passOn();
            child.waitForFinished();
            return false;
        }
        child.waitForReadyRead(100);
        take();
    }
    take();
    job.end();
    relay.passOn();
    return true;
}

// The verdict from how the child ended and what it answered.
ChildOutcome judgeEnd(const QProcess& child, const ChildAnswerReader& answer,
                      const OutputRelay& relay, const ChildLimits& limits, bool* platformFailed)
{
    ChildOutcome outcome;
    if (!answer.ownChild()) {
        const QString program = childProgramText(QCoreApplication::applicationDirPath());
        if (!answer.saidAnything())
            outcome.failure = brokenInstall(
                program + QStringLiteral(", ended without a word (%1)").arg(howItEnded(child)));
        else if (!answer.helloBuild().isEmpty())
            outcome.failure = brokenInstall(
                program + QStringLiteral(", is of another build (%1; this plugin-host is %2)")
                              .arg(answer.helloBuild(), childBuild()));
        else
            outcome.failure = brokenInstall(
                program +
                QStringLiteral(", does not speak this plugin-host's wire (it says \"%1\")")
                    .arg(answer.firstLine()));
        return outcome;
    }
    if (ChildJob::endedForCpuTime(child)) {
        outcome.failure = {Problem::ResourceLimit, cpuLimitReason(limits), QString(),
                           relay.lastWords()};
        return outcome;
    }
    const bool answered = answer.answered();
    if (answered)
        outcome = answer.outcome();
    // A damaged library may leave finalisers behind that crash the process
    // when it unloads the library or exits, after it answered.
    const bool diedAfterwards = child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0;
    if (answered && diedAfterwards) {
        const QString qtError = outcome.failure.qtError;
        outcome.failure = crashed(QStringLiteral("after it answered, while it unloaded the "
                                                 "library or exited"),
                                  howItEnded(child));
        outcome.failure.qtError = qtError;
        outcome.failure.pluginOutput = relay.lastWords();
        outcome.completed = false;
    }
    if (answered) {
        if (outcome.failure.problem == Problem::ResourceLimit)
            outcome.failure.pluginOutput = relay.lastWords();
        return outcome;
    }
    // Dead before its platform was up: nothing of the plugin ran yet.
    *platformFailed = !answer.started();
    const QString where =
        answer.lastPhase().isEmpty() ? QStringLiteral("while loading it") : answer.lastPhase();
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == answerLostExitStatus &&
        answer.started())
        outcome.failure = {Problem::AnswerLost,
                           QStringLiteral("could not be judged: the plugin closed descriptor %1, "
                                          "which plugin-host answers on (%2)")
                               .arg(answer.answerDescriptor())
                               .arg(where),
                           QString()};
    else
        outcome.failure =
            crashed(where, howItEnded(child) + (child.exitStatus() == QProcess::CrashExit
                                                    ? QString()
                                                    : QStringLiteral(" before it answered")));
    outcome.failure.pluginOutput = relay.lastWords();
    return outcome;
}

// One child, on the Qt platform `platform` (empty: as this process was given).
ChildOutcome talkOnce(const QString& command, const QString& file, const LoadSettings& settings,
                      const std::function<void(const Step&)>& onStep, const QString& platform,
                      bool* platformFailed)
{
    ChildOutcome outcome;
    QProcess child;
    QTemporaryFile output;
    outcome.failure = startChild(child, output, command, file, settings, platform);
    if (outcome.failure.failed())
        return outcome;

    ChildJob job(child, settings.limits);
    OutputRelay relay(output);
    // Held in its job, the child may begin (childWaitsToBeHeld). All it wrote before a step is in
    // the file when the step arrives, and it writes nothing more until told to go on.
    const auto goOn = [&child] { child.write("+", 1); };
    const auto held = [&goOn] {
        if (childWaitsToBeHeld)
            goOn();
    };
    ChildAnswerReader answer(held, [&](const Step& step) {
        relay.passOn();
        onStep(step);
        goOn();
    });
    if (!pumpUntilEnd(child, job, answer, relay, settings.timeoutSeconds)) {
        if (!answer.ownChild()) {
            outcome.failure =
                brokenInstall(childProgramText(QCoreApplication::applicationDirPath()) +
                              QStringLiteral(", said nothing of plugin-host's within %1 seconds")
                                  .arg(settings.timeoutSeconds));
            return outcome;
        }
        outcome.failure = {Problem::Hung,
                           QStringLiteral("did not finish loading within %1 seconds: the "
                                          "system loader or the plugin's own code hangs")
                               .arg(settings.timeoutSeconds),
                           QString(), relay.lastWords()};
        return outcome;
    }
    return judgeEnd(child, answer, relay, settings.limits, platformFailed);
}

ChildOutcome talkToChild(const QString& command, const QString& file, const LoadSettings& settings,
                         const std::function<void(const Step&)>& onStep)
{
    // A display that is named but does not work, or a platform that is not
    // there, ends the child before it reads the plugin: such a child says
    // nothing of the file. It is tried again where every Qt can draw.
    const QString offscreen = QStringLiteral("offscreen");
    bool platformFailed = false;
    ChildOutcome outcome = talkOnce(command, file, settings, onStep, QString(), &platformFailed);
    if (platformFailed && qgetenv("QT_QPA_PLATFORM") != offscreen.toLatin1()) {
        platformFailed = false;
        outcome = talkOnce(command, file, settings, onStep, offscreen, &platformFailed);
    }
    if (platformFailed)
        outcome.failure = {Problem::PlatformFailed,
                           QStringLiteral("could not be judged: plugin-host's child process "
                                          "could start no Qt platform, not even offscreen"),
                           QString()};
    return outcome;
}

} // namespace

ChildOutcome inspectInChild(const QString& file, const LoadSettings& settings)
{
    return talkToChild(QStringLiteral("inspect"), file, settings, [](const Step&) {});
}

ChildOutcome runInChild(const QString& file, const LoadSettings& settings,
                        const std::function<void(const Step&)>& onStep)
{
    return talkToChild(QStringLiteral("run"), file, settings, onStep);
}

QString qtRefusal(const QString& file, const LoadSettings& settings)
{
    return inspectInChild(file, settings).failure.qtError;
}

} // namespace pluginhost
