// Stand-ins for the system calls that give a new numbered file its name,
// answering as a file system without hard links, or without a rename that
// refuses to replace, does; and a guard that puts the system's own calls back.
#pragma once

#include "outputfile.h"

#include <cerrno>
#include <cstdio>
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

// Puts the system's own calls back when it goes out of scope, however the
// test ends.
struct RealPlacementCalls {
    ~RealPlacementCalls()
    {
        link_call = ::link;
        renameat2_call = ::renameat2;
    }
};
