// Enzyme-form mechanisms of transketolase, transaldolase and aldolase.
//
// Each enzyme is a graph of enzyme forms joined by reversible elementary steps.
// The steady-state amount of a form is proportional to its King-Altman weight:
// the sum, over the spanning trees of the graph directed towards that form, of
// the product of the edge rates (binding steps carry the ligand concentration).
//
// For transketolase and transaldolase the trees of every form are grouped by
// their concentration monomial once per run (setk): each group's constant
// products collapse into one coefficient in ka, so the per-evaluation work
// (Graf) is one multiplication by the monomial and one addition per
// coefficient. The aldolase graph has only four forms; its weights are built
// directly from the rate constants at every call.
#include "mechanisms.h"

// ---------------------------------------------------------------------------
// Transketolase
//
// Forms: 1 E, 2 E.X5P, 3 C2.GAP, 4 C2, 5 C2.R5P, 6 E.S7P, 7 E.F6P, 8 C2.E4P.
// Three branches join E and C2: X (steps 1-3, forms 2 and 3), R (steps 4-6,
// forms 5 and 6, run from C2 to E in the forward direction) and F (steps 7-9,
// forms 7 and 8). Binding edges: E->E.X5P [X5P], C2->C2.GAP [GAP],
// C2->C2.R5P [R5P], E->E.S7P [S7P], E->E.F6P [F6P], C2->C2.E4P [E4P].
// ---------------------------------------------------------------------------

