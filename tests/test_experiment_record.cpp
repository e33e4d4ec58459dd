// The record of an experiment process: what is written is read back to the
// bit, a state or inputs repeated from the call before are not written again,
// and a record that is not whole, or a call whose bytes changed, is refused.
#include "experiment_record.h"
#include "state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A state whose every entry tells the call and the part it belongs to.
std::vector<double> state(int call, int part)
{
    std::vector<double> s(N$);
    for (int i = 0; i < N$; i++) s[i] = call * 1000.0 + part * 0.25 + i * 1e-6;
    return s;
}

SolverInputs inputs(double dt)
{
    SolverInputs in;
    std::memset(&in, 0, sizeof in);
    for (int i = 0; i < nNV; i++) in.nv[i] = i * 0.5;
    in.dt = dt;
    in.Vi = 0.6;
    in.revlist[3] = 1;
    return in;
}

struct Written {
    RecordedCall call;
    std::vector<double> before, after, evaluated;
    SolverInputs in;
};

// Four calls: the second starts where the first ended, the third does not
// (and its inputs changed), the fourth starts where the third ended.
std::vector<Written> calls()
{
    std::vector<Written> w;
    for (int c = 0; c < 4; c++) {
        Written x;
        // The third call fails, short of its length.
        x.call = {1.0 + c, c == 2 ? 1 : 0, c == 2 ? 0.7 : 1.0 + c, 2000L + c, 10L * c, 10L * c + 5};
        x.after = state(c, 2);
        x.evaluated = state(c, 3);
        x.before = (c == 1 || c == 3) ? w.back().after : state(c, 1);
        x.in = inputs(c >= 2 ? 2.5 : 1.5);
        w.push_back(x);
    }
    return w;
}

std::size_t size_of(int fd)
{
    struct stat st {};
    fstat(fd, &st);
    return static_cast<std::size_t>(st.st_size);
}

class Record : public testing::Test {
protected:
    int fd = -1;
    void SetUp() override
    {
        fd = memfd_create("test-record", MFD_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override { close(fd); }

    void write_calls(bool finish = true)
    {
        RecordWriter w(fd, std::size_t(1) << 30);
        for (const Written& x : calls())
            ASSERT_TRUE(w.add(x.call, x.before.data(), x.in, x.after.data(), x.evaluated.data()));
        if (finish) {
            ASSERT_TRUE(w.finish());
        }
    }
};

TEST_F(Record, WhatIsWrittenIsReadBackToTheBit)
{
    write_calls();
    RecordReader r(fd);
    ASSERT_TRUE(r.whole());
    ASSERT_EQ(r.calls(), 4);
    for (const Written& x : calls()) {
        ASSERT_TRUE(r.next());
        EXPECT_EQ(std::memcmp(&r.call().seconds, &x.call.seconds, sizeof(double)), 0);
        EXPECT_EQ(r.call().result, x.call.result);
        EXPECT_EQ(std::memcmp(&r.call().stopped, &x.call.stopped, sizeof(double)), 0);
        EXPECT_EQ(r.call().evaluations, x.call.evaluations);
        EXPECT_EQ(r.call().output_begin, x.call.output_begin);
        EXPECT_EQ(r.call().output_end, x.call.output_end);
        EXPECT_EQ(std::memcmp(r.before(), x.before.data(), sizeof(double) * N$), 0);
        EXPECT_EQ(std::memcmp(r.after(), x.after.data(), sizeof(double) * N$), 0);
        EXPECT_EQ(std::memcmp(r.evaluated(), x.evaluated.data(), sizeof(double) * N$), 0);
        EXPECT_TRUE(same_solver_inputs(r.inputs(), x.in));
    }
    EXPECT_FALSE(r.next());
}

TEST_F(Record, RepeatedStatesAndInputsAreNotWrittenAgain)
{
    write_calls();
    // Four calls of two states each, two starting states (the first and the
    // third call's) and two sets of inputs, with small heads and the mark.
    const std::size_t state = sizeof(double) * N$;
    const std::size_t expected = 4 * 2 * state + 2 * state + 2 * sizeof(SolverInputs);
    EXPECT_GE(size_of(fd), expected);
    EXPECT_LT(size_of(fd), expected + 1024);
}

TEST_F(Record, RecordThatIsNotWholeIsRefused)
{
    write_calls();
    const std::size_t whole = size_of(fd);
    const std::uint64_t garbage = 0x0123456789abcdefULL;
    struct Damage {
        const char* what;
        std::size_t size;       // the record cut to this size
        std::size_t at;         // or a word written here
    } damages[] = {
        {"one byte short", whole - 1, 0},
        {"cut after the first call", whole / 4, 0},
        {"empty", 0, 0},
        {"its mark", whole, whole - 24},
        {"the count of its bytes", whole, whole - 8},
    };
    std::vector<unsigned char> bytes(whole);
    ASSERT_EQ(pread(fd, bytes.data(), whole, 0), static_cast<ssize_t>(whole));
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), d.size, 0), static_cast<ssize_t>(d.size));
        if (d.at != 0) {
            ASSERT_EQ(pwrite(fd, &garbage, sizeof garbage, d.at), 8);
        }
        RecordReader r(fd);
        EXPECT_FALSE(r.whole());
        EXPECT_FALSE(r.next());
    }
}

TEST_F(Record, RecordWithoutItsMarkIsRefused)
{
    write_calls(false);
    EXPECT_FALSE(RecordReader(fd).whole());
}

TEST_F(Record, CallWhoseBytesChangedEndsTheReading)
{
    write_calls();
    // A bit of the third call's reached state: it is the third call from the
    // end of the record, before the fourth call and the mark.
    const std::size_t state = sizeof(double) * N$;
    const off_t at = static_cast<off_t>(size_of(fd) - 24 - (2 * state + 72) - 2 * state + 100);
    unsigned char byte = 0;
    ASSERT_EQ(pread(fd, &byte, 1, at), 1);
    byte ^= 1;
    ASSERT_EQ(pwrite(fd, &byte, 1, at), 1);
    RecordReader r(fd);
    ASSERT_TRUE(r.whole());
    EXPECT_TRUE(r.next());
    EXPECT_TRUE(r.next());
    EXPECT_FALSE(r.next());
    EXPECT_FALSE(r.next());  // nor is the fourth call read
}

TEST_F(Record, CallThatWouldPassTheBoundIsNotWritten)
{
    const std::size_t state = sizeof(double) * N$;
    const std::vector<Written> w = calls();
    // Room for the first call (inputs and three states) and a little more.
    RecordWriter writer(fd, 3 * state + sizeof(SolverInputs) + 4096);
    EXPECT_TRUE(writer.add(w[0].call, w[0].before.data(), w[0].in, w[0].after.data(), w[0].evaluated.data()));
    const std::size_t after_first = size_of(fd);
    EXPECT_FALSE(writer.add(w[1].call, w[1].before.data(), w[1].in, w[1].after.data(), w[1].evaluated.data()));
    EXPECT_EQ(size_of(fd), after_first);
}

TEST_F(Record, CallThatCannotBeWrittenFailsTheRecord)
{
    const std::vector<Written> w = calls();
    close(fd);
    fd = memfd_create("test-record", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE), 0);
    RecordWriter writer(fd, std::size_t(1) << 30);
    EXPECT_FALSE(writer.add(w[0].call, w[0].before.data(), w[0].in, w[0].after.data(), w[0].evaluated.data()));
}

}  // namespace
