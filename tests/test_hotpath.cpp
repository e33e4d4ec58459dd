// The right-hand side allocates nothing: it runs thousands of times per solver call.
#include "concentrations.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "scales.h"
#include "state.h"
#include "stiffbridge.h"

#include <gtest/gtest.h>

#include <vector>

#include "replaced_allocation.h"

namespace {

TEST(HotPath, RightHandSideEvaluationAllocatesNothing)
{
    for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0;
    for (int i = 0; i < numx; i++) xx[i] = xinit1[i] = 1.0;
    dt = Vi = Vm = cellmil = 1.0;
    Problem.init();
    std::vector<double> y(N$, 0.0), d(N$, 0.0), ydot(N$, 0.0);
    // An unlabelled cell: every species' whole amount at isotopomer 0.
    for (int i = 0; i < numx; i++) y[i] = 1.0;
    horse.eachblock([&](auto& s) { y[s.ind] = 1.0; });
    horse.setstm();

    const long before = allocation::count.load();
    horse.distrkinetic(y.data(), d.data());
    model$(N$, 0.0, y.data(), ydot.data());
    EXPECT_EQ(allocation::count.load() - before, 0);
    EXPECT_EQ(ydot, d);
}

}  // namespace
