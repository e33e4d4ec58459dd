// Rounding to significant digits and the fixed ties between parameters.
#include "parray.h"
#include "ties.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(RoundToSignificantDigits, WorkedExamplesAreBitExact)
{
    struct Case {
        double x;
        int n;
        double want;
    } cases[] = {
        {123.456789, 4, 123.5}, {-2.5, 1, -3.0},       {0.125, 2, 0.13},          {98.76543, 3, 98.8},
        {-0.0012345, 2, -0.0012}, {0.5, 6, 0.5},       {100.0, 6, 100.0},         {0.123456789, 6, 0.123457},
        {0.000123456789, 4, 0.0001235}, {-1234567.0, 6, -1234570.0}, {9.9999996, 6, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " to " << c.n << " digits");
        EXPECT_EQ(RoundToSignificantDigits(c.x, c.n), c.want);
    }
}

TEST(RoundToSignificantDigits, PiToSixDigitsIsOneUlpAboveNearestDouble)
{
    // m = 10, p = 10^6: 10 * (314159 / 10^6) lands one unit in the last place
    // above the double nearest to 3.14159.
    const double r = RoundToSignificantDigits(3.14159265, 6);
    EXPECT_EQ(r, std::nextafter(3.14159, 4.0));
    EXPECT_NE(r, 3.14159);
}

TEST(RoundToSignificantDigits, ZeroNegativeAndNaN)
{
    for (int n : {0, 1, 4, 6, 15}) {
        const double z = RoundToSignificantDigits(-0.0, n);
        EXPECT_EQ(z, 0.0);
        EXPECT_FALSE(std::signbit(z)) << "n = " << n;
        EXPECT_EQ(RoundToSignificantDigits(0.0, n), 0.0);
    }
    for (double x : {2.5, 0.0123456789, 98765.4321, 3.14159265})
        EXPECT_EQ(RoundToSignificantDigits(-x, 6), -RoundToSignificantDigits(x, 6)) << x;
    EXPECT_TRUE(std::isnan(RoundToSignificantDigits(std::nan(""), 6)));
}

// The largest and the smallest magnitudes: a finite value always rounds to a
// finite one, and where the steps of the rounding stay finite, the result is
// theirs to the bit (hexadecimal: the bits the rounding gives).
TEST(RoundToSignificantDigits, FiniteValuesAtBothEndsOfTheRangeStayFinite)
{
    const double top = DBL_MAX;  // 1.7976931348623157e308
    const double inf = HUGE_VAL;
    struct Case {
        const char* what;
        double x;
        int n;
        double want;
    } cases[] = {
        // The power of ten above these is 10^309, which is no double.
        {"1e308", 1e308, 6, 1e308},
        {"-1e308", -1e308, 6, -1e308},
        {"1e308 to 4 digits", 1e308, 4, 1e308},
        {"1.5e308 to 2 digits", 1.5e308, 2, 1.5e308},
        {"the largest double", top, 6, 1.79769e308},
        {"minus the largest double", -top, 6, -1.79769e308},
        // Rounded up, these would pass the largest double: the n-digit value
        // next toward zero.
        {"the largest double to 4 digits (not 1.798e308)", top, 4, 1.797e308},
        {"minus the largest double to 4 digits", -top, 4, -1.797e308},
        {"the largest double to 3 digits (not 1.80e308)", top, 3, 1.79e308},
        {"1.5e308 to 1 digit (not 2e308)", 1.5e308, 1, 1e308},
        // Just below 1e308: rounds up to 1e308, which must round to itself.
        {"9.999995e307", 9.999995e307, 6, 1e308},
        {"9.9999949e307", 9.9999949e307, 6, 0x1.1ccf25b46d3fcp+1023},
        // A product that overflowed: the largest n-digit value.
        {"infinity", inf, 6, 1.79769e308},
        {"minus infinity to 4 digits", -inf, 4, -1.797e308},
        // More digits than a double holds: 10^n is no double, x is kept.
        {"1e308 to 400 digits", 1e308, 400, 1e308},
        {"123.456789 to 400 digits", 123.456789, 400, 123.456789},
        // The smallest magnitudes, denormals included.
        {"the smallest denormal", 0x0.0000000000001p-1022, 6, 0x0.0000000000001p-1022},
        {"a denormal", 1.2345678e-315, 6, 0x0.000000ee4dcc6p-1022},
        {"a denormal to 4 digits", 1.2345678e-315, 4, 0x0.000000ee630bfp-1022},
        {"the smallest normal double", DBL_MIN, 6, 0x0.ffffe2e8159dp-1022},
        {"minus the smallest normal double", -DBL_MIN, 4, -0x0.fffdd31a00c6dp-1022},
        // Ordinary values keep the bits of the rounding's steps.
        {"123.456789", 123.456789, 6, 0x1.edd3f7ced9168p+6},
        {"pi to 4 digits", 3.14159265, 4, 0x1.922d0e5604189p+1},
        {"0.1", 0.1, 6, 0x1.999999999999ap-4},
        {"a large value", 1.23456789e300, 6, 0x1.d7eec0a717932p+996},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double r = RoundToSignificantDigits(c.x, c.n);
        EXPECT_EQ(std::memcmp(&r, &c.want, sizeof r), 0) << std::hexfloat << r << " instead of " << c.want;
        EXPECT_EQ(RoundToSignificantDigits(r, c.n), r) << "rounding the result again changes it";
    }
}

