// Orderings of sparsity structures answered from the store: only for a
// structure whose whole input was seen before, and then exactly as ODEPACK's
// own ordering routine answers.
#include "scratch_dir.h"

#include "concentrations.h"
#include "ldistr.h"
#include "ordering_cache.h"
#include "parray.h"
#include "runstate.h"
#include "state.h"
#include "stiffbridge.h"
#include "ties.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

#ifndef NERIVO_SANITIZED
// Every allocation of this test program is counted, so that a test can show
// that the ordering routine allocates nothing (the sanitizers replace the
// allocation functions themselves).
#include "replaced_allocation.h"
#endif

namespace {

// A small symmetric structure (1-based rows): an arrow with a side diagonal.
struct Structure {
    int n;
    std::vector<int> ia, ja;
    explicit Structure(int order = 7, int side = 2) : n(order)
    {
        ia.push_back(1);
        for (int r = 1; r <= n; r++) {
            for (int c = 1; c <= n; c++)
                if (r == c || c == 1 || r == 1 || c == r + side || r == c + side) ja.push_back(c);
            ia.push_back(static_cast<int>(ja.size()) + 1);
        }
    }
};

struct Answer {
    std::vector<int> p, ip, isp;
    int flag = -1;
};

// One call of the ordering routine as DLSODES makes it, from the work space
// given.
Answer order(Structure s, std::vector<int> isp)
{
    Answer a;
    a.p.assign(s.n, -7);
    a.ip.assign(s.n, -7);
    int nsp = static_cast<int>(isp.size()), path = 1;
    double values = 0;
    odrv_(&s.n, s.ia.data(), s.ja.data(), &values, a.p.data(), a.ip.data(), &nsp, isp.data(), &path, &a.flag);
    a.isp = isp;
    return a;
}

class Orderings : public testing::Test {
protected:
    void SetUp() override
    {
        ordering_cache_on = true;
        ordering_cache_prepare();
        ordering_cache_clear();
    }
    void TearDown() override { ordering_cache_on = true; }
};

TEST_F(Orderings, RepeatedStructureIsAnsweredAsOdepackAnswersIt)
{
    const Structure s;
    const std::vector<int> space(400, 3);
    ordering_cache_on = false;
    const Answer odepack = order(s, space);
    ASSERT_EQ(odepack.flag, 0);
    ASSERT_NE(odepack.isp, space);  // the work space was used

    ordering_cache_on = true;
    const OrderingCacheCounts c0 = ordering_cache_counts();
    const Answer computed = order(s, space);
    const OrderingCacheCounts c1 = ordering_cache_counts();
    EXPECT_EQ(c1.computed - c0.computed, 1);
    EXPECT_EQ(c1.answered, c0.answered);
    EXPECT_EQ(c1.structures, 1);
    EXPECT_EQ(computed.isp, odepack.isp);  // computed by ODEPACK itself

    // Answered from any work space: the permutation, its inverse and the
    // flag are ODEPACK's, and the work space, scratch of the search, is left
    // as it was.
    for (const int leftover : {3, -5, 0x5a5a5a5a}) {
        SCOPED_TRACE(leftover);
        const std::vector<int> before(400, leftover);
        const OrderingCacheCounts b = ordering_cache_counts();
        const Answer answered = order(s, before);
        const OrderingCacheCounts a = ordering_cache_counts();
        EXPECT_EQ(a.answered - b.answered, 1);
        EXPECT_EQ(a.computed, b.computed);
        EXPECT_EQ(answered.p, odepack.p);
        EXPECT_EQ(answered.ip, odepack.ip);
        EXPECT_EQ(answered.flag, odepack.flag);
        EXPECT_EQ(answered.isp, before);
    }
}

TEST_F(Orderings, AnyChangeOfTheInputIsANewStructure)
{
    const Structure s;
    order(s, std::vector<int>(400, 0));
    struct Change {
        const char* what;
        Structure s;
        int nsp;
    };
    const Change changes[] = {
        {"other columns", Structure(7, 3), 400}, {"the order", Structure(6, 2), 400}, {"the work space", s, 399}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const OrderingCacheCounts before = ordering_cache_counts();
        ordering_cache_on = false;
        const Answer odepack = order(c.s, std::vector<int>(c.nsp, 0));
        ordering_cache_on = true;
        const Answer a = order(c.s, std::vector<int>(c.nsp, 0));
        const OrderingCacheCounts after = ordering_cache_counts();
        EXPECT_EQ(after.computed - before.computed, 1);
        EXPECT_EQ(after.answered, before.answered);
        EXPECT_EQ(a.p, odepack.p);
        EXPECT_EQ(a.isp, odepack.isp);
    }
    EXPECT_EQ(ordering_cache_counts().structures, 4);
}

TEST_F(Orderings, SwitchedOffNothingIsStoredOrAnswered)
{
    const OrderingCacheCounts before = ordering_cache_counts();
    ordering_cache_on = false;
    const Structure s;
    order(s, std::vector<int>(400, 0));
    order(s, std::vector<int>(400, 0));
    const OrderingCacheCounts after = ordering_cache_counts();
    EXPECT_EQ(after.computed, before.computed);
    EXPECT_EQ(after.answered, before.answered);
    EXPECT_EQ(after.structures, 0);
}

#ifndef NERIVO_SANITIZED
// The routine runs inside ODEPACK's call chain, where an exception could not
// unwind: computing and storing a new structure and answering a stored one
// allocate nothing.
TEST_F(Orderings, OrderingRoutineAllocatesNothing)
{
    Structure s(300, 7);
    std::vector<int> p(s.n), ip(s.n), isp(20 * s.n);
    int nsp = static_cast<int>(isp.size()), path = 1, flag = -1;
    double values = 0;
    for (const char* which : {"new", "stored"}) {
        SCOPED_TRACE(which);
        const long before = allocation::count;
        odrv_(&s.n, s.ia.data(), s.ja.data(), &values, p.data(), ip.data(), &nsp, isp.data(), &path, &flag);
        EXPECT_EQ(allocation::count, before);
        EXPECT_EQ(flag, 0);
    }
    EXPECT_EQ(ordering_cache_counts().structures, 1);
}
#endif

TEST_F(Orderings, ProcessThatDiedHoldingTheLockLeavesAnEmptiedStoreThatStillServes)
{
    const Structure s;
    ordering_cache_on = false;
    const Answer odepack = order(s, std::vector<int>(400, 0));
    ordering_cache_on = true;
    order(s, std::vector<int>(400, 0));
    ASSERT_EQ(ordering_cache_counts().structures, 1);

    // A process takes the lock and ends without giving it back, as one
    // killed while storing a structure would.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Built in place and never destroyed: the lock is not given back.
        alignas(OrderingCacheLock) static unsigned char room[sizeof(OrderingCacheLock)];
        const OrderingCacheLock* held = new (room) OrderingCacheLock;
        _exit(held->held ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The next call finds the store emptied (its entries may be half
    // written), so the structure is ordered anew, stored, then answered.
    const OrderingCacheCounts before = ordering_cache_counts();
    EXPECT_EQ(before.structures, 0);
    const Answer again = order(s, std::vector<int>(400, 0));
    const Answer answered = order(s, std::vector<int>(400, 0));
    const OrderingCacheCounts after = ordering_cache_counts();
    EXPECT_EQ(after.computed - before.computed, 1);
    EXPECT_EQ(after.answered - before.answered, 1);
    EXPECT_EQ(after.structures, 1);
    for (const Answer* a : {&again, &answered}) {
        EXPECT_EQ(a->p, odepack.p);
        EXPECT_EQ(a->ip, odepack.ip);
        EXPECT_EQ(a->flag, odepack.flag);
    }
}

// One solver call on the example: whatever earlier calls left in the work
// arrays, and whether the ordering is computed or answered, the state reached
// and the solver's counts are the same to the bit. An answered call leaves
// the ordering's work space holding whatever was there before (here a byte
// pattern), which shows that DLSODES reads nothing of it afterwards.
TEST_F(Orderings, SolverCallOnTheExampleIsTheSameWithAnsweredOrderings)
{
    const fs::path examples = NERIVO_EXAMPLES;
    ASSERT_TRUE(fs::exists(examples / "sdata0" / "1")) << examples;
    const ScratchDir scratch("orderings", true);
    fs::copy(examples, scratch.path, fs::copy_options::recursive);
    ASSERT_LT(Problem.read(itmp, tmp, "sdata0/1"), 1e12);
    for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
    parameter_ratio();
    ASSERT_TRUE(horse.readExp("edata/ea1"));

    struct Reached {
        std::vector<double> y;
        std::vector<int> counts;  // NST, NFE, NJE, LENRW, NNZ, NGP
        int result;
    };
    auto call = [](bool cached, unsigned char leftover) {
        std::memset(rwork, leftover, sizeof rwork);
        std::memset(iwork, leftover, sizeof iwork);
        for (int i = 0; i < numx; i++) xx[i] = xinit1[i];
        for (double& v : yy) v = 0;
        Problem.init();
        horse.ssc(yy);
        horse.setstm();
        ordering_cache_on = cached;
        Reached r;
        r.result = horse.solverdlsodes(1.0).result;
        r.y.assign(yy, yy + N$);
        r.counts = {iwork[10], iwork[11], iwork[12], iwork[16], iwork[18], iwork[19]};
        return r;
    };
    const Reached fresh = call(false, 0);
    ASSERT_EQ(fresh.result, 0);
    const OrderingCacheCounts c0 = ordering_cache_counts();
    const Reached runs[] = {call(false, 0x5a), call(true, 0), call(true, 0xa5), call(true, 0x33)};
    const OrderingCacheCounts c1 = ordering_cache_counts();
    EXPECT_EQ(c1.computed - c0.computed, 1);
    EXPECT_EQ(c1.answered - c0.answered, 2);
    for (const Reached& r : runs) {
        EXPECT_EQ(r.result, fresh.result);
        EXPECT_EQ(r.counts, fresh.counts);
        EXPECT_EQ(std::memcmp(r.y.data(), fresh.y.data(), sizeof(double) * N$), 0);
    }
}

}  // namespace
