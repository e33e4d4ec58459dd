// Experiments run in processes of their own and the reuse of orderings leave
// exactly what running everything here, one experiment after the other and
// with every ordering computed anew, leaves: every bit of the state, rates,
// model object, report texts, time-course files and standard output.
#include "object_bytes.h"
#include "run_program.h"
#include "scratch_dir.h"

#include "concentrations.h"
#include "directory_lock.h"
#include "driver.h"
#include "experiment_process.h"
#include "experiment_record.h"
#include "fluxes.h"
#include "ldistr.h"
#include "network.h"
#include "objective.h"
#include "ordering_cache.h"
#include "parray.h"
#include "processor_clock.h"
#include "reports.h"
#include "runstate.h"
#include "scales.h"
#include "state.h"
#include "stiffbridge.h"
#include "ties.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <poll.h>
#include <semaphore.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string content(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything a run leaves that the rest of the program can see.
struct Left {
    std::string result, out, state, concentrations, rates, scaledrates, initialderivatives, lastevaluated;
    std::string model, mechanisms, scales, flag, texts;
    std::string outcomes;  // of the experiments, as said after an evaluation
    long evaluations = 0;  // right-hand-side evaluations counted
    std::map<std::string, std::string> files;
};

void compare(const Left& a, const Left& b)
{
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.out, b.out);
    EXPECT_TRUE(a.state == b.state) << "yy";
    EXPECT_TRUE(a.concentrations == b.concentrations) << "xx";
    EXPECT_TRUE(a.rates == b.rates) << "flx";
    EXPECT_TRUE(a.scaledrates == b.scaledrates) << "fluxes";
    EXPECT_TRUE(a.initialderivatives == b.initialderivatives) << "pdydt";
    EXPECT_TRUE(a.lastevaluated == b.lastevaluated) << "state of the last evaluation";
    EXPECT_TRUE(a.model == b.model) << "horse: data, criterion parts, distributions, views";
    EXPECT_TRUE(a.mechanisms == b.mechanisms) << "mechanism constants";
    EXPECT_TRUE(a.scales == b.scales) << "dt, Vi, Vm, cellmil";
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.texts, b.texts);
    EXPECT_EQ(a.outcomes, b.outcomes);
    EXPECT_EQ(a.evaluations, b.evaluations) << "right-hand-side evaluations";
    ASSERT_EQ(a.files.size(), b.files.size());
    for (const auto& [name, text] : a.files) {
        ASSERT_EQ(b.files.count(name), 1u) << name;
        EXPECT_TRUE(text == b.files.at(name)) << name;
    }
}

// A fresh copy of the example with its first set loaded, as at start-up.
class ExampleProcesses : public testing::Test {
public:
    std::unique_ptr<ScratchDir> scratch;

    void SetUp() override
    {
        const fs::path examples = NERIVO_EXAMPLES;
        ASSERT_TRUE(fs::exists(examples / "sdata0" / "1")) << examples;
        scratch = std::make_unique<ScratchDir>("processes");
        ASSERT_TRUE(scratch->made());
        fs::copy(examples, scratch->path, fs::copy_options::recursive);
        fs::create_directories(scratch->path / "output" / "kin");
        fs::current_path(scratch->path);
        ASSERT_LT(Problem.read(itmp, tmp, "sdata0/1"), 1e12);
        for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
        parameter_ratio();
        fulloutput = 0;
        numb = 0;
        intervalsolver = solver_interval;
    }
    void TearDown() override
    {
        experiments_in_processes = true;
        ordering_cache_on = true;
        start_process = fork;
        experiment_process_begins = nullptr;
        experiment_process_ends = nullptr;
        fulloutput = 0;
        scratch.reset();
    }

