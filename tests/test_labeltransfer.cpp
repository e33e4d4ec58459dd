// Label transfer of the right-hand side: specific rates, the reaction-by-reaction
// transfer sequence, its agreement with the net stoichiometry, the guards
// against empty pools, and the structure of a whole evaluation.
#include "concentrations.h"
#include "fluxes.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "scales.h"
#include "state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

// A labelled species: its block in the state vector and its concentration.
struct Lab {
    // The block occupies ind to ind + niso - 1 in the state and derivative vectors. m indexes the
    // concentration, both in xx and among the first numx entries of the state.
    int ind, niso, m;
    const char* name;
};
template <class S>
Lab lab(const S& s, int m, const char* name)
{
    return {s.ind, s.niso, m, name};
}
#define LAB(x, m) lab(horse.x, m, #x)

// The loops over species in both fixtures see just these 53 entries. A species added to the model
// needs an entry here with its matching concentration index, or those loops pass over its block.
// sorb is not listed and has its own check further down.
std::vector<Lab> labelled()
{
    return {LAB(glyglc, nglyglc),   LAB(glc6p_b, nglc6p_b), LAB(glc6p, nglc6p),     LAB(udpglc, nudpglc),
            LAB(glc1p, nglc1p),     LAB(epyr, nepyr),       LAB(bpg13, nbpg13),     LAB(pg3, npg3),
            LAB(pg2, npg2),         LAB(glyc3p, nglyc3p),   LAB(macoa, nmacoa),     LAB(cacoa, ncacoa),
            LAB(cmal, ncmal),       LAB(eglut, neglut),     LAB(egluc, negluc),     LAB(cglc, ncglc),
            LAB(efru, nefru),       LAB(fru1p, nfru1p),     LAB(cfru, ncfru),       LAB(elac, nelac),
            LAB(grap, ngrap),       LAB(gra, ngra),         LAB(e4p, ne4p),         LAB(moaa, nmoaa),
            LAB(coaa, ncoaa),       LAB(casp, ncasp),       LAB(masp, nmasp),       LAB(mfum, nmfum),
            LAB(cpyr, ncpyr),       LAB(mpyr, nmpyr),       LAB(cpep, ncpep),       LAB(lac, nlac),
            LAB(mcit, nmcit),       LAB(ccit, nccit),       LAB(mkg, nmkg),         LAB(ckg, nckg),
            LAB(mglu, nmglu),       LAB(cglu, ncglu),       LAB(sed7p, nsed7p),     LAB(fru6p, nfru6p),
            LAB(fru6p_b, nfru6p_b), LAB(rib5p, nrib5p),     LAB(fru16bp, nfru16bp), LAB(fru26bp, nfru26bp),
            LAB(fru26bp_b, nfru26bp_b), LAB(pgn, npgn),     LAB(dhap, ndhap),       LAB(rul5p, nrul5p),
            LAB(xyl5p, nxyl5p),     LAB(mmal, nmmal),       LAB(micit, nmicit),     LAB(sucoa, nsucoa),
            LAB(suc, nsuc)};
}

// State index of isotopomer k of a species.
template <class S>
int I(const S& s, int k)
{
    // k is a bit pattern with one bit per carbon, set where the carbon is labelled. It must stay
    // below s.niso, as nothing checks it here.
    return s.ind + k;
}

// Runs the label sections on their own, with rates written by hand into fluxes instead of
// computed. horse, fluxes and xx are global and outlive a test, so a case starts from reset, then
// sets rates, concentrations and amounts, calls run and reads d.
class LabelTransfer : public testing::Test {
protected:
    // horse works on these vectors through the pointers it is given in reset, so they must keep
    // their length N$ while a test runs.
    std::vector<double> y = std::vector<double>(N$, 0.0), d = std::vector<double>(N$, 0.0);
    std::vector<Lab> species = labelled();

    void SetUp() override
    {
        horse.setstm();
        reset();
    }
    // Also called between the cases of one test, because the transfer adds to d and run overwrites
    // fluxes; leftovers of one case would show up in the next.
    void reset()
    {
        std::fill(y.begin(), y.end(), 0.0);
        std::fill(d.begin(), d.end(), 0.0);
        horse.setiso(y.data());
        horse.setdiso(d.data());
        for (double& f : fluxes) f = 0;
        // A concentration of 1 divides without effect, so a test has to set just the divisors it
        // is about.
        for (double& x : xx) x = 1.0;
    }
    // The label sections of the right-hand side, in its order.
    void run()
    {
        // Must come first: it divides entries of fluxes in place by substrate concentrations, and
        // the transfer then multiplies the results by isotopomer amounts. A second run without a
        // reset would divide again.
        horse.specificrates();
        horse.ketosebins();
        horse.labeltransfer();
    }
    // Random labelled state whose block sums are the concentrations.
    void random_state(std::mt19937& gen)
    {
        std::uniform_real_distribution<double> u(0.05, 1.0);
        for (double& x : xx) x = u(gen);
        for (const Lab& s : species) {
            double t = 0.0;
            // Stores and sums the same draw, and the sum then replaces the random value that
            // xx[s.m] had. Block sums can be compared with the net stoichiometry only because of
            // this equality.
            for (int i = 0; i < s.niso; i++) t += (y[s.ind + i] = u(gen));
            xx[s.m] = t;
        }
    }
    double blocksum(const Lab& s) const
    {
        double t = 0;
        for (int i = 0; i < s.niso; i++) t += d[s.ind + i];
        return t;
    }
    // Walks the entire state, so an amount that lands in a wrong block, or in a concentration,
    // fails as well as a missing one. A tolerance of 0 asks for exact equality.
    void expect_derivatives(const std::map<int, double>& want, double tol)
    {
        for (int i = 0; i < N$; i++) {
            auto it = want.find(i);
            EXPECT_NEAR(d[i], it == want.end() ? 0.0 : it->second, tol) << "state index " << i;
        }
    }
};

