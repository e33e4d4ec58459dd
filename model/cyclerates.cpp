// Rates of the citric-acid cycle and its carriers, the shuttles, the
// respiratory chain, ATP use, the nucleotide kinases, phosphate transport and
// uptake, the lipids and the transaminations.
//
// Every rate reads its concentrations from xx, its parameters from Problem.nv,
// CO2 from cco2/mco2 and the outside phosphate level from xinit1[ncpi]; each
// entry of flx that belongs to these reactions is rewritten at every call.
#include "concentrations.h"
#include "fluxes.h"
#include "parray.h"
#include "ratelaws.h"
#include "rates.h"

namespace {
// Whole-number powers of the beta-oxidation and fatty-acid synthesis
// saturation terms, by repeated squaring.
inline double pow7(double a)
{
    // Four multiplications instead of six. A saturation term of 0.5 gives 0.25 for a2 and 1/128
    // for the result, so seven half-saturated factors leave under one percent of the full rate.
    const double a2 = a * a;
    return a2 * a2 * a2 * a;
}
// Three squarings replace seven multiplications: 0.5 becomes 0.25, then 0.0625, then 1/256.
inline double pow8(double a)
{
    const double a2 = a * a;
    const double a4 = a2 * a2;
    return a4 * a4;
}
// The square of pow7, so a term of 0.5 gives 1/16384. A modest fall in NADPH therefore slows
// fatty-acid synthesis sharply.
inline double pow14(double a)
{
    const double a7 = pow7(a);
    return a7 * a7;
}
}  // namespace

