// Cost of one right-hand-side evaluation, one solver call, one objective
// evaluation and one full-output run (task 1) on the bundled example; the last
// two both in one process with every ordering computed anew and with the
// experiments in processes of their own and the orderings reused, side by side.
// Run from the build directory: bench/nerivo_bench
#include "concentrations.h"
#include "experiment_process.h"
#include "ldistr.h"
#include "objective.h"
#include "ordering_cache.h"
#include "parray.h"
#include "processor_clock.h"
#include "runstate.h"
#include "state.h"
#include "stiffbridge.h"
#include "ties.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Loads the example's first parameter set as the start-up evaluation does, in
// a copy of the example (task 1 writes its time courses there).
void load_example()
{
    static bool loaded = false;
    if (loaded) return;
    std::string dir = (fs::temp_directory_path() / "nerivo-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    fs::copy(NERIVO_EXAMPLES, dir, fs::copy_options::recursive);
    fs::create_directories(fs::path(dir) / "output" / "kin");
    if (chdir(dir.c_str()) != 0) {
        std::perror(dir.c_str());
        std::exit(1);
    }
    std::atexit([] {
        const fs::path here = fs::current_path();
        if (chdir("/") == 0) fs::remove_all(here);
    });
    if (Problem.read(itmp, tmp, "sdata0/1") >= 1e12) std::exit(1);
    for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
    parameter_ratio();
    fulloutput = 0;
    loaded = true;
}

void BM_RightHandSide(benchmark::State& state)
{
    load_example();
    horse.readExp("edata/ea1");
    for (int i = 0; i < numx; i++) xx[i] = xinit1[i];
    for (double& v : yy) v = 0;
    Problem.init();
    horse.ssc(yy);
    horse.setstm();
    std::vector<double> y(yy, yy + N$), ydot(N$);
    for (auto _ : state) {
        model$(N$, 0.0, y.data(), ydot.data());
        benchmark::DoNotOptimize(ydot.data());
    }
}
BENCHMARK(BM_RightHandSide)->Unit(benchmark::kMicrosecond);

// One fresh solver call over one second from the initial state of experiment
// A1, as the full-output branch makes once per second of an experiment; with
// the ordering computed anew (0) or reused (1).
void BM_OneSecondSolverCall(benchmark::State& state)
{
    load_example();
    horse.readExp("edata/ea1");
    ordering_cache_on = state.range(0) == 1;
    ordering_cache_clear();
    std::vector<double> start;
    long evaluations = 0, calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < numx; i++) xx[i] = xinit1[i];
        for (double& v : yy) v = 0;
        Problem.init();
        horse.ssc(yy);
        horse.setstm();
        const long before = model_evaluations;
        state.ResumeTiming();
        benchmark::DoNotOptimize(horse.solverdlsodes(1.0));
        evaluations += model_evaluations - before;
        calls++;
    }
    state.counters["rhs_per_call"] = static_cast<double>(evaluations) / static_cast<double>(calls);
    state.counters["nnz"] = iwork[18];
    state.counters["ngp"] = iwork[19];
    state.counters["lenrw"] = iwork[16];
    state.counters["nst"] = iwork[10];
    state.counters["nje"] = iwork[12];
}
BENCHMARK(BM_OneSecondSolverCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The two ways of evaluating: 0 everything in this process, every ordering
// computed anew; 1 experiments A2 and B in processes of their own, orderings
// reused.
void choose_path(benchmark::State& state)
{
    const bool spread = state.range(0) == 1;
    experiments_in_processes = spread;
    ordering_cache_on = spread;
    ordering_cache_clear();
    state.SetLabel(spread ? "processes, reused orderings" : "one process, orderings anew");
}

// Seconds per run of each benchmark and path, for the ratios printed at the end.
std::map<std::string, double> seconds_per_run;

template <class Run>
void measure(benchmark::State& state, const std::string& name, Run&& run)
{
    long evaluations = 0, runs = 0;
    double objective = 0, seconds = 0;
    const long processor = processor_microseconds();
    const OrderingCacheCounts orderings = ordering_cache_counts();
    for (auto _ : state) {
        const long before = model_evaluations;
        const auto begin = std::chrono::steady_clock::now();
        objective = run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        evaluations += model_evaluations - before;
        runs++;
    }
    seconds_per_run[name + (state.range(0) == 1 ? "/processes" : "/one process")] = seconds / runs;
    state.counters["objective"] = objective;
    state.counters["rhs_per_run"] = static_cast<double>(evaluations) / static_cast<double>(runs);
    state.counters["processor_s"] = static_cast<double>(processor_microseconds() - processor) / 1e6 / runs;
    const OrderingCacheCounts now = ordering_cache_counts();
    state.counters["orderings_computed"] = static_cast<double>(now.computed - orderings.computed) / runs;
    state.counters["orderings_reused"] = static_cast<double>(now.answered - orderings.answered) / runs;
}

// One objective evaluation after the start-up evaluation of the same set (which
// has met its structures once).
void BM_Objective(benchmark::State& state)
{
    load_example();
    fulloutput = 0;
    choose_path(state);
    solve();
    measure(state, "objective", solve);
}
BENCHMARK(BM_Objective)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Task 1 after the start-up evaluation: the whole example with full output, 360
// one-second solver calls; its progress lines go to /dev/null.
void BM_TaskOne(benchmark::State& state)
{
    load_example();
    fulloutput = 0;
    choose_path(state);
    solve();
    fulloutput = 1;
    std::fflush(stdout);
    const int out = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    measure(state, "task 1", solve);
    std::fflush(stdout);
    dup2(out, STDOUT_FILENO);
    close(out);
    close(null);
    fulloutput = 0;
}
BENCHMARK(BM_TaskOne)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* name : {"objective", "task 1"}) {
        const auto one = seconds_per_run.find(std::string(name) + "/one process");
        const auto spread = seconds_per_run.find(std::string(name) + "/processes");
        if (one == seconds_per_run.end() || spread == seconds_per_run.end()) continue;
        std::printf("%s: %.2f s in one process with orderings anew, %.2f s with processes and reused orderings: %.1fx\n",
                    name, one->second, spread->second, one->second / spread->second);
    }
    return 0;
}
