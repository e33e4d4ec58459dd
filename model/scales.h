// Scale factors of the experiment being simulated, read from its data file.
#pragma once

extern double dt;       // rate scale: every rate of the right-hand side is multiplied by it
extern double Vi;       // cytosolic volume
extern double Vm;       // mitochondrial volume
extern double cellmil;  // cell amount, multiplier of the outside compartment and glycogen
