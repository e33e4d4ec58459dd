// Bridge to the sparse stiff solver DLSODES of ODEPACK.
#pragma once

extern "C" {
typedef void (*dlsodes_f)(int const& neq, double const& t, double const* y, double* ydot);
typedef void (*dlsodes_jac)(int const&, double const&, double const*, int const&, int const&, double**,
                            int const&);

// ODEPACK's DLSODES as built in deSolve: 20 arguments, every one by reference;
// IWK is the real work array seen as ints.
void dlsodes_(dlsodes_f f, int const* neq, double* y, double* t, double const* tout, int const* itol,
              double const* rtol, double const* atol, int const* itask, int* istate, int const* iopt, double* rwork,
              int const* lrw, int* iwork, int const* liw, int* iwk, dlsodes_jac jac, int const* mf, double* rpar,
              int* ipar);

// ODEPACK's ordering of a sparsity structure as DLSODES calls it, answered by
// the solver bridge from the orderings already computed where it can be.
void odrv_(int* n, int* ia, int* ja, double* a, int* p, int* ip, int* nsp, int* isp, int* path, int* flag);
}

// Right-hand-side evaluations requested by DLSODES since the start (a count for
// the benchmarks; nothing in the model reads it).
extern long model_evaluations;

// The steps a solver call may take beyond those that its length needs at the
// largest step size.
const int spare_steps = 50000;

// The step limit (MXSTEP) of a solver call over the given number of seconds:
// the steps its length needs at the largest step size (0.2 s), rounded up,
// and spare_steps more; at most INT_MAX. A call that reaches it fails.
int step_limit(double seconds);

// Right-hand side handed to DLSODES: evaluates horse.distrkinetic on a copy of y.
void model$(int const& neq, double const& t, double const* y, double* ydot);
// The copy of the state that the latest evaluation of model$ worked on.
const double* model_state();
// Jacobian routine handed to DLSODES; never called with method flag 222.
void jaco(int const&, double const&, double const*, int const&, int const&, double**, int const&);
