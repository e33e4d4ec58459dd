// Identifiability scan with its re-fit, and the time courses of the extreme
// sets that the scan accepted.
#include "analyses_fixture.h"
#include "inputfile.h"
#include "scratch_dir.h"
#include "child_run.h"
#include "tasks.h"
#include "ties.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace analyses_test;

// The models below square logarithms of parameters, so a step up by a factor and a step down by
// its inverse give the same value, and a parameter at 1 adds nothing.
double sq(double x) { return x * x; }

// Far outside the region after one step of 1.1 of either parameter 1 or 2
// (1000 ln(1.1)^2 = 9.08 > 3.84), and no re-fit of the other can help.
double steep(const double* nv) { return 1000 * (sq(std::log(nv[1])) + sq(std::log(nv[2])) + sq(std::log(nv[3]))); }
// Inside the region for all 97 steps.
double gentle(const double* nv) { return 0.001 * sq(std::log(nv[1])); }
// Parameter 2 can make up for a step of parameter 1.
double coupled(const double* nv) { return 1000 * sq(std::log(nv[1]) - std::log(nv[2])); }

// One line of a scan file iden/<n>, fields in the order they are read: the signed step number
// (positive upwards, negative downwards), the factor reached, the number of the saved set, its fit
// value, and the increase of that value over the scan's start objective.
struct ScanLine {
    double s, factor;
    int set;
    double fit, increase;
};

// Reads a whole scan file and keeps the line order, on which the tests rely: the upward direction
// comes first, then the downward one.
std::vector<ScanLine> scan_lines(const std::string& path)
{
    std::vector<ScanLine> lines;
    for (const std::string& l : file_lines(path)) {
        std::istringstream in(l);
        ScanLine x{};
        in >> x.s >> x.factor >> x.set >> x.fit >> x.increase;
        // A line must hold exactly five values: a missing or unreadable one fails the stream, and
        // anything left after the trailing blanks keeps eof() false. A bad line is reported but
        // still added, so the counts checked by the callers include it.
        EXPECT_TRUE(in && (in >> std::ws).eof()) << path << ": " << l;
        lines.push_back(x);
    }
    return lines;
}