// One labelled isotopomer (or a pair, for the condensations) and one reaction at
// a time. x = (sum of the rates) / (product of the divisor concentrations) ×
// (product of the source amounts); every source loses x and every listed product
// entry gains its share of x; nothing else changes. The divisor concentrations
// are set to 5 and 3 and all others are 1, so a wrong divisor shows.
TEST_F(LabelTransfer, EveryStepMovesEachCarbonToItsPlace)
{
    auto& h = horse;
    // One row of the table. The k-th divisor gets the k-th value of conc, so at most two can be
    // listed.
    struct Case {
        const char* step;
        // Flux index and value. Several entries act on the same step and add up, as in 44 citmtr_f
        // + dic_r, where 3 + 2 = 5.
        std::vector<std::pair<int, double>> rates;
        std::vector<int> divisors;
        std::vector<int> sources;
        // State index and share of x. A split with the mirror image has shares of 0.5; acoacar and
        // fasyn list no gain because their carbon leaves the labelled blocks.
        std::vector<std::pair<int, double>> gains;
    };
    // Steps that lose or gain a carbon show which bit goes. pdhl drops the highest bit (101 to 01,
    // 5 to 1), pc_r the lowest (1011 to 101, 11 to 5), and idh_f takes out bit 3 and closes the
    // gap: 37 = 10 0 101 becomes 10 101 = 21. A carbon that is added enters as a 0 bit, so pc_f
    // turns 5 into 1010 = 10.
    const std::vector<Case> cases = {
        {"1 glcuptakef", {{glcuptakef, 3}}, {negluc}, {I(h.egluc, 45)}, {{I(h.cglc, 45), 1}}},
        {"1 glcuptaker", {{glcuptaker, 3}}, {ncglc}, {I(h.cglc, 45)}, {{I(h.egluc, 45), 1}}},
        {"2 gk1", {{gk1, 3}}, {ncglc}, {I(h.cglc, 45)}, {{I(h.glc6p, 45), 1}}},
        {"2 g6phb1", {{g6phb1, 3}}, {nglc6p}, {I(h.glc6p, 45)}, {{I(h.cglc, 45), 1}}},
        {"3 gpif", {{gpif, 3}}, {nglc6p}, {I(h.glc6p, 45)}, {{I(h.fru6p, 45), 1}}},
        {"3 gpir", {{gpir, 3}}, {nfru6p}, {I(h.fru6p, 45)}, {{I(h.glc6p, 45), 1}}},
        {"4 pfkl1", {{pfkl1, 3}}, {nfru6p}, {I(h.fru6p, 45)}, {{I(h.fru16bp, 45), 1}}},
        {"4 fbasel1", {{fbasel1, 3}}, {nfru16bp}, {I(h.fru16bp, 45)}, {{I(h.fru6p, 45), 1}}},
        // 110 010: C4-C6 = 010 to GAP, C1-C3 = 110 reversed = 011 to DHAP.
        {"5 aldo0", {{aldo0, 3}}, {nfru16bp}, {I(h.fru16bp, 50)}, {{I(h.grap, 2), 1}, {I(h.dhap, 3), 1}}},
        {"5 aldo1", {{aldo1, 3}}, {ndhap, ngrap}, {I(h.dhap, 3), I(h.grap, 2)}, {{I(h.fru16bp, 50), 1}}},
        {"7 aldo2", {{aldo2, 3}}, {nfru1p}, {I(h.fru1p, 50)}, {{I(h.gra, 2), 1}, {I(h.dhap, 3), 1}}},
        {"7 aldo3", {{aldo3, 3}}, {ndhap, ngra}, {I(h.dhap, 3), I(h.gra, 2)}, {{I(h.fru1p, 50), 1}}},
        {"9 aldo4", {{aldo4, 3}}, {nfru16bp, ngra}, {I(h.fru16bp, 50), I(h.gra, 5)},
         {{I(h.fru1p, 53), 1}, {I(h.grap, 2), 1}}},
        {"9 aldo5", {{aldo5, 3}}, {ngrap, nfru1p}, {I(h.fru1p, 53), I(h.grap, 2)},
         {{I(h.fru16bp, 50), 1}, {I(h.gra, 5), 1}}},
        {"10 timf", {{timf, 3}}, {ndhap}, {I(h.dhap, 5)}, {{I(h.grap, 5), 1}}},
        {"10 timr", {{timr, 3}}, {ngrap}, {I(h.grap, 5)}, {{I(h.dhap, 5), 1}}},
        {"11 gapdhf", {{gapdhf, 3}}, {ngrap}, {I(h.grap, 6)}, {{I(h.bpg13, 6), 1}}},
        {"11 gapdhr", {{gapdhr, 3}}, {nbpg13}, {I(h.bpg13, 6)}, {{I(h.grap, 6), 1}}},
        {"12 pgkf", {{pgkf, 3}}, {nbpg13}, {I(h.bpg13, 3)}, {{I(h.pg3, 3), 1}}},
        {"12 pgkr", {{pgkr, 3}}, {npg3}, {I(h.pg3, 3)}, {{I(h.bpg13, 3), 1}}},
        {"13 pgmf", {{pgmf, 3}}, {npg3}, {I(h.pg3, 5)}, {{I(h.pg2, 5), 1}}},
        {"13 pgmr", {{pgmr, 3}}, {npg2}, {I(h.pg2, 5)}, {{I(h.pg3, 5), 1}}},
        {"14 enof", {{enof, 3}}, {npg2}, {I(h.pg2, 6)}, {{I(h.cpep, 6), 1}}},
        {"14 enor", {{enor, 3}}, {ncpep}, {I(h.cpep, 6)}, {{I(h.pg2, 6), 1}}},
        {"15 pkl", {{pkl, 3}}, {ncpep}, {I(h.cpep, 5)}, {{I(h.cpyr, 5), 1}}},
        {"16 mpyrtrf", {{mpyrtrf, 3}}, {ncpyr}, {I(h.cpyr, 3)}, {{I(h.mpyr, 3), 1}}},
        {"16 mpyrtrr", {{mpyrtrr, 3}}, {nmpyr}, {I(h.mpyr, 3)}, {{I(h.cpyr, 3), 1}}},
        {"17 pc_f 7", {{pc_f, 3}}, {nmpyr}, {I(h.mpyr, 7)}, {{I(h.moaa, 14), 1}}},
        {"17 pc_f 5", {{pc_f, 3}}, {nmpyr}, {I(h.mpyr, 5)}, {{I(h.moaa, 10), 1}}},
        {"18 pc_r", {{pc_r, 3}}, {nmoaa}, {I(h.moaa, 11)}, {{I(h.mpyr, 5), 1}}},
        {"19 cpepck_f", {{cpepck_f, 3}}, {ncoaa}, {I(h.coaa, 13)}, {{I(h.cpep, 6), 1}}},
        {"20 cpepck_r", {{cpepck_r, 3}}, {ncpep}, {I(h.cpep, 5)}, {{I(h.coaa, 10), 1}}},
        {"21 fldh", {{fldh, 3}}, {nlac}, {I(h.lac, 6)}, {{I(h.cpyr, 6), 1}}},
        {"21 rldh", {{rldh, 3}}, {ncpyr}, {I(h.cpyr, 6)}, {{I(h.lac, 6), 1}}},
        {"22 lacupt_f", {{lacupt_f, 3}}, {nelac}, {I(h.elac, 4)}, {{I(h.lac, 4), 1}}},
        {"22 lacupt_r", {{lacupt_r, 3}}, {nlac}, {I(h.lac, 4)}, {{I(h.elac, 4), 1}}},
        {"23 pyruvate in", {{106, 3}}, {nepyr}, {I(h.epyr, 1)}, {{I(h.cpyr, 1), 1}}},
        {"23 pyruvate out", {{107, 3}}, {ncpyr}, {I(h.cpyr, 1)}, {{I(h.epyr, 1), 1}}},
        {"24 pdhl 7", {{pdhl, 3}}, {nmpyr}, {I(h.mpyr, 7)}, {{I(h.macoa, 3), 1}}},
        {"24 pdhl 5", {{pdhl, 3}}, {nmpyr}, {I(h.mpyr, 5)}, {{I(h.macoa, 1), 1}}},
        {"25 cs$", {{cs$, 3}}, {nmoaa, nmacoa}, {I(h.macoa, 2), I(h.moaa, 9)}, {{I(h.mcit, 41), 1}}},
        {"25 cs$ 22", {{cs$, 3}}, {nmoaa, nmacoa}, {I(h.macoa, 1), I(h.moaa, 6)}, {{I(h.mcit, 22), 1}}},
        {"26 faco", {{faco, 3}}, {nmcit}, {I(h.mcit, 41)}, {{I(h.micit, 41), 1}}},
        {"26 raco", {{raco, 3}}, {nmicit}, {I(h.micit, 41)}, {{I(h.mcit, 41), 1}}},
        {"27 idh_f 63", {{idh_f, 3}}, {nmicit}, {I(h.micit, 63)}, {{I(h.mkg, 31), 1}}},
        {"27 idh_f 8", {{idh_f, 3}}, {nmicit}, {I(h.micit, 8)}, {{I(h.mkg, 0), 1}}},
        {"27 idh_f 37", {{idh_f, 3}}, {nmicit}, {I(h.micit, 37)}, {{I(h.mkg, 21), 1}}},
        {"28 idh_r", {{idh_r, 3}}, {nmkg}, {I(h.mkg, 21)}, {{I(h.micit, 37), 1}}},
        {"29 kdh_f", {{kdh_f, 3}}, {nmkg}, {I(h.mkg, 21)}, {{I(h.sucoa, 10), 1}}},
        {"30 kdh_r", {{kdh_r, 3}}, {nsucoa}, {I(h.sucoa, 10)}, {{I(h.mkg, 20), 1}}},
        {"31 scs_f 1", {{scs_f, 3}}, {nsucoa}, {I(h.sucoa, 1)}, {{I(h.suc, 1), 0.5}, {I(h.suc, 8), 0.5}}},
        {"31 scs_f 6", {{scs_f, 3}}, {nsucoa}, {I(h.sucoa, 6)}, {{I(h.suc, 6), 1}}},
        {"31 scs_f 3", {{scs_f, 3}}, {nsucoa}, {I(h.sucoa, 3)}, {{I(h.suc, 3), 0.5}, {I(h.suc, 12), 0.5}}},
        {"32 scs_r", {{scs_r, 3}}, {nsuc}, {I(h.suc, 3)}, {{I(h.sucoa, 3), 1}}},
        {"33 sdh_f 1", {{sdh_f, 3}}, {nsuc}, {I(h.suc, 1)}, {{I(h.mfum, 1), 0.5}, {I(h.mfum, 8), 0.5}}},
        {"33 sdh_f 9", {{sdh_f, 3}}, {nsuc}, {I(h.suc, 9)}, {{I(h.mfum, 9), 1}}},
        {"34 sdh_r", {{sdh_r, 3}}, {nmfum}, {I(h.mfum, 2)}, {{I(h.suc, 2), 0.5}, {I(h.suc, 4), 0.5}}},
        {"35 fh_f", {{fh_f, 3}}, {nmfum}, {I(h.mfum, 2)}, {{I(h.mmal, 2), 1}}},
        {"36 fh_r", {{fh_r, 3}}, {nmmal}, {I(h.mmal, 7)}, {{I(h.mfum, 7), 0.5}, {I(h.mfum, 14), 0.5}}},
        {"37 mmdh_f", {{mmdh_f, 3}}, {nmmal}, {I(h.mmal, 7)}, {{I(h.moaa, 7), 1}}},
        {"37 mmdh_r", {{mmdh_r, 3}}, {nmoaa}, {I(h.moaa, 7)}, {{I(h.mmal, 7), 1}}},
        {"38 gluupt_f", {{gluupt_f, 3}}, {neglut}, {I(h.eglut, 19)}, {{I(h.cglu, 19), 1}}},
        {"38 gluupt_r", {{gluupt_r, 3}}, {ncglu}, {I(h.cglu, 19)}, {{I(h.eglut, 19), 1}}},
        {"39 malkgmtrans_f kg", {{malkgmtrans_f, 3}}, {nmkg}, {I(h.mkg, 19)}, {{I(h.ckg, 19), 1}}},
        {"39 malkgmtrans_r kg", {{malkgmtrans_r, 3}}, {nckg}, {I(h.ckg, 19)}, {{I(h.mkg, 19), 1}}},
        {"39 malkgmtrans_f mal", {{malkgmtrans_f, 3}}, {ncmal}, {I(h.cmal, 11)}, {{I(h.mmal, 11), 1}}},
        {"39 malkgmtrans_r mal", {{malkgmtrans_r, 3}}, {nmmal}, {I(h.mmal, 11)}, {{I(h.cmal, 11), 1}}},
        {"40 aspglumtrans_f asp", {{aspglumtrans_f, 3}}, {nmasp}, {I(h.masp, 11)}, {{I(h.casp, 11), 1}}},
        {"40 aspglumtrans_r asp", {{aspglumtrans_r, 3}}, {ncasp}, {I(h.casp, 11)}, {{I(h.masp, 11), 1}}},
        {"40 aspglumtrans_f glu", {{aspglumtrans_f, 3}}, {ncglu}, {I(h.cglu, 19)}, {{I(h.mglu, 19), 1}}},
        {"40 aspglumtrans_r glu", {{aspglumtrans_r, 3}}, {nmglu}, {I(h.mglu, 19)}, {{I(h.cglu, 19), 1}}},
        {"41 aatm_f asp", {{aatm_f, 3}}, {nmasp}, {I(h.masp, 11)}, {{I(h.moaa, 11), 1}}},
        {"41 aatm_r oaa", {{aatm_r, 3}}, {nmoaa}, {I(h.moaa, 11)}, {{I(h.masp, 11), 1}}},
        {"41 aatm_f kg", {{aatm_f, 3}}, {nmkg}, {I(h.mkg, 19)}, {{I(h.mglu, 19), 1}}},
        {"41 aatm_r glu", {{aatm_r, 3}}, {nmglu}, {I(h.mglu, 19)}, {{I(h.mkg, 19), 1}}},
        {"42 aatc_f asp", {{aatc_f, 3}}, {ncasp}, {I(h.casp, 11)}, {{I(h.coaa, 11), 1}}},
        {"42 aatc_r oaa", {{aatc_r, 3}}, {ncoaa}, {I(h.coaa, 11)}, {{I(h.casp, 11), 1}}},
        {"42 aatc_f kg", {{aatc_f, 3}}, {nckg}, {I(h.ckg, 19)}, {{I(h.cglu, 19), 1}}},
        {"42 aatc_r glu", {{aatc_r, 3}}, {ncglu}, {I(h.cglu, 19)}, {{I(h.ckg, 19), 1}}},
        {"43 transa_f", {{transa_f, 3}}, {nckg}, {I(h.ckg, 19)}, {{I(h.cglu, 19), 1}}},
        {"43 transa_r", {{transa_r, 3}}, {ncglu}, {I(h.cglu, 19)}, {{I(h.ckg, 19), 1}}},
        {"44 citmtr_f + dic_r", {{citmtr_f, 3}, {dic_r, 2}}, {ncmal}, {I(h.cmal, 11)}, {{I(h.mmal, 11), 1}}},
        {"44 dic_r", {{dic_r, 3}}, {ncmal}, {I(h.cmal, 11)}, {{I(h.mmal, 11), 1}}},
        {"44 citmtr_r + dic_f", {{citmtr_r, 3}, {dic_f, 2}}, {nmmal}, {I(h.mmal, 11)}, {{I(h.cmal, 11), 1}}},
        {"44 dic_f", {{dic_f, 3}}, {nmmal}, {I(h.mmal, 11)}, {{I(h.cmal, 11), 1}}},
        {"45 cmdh_f", {{cmdh_f, 3}}, {ncmal}, {I(h.cmal, 13)}, {{I(h.coaa, 13), 1}}},
        {"45 cmdh_r", {{cmdh_r, 3}}, {ncoaa}, {I(h.coaa, 13)}, {{I(h.cmal, 13), 1}}},
        {"46 g6pdh", {{g6pdh, 3}}, {nglc6p}, {I(h.glc6p, 45)}, {{I(h.pgn, 45), 1}}},
        {"47 pgndh_f", {{pgndh_f, 3}}, {npgn}, {I(h.pgn, 45)}, {{I(h.rul5p, 13), 1}}},
        {"48 rpi_f", {{rpi_f, 3}}, {nrul5p}, {I(h.rul5p, 22)}, {{I(h.rib5p, 22), 1}}},
        {"48 rpi_r", {{rpi_r, 3}}, {nrib5p}, {I(h.rib5p, 22)}, {{I(h.rul5p, 22), 1}}},
        {"49 rul5pepi_f", {{rul5pepi_f, 3}}, {nrul5p}, {I(h.rul5p, 22)}, {{I(h.xyl5p, 22), 1}}},
        {"49 rul5pepi_r", {{rul5pepi_r, 3}}, {nxyl5p}, {I(h.xyl5p, 22)}, {{I(h.rul5p, 22), 1}}},
        {"50 gk2", {{gk2, 3}}, {ncglc}, {I(h.cglc, 45)}, {{I(h.glc6p_b, 45), 1}}},
        {"50 g6phb2", {{g6phb2, 3}}, {nglc6p_b}, {I(h.glc6p_b, 45)}, {{I(h.cglc, 45), 1}}},
        {"51 gpif2", {{gpif2, 3}}, {nglc6p_b}, {I(h.glc6p_b, 45)}, {{I(h.fru6p_b, 45), 1}}},
        {"51 gpir2", {{gpir2, 3}}, {nfru6p_b}, {I(h.fru6p_b, 45)}, {{I(h.glc6p_b, 45), 1}}},
        {"52 pglm_f", {{pglm_f, 3}}, {nglc1p}, {I(h.glc1p, 45)}, {{I(h.glc6p_b, 45), 1}}},
        {"52 pglm_r", {{pglm_r, 3}}, {nglc6p_b}, {I(h.glc6p_b, 45)}, {{I(h.glc1p, 45), 1}}},
        {"53 ugt_f", {{ugt_f, 3}}, {nglc1p}, {I(h.glc1p, 45)}, {{I(h.udpglc, 45), 1}}},
        {"53 ugt_r", {{ugt_r, 3}}, {nudpglc}, {I(h.udpglc, 45)}, {{I(h.glc1p, 45), 1}}},
        {"54 gs", {{gs, 3}}, {nudpglc}, {I(h.udpglc, 45)}, {{I(h.glyglc, 45), 1}}},
        {"55 gp_f", {{gp_f, 3}}, {nglyglc}, {I(h.glyglc, 45)}, {{I(h.glc1p, 45), 1}}},
        {"56 pfkl2", {{pfkl2, 3}}, {nfru6p_b}, {I(h.fru6p_b, 45)}, {{I(h.fru16bp, 45), 1}}},
        {"56 fbasel2", {{fbasel2, 3}}, {nfru16bp}, {I(h.fru16bp, 45)}, {{I(h.fru6p_b, 45), 1}}},
        {"57 citmtr_f", {{citmtr_f, 3}}, {nmcit}, {I(h.mcit, 41)}, {{I(h.ccit, 41), 1}}},
        {"57 citmtr_r", {{citmtr_r, 3}}, {nccit}, {I(h.ccit, 41)}, {{I(h.mcit, 41), 1}}},
        {"58 citly_f 37", {{citly_f, 3}}, {nccit}, {I(h.ccit, 37)}, {{I(h.cacoa, 2), 1}, {I(h.coaa, 5), 1}}},
        {"58 citly_f 58", {{citly_f, 3}}, {nccit}, {I(h.ccit, 58)}, {{I(h.cacoa, 3), 1}, {I(h.coaa, 10), 1}}},
        {"59 citly_r", {{citly_r, 3}}, {ncoaa, ncacoa}, {I(h.cacoa, 1), I(h.coaa, 12)}, {{I(h.ccit, 28), 1}}},
        {"60 acoacar", {{acoacar, 3}}, {ncacoa}, {I(h.cacoa, 2)}, {}},
        {"60 fasyn", {{fasyn, 3}}, {ncacoa}, {I(h.cacoa, 3)}, {}},
        {"62 malic_f", {{malic_f, 3}}, {ncmal}, {I(h.cmal, 13)}, {{I(h.cpyr, 6), 1}}},
        {"63 malic_r", {{malic_r, 3}}, {ncpyr}, {I(h.cpyr, 5)}, {{I(h.cmal, 10), 1}}},
        {"64 fruupt_f", {{fruupt_f, 3}}, {nefru}, {I(h.efru, 45)}, {{I(h.cfru, 45), 1}}},
        {"64 fruupt_r", {{fruupt_r, 3}}, {ncfru}, {I(h.cfru, 45)}, {{I(h.efru, 45), 1}}},
        {"65 fruhk", {{fruhk, 3}}, {ncfru}, {I(h.cfru, 45)}, {{I(h.fru1p, 45), 1}}},
        {"66 trik", {{trik, 3}}, {ngra}, {I(h.gra, 5)}, {{I(h.grap, 5), 1}}},
        {"67 pfk2_1", {{pfk2_1, 3}}, {nfru6p}, {I(h.fru6p, 45)}, {{I(h.fru26bp, 45), 1}}},
        {"67 pfb2_1", {{pfb2_1, 3}}, {nfru26bp}, {I(h.fru26bp, 45)}, {{I(h.fru6p, 45), 1}}},
        {"68 pfk2_2", {{pfk2_2, 3}}, {nfru6p_b}, {I(h.fru6p_b, 45)}, {{I(h.fru26bp_b, 45), 1}}},
        {"68 pfb2_2", {{pfb2_2, 3}}, {nfru26bp_b}, {I(h.fru26bp_b, 45)}, {{I(h.fru6p_b, 45), 1}}},
        {"69 glyc3pcdh_f", {{glyc3pcdh_f, 3}}, {nglyc3p}, {I(h.glyc3p, 5)}, {{I(h.dhap, 5), 1}}},
        {"69 glyc3pmdh", {{glyc3pmdh, 3}}, {nglyc3p}, {I(h.glyc3p, 5)}, {{I(h.dhap, 5), 1}}},
        {"69 both", {{glyc3pcdh_f, 3}, {glyc3pmdh, 2}}, {nglyc3p}, {I(h.glyc3p, 5)}, {{I(h.dhap, 5), 1}}},
        {"69 glyc3pcdh_r", {{glyc3pcdh_r, 3}}, {ndhap}, {I(h.dhap, 5)}, {{I(h.glyc3p, 5), 1}}},
    };
    // For one source and one divisor at rate 3, x = 3 / 5 * 0.5 = 0.3. For two of each, as in 25
    // cs$, x = 3 / (5 * 3) * 0.5 * 0.5 = 0.05.
    const double amount = 0.5, conc[] = {5.0, 3.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        reset();
        double v = 0;
        for (auto [r, value] : c.rates) {
            fluxes[r] = value;
            v += value;
        }
        double divisor = 1;
        for (size_t k = 0; k < c.divisors.size(); k++) {
            xx[c.divisors[k]] = conc[k];
            divisor *= conc[k];
        }
        double x = v / divisor;
        for (int s : c.sources) {
            y[s] = amount;
            x *= amount;
        }
        run();
        std::map<int, double> want;
        // Losses and gains are added into one map, so entries at the same state index combine. For
        // 31 scs_f 1, x = 0.3 gives -0.3 at the source and 0.15 at either target.
        for (int s : c.sources) want[s] -= x;
        for (auto [i, share] : c.gains) want[i] += share * x;
        expect_derivatives(want, 1e-15);
    }
}

