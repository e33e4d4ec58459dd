// The solver call with which the experiment driver advances the state over one
// sampling interval.
#pragma once

// Advances yy by the given number of seconds; 1 when the solver failed, else 0.
// It is solver_interval; the driver's tests put a recording stand-in here.
extern int (*intervalsolver)(double seconds);

// Ldistr::solverdlsodes on horse.
int solver_interval(double seconds);

// How the solver did in the driver's latest run: whether any of its calls
// failed and, when one did, the model time (seconds since the start of the
// experiment) at which the first failing call stopped. Every later interval
// goes on from where that call left the state, so nothing after it is the
// model at its time: the run's criterion is then the penalty.
struct SolverFailure {
    bool failed = false;
    double stopped_at = 0;
};
extern SolverFailure run_failure;

// Notes how a solver call of the running experiment ended (result 1: it
// failed), the call having begun at model time start: the first call that
// fails sets failed to 1 for the rest of the run and is kept in run_failure.
void solver_call_ended(int result, double start, int& failed);
