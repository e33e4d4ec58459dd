// The record of an experiment process: the solver calls its experiment made,
// in order, written to a file by the process and read back by the process
// that replays them.
//
// A call is kept with its length, its result, where it stopped, the number
// of right-hand-side evaluations it made, the span of the process's standard
// output that it printed, the state it started from and the inputs of the
// right-hand side, the state it reached and the state of its last
// evaluation. The state it started from is kept only when it is not the
// state the call before it reached, and the inputs only when they changed, so
// a call takes about two states. Every call carries a checksum, and a whole
// record ends with a mark that counts its calls and bytes: a record cut
// short, or one whose mark or checksums do not hold, is not taken.
#pragma once

#include "solver_call.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// What one recorded call did, besides the states.
struct RecordedCall {
    double seconds;     // the length of the interval
    int result;         // what the solver call returned
    double stopped;     // where it stopped: seconds from its start
    long evaluations;   // right-hand-side evaluations it made
    long output_begin;  // what it printed: bytes of the process's standard output
    long output_end;
};

// The most that the two records of one evaluation may take, with what their
// processes printed: 256 MiB, or an eighth of the machine's memory when that
// is less. Each record may take half of it.
std::size_t evaluation_record_bound();

// Writes a record to a file descriptor, within a bound of bytes (the record
// and the span of standard output its calls name).
class RecordWriter {
public:
    RecordWriter(int fd, std::size_t bound);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Adds a call; false when it would pass the bound or could not be written
    // (the record is then of no use).
    bool add(const RecordedCall& call, const double* before, const SolverInputs& inputs, const double* after,
             const double* evaluated);
    // Ends the record with its mark; false when that could not be written.
    bool finish();

private:
    struct Kept;
    int fd_;
    std::size_t bound_;
    std::uint64_t bytes_ = 0;
    long calls_ = 0;
    std::unique_ptr<Kept> kept_;
};

// Reads a record from a file descriptor, call after call.
class RecordReader {
public:
    explicit RecordReader(int fd);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // True when the file holds a whole record: it ends with a mark that
    // counts its bytes.
    bool whole() const { return whole_; }
    long calls() const { return calls_; }
    // The bytes the record takes.
    std::uint64_t bytes() const { return end_; }

    // Reads the next call; false when there is none left or it is not whole
    // (the calls after it are then not read either).
    bool next();
    const RecordedCall& call() const;
    const double* before() const;
    const SolverInputs& inputs() const;
    const double* after() const;
    const double* evaluated() const;

private:
    struct Kept;
    int fd_;
    bool whole_ = false;
    long calls_ = 0;
    long read_ = 0;
    std::uint64_t end_ = 0;     // where the mark begins
    std::uint64_t offset_ = 0;  // where the next call begins
    std::unique_ptr<Kept> kept_;
};
