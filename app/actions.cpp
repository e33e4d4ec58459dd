// STUB: replaced by the front end's evaluation actions.
#include "objective.h"
void startup_evaluation() {}
void change_parameter_file() {}
void timecourse_task() {}
