// Reaction rates of the right-hand side: every closed-form rate against its
// formula written out independently at a generic state, the mechanism calls,
// the weight switches of the phosphorylation forms, the equilibria and limits
// that always hold, that every entry of flx is written at every evaluation,
// and the frame of the right-hand side (pool sums, rate scale).
#include "concentrations.h"
#include "fluxes.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "rates.h"
#include "scales.h"
#include "state.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// The rate laws written out on their own (not the model's implementation).
namespace ref {
// Saturation law with V and Km ahead of the concentration, unlike the other helpers here, which
// take concentrations first. At S = Km it gives V / 2.
double MM(double V, double Km, double S) { return V * S / (Km + S); }
// Multiplying Ks into the bracket gives Ks + S + Ks * P / Kp, so the product only raises the
// apparent Ks. With P = 0 this is MM(V, Ks, S).
double fMMrev(double S, double P, double V, double Ks, double Kp) { return V * S / (Ks * (1 + S / Ks + P / Kp)); }
// Uses the same denominator as fMMrev, so the two cancel exactly when P / S = Keq. With S = 1, P =
// 2 and Keq = 2, both numerators reduce to V.
double rMMrev(double S, double P, double V, double Ks, double Kp, double Keq)
{
    return V * P / (Keq * Ks * (1 + S / Ks + P / Kp));
}
// Denominator shared by the ordered forward and reverse laws; sharing it is what makes their ratio
// A * B * Keq / (P * Q), whatever the constants are. The leading 1 keeps it nonzero when all four
// concentrations are zero, so the rate is then 0 and not NaN.
double Do(double A, double B, double P, double Q, double Ka, double Kia, double Kb, double Kib, double Kp, double Kip,
          double Kq, double Kiq)
{
    return 1 + A / Kia + A * B / (Kia * Kb) + Ka * B / (Kia * Kb) + A * B * P / (Kip * Kia * Kb) + Kq * P / (Kiq * Kp) +
           Kq * A * P / (Kia * Kiq * Kp) + Q / Kiq + Ka * B * Q / (Kia * Kb * Kiq) + P * Q / (Kiq * Kp) +
           B * P * Q / (Kib * Kiq * Kp);
}
// After the four concentrations and V, the constants run as Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq.
// They are all plain doubles, so a swapped pair in a call below still compiles and shows up only
// as a wrong value.
double forddbibirev(double A, double B, double P, double Q, double V, double Ka, double Kia, double Kb, double Kib,
                    double Kp, double Kip, double Kq, double Kiq)
{
    return V * A * B / (Kia * Kb * Do(A, B, P, Q, Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq));
}
// Takes the forward law's argument list with Keq added at the end, so a forward call can be turned
// into its reverse by appending one constant.
double rorddbibirev(double A, double B, double P, double Q, double V, double Ka, double Kia, double Kb, double Kib,
                    double Kp, double Kip, double Kq, double Kiq, double Keq)
{
    return V * (P * Q / Keq) / (Kia * Kb * Do(A, B, P, Q, Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq));
}
// Denominator of the random law. It takes no Ka or Kq, and Kp enters only the P * Q term while Kip
// enters only the P term. Calls that pass P = 0 can therefore give any nonzero value for both
// constants.
double Dr(double A, double B, double P, double Q, double Kia, double Kb, double Kib, double Kp, double Kip, double Kiq)
{
    return 1 + A / Kia + A * B / (Kia * Kb) + B / Kib + P / Kip + Q / Kiq + P * Q / (Kp * Kiq);
}
// The list of constants is shorter than in the ordered law: Kia, Kb, Kib, Kp, Kip, Kiq. Calls
// below that use numbered parameters have to be matched against these positions.
double forbibirandom(double A, double B, double P, double Q, double V, double Kia, double Kb, double Kib, double Kp,
                     double Kip, double Kiq)
{
    return V * A * B / (Kia * Kb * Dr(A, B, P, Q, Kia, Kb, Kib, Kp, Kip, Kiq));
}
// Divides P * Q by Keq before scaling by V, over the same Dr as the forward law, so the pair
// balances at P * Q / (A * B) = Keq.
double revbibirandom(double A, double B, double P, double Q, double V, double Kia, double Kb, double Kib, double Kp,
                     double Kip, double Kiq, double Keq)
{
    return V * (P * Q / Keq) / (Kia * Kb * Dr(A, B, P, Q, Kia, Kb, Kib, Kp, Kip, Kiq));
}
// Unlike Do and Dr, this sum has no constant term: with all four concentrations zero it is 0 and
// the laws built on it become 0 / 0. One nonzero A or B is enough to avoid that.
double Dp(double A, double B, double P, double Q, double Ka, double Kia, double Kb, double Kp, double Kip, double Kq,
          double Kiq)
{
    return A / Kia + A * B / (Kia * Kb) + Ka * B / (Kia * Kb) + P / Kip + A * P / (Kia * Kb * Kiq) +
           Kp * Q / (Kip * Kq) + P * Q / (Kip * Kq);
}
// With P = Q = 0 the terms holding Kp, Kip, Kq and Kiq vanish, which is why a call without
// products can pass 1 for those four.
double fpingpong(double A, double B, double P, double Q, double V, double Ka, double Kia, double Kb, double Kp,
                 double Kip, double Kq, double Kiq)
{
    return V * A * B / (Kia * Kb * Dp(A, B, P, Q, Ka, Kia, Kb, Kp, Kip, Kq, Kiq));
}
// Reverse partner of fpingpong over the same Dp. Keq again comes last, after Kiq.
double rpingpong(double A, double B, double P, double Q, double V, double Ka, double Kia, double Kb, double Kp,
                 double Kip, double Kq, double Kiq, double Keq)
{
    return V * (P * Q / Keq) / (Kia * Kb * Dp(A, B, P, Q, Ka, Kia, Kb, Kp, Kip, Kq, Kiq));
}
}  // namespace ref

// Expected rates and intermediate terms; the entries of the mechanism models stay NaN.
struct Expected {
    // Indexed like the model's flx, so a row number can be used on both sides of a comparison.
    double flx[nflx];
    // Inputs of the two-form rates: the pk terms feed row 108 and the gp terms row 63. They are
    // kept so that a test can check them against the model's globals and use a single form's rate
    // as the expected value at weight 0 or 1.
    double pk_fp, pk_fdp, pk_alfafp, pk_alfafdp, pk_ppep, pk_kdpep, pk_vp, pk_vdp;
    double gp_vmaxdp, gp_vmaxp, gp_vdp, gp_vp;
    double Xpdh;  // pyruvate dehydrogenase without its form weights
};

