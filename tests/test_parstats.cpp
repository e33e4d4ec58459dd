// Parameter-variation statistics over the saved sets, and the confidence-level
// prompt of the analyses.
#include "analyses_fixture.h"
#include "tasks.h"

#include "child_run.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace analyses_test;

// Saves small parameter sets under sdata0/, queues the confidence-level answer as input, runs the
// statistics and compares the printed text and the two result files exactly. Each test must queue
// its answer before the call, because the prompt reads it during the run. parameterinterval
// returns the number of the best set, or 0 when there is none. The later tests drive the same
// calculation through the task, including targets that cannot be written, and the prompt by
// itself.
class Statistics : public Workdir {
protected:
    // Saves sdata0/<n> with parameters 0 and 1 set to p0 and p1 (the others 1).
    static void save(int n, double fit, double p0, double p1)
    {
        // These two entries keep their values after the call, so a later save has to pass both
        // again.
        Problem.nv[0] = p0;
        Problem.nv[1] = p1;
        save_set(n, fit);
    }

    // parstats lines 6 to 445 for parameters 0 and 1 as given and all others
    // 1 (values, best value); the same for parvalues.
    static std::string stats_lines(const std::string& p0, const std::string& p1)
    {
        // Rows start with their newline instead of ending with one: after a header that ends in a
        // newline this gives one blank line, and nothing follows the last row.
        std::string s = "\np0 " + p0 + "\np1 " + p1;
        for (int j = 2; j < nNV; j++) s += "\np" + std::to_string(j) + " 1 1 1";
        return s;
    }
    static std::string values_lines(const std::string& p0, const std::string& p1, const std::string& others)
    {
        std::string s = "\np0 " + p0 + "\np1 " + p1;
        // Here others is the whole rest of the row, so its number of values must match the number
        // of selected sets, plus the best value after four spaces.
        for (int j = 2; j < nNV; j++) s += "\np" + std::to_string(j) + " " + others;
        return s;
    }
};

TEST_F(Statistics, SelectedSetsGiveMinimumMaximumAndBest)
{
    save(1, 12, 100, -100);   // outside the region: its extreme values must not count
    save(2, 10, 2, 5);        // best
    save(3, 10, 3, 4);        // equal fit value, later: not best
    save(4, 11, 1.5, 6);      // exactly at the limit 10 + 1: selected
    // The limit is the best fit plus 1 for 68 %, so 10 + 1 = 11 admits set 4 and 11.01 falls out.
    save(5, 11.01, -50, 50);  // just outside
    input("68\n");
    EXPECT_EQ(Problem.parameterinterval(5, 1), 2);

    // The comparison starts at the file count, leaving out whatever was printed before it; if the
    // count is missing, substr throws and the test fails.
    EXPECT_EQ(output().substr(output().find("\n5Total Files")),
              "\n5Total Files\n//////////////Parameter_Variation\nSelect confidence level % (68,95 or 99):\n"
              "Maximum DeltaChi is 1\nBestfit 2 10 Maximum_Xi_Selected:11\n\n3 files selected\n");
    // For parameter 0 the selected sets 2, 3 and 4 hold 2, 3 and 1.5: minimum 1.5, maximum 3, best
    // 2. The best value comes from set 2, not from an extreme.
    EXPECT_EQ(file_text("output/statpar0.txt"), "\n5 Files\nParameter_Variation\nNamepar Min Max  Bestfit\n" +
                                                    stats_lines("1.5 3 2", "4 6 5") + "\n3 files selected");
    EXPECT_EQ(file_text("output/par0.txt"), values_lines("2 3 1.5    2", "5 4 6    5", "1 1 1    1"));
}

TEST_F(Statistics, BestIsTheReadableSetWithTheSmallestFitHoweverLarge)
{
    // A search starting from a fixed bound below 15000 would find no best here. The limit becomes
    // 15001, which leaves this set out, and the tie between sets 2 and 3 goes to the lower number.
    save(1, 20000, 1, 1);
    save(2, 15000, 2, 2);
    save(3, 15000, 3, 3);
    std::ofstream("sdata0/4") << "not a parameter set\n";
    input("68\n");
    EXPECT_EQ(Problem.parameterinterval(4, 1), 2);
    EXPECT_NE(output().find("Bestfit 2 15000 Maximum_Xi_Selected:15001\n\n2 files selected\n"), std::string::npos)
        << output();
    // The unreadable set 4 is neither best nor selected.
    EXPECT_EQ(file_text("output/par0.txt"), values_lines("2 3    2", "2 3    2", "1 1    1"));
}

