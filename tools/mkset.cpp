// mkset: builds the worked example's parameter set.
//
//   mkset [-C DIR] [-o N]            design and calibrate, write DIR/sdata0/N (N = 1)
//   mkset [-C DIR] perturb IN OUT    copy sdata0/IN to sdata0/OUT with its fitted
//                                    parameters moved away (x1.3, x0.7, x1.3, ...)
//
// The design: a hepatocyte-like cell in 10 mM glucose and 0.2 mM fructose,
// glycolytic (lactate out), storing glycogen, running the pentose phosphate
// pathway, the citric-acid cycle, the malate-aspartate and glycerol-phosphate
// shuttles and a little lipogenesis. The design fixes the initial
// concentrations, every Michaelis and inhibition constant, and a balanced
// vector of net fluxes (every intracellular metabolite produced as fast as it
// is used). The calibration then sets one knob per flux (a maximal rate, an
// equilibrium constant, a constant or a concentration) so that the model's own
// rate laws, evaluated at the design concentrations, give exactly those net
// fluxes: the unlabelled cell starts at a steady state. Near-equilibrium
// reactions get large maximal rates and an equilibrium constant close to their
// mass-action ratio. The tied parameters follow their sources throughout.
//
// Units: concentrations in mM; rates in umol per second per ml of cells (the
// experiments use dt = 1, Vi and Vm as volume fractions of the cells and
// cellmil as ml of cells per ml of medium).
#include "names.h"

#include "concentrations.h"
#include "fluxes.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "rates.h"
#include "scales.h"
#include "ties.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Value {
    int index;
    double value;
};