// Succinate is symmetric: C1-C4 read from either end are the same molecule, so
// every isotopomer entering or leaving it splits evenly with its mirror image.
TEST_F(LabelTransfer, SymmetrisedStepsSplitEveryIsotopomerWithItsMirrorImage)
{
    auto& h = horse;
    // Reverses four bits: 1 becomes 8 and 3 becomes 12, while 0, 6, 9 and 15 map to themselves.
    auto rev4 = [](int k) { return ((k & 1) << 3) | ((k & 2) << 1) | ((k & 4) >> 1) | ((k & 8) >> 3); };
    struct Case {
        int r, divisor;
        int from, to;
    } cases[] = {
        {scs_f, nsucoa, h.sucoa.ind, h.suc.ind},
        {sdh_f, nsuc, h.suc.ind, h.mfum.ind},
        {sdh_r, nmfum, h.mfum.ind, h.suc.ind},
        {fh_r, nmmal, h.mmal.ind, h.mfum.ind},
    };
    for (const Case& c : cases)
        for (int k = 0; k < 16; k++) {
            SCOPED_TRACE(testing::Message() << "reaction " << c.r << " index " << k);
            reset();
            fluxes[c.r] = 3;
            xx[c.divisor] = 5;
            y[c.from + k] = 0.5;
            run();
            const double x = 3.0 / 5.0 * 0.5;
            std::map<int, double> want{{c.from + k, -x}};
            // Both halves are added with += because a pattern equal to its mirror image receives
            // them at the same index: k = 6 gains the full x = 0.3, while k = 1 gains 0.15 at 1
            // and 0.15 at 8.
            want[c.to + k] += x / 2;
            want[c.to + rev4(k)] += x / 2;
            expect_derivatives(want, 1e-15);
        }
}

