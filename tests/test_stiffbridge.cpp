// The DLSODES dependency: calling convention, options and failure reporting.
#include "state.h"
#include "stiffbridge.h"

#include <gtest/gtest.h>

#include <cmath>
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
    double t = 0, rpar = 0;
    int ipar = 0;
    dlsodes_(robertson, &neq, c.y, &t, &tout, &itol, &rtol, &atol, &itask, &c.istate, &iopt, rw.data(), &lrw,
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

}  // namespace