void TK::setk(double* p)
{
    const double e0tk = p[0], kdx5 = p[1], kdg3 = p[2], kdr5 = p[3], kdf6 = p[4], kcef = p[5],
                 kcfe = p[6];
    et = 0.0025 * e0tk;

    const double k1 = 5000.0 / (0.055 * kdx5), km1 = 5000.0;
    const double k2 = 5300.0, km2 = 5300.0;
    const double k3 = 5000.0, km3 = 5000.0 / (0.0344 * kdg3);
    const double k4 = 5000.0 / (0.27 * kdr5), km4 = 5000.0;
    const double k5 = 5300.0, km5 = 1770.0;
    const double k6 = 5000.0;
    // Fixes [GAP][S7P]/([X5P][R5P]) = 1/0.48 at equilibrium.
    const double km6 = 0.48 * k1 * k2 * k3 * k4 * k5 * k6 / (km1 * km2 * km3 * km4 * km5);
    const double k7 = 5000.0 / (0.9 * kdf6), km7 = 5000.0;
    const double k8 = 5300.0 * kcfe, km8 = 5300.0 * kcef;
    const double k9 = 5000.0;
    // Fixes [GAP][F6P]/([X5P][E4P]) = 29.7 at equilibrium.
    const double km9 = 29.7 * k7 * k8 * k9 * km1 * km2 * km3 / (k1 * k2 * k3 * km7 * km8);

    const double f[9] = {k1, k2, k3, k4, k5, k6, k7, k8, k9};
    const double r[9] = {km1, km2, km3, km4, km5, km6, km7, km8, km9};
    for (int i = 0; i < 9; i++) {
        kc[i] = f[i];
        kc[9 + i] = r[i];
    }

    // Concentration-free parts of a branch whose two forms both drain towards
    // E or C2 (the three trees of the branch that leave neither hub).
    const double sx = k2 * k3 + k3 * km1 + km1 * km2;
    const double sr = k5 * k6 + k6 * km4 + km4 * km5;
    const double sf = k8 * k9 + k9 * km7 + km7 * km8;

    // E: [GAP], [R5P], [E4P]
    ka[0][0] = km1 * km2 * km3 * sr * sf;
    ka[0][1] = k4 * k5 * k6 * sx * sf;
    ka[0][2] = km7 * km8 * km9 * sx * sr;
    ka[0][3] = 0.0;
    ka[0][4] = 0.0;
    // E.X5P: [X5P][GAP], [X5P][R5P], [X5P][E4P], [S7P][GAP], [F6P][GAP]
    ka[1][0] = k1 * km2 * km3 * sr * sf;
    ka[1][1] = k1 * k4 * k5 * k6 * (k3 + km2) * sf;
    ka[1][2] = k1 * km7 * km8 * km9 * (k3 + km2) * sr;
    ka[1][3] = km2 * km3 * km4 * km5 * km6 * sf;
    ka[1][4] = k7 * k8 * k9 * km2 * km3 * sr;
    // C2.GAP: [X5P][GAP], [X5P][R5P], [X5P][E4P], [S7P][GAP], [F6P][GAP]
    ka[2][0] = k1 * k2 * km3 * sr * sf;
    ka[2][1] = k1 * k2 * k4 * k5 * k6 * sf;
    ka[2][2] = k1 * k2 * km7 * km8 * km9 * sr;
    ka[2][3] = km3 * km4 * km5 * km6 * (k2 + km1) * sf;
    ka[2][4] = k7 * k8 * k9 * km3 * (k2 + km1) * sr;
    // C2: [X5P], [S7P], [F6P]
    ka[3][0] = k1 * k2 * k3 * sr * sf;
    ka[3][1] = km4 * km5 * km6 * sx * sf;
    ka[3][2] = k7 * k8 * k9 * sx * sr;
    ka[3][3] = 0.0;
    ka[3][4] = 0.0;
    // C2.R5P: [X5P][R5P], [S7P][GAP], [S7P][R5P], [S7P][E4P], [F6P][R5P]
    ka[4][0] = k1 * k2 * k3 * k4 * (k6 + km5) * sf;
    ka[4][1] = km1 * km2 * km3 * km5 * km6 * sf;
    ka[4][2] = k4 * km5 * km6 * sx * sf;
    ka[4][3] = km5 * km6 * km7 * km8 * km9 * sx;
    ka[4][4] = k4 * k7 * k8 * k9 * (k6 + km5) * sx;
    // E.S7P: [X5P][R5P], [S7P][GAP], [S7P][R5P], [S7P][E4P], [F6P][R5P]
    ka[5][0] = k1 * k2 * k3 * k4 * k5 * sf;
    ka[5][1] = km1 * km2 * km3 * km6 * (k5 + km4) * sf;
    ka[5][2] = k4 * k5 * km6 * sx * sf;
    ka[5][3] = km6 * km7 * km8 * km9 * (k5 + km4) * sx;
    ka[5][4] = k4 * k5 * k7 * k8 * k9 * sx;
    // E.F6P: [X5P][E4P], [S7P][E4P], [F6P][GAP], [F6P][R5P], [F6P][E4P]
    ka[6][0] = k1 * k2 * k3 * km8 * km9 * sr;
    ka[6][1] = km4 * km5 * km6 * km8 * km9 * sx;
    ka[6][2] = k7 * km1 * km2 * km3 * (k9 + km8) * sr;
    ka[6][3] = k4 * k5 * k6 * k7 * (k9 + km8) * sx;
    ka[6][4] = k7 * km8 * km9 * sx * sr;
    // C2.E4P: [X5P][E4P], [S7P][E4P], [F6P][GAP], [F6P][R5P], [F6P][E4P]
    ka[7][0] = k1 * k2 * k3 * km9 * (k8 + km7) * sr;
    ka[7][1] = km4 * km5 * km6 * km9 * (k8 + km7) * sx;
    ka[7][2] = k7 * k8 * km1 * km2 * km3 * sr;
    ka[7][3] = k4 * k5 * k6 * k7 * k8 * sx;
    ka[7][4] = k7 * k8 * km9 * sx * sr;
}

