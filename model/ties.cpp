// Parameters that are fixed multiples of others.
#include "ties.h"

#include "parray.h"

namespace {

// A tie: the dependent parameter is the source times factor, or divided by it.
struct Tie {
    int dependent;
    int source;
    double factor;
    bool divides;
};

// In the order of the writes. No dependent is also a source.
const Tie ties[] = {
    {aatm_v, aatc_v, 1, false},         {aspglumtrans_v, aatc_v, 0.1, false}, {cmdh_v, aatc_v, 1, false},
    {malkgmtrans_v, aatc_v, 0.1, false}, {citly_v, acoacar_v, 2, false},      {citmtr_v, acoacar_v, 4, false},
    {fasyn_v, acoacar_v, 5, true},       {malic_v, acoacar_v, 2, false},      {nadhdh_k, atpmtrans_v, 100, false},
    {coqhoxi_k, atpmtrans_v, 100, false}, {pimtr_v, atpmtrans_v, 1, false},   {scs_v, kdh_v, 2, false},
    {sdh_v, kdh_v, 2, false},            {fh_v, kdh_v, 10, false},            {mmdh_v, kdh_v, 10, false},
    {pc_v, cpepck_v, 1, false},          {dic_V, cpepck_v, 1, false},         {pgndh_v, g6pdh_v, 1, false},
    {e0ta, g6pdh_v, 100, false},         {e0tk, g6pdh_v, 100, false},         {transa_v, gluupt_v, 10, false},
    {ugt_v, gs_v, 2, false},             {ppase_v, gs_v, 5, false},           {glyc3pmdh_v, glyc3pcdh_v, 100, false},
    {ldh_v, lacupt_v, 2, false},         {trik_v, fruhk_v, 2, false},
};

}  // namespace

void parameter_ratio()
{
    double* nv = Problem.nv;
    for (const Tie& t : ties) {
        const double source = nv[t.source];
        nv[t.dependent] = RoundToSignificantDigits(t.divides ? source / t.factor : t.factor * source, 6);
    }
}

int tie_source(int index)
{
    for (const Tie& t : ties)
        if (t.dependent == index) return t.source;
    return -1;
}
