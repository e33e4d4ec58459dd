// Reaction network tables, net stoichiometry and compartment scaling.
#include "ldistr.h"
#include "network.h"
#include "scales.h"
#include "state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The reaction tables are globals shared by the whole test program, so SetUp runs setstm before
// each test of this fixture; a test that overwrites rows or flags therefore does not hand them on
// to the next one.
class Network : public testing::Test {
protected:
    void SetUp() override { horse.setstm(); }

    // Derivatives of the concentrations from one rate alone.
    static std::vector<double> apply(int reaction, double rate, int start = 0)
    {
        // With a single nonzero entry in flux, the result is that reaction's net stoichiometry
        // times rate, and zero for metabolites it does not change.
        std::vector<double> d(N$, 0.0), flux(nflx, 0.0);
        flux[reaction] = rate;
        buildydx(d.data(), flux.data(), start);
        return d;
    }
};

// A forward reaction (code 1) must be followed directly by its reverse (code -1), whose substrate
// row is the forward product row in the same slot order, empty slots included. The three totals
// add up to 138 reactions, so adding or dropping one means updating them and the list of forward
// indices.
TEST_F(Network, PairsAreMirroredSlotForSlot)
{
    int forward = 0, reverse = 0, none = 0;
    for (int r = 0; r < nflx; r++) {
        if (revlist[r] == 1) {
            forward++;
            ASSERT_EQ(revlist[r + 1], -1) << r;
            for (int j = 0; j < 10; j++) {
                EXPECT_EQ(sub[r + 1][j], prod[r][j]) << r << " slot " << j;
                EXPECT_EQ(prod[r + 1][j], sub[r][j]) << r << " slot " << j;
            }
        } else if (revlist[r] == -1) {
            reverse++;
            EXPECT_EQ(revlist[r - 1], 1) << r;
        } else {
            none++;
        }
    }
    EXPECT_EQ(forward, 50);
    EXPECT_EQ(reverse, 50);
    EXPECT_EQ(none, 38);
    const int forwards[] = {0,  2,  4,  7,  9,  11, 13, 17, 20,  23,  25,  27,  29,  31,  35,  37,  44,
                            47, 52, 56, 58, 60, 64, 66, 69, 71,  73,  75,  77,  79,  81,  83,  85,  88,
                            91, 97, 99, 101, 106, 110, 112, 114, 116, 118, 122, 124, 126, 128, 133, 136};
    for (int r : forwards) EXPECT_EQ(revlist[r], 1) << r;
}

TEST_F(Network, RowsHoldOnlyConcentrationIndicesAndEndAtTheFirstEmptySlot)
{
    for (int r = 0; r < nflx; r++)
        for (const auto* row : {sub[r], prod[r]}) {
            // j counts the filled slots at the front of the row; from there on each slot must be
            // -1, so a gap followed by another index fails.
            int j = 0;
            while (j < 10 && row[j] >= 0) {
                EXPECT_LT(row[j], numx) << r;
                j++;
            }
            EXPECT_LE(j, 4) << r;
            for (; j < 10; j++) EXPECT_EQ(row[j], -1) << r;
        }
    for (int r : {15, 16, 22, 39, 120, 121, 130, 131, 132}) {
        EXPECT_EQ(sub[r][0], -1) << r;
        EXPECT_EQ(prod[r][0], -1) << r;
    }
    // Phosphate uptake has a product but no substrate: it acts as a source.
    EXPECT_EQ(sub[piuptake][0], -1);
    EXPECT_EQ(prod[piuptake][0], ncpi);
}

TEST_F(Network, RebuildingGivesTheSameTables)
{
    int s[nflx][10], p[nflx][10], rl[nflx];
    std::memcpy(s, sub, sizeof s);
    std::memcpy(p, prod, sizeof p);
    std::memcpy(rl, revlist, sizeof rl);
    // With this flag set revreac no longer mirrors, so the rebuild has to yield the same reverse
    // rows in that state too.
    firsttime = 1;  // as after an evaluation
    horse.setstm();
    EXPECT_EQ(std::memcmp(s, sub, sizeof s), 0);
    EXPECT_EQ(std::memcmp(p, prod, sizeof p), 0);
    EXPECT_EQ(std::memcmp(rl, revlist, sizeof rl), 0);
}

TEST_F(Network, RevreacDoesNothingOnceTheRunHasStarted)
{
    firsttime = 1;
    sub[7][0] = ncatp;
    // Read after the flag is set but before the product of row 7 changes; row 8 is the reverse of
    // row 7, so mirroring would show up here.
    const int before = sub[8][0];
    prod[7][0] = nmatp;  // would be mirrored into sub[8][0]
    revreac(7);
    EXPECT_EQ(sub[8][0], before);
}

