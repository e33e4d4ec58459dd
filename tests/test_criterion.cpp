// The fit criterion of one sampling time: squared z-scores of three outside
// concentrations and eight mass-isotopomer series against the measurements.
#include "measured_data.h"
#include "scratch_dir.h"

#include "concentrations.h"
#include "ldistr.h"
#include "objective.h"
#include "parray.h"
#include "runstate.h"
#include "state.h"
#include "ties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const int it = 2;  // sampling time scored; its components go to slot 1

class Criterion : public testing::Test {
protected:
    std::vector<double> y = std::vector<double>(N$, 0.0);

    void SetUp() override
    {
        cleardata();
        conditionflag = 0;
        horse.setiso(y.data());
    }

    // A state whose distributions are known by hand:
    //   outside glucose 2 unlabelled + 2 labelled at C1,C2: m0 = m2 = 0.5, total 4;
    //   outside lactate 2 fully labelled: m3 = 1, total 2;
    //   glycogen 1 labelled at C6 + 1 at C1: whole m1 = 1; gly14 and gly36 m0 = m1 = 0.5; total 2;
    //   outside glutamate 3 labelled at index bits 1 and 4: glu25 m2 = 1, glu24 m1 = 1; total 3;
    //   no outside fructose, so the hexose pool is the glucose distribution.
    void knownstate()
    {
        horse.egluc.iso[0] = 2;
        horse.egluc.iso[48] = 2;
        horse.elac.iso[7] = 2;
        horse.glyglc.iso[1] = 1;
        horse.glyglc.iso[32] = 1;
        horse.eglut.iso[18] = 3;
    }

    // Measurements equal to knownstate, every entry given with SD 0.01.
    void matchingdata()
    {
        Ldistr& h = horse;
        auto conc = [](double (&r)[5][3], double mean) {
            r[it][0] = mean;
            r[it][1] = 0.01;
        };
        conc(h.ecgl, 4);
        conc(h.eclac, 2);
        conc(h.ecgly, 2);
        auto mi = [](auto& r, std::vector<double> means) {
            for (std::size_t k = 0; k < means.size(); k++) {
                r[it][k][0] = means[k];
                r[it][k][1] = r[it][k][2] = 0.01;
            }
        };
        mi(h.emgl, {0.5, 0, 0.5, 0, 0, 0, 0});
        mi(h.emsorb, {0.5, 0, 0.5, 0, 0, 0, 0});
        mi(h.emlac, {0, 0, 0, 1});
        mi(h.emgly, {0, 1, 0, 0, 0, 0, 0});
        mi(h.emgly14, {0.5, 0.5, 0, 0, 0, 0, 0});
        mi(h.emgly36, {0.5, 0.5, 0, 0, 0, 0, 0});
        mi(h.emglu25, {0, 0, 1, 0, 0, 0});
        mi(h.emglu24, {0, 1, 0, 0, 0, 0});
    }

    double score()
    {
        horse.calcout();
        return horse.xiout(it);
    }
};

TEST_F(Criterion, WithoutMassIsotopomerDataOnlyTheThreeConcentrationsCount)
{
    knownstate();
    horse.ecgl[it][0] = 5;  // model 4: z = 2
    horse.ecgl[it][1] = 0.5;
    horse.eclac[it][0] = 1;  // model 2: z = 1
    horse.eclac[it][1] = 1;
    horse.ecgly[it][0] = 2.3;  // model 2: z = 3
    horse.ecgly[it][1] = 0.1;
    // Records of another time point must not be used.
    horse.ecgl[1][0] = 100;
    horse.ecgl[1][1] = 1;
    horse.emgl[1][3][0] = 0.5;
    horse.emgl[1][3][1] = 0.01;

    const double xi = score();
    EXPECT_NEAR(xi, 4 + 1 + 9, 1e-9);
    EXPECT_NEAR(horse.xigl[it - 1], 4, 1e-12);
    EXPECT_NEAR(horse.xilac[it - 1], 1, 1e-12);
    EXPECT_NEAR(horse.xigly[it - 1], 9, 1e-9);
    EXPECT_EQ(horse.xiglymi[it - 1], 0.0);
    EXPECT_EQ(horse.xiglu[it - 1], 0.0);
    EXPECT_EQ(horse.xisorb[it - 1], 0.0);
}

