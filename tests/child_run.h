// Runs a piece of a test in a child process, to its end or beside the test
// (as another run of the program would be), whose files may grow only up to a
// size limit: with SIGXFSZ ignored, a write beyond the limit fails (EFBIG), as
// on a full disk; with SIGXFSZ at its default, the child is killed in the
// middle of that write, as by a kill during the write.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ChildOutcome {
    bool exited = false;  // ended by itself, with status
    int status = -1;
    int signal = 0;       // the signal that ended it, 0 if none
    std::string out;      // what it wrote to standard output
};

// A child started by start_child: its process and the read end of the pipe
// that takes its standard output.
struct StartedChild {
    pid_t pid = -1;
    int out = -1;
};

// Starts body in a child whose standard output goes into a pipe. limit is the
// largest size in bytes of a file it writes; 0 means no limit. A child that
// has not ended after the safety net (seconds) is ended by SIGALRM: only a
// hang gets there.
inline StartedChild start_child(const std::function<void()>& body, rlim_t limit = 0, bool killed_at_limit = false,
                                unsigned safety_net = 600)
{
    std::cout.flush();
    std::fflush(stdout);
    int pipefd[2];
    if (pipe(pipefd) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return {};
    }
    if (pid == 0) {
        close(pipefd[0]);
        dup2(pipefd[1], STDOUT_FILENO);
        close(pipefd[1]);
        alarm(safety_net);
        std::signal(SIGXFSZ, killed_at_limit ? SIG_DFL : SIG_IGN);
        if (limit != 0) {
            const rlimit l{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &l) != 0) _exit(126);
        }
        body();
        std::cout.flush();
        std::fflush(stdout);
        _exit(0);
    }
    close(pipefd[1]);
    return {pid, pipefd[0]};
}

// Reads what the child says until it has said text, has ended or has said
// nothing for the safety net (seconds; only a hang gets there): what it said.
inline std::string read_until(const StartedChild& c, const std::string& text, int safety_net = 120)
{
    std::string said;
    const auto done = [&] {
        return said.size() >= text.size() && said.compare(said.size() - text.size(), text.size(), text) == 0;
    };
    while (!done()) {
        pollfd p{c.out, POLLIN, 0};
        const int ready = poll(&p, 1, safety_net * 1000);
        if (ready < 0 && errno == EINTR) continue;
        char b;
        const ssize_t n = ready > 0 ? read(c.out, &b, 1) : 0;
        if (n > 0) said += b;
        else if (n == 0 || errno != EINTR) break;
    }
    return said;
}

// Collects the rest of what the child says and waits for its end.
inline ChildOutcome finish_child(const StartedChild& c)
{
    ChildOutcome r;
    char buf[4096];
    for (ssize_t n; (n = read(c.out, buf, sizeof buf)) != 0;) {
        if (n > 0) r.out.append(buf, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    close(c.out);
    int st = 0;
    while (waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.exited = WIFEXITED(st);
    if (r.exited) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    return r;
}

// Runs body in a child, as start_child starts it, and collects what it says.
inline ChildOutcome run_in_child(const std::function<void()>& body, rlim_t limit, bool killed_at_limit,
                                 unsigned safety_net = 600)
{
    const StartedChild c = start_child(body, limit, killed_at_limit, safety_net);
    if (c.pid < 0) return {};
    return finish_child(c);
}

// In a child run by root: becomes the user uid with the group gid and the
// supplementary groups given (and no other), so that what the child does meets
// that user's permissions. False when the system does not allow it.
inline bool become_user(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {})
{
    return setgroups(groups.size(), groups.data()) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}
