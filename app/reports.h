// Report texts of the latest sampling interval run with full output: the
// concentrations (foc) and the mass isotopomers (fol), model against
// measurement. solve prints them after each experiment.
#pragma once

#include <string>

extern std::string foc;
extern std::string fol;
