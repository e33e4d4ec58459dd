// The system calls by which a written file is put in place and a new numbered
// file takes its name, and how long a run waits for a lock before it says so,
// gathered so that a test can put stand-ins in their place that answer as
// another file system does (one without hard links, without a rename that
// refuses to replace, without locks), or stop a run while it holds a lock.
//
// Only the writing of files and its tests include this header.
#pragma once

struct flock;

struct PlacementCalls {
    // A hard link from the written file to its number.
    int (*link)(const char* from, const char* to);
    // A rename that refuses to replace (RENAME_NOREPLACE), where links fail.
    int (*renameat2)(int fromdir, const char* from, int todir, const char* to, unsigned flags);
    // The lock of a directory, by flock or, where the file system has none, by
    // a record lock through fcntl (F_OFD_SETLK and F_OFD_SETLKW, or F_SETLK
    // and F_SETLKW on an older kernel).
    int (*flock)(int fd, int operation);
    int (*record_lock)(int fd, int command, struct flock* lock);
    // The rename that puts a file in place of its target, and that puts a new
    // numbered file onto its free number under the lock where neither of the
    // calls above works.
    int (*rename)(const char* from, const char* to);
    // Called while the lock is held, once the free number has been found and
    // before the file takes it.
    void (*number_found)(const char* name);
    // Seconds a run waits for a lock that another run holds before it says so.
    double patience;
};

// The calls in use; the system's own unless a test has put others in.
extern PlacementCalls placement_calls;
// The system's own calls.
PlacementCalls system_placement_calls();
