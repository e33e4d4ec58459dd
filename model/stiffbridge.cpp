// Solver bridge: one DLSODES call per interval, started afresh from yy at time
// 0, and the message routines that deSolve's ODEPACK expects its host to define.
#include "stiffbridge.h"

#include "ldistr.h"
#include "ordering_cache.h"
#include "state.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {
// The right-hand side works on copies, never on the solver's own arrays.
double rhs_state[N$];
double rhs_deriv[N$];

// The step size bounds of every call, in seconds (HMAX and HMIN).
const double largest_step = 0.2;
const double smallest_step = 1e-16;
}  // namespace

long model_evaluations = 0;

void model$(int const&, double const&, double const* y, double* ydot)
{
    model_evaluations++;
    std::memcpy(rhs_state, y, sizeof rhs_state);
    horse.distrkinetic(rhs_state, rhs_deriv);
    std::memcpy(ydot, rhs_deriv, sizeof rhs_deriv);
}

const double* model_state() { return rhs_state; }

void jaco(int const&, double const&, double const*, int const&, int const&, double**, int const&) {}

int step_limit(double seconds)
{
    // Steps are at most largest_step long, so a call over seconds takes at
    // least seconds / largest_step of them whatever the model does; beyond
    // those it may take spare_steps more, for the shorter steps of its start
    // and of fast transients.
    const double needed = std::ceil(seconds / largest_step);
    if (!(needed > 0)) return spare_steps;
    if (needed >= static_cast<double>(INT_MAX - spare_steps)) return INT_MAX;
    return spare_steps + static_cast<int>(needed);
}

SolverEnd Ldistr::solverdlsodes(double tout)
{
    for (int i = 0; i < 10; i++) {
        rwork[i] = 0;
        iwork[i] = 0;
    }
    rwork[5] = largest_step;       // HMAX
    rwork[6] = smallest_step;      // HMIN
    iwork[5] = step_limit(tout);  // MXSTEP

    const int neq = N$, itol = 1, itask = 1, iopt = 1, liw = 2500, mf = 222;
    const double rtol = 5e-5, atol = 5e-9;
    double t = 0;
    int istate = 1;
    double rpar = 0;
    int ipar = 0;
    dlsodes_(model$, &neq, yy, &t, &tout, &itol, &rtol, &atol, &itask, &istate, &iopt, rwork, &lrw, iwork, &liw,
             reinterpret_cast<int*>(rwork), jaco, &mf, &rpar, &ipar);
    return {istate < 0 ? 1 : 0, t};
}

// deSolve prints its own messages through R's Rprintf; here they go to standard output.
extern "C" void Rprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Called by ODEPACK only for a fatal message (a negative ISTATE passed in).
extern "C" void rexit_(const char* message, std::size_t length)
{
    std::printf("ODEPACK fatal error: %.*s\n", static_cast<int>(length), message);
    std::fflush(stdout);
    std::exit(1);
}

// ODEPACK's message writer: the fixed-length message text, then the integers and
// reals it carries. gfortran passes the message length as a hidden last argument.
extern "C" void xerrwd_(const char* msg, const int* nmes, const int* nerr, const int* level, const int* ni,
                        const int* i1, const int* i2, const int* nr, const double* r1, const double* r2,
                        std::size_t msglen)
{
    (void)nerr;
    (void)level;
    int n = *nmes;
    if (msglen < static_cast<std::size_t>(n)) n = static_cast<int>(msglen);
    while (n > 0 && msg[n - 1] == ' ') n--;
    std::printf(" %.*s\n", n, msg);
    if (*ni == 1) std::printf("      In above message,  I1 = %d\n", *i1);
    if (*ni == 2) std::printf("      In above message,  I1 = %d   I2 = %d\n", *i1, *i2);
    if (*nr == 1) std::printf("      In above message,  R1 = %.15g\n", *r1);
    if (*nr == 2) std::printf("      In above message,  R1 = %.15g   R2 = %.15g\n", *r1, *r2);
    std::fflush(stdout);
}

namespace {
// ODEPACK's own ordering routine, found once at start: deSolve calls odrv_
// through its procedure linkage table, so the definition below takes its
// calls, and ODEPACK's own is the next one.
const odrv_routine odepack_odrv = reinterpret_cast<odrv_routine>(dlsym(RTLD_NEXT, "odrv_"));
}  // namespace

// ODEPACK's ordering of the sparsity structure, answered from the store of
// orderings already computed where it can be. It runs inside ODEPACK's call
// chain: nothing here allocates or throws.
extern "C" void odrv_(int* n, int* ia, int* ja, double* a, int* p, int* ip, int* nsp, int* isp, int* path, int* flag)
{
    if (odepack_odrv == nullptr) {
        std::printf("The solver library's ordering routine odrv_ cannot be found: Nerivo ends\n");
        std::fflush(stdout);
        std::_Exit(1);
    }
    cached_ordering(odepack_odrv, n, ia, ja, a, p, ip, nsp, isp, path, flag);
}
