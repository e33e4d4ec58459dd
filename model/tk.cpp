// STUB: replaced by the mechanism models.
#include "mechanisms.h"
void TK::setk(double*) {}
void TK::Graf(double*, double const&, double const&, double const&, double const&, double const&, double const&) const {}
void TK::st2fl(double* out, double const&, double const&, double const&, double const&, double const&, double const&) { for (int i = 0; i < 9; i++) out[i] = 0; }
void TA::setk(double*) {}
void TA::Graf(double*, double const&, double const&, double const&, double const&) const {}
void TA::st2fl(double* out, double const&, double const&, double const&, double const&) { for (int i = 0; i < 4; i++) out[i] = 0; }
void Aldolase::setk2(double*) {}
void Aldolase::getfluxes(double* out, double, double, double, double, double) { for (int i = 0; i < 8; i++) out[i] = 0; }