void TK::Graf(double* w, double const& gap, double const& r5p, double const& f6p, double const& x5p,
              double const& s7p, double const& e4p) const
{
    const double xg = x5p * gap, xr = x5p * r5p, xe = x5p * e4p;
    const double sg = s7p * gap, sr = s7p * r5p, se = s7p * e4p;
    const double fg = f6p * gap, fr = f6p * r5p, fe = f6p * e4p;

    const double e = ka[0][0] * gap + ka[0][1] * r5p + ka[0][2] * e4p;
    const double c2 = ka[3][0] * x5p + ka[3][1] * s7p + ka[3][2] * f6p;
    w[0] = e;
    w[1] = ka[1][0] * xg + ka[1][1] * xr + ka[1][2] * xe + ka[1][3] * sg + ka[1][4] * fg;
    w[2] = ka[2][0] * xg + ka[2][1] * xr + ka[2][2] * xe + ka[2][3] * sg + ka[2][4] * fg;
    w[3] = c2;
    w[4] = ka[4][0] * xr + ka[4][1] * sg + ka[4][2] * sr + ka[4][3] * se + ka[4][4] * fr;
    w[5] = ka[5][0] * xr + ka[5][1] * sg + ka[5][2] * sr + ka[5][3] * se + ka[5][4] * fr;
    w[6] = e;
    w[7] = ka[6][0] * xe + ka[6][1] * se + ka[6][2] * fg + ka[6][3] * fr + ka[6][4] * fe;
    w[8] = ka[7][0] * xe + ka[7][1] * se + ka[7][2] * fg + ka[7][3] * fr + ka[7][4] * fe;
    w[9] = c2;
    w[10] = w[0] + w[1] + w[2] + w[3] + w[4] + w[5] + w[7] + w[8];
}

void TK::st2fl(double* out, double const& gap, double const& r5p, double const& f6p, double const& x5p,
               double const& s7p, double const& e4p)
{
    double w[11];
    Graf(w, gap, r5p, f6p, x5p, s7p, e4p);

    // Forward step s leaves the form of w[s-1], reverse step -s the form of w[s].
    const double scale = et / w[10];
    for (int s = 0; s < 9; s++) {
        kr[s] = kc[s] * scale * w[s];
        kr[9 + s] = kc[9 + s] * scale * w[s + 1];
    }
    kr[0] *= x5p;
    kr[9 + 2] *= gap;
    kr[3] *= r5p;
    kr[9 + 5] *= s7p;
    kr[6] *= f6p;
    kr[9 + 8] *= e4p;

    const double J1 = kr[0], J2 = kr[1], J3 = kr[2], J4 = kr[3], J5 = kr[4], J6 = kr[5], J7 = kr[6],
                 J8 = kr[7], J9 = kr[8];
    const double Jm1 = kr[9], Jm2 = kr[10], Jm3 = kr[11], Jm4 = kr[12], Jm5 = kr[13], Jm6 = kr[14],
                 Jm7 = kr[15], Jm8 = kr[16], Jm9 = kr[17];

    // Per branch: one-way products E -> C2 (phi) and C2 -> E (psi), and the
    // branch denominator.
    const double phiX = J1 * J2 * J3, psiX = Jm1 * Jm2 * Jm3;
    const double dX = J1 * J2 + J1 * Jm3 + Jm2 * Jm3;
    const double phiR = Jm6 * Jm5 * Jm4, psiR = J4 * J5 * J6;
    const double dR = J4 * J5 + J4 * Jm6 + Jm5 * Jm6;
    const double phiF = J7 * J8 * J9, psiF = Jm7 * Jm8 * Jm9;
    const double dF = J7 * J8 + J7 * Jm9 + Jm8 * Jm9;
    const double W = phiX * dR * dF + phiF * dX * dR + phiR * dX * dF;

    out[0] = phiX * psiR * dF / W;  // X5P + R5P -> GAP + S7P
    out[1] = phiR * psiX * dF / W;  // S7P + GAP -> R5P + X5P
    out[2] = phiF * psiX * dR / W;  // F6P + GAP -> E4P + X5P
    out[3] = phiX * psiF * dR / W;  // X5P + E4P -> GAP + F6P
    out[4] = phiF * psiR * dX / W;  // F6P + R5P -> E4P + S7P
    out[5] = phiR * psiF * dX / W;  // S7P + E4P -> R5P + F6P
    // Exchanges: one-way branch flux less the completed overall reactions on it.
    out[6] = phiX / dX - out[0] - out[3];  // X5P <-> GAP
    out[7] = phiF / dF - out[2] - out[4];  // F6P <-> E4P
    out[8] = psiR / dR - out[0] - out[4];  // R5P <-> S7P
}

