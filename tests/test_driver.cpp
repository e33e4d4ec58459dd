// The experiment driver and the objective: which intervals are integrated and
// for how long, which state is scored, what a failed solver call or an
// unreadable data file makes of the result, and what solve prints.
#include "concentrations.h"
#include "driver.h"
#include "ldistr.h"
#include "metabolites.h"
#include "objective.h"
#include "parray.h"
#include "reports.h"
#include "runstate.h"
#include "scales.h"
#include "state.h"
#include "stiffbridge.h"

#include "measured_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const double G = 10.0;  // outside glucose at time 0
const double failed = 9999999.0;
SolverEnd (*const realsolver)(double) = intervalsolver;

// Stand-in for the solver: a linear model in which outside glucose grows by one
// per second, so the glucose scored at a sampling time tells how long the state
// was integrated. Like the real right-hand side it leaves the species views on
// a scratch vector (full of garbage). Each call records its length and answers
// with the next scripted result (0 once the script is used up); a call that
// fails says that it stopped a quarter of the way.
struct Recorder {
    static std::vector<double> lengths;
    static std::vector<double> amp;  // AMP at the start of each call
    static std::vector<int> flags;   // conditionflag at each call
    static std::vector<int> script;
    static double burn;              // processor seconds to spend in the first call
    static double scratch[N$];

    static SolverEnd advance(double seconds)
    {
        const std::size_t n = lengths.size();
        lengths.push_back(seconds);
        amp.push_back(yy[namp]);
        flags.push_back(conditionflag);
        yy[horse.egluc.ind] += seconds;
        yy[namp] += 1;
        for (double& v : scratch) v = 1e6;
        horse.setiso(scratch);
        if (n == 0 && burn > 0) {
            const std::clock_t start = std::clock();
            volatile double x = 0;
            while (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC < burn) x = x + 1;
        }
        const int result = n < script.size() ? script[n] : 0;
        return {result, result == 1 ? seconds / 4 : seconds};
    }
    static void reset()
    {
        lengths.clear();
        amp.clear();
        flags.clear();
        script.clear();
        burn = 0;
    }
};
std::vector<double> Recorder::lengths;
std::vector<double> Recorder::amp;
std::vector<int> Recorder::flags;
std::vector<int> Recorder::script;
double Recorder::burn = 0;
double Recorder::scratch[N$];

class Driver : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0;
        for (int i = 0; i < numx; i++) xx[i] = xinit1[i] = 1.0;
        dt = Vi = Vm = cellmil = 1.0;
        conditionflag = 0;
        fulloutput = 0;
        cleardata();
        // Outside glucose unlabelled at G; lactate and glycogen measured at 0.
        horse.ecgl[0][0] = G;
        horse.emgl[0][0][0] = 1.0;
        for (int t = 0; t < 5; t++) horse.eclac[t][1] = horse.ecgly[t][1] = 1.0;
        Recorder::reset();
        intervalsolver = Recorder::advance;
    }
    void TearDown() override { intervalsolver = realsolver; }

    // Sampling times in seconds; each measured glucose is G plus its time, so a
    // state integrated for exactly texp[t] scores 0; offset[t] moves it away.
    void times(const std::vector<double>& texp, const std::vector<double>& offset = {})
    {
        horse.ntime = static_cast<int>(texp.size());
        for (std::size_t t = 0; t < texp.size(); t++) {
            horse.texp[t] = texp[t];
            horse.ecgl[t][0] = G + texp[t] + (t < offset.size() ? offset[t] : 0.0);
            horse.ecgl[t][1] = 1.0;
        }
    }
};

TEST_F(Driver, OneSamplingTime)
{
    times({0, 60}, {0, 3});
    const double xi = horse.integrbs(1);
    EXPECT_EQ(Recorder::lengths, std::vector<double>({60}));
    EXPECT_EQ(xi, 9.0);
    EXPECT_EQ(horse.xigl[0], 9.0);
    EXPECT_EQ(horse.xiout(1), xi);
}

