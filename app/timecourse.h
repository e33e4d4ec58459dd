// Whether the full-output runs saved their time-course files.
#pragma once

// Experiments run with full output, counted when each ends: a task that writes
// time courses sets both counts to 0 before its runs.
extern int timecourses_saved;  // the experiment's three files were created and written in full
extern int timecourses_lost;   // one of them could not be created or written

// Off in an experiment process, whose run is replayed (and its files written)
// by the process that started it.
extern bool timecourse_files;

// The closing line of a task that made this many evaluations with full output
// (each runs every experiment): "Results saved in: output/kin" when all their
// time courses were saved, otherwise how many were not.
void say_where_the_results_are(int evaluations);
