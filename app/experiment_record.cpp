// The layout of an experiment record, its writing and its reading.
//
// A record is a sequence of calls followed by its mark. A call is a head and
// then, in this order: the inputs (when they changed), the state it started
// from (when it is not the state the call before reached), the state it
// reached and the state of its last evaluation. Every part is a whole number
// of 8-byte words.
#include "experiment_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each call opens with one mark and the record closes with the other, so the reader can tell a
// head from an ending and refuse bytes that are neither.
const std::uint64_t call_mark = 0x4e657269766f4331ULL;  // "NerivoC1"
const std::uint64_t end_mark = 0x4e657269766f4532ULL;   // "NerivoE2"

// Bits that say which optional parts follow the head. A missing part means the reader uses what it
// kept from the call before.
enum Parts : std::uint32_t { with_inputs = 1, with_before = 2 };

struct Head {
    std::uint64_t mark;
    std::uint64_t bytes;  // of the whole call, head included
    double seconds;
    std::int32_t result;
    std::uint32_t parts;
    double stopped;
    std::int64_t evaluations;
    std::int64_t output_begin;
    std::int64_t output_end;
    std::uint64_t checksum;  // of the whole call with this field 0
};

// Written last, so a process that ends early leaves a record without it, which the reader takes as
// not whole.
struct Ending {
    std::uint64_t mark;
    std::int64_t calls;
    std::uint64_t bytes;  // of the calls before it
};

const std::size_t state_bytes = sizeof(double) * N$;
// The longest call: head, inputs and three states (before, after, evaluated). It sizes the buffers
// of both writer and reader, so a part added to the layout must be added here too.
const std::size_t largest_call = sizeof(Head) + sizeof(SolverInputs) + 3 * state_bytes;
static_assert(sizeof(Head) % 8 == 0 && sizeof(SolverInputs) % 8 == 0 && state_bytes % 8 == 0,
              "the parts of a call are whole words");

