// Loaded into the program by a test (LD_PRELOAD): every waitpid the program
// makes is passed on, and its outcome appended as one line to the file that
// NERIVO_WAIT_LOG names: "found" when it collected the process it waited for,
// otherwise "failed" and the error's name (ECHILD when the system had reaped
// the process itself, as it does for a program that ignores SIGCHLD).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" pid_t waitpid(pid_t pid, int* status, int options)
{
    using Wait = pid_t (*)(pid_t, int*, int);
    static const Wait next = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "waitpid"));
    const pid_t ended = next(pid, status, options);
    const int error = errno;
    if (const char* path = std::getenv("NERIVO_WAIT_LOG")) {
        const char* name = strerrorname_np(error);
        const std::string line = ended == pid ? std::string("found\n")
                                              : std::string("failed ") + (name != nullptr ? name : "?") + "\n";
        const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t written = write(fd, line.data(), line.size());
            (void)written;
            close(fd);
        }
    }
    errno = error;
    return ended;
}
