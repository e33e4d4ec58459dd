// The rates of a given state: those of a right-hand-side evaluation at it,
// with everything the evaluation writes besides them given back to the bit.
#include "concentrations.h"
#include "fluxes.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "rates.h"
#include "scales.h"
#include "state.h"
#include "stiffbridge.h"

#include "object_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Everything that an evaluation of the right-hand side can write, as bytes:
// the model object whole, the globals of the rates and the solver's arrays.
std::string everything()
{
    return bytes(horse) + bytes(xx, numx) + bytes(flx, nflx) + bytes(fluxes, nflx) + bytes(pk_fp) + bytes(pk_fdp) +
           bytes(pk_alfafp) + bytes(pk_alfafdp) + bytes(pk_ppep) + bytes(pk_kdpep) + bytes(pk_vp) + bytes(pk_vdp) +
           bytes(gp_vmaxdp) + bytes(gp_vmaxp) + bytes(gp_vdp) + bytes(gp_vp) + bytes(Problem.aldomech) +
           bytes(Problem.tkmech) + bytes(Problem.tamech) + bytes(firsttime) + bytes(yy, N$) + bytes(pdydt, N$) +
           bytes(model_state(), N$) + bytes(model_evaluations) + bytes(xinit1, numx) + bytes(Problem.nv, nNV);
}

// The example's kind of cell, unlabelled at time 0 (y0) and later labelled
// throughout (y1), so that every pool, bin, sum and rate differs between them.
class StateRates : public testing::Test {
protected:
    std::vector<double> y0 = std::vector<double>(N$, 0.0), y1 = std::vector<double>(N$, 0.0),
                        d = std::vector<double>(N$, 0.0);

    void SetUp() override
    {
        for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0 + 0.001 * i;
        for (int i = 0; i < numx; i++) xx[i] = xinit1[i] = 1.0;
        dt = 2;
        Vi = Vm = cellmil = 1.0;
        Problem.init();
        horse.setstm();
        for (int i = 0; i < numx; i++) {
            y0[i] = 1.0 + 0.01 * i;
            y1[i] = 2.0 - 0.01 * i;
        }
        int j = 0;
        horse.eachblock([&](auto& s) {
            j++;
            y0[s.ind] = 1.0 + 0.01 * j;
            for (int i = 0; i < s.niso; i++) y1[s.ind + i] = 0.001 * (i + 1) * (1 + 0.1 * j);
        });
    }
};

// Right after the tables are built (firsttime 0, the views unset) and after
// an evaluation at another state, as a solver call leaves it.
TEST_F(StateRates, AreThoseOfAnEvaluationAndGiveBackEverythingElse)
{
    for (const bool evaluated : {false, true}) {
        SCOPED_TRACE(evaluated ? "after an evaluation at another state" : "before any evaluation");
        if (evaluated) horse.distrkinetic(y0.data(), d.data());
        const std::vector<double> y = y1;
        const std::string before = everything();

        std::vector<double> rates(nflx, -1.0);
        horse.ratesat(y1.data(), rates.data());
        EXPECT_TRUE(everything() == before) << "something the evaluation wrote is not given back";
        EXPECT_EQ(y1, y);

        horse.distrkinetic(y1.data(), d.data());
        EXPECT_TRUE(bytes(rates.data(), nflx) == bytes(flx, nflx)) << "not the rates of the state";
        int moved = 0;
        for (int r = 0; r < nflx; r++) moved += rates[r] != 0;
        EXPECT_GT(moved, 100);
    }
}

}  // namespace