// Mixes in whole 8-byte words, each step depending on the one before, so swapped words change the
// sum as well. The size must be a multiple of 8, or the last step would read past the data.
std::uint64_t checksum(const unsigned char* data, std::size_t bytes)
{
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (std::size_t at = 0; at < bytes; at += 8) {
        std::uint64_t w;
        std::memcpy(&w, data + at, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdULL;
        h ^= h >> 29;
    }
    return h;
}

bool write_all(int fd, const unsigned char* data, std::size_t bytes)
{
    while (bytes > 0) {
        const ssize_t n = write(fd, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure; retrying it could loop forever.
        if (n <= 0) return false;
        data += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads at an explicit offset, so it does not matter that the writing left the file position,
// shared across fork, at the end. Reaching the end of the file early gives false.
bool read_all(int fd, unsigned char* data, std::size_t bytes, std::uint64_t offset)
{
    while (bytes > 0) {
        const ssize_t n = pread(fd, data, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        bytes -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

std::size_t evaluation_record_bound()
{
    const std::size_t most = std::size_t(256) << 20;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return most;
    // An eighth of the physical memory, at most 256 MiB: 262144 pages of 4096 bytes (1 GiB) give
    // 32768 * 4096, or 128 MiB.
    return std::min(most, static_cast<std::size_t>(pages) / 8 * static_cast<std::size_t>(page));
}

// The buffer in which a call is put together, and the state and inputs of the last call written,
// against which the next is compared.
struct RecordWriter::Kept {
    unsigned char call[largest_call];
    double after[N$];
    SolverInputs inputs;
};

// The room for a call is taken once, before the experiment runs; without it
// nothing is recorded.
RecordWriter::RecordWriter(int fd, std::size_t bound) : fd_(fd), bound_(bound), kept_(new (std::nothrow) Kept) {}

RecordWriter::~RecordWriter() = default;

bool RecordWriter::add(const RecordedCall& c, const double* before, const SolverInputs& inputs, const double* after,
                       const double* evaluated)
{
    if (!kept_) return false;
    Kept& k = *kept_;
    Head h{};
    h.mark = call_mark;
    h.seconds = c.seconds;
    h.result = c.result;
    h.stopped = c.stopped;
    h.evaluations = c.evaluations;
    h.output_begin = c.output_begin;
    h.output_end = c.output_end;
    // Before the first call nothing is kept to compare with, so both optional parts are written.
    const bool first = calls_ == 0;
    if (first || !same_solver_inputs(inputs, k.inputs)) h.parts |= with_inputs;
    if (first || std::memcmp(before, k.after, state_bytes) != 0) h.parts |= with_before;

    unsigned char* at = k.call + sizeof h;
    if (h.parts & with_inputs) {
        std::memcpy(at, &inputs, sizeof inputs);
        at += sizeof inputs;
    }
    if (h.parts & with_before) {
        std::memcpy(at, before, state_bytes);
        at += state_bytes;
    }
    std::memcpy(at, after, state_bytes);
    at += state_bytes;
    std::memcpy(at, evaluated, state_bytes);
    at += state_bytes;
    h.bytes = static_cast<std::uint64_t>(at - k.call);
    // The head goes in twice: first with its checksum field 0, as the sum is defined, then with
    // the sum filled in.
    std::memcpy(k.call, &h, sizeof h);
    h.checksum = checksum(k.call, h.bytes);
    std::memcpy(k.call, &h, sizeof h);

    const std::uint64_t output = c.output_end > 0 ? static_cast<std::uint64_t>(c.output_end) : 0;
    // Room for the ending is set aside with every call. The output position is already a running
    // total, so it is not summed over calls. With a bound of 1000, 600 bytes written, a call of
    // 300 and the ending's 24, output up to position 76 still fits and 77 does not.
    if (bytes_ + h.bytes + sizeof(Ending) + output > bound_) return false;
    if (!write_all(fd_, k.call, h.bytes)) return false;
    bytes_ += h.bytes;
    calls_++;
    // What is kept moves on only after the call is written, so it matches what the reader will
    // hold at the same point.
    std::memcpy(k.after, after, state_bytes);
    if (h.parts & with_inputs) k.inputs = inputs;
    return true;
}

bool RecordWriter::finish()
{
    if (!kept_) return false;
    const Ending e{end_mark, calls_, bytes_};
    return write_all(fd_, reinterpret_cast<const unsigned char*>(&e), sizeof e);
}

struct RecordReader::Kept {
    unsigned char call[largest_call];
    RecordedCall made;
    SolverInputs inputs;
    double before[N$], after[N$], evaluated[N$];
};

RecordReader::RecordReader(int fd) : fd_(fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Ending))) return;
    Ending e{};
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (!read_all(fd, reinterpret_cast<unsigned char*>(&e), sizeof e, size - sizeof e)) return;
    // The ending must account for the whole file: in one of 1000 bytes it has to claim 976 bytes
    // of calls. The calls themselves are checked one by one in next().
    if (e.mark != end_mark || e.calls < 0 || e.bytes != size - sizeof e) return;
    kept_.reset(new (std::nothrow) Kept);
    if (!kept_) return;
    calls_ = static_cast<long>(e.calls);
    end_ = e.bytes;
    whole_ = true;
}

RecordReader::~RecordReader() = default;

bool RecordReader::next()
{
    if (!whole_ || read_ >= calls_) return false;
    // A call that is not whole ends the reading.
    const auto broken = [this] {
        // Marks all calls as read, so every later next() gives false too.
        read_ = calls_;
        return false;
    };
    if (offset_ + sizeof(Head) > end_) return broken();
    Kept& k = *kept_;
    Head h{};
    if (!read_all(fd_, reinterpret_cast<unsigned char*>(&h), sizeof h, offset_)) return broken();
    // The size is held to the buffer before anything is read into it, and to the calls' span so
    // that the ending is never read as part of a call.
    if (h.mark != call_mark || h.bytes > largest_call || offset_ + h.bytes > end_) return broken();
    const std::size_t inputs = (h.parts & with_inputs) ? sizeof(SolverInputs) : 0;
    const std::size_t before = (h.parts & with_before) ? state_bytes : 0;
    // The size must be exactly what the parts add up to, which also keeps it a multiple of 8 for
    // the checksum. The first call must carry both optional parts, since there is no earlier call
    // to take them from.
    if ((h.parts & ~std::uint32_t(with_inputs | with_before)) != 0 ||
        h.bytes != sizeof h + inputs + before + 2 * state_bytes || (read_ == 0 && (inputs == 0 || before == 0)))
        return broken();
    if (!read_all(fd_, k.call, h.bytes, offset_)) return broken();
    const std::uint64_t sum = h.checksum;
    h.checksum = 0;
    std::memcpy(k.call, &h, sizeof h);
    if (checksum(k.call, h.bytes) != sum) return broken();

    const unsigned char* at = k.call + sizeof h;
    if (inputs != 0) std::memcpy(&k.inputs, at, inputs);
    at += inputs;
    // Without a stored starting state, the call began where the last one ended. This copy must
    // come before k.after is overwritten below.
    std::memcpy(k.before, before != 0 ? static_cast<const void*>(at) : static_cast<const void*>(k.after),
                state_bytes);
    at += before;
    std::memcpy(k.after, at, state_bytes);
    std::memcpy(k.evaluated, at + state_bytes, state_bytes);
    k.made = {h.seconds, h.result, h.stopped, static_cast<long>(h.evaluations), static_cast<long>(h.output_begin),
              static_cast<long>(h.output_end)};
    offset_ += h.bytes;
    read_++;
    return true;
}

// These refer to the reader's own buffers: use them only after next() has given true, and copy
// what must outlast the following next().
const RecordedCall& RecordReader::call() const { return kept_->made; }
const double* RecordReader::before() const { return kept_->before; }
const SolverInputs& RecordReader::inputs() const { return kept_->inputs; }
const double* RecordReader::after() const { return kept_->after; }
const double* RecordReader::evaluated() const { return kept_->evaluated; }
