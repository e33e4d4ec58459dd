// Label transfer of the right-hand side: the specific rates, then every reaction
// that carries labelled carbon moves each substrate isotopomer in proportion to
// its share of the substrate pool to the product isotopomer that receives its
// carbons. Every step only adds to derivative entries and reads the state, the
// working concentrations and the specific rates, so no step depends on another.
#include "concentrations.h"
#include "fluxes.h"
#include "ldistr.h"

namespace {

// A rate per unit of substrate. A divisor that is not positive (an empty pool,
// an overshoot below zero, or an undefined value) gives 0, so that direction
// moves nothing instead of spreading an undefined value through the state.
inline double per(double v, double d) { return d > 0 ? v / d : 0; }

// The reactions whose entry of fluxes becomes its specific rate: divided by the
// concentration of the substrate, or by the product of the two substrate
// concentrations for the condensations (aldolase, citrate synthase, reverse
// ATP-citrate lyase). second < 0: a single divisor.
struct Divisor {
    int r, first, second;
};

constexpr Divisor divisors[] = {
    {faco, nmcit, -1},           {raco, nmicit, -1},          {acoacar, ncacoa, -1},
    {aldo0, nfru16bp, -1},       {aldo1, ndhap, ngrap},       {aldo2, nfru1p, -1},
    {aldo3, ndhap, ngra},        {aldo4, nfru16bp, ngra},     {aldo5, ngrap, nfru1p},
    {aldo6, nfru16bp, -1},       {aldo7, nfru1p, -1},         {citly_f, nccit, -1},
    {citly_r, ncoaa, ncacoa},    {cmdh_f, ncmal, -1},         {cmdh_r, ncoaa, -1},
    {cs$, nmoaa, nmacoa},        {enof, npg2, -1},            {enor, ncpep, -1},
    {fasyn, ncacoa, -1},         {fbasel1, nfru16bp, -1},     {fbasel2, nfru16bp, -1},
    {pfb2_1, nfru26bp, -1},      {pfb2_2, nfru26bp_b, -1},    {fh_f, nmfum, -1},
    {fh_r, nmmal, -1},           {fruhk, ncfru, -1},          {fruupt_f, nefru, -1},
    {fruupt_r, ncfru, -1},       {g6phb1, nglc6p, -1},        {g6phb2, nglc6p_b, -1},
    {g6pdh, nglc6p, -1},         {gapdhf, ngrap, -1},         {gapdhr, nbpg13, -1},
    {gk1, ncglc, -1},            {gk2, ncglc, -1},            {glcuptakef, negluc, -1},
    {glcuptaker, ncglc, -1},     {gluupt_f, neglut, -1},      {gluupt_r, ncglu, -1},
    {glyc3pcdh_f, nglyc3p, -1},  {glyc3pcdh_r, ndhap, -1},    {glyc3pmdh, nglyc3p, -1},
    {gp_f, nglyglc, -1},         {gpif, nglc6p, -1},          {gpir, nfru6p, -1},
    {gpif2, nglc6p_b, -1},       {gpir2, nfru6p_b, -1},       {gs, nudpglc, -1},
    {idh_f, nmicit, -1},         {idh_r, nmkg, -1},           {kdh_f, nmkg, -1},
    {kdh_r, nsucoa, -1},         {lacupt_f, nelac, -1},       {lacupt_r, nlac, -1},
    {fldh, nlac, -1},            {rldh, ncpyr, -1},           {malic_f, ncmal, -1},
    {malic_r, ncpyr, -1},        {mmdh_f, nmmal, -1},         {mmdh_r, nmoaa, -1},
    {mpyrtrf, ncpyr, -1},        {mpyrtrr, nmpyr, -1},        {pc_f, nmpyr, -1},
    {pc_r, nmoaa, -1},           {pdhl, nmpyr, -1},           {cpepck_f, ncoaa, -1},
    {cpepck_r, ncpep, -1},       {pfkl1, nfru6p, -1},         {pfkl2, nfru6p_b, -1},
    {pfk2_1, nfru6p, -1},        {pfk2_2, nfru6p_b, -1},      {pgkf, nbpg13, -1},
    {pgkr, npg3, -1},            {pglm_f, nglc1p, -1},        {pglm_r, nglc6p_b, -1},
    {pgmf, npg3, -1},            {pgmr, npg2, -1},            {pgndh_f, npgn, -1},
    {106, nepyr, -1},            {107, ncpyr, -1},            {pkl, ncpep, -1},
    {rpi_f, nrul5p, -1},         {rpi_r, nrib5p, -1},         {rul5pepi_f, nrul5p, -1},
    {rul5pepi_r, nxyl5p, -1},    {scs_f, nsucoa, -1},         {scs_r, nsuc, -1},
    {sdh_f, nsuc, -1},           {sdh_r, nmfum, -1},          {timf, ndhap, -1},
    {timr, ngrap, -1},           {trik, ngra, -1},            {ugt_f, nglc1p, -1},
    {ugt_r, nudpglc, -1},
};
static_assert(sizeof divisors / sizeof divisors[0] == 94, "94 reactions move label at a specific rate");

// Reversal of the four bits of an index: succinate is symmetric, so a pattern
// and its mirror image are the same labelling.
constexpr int mirror[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// The loops below take the blocks as restrict pointers: the source and product
// are always different species, and the state is only read, so no two of them
// overlap and the compiler may keep entries in registers and vectorise.

// Exchange S <-> P with the index kept: one net term per isotopomer.
template <int n>
inline void exchangeblocks(const double* __restrict s, const double* __restrict p, double* __restrict ds,
                           double* __restrict dp, double a, double b)
{
    for (int k = 0; k < n; k++) {
        const double x = a * s[k] - b * p[k];
        ds[k] -= x;
        dp[k] += x;
    }
}
template <unsigned N>
inline void exchange(Metab<N>& S, Metab<N>& P, double a, double b)
{
    exchangeblocks<(1 << N)>(S.iso, P.iso, S.diso, P.diso, a, b);
}

// One-way transfer S -> P, source isotopomer k landing on map(k).
template <int n, class Map>
inline void onewayblocks(const double* __restrict s, double* __restrict ds, double* __restrict dp, double a, Map map)
{
    for (int k = 0; k < n; k++) {
        const double x = a * s[k];
        ds[k] -= x;
        dp[map(k)] += x;
    }
}
template <unsigned NS, unsigned NP, class Map>
inline void oneway(Metab<NS>& S, Metab<NP>& P, double a, Map map)
{
    onewayblocks<(1 << NS)>(S.iso, S.diso, P.diso, a, map);
}

// One-way transfer S -> P of four-carbon acids of which one side is symmetric:
// half of each isotopomer lands on its own index and half on its mirror image.
inline void symmetrisedblocks(const double* __restrict s, double* __restrict ds, double* __restrict dp, double a)
{
    for (int k = 0; k < 16; k++) {
        const double x = a * s[k];
        ds[k] -= x;
        dp[k] += x / 2;
        dp[mirror[k]] += x / 2;
    }
}
inline void symmetrised(Metab<4>& S, Metab<4>& P, double a) { symmetrisedblocks(S.iso, S.diso, P.diso, a); }

constexpr auto same = [](int k) { return k; };

template <unsigned N>
inline double blocksum(const Metab<N>& s)
{
    double sum = 0.0;
    for (int i = 0; i < (1 << N); i++) sum += s.iso[i];
    return sum;
}

}  // namespace

void Ldistr::specificrates()
{
    for (const Divisor& d : divisors) {
        const double c = d.second < 0 ? xx[d.first] : xx[d.first] * xx[d.second];
        fluxes[d.r] = per(fluxes[d.r], c);
    }
}

void Ldistr::labeltransfer()
{
    const double* s = fluxes;  // specific rates from here on

    // Glucose uptake, phosphorylation, isomerase, phosphofructokinase.
    exchange(egluc, cglc, s[glcuptakef], s[glcuptaker]);
    exchange(cglc, glc6p, s[gk1], s[g6phb1]);
    exchange(glc6p, fru6p, s[gpif], s[gpir]);
    exchange(fru6p, fru16bp, s[pfkl1], s[fbasel1]);

    // Aldolase on fructose 1,6-bisphosphate and fructose 1-phosphate.
    aldosplit(fru16bp.iso, fru16bp.diso, grap.iso, grap.diso, dhap.iso, dhap.diso, s[aldo0], s[aldo1]);
    grap.total = blocksum(grap);
    spInvsl(fru16bp.iso, fru16bp.diso, grap.iso, grap.diso, s[aldo6], grap.total);
    aldosplit(fru1p.iso, fru1p.diso, gra.iso, gra.diso, dhap.iso, dhap.diso, s[aldo2], s[aldo3]);
    gra.total = blocksum(gra);
    spInvsl(fru1p.iso, fru1p.diso, gra.iso, gra.diso, s[aldo7], gra.total);
    aldofbpfr1p(fru16bp.iso, fru16bp.diso, fru1p.iso, fru1p.diso, grap.iso, grap.diso, gra.iso, gra.diso, s[aldo4],
                s[aldo5]);

    // Lower glycolysis.
    exchange(dhap, grap, s[timf], s[timr]);
    exchange(grap, bpg13, s[gapdhf], s[gapdhr]);
    exchange(bpg13, pg3, s[pgkf], s[pgkr]);
    exchange(pg3, pg2, s[pgmf], s[pgmr]);
    exchange(pg2, cpep, s[enof], s[enor]);
    oneway(cpep, cpyr, s[pkl], same);
    exchange(cpyr, mpyr, s[mpyrtrf], s[mpyrtrr]);

    // Carboxylations add an unlabelled carbon at bit 0 (from CO2), the
    // decarboxylations remove bit 0.
    oneway(mpyr, moaa, s[pc_f], [](int k) { return k << 1; });
    oneway(moaa, mpyr, s[pc_r], [](int k) { return k >> 1; });
    oneway(coaa, cpep, s[cpepck_f], [](int k) { return k >> 1; });
    oneway(cpep, coaa, s[cpepck_r], [](int k) { return k << 1; });

    // Lactate and pyruvate, inside and outside the cells.
    exchange(lac, cpyr, s[fldh], s[rldh]);
    exchange(elac, lac, s[lacupt_f], s[lacupt_r]);
    exchange(epyr, cpyr, s[106], s[107]);

    // Pyruvate dehydrogenase: C1 of pyruvate leaves as CO2.
    oneway(mpyr, macoa, s[pdhl], [](int k) { return k & 3; });

    // Citric-acid cycle.
    csyn(macoa.iso, macoa.diso, moaa.iso, moaa.diso, mcit.diso, s[cs$]);
    exchange(mcit, micit, s[faco], s[raco]);
    // Isocitrate dehydrogenase: bit 3 leaves as CO2, the acetyl bits move down.
    oneway(micit, mkg, s[idh_f], [](int k) { return ((k >> 4) << 3) | (k & 7); });
    oneway(mkg, micit, s[idh_r], [](int k) { return ((k >> 3) << 4) | (k & 7); });
    oneway(mkg, sucoa, s[kdh_f], [](int k) { return k >> 1; });
    oneway(sucoa, mkg, s[kdh_r], [](int k) { return k << 1; });
    symmetrised(sucoa, suc, s[scs_f]);
    oneway(suc, sucoa, s[scs_r], same);
    symmetrised(suc, mfum, s[sdh_f]);
    symmetrised(mfum, suc, s[sdh_r]);
    oneway(mfum, mmal, s[fh_f], same);
    symmetrised(mmal, mfum, s[fh_r]);
    exchange(mmal, moaa, s[mmdh_f], s[mmdh_r]);

    // Glutamate uptake.
    exchange(eglut, cglu, s[gluupt_f], s[gluupt_r]);

    // Transaminations and carriers: one specific rate per substrate.
    const double v79 = fluxes[malkgmtrans_f], v80 = fluxes[malkgmtrans_r];
    exchange(mkg, ckg, per(v79, xx[nmkg]), per(v80, xx[nckg]));
    exchange(cmal, mmal, per(v79, xx[ncmal]), per(v80, xx[nmmal]));
    const double v17 = fluxes[aspglumtrans_f], v18 = fluxes[aspglumtrans_r];
    exchange(masp, casp, per(v17, xx[nmasp]), per(v18, xx[ncasp]));
    exchange(cglu, mglu, per(v17, xx[ncglu]), per(v18, xx[nmglu]));
    const double v2 = fluxes[aatm_f], v3 = fluxes[aatm_r];
    exchange(masp, moaa, per(v2, xx[nmasp]), per(v3, xx[nmoaa]));
    exchange(mkg, mglu, per(v2, xx[nmkg]), per(v3, xx[nmglu]));
    const double v0 = fluxes[aatc_f], v1 = fluxes[aatc_r];
    exchange(casp, coaa, per(v0, xx[ncasp]), per(v1, xx[ncoaa]));
    exchange(ckg, cglu, per(v0, xx[nckg]), per(v1, xx[ncglu]));
    exchange(ckg, cglu, per(fluxes[transa_f], xx[nckg]), per(fluxes[transa_r], xx[ncglu]));
    // Malate enters the mitochondria against citrate (citrate carrier) and against
    // phosphate (dicarboxylate carrier, reverse direction), and leaves by the reverse.
    exchange(cmal, mmal, per(fluxes[citmtr_f] + fluxes[dic_r], xx[ncmal]),
             per(fluxes[citmtr_r] + fluxes[dic_f], xx[nmmal]));

    exchange(cmal, coaa, s[cmdh_f], s[cmdh_r]);

    // Oxidative pentose phosphate pathway: C1 of 6-phosphogluconate leaves as CO2.
    oneway(glc6p, pgn, s[g6pdh], same);
    oneway(pgn, rul5p, s[pgndh_f], [](int k) { return k & 31; });
    exchange(rul5p, rib5p, s[rpi_f], s[rpi_r]);
    exchange(rul5p, xyl5p, s[rul5pepi_f], s[rul5pepi_r]);

    pentosetransfer();

    // The second hexose-phosphate pool, glycogen.
    exchange(cglc, glc6p_b, s[gk2], s[g6phb2]);
    exchange(glc6p_b, fru6p_b, s[gpif2], s[gpir2]);
    exchange(glc1p, glc6p_b, s[pglm_f], s[pglm_r]);
    exchange(glc1p, udpglc, s[ugt_f], s[ugt_r]);
    oneway(udpglc, glyglc, s[gs], same);
    oneway(glyglc, glc1p, s[gp_f], same);
    exchange(fru6p_b, fru16bp, s[pfkl2], s[fbasel2]);

    // Citrate export and ATP-citrate lyase: the acetyl bits 5, 4 become acetyl-CoA,
    // bits 3 to 0 oxaloacetate.
    exchange(mcit, ccit, per(fluxes[citmtr_f], xx[nmcit]), per(fluxes[citmtr_r], xx[nccit]));
    {
        const double a = s[citly_f];
        const double* c = ccit.iso;
        double* dc = ccit.diso;
        double* dacoa = cacoa.diso;
        double* doaa = coaa.diso;
        for (int k = 0; k < 64; k++) {
            const double x = a * c[k];
            dc[k] -= x;
            dacoa[k >> 4] += x;
            doaa[k & 15] += x;
        }
    }
    csyn(cacoa.iso, cacoa.diso, coaa.iso, coaa.diso, ccit.diso, s[citly_r]);

    // Cytosolic acetyl-CoA leaves the model into malonyl-CoA and fatty acids.
    {
        const double a = s[acoacar] + s[fasyn];
        for (int k = 0; k < 4; k++) cacoa.diso[k] -= a * cacoa.iso[k];
    }
    // Beta-oxidation gives unlabelled acetyl-CoA.
    macoa.diso[0] += 8 * fluxes[box];

    // Malic enzyme.
    oneway(cmal, cpyr, s[malic_f], [](int k) { return k >> 1; });
    oneway(cpyr, cmal, s[malic_r], [](int k) { return k << 1; });

    // Fructose and glyceraldehyde.
    exchange(efru, cfru, s[fruupt_f], s[fruupt_r]);
    oneway(cfru, fru1p, s[fruhk], same);
    oneway(gra, grap, s[trik], same);

    // Fructose 2,6-bisphosphate.
    exchange(fru6p, fru26bp, s[pfk2_1], s[pfb2_1]);
    exchange(fru6p_b, fru26bp_b, s[pfk2_2], s[pfb2_2]);

    // Glycerol 3-phosphate shuttle.
    exchange(glyc3p, dhap, s[glyc3pcdh_f] + s[glyc3pmdh], s[glyc3pcdh_r]);
}
