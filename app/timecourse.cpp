// STUB: replaced by the time-course files.
#include "ldistr.h"
void Ldistr::timecourseinterval(int, int, double length, int& failed) { plaininterval(length, failed); }
