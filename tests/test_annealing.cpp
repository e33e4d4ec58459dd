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
