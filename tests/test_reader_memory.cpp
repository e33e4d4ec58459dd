// The readers of set and data files when the memory for their buffers cannot
// be had: the reading fails with the system's reason and changes nothing, and
// the program goes on. Allocations of a chosen range of sizes fail here, as
// when memory runs out.
#include "inputfile.h"
#include "ldistr.h"
#include "parray.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#ifndef NERIVO_SANITIZED
#include "replaced_allocation.h"
#endif

namespace {

#ifdef NERIVO_SANITIZED
TEST(ReaderMemory, BufferThatCannotBeHadIsAReadFailure)
{
    GTEST_SKIP() << "the sanitizers replace the allocation functions themselves";
}
#else
// Allocations from..to fail while an object lives.
struct Failing {
    Failing(std::size_t from, std::size_t to)
    {
        allocation::fail_from = from;
        allocation::fail_to = to;
    }
    ~Failing() { allocation::fail_to = 0; }
};

// A reader's buffer is 16 KiB; what a set file supplies is gathered in some
// 28 kB.
const std::size_t buffer = 16384;

TEST(ReaderMemory, BufferThatCannotBeHadIsAReadFailure)
{
    const ScratchDir scratch("readermemory", true);
    ASSERT_TRUE(scratch.made());
    std::ofstream("words") << "one two\n";
    {
        // Looking at a file takes no buffer.
        const Failing f(buffer, buffer);
        EXPECT_EQ(InputFile::check("words"), InputFile::opened);
    }
    InputFile in("words");
    std::string w;
    {
        const Failing f(buffer, buffer);
        EXPECT_EQ(in.word(w), InputFile::read_failed);
    }
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.why(), "Cannot allocate memory");
}

TEST(ReaderMemory, SetOrDataFileWhoseReadingFindsNoMemoryIsNotLoaded)
{
    const ScratchDir scratch("readermemory", true);
    ASSERT_TRUE(scratch.made());
    // Neither file needs to be well formed: nothing of them is read.
    std::ofstream("set") << "0) aatc_v 0.5\n";
    std::ofstream("data") << "0.5\n";
    Problem.comment = "kept";
    const int ntime = horse.ntime;
    struct Case {
        const char* what;
        std::size_t from, to;
    } cases[] = {{"the buffer", buffer, buffer}, {"the set's contents", buffer + 1, 1 << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        int extraint = 0;
        double extrareal = 0;
        double fit = 0;
        {
            const Failing f(c.from, c.to);
            fit = Problem.read(extraint, extrareal, "set");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Parameter-set file set could not be read (Cannot allocate memory); the file is not loaded\n");
        EXPECT_EQ(fit, 1e12);
        EXPECT_FALSE(readcomplete);
        EXPECT_EQ(Problem.comment, "kept");
    }
    testing::internal::CaptureStdout();
    bool read = true;
    {
        const Failing f(buffer, buffer);
        read = horse.readExp("data");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Experimental data file data: the file could not be read (Cannot allocate memory)\n");
    EXPECT_FALSE(read);
    EXPECT_EQ(horse.ntime, ntime);
}
#endif

}  // namespace
