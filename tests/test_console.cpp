// The console front end, run end to end: the built program in a fresh working
// directory with a scripted standard input.
#include "run_program.h"

#include "console.h"
#include "parray.h"
#include "runstate.h"
#include "metabolites.h"
#include "parameters.h"
#include "reactions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A valid parameter-set file: parameter i = (i + 1) / 4, aatc_v = 0.5 and
// aatm_v = 7 (so that the tie aatm_v = aatc_v shows), fitted 5 and 17, the
// given comment, concentration j = tag + j / 8, flux j = j, fit value 42.
std::string parameter_file(const std::string& comment, double tag)
{
    // The text is laid out as 440 parameter lines, the fitted numbers closed by -1, the comment,
    // the concentrations, the fluxes and the fit value. The tests index saved files by this
    // layout, so a change here moves the expected positions 440 to 443.
    std::ostringstream s;
    for (int i = 0; i < nNV; i++) {
        // Quarters, like the eighths used for the concentrations, are exact in binary, so values
        // can be compared as text after a round trip.
        double v = (i + 1) * 0.25;
        if (i == aatc_v) v = 0.5;
        if (i == aatm_v) v = 7;
        s << i << ") p" << i << " " << v << "\n";
    }
    s << "5 17 -1\n" << comment << "\n";
    for (int j = 0; j < numx; j++) s << j << ") c" << j << " " << tag + j * 0.125 << "\n";
    for (int j = 0; j < nflx; j++) s << j << ") f" << j << " " << j << "\n";
    s << "42\n";
    return s.str();
}

std::vector<std::string> lines_of(const fs::path& p)
{
    // A file that cannot be opened gives an empty vector, so callers either check the size first
    // or use at(), which throws instead of reading past the end.
    std::ifstream in(p);
    std::vector<std::string> l;
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

std::string text_of(const fs::path& p)
{
    // Binary mode keeps the bytes as they are for exact comparison. A missing file and an empty
    // one both give an empty string.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int count(const std::string& hay, const std::string& needle)
{
    int n = 0;
    // The search resumes behind the match, so overlapping matches count once: "aa" is found twice
    // in "aaaa". The needle must not be empty, because the position would then never advance.
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) n++;
    return n;
}

// True when the pieces occur in this order.
bool in_order(const std::string& hay, const std::vector<std::string>& pieces)
{
    // The search for a piece starts where the previous match ended, and other text may lie between
    // them. A piece listed twice therefore needs two separate occurrences: {menu, done, menu}
    // holds only if the menu is printed again after the results.
    std::size_t at = 0;
    for (const std::string& p : pieces) {
        const std::size_t f = hay.find(p, at);
        if (f == std::string::npos) return false;
        at = f + p.size();
    }
    return true;
}

// The prompt ends without a line break, and scripted input is not echoed, so the program's next
// output follows directly on the same line. That is why tests can look for prompt + refusal as one
// string.
const std::string prompt = "Select parameter file number (note:file must be located in /sdata0): ";
const std::string menu =
    "\nSelect task:\n"
    " 0 for changing parameter file\n"
    " 1 for running a timecourse simulation\n"
    " 2 for parameter fitting\n"
    " 3 for identifiability Analysis\n"
    " 4 for parameter variation analysis\n"
    " 5 for automatically running timecourses using parameters set obtained from the identfiability analysis\n"
    " 6 for exiting Nerivo \n"
    "Enter task: ";
// This notice comes after a prompt that left its line open, so the tests expect a line break in
// front of it.
const std::string ended = "Standard input has ended: Nerivo ends\n";

// Gives every test its own empty directory under /tmp, in which the program runs. A test first
// fills sdata0 through sets() and put(), then starts the program with run() and compares its
// output and the files it left.
class Console : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/nerivo-console-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the link to /dev/zero
    // that some tests create is harmless here.
    void TearDown() override { fs::remove_all(dir_); }

    // Set n carries the comment "set n" and concentrations starting at n, so a saved file shows
    // which set it came from. Gaps in the numbers are allowed.
    void sets(const std::vector<int>& numbers)
    {
        fs::create_directory(dir_ / "sdata0");
        for (int n : numbers) put(n, parameter_file("set " + std::to_string(n), n));
    }
    // Replaces the file if it exists, which lets a test break or mend a set. The directory sdata0
    // must already be there, and the stream closes on return, so the text is complete before the
    // program starts.
    void put(int n, const std::string& text)
    {
        std::ofstream f(dir_ / "sdata0" / std::to_string(n), std::ios::binary);
        f << text;
    }
    // The two checks are not fatal, so the caller still receives the outcome and can report more
    // about it. Tests that call run_nerivo directly do without them.
    Outcome run(const std::string& input)
    {
        Outcome r = run_nerivo(dir_, input);
        EXPECT_FALSE(r.timed_out) << r.out;
        EXPECT_FALSE(r.flooded);
        return r;
    }

    fs::path dir_;
};

