// Experiments of an evaluation run in processes of their own, at the same time
// as the evaluation goes on in this one.
//
// The experiments of one evaluation are independent: each starts from the
// initial concentrations, and every solver call starts DLSODES afresh. An
// experiment process runs its experiment exactly as this process would and
// records every solver call it makes: its length, the state before and after
// it, its result, the state of its last right-hand-side evaluation and what the
// solver printed during it. This process then runs the experiment itself with
// every solver call answered from that record, so that all the run leaves
// behind (state, rates of the last evaluation, criterion parts, data held in
// horse, report texts, time-course files, standard output in its order) is what
// running it here alone would leave. A call whose length or starting state
// differs by a single bit from the recorded one is made by the solver instead,
// as are all after it.
#pragma once

#include <string>
#include <sys/types.h>

// Off: solve runs every experiment in this process, one after the other.
extern bool experiments_in_processes;

// How a process is started (fork); a test may put a stand-in that fails here.
extern pid_t (*start_process)();
// Called first in every experiment process with the experiment's number (a
// test may end the process here); nothing otherwise.
extern void (*experiment_process_begins)(int number);

// Solver calls answered from a record, and calls made by the solver because
// they departed from it, since the start (counts for the tests).
extern long replayed_calls;
extern long departed_calls;

class ExperimentProcess {
public:
    // Starts a process that calls run(number) and records its solver calls.
    // started() tells whether the process could be started.
    ExperimentProcess(double (*run)(int), int number);
    // A process that was not collected is stopped and waited for.
    ~ExperimentProcess();
    ExperimentProcess(const ExperimentProcess&) = delete;
    ExperimentProcess& operator=(const ExperimentProcess&) = delete;

    bool started() const { return pid > 0; }

    // Waits for the process to end and takes its record. False, with why
    // saying what happened, when it ended without a whole record.
    bool collect(std::string& why);

    // Calls run(number) in this process with the solver calls answered from
    // the collected record, and returns its result.
    double replay(double (*run)(int));

private:
    pid_t pid = -1;
    int number;
    int record_fd = -1;   // the solver calls, written by the process
    int output_fd = -1;   // the process's standard output
    const unsigned char* record = nullptr;
    std::size_t record_bytes = 0;
    const char* output = nullptr;
    std::size_t output_bytes = 0;
    long calls = 0;

    void release();
    // The solver call of the run being replayed.
    static int replayed_interval(double seconds);
};
