// Writing the files of the system whole: a temporary beside the target, put in
// place by rename, or given a new numbered name, once all of it is on the disk.
#include "outputfile.h"

#include "directory_lock.h"
#include "inputfile.h"
#include "placement_seam.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The file that path names once every symbolic link on the way is followed.
// A chain of more links than the system follows is left as it is: the check
// of the target then fails with the system's reason.
std::string follow_links(const std::string& path)
{
    fs::path p = path;
    for (int i = 0; i < 40; i++) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) break;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.string();
}

std::string directory_of(const std::string& path)
{
    const fs::path dir = fs::path(path).parent_path();
    return dir.empty() ? std::string("./") : dir.string() + "/";
}

std::string name_of(const std::string& path) { return fs::path(path).filename().string(); }

// Answers of link that mean the file system makes no hard links (FAT, exFAT,
// some network shares), not that the name is taken or that the disk failed.
bool cannot_link_here(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV; }

// Answers of renameat2 that mean it cannot refuse to replace here: a file
// system or a kernel without RENAME_NOREPLACE.
bool cannot_rename_exclusively_here(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

int record_lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

// The first number from n on at which nothing stands in dir, not even a
// dangling link; -1, with errno set, when the directory cannot be looked at.
int first_free(const std::string& dir, int n)
{
    struct stat st;
    for (; n < INT_MAX; n++)
        if (::lstat((dir + std::to_string(n)).c_str(), &st) != 0) return errno == ENOENT ? n : -1;
    errno = EEXIST;
    return -1;
}

}  // namespace

PlacementCalls system_placement_calls()
{
    return {::link, ::renameat2, ::flock, record_lock, ::rename, nullptr, 1.0};
}

PlacementCalls placement_calls = system_placement_calls();

void OutputFile::Buffer::note(bool ok)
{
    if (!ok && error == 0) error = errno != 0 ? errno : EIO;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c)
{
    errno = 0;
    const int_type r = stdio_filebuf::overflow(c);
    note(!traits_type::eq_int_type(r, traits_type::eof()));
    return r;
}

std::streamsize OutputFile::Buffer::xsputn(const char* s, std::streamsize n)
{
    errno = 0;
    const std::streamsize r = stdio_filebuf::xsputn(s, n);
    note(r == n);
    return r;
}

int OutputFile::Buffer::sync()
{
    errno = 0;
    const int r = stdio_filebuf::sync();
    note(r == 0);
    return r;
}

OutputFile::OutputFile(const std::string& path) : target_(follow_links(path))
{
    if (target_is_replaceable()) create(directory_of(target_), name_of(target_));
}

OutputFile::OutputFile(const NewIn& where) : target_(where.dir) { create(where.dir, "set"); }

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::why() const
{
    if (!reason_.empty()) return reason_;
    if (status_ == not_regular) return std::string("it is ") + kind_ + ", not a regular file";
    return std::strerror(errno_);
}

void OutputFile::fail(int error)
{
    status_ = cannot_create;
    errno_ = error;
}

// Whether what stands at the target may be replaced: nothing, or a regular
// file that its user could open for writing, as writing it in place would
// need (root may, as there, also write a file without write permission); the
// new file then takes over its permissions, owner and group. The file is
// opened without truncation and closed again at once, so nothing in it
// changes.
bool OutputFile::target_is_replaceable()
{
    const char* kind = nullptr;
    const int fd = open_regular_file(target_, O_WRONLY, kind);
    if (kind != nullptr) {
        status_ = not_regular;
        kind_ = kind;
        return false;
    }
    if (fd < 0) {
        if (errno == ENOENT) return true;
        fail(errno);
        return false;
    }
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    const int error = errno;
    ::close(fd);
    if (!known) {
        fail(error);
        return false;
    }
    keep_mode_ = true;
    mode_ = st.st_mode & 07777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
    return true;
}

// Gives the temporary the owner and group of the file it is to replace, where
// the system allows: root may give both, a member of the group the group
// alone; what may not be given (or what the file system does not keep) stays
// as the system made it, which is no reason to lose the file.
void OutputFile::keep_owner(int fd) const
{
    if (::fchown(fd, owner_, group_) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), group_);
}

// Creates the temporary exclusively, so that it is always a new regular file
// and never one that another run is writing.
void OutputFile::create(const std::string& dir, const std::string& name)
{
    static unsigned counter = 0;
    dir_ = dir;
    int fd = -1;
    for (int attempt = 0; attempt < 1000 && fd < 0; attempt++) {
        const std::string path =
            dir + ".nerivo-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary_ = path;
        } else if (errno != EEXIST) {
            fail(errno);
            return;
        }
    }
    if (fd < 0) {
        fail(EEXIST);
        return;
    }
    // The owner first: a change of owner clears the set-user-ID and
    // set-group-ID bits, which the mode then sets again.
    if (keep_mode_) keep_owner(fd);
    if (keep_mode_ && ::fchmod(fd, mode_) != 0) {
        fail(errno);
        ::close(fd);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return;
    }
    buf_ = std::make_unique<Buffer>(fd);
    if (!buf_->is_open()) {
        fail(ENOMEM);
        ::close(fd);
        discard();
        return;
    }
    status_ = opened;
    out_.rdbuf(buf_.get());
}

