// The look over /proc for the holders of GPIO lines: the table of descriptors of each thread of
// each process (a thread that unshared its table, or a process whose first thread has ended,
// holds what /proc/PID/fd does not show), and the fdinfo of those that are line requests. A
// process or a thread that ends during the look held nothing: what is gone (ENOENT, ESRCH) is not
// counted as unseen; only what may not be read is.
#include "board/gpiochip/line_holders.h"
#include "board/gpiochip/paths.h"
#include "board/gpiochip/request_info.h"
#include "board/gpiochip/visible.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

const char PROCESSES[] = "/proc";
static const char REQUEST_V2[] = "anon_inode:gpio-line";
static const char *const REQUESTS_V1[] = {"anon_inode:gpio-linehandle", "anon_inode:gpio-event"};
static constexpr size_t FDINFO_SIZE = 4096;  // a request of 64 lines writes less than 1500 bytes
static constexpr pid_t INIT = 1;             // listed in every /proc that hides no process
static constexpr unsigned DECIMAL_BASE = 10;

static bool Gone(int error) { return error == ENOENT || error == ESRCH; }

// The whole of a small file of /proc; false with errno where it could not be read.
static bool ReadSmallFile(const char *path, char (&text)[FDINFO_SIZE])
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t length = 0;
    for (ssize_t got = 1; got > 0 && length + 1 < sizeof text; length += static_cast<size_t>(got)) {
        got = read(fd, text + length, sizeof text - 1 - length);
        if (got < 0 && errno == EINTR) got = 0;
        if (got < 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        if (got == 0) break;
    }
    close(fd);
    text[length] = '\0';
    return true;
}

// A process, once for each pin whatever number of its threads and descriptors hold it: the
// lowest-numbered are kept, in order, as /proc lists them, whatever order the look met them in.
static void AddHolder(LineHolders *holders, pid_t process, const char *command)
{
    const bool full = holders->count >= HOLDERS_SHOWN;
    size_t kept = full ? HOLDERS_SHOWN : holders->count;
    ++holders->count;
    if (full) {
        if (holders->process[HOLDERS_SHOWN - 1] < process) return;  // beyond those named: counted
        --kept;                                                     // the last named makes room
    }
    size_t at = kept;
    for (; at > 0 && holders->process[at - 1] > process; --at) {
        holders->process[at] = holders->process[at - 1];
        memcpy(holders->command[at], holders->command[at - 1], COMMAND_SIZE);
    }
    holders->process[at] = process;
    snprintf(holders->command[at], COMMAND_SIZE, "%s", command);
}

struct Look {
    const char *processes;
    const char *chipName;
    const uint32_t *offsets;  // PORT_LINES of them
    uint32_t busy;
    HoldersLook *result;
};

// The pins a request's fdinfo says it holds, of those asked about.
static uint32_t PinsOfRequest(const Look &look, const char *table, const char *fd)
{
    char infos[PATH_MAX];
    char path[PATH_MAX];
    char text[FDINFO_SIZE];
    if (!JoinPath(infos, table, "fdinfo") || !JoinPath(path, infos, fd) || !ReadSmallFile(path, text)) {
        if (!Gone(errno)) look.result->unseen |= UNSEEN_REQUEST;
        return 0;
    }
    RequestInfo info;
    if (!ParseRequestInfo(text, &info)) {
        look.result->unseen |=
            UNSEEN_REQUEST;  // a form this program does not know: what it holds is not known
        return 0;
    }
    uint32_t pins = 0;
    for (size_t pin = 0; pin < PORT_LINES; ++pin)
        if ((look.busy & (1u << pin)) != 0 && RequestHolds(info, look.chipName, look.offsets[pin]))
            pins |= 1u << pin;
    return pins;
}