TEST_F(Statistics, SetThatIsNotARegularFileIsSkippedAsUnreadable)
{
    save(1, 12, 1, 1);
    save(3, 10, 3, 3);
    // The directory takes number 2, between two good sets, so the scan has to continue past it to
    // reach set 3, the best.
    std::filesystem::create_directory("sdata0/2");
    input("68\n");
    EXPECT_EQ(Problem.parameterinterval(3, 1), 3);
    EXPECT_NE(output().find("Parameter-set file sdata0/2 is a directory, not a regular file; the file is not loaded\n"),
              std::string::npos)
        << output();
    EXPECT_NE(output().find("Bestfit 3 10 Maximum_Xi_Selected:11\n\n1 files selected\n"), std::string::npos)
        << output();
    EXPECT_EQ(file_text("output/par0.txt"), values_lines("3    3", "3    3", "1    1"));
}

TEST_F(Statistics, NoSetGivesNoBestAndNoValues)
{
    input("95\n");
    EXPECT_EQ(Problem.parameterinterval(0, 1), 0);
    EXPECT_NE(output().find("There is no parameter-set file in sdata0/: there is no best set"), std::string::npos);
    EXPECT_EQ(output().find("Bestfit "), std::string::npos);
    // The header is still written without any set, but no parameter rows follow it.
    EXPECT_EQ(file_text("output/statpar0.txt"),
              "\n0 Files\nParameter_Variation\nNamepar Min Max  Bestfit\n\n0 files selected");
    EXPECT_EQ(file_text("output/par0.txt"), "");
}

TEST_F(Statistics, UnreadableSetsOnlyGiveNoBest)
{
    std::ofstream("sdata0/1") << "broken\n";
    input("95\n");
    EXPECT_EQ(Problem.parameterinterval(1, 1), 0);
    EXPECT_NE(output().find("No parameter-set file could be loaded in sdata0/"), std::string::npos);
    EXPECT_NE(output().find("\n0 files selected\n"), std::string::npos);
}

TEST_F(Statistics, TooManyFilesForTheStoreAreRefused)
{
    input("95\n");
    // A marker value: it survives only if the refusal comes before anything is loaded into the
    // parameters.
    Problem.nv[0] = 42;
    EXPECT_EQ(Problem.parameterinterval(40000, 1), 0);
    EXPECT_NE(output().find("There are 40000 parameter-set files in sdata0/: the statistics holds at most 39999 sets"),
              std::string::npos);
    // The answer is still waiting, so the refusal comes before the prompt as well as before the
    // output file is created.
    EXPECT_EQ(unread_input(), "95\n");
    EXPECT_EQ(Problem.nv[0], 42);
    EXPECT_FALSE(std::filesystem::exists("output/statpar0.txt"));
}

TEST_F(Statistics, WithoutAskingOnlyTheBestIsReported)
{
    save(1, 3, 1, 1);
    save(2, 2, 1, 1);
    input("95\n");
    // With 0 as second argument there is no prompt and nothing is added to the best fit: the limit
    // printed is 2 itself, and the statistics file ends before its column header.
    EXPECT_EQ(Problem.parameterinterval(2, 0), 2);
    EXPECT_EQ(unread_input(), "95\n");
    EXPECT_NE(output().find("Bestfit 2 2 Maximum_Xi_Selected:2\n"), std::string::npos);
    EXPECT_EQ(file_text("output/statpar0.txt"), "\n2 Files\nParameter_Variation\n");
}

TEST_F(Statistics, TaskFourReportsItsFiles)
{
    save(1, 3, 1, 1);
    ifn = 1;
    input("99\n");
    parameter_variation_task();
    const std::string tail = "\n1 files selected\n\nResults saved in output/statpar0.txt and output/par0.txt\n";
    // Without this check a shorter output would make the unsigned subtraction below wrap around.
    ASSERT_GE(output().size(), tail.size());
    EXPECT_EQ(output().substr(output().size() - tail.size()), tail);
}

