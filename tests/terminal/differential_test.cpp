// The same random keys typed at choice 5's prompt with the line editor and on the kernel's own
// line (TERM=dumb), under random settings of the terminal's keys: both give the same answers.
#include "tests/support/kernel_line_keys.h"
#include "tests/support/program_under_test.h"
#include "tests/terminal/editor_session.h"
#include "tests/terminal/terminal.h"
#include "tests/transcript/dialogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace editor_session;
using namespace kernel_line_keys;

#define LINUX_ONLY() \
    if (UnderWine()) GTEST_SKIP() << "a Linux terminal's line editor"

// The values choice 5 sent for the lines, typed on a terminal of the type with the settings.
std::vector<int> Answers(const std::string &type, const Keys &keys, const std::vector<std::string> &lines)
{
    Terminal terminal;
    const termios settings = Applied(terminal.Settings(), keys);
    EXPECT_EQ(tcsetattr(terminal.slave, TCSANOW, &settings), 0);
    TerminalStart start = DemoOnFakeBoard("", EDITOR, type);
    start.environment.push_back("LC_ALL=C.UTF-8");
    terminal.Start(start);
    EXPECT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5\r");
    size_t from = 0;
    for (const std::string &line : lines) {
        EXPECT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, from));
        from = terminal.screen.find(text::BYTE_PROMPT, from) + 1;
        if (type != "dumb") WaitForEditor(terminal);
        terminal.Type(line + "\r");
    }
    EXPECT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, from));
    terminal.Type("q\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    return ValuesSent(terminal.screen);
}

// A fixed seed, so that a failure comes back; VELMOR_DIFFERENTIAL_SEED tries others.
TEST(SameKeys, GiveTheSameAnswersWithTheEditorAndOnTheKernelsLine)
{
    LINUX_ONLY();
    const char *seed = getenv("VELMOR_DIFFERENTIAL_SEED");
    std::mt19937 random(seed != nullptr ? static_cast<unsigned>(strtoul(seed, nullptr, 10)) : 20261217u);
    for (int session = 0; session < 12; ++session) {
        const Keys keys = RandomKeys(random);
        std::vector<std::string> lines;
        for (int i = 0; i < 6; ++i) lines.push_back(RandomLine(random, keys));
        const std::vector<int> edited = Answers("xterm", keys, lines);
        const std::vector<int> kernels = Answers("dumb", keys, lines);
        ASSERT_EQ(edited.size(), lines.size()) << Described(keys, lines);
        EXPECT_EQ(edited, kernels) << Described(keys, lines);
    }
}

}  // namespace
