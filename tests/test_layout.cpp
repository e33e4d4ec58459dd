// The state-vector layout of the model object and the species views.
#include "ldistr.h"
#include "state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The offsets are literals, so moving, resizing or reordering a listed block fails here. The last
// one starts at 2007 and holds 8 entries, which ends exactly at the state size of 2015.
TEST(Layout, BlocksFollowEachOtherFromTheConcentrations)
{
    EXPECT_EQ(Nn, 2015);
    EXPECT_EQ(Nn, N$);
    struct Case {
        int ind, niso;
        int want_ind, want_niso;
    } cases[] = {
        {horse.glyglc.ind, horse.glyglc.niso, 79, 64},   {horse.cpep.ind, horse.cpep.niso, 143, 8},
        {horse.sed7p.ind, horse.sed7p.niso, 555, 128},   {horse.sorb.ind, horse.sorb.niso, 1079, 64},
        {horse.micit.ind, horse.micit.niso, 1519, 64},   {horse.masp.ind, horse.masp.niso, 1919, 16},
        {horse.xyl5p.ind, horse.xyl5p.niso, 1967, 32},   {horse.epyr.ind, horse.epyr.niso, 2007, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ind, c.want_ind);
        EXPECT_EQ(c.niso, c.want_niso);
    }
    EXPECT_EQ(horse.conc.ind, 0);
    EXPECT_EQ(horse.conc.niso, 1);
    EXPECT_EQ(horse.conc.ncarb, 0);
}

TEST(Layout, BlocksTileTheIsotopomerPartExactlyOnce)
{
    // Counts how many blocks claim each state entry: a gap leaves 0 and an overlap gives 2, so
    // entries from 79 on must read 1. The 79 before them must not be visited by eachblock.
    std::vector<int> owner(N$, 0);
    int blocks = 0;
    horse.eachblock([&](auto& s) {
        blocks++;
        EXPECT_EQ(s.niso, 1 << s.ncarb);
        for (int i = 0; i < s.niso; i++) owner[s.ind + i]++;
    });
    EXPECT_EQ(blocks, 54);
    for (int i = 0; i < 79; i++) EXPECT_EQ(owner[i], 0) << i;
    for (int i = 79; i < N$; i++) EXPECT_EQ(owner[i], 1) << i;
}

TEST(Layout, ViewsPointIntoTheGivenVectors)
{
    std::vector<double> y(N$), d(N$);
    horse.setiso(y.data());
    horse.setdiso(d.data());
    EXPECT_EQ(horse.conc.iso, y.data());
    EXPECT_EQ(horse.conc.diso, d.data());
    // A view starts at the vector's base plus the block's offset; iso and diso are bound by
    // separate calls.
    EXPECT_EQ(horse.epyr.iso, y.data() + 2007);
    EXPECT_EQ(horse.epyr.diso, d.data() + 2007);
    EXPECT_EQ(horse.sorb.iso, y.data() + 1079);
}

TEST(Layout, SpeciesNotLaidOutStartEmpty)
{
    // A species built on its own takes its size from the template argument, 2^5 = 32, but has no
    // vector behind it.
    Metab<5> s;
    EXPECT_EQ(s.niso, 32);
    EXPECT_EQ(s.ncarb, 5);
    EXPECT_EQ(s.ind, 0);
    EXPECT_EQ(s.iso, nullptr);
    EXPECT_EQ(s.diso, nullptr);
    EXPECT_EQ(s.compartment, 0);
}

}  // namespace
