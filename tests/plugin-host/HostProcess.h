#ifndef HOSTPROCESS_H
#define HOSTPROCESS_H

// Runs the built plugin-host as a user would and collects what it printed.

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

struct HostResult {
    bool finished = false; // false: it hung and was killed
    bool crashed = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// `program` is plugin-host or a copy of it; an empty working directory is
// the test's own.
inline HostResult
runHostProgram(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QString& workingDirectory = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    HostResult result;
    result.finished = process.waitForFinished(60000);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    // Windows writes text lines with CR LF.
    result.out = QString::fromUtf8(process.readAllStandardOutput()).remove(QLatin1Char('\r'));
    result.err = QString::fromUtf8(process.readAllStandardError()).remove(QLatin1Char('\r'));
    return result;
}

// The build plugin-host's child `program` names in its first line, as it
// says to whoever starts it: what it must be given to be run by hand.
inline QString childBuildOf(const QString& program)
{
    const HostResult hello = runHostProgram(program, {});
    const QString line = hello.out.section(QLatin1Char('\n'), 0, 0);
    const QString prefix = QStringLiteral("plugin-host-child: ");
    if (!line.startsWith(prefix))
        return QString();
    return QJsonDocument::fromJson(line.mid(prefix.size()).toUtf8())
        .object()
        .value(QStringLiteral("build"))
        .toString();
}

inline HostResult
runHost(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    return runHostProgram(QStringLiteral(PLUGIN_HOST_FILE), arguments, environment);
}

#endif // HOSTPROCESS_H
