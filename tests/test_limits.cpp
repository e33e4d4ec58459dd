// The whole program on the example under limits of the machine that its
// results do not need: a file-size limit that every file it writes fits in,
// an address-space limit that its own arrays fit in, a stack limit that its
// calls fit in, and limits of open descriptors that leave room for the files
// it opens itself. Its output and files are those of the run without the
// limit.
#include "directory_lock.h"
#include "run_program.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

#ifdef NERIVO_SANITIZED
TEST(Limits, ExampleUnderALimitItFitsInGivesTheResultsWithoutIt)
{
    GTEST_SKIP() << "the whole program on the example is left to the optimised build";
}
TEST(Limits, ExampleUnderALimitOfOpenDescriptorsGivesTheResultsWithoutIt)
{
    GTEST_SKIP() << "the whole program on the example is left to the optimised build";
}
TEST(Limits, TaskFiveUnderASmallStackGivesTheResultsWithoutIt)
{
    GTEST_SKIP() << "the whole program on the example is left to the optimised build";
}
#else
std::string content(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The processor seconds of a run are the only part of its output that may
// differ from run to run.
std::string without_times(const std::string& out)
{
    return std::regex_replace(out, std::regex("time=[0-9]+"), "time=");
}

struct Ran {
    std::string out;
    std::map<std::string, std::string> files;
};

// scan, when given, is the identifiability scan file iden/1 that task 5 reads.
Ran run_example(const std::string& input, void (*prepare)(), const char* scan)
{
    const ScratchDir scratch("limits");
    EXPECT_TRUE(scratch.made());
    const fs::path dir = scratch.path / "work";
    fs::copy(NERIVO_EXAMPLES, dir, fs::copy_options::recursive);
    if (scan != nullptr) {
        fs::create_directory(dir / "iden");
        std::ofstream(dir / "iden" / "1") << scan;
    }
    const Outcome r = run_nerivo(dir, input, 20 * 60, prepare);
    EXPECT_EQ(r.status, 0) << r.out;
    Ran run{without_times(r.out), {}};
    // The time-course files, the lock of output/kin aside.
    for (const auto& f : fs::directory_iterator(dir / "output" / "kin"))
        if (f.path().filename() != DirectoryLock::file_name) run.files[f.path().filename()] = content(f.path());
    return run;
}

// 2000 KiB: each time-course file of the example takes at most about 120 kB,
// an experiment process's record of task 1 about 4 MB.
void file_size_limit()
{
    const rlimit l{2000 * 1024, 2000 * 1024};
    setrlimit(RLIMIT_FSIZE, &l);
}

// 210 MiB of address space: the program's arrays and libraries take about
// 200 MiB.
void address_space_limit()
{
    const rlimit l{215040 * 1024, 215040 * 1024};
    setrlimit(RLIMIT_AS, &l);
}

// 64 KiB of stack: the deepest calls, the solver's inside the evaluations of
// task 5, take about 20 KiB. Task 5 holds the reader of its list of sets
// while it evaluates them, and the reader of a set is called from there.
void stack_limit()
{
    const rlimit l{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_STACK, &l);
}

// Only the standard descriptors open, and a limit of n open descriptors: room
// for n - 3 more.
template <int n>
void descriptor_limit()
{
    close_range(3, ~0U, 0);
    const rlimit l{n, n};
    setrlimit(RLIMIT_NOFILE, &l);
}

struct Limit {
    const char* name;
    void (*prepare)();
    const char* input;
    std::size_t files;         // time-course files written
    const char* scan = nullptr;  // iden/1, for task 5
};

// Each run under its limit gives the output and time-course files of the
// same input without the limit.
void expect_the_results_without_the_limit(const std::vector<Limit>& limits)
{
    std::map<std::string, Ran> free;  // the run without a limit, by its input
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.name);
        const std::string key = std::string(l.input) + "|" + (l.scan != nullptr ? l.scan : "");
        if (free.count(key) == 0) free[key] = run_example(l.input, nullptr, l.scan);
        const Ran& unlimited = free[key];
        const Ran limited = run_example(l.input, l.prepare, l.scan);
        EXPECT_EQ(limited.out, unlimited.out);
        EXPECT_EQ(unlimited.files.size(), l.files);
        EXPECT_TRUE(limited.files == unlimited.files);
        if (l.files > 0) {
            EXPECT_NE(unlimited.out.find("Results saved in: output/kin"), std::string::npos) << unlimited.out;
        }
    }
}

TEST(Limits, ExampleUnderALimitItFitsInGivesTheResultsWithoutIt)
{
    expect_the_results_without_the_limit({
        {"file size, task 1 on set 1", file_size_limit, "1\n1\n6\n", 9},
        {"address space, task 1 on set 2", address_space_limit, "2\n1\n6\n", 9},
    });
}

// Task 5 runs sets 2 and 1, the extremes of the scan of the first fitted
// parameter.
TEST(Limits, TaskFiveUnderASmallStackGivesTheResultsWithoutIt)
{
    expect_the_results_without_the_limit({
        {"stack, task 5 on set 1", stack_limit, "1\n5\n95\n6\n", 18, "1 1.1 2 100 0.5\n"},
    });
}

// Under a limit of open descriptors the experiment processes leave the run
// the descriptors it needs: the data files at 5, the three time-course files
// of an experiment at 6; at 14 one process has room besides them.
TEST(Limits, ExampleUnderALimitOfOpenDescriptorsGivesTheResultsWithoutIt)
{
    expect_the_results_without_the_limit({
        {"5 open descriptors, set 1 and task 0 on set 2", descriptor_limit<5>, "1\n0\n2\n6\n", 0},
        {"6 open descriptors, task 1 on set 1", descriptor_limit<6>, "1\n1\n6\n", 9},
        {"9 open descriptors, task 1 on set 2", descriptor_limit<9>, "2\n1\n6\n", 9},
        {"14 open descriptors, task 1 on set 1", descriptor_limit<14>, "1\n1\n6\n", 9},
    });
}
#endif

}  // namespace
