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
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Makes a fresh copy of the example (task 1 writes its time courses there),
// removed at exit, and works in it.
void enter_example_copy()
{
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
}

// Loads the example's first parameter set as the start-up evaluation does.
void load_first_set()
{
    if (Problem.read(itmp, tmp, "sdata0/1") >= 1e12) std::exit(1);
    for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
    parameter_ratio();
    fulloutput = 0;
}

// The example's first set in a copy of the example, once for the benchmarks
// of this process.
void load_example()
{
    static bool loaded = false;
    if (loaded) return;
    enter_example_copy();
    std::atexit([] {
        const fs::path here = fs::current_path();
        if (chdir("/") == 0) fs::remove_all(here);
    });
    load_first_set();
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
    ordering_cache_prepare();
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

// Seconds per run of each benchmark and path, for the ratios printed at the
// end, and the bits of the result of its last run, which must be the same
// both ways; and the processor seconds per run, the experiment processes'
// included.
std::map<std::string, double> seconds_per_run;
std::map<std::string, double> processor_seconds_per_run;
std::map<std::string, std::uint64_t> result_bits;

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
    const std::string key = name + (state.range(0) == 1 ? "/processes" : "/one process");
    seconds_per_run[key] = seconds / runs;
    processor_seconds_per_run[key] = static_cast<double>(processor_microseconds() - processor) / 1e6 / runs;
    std::memcpy(&result_bits[key], &objective, sizeof objective);
    state.counters["objective"] = objective;
    state.counters["rhs_per_run"] = static_cast<double>(evaluations) / static_cast<double>(runs);
    state.counters["processor_s"] = processor_seconds_per_run[key];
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

// The processor time of one objective evaluation (the annealing's budget is
// processor time), in one process (0) and with the experiment processes (1),
// both with the orderings reused from an earlier evaluation of the same set;
// and, to tell what the machine adds when several processes compute at once,
// in one process while two other processes compute experiments A2 and B
// over and over (2).
void BM_ObjectiveProcessorTime(benchmark::State& state)
{
    load_example();
    fulloutput = 0;
    const bool spread = state.range(0) == 1, beside = state.range(0) == 2;
    experiments_in_processes = spread;
    ordering_cache_on = true;
    ordering_cache_prepare();
    state.SetLabel(spread   ? "processes, reused orderings"
                   : beside ? "one process beside two computing ones, reused orderings"
                            : "one process, reused orderings");
    solve();
    pid_t busy[2] = {-1, -1};
    for (int k = 0; beside && k < 2; k++)
        if ((busy[k] = fork()) == 0) {
            std::fclose(stdout);
            for (;;) experiment(k + 2);
        }
    measure(state, beside ? "objective, processor time/beside" : "objective, processor time", solve);
    for (const pid_t pid : busy)
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
}
BENCHMARK(BM_ObjectiveProcessorTime)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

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

// Peak memory of task 1 with a long experiment: B sampled at 5, 10 and 20
// minutes (1200 one-second solver calls), A1 and A2 as in the example. Each
// way runs in a process of its own, so that its peak resident memory is its
// own; with the experiment processes their peak and the bytes of their
// records (kept in memory files, in no process's resident memory) count too.
struct Peak {
    double seconds, objective;
    long program_kib, process_kib;
    std::size_t record_bytes;
};

long peak_resident_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

Peak long_task_one(bool spread)
{
    int channel[2];
    if (pipe(channel) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        enter_example_copy();
        const fs::path copy = fs::current_path();
        load_first_set();
        std::string eb;
        {
            std::ifstream in("edata/eb");
            std::ostringstream changed;
            std::string line;
            for (int n = 1; std::getline(in, line); n++) changed << (n == 2 ? "5 10 20 -1" : line) << "\n";
            eb = changed.str();
        }
        std::ofstream("edata/eb", std::ios::trunc) << eb;
        experiments_in_processes = spread;
        // Both ways reuse orderings from a store of their own, whatever
        // benchmark ran before this one.
        ordering_cache_on = true;
        ordering_cache_prepare();
        ordering_cache_clear();
        solve();
        // From here on only the task's own memory is counted.
        std::ofstream("/proc/self/clear_refs") << "5";
        peak_record_bytes = 0;
        fulloutput = 1;
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        const auto begin = std::chrono::steady_clock::now();
        Peak p{};
        p.objective = solve();
        p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        p.program_kib = peak_resident_kib();
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        p.process_kib = spread ? children.ru_maxrss : 0;
        p.record_bytes = peak_record_bytes;
        const bool sent = write(channel[1], &p, sizeof p) == sizeof p;
        if (chdir("/") == 0) fs::remove_all(copy);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    Peak p{};
    const bool got = read(channel[0], &p, sizeof p) == sizeof p;
    close(channel[0]);
    waitpid(pid, nullptr, 0);
    if (!got) std::exit(1);
    return p;
}

void BM_LongTaskOneMemory(benchmark::State& state)
{
    const bool spread = state.range(0) == 1;
    state.SetLabel(spread ? "processes, reused orderings" : "one process, reused orderings");
    Peak p{};
    for (auto _ : state) p = long_task_one(spread);
    const std::string key = std::string("long task 1") + (spread ? "/processes" : "/one process");
    seconds_per_run[key] = p.seconds;
    std::memcpy(&result_bits[key], &p.objective, sizeof p.objective);
    state.counters["objective"] = p.objective;
    state.counters["program_peak_MiB"] = p.program_kib / 1024.0;
    state.counters["process_peak_MiB"] = p.process_kib / 1024.0;
    state.counters["records_MiB"] = static_cast<double>(p.record_bytes) / (1 << 20);
    // Two experiment processes at once at the most.
    state.counters["total_MiB"] = (p.program_kib + 2.0 * p.process_kib) / 1024.0 +
                                  static_cast<double>(p.record_bytes) / (1 << 20);
}
BENCHMARK(BM_LongTaskOneMemory)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* name : {"objective", "task 1", "long task 1"}) {
        const std::string one = std::string(name) + "/one process", spread = std::string(name) + "/processes";
        if (seconds_per_run.count(one) == 0 || seconds_per_run.count(spread) == 0) continue;
        std::printf("%s: %.2f s in one process, %.2f s with processes: %.1fx; results %s\n", name,
                    seconds_per_run[one], seconds_per_run[spread], seconds_per_run[one] / seconds_per_run[spread],
                    result_bits[one] == result_bits[spread] ? "identical to the bit" : "DIFFERENT");
    }
    const std::string one = "objective, processor time/one process", spread = "objective, processor time/processes",
                      beside = "objective, processor time/beside/one process";
    const auto more = [&](const std::string& key) {
        return 100.0 * (processor_seconds_per_run[key] / processor_seconds_per_run[one] - 1.0);
    };
    if (processor_seconds_per_run.count(one) != 0 && processor_seconds_per_run.count(spread) != 0)
        std::printf("objective, processor time (reused orderings both ways): %.2f s in one process, %.2f s with "
                    "processes: %+.0f %%; results %s\n",
                    processor_seconds_per_run[one], processor_seconds_per_run[spread], more(spread),
                    result_bits[one] == result_bits[spread] ? "identical to the bit" : "DIFFERENT");
    if (processor_seconds_per_run.count(one) != 0 && processor_seconds_per_run.count(beside) != 0)
        std::printf("objective, processor time in one process beside two processes computing: %.2f s: %+.0f %%\n",
                    processor_seconds_per_run[beside], more(beside));
    return 0;
}