// The two triose exchanges of aldolase, with the triose pool sums they use.
TEST_F(LabelTransfer, TrioseExchangeOfTheHexosesUsesTheTriosePool)
{
    auto& h = horse;
    struct Case {
        int r, hexose_m;
        // State indices: the hexose before and after the swap, then the triose it gives to the
        // pool and the one it takes from it.
        int h8, h13, t0, t5;
        // Points into horse because the pool sum is computed during run and has to be read
        // afterwards.
        const double* total;
    } cases[] = {
        {aldo6, nfru16bp, I(h.fru16bp, 8), I(h.fru16bp, 13), I(h.grap, 0), I(h.grap, 5), &h.grap.total},
        {aldo7, nfru1p, I(h.fru1p, 8), I(h.fru1p, 13), I(h.gra, 0), I(h.gra, 5), &h.gra.total},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        reset();
        fluxes[c.r] = 3;
        xx[c.hexose_m] = 5;
        y[c.h8] = 0.5;
        // The triose concentration in xx stays 1 while the block holds 0.25. The swap must divide
        // by the block's own sum: the share is 0.25 / 0.25 = 1, so hexose 8 (001 000) turns into
        // 13 (001 101) at the full 3 / 5 * 0.5 = 0.3. Dividing by xx would bring in a quarter of
        // that.
        y[c.t5] = 0.25;
        run();
        EXPECT_DOUBLE_EQ(*c.total, 0.25);
        const double cc = 3.0 / 5.0 * 0.5;
        expect_derivatives({{c.h8, -cc}, {c.h13, cc}, {c.t0, cc}, {c.t5, -cc}}, 1e-15);
    }
}

