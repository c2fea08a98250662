// Board library over a Linux GPIO chip: the port's eight pins are eight lines of one chip, named
// by VELMOR_GPIO_LINES, driven through the kernel's GPIO character device (uAPI v2, one request
// for the eight lines). Here are the library's exports, the latch and the directions; finding the
// chip and its lines, and naming who holds them, have files of their own. It says on standard
// error which lines it took, once it has them, and a line for each failure, before the program's
// own report. No line is touched that nobody named, and no level or direction is guessed.
#define CGOS_BUILDING_LIBRARY
#include "board/cgos.h"
#include "board/gpiochip/line_holders.h"
#include "board/gpiochip/messages.h"
#include "board/gpiochip/port_chip.h"
#include "board/gpiochip/port_lines.h"
#include "board/gpiochip/visible.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

static const char VARIABLE[] = "VELMOR_GPIO_LINES";
static const char BIAS_VARIABLE[] = "VELMOR_GPIO_BIAS";
static const char CONSUMER[] = "velmor-gpio-demo";
static constexpr uint32_t HANDLE = 1;
static constexpr uint32_t UNIT = 0;
static constexpr uint32_t PORT_MASK = 0xFF;
// A busy line whose holder was gone when looked for is asked for again, up to this often.
static constexpr int BUSY_LOOKS = 3;

static bool g_initialized = false;
static PortChip g_chip = {-1, 0, "", "", {}};
static int g_request = -1;                // the eight lines' request while the board is open
static uint32_t g_direction = PORT_MASK;  // a set bit is an input, as the program's port has it
static bool g_directionKnown = false;     // g_direction is what the kernel last said
static uint32_t g_latch = 0;              // the bits last written, for the pins that drive
static uint64_t g_bias = 0;               // the bias of every pin while it is an input; 0: as it is

static constexpr size_t SHOWN_SIZE = 120;  // bytes of a setting's value, in a message

static void SayFailure(const char *what)
{
    const int error = errno;
    char path[ShownSize(PATH_SIZE)];
    Say("%s %s: %s", what, Shown(g_chip.path, PATH_SIZE, path), strerror(error));
}

