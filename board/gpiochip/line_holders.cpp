// The look over /proc for the holders of GPIO lines: each process's descriptors, and the fdinfo of
// those that are line requests. A process that ends during the look held nothing: what is gone
// (ENOENT, ESRCH) is not counted as unseen; only what may not be read is.
#include "board/gpiochip/line_holders.h"
#include "board/gpiochip/messages.h"
#include "board/gpiochip/request_info.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

static const char PROCESSES[] = "/proc";
static const char REQUEST_V2[] = "anon_inode:gpio-line";
static const char *const REQUESTS_V1[] = {"anon_inode:gpio-linehandle", "anon_inode:gpio-event"};
static constexpr size_t FDINFO_SIZE = 4096;  // a request of 64 lines writes less than 1500 bytes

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

static void AddHolder(LineHolders *holders, pid_t process, const char *command)
{
    for (size_t i = 0; i < holders->count && i < HOLDERS_SHOWN; ++i)
        if (holders->process[i] == process) return;  // two requests of one process: named once
    if (holders->count < HOLDERS_SHOWN) {
        holders->process[holders->count] = process;
        snprintf(holders->command[holders->count], COMMAND_SIZE, "%s", command);
    }
    ++holders->count;
}

struct ProcessLook {
    const char *name;  // its folder in /proc
    pid_t process;
    char command[COMMAND_SIZE];
    bool commandRead;
};

// The command as fuser names it: the kernel's comm.
static const char *CommandOf(ProcessLook *process)
{
    if (process->commandRead) return process->command;
    char path[PATH_MAX];
    char text[FDINFO_SIZE];
    snprintf(path, sizeof path, "%s/%s/comm", PROCESSES, process->name);
    process->command[0] = '\0';
    if (ReadSmallFile(path, text)) {
        text[strcspn(text, "\n")] = '\0';
        snprintf(process->command, sizeof process->command, "%.*s", static_cast<int>(COMMAND_SIZE - 1), text);
    }
    process->commandRead = true;
    return process->command;
}

static void ReadRequest(ProcessLook *process, const char *fd, const char *chipName,
                        const uint32_t (&offsets)[PORT_LINES], uint32_t busy, HoldersLook *look)
{
    char path[PATH_MAX];
    char text[FDINFO_SIZE];
    snprintf(path, sizeof path, "%s/%s/fdinfo/%s", PROCESSES, process->name, fd);
    RequestInfo info;
    if (!ReadSmallFile(path, text)) {
        if (!Gone(errno)) look->everyProcessSeen = false;
        return;
    }
    if (!ParseRequestInfo(text, &info)) {
        look->everyProcessSeen = false;  // a form this program does not know: what it holds is not known
        return;
    }
    for (size_t pin = 0; pin < PORT_LINES; ++pin)
        if ((busy & (1u << pin)) != 0 && RequestHolds(info, chipName, offsets[pin]))
            AddHolder(&look->pin[pin], process->process, CommandOf(process));
}

static bool IsProcess(const char *name, pid_t *process)
{
    char *end = nullptr;
    errno = 0;
    const long number = strtol(name, &end, 10);
    if (name[0] < '0' || name[0] > '9' || *end != '\0' || errno != 0 || number <= 0 || number > INT_MAX)
        return false;
    *process = static_cast<pid_t>(number);
    return true;
}

static void LookAtProcess(ProcessLook *process, const char *chipName, const uint32_t (&offsets)[PORT_LINES],
                          uint32_t busy, HoldersLook *look)
{
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%s/%s/fd", PROCESSES, process->name);
    DIR *descriptors = opendir(folder);
    if (descriptors == nullptr) {
        if (!Gone(errno)) look->everyProcessSeen = false;  // another user's, where this one is not root
        return;
    }
    for (dirent *fd; (fd = readdir(descriptors)) != nullptr;) {
        if (fd->d_name[0] == '.') continue;
        char link[sizeof folder + sizeof fd->d_name + 1];
        char target[PATH_MAX];
        snprintf(link, sizeof link, "%s/%s", folder, fd->d_name);
        const ssize_t length = readlink(link, target, sizeof target - 1);
        if (length < 0) {
            if (!Gone(errno)) look->everyProcessSeen = false;
            continue;
        }
        target[length] = '\0';
        if (strcmp(target, REQUEST_V2) == 0) ReadRequest(process, fd->d_name, chipName, offsets, busy, look);
        for (const char *first : REQUESTS_V1)
            if (strcmp(target, first) == 0) look->firstVersionOpen = true;
    }
    closedir(descriptors);
}

