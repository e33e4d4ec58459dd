// The report texts of a run with full output: the concentration rows of foc
// and the mass-isotopomer listing of fol, on their own and as an experiment
// leaves them.
#include "concentrations.h"
#include "driver.h"
#include "ldistr.h"
#include "metabolites.h"
#include "parray.h"
#include "reports.h"
#include "runstate.h"
#include "scales.h"
#include "state.h"

#include "measured_data.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

SolverEnd (*const realsolver)(double) = intervalsolver;

// Every measured mass-isotopomer entry k of sampling time t gets the mean
// mean(t, k), the SD used 0.07 and the SD as read 0.05.
template <std::size_t W>
void measure(double (&series)[5][W][3], double (*mean)(int, int))
{
    for (int t = 0; t < 5; t++)
        for (std::size_t k = 0; k < W; k++) {
            series[t][k][0] = mean(t, static_cast<int>(k));
            series[t][k][1] = 0.07;
            series[t][k][2] = 0.05;
        }
}
double tenths_at_two(int t, int k) { return t == 2 ? 0.1 * k : 9.0; }

void measure_all(double (*mean)(int, int))
{
    Ldistr& h = horse;
    measure(h.emgl, mean);
    measure(h.emlac, mean);
    measure(h.emgly, mean);
    measure(h.emgly14, mean);
    measure(h.emgly36, mean);
    measure(h.emglu25, mean);
    measure(h.emglu24, mean);
    measure(h.emsorb, mean);
}

// The block of a series as the listing shows it: the model fractions given
// here, the means 0, 0.1, 0.2, ... and the SD as read 0.05.
std::string block(const char* title, const std::vector<const char*>& fractions, const char* total)
{
    static const char* const tenths[] = {"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6"};
    std::string b = std::string(title) + "\n";
    for (std::size_t k = 0; k < fractions.size(); k++)
        b += "m" + std::to_string(k) + " " + fractions[k] + "  -  " + tenths[k] + "  +-  0.05\n";
    return b + "conc: " + total + "\n";
}

class ReportRows : public testing::Test {
protected:
    std::vector<double> y = std::vector<double>(N$, 0.0);
    void SetUp() override
    {
        horse.setiso(y.data());
        cleardata();
        conditionflag = 0;
    }
    void TearDown() override
    {
        horse.setiso(yy);
        conditionflag = 0;
    }
    double* block_of(int ind) { return y.data() + ind; }

    // Outside glucose half labelled at carbon 1, outside fructose fully
    // labelled, glycogen labelled at carbon 6 (a quarter also at carbon 1),
    // outside glutamate at carbons 2 and 5, no outside lactate.
    void labelled_state()
    {
        block_of(horse.egluc.ind)[0] = 1;
        block_of(horse.egluc.ind)[32] = 1;
        block_of(horse.efru.ind)[63] = 2;
        block_of(horse.glyglc.ind)[1] = 3;
        block_of(horse.glyglc.ind)[33] = 1;
        block_of(horse.eglut.ind)[18] = 5;
    }
    std::string listing(int it)
    {
        std::ostringstream out;
        out.precision(4);
        horse.writemi2(out, it);
        return out.str();
    }
};

TEST_F(ReportRows, ConcentrationRowShowsModelBesideMeanAndSdUsed)
{
    block_of(horse.egluc.ind)[0] = 1234567;
    block_of(horse.elac.ind)[3] = 2.5;
    block_of(horse.glyglc.ind)[5] = 0.1;
    block_of(horse.glyglc.ind)[60] = 0.0234567;
    horse.ecgl[2][0] = 10;
    horse.ecgl[2][1] = 0.5;
    horse.ecgl[2][2] = 0.3;
    horse.eclac[2][0] = 3;
    horse.eclac[2][1] = 0.01;
    horse.eclac[2][2] = 0.001;
    horse.ecgly[2][1] = 1;
    horse.ecgl[1][0] = horse.eclac[1][0] = horse.ecgly[1][0] = 99;

    std::ostringstream out;
    out.precision(4);
    horse.showout(out, 2);
    // A value wider than six characters widens its cell; a narrower one is
    // padded on the left.
    EXPECT_EQ(out.str(), "\t1.235e+06 - 10 +- 0.5\t   2.5 - 3 +- 0.01\t0.1235 - 0 +- 1");
    EXPECT_DOUBLE_EQ(horse.glyglc.total, 0.1234567);
}

