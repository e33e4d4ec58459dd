// Scale factors of the worked example's experiments. The parameter set's rates
// are in umol per second per ml of cells and its concentrations in mM: the
// rate scale is 2.5 (the cells run at 2.5 times the rates of the set, so the
// label spreads within the two minutes of each experiment; times in seconds),
// the cytosol and the mitochondria are 60 %
// and 20 % of the cell volume, and the medium holds 0.1 ml of cells per ml.
#pragma once

const double example_dt = 2.5;
const double example_Vi = 0.6;
const double example_Vm = 0.2;
const double example_cellmil = 0.1;