// Every closed-form rate from concentrations s, parameters k, cytosolic and
// mitochondrial CO2 and the outside phosphate level.
Expected expected_rates(const double* s, const double* k, double co2c, double co2m, double xinit_cpi)
{
    // The members start uninitialised. The loop below covers flx, and each of the named terms is
    // assigned further down before the struct is returned.
    Expected e;
    // NaN marks a row without a closed form. close() rejects a NaN expectation, so such a row
    // cannot pass by accident, and the pool test uses isfinite to skip it.
    for (double& v : e.flx) v = std::numeric_limits<double>::quiet_NaN();
    // Used in the exponent of gp_vmaxp, where it is combined with base 10, not base e.
    const double ln2 = 0.6931471805599453;
    // The two bracketed products are the product side and the substrate side, and each contains a
    // 1; subtracting 1 leaves a single one. With zero concentrations the bracket is 1 - 1 + 1 = 1.
    // The substrate constants are multiplied in here, so the numerators of rows 52 and 53 carry
    // plain V.
    const double Dg = k[gapdh_kgrap] * k[gapdh_knad] * k[gapdh_kpi] *
                      ((1 + s[nbpg13] / k[gapdh_kbpg13]) * (1 + s[ncnadh] / k[gapdh_knadh]) - 1 +
                       (1 + s[ngrap] / k[gapdh_kgrap]) * (1 + s[ncnad] / k[gapdh_knad]) * (1 + s[ncpi] / k[gapdh_kpi]));
    // Equals krul5p * (1 + npgn / kipgn + nrib5p / krib5p + nrul5p / krul5p). npgn therefore acts
    // as a competitor: it raises the apparent constant of nrul5p without changing the rate at
    // saturation.
    const double Dri =
        (1 + s[npgn] / k[rpi_kipgn]) * k[rpi_krul5p] + k[rpi_krul5p] * s[nrib5p] / k[rpi_krib5p] + s[nrul5p];
    // Here the substrate constants divide V, while in Dg they multiply the denominator. Both
    // conventions give the same kind of rate, but they must not be mixed: Vl belongs with the
    // dimensionless Dl.
    const double Vl = k[citly_v] / (k[citly_kcit] * k[citly_katp] * k[citly_kcoa]);
    // Substrate side minus 1 plus product side, with three substrates and four products. Rows 23
    // and 24 both divide by it.
    const double Dl = (1 + s[nccit] / k[citly_kcit]) * (1 + s[ncatp] / k[citly_katp]) * (1 + s[nccoa] / k[citly_kcoa]) -
                      1 +
                      (1 + s[ncacoa] / k[citly_kacoa]) * (1 + s[ncoaa] / k[citly_koaa]) *
                          (1 + s[ncadp] / k[citly_kadp]) * (1 + s[ncpi] / k[citly_kpi]);
    // Follows the Dg convention, with the substrate constants inside the denominator. CO2 is a
    // product here and comes from the co2m argument because it has no entry in s.
    const double Di = k[idh_kicit] * k[idh_knad] *
                      ((1 + s[nmicit] / k[idh_kicit]) * (1 + s[nmnad] / k[idh_knad]) - 1 +
                       (1 + co2m / k[idh_kco2]) * (1 + s[nmkg] / k[idh_kkg]) * (1 + s[nmnadh] / k[idh_knadh]));
    // V over the three substrate constants, to be used with the dimensionless Dk for rows 71 and
    // 72.
    const double Vk = k[kdh_v] / (k[kdh_kkg] * k[kdh_knad] * k[kdh_kcoa]);
    const double Dk = (1 + s[nmkg] / k[kdh_kkg]) * (1 + s[nmnad] / k[kdh_knad]) * (1 + s[nmcoa] / k[kdh_kcoa]) +
                      (1 + s[nsucoa] / k[kdh_ksucoa]) * (1 + s[nmnadh] / k[kdh_knadh]) * (1 + co2m / k[kdh_kco2]) - 1;
    // Convention of Vl again. The matching Dme takes co2c, the cytosolic level, whereas Di, Dk and
    // Dpc take co2m; exchanging the two would be noticed because the test state gives them
    // different values.
    const double Vme = k[malic_v] / (k[malic_kmal] * k[malic_knadp]);
    const double Dme = (1 + s[ncmal] / k[malic_kmal]) * (1 + s[nnadp] / k[malic_knadp]) - 1 +
                       (1 + s[nnadph] / k[malic_knadph]) * (1 + co2c / k[malic_kco2]) * (1 + s[ncpyr] / k[malic_kpyr]);
    // nmacoa scales V by (1 + beta * x) / (1 + x) with x = nmacoa / kacoa. The factor is 1 at x =
    // 0, (1 + beta) / 2 at x = 1, and approaches beta for large x.
    const double Vpc = (1 + k[pc_beta] * s[nmacoa] / k[pc_kacoa]) / (1 + s[nmacoa] / k[pc_kacoa]) * k[pc_v] /
                       (k[pc_katp] * k[pc_kpyr] * k[pc_kco2]);
    // CO2 stands on the substrate side here, in contrast to Di, Dk and Dme. That is why the
    // equilibrium test treats row 88 as mit_substrate.
    const double Dpc = (1 + s[nmatp] / k[pc_katp]) * (1 + co2m / k[pc_kco2]) * (1 + s[nmpyr] / k[pc_kpyr]) - 1 +
                       (1 + s[nmadp] / k[pc_kadp]) * (1 + s[nmpi] / k[pc_kpi]) * (1 + s[nmoaa] / k[pc_koaa]);
    // Product of three saturation terms. nmacoa raises the apparent constant of nmcoa and nmnadh
    // that of nmnad, so at nmacoa = kiacoa twice as much nmcoa is needed for the same term. The
    // two form factors are applied later, in row 90.
    const double Xpdh = k[pdh_v] * s[nmcoa] * s[nmnad] * s[nmpyr] /
                        (((1 + s[nmacoa] / k[pdh_kiacoa]) * k[pdh_kcoa] + s[nmcoa]) *
                         ((1 + s[nmnadh] / k[pdh_kinadh]) * k[pdh_knad] + s[nmnad]) * (k[pdh_kpyr] + s[nmpyr]));
    // Dg convention, with kgtp * koaa multiplied in. The product-side constants are read by
    // number: 310 for ncgdp, 309 for ncpep and 311 for CO2, so the index order differs from the
    // order of the factors.
    const double Dck = k[cpepck_kgtp] * k[cpepck_koaa] *
                       ((1 + s[ncoaa] / k[cpepck_koaa]) * (1 + s[ncgtp] / k[cpepck_kgtp]) - 1 +
                        (1 + s[ncgdp] / k[310]) * (1 + s[ncpep] / k[309]) * (1 + co2c / k[311]));
    // Paired with the dimensionless Ds for rows 114 and 115, in the same way as Vl with Dl.
    const double Vs = k[scs_v] / (k[scs_ksucoa] * k[scs_kgdp] * k[scs_kpi]);
    const double Ds = (1 + s[nsucoa] / k[scs_ksucoa]) * (1 + s[nmgdp] / k[scs_kgdp]) * (1 + s[nmpi] / k[scs_kpi]) - 1 +
                      (1 + s[nsuc] / k[scs_ksuc]) * (1 + s[nmgtp] / k[scs_kgtp]) * (1 + s[nmcoa] / k[scs_kcoa]);
    e.Xpdh = Xpdh;
    // Hill term of nfru16bp: 0 without it, 0.5 when it equals kpfru16bp, towards 1 at saturation.
    // The terms below use it as a position between two limiting parameter values.
    e.pk_fp = std::pow(s[nfru16bp], k[pk_nfru16bp]) /
              (std::pow(k[pk_kpfru16bp], k[pk_nfru16bp]) + std::pow(s[nfru16bp], k[pk_nfru16bp]));
    // Same exponent as pk_fp but its own half-saturation constant, so the two enzyme forms respond
    // at different nfru16bp levels.
    e.pk_fdp = std::pow(s[nfru16bp], k[pk_nfru16bp]) /
               (std::pow(k[pk_kdpfru16bp], k[pk_nfru16bp]) + std::pow(s[nfru16bp], k[pk_nfru16bp]));
    // Linear interpolation: pk_alfap when pk_fp = 0, pk_alfaend when pk_fp = 1, and halfway
    // between them at pk_fp = 0.5. Both forms share the end value.
    e.pk_alfafp = (k[pk_alfap] - k[pk_alfaend]) * (1 - e.pk_fp) + k[pk_alfaend];
    e.pk_alfafdp = (k[pk_alfadp] - k[pk_alfaend]) * (1 - e.pk_fdp) + k[pk_alfaend];
    // The half-saturation constant for ncpep moves the same way, from kppep without nfru16bp to
    // the common kminpep at full activation.
    e.pk_ppep = (k[pk_kppep] - k[pk_kminpep]) * (1 - e.pk_fp) + k[pk_kminpep];
    e.pk_kdpep = (k[pk_kdppep] - k[pk_kminpep]) * (1 - e.pk_fdp) + k[pk_kminpep];
    // Four factors: the interpolated maximum, a Hill term in ncpep whose constant is raised by
    // ncpyr, saturation in ncadp, and an activation running from alfapbase at pk_fp = 0 to 1 at
    // pk_fp = 1. Since the base remains, the rate need not vanish without nfru16bp.
    e.pk_vp = e.pk_alfafp * k[pk_v] * std::pow(s[ncpep], k[pk_nppep]) /
              (std::pow(((1 + s[ncpyr] / k[377]) * e.pk_ppep), k[pk_nppep]) + std::pow(s[ncpep], k[pk_nppep])) *
              s[ncadp] / (k[pk_kadp] + s[ncadp]) * ((1 - k[pk_alfapbase]) * e.pk_fp + k[pk_alfapbase]);
    // Same structure as pk_vp with the other form's exponent, interpolated terms and base. k[377]
    // and pk_kadp are common to both forms.
    e.pk_vdp = e.pk_alfafdp * k[pk_v] * std::pow(s[ncpep], k[pk_ndppep]) /
               (std::pow(((1 + s[ncpyr] / k[377]) * e.pk_kdpep), k[pk_ndppep]) + std::pow(s[ncpep], k[pk_ndppep])) *
               s[ncadp] / (k[pk_kadp] + s[ncadp]) * ((1 - k[pk_alfadpbase]) * e.pk_fdp + k[pk_alfadpbase]);
    // namp lifts the maximum from v * kampdpbase at zero towards v * kampdpmax at saturation; at
    // namp = kampdpa it is v times the mean of the two.
    e.gp_vmaxdp =
        k[gp_v] * ((k[gp_kampdpmax] - k[gp_kampdpbase]) * s[namp] / (k[gp_kampdpa] + s[namp]) + k[gp_kampdpbase]);
    // Falls exponentially with ncglc. At ncglc = kglcpi the factor is 10^(-0.6931) = 0.2027, not
    // one half, because the exponent has base 10. The glucose test below pins this number.
    e.gp_vmaxp = k[gp_v] * std::pow(10, (-s[ncglc] * ln2 / k[gp_kglcpi]));
    // The two forms have the same product of saturations in nglyglc and ncpi; they differ in the
    // constants and in which effector sets the maximum.
    e.gp_vdp = e.gp_vmaxdp * s[nglyglc] * s[ncpi] / ((k[gp_kglycdp] + s[nglyglc]) * (k[gp_kpdp] + s[ncpi]));
    e.gp_vp = e.gp_vmaxp * s[nglyglc] * s[ncpi] / ((s[nglyglc] + k[gp_kglycp]) * (s[ncpi] + k[gp_kpp]));
    // The first four arguments are A, B, P, Q. Each call lists the two substrates and then the two
    // products, and the constants must follow the same order.
    e.flx[0] = ref::fpingpong(s[ncasp], s[nckg], s[ncoaa], s[ncglu], k[aatc_v], k[aatc_kasp], k[aatc_kiasp],
                              k[aatc_kkg], k[aatc_koaa], k[aatc_kioaa], k[aatc_kglu], k[aatc_kiglu]);  // aatc_f
    e.flx[1] =
        ref::rpingpong(s[ncasp], s[nckg], s[ncoaa], s[ncglu], k[aatc_v], k[aatc_kasp], k[aatc_kiasp], k[aatc_kkg],
                       k[aatc_koaa], k[aatc_kioaa], k[aatc_kglu], k[aatc_kiglu], k[aatc_keq]);  // aatc_r
    e.flx[2] = ref::fpingpong(s[nmasp], s[nmkg], s[nmoaa], s[nmglu], k[aatm_v], k[aatm_kasp], k[aatm_kiasp],
                              k[aatm_kkg], k[aatm_koaa], k[aatm_kioaa], k[aatm_kglu], k[aatm_kiglu]);  // aatm_f
    e.flx[3] =
        ref::rpingpong(s[nmasp], s[nmkg], s[nmoaa], s[nmglu], k[aatm_v], k[aatm_kasp], k[aatm_kiasp], k[aatm_kkg],
                       k[aatm_koaa], k[aatm_kioaa], k[aatm_kglu], k[aatm_kiglu], k[aatm_keq]);     // aatm_r
    e.flx[4] = ref::fMMrev(s[nmcit], s[nmicit], k[aco_v], k[aco_kcit], k[aco_kicit]);              // faco
    e.flx[5] = ref::rMMrev(s[nmcit], s[nmicit], k[aco_v], k[aco_kcit], k[aco_kicit], k[aco_keq]);  // raco
    // Saturation in four substrates, CO2 from the cytosolic argument. ncpalm divides the whole
    // rate, so at ncpalm = kpalm half the rate is left whatever the substrates are.
    e.flx[6] = k[acoacar_v] * s[ncatp] / (s[ncatp] + k[acoacar_katp]) * s[ncacoa] / (k[acoacar_kacoa] + s[ncacoa]) *
               co2c / (co2c + k[acoacar_kco2]) * s[nccit] / (s[nccit] + k[acoacar_kcit]) /
               (1 + s[ncpalm] / k[acoacar_kpalm]);  // acoacar
    // ncadp is passed as both P and Q, so the reverse rate depends on its square. With kadp in all
    // three product places the product part of the denominator is 2x + x * x, where x = ncadp /
    // kadp.
    e.flx[7] = ref::forbibirandom(s[namp], s[ncatp], s[ncadp], s[ncadp], k[adk_v], k[adk_kiamp], k[adk_katp],
                                  k[adk_kiatp], k[adk_kadp], k[adk_kadp], k[adk_kadp]);  // adk_f
    e.flx[8] = ref::revbibirandom(s[namp], s[ncatp], s[ncadp], s[ncadp], k[adk_v], k[adk_kiamp], k[adk_katp],
                                  k[adk_kiatp], k[adk_kadp], k[adk_kadp], k[adk_kadp], k[adk_keq]);  // adk_r
    // k[40] stands in the Kib position and k[42] in the Kip position. The reverse call has to
    // repeat the same two indices or the pair no longer shares a denominator.
    e.flx[17] = ref::forbibirandom(s[nmasp], s[ncglu], s[nmglu], s[ncasp], k[aspglumtrans_v], k[aspglumtrans_kimasp],
                                   k[aspglumtrans_kcglu], k[40], k[aspglumtrans_kmglu], k[42],
                                   k[aspglumtrans_kicasp]);  // aspglumtrans_f
    e.flx[18] = ref::revbibirandom(s[nmasp], s[ncglu], s[nmglu], s[ncasp], k[aspglumtrans_v], k[aspglumtrans_kimasp],
                                   k[aspglumtrans_kcglu], k[40], k[aspglumtrans_kmglu], k[42], k[aspglumtrans_kicasp],
                                   k[aspglumtrans_keq]);                // aspglumtrans_r
    e.flx[19] = k[atpase_k] * s[ncatp] / (s[ncatp] + k[atpasse_katp]);  // atpase
    // The exchange is written with nmatp and ncadp as A and B and ncatp and nmadp as P and Q, so
    // the forward direction lowers nmatp and raises ncatp.
    e.flx[20] = ref::fpingpong(s[nmatp], s[ncadp], s[ncatp], s[nmadp], k[atpmtrans_v], k[atpmtrans_kmatp],
                               k[atpmtrans_kimatp], k[atpmtrans_kcadp], k[atpmtrans_kcatp], k[atpmtrans_kicatp],
                               k[atpmtrans_kmadp], k[atpmtrans_kimadp]);  // atpmtrans_f
    e.flx[21] = ref::rpingpong(s[nmatp], s[ncadp], s[ncatp], s[nmadp], k[atpmtrans_v], k[atpmtrans_kmatp],
                               k[atpmtrans_kimatp], k[atpmtrans_kcadp], k[atpmtrans_kcatp], k[atpmtrans_kicatp],
                               k[atpmtrans_kmadp], k[atpmtrans_kimadp], k[atpmtrans_keq]);  // atpmtrans_r
    // The high powers make the rate very sensitive to its cofactors: at nmcoa = kcoa that one
    // factor is (1/2)^8 = 1/256. nmalcoa divides the total and halves it at kmalcoa.
    e.flx[22] = k[box_v] * s[ncpalm] / (k[box_kpalm] + s[ncpalm]) * std::pow((s[nmcoa] / (k[box_kcoa] + s[nmcoa])), 8) *
                std::pow((s[ncoq] / (k[box_kcoq] + s[ncoq])), 7) * std::pow((s[nmnad] / (k[box_knad] + s[nmnad])), 7) *
                s[ncatp] / (s[ncatp] + k[box_katp]) / (1 + s[nmalcoa] / k[box_kmalcoa]);  // box
    e.flx[23] = Vl * s[nccit] * s[ncatp] * s[nccoa] / Dl;                                 // citly_f
    // The four products are divided by citly_keq and use the same Vl and Dl as the forward row, so
    // the two rows are equal once products over substrates equals citly_keq.
    e.flx[24] = Vl * s[ncoaa] * s[ncacoa] * s[ncadp] * s[ncpi] / k[citly_keq] / Dl;       // citly_r
    // Exchange carrier with nmcit and ncmal as substrates, nmmal and nccit as products. The same
    // metabolite in two compartments takes two different places in the call.
    e.flx[25] =
        ref::forbibirandom(s[nmcit], s[ncmal], s[nmmal], s[nccit], k[citmtr_v], k[citmtr_kimcit], k[citmtr_kcmal],
                           k[citmtr_kicmal], k[citmtr_kmmal], k[citmtr_kimmal], k[citmtr_kiccit]);  // citmtr_f
    e.flx[26] = ref::revbibirandom(s[nmcit], s[ncmal], s[nmmal], s[nccit], k[citmtr_v], k[citmtr_kimcit],
                                   k[citmtr_kcmal], k[citmtr_kicmal], k[citmtr_kmmal], k[citmtr_kimmal],
                                   k[citmtr_kiccit], k[citmtr_keq]);  // citmtr_r
    e.flx[27] =
        ref::forddbibirev(s[ncnad], s[ncmal], s[ncoaa], s[ncnadh], k[cmdh_v], k[cmdh_knad], k[cmdh_kinad], k[cmdh_kmal],
                          k[cmdh_kimal], k[cmdh_koaa], k[cmdh_kioaa], k[cmdh_knadh], k[cmdh_kinadh]);  // cmdh_f
    e.flx[28] = ref::rorddbibirev(s[ncnad], s[ncmal], s[ncoaa], s[ncnadh], k[cmdh_v], k[cmdh_knad], k[cmdh_kinad],
                                  k[cmdh_kmal], k[cmdh_kimal], k[cmdh_koaa], k[cmdh_kioaa], k[cmdh_knadh],
                                  k[cmdh_kinadh], k[cmdh_keq]);  // cmdh_r
    // nudp is the substrate of rows 31 and 32 and competes here: at nudp = kudp the V of this pair
    // is halved. Rows 31 and 32 mirror this with ncgdp. The divisor appears in the forward and the
    // reverse call, so the equilibrium stays at cndk_keq.
    e.flx[29] = ref::fpingpong(s[ncatp], s[ncgdp], s[ncadp], s[ncgtp], k[cndk_v] / (1 + s[nudp] / k[cndk_kudp]),
                               k[cndk_katp], k[cndk_kiatp], k[cndk_kgdp], k[cndk_kadp], k[cndk_kiadp], k[cndk_kgtp],
                               k[cndk_kigtp]);  // cndk1_f
    e.flx[30] = ref::rpingpong(s[ncatp], s[ncgdp], s[ncadp], s[ncgtp], k[cndk_v] / (1 + s[nudp] / k[cndk_kudp]),
                               k[cndk_katp], k[cndk_kiatp], k[cndk_kgdp], k[cndk_kadp], k[cndk_kiadp], k[cndk_kgtp],
                               k[cndk_kigtp], k[cndk_keq]);  // cndk1_r
    // Second substrate pair on the same cndk_v, cndk_katp and cndk_keq, with nudp and nutp in the
    // places of ncgdp and ncgtp.
    e.flx[31] = ref::fpingpong(s[ncatp], s[nudp], s[ncadp], s[nutp], k[cndk_v] / (1 + s[ncgdp] / k[cndk_kgdp]),
                               k[cndk_katp], k[cndk_kiatp], k[cndk_kudp], k[cndk_kadp], k[cndk_kiadp], k[cndk_kutp],
                               k[cndk_kiutp]);  // cndk2_f
    e.flx[32] = ref::rpingpong(s[ncatp], s[nudp], s[ncadp], s[nutp], k[cndk_v] / (1 + s[ncgdp] / k[cndk_kgdp]),
                               k[cndk_katp], k[cndk_kiatp], k[cndk_kudp], k[cndk_kadp], k[cndk_kiadp], k[cndk_kutp],
                               k[cndk_kiutp], k[cndk_keq]);                             // cndk2_r
    // Mass action without saturation: first order in ncoqh, second order in nmpi and in nmadp.
    // Doubling nmadp multiplies the rate by four, and any factor at zero stops it.
    e.flx[33] = k[coqhoxi_k] * s[ncoqh] * (s[nmpi] * s[nmpi]) * (s[nmadp] * s[nmadp]);  // coqhoxi
    // P is 0, which removes the terms with Kp and Kip, so the two 1s have no effect on the value.
    // Q is nmcit with k[107] as Kiq, so this product still inhibits although the row has no
    // reverse partner.
    e.flx[34] = ref::forbibirandom(s[nmacoa], s[nmoaa], 0, s[nmcit], k[cs_v], k[cs_kiacoa], k[cs_koaa], k[cs_kioaa], 1,
                                   1, k[107]);  // cs$
    // k[112] is in the Kib position and k[114] in the Kip position, for the forward and the
    // reverse row alike.
    e.flx[35] = ref::forbibirandom(s[nmmal], s[ncpi], s[nmpi], s[ncmal], k[dic_V], k[dic_kimmal], k[dic_kcpi], k[112],
                                   k[dic_kmpi], k[114], k[dic_kicmal]);  // dic_f
    e.flx[36] = ref::revbibirandom(s[nmmal], s[ncpi], s[nmpi], s[ncmal], k[dic_V], k[dic_kimmal], k[dic_kcpi], k[112],
                                   k[dic_kmpi], k[114], k[dic_kicmal], k[dic_keq]);              // dic_r
    e.flx[37] = ref::fMMrev(s[npg2], s[ncpep], k[eno_v], k[eno_kpg2], k[eno_kpep]);              // enof
    e.flx[38] = ref::rMMrev(s[npg2], s[ncpep], k[eno_v], k[eno_kpg2], k[eno_kpep], k[eno_keq]);  // enor
    // Powers 7 and 14 make the rate collapse at low nmalcoa or nnadph: with nnadph = knadph that
    // factor is (1/2)^14 = 1/16384.
    e.flx[39] = k[fasyn_v] * std::pow((s[nmalcoa] / (k[fasyn_kmalcoA] + s[nmalcoa])), 7) * s[ncacoa] /
                (k[fasyn_kcacoa] + s[ncacoa]) * std::pow((s[nnadph] / (k[fasyn_knadph] + s[nnadph])), 14);  // fasyn
    // The two inhibitors act differently. namp multiplies the nfru16bp term of the denominator, so
    // at namp = kamp the saturated rate is halved. nfru26bp multiplies the constant term, so
    // enough nfru16bp overcomes it.
    e.flx[40] = k[fbpasel1_v] * s[nfru16bp] /
                ((1 + std::pow(s[namp], k[fbpasel_namp]) / std::pow(k[fbpasel_kamp], k[fbpasel_namp])) * s[nfru16bp] +
                 (1 + s[nfru26bp] / k[fbpasel_kifru26bp]) * k[fbpasel_kfru16bp]);  // fbasel1
    // Mix of two enzyme forms weighted by k[135], here the share of the second term. The maximum
    // is pfb2_factor * pfk2_v, so changing pfk2_v moves this row together with row 94.
    e.flx[41] = (1 - k[135]) * s[nfru26bp] * k[pfb2_factor] * k[pfk2_v] /
                    ((k[pfb2_kdpfru26bp] + s[nfru26bp]) * (1 + s[nfru6p] / k[pfb2_kidpfru6p])) +
                k[135] * s[nfru26bp] * k[pfb2_factor] * k[pfk2_v] /
                    ((1 + s[nfru6p] / k[pfb2_kipfru6p]) * (s[nfru26bp] + k[pfb2_kpfru26bp]));  // pfb2_1
    // Second copy of row 40. nfru16bp and namp are the same entries; only V and the nfru26bp pool,
    // now the _b one, differ.
    e.flx[42] = k[fbpasel2_v] * s[nfru16bp] /
                ((1 + std::pow(s[namp], k[fbpasel_namp]) / std::pow(k[fbpasel_kamp], k[fbpasel_namp])) * s[nfru16bp] +
                 (1 + s[nfru26bp_b] / k[fbpasel_kifru26bp]) * k[fbpasel_kfru16bp]);  // fbasel2
    // Copy of row 41 on the _b pools with pfk2_2_v. The weight k[135] is common to both copies.
    e.flx[43] = (1 - k[135]) * s[nfru26bp_b] * k[pfb2_factor] * k[pfk2_2_v] /
                    ((k[pfb2_kdpfru26bp] + s[nfru26bp_b]) * (1 + s[nfru6p_b] / k[pfb2_kidpfru6p])) +
                k[135] * s[nfru26bp_b] * k[pfb2_factor] * k[pfk2_2_v] /
                    ((1 + s[nfru6p_b] / k[pfb2_kipfru6p]) * (s[nfru26bp_b] + k[pfb2_kpfru26bp]));  // pfb2_2
    e.flx[44] = ref::fMMrev(s[nmfum], s[nmmal], k[fh_v], k[fh_kfum], k[fh_kmal]);                  // fh_f
    e.flx[45] = ref::rMMrev(s[nmfum], s[nmmal], k[fh_v], k[fh_kfum], k[fh_kmal], k[fh_keq]);       // fh_r
    // Both products are 0, so every term with Kp, Kip or Kiq drops out and the trailing 1s are
    // placeholders without influence.
    e.flx[46] = ref::forbibirandom(s[ncatp], s[ncfru], 0, 0, k[fruhk_v], k[fruk_kiatp], k[fruk_kfru], k[fruk_kifru], 1,
                                   1, 1);                                                      // fruhk
    // The same constant is used on both sides of the membrane; an asymmetry between the directions
    // comes from fruupt_keq alone.
    e.flx[47] = ref::fMMrev(s[nefru], s[ncfru], k[fruupt_v], k[fruupt_kfru], k[fruupt_kfru]);  // fruupt_f
    e.flx[48] =
        ref::rMMrev(s[nefru], s[ncfru], k[fruupt_v], k[fruupt_kfru], k[fruupt_kfru], k[fruupt_keq]);  // fruupt_r
    e.flx[49] = ref::MM(k[Vg6p], k[Kg6p], s[nglc6p]);                                                 // g6phb1
    e.flx[50] = ref::MM(k[g6phb2_v], k[Kg6p], s[nglc6p_b]);                                           // g6phb2
    // Ordered law without a reverse row, though the products still slow it through the
    // denominator. The numbered constants fill Kib, Kp, Kip and Kq in the order 154, 157, 158,
    // 155, so the indices are not consecutive.
    e.flx[51] = ref::forddbibirev(s[nnadp], s[nglc6p], s[npgn], s[nnadph], k[g6pdh_v], k[g6pdh_knadp], k[g6pdh_kinadp],
                                  k[g6pdh_kg6p], k[154], k[157], k[158], k[155], k[g6pdh_kinadph]);  // g6pdh
    // With every concentration equal to its constant, the bracket in Dg is 2 * 2 - 1 + 2 * 2 * 2 =
    // 11 and the constants cancel, leaving a forward rate of V / 11.
    e.flx[52] = k[gapdh_v] * s[ncpi] * s[ncnad] * s[ngrap] / Dg;                                     // gapdhf
    e.flx[53] = k[gapdh_v] * (s[ncnadh] * s[nbpg13] / k[gapdh_keq]) / Dg;                            // gapdhr
    // The combined power of ncglc splits into two Hill factors, one with exponent gK_ngkrp and one
    // with gk_nGlc. The bracket subtracts an inhibition by nfru6p, and nfru1p weakens it by
    // raising the apparent kgkrpFru6p.
    e.flx[54] = k[gk1_v] * s[ncatp] * std::pow(s[ncglc], (k[gK_ngkrp] + k[gk_nGlc])) *
                (1 - k[gk_bgkrp] * s[nfru6p] / ((1 + s[nfru1p] / k[gk_kfru1p]) * k[gk_kgkrpFru6p] + s[nfru6p])) /
                ((std::pow(s[ncglc], k[gK_ngkrp]) + std::pow(k[gk_kgkrpGlc], k[gK_ngkrp])) * (s[ncatp] + k[gk_katp]) *
                 (std::pow(k[gk_kglc], k[gk_nGlc]) + std::pow(s[ncglc], k[gk_nGlc])));  // gk1
    // Same law with gk2_v and nfru6p_b. ncglc, ncatp and nfru1p are shared with row 54.
    e.flx[55] = k[gk2_v] * s[ncatp] * std::pow(s[ncglc], (k[gK_ngkrp] + k[gk_nGlc])) *
                (1 - k[gk_bgkrp] * s[nfru6p_b] / ((1 + s[nfru1p] / k[gk_kfru1p]) * k[gk_kgkrpFru6p] + s[nfru6p_b])) /
                ((std::pow(s[ncglc], k[gK_ngkrp]) + std::pow(k[gk_kgkrpGlc], k[gK_ngkrp])) * (s[ncatp] + k[gk_katp]) *
                 (std::pow(k[gk_kglc], k[gk_nGlc]) + std::pow(s[ncglc], k[gk_nGlc])));               // gk2
    // k[177] is passed for both sides, so the transport is symmetric apart from glcuptake_keq.
    e.flx[56] = ref::fMMrev(s[negluc], s[ncglc], k[glcuptake_V], k[177], k[177]);                    // glcuptakef
    e.flx[57] = ref::rMMrev(s[negluc], s[ncglc], k[glcuptake_V], k[177], k[177], k[glcuptake_keq]);  // glcuptaker
    e.flx[58] = ref::fMMrev(s[neglut], s[ncglu], k[gluupt_v], k[gluupt_kglu], k[gluupt_kglu]);       // gluupt_f
    e.flx[59] =
        ref::rMMrev(s[neglut], s[ncglu], k[gluupt_v], k[gluupt_kglu], k[gluupt_kglu], k[gluupt_keq]);  // gluupt_r
    e.flx[60] = ref::forddbibirev(s[ncnad], s[nglyc3p], s[ndhap], s[ncnadh], k[glyc3pcdh_v], k[glyc3pcdh_knad],
                                  k[glyc3pcdh_kinad], k[glyc3pcdh_kglyc3p], k[glyc3pcdh_kiglyc3p], k[glyc3pcdh_kdhap],
                                  k[glyc3pcdh_kidhap], k[glyc3pcdh_knadh], k[glyc3pcdh_kinadh]);  // glyc3pcdh_f
    e.flx[61] = ref::rorddbibirev(s[ncnad], s[nglyc3p], s[ndhap], s[ncnadh], k[glyc3pcdh_v], k[glyc3pcdh_knad],
                                  k[glyc3pcdh_kinad], k[glyc3pcdh_kglyc3p], k[glyc3pcdh_kiglyc3p], k[glyc3pcdh_kdhap],
                                  k[glyc3pcdh_kidhap], k[glyc3pcdh_knadh], k[glyc3pcdh_kinadh],
                                  k[glyc3pcdh_keq]);  // glyc3pcdh_r
    // Ping-pong law with no products. The four trailing 1s are Kp, Kip, Kq and Kiq, whose terms
    // all contain P or Q and are therefore zero.
    e.flx[62] = ref::fpingpong(s[nglyc3p], s[ncoq], 0, 0, k[glyc3pmdh_v], k[glyc3pmdh_kglyc3p], k[glyc3pmdh_kiglyc3p],
                               k[glyc3pmdh_kcoq], 1, 1, 1, 1);                                           // glyc3pmdh
    // k[205] weighs the two forms computed above: 0 gives gp_vdp alone, 1 gives gp_vp alone.
    e.flx[63] = (1 - k[205]) * e.gp_vdp + k[205] * e.gp_vp;                                              // gp_f
    e.flx[64] = ref::fMMrev(s[nglc6p], s[nfru6p], k[gpi_v], k[gpi_kg6p], k[gpi_kf6p]);                   // gpif
    e.flx[65] = ref::rMMrev(s[nglc6p], s[nfru6p], k[gpi_v], k[gpi_kg6p], k[gpi_kf6p], k[gpi_keq]);       // gpir
    e.flx[66] = ref::fMMrev(s[nglc6p_b], s[nfru6p_b], k[gpi2_v], k[gpi_kg6p], k[gpi_kf6p]);              // gpif2
    e.flx[67] = ref::rMMrev(s[nglc6p_b], s[nfru6p_b], k[gpi2_v], k[gpi_kg6p], k[gpi_kf6p], k[gpi_keq]);  // gpir2
    // In both forms nglc6p_b lowers the apparent constant of nudpglc, which is k1 / (k2 +
    // nglc6p_b). Without nglc6p_b it is k1 / k2, and at nglc6p_b = k2 it is half of that.
    e.flx[68] = (1 - k[216]) * s[nudpglc] * k[gs_v] / (k[gs_k1dp] / (k[gs_k2dp] + s[nglc6p_b]) + s[nudpglc]) +
                k[216] * s[nudpglc] * k[gs_v] / (k[gs_k1p] / (s[nglc6p_b] + k[gs_k2p]) + s[nudpglc]);  // gs
    // Di already contains kicit * knad, so the numerator has plain V. The reverse row multiplies
    // by co2m explicitly because CO2 is not part of s.
    e.flx[69] = k[idh_v] * s[nmicit] * s[nmnad] / Di;                                                  // idh_f
    e.flx[70] = k[idh_v] * co2m * s[nmkg] * s[nmnadh] / k[idh_keq] / Di;                               // idh_r
    e.flx[71] = Vk * s[nmkg] * s[nmnad] * s[nmcoa] / Dk;                                               // kdh_f
    e.flx[72] = Vk * s[nmnadh] * s[nsucoa] * co2m / k[kdh_keq] / Dk;                                   // kdh_r
    // Lactate and pyruvate compete for one carrier: on each side the pyruvate of that side raises
    // klac by 1 + pyruvate / k[235]. Both directions receive the same two modified constants, so
    // the balance point stays at lacupt_keq.
    e.flx[73] = ref::fMMrev(s[nelac], s[nlac], k[lacupt_v], k[lacupt_klac] * (1 + s[nepyr] / k[235]),
                            (1 + s[ncpyr] / k[235]) * k[lacupt_klac]);  // lacupt_f
    e.flx[74] = ref::rMMrev(s[nelac], s[nlac], k[lacupt_v], k[lacupt_klac] * (1 + s[nepyr] / k[235]),
                            (1 + s[ncpyr] / k[235]) * k[lacupt_klac], k[lacupt_keq]);  // lacupt_r
    e.flx[75] =
        ref::forddbibirev(s[ncnad], s[nlac], s[ncpyr], s[ncnadh], k[ldh_v], k[ldh_knad], k[ldh_kinad], k[ldh_klac],
                          k[ldh_kilac], k[ldh_kpyr], k[ldh_kipyr], k[ldh_knadh], k[ldh_kinadh]);  // fldh
    e.flx[76] =
        ref::rorddbibirev(s[ncnad], s[nlac], s[ncpyr], s[ncnadh], k[ldh_v], k[ldh_knad], k[ldh_kinad], k[ldh_klac],
                          k[ldh_kilac], k[ldh_kpyr], k[ldh_kipyr], k[ldh_knadh], k[ldh_kinadh], k[ldh_keq]);  // rldh
    e.flx[77] = Vme * s[ncmal] * s[nnadp] / Dme;                                                              // malic_f
    e.flx[78] = Vme * s[nnadph] * co2c * s[ncpyr] / k[malic_keq] / Dme;                                       // malic_r
    // k[257] is in the Kib position and k[259] in the Kip position, again repeated in the reverse
    // call.
    e.flx[79] = ref::forbibirandom(s[nmkg], s[ncmal], s[nmmal], s[nckg], k[malkgmtrans_v], k[malkgmtrans_kimkg],
                                   k[malkgmtrans_kcmal], k[257], k[malkgmtrans_kmmal], k[259],
                                   k[malkgmtrans_kickg]);  // malkgmtrans_f
    e.flx[80] = ref::revbibirandom(s[nmkg], s[ncmal], s[nmmal], s[nckg], k[malkgmtrans_v], k[malkgmtrans_kimkg],
                                   k[malkgmtrans_kcmal], k[257], k[malkgmtrans_kmmal], k[259], k[malkgmtrans_kickg],
                                   k[malkgmtrans_keq]);  // malkgmtrans_r
    e.flx[81] =
        ref::forddbibirev(s[nmnad], s[nmmal], s[nmoaa], s[nmnadh], k[mmdh_v], k[mmdh_knad], k[mmdh_kinad], k[mmdh_kmal],
                          k[mmdh_kimal], k[mmdh_koaa], k[mmdh_kioaa], k[mmdh_knadh], k[mmdh_kinadh]);  // mmdh_f
    e.flx[82] = ref::rorddbibirev(s[nmnad], s[nmmal], s[nmoaa], s[nmnadh], k[mmdh_v], k[mmdh_knad], k[mmdh_kinad],
                                  k[mmdh_kmal], k[mmdh_kimal], k[mmdh_koaa], k[mmdh_kioaa], k[mmdh_knadh],
                                  k[mmdh_kinadh], k[mmdh_keq]);  // mmdh_r
    e.flx[83] = ref::fpingpong(s[nmatp], s[nmgdp], s[nmadp], s[nmgtp], k[mndk_v], k[mndk_katp], k[mndk_kiatp],
                               k[mndk_kgdp], k[mndk_kadp], k[mndk_kiadp], k[mndk_kgtp], k[mndk_kigtp]);  // mndk_f
    e.flx[84] =
        ref::rpingpong(s[nmatp], s[nmgdp], s[nmadp], s[nmgtp], k[mndk_v], k[mndk_katp], k[mndk_kiatp], k[mndk_kgdp],
                       k[mndk_kadp], k[mndk_kiadp], k[mndk_kgtp], k[mndk_kigtp], k[mndk_keq]);  // mndk_r
    // The malate of each side competes with the pyruvate of the same side: ncmal modifies the
    // constant for ncpyr and nmmal the one for nmpyr. The equilibrium constant is stored under the
    // name fmpyrtr_keq.
    e.flx[85] = ref::fMMrev(s[ncpyr], s[nmpyr], k[mpyrtr_v], k[mpyrtr_kpyr] * (1 + s[ncmal] / k[mpyrtr_kimal]),
                            (1 + s[nmmal] / k[mpyrtr_kimal]) * k[mpyrtr_kpyr]);  // mpyrtrf
    e.flx[86] = ref::rMMrev(s[ncpyr], s[nmpyr], k[mpyrtr_v], k[mpyrtr_kpyr] * (1 + s[ncmal] / k[mpyrtr_kimal]),
                            (1 + s[nmmal] / k[mpyrtr_kimal]) * k[mpyrtr_kpyr], k[fmpyrtr_keq]);  // mpyrtrr
    // Plain mass action, first order in each of four concentrations and without a reverse row.
    e.flx[87] = k[nadhdh_k] * s[nmnadh] * s[ncoq] * s[nmpi] * s[nmadp];                          // nadhdh
    e.flx[88] = Vpc * s[nmpyr] * s[nmatp] * co2m / Dpc;                                          // pc_f
    e.flx[89] = Vpc * s[nmoaa] * s[nmadp] * s[nmpi] / k[pc_keq] / Dpc;                           // pc_r
    // The weight k[303] selects between two factors on one common rate: the forms differ in size,
    // not in their constants.
    e.flx[90] = (1 - k[303]) * k[pdh_alfadp] * Xpdh + k[303] * k[pdh_alfap] * Xpdh;              // pdhl
    // The equilibrium constant of this pair is read as k[305], and row 92 divides by k[305] * Dck
    // in one step.
    e.flx[91] = k[cpepck_v] * s[ncgtp] * s[ncoaa] / Dck;                                         // cpepck_f
    e.flx[92] = k[cpepck_v] * s[ncgdp] * s[ncpep] * co2c / (k[305] * Dck);                       // cpepck_r
    // The denominator expands to a two-substrate form with a separate kifru6p * katp term.
    // nfru26bp activates linearly and without an upper limit: at nfru26bp = kfru26bp the rate
    // doubles.
    e.flx[93] = (1 + s[nfru26bp] / k[pfkl_kfru26bp]) * k[pfkl_v] * s[ncatp] * s[nfru6p] /
                (s[nfru6p] * k[pfkl_katp] + s[ncatp] * s[nfru6p] + k[pfkl_kfru6p] * s[ncatp] +
                 k[pfkl_kifru6p] * k[pfkl_katp]);  // pfkl1
    // Two forms weighted by k[328], each with its own Hill exponent, nfru6p constant and ATP
    // constant. nccit and ncpep divide both terms by the same amounts, each halving the rate at
    // its own constant.
    e.flx[94] =
        s[ncatp] * std::pow(s[nfru6p], k[pfk2_np]) * k[328] * k[pfk2_v] /
            ((std::pow(k[pfk2_kpfru6p], k[pfk2_np]) + std::pow(s[nfru6p], k[pfk2_np])) *
             (1 + s[nccit] / k[pfk2_kicit]) * (s[ncatp] + k[pfk2_kpatp]) * (1 + s[ncpep] / k[pfk2_kipep])) +
        s[ncatp] * std::pow(s[nfru6p], k[pfk2_ndp]) * (1 - k[328]) * k[pfk2_v] /
            ((std::pow(k[pfk2_kdpfru6p], k[pfk2_ndp]) + std::pow(s[nfru6p], k[pfk2_ndp])) *
             (s[ncatp] + k[pfk2_kdpatp]) * (1 + s[nccit] / k[pfk2_kicit]) * (1 + s[ncpep] / k[pfk2_kipep]));  // pfk2_1
    e.flx[95] = (1 + s[nfru26bp_b] / k[pfkl_kfru26bp]) * s[ncatp] * s[nfru6p_b] * k[pfkl2_v] /
                (k[pfkl_katp] * s[nfru6p_b] + s[ncatp] * s[nfru6p_b] + k[pfkl_kfru6p] * s[ncatp] +
                 k[pfkl_kifru6p] * k[pfkl_katp]);  // pfkl2
    // Copy of row 94 on nfru6p_b with pfk2_2_v. Weight, exponents and inhibitors are the same
    // entries.
    e.flx[96] =
        s[ncatp] * std::pow(s[nfru6p_b], k[pfk2_np]) * k[328] * k[pfk2_2_v] /
            ((std::pow(k[pfk2_kpfru6p], k[pfk2_np]) + std::pow(s[nfru6p_b], k[pfk2_np])) *
             (1 + s[nccit] / k[pfk2_kicit]) * (s[ncatp] + k[pfk2_kpatp]) * (1 + s[ncpep] / k[pfk2_kipep])) +
        s[ncatp] * std::pow(s[nfru6p_b], k[pfk2_ndp]) * (1 - k[328]) * k[pfk2_2_v] /
            ((std::pow(k[pfk2_kdpfru6p], k[pfk2_ndp]) + std::pow(s[nfru6p_b], k[pfk2_ndp])) *
             (s[ncatp] + k[pfk2_kdpatp]) * (1 + s[nccit] / k[pfk2_kicit]) * (1 + s[ncpep] / k[pfk2_kipep]));  // pfk2_2
    // Two constants are used twice: kadp as Kb and Kib, and kipg3 as Kp and Kip.
    e.flx[97] = ref::forbibirandom(s[nbpg13], s[ncadp], s[npg3], s[ncatp], k[pgk_v], k[pgk_kibpg13], k[pgk_kadp],
                                   k[pgk_kadp], k[pgk_kipg3], k[pgk_kipg3], k[pgk_katp]);  // pgkf
    e.flx[98] = ref::revbibirandom(s[nbpg13], s[ncadp], s[npg3], s[ncatp], k[pgk_v], k[pgk_kibpg13], k[pgk_kadp],
                                   k[pgk_kadp], k[pgk_kipg3], k[pgk_kipg3], k[pgk_katp], k[pgk_keq]);          // pgkr
    e.flx[99] = ref::fMMrev(s[nglc1p], s[nglc6p_b], k[pglm_v], k[pglm_kglc1p], k[pglm_kglc6p]);                // pglm_f
    e.flx[100] = ref::rMMrev(s[nglc1p], s[nglc6p_b], k[pglm_v], k[pglm_kglc1p], k[pglm_kglc6p], k[pglm_keq]);  // pglm_r
    e.flx[101] = ref::fMMrev(s[npg3], s[npg2], k[pgm_v], k[pgm_kpg3], k[pgm_kpg2]);                            // pgmf
    e.flx[102] = ref::rMMrev(s[npg3], s[npg2], k[pgm_v], k[pgm_kpg3], k[pgm_kpg2], k[pgm_keq]);                // pgmr
    // Numbered constants in the order Kib, Kp, Kip, Kq, which gives 349, 352, 353, 350, the same
    // pattern as in row 51.
    e.flx[103] = ref::forddbibirev(s[nnadp], s[npgn], s[nrul5p], s[nnadph], k[pgndh_v], k[pgndh_knadp], k[pgndh_kinadp],
                                   k[pgndh_kpgn], k[349], k[352], k[353], k[350], k[pgndh_kinadph]);  // pgndh_f
    // One row holds the net rate, forward minus reverse, so it can be negative and is 0 at nmpi =
    // pimtr_keq * ncpi.
    e.flx[104] = ref::fMMrev(s[ncpi], s[nmpi], k[pimtr_v], k[pimtr_kcpi], k[pimtr_kmpi]) -
                 ref::rMMrev(s[ncpi], s[nmpi], k[pimtr_v], k[pimtr_kcpi], k[pimtr_kmpi], k[pimtr_keq]);  // pimtr
    // Also a net rate. The outside level is a separate argument and not s[ncpi]; passing the
    // cytosolic value twice would hide a mix-up of the two.
    e.flx[105] =
        ref::fMMrev(xinit_cpi, s[ncpi], k[piuptake_vmaxaparent], k[piuptake_kpi], k[piuptake_kpi]) -
        ref::rMMrev(xinit_cpi, s[ncpi], k[piuptake_vmaxaparent], k[piuptake_kpi], k[piuptake_kpi], k[359]);  // piuptake
    // The lactate carrier of rows 73 and 74 seen from pyruvate: same V and same equilibrium
    // constant, with k[235] now the constant of the carried species and lactate raising it.
    e.flx[106] = ref::fMMrev(s[nepyr], s[ncpyr], k[lacupt_v], k[235] * (1 + s[nelac] / k[lacupt_klac]),
                             (1 + s[nlac] / k[lacupt_klac]) * k[235]);  // none
    e.flx[107] = ref::rMMrev(s[nepyr], s[ncpyr], k[lacupt_v], k[235] * (1 + s[nelac] / k[lacupt_klac]),
                             (1 + s[nlac] / k[lacupt_klac]) * k[235], k[lacupt_keq]);  // none
    e.flx[108] = (1 - k[362]) * e.pk_vdp + k[362] * e.pk_vp;                           // pkl
    // P = 0 reduces the law to V * S / (kppi + S), so the final 1 has no effect.
    e.flx[109] = ref::fMMrev(s[nppi], 0, k[ppase_v], k[ppase_kppi], 1);                // ppase
    // Dri already contains krul5p, so V * nrul5p / Dri needs no further constant. The reverse row
    // replaces nrul5p by nrib5p / rpi_keq.
    e.flx[110] = k[rpi_v] * s[nrul5p] / Dri;                                           // rpi_f
    e.flx[111] = k[rpi_v] * (s[nrib5p] / k[rpi_keq]) / Dri;                            // rpi_r
    e.flx[112] =
        ref::fMMrev(s[nrul5p], s[nxyl5p], k[rul5pepi_v], k[rul5pepi_krul5p], k[rul5pepi_kxyl5p]);  // rul5pepi_f
    e.flx[113] = ref::rMMrev(s[nrul5p], s[nxyl5p], k[rul5pepi_v], k[rul5pepi_krul5p], k[rul5pepi_kxyl5p],
                             k[rul5pepi_keq]);                          // rul5pepi_r
    e.flx[114] = Vs * s[nsucoa] * s[nmgdp] * s[nmpi] / Ds;              // scs_f
    e.flx[115] = Vs * s[nmgtp] * s[nsuc] * s[nmcoa] / k[scs_keq] / Ds;  // scs_r
    // ncoq and nsuc are the substrates, nmfum and ncoqh the products.
    e.flx[116] = ref::forbibirandom(s[ncoq], s[nsuc], s[nmfum], s[ncoqh], k[sdh_v], k[sdh_kicoq], k[sdh_ksuc],
                                    k[sdh_kisuc], k[sdh_kfum], k[sdh_kifum], k[sdh_kicoqh]);  // sdh_f
    e.flx[117] = ref::revbibirandom(s[ncoq], s[nsuc], s[nmfum], s[ncoqh], k[sdh_v], k[sdh_kicoq], k[sdh_ksuc],
                                    k[sdh_kisuc], k[sdh_kfum], k[sdh_kifum], k[sdh_kicoqh], k[sdh_keq]);  // sdh_r
    // Rows 118 to 121, just before these, and 124 to 132, just after, get no value here and keep
    // the NaN from the start of the function.
    e.flx[122] = ref::fMMrev(s[ndhap], s[ngrap], k[tim_v], k[tim_kdhap], k[tim_kgrap]);                   // timf
    e.flx[123] = ref::rMMrev(s[ndhap], s[ngrap], k[tim_v], k[tim_kdhap], k[tim_kgrap], k[tim_keq]);       // timr
    // ncasp lowers V for both directions, halving it at ncasp = k[425], so it slows the exchange
    // without shifting transa_keq.
    e.flx[133] = ref::fMMrev(s[nckg], s[ncglu], k[transa_v] / (1 + s[ncasp] / k[425]), k[transa_kg],
                             k[transa_kglu]);  // transa_f
    e.flx[134] = ref::rMMrev(s[nckg], s[ncglu], k[transa_v] / (1 + s[ncasp] / k[425]), k[transa_kg], k[transa_kglu],
                             k[transa_keq]);  // transa_r
    // No products, so the three trailing 1s multiply nothing.
    e.flx[135] = ref::forbibirandom(s[ncatp], s[ngra], 0, 0, k[trik_v], k[trik_kiatp], k[trik_kgra], k[trik_kigra], 1,
                                    1, 1);  // trik
    e.flx[136] =
        ref::forddbibirev(s[nutp], s[nglc1p], s[nppi], s[nudpglc], k[ugt_v], k[ugt_kutp], k[ugt_kiutp], k[ugt_kglc1p],
                          k[ugt_kiglc1p], k[ugt_kppi], k[ugt_kippi], k[ugt_kudpglc], k[ugt_kiudpglc]);  // ugt_f
    e.flx[137] = ref::rorddbibirev(s[nutp], s[nglc1p], s[nppi], s[nudpglc], k[ugt_v], k[ugt_kutp], k[ugt_kiutp],
                                   k[ugt_kglc1p], k[ugt_kiglc1p], k[ugt_kppi], k[ugt_kippi], k[ugt_kudpglc],
                                   k[ugt_kiudpglc], k[ugt_keq]);  // ugt_r
    return e;
}

