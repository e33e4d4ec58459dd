// The system calls by which a new numbered file takes its name, gathered so
// that a test can put stand-ins in their place that answer as another file
// system does (one without hard links, without a rename that refuses to
// replace, without locks), or stop a run while it takes a number.
//
// Only the writing of files and its tests include this header.
#pragma once

struct flock;

struct PlacementCalls {
    // A hard link from the written file to its number.
    int (*link)(const char* from, const char* to);
    // A rename that refuses to replace (RENAME_NOREPLACE), where links fail.
    int (*renameat2)(int fromdir, const char* from, int todir, const char* to, unsigned flags);
    // Where neither works, the number is taken under the lock of the
    // directory, by flock or, where the file system has none, by a record
    // lock through fcntl (F_OFD_SETLKW, or F_SETLKW on an older kernel); the
    // file is then renamed onto the free number.
    int (*flock)(int fd, int operation);
    int (*record_lock)(int fd, int command, struct flock* lock);
    int (*rename)(const char* from, const char* to);
    // Called while the lock is held, once the free number has been found and
    // before the file takes it.
    void (*number_found)(const char* name);
};

// The calls in use; the system's own unless a test has put others in.
extern PlacementCalls placement_calls;
// The system's own calls.
PlacementCalls system_placement_calls();
