// The solver call with which the experiment driver advances the state over one
// sampling interval.
#pragma once

// Advances yy by the given number of seconds; 1 when the solver failed, else 0.
// It is solver_interval; the driver's tests put a recording stand-in here.
extern int (*intervalsolver)(double seconds);

// Ldistr::solverdlsodes on horse.
int solver_interval(double seconds);
