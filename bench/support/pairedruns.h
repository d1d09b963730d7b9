#pragma once

// Figures a shared machine cannot flip. A program and its reference run one right after the other,
// the pair repeated (at least five times), the order swapped from pair to pair (so that a load that
// rises or falls over the minutes of the benchmark slows the first and the second run alike), and an
// aim is judged on the median of the pairs' ratios: one slow run moves a median of five by nothing.
//
// report() writes, beside the medians of both sides, the figure "<ratio>" (the median ratio), its aim
// "<ratio>_aim", "<ratio>_pairs" (the number of pairs) and "<ratio>_lowest" / "<ratio>_highest" (the
// range of the ratios). scripts/bench.sh judges an aim only on a figure of at least five pairs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace pairedruns {

constexpr int kPairs = 5;

// The median: the middle value, or the mean of the two middle ones.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct Result
{
    double program = 0;   // median seconds of the program's runs
    double reference = 0; // median seconds of the reference's runs
    double ratio = 0;     // median of the pairs' ratios program / reference
    double lowest = 0;
    double highest = 0;
    int pairs = 0;
};

// A run of one side: its seconds, or a negative number when it failed.
using Run = std::function<double()>;

enum class Failed { Nothing, Program, Reference };

// One unmeasured run of each side first (it fills the caches), then the pairs. Stops at the first
// failed run and says which side failed.
inline Failed run(const Run& program, const Run& reference, Result* result, int pairs = kPairs)
{
    if (program() < 0)
        return Failed::Program;
    if (reference() < 0)
        return Failed::Reference;
    std::vector<double> programs, references, ratios;
    for (int i = 0; i < pairs; ++i) {
        double p = 0, r = 0;
        if (i % 2 == 0) {
            p = program();
            r = p < 0 ? 0 : reference();
        } else {
            r = reference();
            p = r < 0 ? 0 : program();
        }
        if (p < 0)
            return Failed::Program;
        if (r <= 0)
            return Failed::Reference;
        programs.push_back(p);
        references.push_back(r);
        ratios.push_back(p / r);
    }
    result->program = median(programs);
    result->reference = median(references);
    result->ratio = median(ratios);
    result->lowest = *std::min_element(ratios.begin(), ratios.end());
    result->highest = *std::max_element(ratios.begin(), ratios.end());
    result->pairs = pairs;
    return Failed::Nothing;
}

inline void report(benchmark::State& state, const Result& result, const std::string& ratioName, double aim,
                   const std::string& programName = "program_s", const std::string& referenceName = "reference_s")
{
    state.counters[programName] = result.program;
    state.counters[referenceName] = result.reference;
    state.counters[ratioName] = result.ratio;
    state.counters[ratioName + "_aim"] = aim;
    state.counters[ratioName + "_pairs"] = result.pairs;
    state.counters[ratioName + "_lowest"] = result.lowest;
    state.counters[ratioName + "_highest"] = result.highest;
}

} // namespace pairedruns
