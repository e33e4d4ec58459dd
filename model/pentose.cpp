// Label transfer of the non-oxidative pentose phosphate pathway. Transketolase
// moves the C1-C2 unit and transaldolase the C1-C3 unit of a donor ketose onto
// an acceptor aldose. The labelling of the unit depends only on the donor, so
// each donor is described by the distribution of its unit patterns (its fragment
// bins), which is combined with every isotopomer of the acceptor.
#include "concentrations.h"
#include "fluxes.h"
#include "ldistr.h"

namespace {

// Bins of one ketose: frag3[k] is the fraction of the pool whose top three bits
// (C1-C3) are k, frag2[m] the fraction whose top two bits (C1-C2) are m. A pool
// that is not positive has no distribution: its bins are all 0.
template <unsigned N>
inline void bins(ketose<N>& s)
{
    static_assert(N >= 3, "a ketose has at least three carbons");
    // Each C1-C3 pattern k owns the run of 2^(N-3) consecutive indices k << (N-3).
    constexpr int run = 1 << (N - 3);
    const double* iso = s.iso;
    for (int k = 0; k < 8; k++) {
        double b = 0;
        for (int i = 0; i < run; i++) b += iso[k * run + i];
        s.frag3[k] = b;
    }
    for (int m = 0; m < 4; m++) s.frag2[m] = s.frag3[2 * m] + s.frag3[2 * m + 1];
    s.pool = s.frag2[0] + s.frag2[1] + s.frag2[2] + s.frag2[3];
    if (s.pool > 0) {
        for (double& f : s.frag3) f /= s.pool;
        for (double& f : s.frag2) f /= s.pool;
    } else {
        for (double& f : s.frag3) f = 0;
        for (double& f : s.frag2) f = 0;
    }
}

// Donor step: every donor isotopomer gives up the fraction q; what is left is
// the aldose of its lower bits. Returns the amount given up. Donor and aldose
// are different species and the state is only read, so the blocks do not overlap.
template <int nd, int mask>
inline double donate(const double* __restrict iso, double* __restrict dD, double* __restrict dP, double q)
{
    double s = 0;
    for (int i = 0; i < nd; i++) {
        const double c = iso[i] * q;
        dD[i] -= c;
        dP[i & mask] += c;
        s += c;
    }
    return s;
}

// Acceptor step: every acceptor isotopomer j takes the fraction q and a unit
// drawn from the donor's bins, becoming ketose isotopomer (f << na) | j.
template <int na, int nf>
inline void accept(const double* __restrict iso, double* __restrict dA, double* __restrict dK,
                   const double* __restrict frag, double q)
{
    for (int j = 0; j < na; j++) {
        const double c = iso[j] * q;
        dA[j] -= c;
        for (int f = 0; f < nf; f++) dK[(f * na) | j] += frag[f] * c;
    }
}

// One transfer of a u-carbon unit at rate r: donor ketose D gives up its unit
// and leaves the aldose P (its lower ND - u carbons); acceptor aldose A takes a
// unit drawn from D's bins and becomes ketose K, whose index holds the unit
// above A's bits. The acceptor takes up exactly what the donor gave up. In an
// exchange transfer P is A and K is D. With a donor or acceptor pool that is not
// positive nothing moves.
template <unsigned u, unsigned ND, unsigned NP, unsigned NA, unsigned NK>
inline void transfer(double r, ketose<ND>& D, aldose<NP>& P, aldose<NA>& A, Metab<NK>& K)
{
    static_assert(u == 2 || u == 3, "transketolase moves two carbons, transaldolase three");
    static_assert(NP + u == ND && NA + u == NK, "the unit moves from donor to acceptor");
    if (!(D.pool > 0) || !(A.pool > 0)) return;
    const double* frag;
    if constexpr (u == 2)
        frag = D.frag2;
    else
        frag = D.frag3;
    const double s = donate<(1 << ND), (1 << NP) - 1>(D.iso, D.diso, P.diso, r / D.pool);
    accept<(1 << NA), (1 << u)>(A.iso, A.diso, K.diso, frag, s / A.pool);
}

}  // namespace

// Pools and fragment bins of the donor ketoses (R5P's are formed but never read:
// it is only an acceptor), and the pools of the two aldose acceptors, which the
// right-hand side has already replaced by their block sums.
void Ldistr::ketosebins()
{
    bins(fru6p);
    bins(sed7p);
    bins(rib5p);
    bins(xyl5p);
    grap.pool = xx[ngrap];
    e4p.pool = xx[ne4p];
}

// The nine transketolase and four transaldolase transfers, at the rates of the
// mechanism models (not divided by any concentration).
void Ldistr::pentosetransfer()
{
    // Transketolase: X5P + R5P -> GAP + S7P, and the reverse.
    transfer<2>(fluxes[124], xyl5p, grap, rib5p, sed7p);
    transfer<2>(fluxes[125], sed7p, rib5p, grap, xyl5p);
    // F6P + GAP -> E4P + X5P, and the reverse.
    transfer<2>(fluxes[126], fru6p, e4p, grap, xyl5p);
    transfer<2>(fluxes[127], xyl5p, grap, e4p, fru6p);
    // F6P + R5P -> E4P + S7P, and the reverse.
    transfer<2>(fluxes[128], fru6p, e4p, rib5p, sed7p);
    transfer<2>(fluxes[129], sed7p, rib5p, e4p, fru6p);
    // Exchanges X5P <-> GAP, F6P <-> E4P, R5P <-> S7P.
    transfer<2>(fluxes[130], xyl5p, grap, grap, xyl5p);
    transfer<2>(fluxes[131], fru6p, e4p, e4p, fru6p);
    transfer<2>(fluxes[132], sed7p, rib5p, rib5p, sed7p);
    // Transaldolase: F6P + E4P -> GAP + S7P, and the reverse.
    transfer<3>(fluxes[118], fru6p, grap, e4p, sed7p);
    transfer<3>(fluxes[119], sed7p, e4p, grap, fru6p);
    // Exchanges F6P <-> GAP, S7P <-> E4P.
    transfer<3>(fluxes[120], fru6p, grap, grap, fru6p);
    transfer<3>(fluxes[121], sed7p, e4p, e4p, sed7p);
}
