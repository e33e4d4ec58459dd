// Enzyme-form mechanisms of transketolase, transaldolase and aldolase: the
// reference values at unit inputs, the rate constants of the step tables, the
// steady-state enzyme-form distribution against a direct linear solve of the
// rate matrix, the flux balances, the overall equilibria and the hand-over of
// the parameter vector.
#include "mechanisms.h"
#include "parray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

// |actual - expected| within half a unit of the sixth significant digit of
// expected, i.e. actual printed with six significant digits reads expected.
void expectSix(double actual, double expected, const char* what, int i)
{
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - 5);
    EXPECT_NEAR(actual, expected, 0.5 * unit * (1 + 1e-9)) << what << " " << i;
}

void expectRel(double actual, double expected, double rel, const char* what, int i)
{
    EXPECT_NEAR(actual, expected, rel * std::max(std::fabs(expected), 1e-300)) << what << " " << i;
}

struct Edge {
    int from, to;
    double rate;  // including the ligand concentration of binding steps
};

// Steady state of dx/dt = A x with sum(x) = 1, by Gaussian elimination with
// partial pivoting on the rate matrix of the given edges.
std::vector<double> steadyState(int n, const std::vector<Edge>& edges)
{
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    for (const Edge& e : edges) {
        a[e.to][e.from] += e.rate;
        a[e.from][e.from] -= e.rate;
    }
    for (int j = 0; j < n; j++) a[n - 1][j] = 1.0;
    a[n - 1][n] = 1.0;
    for (int c = 0; c < n; c++) {
        int piv = c;
        for (int r = c + 1; r < n; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
        std::swap(a[c], a[piv]);
        for (int r = 0; r < n; r++) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (int j = c; j <= n; j++) a[r][j] -= f * a[c][j];
        }
    }
    std::vector<double> x(n);
    for (int i = 0; i < n; i++) x[i] = a[i][n] / a[i][i];
    return x;
}

class Random {
public:
    explicit Random(unsigned seed) : gen(seed) {}
    // Log-uniform in [lo, hi].
    double operator()(double lo, double hi)
    {
        std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
        return std::exp(u(gen));
    }

private:
    std::mt19937 gen;
};

// ---------------------------------------------------------------------------
// Transketolase
// ---------------------------------------------------------------------------

// Parameters e0tk, kdx5, kdg3, kdr5, kdf6, kcef, kcfe.
using TkPar = std::array<double, 7>;
// Concentrations in the argument order GAP, R5P, F6P, X5P, S7P, E4P.
using TkConc = std::array<double, 6>;
enum { GAP, R5P, F6P, X5P, S7P, E4P };

// k1..k9, k-1..k-9 written out from the step table.
std::array<double, 18> tkConstants(const TkPar& p)
{
    std::array<double, 18> k{};
    k[0] = 5000 / (0.055 * p[1]);
    k[1] = 5300;
    k[2] = 5000;
    k[3] = 5000 / (0.27 * p[3]);
    k[4] = 5300;
    k[5] = 5000;
    k[6] = 5000 / (0.9 * p[4]);
    k[7] = 5300 * p[6];
    k[8] = 5000;
    k[9] = 5000;
    k[10] = 5300;
    k[11] = 5000 / (0.0344 * p[2]);
    k[12] = 5000;
    k[13] = 1770;
    k[14] = 0.48 * k[0] * k[1] * k[2] * k[3] * k[4] * k[5] / (k[9] * k[10] * k[11] * k[12] * k[13]);
    k[15] = 5000;
    k[16] = 5300 * p[5];
    k[17] = 29.7 * k[6] * k[7] * k[8] * k[9] * k[10] * k[11] / (k[0] * k[1] * k[2] * k[15] * k[16]);
    return k;
}

// The eight forms (0-based: E, E.X5P, C2.GAP, C2, C2.R5P, E.S7P, E.F6P, C2.E4P)
// and the 18 edges with their ligands; edge i is step i+1 forward for i < 9,
// step i-8 reverse otherwise.
std::vector<Edge> tkEdges(const std::array<double, 18>& k, const TkConc& c)
{
    return {{0, 1, k[0] * c[X5P]}, {1, 2, k[1]}, {2, 3, k[2]}, {3, 4, k[3] * c[R5P]},
            {4, 5, k[4]},          {5, 0, k[5]}, {0, 6, k[6] * c[F6P]}, {6, 7, k[7]},
            {7, 3, k[8]},          {1, 0, k[9]}, {2, 1, k[10]}, {3, 2, k[11] * c[GAP]},
            {4, 3, k[12]},         {5, 4, k[13]}, {0, 5, k[14] * c[S7P]}, {6, 0, k[15]},
            {7, 6, k[16]},         {3, 7, k[17] * c[E4P]}};
}

