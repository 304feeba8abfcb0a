/*
 * Does the child's work in a fixed order: it sets its output apart, applies the limits, reports
 * that it is up, loads the plugin and sends one result. The limits are applied before takeIdentity
 * or driveEveryOperation loads anything. A refused plugin still gives exit status 0, since the
 * parent takes anything else after an answer for a crash.
 */
#include "ChildMain.h"

#include "ChildAnswer.h"
#include "Inspect.h"
#include "ReportJson.h"
#include "Run.h"

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

int childMain(const QString& command, const QString& file, const QString& output,
              const ChildLimits& limits)
{
#if defined(Q_OS_UNIX)
    // A group of its own, which the parent ends with it: whatever the
    // plugin starts goes too.
    ::setpgid(0, 0);
#endif
    keepAnswersApart(output);
    applyChildLimits(limits);
    // Sent before the plugin is touched: a child that dies without it is blamed on the Qt
    // platform, not on the file.
    sendStarted();
    QJsonObject result;
    if (command == QLatin1String("inspect")) {
        Identity identity;
        const Failure failure = takeIdentity(file, &identity);
        result.insert(QStringLiteral("failure"), failureJson(failure));
        if (!failure.failed())
            result.insert(QStringLiteral("identity"), identityJson(identity));
    } else {
        RunReport report;
        driveEveryOperation(file, report, &sendStep);
        result.insert(QStringLiteral("failure"), failureJson(report.failure));
        result.insert(QStringLiteral("completed"), report.completed);
    }
    sendResult(result);
    return 0;
}
