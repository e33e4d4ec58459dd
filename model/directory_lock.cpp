// The lock of a directory on its lock file, by flock or a record lock, checked
// to be the lock of the file that the name names.
#include "directory_lock.h"

#include "inputfile.h"
#include "placement_seam.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

const char* const DirectoryLock::file_name = ".lock";

namespace {

// Answers of flock and fcntl that mean the file system keeps no locks of
// that kind, so that the other kind may still be there.
bool cannot_lock_this_way_here(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOLCK;
}

// How often a lock file found replaced right after it was locked is taken
// anew before the lock counts as one that cannot be had: only a file system
// whose inode numbers change gets there.
const int turns = 100;

// How long a run waiting for the lock sleeps between two looks, until it says
// that it waits.
const std::chrono::milliseconds between_looks(10);

}  // namespace

DirectoryLock::DirectoryLock(const std::string& dir) : dir_(dir), path_(dir + file_name) { take(); }

DirectoryLock::~DirectoryLock() { close_file(); }

void DirectoryLock::take()
{
    why_.clear();
    for (int turn = 0; turn < turns; turn++) {
        if (!open_file() || !lock() || still_named()) return;
        close_file();
    }
    why_ = path_ + " is replaced each time it is locked";
}

void DirectoryLock::take_again()
{
    close_file();
    take();
}

bool DirectoryLock::still_named() const
{
    struct stat locked, named;
    return fd_ >= 0 && ::fstat(fd_, &locked) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
           locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

// Opens the lock file, made when missing. A lock file made by another user
// may be open to this one for reading only, which flock allows.
bool DirectoryLock::open_file()
{
    struct stat st;
    if (::lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why_ = path_ + " is " + (S_ISLNK(st.st_mode) ? "a symbolic link" : file_kind(st.st_mode)) +
               ", not a regular file";
        return false;
    }
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    writable_ = true;
    fd_ = ::open(path_.c_str(), O_RDWR | flags, 0666);
    if (fd_ < 0 && errno == EACCES) {
        writable_ = false;
        fd_ = ::open(path_.c_str(), O_RDONLY | flags, 0666);
    }
    if (fd_ < 0) {
        why_ = path_ + " cannot be opened (" + std::strerror(errno) + ")";
        return false;
    }
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close_file();
        why_ = path_ + " is no longer a regular file";
        return false;
    }
    return true;
}

// Takes the lock of the open file, looking again while another run holds it
// until the patience is used up, then saying so and waiting.
bool DirectoryLock::lock()
{
    using clock = std::chrono::steady_clock;
    const clock::time_point until = clock::now() + std::chrono::duration_cast<clock::duration>(
                                                       std::chrono::duration<double>(placement_calls.patience));
    int error = attempt(false);
    while (error == EWOULDBLOCK && !said_ && clock::now() < until) {
        std::this_thread::sleep_for(between_looks);
        error = attempt(false);
    }
    if (error == EWOULDBLOCK) {
        if (!said_)
            std::cout << "Another run working in " << dir_ << " holds its lock " << path_
                      << ": waiting until it is released" << std::endl;
        said_ = true;
        error = attempt(true);
    }
    if (error == 0) return true;
    why_ = not_locked(error);
    close_file();
    return false;
}

// One attempt at the lock, waiting for it or not: 0 when it is had,
// EWOULDBLOCK while another run holds it, EBADF where only a record lock
// could be had and the file is open for reading only, or the system's reason.
int DirectoryLock::attempt(bool wait)
{
    int r;
    if (kind_ == by_flock) {
        while ((r = placement_calls.flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
        }
        if (r == 0 || !cannot_lock_this_way_here(errno)) return r == 0 ? 0 : errno;
        kind_ = by_record_of_open_file;
    }
    if (!writable_) return EBADF;
    for (;;) {
        const bool of_open_file = kind_ == by_record_of_open_file;
        const int command = of_open_file ? (wait ? F_OFD_SETLKW : F_OFD_SETLK) : (wait ? F_SETLKW : F_SETLK);
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        while ((r = placement_calls.record_lock(fd_, command, &whole)) != 0 && errno == EINTR) {
        }
        if (r == 0) return 0;
        // An older kernel knows no locks of the open file.
        if (!(of_open_file && errno == EINVAL)) return errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno;
        kind_ = by_record_of_process;
    }
}

std::string DirectoryLock::not_locked(int error) const
{
    if (kind_ == by_flock) return path_ + " cannot be locked (" + std::strerror(error) + ")";
    const std::string no_flock = path_ + " cannot be locked: this file system has no flock, and ";
    if (error == EBADF && !writable_)
        return no_flock + "a record lock needs the file open for writing, which this user may not do";
    return no_flock + "its record locks fail (" + std::strerror(error) + ")";
}

void DirectoryLock::close_file()
{
    // Closing the lock file releases the lock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