bool OutputFile::finish()
{
    if (finished() || placed()) return true;
    if (!is_open()) {
        discard();
        return false;
    }
    out_.flush();
    int error = 0;
    if (buf_->error != 0 || !out_)
        error = buf_->error != 0 ? buf_->error : EIO;
    else if (::fsync(buf_->fd()) != 0)
        error = errno;
    else {
        errno = 0;
        if (buf_->close() == nullptr) error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        fail(error);
        discard();
        return false;
    }
    out_.rdbuf(nullptr);
    buf_.reset();
    return true;
}

bool OutputFile::put_in_place()
{
    if (placed()) return true;
    if (!finish()) return false;
    const bool placed = target_is_replaceable() && placement_calls.rename(temporary_.c_str(), target_.c_str()) == 0;
    if (placed) {
        temporary_.clear();
        return true;
    }
    if (status_ == opened) fail(errno);
    discard();
    return false;
}

// The runs of a directory take their numbers one at a time, under its lock,
// wherever that can be had: the file takes the first number at which nothing
// stands by a link, by a rename that never replaces or, where neither works,
// by a rename onto that number, before the lock is released. A run killed on
// the way leaves the number free, since nothing stands there before the file
// takes it, and the kernel releases its lock. Where no lock can be had, a
// link or a rename that never replaces still takes a number no other run
// takes, each trying the next number where something stands; a plain rename
// is then refused, since another run could take the same number.
int OutputFile::place_numbered()
{
    if (placed()) {
        if (number_ < 0) reason_ = "it is already in place as " + target_;
        return number_;
    }
    if (!finish()) return -1;
    DirectoryLock lock(dir_);
    enum { by_link, by_rename, by_plain_rename } way = by_link;
    for (int n = 1; n > 0 && n < INT_MAX;) {
        if (way == by_plain_rename && !lock.held()) {
            reason_ = "numbers are taken under a lock on this file system, which makes neither hard links nor "
                      "renames that never replace, and " + lock.why();
            errno = ENOLCK;
            break;
        }
        // A lock file removed or replaced while this run held it may have
        // let another run in: the lock is taken again and the number found
        // anew.
        if (way == by_plain_rename && !lock.still_named()) {
            lock.take_again();
            if (lock.held()) n = found_free(1);
            continue;
        }
        const std::string name = dir_ + std::to_string(n);
        const char* from = temporary_.c_str();
        const int r = way == by_link     ? placement_calls.link(from, name.c_str())
                      : way == by_rename ? placement_calls.renameat2(AT_FDCWD, from, AT_FDCWD, name.c_str(),
                                                                     RENAME_NOREPLACE)
                                         : placement_calls.rename(from, name.c_str());
        if (r == 0) {
            // After a link the file stands under both names; the temporary
            // one goes.
            if (way == by_link) ::unlink(from);
            return took(n, name);
        }
        if (errno == EEXIST && way != by_plain_rename) {
            n++;
        } else if (way == by_link && cannot_link_here(errno)) {
            way = by_rename;
        } else if (way == by_rename && cannot_rename_exclusively_here(errno)) {
            way = by_plain_rename;
            if (lock.held()) n = found_free(n);
        } else {
            break;
        }
    }
    fail(errno);
    discard();
    return -1;
}

// Under the lock: the first free number from n on, told to the placement
// calls' hook.
int OutputFile::found_free(int n) const
{
    n = first_free(dir_, n);
    if (n > 0 && placement_calls.number_found != nullptr)
        placement_calls.number_found((dir_ + std::to_string(n)).c_str());
    return n;
}

int OutputFile::took(int n, const std::string& name)
{
    temporary_.clear();
    target_ = name;
    number_ = n;
    return n;
}

void OutputFile::discard()
{
    out_.rdbuf(nullptr);
    buf_.reset();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool append_line(const std::string& path, const std::string& line, std::string& why)
{
    const char* kind = nullptr;
    const int fd = open_regular_file(path, O_WRONLY | O_CREAT | O_APPEND, kind);
    if (kind != nullptr) {
        why = std::string("it is ") + kind + ", not a regular file";
        return false;
    }
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st;
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    std::size_t done = 0;
    int error = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // A part of the line would join the next line appended: it is cut off
    // when the file still ends with it.
    if (error != 0 && done > 0 && before >= 0 && ::fstat(fd, &st) == 0 &&
        st.st_size == before + static_cast<off_t>(done))
        (void)::ftruncate(fd, before);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) why = std::strerror(error);
    return error == 0;
}