// Rows given by a rate-law call, and the rows with their own formula.
const std::vector<int> law_rows = {0,   1,   2,   3,   4,   5,   7,   8,   17,  18,  20,  21,  25,  26,  27,  28,
                                   29,  30,  31,  32,  34,  35,  36,  37,  38,  44,  45,  46,  47,  48,  49,  50,
                                   51,  56,  57,  58,  59,  60,  61,  62,  64,  65,  66,  67,  73,  74,  75,  76,
                                   79,  80,  81,  82,  83,  84,  85,  86,  97,  98,  99,  100, 101, 102, 103, 106,
                                   107, 109, 112, 113, 116, 117, 122, 123, 133, 134, 135, 136, 137};
// Rows in this list are written by carbohydrate_rates and those in the next one by cycle_rates.
// The split lets a failure point to the function concerned.
const std::vector<int> carbohydrate_formula_rows = {40, 41, 42, 43, 52, 53,  54,  55, 63,
                                                    68, 93, 94, 95, 96, 108, 110, 111};
// A row added to the model has to go into exactly one of the four lists, since the coverage test
// counts every index from 0 to nflx - 1.
const std::vector<int> cycle_formula_rows = {6,  19, 22, 23, 24, 33, 39, 69,  70,  71,  72, 77,
                                             78, 87, 88, 89, 90, 91, 92, 104, 105, 114, 115};
