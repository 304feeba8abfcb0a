// plugin-host on a plugins folder of 100 copies, against the system's own
// readers of the same files: inspect --no-load against readelf -d -s (ELF)
// and llvm-readobj --coff-imports --coff-exports (PE), and loading one file
// after another against side by side (--jobs). Each run is a whole process
// start, as a user meets it; the ratios are read from the times.

#include <QtCore/QDir>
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

void elfNoLoad(benchmark::State& state)
{
    readFolder(state, elfPlugin, QStringLiteral(".so"), pluginHost,
               {QStringLiteral("--no-load"), QStringLiteral("inspect")}, false);
}

void elfReadelf(benchmark::State& state)
{
    readFolder(state, elfPlugin, QStringLiteral(".so"), QStringLiteral("readelf"),
               {QStringLiteral("-d"), QStringLiteral("-s")}, true);
}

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

BENCHMARK(elfNoLoad)
    ->Name("Folder/ELF/plugin-host --no-load")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(elfReadelf)
    ->Name("Folder/ELF/readelf -d -s")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
