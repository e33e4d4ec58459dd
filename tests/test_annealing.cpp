// Simulated annealing of the fitted parameters: the acceptance rule, the
// concentration guard, the draws of a trial, the time budget and the saved sets.
#include "analyses_fixture.h"
#include "objective.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tasks.h"
#include "ties.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

using namespace analyses_test;

const double inf = std::numeric_limits<double>::infinity();

TEST(Acceptance, EqualBetterWorseAndTemperatureZero)
{
    struct Case {
        const char* what;
        double current, value, temperature, draw;
        double crit;  // NaN: the measure is NaN
        bool accepted;
    } cases[] = {
        {"equal value", 10, 10, 1, 0.999, 1.0, true},
        {"equal value, draw exactly 1", 10, 10, 1, 1.0, 1.0, false},
        {"better value", 10, 9, 1, 0.999, std::exp(1.0), true},
        {"worse value, draw below exp(-1)", 10, 11, 1, 0.36, std::exp(-1.0), true},
        {"worse value, draw above exp(-1)", 10, 11, 1, 0.37, std::exp(-1.0), false},
        {"temperature 0, better", 10, 9, 0, 1.0, inf, true},
        {"temperature 0, worse", 10, 11, 0, 0.0, 0.0, false},
        {"temperature 0, equal", 10, 10, 0, 0.0, std::nan(""), false},
        {"negative temperature, worse", 10, 11, -1, 1.0, std::exp(1.0), true},
        {"negative temperature, better", 10, 9, -1, 0.37, std::exp(-1.0), false},
    };
    for (const Case& c : cases) {
        const double crit = acceptance_crit(c.current, c.value, c.temperature);
        if (std::isnan(c.crit))
            EXPECT_TRUE(std::isnan(crit)) << c.what;
        else
            EXPECT_DOUBLE_EQ(crit, c.crit) << c.what;
        EXPECT_EQ(trial_accepted(crit, c.draw), c.accepted) << c.what;
    }
    // The concentration guard's -1 is below every draw.
    EXPECT_FALSE(trial_accepted(-1, 0.0));
}

// The largest final concentration of every experiment's outcome.
void set_largest(double largest)
{
    for (ExperimentOutcome& o : experiment_outcomes) o.largest_final_concentration = largest;
}

TEST(Checkcon, StrictlyAboveTheLimit)
{
    struct Case {
        int experiment;  // 0, 1, 2: A1, A2, B
        double value;
        int want;
    } cases[] = {
        {0, 50.0, 0}, {0, 50.000001, 1}, {2, 50.000001, 1}, {1, 1e300, 1},
        {1, std::nan(""), 0}, {1, -1e9, 0}, {2, inf, 1},
    };
    for (const Case& c : cases) {
        set_largest(50.0);
        experiment_outcomes[c.experiment].largest_final_concentration = c.value;
        EXPECT_EQ(checkcon(50), c.want) << "experiment " << c.experiment << ": " << c.value;
    }
    set_largest(-inf);
}

TEST(Checkcon, TheLargestFinalConcentrationOfEachExperimentCounts)
{
    // xx holds only the last experiment's final state; every experiment is
    // seen through the largest final concentration of its outcome.
    struct Case {
        int experiment;  // 0, 1, 2: A1, A2, B
        double largest;
        int want;
    } cases[] = {
        {0, 50.000001, 1}, {1, 50.000001, 1}, {2, 50.000001, 1}, {1, 50.0, 0},
        {1, inf, 1},       {0, std::nan(""), 0}, {2, -inf, 0},
    };
    for (const Case& c : cases) {
        for (int j = 0; j < numx; j++) xx[j] = 60;  // not a final concentration of the outcomes
        set_largest(10);
        experiment_outcomes[c.experiment].largest_final_concentration = c.largest;
        EXPECT_EQ(checkcon(50), c.want) << "experiment " << c.experiment << ": " << c.largest;
    }
    set_largest(-inf);
    for (int j = 0; j < numx; j++) xx[j] = 0;
}

