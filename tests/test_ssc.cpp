// The initial state of an experiment: unlabelled cells, labelled outside
// glucose and fructose from the time-0 measurements, empty glycogen and
// outside pyruvate, lactate and glutamate.
#include "concentrations.h"
#include "ldistr.h"
#include "metabolites.h"
#include "state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// Differs from the fructose value below, so that one taken for the other shows up in the blocks.
const double G = 5.5;  // time-0 mean of outside glucose
const double F = 2.0;  // time-0 mean of outside fructose

// ssc writes its result twice, into the global xx and into the vector it is given. The tests look
// at both, and at the block of labelling patterns that each species has at its offset ind in the
// vector.
class InitialState : public testing::Test {
protected:
    std::vector<double> y = std::vector<double>(N$, 0.0);

    void SetUp() override
    {
        // With all fractions at zero, a test sets only the ones it needs and the rest contribute
        // nothing.
        std::memset(horse.emgl, 0, sizeof horse.emgl);
        std::memset(horse.emfru, 0, sizeof horse.emfru);
        horse.ecgl[0][0] = G;
        horse.ecfru[0][0] = F;
        // Distinct concentrations, so that a species given another's pool shows.
        for (int i = 0; i < numx; i++) xx[i] = 1.0 + 0.01 * i;
    }
    void glucose(int k, double p) { horse.emgl[0][k][0] = p; }
    void fructose(int k, double q) { horse.emfru[0][k][0] = q; }
    // ind counts from the start of the whole vector, not from the end of the concentrations.
    const double* block(int ind) const { return y.data() + ind; }
    // Non-zero entries of a 64-entry block.
    std::map<int, double> nonzero(int ind) const
    {
        // Keeping only what is not zero means that an entry in an unexpected place makes the
        // comparison fail just as a missing one does.
        std::map<int, double> m;
        for (int i = 0; i < 64; i++)
            if (block(ind)[i] != 0) m[i] = block(ind)[i];
        return m;
    }
};

// The index of an entry is a bit pattern with carbon 1 as 32, carbon 2 as 16 and carbon 6 as 1.
// One label is shared by 32 and 16, and two give 48. Further labels are spread evenly over the
// other four carbons: p3 has 4 patterns, p4 has 6, such as 51 = 48 + 2 + 1, and p5 has 4 again.
TEST_F(InitialState, GlucoseLabelSitsAtCarbonsOneAndTwoFirst)
{
    struct Case {
        int k;
        std::map<int, double> want;  // entries of the outside glucose block for p_k = 1
    } cases[] = {
        {0, {{0, G}}},
        {1, {{16, G * 0.5}, {32, G * 0.5}}},
        {2, {{48, G}}},
        {3, {{49, G * 0.25}, {50, G * 0.25}, {52, G * 0.25}, {56, G * 0.25}}},
        {4, {{51, G / 6}, {53, G / 6}, {54, G / 6}, {57, G / 6}, {58, G / 6}, {60, G / 6}}},
        {5, {{55, G * 0.25}, {59, G * 0.25}, {61, G * 0.25}, {62, G * 0.25}}},
        {6, {{63, G}}},
    };
    for (const Case& c : cases) {
        // Clears the fraction of the previous case and restores xx, which ssc has overwritten. The
        // vector y is deliberately not cleared by this, so the comparison also shows that ssc
        // removes the entries of the case before.
        SetUp();
        glucose(c.k, 1.0);
        horse.ssc(y.data());
        // The maps compare doubles exactly, so the expected values have to round as those of ssc
        // do.
        EXPECT_EQ(nonzero(horse.egluc.ind), c.want) << "p" << c.k << " = 1";
        EXPECT_EQ(xx[negluc], G);
        EXPECT_EQ(y[negluc], G);
    }
}

