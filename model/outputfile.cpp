// Writing the files of the system whole: a temporary beside the target, put in
// place by rename, or given a new numbered name, once all of it is on the disk.
#include "outputfile.h"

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

// Answers of flock and fcntl that mean the file system keeps no locks of
// that kind, so that the other kind may still be there.
bool cannot_lock_this_way_here(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOLCK;
}

int record_lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

// Takes the lock on the open file fd, waiting while another run holds it:
// by flock, or by a record lock over the whole file where the file system
// has no flock (which needs the file open for writing). A lock of either kind
// is released by the kernel when its holder closes the file or dies, so a
// killed run never keeps the numbers locked. 0, or the system's reason why
// no lock could be had.
int lock(int fd, bool writable)
{
    int r;
    while ((r = placement_calls.flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r == 0 || !cannot_lock_this_way_here(errno)) return r == 0 ? 0 : errno;
    if (!writable) return EACCES;
    for (const int command : {F_OFD_SETLKW, F_SETLKW}) {
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        while ((r = placement_calls.record_lock(fd, command, &whole)) != 0 && errno == EINTR) {
        }
        // An older kernel knows no locks of the open file (F_OFD_SETLKW).
        if (r == 0 || !(command == F_OFD_SETLKW && errno == EINVAL)) break;
    }
    return r == 0 ? 0 : errno;
}

}  // namespace

PlacementCalls system_placement_calls()
{
    return {::link, ::renameat2, ::flock, record_lock, ::rename, nullptr};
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
    const bool placed = target_is_replaceable() && ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (placed) {
        temporary_.clear();
        return true;
    }
    if (status_ == opened) fail(errno);
    discard();
    return false;
}

int OutputFile::place_numbered()
{
    if (placed()) {
        if (number_ < 0) reason_ = "it is already in place as " + target_;
        return number_;
    }
    if (!finish()) return -1;
    // How a number is taken; each way fails with EEXIST where something
    // stands, and the next number is tried.
    enum { by_link, by_rename } way = by_link;
    int error = EEXIST;
    for (int n = 1; n < INT_MAX;) {
        const std::string name = dir_ + std::to_string(n);
        const char* from = temporary_.c_str();
        const bool placed = way == by_link
                                ? placement_calls.link(from, name.c_str()) == 0
                                : placement_calls.renameat2(AT_FDCWD, from, AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0;
        if (placed) {
            // After a link the file stands under both names; the temporary
            // one goes.
            if (way == by_link) ::unlink(temporary_.c_str());
            return took(n, name);
        }
        error = errno;
        if (error == EEXIST)
            n++;
        else if (way == by_link && cannot_link_here(error))
            way = by_rename;
        else if (way == by_rename && cannot_rename_exclusively_here(error))
            return place_under_lock();
        else
            break;
    }
    fail(error);
    discard();
    return -1;
}

// Where neither a link nor a rename that never replaces can take a number,
// the runs of a directory take their numbers one at a time, under the lock of
// the file <dir>.nerivo-lock: the first number at which nothing stands (not
// even a dangling link) is free, and the whole file is renamed onto it before
// the lock is released. A run killed on the way leaves the number free, since
// nothing stands there before the rename, and the kernel releases its lock.
// When no lock can be had the file is not placed: a number taken without one
// could be taken by another run as well.
int OutputFile::place_under_lock()
{
    const std::string lockname = dir_ + ".nerivo-lock";
    const auto refuse = [&](int error, const std::string& what) {
        reason_ = lockname + ", which guards the numbers of the files, " + what;
        fail(error);
        discard();
        return -1;
    };
    // Only a regular file is locked: nothing else there is opened, and a
    // symbolic link is not followed.
    struct stat st;
    if (::lstat(lockname.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return refuse(EINVAL, std::string("is ") + (S_ISLNK(st.st_mode) ? "a symbolic link" : file_kind(st.st_mode)) +
                                  ", not a regular file");
    // A lock file made by another user may be open to this one for reading
    // only, which flock allows.
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool writable = true;
    int fd = ::open(lockname.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES) {
        writable = false;
        fd = ::open(lockname.c_str(), O_RDONLY | flags, 0666);
    }
    if (fd < 0) {
        const int error = errno;
        return refuse(error, std::string("cannot be opened: ") + std::strerror(error));
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(EINVAL, "is no longer a regular file");
    }
    const int unlocked = lock(fd, writable);
    if (unlocked != 0) {
        ::close(fd);
        return refuse(unlocked, std::string("cannot be locked: ") + std::strerror(unlocked));
    }
    int error = EEXIST;
    int n = 1;
    std::string name;
    for (; n < INT_MAX; n++) {
        name = dir_ + std::to_string(n);
        if (::lstat(name.c_str(), &st) != 0) {
            error = errno == ENOENT ? 0 : errno;
            break;
        }
    }
    if (error == 0) {
        if (placement_calls.number_found != nullptr) placement_calls.number_found(name.c_str());
        if (placement_calls.rename(temporary_.c_str(), name.c_str()) != 0) error = errno;
    }
    // Closing the lock file releases the lock.
    ::close(fd);
    if (error != 0) {
        fail(error);
        discard();
        return -1;
    }
    return took(n, name);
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
