// Reading a parameter-set file or an experimental data file: regular files
// only, opened without blocking, read word by word with bounded words.
#include "inputfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* file_kind(mode_t mode)
{
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a file of an unknown kind";
}

namespace {

bool blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

int open_regular_file(const std::string& path, int flags, const char*& kind)
{
    struct stat st;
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

bool InputFile::fill()
{
    if (fd_ < 0 || ended_ || failed_) return false;
    for (;;) {
        const ssize_t n = ::read(fd_, buf_, sizeof buf_);
        if (n > 0) {
            pos_ = 0;
            len_ = static_cast<std::size_t>(n);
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
    wordline_ = line();
    while ((c = peek()) != EOF && !blank(c)) {
        if (w.size() == maxword) return too_long;
        w.push_back(static_cast<char>(get()));
    }
    return failed_ ? read_failed : got;
}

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
