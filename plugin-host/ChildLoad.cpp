/*
 * Loads a plugin in a second process running this same program and turns what that process says,
 * or how it ends, into a ChildOutcome. Both ends of the conversation are here: talkToChild starts
 * the child, reads its output and keeps the time, while childMain does the loading and answers
 * through send. A message is one prefixed line of JSON, steps first and the result last. A result
 * stands as sent only if the child then ends cleanly; otherwise the failure says that it crashed
 * or hung.
 */
#include "ChildLoad.h"

#include "ReportJson.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>

#include <cstdio>

namespace {

// Each line the child writes for the parent starts so; any other line on
// its output is the plugin's own and is passed on to stderr.
const QByteArray messagePrefix = "plugin-host-child: ";

const QString inspectCommand = QStringLiteral("inspect");

void send(const QJsonObject& message)
{
    // Compact JSON has no line feed inside it, so the one added here is where the reader can cut.
    const QByteArray line =
        messagePrefix + QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Output to a pipe is buffered; unflushed, a step would reach the parent late, or not at all
    // if the plugin then crashed.
    std::fflush(stdout);
}

Failure crashed(const QString& how)
{
    return {Problem::Crashed,
            QStringLiteral("the system loader or the plugin's own code crashed while loading "
                           "it (%1); the file is probably damaged")
                .arg(how),
            QString()};
}

ChildOutcome talkToChild(const QString& command, const QString& file, int timeoutSeconds,
                         const std::function<void(const Step&)>& onStep)
{
    ChildOutcome outcome;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(childOption), command, QFileInfo(file).absoluteFilePath()});
    if (!child.waitForStarted(30000)) {
        outcome.failure = {Problem::LoadFailed,
                           QStringLiteral("cannot be loaded: plugin-host could not start its "
                                          "child process"),
                           child.errorString()};
        return outcome;
    }

    bool answered = false;
    QByteArray buffer;
    // A read may stop in the middle of a line: what follows the last line feed stays in the buffer
    // until a later read completes it.
    auto take = [&] {
        buffer += child.readAllStandardOutput();
        for (int end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            if (!line.startsWith(messagePrefix)) {
                std::fprintf(stderr, "%s\n", line.constData());
                continue;
            }
            // Text that does not parse gives an empty object, whose empty type matches neither
            // branch below, so the line is dropped.
            const QJsonObject message =
                QJsonDocument::fromJson(line.mid(messagePrefix.size())).object();
            const QString type = message.value(QLatin1String("type")).toString();
            if (type == QLatin1String("step")) {
                onStep(stepFromJson(message));
            } else if (type == QLatin1String("result")) {
                answered = true;
                outcome.failure =
                    failureFromJson(message.value(QLatin1String("failure")).toObject());
                outcome.completed = message.value(QLatin1String("completed")).toBool();
                const QJsonObject identity = message.value(QLatin1String("identity")).toObject();
                outcome.hasIdentity = !identity.isEmpty();
                outcome.identity = identityFromJson(identity);
            }
        }
    };

    QElapsedTimer clock;
    clock.start();
    while (child.state() != QProcess::NotRunning) {
        // The clock starts once the child runs, so its start is not counted. Widening before the
        // multiplication keeps a large number of seconds from overflowing an int; 30 gives 30000
        // ms.
        if (clock.elapsed() > qint64(timeoutSeconds) * 1000) {
            child.kill();
            child.waitForFinished();
            outcome.failure = {Problem::Hung,
                               QStringLiteral("did not finish loading within %1 seconds: the "
                                              "system loader or the plugin's own code hangs")
                                   .arg(timeoutSeconds),
                               QString()};
            // A child that hangs while exiting may have sent its result already; the run no longer
            // counts as completed.
            outcome.completed = false;
            return outcome;
        }
        // Waiting at most 100 ms at a time lets the time limit be noticed even when the child
        // writes nothing.
        child.waitForReadyRead(100);
        take();
    }
    // The child may have written its result and exited since the last read, so the rest is fetched
    // before it is judged.
    take();
    // A damaged library may leave finalisers behind that crash the process
    // when it unloads the library or exits, after it answered.
    const bool diedAfterwards = child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0;
    if (answered && diedAfterwards) {
        const QString qtError = outcome.failure.qtError;
        outcome.failure = crashed(QStringLiteral("after it answered, while it unloaded the "
                                                 "library or exited"));
        outcome.failure.qtError = qtError;
        outcome.completed = false;
    }
    if (answered)
        return outcome;
    // Without a result, the way the child ended is all there is to report. The exit code is shown
    // unsigned: -1 reads 0xffffffff.
    if (child.exitStatus() == QProcess::CrashExit)
        outcome.failure = crashed(QStringLiteral("killed by a signal"));
    else
        outcome.failure = crashed(QStringLiteral("exit status 0x%1 before any answer")
                                      .arg(quint32(child.exitCode()), 0, 16));
    return outcome;
}

} // namespace

ChildOutcome inspectInChild(const QString& file, int timeoutSeconds)
{
    return talkToChild(inspectCommand, file, timeoutSeconds, [](const Step&) {});
}

ChildOutcome runInChild(const QString& file, int timeoutSeconds,
                        const std::function<void(const Step&)>& onStep)
{
    return talkToChild(QStringLiteral("run"), file, timeoutSeconds, onStep);
}

// Returns 0 even when the plugin was refused: the failure travels in the result, and the parent
// takes a nonzero exit status after an answer for a crash.
int childMain(const QString& command, const QString& file)
{
    QJsonObject result{{QStringLiteral("type"), QStringLiteral("result")}};
    if (command == inspectCommand) {
        Identity identity;
        const Failure failure = takeIdentity(file, &identity);
        result.insert(QStringLiteral("failure"), failureJson(failure));
        if (!failure.failed())
            result.insert(QStringLiteral("identity"), identityJson(identity));
    } else {
        RunReport report;
        driveEveryOperation(file, report, [](const Step& step) {
            QJsonObject message = stepJson(step);
            message.insert(QStringLiteral("type"), QStringLiteral("step"));
            send(message);
        });
        result.insert(QStringLiteral("failure"), failureJson(report.failure));
        result.insert(QStringLiteral("completed"), report.completed);
    }
    send(result);
    return 0;
}