struct TkRun {
    TK tk;
    double w[11];
    double out[9];
    double frac[8];
};

TkRun runTk(TkPar p, const TkConc& c)
{
    TkRun r{};
    r.tk.setk(p.data());
    r.tk.Graf(r.w, c[GAP], c[R5P], c[F6P], c[X5P], c[S7P], c[E4P]);
    r.tk.st2fl(r.out, c[GAP], c[R5P], c[F6P], c[X5P], c[S7P], c[E4P]);
    const int form[8] = {0, 1, 2, 3, 4, 5, 7, 8};
    for (int f = 0; f < 8; f++) r.frac[f] = r.w[form[f]] / r.w[10];
    return r;
}

TkPar randomTkPar(Random& rnd)
{
    TkPar p;
    for (double& v : p) v = rnd(0.05, 20);
    return p;
}

TkConc randomTkConc(Random& rnd, double lo = 1e-3, double hi = 10)
{
    TkConc c;
    for (double& v : c) v = rnd(lo, hi);
    return c;
}

TEST(Transketolase, ReferenceValuesAtUnitInputs)
{
    TkRun r = runTk({1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1});
    const double out[9] = {0.0962543, 0.046202, 0.0357214, 1.06092, 0.00588221,
                           0.0838567, 0.584532, 0.0648343, 0.00760805};
    for (int i = 0; i < 9; i++) expectSix(r.out[i], out[i], "out", i);
    const double frac[8] = {0.0225568, 0.324103, 0.242952, 0.00539844,
                            0.022228,  0.0728685, 0.113317, 0.196576};
    for (int f = 0; f < 8; f++) expectSix(r.frac[f], frac[f], "form", f + 1);
}

TEST(Transketolase, WeightLayoutRepeatsTheHubForms)
{
    Random rnd(11);
    TkRun r = runTk(randomTkPar(rnd), randomTkConc(rnd));
    EXPECT_EQ(r.w[6], r.w[0]);
    EXPECT_EQ(r.w[9], r.w[3]);
    const double sum = r.w[0] + r.w[1] + r.w[2] + r.w[3] + r.w[4] + r.w[5] + r.w[7] + r.w[8];
    EXPECT_DOUBLE_EQ(r.w[10], sum);
}

TEST(Transketolase, RateConstantsFollowTheStepTable)
{
    Random rnd(12);
    for (int trial = 0; trial < 20; trial++) {
        TkPar p = randomTkPar(rnd);
        TK tk;
        tk.setk(p.data());
        const auto k = tkConstants(p);
        for (int i = 0; i < 18; i++) expectRel(tk.kc[i], k[i], 1e-13, "kc", i);
        EXPECT_DOUBLE_EQ(tk.et, 0.0025 * p[0]);
    }
}

// The King-Altman weights must give the same enzyme-form distribution, and so
// the same step fluxes, as solving the steady state of the rate matrix.
TEST(Transketolase, FormsAndStepFluxesMatchTheSteadyStateOfTheRateMatrix)
{
    Random rnd(13);
    for (int trial = 0; trial < 200; trial++) {
        const TkPar p = randomTkPar(rnd);
        const TkConc c = randomTkConc(rnd, 1e-4, 100);
        TkRun r = runTk(p, c);
        const auto edges = tkEdges(tkConstants(p), c);
        const auto x = steadyState(8, edges);
        for (int f = 0; f < 8; f++) expectRel(r.frac[f], x[f], 1e-9, "form", f + 1);
        for (int i = 0; i < 18; i++)
            expectRel(r.tk.kr[i], edges[i].rate * x[edges[i].from] * r.tk.et, 1e-9, "kr", i);
        if (HasFailure()) break;
    }
}

TEST(Transketolase, ConsumptionOfX5PAndR5PBalances)
{
    Random rnd(14);
    for (int trial = 0; trial < 200; trial++) {
        TkRun r = runTk(randomTkPar(rnd), randomTkConc(rnd, 1e-4, 100));
        const double* o = r.out;
        const double* J = r.tk.kr;
        const double x5p = J[0] - J[9], r5p = J[3] - J[12];
        EXPECT_NEAR(o[0] - o[1] + o[3] - o[2], x5p, 1e-9 * (o[0] + o[1] + o[2] + o[3])) << trial;
        EXPECT_NEAR(o[0] - o[1] + o[4] - o[5], r5p, 1e-9 * (o[0] + o[1] + o[4] + o[5])) << trial;
        // Steady state: every branch carries the same net flux along its steps.
        EXPECT_NEAR(J[1] - J[10], x5p, 1e-9 * (J[1] + J[10])) << trial;
        EXPECT_NEAR(J[2] - J[11], x5p, 1e-9 * (J[2] + J[11])) << trial;
        if (HasFailure()) break;
    }
}