// Entries written by the aldolase, transaldolase and transketolase models.
const std::vector<int> mechanism_rows = {9,   10,  11,  12,  13,  14,  15,  16,  118, 119, 120,
                                         121, 124, 125, 126, 127, 128, 129, 130, 131, 132};
// The entries that carbohydrate_rates owns (the others belong to cycle_rates).
const std::set<int> carbohydrate_entries = {9,   10,  11,  12,  13,  14,  15,  16,  37,  38,  40,  41,  42,  43,  46,
                                            47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  60,  61,  62,  63,
                                            64,  65,  66,  67,  68,  73,  74,  75,  76,  93,  94,  95,  96,  97,  98,
                                            99,  100, 101, 102, 103, 106, 107, 108, 110, 111, 112, 113, 118, 119, 120,
                                            121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 135, 136, 137};

// Relative comparison. A NaN or infinite expectation fails through isfinite, a NaN actual value
// fails because the comparison is false, and an expectation of 0 demands exactly 0.
testing::AssertionResult close(double actual, double expected, double rel = 1e-13)
{
    if (std::isfinite(expected) && std::fabs(actual - expected) <= rel * std::fabs(expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "actual " << actual << " expected " << expected;
}

// A generic state: every parameter and concentration distinct, the two CO2
// levels distinct and the outside phosphate level distinct from the cytosolic one.
struct State {
    // Private copy of the model's input. A test that changes s or k and calls load() changes the
    // expectation too; a test that writes xx or Problem.nv directly leaves the expectation at the
    // generic state.
    double s[numx];
    double k[nNV];
    double co2c = 5.3, co2m = 4.6, xinit_cpi = 0.83;
    State()
    {
        // The modulo term breaks the linear trend so that neighbours are not evenly spaced: s[0] =
        // 0.35, s[1] = 0.5037, s[2] = 0.6573, s[3] = 0.5110. The offset repeats after 11 indices,
        // by which time the linear part has grown by 0.1903.
        for (int m = 0; m < numx; m++) s[m] = 0.35 + 0.0173 * m + 0.3 * ((m * 5) % 11) / 11;
        // Each value is at least 1, so no constant is zero and no denominator vanishes. The form
        // weights also exceed 1 here, which makes 1 - weight negative; the formulas are still
        // compared correctly, and the pure forms have their own test.
        for (int i = 0; i < nNV; i++) k[i] = 1 + 0.01 * i + 0.5 * ((i * 7) % 13) / 13;
    }
    // Evaluated afresh at each call from the current members, so it follows changes a test has
    // made to st.
    Expected expected() const { return expected_rates(s, k, co2c, co2m, xinit_cpi); }
};

// Fixture that connects a State with the model's global variables. The usual order is to change
// st, call load(), call evaluate() and compare flx with st.expected(); skipping load() leaves the
// model on the old input.
class Rates : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so changes to st do not carry over, unlike
    // changes to the globals.
    State st;

    void SetUp() override
    {
        // Parameters go in first, so that Problem.init() runs on the test's values and not on
        // those of an earlier test.
        load();
        Problem.init();
    }
    // Puts the two CO2 levels back to 5.0. The concentrations and parameters are not restored
    // here; the next test of this fixture overwrites them in SetUp().
    void TearDown() override { cco2 = mco2 = 5.0; }

    // Hands the state to the model's globals.
    void load()
    {
        // Sets the working and the initial concentrations together. xinit1[ncpi] is replaced on
        // the next line, so that line has to stay after this loop.
        for (int m = 0; m < numx; m++) xx[m] = xinit1[m] = st.s[m];
        // This is the outside phosphate level in row 105. Keeping it at 0.83, apart from s[ncpi],
        // shows whether the model reads the right one of the two.
        xinit1[ncpi] = st.xinit_cpi;
        for (int i = 0; i < nNV; i++) Problem.nv[i] = st.k[i];
        cco2 = st.co2c;
        mco2 = st.co2m;
    }
    // Runs both rate functions on the current globals without loading anything, so a test can
    // alter single entries of xx or nv between load() and this call.
    static void evaluate()
    {
        carbohydrate_rates();
        cycle_rates();
    }
    // Starts with load(), so the comparison is made at the state in st even if the globals were
    // changed before.
    void check_rows(const std::vector<int>& rows)
    {
        load();
        evaluate();
        const Expected e = st.expected();
        for (int r : rows) {
            // A rate of zero would hide a wrong factor, so a degenerate state counts as an error
            // of the test itself. The ASSERT leaves this function at the first such row.
            ASSERT_TRUE(std::isfinite(e.flx[r]) && e.flx[r] != 0) << "degenerate test state at row " << r;
            EXPECT_TRUE(close(flx[r], e.flx[r])) << "row " << r << " " << Parray::namef[r];
        }
    }
};

TEST_F(Rates, RowsGivenByARateLawCall) { check_rows(law_rows); }
TEST_F(Rates, CarbohydrateRowsWithTheirOwnFormula) { check_rows(carbohydrate_formula_rows); }
TEST_F(Rates, CycleRowsWithTheirOwnFormula) { check_rows(cycle_formula_rows); }

// Checks the factors behind rows 63 and 108 one by one, so that an error in those rows can be
// traced to a single term.
TEST_F(Rates, IntermediateTermsOfPyruvateKinaseAndGlycogenPhosphorylase)
{
    evaluate();
    const Expected e = st.expected();
    // Each entry holds the model's global first and the independent value second. The globals are
    // copied when this table is built, so evaluate() has to come before it.
    const std::vector<std::pair<const char*, std::pair<double, double>>> terms = {
        {"pk_fp", {pk_fp, e.pk_fp}},
        {"pk_fdp", {pk_fdp, e.pk_fdp}},
        {"pk_alfafp", {pk_alfafp, e.pk_alfafp}},
        {"pk_alfafdp", {pk_alfafdp, e.pk_alfafdp}},
        {"pk_ppep", {pk_ppep, e.pk_ppep}},
        {"pk_kdpep", {pk_kdpep, e.pk_kdpep}},
        {"pk_vp", {pk_vp, e.pk_vp}},
        {"pk_vdp", {pk_vdp, e.pk_vdp}},
        {"gp_vmaxdp", {gp_vmaxdp, e.gp_vmaxdp}},
        {"gp_vmaxp", {gp_vmaxp, e.gp_vmaxp}},
        {"gp_vdp", {gp_vdp, e.gp_vdp}},
        {"gp_vp", {gp_vp, e.gp_vp}},
    };
    for (const auto& [name, v] : terms) EXPECT_TRUE(close(v.first, v.second)) << name;
}

// The mechanism models get the working concentrations in their own order.
TEST_F(Rates, MechanismModelsGetTheirConcentrationsInOrder)
{
    evaluate();
    const double* s = st.s;
    // Buffer sizes equal the lengths of the blocks in flx: 8 entries from 9, 9 entries from 124
    // and 4 entries from 118.
    double aldo[8], tk[9], ta[4];
    // The three models take their concentrations in different orders: ngrap comes second for
    // aldolase but first for the other two, and ne4p and nsed7p are swapped between tkmech and
    // tamech.
    Problem.aldomech.getfluxes(aldo, s[nfru16bp], s[ngrap], s[ndhap], s[nfru1p], s[ngra]);
    Problem.tkmech.st2fl(tk, s[ngrap], s[nrib5p], s[nfru6p], s[nxyl5p], s[nsed7p], s[ne4p]);
    Problem.tamech.st2fl(ta, s[ngrap], s[nfru6p], s[ne4p], s[nsed7p]);
    bool any = false;
    for (int i = 0; i < 8; i++) {
        // Exact equality is intended: the same model code runs on the same inputs, so even the
        // last bit should agree.
        EXPECT_EQ(flx[9 + i], aldo[i]) << "aldolase " << i;
        any |= aldo[i] != 0;
    }
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(flx[124 + i], tk[i]) << "transketolase " << i;
        any |= tk[i] != 0;
    }
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(flx[118 + i], ta[i]) << "transaldolase " << i;
        any |= ta[i] != 0;
    }
    // If all fluxes were zero, the comparisons above would hold for any argument order. The test
    // is then reported as skipped instead of passed.
    if (!any) GTEST_SKIP() << "the mechanism models give no flux, so the argument order is not tested";
}