    // The sampling times of every experiment, in minutes.
    void sample_at(const std::string& minutes)
    {
        for (const char* name : {"ea1", "ea2", "eb"}) {
            const fs::path p = fs::path("edata") / name;
            std::istringstream text(content(p));
            std::ostringstream changed;
            std::string line;
            for (int n = 1; std::getline(text, line); n++) changed << (n == 2 ? minutes + " -1" : line) << "\n";
            std::ofstream(p, std::ios::trunc) << changed.str();
        }
    }

    // Sequential runs compute every ordering afresh; the others run in
    // processes with the shared orderings.
    static void sequential(bool on)
    {
        experiments_in_processes = !on;
        ordering_cache_on = !on;
    }

    template <class Run>
    Left run(Run&& what)
    {
        fs::remove_all("output/kin");
        fs::create_directories("output/kin");
        Left l;
        testing::internal::CaptureStdout();
        const long evaluations = model_evaluations;
        const double r = what();
        l.evaluations = model_evaluations - evaluations;
        l.out = testing::internal::GetCapturedStdout();
        l.result = bytes(r);
        l.state = bytes(yy, N$);
        l.concentrations = bytes(xx, numx);
        l.rates = bytes(flx, nflx);
        l.scaledrates = bytes(fluxes, nflx);
        l.initialderivatives = bytes(pdydt, N$);
        l.lastevaluated = bytes(model_state(), N$);
        l.model = bytes(horse);
        l.mechanisms = bytes(Problem.aldomech) + bytes(Problem.tkmech) + bytes(Problem.tamech);
        l.scales = bytes(dt) + bytes(Vi) + bytes(Vm) + bytes(cellmil);
        l.flag = std::to_string(conditionflag);
        l.texts = foc + "|" + fol;
        for (const ExperimentOutcome& o : experiment_outcomes) {
            char text[80];
            std::snprintf(text, sizeof text, "%d %d %d %a; ", o.read, o.sampled, o.solver.failed, o.solver.stopped_at);
            l.outcomes += text;
        }
        // The time-course files, the lock of output/kin aside.
        for (const auto& f : fs::directory_iterator("output/kin"))
            if (f.path().filename() != DirectoryLock::file_name) l.files[f.path().filename()] = content(f.path());
        return l;
    }
};

// Three short sampling intervals, each ending between whole seconds: with full
// output every experiment makes six solver calls, the shorter last steps of
// its intervals among them.
const char* const short_times = "0.02 0.04 0.0625";

TEST_F(ExampleProcesses, EachExperimentReplayedLeavesWhatItsRunHereLeaves)
{
    sample_at(short_times);
    fulloutput = 1;
    for (int number = 1; number <= 3; number++) {
        SCOPED_TRACE(number);
        sequential(true);
        const Left here = run([&] { return experiment(number); });
        sequential(false);
        const long replayed = replayed_calls, departed = departed_calls;
        const Left there = run([&] {
            ExperimentProcess p(experiment, number, evaluation_record_bound() / 2);
            EXPECT_TRUE(p.started());
            std::string why;
            EXPECT_TRUE(p.collect(why)) << why;
            // The process writes no time course: its replay here does.
            EXPECT_TRUE(fs::is_empty("output/kin"));
            return p.replay(experiment);
        });
        compare(here, there);
        EXPECT_EQ(replayed_calls - replayed, 6);
        EXPECT_EQ(departed_calls, departed);
        ASSERT_EQ(here.files.size(), 3u);
    }
}

// solve with full output in one process, then with the processes: both leave
// the same, and every call of A2 and B is answered from its record.
Left full_output_both_ways(ExampleProcesses& t)
{
    fulloutput = 1;
    t.sequential(true);
    const Left here = t.run(solve);
    t.sequential(false);
    const long replayed = replayed_calls, departed = departed_calls;
    compare(here, t.run(solve));
    EXPECT_EQ(replayed_calls - replayed, 12);  // six calls each
    EXPECT_EQ(departed_calls, departed);
    return here;
}

