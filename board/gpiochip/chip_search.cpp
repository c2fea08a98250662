// The search for a GPIO chip: every chip of the kernel's GPIO bus in sysfs, in the order of their
// numbers, each read through its node in /dev (the node of the same device number: a link or a
// second node of a chip is the same chip). Where the chips change during a search (a chip comes
// or goes), it is made again, so that what is said comes from one look at one set of chips.
#include "board/gpiochip/chip_search.h"
#include "board/gpiochip/paths.h"
#include "board/gpiochip/visible.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

const ChipPlaces SYSTEM_PLACES = {"/dev", "/sys"};
static const char CHIP_PREFIX[] = "gpiochip";
static const char BUS[] = "bus/gpio";
static const char BUS_DEVICES[] = "bus/gpio/devices";
static constexpr size_t MAX_CHIPS = 512;  // more than any board has; beyond it chips are unseen
static constexpr size_t NODE_NAME_SIZE = 64;
static constexpr int SEARCHES = 3;  // a search made again where the chips changed, up to this often
static constexpr unsigned DECIMAL_BASE = 10;

bool ReadChipInfo(int fd, gpiochip_info *info) { return ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, info) == 0; }

bool ChipGone(int error) { return error == ENOENT || error == ENODEV || error == ENXIO; }

bool IsGpioDevice(const ChipPlaces &places, const char *path, const char **what, bool *missing)
{
    *missing = false;
    const size_t length = strlen(path);
    if (length > 0 && path[length - 1] == '/') {
        *what = "a path that ends in a '/' names a folder";
        return false;
    }
    struct stat status = {};
    if (stat(path, &status) != 0) {
        *what = strerror(errno);
        *missing = errno == ENOENT;
        return false;
    }
    *what = "not a character device";
    if (!S_ISCHR(status.st_mode)) return false;
    char entry[sizeof "dev/char/4294967295:4294967295/subsystem"];
    snprintf(entry, sizeof entry, "dev/char/%u:%u/subsystem", major(status.st_rdev), minor(status.st_rdev));
    char subsystem[PATH_MAX];
    char bus[PATH_MAX];
    char itsBus[PATH_MAX];
    char gpioBus[PATH_MAX];
    if (JoinPath(subsystem, places.sys, entry) && JoinPath(bus, places.sys, BUS) &&
        realpath(subsystem, itsBus) != nullptr && realpath(bus, gpioBus) != nullptr &&
        strcmp(itsBus, gpioBus) == 0)
        return true;
    // A chip that goes takes its node away first: a node gone meanwhile was a chip, not another device.
    struct stat again = {};
    if (stat(path, &again) != 0 || again.st_rdev != status.st_rdev) {
        *what = strerror(ENOENT);
        *missing = true;
        return false;
    }
    *what = "a character device, but not of the GPIO bus";
    return false;
}

static bool AllDigits(const char *text)
{
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// The N of gpiochipN; UINT_MAX for a name of another form, which sorts last.
static unsigned ChipNumber(const char *name)
{
    const char *digits = name + sizeof CHIP_PREFIX - 1;
    if (strncmp(name, CHIP_PREFIX, sizeof CHIP_PREFIX - 1) != 0 || !AllDigits(digits) ||
        strlen(digits) > sizeof "4294967295" - 2)
        return UINT_MAX;
    return static_cast<unsigned>(strtoul(digits, nullptr, DECIMAL_BASE));
}

// A chip of the bus, or a node in /dev, by its name and device number.
struct Entry {
    unsigned number;
    char name[NODE_NAME_SIZE];
    dev_t device;
};

struct Entries {
    Entry entry[MAX_CHIPS];
    size_t count;
    size_t unseen;  // beyond what could be held
    int error;      // where the folder could not be listed
};

static bool ByNumber(const Entry &a, const Entry &b)
{
    return a.number != b.number ? a.number < b.number : strcmp(a.name, b.name) < 0;
}

// One decimal number of the text, up to the character that ends it; false for none or too large.
static bool Number(const char *text, char ends, unsigned *number, const char **after)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long value = strtoul(text, &end, DECIMAL_BASE);
    if (end == text || *end != ends || errno != 0 || value > UINT_MAX || text[0] < '0' || text[0] > '9')
        return false;
    *number = static_cast<unsigned>(value);
    *after = end + 1;
    return true;
}

// The device number a chip of the bus says in its dev file ("254:0").
static bool ReadDeviceNumber(const char *folder, const char *name, dev_t *device)
{
    char chip[PATH_MAX];
    char file[PATH_MAX];
    if (!JoinPath(chip, folder, name) || !JoinPath(file, chip, "dev")) return false;
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[sizeof "4294967295:4294967295\n"] = "";
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0) return false;
    text[length] = '\0';
    unsigned major = 0;
    unsigned minor = 0;
    const char *rest = text;
    if (!Number(rest, ':', &major, &rest) || !Number(rest, '\n', &minor, &rest)) return false;
    *device = makedev(major, minor);
    return true;
}