// The flux of box is not divided by a concentration, so it must survive with all of xx at 0. One
// unit gives eight acetyl-CoA, 8 * 0.7 = 5.6 at index 0, and the tolerance of 0 allows nothing
// elsewhere.
TEST_F(LabelTransfer, BetaOxidationGivesUnlabelledAcetylCoAWhateverTheConcentrations)
{
    for (double& x : xx) x = 0;
    fluxes[box] = 0.7;
    run();
    expect_derivatives({{I(horse.macoa, 0), 8 * 0.7}}, 0);
}

// The two reactions share the cacoa block and its divisor, so their rates add: the changes are
// -0.5 times the block, or -0.2, -0.15, -0.1 and -0.05. The loss is in proportion to the amount,
// which leaves the labelling pattern of the remainder as it was.
TEST_F(LabelTransfer, AcetylCoASinkTakesFromEveryIsotopomer)
{
    const double block[4] = {0.4, 0.3, 0.2, 0.1};
    for (int k = 0; k < 4; k++) y[I(horse.cacoa, k)] = block[k];
    xx[ncacoa] = 1.0;
    fluxes[acoacar] = 0.3;
    fluxes[fasyn] = 0.2;
    run();
    std::map<int, double> want;
    for (int k = 0; k < 4; k++) want[I(horse.cacoa, k)] = -(0.3 + 0.2) * block[k];
    expect_derivatives(want, 1e-15);
}