TEST_F(ExampleProcesses, FullOutputObjectiveIsTheSequentialOne)
{
    sample_at(short_times);
    const Left here = full_output_both_ways(*this);
    EXPECT_EQ(here.files.size(), 9u);
    // The experiments' lines in their order, each with its progress lines.
    const std::size_t a1 = here.out.find("A1\n"), a2 = here.out.find("A2\n"), b = here.out.find("B\n");
    ASSERT_NE(b, std::string::npos) << here.out;
    EXPECT_LT(a1, a2);
    EXPECT_LT(a2, b);
}

TEST_F(ExampleProcesses, SolverMessagesAppearWhereTheSequentialRunPrintsThem)
{
    // Without a value for AMP every solver call fails at once, with its
    // message, in every experiment.
    sample_at(short_times);
    xinit1[namp] = std::numeric_limits<double>::quiet_NaN();
    const Left here = full_output_both_ways(*this);
    // A message in each experiment, among its progress lines.
    for (const char* label : {"A1\n", "A2\n", "B\n"}) EXPECT_NE(here.out.find(label), std::string::npos);
    std::size_t messages = 0;
    for (std::size_t at = 0; (at = here.out.find("DLSODES", at)) != std::string::npos; at++) messages++;
    EXPECT_GE(messages, 18u) << here.out;
}

// A rate scale of 1e20 in A2 makes its solver fail a tiny step after the
// start of the experiment, in its process: the replay leaves where the solver
// stopped and says the failure as the run here does, with and without full
// output.
TEST_F(ExampleProcesses, SolverFailureOfAnExperimentInItsProcessIsSaidAsHere)
{
    sample_at(short_times);
    {
        std::istringstream text(content("edata/ea2"));
        std::ostringstream changed;
        std::string line;
        for (int n = 1; std::getline(text, line); n++) changed << (n == 1 ? "1e20  dt" : line) << "\n";
        std::ofstream("edata/ea2", std::ios::trunc) << changed.str();
    }
    const auto evaluation = [] {
        const double xi = solve();
        say_unscored_experiments(fulloutput == 1);
        return xi;
    };
    for (int full : {0, 1}) {
        SCOPED_TRACE(full);
        fulloutput = full;
        sequential(true);
        const Left here = run(evaluation);
        sequential(false);
        const long replayed = replayed_calls, departed = departed_calls;
        compare(here, run(evaluation));
        EXPECT_EQ(departed_calls, departed);
        EXPECT_GT(replayed_calls - replayed, 0);

        ASSERT_TRUE(experiment_outcomes[1].solver.failed);
        EXPECT_FALSE(experiment_outcomes[0].solver.failed);
        EXPECT_FALSE(experiment_outcomes[2].solver.failed);
        const double at = experiment_outcomes[1].solver.stopped_at;
        EXPECT_GT(at, 0.0);
        EXPECT_LT(at, 1e-6);
        std::ostringstream says;
        says << "The solver failed in experiment A2 at " << at
             << " s of model time: its criterion is the penalty 9999999";
        EXPECT_NE(here.out.find(says.str()), std::string::npos) << here.out;
        EXPECT_EQ(here.out.find("The solver failed in experiment A1"), std::string::npos);
        EXPECT_EQ(here.out.find("The solver failed in experiment B"), std::string::npos);
    }
}

#ifndef NERIVO_SANITIZED
TEST_F(ExampleProcesses, ObjectiveOfTheExampleIsTheSequentialOneAndReusesItsOrderings)
{
    sequential(true);
    const Left here = run(solve);
    EXPECT_EQ(here.out, "");
    double objective = 0;
    std::memcpy(&objective, here.result.data(), sizeof objective);
    EXPECT_NEAR(objective, 70.75, 0.005);

    sequential(false);
    ordering_cache_clear();
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    compare(here, run(solve));
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    // The processes' processor time is the evaluation's.
    const long children = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1000000L +
                          (after.ru_utime.tv_usec - before.ru_utime.tv_usec);
    EXPECT_GT(children, 0);
    EXPECT_GE(processor_microseconds() - ts, children);

    // The same set again: every ordering is answered from the store.
    const OrderingCacheCounts first = ordering_cache_counts();
    EXPECT_GT(first.computed, 0);
    compare(here, run(solve));
    const OrderingCacheCounts second = ordering_cache_counts();
    EXPECT_EQ(second.computed, first.computed);
    EXPECT_GE(second.answered - first.answered, 9);
}
#endif

