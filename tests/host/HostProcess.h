#ifndef HOSTPROCESS_H
#define HOSTPROCESS_H

// Runs the built plugin-host as a user would and collects what it printed.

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

inline HostResult
runHost(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PLUGIN_HOST_FILE), arguments);
    HostResult result;
    result.finished = process.waitForFinished(60000);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

#endif // HOSTPROCESS_H