// Every kinetic parameter of the design (tied dependents are overwritten by
// their ties; "tuned" values are starting points of the calibration).
const Value design_parameters[] = {
    // Aspartate aminotransferase, cytosolic and mitochondrial (fast; the
    // source of the other shuttle rates).
    {aatc_v, 0.5}, {aatc_keq, 0.1}, {aatc_kasp, 2}, {aatc_kiasp, 4}, {aatc_kkg, 0.2}, {aatc_koaa, 0.05},
    {aatc_kioaa, 0.01}, {aatc_kglu, 5}, {aatc_kiglu, 10},
    {aatm_v, 0.5}, {aatm_keq, 0.1}, {aatm_kasp, 1}, {aatm_kiasp, 4}, {aatm_kkg, 0.2}, {aatm_koaa, 0.05},
    {aatm_kioaa, 0.01}, {aatm_kglu, 5}, {aatm_kiglu, 10},
    // Aconitase.
    {aco_v, 0.5}, {aco_kcit, 0.5}, {aco_kicit, 0.05}, {aco_keq, 0.06},
    // Acetyl-CoA carboxylase.
    {acoacar_v, 0.003}, {acoacar_katp, 0.5}, {acoacar_kacoa, 0.05}, {acoacar_kco2, 1}, {acoacar_kcit, 0.3},
    {acoacar_kpalm, 1},
    // Adenylate kinase.
    {adk_v, 0.5}, {adk_keq, 0.6}, {adk_kiamp, 0.3}, {adk_katp, 1}, {adk_kiatp, 3}, {adk_kadp, 0.5}, {adk_kiadp, 1},
    // Aldolase.
    {aldo_e0, 0.01}, {aldo_k, 1},
    // Aspartate/glutamate carrier.
    {aspglumtrans_v, 0.05}, {aspglumtrans_kimasp, 1}, {aspglumtrans_kcglu, 2}, {40, 5}, {aspglumtrans_kmglu, 2},
    {42, 5}, {aspglumtrans_kicasp, 2}, {aspglumtrans_keq, 5},
    // ATP use and the ATP/ADP carrier.
    {atpase_k, 0.1}, {atpasse_katp, 0.5},
    {atpmtrans_v, 0.2}, {atpmtrans_keq, 1}, {atpmtrans_kmatp, 0.1}, {atpmtrans_kimatp, 0.2}, {atpmtrans_kcadp, 0.05},
    {atpmtrans_kcatp, 0.5}, {atpmtrans_kicatp, 1}, {atpmtrans_kmadp, 0.05}, {atpmtrans_kimadp, 20},
    // Beta-oxidation.
    {box_v, 0.0002}, {box_kpalm, 0.05}, {box_kcoa, 0.01}, {box_kcoq, 0.1}, {box_knad, 0.1}, {box_katp, 0.1},
    {box_kmalcoa, 0.005},
    // ATP-citrate lyase.
    {citly_v, 0.006}, {citly_kcit, 0.1}, {citly_katp, 0.5}, {citly_kcoa, 0.05}, {citly_keq, 1}, {citly_kacoa, 0.1},
    {citly_koaa, 0.05}, {citly_kadp, 0.5}, {citly_kpi, 5},
    // Citrate carrier.
    {citmtr_v, 0.012}, {citmtr_kimcit, 0.2}, {citmtr_kcmal, 0.5}, {citmtr_kicmal, 1}, {citmtr_kmmal, 0.5},
    {citmtr_kimmal, 1}, {citmtr_kiccit, 0.5}, {citmtr_keq, 1},
    // Cytosolic malate dehydrogenase.
    {cmdh_v, 0.5}, {cmdh_keq, 1e-4}, {cmdh_kmal, 0.5}, {cmdh_kimal, 1}, {cmdh_knad, 0.1}, {cmdh_kinad, 0.5},
    {cmdh_koaa, 0.05}, {cmdh_kioaa, 0.02}, {cmdh_knadh, 0.01}, {cmdh_kinadh, 0.005},
    // Cytosolic nucleoside-diphosphate kinase.
    {cndk_v, 0.5}, {cndk_katp, 1}, {cndk_kiatp, 2}, {cndk_kgdp, 0.1}, {cndk_kgtp, 0.3}, {cndk_kigtp, 0.5},
    {cndk_kadp, 0.5}, {cndk_kiadp, 1}, {cndk_kudp, 0.1}, {cndk_kutp, 0.3}, {cndk_kiutp, 0.5}, {cndk_keq, 1},
    // Ubiquinol oxidation (mass action, tied to the ATP/ADP carrier).
    {coqhoxi_k, 20},
    // Citrate synthase.
    {cs_v, 0.05}, {cs_kiacoa, 0.05}, {cs_koaa, 0.005}, {cs_kioaa, 0.01}, {107, 1},
    // Dicarboxylate carrier.
    {dic_V, 0.01}, {dic_keq, 1}, {dic_kimmal, 0.2}, {dic_kcpi, 0.5}, {112, 5}, {dic_kmpi, 1}, {114, 5},
    {dic_kicmal, 0.5},
    // Enolase.
    {eno_v, 0.5}, {eno_kpg2, 0.05}, {eno_kpep, 0.2}, {eno_keq, 6},
    // Fatty-acid synthesis.
    {fasyn_v, 0.0006}, {fasyn_kmalcoA, 0.0007}, {fasyn_kcacoa, 0.01}, {fasyn_knadph, 0.001},
    // Fructose-1,6-bisphosphatase and fructose-2,6-bisphosphatase.
    {fbpasel1_v, 0.0013}, {fbpasel2_v, 0.0007}, {fbpasel_kfru16bp, 0.005}, {fbpasel_kamp, 0.1}, {fbpasel_namp, 2},
    {fbpasel_kifru26bp, 0.001},
    {pfb2_factor, 1}, {pfb2_kdpfru26bp, 0.01}, {pfb2_kidpfru6p, 0.1}, {pfb2_kpfru26bp, 0.01}, {pfb2_kipfru6p, 0.1},
    {135, 0.5},
    // Fumarase.
    {fh_v, 0.5}, {fh_keq, 4}, {fh_kfum, 0.05}, {fh_kmal, 0.5},
    // Ketohexokinase and the fructose carrier.
    {fruhk_v, 0.01}, {fruk_kfru, 0.5}, {fruk_kiatp, 0.5}, {fruk_kifru, 1},
    {fruupt_v, 0.02}, {fruupt_kfru, 5}, {fruupt_keq, 1},
    // Glucose-6-phosphatase of the two pools.
    {Vg6p, 0.005}, {g6phb2_v, 0.005}, {Kg6p, 2},
    // Glucose-6-phosphate dehydrogenase (the source of the transketolase and
    // transaldolase amounts).
    {g6pdh_v, 0.005}, {g6pdh_knadp, 0.005}, {g6pdh_kinadp, 0.01}, {g6pdh_kg6p, 0.05}, {154, 0.5}, {155, 0.01},
    {g6pdh_kinadph, 0.01}, {157, 0.1}, {158, 0.5},
    // Glyceraldehyde-3-phosphate dehydrogenase.
    {gapdh_v, 1}, {gapdh_keq, 0.5}, {gapdh_kgrap, 0.005}, {gapdh_knad, 0.05}, {gapdh_knadh, 0.005}, {gapdh_kpi, 1},
    {gapdh_kbpg13, 0.001},
    // Glucokinase with its regulatory protein.
    {gk1_v, 0.02}, {gk2_v, 0.008}, {gk_nGlc, 1.7}, {gk_katp, 0.3}, {gk_kglc, 8}, {gk_kgkrpFru6p, 0.02},
    {gk_kgkrpGlc, 5}, {gK_ngkrp, 2}, {gk_bgkrp, 0.7}, {gk_kfru1p, 0.05},
    // Glucose carrier.
    {glcuptake_V, 2}, {177, 20}, {glcuptake_keq, 1},
    // Glutamate carrier.
    {gluupt_v, 0.001}, {gluupt_kglu, 5}, {gluupt_keq, 1},
    // Glycerol-3-phosphate dehydrogenases (cytosolic NAD, mitochondrial CoQ).
    {glyc3pcdh_v, 0.01}, {glyc3pcdh_knad, 0.05}, {glyc3pcdh_kinad, 0.2}, {glyc3pcdh_kglyc3p, 0.5},
    {glyc3pcdh_kiglyc3p, 1}, {glyc3pcdh_kdhap, 0.1}, {glyc3pcdh_kidhap, 0.2}, {glyc3pcdh_knadh, 0.005},
    {glyc3pcdh_kinadh, 0.005}, {glyc3pcdh_keq, 1e-4},
    {glyc3pmdh_v, 1}, {glyc3pmdh_kglyc3p, 10}, {glyc3pmdh_kiglyc3p, 10}, {glyc3pmdh_kcoq, 200},
    // Glycogen phosphorylase.
    {gp_v, 0.01}, {gp_kglycdp, 0.05}, {gp_kglycp, 0.05}, {gp_kpdp, 2}, {gp_kpp, 2}, {gp_kampdpa, 0.1},
    {gp_kampdpbase, 0.1}, {gp_kampdpmax, 1}, {gp_kglcpi, 5}, {205, 0.5},
    // Glucose-6-phosphate isomerase of the two pools.
    {gpi_v, 0.2}, {gpi2_v, 0.2}, {gpi_kg6p, 0.5}, {gpi_kf6p, 0.1}, {gpi_keq, 0.3},
    // Glycogen synthase.
    {gs_v, 0.01}, {gs_k1dp, 0.5}, {gs_k2dp, 0.1}, {gs_k1p, 2}, {gs_k2p, 0.1}, {216, 0.5},
    // Isocitrate dehydrogenase.
    {idh_v, 0.1}, {idh_keq, 20}, {idh_kicit, 0.02}, {idh_knad, 0.1}, {idh_kkg, 0.2}, {idh_kco2, 5},
    {idh_knadh, 0.01},
    // 2-Oxoglutarate dehydrogenase (the source of the cycle's rates).
    {kdh_v, 0.05}, {kdh_keq, 10}, {kdh_kkg, 0.1}, {kdh_knad, 0.05}, {kdh_kcoa, 0.01}, {kdh_ksucoa, 0.05},
    {kdh_knadh, 0.01}, {kdh_kco2, 5},
    // Lactate/pyruvate carrier and lactate dehydrogenase.
    {lacupt_v, 0.05}, {lacupt_klac, 2}, {lacupt_keq, 1.4}, {235, 0.5},
    {ldh_v, 0.1}, {ldh_knad, 0.1}, {ldh_kinad, 0.5}, {ldh_klac, 5}, {ldh_kilac, 20}, {ldh_kpyr, 0.1},
    {ldh_kipyr, 0.2}, {ldh_knadh, 0.005}, {ldh_kinadh, 0.002}, {ldh_keq, 2e-4},
    // Malic enzyme.
    {malic_v, 0.006}, {malic_keq, 30}, {malic_knadp, 0.005}, {malic_kmal, 0.5}, {malic_knadph, 0.01},
    {malic_kco2, 5}, {malic_kpyr, 0.5},
    // Malate/2-oxoglutarate carrier.
    {malkgmtrans_v, 0.05}, {malkgmtrans_keq, 2}, {malkgmtrans_kimkg, 0.2}, {malkgmtrans_kcmal, 0.5}, {257, 1},
    {malkgmtrans_kmmal, 0.5}, {259, 1}, {malkgmtrans_kickg, 0.2},
    // Mitochondrial malate dehydrogenase.
    {mmdh_v, 0.5}, {mmdh_keq, 1e-4}, {mmdh_kmal, 0.5}, {mmdh_kimal, 1}, {mmdh_knad, 0.1}, {mmdh_kinad, 0.5},
    {mmdh_koaa, 0.005}, {mmdh_kioaa, 0.01}, {mmdh_knadh, 0.01}, {mmdh_kinadh, 0.01},
    // Mitochondrial nucleoside-diphosphate kinase.
    {mndk_v, 0.2}, {mndk_keq, 1}, {mndk_katp, 0.5}, {mndk_kiatp, 1}, {mndk_kgdp, 0.1}, {mndk_kgtp, 0.3},
    {mndk_kigtp, 0.5}, {mndk_kadp, 0.1}, {mndk_kiadp, 0.2},
    // Mitochondrial pyruvate carrier.
    {mpyrtr_v, 0.05}, {fmpyrtr_keq, 1}, {mpyrtr_kpyr, 0.2}, {mpyrtr_kimal, 2},
    // NADH dehydrogenase (mass action, tied to the ATP/ADP carrier).
    {nadhdh_k, 20},
    // Pyruvate carboxylase, activated by acetyl-CoA.
    {pc_v, 0.01}, {pc_keq, 1}, {pc_beta, 5}, {pc_kpyr, 0.5}, {pc_katp, 0.5}, {pc_kco2, 1}, {pc_kadp, 0.1},
    {pc_koaa, 0.01}, {pc_kpi, 5}, {pc_kacoa, 0.05},
    // Pyruvate dehydrogenase.
    {pdh_v, 0.02}, {pdh_kcoa, 0.01}, {pdh_knad, 0.1}, {pdh_kpyr, 0.05}, {pdh_kinadh, 0.01}, {pdh_kiacoa, 0.05},
    {pdh_alfadp, 1}, {pdh_alfap, 0.1}, {303, 0.5},
    // PEP carboxykinase.
    {cpepck_v, 0.01}, {305, 1}, {cpepck_koaa, 0.01}, {cpepck_kioaa, 0.05}, {cpepck_kgtp, 0.05}, {309, 0.2},
    {310, 0.1}, {311, 5},
    // Phosphofructokinase-1.
    {pfkl_v, 0.004}, {pfkl2_v, 0.0004}, {pfkl_katp, 0.1}, {pfkl_kfru6p, 0.1}, {pfkl_kifru6p, 0.5},
    {pfkl_kfru26bp, 0.001},
    // Phosphofructokinase-2.
    {pfk2_v, 0.0002}, {pfk2_2_v, 0.0002}, {pfk2_ndp, 1}, {pfk2_np, 1.5}, {pfk2_kdpatp, 0.1}, {pfk2_kpatp, 0.1},
    {pfk2_kdpfru6p, 0.05}, {pfk2_kpfru6p, 0.1}, {pfk2_kicit, 1}, {pfk2_kipep, 1}, {328, 0.5},
    // Phosphoglycerate kinase.
    {pgk_v, 1}, {pgk_keq, 2000}, {pgk_kadp, 0.2}, {pgk_kibpg13, 0.002}, {pgk_kiadp, 0.5}, {pgk_katp, 1},
    {pgk_kiatp, 2}, {pgk_kipg3, 1},
    // Phosphoglucomutase.
    {pglm_v, 0.2}, {pglm_keq, 15}, {pglm_kglc1p, 0.05}, {pglm_kglc6p, 0.5},
    // Phosphoglycerate mutase.
    {pgm_v, 1}, {pgm_kpg3, 0.5}, {pgm_kpg2, 0.1}, {pgm_keq, 0.12},
    // 6-Phosphogluconate dehydrogenase.
    {pgndh_v, 0.005}, {pgndh_knadp, 0.005}, {pgndh_kinadp, 0.01}, {pgndh_kpgn, 0.02}, {349, 0.2}, {350, 0.01},
    {pgndh_kinadph, 0.01}, {352, 0.05}, {353, 0.2},
    // Phosphate carrier and phosphate uptake (at equilibrium at the initial
    // cytosolic phosphate).
    {pimtr_v, 0.2}, {pimtr_keq, 4}, {pimtr_kcpi, 0.5}, {pimtr_kmpi, 0.5},
    {piuptake_vmaxaparent, 0.01}, {359, 1}, {piuptake_kpi, 1},
    // Pyruvate kinase.
    {pk_v, 0.05}, {362, 0.5}, {pk_kadp, 0.3}, {pk_ndppep, 2}, {pk_nppep, 1.5}, {pk_alfadpbase, 0.3},
    {pk_alfapbase, 0.1}, {pk_kdpfru16bp, 0.01}, {pk_kpfru16bp, 0.05}, {pk_nfru16bp, 2}, {pk_kminpep, 0.05},
    {pk_kdppep, 0.3}, {pk_kppep, 0.6}, {pk_alfaend, 1}, {pk_alfadp, 0.8}, {pk_alfap, 0.5}, {377, 5},
    // Pyrophosphatase.
    {ppase_v, 0.05}, {ppase_kppi, 0.1},
    // Ribose-5-phosphate isomerase and ribulose-5-phosphate epimerase.
    {rpi_v, 0.1}, {rpi_keq, 2.5}, {rpi_krul5p, 0.2}, {rpi_krib5p, 0.5}, {rpi_kipgn, 0.1},
    {rul5pepi_v, 0.1}, {rul5pepi_keq, 1.65}, {rul5pepi_krul5p, 0.2}, {rul5pepi_kxyl5p, 0.5},
    // Succinyl-CoA synthetase and succinate dehydrogenase.
    {scs_v, 0.1}, {scs_keq, 3}, {scs_ksucoa, 0.05}, {scs_kgdp, 0.05}, {scs_kpi, 1}, {scs_ksuc, 0.5},
    {scs_kcoa, 0.05}, {scs_kgtp, 0.1},
    {sdh_v, 0.1}, {sdh_keq, 1}, {sdh_kicoq, 0.3}, {sdh_ksuc, 0.3}, {sdh_kisuc, 0.5}, {sdh_kfum, 0.05},
    {sdh_kifum, 0.1}, {sdh_kicoqh, 0.1},
    // Transaldolase mechanism.
    {e0ta, 0.5}, {kdEa, 1}, {kdFa, 1}, {kdGa, 1}, {kcfg, 1},
    // Triose-phosphate isomerase.
    {tim_v, 1}, {tim_kdhap, 0.5}, {tim_kgrap, 0.5}, {tim_keq, 0.12},
    // Transketolase mechanism.
    {e0tk, 0.5}, {kdx5, 1}, {kdg3, 1}, {kdr5, 1}, {kdf6, 1}, {kcef, 1}, {kcfe, 1},
    // Cytosolic 2-oxoglutarate/glutamate transamination.
    {transa_v, 0.01}, {transa_kg, 0.2}, {transa_kglu, 5}, {transa_keq, 10}, {425, 5},
    // Triokinase.
    {trik_v, 0.01}, {trik_kiatp, 0.5}, {trik_kgra, 0.01}, {trik_kigra, 0.5},
    // UDP-glucose pyrophosphorylase.
    {ugt_v, 0.02}, {ugt_keq, 1}, {ugt_kutp, 0.1}, {ugt_kiutp, 0.2}, {ugt_kglc1p, 0.02}, {ugt_kiglc1p, 0.1},
    {ugt_kppi, 0.1}, {ugt_kippi, 0.2}, {ugt_kudpglc, 0.1}, {ugt_kiudpglc, 1},
};

