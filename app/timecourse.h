// Whether the full-output runs saved their time-course files.
#pragma once

// Experiments run with full output, counted when each ends: a task that writes
// time courses sets both counts to 0 before its runs. An experiment whose data
// could not be read, or that was not run because its set could not be
// loaded, is neither.
extern int timecourses_saved;  // its three files were written in full and put in place together
extern int timecourses_lost;   // none of them was placed (or, rarely, not all)

// Off in an experiment process, whose run is replayed (and its files written)
// by the process that started it.
extern bool timecourse_files;

// The closing line of a task that numbered this many evaluations with full
// output (each runs every experiment): that no time course was run when there
// was none, "Results saved in: output/kin" when all their time courses were
// saved, otherwise how many of the experiment runs were not saved.
void say_where_the_results_are(int evaluations);