// citmtr_f brings malate into the mitochondria in exchange for citrate, and dic_f takes malate
// out. With equal rates, concentrations and blocks the two malate flows are the same product with
// opposite signs, so the result is compared with exactly 0.
TEST_F(LabelTransfer, MalateCarriersCancelWhenBalanced)
{
    std::mt19937 gen(2);
    std::uniform_real_distribution<double> u(0.1, 1.0);
    for (int k = 0; k < 16; k++) y[I(horse.cmal, k)] = y[I(horse.mmal, k)] = u(gen);
    y[I(horse.mcit, 37)] = 0.5;
    xx[ncmal] = xx[nmmal] = 2.0;
    xx[nmcit] = 4.0;
    fluxes[citmtr_f] = fluxes[dic_f] = 0.6;
    run();
    for (int k = 0; k < 16; k++) {
        EXPECT_EQ(d[I(horse.cmal, k)], 0.0) << k;
        EXPECT_EQ(d[I(horse.mmal, k)], 0.0) << k;
    }
    // Citrate still leaves the mitochondria.
    EXPECT_DOUBLE_EQ(d[I(horse.ccit, 37)], 0.6 / 4.0 * 0.5);
    EXPECT_DOUBLE_EQ(d[I(horse.mcit, 37)], -0.6 / 4.0 * 0.5);
}