// Outside glucose and fructose of the design state (the first experiment's).
const double design_glucose = 10;
const double design_fructose = 0.2;

// Initial concentrations, mM. Glycogen and outside lactate, pyruvate and
// glutamate start at 0 in every experiment.
const Value design_concentrations[] = {
    {namp, 0.2},       {nbpg13, 0.001},  {ncacoa, 0.05},    {ncadp, 0.6},       {ncasp, 2},        {ncatp, 3},
    {nccit, 0.3},      {nccoa, 0.1},     {ncfru, 0.02},      {ncgdp, 0.1},       {ncglc, 9.8},      {ncglu, 1},
    {ncgtp, 0.3},      {nckg, 0.2},      {nlac, 0.5},       {ncmal, 0.5},       {ncnad, 0.5},      {ncnadh, 0.002},
    {ncoaa, 0.005},    {ncoq, 0.8},       {ncoqh, 0.08},    {ncpalm, 0.1},     {ncpi, 3},          {ncpyr, 0.1},      {ndhap, 0.04},
    {ne4p, 0.001},     {nefru, design_fructose},            {negluc, design_glucose},              {neglut, 0},
    {nelac, 0},        {nepyr, 0},       {nfru16bp, 0.0015},  {nfru1p, 0.2},      {nfru26bp, 0.005}, {nfru26bp_b, 0.005},
    {nfru6p, 0.05},    {nfru6p_b, 0.05}, {nmfum, 0.05},     {nglc1p, 0.01},     {nglc6p, 0.2},     {nglc6p_b, 0.2},
    {nglyc3p, 0.2},    {nglyglc, 0},     {ngra, 0.0005},    {ngrap, 0.004},     {nmacoa, 0.05},    {nmadp, 0.1},
    {nmalcoa, 0.005},  {nmasp, 1},       {nmatp, 1.5},      {nmcit, 0.4},       {nmcoa, 0.1},      {nmgdp, 0.1},
    {nmglu, 0.5},        {nmgtp, 0.3},     {nmicit, 0.02},    {nmkg, 0.2},        {nmmal, 0.5},      {nmnad, 1},
    {nmnadh, 0.0123},  {nmoaa, 0.005},   {nmpi, 1.5},       {nmpyr, 0.05},      {nnadp, 0.01},     {nnadph, 0.1},
    {ncpep, 0.1},      {npg2, 0.02},     {npg3, 0.2},       {npgn, 0.02},       {nppi, 0.005},     {nrib5p, 0.01},
    {nrul5p, 0.004},   {nsed7p, 0.034},  {nsuc, 0.3},       {nsucoa, 0.05},     {nudp, 0.1},       {nudpglc, 0.3},
    {nutp, 0.3},       {nxyl5p, 0.0066},
};

