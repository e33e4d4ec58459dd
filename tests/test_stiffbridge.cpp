// The DLSODES dependency: calling convention, options and failure reporting.
#include "state.h"
#include "stiffbridge.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Robertson's chemical kinetics, the classic stiff test problem.
void robertson(int const&, double const&, double const* y, double* ydot)
{
    ydot[0] = -0.04 * y[0] + 1e4 * y[1] * y[2];
    ydot[2] = 3e7 * y[1] * y[1];
    ydot[1] = -ydot[0] - ydot[2];
}

struct Call {
    double y[3] = {1, 0, 0};
    int istate = 1;
    double t = 0;  // where it stopped
};

// One call with the options the solver bridge sets: MF 222, scalar tolerances,
// optional inputs HMAX, HMIN and MXSTEP, a fresh start.
Call integrate(double tout, int mxstep, double rtol, double atol)
{
    static std::vector<double> rw(500000);
    static std::vector<int> iw(2500);
    Call c;
    for (int i = 0; i < 10; i++) rw[i] = 0, iw[i] = 0;
    rw[5] = 0.2;
    rw[6] = 1e-16;
    iw[5] = mxstep;
    const int neq = 3, itol = 1, itask = 1, iopt = 1, lrw = 500000, liw = 2500, mf = 222;
    double rpar = 0;
    int ipar = 0;
    dlsodes_(robertson, &neq, c.y, &c.t, &tout, &itol, &rtol, &atol, &itask, &c.istate, &iopt, rw.data(), &lrw,
             iw.data(), &liw, reinterpret_cast<int*>(rw.data()), jaco, &mf, &rpar, &ipar);
    return c;
}

TEST(Dlsodes, RobertsonAtForty)
{
    const Call c = integrate(40.0, 50000, 1e-8, 1e-12);
    ASSERT_EQ(c.istate, 2);
    EXPECT_NEAR(c.y[0], 0.7158271, 1e-6);
    EXPECT_NEAR(c.y[1], 9.1855e-06, 1e-9);
    EXPECT_NEAR(c.y[2], 0.2841637, 1e-6);
}

TEST(Dlsodes, StepLimitIsReportedOnStandardOutput)
{
    testing::internal::CaptureStdout();
    const Call c = integrate(4e5, 20, 1e-8, 1e-12);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.istate, -1);
    EXPECT_NE(out.find("MXSTEP"), std::string::npos) << out;
    EXPECT_NE(out.find("20"), std::string::npos) << out;
    EXPECT_TRUE(std::isfinite(c.y[0]));
}

// Steps of at most 0.2 s: a call over 4e4 s needs 200000 of them, four times
// the 50000 that once bounded every call. Given the steps its length needs,
// it reaches its end with Robertson's values there (those of ODEPACK's own
// demonstration, which ran at a tolerance of 1e-4); with 50000 it stops
// short of 10000 s.
TEST(Dlsodes, LongCallIsGivenTheStepsItsLengthNeeds)
{
    const double tout = 4e4;
    const Call c = integrate(tout, step_limit(tout), 1e-8, 1e-12);
    ASSERT_EQ(c.istate, 2);
    EXPECT_NEAR(c.y[0], 3.898729e-02, 1e-5);
    EXPECT_NEAR(c.y[1], 1.621940e-07, 1e-10);
    EXPECT_NEAR(c.y[2], 9.610125e-01, 1e-5);
    EXPECT_NEAR(c.y[0] + c.y[1] + c.y[2], 1.0, 1e-8);

    testing::internal::CaptureStdout();
    const Call short_of = integrate(tout, spare_steps, 1e-8, 1e-12);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(short_of.istate, -1);
    EXPECT_NE(out.find("MXSTEP"), std::string::npos) << out;
    EXPECT_NE(out.find("I1 = 50000"), std::string::npos) << out;
    EXPECT_LE(short_of.t, 10000.0);
}

TEST(StepLimit, TheStepsTheLengthNeedsAndFiftyThousandMore)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double seconds;
        int limit;
    } cases[] = {
        {0, 50000},         {nan, 50000},         {0.5, 50003},        {1, 50005},
        {10000, 100000},    {10000.1, 100001},    {10020, 100100},     {429496729.4, INT_MAX},
        {2147483646, INT_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(step_limit(c.seconds), c.limit) << c.seconds;
}

}  // namespace
