// The right-hand side allocates nothing: it runs thousands of times per solver call.
#include "concentrations.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "scales.h"
#include "state.h"
#include "stiffbridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> allocations{0};
}

// The replacements below pair malloc with free; GCC cannot see that through
// inlining and warns about a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n)
{
    allocations++;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

    const long before = allocations.load();
    horse.distrkinetic(y.data(), d.data());
    model$(N$, 0.0, y.data(), ydot.data());
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(ydot, d);
}

}  // namespace
