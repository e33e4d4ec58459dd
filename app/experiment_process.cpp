// Experiment processes: running an experiment in a process of its own while
// its solver calls are recorded, collecting the process, and the replay of
// its record in the evaluating process.
#include "experiment_process.h"

#include "driver.h"
#include "experiment_record.h"
#include "solver_call.h"
#include "state.h"
#include "stiffbridge.h"
#include "timecourse.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool experiments_in_processes = true;
pid_t (*start_process)() = fork;
void (*experiment_process_begins)(int) = nullptr;
void (*experiment_process_ends)(int, int) = nullptr;
long replayed_calls = 0;
long departed_calls = 0;

void take_default_child_signal() { std::signal(SIGCHLD, SIG_DFL); }

namespace {

// Exit statuses of an experiment process without a whole record.
const int status_failed = 1;       // it could not run its experiment to the end
const int status_not_recorded = 2;  // its record would pass its bound, or could not be written

// What the experiment process records into.
RecordWriter* recording = nullptr;

// Where the process's standard output stands, all it printed written out;
// -1 when some of it could not be written.
long output_position()
{
    std::cout.flush();
    std::fflush(stdout);
    if (std::cout.fail() || std::ferror(stdout)) return -1;
    return static_cast<long>(lseek(STDOUT_FILENO, 0, SEEK_CUR));
}

SolverEnd recorded_interval(double seconds)
{
    static double before[N$];
    static SolverInputs inputs;
    std::memcpy(before, yy, sizeof before);
    take_solver_inputs(inputs);
    RecordedCall c{};
    c.seconds = seconds;
    c.output_begin = output_position();
    const long evaluations = model_evaluations;
    const SolverEnd end = solver_interval(seconds);
    c.result = end.result;
    c.stopped = end.stopped;
    c.evaluations = model_evaluations - evaluations;
    c.output_end = output_position();
    // A record that cannot hold every call, or what each printed, serves
    // nobody: the experiment is left to the process that started this one.
    if (c.output_begin < 0 || c.output_end < 0 || !recording->add(c, before, inputs, yy, model_state()))
        _exit(status_not_recorded);
    return end;
}

// Whether the run keeps its room: descriptors_left_to_the_run more can be
// opened now besides fd's. As many copies of fd are taken and given back.
bool room_left_to_the_run(int fd)
{
    int taken[descriptors_left_to_the_run];
    int n = 0;
    while (n < descriptors_left_to_the_run && (taken[n] = fcntl(fd, F_DUPFD_CLOEXEC, 0)) >= 0) n++;
    const bool room = n == descriptors_left_to_the_run;
    while (n > 0) close(taken[--n]);
    return room;
}

// Closes the descriptors first to last (as far as the limit reaches when the
// system cannot close a range at once).
void close_descriptors(unsigned first, unsigned last)
{
    if (first > last || close_range(first, last, 0) == 0) return;
    rlimit open{};
    const rlim_t end = getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY ? open.rlim_cur : 65536;
    for (rlim_t fd = first; fd <= last && fd < end; fd++) close(static_cast<int>(fd));
}

// Closes every descriptor but the standard ones and keep: an experiment
// process holds only its own, not those of the program (the records of the
// other experiment processes, the files being written).
void keep_only_descriptor(int keep)
{
    const unsigned first = 3, k = static_cast<unsigned>(keep);
    if (keep < 0 || k < first) {
        close_descriptors(first, ~0U);
        return;
    }
    if (k > first) close_descriptors(first, k - 1);
    close_descriptors(k + 1, ~0U);
}

// The body of an experiment process; it never returns. It ends with the
// process that started it: its record would serve nobody.
[[noreturn]] void run_recorded(double (*run)(int), int number, int record_fd, int output_fd, std::size_t bound,
                               pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(status_failed);
    if (dup2(output_fd, STDOUT_FILENO) < 0) _exit(status_failed);
    keep_only_descriptor(record_fd);
    // A record that reaches the file-size limit fails to be written instead
    // of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    int status = status_failed;
    try {
        RecordWriter writer(record_fd, bound);
        if (experiment_process_begins != nullptr) experiment_process_begins(number);
        recording = &writer;
        intervalsolver = recorded_interval;
        timecourse_files = false;
        run(number);
        if (output_position() >= 0 && writer.finish()) {
            status = 0;
            if (experiment_process_ends != nullptr) experiment_process_ends(number, record_fd);
        } else {
            status = status_not_recorded;
        }
    } catch (...) {
        status = status_failed;
    }
    _exit(status);
}

const ExperimentProcess* replaying = nullptr;
bool departed = false;

std::string signal_name(int s)
{
    const char* name = sigabbrev_np(s);
    return name != nullptr ? std::string("SIG") + name : std::to_string(s);
}

std::size_t file_bytes(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

}  // namespace

ExperimentProcess::ExperimentProcess(double (*run)(int), int number, std::size_t bound) : number(number)
{
    // The process's two descriptors are taken only when the run keeps room
    // for its own files besides.
    record_fd = memfd_create("nerivo-record", MFD_CLOEXEC);
    output_fd = memfd_create("nerivo-output", MFD_CLOEXEC);
    if (record_fd < 0 || output_fd < 0 || !room_left_to_the_run(record_fd)) {
        release();
        return;
    }
    // Nothing written so far may be written again by the process.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid = start_process();
    if (pid == 0) run_recorded(run, number, record_fd, output_fd, bound, parent);
    if (pid < 0) release();
}

ExperimentProcess::~ExperimentProcess()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    release();
}

