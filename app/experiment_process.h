// Experiments of an evaluation run in processes of their own, at the same time
// as the evaluation goes on in this one.
//
// The experiments of one evaluation are independent: each starts from the
// initial concentrations, and every solver call starts DLSODES afresh. An
// experiment process runs its experiment exactly as this process would and
// records every solver call it makes (experiment_record.h). This process then
// runs the experiment itself with every solver call answered from that
// record, so that all the run leaves behind (state, rates of the last
// evaluation, criterion parts, data held in horse, report texts, time-course
// files, standard output in its order) is what running it here alone would
// leave. A call is answered only when its length, its starting state and
// every input of the right-hand side are those of the recorded call to the
// bit; otherwise it is made by the solver, as are all after it. Only DLSODES's
// own work arrays and common blocks are not recreated: after a replayed call
// they hold what the last call that the solver made here left. Nothing reads
// them between calls, since every call starts DLSODES afresh.
//
// The processes are only a way to be faster: a process that cannot be
// started, that ends in any way without a whole record, or whose record would
// pass its bound leaves its experiment to be run here, with the same result.
#pragma once

#include "ldistr.h"

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

class RecordReader;

// Off: solve runs every experiment in this process, one after the other.
extern bool experiments_in_processes;

// How a process is started (fork); a test may put a stand-in that fails here.
extern pid_t (*start_process)();
// Called in every experiment process with the experiment's number: before
// its experiment runs (its standard output already going to its record), and
// once its whole record is written, with the record's file (a test may end
// the process, or change what it left, there); nothing otherwise.
extern void (*experiment_process_begins)(int number);
extern void (*experiment_process_ends)(int number, int record_fd);

// Descriptors that the machinery leaves free for the run itself whenever it
// starts a process: the most that an evaluation holds open at once (the three
// time-course files of an experiment, the data file being read, the list that
// the identifiability time courses read through), with room to spare. A
// process takes two (its record and its standard output) and is started only
// when this many are free besides; otherwise its experiment is run here.
const int descriptors_left_to_the_run = 8;

// At start-up: an experiment process that ends must stay to be waited for,
// so the program takes the default disposition of SIGCHLD whatever it was
// started with (with SIGCHLD ignored the system reaps the processes itself,
// none can be collected, and every experiment would be run twice).
void take_default_child_signal();

// Solver calls answered from a record, and calls made by the solver because
// they departed from it, since the start (counts for the tests).
extern long replayed_calls;
extern long departed_calls;

class ExperimentProcess {
public:
    // Starts a process that calls run(number) and records its solver calls
    // within bound bytes. started() tells whether the process could be
    // started.
    ExperimentProcess(double (*run)(int), int number, std::size_t bound);
    // A process that was not collected is stopped and waited for.
    ~ExperimentProcess();
    ExperimentProcess(const ExperimentProcess&) = delete;
    ExperimentProcess& operator=(const ExperimentProcess&) = delete;

    bool started() const { return pid > 0; }

    // Waits for the process to end and takes its record. False, with why
    // saying what happened, when it ended without a whole record (its
    // descriptors are then given back).
    bool collect(std::string& why);

    // The bytes its record and its standard output took (once collected).
    std::size_t bytes() const;

    // Calls run(number) in this process with the solver calls answered from
    // the collected record, and returns its result. The record's descriptors
    // are given back once it is replayed.
    double replay(double (*run)(int));

private:
    pid_t pid = -1;
    int number;
    int record_fd = -1;  // the solver calls, written by the process
    int output_fd = -1;  // the process's standard output
    std::unique_ptr<RecordReader> record;
    std::size_t output_bytes = 0;

    void release();
    // The solver call of the run being replayed.
    static SolverEnd replayed_interval(double seconds);
    // Prints the span of the process's standard output that a call printed.
    bool print_output(long begin, long end) const;
};