TEST_F(Console, StartUpEvaluationMenuAndExit)
{
    sets({1});
    const Outcome r = run("1\n6\n");
    EXPECT_EQ(r.status, 0);
    const std::string head = "Welcome to Nerivo\n\n" + prompt + "Running simulation...\n";
    // With start position 0, rfind can match only at the very beginning, so this asks whether the
    // output starts with head.
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    EXPECT_TRUE(in_order(r.out, {head, "File saved: 0: xi=", "; time=", "\n" + menu})) << r.out;
    // Task 6 ends at once: nothing follows the menu.
    ASSERT_GE(r.out.size(), menu.size());
    EXPECT_EQ(r.out.substr(r.out.size() - menu.size()), menu) << r.out;
    EXPECT_EQ(count(r.out, "Select task:"), 1);

    for (const char* d : {"output", "output/kin", "iden"}) EXPECT_TRUE(fs::is_directory(dir_ / d)) << d;
    // 660 lines are 440 parameters, the fitted numbers, the comment, and 218 lines for
    // concentrations, fluxes and the fit value.
    EXPECT_EQ(lines_of(dir_ / "sdata0/0").size(), 660u);
    // The evaluation is saved to file 0 only; the chosen file has to stay as it was, byte for
    // byte.
    EXPECT_EQ(text_of(dir_ / "sdata0/1"), parameter_file("set 1", 1));
}

