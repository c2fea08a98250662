// The standard streams' kinds, asked once each.
#include "platform/linux/standard_streams.h"

#include <sys/stat.h>
#include <unistd.h>

// Answers whether the standard streams are terminals from a small cache. A query asks the system
// while its entry is KIND_UNKNOWN and stores the reply, so a stream redirected later keeps its old
// answer until ForgetStandardStreams clears the entries.
enum StreamKind { KIND_UNKNOWN, KIND_TERMINAL, KIND_OTHER };

static constexpr int STREAMS = 3;
static StreamKind g_kind[STREAMS] = {KIND_UNKNOWN, KIND_UNKNOWN, KIND_UNKNOWN};
static StreamKind g_oneTerminal = KIND_UNKNOWN;

static bool IsTerminal(int fd)
{
    if (g_kind[fd] == KIND_UNKNOWN) g_kind[fd] = isatty(fd) ? KIND_TERMINAL : KIND_OTHER;
    return g_kind[fd] == KIND_TERMINAL;
}

bool StandardInputIsTerminal() { return IsTerminal(STDIN_FILENO); }

bool StandardOutputIsTerminal() { return IsTerminal(STDOUT_FILENO); }

bool StandardErrorIsTerminal() { return IsTerminal(STDERR_FILENO); }

bool InputAndOutputOnOneTerminal()
{
    if (g_oneTerminal == KIND_UNKNOWN) {
        struct stat in;
        struct stat out;
        // st_rdev is the number of the device a special file stands for, so descriptors opened
        // separately on one device compare equal. A failed fstat counts as two terminals, and that
        // answer is cached too.
        const bool one = StandardInputIsTerminal() && StandardOutputIsTerminal() &&
                         fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
                         in.st_rdev == out.st_rdev;
        g_oneTerminal = one ? KIND_TERMINAL : KIND_OTHER;
    }
    return g_oneTerminal == KIND_TERMINAL;
}

void ForgetStandardStreams()
{
    for (StreamKind &kind : g_kind) kind = KIND_UNKNOWN;
    g_oneTerminal = KIND_UNKNOWN;
}