// The parameters the fit may change: those the data inform, none of them a
// dependent of a tie.
// (Each moves the objective of the example data by one or more units when
// changed by 30 %. Not fitted: g6pdh_v, since the NADPH demand of fatty-acid
// synthesis, not the enzyme, sets the flux through the oxidative pentose
// phosphate pathway, and gluupt_v, since the glutamate efflux changes the
// amount of outside glutamate, which no criterion term measures, and not its
// labelling.)
const int fitted_parameters[] = {glcuptake_V, gk1_v,  gk2_v,    gk_kglc,     gs_v,    gp_v,  lacupt_v, lacupt_keq,
                                 pfkl_v,      aldo_e0, atpmtrans_v, fruupt_v, Vg6p, acoacar_v, pdh_v, cpepck_v};

// A knob: a parameter or a concentration that the calibration may set.
struct Knob {
    enum Kind { parameter, concentration } kind;
    int index;
    double& ref() const { return kind == parameter ? Problem.nv[index] : xx[index]; }
};
Knob P(int i) { return {Knob::parameter, i}; }
Knob C(int i) { return {Knob::concentration, i}; }

struct Target {
    std::string what;
    std::function<double()> value;  // the quantity to meet, from the latest rates
    double goal;
    Knob knob;
};

double balance[numx];

