// The bundled example: the program evaluates its two parameter sets at start-up
// and in task 0, and the annealing improves on the worse set.
#include "run_program.h"
#include "scratch_dir.h"

#include "analis.h"
#include "concentrations.h"
#include "parray.h"
#include "runstate.h"
#include "ties.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A processor clock for the annealing that advances one second at every
// reading: each evaluation then counts as one second, so that its time budget
// is a number of trials, whatever the speed or the load of the machine.
double counted_seconds = 0;
double one_second_per_reading() { return counted_seconds += 1; }

// A fresh copy of the example to work in.
class Example : public testing::Test {
protected:
    std::unique_ptr<ScratchDir> scratch;
    fs::path dir;

    void SetUp() override
    {
#ifdef NERIVO_SANITIZED
        GTEST_SKIP() << "whole evaluations of the example are left to the optimised build";
#endif
        const fs::path examples = NERIVO_EXAMPLES;
        ASSERT_TRUE(fs::exists(examples / "sdata0" / "1")) << examples;
        scratch = std::make_unique<ScratchDir>("example");
        ASSERT_TRUE(scratch->made());
        dir = scratch->path;
        fs::copy(examples, dir, fs::copy_options::recursive);
    }
};

TEST_F(Example, StartUpAndTaskZeroEvaluateBothSets)
{
    // Three evaluations of the example; the limit only stops a hang.
    const Outcome r = run_nerivo(dir, "1\n0\n2\n0\n1\n6\n", 20 * 60);
    ASSERT_EQ(r.status, 0) << r.out;
    // The stored fit values are the program's own objectives of the two sets.
    const std::string set1 = "File saved: 0: xi=70.75; time=";
    const std::string set2 = "File saved: 0: xi=297.2; time=";
    const std::size_t a = r.out.find(set1), b = r.out.find(set2), c = r.out.rfind(set1);
    ASSERT_NE(a, std::string::npos) << r.out;
    ASSERT_NE(b, std::string::npos) << r.out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(r.out.find("Running simulation...\n"), std::string::npos);
    // No solver message and no unreadable data file.
    for (const char* word : {"DLSODES", "MXSTEP", "ISTATE", "Experimental data file"})
        EXPECT_EQ(r.out.find(word), std::string::npos) << word << "\n" << r.out;
    EXPECT_TRUE(fs::exists(dir / "sdata0" / "0"));
}

// Every data file with the example's sampling times cut to a tenth, and
// experiment A2 with a rate scale of 1e20, at which its solver fails a tiny
// step after the start: start-up, task 0 and task 1 each say it after their
// evaluation, task 1 beside the line that says where the results are.
TEST_F(Example, EvaluationsSayTheExperimentWhoseSolverFailed)
{
    for (const char* name : {"ea1", "ea2", "eb"}) {
        const fs::path p = dir / "edata" / name;
        std::ifstream in(p);
        std::ostringstream changed;
        std::string line;
        for (int n = 1; std::getline(in, line); n++) {
            if (n == 1 && std::string(name) == "ea2") line = "1e20  dt";
            if (n == 2) line = "0.05 0.1 0.2 -1";
            changed << line << "\n";
        }
        in.close();
        std::ofstream(p, std::ios::trunc) << changed.str();
    }
    fs::create_directories(dir / "output" / "kin");
    const Outcome r = run_nerivo(dir, "1\n0\n1\n1\n6\n", 20 * 60);
    ASSERT_EQ(r.status, 0) << r.out;

    const std::string failed = "The solver failed in experiment A2 at ";
    const std::string penalty = " s of model time: its criterion is the penalty 9999999";
    const std::string after[] = {"\nFile saved: 0: xi=", "\nFile saved: 0: xi=",
                                 ", and its time course holds values past the failure\nResults saved in: output/kin\n"};
    std::size_t at = 0;
    for (const std::string& next : after) {
        SCOPED_TRACE(next);
        at = r.out.find(failed, at);
        ASSERT_NE(at, std::string::npos) << r.out;
        at += failed.size();
        std::size_t length = 0;
        const double stopped = std::stod(r.out.substr(at), &length);
        EXPECT_GT(stopped, 0.0);
        EXPECT_LT(stopped, 1e-6);
        at += length;
        EXPECT_EQ(r.out.compare(at, penalty.size() + next.size(), penalty + next), 0) << r.out.substr(at, 200);
    }
    EXPECT_EQ(r.out.find(failed, at), std::string::npos);
    EXPECT_EQ(r.out.find("The solver failed in experiment A1"), std::string::npos);
    EXPECT_EQ(r.out.find("The solver failed in experiment B"), std::string::npos);
}

// Experiment A1 sampled at 0.5, 1 and 168 min: its last interval, 10020 s,
// takes more than 50000 solver steps of at most 0.2 s. Start-up integrates it
// to its end and scores it, without a solver message.
TEST_F(Example, IntervalOfMoreThanTenThousandSecondsIsIntegratedToItsEnd)
{
    const fs::path p = dir / "edata" / "ea1";
    std::ifstream in(p);
    std::ostringstream changed;
    std::string line;
    for (int n = 1; std::getline(in, line); n++) changed << (n == 2 ? "0.5 1 168 -1" : line) << "\n";
    in.close();
    std::ofstream(p, std::ios::trunc) << changed.str();

    const Outcome r = run_nerivo(dir, "1\n6\n", 20 * 60);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* word : {"DLSODES", "MXSTEP", "The solver failed", "Experimental data file"})
        EXPECT_EQ(r.out.find(word), std::string::npos) << word << "\n" << r.out;
    const std::string saved = "File saved: 0: xi=";
    const std::size_t at = r.out.find(saved);
    ASSERT_NE(at, std::string::npos) << r.out;
    const double xi = std::stod(r.out.substr(at + saved.size()));
    EXPECT_GT(xi, 70.75);  // the model at 168 min against the data of 2 min
    EXPECT_LT(xi, 9999999.0);
}

TEST_F(Example, AnnealingFromTheWorseSetSavesABetterOne)
{
    const fs::path here = fs::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(Problem.read(itmp, tmp, "sdata0/2"), 297.2);
    for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
    parameter_ratio();
    file0 = 2;
    ifn = 2;

    std::ostringstream said;
    std::streambuf* const out = std::cout.rdbuf(said.rdbuf());
    std::srand(2015);
    double (*const clock)() = fit_clock;
    fit_clock = one_second_per_reading;
    Analis().annealing(0.04, 1.0, 0.0, 10, 6.0, 1);  // five trials before the limit
    fit_clock = clock;
    std::cout.rdbuf(out);
    ASSERT_EQ(chdir(here.c_str()), 0);

    const std::string text = said.str();
    std::size_t trials = 0;
    for (std::size_t at = 0; (at = text.find("\nlsf ", at)) != std::string::npos; at++) trials++;
    EXPECT_GE(trials, 5u) << text;
    const std::size_t at = text.find("bestresult: file ");
    ASSERT_NE(at, std::string::npos) << text;
    std::istringstream line(text.substr(at + 17));
    int file = 0;
    char comma = 0;
    ASSERT_TRUE(line >> file >> comma);
    ASSERT_GE(file, 3) << text;
    EXPECT_EQ(file, ifn);

    int extraint = 0;
    double extrareal = 0;
    const double best = Problem.read(extraint, extrareal, (dir / "sdata0" / std::to_string(file)).string());
    ASSERT_TRUE(readcomplete);
    EXPECT_LT(best, 297.2);
}

}  // namespace
