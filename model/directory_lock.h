// The lock by which the runs working in one directory take turns: a new
// numbered parameter set takes its number under the lock of its directory,
// and an experiment's three time-course files are renamed into place under
// the lock of theirs, so that for every other run that takes the lock the
// step is made at once or not yet.
//
// The lock is held on the file <dir>.lock, which is made when missing and
// left for the next run. Its name does not begin with ".nerivo-", as the
// names of the temporaries do, so that nobody takes it for one left behind;
// nor does it look like a numbered set or a time-course file. The kernel
// releases the lock when its holder closes the file or dies, so a killed run
// never keeps it. Only a regular file is locked: nothing else at that name is
// opened, and a symbolic link is not followed. A lock file removed or replaced while runs wait on it guards
// nothing: a run that has taken the lock therefore checks that the name still
// names the file it locked, and takes the lock of the file that stands there
// now when not.
#pragma once

#include <string>

class DirectoryLock {
public:
    // The name of the lock file in its directory.
    static const char* const file_name;

    // Takes the lock of dir (which ends with "/"), waiting while another run
    // holds it: by flock or, where the file system has none, by a record lock
    // over the whole file (which needs the file open for writing). A run that
    // has waited longer than the patience of the placement calls (about a
    // second) says so once on standard output and goes on waiting.
    explicit DirectoryLock(const std::string& dir);
    // Releases the lock.
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why the lock could not be had: the lock file named, then what stands in
    // the way, e.g. "sdata0/.lock cannot be opened (Permission denied)".
    const std::string& why() const { return why_; }
    // Whether the lock file's name still names the file locked (the same
    // device and inode): false once it has been removed or replaced.
    bool still_named() const;
    // Takes the lock anew, of the file that the name names now.
    void take_again();

private:
    // The ways a lock is had; the first that the file system keeps is used.
    enum Kind { by_flock, by_record_of_open_file, by_record_of_process };

    void take();
    bool open_file();
    bool lock();
    int attempt(bool wait);
    std::string not_locked(int error) const;
    void close_file();

    std::string dir_, path_, why_;
    int fd_ = -1;
    bool writable_ = false;  // open for writing, as a record lock needs
    Kind kind_ = by_flock;
    bool said_ = false;  // the wait has been said
};