void LookForHolders(const char *chipName, const uint32_t (&offsets)[PORT_LINES], uint32_t busy,
                    HoldersLook *look)
{
    *look = {};
    look->everyProcessSeen = true;
    DIR *processes = opendir(PROCESSES);
    if (processes == nullptr) {
        look->everyProcessSeen = false;
        return;
    }
    for (dirent *entry; (entry = readdir(processes)) != nullptr;) {
        ProcessLook process = {entry->d_name, 0, "", false};
        if (IsProcess(entry->d_name, &process.process))
            LookAtProcess(&process, chipName, offsets, busy, look);
    }
    closedir(processes);
}

// "by process 12 (gpioset), " or "by processes 12 (gpioset) and 13 (gpioset), "; as fuser, every
// process that has the request open, a holder that forked too.
static void Holders(const LineHolders &holders, char (&by)[MESSAGE_SIZE])
{
    size_t length =
        static_cast<size_t>(snprintf(by, sizeof by, "by process%s ", holders.count > 1 ? "es" : ""));
    for (size_t i = 0; i < holders.count && i < HOLDERS_SHOWN && length < sizeof by; ++i) {
        const bool last = i + 1 == holders.count;
        const char *between = i == 0 ? "" : last ? " and " : ", ";
        length += static_cast<size_t>(snprintf(by + length, sizeof by - length, "%s%d (%s)", between,
                                               static_cast<int>(holders.process[i]), holders.command[i]));
    }
    if (holders.count > HOLDERS_SHOWN && length < sizeof by)
        length += static_cast<size_t>(
            snprintf(by + length, sizeof by - length, " and %zu more", holders.count - HOLDERS_SHOWN));
    if (length < sizeof by) snprintf(by + length, sizeof by - length, ", ");
}

void SayHeldLines(const char *path, const gpio_v2_line_info (&infos)[PORT_LINES], uint32_t busy,
                  const HoldersLook &look)
{
    const bool kernelKnown = look.everyProcessSeen && !look.firstVersionOpen;
    char line[MESSAGE_SIZE];
    size_t length = static_cast<size_t>(snprintf(line, sizeof line, "lines held on %s:", path));
    const char *between = "";
    for (size_t pin = 0; pin < PORT_LINES && length < sizeof line; ++pin) {
        if ((busy & (1u << pin)) == 0) continue;
        const gpio_v2_line_info &info = infos[pin];
        // The kernel's own users and programs that gave no name show none (debugfs shows "?").
        const int consumerLength = static_cast<int>(strnlen(info.consumer, sizeof info.consumer));
        const bool unnamed = consumerLength == 0 || strcmp(info.consumer, "?") == 0;
        char by[MESSAGE_SIZE] = "";
        if (look.pin[pin].count > 0)
            Holders(look.pin[pin], by);
        else if (kernelKnown)
            snprintf(by, sizeof by, "by the kernel (a driver or a hog), ");
        length += static_cast<size_t>(snprintf(line + length, sizeof line - length, "%s pin %zu (line %u) %s",
                                               between, pin, info.offset, by));
        if (length < sizeof line)
            length += static_cast<size_t>(snprintf(line + length, sizeof line - length,
                                                   unnamed ? "of no name" : "named \"%.*s\"", consumerLength,
                                                   info.consumer));
        between = ";";
    }
    Say("%s", line);
}