// The guard on the example: a time-0 glucose of 60 mM in any one experiment
// leaves a final concentration above 50 that the guard sees, whichever
// experiment it is (B's final state is the one left in xx).
TEST(Checkcon, RunawayInAnyExperimentOfTheExampleIsSeen)
{
#ifdef NERIVO_SANITIZED
    GTEST_SKIP() << "whole evaluations of the example are left to the optimised build";
#endif
    struct Case {
        const char* file;  // "" for the example as it is
        const char* glucose;
        int want;
    } cases[] = {
        {"", "", 0},
        {"edata/ea1", "glucose 10 ", 1},
        {"edata/ea2", "glucose 20 ", 1},
        {"edata/eb", "glucose 10 ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.file ? c.file : "the example");
        const ScratchDir scratch("checkcon", false);
        ASSERT_TRUE(scratch.made());
        fs::copy(NERIVO_EXAMPLES, scratch.path, fs::copy_options::recursive);
        if (*c.file) {
            const fs::path data = scratch.path / c.file;
            std::string text = file_text(data.string());
            const std::size_t at = text.find(c.glucose);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::string(c.glucose).size(), "glucose 60 ");
            std::ofstream(data) << text;
        }
        const fs::path here = fs::current_path();
        ASSERT_EQ(chdir(scratch.path.c_str()), 0);
        std::ostringstream said;
        std::streambuf* const out = std::cout.rdbuf(said.rdbuf());
        Problem.read(itmp, tmp, "sdata0/1");
        for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
        parameter_ratio();
        solve();
        std::cout.rdbuf(out);
        ASSERT_EQ(chdir(here.c_str()), 0);
        EXPECT_EQ(checkcon(50), c.want) << said.str();
    }
    set_largest(-inf);
}

// 1000 times the squared distance of three parameters from 1.
double quadratic(const double* nv)
{
    double f = 0;
    for (int i : {1, 2, 3}) f += 1000 * (nv[i] - 1) * (nv[i] - 1);
    return f;
}

// Every evaluation is 1000 worse than the previous one; the parameters of the
// first trial are recorded.
std::vector<double> first_trial;
double always_worse(const double* nv)
{
    if (evaluations == 2) first_trial.assign(nv, nv + nNV);
    return 1000.0 * evaluations;
}

// Always better, but with a concentration above 50.
double better_but_runaway(const double*)
{
    experiment_outcomes[1].largest_final_concentration = 50.5;
    return 1000.0 - evaluations;
}

class Annealing : public Workdir {
protected:
    void SetUp() override
    {
        Workdir::SetUp();
        for (int i : {1, 2, 3}) Problem.nv[i] = 1.2;
        set_fitted({1, 2, 3});
        model = quadratic;
        save_set(1, 120);
    }

    // The "bestresult" line: file number and value.
    bool best_result(int& file, double& value) const
    {
        const std::string out = output();
        const std::size_t at = out.find("bestresult: file ");
        if (at == std::string::npos) return false;
        std::istringstream line(out.substr(at + 17));
        char comma = 0;
        std::string xi;
        if (!(line >> file >> comma) || comma != ',' || !std::getline(line, xi) || xi.rfind("Xi=", 0) != 0)
            return false;
        value = std::stod(xi.substr(3));
        return true;
    }

    // What the console says of a trial: its progress line, the lines after
    // it up to the next trial's, and what these say.
    struct Said {
        std::string line, after;
        bool saved = false;     // "Parameters saved xi="
        bool accepted = false;  // "Parameters accepted xi=", or saved by a trial that does not end the run
        bool last = false;      // followed by the "bestresult" line
    };
    // The trials of the output from position from on.
    std::vector<Said> trials(std::size_t from = 0) const
    {
        std::vector<Said> t;
        std::istringstream s(output().substr(from));
        for (std::string l; std::getline(s, l);) {
            if (l.rfind("lsf ", 0) == 0)
                t.push_back({l, "", false, false, false});
            else if (!t.empty())
                t.back().after += l + "\n";
        }
        for (Said& x : t) {
            const auto has = [&x](const char* w) {
                std::size_t at = x.after.find(w);
                return at == 0 || (at != std::string::npos && x.after[at - 1] == '\n');
            };
            x.saved = has("Parameters saved xi=");
            x.last = has("bestresult: file ");
            x.accepted = has("Parameters accepted xi=") || (x.saved && !x.last);
        }
        return t;
    }
};

