// Reaction network tables and the compartments of the concentrations and species.
#include "ldistr.h"
#include "network.h"

// Turns one table of reactions into substrate and product lists and uses them to sum the net
// change of each concentration. setstm has to run first: it marks the compartments, empties the
// lists, copies the rows in and lets revreac mirror the reversible ones. buildydx then walks the
// lists, taking each flux from its substrates and adding it to its products. scalecompartments
// works on the finished sums and picks each factor by the code in comp. The lists and codes are
// globals shared by these functions.
int sub[nflx][10];
int prod[nflx][10];
int revlist[nflx];
int comp[numx];
int firsttime;

namespace {
// One row per irreversible reaction and per forward reaction of a pair; the
// reverse rows are mirrored from these. Empty slots are -1.
struct Row {
    int r;
    // True only where the reverse is an exact mirror. gk1 and g6phb1 run in opposite directions
    // but have separate rows, since one spends ncatp and the other releases ncpi.
    bool reversible;
    // Used slots come first, because buildydx stops at the first -1. A species that counts twice
    // is listed twice, as ncadp in adk_f.
    int s[4];
    int p[4];
};

// The order of rows is free, since r selects the destination. Reactions without a row, such as
// aldo6 and aldo7, keep empty lists and change no concentration; their label exchange is done in
// labeltransfer.
const Row rows[] = {
    {aatc_f, true, {ncasp, nckg, -1, -1}, {ncglu, ncoaa, -1, -1}},
    {aatm_f, true, {nmasp, nmkg, -1, -1}, {nmglu, nmoaa, -1, -1}},
    {faco, true, {nmcit, -1, -1, -1}, {nmicit, -1, -1, -1}},
    {acoacar, false, {ncatp, ncacoa, -1, -1}, {nmalcoa, ncadp, ncpi, -1}},
    {adk_f, true, {ncatp, namp, -1, -1}, {ncadp, ncadp, -1, -1}},
    {aldo0, true, {nfru16bp, -1, -1, -1}, {ndhap, ngrap, -1, -1}},
    {aldo2, true, {nfru1p, -1, -1, -1}, {ndhap, ngra, -1, -1}},
    {aldo4, true, {nfru16bp, ngra, -1, -1}, {nfru1p, ngrap, -1, -1}},
    {aspglumtrans_f, true, {nmasp, ncglu, -1, -1}, {nmglu, ncasp, -1, -1}},
    {atpase, false, {ncatp, -1, -1, -1}, {ncadp, ncpi, -1, -1}},
    {atpmtrans_f, true, {nmatp, ncadp, -1, -1}, {nmadp, ncatp, -1, -1}},
    {citly_f, true, {nccit, ncatp, nccoa, -1}, {ncoaa, ncadp, ncpi, ncacoa}},
    {citmtr_f, true, {nmcit, ncmal, -1, -1}, {nccit, nmmal, -1, -1}},
    {cmdh_f, true, {ncmal, ncnad, -1, -1}, {ncoaa, ncnadh, -1, -1}},
    {cndk1_f, true, {ncatp, ncgdp, -1, -1}, {ncadp, ncgtp, -1, -1}},
    {cndk2_f, true, {ncatp, nudp, -1, -1}, {ncadp, nutp, -1, -1}},
    {coqhoxi, false, {ncoqh, -1, -1, -1}, {ncoq, -1, -1, -1}},
    {cs$, false, {nmacoa, nmoaa, -1, -1}, {nmcit, nmcoa, -1, -1}},
    {dic_f, true, {nmmal, ncpi, -1, -1}, {ncmal, nmpi, -1, -1}},
    {enof, true, {npg2, -1, -1, -1}, {ncpep, -1, -1, -1}},
    {fbasel1, false, {nfru16bp, -1, -1, -1}, {nfru6p, ncpi, -1, -1}},
    {pfb2_1, false, {nfru26bp, -1, -1, -1}, {nfru6p, ncpi, -1, -1}},
    {fbasel2, false, {nfru16bp, -1, -1, -1}, {nfru6p_b, ncpi, -1, -1}},
    {pfb2_2, false, {nfru26bp_b, -1, -1, -1}, {nfru6p_b, ncpi, -1, -1}},
    {fh_f, true, {nmfum, -1, -1, -1}, {nmmal, -1, -1, -1}},
    {fruhk, false, {ncatp, ncfru, -1, -1}, {ncadp, nfru1p, -1, -1}},
    {fruupt_f, true, {nefru, -1, -1, -1}, {ncfru, -1, -1, -1}},
    {g6phb1, false, {nglc6p, -1, -1, -1}, {ncglc, ncpi, -1, -1}},
    {g6phb2, false, {nglc6p_b, -1, -1, -1}, {ncglc, ncpi, -1, -1}},
    {g6pdh, false, {nglc6p, nnadp, -1, -1}, {nnadph, npgn, -1, -1}},
    {gapdhf, true, {ncnad, ncpi, ngrap, -1}, {ncnadh, nbpg13, -1, -1}},
    {gk1, false, {ncglc, ncatp, -1, -1}, {nglc6p, ncadp, -1, -1}},
    {gk2, false, {ncglc, ncatp, -1, -1}, {nglc6p_b, ncadp, -1, -1}},
    {glcuptakef, true, {negluc, -1, -1, -1}, {ncglc, -1, -1, -1}},
    {gluupt_f, true, {neglut, -1, -1, -1}, {ncglu, -1, -1, -1}},
    {glyc3pcdh_f, true, {nglyc3p, ncnad, -1, -1}, {ncnadh, ndhap, -1, -1}},
    {glyc3pmdh, false, {nglyc3p, ncoq, -1, -1}, {ndhap, ncoqh, -1, -1}},
    {gp_f, false, {nglyglc, ncpi, -1, -1}, {nglc1p, -1, -1, -1}},
    {gpif, true, {nglc6p, -1, -1, -1}, {nfru6p, -1, -1, -1}},
    {gpif2, true, {nglc6p_b, -1, -1, -1}, {nfru6p_b, -1, -1, -1}},
    {gs, false, {nudpglc, -1, -1, -1}, {nglyglc, nudp, -1, -1}},
    {idh_f, true, {nmicit, nmnad, -1, -1}, {nmkg, nmnadh, -1, -1}},
    {kdh_f, true, {nmkg, nmnad, nmcoa, -1}, {nsucoa, nmnadh, -1, -1}},
    {lacupt_f, true, {nelac, -1, -1, -1}, {nlac, -1, -1, -1}},
    {fldh, true, {nlac, ncnad, -1, -1}, {ncnadh, ncpyr, -1, -1}},
    {malic_f, true, {ncmal, nnadp, -1, -1}, {ncpyr, nnadph, -1, -1}},
    {malkgmtrans_f, true, {nmkg, ncmal, -1, -1}, {nckg, nmmal, -1, -1}},
    {mmdh_f, true, {nmmal, nmnad, -1, -1}, {nmnadh, nmoaa, -1, -1}},
    {mndk_f, true, {nmatp, nmgdp, -1, -1}, {nmadp, nmgtp, -1, -1}},
    {mpyrtrf, true, {ncpyr, -1, -1, -1}, {nmpyr, -1, -1, -1}},
    {nadhdh, false, {nmnadh, ncoq, nmpi, nmadp}, {nmnad, ncoqh, nmatp, -1}},
    {pc_f, true, {nmpyr, nmatp, -1, -1}, {nmoaa, nmadp, nmpi, -1}},
    {pdhl, false, {nmpyr, nmnad, nmcoa, -1}, {nmacoa, nmnadh, -1, -1}},
    {cpepck_f, true, {ncgtp, ncoaa, -1, -1}, {ncpep, ncgdp, -1, -1}},
    {pfkl1, false, {nfru6p, ncatp, -1, -1}, {nfru16bp, ncadp, -1, -1}},
    {pfk2_1, false, {nfru6p, ncatp, -1, -1}, {nfru26bp, ncadp, -1, -1}},
    {pfkl2, false, {nfru6p_b, ncatp, -1, -1}, {ncadp, nfru16bp, -1, -1}},
    {pfk2_2, false, {nfru6p_b, ncatp, -1, -1}, {nfru26bp_b, ncadp, -1, -1}},
    {pgkf, true, {nbpg13, ncadp, -1, -1}, {ncatp, npg3, -1, -1}},
    {pglm_f, true, {nglc1p, -1, -1, -1}, {nglc6p_b, -1, -1, -1}},
    {pgmf, true, {npg3, -1, -1, -1}, {npg2, -1, -1, -1}},
    {pgndh_f, false, {nnadp, npgn, -1, -1}, {nnadph, nrul5p, -1, -1}},
    {pimtr, false, {ncpi, -1, -1, -1}, {nmpi, -1, -1, -1}},
    {piuptake, false, {-1, -1, -1, -1}, {ncpi, -1, -1, -1}},
    {106, true, {nepyr, -1, -1, -1}, {ncpyr, -1, -1, -1}},
    {pkl, false, {ncadp, ncpep, -1, -1}, {ncpyr, ncatp, -1, -1}},
    {ppase, false, {nppi, -1, -1, -1}, {ncpi, ncpi, -1, -1}},
    {rpi_f, true, {nrul5p, -1, -1, -1}, {nrib5p, -1, -1, -1}},
    {rul5pepi_f, true, {nrul5p, -1, -1, -1}, {nxyl5p, -1, -1, -1}},
    {scs_f, true, {nsucoa, nmgdp, nmpi, -1}, {nsuc, nmgtp, nmcoa, -1}},
    {sdh_f, true, {nsuc, ncoq, -1, -1}, {nmfum, ncoqh, -1, -1}},
    {transaldo1, true, {nfru6p, ne4p, -1, -1}, {ngrap, nsed7p, -1, -1}},
    {timf, true, {ndhap, -1, -1, -1}, {ngrap, -1, -1, -1}},
    {tk1, true, {nxyl5p, nrib5p, -1, -1}, {ngrap, nsed7p, -1, -1}},
    {126, true, {nfru6p, ngrap, -1, -1}, {ne4p, nxyl5p, -1, -1}},
    {128, true, {nfru6p, nrib5p, -1, -1}, {ne4p, nsed7p, -1, -1}},
    {transa_f, true, {nckg, -1, -1, -1}, {ncglu, -1, -1, -1}},
    {trik, false, {ncatp, ngra, -1, -1}, {ncadp, ngrap, -1, -1}},
    {ugt_f, true, {nutp, nglc1p, -1, -1}, {nppi, nudpglc, -1, -1}},
};
}  // namespace

