// Mass isotopomers: from the positional-isotopomer amounts of a species to the
// amounts m0 .. mN of molecules carrying 0 .. N labelled carbons among the
// carbons a measured series counts. One kernel serves every series; a series is
// the kernel applied to a species with the key that selects its carbons.
#pragma once

#include "ldistr.h"

namespace massiso {

// Keys: isotopomer index -> the index bits a series counts.
struct Whole {  // every carbon of the species
    int operator()(int i) const { return i; }
};
struct Gly14 {  // glucosyl unit, carbons 1 to 4 (index bits 5 to 2)
    int operator()(int i) const { return (i >> 2) & 15; }
};
struct Gly36 {  // glucosyl unit, carbons 3 to 6 (index bits 3 to 0)
    int operator()(int i) const { return i & 15; }
};
struct Glu25 {  // glutamate, carbons 2 to 5 (index bits 1 to 4)
    int operator()(int i) const { return (i >> 1) & 15; }
};
struct Glu24 {  // glutamate, carbons 2 to 4 (index bits 1 to 3)
    int operator()(int i) const { return (i >> 1) & 7; }
};

// The kernel: mid[k] of s becomes the sum of amount(i) over the isotopomers i
// whose key has k bits set, and total the sum of mid[0..N] in that order.
// Entries of mid that the key cannot reach end at 0.
template <unsigned N, class Key, class Amount>
inline void summarise(Metab<N>& s, Key key, Amount amount)
{
    for (unsigned k = 0; k <= N; k++) s.mid[k] = 0;
    for (int i = 0; i < s.niso; i++) s.mid[__builtin_popcount(static_cast<unsigned>(key(i)))] += amount(i);
    double sum = 0;
    for (unsigned k = 0; k <= N; k++) sum += s.mid[k];
    s.total = sum;
}

// The kernel on the species' own block, as its iso view sees it.
template <unsigned N, class Key>
inline void summarise(Metab<N>& s, Key key)
{
    const double* iso = s.iso;
    summarise(s, key, [iso](int i) { return iso[i]; });
}

// Fraction of mass isotopomer k of the series last summarised into s. A series
// without any amount has no distribution: each of its fractions is 0, not 0/0.
template <unsigned N>
inline double fraction(const Metab<N>& s, int k)
{
    return s.total == 0 ? 0.0 : s.mid[k] / s.total;
}

// The eight measured series. The glycogen series share glyglc and the glutamate
// series share eglut: each call overwrites what the previous one left there.
inline void glucose(Ldistr& h) { summarise(h.egluc, Whole()); }
inline void lactate(Ldistr& h) { summarise(h.elac, Whole()); }
// Outside glucose and fructose together, isotopomer by isotopomer, into sorb.
inline void hexosepool(Ldistr& h)
{
    const double* g = h.egluc.iso;
    const double* f = h.efru.iso;
    summarise(h.sorb, Whole(), [g, f](int i) { return f[i] + g[i]; });
}
inline void glycogen(Ldistr& h) { summarise(h.glyglc, Whole()); }
inline void gly14(Ldistr& h) { summarise(h.glyglc, Gly14()); }
inline void gly36(Ldistr& h) { summarise(h.glyglc, Gly36()); }
inline void glu25(Ldistr& h) { summarise(h.eglut, Glu25()); }
inline void glu24(Ldistr& h) { summarise(h.eglut, Glu24()); }

}  // namespace massiso