TEST_F(ReportRows, ListingComparesEverySeriesWithTheGivenSamplingTime)
{
    labelled_state();
    measure_all(tenths_at_two);
    const std::string first_five = block("Glucose", {"0.5", "0.5", "0", "0", "0", "0", "0"}, "2") +
                                   block("Lactate", {"0", "0", "0", "0"}, "0") +
                                   block("Glycogen", {"0", "0.75", "0.25", "0", "0", "0", "0"}, "4") +
                                   block("Glycogen14", {"0.75", "0.25", "0", "0", "0", "0", "0"}, "4") +
                                   block("Glycogen16", {"0", "1", "0", "0", "0", "0", "0"}, "4");
    const std::string last_three = block("Glutamate25", {"0", "0", "1", "0", "0", "0"}, "5") +
                                   block("Glutamate24", {"0", "1", "0", "0", "0", "0"}, "5") +
                                   block("Sorbitol", {"0.25", "0.25", "0", "0", "0", "0", "0.5"}, "4");
    struct Case {
        int flag;
        std::string text;
    };
    for (const Case& c : {Case{0, first_five + last_three}, Case{1, first_five}}) {
        conditionflag = c.flag;
        EXPECT_EQ(listing(2), c.text) << "conditionflag " << c.flag;
    }
    // The fragments last computed stay in the species.
    EXPECT_EQ(horse.glyglc.mid[1], 4.0);
}

// A whole experiment with a stand-in solver under which outside glucose grows
// by one per second.
class ReportsOfARun : public testing::Test {
protected:
    std::unique_ptr<ScratchDir> scratch;
    static SolverEnd grow(double seconds)
    {
        yy[horse.egluc.ind] += seconds;
        return {0, seconds};
    }
    void SetUp() override
    {
        scratch = std::make_unique<ScratchDir>("reports", true);
        ASSERT_TRUE(scratch->made());
        fs::create_directories("output/kin");
        for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0;
        for (int i = 0; i < numx; i++) xx[i] = xinit1[i] = 1.0;
        dt = Vi = Vm = cellmil = 1.0;
        fulloutput = 1;
        numb = 0;
        cleardata();
        horse.emgl[0][0][0] = 1.0;
        horse.ecgl[0][0] = 10.0;  // the outside glucose the run starts from
        intervalsolver = grow;
    }
    void TearDown() override
    {
        intervalsolver = realsolver;
        fulloutput = 0;
        conditionflag = 0;
        scratch.reset();
    }
    void times(const std::vector<double>& texp)
    {
        horse.ntime = static_cast<int>(texp.size());
        for (std::size_t t = 0; t < texp.size(); t++) {
            horse.texp[t] = texp[t];
            if (t > 0) horse.ecgl[t][0] = 100.0 + t;
            horse.ecgl[t][1] = 0.5;
            horse.eclac[t][1] = horse.ecgly[t][1] = 1.0;
        }
    }
    void run(int exper)
    {
        testing::internal::CaptureStdout();
        horse.integrbs(exper);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(ReportsOfARun, FocHasARowForTimeZeroAndForEverySamplingTime)
{
    conditionflag = 0;
    times({0, 60, 90.5, 10800});
    run(1);
    const std::string rest = "\t     0 - 0 +- 1\t     0 - 0 +- 1";
    EXPECT_EQ(foc, "Conc(t-e)\tGlc\t                Lac\t\t        Gly\n"
                   "0\t    10 - 10 +- 0.5" + rest +
                   "\n60\t    70 - 101 +- 0.5" + rest +
                   "\n90.5\t 100.5 - 102 +- 0.5" + rest +
                   "\n1.08e+04\t1.081e+04 - 103 +- 0.5" + rest);
}

TEST_F(ReportsOfARun, FolComparesTheFinalStateWithTheLastSamplingTime)
{
    struct Case {
        int exper;
        int flag;
        const char* last_title;
    };
    horse.emgl[1][0][0] = 0.2;  // the first sampling time: not the one compared
    horse.emgl[2][0][0] = 0.8;
    horse.emgl[2][0][2] = 0.05;
    for (const Case& c : {Case{1, 0, "Sorbitol"}, Case{3, 1, "Glycogen16"}}) {
        SCOPED_TRACE(c.last_title);
        conditionflag = c.flag;
        times({0, 2, 5});
        run(c.exper);
        EXPECT_EQ(fol.rfind("\nGlucose\nm0 1  -  0.8  +-  0.05\n", 0), 0u) << fol;
        const std::size_t at = fol.rfind(std::string("\n") + c.last_title + "\n");
        ASSERT_NE(at, std::string::npos) << fol;
        const std::string block = fol.substr(at + 1);
        // Seven lines of the series and its closing line; glycogen is empty
        // (total 0, every fraction 0), the combined pool is the glucose.
        std::string expected = std::string(c.last_title) + "\n";
        const double total = c.flag == 0 ? 15.0 : 0.0;
        for (int k = 0; k < 7; k++)
            expected += "m" + std::to_string(k) + (k == 0 && total > 0 ? " 1" : " 0") + "  -  0  +-  0\n";
        expected += c.flag == 0 ? "conc: 15\n" : "conc: 0\n";
        EXPECT_EQ(block, expected);
        // The heading and two sampling times: a second experiment replaces the
        // texts of the first.
        EXPECT_EQ(std::count(foc.begin(), foc.end(), '\n'), 3) << foc;
    }
}

}  // namespace