// What the readers say of the data files (here the time-0 glucose fractions
// of each, which do not sum to 1) comes in the order of the run in one process.
TEST_F(ExampleProcesses, WhatTheReadersSayComesInTheOrderOfTheSequentialRun)
{
    sample_at(short_times);
    const char* const sums[] = {"0.45", "0.4", "0.35"};  // m2, for sums 0.95, 0.9 and 0.85
    int n = 0;
    for (const char* name : {"edata/ea1", "edata/ea2", "edata/eb"}) {
        std::string text = content(name);
        const std::string record = "0 t0  0.5 0 0.5 ";
        ASSERT_NE(text.find(record), std::string::npos) << name;
        text.replace(text.find(record), record.size(), std::string("0 t0  0.5 0 ") + sums[n++] + " ");
        std::ofstream(name, std::ios::trunc) << text;
    }
    fulloutput = 1;
    sequential(true);
    const Left here = run(solve);
    std::size_t at = 0;
    const char* const said[] = {
        "edata/ea1, line 14: the time-0 mass-isotopomer fractions of glucose sum to 0.95", "\nA1\n",
        "edata/ea2, line 14: the time-0 mass-isotopomer fractions of glucose sum to 0.9,", "\nA2\n",
        "edata/eb, line 14: the time-0 mass-isotopomer fractions of glucose sum to 0.85", "\nB\n",
    };
    for (const char* text : said) {
        at = here.out.find(text, at);
        ASSERT_NE(at, std::string::npos) << text << " in\n" << here.out;
    }
    sequential(false);
    const long runhere = experiments_run_here, replayed = replayed_calls;
    compare(here, run(solve));
    EXPECT_EQ(experiments_run_here, runhere);
    EXPECT_EQ(replayed_calls - replayed, 12);
}

// The machinery's own failures on the short example, with full output: an
// experiment whose process fails in any way is run here, and the evaluation
// leaves exactly what the evaluation in one process leaves.
class FailingProcesses : public ExampleProcesses {
protected:
    Left here;

    void SetUp() override
    {
        ExampleProcesses::SetUp();
        sample_at(short_times);
        fulloutput = 1;
        sequential(true);
        here = run(solve);
        sequential(false);
    }
};

pid_t cannot_start()
{
    errno = EAGAIN;
    return -1;
}

TEST_F(FailingProcesses, ProcessThatCannotBeStartedRunsItsExperimentHere)
{
    start_process = cannot_start;
    const long replayed = replayed_calls;
    compare(here, run(solve));
    EXPECT_EQ(replayed_calls, replayed);
}

// What goes wrong in an experiment process: at its start (begins) or once its
// whole record is written (ends).
struct Fault {
    const char* name;
    void (*begins)(int);
    void (*ends)(int, int);
};

