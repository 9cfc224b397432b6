#pragma once
// A console reporter that also keeps the real time per iteration of each
// benchmark, so that main can print the ratios a benchmark exists for.
// Runs are keyed "function/args" ("BM_CacheLoad/1000"), without the run's
// options (min_time, repetitions).

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace QxBench {

class SecondsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_seconds[Key(run)] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }

    // 0 for a benchmark that did not run (filtered out or failed).
    double Seconds(const std::string& name) const {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0.0 : it->second;
    }

private:
    static std::string Key(const Run& run) {
        return run.run_name.args.empty() ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
    }

    std::map<std::string, double> m_seconds;
};

}  // namespace QxBench
