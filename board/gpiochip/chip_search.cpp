// The search for a GPIO chip over /dev/gpiochip*, in the order of their numbers.
#include "board/gpiochip/chip_search.h"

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

static const char DEVICES[] = "/dev";
static const char CHIP_PREFIX[] = "gpiochip";
static const char GPIO_BUS[] = "/sys/bus/gpio";
static constexpr size_t MAX_CHIPS = 512;  // more than any board has; beyond it chips are unseen
static constexpr unsigned DECIMAL_BASE = 10;

bool ReadChipInfo(int fd, gpiochip_info *info) { return ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, info) == 0; }

bool IsGpioDevice(const char *path, const char **what, bool *missing)
{
    struct stat status = {};
    *missing = false;
    if (stat(path, &status) != 0) {
        *what = strerror(errno);
        *missing = errno == ENOENT;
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
    if (!AllDigits(digits) || strlen(digits) > sizeof "4294967295" - 2) return UINT_MAX;
    return static_cast<unsigned>(strtoul(digits, nullptr, DECIMAL_BASE));
}

struct ChipEntry {
    unsigned number;
    char name[GPIO_MAX_NAME_SIZE];
};

// A chip of /dev/gpiochip*, opened for a moment: info is null where it could not be read, error
// then says why. True to look at the next one.
using ChipVisit = bool (*)(const char *path, const gpiochip_info *info, int error, void *context);

// Each GPIO chip, by number; the count of those beyond what could be held.
static size_t ForEachChip(ChipVisit visit, void *context)
{
    ChipEntry chips[MAX_CHIPS];
    size_t count = 0;
    size_t unseen = 0;
    DIR *devices = opendir(DEVICES);
    if (devices == nullptr) return 1;
    for (dirent *entry; (entry = readdir(devices)) != nullptr;) {
        if (strncmp(entry->d_name, CHIP_PREFIX, sizeof CHIP_PREFIX - 1) != 0) continue;
        if (count == MAX_CHIPS || strlen(entry->d_name) >= sizeof chips[0].name) {
            ++unseen;
            continue;
        }
        chips[count].number = ChipNumber(entry->d_name);
        memcpy(chips[count].name, entry->d_name, strlen(entry->d_name) + 1);
        ++count;
    }
    closedir(devices);
    std::sort(chips, chips + count, [](const ChipEntry &a, const ChipEntry &b) {
        return a.number != b.number ? a.number < b.number : strcmp(a.name, b.name) < 0;
    });
    for (size_t i = 0; i < count; ++i) {
        char path[PATH_SIZE];
        snprintf(path, sizeof path, "%s/%s", DEVICES, chips[i].name);
        const char *what = nullptr;
        bool missing = false;
        if (!IsGpioDevice(path, &what, &missing)) continue;
        const int fd = open(path, O_RDWR | O_CLOEXEC);
        int error = fd < 0 ? errno : 0;
        gpiochip_info info = {};
        const bool read = fd >= 0 && ReadChipInfo(fd, &info);
        if (fd >= 0 && !read) error = errno;
        if (fd >= 0) close(fd);
        if (!visit(path, read ? &info : nullptr, error, context)) break;
    }
    return unseen;
}

struct LabelSearch {
    const char *label;
    ChipFound *found;
    bool foundOnce;
};

static bool VisitForLabel(const char *path, const gpiochip_info *info, int error, void *context)
{
    LabelSearch &search = *static_cast<LabelSearch *>(context);
    ChipFound &found = *search.found;
    if (info == nullptr) {
        // A chip removed between the listing and the look has no label to give.
        if (error == ENOENT || error == ENODEV) return true;
        if (ListEmpty(found.unreadable)) found.unreadableError = error;
        ListAdd(&found.unreadable, "%s", path);
        return true;
    }
    if (strncmp(info->label, search.label, sizeof info->label) != 0) return true;
    if (!search.foundOnce) {
        snprintf(found.path, sizeof found.path, "%s", path);
        search.foundOnce = true;
        return true;
    }
    snprintf(found.other, sizeof found.other, "%s", path);
    found.result = ChipLookup::LABEL_TWICE;
    return false;
}

static bool Exists(const char *path) { return access(path, F_OK) == 0; }

ChipFound FindChip(const char *chip)
{
    ChipFound found = {};
    found.result = ChipLookup::FOUND;
    if (strchr(chip, '/') != nullptr) {
        snprintf(found.path, sizeof found.path, "%s", chip);
        return found;
    }
    const bool numbered = AllDigits(chip);
    const bool named = strncmp(chip, CHIP_PREFIX, sizeof CHIP_PREFIX - 1) == 0;
    snprintf(found.path, sizeof found.path, "%s/%s%s", DEVICES, numbered ? CHIP_PREFIX : "", chip);
    if ((numbered || named) && Exists(found.path)) return found;
    found.path[0] = '\0';
    LabelSearch search = {chip, &found, false};
    const size_t unseen = ForEachChip(VisitForLabel, &search);
    if (unseen > 0) {
        ListAdd(&found.unreadable, "%zu chips beyond the first %zu", unseen, MAX_CHIPS);
    }
    if (found.result == ChipLookup::LABEL_TWICE) return found;
    const bool unreadable = !ListEmpty(found.unreadable);
    if (search.foundOnce)
        found.result = unreadable ? ChipLookup::LABEL_UNCERTAIN : ChipLookup::FOUND;
    else if (unreadable)
        found.result = ChipLookup::UNREADABLE;
    else
        found.result = numbered || named ? ChipLookup::NO_SUCH_CHIP : ChipLookup::NO_LABEL;
    return found;
}

static bool VisitForList(const char *, const gpiochip_info *info, int, void *context)
{
    if (info != nullptr)
        ListAdd(static_cast<TextList *>(context), "%.*s \"%.*s\" %u lines",
                static_cast<int>(sizeof info->name), info->name, static_cast<int>(sizeof info->label),
                info->label, info->lines);
    return true;
}

void ListChips(TextList *list) { ForEachChip(VisitForList, list); }