void ExperimentProcess::release()
{
    record.reset();
    if (record_fd >= 0) close(record_fd);
    if (output_fd >= 0) close(output_fd);
    record_fd = output_fd = -1;
}

bool ExperimentProcess::collect(std::string& why)
{
    int status = 0;
    pid_t ended;
    while ((ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    pid = -1;
    if (ended < 0)
        why = std::string("cannot be waited for (") + std::strerror(errno) + ")";
    else if (WIFSIGNALED(status))
        why = "was ended by signal " + signal_name(WTERMSIG(status));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        why = "ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    else {
        record.reset(new (std::nothrow) RecordReader(record_fd));
        if (record && record->whole()) {
            output_bytes = file_bytes(output_fd);
            return true;
        }
        why = "returned no whole record";
    }
    release();
    return false;
}

std::size_t ExperimentProcess::bytes() const
{
    return (record ? static_cast<std::size_t>(record->bytes()) : 0) + output_bytes;
}

bool ExperimentProcess::print_output(long begin, long end) const
{
    if (begin < 0 || begin > end || static_cast<std::size_t>(end) > output_bytes) return false;
    std::cout.flush();
    static char chunk[65536];
    for (long at = begin; at < end;) {
        const std::size_t want = std::min<std::size_t>(sizeof chunk, static_cast<std::size_t>(end - at));
        const ssize_t n = pread(output_fd, chunk, want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::fwrite(chunk, 1, static_cast<std::size_t>(n), stdout);
        at += n;
    }
    std::fflush(stdout);
    return true;
}

SolverEnd ExperimentProcess::replayed_interval(double seconds)
{
    const ExperimentProcess& p = *replaying;
    RecordReader& r = *p.record;
    if (!departed && r.next()) {
        static SolverInputs now;
        take_solver_inputs(now);
        const RecordedCall& c = r.call();
        const long printed_end = c.output_end;
        if (std::memcmp(&c.seconds, &seconds, sizeof seconds) == 0 && std::memcmp(r.before(), yy, sizeof yy) == 0 &&
            same_solver_inputs(r.inputs(), now) && c.output_begin >= 0 && c.output_begin <= printed_end &&
            static_cast<std::size_t>(printed_end) <= p.output_bytes) {
            replayed_calls++;
            p.print_output(c.output_begin, printed_end);
            leave_as_solver_call(r.after(), r.evaluated(), c.evaluations);
            return {c.result, c.stopped};
        }
    }
    departed = true;
    departed_calls++;
    return solver_interval(seconds);
}

double ExperimentProcess::replay(double (*run)(int))
{
    SolverEnd (*const solver)(double) = intervalsolver;
    replaying = this;
    departed = record == nullptr;
    intervalsolver = replayed_interval;
    struct Restore {
        SolverEnd (*solver)(double);
        ~Restore()
        {
            intervalsolver = solver;
            replaying = nullptr;
        }
    } restore{solver};
    const long replayed = replayed_calls;
    const double criterion = run(number);
    // Recorded calls that the run did not ask for are departures too.
    if (!departed && record) departed_calls += record->calls() - (replayed_calls - replayed);
    release();
    return criterion;
}