// The pins held through one table of descriptors: folder is a thread's, holding fd/ and fdinfo/.
static uint32_t PinsOfTable(const Look &look, const char *table)
{
    char folder[PATH_MAX];
    DIR *descriptors = JoinPath(folder, table, "fd") ? opendir(folder) : nullptr;
    if (descriptors == nullptr) {
        if (!Gone(errno)) look.result->unseen |= UNSEEN_TABLE;  // another user's, where this one is not root
        return 0;
    }
    uint32_t pins = 0;
    for (dirent *fd; (fd = readdir(descriptors)) != nullptr;) {
        if (fd->d_name[0] == '.') continue;
        char link[PATH_MAX];
        char target[PATH_MAX];
        const ssize_t length =
            JoinPath(link, folder, fd->d_name) ? readlink(link, target, sizeof target - 1) : -1;
        if (length < 0) {
            if (!Gone(errno)) look.result->unseen |= UNSEEN_TABLE;
            continue;
        }
        target[length] = '\0';
        if (strcmp(target, REQUEST_V2) == 0) pins |= PinsOfRequest(look, table, fd->d_name);
        for (const char *first : REQUESTS_V1)
            if (strcmp(target, first) == 0) look.result->unseen |= UNSEEN_FIRST_VERSION;
    }
    closedir(descriptors);
    return pins;
}

static bool IsNumber(const char *name, pid_t *number)
{
    char *end = nullptr;
    errno = 0;
    const long value = strtol(name, &end, DECIMAL_BASE);
    if (name[0] < '0' || name[0] > '9' || *end != '\0' || errno != 0 || value <= 0 || value > INT_MAX)
        return false;
    *number = static_cast<pid_t>(value);
    return true;
}

// The command as fuser names a process: the kernel's comm of its first thread.
static void CommandOf(const char *process, char (&command)[COMMAND_SIZE])
{
    char path[PATH_MAX];
    char text[FDINFO_SIZE];
    command[0] = '\0';
    if (!JoinPath(path, process, "comm") || !ReadSmallFile(path, text)) return;
    text[strcspn(text, "\n")] = '\0';
    snprintf(command, sizeof command, "%.*s", static_cast<int>(COMMAND_SIZE - 1), text);
}

// Every thread's table: threads share one unless one unshared it, and the first thread's is gone
// once it has ended while others go on.
static void LookAtProcess(const Look &look, const char *name, pid_t process)
{
    char folder[PATH_MAX];
    char tasks[PATH_MAX];
    if (!JoinPath(folder, look.processes, name) || !JoinPath(tasks, folder, "task")) {
        look.result->unseen |= UNSEEN_TABLE;
        return;
    }
    uint32_t pins = 0;
    DIR *threads = opendir(tasks);
    if (threads == nullptr) {
        pins = PinsOfTable(look, folder);  // no thread folders: the process's own table, if still there
    } else {
        for (dirent *thread; (thread = readdir(threads)) != nullptr;) {
            pid_t id = 0;
            if (!IsNumber(thread->d_name, &id)) continue;
            char table[PATH_MAX];
            if (JoinPath(table, tasks, thread->d_name))
                pins |= PinsOfTable(look, table);
            else
                look.result->unseen |= UNSEEN_TABLE;
        }
        closedir(threads);
    }
    if (pins == 0) return;
    char command[COMMAND_SIZE];
    CommandOf(folder, command);
    for (size_t pin = 0; pin < PORT_LINES; ++pin)
        if ((pins & (1u << pin)) != 0) AddHolder(&look.result->pin[pin], process, command);
}

void LookForHolders(const char *processes, const char *chipName, const uint32_t (&offsets)[PORT_LINES],
                    uint32_t busy, HoldersLook *look)
{
    *look = {};
    Look state = {processes, chipName, offsets, busy, look};
    DIR *folder = opendir(processes);
    bool anyListed = false;
    bool initListed = false;
    if (folder != nullptr) {
        for (dirent *entry; (entry = readdir(folder)) != nullptr;) {
            pid_t process = 0;
            if (!IsNumber(entry->d_name, &process)) continue;
            anyListed = true;
            initListed = initListed || process == INIT;
            LookAtProcess(state, entry->d_name, process);
        }
        closedir(folder);
    }
    if (!anyListed)
        look->unseen |= UNSEEN_NO_PROCESS;
    else if (!initListed)
        look->unseen |= UNSEEN_HIDDEN;
}

