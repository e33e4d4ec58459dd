// The nine closed-form rate laws: values at a generic point against the laws
// written out term by term, the reductions that follow from them, the
// equilibrium of every forward/reverse pair, and unguarded denominators.
#include "ratelaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// A generic point: every argument distinct, so a swapped argument changes the value.
const double A = 0.7, B = 1.3, P = 0.45, Q = 2.1, V = 3.7;
const double Ka = 0.31, Kia = 0.57, Kb = 1.9, Kib = 0.83, Kp = 2.6, Kip = 0.44, Kq = 1.45, Kiq = 0.72, Keq = 3.3;

testing::AssertionResult close(double actual, double expected, double rel = 1e-14)
{
    if (std::isfinite(expected) && std::fabs(actual - expected) <= rel * std::fabs(expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "actual " << actual << " expected " << expected;
}

// Denominators written out as sums of their terms.
double Do(double a, double b, double p, double q)
{
    const double terms[] = {1,
                            a / Kia,
                            a * b / (Kia * Kb),
                            Ka * b / (Kia * Kb),
                            a * b * p / (Kip * Kia * Kb),
                            Kq * p / (Kiq * Kp),
                            Kq * a * p / (Kia * Kiq * Kp),
                            q / Kiq,
                            Ka * b * q / (Kia * Kb * Kiq),
                            p * q / (Kiq * Kp),
                            b * p * q / (Kib * Kiq * Kp)};
    double s = 0;
    for (double t : terms) s += t;
    return s;
}
double Dr(double a, double b, double p, double q)
{
    return 1 + a / Kia + a * b / (Kia * Kb) + b / Kib + p / Kip + q / Kiq + p * q / (Kp * Kiq);
}
double Dp(double a, double b, double p, double q)
{
    return a / Kia + a * b / (Kia * Kb) + Ka * b / (Kia * Kb) + p / Kip + a * p / (Kia * Kb * Kiq) +
           Kp * q / (Kip * Kq) + p * q / (Kip * Kq);
}

struct Case {
    std::string law;
    double actual;
    double expected;
};

TEST(RateLaws, ValuesAtAGenericPoint)
{
    const double Dmm = Kia * (1 + A / Kia + P / Kp);
    const std::vector<Case> cases = {
        {"MM", MM(V, Ka, A), V * A / (Ka + A)},
        {"fMMrev", fMMrev(A, P, V, Kia, Kp), V * A / Dmm},
        {"rMMrev", rMMrev(A, P, V, Kia, Kp, Keq), V * P / (Keq * Dmm)},
        {"forddbibirev", forddbibirev(A, B, P, Q, V, Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq),
         V * A * B / (Kia * Kb * Do(A, B, P, Q))},
        {"rorddbibirev", rorddbibirev(A, B, P, Q, V, Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq, Keq),
         V * P * Q / Keq / (Kia * Kb * Do(A, B, P, Q))},
        {"forbibirandom", forbibirandom(A, B, P, Q, V, Kia, Kb, Kib, Kp, Kip, Kiq),
         V * A * B / (Kia * Kb * Dr(A, B, P, Q))},
        {"revbibirandom", revbibirandom(A, B, P, Q, V, Kia, Kb, Kib, Kp, Kip, Kiq, Keq),
         V * P * Q / Keq / (Kia * Kb * Dr(A, B, P, Q))},
        {"fpingpong", fpingpong(A, B, P, Q, V, Ka, Kia, Kb, Kp, Kip, Kq, Kiq), V * A * B / (Kia * Kb * Dp(A, B, P, Q))},
        {"rpingpong", rpingpong(A, B, P, Q, V, Ka, Kia, Kb, Kp, Kip, Kq, Kiq, Keq),
         V * P * Q / Keq / (Kia * Kb * Dp(A, B, P, Q))},
    };
    for (const Case& c : cases) EXPECT_TRUE(close(c.actual, c.expected)) << c.law;
}

TEST(RateLaws, ReducedForms)
{
    // Ping-pong without substrate A, and without products.
    EXPECT_EQ(fpingpong(0, B, P, Q, V, Ka, Kia, Kb, Kp, Kip, Kq, Kiq), 0.0);
    EXPECT_TRUE(close(fpingpong(A, B, 0, 0, V, Ka, Kia, Kb, Kp, Kip, Kq, Kiq),
                      V * A * B / (Kia * Kb * (A / Kia + A * B / (Kia * Kb) + Ka * B / (Kia * Kb)))));
    // Random bi-bi without products and unit product constants.
    EXPECT_TRUE(close(forbibirandom(A, B, 0, 0, V, Kia, Kb, Kib, 1, 1, 1),
                      V * A * B / (Kia * Kb * (1 + A / Kia + A * B / (Kia * Kb) + B / Kib))));
    // Kp of the random bi-bi law enters only the P*Q term.
    EXPECT_EQ(forbibirandom(A, B, P, 0, V, Kia, Kb, Kib, Kp, Kip, Kiq),
              forbibirandom(A, B, P, 0, V, Kia, Kb, Kib, 5 * Kp, Kip, Kiq));
    // One-substrate law without product is Michaelis-Menten.
    EXPECT_TRUE(close(fMMrev(A, 0, V, Kia, 1), MM(V, Kia, A)));
    EXPECT_EQ(rMMrev(A, 0, V, Kia, Kp, Keq), 0.0);
    // The forward ordered law vanishes without B, its reverse without Q.
    EXPECT_EQ(forddbibirev(A, 0, P, Q, V, Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq), 0.0);
    EXPECT_EQ(rorddbibirev(A, B, P, 0, V, Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq, Keq), 0.0);
}

// A forward law and its reverse share the denominator: their ratio is the
// mass-action ratio over Keq, and the net rate is 0 exactly at equilibrium.
TEST(RateLaws, PairsBalanceAtEquilibrium)
{
    struct Pair {
        std::string name;
        std::function<double(double, double, double, double)> f, r;
    };
    const std::vector<Pair> pairs = {
        {"MMrev", [](double a, double, double p, double) { return fMMrev(a, p, V, Kia, Kp); },
         [](double a, double, double p, double) { return rMMrev(a, p, V, Kia, Kp, Keq); }},
        {"ordered bi-bi",
         [](double a, double b, double p, double q) {
             return forddbibirev(a, b, p, q, V, Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq);
         },
         [](double a, double b, double p, double q) {
             return rorddbibirev(a, b, p, q, V, Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq, Keq);
         }},
        {"random bi-bi",
         [](double a, double b, double p, double q) {
             return forbibirandom(a, b, p, q, V, Kia, Kb, Kib, Kp, Kip, Kiq);
         },
         [](double a, double b, double p, double q) {
             return revbibirandom(a, b, p, q, V, Kia, Kb, Kib, Kp, Kip, Kiq, Keq);
         }},
        {"ping-pong",
         [](double a, double b, double p, double q) { return fpingpong(a, b, p, q, V, Ka, Kia, Kb, Kp, Kip, Kq, Kiq); },
         [](double a, double b, double p, double q) {
             return rpingpong(a, b, p, q, V, Ka, Kia, Kb, Kp, Kip, Kq, Kiq, Keq);
         }},
    };
    for (const Pair& pr : pairs) {
        const bool one = pr.name == "MMrev";
        const double ab = one ? A : A * B;
        // Off equilibrium the ratio of the two directions is the mass-action ratio.
        const double pq = one ? P : P * Q;
        EXPECT_TRUE(close(pr.f(A, B, P, Q) / pr.r(A, B, P, Q), ab * Keq / pq, 1e-14)) << pr.name;
        // At equilibrium (P chosen so that the ratio is Keq) the net rate vanishes;
        // below it the pair runs forward, above it backward.
        const double peq = one ? Keq * A : Keq * A * B / Q;
        const double f = pr.f(A, B, peq, Q), r = pr.r(A, B, peq, Q);
        EXPECT_GT(f, 0) << pr.name;
        EXPECT_NEAR(f - r, 0.0, 1e-15 * f) << pr.name;
        EXPECT_GT(pr.f(A, B, 0.9 * peq, Q) - pr.r(A, B, 0.9 * peq, Q), 0) << pr.name;
        EXPECT_LT(pr.f(A, B, 1.1 * peq, Q) - pr.r(A, B, 1.1 * peq, Q), 0) << pr.name;
    }
}

// No law guards its denominator: degenerate constants give IEEE results.
TEST(RateLaws, DenominatorsAreNotGuarded)
{
    EXPECT_TRUE(std::isinf(MM(1.0, -2.0, 2.0)));
    EXPECT_TRUE(std::isnan(MM(1.0, 0.0, 0.0)));
    EXPECT_TRUE(std::isnan(fMMrev(1.0, 1.0, 1.0, 0.0, 1.0)));
    EXPECT_TRUE(std::isnan(fpingpong(0, 0, 0, 0, V, Ka, Kia, Kb, Kp, Kip, Kq, Kiq)));
    // Negative concentrations are used as they come.
    EXPECT_TRUE(close(MM(V, Ka, -0.1), V * -0.1 / (Ka - 0.1)));
}

}  // namespace
