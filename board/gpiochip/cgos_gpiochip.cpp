// Board library over a Linux GPIO chip: the port's eight pins are eight lines of one chip, named
// by VELMOR_GPIO_LINES, driven through the kernel's GPIO character device (uAPI v2, one request
// for the eight lines). It says on standard error which lines it took, once it has them, and a
// line for each failure, before the program's own report. No line is touched that nobody named,
// and no level or direction is guessed.
#define CGOS_BUILDING_LIBRARY
#include "board/cgos.h"
#include "board/gpiochip/port_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

static const char VARIABLE[] = "VELMOR_GPIO_LINES";
static const char BIAS_VARIABLE[] = "VELMOR_GPIO_BIAS";
static const char FORM[] =
    "the form is CHIP:LINES, the chip then the eight lines of pins 0 to 7, "
    "for example VELMOR_GPIO_LINES=gpiochip0:0-7";
static const char CONSUMER[] = "velmor-gpio-demo";
static const char DEVICES[] = "/dev";
static const char CHIP_PREFIX[] = "gpiochip";
static constexpr uint32_t HANDLE = 1;
static constexpr uint32_t UNIT = 0;
static constexpr uint32_t PORT_MASK = 0xFF;
static constexpr size_t PATH_SIZE = CHIP_TEXT_SIZE + sizeof "/dev/";
static constexpr size_t SHOWN_SIZE = 120;  // of the variable's value, in a message
static constexpr size_t BUSY_SIZE = 1024;
static const char GPIO_BUS[] = "/sys/bus/gpio";
static const char ACCESS_HINT[] =
    "access is usually given by the device's group (ls -l /dev/gpiochip*; then, for example, "
    "adduser $USER gpio and a new login)";

static bool g_initialized = false;
static int g_chip = -1;      // the chip's descriptor; -1 until opened (or where access is denied)
static int g_request = -1;   // the eight lines' request while the board is open
static int g_openError = 0;  // why the chip could not be opened, where that was for lack of permission
static char g_path[PATH_SIZE];
static uint32_t g_offsets[PORT_LINES];
static uint32_t g_direction = PORT_MASK;  // a set bit is an input, as the program's port has it
static bool g_directionKnown = false;     // g_direction is what the kernel last said
static uint32_t g_latch = 0;              // the bits last written, for the pins that drive
static uint64_t g_bias = 0;               // the bias of every pin while it is an input; 0: as it is

struct BiasName {
    const char *name;
    uint64_t flag;
};

// Floating inputs read noise on real hardware; the loopback wiring wants defined levels.
// "disable" as libgpiod 1.6's tools spell it.
static const BiasName BIASES[] = {{"pull-up", GPIO_V2_LINE_FLAG_BIAS_PULL_UP},
                                  {"pull-down", GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN},
                                  {"disabled", GPIO_V2_LINE_FLAG_BIAS_DISABLED},
                                  {"disable", GPIO_V2_LINE_FLAG_BIAS_DISABLED},
                                  {"as-is", 0}};

// One line for each failure, prefixed so that it says which library speaks.
static void Say(const char *text) { fprintf(stderr, "libCgos.so (GPIO chip): %s\n", text); }

static constexpr size_t LISTED_SIZE = 200;  // of a list of chips or lines in a message
static constexpr size_t MESSAGE_SIZE = WHY_SIZE + LISTED_SIZE + sizeof ACCESS_HINT + CHIP_TEXT_SIZE + 64;

static void Refuse(const char *value, const char *why)
{
    char line[MESSAGE_SIZE + SHOWN_SIZE + sizeof FORM + sizeof VARIABLE + 16];
    snprintf(line, sizeof line, "%s=\"%.*s\": %s; %s", VARIABLE, static_cast<int>(SHOWN_SIZE), value, why,
             FORM);
    Say(line);
}

static void SayFailure(const char *what)
{
    char line[BUSY_SIZE];
    snprintf(line, sizeof line, "%s %s: %s", what, g_path, strerror(errno));
    Say(line);
}

