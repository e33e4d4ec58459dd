// The rates of a given state: the right-hand side evaluated once on a copy of
// the state, and everything that the evaluation writes besides its
// derivatives given back as it was.
//
// An evaluation writes the working concentrations (xx), the rates (flx,
// fluxes), the intermediate terms of pyruvate kinase and glycogen
// phosphorylase, the step fluxes of the three mechanism models, firsttime,
// and of the species their views (iso, diso), block sums (total) and, for
// the aldoses and ketoses, the pools and fragment bins.
#include "concentrations.h"
#include "fluxes.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "rates.h"
#include "state.h"

#include <cstring>

namespace {

// What an evaluation writes of one species.
struct SpeciesFields {
    double* iso;
    double* diso;
    double total;
    double pool;
    double frag3[8];
    double frag2[4];
};

// Each species is kept and given back as the most derived of its kinds.
template <unsigned N>
void keep(const Metab<N>& s, SpeciesFields& f)
{
    f.iso = s.iso;
    f.diso = s.diso;
    f.total = s.total;
}
template <unsigned N>
void keep(const aldose<N>& s, SpeciesFields& f)
{
    keep(static_cast<const Metab<N>&>(s), f);
    f.pool = s.pool;
}
template <unsigned N>
void keep(const ketose<N>& s, SpeciesFields& f)
{
    keep(static_cast<const aldose<N>&>(s), f);
    std::memcpy(f.frag3, s.frag3, sizeof f.frag3);
    std::memcpy(f.frag2, s.frag2, sizeof f.frag2);
}

template <unsigned N>
void give_back(Metab<N>& s, const SpeciesFields& f)
{
    s.iso = f.iso;
    s.diso = f.diso;
    s.total = f.total;
}
template <unsigned N>
void give_back(aldose<N>& s, const SpeciesFields& f)
{
    give_back(static_cast<Metab<N>&>(s), f);
    s.pool = f.pool;
}
template <unsigned N>
void give_back(ketose<N>& s, const SpeciesFields& f)
{
    give_back(static_cast<aldose<N>&>(s), f);
    std::memcpy(s.frag3, f.frag3, sizeof s.frag3);
    std::memcpy(s.frag2, f.frag2, sizeof s.frag2);
}

double* const intermediates[] = {&pk_fp,     &pk_fdp,   &pk_alfafp, &pk_alfafdp, &pk_ppep, &pk_kdpep,
                                 &pk_vp,     &pk_vdp,   &gp_vmaxdp, &gp_vmaxp,   &gp_vdp,  &gp_vp};
const int intermediate_count = sizeof intermediates / sizeof intermediates[0];

// The 54 species with a block, then conc.
const int species_count = 55;

// Everything an evaluation writes besides its derivatives.
struct Written {
    double xx[numx], flx[nflx], fluxes[nflx];
    double intermediate[intermediate_count];
    Aldolase aldomech;
    TK tkmech;
    TA tamech;
    int firsttime;
    SpeciesFields species[species_count];
};

void take(Ldistr& h, Written& w)
{
    std::memcpy(w.xx, xx, sizeof w.xx);
    std::memcpy(w.flx, flx, sizeof w.flx);
    std::memcpy(w.fluxes, fluxes, sizeof w.fluxes);
    for (int i = 0; i < intermediate_count; i++) w.intermediate[i] = *intermediates[i];
    w.aldomech = Problem.aldomech;
    w.tkmech = Problem.tkmech;
    w.tamech = Problem.tamech;
    w.firsttime = firsttime;
    int n = 0;
    h.eachblock([&](const auto& s) { keep(s, w.species[n++]); });
    keep(h.conc, w.species[n]);
}

void give_back(Ldistr& h, const Written& w)
{
    std::memcpy(xx, w.xx, sizeof w.xx);
    std::memcpy(flx, w.flx, sizeof w.flx);
    std::memcpy(fluxes, w.fluxes, sizeof w.fluxes);
    for (int i = 0; i < intermediate_count; i++) *intermediates[i] = w.intermediate[i];
    Problem.aldomech = w.aldomech;
    Problem.tkmech = w.tkmech;
    Problem.tamech = w.tamech;
    firsttime = w.firsttime;
    int n = 0;
    h.eachblock([&](auto& s) { give_back(s, w.species[n++]); });
    give_back(h.conc, w.species[n]);
}

}  // namespace

void Ldistr::ratesat(const double* y, double* rates)
{
    static Written kept;
    static double state[N$], derivatives[N$];
    take(*this, kept);
    std::memcpy(state, y, sizeof state);
    distrkinetic(state, derivatives);
    std::memcpy(rates, flx, sizeof flx);
    give_back(*this, kept);
}