// Every source parameter gets its own value, so a tie that reads the wrong
// source, writes the wrong dependent or uses the wrong factor shows up.
class Ties : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < nNV; i++) Problem.nv[i] = 1000.0 + i;  // values no tie produces
        Problem.nv[aatc_v] = 3.0;
        Problem.nv[acoacar_v] = 1.234567;
        Problem.nv[atpmtrans_v] = 0.25;
        Problem.nv[kdh_v] = 0.75;
        Problem.nv[cpepck_v] = 0.0123;
        Problem.nv[g6pdh_v] = 1.5;
        Problem.nv[gluupt_v] = 0.04;
        Problem.nv[gs_v] = 0.6;
        Problem.nv[glyc3pcdh_v] = 0.002;
        Problem.nv[lacupt_v] = 12.5;
        Problem.nv[fruhk_v] = 0.33;
    }
};

struct Tie {
    int dependent;
    double want;
};

const Tie expected_ties[] = {
    {aatm_v, 3.0},          {aspglumtrans_v, 0.3},  {cmdh_v, 3.0},        {malkgmtrans_v, 0.3},
    {citly_v, 2.46913},    {citmtr_v, 4.93827},    {fasyn_v, 0.246913},  {malic_v, 2.46913},
    {nadhdh_k, 25.0},       {coqhoxi_k, 25.0},      {pimtr_v, 0.25},      {scs_v, 1.5},
    {sdh_v, 1.5},           {fh_v, 7.5},            {mmdh_v, 7.5},        {pc_v, 0.0123},
    {dic_V, 0.0123},        {pgndh_v, 1.5},         {e0ta, 150.0},        {e0tk, 150.0},
    {transa_v, 0.4},        {ugt_v, 1.2},           {ppase_v, 3.0},       {glyc3pmdh_v, 0.2},
    {ldh_v, 25.0},          {trik_v, 0.66},
};

TEST_F(Ties, EachDependentFollowsItsSource)
{
    parameter_ratio();
    std::vector<bool> tied(nNV, false);
    for (const Tie& t : expected_ties) {
        EXPECT_EQ(Problem.nv[t.dependent], t.want) << "dependent parameter " << t.dependent;
        tied[t.dependent] = true;
    }
    // Sources are neither changed nor rounded; nothing else is touched.
    EXPECT_EQ(Problem.nv[acoacar_v], 1.234567);
    for (int i = 0; i < nNV; i++) {
        if (tied[i]) continue;
        if (i == aatc_v || i == acoacar_v || i == atpmtrans_v || i == kdh_v || i == cpepck_v || i == g6pdh_v ||
            i == gluupt_v || i == gs_v || i == glyc3pcdh_v || i == lacupt_v || i == fruhk_v)
            continue;
        EXPECT_EQ(Problem.nv[i], 1000.0 + i) << "parameter " << i;
    }
    EXPECT_EQ(sizeof expected_ties / sizeof expected_ties[0], 26u);
}

