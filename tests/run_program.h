// Runs the built program in a working directory with a scripted standard input.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;         // exit status, or -1 when the program did not exit by itself
    bool timed_out = false;  // killed after the time limit
    bool flooded = false;    // killed after writing more than the output limit
    std::string out;         // standard output and standard error
};

// Runs the program in dir with the given standard input. A program that loops
// is stopped by the time limit (seconds) or by the amount of output it writes.
// The time limit only stops a hang: it is far longer than any run needs, also
// on a slow or busy machine. prepare, when given, is called in the program's
// process just before it starts (to set a resource limit, say).
inline Outcome run_nerivo(const fs::path& dir, const std::string& input, int seconds = 10 * 60,
                          void (*prepare)() = nullptr)
{
    Outcome r;
    const fs::path in = dir.parent_path() / (dir.filename().string() + ".stdin");
    {
        std::ofstream f(in, std::ios::binary);
        f << input;
    }
    int pipefd[2];
    if (pipe(pipefd) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(in.c_str(), O_RDONLY);
        if (fd < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(fd, 0);
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        close(fd);
        if (prepare != nullptr) prepare();
        execl(NERIVO_EXE, NERIVO_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipefd[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const std::size_t limit = 1 << 20;
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            r.timed_out = true;
            break;
        }
        pollfd p{pipefd[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = read(pipefd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.out.append(buf, static_cast<std::size_t>(n));
        if (r.out.size() > limit) {
            r.flooded = true;
            break;
        }
    }
    close(pipefd[0]);
    int st = 0;
    if (r.timed_out || r.flooded) kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    if (WIFEXITED(st) && !r.timed_out && !r.flooded) r.status = WEXITSTATUS(st);
    fs::remove(in);
    return r;
}