static bool IsChip(int fd, gpiochip_info *info) { return ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, info) == 0; }

// Opening a device can act on it (a serial port raises DTR, a watchdog arms itself): only a
// character device of the GPIO bus is opened, as libgpiod checks it. False with what it is, and
// whether it is there at all.
static bool IsGpioDevice(const char *path, const char **what, bool *missing = nullptr)
{
    struct stat status = {};
    if (stat(path, &status) != 0) {
        *what = strerror(errno);
        if (missing != nullptr) *missing = true;
        return false;
    }
    *what = "not a character device";
    if (!S_ISCHR(status.st_mode)) return false;
    char subsystem[PATH_MAX];
    char bus[PATH_MAX];
    snprintf(subsystem, sizeof subsystem, "/sys/dev/char/%u:%u/subsystem", major(status.st_rdev),
             minor(status.st_rdev));
    *what = "a character device, but not of the GPIO bus";
    return realpath(subsystem, bus) != nullptr && strcmp(bus, GPIO_BUS) == 0;
}

static bool PermissionDenied(int error) { return error == EACCES || error == EPERM; }

// Appends to a list, up to its size; "..." says it was cut.
static void Append(char (&list)[LISTED_SIZE], const char *item)
{
    const size_t length = strlen(list);
    if (length + strlen(item) + 3 >= sizeof list) {
        if (length + 4 < sizeof list && (length < 3 || strcmp(list + length - 3, "...") != 0))
            snprintf(list + length, sizeof list - length, "%s...", length > 0 ? ", " : "");
        return;
    }
    snprintf(list + length, sizeof list - length, "%s%s", length > 0 ? ", " : "", item);
}

// A chip of /dev/gpiochip*: info is null where it could not be opened, openError then says why.
// True to look at the next one.
using ChipVisit = bool (*)(const char *path, const gpiochip_info *info, int openError, void *context);

// Each GPIO chip of /dev/gpiochip*, opened for a moment.
static void ForEachChip(ChipVisit visit, void *context)
{
    DIR *devices = opendir(DEVICES);
    if (devices == nullptr) return;
    bool going = true;
    for (dirent *entry; going && (entry = readdir(devices)) != nullptr;) {
        if (strncmp(entry->d_name, CHIP_PREFIX, sizeof CHIP_PREFIX - 1) != 0) continue;
        char path[PATH_SIZE];
        snprintf(path, sizeof path, "%s/%.*s", DEVICES, static_cast<int>(CHIP_TEXT_SIZE), entry->d_name);
        const char *what = nullptr;
        if (!IsGpioDevice(path, &what)) continue;
        const int fd = open(path, O_RDWR | O_CLOEXEC);
        const int openError = fd < 0 ? errno : 0;
        gpiochip_info info = {};
        const bool read = fd >= 0 && IsChip(fd, &info);
        if (fd >= 0) close(fd);
        going = visit(path, read ? &info : nullptr, openError, context);
    }
    closedir(devices);
}

// The search for a label: the chip found, another with the same label, the chips not readable.
struct LabelSearch {
    const char *label;
    char found[PATH_SIZE];
    char twice[PATH_SIZE];
    char unreadable[LISTED_SIZE];
    int unreadableError;  // why the first of them could not be opened
};

static bool VisitForLabel(const char *path, const gpiochip_info *info, int openError, void *context)
{
    LabelSearch &search = *static_cast<LabelSearch *>(context);
    if (info == nullptr && PermissionDenied(openError)) {
        if (search.unreadable[0] == '\0') search.unreadableError = openError;
        Append(search.unreadable, path);
    }
    if (info != nullptr && strncmp(info->label, search.label, sizeof info->label) == 0)
        snprintf(search.found[0] == '\0' ? search.found : search.twice, PATH_SIZE, "%s", path);
    return search.twice[0] == '\0';
}