TEST(Transketolase, OverallReactionsBalanceAtTheirEquilibria)
{
    Random rnd(15);
    for (int trial = 0; trial < 100; trial++) {
        const TkPar p = randomTkPar(rnd);
        TkConc c = randomTkConc(rnd, 1e-3, 10);
        // [GAP][S7P]/([X5P][R5P]) = 1/0.48 and [GAP][F6P]/([X5P][E4P]) = 29.7.
        c[S7P] = c[X5P] * c[R5P] / (0.48 * c[GAP]);
        c[F6P] = 29.7 * c[X5P] * c[E4P] / c[GAP];
        TkRun r = runTk(p, c);
        const double* o = r.out;
        EXPECT_NEAR(o[0], o[1], 1e-9 * o[0]) << trial;
        EXPECT_NEAR(o[2], o[3], 1e-9 * o[2]) << trial;
        EXPECT_NEAR(o[4], o[5], 1e-9 * o[4]) << trial;
        for (int i = 6; i < 9; i++) EXPECT_GT(o[i], 0.0) << trial << " exchange " << i;
        // Every elementary step is at equilibrium.
        for (int s = 0; s < 9; s++) EXPECT_NEAR(r.tk.kr[s], r.tk.kr[9 + s], 1e-9 * r.tk.kr[s]) << s;
        if (HasFailure()) break;
    }
}