TEST_F(Network, StoichiometryOfSingleReactions)
{
    struct Case {
        int reaction;
        std::vector<std::pair<int, double>> changes;
    } cases[] = {
        {adk_f, {{ncadp, 2}, {ncatp, -1}, {namp, -1}}},
        {adk_r, {{ncadp, -2}, {ncatp, 1}, {namp, 1}}},
        {ppase, {{ncpi, 2}, {nppi, -1}}},
        {piuptake, {{ncpi, 1}}},
        {citly_f, {{nccit, -1}, {ncatp, -1}, {nccoa, -1}, {ncoaa, 1}, {ncadp, 1}, {ncpi, 1}, {ncacoa, 1}}},
        {nadhdh, {{nmnadh, -1}, {ncoq, -1}, {nmpi, -1}, {nmadp, -1}, {nmnad, 1}, {ncoqh, 1}, {nmatp, 1}}},
        {107, {{ncpyr, -1}, {nepyr, 1}}},
        {129, {{ne4p, -1}, {nsed7p, -1}, {nfru6p, 1}, {nrib5p, 1}}},
        {box, {}},
        {aldo6, {}},
        {131, {}},
    };
    for (const Case& c : cases) {
        // The whole vector is compared, so a change in an unlisted metabolite also fails. For
        // adk_f at rate 1.5, ADP gains 3 while ATP and AMP lose 1.5 each. These values are exact
        // in binary, which permits equality without a tolerance.
        const std::vector<double> d = apply(c.reaction, 1.5);
        std::vector<double> want(N$, 0.0);
        for (auto [m, k] : c.changes) want[m] += 1.5 * k;
        EXPECT_EQ(d, want) << "reaction " << c.reaction;
    }
}

TEST_F(Network, StartSkipsEarlierReactionsAndKeepsEachRateAtItsIndex)
{
    std::vector<double> d(N$, 0.0), flux(nflx, 0.0);
    flux[adk_f] = 1;  // before start: ignored
    flux[ppase] = 2;
    // Rates are looked up by absolute reaction number, not relative to start: ppase at rate 2
    // still gives 2 * 2 = 4 phosphate and -2 pyrophosphate, whereas adk_f, below 100, adds no ADP.
    buildydx(d.data(), flux.data(), 100);
    EXPECT_EQ(d[ncadp], 0);
    EXPECT_EQ(d[ncpi], 4);
    EXPECT_EQ(d[nppi], -2);
}

TEST(Compartments, CodesOfConcentrationsAndSpecies)
{
    horse.definecompartment();
    EXPECT_EQ(std::count(comp, comp + numx, 1), 51);
    EXPECT_EQ(std::count(comp, comp + numx, 2), 22);
    EXPECT_EQ(std::count(comp, comp + numx, 3), 6);
    struct Case {
        int m, code;
    } cases[] = {{nglyglc, 3}, {ncoq, 2}, {ncoqh, 2}, {nmalcoa, 1}, {ncpalm, 1}, {nlac, 1}, {nsuc, 2}, {negluc, 3}};
    for (const Case& c : cases) EXPECT_EQ(comp[c.m], c.code) << c.m;

    int counts[4] = {};
    // The code serves as an array index, so it must stay within 0 to 3. conc also has code 0, yet
    // that count is 1 for sorb alone: eachblock does not visit conc.
    horse.eachblock([&](auto& s) { counts[s.compartment]++; });
    EXPECT_EQ(counts[0], 1);  // sorb
    EXPECT_EQ(counts[1], 35);
    EXPECT_EQ(counts[2], 12);
    EXPECT_EQ(counts[3], 6);
    EXPECT_EQ(horse.sorb.compartment, 0);
    EXPECT_EQ(horse.conc.compartment, 0);
    EXPECT_EQ(horse.glyglc.compartment, 3);
    EXPECT_EQ(horse.sucoa.compartment, 2);
    EXPECT_EQ(horse.cacoa.compartment, 1);
}

TEST(Compartments, SpeciesCarryTheCodeOfTheirMetabolite)
{
    horse.definecompartment();
    struct Case {
        int species, metabolite;
    } cases[] = {
        {horse.glyglc.compartment, nglyglc}, {horse.macoa.compartment, nmacoa}, {horse.cmal.compartment, ncmal},
        {horse.eglut.compartment, neglut},   {horse.mmal.compartment, nmmal},   {horse.suc.compartment, nsuc},
        {horse.micit.compartment, nmicit},   {horse.epyr.compartment, nepyr},   {horse.lac.compartment, nlac},
        {horse.dhap.compartment, ndhap},     {horse.mglu.compartment, nmglu},   {horse.fru6p_b.compartment, nfru6p_b},
    };
    for (const Case& c : cases) EXPECT_EQ(c.species, comp[c.metabolite]) << c.metabolite;
}

TEST(Compartments, MetabolicScalingUsesTheFactorOfEachCode)
{
    horse.definecompartment();
    std::vector<double> d(N$, 1.0);
    // The blocks scale derivatives in place through this vector, so it has to be attached before
    // compartments() is called.
    horse.setdiso(d.data());
    // Three different factors reveal a mixed-up code: starting from 1, code 3 multiplies by
    // cellmil (3), code 2 divides by Vm (1/4) and code 1 divides by Vi (1/2).
    Vi = 2;
    Vm = 4;
    cellmil = 3;
    horse.glyglc.compartments();
    horse.macoa.compartments();
    horse.cpep.compartments();
    EXPECT_EQ(d[horse.glyglc.ind + 63], 3.0);
    EXPECT_EQ(d[horse.macoa.ind + 3], 0.25);
    EXPECT_EQ(d[horse.cpep.ind], 0.5);
    EXPECT_EQ(d[horse.cmal.ind], 1.0);  // a block not scaled stays as it is
    // The factors are globals too; 1 makes the scaling neutral for whatever runs afterwards.
    Vi = Vm = cellmil = 1;
}

}  // namespace