TEST_F(Criterion, ModelEqualToTheDataScoresZero)
{
    knownstate();
    matchingdata();
    EXPECT_EQ(score(), 0.0);
    for (double* c : {horse.xigl, horse.xilac, horse.xiglu, horse.xigly14, horse.xiglymi, horse.xigly36, horse.xigly,
                      horse.xiglu25, horse.xiglu24, horse.xisorb})
        EXPECT_EQ(c[it - 1], 0.0);
}

TEST_F(Criterion, OnlyTheListedMassIsotopomersEnter)
{
    knownstate();
    matchingdata();
    // One measured mean off by 0.1 (z = 10, term 100) at a time: it counts
    // exactly for the entries the criterion uses.
    struct Case {
        const char* name;
        double (*record)[3];  // entries of time point it
        int held;
        int counted;  // entries 0 .. counted - 1 enter
        double* component;
    } cases[] = {
        {"glucose", horse.emgl[it], 7, 6, horse.xigl},
        {"lactate", horse.emlac[it], 4, 3, horse.xilac},
        {"glycogen", horse.emgly[it], 7, 4, horse.xiglymi},
        {"gly14", horse.emgly14[it], 7, 4, horse.xigly14},
        {"gly36", horse.emgly36[it], 7, 3, horse.xigly36},
        {"glu25", horse.emglu25[it], 6, 4, horse.xiglu25},
        {"glu24", horse.emglu24[it], 6, 3, horse.xiglu24},
        {"hexose pool", horse.emsorb[it], 7, 6, horse.xisorb},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < c.held; k++) {
            c.record[k][0] += 0.1;
            const double xi = score();
            const double want = k < c.counted ? 100 : 0;
            EXPECT_NEAR(xi, want, 1e-9) << c.name << " m" << k;
            EXPECT_NEAR(c.component[it - 1], want, 1e-9) << c.name << " m" << k;
            c.record[k][0] -= 0.1;
        }
    }
    // The glycogen parts add up into its component, the glutamate parts into theirs.
    horse.emgly14[it][0][0] += 0.1;
    horse.emgly[it][1][0] += 0.1;
    horse.emglu24[it][1][0] += 0.1;
    horse.ecgly[it][0] += 0.01;  // z = 1
    EXPECT_NEAR(score(), 100 + 100 + 100 + 1, 1e-9);
    EXPECT_NEAR(horse.xigly[it - 1], 201, 1e-9);
    EXPECT_NEAR(horse.xiglu[it - 1], 100, 1e-9);
}

TEST_F(Criterion, StandardDeviationThresholdIsStrict)
{
    knownstate();
    matchingdata();
    horse.emgl[it][1][0] = 0.5;  // model m1 is 0
    horse.emgl[it][1][1] = 1e-5;
    EXPECT_EQ(score(), 0.0);
    horse.emgl[it][1][1] = 0.01;
    EXPECT_NEAR(score(), 2500, 1e-6);
    horse.emgl[it][1][1] = 1.1e-5;
    EXPECT_GT(score(), 1e8);
}

TEST_F(Criterion, ThirdExperimentLeavesOutGlutamateAndTheHexosePool)
{
    knownstate();
    matchingdata();
    horse.emglu25[it][0][0] += 0.1;
    horse.emglu24[it][0][0] += 0.2;
    horse.emsorb[it][0][0] += 0.1;
    horse.ecgl[it][0] += 0.02;  // z = 2
    EXPECT_NEAR(score(), 100 + 400 + 100 + 4, 1e-9);

    conditionflag = 1;
    const double xi = score();
    EXPECT_NEAR(xi, 4, 1e-9);
    EXPECT_EQ(xi, horse.xilac[it - 1] + horse.xigl[it - 1] + horse.xigly[it - 1]);
    EXPECT_EQ(horse.xiglu[it - 1], 0.0);
    EXPECT_EQ(horse.xisorb[it - 1], 0.0);
    EXPECT_NEAR(horse.xiglu25[it - 1], 100, 1e-9);
    EXPECT_NEAR(horse.xiglu24[it - 1], 400, 1e-9);
}

TEST_F(Criterion, ScoringIsRepeatableAndLeavesTheLastFragments)
{
    knownstate();
    matchingdata();
    horse.emgly36[it][0][0] = 0.25;
    horse.emglu25[it][3][0] = 0.5;
    const double first = score();
    const double slot = horse.xigly36[it - 1];
    EXPECT_EQ(horse.xiout(it), first);
    EXPECT_EQ(horse.xigly36[it - 1], slot);
    // glyglc holds gly36 and eglut glu24 afterwards.
    EXPECT_EQ(horse.glyglc.mid[0], 1.0);
    EXPECT_EQ(horse.glyglc.mid[1], 1.0);
    EXPECT_EQ(horse.glyglc.mid[2], 0.0);
    EXPECT_EQ(horse.eglut.mid[1], 3.0);
    EXPECT_EQ(horse.eglut.mid[2], 0.0);
}