TEST_F(Driver, EachIntervalAdvancesByItsOwnLength)
{
    // Scored at its own sampling time, every interval matches its measurement.
    times({0, 60, 120, 300, 310});
    EXPECT_EQ(horse.integrbs(2), 0.0);
    EXPECT_EQ(Recorder::lengths, std::vector<double>({60, 60, 180, 10}));
    for (int s = 0; s < 4; s++) EXPECT_EQ(horse.xigl[s], 0.0) << s;
    // The final state is the model at the last sampling time.
    EXPECT_EQ(yy[horse.egluc.ind], G + 310);
}

TEST_F(Driver, ResultIsTheCriterionOfTheLastSamplingTime)
{
    times({0, 60, 120}, {0, 2, 0});
    EXPECT_EQ(horse.integrbs(1), 0.0);
    EXPECT_EQ(horse.xigl[0], 4.0);
    times({0, 60, 120}, {0, 0, 5});
    EXPECT_EQ(horse.integrbs(1), 25.0);
    EXPECT_EQ(horse.xigl[0], 0.0);
}

TEST_F(Driver, WithoutSamplingTimeNothingIsIntegrated)
{
    for (int ntime : {1, 0}) {
        horse.xigl[0] = -1;
        horse.ntime = ntime;
        horse.texp[0] = 0;
        EXPECT_EQ(horse.integrbs(3), 0.0) << ntime;
        EXPECT_TRUE(Recorder::lengths.empty());
        EXPECT_EQ(horse.xigl[0], -1.0);
        // yy holds the initial state.
        EXPECT_EQ(yy[horse.egluc.ind], G);
        EXPECT_EQ(yy[negluc], G);
        EXPECT_EQ(yy[namp], 1.0);
        EXPECT_EQ(yy[nglyglc], 0.0);
        EXPECT_EQ(horse.egluc.iso, yy + horse.egluc.ind);
    }
}

TEST_F(Driver, FailedLastCallFailsTheRun)
{
    times({0, 60, 120});
    Recorder::script = {0, 1};
    EXPECT_EQ(horse.integrbs(1), failed);
    EXPECT_EQ(Recorder::lengths.size(), 2u);
    EXPECT_EQ(horse.xigl[1], 0.0);  // its criterion was computed all the same
}

