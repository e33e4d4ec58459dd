// Working and initial concentrations, indexed by the metabolite constants.
#pragma once

#include "metabolites.h"

extern double xx[numx];      // concentrations of the latest evaluation (pool entries are block sums)
extern double xinit1[numx];  // initial concentrations of every experiment