// Every entry is rewritten at every evaluation, each by the function that owns it.
TEST_F(Rates, EveryEntryIsWrittenAtEveryEvaluation)
{
    // The test's own row lists cover the 138 entries exactly once.
    std::multiset<int> all(law_rows.begin(), law_rows.end());
    // A multiset keeps duplicates, so a row listed twice would show as a count of 2. In a plain
    // set it would disappear unnoticed.
    for (const auto* rows : {&carbohydrate_formula_rows, &cycle_formula_rows, &mechanism_rows})
        all.insert(rows->begin(), rows->end());
    ASSERT_EQ(all.size(), std::size_t(nflx));
    for (int r = 0; r < nflx; r++) ASSERT_EQ(all.count(r), 1u) << r;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each pass fills flx with NaN first; an entry that is not written stays NaN and fails the
    // isfinite check. The second pass repeats this at changed concentrations.
    for (int pass = 0; pass < 2; pass++) {
        // Two different states, so that no entry survives from the previous evaluation.
        if (pass == 1) {
            // Scales st and reloads it, so the globals and the expectation stay in step. CO2 and
            // the parameters keep their values.
            for (double& v : st.s) v *= 1.37;
            load();
        }
        for (double& v : flx) v = nan;
        evaluate();
        for (int r = 0; r < nflx; r++) EXPECT_TRUE(std::isfinite(flx[r])) << "pass " << pass << " entry " << r;
    }

    // Running one function alone checks ownership in both directions: entries in its set must be
    // written and the others must still be NaN. A row written by both functions would fail here or
    // in the next loop.
    for (double& v : flx) v = nan;
    carbohydrate_rates();
    for (int r = 0; r < nflx; r++)
        EXPECT_EQ(!std::isnan(flx[r]), carbohydrate_entries.count(r) == 1) << "carbohydrate_rates, entry " << r;
    for (double& v : flx) v = nan;
    // Run on an array of NaN without carbohydrate_rates before it, so an entry computed from the
    // other function's rates would come out as NaN and fail.
    cycle_rates();
    for (int r = 0; r < nflx; r++)
        EXPECT_EQ(!std::isnan(flx[r]), carbohydrate_entries.count(r) == 0) << "cycle_rates, entry " << r;
}

