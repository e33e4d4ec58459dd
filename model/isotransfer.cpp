// STUB: replaced by the isotopomer transfer kernels.
#include "ldistr.h"
void Ldistr::aldosplit(const double*, double*, const double*, double*, const double*, double*, double, double) {}
void Ldistr::spInvsl(const double*, double*, const double*, double*, double, double) {}
void Ldistr::aldofbpfr1p(const double*, double*, const double*, double*, const double*, double*, const double*, double*, double, double) {}
void Ldistr::csyn(const double*, double*, const double*, double*, double*, double) {}