// Rates at the working concentrations xx, and the net production of every
// metabolite (unscaled amounts, dt = 1).
void evaluate()
{
    parameter_ratio();
    Problem.init();
    carbohydrate_rates();
    cycle_rates();
    for (int i = 0; i < numx; i++) balance[i] = 0;
    buildydx(balance, flx, 0);
    balance[nmcoa] -= 8 * flx[box];
    balance[nmacoa] += 8 * flx[box];
    balance[ncoq] -= 7 * flx[box];
    balance[ncoqh] += 7 * flx[box];
    balance[nmnadh] += 7 * flx[box];
    balance[nmnad] -= 7 * flx[box];
    balance[ncatp] -= flx[box];
    balance[namp] += flx[box];
    balance[nppi] += flx[box];
    balance[nmalcoa] -= 7 * flx[fasyn];
    balance[ncacoa] -= flx[fasyn];
    balance[nnadph] -= 14 * flx[fasyn];
    balance[nnadp] += 14 * flx[fasyn];
    balance[nccoa] += 8 * flx[fasyn];
    balance[nmadp] -= 2 * flx[coqhoxi];
    balance[nmatp] += 2 * flx[coqhoxi];
    balance[nmpi] -= 2 * flx[coqhoxi];
}

std::function<double()> net(int f, int r) { return [f, r] { return flx[f] - flx[r]; }; }
std::function<double()> one(int f) { return [f] { return flx[f]; }; }
std::function<double()> bal(int m) { return [m] { return balance[m]; }; }

