// Console dialogue of the front end: the parameter-set directory, the file
// prompt and the reading of answers.
#pragma once

#include <iosfwd>

// Creates the output directories output/, output/kin/ and iden/ when they are
// missing, and reports a missing parameter-set directory sdata0/.
void prepare_directories();

// Counts the consecutive parameter-set files sdata0/1, sdata0/2, ... into ifn.
void probe_parameter_files();

// The file prompt: leaves a number from 0 to ifn in file0. The refusal text
// differs between start-up (startup true) and task 0; its list of valid
// numbers leaves out the sets that could not be loaded and have not changed
// since, and names them apart.
void file_prompt(bool startup);

// Loads sdata0/<n> into Problem (trailing values into itmp and tmp). Returns
// false, with a message, when the file cannot be opened or is malformed; the
// set in memory is then unchanged, and the file prompt names the file as one
// that cannot be loaded until it changes.
bool load_parameter_file(int n);

// Reads one whole number from standard input. Returns false (and discards the
// rest of the line) when the answer is not a whole number. When standard input
// has ended, the program ends cleanly with status 0.
bool read_whole_number(int& value);

// The same for a real number; only finite numbers are accepted.
bool read_real_number(double& value);

// Compares the state size laid out by the model object with the compiled one;
// on a mismatch writes the warning that asks for a rebuild and returns false.
bool state_size_matches(int nn, std::ostream& out);

// For the handler at the top of the program: reports the exception being
// handled, which no operation handled where it occurred, in one line on
// standard output and returns the status the program then ends with (1).
int report_unhandled_fault();