TEST_F(Console, StartUpSavesTheChosenSetAfterTheTiesAsFileZero)
{
    sets({1, 2});
    const Outcome r = run("2\n6\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> l = lines_of(dir_ / "sdata0/0");
    ASSERT_EQ(l.size(), 660u);
    // Entry 9 is read as 7 and saved as 0.5, the value of aatc_v, while entry 10 keeps the plain
    // rule: (10 + 1) / 4 = 2.75.
    EXPECT_EQ(l[0], "0) p0        0.5");
    EXPECT_EQ(l[9], "9) p9        0.5");  // aatm_v follows aatc_v
    EXPECT_EQ(l[10], "10) p10       2.75");
    EXPECT_EQ(l[440], "5 17 -1");
    EXPECT_EQ(l[441], "set 2");
    EXPECT_EQ(l[442], "0) c0        2");  // the loaded concentrations became the initial ones
    EXPECT_EQ(l[443], "1) c1        2.125");
    EXPECT_EQ(text_of(dir_ / "sdata0/2"), parameter_file("set 2", 2));
}

TEST_F(Console, FilePromptRefusesNumbersOutsideTheFilesAndNonNumbers)
{
    sets({1, 2, 4});  // the gap ends the count: 4 is not offered
    // The answer 1.5 must be refused whole. Read as 1, it would load set 1, and the saved comment
    // checked at the end would be "set 1".
    const Outcome r = run("4\n-1\nabc xyz\n3\n1.5\n2\n6\n");
    EXPECT_EQ(r.status, 0);
    const std::string refusal = "Invalid file. Valid files number are: 1 2\n";
    EXPECT_EQ(count(r.out, refusal), 5) << r.out;  // 4, -1, abc (xyz discarded with its line), 3, 1.5
    EXPECT_EQ(count(r.out, prompt + refusal), 5);
    // Five refused answers and the accepted 2 make six prompts.
    EXPECT_EQ(count(r.out, prompt), 6);
    EXPECT_EQ(count(r.out, "Running simulation...\n"), 1);
    EXPECT_EQ(lines_of(dir_ / "sdata0/0").at(441), "set 2");
}

TEST_F(Console, TaskZeroChoosesAnotherSetWithTheSecondWording)
{
    sets({1, 2});
    // Set 1 is loaded at start-up, task 0 is chosen, 9 and nope are refused, 2 is loaded and 6
    // exits. Both loads are followed by an evaluation that saves file 0, hence two "File saved"
    // lines.
    const Outcome r = run("1\n0\n9\nnope\n2\n6\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "Invalid file. Valid files numbers are: 1 2\n"), 2) << r.out;
    EXPECT_EQ(count(r.out, "Valid files number are:"), 0);
    EXPECT_EQ(count(r.out, "Running simulation...\n"), 1);  // task 0 does not print it
    EXPECT_EQ(count(r.out, "File saved: 0: xi="), 2);
    EXPECT_TRUE(in_order(r.out, {menu, prompt, "File saved: 0: xi=", menu})) << r.out;
    EXPECT_EQ(lines_of(dir_ / "sdata0/0").at(441), "set 2");
    EXPECT_EQ(count(r.out, "Select task:"), 2);
}

TEST_F(Console, InvalidTasks)
{
    sets({1});
    // 99999999999 does not fit a 32-bit int; it must count as one more invalid task and leave the
    // input readable for the 6. "foo bar" is refused once, not once per word.
    const Outcome r = run("1\n7\n-1\nfoo bar\n99999999999\n6\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, menu + "Invalid task\n"), 4) << r.out;
    EXPECT_EQ(count(r.out, "Select task:"), 5);
}

TEST_F(Console, TaskOnePrintsTheObjectiveAndWhetherTheResultsWereSaved)
{
    // Without data files no experiment runs, so no time course is written,
    // and the task must not say that the results are saved. After the
    // objective, each experiment is said to be scored the penalty.
    sets({1});
    const Outcome r = run("1\n1\n6\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "Results saved in"), 0) << r.out;
    // The leading line break is the one that ends the objective's line, so the position found for
    // this text is also the end of the number.
    std::string done = "\n";
    for (const char* e : {"ea1 of experiment A1", "ea2 of experiment A2", "eb of experiment B"})
        done += "The data file edata/" + std::string(e) + " could not be read: its criterion is the penalty 9999999\n";
    done += "Results not all saved in output/kin: the time courses of 3 of the 3 experiment runs were not written\n";
    const std::size_t at = r.out.find(done);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The line before it holds the objective, a number.
    const std::size_t start = r.out.rfind('\n', at - 1) + 1;
    // The text lies between the previous line break and the one at position at. Without an earlier
    // line break, npos + 1 wraps to 0 and the text starts at the beginning of the output.
    const std::string value = r.out.substr(start, at - start);
    char* end = nullptr;
    std::strtod(value.c_str(), &end);
    // strtod must have consumed the whole text. Emptiness is checked separately, since an empty
    // text also leaves end at the terminating zero.
    EXPECT_TRUE(!value.empty() && *end == '\0') << "objective line: \"" << value << "\"";
    EXPECT_TRUE(in_order(r.out, {menu, done, menu}));
}

TEST_F(Console, EndOfInputEndsCleanlyAtEveryPrompt)
{
    struct Case {
        const char* what;
        std::string input;
        std::string before_end;  // text printed right before the end notice
    } cases[] = {
        {"nothing at all", "", prompt},
        {"at the menu", "1\n", "Enter task: "},
        {"at the menu without a line break", "1", "Enter task: "},
        {"after a refused answer", "abc", "Valid files number are: 1\n" + prompt},
        {"at the file prompt of task 0", "1\n0\n", prompt},
        {"after an invalid task", "1\n8\n", "Invalid task\n" + menu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's run left a saved file 0 and output directories, so the directory is
        // built anew to make the cases independent.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        sets({1});
        const Outcome r = run(c.input);
        EXPECT_EQ(r.status, 0);
        const std::string tail = c.before_end + "\n" + ended;
        // This has to be fatal: with shorter output the unsigned subtraction below would wrap
        // around and substr would throw.
        ASSERT_GE(r.out.size(), tail.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    }
}

TEST_F(Console, MissingParameterDirectory)
{
    // Only 0 is accepted, and file 0 cannot be loaded: the prompt comes back
    // until the input ends.
    const Outcome r = run("1\n0\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "Directory sdata0/ not found"), 1) << r.out;
    EXPECT_TRUE(in_order(r.out, {"Welcome to Nerivo\n\n", "Directory sdata0/ not found", "\n", prompt,
                                 "Invalid file. Valid files number are:\n", prompt, "Running simulation...\n",
                                 "Parameter-set file sdata0/0 cannot be opened (No such file or directory)\n", prompt, "\n" + ended}))
        << r.out;
    for (const char* d : {"output", "output/kin", "iden"}) EXPECT_TRUE(fs::is_directory(dir_ / d)) << d;
    // The program creates its output directories but must not create the parameter directory,
    // which would hide that it was missing.
    EXPECT_FALSE(fs::exists(dir_ / "sdata0"));
}

TEST_F(Console, FileThatCannotBeLoadedIsReportedAndThePromptAskedAgain)
{
    sets({1, 2});
    std::string broken = parameter_file("set 2", 2);
    broken.resize(broken.find("5 17 -1"));  // ends after the parameters
    put(2, broken);
    // 0 fails because no file 0 exists yet, 2 is broken, and 1 loads and is saved as file 0. The
    // second 0 is task 0, and the third now loads that saved file, so its comment is still "set
    // 1".
    const Outcome r = run("0\n2\n1\n0\n0\n6\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(in_order(r.out, {"Running simulation...\n", "Parameter-set file sdata0/0 cannot be opened (No such file or directory)\n",
                                 prompt, "Running simulation...\n", "Parameter-set file sdata0/2, line 440: ",
                                 prompt, "Running simulation...\n", "File saved: 0: xi=", menu, prompt,
                                 "File saved: 0: xi=", menu}))
        << r.out;
    EXPECT_EQ(count(r.out, "Running simulation...\n"), 3);
    EXPECT_EQ(lines_of(dir_ / "sdata0/0").at(441), "set 1");
}

// The prompt's list after a set could not be loaded, in this process: the
// set is named apart until its file changes.
TEST_F(Console, SetThatCannotBeLoadedIsNotOfferedUntilItChanges)
{
    sets({1, 2, 3});
    std::string broken = parameter_file("set 2", 2);
    broken.resize(broken.find("5 17 -1"));  // ends after the parameters
    const fs::path was = fs::current_path();
    // The functions called below use paths relative to the working directory, which belongs to the
    // whole test process, so it is put back before the checks.
    fs::current_path(dir_);
    // The three prompts take two answers each, one refused and one accepted: 7 and 1, then -2 and
    // 1, then 9 and 2. The refused one makes the current list appear in the output.
    std::istringstream answers("7\n1\n-2\n1\n9\n2\n");
    std::streambuf* const keep = std::cin.rdbuf(answers.rdbuf());
    testing::internal::CaptureStdout();
    // The files are probed while all three are sound, so a set can leave the list later only
    // through its failed load.
    probe_parameter_files();
    put(2, broken);
    const bool second = load_parameter_file(2);
    file_prompt(true);
    // The answer is copied at once because later prompts overwrite file0.
    const int first_answer = file0;
    put(3, broken);
    const bool third = load_parameter_file(3);
    file_prompt(false);
    put(2, parameter_file("set 2", 2));  // mended: offered again
    file_prompt(false);
    const int last_answer = file0;
    const bool mended = load_parameter_file(2);
    const std::string out = testing::internal::GetCapturedStdout();
    // std::cin must get its own buffer back before answers is destroyed, or it would be left
    // pointing to a dead one.
    std::cin.rdbuf(keep);
    fs::current_path(was);

    EXPECT_FALSE(second);
    EXPECT_FALSE(third);
    EXPECT_TRUE(mended);
    EXPECT_EQ(first_answer, 1);
    EXPECT_EQ(last_answer, 2);
    // The two prompts in a row near the end belong to different calls: the first repeats the
    // question after -2 and is answered with 1, the second opens the last call and is answered
    // with 9.
    EXPECT_TRUE(in_order(out, {"Parameter-set file sdata0/2, line 440: ", prompt,
                               "Invalid file. Valid files number are: 1 3 (file 2 cannot be loaded, as said above)\n",
                               prompt, "Parameter-set file sdata0/3, line 440: ", prompt,
                               "Invalid file. Valid files numbers are: 1 (files 2 3 cannot be loaded, as said above)\n",
                               prompt, prompt,
                               "Invalid file. Valid files numbers are: 1 2 (file 3 cannot be loaded, as said above)\n",
                               prompt}))
        << out;
    EXPECT_EQ(count(out, "Invalid file."), 3) << out;
    EXPECT_EQ(Problem.comment, "set 2");
}

// What is not a regular file in the place of a parameter-set file: the
// function that puts it at a path, and what the refusal calls it.
struct NotRegular {
    // The article is part of the text, because the refusal is built as "is " + kind + ", not a
    // regular file".
    const char* kind;
    void (*make)(const fs::path&);
};
// Simply opening these could hang the program: a pipe opened for reading waits for a writer, and
// /dev/zero never ends. The device is reached through a symbolic link, so the type that counts is
// that of the link's target.
const NotRegular not_regular[] = {
    {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
    {"a named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    {"a character device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
};

// Long enough for any machine; only a hang reaches it.
const int safety_net = 600;

TEST_F(Console, ProbeCountsOnlyRegularFilesAndNeverBlocks)
{
    for (const NotRegular& n : not_regular) {
        SCOPED_TRACE(n.kind);
        // The entry of the previous kind must be gone, since mkfifo and create_symlink fail on a
        // path that exists.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        // Set 3 is sound but lies behind the irregular entry 2, which ends the count like a gap,
        // so only 1 is offered.
        sets({1, 3});
        n.make(dir_ / "sdata0" / "2");
        const Outcome r = run_nerivo(dir_, "2\n1\n6\n", safety_net);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(in_order(r.out, {prompt, "Invalid file. Valid files number are: 1\n", prompt,
                                     "Running simulation...\n", "File saved: 0: xi=", menu}))
            << r.out;
    }
}

TEST_F(Console, ChosenFileThatIsNotRegularIsRefusedAndThePromptAskedAgain)
{
    // File 0 is always accepted at the prompt, so it is the one that reaches
    // the reader; the save of the start-up evaluation then refuses it too.
    for (const NotRegular& n : not_regular) {
        SCOPED_TRACE(n.kind);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        sets({1});
        n.make(dir_ / "sdata0" / "0");
        const Outcome r = run_nerivo(dir_, "0\n1\n6\n", safety_net);
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string file = "Parameter-set file sdata0/0 is " + std::string(n.kind) + ", not a regular file";
        EXPECT_TRUE(in_order(r.out, {prompt, "Running simulation...\n", file + "; the file is not loaded\n", prompt,
                                     "Running simulation...\n", file + "; the set is not saved\n", menu}))
            << r.out;
        EXPECT_EQ(count(r.out, "File saved"), 0) << r.out;
    }
}

TEST_F(Console, TaskFourKeepsItsFilesWhenTheInputEndsAtItsQuestion)
{
    sets({1});
    fs::create_directories(dir_ / "output");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program starts.
    std::ofstream(dir_ / "output" / "par0.txt") << "values of an earlier run\n";
    std::ofstream(dir_ / "output" / "statpar0.txt") << "statistics of an earlier run\n";
    const Outcome r = run_nerivo(dir_, "1\n4\n", safety_net);
    EXPECT_EQ(r.status, 0);
    const std::string tail = "Select confidence level % (68,95 or 99):\n\n" + ended;
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    // Unchanged contents show that task 4 does not truncate its result files before it has an
    // answer to its question.
    EXPECT_EQ(text_of(dir_ / "output" / "par0.txt"), "values of an earlier run\n");
    EXPECT_EQ(text_of(dir_ / "output" / "statpar0.txt"), "statistics of an earlier run\n");
}

TEST_F(Console, ExceptionThatNoOperationHandlesEndsTheProgramWithItsMessage)
{
#ifndef FAILING_ALLOCATION
    GTEST_SKIP() << "the sanitizers replace the allocation functions themselves";
#else
    // Every allocation of 32 KiB or more fails. The experiment processes then
    // cannot keep a record and leave their experiments to the program, whose
    // evaluation makes none; the first is made while the start-up evaluation
    // saves its set.
    sets({1});
    // The dynamic loader reads LD_PRELOAD when a program starts, so this affects the program
    // launched next and not the running test process.
    ASSERT_EQ(setenv("LD_PRELOAD", FAILING_ALLOCATION, 1), 0);
    const Outcome r = run_nerivo(dir_, "1\n6\n", safety_net);
    // Removed before the checks, because a fatal one would return early and leave the variable set
    // for later tests.
    unsetenv("LD_PRELOAD");
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string tail = "\nNerivo ends on an unexpected error: std::bad_alloc; nothing more is saved\n";
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    // The failure comes during the save, and no partly written file 0 may remain for a later run
    // to load.
    EXPECT_FALSE(fs::exists(dir_ / "sdata0" / "0"));
#endif
}

TEST(UnhandledFault, IsReportedInOneLineAndEndsWithStatusOne)
{
    struct Case {
        const char* what;
        void (*fault)();
        const char* says;
    } cases[] = {
        {"a standard exception", [] { throw std::runtime_error("the disk is on fire"); }, "the disk is on fire"},
        {"memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"a line break in its text", [] { throw std::logic_error("two\nlines"); }, "two lines"},
        {"not an exception class", [] { throw 42; }, "an exception of unknown type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        // Starts at 0 so that a case that throws nothing fails the status check.
        int status = 0;
        try {
            c.fault();
        } catch (...) {
            // The function takes no argument and reports the exception being handled, so it must
            // be called inside the handler.
            status = report_unhandled_fault();
        }
        // The whole output is compared, so a line break inside the exception's text has to come
        // out as a space to keep the report on one line.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("\nNerivo ends on an unexpected error: ") + c.says + "; nothing more is saved\n");
        EXPECT_EQ(status, 1);
    }
}

TEST(SizeCheck, MismatchAsksForARebuildWithTheThreeSizes)
{
    std::ostringstream out;
    EXPECT_FALSE(state_size_matches(2016, out));
    EXPECT_EQ(out.str(),
              "Warning Nn( 2016 ) is not equal to N$(2015), please change N$ to2016 and recompile using the make file\n");
    // A fresh stream shows that matching sizes print nothing at all.
    std::ostringstream quiet;
    EXPECT_TRUE(state_size_matches(2015, quiet));
    EXPECT_EQ(quiet.str(), "");
}

}  // namespace
