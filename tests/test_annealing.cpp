// Simulated annealing of the fitted parameters: the acceptance rule, the
// concentration guard, the draws of a trial, the time budget and the saved sets.
#include "analyses_fixture.h"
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

TEST(Checkcon, StrictlyAboveTheLimit)
{
    struct Case {
        int index;
        double value;
        int want;
    } cases[] = {
        {0, 50.0, 0}, {0, 50.000001, 1}, {78, 50.000001, 1}, {40, 1e300, 1},
        {40, std::nan(""), 0}, {40, -1e9, 0}, {78, inf, 1},
    };
    for (const Case& c : cases) {
        for (int j = 0; j < numx; j++) xx[j] = 50.0;
        xx[c.index] = c.value;
        EXPECT_EQ(checkcon(50), c.want) << "xx[" << c.index << "] = " << c.value;
    }
    for (int j = 0; j < numx; j++) xx[j] = 0;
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
    xx[7] = 50.5;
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

    // The progress lines of the trials, each with the line that follows it.
    std::vector<std::pair<std::string, std::string>> trials() const
    {
        std::vector<std::string> lines;
        std::istringstream s(output());
        for (std::string l; std::getline(s, l);) lines.push_back(l);
        std::vector<std::pair<std::string, std::string>> t;
        for (std::size_t i = 0; i < lines.size(); i++)
            if (lines[i].rfind("lsf ", 0) == 0) t.emplace_back(lines[i], i + 1 < lines.size() ? lines[i + 1] : "");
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
        std::vector<std::string> lines;
        std::istringstream said(output().substr(from));
        for (std::string l; std::getline(said, l);) lines.push_back(l);
        double current = RoundToSignificantDigits(returned.at(0), 4);
        int trial = 0, overtime = 0;
        bool worse_accepted = false;
        for (std::size_t i = 0; i < lines.size(); i++) {
            if (lines[i].rfind("lsf ", 0) != 0) continue;
            trial++;
            ASSERT_LT(static_cast<std::size_t>(trial), returned.size());
            const double value = RoundToSignificantDigits(returned[trial], 4);
            const bool accepted = i + 1 < lines.size() && lines[i + 1].rfind("Parameters saved", 0) == 0;
            // The elapsed time after trial n is 1 + n evaluations.
            if (1.0 + trial * c.seconds >= c.limit) {
                overtime++;
                if (accepted) {
                    EXPECT_LT(value, current) << "trial " << trial << " past the limit accepted a set that is not better";
                } else {
                    EXPECT_EQ(i + 2, lines.size()) << "the run goes on after trial " << trial;
                    EXPECT_EQ(lines.at(i + 1).rfind("bestresult: file ", 0), 0u);
                }
            } else if (accepted && value > current) {
                worse_accepted = true;
            }
            if (accepted) current = value;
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
    for (const auto& [line, next] : t) {
        const std::size_t at = line.find(" temp=");
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_GT(std::stod(line.substr(at + 6)), 1.0) << line;
        if (next.rfind("Parameters saved", 0) != 0) rejected++;
    }
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(t.back().second.rfind("bestresult: file ", 0), 0u) << t.back().second;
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
    xx[7] = 0;
    const auto t = trials();
    ASSERT_EQ(t.size(), 2u);
    for (const auto& [line, next] : t) EXPECT_NE(line.find(" crit=-1 "), std::string::npos) << line;
    std::size_t warnings = 0;
    for (std::size_t at = 0; (at = output().find("Warning concentration greater than 50\n", at)) != std::string::npos;
         at++)
        warnings++;
    EXPECT_EQ(warnings, 2u);
    EXPECT_EQ(output().find("Parameters saved"), std::string::npos);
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

TEST_F(Annealing, SetWithoutFittedParameterIsNotRun)
{
    set_fitted({});
    Analis().annealing(0.04, 1.0, 0.0, 10, 3600.0, 1);
    EXPECT_EQ(evaluations, 0);
    EXPECT_NE(output().find("No parameter of the set is marked as fitted"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("sdata0/2"));
}

}  // namespace
