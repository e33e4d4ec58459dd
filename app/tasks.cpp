// STUB: replaced by the fitting and analyses.
#include "tasks.h"
void annealing_task() {}
void identifiability_task() {}
void parameter_variation_task() {}
void identimecourse_task() {}