// A failed call leaves the state where the solver stopped, so every interval
// after it is scored at a model time that is not its own: whichever call
// failed, the run scores the penalty, and the first failure tells where the
// solver stopped, in model time since the start of the experiment.
TEST_F(Driver, AnyFailedCallFailsTheRunAndTheFirstTellsWhereItStopped)
{
    struct Case {
        const char* what;
        std::vector<int> script;
        double result;
        double stopped_at;  // when failed
    } cases[] = {
        {"the first of three intervals fails", {1, 0, 0}, failed, 15},
        {"the last one fails", {0, 0, 1}, failed, 120 + 15},
        {"the second and third fail", {0, 1, 1}, failed, 60 + 15},
        {"none fails", {}, 4.0, 0},
        {"the first fails, after a run without failure", {1}, failed, 15},
        {"none fails, after a failed run", {0}, 4.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder::reset();
        Recorder::script = c.script;
        for (int i = 0; i < numx; i++) xx[i] = 1.0;
        times({0, 60, 120, 180}, {0, 0, 0, 2});
        EXPECT_EQ(horse.integrbs(1), c.result);
        // The loop goes on after a failure, and scores every interval.
        EXPECT_EQ(Recorder::lengths, std::vector<double>({60, 60, 60}));
        EXPECT_EQ(horse.xigl[2], 4.0);
        EXPECT_EQ(horse.failure.failed, c.result == failed);
        if (c.result == failed) {
            EXPECT_EQ(horse.failure.stopped_at, c.stopped_at);
        }
    }
    // A run without sampling interval has no failure either.
    Recorder::reset();
    Recorder::script = {1};
    times({0, 60});
    horse.integrbs(1);
    ASSERT_TRUE(horse.failure.failed);
    times({0});
    horse.integrbs(1);
    EXPECT_FALSE(horse.failure.failed);
}

TEST_F(Driver, ZeroLengthIntervalMakesNoSolverCall)
{
    times({0, 60, 60, 120});
    EXPECT_EQ(horse.integrbs(1), 0.0);
    EXPECT_EQ(Recorder::lengths, std::vector<double>({60, 60}));
    for (int s = 0; s < 3; s++) EXPECT_EQ(horse.xigl[s], 0.0) << s;

    Recorder::reset();
    times({0, 0, 60});  // a first sampling time of 0 minutes
    EXPECT_EQ(horse.integrbs(1), 0.0);
    EXPECT_EQ(Recorder::lengths, std::vector<double>({60}));

    // The last solver call failed; the interval after it made none.
    Recorder::reset();
    Recorder::script = {1};
    times({0, 60, 60});
    EXPECT_EQ(horse.integrbs(1), failed);
}

TEST_F(Driver, ScoresAndLeavesTheStateInYy)
{
    times({0, 30, 90});
    horse.integrbs(1);
    // The views are back on yy, xx holds its concentrations.
    EXPECT_EQ(horse.egluc.iso, yy + horse.egluc.ind);
    EXPECT_EQ(horse.conc.iso, yy);
    for (int i = 0; i < numx; i++) EXPECT_EQ(xx[i], yy[i]) << i;
    EXPECT_EQ(xx[namp], 3.0);
    EXPECT_EQ(horse.egluc.total, G + 90);
}

TEST_F(Driver, RunStartsAfreshFromTheConcentrationsGiven)
{
    times({0, 60});
    horse.integrbs(1);
    for (int i = 0; i < numx; i++) xx[i] = 1.0;
    horse.integrbs(1);
    EXPECT_EQ(Recorder::amp, std::vector<double>({1.0, 1.0}));
    EXPECT_EQ(yy[horse.egluc.ind], G + 60);
}

// With the solver itself.

TEST_F(Driver, SolverFailureOfTheLastCallGivesTheFailureValue)
{
    intervalsolver = realsolver;
    times({0, 1});
    xx[namp] = std::numeric_limits<double>::quiet_NaN();
    testing::internal::CaptureStdout();
    const double xi = horse.integrbs(1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(xi, failed);
    EXPECT_FALSE(said.empty());  // the solver's own diagnostic
}

TEST_F(Driver, SolverIsNotCalledForAZeroLengthInterval)
{
    intervalsolver = realsolver;
    auto evaluations = [this](const std::vector<double>& texp) {
        for (int i = 0; i < numx; i++) xx[i] = 1.0;
        times(texp);
        const long before = model_evaluations;
        testing::internal::CaptureStdout();
        horse.integrbs(1);
        testing::internal::GetCapturedStdout();
        return model_evaluations - before;
    };
    const long one = evaluations({0, 0.5});
    EXPECT_GT(one, 0);
    EXPECT_EQ(evaluations({0, 0.5, 0.5}), one);
    EXPECT_EQ(evaluations({0, 0, 0.5}), one);
}

// The objective over the three data files.
class Objective : public Driver {
protected:
    fs::path dir, home;

    void SetUp() override
    {
        Driver::SetUp();
        home = fs::current_path();
        dir = fs::temp_directory_path() / ("nerivo-objective-" + std::to_string(getpid()));
        fs::create_directories(dir / "edata");
        fs::current_path(dir);
        foc = "FOC";
        fol = "FOL";
    }
    void TearDown() override
    {
        fs::current_path(home);
        fs::remove_all(dir);
        fulloutput = 0;
        Driver::TearDown();
    }

    // One sampling time of 1 minute; the glucose measured then is off the
    // model by d, so the experiment scores d squared. Without sampling time
    // every series has its time-0 entries only.
    void experiment(const char* name, double d, bool sampled = true)
    {
        std::ofstream f(dir / "edata" / name);
        if (sampled) {
            f << "1\n1 -1\n1\n1\n1000 1000\nheading\n"
              << "glc " << G << " " << G + 60 + d << " 0.5 1\n"
              << "glu 0 0 1 1\nlac 0 0 1 1\ngly 0 0 1 1\nfru 0 0 1 1\nmass-isotopomers\n"
              << "Glc 1\n0 w 1 0.01\n1 w 1 0.01\n";
            for (const char* s : {"Fru", "Gly", "Gly14", "Gly36", "Lac", "Glu25", "Glu24", "Sorb"})
                f << s << " 0\n0 w\n1 w\n";
        } else {
            f << "1\n-1\n1\n1\n1000\nheading\nglc " << G << " 1\nglu 0 1\nlac 0 1\ngly 0 1\nfru 0 1\n"
              << "mass-isotopomers\nGlc 1\nFru 0\nGly 0\nGly14 0\nGly36 0\nLac 0\nGlu25 0\nGlu24 0\nSorb 0\n";
        }
    }
    std::string run(double& xi)
    {
        testing::internal::CaptureStdout();
        xi = solve();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(Objective, SumsTheThreeExperiments)
{
    experiment("ea1", 1);
    experiment("ea2", 2);
    experiment("eb", 3);
    double xi = 0;
    EXPECT_EQ(run(xi), "");
    EXPECT_EQ(xi, 1.0 + 4.0 + 9.0);
    EXPECT_EQ(Recorder::lengths, std::vector<double>({60, 60, 60}));
    // Each experiment starts from the initial concentrations; only the third
    // runs with conditionflag 1, which stays set.
    EXPECT_EQ(Recorder::amp, std::vector<double>({1.0, 1.0, 1.0}));
    EXPECT_EQ(Recorder::flags, std::vector<int>({0, 0, 1}));
    EXPECT_EQ(conditionflag, 1);
    EXPECT_EQ(tf, 1);  // under a second of processor time
}

TEST_F(Objective, UnreadableDataFileCountsAsAFailedExperiment)
{
    experiment("ea1", 1);
    experiment("eb", 3);
    double xi = 0;
    EXPECT_EQ(run(xi), "Experimental data file edata/ea2 cannot be opened (No such file or directory)\n");
    EXPECT_EQ(xi, (1.0 + failed) + 9.0);
    EXPECT_EQ(Recorder::lengths.size(), 2u);
}

TEST_F(Objective, FullOutputPrintsEveryExperimentWithItsTexts)
{
    experiment("ea1", 1);
    experiment("ea2", 2);
    experiment("eb", 3);
    fulloutput = 1;
    double xi = -1;
    const std::string said = run(xi);
    EXPECT_EQ(xi, 1.0 + 4.0 + 9.0);
    // Each label, then the texts of its own run: A1's do not reach A2.
    const std::size_t a1 = said.find("A1\nConc(t-e)"), a2 = said.find("A2\nConc(t-e)"), b = said.find("B\nConc(t-e)");
    ASSERT_NE(a1, std::string::npos) << said;
    ASSERT_NE(a2, std::string::npos) << said;
    ASSERT_NE(b, std::string::npos) << said;
    EXPECT_LT(a1, a2);
    EXPECT_LT(a2, b);
    EXPECT_EQ(said.find("FOC"), std::string::npos) << said;
}

TEST_F(Objective, FullOutputSaysAnExperimentWithoutSamplingTimeInsteadOfTextsNotItsOwn)
{
    // Without sampling times no interval rebuilds the texts: those held are
    // not the experiment's.
    experiment("ea1", 0, false);
    experiment("eb", 0, false);
    fulloutput = 1;
    double xi = -1;
    EXPECT_EQ(run(xi), "A1\nExperiment A1 has no sampling time after 0: it is not scored\n"
                       "Experimental data file edata/ea2 cannot be opened (No such file or directory)\nA2\n"
                       "B\nExperiment B has no sampling time after 0: it is not scored\n");
    EXPECT_EQ(xi, failed);
}

// What is said after an evaluation that the user asked for, with and
// without full output: each experiment whose data file could not be read,
// each whose solver failed, with where it stopped (and, when its time course
// was written, that it holds values past the failure), and (without full
// output, which says it under the label) each that has no sampling time
// after 0. Nothing for an experiment that was scored.
TEST_F(Objective, EvaluationSaysEachExperimentThatIsNotScored)
{
    const std::string a1_failed =
        "The solver failed in experiment A1 at 15 s of model time: its criterion is the penalty 9999999";
    const std::string a1_step_failed =
        "The solver failed in experiment A1 at 0.25 s of model time: its criterion is the penalty 9999999";
    const std::string b_failed =
        "The solver failed in experiment B at 15 s of model time: its criterion is the penalty 9999999";
    const std::string a2_not_sampled = "Experiment A2 has no sampling time after 0: it is not scored\n";
    const std::string a2_unread =
        "The data file edata/ea2 of experiment A2 could not be read: its criterion is the penalty 9999999\n";
    const std::string past = ", and its time course holds values past the failure";
    enum A2 { sampled, not_sampled, unreadable };
    struct Case {
        const char* what;
        A2 a2;
        std::vector<int> script;  // the solver calls of the sampled experiments in order
        bool full;                // with full output (steps of one second) ...
        bool files;               // ... and its time-course files written in output/kin
        double xi;
        std::string says;
    } cases[] = {
        {"all scored", sampled, {}, false, false, 1.0 + 4.0 + 9.0, ""},
        {"A1 fails", sampled, {1}, false, false, (failed + 4.0) + 9.0, a1_failed + "\n"},
        {"A1 and B fail", sampled, {1, 0, 1}, false, false, (failed + 4.0) + failed,
         a1_failed + "\n" + b_failed + "\n"},
        {"A2 not sampled", not_sampled, {}, false, false, 1.0 + 9.0, a2_not_sampled},
        {"A2 not sampled, B fails", not_sampled, {0, 1}, false, false, 1.0 + failed, a2_not_sampled + b_failed + "\n"},
        {"A2 unreadable", unreadable, {}, false, false, (1.0 + failed) + 9.0, a2_unread},
        {"A2 unreadable, B fails", unreadable, {0, 1}, false, false, (1.0 + failed) + failed,
         a2_unread + b_failed + "\n"},
        {"A1 fails, with full output", sampled, {1}, true, true, (failed + 4.0) + 9.0, a1_step_failed + past + "\n"},
        {"A1 fails, with full output but no time course written", sampled, {1}, true, false, (failed + 4.0) + 9.0,
         a1_step_failed + "\n"},
        {"A2 not sampled, with full output", not_sampled, {}, true, true, 1.0 + 9.0, ""},
        {"A2 unreadable, with full output", unreadable, {}, true, true, (1.0 + failed) + 9.0, a2_unread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        experiment("ea1", 1);
        experiment("ea2", 2, c.a2 == sampled);
        if (c.a2 == unreadable) fs::remove(dir / "edata" / "ea2");
        experiment("eb", 3);
        fs::remove_all(dir / "output");
        if (c.files) fs::create_directories(dir / "output" / "kin");
        fulloutput = c.full ? 1 : 0;
        Recorder::reset();
        Recorder::script = c.script;
        double xi = 0;
        run(xi);
        fulloutput = 0;
        testing::internal::CaptureStdout();
        say_unscored_experiments(c.full);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.says);
        EXPECT_EQ(xi, c.xi);
    }
}

TEST_F(Objective, ProcessorTimeIsCountedInWholeSeconds)
{
    experiment("ea1", 0);
    experiment("ea2", 0);
    experiment("eb", 0);
    Recorder::burn = 2.2;
    double xi = -1;
    run(xi);
    EXPECT_EQ(xi, 0.0);
    EXPECT_EQ(tf, 2);
}

}  // namespace
