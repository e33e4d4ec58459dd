// STUB: replaced by the cycle rates.
#include "rates.h"
void cycle_rates() {}