// Call this once xx holds the concentrations of the current evaluation and before flx is
// multiplied by dt, as distrkinetic does. No block here reads an flx entry, so the order of the
// blocks is free. Where a reaction has an _f and an _r entry, the net rate is their difference.
void cycle_rates()
{
    const double* const nv = Problem.nv;
    // An alias of xx, not a copy. The const keeps a rate from changing a concentration that later
    // rates still have to read.
    const double* const x = xx;

    // Aspartate aminotransferases, cytosolic and mitochondrial.
    flx[aatc_f] = fpingpong(x[ncasp], x[nckg], x[ncoaa], x[ncglu], nv[aatc_v], nv[aatc_kasp], nv[aatc_kiasp],
                            nv[aatc_kkg], nv[aatc_koaa], nv[aatc_kioaa], nv[aatc_kglu], nv[aatc_kiglu]);
    // The reverse call repeats the forward argument list and adds the equilibrium constant at the
    // end. Change both lists together, or the two directions would describe different enzymes.
    flx[aatc_r] = rpingpong(x[ncasp], x[nckg], x[ncoaa], x[ncglu], nv[aatc_v], nv[aatc_kasp], nv[aatc_kiasp],
                            nv[aatc_kkg], nv[aatc_koaa], nv[aatc_kioaa], nv[aatc_kglu], nv[aatc_kiglu], nv[aatc_keq]);
    // The same rate laws as in the cytosol, but with mitochondrial species and the separate aatm
    // parameters, so tuning one compartment leaves the other alone.
    flx[aatm_f] = fpingpong(x[nmasp], x[nmkg], x[nmoaa], x[nmglu], nv[aatm_v], nv[aatm_kasp], nv[aatm_kiasp],
                            nv[aatm_kkg], nv[aatm_koaa], nv[aatm_kioaa], nv[aatm_kglu], nv[aatm_kiglu]);
    flx[aatm_r] = rpingpong(x[nmasp], x[nmkg], x[nmoaa], x[nmglu], nv[aatm_v], nv[aatm_kasp], nv[aatm_kiasp],
                            nv[aatm_kkg], nv[aatm_koaa], nv[aatm_kioaa], nv[aatm_kglu], nv[aatm_kiglu], nv[aatm_keq]);

    // Aconitase.
    flx[faco] = fMMrev(x[nmcit], x[nmicit], nv[aco_v], nv[aco_kcit], nv[aco_kicit]);
    flx[raco] = rMMrev(x[nmcit], x[nmicit], nv[aco_v], nv[aco_kcit], nv[aco_kicit], nv[aco_keq]);

    // Acetyl-CoA carboxylase: activated by citrate, inhibited by palmitate.
    flx[acoacar] = nv[acoacar_v] * x[ncatp] / (x[ncatp] + nv[acoacar_katp]) * x[ncacoa] /
                   (nv[acoacar_kacoa] + x[ncacoa]) * cco2 / (cco2 + nv[acoacar_kco2]) * x[nccit] /
                   (x[nccit] + nv[acoacar_kcit]) / (1 + x[ncpalm] / nv[acoacar_kpalm]);

    // Adenylate kinase.
    flx[adk_f] = forbibirandom(x[namp], x[ncatp], x[ncadp], x[ncadp], nv[adk_v], nv[adk_kiamp], nv[adk_katp],
                               nv[adk_kiatp], nv[adk_kadp], nv[adk_kadp], nv[adk_kadp]);
    // The reaction turns one AMP and one ATP into two ADP, so ADP fills both product places and
    // its single constant fills all three product-side constant places.
    flx[adk_r] = revbibirandom(x[namp], x[ncatp], x[ncadp], x[ncadp], nv[adk_v], nv[adk_kiamp], nv[adk_katp],
                               nv[adk_kiatp], nv[adk_kadp], nv[adk_kadp], nv[adk_kadp], nv[adk_keq]);

    // Aspartate/glutamate carrier.
    flx[aspglumtrans_f] =
        forbibirandom(x[nmasp], x[ncglu], x[nmglu], x[ncasp], nv[aspglumtrans_v], nv[aspglumtrans_kimasp],
                      nv[aspglumtrans_kcglu], nv[40], nv[aspglumtrans_kmglu], nv[42], nv[aspglumtrans_kicasp]);
    // nv[40] and nv[42] are read by number and fill the places where the citrate/malate carrier
    // passes nv[citmtr_kicmal] and nv[citmtr_kimmal]. Renumbering the parameters would silently
    // change what these two calls read.
    flx[aspglumtrans_r] = revbibirandom(x[nmasp], x[ncglu], x[nmglu], x[ncasp], nv[aspglumtrans_v],
                                        nv[aspglumtrans_kimasp], nv[aspglumtrans_kcglu], nv[40],
                                        nv[aspglumtrans_kmglu], nv[42], nv[aspglumtrans_kicasp], nv[aspglumtrans_keq]);

    // ATP consumption and the ATP/ADP exchange.
    flx[atpase] = nv[atpase_k] * x[ncatp] / (x[ncatp] + nv[atpasse_katp]);
    // Forward takes ATP out of the mitochondrion and brings ADP in. The constants follow the order
    // of the species, a k and a ki for each, except for the second substrate, here cytosolic ADP,
    // which has only a k.
    flx[atpmtrans_f] =
        fpingpong(x[nmatp], x[ncadp], x[ncatp], x[nmadp], nv[atpmtrans_v], nv[atpmtrans_kmatp], nv[atpmtrans_kimatp],
                  nv[atpmtrans_kcadp], nv[atpmtrans_kcatp], nv[atpmtrans_kicatp], nv[atpmtrans_kmadp],
                  nv[atpmtrans_kimadp]);
    flx[atpmtrans_r] =
        rpingpong(x[nmatp], x[ncadp], x[ncatp], x[nmadp], nv[atpmtrans_v], nv[atpmtrans_kmatp], nv[atpmtrans_kimatp],
                  nv[atpmtrans_kcadp], nv[atpmtrans_kcatp], nv[atpmtrans_kicatp], nv[atpmtrans_kmadp],
                  nv[atpmtrans_kimadp], nv[atpmtrans_keq]);

    // Beta-oxidation of palmitate: eight CoA, seven CoQ and seven NAD per
    // palmitate, inhibited by malonyl-CoA.
    flx[box] = nv[box_v] * x[ncpalm] / (nv[box_kpalm] + x[ncpalm]) * pow8(x[nmcoa] / (nv[box_kcoa] + x[nmcoa])) *
               pow7(x[ncoq] / (nv[box_kcoq] + x[ncoq])) * pow7(x[nmnad] / (nv[box_knad] + x[nmnad])) * x[ncatp] /
               (x[ncatp] + nv[box_katp]) / (1 + x[nmalcoa] / nv[box_kmalcoa]);

    // ATP-citrate lyase.
    const double Vl = nv[citly_v] / (nv[citly_kcit] * nv[citly_katp] * nv[citly_kcoa]);
    // The two products of terms cover the enzyme with substrates bound and with products bound;
    // both contain the empty enzyme, so 1 is taken off once. With nothing present Dl is 1 - 1 + 1
    // = 1, so the divisions below stay defined. With the three substrates at their constants and
    // no products it is 8 - 1 + 1 = 8.
    const double Dl = (1 + x[nccit] / nv[citly_kcit]) * (1 + x[ncatp] / nv[citly_katp]) *
                          (1 + x[nccoa] / nv[citly_kcoa]) -
                      1 +
                      (1 + x[ncacoa] / nv[citly_kacoa]) * (1 + x[ncoaa] / nv[citly_koaa]) *
                          (1 + x[ncadp] / nv[citly_kadp]) * (1 + x[ncpi] / nv[citly_kpi]);
    // Vl already holds the division by the three substrate constants, so this is nv[citly_v] times
    // three concentration ratios over Dl. In the example of Dl = 8 the rate is nv[citly_v] / 8.
    flx[citly_f] = Vl * x[nccit] * x[ncatp] * x[nccoa] / Dl;
    // Uses the same Vl and Dl as the forward rate, so the two are equal exactly when the product
    // of the four products over that of the three substrates equals nv[citly_keq]. That constant
    // therefore has the unit of a concentration, and both it and the concentrations must use the
    // same unit.
    flx[citly_r] = Vl * x[ncoaa] * x[ncacoa] * x[ncadp] * x[ncpi] / nv[citly_keq] / Dl;

    // Citrate/malate carrier.
    flx[citmtr_f] = forbibirandom(x[nmcit], x[ncmal], x[nmmal], x[nccit], nv[citmtr_v], nv[citmtr_kimcit],
                                  nv[citmtr_kcmal], nv[citmtr_kicmal], nv[citmtr_kmmal], nv[citmtr_kimmal],
                                  nv[citmtr_kiccit]);
    // Forward exchanges mitochondrial citrate for cytosolic malate, so a positive net rate
    // supplies the citrate that ATP-citrate lyase and acetyl-CoA carboxylase read.
    flx[citmtr_r] = revbibirandom(x[nmcit], x[ncmal], x[nmmal], x[nccit], nv[citmtr_v], nv[citmtr_kimcit],
                                  nv[citmtr_kcmal], nv[citmtr_kicmal], nv[citmtr_kmmal], nv[citmtr_kimmal],
                                  nv[citmtr_kiccit], nv[citmtr_keq]);

    // Cytosolic malate dehydrogenase.
    flx[cmdh_f] = forddbibirev(x[ncnad], x[ncmal], x[ncoaa], x[ncnadh], nv[cmdh_v], nv[cmdh_knad], nv[cmdh_kinad],
                               nv[cmdh_kmal], nv[cmdh_kimal], nv[cmdh_koaa], nv[cmdh_kioaa], nv[cmdh_knadh],
                               nv[cmdh_kinadh]);
    // NAD comes first and NADH last, with malate and oxaloacetate between them, and the constants
    // follow as k and ki pairs in that order. Forward is malate oxidation, so oxaloacetate
    // reduction in the cytosol shows as cmdh_r above cmdh_f.
    flx[cmdh_r] = rorddbibirev(x[ncnad], x[ncmal], x[ncoaa], x[ncnadh], nv[cmdh_v], nv[cmdh_knad], nv[cmdh_kinad],
                               nv[cmdh_kmal], nv[cmdh_kimal], nv[cmdh_koaa], nv[cmdh_kioaa], nv[cmdh_knadh],
                               nv[cmdh_kinadh], nv[cmdh_keq]);

    // Cytosolic nucleoside-diphosphate kinase on GDP and UDP, each inhibiting the other.
    {
        // UDP lowers the v given to both GDP directions: at nv[cndk_kudp] it halves v1, at twice
        // that value it leaves a third. With no UDP, v1 is the full nv[cndk_v].
        const double v1 = nv[cndk_v] / (1 + x[nudp] / nv[cndk_kudp]);
        flx[cndk1_f] = fpingpong(x[ncatp], x[ncgdp], x[ncadp], x[ncgtp], v1, nv[cndk_katp], nv[cndk_kiatp],
                                 nv[cndk_kgdp], nv[cndk_kadp], nv[cndk_kiadp], nv[cndk_kgtp], nv[cndk_kigtp]);
        flx[cndk1_r] = rpingpong(x[ncatp], x[ncgdp], x[ncadp], x[ncgtp], v1, nv[cndk_katp], nv[cndk_kiatp],
                                 nv[cndk_kgdp], nv[cndk_kadp], nv[cndk_kiadp], nv[cndk_kgtp], nv[cndk_kigtp],
                                 nv[cndk_keq]);
        // The mirror image of v1, with GDP lowering the rate on UDP. Both nucleotide pairs share
        // nv[cndk_v], the ATP and ADP constants and one equilibrium constant, so a change to any
        // of these moves all four entries.
        const double v2 = nv[cndk_v] / (1 + x[ncgdp] / nv[cndk_kgdp]);
        flx[cndk2_f] = fpingpong(x[ncatp], x[nudp], x[ncadp], x[nutp], v2, nv[cndk_katp], nv[cndk_kiatp],
                                 nv[cndk_kudp], nv[cndk_kadp], nv[cndk_kiadp], nv[cndk_kutp], nv[cndk_kiutp]);
        flx[cndk2_r] = rpingpong(x[ncatp], x[nudp], x[ncadp], x[nutp], v2, nv[cndk_katp], nv[cndk_kiatp],
                                 nv[cndk_kudp], nv[cndk_kadp], nv[cndk_kiadp], nv[cndk_kutp], nv[cndk_kiutp],
                                 nv[cndk_keq]);
    }

    // Ubiquinol oxidation with its ATP synthesis (mass action).
    flx[coqhoxi] = nv[coqhoxi_k] * x[ncoqh] * (x[nmpi] * x[nmpi]) * (x[nmadp] * x[nmadp]);

    // Citrate synthase (irreversible; citrate inhibits).
    flx[cs$] = forbibirandom(x[nmacoa], x[nmoaa], 0, x[nmcit], nv[cs_v], nv[cs_kiacoa], nv[cs_koaa], nv[cs_kioaa], 1,
                             1, nv[107]);

    // Dicarboxylate carrier.
    flx[dic_f] = forbibirandom(x[nmmal], x[ncpi], x[nmpi], x[ncmal], nv[dic_V], nv[dic_kimmal], nv[dic_kcpi], nv[112],
                               nv[dic_kmpi], nv[114], nv[dic_kicmal]);
    // Forward takes malate out of the mitochondrion against phosphate. nv[112] and nv[114], read
    // by number, fill the second-substrate and first-product places that hold ki constants in the
    // citrate/malate calls.
    flx[dic_r] = revbibirandom(x[nmmal], x[ncpi], x[nmpi], x[ncmal], nv[dic_V], nv[dic_kimmal], nv[dic_kcpi], nv[112],
                               nv[dic_kmpi], nv[114], nv[dic_kicmal], nv[dic_keq]);

    // Fatty-acid synthesis: seven malonyl-CoA and fourteen NADPH per palmitate.
    flx[fasyn] = nv[fasyn_v] * pow7(x[nmalcoa] / (nv[fasyn_kmalcoA] + x[nmalcoa])) * x[ncacoa] /
                 (nv[fasyn_kcacoa] + x[ncacoa]) * pow14(x[nnadph] / (nv[fasyn_knadph] + x[nnadph]));

    // Fumarase.
    flx[fh_f] = fMMrev(x[nmfum], x[nmmal], nv[fh_v], nv[fh_kfum], nv[fh_kmal]);
    flx[fh_r] = rMMrev(x[nmfum], x[nmmal], nv[fh_v], nv[fh_kfum], nv[fh_kmal], nv[fh_keq]);

    // Glutamate uptake.
    flx[gluupt_f] = fMMrev(x[neglut], x[ncglu], nv[gluupt_v], nv[gluupt_kglu], nv[gluupt_kglu]);
    // One constant serves both sides of the membrane, so outside and inside glutamate are weighed
    // alike; nv[gluupt_keq] is what the reverse call adds.
    flx[gluupt_r] = rMMrev(x[neglut], x[ncglu], nv[gluupt_v], nv[gluupt_kglu], nv[gluupt_kglu], nv[gluupt_keq]);

    // Isocitrate dehydrogenase.
    const double Di = nv[idh_kicit] * nv[idh_knad] *
                      ((1 + x[nmicit] / nv[idh_kicit]) * (1 + x[nmnad] / nv[idh_knad]) - 1 +
                       (1 + mco2 / nv[idh_kco2]) * (1 + x[nmkg] / nv[idh_kkg]) * (1 + x[nmnadh] / nv[idh_knadh]));
    // Di is already multiplied by the two substrate constants, so nv[idh_v] is not divided
    // beforehand. With isocitrate and NAD at their constants, no 2-oxoglutarate or NADH, and mco2
    // equal to nv[idh_kco2], the bracket is 4 - 1 + 2 = 5 and the rate is nv[idh_v] / 5.
    flx[idh_f] = nv[idh_v] * x[nmicit] * x[nmnad] / Di;
    // Three products stand against two substrates, so nv[idh_keq] has the unit of a concentration.
    // The rate is zero as long as 2-oxoglutarate or NADH is missing, although CO2 is present.
    flx[idh_r] = nv[idh_v] * mco2 * x[nmkg] * x[nmnadh] / nv[idh_keq] / Di;

    // 2-Oxoglutarate dehydrogenase.
    const double Vk = nv[kdh_v] / (nv[kdh_kkg] * nv[kdh_knad] * nv[kdh_kcoa]);
    // CO2 is held constant, so its term never drops out: with all other species at zero Dk is 1 +
    // mco2 / nv[kdh_kco2], not 1.
    const double Dk = (1 + x[nmkg] / nv[kdh_kkg]) * (1 + x[nmnad] / nv[kdh_knad]) * (1 + x[nmcoa] / nv[kdh_kcoa]) +
                      (1 + x[nsucoa] / nv[kdh_ksucoa]) * (1 + x[nmnadh] / nv[kdh_knadh]) * (1 + mco2 / nv[kdh_kco2]) -
                      1;
    flx[kdh_f] = Vk * x[nmkg] * x[nmnad] * x[nmcoa] / Dk;
    // Three species stand on each side, so nv[kdh_keq] has no unit. If it is 10, the two rates
    // balance when NADH times succinyl-CoA times CO2 is ten times the product of the substrates.
    flx[kdh_r] = Vk * x[nmnadh] * x[nsucoa] * mco2 / nv[kdh_keq] / Dk;

    // Malic enzyme.
    const double Vme = nv[malic_v] / (nv[malic_kmal] * nv[malic_knadp]);
    // The cytosolic cco2 is used here, where the dehydrogenases above use mco2. It sits on the
    // product side and slows both directions by enlarging Dme.
    const double Dme = (1 + x[ncmal] / nv[malic_kmal]) * (1 + x[nnadp] / nv[malic_knadp]) - 1 +
                       (1 + x[nnadph] / nv[malic_knadph]) * (1 + cco2 / nv[malic_kco2]) *
                           (1 + x[ncpyr] / nv[malic_kpyr]);
    flx[malic_f] = Vme * x[ncmal] * x[nnadp] / Dme;
    // With cco2 constant, pyruvate and NADPH decide whether this direction runs; either one at
    // zero stops it.
    flx[malic_r] = Vme * x[nnadph] * cco2 * x[ncpyr] / nv[malic_keq] / Dme;

    // Malate/2-oxoglutarate carrier.
    flx[malkgmtrans_f] =
        forbibirandom(x[nmkg], x[ncmal], x[nmmal], x[nckg], nv[malkgmtrans_v], nv[malkgmtrans_kimkg],
                      nv[malkgmtrans_kcmal], nv[257], nv[malkgmtrans_kmmal], nv[259], nv[malkgmtrans_kickg]);
    // Forward exports 2-oxoglutarate and imports malate. nv[257] and nv[259] depend on the
    // parameter numbering in the same way as nv[40] and nv[42] above.
    flx[malkgmtrans_r] =
        revbibirandom(x[nmkg], x[ncmal], x[nmmal], x[nckg], nv[malkgmtrans_v], nv[malkgmtrans_kimkg],
                      nv[malkgmtrans_kcmal], nv[257], nv[malkgmtrans_kmmal], nv[259], nv[malkgmtrans_kickg],
                      nv[malkgmtrans_keq]);

    // Mitochondrial malate dehydrogenase.
    flx[mmdh_f] = forddbibirev(x[nmnad], x[nmmal], x[nmoaa], x[nmnadh], nv[mmdh_v], nv[mmdh_knad], nv[mmdh_kinad],
                               nv[mmdh_kmal], nv[mmdh_kimal], nv[mmdh_koaa], nv[mmdh_kioaa], nv[mmdh_knadh],
                               nv[mmdh_kinadh]);
    // Argument order and direction match the cytosolic enzyme, with forward making oxaloacetate,
    // but every constant is separate.
    flx[mmdh_r] = rorddbibirev(x[nmnad], x[nmmal], x[nmoaa], x[nmnadh], nv[mmdh_v], nv[mmdh_knad], nv[mmdh_kinad],
                               nv[mmdh_kmal], nv[mmdh_kimal], nv[mmdh_koaa], nv[mmdh_kioaa], nv[mmdh_knadh],
                               nv[mmdh_kinadh], nv[mmdh_keq]);

    // Mitochondrial nucleoside-diphosphate kinase.
    flx[mndk_f] = fpingpong(x[nmatp], x[nmgdp], x[nmadp], x[nmgtp], nv[mndk_v], nv[mndk_katp], nv[mndk_kiatp],
                            nv[mndk_kgdp], nv[mndk_kadp], nv[mndk_kiadp], nv[mndk_kgtp], nv[mndk_kigtp]);
    // GDP is the only acceptor here, so nv[mndk_v] goes in unreduced, unlike v1 and v2 of the
    // cytosolic enzyme.
    flx[mndk_r] = rpingpong(x[nmatp], x[nmgdp], x[nmadp], x[nmgtp], nv[mndk_v], nv[mndk_katp], nv[mndk_kiatp],
                            nv[mndk_kgdp], nv[mndk_kadp], nv[mndk_kiadp], nv[mndk_kgtp], nv[mndk_kigtp], nv[mndk_keq]);

    // Mitochondrial pyruvate carrier (malate competes on both sides).
    {
        // Malate raises the half-saturation constant and leaves v alone, so enough pyruvate can
        // overcome it. Cytosolic malate at nv[mpyrtr_kimal] doubles kc; km is raised only by
        // mitochondrial malate. Both directions must get the same kc and km.
        const double kc = nv[mpyrtr_kpyr] * (1 + x[ncmal] / nv[mpyrtr_kimal]);
        const double km = (1 + x[nmmal] / nv[mpyrtr_kimal]) * nv[mpyrtr_kpyr];
        flx[mpyrtrf] = fMMrev(x[ncpyr], x[nmpyr], nv[mpyrtr_v], kc, km);
        flx[mpyrtrr] = rMMrev(x[ncpyr], x[nmpyr], nv[mpyrtr_v], kc, km, nv[fmpyrtr_keq]);
    }

    // NADH dehydrogenase with its ATP synthesis (mass action).
    flx[nadhdh] = nv[nadhdh_k] * x[nmnadh] * x[ncoq] * x[nmpi] * x[nmadp];

    // Pyruvate carboxylase, activated by acetyl-CoA.
    const double Vpc = (1 + nv[pc_beta] * x[nmacoa] / nv[pc_kacoa]) / (1 + x[nmacoa] / nv[pc_kacoa]) * nv[pc_v] /
                       (nv[pc_katp] * nv[pc_kpyr] * nv[pc_kco2]);
    // CO2 is a substrate here, so its constant term enlarges the first product even when ATP and
    // pyruvate are absent.
    const double Dpc = (1 + x[nmatp] / nv[pc_katp]) * (1 + mco2 / nv[pc_kco2]) * (1 + x[nmpyr] / nv[pc_kpyr]) - 1 +
                       (1 + x[nmadp] / nv[pc_kadp]) * (1 + x[nmpi] / nv[pc_kpi]) * (1 + x[nmoaa] / nv[pc_koaa]);
    // Vpc carries the activation into both directions, so acetyl-CoA changes the speed but not the
    // balance point. Its factor is 1 without acetyl-CoA and approaches nv[pc_beta] at high levels;
    // with nv[pc_beta] = 10 and acetyl-CoA at nv[pc_kacoa] it is 11 / 2 = 5.5.
    flx[pc_f] = Vpc * x[nmpyr] * x[nmatp] * mco2 / Dpc;
    flx[pc_r] = Vpc * x[nmoaa] * x[nmadp] * x[nmpi] / nv[pc_keq] / Dpc;

    // Pyruvate dehydrogenase: weight nv[303] of the phosphorylated form.
    const double Xpdh = nv[pdh_v] * x[nmcoa] * x[nmnad] * x[nmpyr] /
                        (((1 + x[nmacoa] / nv[pdh_kiacoa]) * nv[pdh_kcoa] + x[nmcoa]) *
                         ((1 + x[nmnadh] / nv[pdh_kinadh]) * nv[pdh_knad] + x[nmnad]) * (nv[pdh_kpyr] + x[nmpyr]));
    // Xpdh is common to both forms, so only the weighted factor differs. With nv[303] = 0.25,
    // nv[pdh_alfadp] = 1 and nv[pdh_alfap] = 0.2 the rate is (0.75 + 0.05) * Xpdh. Keep nv[303]
    // between 0 and 1, or one weight turns negative.
    flx[pdhl] = (1 - nv[303]) * nv[pdh_alfadp] * Xpdh + nv[303] * nv[pdh_alfap] * Xpdh;

    // PEP carboxykinase.
    const double Dck = nv[cpepck_kgtp] * nv[cpepck_koaa] *
                       ((1 + x[ncoaa] / nv[cpepck_koaa]) * (1 + x[ncgtp] / nv[cpepck_kgtp]) - 1 +
                        (1 + x[ncgdp] / nv[310]) * (1 + x[ncpep] / nv[309]) * (1 + cco2 / nv[311]));
    // Dck includes both substrate constants. With GTP at three times its constant, oxaloacetate at
    // its own, no GDP or PEP, and cco2 equal to nv[311], the bracket is 2 * 4 - 1 + 2 = 9 and the
    // rate is 3/9 of nv[cpepck_v].
    flx[cpepck_f] = nv[cpepck_v] * x[ncgtp] * x[ncoaa] / Dck;
    // nv[305] takes the place that the keq parameters hold in the other pairs: it divides the
    // reverse rate only and so sets where the two directions balance.
    flx[cpepck_r] = nv[cpepck_v] * x[ncgdp] * x[ncpep] * cco2 / (nv[305] * Dck);

    // Phosphate carrier and phosphate uptake: net rates in one entry each. The
    // outside phosphate level is the run's initial cytosolic phosphate.
    flx[pimtr] = fMMrev(x[ncpi], x[nmpi], nv[pimtr_v], nv[pimtr_kcpi], nv[pimtr_kmpi]) -
                 rMMrev(x[ncpi], x[nmpi], nv[pimtr_v], nv[pimtr_kcpi], nv[pimtr_kmpi], nv[pimtr_keq]);
    // xinit1 is not updated by the evaluation, so the outside acts as a constant reservoir while
    // x[ncpi] moves. As a difference of two rates, this entry can be negative, which means a net
    // loss from the cytosol.
    flx[piuptake] = fMMrev(xinit1[ncpi], x[ncpi], nv[piuptake_vmaxaparent], nv[piuptake_kpi], nv[piuptake_kpi]) -
                    rMMrev(xinit1[ncpi], x[ncpi], nv[piuptake_vmaxaparent], nv[piuptake_kpi], nv[piuptake_kpi],
                           nv[359]);

    // Pyrophosphatase.
    flx[ppase] = fMMrev(x[nppi], 0, nv[ppase_v], nv[ppase_kppi], 1);

    // Succinyl-CoA synthetase.
    const double Vs = nv[scs_v] / (nv[scs_ksucoa] * nv[scs_kgdp] * nv[scs_kpi]);
    // With all six species at their constants Ds is 8 - 1 + 8 = 15, so products slow the forward
    // rate from 1/8 to 1/15 of nv[scs_v] even before the reverse rate is subtracted.
    const double Ds = (1 + x[nsucoa] / nv[scs_ksucoa]) * (1 + x[nmgdp] / nv[scs_kgdp]) * (1 + x[nmpi] / nv[scs_kpi]) -
                      1 + (1 + x[nsuc] / nv[scs_ksuc]) * (1 + x[nmgtp] / nv[scs_kgtp]) * (1 + x[nmcoa] / nv[scs_kcoa]);
    flx[scs_f] = Vs * x[nsucoa] * x[nmgdp] * x[nmpi] / Ds;
    flx[scs_r] = Vs * x[nmgtp] * x[nsuc] * x[nmcoa] / nv[scs_keq] / Ds;

    // Succinate dehydrogenase.
    flx[sdh_f] = forbibirandom(x[ncoq], x[nsuc], x[nmfum], x[ncoqh], nv[sdh_v], nv[sdh_kicoq], nv[sdh_ksuc],
                               nv[sdh_kisuc], nv[sdh_kfum], nv[sdh_kifum], nv[sdh_kicoqh]);
    // Ubiquinone and ubiquinol take the outer places, succinate and fumarate the inner ones; the
    // ki values at both ends belong to the quinones.
    flx[sdh_r] = revbibirandom(x[ncoq], x[nsuc], x[nmfum], x[ncoqh], nv[sdh_v], nv[sdh_kicoq], nv[sdh_ksuc],
                               nv[sdh_kisuc], nv[sdh_kfum], nv[sdh_kifum], nv[sdh_kicoqh], nv[sdh_keq]);

    // Cytosolic 2-oxoglutarate/glutamate transamination, inhibited by aspartate.
    {
        // Aspartate at nv[425] halves v and at three times that level leaves a quarter. The
        // reduced v goes to both directions, so neither is favoured by the inhibition.
        const double v = nv[transa_v] / (1 + x[ncasp] / nv[425]);
        flx[transa_f] = fMMrev(x[nckg], x[ncglu], v, nv[transa_kg], nv[transa_kglu]);
        flx[transa_r] = rMMrev(x[nckg], x[ncglu], v, nv[transa_kg], nv[transa_kglu], nv[transa_keq]);
    }
}