// Default stream formatting keeps six significant digits, so 1/1.1 becomes 0.909091. Comparing
// such texts leaves out the rounding error of repeated multiplication by the step.
std::string g6(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// Starts each test with parameters 1 and 2 fitted, the steep model, and set 1 saved as the
// reference from which a scan starts. Tests that need another fitted list or model replace these
// before they scan.
class Scan : public Workdir {
protected:
    void SetUp() override
    {
        Workdir::SetUp();
        set_fitted({1, 2});
        model = steep;
        save_set(1, 0);
        // A fixed seed makes the draws from std::rand the same in every run of a test.
        std::srand(2024);
    }

    // Loads sdata0/<n>; its fit value.
    double load(int n)
    {
        // The reader demands these two outputs; the tests have no use for them.
        int extraint = 0;
        double extrareal = 0;
        // Reading overwrites Problem, and the tests count on it: after load(n) they look at
        // Problem.nv to see what set n holds. An incomplete read is reported here, so that
        // leftover values are not mistaken for the set's.
        const double fit = Problem.read(extraint, extrareal, "sdata0/" + std::to_string(n));
        EXPECT_TRUE(readcomplete) << "sdata0/" << n;
        return fit;
    }
};

TEST_F(Scan, DirectionEndsAtItsFirstStepOutsideTheRegion)
{
    // The re-fit of parameter 2 cannot help; with 1000 s per evaluation it
    // gives up after 21600 s without a gain.
    seconds_per_evaluation = 1000;
    // The answers in the order they are asked: the confidence level in percent, then the first and
    // the last position in the fitted list. 95 gives the limit 3.84.
    input("95\n1\n1\n");
    Analis().identifiability(1.1);

    EXPECT_EQ(file_text("output/fittedpar"), "1) p1\n2) p2\n");
    const auto lines = scan_lines("iden/1");
    // Fatal on purpose: the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u) << output();
    EXPECT_EQ(lines[0].s, 1);
    EXPECT_EQ(g6(lines[0].factor), "1.1");
    EXPECT_EQ(lines[1].s, -1);
    EXPECT_EQ(g6(lines[1].factor), "0.909091");
    // The range was 1 to 1, so the second fitted parameter gets no scan file of its own.
    EXPECT_FALSE(std::filesystem::exists("iden/2"));
    for (const ScanLine& l : lines) {
        EXPECT_GT(l.fit, 3.84);
        EXPECT_DOUBLE_EQ(l.increase, l.fit);  // the scan's start objective is 0
        // The saved set holds the stepped value of the scanned parameter: the
        // re-fit changes only the others.
        EXPECT_EQ(load(l.set), l.fit);
        // The comparison is exact: the downward value in the set is the six-digit 0.909091, not
        // the full quotient 1/1.1.
        EXPECT_EQ(Problem.nv[1], l.s > 0 ? 1.1 : 0.909091);
    }
    EXPECT_EQ(lines[1].set, lines[0].set + 1);
    EXPECT_NE(output().find("soltime "), std::string::npos);
    EXPECT_NE(output().find("Maximum DeltaChi is 3.84\n"), std::string::npos);
}

TEST_F(Scan, ParameterAtTheTopOfTheRangeStaysFiniteAndEverySavedSetLoadsAgain)
{
    // A step of 1.1 takes 1.79769e308, the largest value of 6 digits, past
    // the largest double: it keeps that value, and the fit stays in the region.
    set_fitted({1});
    Problem.nv[1] = 1.79769e308;
    save_set(1, 0);
    model = gentle;
    input("95\n1\n1\n");
    Analis().identifiability(1.1);
    const auto lines = scan_lines("iden/1");
    ASSERT_EQ(lines.size(), 2u * 97) << output();
    for (int n = 0; n < 97; n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(load(lines[n].set), lines[n].fit);
        EXPECT_EQ(Problem.nv[1], 1.79769e308);
    }
    load(lines[97].set);
    EXPECT_EQ(Problem.nv[1], RoundToSignificantDigits(1.79769e308 / 1.1, 6));
}

TEST_F(Scan, NamesOnTheConsoleShowControlBytesEscapedAndTheListFileKeepsThemAsTheyAre)
{
    Parray::namepar[1] = "p\x1b[2J1";
    save_set(1, 0);
    seconds_per_evaluation = 1000;
    input("95\n1\n1\n");
    Analis().identifiability(1.1);
    EXPECT_EQ(file_text("output/fittedpar"), "1) p\x1b[2J1\n2) p2\n");
    EXPECT_EQ(output().find('\x1b'), std::string::npos) << "a control byte reached the console";
    // The scanned name, the head of its re-fit and the re-fit's list.
    EXPECT_NE(output().find("?p\\x1b[2J1\nAnnealing\n1/1 p\\x1b[2J1 factor 1.1: p\\x1b[2J1\np2\n"), std::string::npos)
        << output();
}

TEST_F(Scan, StepsInsideTheRegionAreSavedAtOnceUpTo97)
{
    model = gentle;
    // 68 gives the limit 1. Even the last step stays far below it: 97 ln(1.1) = 9.245, and 0.001 *
    // 9.245^2 = 0.085. So it is the count of steps that ends each direction, not the region.
    input("68\n1\n1\n");
    Analis().identifiability(1.1);

    const auto lines = scan_lines("iden/1");
    ASSERT_EQ(lines.size(), 2u * 97) << output();
    EXPECT_EQ(output().find("time/timelimit="), std::string::npos);  // no re-fit trial
    for (int n = 0; n < 97; n++) {
        EXPECT_EQ(lines[n].s, n + 1);
        EXPECT_EQ(lines[97 + n].s, -(n + 1));
        EXPECT_EQ(lines[n].set, 2 + n);
        EXPECT_EQ(lines[97 + n].set, 99 + n);
    }
    // 1.1^97 is about 10353.6, and its inverse about 9.6585e-05.
    EXPECT_EQ(g6(lines[96].factor), "10353.6");
    EXPECT_EQ(g6(lines[193].factor), "9.6585e-05");
    // The stepped set is saved with its rounded fit value.
    EXPECT_EQ(g6(lines[0].fit), g6(RoundToSignificantDigits(0.001 * sq(std::log(1.1)), 4)));
    // The second direction starts again from file 1.
    load(lines[97].set);
    // One step down from the reference value 1. Had the scan gone on from the end of the upward
    // direction, the value would be near 10353.6 / 1.1 = 9412.
    EXPECT_EQ(Problem.nv[1], 0.909091);
    load(lines[96].set);
    EXPECT_GT(Problem.nv[1], 10000);
}

TEST_F(Scan, RefitBringsTheSteppedSetBackAndNeverChangesTheScannedParameter)
{
    model = coupled;
    seconds_per_evaluation = 100;
    Problem.nv[1] = 1.1;
    const int set = Analis().idenannealing(0.02, 0.1, 0.0, 10, 54000.0, 1, 1, 3.84, 0.0, 1.1).set;
    ASSERT_GE(set, 2) << output();
    EXPECT_LT(load(set), 3.84);
    EXPECT_EQ(Problem.nv[1], 1.1);
    EXPECT_GT(Problem.nv[2], 1.03);
    EXPECT_NE(output().find("\nAnnealing\n1/1 p1 factor 1.1: p1\np2\n\nAnnealing\n"), std::string::npos) << output();
    EXPECT_NE(output().find("1/1 p1 factor 1.1: time/timelimit=0.000277778/15 soltime 0.000277778/6 temp="),
              std::string::npos);
}

TEST_F(Scan, SingleFittedParameterIsSavedWithoutRefit)
{
    set_fitted({1});
    // SetUp saved set 1 while parameter 2 was fitted too. The scan starts each direction from this
    // file, so it is saved again after the list has changed.
    save_set(1, 0);
    input("99\n1\n1\n");
    Analis().identifiability(1.1);
    const auto lines = scan_lines("iden/1");
    // The first step gives 9.08, above the limit 6.64 for 99 %, so each direction ends with one
    // line even though no re-fit is possible.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(output().find("time/timelimit="), std::string::npos);
    EXPECT_NE(output().find("no other fitted parameter"), std::string::npos);
    EXPECT_EQ(g6(lines[0].fit), g6(RoundToSignificantDigits(1000 * sq(std::log(1.1)), 4)));
}

TEST_F(Scan, PositionsOutsideTheFittedListAreLimitedToIt)
{
    set_fitted({1, 2, 3});
    save_set(1, 0);
    // The 21600 s allowed without a gain pass after some 22 evaluations at this rate, which keeps
    // the six hopeless re-fits (three parameters, two directions) short.
    seconds_per_evaluation = 1000;
    // Positions count from 1 within the fitted list. 0 to 9 overlaps the list 1 to 3, so each end
    // is moved to the nearest position and all three parameters are scanned.
    input("95\n0\n9\n");
    Analis().identifiability(1.1);
    EXPECT_NE(output().find("The starting parameter 0 is outside the fitted list (1 to 3): 1 is used\n"),
              std::string::npos);
    EXPECT_NE(output().find("The end parameter 9 is outside the fitted list (1 to 3): 3 is used\n"), std::string::npos);
    for (const char* f : {"iden/1", "iden/2", "iden/3"}) EXPECT_EQ(scan_lines(f).size(), 2u) << f;
    EXPECT_FALSE(std::filesystem::exists("iden/4"));
}

TEST_F(Scan, StartAfterEndScansNothing)
{
    set_fitted({1, 2, 3});
    save_set(1, 0);
    input("95\n3\n2\n");
    Analis().identifiability(1.1);
    EXPECT_EQ(file_text("output/fittedpar"), "1) p1\n2) p2\n3) p3\n");
    EXPECT_EQ(evaluations, 1);
    for (const char* f : {"iden/1", "iden/2", "iden/3"}) EXPECT_FALSE(std::filesystem::exists(f));
}

TEST_F(Scan, RangeIsLimitedOnlyWhereItLeavesTheFittedListAndAnEmptyRangeStaysEmpty)
{
    set_fitted({1, 2, 3});
    save_set(1, 0);
    seconds_per_evaluation = 1000;  // each re-fit gives up soon
    // The ends are moved only when the range is in order and overlaps the list. Moving them
    // regardless would turn -5 to 0 into 1 to 1, 4 to 9 into 3 to 3 and 1 to 0 into 1 to 1, and so
    // scan a parameter nobody asked for.
    struct Case {
        const char* answers;  // start, then end
        std::vector<int> scanned;
        const char* message;  // "" for none
    } cases[] = {
        {"1\n0\n", {}, "The starting parameter 1 is after the end parameter 0: no parameter is scanned\n"},
        {"3\n1\n", {}, "The starting parameter 3 is after the end parameter 1: no parameter is scanned\n"},
        {"-5\n0\n", {}, "The parameters -5 to 0 lie outside the fitted list (1 to 3): no parameter is scanned\n"},
        {"4\n9\n", {}, "The parameters 4 to 9 lie outside the fitted list (1 to 3): no parameter is scanned\n"},
        {"500\n600\n", {}, "The parameters 500 to 600 lie outside the fitted list (1 to 3): no parameter is scanned\n"},
        {"0\n2\n", {1, 2}, "The starting parameter 0 is outside the fitted list (1 to 3): 1 is used\n"},
        {"2\n9\n", {2, 3}, "The end parameter 9 is outside the fitted list (1 to 3): 3 is used\n"},
        {"2\n2\n", {2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        std::filesystem::remove_all("iden");
        std::filesystem::create_directory("iden");
        // The condition does the work: it removes sets 2, 3 and so on until one is missing. Sets
        // are numbered without gaps, so none is left over, and the reference set 1 stays.
        for (int n = 2; std::filesystem::remove("sdata0/" + std::to_string(n)); n++) {
        }
        // Removed so that the check below can only find a list written in this case.
        std::filesystem::remove("output/fittedpar");
        load(1);  // as the menu reloads the current set before the task
        evaluations = 0;
        // The output gathers over all cases, so only what follows this point is searched.
        // Otherwise a message of an earlier case could satisfy a later one.
        const std::size_t from = output().size();
        input(std::string("95\n") + c.answers);
        Analis().identifiability(1.1);
        const std::string said = output().substr(from);

        EXPECT_EQ(file_text("output/fittedpar"), "1) p1\n2) p2\n3) p3\n");
        EXPECT_GE(evaluations, 1);  // the scan's start objective, in any case
        for (int k = 1; k <= 3; k++) {
            const bool want = std::find(c.scanned.begin(), c.scanned.end(), k) != c.scanned.end();
            EXPECT_EQ(std::filesystem::exists("iden/" + std::to_string(k)), want) << "position " << k;
            if (want) {
                // The steep model has a term for each of the three parameters, so every scanned
                // one leaves the region at its first step both ways: one line up, one down.
                EXPECT_EQ(scan_lines("iden/" + std::to_string(k)).size(), 2u) << "position " << k;
            }
        }
        if (c.scanned.empty()) {
            EXPECT_EQ(evaluations, 1);
            // Set 2 would be the first one saved by a scan.
            EXPECT_FALSE(std::filesystem::exists("sdata0/2"));
        }
        if (*c.message) {
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        } else {
            EXPECT_EQ(said.find("fitted list"), std::string::npos) << said;
        }
    }
}

TEST_F(Scan, RefitWithABudgetShorterThanOneEvaluationEndsAfterItsFirstTrial)
{
    // The re-fit's end test follows every trial, so its temperature, which
    // falls below 0 past the limit, never governs a second trial.
    model = [](const double*) { return 1000.0 * evaluations; };
    seconds_per_evaluation = 4;
    for (const double budget : {0.0, 0.5, 1.0, 1.08, 4.9}) {
        SCOPED_TRACE(budget);
        evaluations = 0;
        const int set = Analis().idenannealing(0.02, 0.1, 0.0, 10, budget, 1, 1, 3.84, 0.0, 1.1).set;
        EXPECT_EQ(evaluations, 2);
        ASSERT_GE(set, 2) << output();
        // The trial was worse: the best set reached is the stepped set, saved
        // with its value.
        EXPECT_EQ(load(set), 1000.0);
        EXPECT_EQ(Problem.nv[2], 1.0);
    }
}

// The region is measured from the set that every direction steps from, set 1
// with its ties applied, whatever set is in memory when the scan starts.
// steep, plus a term that is 0 only where citly_v holds its tie to acoacar_v.
double steep_and_tied(const double* nv) { return steep(nv) + 1000 * sq(nv[citly_v] - 2 * nv[acoacar_v]); }

TEST_F(Scan, RegionIsMeasuredFromTheReferenceSetWithItsTies)
{
    struct Case {
        const char* what;
        bool set1_untied;   // set 1 as stored leaves citly_v off its tie (1000 worse)
        double loaded_nv3;  // parameter 3 of the set in memory when the scan starts
    } cases[] = {
        {"a worse set is loaded", false, 1.5},
        {"set 1 is stored without its ties", true, 1.0},
        {"set 1 is loaded", false, 1.0},
    };
    model = steep_and_tied;
    seconds_per_evaluation = 1000;  // a re-fit that cannot help gives up soon
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("iden");
        std::filesystem::create_directory("iden");
        for (int n = 2; std::filesystem::remove("sdata0/" + std::to_string(n)); n++) {
        }
        for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0;
        if (!c.set1_untied) parameter_ratio();
        save_set(1, 0);
        Problem.nv[3] = c.loaded_nv3;
        parameter_ratio();
        input("95\n1\n1\n");
        Analis().identifiability(1.1);
        // From set 1 with its ties (objective 0) the first step of 1.1 leaves
        // the region in each direction.
        const auto lines = scan_lines("iden/1");
        ASSERT_EQ(lines.size(), 2u) << output();
        for (const ScanLine& l : lines) {
            EXPECT_GT(l.fit, 3.84);
            EXPECT_DOUBLE_EQ(l.increase, l.fit);
        }
    }
}

// The re-fit that ends on time saves the best set it reached, with the fluxes
// of its evaluation: the stepped set gives 100, the first trial 50 (accepted,
// a gain), the second 80, rejected (cold) or accepted (hot); then the time
// since the gain is up.
std::vector<std::vector<double>> evaluated;
double better_then_worse(const double* nv)
{
    evaluated.emplace_back(nv, nv + nNV);
    flx[0] = evaluations;
    const double values[] = {100, 50, 80};
    return evaluations <= 3 ? values[evaluations - 1] : 7e7;
}

TEST_F(Scan, RefitThatEndsOnTimeSavesTheBestSetItReached)
{
    struct Case {
        const char* what;
        double T0;
        bool second_accepted;
    } cases[] = {
        {"the last trial is rejected", 0.1, false},
        {"the last trial is accepted, but worse", 1e6, true},
    };
    model = better_then_worse;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0;
        evaluated.clear();
        evaluations = 0;
        const std::size_t from = output().size();
        const int set = Analis().idenannealing(0.02, c.T0, 0.0, 10, 2.5, 1, 1, 3.84, 0.0, 1.1).set;
        const std::string said = output().substr(from);
        ASSERT_EQ(evaluations, 3) << said;
        ASSERT_GE(set, 2) << said;
        std::size_t accepted = 0;
        for (std::size_t at = 0; (at = said.find("\nParameters accepted\n", at)) != std::string::npos; at++)
            accepted++;
        EXPECT_EQ(accepted, c.second_accepted ? 2u : 1u) << said;
        EXPECT_EQ(said.find("Parameters saved"), std::string::npos) << said;
        EXPECT_EQ(load(set), 50);
        for (int i = 0; i < nNV; i++) EXPECT_EQ(Problem.nv[i], evaluated[1][i]) << "parameter " << i;
        EXPECT_EQ(flx[0], 2);
    }
}

// The stepped set gives 2.5 with a concentration of 60 mM; each trial of the
// re-fit gives trial_value, with such a concentration when trial_runaway.
double trial_value = 0;
bool trial_runaway = false;
double runaway_step(const double*)
{
    const bool stepped = evaluations == 1;
    experiment_outcomes[1].largest_final_concentration = stepped || trial_runaway ? 60 : 0;
    return stepped ? 2.5 : trial_value;
}

TEST_F(Scan, ASteppedSetWhoseConcentrationsRanAwayIsSavedWithTheValueItsEvaluationComputed)
{
    struct Case {
        const char* what;
        std::initializer_list<int> fitted;
        double xi0;  // the region ends at 3.84 above it
        double trial_value;
        bool trial_runaway;
        double saved;  // the fit value of the saved set
        bool runaway;  // the saved set is the stepped one
        bool trials;
    } cases[] = {
        {"no other fitted parameter", {1}, 0, 0, false, 2.5, true, false},
        {"inside the region even with the penalty", {1, 2}, 20000, 0, false, 2.5, true, false},
        {"the re-fit accepts no trial", {1, 2}, 0, 1.5, true, 2.5, true, true},
        {"the re-fit accepts a better trial", {1, 2}, 0, 1.5, false, 1.5, false, true},
    };
    model = runaway_step;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_fitted(c.fitted);
        for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0;
        Problem.nv[1] = 1.1;
        trial_value = c.trial_value;
        trial_runaway = c.trial_runaway;
        evaluations = 0;
        const std::size_t from = output().size();
        const SavedStep r = Analis().idenannealing(0.02, 0.1, 0.0, 10, 10.0, 1, 1, 3.84, c.xi0, 1.1);
        const std::string said = output().substr(from);
        ASSERT_GE(r.set, 2) << said;
        EXPECT_EQ(r.runaway, c.runaway) << said;
        EXPECT_EQ(load(r.set), c.saved) << said;
        EXPECT_NE(said.find("File saved: " + std::to_string(r.set) + ": xi=" + g6(c.saved) + ";"), std::string::npos)
            << said;
        EXPECT_EQ(said.find("time/timelimit=") != std::string::npos, c.trials) << said;
    }
    experiment_outcomes[1].largest_final_concentration = 0;
}

