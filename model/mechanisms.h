// Enzyme-form mechanisms of transketolase, transaldolase and aldolase. Each
// turns its elementary rate constants and the current concentrations into the
// steady-state distribution of its enzyme forms (King-Altman weights) and from
// it the unidirectional fluxes of its overall and exchange reactions.
#pragma once

// Transketolase: a ping-pong transfer of the C1-C2 unit between the X5P/GAP,
// R5P/S7P and F6P/E4P pairs; eight enzyme forms, nine reversible steps.
class TK {
public:
    double ka[8][5];  // King-Altman coefficients per form and concentration monomial
    double kc[18];    // k1..k9, then k-1..k-9
    double kr[18];    // step fluxes J1..J9, then J-1..J-9, of the last evaluation
    double et;        // total enzyme

    // p points at e0tk: reads e0tk, kdx5, kdg3, kdr5, kdf6, kcef, kcfe.
    void setk(double* p);
    // w[0..5] forms 1-6, w[6] form 1, w[7], w[8] forms 7, 8, w[9] form 4, w[10] the sum.
    void Graf(double* w, double const& gap, double const& r5p, double const& f6p, double const& x5p,
              double const& s7p, double const& e4p) const;
    // out[0..8]: the six overall reactions and the three exchanges (flx 124..132).
    void st2fl(double* out, double const& gap, double const& r5p, double const& f6p, double const& x5p,
               double const& s7p, double const& e4p);
};

// Transaldolase: a ping-pong transfer of the C1-C3 unit between F6P/GAP and
// S7P/E4P; six enzyme forms, six reversible steps.
class TA {
public:
    double ka[6][3];
    double kc[12];  // k1..k6, then k-1..k-6
    double kr[12];  // J1..J6, then J-1..J-6
    double et;

    // p points at e0ta: reads e0ta, kdEa, kdFa, kdGa, kcfg.
    void setk(double* p);
    // w[0..5] forms 1-6, w[6] form 1, w[7] the sum.
    void Graf(double* w, double const& gap, double const& f6p, double const& e4p, double const& s7p) const;
    // out[0..3]: the two overall reactions and the two exchanges (flx 118..121).
    void st2fl(double* out, double const& gap, double const& f6p, double const& e4p, double const& s7p);
};

// Aldolase with two hexose substrates (FBP and F1P) sharing the enzyme-bound
// DHAP half; four enzyme forms, five reversible steps.
class Aldolase {
public:
    double e0;      // enzyme amount
    double kc[10];  // k1, k-1, k2, k-2, k3, k-3, k4, k-4, k5, k-5
    double kr[10];  // step fluxes in the same order

    // p points at aldo_e0: reads aldo_e0 and aldo_k.
    void setk2(double* p);
    // out[0..7]: flx 9..16 (aldo0..aldo7).
    void getfluxes(double* out, double fbp, double gap, double dhap, double f1p, double ga);
};
