// Opening the port's chip and finding its lines, from the setting to the offsets.
#include "board/gpiochip/port_chip.h"
#include "board/gpiochip/cut_names.h"
#include "board/gpiochip/messages.h"
#include "board/gpiochip/visible.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

static const char VARIABLE[] = "VELMOR_GPIO_LINES";
static const char FORM[] =
    "the form is CHIP:LINES, the chip then the eight lines of pins 0 to 7, "
    "for example VELMOR_GPIO_LINES=gpiochip0:0-7";
static const char SEPARATORS[] = ",:";
static constexpr size_t SHOWN_SIZE = 120;  // bytes of the variable's value, in a message
static constexpr int SEARCHES = 3;  // the chip looked for again where it went meanwhile, up to this often

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, its arguments checked by the compiler
static void Refuse(const char *value, const char *format, ...) GPIOCHIP_PRINTF(2, 3);
// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, its arguments checked by the compiler
static void Refuse(const char *value, const char *format, ...)
{
    char why[MESSAGE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the analyzer misses va_start
    vsnprintf(why, sizeof why, format, arguments);
    va_end(arguments);
    char shown[ShownSize(SHOWN_SIZE)];
    Say("%s=\"%s\": %s; %s", VARIABLE, Shown(value, SHOWN_SIZE, shown), why, FORM);
}

bool ReadLineInfo(int fd, uint32_t offset, gpio_v2_line_info *info)
{
    *info = {};
    info->offset = offset;
    return ioctl(fd, GPIO_V2_GET_LINEINFO_IOCTL, info) == 0;
}

bool ReadPortInfo(const PortChip &chip, gpio_v2_line_info (&infos)[PORT_LINES])
{
    for (size_t pin = 0; pin < PORT_LINES; ++pin)
        if (!ReadLineInfo(chip.fd, chip.offsets[pin], &infos[pin])) return false;
    return true;
}

// Each line of the chip whose information can be read, in the order of the offsets.
template <typename Visit>
static void ForEachLine(int fd, uint32_t lines, Visit visit)
{
    for (uint32_t offset = 0; offset < lines; ++offset) {
        gpio_v2_line_info info;
        if (ReadLineInfo(fd, offset, &info)) visit(info);
    }
}

static int NameLength(const gpio_v2_line_info &info)
{
    return static_cast<int>(strnlen(info.name, sizeof info.name));
}

static void ListNamedLines(int fd, uint32_t lines, TextList *named)
{
    ForEachLine(fd, lines, [&](const gpio_v2_line_info &info) {
        if (info.name[0] == '\0') return;
        char name[ShownSize(sizeof info.name)];
        ListAdd(named, "%u %s", info.offset, Shown(info.name, sizeof info.name, name));
    });
}

// A line whose name holds a ',' or a ':', written in the setting's items (the text after the
// chip's ':') at the item that named no line: the setting cannot name it, as it cuts the name
// apart. Said, with the offset that can name it.
static bool RefusedNameWithSeparator(const char *value, const char *path, int fd, uint32_t lines,
                                     const char *items, size_t failing)
{
    bool said = false;
    ForEachLine(fd, lines, [&](const gpio_v2_line_info &info) {
        char name[sizeof info.name + 1];
        snprintf(name, sizeof name, "%.*s", NameLength(info), info.name);
        if (said || strpbrk(name, SEPARATORS) == nullptr || !NameCutIntoItems(items, failing, name)) return;
        char shownPath[ShownSize(PATH_SIZE)];
        char shownName[ShownSize(sizeof name)];
        Refuse(value,
               "line %u of %s is named %s, and a name with a ',' or a ':' cannot be written in %s: name "
               "that line by its offset, %u",
               info.offset, Shown(path, PATH_SIZE, shownPath), Shown(name, sizeof name, shownName), VARIABLE,
               info.offset);
        said = true;
    });
    return said;
}

// The lines' part of the setting: after its last ':'.
static const char *ItemsOf(const char *value)
{
    const char *colon = strrchr(value, ':');
    return colon != nullptr ? colon + 1 : value;
}

static void RefuseUnknownName(const char *value, const char *path, int fd, uint32_t lines, const char *name,
                              bool miscounted)
{
    const char *items = ItemsOf(value);
    if (RefusedNameWithSeparator(value, path, fd, lines, items, ItemIndex(items, name))) return;
    TextList named = {};
    ListNamedLines(fd, lines, &named);
    const char *list = ListEmpty(named) ? "none of its lines has a name" : ListText(&named);
    char shownPath[ShownSize(PATH_SIZE)];
    char shownName[ShownSize(LINE_NAME_SIZE)];
    Shown(path, PATH_SIZE, shownPath);
    Shown(name, LINE_NAME_SIZE, shownName);
    if (miscounted)
        Refuse(value, "%s is neither an offset, a range nor a line of %s (%s%s)", shownName, shownPath,
               ListEmpty(named) ? "" : "its named lines: ", list);
    else
        Refuse(value, "%s has no line named %s (%s%s)", shownPath, shownName,
               ListEmpty(named) ? "" : "its named lines: ", list);
}

// The offsets of the lines named, on the chip; false, said, where one is not there or is named
// twice. Names are whole, and each names one line: a name two lines share names neither.
static bool ResolveLines(const char *value, const PortLines &port, uint32_t lines, PortChip *chip)
{
    for (size_t pin = 0; pin < PORT_LINES; ++pin) {
        const LineRef &line = port.lines[pin];
        if (!line.byName && line.offset >= lines) {
            char shownPath[ShownSize(PATH_SIZE)];
            Refuse(value, "%s has no line %u (its lines are 0 to %u)",
                   Shown(chip->path, PATH_SIZE, shownPath), line.offset, lines - 1);
            return false;
        }
        chip->offsets[pin] = line.offset;
    }
    bool found[PORT_LINES] = {};
    bool twice = false;
    ForEachLine(chip->fd, lines, [&](const gpio_v2_line_info &info) {
        for (size_t pin = 0; pin < PORT_LINES && !twice; ++pin) {
            const LineRef &line = port.lines[pin];
            if (!line.byName || strncmp(info.name, line.name, sizeof info.name) != 0) continue;
            if (found[pin]) {
                char shownPath[ShownSize(PATH_SIZE)];
                char shownName[ShownSize(LINE_NAME_SIZE)];
                Refuse(value, "%s has two lines named %s (offsets %u and %u): name the line by its offset",
                       Shown(chip->path, PATH_SIZE, shownPath), Shown(line.name, LINE_NAME_SIZE, shownName),
                       chip->offsets[pin], info.offset);
                twice = true;
            }
            found[pin] = true;
            chip->offsets[pin] = info.offset;
        }
    });
    if (twice) return false;
    for (size_t pin = 0; pin < PORT_LINES; ++pin)
        if (port.lines[pin].byName && !found[pin]) {
            RefuseUnknownName(value, chip->path, chip->fd, lines, port.lines[pin].name, false);
            return false;
        }
    int earlier = 0;
    const int pin = RepeatedLine(chip->offsets, &earlier);
    if (pin < 0) return true;
    Refuse(value, "line %u is named twice (pins %d and %d)", chip->offsets[pin], earlier, pin);
    return false;
}

// A list of another length than eight that holds names: the first that is none of the chip's lines
// is said (a slip such as "8-15;" is a name to the parser); where every name is a line, the count.
static void RefuseMiscounted(const char *value, const PortLines &port, const char *count,
                             const PortChip &chip, uint32_t lines)
{
    for (size_t i = 0; i < port.nameCount && i < NAMES_KEPT; ++i) {
        bool known = false;
        ForEachLine(chip.fd, lines, [&](const gpio_v2_line_info &info) {
            known = known || strncmp(info.name, port.names[i], sizeof info.name) == 0;
        });
        if (!known) {
            RefuseUnknownName(value, chip.path, chip.fd, lines, port.names[i], true);
            return;
        }
    }
    Refuse(value, "%s", count);
}

// The chip text is no chip, and holds a ':': where its part before a ':' is a chip with a line whose
// name holds that ':', the line's name was cut there.
static bool RefusedChipCutAtAName(const char *value, const char *chipText)
{
    const char *chipStart = strstr(value, chipText);  // the chip's text as written, blanks before it aside
    for (const char *colon = strchr(chipText, ':'); colon != nullptr; colon = strchr(colon + 1, ':')) {
        char prefix[CHIP_TEXT_SIZE];
        snprintf(prefix, sizeof prefix, "%.*s", static_cast<int>(colon - chipText), chipText);
        const ChipFound found = FindChip(SYSTEM_PLACES, prefix);
        if (found.result != ChipLookup::FOUND || chipStart == nullptr) continue;
        const char *what = nullptr;
        bool missing = false;
        const int fd = IsGpioDevice(SYSTEM_PLACES, found.path, &what, &missing)
                           ? open(found.path, O_RDWR | O_CLOEXEC)
                           : -1;
        gpiochip_info info = {};
        const char *items = chipStart + (colon - chipText) + 1;
        const bool said = fd >= 0 && ReadChipInfo(fd, &info) &&
                          RefusedNameWithSeparator(value, found.path, fd, info.lines, items, 0);
        if (fd >= 0) close(fd);
        if (said) return true;
    }
    return false;
}

static bool PermissionDenied(int error) { return error == EACCES || error == EPERM; }

static bool PermissionDenied(const char *reason)
{
    return strcmp(reason, strerror(EACCES)) == 0 || strcmp(reason, strerror(EPERM)) == 0;
}

// What became of looking for the chip, and of opening it.
enum class Step { DONE, REFUSED, GONE };

static void RefuseChanging(const char *value, const char *chipText)
{
    char shownChip[ShownSize(CHIP_TEXT_SIZE)];
    Refuse(value, "the GPIO chips changed while %s was looked for (a chip came or went, %d times): try again",
           Shown(chipText, CHIP_TEXT_SIZE, shownChip), SEARCHES);
}

// The chip's path from the setting; refused, said, where it names no chip or a label not only one's.
static Step FoundChip(const char *value, const char *chipText, PortChip *chip)
{
    ChipFound found = FindChip(SYSTEM_PLACES, chipText);
    snprintf(chip->path, sizeof chip->path, "%s", found.path);
    char shownChip[ShownSize(CHIP_TEXT_SIZE)];
    char shownPath[ShownSize(PATH_SIZE)];
    char shownOther[ShownSize(PATH_SIZE)];
    Shown(chipText, CHIP_TEXT_SIZE, shownChip);
    Shown(found.path, PATH_SIZE, shownPath);
    Shown(found.other, PATH_SIZE, shownOther);
    switch (found.result) {
    case ChipLookup::FOUND:
        return Step::DONE;
    case ChipLookup::CHANGING:
        RefuseChanging(value, chipText);
        return Step::REFUSED;
    case ChipLookup::LABEL_TWICE:
        Refuse(value, "the label %s is %s's and %s's: name the chip by its path or number", shownChip,
               shownPath, shownOther);
        return Step::REFUSED;
    case ChipLookup::LABEL_UNCERTAIN:
        Refuse(
            value,
            "the label %s is %s's, but %s could not be read (%s) and may have it too: name the chip by its "
            "path or number",
            shownChip, shownPath, ListText(&found.unreadable), found.unreadableReason);
        return Step::REFUSED;
    case ChipLookup::UNREADABLE: {
        if (RefusedChipCutAtAName(value, chipText)) return Step::REFUSED;
        char hint[ACCESS_HINT_SIZE] = "";
        const bool denied = PermissionDenied(found.unreadableReason);
        Refuse(value,
               "no GPIO chip %s that this user may open (%s: %s%s%s); or name the chip by its path or number",
               shownChip, ListText(&found.unreadable), found.unreadableReason, denied ? "; " : "",
               denied ? AccessHint("/dev/gpiochip*", hint) : "");
        return Step::REFUSED;
    }
    case ChipLookup::NO_SUCH_CHIP:
    case ChipLookup::NO_LABEL:
        break;
    }
    if (RefusedChipCutAtAName(value, chipText)) return Step::REFUSED;
    const bool none = ListEmpty(found.chips);
    const char *list = none ? "no GPIO chip is there" : ListText(&found.chips);
    if (found.result == ChipLookup::NO_SUCH_CHIP)
        Refuse(value, "no GPIO chip %s: there is no such chip (%s%s)", shownChip,
               none ? "" : "the chips: ", list);
    else
        Refuse(value, "no GPIO chip %s (neither gpiochipN, a path nor a chip's label; %s%s)", shownChip,
               none ? "" : "the chips: ", list);
    return Step::REFUSED;
}

// Opens the chip found; refused, said, where it is no GPIO chip of the second interface. A chip
// the search found that is gone when opened is not said: it is looked for again.
static Step OpenedChip(const char *value, PortChip *chip, bool searched, gpiochip_info *info)
{
    const char *what = nullptr;
    bool missing = false;
    char shownPath[ShownSize(PATH_SIZE)];
    Shown(chip->path, PATH_SIZE, shownPath);
    if (!IsGpioDevice(SYSTEM_PLACES, chip->path, &what, &missing)) {
        if (searched && missing) return Step::GONE;
        Refuse(value, missing ? "no GPIO chip %s (%s)" : "%s is not a GPIO chip (%s)", shownPath, what);
        return Step::REFUSED;
    }
    chip->fd = open(chip->path, O_RDWR | O_CLOEXEC);
    if (chip->fd < 0 && PermissionDenied(errno)) {
        chip->openError = errno;
        return Step::DONE;
    }
    if (chip->fd < 0 || !ReadChipInfo(chip->fd, info)) {
        const int error = errno;
        if (searched && ChipGone(error)) return Step::GONE;
        Refuse(value, ChipGone(error) ? "no GPIO chip %s (%s)" : "%s is not a GPIO chip (%s)", shownPath,
               strerror(error));
        return Step::REFUSED;
    }
    snprintf(chip->name, sizeof chip->name, "%.*s", static_cast<int>(sizeof info->name), info->name);
    // The line requests of uAPI v2 came with Linux 5.10; before it the ioctl is unknown.
    gpio_v2_line_info probe;
    if (info->lines > 0 && !ReadLineInfo(chip->fd, 0, &probe) && (errno == ENOTTY || errno == EINVAL)) {
        Refuse(value, "%s has no GPIO uAPI v2 (%s): Linux 5.10 or later is needed", shownPath,
               strerror(errno));
        return Step::REFUSED;
    }
    return Step::DONE;
}

// The chip found and opened: looked for again where the one found went meanwhile.
static bool FoundAndOpened(const char *value, const char *chipText, PortChip *chip, gpiochip_info *info)
{
    const bool searched = strchr(chipText, '/') == nullptr;
    for (int search = 1; search <= SEARCHES; ++search) {
        if (FoundChip(value, chipText, chip) != Step::DONE) return false;
        const Step opened = OpenedChip(value, chip, searched, info);
        if (opened != Step::GONE) return opened == Step::DONE;
        if (chip->fd >= 0) close(chip->fd);
        chip->fd = -1;
    }
    RefuseChanging(value, chipText);
    return false;
}

static bool OpenChipAndLines(const char *value, PortChip *chip)
{
    PortLines port = {};
    char why[WHY_SIZE];
    const bool parsed = ParsePortLines(value, &port, why);
    if (!parsed && !(port.miscounted && port.nameCount > 0)) {
        Refuse(value, "%s", why);
        return false;
    }
    gpiochip_info info = {};
    if (!FoundAndOpened(value, port.chip, chip, &info)) return false;
    if (chip->fd < 0) {
        // Where this user may not open the chip, neither can its lines be looked up: the board's
        // opening says so.
        if (parsed) return true;
        Refuse(value, "%s", why);
        return false;
    }
    if (!parsed) {
        RefuseMiscounted(value, port, why, *chip, info.lines);
        return false;
    }
    return ResolveLines(value, port, info.lines, chip);
}

bool OpenPortChip(const char *value, PortChip *chip)
{
    *chip = {};
    chip->fd = -1;
    if (OpenChipAndLines(value, chip)) return true;
    if (chip->fd >= 0) close(chip->fd);
    chip->fd = -1;
    return false;
}
