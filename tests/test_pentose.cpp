// Pentose-phosphate label transfer: fragment bins of the donor ketoses and the
// thirteen transketolase and transaldolase transfers.
#include "concentrations.h"
#include "fluxes.h"
#include "ldistr.h"
#include "state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

// A species' block as a place in the state vector.
struct Sp {
    int ind, niso;
    const char* name;
};
template <class S>
Sp sp(const S& s, const char* name)
{
    return {s.ind, s.niso, name};
}
#define SP(x) sp(horse.x, #x)

class Pentose : public testing::Test {
protected:
    std::vector<double> y = std::vector<double>(N$, 0.0), d = std::vector<double>(N$, 0.0);
    Sp X5P = SP(xyl5p), R5P = SP(rib5p), F6P = SP(fru6p), S7P = SP(sed7p), GAP = SP(grap), E4P = SP(e4p);
    std::vector<Sp> all{X5P, R5P, F6P, S7P, GAP, E4P};

    void SetUp() override
    {
        horse.setiso(y.data());
        horse.setdiso(d.data());
        for (double& f : fluxes) f = 0;
        for (double& x : xx) x = 0;
    }

    double& at(const Sp& s, int i) { return y[s.ind + i]; }
    double dat(const Sp& s, int i) const { return d[s.ind + i]; }
    double blocksum(const std::vector<double>& v, const Sp& s) const
    {
        double t = 0;
        for (int i = 0; i < s.niso; i++) t += v[s.ind + i];
        return t;
    }

    // The right-hand side has replaced the GAP and E4P concentrations by their block sums.
    void run()
    {
        xx[ngrap] = blocksum(y, GAP);
        xx[ne4p] = blocksum(y, E4P);
        horse.ketosebins();
        horse.pentosetransfer();
    }

    void fill_random(std::mt19937& gen)
    {
        std::uniform_real_distribution<double> u(0.05, 1.0);
        for (const Sp& s : all)
            for (int i = 0; i < s.niso; i++) at(s, i) = u(gen);
    }

    // The whole derivative vector equals the listed entries and is 0 elsewhere.
    void expect_derivatives(const std::map<int, double>& want, double tol = 1e-15)
    {
        for (int i = 0; i < N$; i++) {
            auto it = want.find(i);
            EXPECT_NEAR(d[i], it == want.end() ? 0.0 : it->second, tol) << "state index " << i;
        }
    }
};

TEST_F(Pentose, BinsAreTheUnitDistributionsOfTheBlock)
{
    at(S7P, 100) = 1.0;  // 1100100: C1-C3 = 110, C1-C2 = 11
    at(S7P, 3) = 3.0;
    at(X5P, 22) = 2.0;  // 10110: C1-C3 = 101, C1-C2 = 10
    at(X5P, 9) = 2.0;   // 01001: 010, 01
    at(F6P, 63) = 0.5;
    at(R5P, 31) = 4.0;
    at(GAP, 2) = 0.25;
    at(E4P, 7) = 1.5;
    run();

    EXPECT_DOUBLE_EQ(horse.sed7p.pool, 4.0);
    const double s7p3[8] = {0.75, 0, 0, 0, 0, 0, 0.25, 0}, s7p2[4] = {0.75, 0, 0, 0.25};
    const double x5p3[8] = {0, 0, 0.5, 0, 0, 0.5, 0, 0}, x5p2[4] = {0, 0.5, 0.5, 0};
    for (int k = 0; k < 8; k++) {
        EXPECT_DOUBLE_EQ(horse.sed7p.frag3[k], s7p3[k]) << k;
        EXPECT_DOUBLE_EQ(horse.xyl5p.frag3[k], x5p3[k]) << k;
        EXPECT_DOUBLE_EQ(horse.fru6p.frag3[k], k == 7 ? 1.0 : 0.0) << k;
        EXPECT_DOUBLE_EQ(horse.rib5p.frag3[k], k == 7 ? 1.0 : 0.0) << k;
    }
    for (int m = 0; m < 4; m++) {
        EXPECT_DOUBLE_EQ(horse.sed7p.frag2[m], s7p2[m]) << m;
        EXPECT_DOUBLE_EQ(horse.xyl5p.frag2[m], x5p2[m]) << m;
    }
    EXPECT_DOUBLE_EQ(horse.xyl5p.pool, 4.0);
    EXPECT_DOUBLE_EQ(horse.fru6p.pool, 0.5);
    EXPECT_DOUBLE_EQ(horse.rib5p.pool, 4.0);
    EXPECT_DOUBLE_EQ(horse.grap.pool, 0.25);
    EXPECT_DOUBLE_EQ(horse.e4p.pool, 1.5);
}