TEST_F(InitialState, FructoseMassIsotopomersSpreadOverAllTheirPatterns)
{
    fructose(1, 1.0);
    horse.ssc(y.data());
    // Unlike glucose, fructose has no preferred carbons: a single label is shared equally by the
    // six one-bit patterns.
    const std::map<int, double> want = {{1, F / 6}, {2, F / 6}, {4, F / 6}, {8, F / 6}, {16, F / 6}, {32, F / 6}};
    EXPECT_EQ(nonzero(horse.efru.ind), want);

    // A full distribution: every pattern of k labelled carbons gets F q_k / C(6, k).
    const double q[7] = {0.3, 0.06, 0.15, 0.2, 0.15, 0.06, 0.08};
    // The binomial coefficients C(6, k), which add up to the 64 entries of the block.
    const int patterns[7] = {1, 6, 15, 20, 15, 6, 1};
    for (int k = 0; k < 7; k++) fructose(k, q[k]);
    horse.ssc(y.data());
    double sum = 0;
    for (int i = 0; i < 64; i++) {
        const int k = __builtin_popcount(i);
        // For i = 7 three carbons are labelled, so the entry is 2.0 * 0.2 / 20 = 0.02.
        EXPECT_NEAR(block(horse.efru.ind)[i], F * q[k] / patterns[k], 1e-15) << i;
        sum += block(horse.efru.ind)[i];
    }
    EXPECT_NEAR(sum, F * (0.3 + 0.06 + 0.15 + 0.2 + 0.15 + 0.06 + 0.08), 1e-14);
    EXPECT_EQ(xx[nefru], F);
    EXPECT_EQ(y[nefru], F);
}

TEST_F(InitialState, GlucoseBlockFollowsTheMeasuredFractionsNotTheirSum)
{
    // Fractions summing to 0.9: the block holds 0.9 G while the concentration is G.
    const double p[7] = {0.5, 0.1, 0.1, 0.05, 0.05, 0.05, 0.05};
    for (int k = 0; k < 7; k++) glucose(k, p[k]);
    horse.ssc(y.data());
    double sum = 0;
    for (int i = 0; i < 64; i++) sum += block(horse.egluc.ind)[i];
    // The fractions are not scaled to 1: the block adds up to 4.95 against a concentration of 5.5.
    EXPECT_NEAR(sum, 0.9 * G, 1e-14);
    EXPECT_EQ(y[negluc], G);
}

TEST_F(InitialState, GlycogenAndOutsidePyruvateLactateGlutamateStartEmpty)
{
    // Whatever the vector and the parameter set's concentrations held.
    for (double& v : y) v = 7.0;
    horse.ssc(y.data());
    // n is the place of the concentration in xx and y, ind the start of the block, and niso its
    // length, 2 to the number of carbons.
    struct Case {
        const char* name;
        int n, ind, niso;
    } cases[] = {
        {"glyglc", nglyglc, horse.glyglc.ind, 64},
        {"epyr", nepyr, horse.epyr.ind, 8},
        {"elac", nelac, horse.elac.ind, 8},
        {"eglut", neglut, horse.eglut.ind, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xx[c.n], 0.0) << c.name;
        EXPECT_EQ(y[c.n], 0.0) << c.name;
        for (int i = 0; i < c.niso; i++) EXPECT_EQ(block(c.ind)[i], 0.0) << c.name << " " << i;
    }
    // The block of the combined hexose pool is not written.
    for (int i = 0; i < 64; i++) EXPECT_EQ(block(horse.sorb.ind)[i], 7.0) << i;
}