// Parameter 1 stepped upwards makes a concentration run away while the fit
// stays inside the region; downwards it stays inside for all 97 steps.
double runaway_upwards(const double* nv)
{
    experiment_outcomes[1].largest_final_concentration = nv[1] > 1.05 ? 60 : 0;
    return gentle(nv);
}

TEST_F(Scan, AStepWhoseConcentrationsRanAwayEndsItsDirectionAndIsNotTakenAsAccepted)
{
    set_fitted({1});
    save_set(1, 0);
    model = runaway_upwards;
    input("95\n1\n1\n");
    Analis().identifiability(1.1);
    experiment_outcomes[1].largest_final_concentration = 0;
    const auto lines = scan_lines("iden/1");
    ASSERT_EQ(lines.size(), 1u + 97) << output();
    // The line shows the fit value of the saved set and the increase with the
    // penalty, as the region test measured it.
    const double computed = RoundToSignificantDigits(gentle(std::vector<double>{1.0, 1.1}.data()), 4);
    EXPECT_EQ(lines[0].s, 1);
    EXPECT_EQ(g6(lines[0].fit), g6(computed));
    EXPECT_EQ(load(lines[0].set), lines[0].fit);
    EXPECT_EQ(g6(lines[0].increase), g6(computed + 9999));
    EXPECT_EQ(lines[1].s, -1);
    InputFile scan("iden/1");
    const ScanExtremes x = scan_extremes(scan, 3.84, "iden/1");
    EXPECT_EQ(x.largest, 1.0);
    EXPECT_EQ(x.largestset, 1);
    EXPECT_EQ(x.smallestset, lines.back().set);
}