// The entries named gpiochip* of a folder: the bus's chips (with their dev files), or the nodes of
// /dev that are character devices (a link followed), by number.
static void List(const char *folder, bool bus, Entries *entries)
{
    entries->count = entries->unseen = 0;
    entries->error = 0;
    DIR *listing = opendir(folder);
    if (listing == nullptr) {
        entries->error = errno;
        return;
    }
    for (dirent *item; (item = readdir(listing)) != nullptr;) {
        if (strncmp(item->d_name, CHIP_PREFIX, sizeof CHIP_PREFIX - 1) != 0) continue;
        if (entries->count == MAX_CHIPS || strlen(item->d_name) >= NODE_NAME_SIZE) {
            ++entries->unseen;
            continue;
        }
        Entry &entry = entries->entry[entries->count];
        char path[PATH_MAX];
        struct stat status = {};
        if (bus ? !ReadDeviceNumber(folder, item->d_name, &entry.device)
                : !JoinPath(path, folder, item->d_name) || stat(path, &status) != 0 ||
                      !S_ISCHR(status.st_mode))
            continue;  // gone meanwhile (the bus is listed again afterwards), or no device node
        if (!bus) entry.device = status.st_rdev;
        entry.number = ChipNumber(item->d_name);
        memcpy(entry.name, item->d_name, strlen(item->d_name) + 1);  // shorter, as checked
        ++entries->count;
    }
    closedir(listing);
    std::sort(entries->entry, entries->entry + entries->count, ByNumber);
}

static bool SameEntries(const Entries &a, const Entries &b)
{
    if (a.count != b.count || a.unseen != b.unseen || a.error != b.error) return false;
    for (size_t i = 0; i < a.count; ++i)
        if (a.entry[i].device != b.entry[i].device || strcmp(a.entry[i].name, b.entry[i].name) != 0)
            return false;
    return true;
}

// A chip as one search saw it: its node, where it has one, and its information, where it could be
// read; else why not.
struct ChipSeen {
    const char *name;           // the kernel's: gpiochipN
    const char *node;           // null where it has none
    const gpiochip_info *info;  // null where it could not be read
    const char *reason;         // why not
};

using ChipVisit = void (*)(const ChipSeen &chip, void *context);

// Held at module level: a search at a time, and too large for the stack of a caller's thread.
static Entries g_bus;
static Entries g_busAfter;
static Entries g_nodes;

// The node of a chip: the one named as the chip where it has the chip's number, else the first.
static const Entry *NodeOf(const Entry &chip)
{
    const Entry *first = nullptr;
    for (size_t i = 0; i < g_nodes.count; ++i) {
        const Entry &node = g_nodes.entry[i];
        if (node.device != chip.device) continue;
        if (strcmp(node.name, chip.name) == 0) return &node;
        if (first == nullptr) first = &node;
    }
    return first;
}

// One look at every chip, by number; false where the chips changed during it.
static bool SearchOnce(const ChipPlaces &places, ChipVisit visit, void *context)
{
    char busFolder[PATH_MAX];
    if (!JoinPath(busFolder, places.sys, BUS_DEVICES)) return true;
    List(busFolder, true, &g_bus);
    List(places.devices, false, &g_nodes);
    bool steady = true;
    // Without the bus's list no chip is known, nor can one be opened (it is checked to be of the bus).
    if (g_bus.error != 0) visit({busFolder, nullptr, nullptr, strerror(g_bus.error)}, context);
    for (size_t i = 0; i < g_bus.count && steady; ++i) {
        const Entry &chip = g_bus.entry[i];
        const Entry *node = NodeOf(chip);
        char path[PATH_MAX];
        if (node == nullptr || !JoinPath(path, places.devices, node->name)) {
            char noNode[REASON_SIZE];
            snprintf(noNode, sizeof noNode, "no node in %s", places.devices);
            visit({chip.name, nullptr, nullptr, noNode}, context);
            continue;
        }
        const char *what = nullptr;
        bool missing = false;
        if (!IsGpioDevice(places, path, &what, &missing)) {
            steady = !missing;  // a node of the bus's chip that is gone now: the chip went
            if (!steady) break;
            visit({chip.name, path, nullptr, what}, context);
            continue;
        }
        const int fd = open(path, O_RDWR | O_CLOEXEC);
        gpiochip_info info = {};
        const bool read = fd >= 0 && ReadChipInfo(fd, &info);
        const int error = read ? 0 : errno;
        if (fd >= 0) close(fd);
        if (!read && ChipGone(error)) {
            steady = false;
            break;
        }
        visit({chip.name, path, read ? &info : nullptr, read ? "" : strerror(error)}, context);
    }
    // A node of a GPIO chip that the bus did not list: a chip that came meanwhile.
    for (size_t i = 0; i < g_nodes.count && steady; ++i) {
        bool listed = false;
        for (size_t j = 0; j < g_bus.count && !listed; ++j)
            listed = g_bus.entry[j].device == g_nodes.entry[i].device;
        char path[PATH_MAX];
        const char *what = nullptr;
        bool missing = false;
        if (!listed && JoinPath(path, places.devices, g_nodes.entry[i].name) &&
            IsGpioDevice(places, path, &what, &missing))
            steady = false;
    }
    List(busFolder, true, &g_busAfter);
    if (steady && g_bus.unseen > 0) {
        char beyond[REASON_SIZE];
        snprintf(beyond, sizeof beyond, "%zu chips beyond the first %zu", g_bus.unseen, MAX_CHIPS);
        visit({beyond, nullptr, nullptr, "more chips than are looked at"}, context);
    }
    return steady && SameEntries(g_bus, g_busAfter);
}

