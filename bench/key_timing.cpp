// Preloaded into the program by bench/editor-cost: the time from each read of standard input that
// brings a key to the next write of standard output, the line editor's work for that key. The
// times go to the file KEY_TIMING_FILE names, one a line in nanoseconds, when the program ends.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

static constexpr size_t MOST_TIMES = 4096;
static constexpr long long NS_PER_SECOND = 1000000000LL;

static long long g_readAt = 0;  // when the last key was read, not yet followed by a write
static long long g_times[MOST_TIMES];
static size_t g_count = 0;

static long long Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

static void NoteRead(int fd, ssize_t got)
{
    if (fd == STDIN_FILENO && got > 0) g_readAt = Now();
}

template <typename Call>
static Call Next(const char *name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    static const auto real = Next<ssize_t (*)(int, void *, size_t)>("read");
    const ssize_t got = real(fd, buffer, count);
    NoteRead(fd, got);
    return got;
}

// What a fortified build calls for a read into a buffer of known size.
extern "C" ssize_t __read_chk(int fd, void *buffer, size_t count, size_t) { return read(fd, buffer, count); }

extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    static const auto real = Next<ssize_t (*)(int, const void *, size_t)>("write");
    if (fd == STDOUT_FILENO && g_readAt != 0 && g_count < MOST_TIMES) {
        g_times[g_count++] = Now() - g_readAt;
        g_readAt = 0;
    }
    return real(fd, buffer, count);
}

__attribute__((destructor)) static void Report()
{
    const char *file = getenv("KEY_TIMING_FILE");
    FILE *out = file != nullptr ? fopen(file, "w") : nullptr;
    if (out == nullptr) return;
    for (size_t i = 0; i < g_count; ++i) fprintf(out, "%lld\n", g_times[i]);
    fclose(out);
}