// Weight 0 keeps only the dephosphorylated form's term, weight 1 only the
// phosphorylated one's.
TEST_F(Rates, WeightsSelectOneEnzymeForm)
{
    // s and k refer to st, not to the globals. Writing a weight into Problem.nv below therefore
    // leaves the expected terms untouched.
    const double* s = st.s;
    const double* k = st.k;
    struct Case {
        // weight is an index into nv and row an index into flx.
        int weight, row;
        double dp, p;  // the two terms alone, at the generic state
    };
    // The terms taken from e do not contain the weights 205, 303 or 362, so they stay valid for
    // both settings of the weight.
    const Expected e = st.expected();
    // One form's term without its weight. The indices choose the pools and the maximum, so the
    // same lambda serves both copies of the rate.
    auto pfb2 = [&](int f26, int f6, int v, bool p) {
        return p ? s[f26] * k[pfb2_factor] * k[v] / ((1 + s[f6] / k[pfb2_kipfru6p]) * (s[f26] + k[pfb2_kpfru26bp]))
                 : s[f26] * k[pfb2_factor] * k[v] / ((k[pfb2_kdpfru26bp] + s[f26]) * (1 + s[f6] / k[pfb2_kidpfru6p]));
    };
    auto gsf = [&](bool p) {
        return p ? s[nudpglc] * k[gs_v] / (k[gs_k1p] / (s[nglc6p_b] + k[gs_k2p]) + s[nudpglc])
                 : s[nudpglc] * k[gs_v] / (k[gs_k1dp] / (k[gs_k2dp] + s[nglc6p_b]) + s[nudpglc]);
    };
    // Collects the form-specific exponent and constants; the inhibition by nccit and ncpep is the
    // same for both forms.
    auto pfk2 = [&](int f6, int v, bool p) {
        const double inh = (1 + s[nccit] / k[pfk2_kicit]) * (1 + s[ncpep] / k[pfk2_kipep]);
        const double n = p ? k[pfk2_np] : k[pfk2_ndp];
        const double K = p ? k[pfk2_kpfru6p] : k[pfk2_kdpfru6p];
        const double katp = p ? k[pfk2_kpatp] : k[pfk2_kdpatp];
        return s[ncatp] * std::pow(s[f6], n) * k[v] / ((std::pow(K, n) + std::pow(s[f6], n)) * (s[ncatp] + katp) * inh);
    };
    // Weights 135 and 328 each appear twice because they control two rows, one per copy of the
    // enzyme.
    const std::vector<Case> cases = {
        {135, pfb2_1, pfb2(nfru26bp, nfru6p, pfk2_v, false), pfb2(nfru26bp, nfru6p, pfk2_v, true)},
        {135, pfb2_2, pfb2(nfru26bp_b, nfru6p_b, pfk2_2_v, false), pfb2(nfru26bp_b, nfru6p_b, pfk2_2_v, true)},
        {205, gp_f, e.gp_vdp, e.gp_vp},
        {216, gs, gsf(false), gsf(true)},
        {303, pdhl, k[pdh_alfadp] * e.Xpdh, k[pdh_alfap] * e.Xpdh},
        {328, pfk2_1, pfk2(nfru6p, pfk2_v, false), pfk2(nfru6p, pfk2_v, true)},
        {328, pfk2_2, pfk2(nfru6p_b, pfk2_2_v, false), pfk2(nfru6p_b, pfk2_2_v, true)},
        {362, pkl, e.pk_vdp, e.pk_vp},
    };
    for (const Case& c : cases) {
        // If both forms gave nearly the same rate, a reversed weight would go unnoticed. The 1e-6
        // is far wider than the tolerance of the real check.
        ASSERT_FALSE(close(c.p, c.dp, 1e-6)) << "row " << c.row << ": the two forms must differ";
        for (double w : {0.0, 1.0}) {
            Problem.nv[c.weight] = w;
            evaluate();
            EXPECT_TRUE(close(flx[c.row], w == 0 ? c.dp : c.p))
                << "row " << c.row << " weight nv[" << c.weight << "] = " << w;
        }
        // Restores the generic value before the next case, so that one weight at a time is moved
        // away from it.
        Problem.nv[c.weight] = st.k[c.weight];
    }
}