// The chips there are, as gpiodetect lists them: name, label, lines.
static bool VisitForList(const char *, const gpiochip_info *info, int, void *context)
{
    if (info == nullptr) return true;
    char item[sizeof info->name + sizeof info->label + 32];
    snprintf(item, sizeof item, "%.*s \"%.*s\" %u lines", static_cast<int>(sizeof info->name), info->name,
             static_cast<int>(sizeof info->label), info->label, info->lines);
    Append(*static_cast<char(*)[LISTED_SIZE]>(context), item);
    return true;
}

// The chip's path from the text, in g_path: gpiochipN, a path, or a label (searched for).
static bool AllDigits(const char *text)
{
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// The chip as libgpiod's tools take it: a path (anything with a '/'), gpiochipN, a number N for
// gpiochipN, or a label.
static bool ChipPath(const char *chip, LabelSearch *search)
{
    if (strchr(chip, '/') != nullptr) {
        snprintf(g_path, sizeof g_path, "%s", chip);
        return true;
    }
    if (AllDigits(chip)) {
        snprintf(g_path, sizeof g_path, "%s/%s%.*s", DEVICES, CHIP_PREFIX,
                 static_cast<int>(CHIP_TEXT_SIZE - 16), chip);
        if (access(g_path, F_OK) == 0) return true;
    }
    if (strncmp(chip, CHIP_PREFIX, sizeof CHIP_PREFIX - 1) == 0) {
        snprintf(g_path, sizeof g_path, "%s/%s", DEVICES, chip);
        if (access(g_path, F_OK) == 0) return true;
    }
    search->label = chip;
    ForEachChip(VisitForLabel, search);
    snprintf(g_path, sizeof g_path, "%s", search->found);
    return search->found[0] != '\0';
}

// The offsets of the lines named, on the chip; false with why.
static bool Resolve(const PortLines &port, const gpiochip_info &chip, char (&why)[WHY_SIZE])
{
    for (size_t pin = 0; pin < PORT_LINES; ++pin) {
        const LineRef &line = port.lines[pin];
        if (!line.byName) {
            if (line.offset >= chip.lines) {
                snprintf(why, WHY_SIZE, "%s has no line %u (its lines are 0 to %u)", g_path, line.offset,
                         chip.lines - 1);
                return false;
            }
            g_offsets[pin] = line.offset;
            continue;
        }
        // Whole names only, and each once: a name two lines share names neither.
        bool found = false;
        for (uint32_t offset = 0; offset < chip.lines; ++offset) {
            gpio_v2_line_info info = {};
            info.offset = offset;
            if (ioctl(g_chip, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0 ||
                strncmp(info.name, line.name, sizeof info.name) != 0)
                continue;
            if (found) {
                snprintf(why, WHY_SIZE,
                         "%s has two lines named %s (offsets %u and %u): name the line by its offset", g_path,
                         line.name, g_offsets[pin], offset);
                return false;
            }
            found = true;
            g_offsets[pin] = offset;
        }
        if (!found) {
            char named[LISTED_SIZE] = "";
            for (uint32_t offset = 0; offset < chip.lines; ++offset) {
                gpio_v2_line_info info = {};
                info.offset = offset;
                if (ioctl(g_chip, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0 || info.name[0] == '\0') continue;
                char item[sizeof info.name + 16];
                snprintf(item, sizeof item, "%u %.*s", offset, static_cast<int>(sizeof info.name), info.name);
                Append(named, item);
            }
            snprintf(why, WHY_SIZE, "%s has no line named %s (%s%s)", g_path, line.name,
                     named[0] != '\0' ? "its named lines: " : "none of its lines has a name", named);
            return false;
        }
    }
    int earlier = 0;
    const int pin = RepeatedLine(g_offsets, &earlier);
    if (pin < 0) return true;
    snprintf(why, WHY_SIZE, "line %u is named twice (pins %d and %d)", g_offsets[pin], earlier, pin);
    return false;
}

// Where the chip cannot be opened for lack of permission, the lines are checked when the board is
// opened, which then says so.
static bool OpenChip(const char *value, const PortLines &port)
{
    char why[MESSAGE_SIZE];
    char resolved[WHY_SIZE];
    LabelSearch search = {};
    const bool found = ChipPath(port.chip, &search);
    if (search.twice[0] != '\0') {
        snprintf(why, sizeof why, "the label %s is %s's and %s's: name the chip by its path", port.chip,
                 g_path, search.twice);
        Refuse(value, why);
        return false;
    }
    if (!found) {
        if (search.unreadable[0] != '\0')
            snprintf(why, sizeof why, "no GPIO chip %s that this user may open (%s: %s; %s)", port.chip,
                     search.unreadable, strerror(search.unreadableError), ACCESS_HINT);
        else {
            char chips[LISTED_SIZE] = "";
            ForEachChip(VisitForList, &chips);
            snprintf(why, sizeof why, "no GPIO chip %s (neither gpiochipN, a path nor a chip's label; %s%s)",
                     port.chip, chips[0] != '\0' ? "the chips: " : "no GPIO chip is there", chips);
        }
        Refuse(value, why);
        return false;
    }
    const char *what = nullptr;
    bool missing = false;
    if (!IsGpioDevice(g_path, &what, &missing)) {
        snprintf(why, sizeof why, missing ? "no GPIO chip %s (%s)" : "%s is not a GPIO chip (%s)", g_path,
                 what);
        Refuse(value, why);
        return false;
    }
    g_chip = open(g_path, O_RDWR | O_CLOEXEC);
    if (g_chip < 0 && PermissionDenied(errno)) {
        g_openError = errno;
        return true;
    }
    gpiochip_info chip = {};
    if (g_chip < 0 || !IsChip(g_chip, &chip)) {
        snprintf(why, sizeof why, g_chip < 0 ? "no GPIO chip %s (%s)" : "%s is not a GPIO chip (%s)", g_path,
                 strerror(errno));
        Refuse(value, why);
        return false;
    }
    // The line requests of uAPI v2 came with Linux 5.10; before it the ioctl is unknown.
    gpio_v2_line_info probe = {};
    if (chip.lines > 0 && ioctl(g_chip, GPIO_V2_GET_LINEINFO_IOCTL, &probe) != 0 &&
        (errno == ENOTTY || errno == EINVAL)) {
        snprintf(why, sizeof why, "%s has no GPIO uAPI v2 (%s): Linux 5.10 or later is needed", g_path,
                 strerror(errno));
        Refuse(value, why);
        return false;
    }
    if (Resolve(port, chip, resolved)) return true;
    Refuse(value, resolved);
    return false;
}

// VELMOR_GPIO_BIAS, unset or one of its values; false, said, for another.
static bool ReadBias()
{
    const char *value = getenv(BIAS_VARIABLE);
    g_bias = 0;
    if (value == nullptr) return true;
    // Blanks around the value are allowed, as around VELMOR_GPIO_LINES's parts; set but empty is
    // as unset.
    const char *start = value;
    while (*start == ' ' || *start == '\t') ++start;
    size_t length = strlen(start);
    while (length > 0 && (start[length - 1] == ' ' || start[length - 1] == '\t')) --length;
    if (length == 0) return true;
    for (const BiasName &bias : BIASES)
        if (strlen(bias.name) == length && strncmp(start, bias.name, length) == 0) {
            g_bias = bias.flag;
            return true;
        }
    char line[SHOWN_SIZE + 256];
    snprintf(line, sizeof line,
             "%s=\"%.*s\": the bias of the pins that are inputs is pull-up, pull-down, disabled or as-is "
             "(as-is, or unset, leaves the lines as they are), for example %s=pull-down",
             BIAS_VARIABLE, static_cast<int>(SHOWN_SIZE), value, BIAS_VARIABLE);
    Say(line);
    return false;
}

uint32_t CgosLibInitialize(void)
{
    if (g_initialized) return 1;
    if (!ReadBias()) return 0;
    const char *value = getenv(VARIABLE);
    if (value == nullptr || value[0] == '\0') {
        char line[sizeof FORM + 128];
        snprintf(line, sizeof line, "%s is not set: no line is driven that nobody named; %s", VARIABLE, FORM);
        Say(line);
        return 0;
    }
    PortLines port;
    char why[WHY_SIZE];
    if (!ParsePortLines(value, &port, why)) {
        Refuse(value, why);
        return 0;
    }
    if (!OpenChip(value, port)) {
        if (g_chip >= 0) close(g_chip);
        g_chip = -1;
        return 0;
    }
    g_initialized = true;
    g_direction = PORT_MASK;
    g_directionKnown = false;
    g_latch = 0;
    return 1;
}

uint32_t CgosLibIsAvailable(void) { return g_initialized ? 1 : 0; }

// The lines' directions as the kernel has them: a pin whose line is no output is an input. A line
// whose info cannot be read leaves every direction unknown (never guessed): false, errno telling
// why, until a read succeeds.
static bool ReadDirections()
{
    uint32_t direction = PORT_MASK;
    for (size_t pin = 0; pin < PORT_LINES; ++pin) {
        gpio_v2_line_info info = {};
        info.offset = g_offsets[pin];
        if (ioctl(g_chip, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0) {
            g_directionKnown = false;
            return false;
        }
        if ((info.flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0) direction &= ~(1u << pin);
    }
    g_direction = direction;
    g_directionKnown = true;
    return true;
}

// A port call that needs the directions: where they are unknown they are read again first, and
// where that fails the call fails, said.
static bool DirectionsKnown()
{
    if (g_directionKnown || ReadDirections()) return true;
    SayFailure("the pins' directions are not known: reading them from");
    return false;
}

// What the program was given, on standard error as the simulator says what it is: the chip, the
// line of each pin (ranges where they run on), and the bias asked for.
static void SayLinesTaken()
{
    gpiochip_info chip = {};
    if (!IsChip(g_chip, &chip)) return;
    char lines[LISTED_SIZE] = "";
    for (size_t pin = 0; pin < PORT_LINES;) {
        size_t last = pin;
        while (last + 1 < PORT_LINES && g_offsets[last + 1] == g_offsets[last] + 1) ++last;
        char item[64];
        if (last == pin)
            snprintf(item, sizeof item, "pin %zu line %u", pin, g_offsets[pin]);
        else
            snprintf(item, sizeof item, "pins %zu-%zu lines %u-%u", pin, last, g_offsets[pin],
                     g_offsets[last]);
        Append(lines, item);
        pin = last + 1;
    }
    const char *bias = "";
    for (const BiasName &named : BIASES)
        if (named.flag == g_bias && g_bias != 0) {
            bias = named.name;
            break;
        }
    char line[BUSY_SIZE];
    snprintf(line, sizeof line, "%s (%.*s \"%.*s\"): %s%s%s", g_path, static_cast<int>(sizeof chip.name),
             chip.name, static_cast<int>(sizeof chip.label), chip.label, lines,
             bias[0] != '\0' ? "; bias " : "", bias);
    Say(line);
}

// Who holds the port's busy lines, as the kernel says it: a request of the second version of the
// interface lists its chip and lines in its descriptor's fdinfo; one of the first version
// ("gpio-linehandle", "gpio-event": libgpiod 1.6's gpioset and gpiomon) lists nothing.
struct Holders {
    const char *chipName;                // ours, as fdinfo names it: gpiochipN
    uint32_t busy;                       // the pins whose lines are held
    pid_t holder[PORT_LINES];            // the process that holds each pin's line, or 0
    char command[PORT_LINES][NAME_MAX];  // its command, as fuser names it
    bool firstVersionOpen;               // a request of the first version is open somewhere
    bool everyProcessSeen;               // every process's descriptors could be read
};

static void ReadCommand(const char *process, char *command, size_t size)
{
    char path[PATH_MAX];
    snprintf(path, sizeof path, "/proc/%.*s/comm", static_cast<int>(NAME_MAX), process);
    FILE *file = fopen(path, "re");
    command[0] = '\0';
    if (file == nullptr) return;
    if (fgets(command, static_cast<int>(size), file) != nullptr) command[strcspn(command, "\n")] = '\0';
    fclose(file);
}

// The lines of our chip a request of the second version holds, from its fdinfo.
static void ReadRequest(const char *process, const char *fd, Holders *holders)
{
    char path[PATH_MAX];
    snprintf(path, sizeof path, "/proc/%.*s/fdinfo/%.*s", static_cast<int>(NAME_MAX), process,
             static_cast<int>(NAME_MAX), fd);
    FILE *info = fopen(path, "re");
    if (info == nullptr) {
        holders->everyProcessSeen = false;
        return;
    }
    static const char CHIP_FIELD[] = "gpio-chip:";
    static const char LINE_FIELD[] = "gpio-line:";
    const size_t chipLength = strlen(holders->chipName);
    bool ours = false;
    char line[256];
    while (fgets(line, sizeof line, info) != nullptr) {
        if (strncmp(line, CHIP_FIELD, sizeof CHIP_FIELD - 1) == 0) {
            const char *name = line + sizeof CHIP_FIELD - 1;
            name += strspn(name, " \t");
            ours = strncmp(name, holders->chipName, chipLength) == 0 &&
                   (name[chipLength] == '\n' || name[chipLength] == '\0');
        }
        if (!ours || strncmp(line, LINE_FIELD, sizeof LINE_FIELD - 1) != 0) continue;
        const char *number = line + sizeof LINE_FIELD - 1;
        char *end = nullptr;
        errno = 0;
        const unsigned long offset = strtoul(number, &end, 10);
        if (end == number || errno != 0) continue;
        for (size_t pin = 0; pin < PORT_LINES; ++pin)
            if (g_offsets[pin] == offset && (holders->busy & (1u << pin)) != 0) {
                holders->holder[pin] = static_cast<pid_t>(strtol(process, nullptr, 10));
                ReadCommand(process, holders->command[pin], sizeof holders->command[pin]);
            }
    }
    fclose(info);
}

static void FindHolders(Holders *holders)
{
    DIR *processes = opendir("/proc");
    if (processes == nullptr) {
        holders->everyProcessSeen = false;
        return;
    }
    for (dirent *process; (process = readdir(processes)) != nullptr;) {
        if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
        char folder[PATH_MAX];
        snprintf(folder, sizeof folder, "/proc/%.*s/fd", static_cast<int>(NAME_MAX), process->d_name);
        DIR *descriptors = opendir(folder);
        if (descriptors == nullptr) {
            holders->everyProcessSeen = false;  // another user's, where this one is not root
            continue;
        }
        for (dirent *fd; (fd = readdir(descriptors)) != nullptr;) {
            char link[PATH_MAX + NAME_MAX + 2];
            char target[PATH_MAX];
            snprintf(link, sizeof link, "%s/%.*s", folder, static_cast<int>(NAME_MAX), fd->d_name);
            const ssize_t length = readlink(link, target, sizeof target - 1);
            if (length <= 0) continue;
            target[length] = '\0';
            if (strcmp(target, "anon_inode:gpio-line") == 0)
                ReadRequest(process->d_name, fd->d_name, holders);
            else if (strcmp(target, "anon_inode:gpio-linehandle") == 0 ||
                     strcmp(target, "anon_inode:gpio-event") == 0)
                holders->firstVersionOpen = true;
        }
        closedir(descriptors);
    }
    closedir(processes);
}

// Each busy line, with the one that holds it, decided for each line: a program where a request
// holds it (its process and command, as fuser names them), the kernel (a driver, or a hog that
// holds a line from the start) where no request of any program can be holding it, and where that
// cannot be known (a request of the first version is open, or some process's descriptors could
// not be read) only the name it is held under.
static void SayBusy()
{
    Holders holders = {};
    holders.chipName = strrchr(g_path, '/') != nullptr ? strrchr(g_path, '/') + 1 : g_path;
    holders.everyProcessSeen = true;
    gpio_v2_line_info infos[PORT_LINES] = {};
    for (size_t pin = 0; pin < PORT_LINES; ++pin) {
        infos[pin].offset = g_offsets[pin];
        if (ioctl(g_chip, GPIO_V2_GET_LINEINFO_IOCTL, &infos[pin]) == 0 &&
            (infos[pin].flags & GPIO_V2_LINE_FLAG_USED) != 0)
            holders.busy |= 1u << pin;
    }
    // A chip named by a path to a link or by its label: fdinfo names the device itself.
    gpiochip_info chip = {};
    if (IsChip(g_chip, &chip)) holders.chipName = chip.name;
    FindHolders(&holders);
    const bool kernelKnown = holders.everyProcessSeen && !holders.firstVersionOpen;
    char line[BUSY_SIZE];
    int length = snprintf(line, sizeof line, "lines held on %s:", g_path);
    const char *between = "";
    for (size_t pin = 0; pin < PORT_LINES && length > 0 && static_cast<size_t>(length) < sizeof line; ++pin) {
        if ((holders.busy & (1u << pin)) == 0) continue;
        const gpio_v2_line_info &info = infos[pin];
        // The kernel's own users and programs that gave no name show none (debugfs shows "?").
        const bool unnamed = info.consumer[0] == '\0' || strcmp(info.consumer, "?") == 0;
        char name[sizeof info.consumer + 16];
        snprintf(name, sizeof name, unnamed ? "of no name" : "named \"%.*s\"",
                 static_cast<int>(sizeof info.consumer), info.consumer);
        char by[NAME_MAX + 64] = "";
        if (holders.holder[pin] != 0)
            snprintf(by, sizeof by, "by process %d (%s), ", static_cast<int>(holders.holder[pin]),
                     holders.command[pin]);
        else if (kernelKnown)
            snprintf(by, sizeof by, "by the kernel (a driver or a hog), ");
        length += snprintf(line + length, sizeof line - static_cast<size_t>(length),
                           "%s pin %zu (line %u) %s%s", between, pin, info.offset, by, name);
        between = ";";
    }
    Say(line);
}

static bool ApplyDirections(uint32_t direction, const char *doing);

// The eight lines as they are: no direction or value changes with the request.
uint32_t CgosBoardOpen(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    if (!g_initialized || a != 0 || b != 0 || c != 0 || d != 0) return 0;
    if (g_request >= 0) return HANDLE;
    if (g_chip < 0) {
        char line[BUSY_SIZE];
        snprintf(line, sizeof line,
                 "%s: %s; access is usually given by the device's group (ls -l %s; then, for example, "
                 "adduser $USER gpio and a new login)",
                 g_path, strerror(g_openError), g_path);
        Say(line);
        return 0;
    }
    gpio_v2_line_request request = {};
    memcpy(request.offsets, g_offsets, sizeof g_offsets);
    snprintf(request.consumer, sizeof request.consumer, "%s", CONSUMER);
    request.num_lines = PORT_LINES;
    if (ioctl(g_chip, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
        if (errno == EBUSY)
            SayBusy();
        else
            SayFailure("requesting the port's lines on");
        return 0;
    }
    g_request = request.fd;
    // The port's directions are the lines' own until the program sets them, and the latch holds
    // the levels the outputs drive: a later change of direction keeps them. Neither is guessed:
    // where the kernel cannot say, the board does not open.
    gpio_v2_line_values levels = {};
    levels.mask = PORT_MASK;
    const bool directionsRead = ReadDirections();
    if (!directionsRead) SayFailure("reading the pins' directions on");
    const bool levelsRead = directionsRead && ioctl(g_request, GPIO_V2_LINE_GET_VALUES_IOCTL, &levels) == 0;
    if (directionsRead && !levelsRead) SayFailure("reading the levels of the pins on");
    g_latch = static_cast<uint32_t>(levels.bits) & ~g_direction & PORT_MASK;
    // A bias asked for holds from the request on, the directions as they are.
    if (!levelsRead || (g_bias != 0 && (g_direction & PORT_MASK) != 0 &&
                        !ApplyDirections(g_direction, "setting the inputs' bias on"))) {
        close(g_request);
        g_request = -1;
        return 0;
    }
    SayLinesTaken();
    return HANDLE;
}

uint32_t CgosBoardClose(uint32_t handle)
{
    if (!g_initialized || handle != HANDLE || g_request < 0) return 0;
    close(g_request);
    g_request = -1;
    return 1;
}

uint32_t CgosLibUninitialize(void)
{
    if (!g_initialized) return 0;
    if (g_request >= 0) close(g_request);
    if (g_chip >= 0) close(g_chip);
    g_request = g_chip = -1;
    g_initialized = false;
    return 1;
}

static bool ValidPortCall(uint32_t handle, uint32_t unit)
{
    return g_initialized && g_request >= 0 && handle == HANDLE && unit == UNIT;
}

// One reconfiguration: the pins that become outputs drive their latched bits in it; the inputs get
// the bias asked for.
static bool Reconfigure(uint32_t direction, const char *doing)
{
    const uint32_t outputs = ~direction & PORT_MASK;
    gpio_v2_line_config config = {};
    config.flags = GPIO_V2_LINE_FLAG_INPUT | g_bias;
    if (outputs != 0) {
        config.num_attrs = 2;
        config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
        config.attrs[0].attr.flags = GPIO_V2_LINE_FLAG_OUTPUT;
        config.attrs[0].mask = outputs;
        config.attrs[1].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
        config.attrs[1].attr.values = g_latch & outputs;
        config.attrs[1].mask = outputs;
    }
    if (ioctl(g_request, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config) != 0) {
        SayFailure(doing);
        // The kernel stops at the first line it refuses: the ones before it are changed.
        ReadDirections();
        return false;
    }
    g_direction = direction;
    return true;
}

// Break before make: the kernel changes the lines one by one in the request's order, so where one
// change turns outputs into inputs and inputs into outputs (pins 0-3 and 4-7, wired to each other,
// trading places), the lines that stop driving are made inputs first, and only then the others
// outputs: both ends of a wire never drive at once. One reconfiguration where only one kind changes.
static bool ApplyDirections(uint32_t direction, const char *doing = "setting the pins' directions on")
{
    if (!DirectionsKnown()) return false;
    const uint32_t outputsNow = ~g_direction & PORT_MASK;
    const uint32_t outputs = ~direction & PORT_MASK;
    const bool breaking = (outputsNow & ~outputs) != 0;
    const bool making = (outputs & ~outputsNow) != 0;
    if (breaking && making && !Reconfigure(~(outputsNow & outputs) & PORT_MASK, doing)) return false;
    return Reconfigure(direction, doing);
}

uint32_t CgosIOSetDirection(uint32_t handle, uint32_t unit, uint32_t direction)
{
    if (!ValidPortCall(handle, unit) || direction > PORT_MASK) return 0;
    return ApplyDirections(direction) ? 1 : 0;
}

uint32_t CgosIORead(uint32_t handle, uint32_t unit, uint32_t *value)
{
    if (!ValidPortCall(handle, unit) || value == nullptr) return 0;
    gpio_v2_line_values levels = {};
    levels.mask = PORT_MASK;
    if (ioctl(g_request, GPIO_V2_LINE_GET_VALUES_IOCTL, &levels) != 0) {
        SayFailure("reading the pins of");
        return 0;
    }
    *value = static_cast<uint32_t>(levels.bits & PORT_MASK);
    return 1;
}

// The input pins' bits are kept for when they become outputs.
uint32_t CgosIOWrite(uint32_t handle, uint32_t unit, uint32_t value)
{
    if (!ValidPortCall(handle, unit) || value > PORT_MASK || !DirectionsKnown()) return 0;
    const uint32_t outputs = ~g_direction & PORT_MASK;
    if (outputs != 0) {
        gpio_v2_line_values levels = {};
        levels.bits = value & outputs;
        levels.mask = outputs;
        if (ioctl(g_request, GPIO_V2_LINE_SET_VALUES_IOCTL, &levels) != 0) {
            SayFailure("writing the pins of");
            return 0;
        }
    }
    g_latch = value;
    return 1;
}
