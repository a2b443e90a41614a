// Preloaded into gathren by the tests: notes the file of every fsync and fdatasync, one path a
// line, in the file MORVATH_SYNC_LOG names, so that a test can count the syncs of a file.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

void note(int fd)
{
    const char *log = getenv("MORVATH_SYNC_LOG");
    if (!log)
        return;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\n';
    const int out = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (out < 0)
        return;
    if (write(out, path, static_cast<size_t>(n) + 1) < 0) {
    }
    close(out);
}

template <typename Fn>
Fn real(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    note(fd);
    return next(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    note(fd);
    return next(fd);
}