// Records parameter 2 at every evaluation; every trial is worse.
std::vector<double> values_of_2;
double worse_recording_2(const double* nv)
{
    values_of_2.push_back(nv[2]);
    return 1000.0 * evaluations;
}

TEST_F(Scan, AFittedParameterThatATieSetsIsSaidAndNeitherScannedNorChanged)
{
    Parray::namepar[citly_v] = "citly_v";
    Parray::namepar[acoacar_v] = "acoacar_v";
    set_fitted({1, citly_v, 2});
    parameter_ratio();
    save_set(1, 0);
    seconds_per_evaluation = 1000;
    input("95\n1\n3\n");
    Analis().identifiability(1.1);
    EXPECT_NE(output().find("citly_v is in the fitted list, but its tie sets it from acoacar_v: it is not fitted and "
                            "not scanned\n"),
              std::string::npos)
        << output();
    EXPECT_EQ(file_text("output/fittedpar"), "1) p1\n2) citly_v\n3) p2\n");
    EXPECT_EQ(scan_lines("iden/1").size(), 2u);
    EXPECT_FALSE(std::filesystem::exists("iden/2")) << output();
    EXPECT_EQ(scan_lines("iden/3").size(), 2u);
    // The re-fit of position 1 changes only p2, one parameter a trial.
    load(1);
    Problem.nv[1] = 1.1;
    model = worse_recording_2;
    values_of_2.clear();
    evaluations = 0;
    seconds_per_evaluation = 1;  // 24 trials: the time since a gain is up after 60 / 2.5 s
    const std::size_t from = output().size();
    Analis().idenannealing(0.02, 0.1, 0.0, 1, 60.0, 1, 1, 3.84, 0.0, 1.1);
    EXPECT_NE(output().find(": p1\np2\n\nAnnealing\n", from), std::string::npos) << output().substr(from);
    ASSERT_GE(values_of_2.size(), 10u);
    for (std::size_t n = 1; n < values_of_2.size(); n++) EXPECT_NE(values_of_2[n], 1.0) << "trial " << n;
}

