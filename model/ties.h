// Fixed ties between parameters: 26 parameters are set as multiples of others.
#pragma once

// Sets each tied parameter of Problem from its source.
void parameter_ratio();

// The parameter whose value sets parameter index through its tie, or -1 when
// no tie sets it (it can then be changed freely).
int tie_source(int index);
