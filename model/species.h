// Labelled species: a metabolite whose 13C label is followed carbon by carbon.
// A species of N carbons owns a block of 2^N positional-isotopomer amounts in the
// state vector (iso) and in the derivative vector (diso); bit b of an index set
// means 13C at the carbon that bit stands for.
#pragma once

#include "scales.h"

#include <cstdio>

template <unsigned N>
class Metab {
public:
    int niso;           // number of positional isotopomers, 2^N
    double mid[N + 1];  // mass-isotopomer amounts m0 .. mN of the last summary
    double total;       // summed amount (see the users of each species)
    double* iso;        // first entry of the block in the current state vector
    double* diso;       // first entry of the block in the current derivative vector
    int compartment;    // 1 cytosol, 2 mitochondria, 3 outside and glycogen; 0 none
    int ind;            // state-vector index of the block's first entry
    int ncarb;          // carbon count N

    Metab() : niso(1 << N), mid{}, total(0), iso(nullptr), diso(nullptr), compartment(0), ind(0), ncarb(N) {}
    virtual ~Metab() {}

    // Converts the derivative block from amounts to the compartment's units.
    void compartments();
};

template <unsigned N>
class Carb : public Metab<N> {
public:
    ~Carb() override {}
};

template <unsigned N>
class aldose : public Metab<N> {
public:
    double pool = 0;  // block sum in the current right-hand-side evaluation
    ~aldose() override {}
};

template <unsigned N>
class ketose : public aldose<N> {
public:
    double frag3[8] = {};  // fractions of the C1-C3 unit patterns (top three bits)
    double frag2[4] = {};  // fractions of the C1-C2 unit patterns (top two bits)
    ~ketose() override {}
};

template <unsigned N>
void Metab<N>::compartments()
{
    double f;
    switch (compartment) {
    case 1: f = 1.0 / Vi; break;
    case 2: f = 1.0 / Vm; break;
    case 3: f = cellmil; break;
    default:
        // Every labelled species gets a code from the fixed assignment; a block
        // without one is left as it is and reported.
        std::puts("comperror");
        return;
    }
    // Locals: the block cannot alias the object's own fields.
    double* const d = diso;
    const int n = niso;
    for (int i = 0; i < n; i++) d[i] *= f;
}
