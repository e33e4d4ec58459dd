// The model object horse, the state-vector layout and the solver's arrays.
#include "ldistr.h"
#include "metabolites.h"
#include "state.h"

#include <cstring>

// Fixes where each species lives in the state vector: getN hands out block offsets, and setiso and
// setdiso turn them into pointers into whichever vectors they are given.
Ldistr horse;
// Initialised after horse because it is defined below it, so the offsets are set before setiso or
// setdiso can use them.
int Nn = horse.getN();

double yy[N$];
double pdydt[N$];
double rwork[500000];
int lrw = 500000;
int iwork[2500];

Ldistr::Ldistr()
{
    std::memset(ecgl, 0, sizeof ecgl);
    std::memset(ecglu, 0, sizeof ecglu);
    std::memset(ecfru, 0, sizeof ecfru);
    std::memset(eclac, 0, sizeof eclac);
    std::memset(ecgly, 0, sizeof ecgly);
    std::memset(emgl, 0, sizeof emgl);
    std::memset(emlac, 0, sizeof emlac);
    std::memset(emglu25, 0, sizeof emglu25);
    std::memset(emglu24, 0, sizeof emglu24);
    std::memset(emsorb, 0, sizeof emsorb);
    std::memset(emfru, 0, sizeof emfru);
    std::memset(emgly, 0, sizeof emgly);
    std::memset(emgly14, 0, sizeof emgly14);
    std::memset(emgly36, 0, sizeof emgly36);
}

int Ldistr::getN()
{
    // The concentrations fill entries 0 to numx-1, so the first block, glyglc, starts at numx.
    int next = numx;
    eachblock([&](auto& s) {
        s.ind = next;
        next += s.niso;
    });
    return next;
}

void Ldistr::setiso(double* y)
{
    conc.iso = y;
    eachblock([&](auto& s) { s.iso = y + s.ind; });
}

void Ldistr::setdiso(double* dydt)
{
    conc.diso = dydt;
    eachblock([&](auto& s) { s.diso = dydt + s.ind; });
}
