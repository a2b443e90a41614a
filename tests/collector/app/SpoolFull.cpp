// Preloaded into gathren by the tests: while the file MORVATH_SPOOL_FULL names exists, every
// write to a file called gathren.spool fails as on a full disk, so that a test can take the
// spool's disk away from a running service and give it back.
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool spoolIsFull(int fd)
{
    const char *flag = getenv("MORVATH_SPOOL_FULL");
    if (!flag || access(flag, F_OK) != 0)
        return false;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    static const char name[] = "/gathren.spool";
    const size_t len = sizeof name - 1;
    return static_cast<size_t>(n) >= len && std::strcmp(path + n - len, name) == 0;
}

} // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t count)
{
    static const auto next = reinterpret_cast<ssize_t (*)(int, const void *, size_t)>(dlsym(RTLD_NEXT, "write"));
    if (spoolIsFull(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, buf, count);
}
