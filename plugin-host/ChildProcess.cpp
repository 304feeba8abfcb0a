#include "ChildProcess.h"

#include "ChildAnswer.h"
#include "PrintableText.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryFile>

#include <cstdio>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/types.h>
#endif

namespace {

// What the plugin writes, passed on to stderr as it comes: a read at a
// time, never more in all than a flood's first megabyte, and its last
// words kept for the verdict.
class OutputRelay {
public:
    explicit OutputRelay(QFile& file)
        : output(file)
    {
    }

    void passOn()
    {
        for (;;) {
            const QByteArray written = output.read(qint64(64) * 1024);
            if (written.isEmpty())
                return;
            keepLast(written);
            if (passedOn < maxPassedOn)
                write(written.left(int(maxPassedOn - passedOn)));
            else if (!silenced)
                write("\n(plugin-host passes on no more of the plugin's output)\n");
            silenced = passedOn >= maxPassedOn;
            passedOn += written.size();
        }
    }

    // The tail, as text whose every line end is written out.
    QString lastWords() const { return QString::fromUtf8(tail).trimmed(); }

private:
    static constexpr qint64 maxPassedOn = 1 << 20;
    static constexpr int tailBytes = 4096;

    void keepLast(const QByteArray& written) { tail = (tail + written).right(tailBytes); }
    static void write(const QByteArray& bytes)
    {
        QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        for (QString& line : lines) {
            if (line.endsWith(QLatin1Char('\r'))) // Windows' line ends
                line.chop(1);
            line = escapedForText(line);
        }
        std::fputs(qUtf8Printable(lines.join(QLatin1Char('\n'))), stderr);
        std::fflush(stderr);
    }

    QFile& output;
    qint64 passedOn = 0;
    bool silenced = false;
    QByteArray tail;
};

Failure crashed(const QString& how)
{
    return {Problem::Crashed,
            QStringLiteral("the system loader or the plugin's own code crashed while loading "
                           "it (%1); the file is probably damaged")
                .arg(how),
            QString()};
}

// One child, on the Qt platform `platform` (empty: as this process was given).
ChildOutcome talkOnce(const QString& command, const QString& file, const LoadSettings& settings,
                      const std::function<void(const Step&)>& onStep, const QString& platform,
                      bool* platformFailed)
{
    ChildOutcome outcome;
    QProcess child;
    if (!platform.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        child.setProcessEnvironment(environment);
    }
    // What the plugin and its libraries write, to stdout or stderr, goes to
    // a file of the parent's, read at each step: a file never holds a
    // writer back, and what is in it is there before the step is.
    QTemporaryFile output;
    if (!output.open()) {
        outcome.failure = {Problem::LoadFailed,
                           QStringLiteral("cannot be loaded: plugin-host could not make a file "
                                          "for its child's output"),
                           output.errorString()};
        return outcome;
    }
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#if defined(Q_OS_WIN)
    if (!settings.hostFolder.isEmpty())
        child.setWorkingDirectory(settings.hostFolder);
#endif
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(childOption), command, QFileInfo(file).absoluteFilePath(),
                 output.fileName(), QString::number(settings.limits.memoryMegabytes),
                 QString::number(settings.limits.cpuSeconds)});
    if (!child.waitForStarted(30000)) {
        outcome.failure = {Problem::LoadFailed,
                           QStringLiteral("cannot be loaded: plugin-host could not start its "
                                          "child process"),
                           child.errorString()};
        return outcome;
    }

    OutputRelay relay(output);
    const auto passOnOutput = [&relay] { relay.passOn(); };
    // All the child wrote before a step is in the file when the step
    // arrives, and it writes nothing more until told to go on.
    ChildAnswerReader answer([&](const Step& step) {
        passOnOutput();
        onStep(step);
        child.write("+", 1);
    });
    const auto take = [&] { answer.feed(child.readAllStandardOutput()); };

    // The child leads a process group of its own: it ends with whatever it started.
    const qint64 group = child.processId();
    const auto endGroup = [group] {
#if defined(Q_OS_UNIX)
        if (group > 0)
            ::kill(-pid_t(group), SIGKILL);
#else
        Q_UNUSED(group)
#endif
    };
    QElapsedTimer clock;
    clock.start();
    const int timeoutSeconds = settings.timeoutSeconds;
    while (child.state() != QProcess::NotRunning) {
        if (clock.elapsed() > qint64(timeoutSeconds) * 1000) {
            endGroup();
            child.kill();
            passOnOutput();
            child.waitForFinished();
            outcome.failure = {Problem::Hung,
                               QStringLiteral("did not finish loading within %1 seconds: the "
                                              "system loader or the plugin's own code hangs")
                                   .arg(timeoutSeconds),
                               QString(), relay.lastWords()};
            outcome.completed = false;
            return outcome;
        }
        child.waitForReadyRead(100);
        take();
    }
    take();
    endGroup();
    passOnOutput();
    const bool answered = answer.answered();
    if (answered)
        outcome = answer.outcome();
    // A damaged library may leave finalisers behind that crash the process
    // when it unloads the library or exits, after it answered.
    const bool diedAfterwards = child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0;
    if (answered && diedAfterwards) {
        const QString qtError = outcome.failure.qtError;
        outcome.failure = crashed(QStringLiteral("after it answered, while it unloaded the "
                                                 "library or exited"));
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
    if (child.exitStatus() == QProcess::CrashExit)
        outcome.failure = crashed(QStringLiteral("killed by a signal"));
    else
        outcome.failure = crashed(QStringLiteral("exit status 0x%1 before any answer")
                                      .arg(quint32(child.exitCode()), 0, 16));
    outcome.failure.pluginOutput = relay.lastWords();
    return outcome;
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