// Task 4 says that its results are saved only when both files were written
// in full, and otherwise which one was not; a file it did not write stays as
// it was, and nothing is written into what is not a regular file.
TEST_F(Statistics, TaskFourSaysWhichFileWasNotSaved)
{
    struct Case {
        const char* what;
        std::function<void()> spoil;
        bool limited;  // run with a file-size limit that no file of the task fits in
        std::vector<std::string> says;
    } cases[] = {
        {"a named pipe as output/par0.txt",
         [] {
             // mkfifo fails on an existing path, so the earlier file has to go first.
             std::filesystem::remove("output/par0.txt");
             ASSERT_EQ(mkfifo("output/par0.txt", 0600), 0);
         },
         false,
         {"output/par0.txt cannot be created (it is a named pipe, not a regular file): the parameter values are not "
          "saved\n",
          "\n1 files selected\n\nResults saved in output/statpar0.txt only: output/par0.txt was not written\n"}},
        {"a directory as output/statpar0.txt",
         [] {
             std::filesystem::remove("output/statpar0.txt");
             std::filesystem::create_directory("output/statpar0.txt");
         },
         false,
         {"output/statpar0.txt cannot be created (it is a directory, not a regular file): the statistics are not "
          "saved\n",
          "\n1 files selected\n\nResults saved in output/par0.txt only: output/statpar0.txt was not written\n"}},
        {"both files linked to /dev/full",
         [] {
             for (const char* path : {"output/par0.txt", "output/statpar0.txt"}) {
                 std::filesystem::remove(path);
                 // The expected message names a character device, so the type check must look at
                 // the link's target, not at the link.
                 std::filesystem::create_symlink("/dev/full", path);
             }
         },
         false,
         {"output/par0.txt cannot be created (it is a character device, not a regular file)",
          "output/statpar0.txt cannot be created (it is a character device, not a regular file)",
          "\n\nResults not saved: neither output/statpar0.txt nor output/par0.txt was written\n"}},
        {"a disk too small for the files", [] {}, true,
         {"\n1 files selected\n"
          "output/par0.txt could not be written in full (File too large): the parameter values are not saved\n"
          "output/statpar0.txt could not be written in full (File too large): the statistics are not saved\n"
          "\nResults not saved: neither output/statpar0.txt nor output/par0.txt was written\n"}},
    };
    save(1, 3, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from fresh regular files, so what the previous one put in their place
        // cannot carry over.
        std::filesystem::remove_all("output");
        std::filesystem::create_directory("output");
        std::ofstream("output/par0.txt") << "earlier values\n";
        std::ofstream("output/statpar0.txt") << "earlier statistics\n";
        c.spoil();
        // Without O_NONBLOCK, opening a named pipe for reading would wait for a writer and hang
        // the test.
        const int reader = open("output/par0.txt", O_RDONLY | O_NONBLOCK);
        ifn = 1;
        input("99\n");
        std::string said;
        if (c.limited) {
            const ChildOutcome r = run_in_child(
                [this] {
                    parameter_variation_task();
                    // The captured text lives in the child's memory, so it is sent through
                    // standard output to reach the parent as r.out.
                    const std::string o = output();
                    if (::write(STDOUT_FILENO, o.data(), o.size()) < 0) std::_Exit(1);
                },
                100, false);
            EXPECT_EQ(r.status, 0);
            said = r.out;
        } else {
            // Output accumulates over the cases; only the text after this point belongs to the
            // current one.
            const std::size_t from = output().size();
            parameter_variation_task();
            said = output().substr(from);
        }
        for (const std::string& s : c.says) EXPECT_NE(said.find(s), std::string::npos) << s << "\nin:\n" << said;
        EXPECT_EQ(said.find("Results saved in output/statpar0.txt and output/par0.txt"), std::string::npos);
        // The earlier file stays where this run could not write its own.
        if (c.limited) {
            EXPECT_EQ(file_text("output/par0.txt"), "earlier values\n");
            EXPECT_EQ(file_text("output/statpar0.txt"), "earlier statistics\n");
        }
        if (std::filesystem::is_fifo("output/par0.txt")) {
            char b;
            // With no writer left, an empty pipe reads as end of file, 0; any byte written by the
            // task would give 1.
            EXPECT_EQ(::read(reader, &b, 1), 0) << "the values were written into the named pipe";
        }
        if (reader >= 0) close(reader);
    }
}

TEST_F(Workdir, ConfidenceLevelPrompt)
{
    struct Case {
        const char* answers;
        double limit;
        // Counted per word, not per line: "abc" and "-1" are refused one after the other, then 99
        // on the same line as -1 is accepted.
        int refusals;
    } cases[] = {
        {"68\n", 1.0, 0}, {"95\n", 3.84, 0}, {"99\n", 6.64, 0}, {"50\n95\n", 3.84, 1}, {"abc\n-1 99\n", 6.64, 2},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::streambuf* old = std::cout.rdbuf(out.rdbuf());
        input(c.answers);
        const double limit = get_chilimit();
        // Restored before the checks, since out is destroyed at the end of each pass and std::cout
        // must not keep pointing to its buffer.
        std::cout.rdbuf(old);
        EXPECT_EQ(limit, c.limit) << c.answers;
        int refusals = 0;
        // Stepping one character past each match keeps find from returning the same one again.
        for (std::size_t at = 0; (at = out.str().find("Value must be 68,95 or 99\n", at)) != std::string::npos; at++)
            refusals++;
        EXPECT_EQ(refusals, c.refusals) << c.answers;
        // rfind limited to position 0 tests for a prefix: the prompt must come before any refusal.
        EXPECT_EQ(out.str().rfind("Select confidence level % (68,95 or 99):\n", 0), 0u);
    }
}

TEST(ConfidenceLevelDeathTest, EndOfInputEndsTheProgramWithStatusZero)
{
    // The statement runs in a separate process, so the replaced std::cin does not reach other
    // tests. Status 3 would mean that get_chilimit returned instead of ending the program.
    EXPECT_EXIT(
        {
            inside_test = false;
            std::istringstream empty("");
            std::cin.rdbuf(empty.rdbuf());
            get_chilimit();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
