// Isotopomer transfer kernels: the four reactions in which a product isotopomer
// depends on two substrate isotopomers at once (aldolase cleavage and
// condensation, the triose exchange of a hexose with the free triose pool, the
// aldolase transfer of the DHAP half between two hexoses, and citrate synthase).
//
// Hexose blocks hold 64 entries, bit 5 = C1 ... bit 0 = C6, so bits 2-0 are the
// lower triose half C4-C6; triose blocks hold 8 entries. Every kernel reads the
// substrate blocks and only adds to the derivative blocks it is given. No two
// blocks of one call overlap (each is a different species, and the state and
// derivative vectors are distinct), which the restrict qualifiers tell the
// compiler so that it can keep entries in registers.
#include "ldistr.h"

namespace {

// Reversal of a three-bit number: the upper hexose half C1-C3 enters DHAP with
// its carbon order turned round (C1 of the hexose becomes bit 0 of DHAP).
constexpr int r3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// Reversible cleavage of hexose H into triose A (C4-C6, bits kept) and triose B
// (C1-C3, bits reversed); the reverse direction condenses B[j] with A[l] into
// the hexose (r3(j) << 3) | l. One net term per hexose isotopomer.
void Ldistr::aldosplit(const double* __restrict H, double* __restrict dH, const double* __restrict A,
                       double* __restrict dA, const double* __restrict B, double* __restrict dB, double rf, double rr)
{
    for (int i = 0; i < 64; i++) {
        const int j = r3[i >> 3];
        const int l = i & 7;
        const double e = rf * H[i] - rr * B[j] * A[l];
        dH[i] -= e;
        dB[j] += e;
        dA[l] += e;
    }
}

// The lower triose half of hexose H is swapped with the free triose pool T
// without net flux: each hexose isotopomer releases its C4-C6 unit into the pool
// and takes up a unit drawn from the pool in proportion to the pool's
// distribution. total is the sum of T; an empty (or undefined) pool exchanges
// nothing.
void Ldistr::spInvsl(const double* __restrict H, double* __restrict dH, const double* __restrict T,
                     double* __restrict dT, double rate, double total)
{
    if (!(total > 0)) return;
    for (int i = 0; i < 64; i++) {
        const double c = rate * H[i];
        dH[i] -= c;
        dT[i & 7] += c;
        const double w = c / total;
        const int upper = i & ~7;
        for (int j = 0; j < 8; j++) {
            dT[j] -= w * T[j];
            dH[upper | j] += w * T[j];
        }
    }
}

// The DHAP half C1-C3 moves between two hexoses: F + G <-> P + T (fructose
// 1,6-bisphosphate and glyceraldehyde against fructose 1-phosphate and
// glyceraldehyde 3-phosphate). Hexose i with its lower half replaced by triose j
// is k = (i & ~7) | j; every pair of a hexose and a triose isotopomer occurs once
// in each direction.
void Ldistr::aldofbpfr1p(const double* __restrict F, double* __restrict dF, const double* __restrict P,
                         double* __restrict dP, const double* __restrict T, double* __restrict dT,
                         const double* __restrict G, double* __restrict dG, double rf, double rr)
{
    for (int i = 0; i < 64; i++) {
        const int upper = i & ~7;
        const int l = i & 7;
        const double fi = rf * F[i];
        for (int j = 0; j < 8; j++) {
            const int k = upper | j;
            const double g = fi * G[j] - rr * P[k] * T[l];
            dF[i] -= g;
            dG[j] -= g;
            dP[k] += g;
            dT[l] += g;
        }
    }
}

// Irreversible condensation of a two-carbon unit A with a four-carbon unit C
// into the six-carbon product S, whose index holds A's bits above C's.
void Ldistr::csyn(const double* __restrict A, double* __restrict dA, const double* __restrict C,
                  double* __restrict dC, double* __restrict S, double rate)
{
    for (int i = 0; i < 4; i++) {
        const double ai = rate * A[i];
        for (int j = 0; j < 16; j++) {
            const double d = ai * C[j];
            dA[i] -= d;
            dC[j] -= d;
            S[(i << 4) | j] += d;
        }
    }
}
