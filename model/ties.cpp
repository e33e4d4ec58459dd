// Parameters that are fixed multiples of others.
#include "ties.h"

#include "parray.h"

// Overwrites each dependent entry of Problem.nv with a multiple of a source entry, so it must run
// again after a source changes. No source is itself a dependent here, so the order of the ties is
// free.
void parameter_ratio()
{
    double* nv = Problem.nv;
    // The pointer is captured by value, yet writes still reach Problem.nv.
    auto tie = [nv](int dependent, double value) { nv[dependent] = RoundToSignificantDigits(value, 6); };
    tie(aatm_v, nv[aatc_v]);
    tie(aspglumtrans_v, 0.1 * nv[aatc_v]);
    tie(cmdh_v, nv[aatc_v]);
    tie(malkgmtrans_v, 0.1 * nv[aatc_v]);
    tie(citly_v, 2 * nv[acoacar_v]);
    tie(citmtr_v, 4 * nv[acoacar_v]);
    // With acoacar_v = 0.1234567, the quotient 0.02469134 is stored as 0.0246913.
    tie(fasyn_v, nv[acoacar_v] / 5);
    tie(malic_v, 2 * nv[acoacar_v]);
    tie(nadhdh_k, 100 * nv[atpmtrans_v]);
    tie(coqhoxi_k, 100 * nv[atpmtrans_v]);
    tie(pimtr_v, nv[atpmtrans_v]);
    tie(scs_v, 2 * nv[kdh_v]);
    tie(sdh_v, 2 * nv[kdh_v]);
    tie(fh_v, 10 * nv[kdh_v]);
    tie(mmdh_v, 10 * nv[kdh_v]);
    tie(pc_v, nv[cpepck_v]);
    tie(dic_V, nv[cpepck_v]);
    tie(pgndh_v, nv[g6pdh_v]);
    tie(e0ta, 100 * nv[g6pdh_v]);
    tie(e0tk, 100 * nv[g6pdh_v]);
    tie(transa_v, 10 * nv[gluupt_v]);
    tie(ugt_v, 2 * nv[gs_v]);
    tie(ppase_v, 5 * nv[gs_v]);
    tie(glyc3pmdh_v, 100 * nv[glyc3pcdh_v]);
    tie(ldh_v, 2 * nv[lacupt_v]);
    tie(trik_v, 2 * nv[fruhk_v]);
}
