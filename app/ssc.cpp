// The initial state of an experiment: the cells start unlabelled, the label
// enters through glucose and fructose outside the cells, whose concentrations
// and labelling are the experiment's time-0 measurements; glycogen and the
// outside pyruvate, lactate and glutamate start empty.
#include "concentrations.h"
#include "ldistr.h"
#include "metabolites.h"

void Ldistr::ssc(double* y)
{
    setiso(y);

    // Unlabelled species: the whole pool in isotopomer 0.
    auto unlabelled = [](auto& s, int n) {
        s.iso[0] = xx[n];
        for (int i = 1; i < s.niso; i++) s.iso[i] = 0;
    };
    unlabelled(glc6p_b, nglc6p_b);
    unlabelled(glc6p, nglc6p);
    unlabelled(udpglc, nudpglc);
    unlabelled(glc1p, nglc1p);
    unlabelled(bpg13, nbpg13);
    unlabelled(pg3, npg3);
    unlabelled(pg2, npg2);
    unlabelled(glyc3p, nglyc3p);
    unlabelled(macoa, nmacoa);
    unlabelled(cacoa, ncacoa);
    unlabelled(cmal, ncmal);
    unlabelled(cglc, ncglc);
    unlabelled(fru1p, nfru1p);
    unlabelled(cfru, ncfru);
    unlabelled(grap, ngrap);
    unlabelled(gra, ngra);
    unlabelled(e4p, ne4p);
    unlabelled(moaa, nmoaa);
    unlabelled(coaa, ncoaa);
    unlabelled(casp, ncasp);
    unlabelled(masp, nmasp);
    unlabelled(mfum, nmfum);
    unlabelled(cpyr, ncpyr);
    unlabelled(mpyr, nmpyr);
    unlabelled(cpep, ncpep);
    unlabelled(lac, nlac);
    unlabelled(mcit, nmcit);
    unlabelled(ccit, nccit);
    unlabelled(mkg, nmkg);
    unlabelled(ckg, nckg);
    unlabelled(mglu, nmglu);
    unlabelled(cglu, ncglu);
    unlabelled(sed7p, nsed7p);
    unlabelled(fru6p, nfru6p);
    unlabelled(fru6p_b, nfru6p_b);
    unlabelled(rib5p, nrib5p);
    unlabelled(fru16bp, nfru16bp);
    unlabelled(fru26bp, nfru26bp);
    unlabelled(fru26bp_b, nfru26bp_b);
    unlabelled(pgn, npgn);
    unlabelled(dhap, ndhap);
    unlabelled(rul5p, nrul5p);
    unlabelled(xyl5p, nxyl5p);
    unlabelled(mmal, nmmal);
    unlabelled(micit, nmicit);
    unlabelled(sucoa, nsucoa);
    unlabelled(suc, nsuc);

    auto empty = [](auto& s) {
        for (int i = 0; i < s.niso; i++) s.iso[i] = 0;
    };
    empty(glyglc);
    empty(epyr);
    empty(elac);
    empty(eglut);

    const double G = ecgl[0][0];
    const double F = ecfru[0][0];

    // Outside glucose (bit 5 is carbon 1, bit 0 carbon 6): the label of every
    // molecule with two or more labelled carbons sits at carbons 1 and 2, the
    // rest spread evenly over carbons 3 to 6.
    double p[7];
    for (int k = 0; k < 7; k++) p[k] = emgl[0][k][0];
    double* g = egluc.iso;
    empty(egluc);
    g[0] = G * p[0];
    for (int i : {16, 32}) g[i] = G * p[1] * 0.5;
    g[48] = G * p[2];
    for (int i : {49, 50, 52, 56}) g[i] = G * p[3] * 0.25;
    for (int i : {51, 53, 54, 57, 58, 60}) g[i] = G * p[4] / 6;
    for (int i : {55, 59, 61, 62}) g[i] = G * p[5] * 0.25;
    g[63] = G * p[6];

    // Outside fructose: every mass isotopomer spread evenly over its positional
    // patterns, C(6, k) of them.
    static const double patterns[7] = {1, 6, 15, 20, 15, 6, 1};
    double* f = efru.iso;
    for (int i = 0; i < 64; i++) {
        const int k = __builtin_popcount(static_cast<unsigned>(i));
        f[i] = k == 0 || k == 6 ? F * emfru[0][k][0] : F * emfru[0][k][0] / patterns[k];
    }

    xx[nepyr] = 0;
    xx[nelac] = 0;
    xx[nglyglc] = 0;
    xx[neglut] = 0;
    xx[nefru] = F;
    xx[negluc] = G;
    for (int i = 0; i < numx; i++) y[i] = xx[i];
}
