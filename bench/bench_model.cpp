// Cost of one right-hand-side evaluation and of one objective evaluation on the
// bundled example. Run from the build directory: bench/nerivo_bench
#include "concentrations.h"
#include "ldistr.h"
#include "objective.h"
#include "parray.h"
#include "runstate.h"
#include "state.h"
#include "stiffbridge.h"
#include "ties.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// Loads the example's first parameter set as the start-up evaluation does.
void load_example()
{
    static bool loaded = false;
    if (loaded) return;
    if (chdir(NERIVO_EXAMPLES) != 0) {
        std::perror(NERIVO_EXAMPLES);
        std::exit(1);
    }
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
// A1, as the full-output branch makes once per second of an experiment.
void BM_OneSecondSolverCall(benchmark::State& state)
{
    load_example();
    horse.readExp("edata/ea1");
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
BENCHMARK(BM_OneSecondSolverCall)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Solve(benchmark::State& state)
{
    load_example();
    long evaluations = 0, runs = 0;
    double objective = 0;
    for (auto _ : state) {
        const long before = model_evaluations;
        objective = solve();
        evaluations += model_evaluations - before;
        runs++;
    }
    state.counters["objective"] = objective;
    state.counters["rhs_per_solve"] = static_cast<double>(evaluations) / static_cast<double>(runs);
}
BENCHMARK(BM_Solve)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
