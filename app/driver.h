// The solver call with which the experiment driver advances the state over one
// sampling interval.
#pragma once

#include "ldistr.h"

// Advances yy by the given number of seconds and says how the call ended.
// It is solver_interval; the driver's tests put a recording stand-in here.
extern SolverEnd (*intervalsolver)(double seconds);

// Ldistr::solverdlsodes on horse.
SolverEnd solver_interval(double seconds);
