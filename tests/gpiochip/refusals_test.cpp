// The GPIO chip library's refusals that need no GPIO chip, on any Linux machine: what it says on
// standard error, and that it then refuses to start. The chips themselves are tested in the
// virtual machine (tests/vm).
#include "board/cgos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct Refusal {
    const char *name;
    const char *lines;  // VELMOR_GPIO_LINES, or null for unset
    const char *bias;   // VELMOR_GPIO_BIAS, or null for unset
    std::string said;   // a part of the one line said
};

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

// Initialises the library with the settings; what it wrote on standard error.
std::string Said(const Refusal &r, uint32_t *initialised)
{
    r.lines != nullptr ? setenv("VELMOR_GPIO_LINES", r.lines, 1) : unsetenv("VELMOR_GPIO_LINES");
    r.bias != nullptr ? setenv("VELMOR_GPIO_BIAS", r.bias, 1) : unsetenv("VELMOR_GPIO_BIAS");
    FILE *said = tmpfile();
    const int saved = dup(STDERR_FILENO);
    fflush(stderr);
    dup2(fileno(said), STDERR_FILENO);
    *initialised = CgosLibInitialize();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    rewind(said);
    for (int c; (c = fgetc(said)) != EOF;) text += static_cast<char>(c);
    fclose(said);
    if (*initialised != 0) CgosLibUninitialize();
    return text;
}

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, SayWhyOnOneLineAndDoNotStart)
{
    uint32_t initialised = 1;
    const std::string said = Said(GetParam(), &initialised);
    EXPECT_EQ(initialised, 0u);
    EXPECT_NE(said.find(GetParam().said), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_EQ(said.rfind("libCgos.so (GPIO chip): ", 0), 0u) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Refusals,
    testing::Values(
        Refusal{"Unset", nullptr, nullptr, "VELMOR_GPIO_LINES is not set"},
        Refusal{"Empty", "", nullptr, "VELMOR_GPIO_LINES is empty: no line is driven that nobody named"},
        // the count is checked before the chip
        Refusal{"SevenLinesOfNoSuchChip", "gpiochip99:0-6", nullptr,
                "VELMOR_GPIO_LINES=\"gpiochip99:0-6\": 7 lines, not 8; the form is"},
        // a setting saved with a line end of CR LF: its CR shown, the message one line
        Refusal{"ACarriageReturn", "gpiochip0:8-15\r", nullptr, "VELMOR_GPIO_LINES=\"gpiochip0:8-15\\r\": "},
        Refusal{"ALineEndAndAnEscape", "/dev/x\x1b[2J\ny\"z:0-7", nullptr,
                "no GPIO chip /dev/x\\e[2J\\ny\\\"z (No such file or directory)"},
        Refusal{"ABiasOfControlCharacters", "gpiochip0:0-7", "up\r\n",
                "VELMOR_GPIO_BIAS=\"up\\r\\n\": the bias"},
        Refusal{"APathThatEndsInASlash", "/dev/gpiochip0/:0-7", nullptr,
                "/dev/gpiochip0/ is not a GPIO chip (a path that ends in a '/' names a folder)"},
        Refusal{"ALabelWithAComma", "my,label:0-7", nullptr, "name that chip by its path or number"},
        Refusal{"Malformed", "gpiochip0", nullptr, "no ':' between the chip and its lines"},
        // only a character device of the GPIO bus is opened
        Refusal{"AnotherCharacterDevice", "/dev/null:0-7", nullptr,
                "/dev/null is not a GPIO chip (a character device, but not of the GPIO bus)"},
        Refusal{"AFile", "/etc/passwd:0-7", nullptr,
                "/etc/passwd is not a GPIO chip (not a character device)"},
        Refusal{"AFolder", "/tmp:0-7", nullptr, "/tmp is not a GPIO chip (not a character device)"},
        Refusal{"NoSuchPath", "/dev/no-such-chip:0-7", nullptr,
                "no GPIO chip /dev/no-such-chip (No such file or directory)"},
        Refusal{"NoSuchLabel", "no-such-label:0-7", nullptr, "no GPIO chip no-such-label"},
        // named as a chip is, and not there: said so, not taken for a label
        Refusal{"NoSuchChip", "gpiochip99:0-7", nullptr, "no GPIO chip gpiochip99: there is no such chip"},
        Refusal{"NoSuchChipNumber", "99:0-7", nullptr, "no GPIO chip 99: there is no such chip"},
        Refusal{"BiasOfNoKind", "gpiochip0:0-7", "up",
                "VELMOR_GPIO_BIAS=\"up\": the bias of the pins that are inputs is pull-up, pull-down, "
                "disabled or as-is"},
        Refusal{"BiasThatIsAPrefixOfOne", "gpiochip0:0-7", "pull", "VELMOR_GPIO_BIAS=\"pull\": the bias"},
        // a bias that is taken lets the chip be looked for: the chip then refuses
        Refusal{"BiasWithBlanks", "/dev/null:0-7", " pull-up ", "/dev/null is not a GPIO chip"},
        Refusal{"BiasDisable", "/dev/null:0-7", "disable", "/dev/null is not a GPIO chip"},
        Refusal{"BiasSetButEmpty", "/dev/null:0-7", "", "/dev/null is not a GPIO chip"},
        Refusal{"TwoChips", "gpiochip0:8-11,gpiochip1:0-3", nullptr, "a port is on one chip"},
        // a relative path is a path, as libgpiod's tools take it
        Refusal{"RelativePath", "dev/no-such-chip:0-7", nullptr, "no GPIO chip dev/no-such-chip"}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

}  // namespace