std::vector<Target> design_targets()
{
    const double u = 1e-3;  // umol/s per ml of cells
    // Chosen fluxes; the others follow from the balances.
    const double glc = 10, gk1f = 8, gk2f = 3, g6pase = 0.5, glycogen = 2, fru = 0.4;
    const double fbpase1 = 0.2, fbpase2 = 0.1, f26cycle = 0.05, g3shuttle = 1, lactate = 12, pyrout = 0.5;
    const double malic = 0.4, lipid = 0.25, beta = 0.005, gluout = 0.3;
    const double ppp = (14 * lipid - malic) / 2;  // NADPH for fatty-acid synthesis
    const double citrate = 8 * lipid;   // citrate exported for lipogenesis
    const double acc = 7 * lipid;       // acetyl-CoA carboxylase
    const double gpi1 = gk1f - g6pase - ppp;
    const double gpi2 = gk2f - g6pase - glycogen;
    const double pfk1 = gpi1 + fbpase1 + 2 * ppp / 3;
    const double pfk2 = gpi2 + fbpase2;
    const double aldofbp = pfk1 + pfk2 - fbpase1 - fbpase2;
    const double dhap = aldofbp + fru;
    const double gapdh = aldofbp + dhap + fru + ppp / 3;
    const double pepck = citrate;  // the oxaloacetate set free by ATP-citrate lyase
    const double nadh = gapdh - lactate - g3shuttle;  // cytosolic NADH into the malate-aspartate shuttle
    const double pk = gapdh + pepck;
    const double mpyr = pk + malic - lactate - pyrout;
    const double pc = citrate + malic + gluout;
    const double pdh = mpyr - pc;
    const double cs = pdh + 8 * beta;
    const double aco = cs - citrate;
    const double kdh = aco - gluout;
    const double mmdh = kdh - malic + nadh;
    const double dic = citrate + malic + gluout;
    const double malkg = nadh + gluout;
    (void)glc;

    return {
        {"glucose carrier", net(glcuptakef, glcuptaker), glc * u, P(glcuptake_V)},
        {"glucokinase 1", one(gk1), gk1f * u, P(gk1_v)},
        {"glucokinase 2", one(gk2), gk2f * u, P(gk2_v)},
        {"glucose-6-phosphatase 1", one(g6phb1), g6pase * u, P(Vg6p)},
        {"glucose-6-phosphatase 2", one(g6phb2), g6pase * u, P(g6phb2_v)},
        {"G6P dehydrogenase", one(g6pdh), ppp * u, P(g6pdh_v)},
        {"6PG dehydrogenase", one(pgndh_f), ppp * u, P(pgndh_kpgn)},
        {"G6P isomerase 1", net(gpif, gpir), gpi1 * u, P(gpi_v)},
        {"G6P isomerase 2", net(gpif2, gpir2), gpi2 * u, P(gpi2_v)},
        {"phosphoglucomutase", net(pglm_f, pglm_r), -glycogen * u, P(pglm_keq)},
        {"UDP-glucose pyrophosphorylase", net(ugt_f, ugt_r), glycogen * u, P(ugt_keq)},
        {"glycogen synthase", one(gs), glycogen * u, P(gs_v)},
        {"pyrophosphatase", one(ppase), (glycogen + beta) * u, P(ppase_kppi)},
        {"PFK-1 pool 1", one(pfkl1), pfk1 * u, P(pfkl_v)},
        {"PFK-1 pool 2", one(pfkl2), pfk2 * u, P(pfkl2_v)},
        {"FBPase pool 1", one(fbasel1), fbpase1 * u, P(fbpasel1_v)},
        {"FBPase pool 2", one(fbasel2), fbpase2 * u, P(fbpasel2_v)},
        {"PFK-2 pool 1", one(pfk2_1), f26cycle * u, P(pfk2_v)},
        {"PFK-2 pool 2", one(pfk2_2), f26cycle * u, P(pfk2_2_v)},
        {"F26BPase pool 1", one(pfb2_1), f26cycle * u, P(pfb2_factor)},
        {"F26BPase pool 2", one(pfb2_2), f26cycle * u, C(nfru26bp_b)},
        {"aldolase FBP", [] { return flx[aldo0] - flx[aldo1] + flx[aldo4] - flx[aldo5]; }, aldofbp * u, P(aldo_e0)},
        {"aldolase F1P", [] { return flx[aldo2] - flx[aldo3] + flx[aldo5] - flx[aldo4]; }, fru * u, C(nfru1p)},
        {"triokinase", one(trik), fru * u, P(trik_kgra)},
        {"ketohexokinase", one(fruhk), fru * u, P(fruhk_v)},
        {"fructose carrier", net(fruupt_f, fruupt_r), fru * u, P(fruupt_v)},
        {"TIM", net(timf, timr), dhap * u, P(tim_keq)},
        {"G3P dehydrogenase (mito)", one(glyc3pmdh), g3shuttle * u, P(glyc3pmdh_kcoq)},
        {"G3P dehydrogenase (cyt)", net(glyc3pcdh_f, glyc3pcdh_r), -g3shuttle * u, P(glyc3pcdh_keq)},
        {"GAPDH", net(gapdhf, gapdhr), gapdh * u, P(gapdh_keq)},
        {"PGK", net(pgkf, pgkr), gapdh * u, P(pgk_keq)},
        {"PGM", net(pgmf, pgmr), gapdh * u, P(pgm_keq)},
        {"enolase", net(enof, enor), gapdh * u, P(eno_keq)},
        {"pyruvate kinase", one(pkl), pk * u, P(pk_v)},
        {"PEPCK", net(cpepck_f, cpepck_r), pepck * u, P(305)},
        {"LDH", net(fldh, rldh), -lactate * u, P(ldh_keq)},
        {"lactate carrier", net(lacupt_f, lacupt_r), -lactate * u, P(lacupt_keq)},
        {"pyruvate carrier (outside)", net(106, 107), -pyrout * u, P(235)},
        {"mito pyruvate carrier", net(mpyrtrf, mpyrtrr), mpyr * u, P(mpyrtr_v)},
        {"malic enzyme", net(malic_f, malic_r), malic * u, P(malic_keq)},
        {"PDH", one(pdhl), pdh * u, P(pdh_v)},
        {"pyruvate carboxylase", net(pc_f, pc_r), pc * u, P(cpepck_v)},
        {"citrate synthase", one(cs$), cs * u, P(cs_v)},
        {"beta-oxidation", one(box), beta * u, P(box_v)},
        {"aconitase", net(faco, raco), aco * u, P(aco_keq)},
        {"IDH", net(idh_f, idh_r), aco * u, P(idh_keq)},
        {"KDH", net(kdh_f, kdh_r), kdh * u, P(kdh_keq)},
        {"SCS", net(scs_f, scs_r), kdh * u, P(scs_keq)},
        {"SDH", net(sdh_f, sdh_r), kdh * u, P(sdh_keq)},
        {"fumarase", net(fh_f, fh_r), kdh * u, P(fh_keq)},
        {"mito MDH", net(mmdh_f, mmdh_r), mmdh * u, P(mmdh_keq)},
        {"citrate carrier", net(citmtr_f, citmtr_r), citrate * u, P(citmtr_keq)},
        {"ATP-citrate lyase", net(citly_f, citly_r), citrate * u, P(citly_keq)},
        {"ACC", one(acoacar), acc * u, P(acoacar_v)},
        {"fatty-acid synthase", one(fasyn), lipid * u, P(fasyn_kmalcoA)},
        {"dicarboxylate carrier", net(dic_f, dic_r), dic * u, P(dic_keq)},
        {"malate/2OG carrier", net(malkgmtrans_f, malkgmtrans_r), malkg * u, P(malkgmtrans_keq)},
        {"asp/glu carrier", net(aspglumtrans_f, aspglumtrans_r), nadh * u, P(aspglumtrans_keq)},
        {"AAT mito", net(aatm_f, aatm_r), -nadh * u, P(aatm_keq)},
        {"AAT cyt", net(aatc_f, aatc_r), nadh * u, P(aatc_keq)},
        {"cyt MDH", net(cmdh_f, cmdh_r), -nadh * u, P(cmdh_keq)},
        {"transamination", net(transa_f, transa_r), gluout * u, P(transa_keq)},
        {"glutamate carrier", net(gluupt_f, gluupt_r), -gluout * u, P(gluupt_v)},
        // Respiratory chain, energy and nucleotides: set by the balances.
        {"mito NADH balance", bal(nmnadh), 0, C(nmnadh)},
        {"ubiquinol balance", bal(ncoqh), 0, C(ncoqh)},
        {"mito ATP balance", bal(nmatp), 0, P(atpmtrans_keq)},
        {"mito GTP balance", bal(nmgtp), 0, P(mndk_keq)},
        {"mito phosphate balance", bal(nmpi), 0, P(pimtr_keq)},
        {"cyt ATP balance", bal(ncatp), 0, P(atpase_k)},
        {"AMP balance", bal(namp), 0, P(adk_keq)},
        {"cyt GTP balance", bal(ncgtp), 0, C(ncgtp)},
        {"UTP balance", bal(nutp), 0, C(nutp)},
        // Pentose phosphates: the transketolase and transaldolase equilibria
        // are fixed by their mechanisms, so the concentrations settle them.
        {"R5P isomerase", net(rpi_f, rpi_r), ppp / 3 * u, P(rpi_keq)},
        {"Ru5P epimerase", net(rul5pepi_f, rul5pepi_r), 2 * ppp / 3 * u, P(rul5pepi_keq)},
        {"R5P balance", bal(nrib5p), 0, C(nrib5p)},
        {"X5P balance", bal(nxyl5p), 0, C(nxyl5p)},
        {"S7P balance", bal(nsed7p), 0, C(nsed7p)},
        {"E4P balance", bal(ne4p), 0, C(ne4p)},
    };
}

