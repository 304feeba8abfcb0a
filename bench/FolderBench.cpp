// plugin-host on one plugin against qtplugininfo, and on a plugins folder of
// 100 copies against the system's own readers of the same files: inspect
// --no-load against readelf -d -s (ELF) and llvm-readobj --coff-imports
// --coff-exports (PE), and loading one file after another against side by
// side (--jobs). Each run is a whole process start, as a user meets it; the
// paired benchmarks run the two commands in turn and give their ratio.

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int copies = 100;

// A folder of `copies` copies of `file`, named with `suffix`, beside
// `companion` (what every copy needs), made once per benchmark.
class CopiesFolder {
public:
    CopiesFolder(const QString& file, const QString& suffix, const QString& companion)
    {
        for (int i = 0; i < copies; ++i)
            QFile::copy(file, dir.path() + QStringLiteral("/libP%1%2").arg(i).arg(suffix));
        if (!companion.isEmpty())
            QFile::copy(companion, dir.path() + QLatin1Char('/') + QFileInfo(companion).fileName());
    }
    QString path() const { return dir.path(); }
    QStringList files(const QString& suffix) const
    {
        QStringList all;
        for (const QString& name : QDir(dir.path()).entryList({QLatin1Char('*') + suffix}))
            all << dir.path() + QLatin1Char('/') + name;
        return all;
    }

private:
    QTemporaryDir dir;
};

void runEach(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    for (auto _ : state) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(300000)) {
            state.SkipWithError("did not finish");
            return;
        }
    }
    state.counters["files"] = copies;
}

// One whole run of `program`, in seconds; negative where it did not finish.
double timedRun(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const bool finished = process.waitForFinished(300000);
    return finished ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

struct Command {
    QString program;
    QStringList arguments;
};

// `measured` and `yardstick` in turn, each iteration timing `measured`; the
// yardstick's time and the ratio of the two sums are counters.
void paired(benchmark::State& state, const Command& measured, const Command& yardstick)
{
    double measuredSum = 0;
    double yardstickSum = 0;
    for (auto _ : state) {
        const double a = timedRun(measured.program, measured.arguments);
        const double b = timedRun(yardstick.program, yardstick.arguments);
        if (a < 0 || b < 0) {
            state.SkipWithError("did not finish");
            return;
        }
        state.SetIterationTime(a);
        measuredSum += a;
        yardstickSum += b;
    }
    state.counters["yardstick_ms"] =
        benchmark::Counter(yardstickSum * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = measuredSum / yardstickSum;
}

const QString pluginHost = QStringLiteral(TARN_PLUGIN_HOST_FILE);

// `program` with `arguments` on a folder of copies of `file`: given the
// folder itself, or (for the system's readers) every file in it.
void readFolder(benchmark::State& state, const QString& file, const QString& suffix,
                const QString& program, const QStringList& arguments, bool eachFile)
{
    const CopiesFolder folder(file, suffix, QString());
    runEach(state, program,
            arguments + (eachFile ? folder.files(suffix) : QStringList{folder.path()}));
}

const QString elfPlugin = QStringLiteral(TARN_SHIPPED_PLUGIN_FILE);

// The loader's questions of every copy and of what each needs, against the
// system's reader of their headers and symbols.
void elfNoLoadAgainstReadelf(benchmark::State& state)
{
    const CopiesFolder folder(elfPlugin, QStringLiteral(".so"), QString());
    paired(state,
           {pluginHost, {QStringLiteral("--no-load"), QStringLiteral("inspect"), folder.path()}},
           {QStringLiteral("readelf"), QStringList{QStringLiteral("-d"), QStringLiteral("-s")} +
                                           folder.files(QStringLiteral(".so"))});
    state.counters["files"] = copies;
}

#if defined(TARN_QTPLUGININFO)
// One plugin: its metadata and the libraries it needs, against Qt's own
// reader of its metadata.
void oneFileAgainstQtPluginInfo(benchmark::State& state)
{
    paired(state, {pluginHost, {QStringLiteral("--no-load"), QStringLiteral("inspect"), elfPlugin}},
           {QStringLiteral(TARN_QTPLUGININFO), {elfPlugin}});
}
BENCHMARK(oneFileAgainstQtPluginInfo)
    ->Name("OneFile/ELF/plugin-host --no-load vs qtplugininfo")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);
#endif

#if defined(TARN_KIT_PLUGIN_FILE)
const QString pePlugin = QStringLiteral(TARN_KIT_PLUGIN_FILE);

void peNoLoad(benchmark::State& state)
{
    readFolder(state, pePlugin, QStringLiteral(".dll"), pluginHost,
               {QStringLiteral("--no-load"), QStringLiteral("--host-dir"),
                QStringLiteral(TARN_KIT_HOST_DIR), QStringLiteral("inspect")},
               false);
}

void peLlvmReadobj(benchmark::State& state)
{
    readFolder(state, pePlugin, QStringLiteral(".dll"), QStringLiteral("llvm-readobj"),
               {QStringLiteral("--coff-imports"), QStringLiteral("--coff-exports")}, true);
}
BENCHMARK(peNoLoad)
    ->Name("Folder/PE/plugin-host --no-load")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(peLlvmReadobj)
    ->Name("Folder/PE/llvm-readobj")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
#endif

#if defined(TARN_TARNCFG_FILE)
// Loading, each copy in a child: one at a time, then side by side.
void loading(benchmark::State& state)
{
    const CopiesFolder folder(QStringLiteral(TARN_SHIPPED_PLUGIN_FILE), QStringLiteral(".so"),
                              QStringLiteral(TARN_TARNCFG_FILE));
    runEach(state, pluginHost,
            {QStringLiteral("--jobs"), QString::number(state.range(0)), QStringLiteral("inspect"),
             folder.path()});
    state.counters["jobs"] = double(state.range(0));
}

BENCHMARK(loading)
    ->Name("Folder/ELF/plugin-host inspect")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
#endif

BENCHMARK(elfNoLoadAgainstReadelf)
    ->Name("Folder/ELF/plugin-host --no-load vs readelf -d -s")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

} // namespace
