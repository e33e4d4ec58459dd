// Reaction rates of the latest right-hand-side evaluation.
#pragma once

#include "reactions.h"

extern double flx[nflx];     // unidirectional rates, in the units of the parameter set
extern double fluxes[nflx];  // flx times dt; 94 entries then become specific rates
extern double cco2;          // cytosolic CO2, fixed at 5
extern double mco2;          // mitochondrial CO2, fixed at 5