void killed_in_a2(int number)
{
    if (number == 2) raise(SIGKILL);
}
void no_record_in_b(int number)
{
    if (number == 3) _exit(0);
}
void status_in_b(int number)
{
    if (number == 3) _exit(3);
}
void exception_in_a2(int number)
{
    if (number == 2) throw std::runtime_error("the record cannot be kept");
}
// The record of B passes the file-size limit after a few calls.
void file_size_limit_in_b(int number)
{
    const rlimit small{100000, 100000};
    if (number == 3) setrlimit(RLIMIT_FSIZE, &small);
}
// What A2's process prints cannot be written: its record cannot say what
// the solver printed during each call.
void output_lost_in_a2(int number)
{
    const int full = open("/dev/full", O_WRONLY);
    if (number == 2 && (full < 0 || dup2(full, STDOUT_FILENO) < 0)) _exit(9);
}
off_t size_of(int fd)
{
    struct stat st {};
    fstat(fd, &st);
    return st.st_size;
}
void truncated_in_a2(int number, int fd)
{
    if (number == 2 && ftruncate(fd, size_of(fd) - 1) != 0) _exit(9);
}
void cut_in_half_in_b(int number, int fd)
{
    if (number == 3 && ftruncate(fd, size_of(fd) / 2) != 0) _exit(9);
}
// The last word of the end mark changed.
void end_mark_wrong_in_b(int number, int fd)
{
    const std::uint64_t garbage = 0x0123456789abcdefULL;
    if (number == 3 && pwrite(fd, &garbage, sizeof garbage, size_of(fd) - 8) != 8) _exit(9);
}
void empty_record_in_a2(int number, int fd)
{
    if (number == 2 && ftruncate(fd, 0) != 0) _exit(9);
}

TEST_F(FailingProcesses, ExperimentWhoseProcessLeavesNoWholeRecordIsRunHere)
{
    const Fault faults[] = {
        {"killed by a signal", killed_in_a2, nullptr},
        {"ended without a record", no_record_in_b, nullptr},
        {"ended with a status", status_in_b, nullptr},
        {"an exception", exception_in_a2, nullptr},
        {"the record passes the file-size limit", file_size_limit_in_b, nullptr},
        {"its standard output cannot be written", output_lost_in_a2, nullptr},
        {"the record truncated by one byte", nullptr, truncated_in_a2},
        {"the record cut in half", nullptr, cut_in_half_in_b},
        {"the end mark wrong", nullptr, end_mark_wrong_in_b},
        {"the record emptied", nullptr, empty_record_in_a2},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        experiment_process_begins = f.begins;
        experiment_process_ends = f.ends;
        const long runhere = experiments_run_here, replayed = replayed_calls, departed = departed_calls;
        compare(here, run(solve));
        EXPECT_EQ(experiments_run_here - runhere, 1);
        EXPECT_EQ(replayed_calls - replayed, 6);  // the other experiment's calls
        EXPECT_EQ(departed_calls, departed);
    }
}

TEST_F(ExampleProcesses, SolverMessagesThatAProcessCouldNotKeepArePrintedHere)
{
    sample_at(short_times);
    xinit1[namp] = std::numeric_limits<double>::quiet_NaN();
    fulloutput = 1;
    sequential(true);
    const Left here = run(solve);
    ASSERT_NE(here.out.find("DLSODES"), std::string::npos);
    sequential(false);
    experiment_process_begins = output_lost_in_a2;
    const long runhere = experiments_run_here;
    compare(here, run(solve));
    EXPECT_EQ(experiments_run_here - runhere, 1);
}

// The descriptors open now below a limit of limit.
int open_below(int limit)
{
    int n = 0;
    for (int fd = 0; fd < limit; fd++) n += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    return n;
}

// Sets the limit of open descriptors so that exactly room more can be opened,
// and puts the limit back when it goes.
struct DescriptorRoom {
    rlimit before{};
    explicit DescriptorRoom(int room)
    {
        getrlimit(RLIMIT_NOFILE, &before);
        rlim_t limit = 0;
        while (static_cast<int>(limit) - open_below(static_cast<int>(limit)) < room) limit++;
        const rlimit l{limit, before.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &l), 0);
    }
    ~DescriptorRoom() { setrlimit(RLIMIT_NOFILE, &before); }
};

// An experiment process that holds a descriptor besides the standard ones
// and its record (one of the program's, or of another experiment process)
// leaves no record.
void other_descriptors_open(int, int record_fd)
{
    for (int fd = 3; fd < 1024; fd++)
        if (fd != record_fd && fcntl(fd, F_GETFD) != -1) _exit(9);
}