TEST_F(Ties, SourceDividedByFiveAndTimesTenthAsWritten)
{
    // acoacar_v / 5 = 0.5049195 lies just below the half in double arithmetic;
    // multiplying by 0.2 instead would give 0.50492.
    Problem.nv[acoacar_v] = 2.5245975;
    // 0.1 * aatc_v with the double nearest to 0.1 rounds up to 0.0590824;
    // dividing by 10 instead would give 0.0590823.
    Problem.nv[aatc_v] = 0.5908235;
    parameter_ratio();
    EXPECT_EQ(Problem.nv[fasyn_v], 0.504919);
    EXPECT_NEAR(Problem.nv[aspglumtrans_v], 0.0590824, 1e-12);
    EXPECT_NEAR(Problem.nv[malkgmtrans_v], 0.0590824, 1e-12);
}

TEST_F(Ties, ApplyingTwiceChangesNothing)
{
    Problem.nv[acoacar_v] = 1.2345678901;
    Problem.nv[kdh_v] = 0.33333333333;
    parameter_ratio();
    std::vector<double> once(Problem.nv, Problem.nv + nNV);
    parameter_ratio();
    for (int i = 0; i < nNV; i++) EXPECT_EQ(Problem.nv[i], once[i]) << "parameter " << i;
}

TEST_F(Ties, ZeroAndNegativeSources)
{
    Problem.nv[acoacar_v] = 0.0;
    Problem.nv[kdh_v] = -0.75;
    parameter_ratio();
    for (int d : {citly_v, citmtr_v, fasyn_v, malic_v}) EXPECT_EQ(Problem.nv[d], 0.0) << d;
    EXPECT_EQ(Problem.nv[scs_v], -1.5);
    EXPECT_EQ(Problem.nv[sdh_v], -1.5);
    EXPECT_EQ(Problem.nv[fh_v], -7.5);
    EXPECT_EQ(Problem.nv[mmdh_v], -7.5);
}

TEST_F(Ties, DependentBeyondTheLargestDoubleTakesTheLargestItsDigitsAllow)
{
    // 100 times 1e307 is no double: the dependents take 1.79769e308, a value
    // that a set file keeps and reads back.
    Problem.nv[g6pdh_v] = 1e307;
    parameter_ratio();
    for (int d : {e0ta, e0tk}) EXPECT_EQ(Problem.nv[d], 1.79769e308) << d;
}

// Which parameters a tie sets: exactly those whose change the ties undo, and
// each follows the parameter named as its source.
TEST_F(Ties, TieSourceNamesEveryParameterThatATieSetsAndItsSource)
{
    parameter_ratio();
    const std::vector<double> tied(Problem.nv, Problem.nv + nNV);
    int dependents = 0;
    for (int i = 0; i < nNV; i++) {
        SCOPED_TRACE(testing::Message() << "parameter " << i);
        Problem.nv[i] = 3 * tied[i] + 1;
        parameter_ratio();
        const bool undone = Problem.nv[i] == tied[i];
        const int source = tie_source(i);
        EXPECT_EQ(source >= 0, undone);
        std::copy(tied.begin(), tied.end(), Problem.nv);
        if (source < 0) continue;
        dependents++;
        ASSERT_LT(source, nNV);
        EXPECT_LT(tie_source(source), 0) << "a source is set by a tie itself";
        Problem.nv[source] = 2 * tied[source] + 1;
        parameter_ratio();
        EXPECT_NE(Problem.nv[i], tied[i]) << "a change of its source " << source << " leaves it";
        std::copy(tied.begin(), tied.end(), Problem.nv);
    }
    EXPECT_EQ(dependents, 26);
    EXPECT_EQ(tie_source(citly_v), acoacar_v);
    EXPECT_EQ(tie_source(fasyn_v), acoacar_v);
    EXPECT_EQ(tie_source(acoacar_v), -1);
}

TEST_F(Ties, FittedDependentIsOverwritten)
{
    Problem.nv[fasyn_v] = 99.0;  // e.g. changed by the annealing because it is in the fitted list
    parameter_ratio();
    EXPECT_EQ(Problem.nv[fasyn_v], 0.246913);
}

}  // namespace
