// Rates of the carbohydrate reactions: glucose and fructose uptake and
// phosphorylation, glucose-6-phosphatase, glycolysis and gluconeogenesis to
// lactate, the lactate/pyruvate carrier, glycogen, the pentose phosphate
// pathway with the aldolase, transketolase and transaldolase mechanisms, and
// the glycerol-3-phosphate dehydrogenases.
//
// Every rate reads its concentrations from xx (the pool species hold their
// block sums) and its parameters from Problem.nv; each entry of flx that
// belongs to these reactions is rewritten at every call.
#include "concentrations.h"
#include "fluxes.h"
#include "parray.h"
#include "ratelaws.h"
#include "rates.h"

#include <cmath>

double pk_fp, pk_fdp, pk_alfafp, pk_alfafdp, pk_ppep, pk_kdpep, pk_vp, pk_vdp;
double gp_vmaxdp, gp_vmaxp, gp_vdp, gp_vp;

void carbohydrate_rates()
{
    const double* const nv = Problem.nv;
    const double* const x = xx;

    // Aldolase on FBP and F1P (flx 9..16).
    Problem.aldomech.getfluxes(flx + 9, x[nfru16bp], x[ngrap], x[ndhap], x[nfru1p], x[ngra]);

    // Enolase.
    flx[enof] = fMMrev(x[npg2], x[ncpep], nv[eno_v], nv[eno_kpg2], nv[eno_kpep]);
    flx[enor] = rMMrev(x[npg2], x[ncpep], nv[eno_v], nv[eno_kpg2], nv[eno_kpep], nv[eno_keq]);

    // Fructose-1,6-bisphosphatase of the two hexose-phosphate pools: AMP
    // inhibition (Hill) and competitive inhibition by fructose 2,6-bisphosphate.
    const double ampinh = 1 + std::pow(x[namp], nv[fbpasel_namp]) / std::pow(nv[fbpasel_kamp], nv[fbpasel_namp]);
    flx[fbasel1] = nv[fbpasel1_v] * x[nfru16bp] /
                   (ampinh * x[nfru16bp] + (1 + x[nfru26bp] / nv[fbpasel_kifru26bp]) * nv[fbpasel_kfru16bp]);
    flx[fbasel2] = nv[fbpasel2_v] * x[nfru16bp] /
                   (ampinh * x[nfru16bp] + (1 + x[nfru26bp_b] / nv[fbpasel_kifru26bp]) * nv[fbpasel_kfru16bp]);

    // Fructose-2,6-bisphosphatase: weight nv[135] of the phosphorylated form.
    flx[pfb2_1] = (1 - nv[135]) * x[nfru26bp] * nv[pfb2_factor] * nv[pfk2_v] /
                      ((nv[pfb2_kdpfru26bp] + x[nfru26bp]) * (1 + x[nfru6p] / nv[pfb2_kidpfru6p])) +
                  nv[135] * x[nfru26bp] * nv[pfb2_factor] * nv[pfk2_v] /
                      ((1 + x[nfru6p] / nv[pfb2_kipfru6p]) * (x[nfru26bp] + nv[pfb2_kpfru26bp]));
    flx[pfb2_2] = (1 - nv[135]) * x[nfru26bp_b] * nv[pfb2_factor] * nv[pfk2_2_v] /
                      ((nv[pfb2_kdpfru26bp] + x[nfru26bp_b]) * (1 + x[nfru6p_b] / nv[pfb2_kidpfru6p])) +
                  nv[135] * x[nfru26bp_b] * nv[pfb2_factor] * nv[pfk2_2_v] /
                      ((1 + x[nfru6p_b] / nv[pfb2_kipfru6p]) * (x[nfru26bp_b] + nv[pfb2_kpfru26bp]));

    // Fructose: ketohexokinase and the carrier.
    flx[fruhk] = forbibirandom(x[ncatp], x[ncfru], 0, 0, nv[fruhk_v], nv[fruk_kiatp], nv[fruk_kfru], nv[fruk_kifru],
                               1, 1, 1);
    flx[fruupt_f] = fMMrev(x[nefru], x[ncfru], nv[fruupt_v], nv[fruupt_kfru], nv[fruupt_kfru]);
    flx[fruupt_r] = rMMrev(x[nefru], x[ncfru], nv[fruupt_v], nv[fruupt_kfru], nv[fruupt_kfru], nv[fruupt_keq]);

    // Glucose-6-phosphatase on both glucose 6-phosphate pools.
    flx[g6phb1] = MM(nv[Vg6p], nv[Kg6p], x[nglc6p]);
    flx[g6phb2] = MM(nv[g6phb2_v], nv[Kg6p], x[nglc6p_b]);

    // Glucose-6-phosphate dehydrogenase.
    flx[g6pdh] = forddbibirev(x[nnadp], x[nglc6p], x[npgn], x[nnadph], nv[g6pdh_v], nv[g6pdh_knadp],
                              nv[g6pdh_kinadp], nv[g6pdh_kg6p], nv[154], nv[157], nv[158], nv[155], nv[g6pdh_kinadph]);

    // Glyceraldehyde-3-phosphate dehydrogenase.
    const double Dg = nv[gapdh_kgrap] * nv[gapdh_knad] * nv[gapdh_kpi] *
                      ((1 + x[nbpg13] / nv[gapdh_kbpg13]) * (1 + x[ncnadh] / nv[gapdh_knadh]) - 1 +
                       (1 + x[ngrap] / nv[gapdh_kgrap]) * (1 + x[ncnad] / nv[gapdh_knad]) *
                           (1 + x[ncpi] / nv[gapdh_kpi]));
    flx[gapdhf] = nv[gapdh_v] * x[ncpi] * x[ncnad] * x[ngrap] / Dg;
    flx[gapdhr] = nv[gapdh_v] * (x[ncnadh] * x[nbpg13] / nv[gapdh_keq]) / Dg;

    // Glucokinase of the two pools: cooperative glucose binding and the
    // regulatory protein, whose hold is weakened by F1P and strengthened by F6P.
    const double glcgk = std::pow(x[ncglc], nv[gK_ngkrp] + nv[gk_nGlc]);
    const double glcrp = std::pow(x[ncglc], nv[gK_ngkrp]) + std::pow(nv[gk_kgkrpGlc], nv[gK_ngkrp]);
    const double glchill = std::pow(nv[gk_kglc], nv[gk_nGlc]) + std::pow(x[ncglc], nv[gk_nGlc]);
    const double f1prp = (1 + x[nfru1p] / nv[gk_kfru1p]) * nv[gk_kgkrpFru6p];
    flx[gk1] = nv[gk1_v] * x[ncatp] * glcgk * (1 - nv[gk_bgkrp] * x[nfru6p] / (f1prp + x[nfru6p])) /
               (glcrp * (x[ncatp] + nv[gk_katp]) * glchill);
    flx[gk2] = nv[gk2_v] * x[ncatp] * glcgk * (1 - nv[gk_bgkrp] * x[nfru6p_b] / (f1prp + x[nfru6p_b])) /
               (glcrp * (x[ncatp] + nv[gk_katp]) * glchill);

    // Glucose carrier.
    flx[glcuptakef] = fMMrev(x[negluc], x[ncglc], nv[glcuptake_V], nv[177], nv[177]);
    flx[glcuptaker] = rMMrev(x[negluc], x[ncglc], nv[glcuptake_V], nv[177], nv[177], nv[glcuptake_keq]);

    // Glycerol-3-phosphate dehydrogenases, cytosolic (NAD) and mitochondrial (CoQ).
    flx[glyc3pcdh_f] = forddbibirev(x[ncnad], x[nglyc3p], x[ndhap], x[ncnadh], nv[glyc3pcdh_v], nv[glyc3pcdh_knad],
                                    nv[glyc3pcdh_kinad], nv[glyc3pcdh_kglyc3p], nv[glyc3pcdh_kiglyc3p],
                                    nv[glyc3pcdh_kdhap], nv[glyc3pcdh_kidhap], nv[glyc3pcdh_knadh],
                                    nv[glyc3pcdh_kinadh]);
    flx[glyc3pcdh_r] = rorddbibirev(x[ncnad], x[nglyc3p], x[ndhap], x[ncnadh], nv[glyc3pcdh_v], nv[glyc3pcdh_knad],
                                    nv[glyc3pcdh_kinad], nv[glyc3pcdh_kglyc3p], nv[glyc3pcdh_kiglyc3p],
                                    nv[glyc3pcdh_kdhap], nv[glyc3pcdh_kidhap], nv[glyc3pcdh_knadh],
                                    nv[glyc3pcdh_kinadh], nv[glyc3pcdh_keq]);
    flx[glyc3pmdh] = fpingpong(x[nglyc3p], x[ncoq], 0, 0, nv[glyc3pmdh_v], nv[glyc3pmdh_kglyc3p],
                               nv[glyc3pmdh_kiglyc3p], nv[glyc3pmdh_kcoq], 1, 1, 1, 1);

    // Glycogen phosphorylase: the dephosphorylated form activated by AMP, the
    // phosphorylated form inhibited by glucose (10^(-glc ln2 / K)).
    const double c = 0.6931471805599453;
    gp_vmaxdp = nv[gp_v] * ((nv[gp_kampdpmax] - nv[gp_kampdpbase]) * x[namp] / (nv[gp_kampdpa] + x[namp]) +
                            nv[gp_kampdpbase]);
    gp_vmaxp = nv[gp_v] * std::pow(10.0, -x[ncglc] * c / nv[gp_kglcpi]);
    gp_vdp = gp_vmaxdp * x[nglyglc] * x[ncpi] / ((nv[gp_kglycdp] + x[nglyglc]) * (nv[gp_kpdp] + x[ncpi]));
    gp_vp = gp_vmaxp * x[nglyglc] * x[ncpi] / ((x[nglyglc] + nv[gp_kglycp]) * (x[ncpi] + nv[gp_kpp]));
    flx[gp_f] = (1 - nv[205]) * gp_vdp + nv[205] * gp_vp;

    // Glucose-6-phosphate isomerase of the two pools.
    flx[gpif] = fMMrev(x[nglc6p], x[nfru6p], nv[gpi_v], nv[gpi_kg6p], nv[gpi_kf6p]);
    flx[gpir] = rMMrev(x[nglc6p], x[nfru6p], nv[gpi_v], nv[gpi_kg6p], nv[gpi_kf6p], nv[gpi_keq]);
    flx[gpif2] = fMMrev(x[nglc6p_b], x[nfru6p_b], nv[gpi2_v], nv[gpi_kg6p], nv[gpi_kf6p]);
    flx[gpir2] = rMMrev(x[nglc6p_b], x[nfru6p_b], nv[gpi2_v], nv[gpi_kg6p], nv[gpi_kf6p], nv[gpi_keq]);

    // Glycogen synthase: weight nv[216] of the phosphorylated form; glucose
    // 6-phosphate lowers the UDP-glucose constant of both forms.
    flx[gs] = (1 - nv[216]) * x[nudpglc] * nv[gs_v] / (nv[gs_k1dp] / (nv[gs_k2dp] + x[nglc6p_b]) + x[nudpglc]) +
              nv[216] * x[nudpglc] * nv[gs_v] / (nv[gs_k1p] / (x[nglc6p_b] + nv[gs_k2p]) + x[nudpglc]);

    // Lactate carrier (pyruvate competes) and lactate dehydrogenase.
    flx[lacupt_f] = fMMrev(x[nelac], x[nlac], nv[lacupt_v], nv[lacupt_klac] * (1 + x[nepyr] / nv[235]),
                           (1 + x[ncpyr] / nv[235]) * nv[lacupt_klac]);
    flx[lacupt_r] = rMMrev(x[nelac], x[nlac], nv[lacupt_v], nv[lacupt_klac] * (1 + x[nepyr] / nv[235]),
                           (1 + x[ncpyr] / nv[235]) * nv[lacupt_klac], nv[lacupt_keq]);
    flx[fldh] = forddbibirev(x[ncnad], x[nlac], x[ncpyr], x[ncnadh], nv[ldh_v], nv[ldh_knad], nv[ldh_kinad],
                             nv[ldh_klac], nv[ldh_kilac], nv[ldh_kpyr], nv[ldh_kipyr], nv[ldh_knadh], nv[ldh_kinadh]);
    flx[rldh] = rorddbibirev(x[ncnad], x[nlac], x[ncpyr], x[ncnadh], nv[ldh_v], nv[ldh_knad], nv[ldh_kinad],
                             nv[ldh_klac], nv[ldh_kilac], nv[ldh_kpyr], nv[ldh_kipyr], nv[ldh_knadh], nv[ldh_kinadh],
                             nv[ldh_keq]);

    // Phosphofructokinase-1 of the two pools, activated by fructose 2,6-bisphosphate.
    flx[pfkl1] = (1 + x[nfru26bp] / nv[pfkl_kfru26bp]) * nv[pfkl_v] * x[ncatp] * x[nfru6p] /
                 (x[nfru6p] * nv[pfkl_katp] + x[ncatp] * x[nfru6p] + nv[pfkl_kfru6p] * x[ncatp] +
                  nv[pfkl_kifru6p] * nv[pfkl_katp]);
    flx[pfkl2] = (1 + x[nfru26bp_b] / nv[pfkl_kfru26bp]) * x[ncatp] * x[nfru6p_b] * nv[pfkl2_v] /
                 (nv[pfkl_katp] * x[nfru6p_b] + x[ncatp] * x[nfru6p_b] + nv[pfkl_kfru6p] * x[ncatp] +
                  nv[pfkl_kifru6p] * nv[pfkl_katp]);

    // Phosphofructokinase-2 of the two pools: weight nv[328] of the
    // phosphorylated form; citrate and PEP inhibit both forms.
    const double kpnp = std::pow(nv[pfk2_kpfru6p], nv[pfk2_np]);
    const double kdpndp = std::pow(nv[pfk2_kdpfru6p], nv[pfk2_ndp]);
    const double citinh = 1 + x[nccit] / nv[pfk2_kicit];
    const double pepinh = 1 + x[ncpep] / nv[pfk2_kipep];
    {
        const double fnp = std::pow(x[nfru6p], nv[pfk2_np]);
        const double fndp = std::pow(x[nfru6p], nv[pfk2_ndp]);
        flx[pfk2_1] =
            x[ncatp] * fnp * nv[328] * nv[pfk2_v] / ((kpnp + fnp) * citinh * (x[ncatp] + nv[pfk2_kpatp]) * pepinh) +
            x[ncatp] * fndp * (1 - nv[328]) * nv[pfk2_v] /
                ((kdpndp + fndp) * (x[ncatp] + nv[pfk2_kdpatp]) * citinh * pepinh);
    }
    {
        const double fnp = std::pow(x[nfru6p_b], nv[pfk2_np]);
        const double fndp = std::pow(x[nfru6p_b], nv[pfk2_ndp]);
        flx[pfk2_2] =
            x[ncatp] * fnp * nv[328] * nv[pfk2_2_v] /
                ((kpnp + fnp) * citinh * (x[ncatp] + nv[pfk2_kpatp]) * pepinh) +
            x[ncatp] * fndp * (1 - nv[328]) * nv[pfk2_2_v] /
                ((kdpndp + fndp) * (x[ncatp] + nv[pfk2_kdpatp]) * citinh * pepinh);
    }

    // Phosphoglycerate kinase, phosphoglucomutase, phosphoglycerate mutase.
    flx[pgkf] = forbibirandom(x[nbpg13], x[ncadp], x[npg3], x[ncatp], nv[pgk_v], nv[pgk_kibpg13], nv[pgk_kadp],
                              nv[pgk_kadp], nv[pgk_kipg3], nv[pgk_kipg3], nv[pgk_katp]);
    flx[pgkr] = revbibirandom(x[nbpg13], x[ncadp], x[npg3], x[ncatp], nv[pgk_v], nv[pgk_kibpg13], nv[pgk_kadp],
                              nv[pgk_kadp], nv[pgk_kipg3], nv[pgk_kipg3], nv[pgk_katp], nv[pgk_keq]);
    flx[pglm_f] = fMMrev(x[nglc1p], x[nglc6p_b], nv[pglm_v], nv[pglm_kglc1p], nv[pglm_kglc6p]);
    flx[pglm_r] = rMMrev(x[nglc1p], x[nglc6p_b], nv[pglm_v], nv[pglm_kglc1p], nv[pglm_kglc6p], nv[pglm_keq]);
    flx[pgmf] = fMMrev(x[npg3], x[npg2], nv[pgm_v], nv[pgm_kpg3], nv[pgm_kpg2]);
    flx[pgmr] = rMMrev(x[npg3], x[npg2], nv[pgm_v], nv[pgm_kpg3], nv[pgm_kpg2], nv[pgm_keq]);

    // 6-Phosphogluconate dehydrogenase.
    flx[pgndh_f] = forddbibirev(x[nnadp], x[npgn], x[nrul5p], x[nnadph], nv[pgndh_v], nv[pgndh_knadp],
                                nv[pgndh_kinadp], nv[pgndh_kpgn], nv[349], nv[352], nv[353], nv[350],
                                nv[pgndh_kinadph]);

    // Pyruvate exchange of the lactate/pyruvate carrier (lactate competes).
    flx[106] = fMMrev(x[nepyr], x[ncpyr], nv[lacupt_v], nv[235] * (1 + x[nelac] / nv[lacupt_klac]),
                      (1 + x[nlac] / nv[lacupt_klac]) * nv[235]);
    flx[107] = rMMrev(x[nepyr], x[ncpyr], nv[lacupt_v], nv[235] * (1 + x[nelac] / nv[lacupt_klac]),
                      (1 + x[nlac] / nv[lacupt_klac]) * nv[235], nv[lacupt_keq]);

    // Pyruvate kinase: weight nv[362] of the phosphorylated form; FBP (Hill)
    // moves each form's activity, PEP constant and base level.
    {
        const double fbpn = std::pow(x[nfru16bp], nv[pk_nfru16bp]);
        pk_fp = fbpn / (std::pow(nv[pk_kpfru16bp], nv[pk_nfru16bp]) + fbpn);
        pk_fdp = fbpn / (std::pow(nv[pk_kdpfru16bp], nv[pk_nfru16bp]) + fbpn);
    }
    pk_alfafp = (nv[pk_alfap] - nv[pk_alfaend]) * (1 - pk_fp) + nv[pk_alfaend];
    pk_alfafdp = (nv[pk_alfadp] - nv[pk_alfaend]) * (1 - pk_fdp) + nv[pk_alfaend];
    pk_ppep = (nv[pk_kppep] - nv[pk_kminpep]) * (1 - pk_fp) + nv[pk_kminpep];
    pk_kdpep = (nv[pk_kdppep] - nv[pk_kminpep]) * (1 - pk_fdp) + nv[pk_kminpep];
    {
        const double pyrinh = 1 + x[ncpyr] / nv[377];
        const double pepnp = std::pow(x[ncpep], nv[pk_nppep]);
        const double pepndp = std::pow(x[ncpep], nv[pk_ndppep]);
        pk_vp = pk_alfafp * nv[pk_v] * pepnp / (std::pow(pyrinh * pk_ppep, nv[pk_nppep]) + pepnp) * x[ncadp] /
                (nv[pk_kadp] + x[ncadp]) * ((1 - nv[pk_alfapbase]) * pk_fp + nv[pk_alfapbase]);
        pk_vdp = pk_alfafdp * nv[pk_v] * pepndp / (std::pow(pyrinh * pk_kdpep, nv[pk_ndppep]) + pepndp) * x[ncadp] /
                 (nv[pk_kadp] + x[ncadp]) * ((1 - nv[pk_alfadpbase]) * pk_fdp + nv[pk_alfadpbase]);
    }
    flx[pkl] = (1 - nv[362]) * pk_vdp + nv[362] * pk_vp;

    // Ribose-5-phosphate isomerase (inhibited by 6-phosphogluconate) and
    // ribulose-5-phosphate epimerase.
    const double Dri = (1 + x[npgn] / nv[rpi_kipgn]) * nv[rpi_krul5p] + nv[rpi_krul5p] * x[nrib5p] / nv[rpi_krib5p] +
                       x[nrul5p];
    flx[rpi_f] = nv[rpi_v] * x[nrul5p] / Dri;
    flx[rpi_r] = nv[rpi_v] * (x[nrib5p] / nv[rpi_keq]) / Dri;
    flx[rul5pepi_f] = fMMrev(x[nrul5p], x[nxyl5p], nv[rul5pepi_v], nv[rul5pepi_krul5p], nv[rul5pepi_kxyl5p]);
    flx[rul5pepi_r] =
        rMMrev(x[nrul5p], x[nxyl5p], nv[rul5pepi_v], nv[rul5pepi_krul5p], nv[rul5pepi_kxyl5p], nv[rul5pepi_keq]);

    // Transketolase (flx 124..132), then transaldolase (flx 118..121).
    Problem.tkmech.st2fl(flx + 124, xx[ngrap], xx[nrib5p], xx[nfru6p], xx[nxyl5p], xx[nsed7p], xx[ne4p]);
    Problem.tamech.st2fl(flx + 118, xx[ngrap], xx[nfru6p], xx[ne4p], xx[nsed7p]);

    // Triose-phosphate isomerase and triokinase.
    flx[timf] = fMMrev(x[ndhap], x[ngrap], nv[tim_v], nv[tim_kdhap], nv[tim_kgrap]);
    flx[timr] = rMMrev(x[ndhap], x[ngrap], nv[tim_v], nv[tim_kdhap], nv[tim_kgrap], nv[tim_keq]);
    flx[trik] = forbibirandom(x[ncatp], x[ngra], 0, 0, nv[trik_v], nv[trik_kiatp], nv[trik_kgra], nv[trik_kigra], 1,
                              1, 1);

    // UDP-glucose pyrophosphorylase.
    flx[ugt_f] = forddbibirev(x[nutp], x[nglc1p], x[nppi], x[nudpglc], nv[ugt_v], nv[ugt_kutp], nv[ugt_kiutp],
                              nv[ugt_kglc1p], nv[ugt_kiglc1p], nv[ugt_kppi], nv[ugt_kippi], nv[ugt_kudpglc],
                              nv[ugt_kiudpglc]);
    flx[ugt_r] = rorddbibirev(x[nutp], x[nglc1p], x[nppi], x[nudpglc], nv[ugt_v], nv[ugt_kutp], nv[ugt_kiutp],
                              nv[ugt_kglc1p], nv[ugt_kiglc1p], nv[ugt_kppi], nv[ugt_kippi], nv[ugt_kudpglc],
                              nv[ugt_kiudpglc], nv[ugt_keq]);
}