TEST_F(FailingProcesses, ProcessHoldsOnlyItsOwnDescriptors)
{
    // A descriptor of the program's that is not closed on exec, as a caller
    // may leave one.
    const int inherited = open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 0);
    experiment_process_ends = other_descriptors_open;
    const long runhere = experiments_run_here, replayed = replayed_calls;
    compare(here, run(solve));
    close(inherited);
    EXPECT_EQ(experiments_run_here, runhere);
    EXPECT_EQ(replayed_calls - replayed, 12);
}

// Under a limit of open descriptors the processes take theirs only when the
// run keeps room for its own files: the evaluation with full output (three
// time-course files of an experiment open at once) always leaves what it
// leaves in one process, with all nine files.
TEST_F(FailingProcesses, ProcessesTakeOnlyDescriptorsThatTheRunDoesNotNeed)
{
    struct Room {
        int free;      // descriptors that can be opened when the evaluation begins
        long runhere;  // experiments that then run here
    };
    const int process = 2, run_needs = descriptors_left_to_the_run;
    const Room rooms[] = {
        {3, 2},                               // what the run needs in one process
        {process + run_needs - 1, 2},         // one short of a process besides the run
        {process + run_needs, 1},             // A2's process only
        {2 * process + run_needs - 1, 1},     // one short of B's as well
        {2 * process + run_needs, 0},         // both
    };
    ASSERT_EQ(here.files.size(), 9u);
    for (const Room& r : rooms) {
        SCOPED_TRACE(r.free);
        const long runhere = experiments_run_here;
        compare(here, run([&] {
            const DescriptorRoom room(r.free);
            return solve();
        }));
        EXPECT_EQ(experiments_run_here - runhere, r.runhere);
    }
}

TEST_F(FailingProcesses, ProgramStartedWithTheChildSignalIgnoredCollectsItsProcesses)
{
    // As a service or wrapper may start the program: the system would reap
    // the experiment processes itself.
    std::signal(SIGCHLD, SIG_IGN);
    take_default_child_signal();
    const long runhere = experiments_run_here, replayed = replayed_calls;
    compare(here, run(solve));
    std::signal(SIGCHLD, SIG_DFL);
    EXPECT_EQ(experiments_run_here, runhere);
    EXPECT_EQ(replayed_calls - replayed, 12);
}

// A call of a whole record whose bytes changed fails its checksum: it and the
// calls after it are made by the solver, with the same results.
void call_changed_in_b(int number, int fd)
{
    unsigned char byte = 0;
    if (number == 3 && (pread(fd, &byte, 1, 200) != 1 || (byte ^= 0x10, pwrite(fd, &byte, 1, 200)) != 1)) _exit(9);
}

TEST_F(FailingProcesses, ChangedCallOfARecordIsMadeByTheSolver)
{
    experiment_process_ends = call_changed_in_b;
    const long runhere = experiments_run_here, replayed = replayed_calls, departed = departed_calls;
    compare(here, run(solve));
    EXPECT_EQ(experiments_run_here, runhere);
    EXPECT_EQ(replayed_calls - replayed, 6);  // A2's
    EXPECT_EQ(departed_calls - departed, 6);  // all of B's
}

TEST_F(FailingProcesses, RecordThatWouldPassItsBoundEndsItsProcess)
{
    // A bound of three calls' worth for an experiment of six calls.
    ExperimentProcess p(experiment, 2, 3 * 2 * sizeof(double) * N$);
    ASSERT_TRUE(p.started());
    std::string why;
    EXPECT_FALSE(p.collect(why));
    EXPECT_EQ(why, "ended with status 2");
    ExperimentProcess roomy(experiment, 2, evaluation_record_bound() / 2);
    EXPECT_TRUE(roomy.collect(why)) << why;
    // About two states a call: the state a call starts from is the one the
    // call before reached.
    EXPECT_LT(roomy.bytes(), 6 * 2.5 * sizeof(double) * N$ + sizeof(SolverInputs));
}

