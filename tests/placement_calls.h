// Stand-ins for the system calls that put a file in place and give a new
// numbered file its name, answering as a file system without hard links,
// without a rename that refuses to replace, or without locks, does; and a
// guard that puts the system's own calls back.
#pragma once

#include "placement_seam.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// How often the counted renames have been asked.
inline int renames_asked = 0;

inline int link_not_permitted(const char*, const char*) { return errno = EPERM, -1; }
inline int link_not_supported(const char*, const char*) { return errno = EOPNOTSUPP, -1; }
inline int link_failing(const char*, const char*) { return errno = EIO, -1; }
inline int rename_counted(int fromdir, const char* from, int todir, const char* to, unsigned flags)
{
    renames_asked++;
    return ::renameat2(fromdir, from, todir, to, flags);
}
inline int rename_invalid(int, const char*, int, const char*, unsigned) { return renames_asked++, errno = EINVAL, -1; }
inline int rename_exclusive_failing(int, const char*, int, const char*, unsigned) { return errno = EIO, -1; }
inline int rename_failing(const char*, const char*) { return errno = EIO, -1; }
inline int flock_invalid(int, int) { return errno = EINVAL, -1; }
inline int flock_failing(int, int) { return errno = EIO, -1; }
inline int record_lock_none(int, int, struct flock*) { return errno = ENOLCK, -1; }
// A kernel that knows only the record locks of a process.
inline int record_lock_of_process_only(int fd, int command, struct flock* lock)
{
    if (command == F_OFD_SETLK || command == F_OFD_SETLKW) return errno = EINVAL, -1;
    return ::fcntl(fd, command, lock);
}

// A file system that can neither link nor rename exclusively, as some FUSE
// mounts and network shares.
inline PlacementCalls without_link_and_exclusive_rename()
{
    PlacementCalls calls = system_placement_calls();
    calls.link = link_not_permitted;
    calls.renameat2 = rename_invalid;
    return calls;
}

// Puts the system's own calls back when it goes out of scope, however the
// test ends.
struct RealPlacementCalls {
    ~RealPlacementCalls() { placement_calls = system_placement_calls(); }
};
