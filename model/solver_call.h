// One solver call seen from outside: what it reads besides the state it
// starts from, and what it leaves behind.
//
// A solver call advances yy from where it stands; along the way the
// right-hand side reads the parameter set, the mechanism constants derived
// from it, the experiment's scale factors, the outside phosphate level and the
// network tables. When it returns it has left the new state in yy and, from
// its last right-hand-side evaluation, the rates (flx, fluxes), the working
// concentrations (xx), the species views, the scratch copy of the state and
// the mechanisms' step fluxes; it returns how it ended (SolverEnd). A call
// made elsewhere (in another process) can therefore stand for a call here
// when it started from the same state with the same inputs: what it left is
// recreated from its new state and the state of its last evaluation, and
// what it returned is given back as it was.
#pragma once

#include "mechanisms.h"
#include "metabolites.h"
#include "parameters.h"
#include "reactions.h"
#include "state.h"

// Everything the right-hand side reads besides the state, as it stands. Of
// the mechanism models only their constants: the step fluxes they hold are
// what each evaluation writes before it reads them.
struct SolverInputs {
    double nv[nNV];
    double tk_ka[8][5], tk_kc[18], tk_et;
    double ta_ka[6][3], ta_kc[12], ta_et;
    double aldo_e0, aldo_kc[10];
    double dt, Vi, Vm, cellmil, cco2, mco2;
    double xinit1[numx];
    int sub[nflx][10], prod[nflx][10], revlist[nflx], comp[numx];
    int firsttime;
};

// Takes the inputs as they stand now.
void take_solver_inputs(SolverInputs& in);

// True when the two are the same to the bit.
bool same_solver_inputs(const SolverInputs& a, const SolverInputs& b);

// Leaves everything as a solver call would that ended at the state after,
// with its last right-hand-side evaluation (of the evaluations it made) at
// the state evaluated: that evaluation is made again here.
void leave_as_solver_call(const double* after, const double* evaluated, long evaluations);
