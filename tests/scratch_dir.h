// A fresh temporary working directory for tests that write files: made on
// construction, removed (with the previous working directory restored) on
// destruction.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchDir {
public:
    // A new directory /tmp/nerivo-<what>-XXXXXX; with enter, it becomes the
    // working directory until the object is destroyed.
    explicit ScratchDir(const std::string& what, bool enter = false) : home(std::filesystem::current_path())
    {
        std::string pattern = "/tmp/nerivo-" + what + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
        if (enter && !path.empty()) std::filesystem::current_path(path);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::current_path(home, ec);
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool made() const { return !path.empty(); }

    const std::filesystem::path home;
    std::filesystem::path path;  // empty when the directory could not be made
};
