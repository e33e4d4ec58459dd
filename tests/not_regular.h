// What may stand where the system expects a regular file: a directory, a named
// pipe (whose open would wait for the other end) and character devices (which
// never end, or take every write), each with what the system calls it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <vector>

struct NotRegular {
    const char* what;
    void (*make)(const char* path);
    const char* kind;
};

inline const std::vector<NotRegular>& not_regular_kinds()
{
    static const std::vector<NotRegular> kinds = {
        {"directory", [](const char* p) { std::filesystem::create_directory(p); }, "a directory"},
        {"named pipe", [](const char* p) { ASSERT_EQ(mkfifo(p, 0600), 0); }, "a named pipe"},
        {"link to /dev/zero", [](const char* p) { std::filesystem::create_symlink("/dev/zero", p); },
         "a character device"},
        {"link to /dev/null", [](const char* p) { std::filesystem::create_symlink("/dev/null", p); },
         "a character device"},
        {"link to /dev/full", [](const char* p) { std::filesystem::create_symlink("/dev/full", p); },
         "a character device"},
    };
    return kinds;
}
