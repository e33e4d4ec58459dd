// Console dialogue helpers of the front end.
#pragma once

// Counts the consecutive parameter-set files sdata0/1, sdata0/2, ... into ifn.
void probe_parameter_files();

// The file prompt: leaves a number from 0 to ifn in file0. The refusal text
// differs between start-up (startup true) and task 0.
void file_prompt(bool startup);

// Reads one whole number from standard input. Returns false (and discards the
// rest of the line) when the answer is not a whole number. When standard input
// has ended, the program ends cleanly with status 0.
bool read_whole_number(int& value);

// The same for a real number.
bool read_real_number(double& value);