uint32_t CgosLibInitialize(void)
{
    if (g_initialized) return 1;
    const char *bias = getenv(BIAS_VARIABLE);
    if (ParseBias(bias, &g_bias) == BiasParse::REFUSED) {
        char shown[ShownSize(SHOWN_SIZE)];
        Say("%s=\"%s\": the bias of the pins that are inputs is %s (as-is, or unset, leaves the lines as "
            "they are), for example %s=pull-down",
            BIAS_VARIABLE, Shown(bias, SHOWN_SIZE, shown), BIAS_CHOICES, BIAS_VARIABLE);
        return 0;
    }
    const char *value = getenv(VARIABLE);
    if (value == nullptr || value[0] == '\0') {
        Say("%s is %s: no line is driven that nobody named; the form is CHIP:LINES, the chip then the eight "
            "lines of pins 0 to 7, for example %s=gpiochip0:0-7",
            VARIABLE, value == nullptr ? "not set" : "empty", VARIABLE);
        return 0;
    }
    if (!OpenPortChip(value, &g_chip)) return 0;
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
    gpio_v2_line_info infos[PORT_LINES];
    if (!ReadPortInfo(g_chip, infos)) {
        g_directionKnown = false;
        return false;
    }
    uint32_t direction = PORT_MASK;
    for (size_t pin = 0; pin < PORT_LINES; ++pin)
        if ((infos[pin].flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0) direction &= ~(1u << pin);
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
    if (!ReadChipInfo(g_chip.fd, &chip)) return;
    TextList lines = {};
    for (size_t pin = 0; pin < PORT_LINES;) {
        size_t last = pin;
        while (last + 1 < PORT_LINES && g_chip.offsets[last + 1] == g_chip.offsets[last] + 1) ++last;
        if (last == pin)
            ListAdd(&lines, "pin %zu line %u", pin, g_chip.offsets[pin]);
        else
            ListAdd(&lines, "pins %zu-%zu lines %u-%u", pin, last, g_chip.offsets[pin], g_chip.offsets[last]);
        pin = last + 1;
    }
    const char *bias = BiasName(g_bias);
    char path[ShownSize(PATH_SIZE)];
    char name[ShownSize(sizeof chip.name)];
    char label[ShownSize(sizeof chip.label)];
    Say("%s (%s \"%s\"): %s%s%s", Shown(g_chip.path, PATH_SIZE, path),
        Shown(chip.name, sizeof chip.name, name), Shown(chip.label, sizeof chip.label, label),
        ListText(&lines), bias != nullptr ? "; bias " : "", bias != nullptr ? bias : "");
}

static bool SameLineInfo(const gpio_v2_line_info &a, const gpio_v2_line_info &b)
{
    return a.flags == b.flags && strncmp(a.consumer, b.consumer, sizeof a.consumer) == 0;
}

// The request was refused as busy: who holds the lines. Lines and holders change while they are
// looked at (a holder ends between the refusal and the look, or during it): where a busy line is
// free afterwards or held otherwise, nothing is said and false asks for the lines again. True
// once said.
static bool SaidWhoHolds(bool lastLook)
{
    gpio_v2_line_info before[PORT_LINES];
    gpio_v2_line_info after[PORT_LINES];
    if (!ReadPortInfo(g_chip, before)) {
        SayFailure("requesting the port's lines (busy) and then reading who holds them on");
        return true;
    }
    uint32_t busy = 0;
    for (size_t pin = 0; pin < PORT_LINES; ++pin)
        if ((before[pin].flags & GPIO_V2_LINE_FLAG_USED) != 0) busy |= 1u << pin;
    HoldersLook look;
    LookForHolders(PROCESSES, g_chip.name, g_chip.offsets, busy, &look);
    bool steady = busy != 0 && ReadPortInfo(g_chip, after);
    for (size_t pin = 0; pin < PORT_LINES && steady; ++pin) steady = SameLineInfo(before[pin], after[pin]);
    if (steady) {
        SayHeldLines(g_chip.path, before, busy, look);
        return true;
    }
    if (!lastLook) return false;
    // Held and freed again and again while looked at: what holds them cannot be known.
    errno = EBUSY;
    SayFailure("requesting the port's lines (held for moments, by holders that come and go) on");
    return true;
}

static bool ApplyDirections(uint32_t direction, const char *doing);

// The eight lines' request, as they are: no direction or value changes with it.
static bool RequestedLines()
{
    for (int look = 1;; ++look) {
        gpio_v2_line_request request = {};
        memcpy(request.offsets, g_chip.offsets, sizeof g_chip.offsets);
        snprintf(request.consumer, sizeof request.consumer, "%s", CONSUMER);
        request.num_lines = PORT_LINES;
        if (ioctl(g_chip.fd, GPIO_V2_GET_LINE_IOCTL, &request) == 0) {
            g_request = request.fd;
            return true;
        }
        if (errno != EBUSY) {
            SayFailure("requesting the port's lines on");
            return false;
        }
        if (SaidWhoHolds(look == BUSY_LOOKS)) return false;
    }
}

uint32_t CgosBoardOpen(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    if (!g_initialized || a != 0 || b != 0 || c != 0 || d != 0) return 0;
    if (g_request >= 0) return HANDLE;
    if (g_chip.fd < 0) {
        char hint[ACCESS_HINT_SIZE];
        char path[ShownSize(PATH_SIZE)];
        Shown(g_chip.path, PATH_SIZE, path);
        Say("%s: %s; %s", path, strerror(g_chip.openError), AccessHint(path, hint));
        return 0;
    }
    if (!RequestedLines()) return 0;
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
    if (g_chip.fd >= 0) close(g_chip.fd);
    g_request = g_chip.fd = -1;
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