TEST_F(InitialState, CellSpeciesStartUnlabelledWithTheirOwnConcentration)
{
    // Filled with a value other than zero, so that a block entry ssc fails to write is noticed.
    for (double& v : y) v = 7.0;
    // Copied before the call because ssc changes some entries of xx.
    std::vector<double> before(xx, xx + numx);
    horse.ssc(y.data());
    struct Case {
        const char* name;
        int n, ind, niso;
    } cases[] = {
        {"glc6p_b", nglc6p_b, horse.glc6p_b.ind, 64}, {"glc6p", nglc6p, horse.glc6p.ind, 64},
        {"udpglc", nudpglc, horse.udpglc.ind, 64},    {"glc1p", nglc1p, horse.glc1p.ind, 64},
        {"bpg13", nbpg13, horse.bpg13.ind, 8},        {"pg3", npg3, horse.pg3.ind, 8},
        {"pg2", npg2, horse.pg2.ind, 8},              {"glyc3p", nglyc3p, horse.glyc3p.ind, 8},
        {"macoa", nmacoa, horse.macoa.ind, 4},        {"cacoa", ncacoa, horse.cacoa.ind, 4},
        {"cmal", ncmal, horse.cmal.ind, 16},          {"cglc", ncglc, horse.cglc.ind, 64},
        {"fru1p", nfru1p, horse.fru1p.ind, 64},       {"cfru", ncfru, horse.cfru.ind, 64},
        {"grap", ngrap, horse.grap.ind, 8},           {"gra", ngra, horse.gra.ind, 8},
        {"e4p", ne4p, horse.e4p.ind, 16},             {"moaa", nmoaa, horse.moaa.ind, 16},
        {"coaa", ncoaa, horse.coaa.ind, 16},          {"casp", ncasp, horse.casp.ind, 16},
        {"masp", nmasp, horse.masp.ind, 16},          {"mfum", nmfum, horse.mfum.ind, 16},
        {"cpyr", ncpyr, horse.cpyr.ind, 8},           {"mpyr", nmpyr, horse.mpyr.ind, 8},
        {"cpep", ncpep, horse.cpep.ind, 8},           {"lac", nlac, horse.lac.ind, 8},
        {"mcit", nmcit, horse.mcit.ind, 64},          {"ccit", nccit, horse.ccit.ind, 64},
        {"mkg", nmkg, horse.mkg.ind, 32},             {"ckg", nckg, horse.ckg.ind, 32},
        {"mglu", nmglu, horse.mglu.ind, 32},          {"cglu", ncglu, horse.cglu.ind, 32},
        {"sed7p", nsed7p, horse.sed7p.ind, 128},      {"fru6p", nfru6p, horse.fru6p.ind, 64},
        {"fru6p_b", nfru6p_b, horse.fru6p_b.ind, 64}, {"rib5p", nrib5p, horse.rib5p.ind, 32},
        {"fru16bp", nfru16bp, horse.fru16bp.ind, 64}, {"fru26bp", nfru26bp, horse.fru26bp.ind, 64},
        {"fru26bp_b", nfru26bp_b, horse.fru26bp_b.ind, 64},
        {"pgn", npgn, horse.pgn.ind, 64},             {"dhap", ndhap, horse.dhap.ind, 8},
        {"rul5p", nrul5p, horse.rul5p.ind, 32},       {"xyl5p", nxyl5p, horse.xyl5p.ind, 32},
        {"mmal", nmmal, horse.mmal.ind, 16},          {"micit", nmicit, horse.micit.ind, 64},
        {"sucoa", nsucoa, horse.sucoa.ind, 16},       {"suc", nsuc, horse.suc.ind, 16},
    };
    // Guards the table: a species dropped by mistake would otherwise go unchecked without a
    // failure.
    EXPECT_EQ(sizeof cases / sizeof cases[0], 47u);
    for (const Case& c : cases) {
        // Entry 0 is the pattern without label and takes the whole pool. As the pools all differ,
        // a block filled from a neighbour's concentration fails here.
        EXPECT_EQ(block(c.ind)[0], before[c.n]) << c.name;
        for (int i = 1; i < c.niso; i++) EXPECT_EQ(block(c.ind)[i], 0.0) << c.name << " " << i;
    }
    // A species without pool starts with an all-zero block.
    xx[nsed7p] = 0;
    // The first call left the old pool in entry 0, so this one has to overwrite it with zero.
    horse.ssc(y.data());
    for (int i = 0; i < 128; i++) EXPECT_EQ(block(horse.sed7p.ind)[i], 0.0) << i;
}

TEST_F(InitialState, ConcentrationPartIsTheStartingConcentrations)
{
    std::vector<double> before(xx, xx + numx);
    horse.ssc(y.data());
    for (int i = 0; i < numx; i++) {
        // A concentration keeps its value from xx unless it is one of the six outside or glycogen
        // pools handled below: four are emptied and two take their time-0 means.
        double want = before[i];
        if (i == nepyr || i == nelac || i == nglyglc || i == neglut) want = 0;
        if (i == nefru) want = F;
        if (i == negluc) want = G;
        EXPECT_EQ(xx[i], want) << i;
        EXPECT_EQ(y[i], want) << i;
    }
    // The views are left on the given vector.
    EXPECT_EQ(horse.conc.iso, y.data());
    // ssc points the views into the caller's vector and copies nothing back, so they can be used
    // only while that vector exists.
    EXPECT_EQ(horse.egluc.iso, y.data() + horse.egluc.ind);
    EXPECT_EQ(horse.epyr.iso, y.data() + horse.epyr.ind);
}

}  // namespace
