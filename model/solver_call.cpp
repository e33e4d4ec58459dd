// What a solver call reads besides its starting state, and how what it left
// behind is recreated.
#include "solver_call.h"

#include "concentrations.h"
#include "fluxes.h"
#include "network.h"
#include "parray.h"
#include "scales.h"
#include "stiffbridge.h"

#include <cstring>

// Captures by value what the right-hand side reads besides the state, compares two captures, and
// rebuilds the globals from a result obtained elsewhere. Such a result may stand in only if the
// starting states match and same_solver_inputs holds. leave_as_solver_call then repeats the last
// evaluation and installs the final state.
void take_solver_inputs(SolverInputs& in)
{
    std::memcpy(in.nv, Problem.nv, sizeof in.nv);
    std::memcpy(in.tk_ka, Problem.tkmech.ka, sizeof in.tk_ka);
    std::memcpy(in.tk_kc, Problem.tkmech.kc, sizeof in.tk_kc);
    in.tk_et = Problem.tkmech.et;
    std::memcpy(in.ta_ka, Problem.tamech.ka, sizeof in.ta_ka);
    std::memcpy(in.ta_kc, Problem.tamech.kc, sizeof in.ta_kc);
    in.ta_et = Problem.tamech.et;
    in.aldo_e0 = Problem.aldomech.e0;
    std::memcpy(in.aldo_kc, Problem.aldomech.kc, sizeof in.aldo_kc);
    in.dt = dt;
    in.Vi = Vi;
    in.Vm = Vm;
    in.cellmil = cellmil;
    in.cco2 = cco2;
    in.mco2 = mco2;
    std::memcpy(in.xinit1, xinit1, sizeof in.xinit1);
    std::memcpy(in.sub, sub, sizeof in.sub);
    std::memcpy(in.prod, prod, sizeof in.prod);
    std::memcpy(in.revlist, revlist, sizeof in.revlist);
    std::memcpy(in.comp, comp, sizeof in.comp);
    in.firsttime = firsttime;
}

// Stricter than ==: 0.0 and -0.0 differ, while NaNs with equal bits match.
bool same_solver_inputs(const SolverInputs& a, const SolverInputs& b)
{
    // Doubles and ints only, laid out without gaps of the compiler's.
    static_assert(sizeof(SolverInputs) ==
                      sizeof(double) * (nNV + (8 * 5 + 18 + 1) + (6 * 3 + 12 + 1) + (1 + 10) + 6 + numx) +
                          sizeof(int) * (2 * nflx * 10 + nflx + numx + 1),
                  "SolverInputs has padding");
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void leave_as_solver_call(const double* after, const double* evaluated, long evaluations)
{
    // With no evaluations there is nothing to repeat, and only yy changes.
    if (evaluations > 0) {
        static double state[N$], derivatives[N$];
        std::memcpy(state, evaluated, sizeof state);
        model$(N$, 0.0, state, derivatives);
        // The evaluation repeated here stands for one, so a count of 40 adds 39.
        model_evaluations += evaluations - 1;
    }
    // The final state need not be the one last evaluated, so yy is set separately.
    std::memcpy(yy, after, sizeof yy);
}