// At the start of an experiment nothing is outside the cells and there is no
// glycogen: label only leaves the cells, and glycogen is only built.
TEST_F(LabelTransfer, EmptyOutsidePoolsAndGlycogenOnlyReceive)
{
    auto& h = horse;
    // Uptake from these pools and glycogen breakdown divide by a concentration of 0. Unguarded,
    // 0.2 / 0 is infinite, and infinity times the empty block is NaN; the guard makes the rate 0
    // instead.
    for (int m : {nglyglc, nelac, nepyr, neglut}) xx[m] = 0;
    y[I(h.lac, 5)] = y[I(h.cpyr, 3)] = y[I(h.cglu, 9)] = y[I(h.udpglc, 33)] = 1.0;
    // Both directions of the carriers are on at once, so the result shows the outflow working
    // while the uptake is held at 0. The cell concentrations are still 1 from reset, hence the
    // plain 0.2 below.
    for (int r : {gp_f, lacupt_f, lacupt_r, 106, 107, gluupt_f, gluupt_r, gs}) fluxes[r] = 0.2;
    run();
    expect_derivatives({{I(h.lac, 5), -0.2},
                        {I(h.elac, 5), 0.2},
                        {I(h.cpyr, 3), -0.2},
                        {I(h.epyr, 3), 0.2},
                        {I(h.cglu, 9), -0.2},
                        {I(h.eglut, 9), 0.2},
                        {I(h.udpglc, 33), -0.2},
                        {I(h.glyglc, 33), 0.2}},
                       1e-15);
}

// The specific-rate step divides exactly 94 entries; the transaminations and
// carriers, beta-oxidation, the transketolase and transaldolase fluxes and the
// reactions that carry no labelled carbon keep their values.
TEST_F(LabelTransfer, SpecificRatesLeaveTheOtherEntriesAsTheyWere)
{
    // aatc, aatm, aspglumtrans and malkgmtrans move two species with different concentrations by
    // one flux. That flux is kept whole here and divided later, in the transfer, by the
    // concentration of the species being moved; table rows 39 to 42 show the two divisors.
    const int kept[] = {aatc_f,  aatc_r,   aatm_f,  aatm_r,  aspglumtrans_f, aspglumtrans_r, malkgmtrans_f,
                        malkgmtrans_r, transa_f, transa_r, citmtr_f, citmtr_r, dic_f, dic_r, box,
                        118,     119,      120,     121,     124,            125,            126,
                        127,     128,      129,     130,     131,            132,            adk_f,
                        adk_r,   atpase,   atpmtrans_f, atpmtrans_r, cndk1_f, cndk1_r,   cndk2_f,
                        cndk2_r, coqhoxi,  mndk_f,  mndk_r,  nadhdh,         pimtr,          piuptake,
                        ppase};
    // Checks the length of the list: 138 entries less the 94 that are divided leaves 44. ASSERT
    // ends the test at once, since the comparisons below would mean little with a wrong list.
    ASSERT_EQ(sizeof kept / sizeof kept[0], 138u - 94u);
    // The divisors differ from one another and are at least 2, and the fluxes are distinct and
    // non-zero, so an entry left undivided is told apart from a divided one.
    for (int m = 0; m < numx; m++) xx[m] = 2.0 + 0.25 * m;
    for (int r = 0; r < nflx; r++) fluxes[r] = 1.0 + r;
    horse.specificrates();
    std::vector<bool> is_kept(nflx, false);
    for (int r : kept) is_kept[r] = true;
    for (int r = 0; r < nflx; r++) {
        if (is_kept[r])
            EXPECT_EQ(fluxes[r], 1.0 + r) << r;
        else
            EXPECT_LT(fluxes[r], (1.0 + r) / 2.0) << r;  // every divisor is at least 2
    }
}

// For each reaction alone, with every block summing to its concentration, the
// block sums change exactly as the net stoichiometry changes the concentrations:
// the label of every labelled substrate and product is moved at the rate of the
// reaction, and nothing is moved that the network does not move.
TEST_F(LabelTransfer, BlockSumsFollowTheNetStoichiometryOfEveryReaction)
{
    std::mt19937 gen(23);
    for (int r = 0; r < nflx; r++) {
        SCOPED_TRACE(r);
        reset();
        // With block sums equal to concentrations the division cancels: v / c * sum(y) = v, and
        // for two substrates v / (a * b) * a * b = v. Without that equality the block sums would
        // not change at the rate v that the stoichiometry assumes.
        random_state(gen);
        const double v = 0.37;
        fluxes[r] = v;
        std::vector<double> net(N$, 0.0);
        // Has to happen before run, which turns fluxes into specific rates; the stoichiometry
        // needs the undivided v.
        buildydx(net.data(), fluxes, 0);
        // Beta-oxidation and fatty-acid synthesis are carried outside the table.
        if (r == box) net[nmacoa] += 8 * v;
        if (r == fasyn) net[ncacoa] -= v;
        run();
        for (const Lab& s : species) EXPECT_NEAR(blocksum(s), net[s.m], 1e-13) << s.name;
        // The label sections may write to isotopomer blocks only; the concentration entries at the
        // front of d must stay untouched.
        for (int i = 0; i < numx; i++) EXPECT_EQ(d[i], 0.0) << "concentration " << i;
    }
}

TEST_F(LabelTransfer, UnlabelledStateStaysUnlabelled)
{
    std::mt19937 gen(29);
    std::uniform_real_distribution<double> u(0.05, 1.0);
    for (double& x : xx) x = u(gen);
    for (const Lab& s : species) y[s.ind] = xx[s.m];
    // All reactions run at once, so condensations, splits and exchanges feed the same blocks, and
    // a step that writes to an index above 0 shows in one of them.
    for (double& f : fluxes) f = u(gen);
    run();
    // Counts the blocks that changed at index 0. Requiring at least 50 of the 53 keeps the test
    // from passing when the transfer did nothing.
    int moved = 0;
    for (const Lab& s : species) {
        moved += d[s.ind] != 0.0;
        for (int i = 1; i < s.niso; i++) EXPECT_EQ(d[s.ind + i], 0.0) << s.name << " index " << i;
    }
    EXPECT_GE(moved, 50);
}