// ---------------------------------------------------------------------------
// Transaldolase
//
// Forms: 1 E, 2 E.F6P, 3 C3.GAP, 4 C3, 5 C3.E4P, 6 E.S7P, on a single cycle.
// Binding edges: E->E.F6P [F6P], C3->C3.GAP [GAP], C3->C3.E4P [E4P],
// E->E.S7P [S7P].
// ---------------------------------------------------------------------------

void TA::setk(double* p)
{
    const double e0ta = p[0], kdEa = p[1], kdFa = p[2], kdGa = p[3], kcfg = p[4];
    et = 0.0025 * e0ta;

    const double k1 = 5000.0 / (0.72 * kdFa), km1 = 5000.0;
    const double k2 = 5300.0 * kcfg, km2 = 5300.0;
    const double k3 = 5000.0, km3 = 5000.0 / (0.07 * kdGa);
    const double k4 = 5000.0 / (0.032 * kdEa), km4 = 5000.0;
    const double k5 = 5300.0, km5 = 1770.0;
    const double k6 = 5000.0;
    // Fixes [GAP][S7P]/([F6P][E4P]) = 1/0.37 at equilibrium.
    const double km6 = 0.37 * k1 * k2 * k3 * k4 * k5 * k6 / (km1 * km2 * km3 * km4 * km5);

    const double f[6] = {k1, k2, k3, k4, k5, k6};
    const double r[6] = {km1, km2, km3, km4, km5, km6};
    for (int i = 0; i < 6; i++) {
        kc[i] = f[i];
        kc[6 + i] = r[i];
    }

    // Concentration-free parts of the two half-cycles E..C3 (forms 2, 3) and
    // C3..E (forms 5, 6) when both of their forms drain towards E or C3.
    const double sx = k2 * k3 + k3 * km1 + km1 * km2;
    const double sr = k5 * k6 + k6 * km4 + km4 * km5;

    // E: [GAP], [E4P]
    ka[0][0] = km1 * km2 * km3 * sr;
    ka[0][1] = k4 * k5 * k6 * sx;
    ka[0][2] = 0.0;
    // E.F6P: [F6P][GAP], [F6P][E4P], [S7P][GAP]
    ka[1][0] = k1 * km2 * km3 * sr;
    ka[1][1] = k1 * k4 * k5 * k6 * (k3 + km2);
    ka[1][2] = km2 * km3 * km4 * km5 * km6;
    // C3.GAP: [F6P][GAP], [F6P][E4P], [S7P][GAP]
    ka[2][0] = k1 * k2 * km3 * sr;
    ka[2][1] = k1 * k2 * k4 * k5 * k6;
    ka[2][2] = km3 * km4 * km5 * km6 * (k2 + km1);
    // C3: [F6P], [S7P]
    ka[3][0] = k1 * k2 * k3 * sr;
    ka[3][1] = km4 * km5 * km6 * sx;
    ka[3][2] = 0.0;
    // C3.E4P: [F6P][E4P], [S7P][GAP], [S7P][E4P]
    ka[4][0] = k1 * k2 * k3 * k4 * (k6 + km5);
    ka[4][1] = km1 * km2 * km3 * km5 * km6;
    ka[4][2] = k4 * km5 * km6 * sx;
    // E.S7P: [F6P][E4P], [S7P][GAP], [S7P][E4P]
    ka[5][0] = k1 * k2 * k3 * k4 * k5;
    ka[5][1] = km1 * km2 * km3 * km6 * (k5 + km4);
    ka[5][2] = k4 * k5 * km6 * sx;
}