// "by process 12 (gpioset), " or "by processes 12 (gpioset) and 13 (gpioset), "; as fuser, every
// process that has the request open, a holder that forked too.
static void HoldersText(const LineHolders &holders, char (&by)[MESSAGE_SIZE])
{
    size_t length =
        static_cast<size_t>(snprintf(by, sizeof by, "by process%s ", holders.count > 1 ? "es" : ""));
    for (size_t i = 0; i < holders.count && i < HOLDERS_SHOWN && length < sizeof by; ++i) {
        const bool last = i + 1 == holders.count;
        const char *between = i == 0 ? "" : last ? " and " : ", ";
        char command[ShownSize(COMMAND_SIZE)];
        length += static_cast<size_t>(snprintf(by + length, sizeof by - length, "%s%d (%s)", between,
                                               static_cast<int>(holders.process[i]),
                                               Shown(holders.command[i], COMMAND_SIZE, command)));
    }
    if (holders.count > HOLDERS_SHOWN && length < sizeof by)
        length += static_cast<size_t>(
            snprintf(by + length, sizeof by - length, " and %zu more", holders.count - HOLDERS_SHOWN));
    if (length < sizeof by) snprintf(by + length, sizeof by - length, ", ");
}

struct UnseenReason {
    Unseen bit;
    const char *reason;
};

static const UnseenReason UNSEEN_REASONS[] = {
    {UNSEEN_NO_PROCESS, "/proc lists no process: it is not mounted here"},
    {UNSEEN_HIDDEN, "/proc hides other users' processes"},
    {UNSEEN_TABLE, "this user may not read other users' processes' descriptors"},
    {UNSEEN_REQUEST, "a request's fdinfo could not be read"},
    {UNSEEN_FIRST_VERSION,
     "a request of the interface's first version is open, and /proc does not give its lines"},
};

// "by a holder that could not be seen (REASON; REASON), ".
static void UnseenText(unsigned unseen, char (&by)[MESSAGE_SIZE])
{
    size_t length = static_cast<size_t>(snprintf(by, sizeof by, "by a holder that could not be seen ("));
    const char *between = "";
    for (const UnseenReason &reason : UNSEEN_REASONS) {
        if ((unseen & reason.bit) == 0 || length >= sizeof by) continue;
        length +=
            static_cast<size_t>(snprintf(by + length, sizeof by - length, "%s%s", between, reason.reason));
        between = "; ";
    }
    if (length < sizeof by) snprintf(by + length, sizeof by - length, "), ");
}

void HeldLinesText(const char *path, const gpio_v2_line_info (&infos)[PORT_LINES], uint32_t busy,
                   const HoldersLook &look, char (&line)[MESSAGE_SIZE])
{
    char shownPath[ShownSize(PATH_MAX)];
    size_t length = static_cast<size_t>(
        snprintf(line, sizeof line, "lines held on %s:", Shown(path, PATH_MAX, shownPath)));
    const char *between = "";
    for (size_t pin = 0; pin < PORT_LINES && length < sizeof line; ++pin) {
        if ((busy & (1u << pin)) == 0) continue;
        const gpio_v2_line_info &info = infos[pin];
        // The kernel's own users and programs that gave no name show none (debugfs shows "?").
        const bool unnamed =
            info.consumer[0] == '\0' || strncmp(info.consumer, "?", sizeof info.consumer) == 0;
        char by[MESSAGE_SIZE];
        if (look.pin[pin].count > 0)
            HoldersText(look.pin[pin], by);
        else if (look.unseen == 0)
            snprintf(by, sizeof by, "by the kernel (a driver or a hog), ");
        else
            UnseenText(look.unseen, by);
        char consumer[ShownSize(sizeof info.consumer)];
        Shown(info.consumer, sizeof info.consumer, consumer);
        length += static_cast<size_t>(snprintf(
            line + length, sizeof line - length, "%s pin %zu (line %u) %s%s%s%s", between, pin, info.offset,
            by, unnamed ? "of no name" : "named \"", unnamed ? "" : consumer, unnamed ? "" : "\""));
        between = ";";
    }
}

void SayHeldLines(const char *path, const gpio_v2_line_info (&infos)[PORT_LINES], uint32_t busy,
                  const HoldersLook &look)
{
    char line[MESSAGE_SIZE];
    HeldLinesText(path, infos, busy, look, line);
    Say("%s", line);
}