TEST_F(Pentose, KetoseWithoutPositivePoolHasEmptyBins)
{
    for (double amount : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        at(X5P, 5) = amount;
        for (double& f : horse.xyl5p.frag3) f = 7;  // left from an earlier evaluation
        for (double& f : horse.xyl5p.frag2) f = 7;
        run();
        for (double f : horse.xyl5p.frag3) EXPECT_EQ(f, 0.0) << amount;
        for (double f : horse.xyl5p.frag2) EXPECT_EQ(f, 0.0) << amount;
    }
}

TEST_F(Pentose, FullyLabelledXylulose5PhosphateWithTransketolase124)
{
    at(X5P, 31) = 0.8;
    at(R5P, 0) = 0.6;
    at(S7P, 0) = 0.3;
    at(F6P, 0) = 0.4;
    at(GAP, 0) = 0.2;
    at(E4P, 0) = 0.1;
    const double r = 0.05;
    fluxes[124] = r;
    run();
    // X5P gives C1-C2 to R5P (S7P 1100000) and keeps C3-C5 as GAP 111.
    expect_derivatives({{X5P.ind + 31, -r}, {GAP.ind + 7, r}, {R5P.ind + 0, -r}, {S7P.ind + 96, r}});
}

TEST_F(Pentose, Fructose6PhosphateLabelledAtC1WithTransaldolase118)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(0.05, 1.0);
    at(F6P, 32) = 0.9;
    double e4p = 0;
    for (int j = 0; j < 16; j++) e4p += (at(E4P, j) = u(gen));
    const double r = 0.07;
    fluxes[118] = r;
    run();
    std::map<int, double> want{{F6P.ind + 32, -r}, {GAP.ind + 0, r}};
    for (int j = 0; j < 16; j++) {
        const double c = at(E4P, j) * r / e4p;
        want[E4P.ind + j] = -c;
        want[S7P.ind + ((4 << 4) | j)] = c;  // C1 of F6P is C1 of S7P
    }
    expect_derivatives(want, 1e-15);
}

