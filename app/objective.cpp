// STUB: replaced by the objective.
#include "objective.h"
double solve() { return 0; }
