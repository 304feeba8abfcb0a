// The three kinds of call, each made through the plugin's interface and
// straight into the library, in the same run. The library's answers are
// trivial, so what separates the two is the adapter's own cost.

#include "AllocationCounter.h"
#include "BenchPlugins.h"
#include "TarnCfg.h"

#include <benchmark/benchmark.h>

namespace {

// Heap allocations per call, counted over the timed loop only.
class AllocationsPerCall {
public:
    explicit AllocationsPerCall(benchmark::State& state)
        : state(state)
        , start(AllocationCounter::count())
    {
    }
    AllocationsPerCall(const AllocationsPerCall&) = delete;
    AllocationsPerCall& operator=(const AllocationsPerCall&) = delete;
    ~AllocationsPerCall()
    {
        if (AllocationCounter::available())
            state.counters["allocs/call"] = benchmark::Counter(
                double(AllocationCounter::count() - start), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state;
    std::uint64_t start;
};

void boolDirect(benchmark::State& state)
{
    AllocationsPerCall allocations(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(ShowRemView());
}

void boolPlugin(benchmark::State& state)
{
    Kelvo::IpluginInterfaceAPI* api = BenchPlugins::adapter();
    AllocationsPerCall allocations(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(api->ShowView());
}

void stringDirect(benchmark::State& state)
{
    AllocationsPerCall allocations(state);
    for (auto _ : state) {
        QString id = GetRemPluginID();
        benchmark::DoNotOptimize(id);
    }
}

void stringPlugin(benchmark::State& state)
{
    Kelvo::IpluginInterfaceAPI* api = BenchPlugins::adapter();
    AllocationsPerCall allocations(state);
    for (auto _ : state) {
        QString id = api->GetPluginID();
        benchmark::DoNotOptimize(id);
    }
}

// What handing out a copy of its own would cost: the library's string may be
// static data of the library, which a host keeping it past unload needs.
void stringPluginDetached(benchmark::State& state)
{
    Kelvo::IpluginInterfaceAPI* api = BenchPlugins::adapter();
    AllocationsPerCall allocations(state);
    for (auto _ : state) {
        const QString shared = api->GetPluginID();
        QString id(shared.unicode(), shared.size());
        benchmark::DoNotOptimize(id);
    }
}

// The host passes its node name by value: one copy at the call in both cases.
void locateDirect(benchmark::State& state)
{
    const QString node = QStringLiteral("Station 7/Feeder B");
    AllocationsPerCall allocations(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(RemLocateToNode(node, 3));
}

void locatePlugin(benchmark::State& state)
{
    Kelvo::IpluginInterfaceAPI* api = BenchPlugins::adapter();
    const QString node = QStringLiteral("Station 7/Feeder B");
    AllocationsPerCall allocations(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(api->LocateToNode(node, 3));
}

} // namespace

BENCHMARK(boolDirect)->Name("Call/bool/direct");
BENCHMARK(boolPlugin)->Name("Call/bool/plugin");
BENCHMARK(stringDirect)->Name("Call/QString/direct");
BENCHMARK(stringPlugin)->Name("Call/QString/plugin");
BENCHMARK(stringPluginDetached)->Name("Call/QString/plugin, detached copy");
BENCHMARK(locateDirect)->Name("Call/LocateToNode/direct");
BENCHMARK(locatePlugin)->Name("Call/LocateToNode/plugin");