// A series without any amount has fractions of 0 (no distribution), so its
// counted terms, its component and the criterion stay numbers.
TEST_F(Criterion, CountedTermsOfAnEmptySeriesTakeItsFractionsAsZero)
{
    struct Case {
        const char* emptied;
        int ind, niso;
        double score;  // against matchingdata, each counted entry with SD 0.01
    };
    Ldistr& h = horse;
    const Case cases[] = {
        // gly m1 of 1 (1e4), gly14 and gly36 m0, m1 of 0.5 (4 x 2500), concentration 2 (4e4)
        {"glycogen", h.glyglc.ind, 64, 60000},
        // glu25 m2 and glu24 m1 of 1
        {"outside glutamate", h.eglut.ind, 32, 20000},
        // glucose and, without fructose, the hexose pool: m0, m2 of 0.5 each; concentration 4 (16e4)
        {"outside glucose", h.egluc.ind, 64, 170000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emptied);
        knownstate();
        matchingdata();
        for (int i = 0; i < c.niso; i++) y[c.ind + i] = 0;
        EXPECT_NEAR(score(), c.score, 1e-6);
        for (double* part : {h.xigl, h.xilac, h.xiglu, h.xigly14, h.xiglymi, h.xigly36, h.xigly, h.xiglu25,
                             h.xiglu24, h.xisorb})
            EXPECT_TRUE(std::isfinite(part[it - 1]));
    }
    conditionflag = 1;  // the glutamate component is set to 0 for the third experiment
    knownstate();
    matchingdata();
    for (int i = 0; i < 32; i++) y[h.eglut.ind + i] = 0;
    EXPECT_EQ(score(), 0.0);
}

// The example's first set, as at start-up, in a copy of the example whose
// experiments are sampled at three short times.
class ExampleObjective : public testing::Test {
protected:
    std::unique_ptr<ScratchDir> scratch;

    void SetUp() override
    {
        scratch = std::make_unique<ScratchDir>("objective", true);
        ASSERT_TRUE(scratch->made());
        fs::copy(NERIVO_EXAMPLES, scratch->path, fs::copy_options::recursive);
        for (const char* name : {"edata/ea1", "edata/ea2", "edata/eb"}) edit(name, "0.5 1 2 -1", "0.02 0.04 0.0625 -1");
        ASSERT_LT(Problem.read(itmp, tmp, "sdata0/1"), 1e12);
        for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
        parameter_ratio();
    }
    void TearDown() override { scratch.reset(); }

    static void edit(const fs::path& p, const std::string& from, const std::string& to)
    {
        std::string text;
        {
            std::ifstream in(p);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << p << ": " << from;
        std::ofstream(p, std::ios::trunc) << text.replace(at, from.size(), to);
    }
};

// A1's file gives no glycogen mass isotopomers, B's does: A1 is scored
// without them every time, whichever file was read before it.
TEST_F(ExampleObjective, SameSetScoresTheSameEveryTime)
{
    std::string block = "glycogen 7\n";
    {
        std::ifstream in("edata/ea1");
        const std::string text(std::istreambuf_iterator<char>(in), {});
        block = text.substr(text.find(block), text.find("gly14 7") - text.find(block));
    }
    edit("edata/ea1", block, "glycogen 0\n0 t0\n1 t1\n2 t2\n3 t3\n");
    cleardata();
    const double first = solve();
    EXPECT_TRUE(std::isfinite(first));
    EXPECT_EQ(solve(), first);
    EXPECT_EQ(solve(), first);
}

// Without glycogen synthesis the model holds no glycogen: its fractions count
// as 0 against the measured ones, and the set is saved with a fit value that
// its file can be loaded with.
TEST_F(ExampleObjective, SetThatMakesNoGlycogenScoresANumber)
{
    Problem.nv[gs_v] = 0;
    parameter_ratio();
    const double xi = solve();
    ASSERT_TRUE(std::isfinite(xi));
    int saved = 0;
    testing::internal::CaptureStdout();
    Problem.write(tf, saved, xi, 0, false);
    testing::internal::GetCapturedStdout();
    EXPECT_LT(Problem.read(itmp, tmp, "sdata0/0"), 1e12);
    EXPECT_EQ(Problem.nv[gs_v], 0);
}

}  // namespace
