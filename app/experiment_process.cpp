// Experiment processes: the recording of an experiment's solver calls in its
// own process and their replay in the evaluating one.
#include "experiment_process.h"

#include "driver.h"
#include "state.h"
#include "stiffbridge.h"
#include "timecourse.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool experiments_in_processes = true;
pid_t (*start_process)() = fork;
void (*experiment_process_begins)(int) = nullptr;
long replayed_calls = 0;
long departed_calls = 0;

namespace {

// One recorded solver call; the three states follow it: before, after, and
// the one its last right-hand-side evaluation worked on.
struct Call {
    double seconds;
    int result;
    long evaluations;   // right-hand-side evaluations made by the call
    long output_begin;  // what the solver printed: bytes of the process's standard output
    long output_end;
};
const std::size_t call_bytes = sizeof(Call) + 3 * sizeof(double) * N$;

// Ends a whole record.
struct Ending {
    std::uint64_t mark;
    long calls;
    double criterion;
};
const std::uint64_t ending_mark = 0x4e657269766f4531ULL;

// What the experiment process records into.
int recording_fd = -1;
long recorded_calls = 0;
bool recording_failed = false;

bool write_all(int fd, const void* data, std::size_t bytes)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = write(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

long output_position()
{
    std::cout.flush();
    std::fflush(stdout);
    return static_cast<long>(lseek(STDOUT_FILENO, 0, SEEK_CUR));
}

int recorded_interval(double seconds)
{
    static double before[N$];
    std::memcpy(before, yy, sizeof before);
    Call c{};
    c.seconds = seconds;
    c.output_begin = output_position();
    const long evaluations = model_evaluations;
    c.result = solver_interval(seconds);
    c.evaluations = model_evaluations - evaluations;
    c.output_end = output_position();
    recording_failed = recording_failed || !write_all(recording_fd, &c, sizeof c) ||
                       !write_all(recording_fd, before, sizeof before) || !write_all(recording_fd, yy, sizeof yy) ||
                       !write_all(recording_fd, model_state(), sizeof before);
    recorded_calls++;
    return c.result;
}

// The body of an experiment process; it never returns. It ends with the
// process that started it: its record would serve nobody.
[[noreturn]] void run_recorded(double (*run)(int), int number, int record_fd, int output_fd, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    int status = 1;
    try {
        if (experiment_process_begins != nullptr) experiment_process_begins(number);
        if (dup2(output_fd, STDOUT_FILENO) >= 0) {
            recording_fd = record_fd;
            intervalsolver = recorded_interval;
            timecourse_files = false;
            const double criterion = run(number);
            std::cout.flush();
            std::fflush(stdout);
            const Ending e{ending_mark, recorded_calls, criterion};
            if (!recording_failed && write_all(record_fd, &e, sizeof e)) status = 0;
        }
    } catch (...) {
        status = 1;
    }
    _exit(status);
}

const ExperimentProcess* replaying = nullptr;
long next_call = 0;
bool departed = false;

std::string signal_name(int s)
{
    const char* name = sigabbrev_np(s);
    return name != nullptr ? std::string("SIG") + name : std::to_string(s);
}

// Maps the whole of a file written by the process, read-only.
const void* map_file(int fd, std::size_t& bytes)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
        bytes = 0;
        return nullptr;
    }
    bytes = static_cast<std::size_t>(st.st_size);
    void* m = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) {
        bytes = 0;
        return nullptr;
    }
    return m;
}

}  // namespace

ExperimentProcess::ExperimentProcess(double (*run)(int), int number) : number(number)
{
    record_fd = memfd_create("nerivo-record", MFD_CLOEXEC);
    output_fd = memfd_create("nerivo-output", MFD_CLOEXEC);
    if (record_fd < 0 || output_fd < 0) {
        release();
        return;
    }
    // Nothing written so far may be written again by the process.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid = start_process();
    if (pid == 0) run_recorded(run, number, record_fd, output_fd, parent);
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
    if (record != nullptr) munmap(const_cast<unsigned char*>(record), record_bytes);
    if (output != nullptr) munmap(const_cast<char*>(output), output_bytes);
    record = nullptr;
    output = nullptr;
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
    if (ended < 0) {
        why = std::string("cannot be waited for (") + std::strerror(errno) + ")";
        return false;
    }
    if (WIFSIGNALED(status)) {
        why = "was ended by signal " + signal_name(WTERMSIG(status));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return false;
    }
    record = static_cast<const unsigned char*>(map_file(record_fd, record_bytes));
    output = static_cast<const char*>(map_file(output_fd, output_bytes));
    Ending e{};
    if (record == nullptr || record_bytes < sizeof e || (record_bytes - sizeof e) % call_bytes != 0) {
        why = "returned no whole result";
        return false;
    }
    std::memcpy(&e, record + record_bytes - sizeof e, sizeof e);
    calls = static_cast<long>((record_bytes - sizeof e) / call_bytes);
    if (e.mark != ending_mark || e.calls != calls) {
        why = "returned no whole result";
        return false;
    }
    return true;
}

int ExperimentProcess::replayed_interval(double seconds)
{
    const ExperimentProcess& p = *replaying;
    if (!departed && next_call < p.calls) {
        const unsigned char* at = p.record + static_cast<std::size_t>(next_call) * call_bytes;
        Call c;
        std::memcpy(&c, at, sizeof c);
        const double* before = reinterpret_cast<const double*>(at + sizeof c);
        const double* after = before + N$;
        const double* evaluated = after + N$;
        if (std::memcmp(&c.seconds, &seconds, sizeof seconds) == 0 && std::memcmp(before, yy, sizeof yy) == 0 &&
            c.output_begin >= 0 && c.output_begin <= c.output_end &&
            static_cast<std::size_t>(c.output_end) <= p.output_bytes) {
            next_call++;
            replayed_calls++;
            if (c.output_end > c.output_begin) {
                std::cout.flush();
                std::fwrite(p.output + c.output_begin, 1, static_cast<std::size_t>(c.output_end - c.output_begin),
                            stdout);
                std::fflush(stdout);
            }
            // The last evaluation of the call is made again: it leaves the
            // rates, the working concentrations and the species views as the
            // call left them.
            if (c.evaluations > 0) {
                static double state[N$], derivatives[N$];
                std::memcpy(state, evaluated, sizeof state);
                model$(N$, 0.0, state, derivatives);
                model_evaluations += c.evaluations - 1;
            }
            std::memcpy(yy, after, sizeof yy);
            return c.result;
        }
        departed = true;
    }
    departed_calls++;
    return solver_interval(seconds);
}

double ExperimentProcess::replay(double (*run)(int))
{
    int (*const solver)(double) = intervalsolver;
    replaying = this;
    next_call = 0;
    departed = false;
    intervalsolver = replayed_interval;
    struct Restore {
        int (*solver)(double);
        ~Restore()
        {
            intervalsolver = solver;
            replaying = nullptr;
        }
    } restore{solver};
    const double criterion = run(number);
    // Recorded calls that the run did not ask for are departures too.
    if (!departed && next_call < calls) departed_calls += calls - next_call;
    return criterion;
}