void TA::Graf(double* w, double const& gap, double const& f6p, double const& e4p, double const& s7p) const
{
    const double fg = f6p * gap, fe = f6p * e4p, sg = s7p * gap, se = s7p * e4p;

    const double e = ka[0][0] * gap + ka[0][1] * e4p;
    w[0] = e;
    w[1] = ka[1][0] * fg + ka[1][1] * fe + ka[1][2] * sg;
    w[2] = ka[2][0] * fg + ka[2][1] * fe + ka[2][2] * sg;
    w[3] = ka[3][0] * f6p + ka[3][1] * s7p;
    w[4] = ka[4][0] * fe + ka[4][1] * sg + ka[4][2] * se;
    w[5] = ka[5][0] * fe + ka[5][1] * sg + ka[5][2] * se;
    w[6] = e;
    w[7] = w[0] + w[1] + w[2] + w[3] + w[4] + w[5];
}

void TA::st2fl(double* out, double const& gap, double const& f6p, double const& e4p, double const& s7p)
{
    double w[8];
    Graf(w, gap, f6p, e4p, s7p);

    const double scale = et / w[7];
    for (int s = 0; s < 6; s++) {
        kr[s] = kc[s] * scale * w[s];
        kr[6 + s] = kc[6 + s] * scale * w[s + 1];
    }
    kr[0] *= f6p;
    kr[6 + 2] *= gap;
    kr[3] *= e4p;
    kr[6 + 5] *= s7p;

    const double J1 = kr[0], J2 = kr[1], J3 = kr[2], J4 = kr[3], J5 = kr[4], J6 = kr[5];
    const double Jm1 = kr[6], Jm2 = kr[7], Jm3 = kr[8], Jm4 = kr[9], Jm5 = kr[10], Jm6 = kr[11];

    const double m56 = Jm5 * Jm6;
    const double C = (Jm2 * Jm3 + J1 * Jm3 + J1 * J2) * Jm4 * m56 + J1 * J2 * J3 * (m56 + J4 * Jm6 + J4 * J5);

    out[0] = J1 * J2 * J3 * J4 * J5 * J6 / C;         // F6P + E4P -> GAP + S7P
    out[1] = Jm1 * Jm2 * Jm3 * Jm4 * Jm5 * Jm6 / C;   // S7P + GAP -> E4P + F6P
    out[2] = J1 * J2 * J3 / (J1 * J2 + J1 * Jm3 + Jm2 * Jm3) - out[0];  // F6P <-> GAP
    out[3] = Jm6 * Jm5 * Jm4 / (m56 + Jm6 * J4 + J4 * J5) - out[1];     // S7P <-> E4P
}

// ---------------------------------------------------------------------------
// Aldolase
//
// Forms: 1 E, 2 E.FBP, 3 E.DHAP, 4 E.F1P. Edges: 1->2 k1[FBP], 2->1 k-1,
// 2->3 k2, 3->2 k-2[GAP], 3->1 k3, 1->3 k-3[DHAP], 4->3 k4, 3->4 k-4[GA],
// 4->1 k5, 1->4 k-5[F1P].
// ---------------------------------------------------------------------------

void Aldolase::setk2(double* p)
{
    e0 = p[0];
    const double k = p[1];
    kc[0] = 440.564 * k;     // k1, with [FBP]
    kc[1] = 0.409804 * k;    // k-1
    kc[2] = k;               // k2
    kc[3] = 198.564 * k;     // k-2, with [GAP]
    kc[4] = k;               // k3
    kc[5] = 11.2583 * k;     // k-3, with [DHAP]
    kc[6] = k;               // k4
    kc[7] = 198.564 * k;     // k-4, with [GA]
    kc[8] = 0.00721817 * k;  // k5
    kc[9] = 0.21896 * k;     // k-5, with [F1P]
}