TEST_F(Rates, GlycogenPhosphorylaseFormPInhibitedByGlucose)
{
    // With ncglc = 0 the exponent is zero and the power is exactly 1, which allows EXPECT_EQ. Only
    // xx is changed; st keeps its value.
    xx[ncglc] = 0;
    evaluate();
    EXPECT_EQ(gp_vmaxp, st.k[gp_v]);
    xx[ncglc] = st.k[gp_kglcpi];
    evaluate();
    // The number is 10^(-ln 2), the factor at ncglc = kglcpi.
    EXPECT_TRUE(close(gp_vmaxp, st.k[gp_v] * 0.2026995662865173, 1e-15));
}

TEST_F(Rates, PyruvateKinaseWithoutFructoseBisphosphate)
{
    // Changed in st and not in xx, so that st.expected() in the last check also sees zero
    // nfru16bp.
    st.s[nfru16bp] = 0;
    load();
    evaluate();
    // 0 raised to a positive exponent is exactly 0. The interpolated terms below go through a
    // subtraction and an addition, so they match their limits only up to rounding.
    EXPECT_EQ(pk_fp, 0.0);
    EXPECT_EQ(pk_fdp, 0.0);
    EXPECT_TRUE(close(pk_alfafp, st.k[pk_alfap], 1e-15));
    EXPECT_TRUE(close(pk_alfafdp, st.k[pk_alfadp], 1e-15));
    EXPECT_TRUE(close(pk_ppep, st.k[pk_kppep], 1e-15));
    EXPECT_TRUE(close(pk_kdpep, st.k[pk_kdppep], 1e-15));
    // The rate itself remains comparable because the base activations keep both forms active at
    // pk_fp = pk_fdp = 0.
    EXPECT_TRUE(close(flx[pkl], st.expected().flx[pkl]));
}

// The two net phosphate rates vanish at their equilibrium and change sign around it.
TEST_F(Rates, PhosphateCarrierAndUptakeAroundTheirEquilibrium)
{
    struct Case {
        const char* name;
        int row, moved;  // the rate and the concentration moved around its equilibrium value
        // scale is the maximum rate. An expected value of 0 leaves no relative tolerance, so the
        // rounding error is measured against V.
        double eq, scale;
    };
    // The product side is moved in both cases: nmpi to pimtr_keq * ncpi, and ncpi to k[359] *
    // 0.83, the outside level.
    const std::vector<Case> cases = {
        {"pimtr", pimtr, nmpi, st.k[pimtr_keq] * st.s[ncpi], st.k[pimtr_v]},
        {"piuptake", piuptake, ncpi, st.k[359] * st.xinit_cpi, st.k[piuptake_vmaxaparent]},
    };
    for (const Case& c : cases) {
        // Undoes the concentration moved in the previous case; ncpi is the moved entry of one case
        // and the substrate of the other.
        load();
        xx[c.moved] = c.eq;
        evaluate();
        EXPECT_NEAR(flx[c.row], 0.0, 1e-15 * c.scale) << c.name;
        // Ten percent less product leaves the forward direction ahead and ten percent more the
        // reverse, so a net rate with the wrong sign is caught as well as a wrong zero.
        xx[c.moved] = 0.9 * c.eq;
        evaluate();
        EXPECT_GT(flx[c.row], 0.0) << c.name << " below equilibrium";
        xx[c.moved] = 1.1 * c.eq;
        evaluate();
        EXPECT_LT(flx[c.row], 0.0) << c.name << " above equilibrium";
    }
}

TEST_F(Rates, LimitsOfSingleRates)
{
    const double* s = st.s;
    const double* k = st.k;
    evaluate();
    EXPECT_TRUE(close(flx[ppase], k[ppase_v] * s[nppi] / (k[ppase_kppi] + s[nppi])));

    // Removes the product inhibition of cs$ and the inhibitor of box, and at the same time the
    // substrate of fasyn. s still holds the generic values, so the formulas below leave these two
    // out instead of reading them.
    xx[nmcit] = 0;
    xx[nmalcoa] = 0;
    evaluate();
    EXPECT_TRUE(close(flx[cs$], k[cs_v] * s[nmacoa] * s[nmoaa] /
                                    (k[cs_kiacoa] * k[cs_koaa] *
                                     (1 + s[nmacoa] / k[cs_kiacoa] +
                                      s[nmacoa] * s[nmoaa] / (k[cs_kiacoa] * k[cs_koaa]) + s[nmoaa] / k[cs_kioaa]))));
    EXPECT_TRUE(close(
        flx[box], k[box_v] * s[ncpalm] / (k[box_kpalm] + s[ncpalm]) * std::pow(s[nmcoa] / (k[box_kcoa] + s[nmcoa]), 8) *
                      std::pow(s[ncoq] / (k[box_kcoq] + s[ncoq]), 7) *
                      std::pow(s[nmnad] / (k[box_knad] + s[nmnad]), 7) * s[ncatp] / (s[ncatp] + k[box_katp])));
    // Exact, because 0 to the seventh power is 0 and the remaining factors are finite.
    EXPECT_EQ(flx[fasyn], 0.0);

    // Mass action: no rate as soon as one factor is missing.
    const std::vector<std::pair<int, std::vector<int>>> massaction = {
        {coqhoxi, {ncoqh, nmpi, nmadp}},
        {nadhdh, {nmnadh, ncoq, nmpi, nmadp}},
    };
    for (const auto& [row, factors] : massaction)
        for (int m : factors) {
            // Brings back the factor zeroed in the previous round, and in the first round also
            // nmcit and nmalcoa from above.
            load();
            evaluate();
            // Shows that the rate is positive with all factors present, so the zero that follows
            // is due to the one removed.
            EXPECT_GT(flx[row], 0.0) << row;
            xx[m] = 0;
            evaluate();
            EXPECT_EQ(flx[row], 0.0) << "row " << row << " without metabolite " << m;
        }
}