TEST_F(Scan, ReferenceSetWithoutFittedParameterAsksNothing)
{
    set_fitted({});
    save_set(1, 0);
    set_fitted({1, 2});  // the set loaded when the scan starts has some
    input("95\n1\n1\n");
    Analis().identifiability(1.1);
    EXPECT_NE(output().find("No parameter of the set is marked as fitted"), std::string::npos);
    EXPECT_EQ(unread_input(), "95\n1\n1\n");
    EXPECT_EQ(evaluations, 0);
    EXPECT_EQ(file_text("output/fittedpar"), "");
}

double reference_objective = 0;

// A reference set that cannot be loaded, or whose evaluation fails in an
// experiment (its objective then holds the penalty), is said before anything
// is asked, and nothing is scanned.
TEST_F(Scan, AReferenceSetThatNoRegionCanBeMeasuredFromIsSaidAndNothingIsAskedOrScanned)
{
    struct Case {
        const char* what;
        bool missing;  // sdata0/1 is removed
        bool read[3], failed[3];
        double objective;
        const char* says;
    } cases[] = {
        {"the reference set cannot be loaded", true, {true, true, true}, {false, false, false}, 0,
         "The reference set sdata0/1 cannot be loaded: the identifiability scan stops\n"},
        {"the solver failed in A1", false, {true, true, true}, {true, false, false}, 1e7,
         "The reference set sdata0/1 fails in experiment A1 (its solver failed): its objective 1e+07 holds the "
         "penalty of each, so no confidence region can be measured from it and no parameter is scanned\n"},
        {"the data file of B could not be read", false, {true, true, false}, {false, false, false}, 1e7,
         "The reference set sdata0/1 fails in experiment B (its data file could not be read): its objective 1e+07"},
        {"all three failed", false, {true, false, true}, {true, false, true}, 3e7,
         "The reference set sdata0/1 fails in experiments A1 (its solver failed), A2 (its data file could not be "
         "read) and B (its solver failed): its objective 3e+07 holds"},
    };
    model = [](const double*) { return reference_objective; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.missing) std::filesystem::remove("sdata0/1");
        else save_set(1, 0);
        for (int n = 0; n < 3; n++) {
            experiment_outcomes[n].read = c.read[n];
            experiment_outcomes[n].solver.failed = c.failed[n];
        }
        reference_objective = c.objective;
        evaluations = 0;
        const std::size_t from = output().size();
        input("95\n1\n2\n");
        Analis().identifiability(1.1);
        const std::string said = output().substr(from);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(unread_input(), "95\n1\n2\n") << said;
        EXPECT_EQ(said.find("Identifiability study:"), std::string::npos) << said;
        EXPECT_EQ(evaluations, c.missing ? 0 : 1);
        EXPECT_FALSE(std::filesystem::exists("iden/1"));
        EXPECT_FALSE(std::filesystem::exists("sdata0/2"));
    }
}

