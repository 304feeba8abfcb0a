#include "Inspect.h"

#include "FileWords.h"
#include "HostLoad.h"
#include "SoSearch.h"
#include "ThisProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QVector>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace pluginhost {

namespace {

// The reports of one inspect: taken by the workers one target at a time,
// handed back in order. The standard library's lock, which the thread
// sanitizer sees taken and given back.
struct SharedWork {
    std::mutex mutex;
    std::condition_variable finished;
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

    // Whether the system made the thread: one it made is running, or ran.
    bool made() const { return isRunning() || began; }

protected:
    void run() override
    {
        began = true;
        for (;;) {
            int index = 0;
            {
                const std::lock_guard<std::mutex> lock(work.mutex);
                if (work.next == targets.size())
                    return;
                index = work.next++;
            }
            const InspectReport report = inspectPlugin(targets.at(index), host, settings, options);
            const std::lock_guard<std::mutex> lock(work.mutex);
            work.reports[index] = report;
            work.done[index] = true;
            work.finished.notify_all();
        }
    }

private:
    std::atomic<bool> began{false};
    SharedWork& work;
    const QList<InspectTarget>& targets;
    const HostSetup& host;
    const LoadSettings& settings;
    const InspectOptions& options;
};

} // namespace

InspectCounts countVerdicts(const QList<InspectReport>& reports)
{
    InspectCounts counts;
    counts.checked = reports.size();
    for (const InspectReport& report : reports) {
        if (report.skipped) {
            ++counts.skipped;
        } else if (loadsDespite(report.failure.problem)) {
            ++counts.endingHostAtCall;
        } else if (report.failure.failed()) {
            ++counts.notLoadable;
            if (report.failure.problem == Problem::CrashesHostLoader)
                counts.crashingHostLoader << report.file;
        } else {
            ++counts.loadable;
            if (report.hostChecked && report.host.ready())
                ++counts.ready;
        }
    }
    return counts;
}

namespace {

InspectReport judge(const InspectTarget& target, const HostSetup& host,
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
    examine.judgeForTheHost = true;
    examine.hostQtVersion = host.profile.qtVersion;
    examine.hostDebug = host.profile.debug;
    examine.hostOrder = host.folderOrder();
    const PluginFile plugin = examinePluginFile(file, examine);
    report.judgedForTheHost = plugin.judgedForTheHost;
    report.hostChecked = QFileInfo(file).isFile();
    report.failure = plugin.failure;
    if (report.hostChecked) {
        report.host = plugin.read ? checkForHost(file, plugin.binary, host.profile)
                                  : checkForHost(file, host.profile);
        report.failure = causeFirst(file, plugin, report.host, examine);
    }
    report.hasMetaData = plugin.hasMetaData;
    report.metaData = plugin.metaData;
    report.dependencies = plugin.dependencies;
    report.skipped = target.foundInFolder && (report.failure.problem == Problem::NotQtPlugin ||
                                              report.failure.problem == Problem::NotSharedLibrary);
    // Nothing of the file runs: its bytes are the verdict.
    if (options.noLoad) {
        report.notLoadedBecause = QStringLiteral("--no-load");
        return report;
    }
    // A file this system cannot load has its bytes for its verdict too.
    if (report.judgedForTheHost) {
        report.cannotLoadHere = true;
        report.notLoadedBecause = QStringLiteral("a %1 Windows DLL cannot be loaded on %2")
                                      .arg(machineText(plugin.binary), thisPlatformText());
        return report;
    }
    const HostLoad hostLoad = planLoad(host, report.dependencies);
    if (!hostLoad.standsIn) {
        report.notLoadedBecause = hostLoad.whyNot;
        return report;
    }
    report.loaded = true;
    LoadSettings load = settings;
    load.hostDlls = hostLoad.preload;
    if (report.failure.problem == Problem::IncompatibleQt ||
        report.failure.problem == Problem::WrongBuild) {
        report.failure.qtError = qtRefusal(file, load);
        return report;
    }
    if (report.failure.failed())
        return report;

    const ChildOutcome child = inspectInChild(file, load);
    report.failure = child.failure;
    report.hasIdentity = child.hasIdentity;
    report.identity = child.identity;
    return report;
}

} // namespace

InspectReport inspectPlugin(const InspectTarget& target, const HostSetup& host,
                            const LoadSettings& settings, const InspectOptions& options)
{
    InspectReport report = judge(target, host, settings, options);
    report.host.loadable = !report.failure.failed();
    return report;
}

void inspectAll(const QList<InspectTarget>& targets, const HostSetup& host,
                const LoadSettings& settings, const InspectOptions& options, int jobs,
                const std::function<void(const InspectReport&)>& onReport)
{
    const int wanted = qMin(jobs, targets.size());
    const auto oneAtATime = [&] {
        for (const InspectTarget& target : targets)
            onReport(inspectPlugin(target, host, settings, options));
    };
    if (wanted <= 1) {
        oneAtATime();
        return;
    }
    // Qt fills its caches of the program's path and folder on first use,
    // without a lock: filled here, before any worker asks for them, with
    // what the library search asks the system once.
    QCoreApplication::applicationFilePath();
    QCoreApplication::applicationDirPath();
    prepareSharedObjectSearch();
    SharedWork work;
    work.reports.resize(targets.size());
    work.done.fill(false, targets.size());
    std::vector<std::unique_ptr<InspectWorker>> workers;
    for (int i = 0; i < wanted; ++i) {
        workers.emplace_back(new InspectWorker(work, targets, host, settings, options));
        workers.back()->start();
        // A thread the system would not make (too little address space for
        // its stack, too many processes): none is tried after it.
        if (!workers.back()->made()) {
            workers.pop_back();
            break;
        }
    }
    if (int(workers.size()) < wanted) {
        std::fprintf(stderr,
                     "plugin-host: only %d of %d worker threads could start; judging %d file%s "
                     "at a time\n",
                     int(workers.size()), wanted, qMax(1, int(workers.size())),
                     workers.size() > 1 ? "s" : "");
        std::fflush(stderr);
    }
    if (workers.empty()) {
        oneAtATime();
        return;
    }
    for (int index = 0; index < targets.size(); ++index) {
        InspectReport report;
        {
            std::unique_lock<std::mutex> lock(work.mutex);
            work.finished.wait(lock, [&] { return work.done.at(index); });
            report = work.reports.at(index);
        }
        onReport(report);
    }
    for (const auto& worker : workers)
        worker->wait();
}

} // namespace pluginhost