TEST_F(Annealing, StartsFromWorseSetAndSavesEverBetterSets)
{
    std::srand(12345);
    Analis().annealing(0.04, 1.0, 0.0, 10, 300.0, 1);

    int file = 0;
    double best = 0;
    ASSERT_TRUE(best_result(file, best)) << output();
    EXPECT_NE(output().find("parameters being fitted:\np1\np2\np3\n\nAnnealing\n"), std::string::npos);
    EXPECT_NE(output().find("Only 3 parameters are fitted"), std::string::npos);
    ASSERT_GE(file, 2);
    EXPECT_EQ(ifn, file);
    EXPECT_LT(best, 60.0);

    // Each saved set beats the one saved before it; the last is the best.
    int extraint = 0;
    double extrareal = 0;
    double previous = 120;
    for (int n = 2; n <= file; n++) {
        const double fit = Problem.read(extraint, extrareal, "sdata0/" + std::to_string(n));
        ASSERT_TRUE(readcomplete) << "sdata0/" << n;
        EXPECT_LT(fit, previous) << "sdata0/" << n;
        EXPECT_DOUBLE_EQ(fit, RoundToSignificantDigits(quadratic(Problem.nv), 4)) << "sdata0/" << n;
        previous = fit;
    }
    EXPECT_EQ(previous, best);
    EXPECT_FALSE(std::filesystem::exists("sdata0/" + std::to_string(file + 1)));
    // Parameters outside the fitted list are never changed; the start file stays.
    EXPECT_EQ(Problem.nv[0], 1.0);
    EXPECT_EQ(Problem.nv[4], 1.0);
    EXPECT_EQ(Problem.read(extraint, extrareal, "sdata0/1"), 120);
    EXPECT_EQ(Problem.nv[1], 1.2);
}

TEST_F(Annealing, ElapsedTimeAddsTheFractionsOfEachEvaluation)
{
    // Evaluations of 0.1 s with tf at its minimum of 1: a budget of 60 s
    // holds at least 590 trials, not 59.
    seconds_per_evaluation = 0.1;
    tf = 1;
    std::srand(99);
    Analis().annealing(0.04, 1.0, 0.0, 10, 60.0, 1);
    int file = 0;
    double best = 0;
    ASSERT_TRUE(best_result(file, best));
    EXPECT_GE(evaluations - 1, 590);
    // The accepted-trial line still shows tf.
    EXPECT_NE(output().find(" t= 1\n"), std::string::npos);
}

TEST_F(Annealing, ObjectiveThatIgnoresTheParametersStillEndsAtTheLimit)
{
    // Every trial gives the same value (as when no experiment can be read):
    // past the time limit such a trial no longer keeps the run going.
    model = [](const double*) { return 3e7; };
    seconds_per_evaluation = 0.7;  // the temperature never meets 0 exactly
    std::srand(7);
    Analis().annealing(0.04, 1.0, 0.0, 10, 20.0, 1);
    int file = 0;
    double best = 0;
    ASSERT_TRUE(best_result(file, best)) << output();
    EXPECT_EQ(best, 3e7);
    EXPECT_LE(evaluations, 30);
}

// Objectives for the trials past the time limit. Each falls back to a
// constant after 2000 evaluations, which ends any run at its limit, so that a
// run that would go on for ever shows as a failure instead of a hang.
std::vector<double> returned;  // every value the objective gave, in order
double recorded(double value)
{
    const double v = evaluations > 2000 ? 7e7 : value;
    returned.push_back(v);
    return v;
}
double worse_each_time(const double*) { return recorded(1000.0 * evaluations); }
double better_once_then_worse(const double*) { return recorded(evaluations == 2 ? 900.0 : 1000.0 * evaluations); }
// Up and down by up to 6 around 100, in no order.
double noisy(const double*) { return recorded(100 + (evaluations * 7919) % 13 - 6); }
double improving(const double* nv) { return recorded(quadratic(nv)); }
double unchanged(const double*) { return recorded(3e7); }