// The fitted list that the scan walks is that of the reference set, which it
// steps: the list it writes to choose from and the fitted parameters it names
// as set by a tie come from it, not from the set loaded when it starts.
TEST_F(Scan, TheFittedListAndTheTiedNamesAreThoseOfTheReferenceSet)
{
    Parray::namepar[citly_v] = "citly_v";
    Parray::namepar[acoacar_v] = "acoacar_v";
    const std::string tied = "citly_v is in the fitted list, but its tie sets it from acoacar_v";
    struct Case {
        const char* what;
        std::initializer_list<int> reference, loaded;
        bool said;
        const char* list;
        std::vector<int> scanned;
    } cases[] = {
        {"the reference fits a tied parameter", {1, citly_v, 2}, {1, 2}, true, "1) p1\n2) citly_v\n3) p2\n", {1, 3}},
        {"the loaded set fits a tied parameter", {1, 2}, {citly_v, 1}, false, "1) p1\n2) p2\n", {1, 2}},
    };
    seconds_per_evaluation = 1000;  // a re-fit that cannot help gives up soon
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("iden");
        std::filesystem::create_directory("iden");
        for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0;
        parameter_ratio();
        set_fitted(c.reference);
        save_set(1, 0);
        set_fitted(c.loaded);
        const std::size_t from = output().size();
        input("95\n1\n3\n");
        Analis().identifiability(1.1);
        const std::string said = output().substr(from);
        EXPECT_EQ(said.find(tied) != std::string::npos, c.said) << said;
        EXPECT_EQ(file_text("output/fittedpar"), c.list);
        for (int k = 1; k <= 3; k++) {
            const bool want = std::find(c.scanned.begin(), c.scanned.end(), k) != c.scanned.end();
            EXPECT_EQ(std::filesystem::exists("iden/" + std::to_string(k)), want) << "position " << k;
        }
    }
}

// What is not a regular file in place of a file that the scan writes is said
// and never written into (nor waited for: the read ends of the named pipes
// are held open here, so that a writer would not block, but its lines would
// show).
TEST_F(Scan, FilesThatAreNotRegularAreSaidAndNeverWritten)
{
    ASSERT_EQ(mkfifo("output/fittedpar", 0600), 0);
    ASSERT_EQ(mkfifo("iden/1", 0600), 0);
    // O_NONBLOCK lets a read end open at once; a plain open would wait for a writer. Both must be
    // open before the scan starts.
    const int readers[] = {open("output/fittedpar", O_RDONLY | O_NONBLOCK), open("iden/1", O_RDONLY | O_NONBLOCK)};
    seconds_per_evaluation = 1000;
    input("95\n1\n1\n");
    Analis().identifiability(1.1);
    EXPECT_NE(output().find("output/fittedpar cannot be created (it is a named pipe, not a regular file): the list "
                            "of fitted parameters is not saved\n"),
              std::string::npos)
        << output();
    const std::string lost = "iden/1 cannot be written (it is a named pipe, not a regular file): the scan line is lost\n";
    int said = 0;
    // One lost line for each direction: the scan goes on after the first one. The search moves
    // past each match, so none is counted twice.
    for (std::size_t at = 0; (at = output().find(lost, at)) != std::string::npos; at += lost.size()) said++;
    EXPECT_EQ(said, 2) << output();
    for (const int reader : readers) {
        char b;
        // A read of 0 means that the pipe is empty and no writer has it open. A byte written would
        // return 1.
        EXPECT_EQ(read(reader, &b, 1), 0) << "a named pipe was written to";
        close(reader);
    }
}

TEST(ScanExtremes, ChoiceOfTheExtremeAcceptedFactors)
{
    // The wanted result lists the largest factor and its set, then the smallest factor and its
    // set. A direction without an accepted step keeps factor 1 and set 1, the reference. In the
    // first case 1.331 is passed over because its increase of 5 is above 3.84, which leaves 1.21
    // of set 3.
    struct Case {
        const char* what;
        const char* lines;
        ScanExtremes want;
    } cases[] = {
        {"accepted extremes", "1 1.1 2 10 1\n2 1.21 3 11 2\n3 1.331 4 14 5\n-1 0.909091 5 10 0.5\n",
         {1.21, 3, 0.909091, 5}},
        {"an increase equal to the limit is not accepted", "1 1.1 2 13.84 3.84\n-1 0.909091 3 13.84 3.84\n",
         {1.0, 1, 1.0, 1}},
        {"the first of equal factors wins", "1 1.1 7 10 0\n1 1.1 8 10 0\n-1 0.9 9 10 0\n-1 0.9 10 10 0\n",
         {1.1, 7, 0.9, 9}},
        {"a NaN increase is not accepted", "1 1.1 2 nan nan\n", {1.0, 1, 1.0, 1}},
        {"blank lines are skipped", "\n1 1.1 2 10 1\n\n", {1.1, 2, 1.0, 1}},
        {"reading stops at a line that is not a scan line", "1 1.1 2 10 1\nbroken line\n2 1.21 3 10 1\n",
         {1.1, 2, 1.0, 1}},
        {"an empty file", "", {1.0, 1, 1.0, 1}},
    };
    const ScratchDir scratch("scanextremes", true);
    ASSERT_TRUE(scratch.made());
    for (const Case& c : cases) {
        // The temporary stream is closed at the end of this statement, so the text is complete on
        // disk before it is opened for reading.
        std::ofstream("scan", std::ios::binary) << c.lines;
        InputFile in("scan");
        std::ostringstream messages;
        // Standard output is caught only around the call and restored before the checks.
        std::streambuf* old = std::cout.rdbuf(messages.rdbuf());
        // The lines come from the file scan; the last argument is only the name that messages give
        // it.
        const ScanExtremes x = scan_extremes(in, 3.84, "iden/1");
        std::cout.rdbuf(old);
        EXPECT_EQ(x.largest, c.want.largest) << c.what;
        EXPECT_EQ(x.largestset, c.want.largestset) << c.what;
        EXPECT_EQ(x.smallest, c.want.smallest) << c.what;
        EXPECT_EQ(x.smallestset, c.want.smallestset) << c.what;
        // This check is chosen by the wording of the case's name: a renamed case would silently
        // lose it.
        if (std::string(c.what).find("stops") != std::string::npos) {
            EXPECT_NE(messages.str().find("iden/1, line 2: not a scan line"), std::string::npos) << messages.str();
        }
    }
}

