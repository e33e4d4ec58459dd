// STUB: replaced by the console front end.
#include "console.h"
void probe_parameter_files() {}
void file_prompt(bool) {}
bool read_whole_number(int&) { return false; }
bool read_real_number(double&) { return false; }