// Fills the reverse reaction r + 1 by swapping the lists of r, so row r must already be complete
// and the two numbers adjacent. For aldo0 = 9, row 10 (aldo1) gets ndhap and ngrap as substrates
// and nfru16bp as product.
void revreac(int r)
{
    if (firsttime != 0) return;
    for (int j = 0; j < 10; j++) {
        sub[r + 1][j] = prod[r][j];
        prod[r + 1][j] = sub[r][j];
    }
    // 1 marks a forward and -1 a reverse reaction; 0 stays for irreversible reactions and those
    // without a row.
    revlist[r] = 1;
    revlist[r + 1] = -1;
}

// Adds to dydt without clearing it, so the caller supplies the starting values; reactions below
// start are skipped. flux must still hold whole rates, not the specific rates that specificrates
// later writes over them.
void buildydx(double* dydt, double* flux, int start)
{
    for (int a = start; a < nflx; a++) {
        for (int j = 0; j < 9 && sub[a][j] >= 0; j++) dydt[sub[a][j]] -= flux[a];
        // A repeated index adds the flux each time: a flux of 2 through adk_f raises ncadp by 4.
        // piuptake has no substrates, so only this loop acts on it.
        for (int j = 0; j < 9 && prod[a][j] >= 0; j++) dydt[prod[a][j]] += flux[a];
    }
}