// The sets re-run by the time courses: the marker parameter 0, numb and fulloutput.
struct Run {
    double marker;
    int numb, fulloutput;
};
// Outlives a single test, so SetUp empties it.
std::vector<Run> runs;
// Stands in for the model: notes which set is loaded and under which number and output mode it
// runs. The constant 7 lets a test recognise the objective of a run in xi0.
double record_run(const double* nv)
{
    runs.push_back({nv[0], numb, fulloutput});
    return 7.0;
}

// Saves six sets whose parameter 0 equals their number, so a recorded marker tells which file was
// loaded for a run. The scan files are written by each test itself.
class Timecourses : public Workdir {
protected:
    void SetUp() override
    {
        Workdir::SetUp();
        set_fitted({1, 2, 3, 4});
        for (int n = 1; n <= 6; n++) {
            Problem.nv[0] = n;
            save_set(n, 10);
        }
        model = record_run;
        runs.clear();
    }
    static void write_file(const std::string& path, const std::string& text)
    {
        std::ofstream(path) << text;
    }
};

TEST_F(Timecourses, ListsTheExtremeAcceptedSetsAndRerunsThemWithFullOutput)
{
    // At 99 % the limit is 6.64, so the step to 0.826446 with an increase of 7 is out. The
    // extremes are 1.21 in set 3 and 0.909091 in set 4.
    write_file("iden/1", "1 1.1 2 10 1\n2 1.21 3 12 3\n-1 0.909091 4 10.5 0.5\n-2 0.826446 5 17 7\n");
    // iden/2 is missing: no lines, no runs.
    write_file("iden/3", "1 1.1 6 20 6.64\n-1 0.909091 6 30 20\n");  // nothing accepted at 99 %
    write_file("iden/4", "1 1.1 9 11 1\n");  // set 9 does not exist
    input("99\n");
    identimecourse(0);

    // Each line holds the set, the parameter and the factor, the largest factor before the
    // smallest. Parameter 3 has no accepted step, since 6.64 is not below the limit, and lists the
    // reference twice; parameter 2 has no scan file and no lines.
    EXPECT_EQ(file_text("iden/list"), "3 1 1.21\n4 1 0.909091\n1 3 1\n1 3 1\n9 4 1.1\n1 4 1\n");
    EXPECT_NE(output().find("Maximum DeltaChi is 6.64\n3\n4\n1\n1\n9\n"), std::string::npos) << output();
    EXPECT_NE(output().find("sdata0/9 cannot be loaded: run 5 is not made"), std::string::npos);
    const std::vector<double> markers = {3, 4, 1, 1, 1};
    // Run 5 was meant for the missing set 9. Its number is left out rather than given to the next
    // run, so run numbers keep matching the lines of iden/list.
    const std::vector<int> numbers = {1, 2, 3, 4, 6};
    ASSERT_EQ(runs.size(), markers.size());
    for (std::size_t r = 0; r < runs.size(); r++) {
        EXPECT_EQ(runs[r].marker, markers[r]) << "run " << r;
        EXPECT_EQ(runs[r].numb, numbers[r]) << "run " << r;
        EXPECT_EQ(runs[r].fulloutput, 1) << "run " << r;
    }
    EXPECT_EQ(numb, 6);
    // Full output is on only during the runs and is switched off again at the end.
    EXPECT_EQ(fulloutput, 0);
    EXPECT_EQ(xi0, 7.0);
}

