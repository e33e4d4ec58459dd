// STUB: replaced by the objective and the evaluation actions.
#include "objective.h"
double solve() { return 0; }
void startup_evaluation() {}
void change_parameter_file() {}
void timecourse_task() {}
