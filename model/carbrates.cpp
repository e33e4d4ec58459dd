// STUB: replaced by the carbohydrate rates.
#include "rates.h"
double pk_fp, pk_fdp, pk_alfafp, pk_alfafdp, pk_ppep, pk_kdpep, pk_vp, pk_vdp;
double gp_vmaxdp, gp_vmaxp, gp_vdp, gp_vp;
void carbohydrate_rates() {}