// A scan file or the list that is not a regular file: said, never read or
// written, and its parameter gets no runs (an empty read would list set 1
// twice). Each case runs in a child, so that a read that waits for the
// writer of a named pipe ends at the safety net instead of never.
TEST_F(Timecourses, ScanFileOrListThatIsNotARegularFileIsSaidAndGivesNoRuns)
{
    set_fitted({1, 2});
    write_file("iden/2", "1 1.1 2 10 0.5\n");
    // Only parameter 2 has a usable scan file: set 2 upwards, and the reference set 1 downwards
    // for want of an accepted step. Where iden/1 is unusable these two still run; where the list
    // itself is unusable nothing runs, and there is no list text to compare.
    struct Case {
        const char* what;
        const char* path;
        std::function<void(const char*)> make;
        const char* says;
        const char* list;  // iden/list afterwards, when it is a file
        const char* runs;  // markers of the sets run
    } cases[] = {
        {"a directory as iden/1", "iden/1", [](const char* p) { std::filesystem::create_directory(p); },
         "Scan file iden/1 is a directory, not a regular file: its parameter gets no time course\n", "2 2 1.1\n1 2 1\n",
         "2 1 "},
        {"iden/1 linked to /dev/null", "iden/1", [](const char* p) { std::filesystem::create_symlink("/dev/null", p); },
         "Scan file iden/1 is a character device, not a regular file: its parameter gets no time course\n",
         "2 2 1.1\n1 2 1\n", "2 1 "},
        {"a named pipe as iden/1", "iden/1", [](const char* p) { ASSERT_EQ(mkfifo(p, 0600), 0); },
         "Scan file iden/1 is a named pipe, not a regular file: its parameter gets no time course\n",
         "2 2 1.1\n1 2 1\n", "2 1 "},
        {"a named pipe as iden/list", "iden/list", [](const char* p) { ASSERT_EQ(mkfifo(p, 0600), 0); },
         "iden/list cannot be created (it is a named pipe, not a regular file): no time course is run\n", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("iden/1");
        std::filesystem::remove_all("iden/list");
        c.make(c.path);
        // Opened before the child starts, so that a write into a named pipe would find a reader
        // and leave bytes to be seen below. For the other kinds of file the descriptor is not
        // used.
        const int reader = open(c.path, O_RDONLY | O_NONBLOCK);
        input("68\n");
        const ChildOutcome r = run_in_child(
            [this] {
                identimecourse(0);
                std::string said = output() + "runs: ";
                // What the child records in runs stays in its own memory, so the markers go back
                // to the parent as text after its messages.
                for (const auto& run : runs) said += g6(run.marker) + " ";
                if (::write(STDOUT_FILENO, said.data(), said.size()) < 0) std::_Exit(1);
            },
            0, false);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        const std::size_t at = r.out.find("runs: ");
        // If the child ended before it printed its runs, the substitute text matches no expected
        // list and the check fails with a clear reason.
        EXPECT_EQ(at == std::string::npos ? "(the child did not end)" : r.out.substr(at + 6), c.runs) << r.out;
        if (c.list != nullptr) {
            EXPECT_EQ(file_text("iden/list"), c.list);
        }
        if (std::filesystem::is_fifo(c.path)) {
            char b;
            EXPECT_EQ(read(reader, &b, 1), 0) << "the named pipe was written to";
        }
        if (reader >= 0) close(reader);
    }
}

// Task 5 when no time course can be run: the list cannot be created or
// written, or it names no set because there is no scan file or the only one
// cannot be opened. It says so and never that results were saved. Each case
// runs in a child, so that a faulty open of a named pipe ends at the safety
// net; the read end of each pipe is held here.
TEST_F(Timecourses, TaskFiveThatRunsNothingSaysSoAndClaimsNoResults)
{
    set_fitted({1});
    struct Case {
        const char* what;
        std::function<void()> make;
        rlim_t limit;      // file-size limit of the run, 0 for none
        const char* says;  // "" for nothing but the closing line
        const char* list;  // what iden/list holds afterwards; nullptr: it is no regular file
    } cases[] = {
        {"iden/list is a directory", [] { std::filesystem::create_directory("iden/list"); }, 0,
         "iden/list cannot be created (it is a directory, not a regular file): no time course is run\n", nullptr},
        {"iden/list is a named pipe", [] { ASSERT_EQ(mkfifo("iden/list", 0600), 0); }, 0,
         "iden/list cannot be created (it is a named pipe, not a regular file): no time course is run\n", nullptr},
        {"iden/list is a device", [] { std::filesystem::create_symlink("/dev/null", "iden/list"); }, 0,
         "iden/list cannot be created (it is a character device, not a regular file): no time course is run\n",
         nullptr},
        {"iden/list cannot be written in full", [] { write_file("iden/1", "1 1.1 2 10 0.5\n"); }, 4,
         "iden/list could not be written in full (File too large): no time course is run\n", nullptr},
        {"no scan file at all", [] {}, 0, "", ""},
        {"the scan file cannot be opened", [] { std::filesystem::create_symlink("1", "iden/1"); }, 0,
         "Scan file iden/1 cannot be opened (Too many levels of symbolic links): its parameter gets no time "
         "course\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("iden");
        std::filesystem::create_directory("iden");
        c.make();
        const int reader = std::filesystem::is_fifo("iden/list") ? open("iden/list", O_RDONLY | O_NONBLOCK) : -1;
        input("68\n");
        const ChildOutcome r = run_in_child(
            [this] {
                identimecourse_task();
                const std::string said = output() + (runs.empty() ? "" : "a set was run\n");
                if (::write(STDOUT_FILENO, said.data(), said.size()) < 0) std::_Exit(1);
            },
            c.limit, false);
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string tail = std::string(c.says) + "\nNo time course was run: nothing is saved in output/kin\n";
        ASSERT_GE(r.out.size(), tail.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
        EXPECT_EQ(r.out.find("Results saved"), std::string::npos) << r.out;
        if (c.list != nullptr) {
            EXPECT_EQ(file_text("iden/list"), c.list);
        } else {
            EXPECT_FALSE(std::filesystem::is_regular_file("iden/list"));
        }
        if (reader >= 0) {
            char b;
            EXPECT_EQ(read(reader, &b, 1), 0) << "the named pipe was written to";
            close(reader);
        }
    }
}

// A listed set stored without its ties (citly_v off its tie to acoacar_v) is
// run with them, as start-up runs a loaded set.
std::vector<std::pair<double, double>> tied_values;
double record_tie(const double* nv)
{
    tied_values.emplace_back(nv[citly_v], nv[acoacar_v]);
    return 7.0;
}

TEST_F(Timecourses, EachListedSetIsRunWithItsTies)
{
    set_fitted({1});
    Problem.nv[acoacar_v] = 1.5;
    Problem.nv[citly_v] = 1.0;
    save_set(2, 10);
    write_file("iden/1", "1 1.1 2 10 0.5\n");
    model = record_tie;
    input("68\n");
    identimecourse(0);
    ASSERT_EQ(tied_values.size(), 2u) << output();
    EXPECT_EQ(tied_values[0], std::make_pair(3.0, 1.5));  // set 2
    EXPECT_EQ(tied_values[1], std::make_pair(2.0, 1.0));  // set 1, stored with both at 1
}

TEST_F(Timecourses, RunNumbersStartAfterTheBase)
{
    set_fitted({1});
    write_file("iden/1", "1 1.1 2 10 0.5\n");
    input("68\n");
    // The argument is the number before the first run: with base 10 the two runs are 11 and 12.
    // The only accepted step is upwards, so set 2 runs first and the reference set 1 takes the
    // place of the downward extreme.
    identimecourse(10);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].numb, 11);
    EXPECT_EQ(runs[1].numb, 12);
    EXPECT_EQ(runs[0].marker, 2);
    EXPECT_EQ(runs[1].marker, 1);
}

}  // namespace
