// Runs the benchmarks, then sets each plugin figure beside its baseline: the
// per-call difference and ratio against the direct call, and the loading
// ratio against the plain Qt plugin.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Remembers each benchmark's time per iteration in nanoseconds: the median
// where repetitions were asked for, else the single run.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
                continue;
            nanoseconds[run.run_name.str()] =
                run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

struct Pair {
    const char* what;
    const char* baseline;
    const char* measured;
};

const Pair pairs[] = {
    {"bool operation (ShowView)", "Call/bool/direct", "Call/bool/plugin"},
    {"QString result (GetPluginID)", "Call/QString/direct", "Call/QString/plugin"},
    {"LocateToNode(QString, int)", "Call/LocateToNode/direct", "Call/LocateToNode/plugin"},
    {"metaData() before loading", "Load/metaData/plain", "Load/metaData/TarnCfgRemPlugin"},
    {"load + instance + cast", "Load/instance/plain", "Load/instance/TarnCfgRemPlugin"},
};

void printSummary(const std::map<std::string, double>& ns)
{
    std::printf("\n%-30s %14s %14s %12s %7s\n", "", "baseline ns", "plugin ns", "difference",
                "ratio");
    for (const Pair& pair : pairs) {
        const auto baseline = ns.find(pair.baseline);
        const auto measured = ns.find(pair.measured);
        if (baseline == ns.end() || measured == ns.end())
            continue;
        std::printf("%-30s %14.2f %14.2f %+12.2f %7.2f\n", pair.what, baseline->second,
                    measured->second, measured->second - baseline->second,
                    measured->second / baseline->second);
    }
    std::printf("(calls: baseline is the direct TarnCfg call; loading: a plain moc plugin)\n");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter.nanoseconds);
    return 0;
}