TEST_F(Annealing, PastTheLimitOnlyABetterTrialIsAcceptedAndTheFirstOtherEndsTheRun)
{
    // 1.08 s is 0.0003 hours: with evaluations of 4 s the temperature is
    // negative from the second trial on and grows in size with the elapsed
    // time; with a limit below 1 s it is negative from the first.
    struct Case {
        const char* what;
        double (*objective)(const double*);
        double limit, seconds;
        int trials_past_limit;  // 0: any number
        // Up to the limit the run keeps its course, in which a worse trial
        // may be accepted.
        bool worse_accepted_before_limit;
    } cases[] = {
        {"better once, then worse, 0.0003 h", better_once_then_worse, 1.08, 4, 2, false},
        {"worse each time, 0.0003 h", worse_each_time, 1.08, 4, 1, false},
        {"worse each time, 0.5 s", worse_each_time, 0.5, 1, 1, false},
        {"worse each time, 1 min", worse_each_time, 60, 1, 1, false},
        {"noisy, 0.0003 h", noisy, 1.08, 4, 0, false},
        {"noisy, 0.5 s", noisy, 0.5, 1, 0, false},
        {"noisy, 5 min", noisy, 300, 1, 0, true},
        {"improving, 0.0003 h", improving, 1.08, 4, 0, false},
        {"improving, 30 s", improving, 30, 1, 0, false},
        {"unchanged, 0.0003 h", unchanged, 1.08, 4, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i : {1, 2, 3}) Problem.nv[i] = 1.2;
        model = c.objective;
        seconds_per_evaluation = c.seconds;
        returned.clear();
        evaluations = 0;
        const std::size_t from = output().size();
        std::srand(31);
        Analis().annealing(0.04, 1.0, 0.0, 10, c.limit, 1);

        if (evaluations > 2000) {
            ADD_FAILURE() << "the run went on past its limit";
            continue;
        }
        const auto said = trials(from);
        double current = RoundToSignificantDigits(returned.at(0), 4);
        int trial = 0, overtime = 0;
        bool worse_accepted = false;
        for (const Said& t : said) {
            trial++;
            ASSERT_LT(static_cast<std::size_t>(trial), returned.size());
            const double value = RoundToSignificantDigits(returned[trial], 4);
            // The elapsed time after trial n is 1 + n evaluations.
            if (1.0 + trial * c.seconds >= c.limit) {
                overtime++;
                if (t.accepted) {
                    EXPECT_LT(value, current) << "trial " << trial << " past the limit accepted a set that is not better";
                } else {
                    EXPECT_EQ(static_cast<std::size_t>(trial), said.size()) << "the run goes on after trial " << trial;
                    EXPECT_TRUE(t.last) << t.after;
                }
            } else if (t.accepted && value > current) {
                worse_accepted = true;
            }
            if (t.accepted) current = value;
        }
        EXPECT_EQ(trial + 1, evaluations);
        EXPECT_GE(overtime, 1);
        if (c.trials_past_limit > 0) {
            EXPECT_EQ(overtime, c.trials_past_limit);
        }
        if (c.limit <= 1 + c.seconds) {
            EXPECT_EQ(overtime, trial) << "a trial came before the limit";
        }
        if (c.worse_accepted_before_limit) {
            EXPECT_TRUE(worse_accepted);
        }
    }
}

TEST_F(Annealing, TaskTwoRefusesANegativeLengthAndAsksAgain)
{
    model = unchanged;  // a run that is not refused would end at its limit
    const std::string prompt = "Desired lenght of the fitting procedure (hours)? ";
    const std::string refusal = "The length of the fitting must be 0 hours or more\n";
    struct Case {
        const char* answers;
        int refusals;
    } cases[] = {
        {"-0.000001\n0\n", 1},
        {"-5\n-1e-9\n0\n", 2},
        {"-1e300\n-0\n", 1},
        {"-0\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        evaluations = 0;
        const std::size_t from = output().size();
        input(c.answers);
        annealing_task();
        const std::string said = output().substr(from);
        std::string want;
        for (int r = 0; r < c.refusals; r++) want += prompt + refusal;
        want += prompt + "parameters being fitted:\n";
        EXPECT_EQ(said.rfind(want, 0), 0u) << said;
        // The last answer is 0 hours: the start value is reported, no trial is run.
        EXPECT_NE(said.find("The time limit is 0: no trial is run\n"), std::string::npos) << said;
        EXPECT_EQ(evaluations, 1);
        EXPECT_EQ(unread_input(), "\n");
    }
}

TEST(RandomSeed, RunsStartedInTheSameSecondDrawDifferentTrials)
{
    // Pairs of (calendar time, process id) that must give different seeds and
    // different first draws: neighbouring process ids at one second, and
    // changes of time and id that would cancel in a sum or an exclusive or.
    const long long t = 1700000000;
    struct Case {
        long long time1, pid1, time2, pid2;
    } cases[] = {
        {t, 4242, t, 4243}, {t, 1, t, 2}, {t, 100000, t, 4194304}, {t + 1, 4242, t, 4243},
        {t ^ 5, 4242 ^ 5, t, 4242}, {t, 4242, t + 1, 4242}, {t, 0, 0, t},
    };
    for (const Case& c : cases) {
        const unsigned a = random_seed(c.time1, c.pid1), b = random_seed(c.time2, c.pid2);
        EXPECT_NE(a, b) << c.time1 << "/" << c.pid1 << " and " << c.time2 << "/" << c.pid2;
        std::srand(a);
        const int first = std::rand(), second = std::rand();
        std::srand(b);
        EXPECT_FALSE(std::rand() == first && std::rand() == second) << c.time1 << "/" << c.pid1;
    }
    // The same second and process give the same seed.
    EXPECT_EQ(random_seed(t, 4242), random_seed(t, 4242));
    // A whole range of process ids at one second: all seeds distinct.
    std::vector<unsigned> seeds;
    for (long long pid = 1; pid <= 5000; pid++) seeds.push_back(random_seed(t, pid));
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end());
}

