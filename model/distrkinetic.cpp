// Static model data and the right-hand side of the labelled kinetic model.
#include "concentrations.h"
#include "fluxes.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "rates.h"
#include "scales.h"
#include "state.h"

Fit Problem;
std::string Parray::namepar[nNV];
std::string Parray::namef[nflx];
std::string Parray::namex[numx];
int Parray::par[nNV];
int inputfactor = 0;

double xx[numx];
double xinit1[numx];
double flx[nflx];
double fluxes[nflx];
double cco2 = 5.0;
double mco2 = 5.0;
double dt;
double Vi;
double Vm;
double cellmil;

void Ldistr::distrkinetic(double* y, double* dydt)
{
    // Frame: bind the views, clear the derivatives, take the working concentrations.
    setiso(y);
    setdiso(dydt);
    for (int i = 0; i < Nn; i++) dydt[i] = 0;
    for (int i = 0; i < numx; i++) xx[i] = y[i];

    // The six species whose isotopomer blocks stand for their concentrations.
    auto pool = [](auto& s, int n) {
        double sum = 0.0;
        for (int i = 0; i < s.niso; i++) sum += s.iso[i];
        s.total = sum;
        xx[n] = sum;
    };
    pool(fru6p, nfru6p);
    pool(sed7p, nsed7p);
    pool(e4p, ne4p);
    pool(rib5p, nrib5p);
    pool(xyl5p, nxyl5p);
    pool(grap, ngrap);

    carbohydrate_rates();
    cycle_rates();

    for (int i = 0; i < nflx; i++) fluxes[i] = flx[i] * dt;
    buildydx(dydt, fluxes, 0);

    // Reactions whose effect on the concentrations the table does not carry.
    const double vbox = fluxes[box];
    dydt[nmcoa] -= 8 * vbox;
    dydt[nmacoa] += 8 * vbox;
    dydt[ncoq] -= 7 * vbox;
    dydt[ncoqh] += 7 * vbox;
    dydt[nmnadh] += 7 * vbox;
    dydt[nmnad] -= 7 * vbox;
    dydt[ncatp] -= vbox;
    dydt[namp] += vbox;
    dydt[nppi] += vbox;
    const double vfasyn = fluxes[fasyn];
    dydt[nmalcoa] -= 7 * vfasyn;
    dydt[ncacoa] -= vfasyn;
    dydt[nnadph] -= 14 * vfasyn;
    dydt[nnadp] += 14 * vfasyn;
    dydt[nccoa] += 8 * vfasyn;
    const double vcoqhoxi = fluxes[coqhoxi];
    dydt[nmadp] -= 2 * vcoqhoxi;
    dydt[nmatp] += 2 * vcoqhoxi;
    dydt[nmpi] -= 2 * vcoqhoxi;

    specificrates();
    ketosebins();
    labeltransfer();  // the pentose-phosphate transfers run at their place inside it

    scalecompartments(dydt);
    firsttime = 1;
}