// An empty, negative or undefined concentration or pool never turns into an
// undefined derivative: the rates divided by it become 0.
TEST_F(LabelTransfer, EmptyPoolsGiveNoUndefinedValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> u(0.05, 1.0);
    // ASSERT inside a lambda returns from the lambda only, so a failing case is reported and the
    // loops go on to the next. fluxes is checked too, because a rate that is not finite need not
    // reach d.
    auto all_finite = [&](const char* what, int which) {
        for (int i = 0; i < N$; i++) ASSERT_TRUE(std::isfinite(d[i])) << what << " " << which << " index " << i;
        for (int r = 0; r < nflx; r++) ASSERT_TRUE(std::isfinite(fluxes[r])) << what << " " << which << " r " << r;
    };
    for (double bad : {0.0, -0.5, nan}) {
        for (int m = 0; m < numx; m++) {
            reset();
            random_state(gen);
            for (double& f : fluxes) f = u(gen);
            // Set after random_state, which would overwrite it. The block of a labelled species
            // keeps its positive amounts, so the concentration now disagrees with its block.
            xx[m] = bad;
            run();
            all_finite("concentration", m);
        }
    }
    // A species with an empty block and concentration (the pentose pools and
    // the triose pools of aldolase come from the blocks).
    for (const Lab& s : species) {
        reset();
        random_state(gen);
        for (double& f : fluxes) f = u(gen);
        // Emptying block and concentration together reaches the divisions that use a sum over the
        // block, which the loop above leaves positive.
        for (int i = 0; i < s.niso; i++) y[s.ind + i] = 0;
        xx[s.m] = 0;
        run();
        all_finite(s.name, s.m);
    }

    // The rates divided by an empty mitochondrial pyruvate pool are 0, so no
    // label leaves it.
    reset();
    xx[nmpyr] = 0;
    // Label is present in the pool though its concentration is 0; without the guard 0.4 / 0 would
    // give an infinite outflow.
    y[I(horse.mpyr, 7)] = 1.0;
    fluxes[pdhl] = fluxes[pc_f] = fluxes[mpyrtrr] = 0.4;
    run();
    EXPECT_EQ(fluxes[pdhl], 0.0);
    EXPECT_EQ(fluxes[pc_f], 0.0);
    EXPECT_EQ(fluxes[mpyrtrr], 0.0);
    expect_derivatives({}, 0);
}

// A whole evaluation of the right-hand side. These tests rest on the structure
// only, not on the values of the rates.
class RightHandSide : public testing::Test {
protected:
    std::vector<double> y = std::vector<double>(N$, 0.0);

    void SetUp() override
    {
        // Ones will do for the parameters and initial concentrations, because no expected value
        // below depends on them. They are in place before Problem.init() is called.
        for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0;
        for (int i = 0; i < numx; i++) xinit1[i] = 1.0;
        // These are global, and the scaling test raises three of them to 2; setting them here
        // restores 1 for the next test.
        dt = Vi = Vm = cellmil = 1.0;
        Problem.init();
        horse.setstm();
    }
    // Concentrations in (0.5, 1.5); labelled blocks sum to them, mixed at random
    // or all at index 0.
    void state(bool labelled, unsigned seed)
    {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> u(0.5, 1.5);
        std::fill(y.begin(), y.end(), 0.0);
        for (int i = 0; i < numx; i++) y[i] = u(gen);
        for (const Lab& s : labelled_species) {
            if (!labelled) {
                y[s.ind] = y[s.m];
                continue;
            }
            std::vector<double> w(s.niso);
            double t = 0;
            for (double& x : w) t += (x = u(gen));
            // Dividing by t turns the weights into fractions that add to 1, so the block sums to
            // y[s.m] up to rounding. Weights 0.5 and 1.5 with a concentration of 1 would give 0.25
            // and 0.75.
            for (int i = 0; i < s.niso; i++) y[s.ind + i] = w[i] / t * y[s.m];
        }
    }
    std::vector<double> evaluate()
    {
        // A new zeroed vector per call, because the transfer adds to d. Returning it by value lets
        // a test hold two evaluations side by side.
        std::vector<double> d(N$, 0.0);
        horse.distrkinetic(y.data(), d.data());
        return d;
    }
    // To be called after evaluate. With no flux the comparisons could hold without showing
    // anything, so the tests skip instead of passing.
    static bool any_rate()
    {
        for (double f : flx)
            if (f != 0) return true;
        return false;
    }
    std::vector<Lab> labelled_species = labelled();
};

TEST_F(RightHandSide, EveryLabelledBlockIsScaledExactlyOnce)
{
    state(true, 41);
    const std::vector<double> one = evaluate();
    if (!any_rate()) GTEST_SKIP() << "the rate sections give no flux yet";
    Vi = Vm = cellmil = 2.0;
    const std::vector<double> two = evaluate();
    int nonzero = 0;
    for (const Lab& s : labelled_species) {
        // A block in compartment 3 doubles and the others halve. Scaling twice would give 4 or
        // 0.25, and leaving it out 1. Multiplying by 2 or 0.5 is exact in binary floating point
        // here, so EXPECT_EQ can be used.
        const double f = comp[s.m] == 3 ? 2.0 : 0.5;
        for (int i = 0; i < s.niso; i++) {
            EXPECT_EQ(two[s.ind + i], one[s.ind + i] * f) << s.name << " index " << i;
            nonzero += one[s.ind + i] != 0.0;
        }
    }
    // Zero entries satisfy the comparison under any factor, so at least one non-zero entry is
    // needed.
    EXPECT_GT(nonzero, 0);
    // sorb has a block but no entry in labelled(); no step may give it a derivative.
    for (int i = 0; i < horse.sorb.niso; i++) EXPECT_EQ(two[horse.sorb.ind + i], 0.0);
}

TEST_F(RightHandSide, UnlabelledCellStaysUnlabelled)
{
    state(false, 43);
    const std::vector<double> d = evaluate();
    if (!any_rate()) GTEST_SKIP() << "the rate sections give no flux yet";
    for (const Lab& s : labelled_species)
        for (int i = 1; i < s.niso; i++) EXPECT_EQ(d[s.ind + i], 0.0) << s.name << " index " << i;
}

TEST_F(RightHandSide, PositiveStateGivesFiniteDerivatives)
{
    state(true, 47);
    const std::vector<double> d = evaluate();
    if (!any_rate()) GTEST_SKIP() << "the rate sections give no flux yet";
    // Covers the concentrations as well as the blocks, including any block left out of labelled().
    for (int i = 0; i < N$; i++) EXPECT_TRUE(std::isfinite(d[i])) << "state index " << i;
}

}  // namespace