// Sets the knob so that the target's value meets its goal: a bracket in log
// space (the value is assumed monotonic in the knob), then bisection.
bool solve_target(const Target& t)
{
    double& k = t.knob.ref();
    const double k0 = k;
    auto f = [&](double v) {
        k = v;
        evaluate();
        return t.value() - t.goal;
    };
    const double f0 = f(k0);
    const double scale = std::fabs(t.goal) > 0 ? std::fabs(t.goal) : 1e-6;
    if (std::fabs(f0) <= 1e-10 * scale) return true;
    // Direction: try one step up.
    double lo = k0, flo = f0, hi = k0 * 1.5, fhi = f(hi);
    double step = 1.5;
    if ((fhi - flo) * flo > 0 || !std::isfinite(fhi)) {
        // moving up goes away from the root: search downwards
        step = 1 / 1.5;
        hi = k0;
        fhi = f0;
        lo = k0 / 1.5;
        flo = f(lo);
    }
    for (int i = 0; i < 200 && flo * fhi > 0; i++) {
        if (step > 1) {
            lo = hi;
            flo = fhi;
            hi *= step;
            fhi = f(hi);
        } else {
            hi = lo;
            fhi = flo;
            lo *= step;
            flo = f(lo);
        }
        if (!std::isfinite(flo) || !std::isfinite(fhi)) break;
    }
    if (!(flo * fhi <= 0)) {
        f(k0);
        return false;
    }
    for (int i = 0; i < 100; i++) {
        const double mid = std::sqrt(lo * hi);
        const double fm = f(mid);
        if ((fm < 0) == (flo < 0)) {
            lo = mid;
            flo = fm;
        } else {
            hi = mid;
            fhi = fm;
        }
        if (hi / lo < 1 + 1e-13) break;
    }
    f(std::fabs(flo) < std::fabs(fhi) ? lo : hi);
    return true;
}

