// Reading a parameter-set file or an experimental data file: regular files
// only, opened without blocking, read word by word with bounded words.
#include "inputfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

const char* file_kind(mode_t mode)
{
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    // A symbolic link ends up here too, so a caller that looks with lstat, as DirectoryLock does,
    // has to name links itself.
    return "a file of an unknown kind";
}

namespace {

bool blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

int open_regular_file(const std::string& path, int flags, const char*& kind)
{
    struct stat st;
    // A failed stat refuses nothing: the open below then reports the reason in errno or, given
    // O_CREAT, makes the missing file. kind is written only on a refusal, so the caller must set
    // it to null beforehand.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        kind = file_kind(st.st_mode);
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        kind = file_kind(st.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

InputFile::InputFile(const std::string& path)
{
    const char* kind = nullptr;
    fd_ = open_regular_file(path, O_RDONLY, kind);
    // Both refusals return -1, so kind is looked at first; errno tells the reason only when kind
    // is still null.
    if (kind != nullptr) {
        status_ = not_regular;
        kind_ = kind;
    } else if (fd_ < 0) {
        errno_ = errno;
    } else {
        status_ = opened;
    }
}

InputFile::~InputFile()
{
    if (fd_ >= 0) ::close(fd_);
}

InputFile::Status InputFile::check(const std::string& path) { return InputFile(path).status(); }

std::string InputFile::why() const
{
    if (status_ == not_regular) return kind_;
    return std::strerror(errno_);
}

// Called once the buffer is used up; true means at least one unread byte stands at pos_. End and
// failure are remembered, so later calls do not read again.
bool InputFile::fill()
{
    if (fd_ < 0 || ended_ || failed_) return false;
    if (!buf_) {
        buf_.reset(new (std::nothrow) char[bufsize]);
        if (!buf_) {
            errno_ = ENOMEM;
            failed_ = true;
            return false;
        }
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buf_.get(), bufsize);
        if (n > 0) {
            pos_ = 0;
            len_ = static_cast<std::size_t>(n);
            if (!started_) {
                started_ = true;
                if (len_ >= 3 && std::memcmp(buf_.get(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
                // A file of nothing but the mark leaves pos_ and len_ both at 3; returning true
                // would let peek read past the data, so the next part is read first.
                if (pos_ == len_) continue;
            }
            return true;
        }
        if (n == 0) {
            ended_ = true;
            return false;
        }
        if (errno == EINTR) continue;
        errno_ = errno;
        failed_ = true;
        return false;
    }
}

int InputFile::peek()
{
    if (pos_ == len_ && !fill()) return EOF;
    // The cast keeps a byte 0xFF at 255, apart from the negative EOF.
    return static_cast<unsigned char>(buf_[pos_]);
}

int InputFile::get()
{
    const int c = peek();
    if (c == EOF) return EOF;
    pos_++;
    if (c == '\n') newlines_++;
    last_ = c;
    return c;
}

InputFile::Got InputFile::word(std::string& w)
{
    w.clear();
    int c;
    while ((c = peek()) != EOF && blank(c)) get();
    if (c == EOF) return failed_ ? read_failed : at_end;
    // Taken after the blanks are skipped, since these may hold line feeds.
    wordline_ = line();
    while ((c = peek()) != EOF && !blank(c)) {
        // Tested before appending: a word of exactly 4096 bytes passes, while a longer one stops
        // with its 4097th byte unread.
        if (w.size() == maxword) return too_long;
        w.push_back(static_cast<char>(get()));
    }
    return failed_ ? read_failed : got;
}

// At the end of the file this gives got with an empty s, not at_end. The carriage return of a CR
// LF ending stays in s.
InputFile::Got InputFile::rest_of_line(std::string& s, std::size_t limit)
{
    s.clear();
    int c;
    while ((c = peek()) != EOF && c != '\n') {
        if (s.size() == limit) return too_long;
        s.push_back(static_cast<char>(get()));
    }
    return failed_ ? read_failed : got;
}

bool InputFile::skip_line()
{
    for (int c; (c = get()) != EOF;)
        if (c == '\n') return true;
    return false;
}

bool InputFile::at_end_of_file() { return peek() == EOF && !failed_; }

namespace {

// Length of the valid UTF-8 sequence of two to four bytes that starts at s[i]
// (no overlong forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence(const std::string& s, std::size_t i)
{
    // Past the end this gives 0, below every lower bound, so a sequence cut short fails the range
    // tests.
    const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned c = at(i);
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 could only start overlong forms, so they fall through to 0. The narrowed second
    // byte does the rest: E0 80 80 is overlong, ED A0 80 a surrogate, and F4 90 80 80 lies above
    // U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; k++)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string printable(const std::string& word)
{
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < word.size();) {
        const unsigned c = static_cast<unsigned char>(word[i]);
        const std::size_t n = c >= 0x20 && c < 0x7F ? 1 : utf8_sequence(word, i);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(word[i + 1]) < 0xA0;
        if (n == 0 || c1) {
            // An invalid byte is escaped alone and the next one examined afresh, so E2 41 becomes
            // \xe2A; a C1 control such as C2 85 becomes \xc2\x85.
            const std::size_t bytes = c1 ? 2 : 1;
            for (std::size_t k = 0; k < bytes; k++) {
                const unsigned b = static_cast<unsigned char>(word[i + k]);
                s += "\\x";
                s += hex[b >> 4];
                s += hex[b & 15];
            }
            i += bytes;
        } else {
            s.append(word, i, n);
            i += n;
        }
    }
    return s;
}