void Ldistr::setstm()
{
    definecompartment();
    for (int i = 0; i < nflx; i++) revlist[i] = 0;
    // Static arrays start as zeros, and 0 would pass the >= 0 test in buildydx as a real index.
    // The fill also ends the lists after the four slots a row can supply.
    for (int i = 0; i < nflx; i++)
        for (int j = 0; j < 10; j++) sub[i][j] = prod[i][j] = -1;
    // revreac returns at once on any other value, which would leave the reverse rows empty.
    firsttime = 0;
    for (const Row& row : rows) {
        for (int j = 0; j < 4; j++) {
            sub[row.r][j] = row.s[j];
            prod[row.r][j] = row.p[j];
        }
        // Has to follow the copy above, as revreac reads the row just written.
        if (row.reversible) revreac(row.r);
    }
}

// Sets the same codes twice, in comp for concentrations and in the species for their isotopomer
// blocks. The two must agree, as for nmoaa and moaa, or a pool and its labelled forms would be
// scaled differently.
void Ldistr::definecompartment()
{
    // Code 1 is the default and the lists below override it, so this loop must come first. ncoq
    // and ncoqh get code 2 despite their prefix.
    for (int i = 0; i < numx; i++) comp[i] = 1;
    for (int m : {ncoq, ncoqh, nmfum, nmacoa, nmadp, nmasp, nmatp, nmcit, nmcoa, nmgdp, nmglu, nmgtp, nmicit, nmkg,
                  nmmal, nmnad, nmnadh, nmoaa, nmpi, nmpyr, nsuc, nsucoa})
        comp[m] = 2;
    for (int m : {nefru, negluc, neglut, nelac, nepyr, nglyglc}) comp[m] = 3;

    eachblock([](auto& s) { s.compartment = 1; });
    // sorb takes part in no reaction here; code 0 sets it apart, and scalecompartments passes over
    // it.
    sorb.compartment = 0;
    // The species have different types, so the list holds pointers to their compartment members,
    // which share one type.
    for (auto* s : {&macoa.compartment, &moaa.compartment, &mfum.compartment, &mpyr.compartment, &mcit.compartment,
                    &mkg.compartment, &suc.compartment, &mmal.compartment, &sucoa.compartment, &micit.compartment,
                    &mglu.compartment, &masp.compartment})
        *s = 2;
    for (auto* s : {&glyglc.compartment, &eglut.compartment, &egluc.compartment, &elac.compartment,
                    &efru.compartment, &epyr.compartment})
        *s = 3;
}

// Multiplies in place, so it may run only once per evaluation and after all contributions are
// summed. Until then a transport step takes from one compartment exactly what it gives to another.
void Ldistr::scalecompartments(double* dydt)
{
    eachblock([this](auto& s) {
        // s has a different type for each species, so the addresses are compared as void pointers.
        if (static_cast<void*>(&s) != static_cast<void*>(&sorb)) s.compartments();
    });
    // Vi and Vm must not be zero. With Vi = 0.5, a summed change of 3 in compartment 1 becomes 6.
    const double f1 = 1.0 / Vi, f2 = 1.0 / Vm, f3 = cellmil;
    // The last branch takes every code other than 1 and 2, so definecompartment must have run:
    // with comp still zero, all entries would be scaled by cellmil.
    for (int i = 0; i < numx; i++) dydt[i] *= comp[i] == 1 ? f1 : comp[i] == 2 ? f2 : f3;
}