void set_design()
{
    std::vector<int> seen(nNV, 0);
    for (const Value& v : design_parameters) {
        if (seen[v.index]++) std::cerr << "design: parameter " << v.index << " given twice\n";
        Problem.nv[v.index] = v.value;
    }
    for (int i = 0; i < nNV; i++)
        if (!seen[i]) std::cerr << "design: parameter " << i << " (" << Parray::namepar[i] << ") has no value\n";
    std::vector<int> cseen(numx, 0);
    for (const Value& v : design_concentrations) {
        if (cseen[v.index]++) std::cerr << "design: concentration " << v.index << " given twice\n";
        xx[v.index] = v.value;
    }
    for (int i = 0; i < numx; i++)
        if (!cseen[i]) std::cerr << "design: concentration " << i << " has no value\n";
    int k = 1;
    for (int p : fitted_parameters) Parray::par[k++] = p;
    Parray::par[k] = -1;
    Parray::par[0] = k;
    Problem.comment = "Worked example: hepatocyte-like central metabolism in 10 mM glucose and 0.2 mM fructose, "
                      "steady state at the initial concentrations; mM, umol/s per ml of cells";
}

int calibrate()
{
    const std::vector<Target> targets = design_targets();
    for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
    double worst = 0;
    std::vector<std::string> unmet;
    for (int pass = 0; pass < 400; pass++) {
        worst = 0;
        unmet.clear();
        for (const Target& t : targets) {
            if (!solve_target(t)) unmet.push_back(t.what);
            for (int i = 0; i < numx; i++) xinit1[i] = xx[i];  // the phosphate uptake reads xinit1
        }
        evaluate();
        for (const Target& t : targets) {
            const double scale = std::fabs(t.goal) > 0 ? std::fabs(t.goal) : 1e-3 * 1e-3;
            worst = std::max(worst, std::fabs(t.value() - t.goal) / scale);
        }
        if (worst < 1e-7 && unmet.empty()) {
            std::cout << "calibrated in " << pass + 1 << " passes\n";
            break;
        }
    }
    if (worst >= 1e-7) std::cout << "calibration not converged: worst relative residual " << worst << "\n";
    for (const std::string& what : unmet) std::cout << "calibration: no setting of the knob meets \"" << what << "\"\n";

    // Knob values rounded to the 6 digits of the file, then the state re-evaluated.
    for (const Target& t : targets) {
        double& k = t.knob.ref();
        k = RoundToSignificantDigits(k, 6);
    }
    for (int i = 0; i < nNV; i++) Problem.nv[i] = RoundToSignificantDigits(Problem.nv[i], 6);
    for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
    evaluate();

    std::printf("%-32s %12s %12s  %s\n", "target", "goal", "reached", "knob");
    for (const Target& t : targets) {
        const std::string knob = t.knob.kind == Knob::parameter ? Parray::namepar[t.knob.index]
                                                                  : "[" + Parray::namex[t.knob.index] + "]";
        std::printf("%-32s %12.6g %12.6g  %s = %g\n", t.what.c_str(), t.goal, t.value(), knob.c_str(),
                    t.knob.ref());
    }
    std::printf("\nnet production of the intracellular metabolites (should be ~0):\n");
    for (int i = 0; i < numx; i++) {
        if (comp[i] == 3) continue;
        if (std::fabs(balance[i]) > 1e-9) std::printf("  %-10s %12.4g\n", Parray::namex[i].c_str(), balance[i]);
    }
    return worst < 1e-5 && unmet.empty() ? 0 : 1;
}

// Moves the fitted parameters of sdata0/<in> away by alternating factors 1.3
// and 0.7, applies the ties, and writes the result as sdata0/<out>.
int perturb(int in, int out)
{
    if (!load_set(in)) return 1;
    double factor = 1.3;
    for (int k = 1; Parray::par[k] >= 0; k++) {
        const int p = Parray::par[k];
        Problem.nv[p] = RoundToSignificantDigits(Problem.nv[p] * factor, 6);
        factor = factor > 1 ? 0.7 : 1.3;
    }
    parameter_ratio();
    Problem.comment = "Worked example, sdata0/" + std::to_string(in) +
                      " with its fitted parameters moved away (x1.3, x0.7 alternately)";
    return save_set(out, 0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = ".";
    int out = 1;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "-C" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "-o" && i + 1 < argc)
            out = std::atoi(argv[++i]);
        else
            rest.push_back(a);
    }
    if (!install_names()) return 1;
    if (!enter_directory(dir)) return 1;
    if (!rest.empty()) {
        if (rest.size() == 3 && rest[0] == "perturb") return perturb(std::atoi(rest[1].c_str()), std::atoi(rest[2].c_str()));
        std::cerr << "usage: mkset [-C DIR] [-o N] | mkset [-C DIR] perturb IN OUT\n";
        return 2;
    }

    horse.setstm();  // network tables and compartment codes for the balances
    set_design();
    dt = 1;
    const int status = calibrate();
    if (!save_set(out, 0)) return 1;
    return status;
}
