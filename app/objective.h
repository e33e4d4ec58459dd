// The objective: the three experiments simulated with the current parameter set,
// and the front end's evaluation actions built on it.
#pragma once

#include "ldistr.h"

#include <cstddef>
#include <limits>

// Experiments of solve run here because their process could not be started
// or gave no whole record, and the most bytes that the records of one
// evaluation took, since the start (counts for the tests and the benchmark).
extern long experiments_run_here;
extern std::size_t peak_record_bytes;

// Sum of the fit criteria of experiments A1, A2 and B for Problem; sets tf.
double solve();

// One experiment of the objective, 1, 2 or 3 for A1, A2 or B: its data file
// read, the run from the initial concentrations, with full output its label and
// report texts; its criterion, 9999999 when it failed.
double experiment(int number);

// What became of each experiment (A1, A2, B) when experiment last ran it: after
// solve, in the latest evaluation.
struct ExperimentOutcome {
    bool read = false;     // its data file was read
    bool sampled = false;  // it has a sampling time after time 0; otherwise it is not scored
    SolverFailure solver;  // a failed solver call makes its criterion the penalty
    // The largest of its final concentrations, minus infinity when it did
    // not run (a NaN never counts): xx keeps only the last experiment's.
    double largest_final_concentration = -std::numeric_limits<double>::infinity();
    bool timecourse_written = false;  // with full output: its time-course files were put in place
};
extern ExperimentOutcome experiment_outcomes[3];

// The label of experiment 1, 2 or 3: "A1", "A2" or "B".
const char* experiment_label(int number);

// After an evaluation the user asked for: a line for each experiment whose
// data file could not be read, and for each whose solver failed, with the
// model time at which it stopped, saying that its criterion is the penalty;
// when the time course of a failed experiment was written, the line also
// says that it holds values past the failure. After an evaluation without
// full output, which printed no reports, a line follows for each experiment
// that has no sampling time after 0 (full output says it under the
// experiment's label).
void say_unscored_experiments(bool full_output);

// Start-up evaluation: "Running simulation...", load sdata0/<file0>, take its
// concentrations as the initial ones, apply the ties, evaluate, save sdata0/0.
void startup_evaluation();

// Task 0: choose another parameter-set file and evaluate it as at start-up.
void change_parameter_file();

// Task 1: evaluate the current set with full output, its time-course files
// numbered 0 (whatever number task 5 reached).
void timecourse_task();