// Single donor isotopomer i and acceptor isotopomer j for each transfer; the
// expected indices are worked out bit by bit from the carbons each unit carries.
TEST_F(Pentose, EachTransferMovesItsUnitToTheRightCarbons)
{
    struct Case {
        int r;
        Sp D;
        int i;
        Sp P;
        int pi;
        Sp A;
        int j;
        Sp K;
        int kj;
    } cases[] = {
        {124, X5P, 22, GAP, 6, R5P, 9, S7P, 73},    {125, S7P, 100, R5P, 4, GAP, 3, X5P, 27},
        {126, F6P, 45, E4P, 13, GAP, 6, X5P, 22},   {127, X5P, 13, GAP, 5, E4P, 11, F6P, 27},
        {128, F6P, 58, E4P, 10, R5P, 17, S7P, 113}, {129, S7P, 77, R5P, 13, E4P, 6, F6P, 38},
        {130, X5P, 19, GAP, 3, GAP, 5, X5P, 21},    {131, F6P, 37, E4P, 5, E4P, 9, F6P, 41},
        {132, S7P, 70, R5P, 6, R5P, 25, S7P, 89},   {118, F6P, 53, GAP, 5, E4P, 10, S7P, 106},
        {119, S7P, 83, E4P, 3, GAP, 2, F6P, 42},    {120, F6P, 27, GAP, 3, GAP, 6, F6P, 30},
        {121, S7P, 99, E4P, 3, E4P, 12, S7P, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        SetUp();
        std::fill(y.begin(), y.end(), 0.0);
        std::fill(d.begin(), d.end(), 0.0);
        at(c.D, c.i) = 0.8;
        at(c.A, c.j) = 0.6;
        const double r = 0.3;
        fluxes[c.r] = r;
        run();
        std::map<int, double> want;
        want[c.D.ind + c.i] -= r;
        want[c.P.ind + c.pi] += r;
        want[c.A.ind + c.j] -= r;
        want[c.K.ind + c.kj] += r;
        expect_derivatives(want, 1e-15);
    }
}

// With every species labelled at random, each transfer alone takes r from the
// donor and the acceptor and gives it to the aldose left and the new ketose;
// an exchange leaves both of its species' sums as they were.
TEST_F(Pentose, EachTransferConservesWhatItMoves)
{
    struct Case {
        int r;
        Sp D, P, A, K;
    } cases[] = {
        {124, X5P, GAP, R5P, S7P}, {125, S7P, R5P, GAP, X5P}, {126, F6P, E4P, GAP, X5P}, {127, X5P, GAP, E4P, F6P},
        {128, F6P, E4P, R5P, S7P}, {129, S7P, R5P, E4P, F6P}, {130, X5P, GAP, GAP, X5P}, {131, F6P, E4P, E4P, F6P},
        {132, S7P, R5P, R5P, S7P}, {118, F6P, GAP, E4P, S7P}, {119, S7P, E4P, GAP, F6P}, {120, F6P, GAP, GAP, F6P},
        {121, S7P, E4P, E4P, S7P},
    };
    std::mt19937 gen(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        SetUp();
        std::fill(d.begin(), d.end(), 0.0);
        fill_random(gen);
        const double r = 0.3;
        fluxes[c.r] = r;
        run();
        std::map<int, double> want;  // block sum change per species
        want[c.D.ind] -= r;
        want[c.P.ind] += r;
        want[c.A.ind] -= r;
        want[c.K.ind] += r;
        double moved = 0;
        for (const Sp& s : all) {
            EXPECT_NEAR(blocksum(d, s), want[s.ind], 1e-14) << s.name;
            for (int i = 0; i < s.niso; i++) moved += std::abs(dat(s, i));
        }
        EXPECT_GT(moved, 0.01);  // an exchange moves label even with unchanged sums
        for (int i = 0; i < horse.glyglc.ind; i++) EXPECT_EQ(d[i], 0.0) << "concentration " << i;
    }
}

TEST_F(Pentose, UnlabelledStateStaysUnlabelled)
{
    const double pools[] = {0.8, 0.6, 0.4, 0.3, 0.2, 0.1};
    for (size_t k = 0; k < all.size(); k++) at(all[k], 0) = pools[k];
    for (int r : {118, 119, 120, 121, 124, 125, 126, 127, 128, 129, 130, 131, 132}) fluxes[r] = 0.01 * (r - 110);
    run();
    EXPECT_DOUBLE_EQ(horse.fru6p.frag3[0], 1.0);
    EXPECT_DOUBLE_EQ(horse.sed7p.frag2[0], 1.0);
    bool any = false;
    for (const Sp& s : all) {
        any = any || dat(s, 0) != 0.0;
        for (int i = 1; i < s.niso; i++) EXPECT_EQ(dat(s, i), 0.0) << s.name << " index " << i;
    }
    EXPECT_TRUE(any);
}

// An empty donor or acceptor cannot take part: the transfer moves nothing at
// all rather than an undefined amount.
TEST_F(Pentose, TransferWithoutDonorOrAcceptorMovesNothing)
{
    // Donor X5P empty, acceptor R5P present.
    at(R5P, 3) = 0.5;
    fluxes[124] = 0.2;
    run();
    expect_derivatives({});

    // Donor X5P present, acceptor R5P empty: the donor keeps its unit too.
    std::fill(y.begin(), y.end(), 0.0);
    at(X5P, 31) = 0.5;
    run();
    expect_derivatives({});

    // Every pool empty, every rate positive: nothing undefined appears.
    std::fill(y.begin(), y.end(), 0.0);
    for (int r : {118, 119, 120, 121, 124, 125, 126, 127, 128, 129, 130, 131, 132}) fluxes[r] = 0.1;
    run();
    expect_derivatives({});
}

}  // namespace