TEST_F(Annealing, ZeroHoursRunsNoTrialAndReportsTheStartValue)
{
    Analis().annealing(0.04, 1.0, 0.0, 10, 0.0, 1);
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(output().find("lsf "), std::string::npos);
    EXPECT_NE(output().find("bestresult: file 1,Xi=120\n"), std::string::npos) << output();
    EXPECT_FALSE(std::filesystem::exists("sdata0/2"));
}

TEST_F(Annealing, NegativeLimitEndsAtTheFirstRejectedTrial)
{
    std::srand(4242);
    Analis().annealing(0.04, 1.0, 0.0, 10, -3600.0, 1);
    const auto t = trials();
    ASSERT_FALSE(t.empty());
    int rejected = 0;
    for (const Said& x : t) {
        const std::size_t at = x.line.find(" temp=");
        ASSERT_NE(at, std::string::npos) << x.line;
        EXPECT_GT(std::stod(x.line.substr(at + 6)), 1.0) << x.line;
        if (!x.accepted) rejected++;
    }
    EXPECT_EQ(rejected, 1);
    EXPECT_TRUE(t.back().last) << t.back().after;
}

TEST_F(Annealing, FirstTrialFollowsTheDrawsAndRejectionRestores)
{
    // Twelve fitted parameters, ten of them changed per trial.
    const std::vector<int> fitted = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13};
    for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0 + 0.01 * i;
    set_fitted({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13});
    parameter_ratio();  // the tied parameters hold their ties before and after
    const std::vector<double> before(Problem.nv, Problem.nv + nNV);
    model = always_worse;
    first_trial.clear();

    // Expected first trial: position, factor, position, factor, ...
    std::vector<double> want = before;
    std::srand(777);
    std::vector<int> chosen;
    double last = 0;
    for (int c = 0; c < 10; c++) {
        int d;
        do d = std::rand() % 12 + 1;
        while (std::find(chosen.begin(), chosen.end(), d) != chosen.end());
        chosen.push_back(d);
        last = std::rand() / 2147483647.0;
        const int i = fitted[d - 1];
        want[i] = RoundToSignificantDigits((1 - (0.5 - last) * 0.04) * before[i], 6);
    }

    std::srand(777);
    // Budget of 3 s at 1 s per evaluation: two rejected trials, then the end.
    Analis().annealing(0.04, 1.0, 0.0, 10, 3.0, 1);
    EXPECT_EQ(evaluations, 3);
    ASSERT_EQ(first_trial.size(), static_cast<std::size_t>(nNV));
    for (int i = 0; i < nNV; i++) EXPECT_EQ(first_trial[i], want[i]) << "parameter " << i;
    std::ostringstream sign;
    sign << " sign=" << last << " ";
    EXPECT_NE(output().find(sign.str()), std::string::npos) << output();
    // Both trials were rejected: every parameter has its value of before.
    for (int i = 0; i < nNV; i++) EXPECT_EQ(Problem.nv[i], before[i]) << "parameter " << i;
    EXPECT_NE(output().find("bestresult: file 1,Xi=1000\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("sdata0/2"));
}

TEST_F(Annealing, RunawayConcentrationIsNeverAccepted)
{
    model = better_but_runaway;
    std::srand(5);
    Analis().annealing(0.04, 1.0, 0.0, 10, 3.0, 1);
    set_largest(-inf);
    const auto t = trials();
    ASSERT_EQ(t.size(), 2u);
    for (const Said& x : t) EXPECT_NE(x.line.find(" crit=-1 "), std::string::npos) << x.line;
    std::size_t warnings = 0;
    for (std::size_t at = 0; (at = output().find("Warning concentration greater than 50\n", at)) != std::string::npos;
         at++)
        warnings++;
    EXPECT_EQ(warnings, 2u);
    EXPECT_EQ(output().find("Parameters "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("sdata0/2"));
}

// Better for the three trials, then worse: with a budget of 3 s the run ends
// at the fourth trial.
double better_three_times(const double*) { return evaluations <= 4 ? 100.0 - evaluations : 1000.0; }

TEST_F(Annealing, ParameterAtTheTopOfTheRangeStaysFiniteAndEverySavedSetLoadsAgain)
{
    // 1.79769e308 is the largest value of 6 digits: a factor above 1 takes
    // it past the largest double, and it keeps that value.
    for (int i : {1, 2, 3}) Problem.nv[i] = 1.79769e308;
    model = better_three_times;
    std::srand(99);
    Analis().annealing(0.04, 1.0, 0.0, 10, 3.0, 1);
    ASSERT_TRUE(std::filesystem::exists("sdata0/4")) << output();
    int extraint = 0;
    double extrareal = 0;
    int kept = 0;
    for (int n = 2; n <= 4; n++) {
        SCOPED_TRACE("sdata0/" + std::to_string(n));
        EXPECT_EQ(Problem.read(extraint, extrareal, "sdata0/" + std::to_string(n)), 100.0 - n);
        ASSERT_TRUE(readcomplete);
        for (int i : {1, 2, 3}) {
            EXPECT_LE(Problem.nv[i], 1.79769e308) << i;
            EXPECT_GE(Problem.nv[i], 1.7e308) << i;
            kept += Problem.nv[i] == 1.79769e308;
        }
    }
    EXPECT_GT(kept, 0) << "no factor above 1 was drawn";
}

TEST_F(Annealing, NamesOfTheFittedParametersShowControlBytesEscaped)
{
    // A terminal would clear its screen on the raw name.
    Parray::namepar[2] = "p\x1b[2J2";
    std::srand(12345);
    Analis().annealing(0.04, 1.0, 0.0, 10, 3.0, 1);
    EXPECT_NE(output().find("parameters being fitted:\np1\np\\x1b[2J2\np3\n\nAnnealing\n"), std::string::npos)
        << output();
    EXPECT_EQ(output().find('\x1b'), std::string::npos);
}

TEST_F(Annealing, TaskTwoAsksForHoursUntilANumberIsTyped)
{
    input("two\n0\n");
    annealing_task();
    const std::string prompt = "Desired lenght of the fitting procedure (hours)? ";
    EXPECT_EQ(output().find(prompt + "The length of the fitting must be a number of hours\n" + prompt),
              output().find(prompt))
        << output();
    // 0 hours: the start value is reported, no trial is run.
    EXPECT_EQ(evaluations, 1);
    EXPECT_NE(output().find("bestresult: file 1,Xi=120\n"), std::string::npos);
}

TEST_F(Annealing, OnlyASavedSetIsSaidToBeSavedAndTheOtherAcceptedOnesAreSaidAccepted)
{
    // Up and down around 100: some accepted trials beat the best, others not.
    model = noisy;
    returned.clear();
    std::srand(31);
    Analis().annealing(0.04, 1.0, 0.0, 10, 300.0, 1);
    int file = 0;
    double best = 0;
    ASSERT_TRUE(best_result(file, best)) << output();
    int saved = 0, accepted = 0;
    for (const Said& t : trials()) {
        const bool filed = t.after.find("File saved: ") != std::string::npos;
        EXPECT_EQ(t.saved, filed) << t.line << "\n" << t.after;
        saved += t.saved;
        accepted += t.after.find("Parameters accepted xi=") != std::string::npos;
        EXPECT_FALSE(t.saved && t.after.find("Parameters accepted") != std::string::npos) << t.after;
    }
    EXPECT_GT(accepted, 0) << output();
    // One line for each set on disk beyond the start set, and no more.
    EXPECT_EQ(saved, file - 1);
    EXPECT_TRUE(std::filesystem::exists("sdata0/" + std::to_string(file)));
    EXPECT_FALSE(std::filesystem::exists("sdata0/" + std::to_string(file + 1)));
}

// The trial that ends the run, past the time limit: the start gives 1000, the
// first trial 2000 (rejected), the second 500 (accepted and saved, and past
// the limit), the third the value of the case at a negative temperature, so
// that it is not accepted.
double last_trial_value = 0;
bool last_trial_runaway = false;
double ends_with_the_case(const double*)
{
    const double values[] = {1000, 2000, 500};
    experiment_outcomes[1].largest_final_concentration = evaluations == 4 && last_trial_runaway ? 60 : 0;
    return evaluations <= 3 ? values[evaluations - 1] : evaluations == 4 ? last_trial_value : 7e7;
}

TEST_F(Annealing, TheTrialThatEndsTheRunIsSavedWhenItBeatsTheBest)
{
    struct Case {
        const char* what;
        double value;
        bool runaway;
        int bestfile;
        double bestvalue;
    } cases[] = {
        {"better than the best", 400, false, 3, 400},
        {"as good as the best", 500, false, 2, 500},
        {"worse than the best", 600, false, 2, 500},
        {"better, but a concentration ran away", 400, true, 2, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 2; std::filesystem::remove("sdata0/" + std::to_string(n)); n++) {
        }
        ifn = 1;
        for (int i : {1, 2, 3}) Problem.nv[i] = 1.2;
        model = ends_with_the_case;
        last_trial_value = c.value;
        last_trial_runaway = c.runaway;
        evaluations = 0;
        const std::size_t from = output().size();
        std::srand(3);
        Analis().annealing(0.04, 1.0, 0.0, 10, 2.5, 1);
        set_largest(-inf);
        const std::string said = output().substr(from);
        const auto t = trials(from);
        ASSERT_EQ(t.size(), 3u) << said;
        EXPECT_TRUE(t[1].saved) << said;
        EXPECT_TRUE(t[2].last) << said;
        EXPECT_FALSE(t[2].accepted) << said;
        EXPECT_EQ(t[2].saved, c.bestfile == 3) << said;
        std::ostringstream best;
        best << "bestresult: file " << c.bestfile << ",Xi=" << c.bestvalue << "\n";
        EXPECT_NE(said.find(best.str()), std::string::npos) << said;
        EXPECT_EQ(std::filesystem::exists("sdata0/3"), c.bestfile == 3);
        int extraint = 0;
        double extrareal = 0;
        if (c.bestfile == 3) {
            EXPECT_EQ(Problem.read(extraint, extrareal, "sdata0/3"), 400);
            // It holds the trial's parameters, not those of before it.
            EXPECT_FALSE(Problem.nv[1] == 1.2 && Problem.nv[2] == 1.2 && Problem.nv[3] == 1.2);
        }
    }
}

// The start gives 1000, the first trial 500 while the set directory is away,
// the second 500 again with it back, every later one 7e7.
double better_while_the_directory_is_away(const double*)
{
    if (evaluations == 2) std::filesystem::rename("sdata0", "sdata0-away");
    if (evaluations == 3) std::filesystem::rename("sdata0-away", "sdata0");
    return evaluations == 1 ? 1000 : evaluations <= 3 ? 500 : 7e7;
}

TEST_F(Annealing, ABetterTrialThatCannotBeSavedLeavesTheBestAsItWas)
{
    model = better_while_the_directory_is_away;
    std::srand(5);
    Analis().annealing(0.04, 1.0, 0.0, 10, 3.5, 1);
    const auto t = trials();
    ASSERT_EQ(t.size(), 3u) << output();
    // The first is accepted but not saved; the second, as good, beats the
    // best that is still the start set, and is saved.
    EXPECT_TRUE(t[0].accepted && !t[0].saved) << output();
    EXPECT_NE(t[0].after.find("the set is not saved"), std::string::npos) << t[0].after;
    EXPECT_TRUE(t[1].saved) << output();
    EXPECT_EQ(t[1].line.rfind("lsf 1 ", 0), 0u) << t[1].line;
    EXPECT_EQ(t[2].line.rfind("lsf 2 ", 0), 0u) << t[2].line;
    EXPECT_NE(output().find("bestresult: file 2,Xi=500\n"), std::string::npos) << output();
    int extraint = 0;
    double extrareal = 0;
    EXPECT_EQ(Problem.read(extraint, extrareal, "sdata0/2"), 500);
}

// Records the fitted parameters 1 and 2 at every evaluation; every trial is
// worse, so that the chain stays at its start and each trial changes that.
std::vector<std::pair<double, double>> trial_values;
double worse_and_recorded(const double* nv)
{
    trial_values.emplace_back(nv[1], nv[2]);
    return 1000.0 * evaluations;
}

TEST_F(Annealing, AFittedParameterThatATieSetsIsSaidAndNeverChanged)
{
    // citly_v is set from acoacar_v by its tie: a change to it would be undone.
    Parray::namepar[citly_v] = "citly_v";
    Parray::namepar[acoacar_v] = "acoacar_v";
    set_fitted({1, citly_v, 2});
    parameter_ratio();
    model = worse_and_recorded;
    trial_values.clear();
    std::srand(8);
    // One change per trial, twenty trials, all rejected.
    Analis().annealing(0.04, 1.0, 0.0, 1, 21.0, 1);
    EXPECT_NE(output().find("citly_v is in the fitted list, but its tie sets it from acoacar_v: it is not fitted\n"
                            "parameters being fitted:\np1\np2\n\nAnnealing\n"),
              std::string::npos)
        << output();
    ASSERT_EQ(trial_values.size(), 21u);
    // Every trial changes one of the two parameters it may change.
    for (std::size_t n = 1; n < trial_values.size(); n++)
        EXPECT_TRUE(trial_values[n].first != 1.2 || trial_values[n].second != 1.2) << "trial " << n;
}

TEST_F(Annealing, EveryFittedParameterSetByATieLeavesNothingToFit)
{
    set_fitted({citly_v, fasyn_v});
    Analis().annealing(0.04, 1.0, 0.0, 10, 3600.0, 1);
    EXPECT_NE(output().find("Every fitted parameter is set by a tie: there is nothing to fit"), std::string::npos)
        << output();
    EXPECT_EQ(evaluations, 0);
}

// Tasks 1 to 5 work on the current set with its ties applied, as start-up
// does: from a set whose acoacar_v has been changed by hand (its dependents
// are stale), the fitting starts from the objective that start-up shows.
TEST(CurrentSet, TheFittingStartsFromTheSetWithItsTiesAsStartUpEvaluatesIt)
{
#ifdef NERIVO_SANITIZED
    GTEST_SKIP() << "whole evaluations of the example are left to the optimised build";
#endif
    const ScratchDir scratch("tied-reload", false);
    ASSERT_TRUE(scratch.made());
    fs::copy(NERIVO_EXAMPLES, scratch.path, fs::copy_options::recursive);
    std::string set = file_text((scratch.path / "sdata0" / "1").string());
    const std::string was = "22) acoacar_v 0.01078\n";
    const std::size_t at = set.find(was);
    ASSERT_NE(at, std::string::npos);
    set.replace(at, was.size(), "22) acoacar_v 0.02156\n");
    std::ofstream(scratch.path / "sdata0" / "3") << set;

    // Start-up with set 3, then task 2 for 0 hours: one evaluation of the set.
    const Outcome r = run_nerivo(scratch.path, "3\n2\n0\n6\n", 20 * 60);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string startup = "File saved: 0: xi=";
    const std::size_t a = r.out.find(startup);
    ASSERT_NE(a, std::string::npos) << r.out;
    const std::string xi = r.out.substr(a + startup.size(), r.out.find(';', a) - a - startup.size());
    EXPECT_EQ(xi, "82.02");
    EXPECT_NE(r.out.find("bestresult: file 3,Xi=" + xi + "\n"), std::string::npos) << r.out;
}

TEST_F(Annealing, SetWithoutFittedParameterIsNotRun)
{
    set_fitted({});
    Analis().annealing(0.04, 1.0, 0.0, 10, 3600.0, 1);
    EXPECT_EQ(evaluations, 0);
    EXPECT_NE(output().find("No parameter of the set is marked as fitted"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("sdata0/2"));
}

}  // namespace