// Every pair of unidirectional rates has zero net rate when its mass-action
// ratio (products over substrates of the network table, with CO2 where the
// rate law has it) equals its equilibrium constant.
TEST_F(Rates, ReversiblePairsBalanceAtTheirEquilibriumConstant)
{
    // Placed before the loops that read revlist, prod and sub.
    horse.setstm();
    // CO2 has no entry in xx, so the table-based ratio lacks it. The value tells which
    // compartment's level to use and whether it multiplies or divides.
    enum Co2 { none, cyt_product, mit_product, mit_substrate };
    struct Pair {
        // r is the forward row, with the reverse expected at r + 1; keq is the index of the
        // equilibrium constant in nv.
        int r, keq;
        Co2 co2;
    };
    // Several pairs share a constant: cndk1_f and cndk2_f, gpif and gpif2, and lacupt_f and row
    // 106. Each is still tested on its own metabolites.
    const std::vector<Pair> pairs = {
        {aatc_f, aatc_keq, none},
        {aatm_f, aatm_keq, none},
        {faco, aco_keq, none},
        {adk_f, adk_keq, none},
        {aspglumtrans_f, aspglumtrans_keq, none},
        {atpmtrans_f, atpmtrans_keq, none},
        {citly_f, citly_keq, none},
        {citmtr_f, citmtr_keq, none},
        {cmdh_f, cmdh_keq, none},
        {cndk1_f, cndk_keq, none},
        {cndk2_f, cndk_keq, none},
        {dic_f, dic_keq, none},
        {enof, eno_keq, none},
        {fh_f, fh_keq, none},
        {fruupt_f, fruupt_keq, none},
        {gapdhf, gapdh_keq, none},
        {glcuptakef, glcuptake_keq, none},
        {gluupt_f, gluupt_keq, none},
        {glyc3pcdh_f, glyc3pcdh_keq, none},
        {gpif, gpi_keq, none},
        {gpif2, gpi_keq, none},
        {idh_f, idh_keq, mit_product},
        {kdh_f, kdh_keq, mit_product},
        {lacupt_f, lacupt_keq, none},
        {fldh, ldh_keq, none},
        {malic_f, malic_keq, cyt_product},
        {malkgmtrans_f, malkgmtrans_keq, none},
        {mmdh_f, mmdh_keq, none},
        {mndk_f, mndk_keq, none},
        {mpyrtrf, fmpyrtr_keq, none},
        {pc_f, pc_keq, mit_substrate},
        {cpepck_f, 305, cyt_product},
        {pgkf, pgk_keq, none},
        {pglm_f, pglm_keq, none},
        {pgmf, pgm_keq, none},
        {106, lacupt_keq, none},
        {rpi_f, rpi_keq, none},
        {rul5pepi_f, rul5pepi_keq, none},
        {scs_f, scs_keq, none},
        {sdh_f, sdh_keq, none},
        {timf, tim_keq, none},
        {transa_f, transa_keq, none},
        {ugt_f, ugt_keq, none},
    };
    // Every forward rate of a pair outside the mechanism models is listed.
    std::set<int> listed;
    // Collects the forward rows so that the next loop can demand an entry for each reversible row
    // outside the two excluded index ranges. A new reversible rate without an entry in pairs then
    // fails.
    for (const Pair& p : pairs) listed.insert(p.r);
    for (int r = 0; r < nflx; r++)
        if (revlist[r] == 1 && !(r >= 9 && r <= 16) && !(r >= 118 && r <= 132)) {
            EXPECT_EQ(listed.count(r), 1u) << "pair " << r << " not covered";
        }

    for (const Pair& p : pairs) {
        ASSERT_EQ(revlist[p.r], 1) << p.r;
        load();
        double ratio = 1;
        // The lists have up to 10 entries and end at the first negative one. A metabolite listed
        // twice is multiplied in twice, which accounts for its stoichiometry.
        for (int j = 0; j < 10 && prod[p.r][j] >= 0; j++) ratio *= xx[prod[p.r][j]];
        for (int j = 0; j < 10 && sub[p.r][j] >= 0; j++) ratio /= xx[sub[p.r][j]];
        if (p.co2 == cyt_product) ratio *= cco2;
        if (p.co2 == mit_product) ratio *= mco2;
        if (p.co2 == mit_substrate) ratio /= mco2;
        // Move the first product (with its multiplicity) to the equilibrium ratio.
        const int m = prod[p.r][0];
        // Counts how often the first product occurs, because the ratio changes with that power of
        // its concentration.
        int mult = 0;
        for (int j = 0; j < 10; j++) mult += prod[p.r][j] == m;
        // With keq / ratio = 4 the concentration is multiplied by 4 if the product occurs once,
        // but by 2 if it occurs twice, since 2 * 2 = 4.
        xx[m] *= std::pow(st.k[p.keq] / ratio, 1.0 / mult);
        evaluate();
        // Also needed for the next check, whose tolerance is a fraction of the forward rate and
        // would be useless at zero.
        EXPECT_GT(flx[p.r], 0.0) << Parray::namef[p.r] << " " << p.r;
        EXPECT_NEAR(flx[p.r] - flx[p.r + 1], 0.0, 1e-13 * flx[p.r]) << "pair " << p.r;
    }
}

// The frame of the right-hand side around the rates.
class Frame : public Rates {
protected:
    // State and derivative vectors of length N$, filled with zeros. Parentheses are needed: braces
    // would make a vector holding the single value N$.
    std::vector<double> y = std::vector<double>(N$), dydt = std::vector<double>(N$);

    void SetUp() override
    {
        // The base fixture loads the globals and runs Problem.init() before anything specific to
        // the frame is set.
        Rates::SetUp();
        // Unit scales and dt = 1 fix the reference run; the zero-scale test compares its second
        // run against one made with these values.
        Vi = Vm = cellmil = 1;
        dt = 1;
        horse.setstm();
        // The first numx entries of y are the concentrations; the isotopomer blocks start at each
        // species' ind.
        for (int m = 0; m < numx; m++) y[m] = st.s[m];
        // Positive, species-specific isotopomer amounts, so every block sum
        // differs from the concentration entry of its species.
        int j = 0;
        // j numbers the species, so blocks of equal length still get different sums: the first
        // starts at 0.001 * 1 * 1.1 = 0.0011 and the second at 0.0012.
        horse.eachblock([&](auto& sp) {
            j++;
            for (int i = 0; i < sp.niso; i++) y[sp.ind + i] = 0.001 * (i + 1) * (1 + 0.1 * j);
        });
    }
    // Adds in index order starting from 0.0. The pool test compares the result exactly, and
    // another order could differ in the last bits.
    static double blocksum(const double* iso, int n)
    {
        double sum = 0.0;
        for (int i = 0; i < n; i++) sum += iso[i];
        return sum;
    }
};

TEST_F(Frame, PoolSumsReplaceTheConcentrationEntries)
{
    struct Pool {
        int n;
        int ind, niso;
        // A pointer, so the value is read after distrkinetic() has run and not when the table is
        // built.
        const double* total;
    };
    const std::vector<Pool> pools = {
        {nfru6p, horse.fru6p.ind, horse.fru6p.niso, &horse.fru6p.total},
        {nsed7p, horse.sed7p.ind, horse.sed7p.niso, &horse.sed7p.total},
        {ne4p, horse.e4p.ind, horse.e4p.niso, &horse.e4p.total},
        {nrib5p, horse.rib5p.ind, horse.rib5p.niso, &horse.rib5p.total},
        {nxyl5p, horse.xyl5p.ind, horse.xyl5p.niso, &horse.xyl5p.total},
        {ngrap, horse.grap.ind, horse.grap.niso, &horse.grap.total},
    };
    // Single call under test. It has to leave the pooled values in xx and the rates in flx, which
    // the rest of the test reads.
    horse.distrkinetic(y.data(), dydt.data());

    State pooled = st;  // the state the rates must have seen
    for (const Pool& p : pools) {
        const double sum = blocksum(&y[p.ind], p.niso);
        // If the block sum equalled the plain concentration entry, the replacement could not be
        // seen.
        ASSERT_NE(sum, y[p.n]);
        EXPECT_EQ(xx[p.n], sum) << p.n;
        EXPECT_EQ(*p.total, sum) << p.n;
        pooled.s[p.n] = sum;
    }
    // Entries that are not pools have to arrive in xx unchanged from y.
    for (int m = 0; m < numx; m++)
        if (pooled.s[m] == st.s[m]) {
            EXPECT_EQ(xx[m], y[m]) << m;
        }

    // The rates read the pool sums: every closed-form rate is the one of the pooled state.
    const Expected e = pooled.expected(), plain = st.expected();
    // Rows of the mechanism models are NaN in the expectation and are left out here; the repeated
    // evaluation below covers them.
    for (int r = 0; r < nflx; r++)
        if (std::isfinite(e.flx[r])) {
            EXPECT_TRUE(close(flx[r], e.flx[r])) << "row " << r;
        }
    // One rate each for nfru6p, nrib5p, nxyl5p and ngrap. They must differ clearly between the
    // pooled and the plain state, otherwise the comparison above would not show which one was
    // used.
    for (int r : {gpif, rpi_r, rul5pepi_r, timr}) EXPECT_FALSE(close(e.flx[r], plain.flx[r], 1e-6)) << r;
    // ... and so do the mechanism models: the same rates again from the pooled xx.
    std::vector<double> first(flx, flx + nflx);
    // xx still holds the pool sums, so direct evaluation has to reproduce every row bit for bit,
    // including those without a closed form.
    evaluate();
    for (int r = 0; r < nflx; r++) EXPECT_EQ(flx[r], first[r]) << "row " << r;
}

TEST_F(Frame, ZeroRateScaleLeavesTheConcentrationsAlone)
{
    horse.distrkinetic(y.data(), dydt.data());
    // Copied because the second call writes flx again.
    std::vector<double> unscaled(flx, flx + nflx);
    bool moved = false;
    for (int m = 0; m < numx; m++) moved |= dydt[m] != 0;
    // Without movement at dt = 1, the zeros checked below would prove nothing about the scale.
    ASSERT_TRUE(moved) << "with dt = 1 the concentrations must change";

    dt = 0;
    horse.distrkinetic(y.data(), dydt.data());
    for (int r = 0; r < nflx; r++) {
        // fluxes carries the scale and must be zero, while flx holds the unscaled rates and must
        // equal the first run exactly.
        EXPECT_EQ(fluxes[r], 0.0) << "fluxes " << r;
        EXPECT_EQ(flx[r], unscaled[r]) << "flx " << r;
    }
    // Covers the concentration entries, the first numx of dydt; the isotopomer entries behind them
    // are not checked here.
    for (int m = 0; m < numx; m++) EXPECT_EQ(dydt[m], 0.0) << "dydt " << m;
    // dt is a global, so it is set back to 1 for whatever runs afterwards.
    dt = 1;
}

}  // namespace