// A data file changed by another program between the experiment process's
// reading of it and the reading here: the replay notices that the inputs of
// the right-hand side, or the calls asked for, are not the recorded ones, and
// the evaluation leaves what the evaluation in one process leaves with the
// file as it is read here.
struct Edit {
    const char* name;
    const char* line;      // the line of edata/ea2 that is changed (its start)
    const char* becomes;   // its new text
    long replayed;         // calls of A2 answered from its record before it departs
};
const Edit edits[] = {
    {"the rate scale", "2.5  dt", "2.4  dt: rate scale (times the rates of the set; times in s)", 0},
    {"the cytosolic volume", "0.6  Vi", "0.5  Vi: cytosol, ml per ml of cells", 0},
    {"the mitochondrial volume", "0.2  Vm", "0.25  Vm: mitochondria, ml per ml of cells", 0},
    {"the cells at the last sampling time", "0.1 0.1 0.1 0.1", "0.1 0.1 0.1 0.12  cells, ml per ml of medium", 0},
    {"the last sampling time", "0.02 0.04 0.0625", "0.02 0.04 0.07 -1", 5},
};
const Edit* editing = nullptr;

void edit_ea2()
{
    const fs::path p = "edata/ea2";
    std::istringstream text(content(p));
    std::ostringstream changed;
    for (std::string line; std::getline(text, line);)
        changed << (line.rfind(editing->line, 0) == 0 ? editing->becomes : line) << "\n";
    std::ofstream(p, std::ios::trunc) << changed.str();
}
void edit_ea2_once_recorded(int number, int)
{
    if (number == 2) edit_ea2();
}

TEST_F(FailingProcesses, DataFileChangedAfterItsProcessReadItIsTheOneThatCounts)
{
    const std::string original = content("edata/ea2");
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        editing = &e;
        std::ofstream("edata/ea2", std::ios::trunc) << original;
        edit_ea2();
        ASSERT_NE(content("edata/ea2"), original);
        sequential(true);
        const Left edited = run(solve);
        sequential(false);

        std::ofstream("edata/ea2", std::ios::trunc) << original;
        experiment_process_ends = edit_ea2_once_recorded;
        const long replayed = replayed_calls, departed = departed_calls;
        compare(edited, run(solve));
        EXPECT_EQ(replayed_calls - replayed, e.replayed + 6);  // B's six calls too
        EXPECT_GT(departed_calls - departed, 0);
        EXPECT_NE(edited.result, here.result);
    }
}

double forever(int)
{
    for (;;) pause();
}

TEST_F(FailingProcesses, ProcessNotCollectedIsStoppedNotWaitedForEver)
{
    {
        ExperimentProcess p(forever, 2, evaluation_record_bound() / 2);
        ASSERT_TRUE(p.started());
    }
    // The destructor has stopped and reaped it: no process of ours is left.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The program itself, started with SIGCHLD ignored: each of its waits for an
// experiment process of the start-up evaluation finds the process, so the
// evaluation takes its records instead of running A2 and B again.
TEST(ChildSignal, ProgramStartedWithItIgnoredFindsEveryProcessItWaitsFor)
{
#ifndef LOGGED_WAIT
    GTEST_SKIP() << "the sanitizers intercept the wait themselves";
#else
    ScratchDir dir("childsignal");
    ASSERT_TRUE(dir.made());
    const fs::path work = dir.path / "run";
    fs::copy(NERIVO_EXAMPLES, work, fs::copy_options::recursive);
    const fs::path log = dir.path / "waits";
    ASSERT_EQ(setenv("NERIVO_WAIT_LOG", log.c_str(), 1), 0);
    ASSERT_EQ(setenv("LD_PRELOAD", LOGGED_WAIT, 1), 0);
    const Outcome r = run_nerivo(work, "1\n6\n", 600, [] { std::signal(SIGCHLD, SIG_IGN); });
    unsetenv("LD_PRELOAD");
    unsetenv("NERIVO_WAIT_LOG");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("File saved: 0: xi=70.75;"), std::string::npos) << r.out;
    EXPECT_EQ(content(log), "found\nfound\n");  // A2's and B's
#endif
}

