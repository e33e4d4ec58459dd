/*
 * Adds children's processor time to the process's own; a child counts only once waited for.
 */
#include "processor_clock.h"

#include <ctime>
#include <sys/resource.h>

long processor_microseconds()
{
    // Double arithmetic keeps the scaling from overflowing.
    const double own = static_cast<double>(std::clock()) * 1e6 / CLOCKS_PER_SEC;
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const long waited = (children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1000000L +
                        children.ru_utime.tv_usec + children.ru_stime.tv_usec;
    return static_cast<long>(own) + waited;
}