struct LabelSearch {
    const char *label;
    ChipFound *found;
    bool foundOnce;
};

static void VisitForLabel(const ChipSeen &chip, void *context)
{
    LabelSearch &search = *static_cast<LabelSearch *>(context);
    ChipFound &found = *search.found;
    char shown[ShownSize(PATH_MAX)];
    if (chip.info == nullptr && chip.name[0] == '/') {  // the bus's own folder: no chip is known
        if (ListEmpty(found.unreadable))
            snprintf(found.unreadableReason, sizeof found.unreadableReason, "%s", chip.reason);
        ListAdd(&found.unreadable, "%s", Shown(chip.name, PATH_MAX, shown));
        ListAdd(&found.chips, "none, as %s cannot be read (%s)", Shown(chip.name, PATH_MAX, shown),
                chip.reason);
        return;
    }
    if (chip.info == nullptr) {
        if (ListEmpty(found.unreadable))
            snprintf(found.unreadableReason, sizeof found.unreadableReason, "%s", chip.reason);
        const char *named = chip.node != nullptr ? chip.node : chip.name;
        ListAdd(&found.unreadable, "%s", Shown(named, PATH_MAX, shown));
        ListAdd(&found.chips, "%s (%s)", Shown(chip.name, PATH_MAX, shown), chip.reason);
        return;
    }
    const gpiochip_info &info = *chip.info;
    char label[ShownSize(sizeof info.label)];
    ListAdd(&found.chips, "%s \"%s\" %u lines", Shown(chip.name, PATH_MAX, shown),
            Shown(info.label, sizeof info.label, label), info.lines);
    if (strncmp(info.label, search.label, sizeof info.label) != 0) return;
    if (!search.foundOnce) {
        snprintf(found.path, sizeof found.path, "%s", chip.node);
        search.foundOnce = true;
    } else if (found.result != ChipLookup::LABEL_TWICE) {
        snprintf(found.other, sizeof found.other, "%s", chip.node);
        found.result = ChipLookup::LABEL_TWICE;
    }
}

static bool Exists(const char *path) { return access(path, F_OK) == 0; }

ChipFound FindChip(const ChipPlaces &places, const char *chip)
{
    ChipFound found = {};
    found.result = ChipLookup::FOUND;
    if (strchr(chip, '/') != nullptr) {
        snprintf(found.path, sizeof found.path, "%s", chip);
        return found;
    }
    const bool numbered = AllDigits(chip);
    const bool named = ChipNumber(chip) != UINT_MAX;
    snprintf(found.path, sizeof found.path, "%s/%s%s", places.devices, numbered ? CHIP_PREFIX : "", chip);
    if ((numbered || named) && Exists(found.path)) return found;
    LabelSearch search = {chip, &found, false};
    for (int searches = 1;; ++searches) {
        found = {};
        found.result = ChipLookup::FOUND;
        search.foundOnce = false;
        if (SearchOnce(places, VisitForLabel, &search)) break;
        if (searches == SEARCHES) {
            found = {};
            found.result = ChipLookup::CHANGING;
            return found;
        }
    }
    if (found.result == ChipLookup::LABEL_TWICE) return found;
    const bool unreadable = !ListEmpty(found.unreadable);
    if (search.foundOnce)
        found.result = unreadable ? ChipLookup::LABEL_UNCERTAIN : ChipLookup::FOUND;
    else if (numbered || named)
        found.result = ChipLookup::NO_SUCH_CHIP;
    else
        found.result = unreadable ? ChipLookup::UNREADABLE : ChipLookup::NO_LABEL;
    return found;
}
