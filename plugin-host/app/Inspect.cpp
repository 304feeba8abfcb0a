#include "Inspect.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QVector>
#include <QtCore/QWaitCondition>

#include <memory>
#include <vector>

namespace {

// The reports of one inspect: taken by the workers one target at a time,
// handed back in order.
struct SharedWork {
    QMutex mutex;
    QWaitCondition finished;
    int next = 0;
    QVector<InspectReport> reports;
    QVector<bool> done;
};

// A thread of Qt's own, with an event dispatcher, as QProcess needs.
class InspectWorker : public QThread {
public:
    InspectWorker(SharedWork& shared, const QList<InspectTarget>& all, const HostSetup& hostSetup,
                  const LoadSettings& load, const InspectOptions& inspect)
        : work(shared)
        , targets(all)
        , host(hostSetup)
        , settings(load)
        , options(inspect)
    {
    }

protected:
    void run() override
    {
        for (;;) {
            int index = 0;
            {
                const QMutexLocker lock(&work.mutex);
                if (work.next == targets.size())
                    return;
                index = work.next++;
            }
            const InspectReport report = inspectPlugin(targets.at(index), host, settings, options);
            const QMutexLocker lock(&work.mutex);
            work.reports[index] = report;
            work.done[index] = true;
            work.finished.wakeAll();
        }
    }

private:
    SharedWork& work;
    const QList<InspectTarget>& targets;
    const HostSetup& host;
    const LoadSettings& settings;
    const InspectOptions& options;
};

} // namespace

InspectReport inspectPlugin(const InspectTarget& target, const HostSetup& host,
                            const LoadSettings& settings, const InspectOptions& options)
{
    const QString& file = target.file;
    InspectReport report;
    report.file = file;
    if (QFileInfo(file).isDir()) {
        report.failure = {Problem::NoPlugins,
                          QStringLiteral("is a folder with no plugin file in it"), QString()};
        return report;
    }
    // One reading of the file, for the load check and the host's rules.
    ExamineOptions examine;
    examine.noLoad = options.noLoad;
    examine.hostQtVersion = host.profile.qtVersion;
    examine.hostOrder = host.folderOrder();
    const PluginFile plugin = examinePluginFile(file, examine);
    report.judgedForTheHost = plugin.judgedForTheHost;
    report.hostChecked = QFileInfo(file).isFile();
    if (report.hostChecked)
        report.host = plugin.read ? checkForHost(plugin.binary, host.profile)
                                  : checkForHost(file, host.profile);
    report.failure = plugin.failure;
    report.hasMetaData = plugin.hasMetaData;
    report.metaData = plugin.metaData;
    report.dependencies = plugin.dependencies;
    report.skipped = target.foundInFolder && (report.failure.problem == Problem::NotQtPlugin ||
                                              report.failure.problem == Problem::NotSharedLibrary);
    // Nothing of the file runs: its bytes are the verdict.
    if (options.noLoad)
        return report;
    report.loaded = true;
    if (report.failure.problem == Problem::IncompatibleQt) {
        report.failure.qtError = qtRefusal(file, settings);
        return report;
    }
    if (report.failure.failed())
        return report;

    const ChildOutcome child = inspectInChild(file, settings);
    report.failure = child.failure;
    report.hasIdentity = child.hasIdentity;
    report.identity = child.identity;
    return report;
}

void inspectAll(const QList<InspectTarget>& targets, const HostSetup& host,
                const LoadSettings& settings, const InspectOptions& options, int jobs,
                const std::function<void(const InspectReport&)>& onReport)
{
    if (jobs <= 1 || targets.size() <= 1) {
        for (const InspectTarget& target : targets)
            onReport(inspectPlugin(target, host, settings, options));
        return;
    }
    // Qt fills its cache of the program's path on first use, without a lock:
    // filled here, before any worker asks for it.
    QCoreApplication::applicationFilePath();
    SharedWork work;
    work.reports.resize(targets.size());
    work.done.fill(false, targets.size());
    std::vector<std::unique_ptr<InspectWorker>> workers;
    for (int i = 0; i < qMin(jobs, targets.size()); ++i) {
        workers.emplace_back(new InspectWorker(work, targets, host, settings, options));
        workers.back()->start();
    }
    for (int index = 0; index < targets.size(); ++index) {
        InspectReport report;
        {
            QMutexLocker lock(&work.mutex);
            while (!work.done.at(index))
                work.finished.wait(&work.mutex);
            report = work.reports.at(index);
        }
        onReport(report);
    }
    for (const auto& worker : workers)
        worker->wait();
}