// What the test and the processes it starts share: the experiment process's
// id, that it runs (ready), and that its program is dead (gone).
struct Shared {
    sem_t ready, gone;
    pid_t process;
};
Shared* shared = nullptr;

void say_ready()
{
    shared->process = getpid();
    sem_post(&shared->ready);
}
double ready_then_forever(int)
{
    say_ready();
    for (;;) pause();
}
// Starts the experiment process and holds it until its program is dead, so
// that the program dies before the process can ask to end with it.
pid_t start_held_until_the_program_is_gone()
{
    const pid_t pid = fork();
    if (pid == 0) {
        say_ready();
        while (sem_wait(&shared->gone) != 0 && errno == EINTR) {
        }
    }
    return pid;
}

// A program killed with SIGKILL leaves no experiment process computing for
// nobody. The waits are bounded only to end a test whose process goes on.
TEST(KilledProgram, ItsExperimentProcessEndsWithIt)
{
    struct Case {
        const char* name;
        pid_t (*start)();
        double (*run)(int);
    };
    const Case cases[] = {
        {"killed while its process computes", fork, ready_then_forever},
        {"killed before its process has asked to end with it", start_held_until_the_program_is_gone, forever},
    };
    const int bound = 120;  // seconds
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    shared = static_cast<Shared*>(memory);
    // The orphaned experiment process comes to this process, to be reaped here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sem_init(&shared->ready, 1, 0), 0);
        ASSERT_EQ(sem_init(&shared->gone, 1, 0), 0);
        std::cout.flush();
        std::fflush(nullptr);
        const pid_t program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            start_process = c.start;
            ExperimentProcess p(c.run, 2, 1 << 20);
            std::string why;
            if (p.started()) p.collect(why);
            _exit(9);
        }
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += bound;
        int waited;
        while ((waited = sem_timedwait(&shared->ready, &until)) != 0 && errno == EINTR) {
        }
        const int process = waited == 0 ? static_cast<int>(syscall(SYS_pidfd_open, shared->process, 0)) : -1;
        kill(program, SIGKILL);
        int status = 0;
        EXPECT_EQ(waitpid(program, &status, 0), program);
        ASSERT_EQ(waited, 0) << "the experiment process did not start";
        ASSERT_GE(process, 0) << std::strerror(errno);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        sem_post(&shared->gone);

        pollfd ended{process, POLLIN, 0};
        int polled;
        while ((polled = poll(&ended, 1, bound * 1000)) < 0 && errno == EINTR) {
        }
        EXPECT_EQ(polled, 1) << "the experiment process goes on without its program";
        if (polled != 1) syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
        waitpid(shared->process, nullptr, 0);
        close(process);
        sem_destroy(&shared->ready);
        sem_destroy(&shared->gone);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    munmap(memory, sizeof(Shared));
    shared = nullptr;
}

TEST(ProcessorClock, CountsTheProcessorTimeOfWaitedProcesses)
{
    const long before = processor_microseconds();
    const std::clock_t own = std::clock();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Processor time, not wall time: the same on a busy machine.
        volatile double x = 0;
        while (std::clock() < CLOCKS_PER_SEC / 4) x = x + 1;
        _exit(0);
    }
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    const long counted = processor_microseconds() - before;
    const long mine = static_cast<long>(static_cast<double>(std::clock() - own) * 1e6 / CLOCKS_PER_SEC);
    EXPECT_GE(counted - mine, 240000);
}

}  // namespace