void Aldolase::getfluxes(double* out, double fbp, double gap, double dhap, double f1p, double ga)
{
    const double k1 = kc[0] * fbp, km1 = kc[1], k2 = kc[2], km2 = kc[3] * gap, k3 = kc[4],
                 km3 = kc[5] * dhap, k4 = kc[6], km4 = kc[7] * ga, k5 = kc[8], km5 = kc[9] * f1p;

    // Spanning-tree sums, factored over the two branches E.FBP (via k2 + k-1)
    // and E.F1P (via k4 + k5).
    const double a = k2 + km1, b = k4 + k5;
    const double w1 = k3 * a * b + km1 * km2 * b + k5 * km4 * a;
    const double w2 = k1 * (k3 + km2) * b + k1 * k5 * km4 + km2 * km3 * b + k4 * km2 * km5;
    const double w3 = k1 * k2 * b + km3 * a * b + k4 * km5 * a;
    const double w4 = km5 * (k3 + km4) * a + k1 * k2 * km4 + km3 * km4 * a + km1 * km2 * km5;

    // Only a weight sum of exactly 0 (no enzyme form reachable) is left out;
    // a negative one, as from a slightly negative concentration, takes the
    // formulas like any other.
    const double sum = w1 + w2 + w3 + w4;
    const double scale = sum != 0 ? e0 / sum : 0.0;
    const double x1 = w1 * scale, x2 = w2 * scale, x3 = w3 * scale, x4 = w4 * scale;

    const double J1 = k1 * x1, Jm1 = km1 * x2, J2 = k2 * x2, Jm2 = km2 * x3, J3 = k3 * x3,
                 Jm3 = km3 * x1, J4 = k4 * x4, Jm4 = km4 * x3, J5 = k5 * x4, Jm5 = km5 * x1;
    kr[0] = J1;
    kr[1] = Jm1;
    kr[2] = J2;
    kr[3] = Jm2;
    kr[4] = J3;
    kr[5] = Jm3;
    kr[6] = J4;
    kr[7] = Jm4;
    kr[8] = J5;
    kr[9] = Jm5;

    // The FBP cycle E -> E.FBP -> E.DHAP -> E and the F1P cycle E -> E.F1P ->
    // E.DHAP -> E, each as the denominator of its one-way completion.
    const double x = J1 * J2 + J1 * Jm3 + Jm2 * Jm3;
    const double den = (Jm5 + Jm4) * x + Jm5 * J4 * (J1 + Jm2);

    if (den != 0) {
        out[0] = (Jm5 + Jm4) * J1 * J2 * J3 / den;   // FBP -> DHAP + GAP
        out[1] = (Jm5 + Jm4) * Jm1 * Jm2 * Jm3 / den;  // DHAP + GAP -> FBP
        out[2] = (J1 + Jm2) * Jm5 * J4 * J3 / den;   // F1P -> DHAP + GA
        out[3] = (J1 + Jm2) * Jm3 * Jm4 * J5 / den;  // DHAP + GA -> F1P
        out[4] = J1 * J2 * Jm4 * J5 / den;           // FBP + GA -> F1P + GAP
        out[5] = Jm5 * J4 * Jm2 * Jm1 / den;         // F1P + GAP -> FBP + GA
        // Exchanges: one-way flux from the hexose to E.DHAP and its aldose, less
        // the completed reactions that start from the same hexose.
        out[6] = J1 * J2 / (J1 + Jm2) - out[0] - out[4];  // FBP <-> GAP
        out[7] = Jm5 * J4 / (J4 + J5) - out[2] - out[5];  // F1P <-> GA
        return;
    }

    // A branch that nothing enters (no F1P and no glyceraldehyde, or no FBP and
    // no GAP) leaves the other as a single cycle: the general quotients are 0/0
    // there, and their limit is the one-way completion of that cycle. With
    // both branches closed, or no enzyme, nothing moves.
    auto ratio = [](double n, double d) { return d != 0 ? n / d : 0.0; };
    for (int i = 0; i < 8; i++) out[i] = 0;
    if (Jm5 == 0 && Jm4 == 0) {
        out[0] = ratio(J1 * J2 * J3, x);
        out[1] = ratio(Jm1 * Jm2 * Jm3, x);
        out[6] = ratio(J1 * J2, J1 + Jm2) - out[0];
    } else if (J1 == 0 && Jm2 == 0) {
        const double y = Jm5 * J4 + Jm5 * Jm3 + Jm4 * Jm3;
        out[2] = ratio(Jm5 * J4 * J3, y);
        out[3] = ratio(Jm3 * Jm4 * J5, y);
        out[7] = ratio(Jm5 * J4, J4 + J5) - out[2];
    }
}
