// Loading this plugin against a plain Qt plugin built the same way: reading
// the metadata, and load + instance + cast (unloading between rounds is not
// timed).

#include "BenchPlugins.h"
#include "OtherInterfacePlugin.h"

#include <QtCore/QPluginLoader>

#include <benchmark/benchmark.h>

namespace {

void metaData(benchmark::State& state, const QString& file)
{
    for (auto _ : state) {
        // A fresh loader each round: Qt caches the metadata per open library.
        QPluginLoader loader(file);
        benchmark::DoNotOptimize(loader.metaData());
    }
}

template <typename Interface>
void loadAndCast(benchmark::State& state, const QString& file)
{
    for (auto _ : state) {
        QPluginLoader loader(file);
        auto* api = qobject_cast<Interface*>(loader.instance());
        if (!api) {
            state.SkipWithError(qPrintable(loader.errorString()));
            break;
        }
        benchmark::DoNotOptimize(api);
        state.PauseTiming();
        loader.unload();
        state.ResumeTiming();
    }
}

void metaDataAdapter(benchmark::State& state)
{
    metaData(state, BenchPlugins::shippedFile());
}

void metaDataPlain(benchmark::State& state)
{
    metaData(state, BenchPlugins::plainFile());
}

void loadAdapter(benchmark::State& state)
{
    loadAndCast<Kelvo::IpluginInterfaceAPI>(state, BenchPlugins::shippedFile());
}

void loadPlain(benchmark::State& state)
{
    loadAndCast<TarnFixture::IOtherInterface>(state, BenchPlugins::plainFile());
}

} // namespace

BENCHMARK(metaDataAdapter)->Name("Load/metaData/TarnCfgRemPlugin")->Unit(benchmark::kMicrosecond);
BENCHMARK(metaDataPlain)->Name("Load/metaData/plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(loadAdapter)->Name("Load/instance/TarnCfgRemPlugin")->Unit(benchmark::kMicrosecond);
BENCHMARK(loadPlain)->Name("Load/instance/plain")->Unit(benchmark::kMicrosecond);