TEST(Transketolase, FractionsAreProbabilities)
{
    Random rnd(16);
    for (int trial = 0; trial < 200; trial++) {
        // Wide concentration range, down to nearly empty pools.
        TkRun r = runTk(randomTkPar(rnd), randomTkConc(rnd, 1e-8, 1e3));
        double sum = 0;
        for (double f : r.frac) {
            EXPECT_GE(f, 0.0);
            EXPECT_LE(f, 1.0);
            sum += f;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << trial;
    }
}

TEST(Transketolase, FluxesScaleWithTheEnzymeAmount)
{
    Random rnd(17);
    TkPar p = randomTkPar(rnd);
    const TkConc c = randomTkConc(rnd);
    TkRun a = runTk(p, c);
    p[0] *= 3;
    TkRun b = runTk(p, c);
    const double* o = a.out;
    const double size[9] = {o[0], o[1], o[2], o[3], o[4], o[5],
                            o[6] + o[0] + o[3], o[7] + o[2] + o[4], o[8] + o[0] + o[4]};
    for (int i = 0; i < 9; i++) EXPECT_NEAR(b.out[i], 3 * a.out[i], 3e-12 * size[i]) << i;
    for (int f = 0; f < 8; f++) expectRel(b.frac[f], a.frac[f], 1e-14, "form", f + 1);
}

// ---------------------------------------------------------------------------
// Transaldolase
// ---------------------------------------------------------------------------

// Parameters e0ta, kdEa, kdFa, kdGa, kcfg.
using TaPar = std::array<double, 5>;
// Concentrations in the argument order GAP, F6P, E4P, S7P.
using TaConc = std::array<double, 4>;
enum { aGAP, aF6P, aE4P, aS7P };

std::array<double, 12> taConstants(const TaPar& p)
{
    std::array<double, 12> k{};
    k[0] = 5000 / (0.72 * p[2]);
    k[1] = 5300 * p[4];
    k[2] = 5000;
    k[3] = 5000 / (0.032 * p[1]);
    k[4] = 5300;
    k[5] = 5000;
    k[6] = 5000;
    k[7] = 5300;
    k[8] = 5000 / (0.07 * p[3]);
    k[9] = 5000;
    k[10] = 1770;
    k[11] = 0.37 * k[0] * k[1] * k[2] * k[3] * k[4] * k[5] / (k[6] * k[7] * k[8] * k[9] * k[10]);
    return k;
}

// Forms 0-based: E, E.F6P, C3.GAP, C3, C3.E4P, E.S7P.
std::vector<Edge> taEdges(const std::array<double, 12>& k, const TaConc& c)
{
    return {{0, 1, k[0] * c[aF6P]}, {1, 2, k[1]},  {2, 3, k[2]},  {3, 4, k[3] * c[aE4P]},
            {4, 5, k[4]},           {5, 0, k[5]},  {1, 0, k[6]},  {2, 1, k[7]},
            {3, 2, k[8] * c[aGAP]}, {4, 3, k[9]},  {5, 4, k[10]}, {0, 5, k[11] * c[aS7P]}};
}

struct TaRun {
    TA ta;
    double w[8];
    double out[4];
    double frac[6];
};

TaRun runTa(TaPar p, const TaConc& c)
{
    TaRun r{};
    r.ta.setk(p.data());
    r.ta.Graf(r.w, c[aGAP], c[aF6P], c[aE4P], c[aS7P]);
    r.ta.st2fl(r.out, c[aGAP], c[aF6P], c[aE4P], c[aS7P]);
    for (int f = 0; f < 6; f++) r.frac[f] = r.w[f] / r.w[7];
    return r;
}

TaPar randomTaPar(Random& rnd)
{
    TaPar p;
    for (double& v : p) v = rnd(0.05, 20);
    return p;
}

TaConc randomTaConc(Random& rnd, double lo = 1e-3, double hi = 10)
{
    TaConc c;
    for (double& v : c) v = rnd(lo, hi);
    return c;
}

TEST(Transaldolase, ReferenceValuesAtUnitInputs)
{
    TaRun r = runTa({1, 1, 1, 1, 1}, {1, 1, 1, 1});
    const double out[4] = {0.533077, 0.197238, 0.188549, 0.557644};
    for (int i = 0; i < 4; i++) expectSix(r.out[i], out[i], "out", i);
    EXPECT_EQ(r.w[6], r.w[0]);
    EXPECT_DOUBLE_EQ(r.w[7], r.w[0] + r.w[1] + r.w[2] + r.w[3] + r.w[4] + r.w[5]);
}

TEST(Transaldolase, RateConstantsFollowTheStepTable)
{
    Random rnd(21);
    for (int trial = 0; trial < 20; trial++) {
        TaPar p = randomTaPar(rnd);
        TA ta;
        ta.setk(p.data());
        const auto k = taConstants(p);
        for (int i = 0; i < 12; i++) expectRel(ta.kc[i], k[i], 1e-13, "kc", i);
        EXPECT_DOUBLE_EQ(ta.et, 0.0025 * p[0]);
    }
}

TEST(Transaldolase, FormsAndStepFluxesMatchTheSteadyStateOfTheRateMatrix)
{
    Random rnd(22);
    for (int trial = 0; trial < 200; trial++) {
        const TaPar p = randomTaPar(rnd);
        const TaConc c = randomTaConc(rnd, 1e-4, 100);
        TaRun r = runTa(p, c);
        const auto edges = taEdges(taConstants(p), c);
        const auto x = steadyState(6, edges);
        for (int f = 0; f < 6; f++) expectRel(r.frac[f], x[f], 1e-9, "form", f + 1);
        for (int i = 0; i < 12; i++)
            expectRel(r.ta.kr[i], edges[i].rate * x[edges[i].from] * r.ta.et, 1e-9, "kr", i);
        if (HasFailure()) break;
    }
}

TEST(Transaldolase, ConsumptionOfF6PBalances)
{
    Random rnd(23);
    for (int trial = 0; trial < 200; trial++) {
        TaRun r = runTa(randomTaPar(rnd), randomTaConc(rnd, 1e-4, 100));
        const double* J = r.ta.kr;
        EXPECT_NEAR(r.out[0] - r.out[1], J[0] - J[6], 1e-9 * (r.out[0] + r.out[1])) << trial;
        for (int s = 1; s < 6; s++)
            EXPECT_NEAR(J[s] - J[6 + s], J[0] - J[6], 1e-9 * (J[s] + J[6 + s])) << trial << " step " << s + 1;
        if (HasFailure()) break;
    }
}

TEST(Transaldolase, OverallReactionBalancesAtItsEquilibrium)
{
    Random rnd(24);
    for (int trial = 0; trial < 100; trial++) {
        const TaPar p = randomTaPar(rnd);
        TaConc c = randomTaConc(rnd);
        c[aS7P] = c[aF6P] * c[aE4P] / (0.37 * c[aGAP]);  // [GAP][S7P]/([F6P][E4P]) = 1/0.37
        TaRun r = runTa(p, c);
        EXPECT_NEAR(r.out[0], r.out[1], 1e-9 * r.out[0]) << trial;
        EXPECT_GT(r.out[2], 0.0) << trial;
        EXPECT_GT(r.out[3], 0.0) << trial;
        for (int s = 0; s < 6; s++) EXPECT_NEAR(r.ta.kr[s], r.ta.kr[6 + s], 1e-9 * r.ta.kr[s]) << s;
        if (HasFailure()) break;
    }
}

TEST(Transaldolase, FractionsAreProbabilitiesAndFluxesScaleWithTheEnzyme)
{
    Random rnd(25);
    for (int trial = 0; trial < 200; trial++) {
        TaPar p = randomTaPar(rnd);
        const TaConc c = randomTaConc(rnd, 1e-8, 1e3);
        TaRun a = runTa(p, c);
        double sum = 0;
        for (double f : a.frac) {
            EXPECT_GE(f, 0.0);
            EXPECT_LE(f, 1.0);
            sum += f;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << trial;
        p[0] *= 0.5;
        TaRun b = runTa(p, c);
        for (int i = 0; i < 4; i++) expectRel(b.out[i], 0.5 * a.out[i], 1e-12, "out", i);
    }
}

// ---------------------------------------------------------------------------
// Aldolase
// ---------------------------------------------------------------------------

// Concentrations in the argument order FBP, GAP, DHAP, F1P, GA.
using AlConc = std::array<double, 5>;
enum { FBP, lGAP, DHAP, F1P, GA };

struct AlRun {
    Aldolase al;
    double out[8];
    double frac[4];
};

// Form amounts read back from the step fluxes that leave each form without a
// ligand (E from J-3 = k-3 [DHAP] E).
AlRun runAl(double e0, double k, const AlConc& c)
{
    AlRun r{};
    double p[2] = {e0, k};
    r.al.setk2(p);
    r.al.getfluxes(r.out, c[FBP], c[lGAP], c[DHAP], c[F1P], c[GA]);
    r.frac[0] = r.al.kr[5] / (r.al.kc[5] * c[DHAP]) / e0;
    r.frac[1] = r.al.kr[1] / r.al.kc[1] / e0;
    r.frac[2] = r.al.kr[4] / r.al.kc[4] / e0;
    r.frac[3] = r.al.kr[6] / r.al.kc[6] / e0;
    return r;
}

// Forms 0-based: E, E.FBP, E.DHAP, E.F1P; edges in the order of kc.
std::vector<Edge> alEdges(double k, const AlConc& c)
{
    return {{0, 1, 440.564 * k * c[FBP]}, {1, 0, 0.409804 * k},
            {1, 2, k},                    {2, 1, 198.564 * k * c[lGAP]},
            {2, 0, k},                    {0, 2, 11.2583 * k * c[DHAP]},
            {3, 2, k},                    {2, 3, 198.564 * k * c[GA]},
            {3, 0, 0.00721817 * k},       {0, 3, 0.21896 * k * c[F1P]}};
}

AlConc randomAlConc(Random& rnd, double lo = 1e-4, double hi = 100)
{
    AlConc c;
    for (double& v : c) v = rnd(lo, hi);
    return c;
}

TEST(Aldolase, ReferenceValuesAtUnitInputs)
{
    AlRun r = runAl(1, 1, {1, 1, 1, 1, 1});
    const double out[8] = {0.0024283,   0.00504944, 1.68925e-06, 0.000124488,
                           0.00345547, 9.75015e-05, 0.140159,    2.4038e-06};
    for (int i = 0; i < 8; i++) expectSix(r.out[i], out[i], "out", i);
    const double frac[4] = {0.000467336, 0.500616, 0.00251747, 0.496399};
    for (int f = 0; f < 4; f++) expectSix(r.frac[f], frac[f], "form", f + 1);
}

TEST(Aldolase, FormsAndStepFluxesMatchTheSteadyStateOfTheRateMatrix)
{
    Random rnd(31);
    for (int trial = 0; trial < 200; trial++) {
        const double e0 = rnd(0.01, 100), k = rnd(0.01, 100);
        const AlConc c = randomAlConc(rnd);
        AlRun r = runAl(e0, k, c);
        const auto edges = alEdges(k, c);
        const auto x = steadyState(4, edges);
        // The step table: every constant is a multiple of aldo_k.
        const double mult[10] = {440.564, 0.409804, 1, 198.564, 1, 11.2583, 1, 198.564, 0.00721817, 0.21896};
        for (int i = 0; i < 10; i++) {
            expectRel(r.al.kc[i], mult[i] * k, 1e-15, "kc", i);
            expectRel(r.al.kr[i], edges[i].rate * x[edges[i].from] * e0, 1e-9, "kr", i);
        }
        EXPECT_DOUBLE_EQ(r.al.e0, e0);
        if (HasFailure()) break;
    }
}

TEST(Aldolase, HexoseAndDHAPBalances)
{
    Random rnd(32);
    for (int trial = 0; trial < 200; trial++) {
        AlRun r = runAl(rnd(0.01, 100), rnd(0.01, 100), randomAlConc(rnd));
        const double* o = r.out;
        const double* J = r.al.kr;
        double scale = 0;
        for (int i = 0; i < 6; i++) scale += o[i];
        scale *= 1e-9;
        EXPECT_NEAR(o[0] - o[1] + o[4] - o[5], J[0] - J[1], scale) << trial << " FBP";
        EXPECT_NEAR(o[2] - o[3] + o[5] - o[4], J[9] - J[8], scale) << trial << " F1P";
        EXPECT_NEAR(o[0] - o[1] + o[2] - o[3], J[4] - J[5], scale) << trial << " DHAP";
        if (HasFailure()) break;
    }
}

TEST(Aldolase, FluxesScaleWithEnzymeAndRateConstant)
{
    Random rnd(33);
    for (int trial = 0; trial < 50; trial++) {
        const AlConc c = randomAlConc(rnd);
        const double e0 = rnd(0.01, 100), k = rnd(0.01, 100);
        AlRun a = runAl(e0, k, c), b = runAl(2 * e0, k, c), d = runAl(e0, 5 * k, c);
        double sum = 0;
        for (int f = 0; f < 4; f++) {
            EXPECT_GE(a.frac[f], 0.0);
            EXPECT_LE(a.frac[f], 1.0);
            sum += a.frac[f];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
        // The exchanges are differences of one-way fluxes: their rounding is
        // relative to the one-way flux from their hexose.
        const double size[8] = {a.out[0], a.out[1], a.out[2], a.out[3], a.out[4], a.out[5],
                                a.out[6] + a.out[0] + a.out[4], a.out[7] + a.out[2] + a.out[5]};
        for (int i = 0; i < 8; i++) {
            EXPECT_NEAR(b.out[i], 2 * a.out[i], 2e-12 * size[i]) << "e0 " << i;
            EXPECT_NEAR(d.out[i], 5 * a.out[i], 5e-12 * size[i]) << "k " << i;
        }
        if (HasFailure()) break;
    }
}

TEST(Aldolase, ClosedBranchGivesTheLimitOfTheOpenOne)
{
    // Without F1P and glyceraldehyde (or without FBP and GAP) the general
    // quotients are 0/0; the fluxes are then the limit of those of a nearly
    // closed branch, and every output is finite.
    Random rnd(34);
    for (int trial = 0; trial < 50; trial++) {
        const double e0 = rnd(0.01, 10), k = rnd(0.01, 10);
        AlConc c = randomAlConc(rnd, 0.01, 10);
        for (const auto& [a, b] : {std::pair<int, int>{F1P, GA}, std::pair<int, int>{FBP, lGAP}}) {
            AlConc closed = c, nearly = c;
            closed[a] = closed[b] = 0;
            nearly[a] = nearly[b] = 1e-12;
            const AlRun z = runAl(e0, k, closed), n = runAl(e0, k, nearly);
            double size = 0;
            for (int i = 0; i < 6; i++) size = std::max(size, std::fabs(n.out[i]));
            for (int i = 0; i < 8; i++) {
                ASSERT_TRUE(std::isfinite(z.out[i])) << trial << " out " << i;
                EXPECT_NEAR(z.out[i], n.out[i], 1e-6 * (size + std::fabs(n.out[i]))) << trial << " out " << i;
            }
            // The closed branch carries nothing.
            const int quiet[] = {2, 3, 4, 5, 7, 0, 1, 4, 5, 6};
            for (int i : a == F1P ? std::vector<int>(quiet, quiet + 5) : std::vector<int>(quiet + 5, quiet + 10))
                EXPECT_EQ(z.out[i], 0.0) << trial << " out " << i;
        }
        if (HasFailure()) break;
    }
    // Both branches closed, or no enzyme: nothing moves.
    for (const AlConc& c : {AlConc{0, 0, 1, 0, 0}, AlConc{0, 0, 0, 0, 0}}) {
        const AlRun r = runAl(1, 1, c);
        for (int i = 0; i < 8; i++) EXPECT_EQ(r.out[i], 0.0) << i;
    }
    AlRun none{};
    double p[2] = {0, 1};
    none.al.setk2(p);
    none.al.getfluxes(none.out, 1, 1, 1, 1, 1);
    for (int i = 0; i < 8; i++) EXPECT_EQ(none.out[i], 0.0) << i;
}

// King-Altman weights by enumeration of the spanning trees: every form other
// than the root leaves by one of its edges, and the choice is a tree directed
// towards the root when every form reaches the root; the weight of the root is
// the sum of the products of the chosen edge rates.
std::vector<double> treeWeights(int n, const std::vector<Edge>& edges)
{
    std::vector<double> w(n, 0.0);
    for (int root = 0; root < n; root++) {
        std::vector<std::size_t> pick(n, 0);  // the edge chosen by each form
        std::vector<std::vector<std::size_t>> out(n);
        for (std::size_t e = 0; e < edges.size(); e++) out[edges[e].from].push_back(e);
        for (;;) {
            double product = 1;
            bool tree = true;
            for (int f = 0; f < n && tree; f++) {
                if (f == root) continue;
                product *= edges[out[f][pick[f]]].rate;
                int at = f;
                for (int steps = 0; at != root && steps < n; steps++) at = edges[out[at][pick[at]]].to;
                tree = at == root;
            }
            if (tree) w[root] += product;
            int f = 0;
            for (; f < n; f++) {
                if (f == root) continue;
                if (++pick[f] < out[f].size()) break;
                pick[f] = 0;
            }
            if (f == n) break;
        }
    }
    return w;
}

// The eight outputs by the formulas as they are written, for any signs of the
// concentrations: the form amounts as the tree weights over their sum
// (whatever its sign), the step fluxes, Den in its expanded form.
std::array<double, 8> alFormulas(double e0, double k, const AlConc& c)
{
    const auto edges = alEdges(k, c);
    const auto w = treeWeights(4, edges);
    const double sum = w[0] + w[1] + w[2] + w[3];
    double J[10];
    for (int i = 0; i < 10; i++) J[i] = edges[i].rate * e0 * w[edges[i].from] / sum;
    const double J1 = J[0], Jm1 = J[1], J2 = J[2], Jm2 = J[3], J3 = J[4], Jm3 = J[5], J4 = J[6], Jm4 = J[7],
                 J5 = J[8], Jm5 = J[9];
    const double Den = Jm5 * J2 * J1 + J4 * J1 * Jm5 + J4 * Jm5 * Jm2 + J1 * Jm5 * Jm3 + Jm5 * Jm2 * Jm3 +
                       J2 * J1 * Jm4 + J1 * Jm3 * Jm4 + Jm3 * Jm2 * Jm4;
    std::array<double, 8> o;
    o[0] = (Jm5 + Jm4) * J1 * J2 * J3 / Den;
    o[1] = (Jm5 + Jm4) * Jm1 * Jm2 * Jm3 / Den;
    o[2] = (J1 + Jm2) * Jm5 * J4 * J3 / Den;
    o[3] = (J1 + Jm2) * Jm3 * Jm4 * J5 / Den;
    o[4] = J1 * J2 * Jm4 * J5 / Den;
    o[5] = Jm5 * J4 * Jm2 * Jm1 / Den;
    o[6] = J1 * J2 / (J1 + Jm2) - o[0] - o[4];
    o[7] = Jm5 * J4 / (J4 + J5) - o[2] - o[5];
    return o;
}

TEST(Aldolase, NegativeWeightSumOrDenominatorTakesTheGeneralFormulas)
{
    // Only an exactly closed branch (0/0) is completed as a single cycle; a
    // slightly negative concentration leaves both branches open.
    struct Case {
        const char* what;
        AlConc c;
    } cases[] = {
        {"Den < 0: glyceraldehyde -1e-12, no F1P", {1, 1, 1, 0, -1e-12}},
        {"Den < 0: F1P -1e-12, no glyceraldehyde", {1, 1, 1, -1e-12, 0}},
        {"Den < 0: glyceraldehyde -1", {1, 1, 1, 1, -1}},
        {"weight sum < 0: FBP -1", {-1, 1, 1, 1, 1}},
        {"weight sum < 0: FBP and GAP -1", {-1, -1, 1, 1, 1}},
        {"weight sum < 0: FBP and GAP 1e-12, DHAP -1", {1e-12, 1e-12, -1, 1, 1}},
    };
    for (const Case& t : cases) {
        const AlRun r = runAl(1, 1, t.c);
        const std::array<double, 8> want = alFormulas(1, 1, t.c);
        double size = 0;
        for (int i = 0; i < 6; i++) size = std::max(size, std::fabs(want[i]));
        size = std::max({size, std::fabs(want[6] + want[0] + want[4]), std::fabs(want[7] + want[2] + want[5])});
        for (int i = 0; i < 8; i++) {
            ASSERT_TRUE(std::isfinite(r.out[i])) << t.what << ", out " << i;
            EXPECT_NEAR(r.out[i], want[i], 1e-9 * size) << t.what << ", out " << i;
        }
    }
    // The formulas as written give the reference values at unit inputs.
    const std::array<double, 8> unit = alFormulas(1, 1, {1, 1, 1, 1, 1});
    const double reference[8] = {0.0024283,   0.00504944, 1.68925e-06, 0.000124488,
                                 0.00345547, 9.75015e-05, 0.140159,    2.4038e-06};
    for (int i = 0; i < 8; i++) expectSix(unit[i], reference[i], "formulas at unit inputs, out", i);
    // Unit constants, FBP = GAP = DHAP = 1, no F1P, glyceraldehyde -1e-12.
    const AlRun r = runAl(1, 1, {1, 1, 1, 0, -1e-12});
    EXPECT_NEAR(r.out[0], 0.00486, 0.000005);
    EXPECT_NEAR(r.out[1], 0.0101, 0.00005);
    EXPECT_NEAR(r.out[6], 0.280, 0.0005);
}

TEST(Aldolase, ClosedBranchWithANegativeConcentrationGivesTheLimitOfTheOpenOne)
{
    // The single cycle left by a closed branch is completed whatever the sign
    // of its weights.
    struct Case {
        const char* what;
        AlConc closed, nearly;
    } cases[] = {
        {"no F1P and glyceraldehyde, DHAP -1", {1, 1, -1, 0, 0}, {1, 1, -1, 1e-12, 1e-12}},
        {"no F1P and glyceraldehyde, DHAP -0.05", {1, 1, -0.05, 0, 0}, {1, 1, -0.05, 1e-12, 1e-12}},
        {"no FBP and GAP, DHAP -1", {0, 0, -1, 1, 1}, {1e-12, 1e-12, -1, 1, 1}},
        {"no FBP and GAP, DHAP -0.01", {0, 0, -0.01, 1, 1}, {1e-12, 1e-12, -0.01, 1, 1}},
    };
    for (const Case& t : cases) {
        const AlRun z = runAl(1, 1, t.closed), n = runAl(1, 1, t.nearly);
        double size = 0;
        for (int i = 0; i < 8; i++) size = std::max(size, std::fabs(n.out[i]));
        ASSERT_GT(size, 1e-6) << t.what;
        for (int i = 0; i < 8; i++) {
            ASSERT_TRUE(std::isfinite(z.out[i])) << t.what << ", out " << i;
            EXPECT_NEAR(z.out[i], n.out[i], 1e-6 * size) << t.what << ", out " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Hand-over of the parameter vector
// ---------------------------------------------------------------------------

TEST(ParameterHandOver, EachMechanismReadsItsOwnSlots)
{
    Random rnd(41);
    double* nv = Problem.nv;
    for (int i = 0; i < nNV; i++) nv[i] = rnd(0.1, 10);
    Problem.init();

    TK tk;
    tk.setk(nv + e0tk);
    TA ta;
    ta.setk(nv + e0ta);
    const auto ktk = tkConstants({nv[e0tk], nv[kdx5], nv[kdg3], nv[kdr5], nv[kdf6], nv[kcef], nv[kcfe]});
    const auto kta = taConstants({nv[e0ta], nv[kdEa], nv[kdFa], nv[kdGa], nv[kcfg]});
    EXPECT_DOUBLE_EQ(Problem.tkmech.et, 0.0025 * nv[e0tk]);
    EXPECT_DOUBLE_EQ(Problem.tamech.et, 0.0025 * nv[e0ta]);
    for (int i = 0; i < 18; i++) expectRel(Problem.tkmech.kc[i], ktk[i], 1e-13, "tk kc", i);
    for (int i = 0; i < 12; i++) expectRel(Problem.tamech.kc[i], kta[i], 1e-13, "ta kc", i);
    for (int f = 0; f < 8; f++)
        for (int m = 0; m < 5; m++) EXPECT_EQ(Problem.tkmech.ka[f][m], tk.ka[f][m]);
    for (int f = 0; f < 6; f++)
        for (int m = 0; m < 3; m++) EXPECT_EQ(Problem.tamech.ka[f][m], ta.ka[f][m]);
    EXPECT_EQ(Problem.aldomech.e0, nv[aldo_e0]);
    EXPECT_DOUBLE_EQ(Problem.aldomech.kc[2], nv[aldo_k]);
    EXPECT_DOUBLE_EQ(Problem.aldomech.kc[0], 440.564 * nv[aldo_k]);
}

}  // namespace
