// The same random keys typed at choice 5's prompt with the line editor and on the kernel's own
// line (TERM=dumb), under random settings of the terminal's keys, some typed before the program
// started, some before their prompt, with resizes between: both give the same answers.
#include "tests/support/kernel_line_keys.h"
#include "tests/support/program_under_test.h"
#include "tests/terminal/editor_session.h"
#include "tests/terminal/terminal.h"
#include "tests/transcript/dialogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <csignal>
#include <sys/ioctl.h>
#include <string>
#include <vector>

namespace {

using namespace editor_session;
using namespace kernel_line_keys;

#define LINUX_ONLY() \
    if (UnderWine()) GTEST_SKIP() << "a Linux terminal's line editor"

// What the program wrote, its control characters but line ends as ^X: what a failure shows.
std::string Visible(const std::string &written)
{
    std::string shown;
    for (const char c : written) {
        const unsigned char byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 && byte != '\n' ? "^" + std::string(1, static_cast<char>(byte ^ 0x40))
                                             : std::string(1, c);
    }
    return shown;
}

// The values choice 5 sent for the plan's lines, typed on a terminal of the type.
std::vector<int> Answers(const std::string &type, const Plan &plan)
{
    Terminal terminal;
    const termios settings = Applied(terminal.Settings(), plan.keys);
    const std::string lineEnd(1, LineEnd(plan.keys));
    if (plan.typedAhead > 0) {
        const termios shell = AsAShellsEditorHoldsIt(settings);
        EXPECT_EQ(tcsetattr(terminal.slave, TCSANOW, &shell), 0);
        terminal.Type(TypedAhead(plan));
        EXPECT_TRUE(terminal.WaitForInputQueued(TypedAhead(plan).size()));
    }
    EXPECT_EQ(tcsetattr(terminal.slave, TCSANOW, &settings), 0);
    TerminalStart start = DemoOnFakeBoard("", EDITOR, type);
    start.environment.push_back("LC_ALL=C.UTF-8");
    terminal.Start(start);
    EXPECT_TRUE(terminal.WaitFor("q) Quit Program"));
    if (plan.typedAhead == 0) terminal.Type("5" + lineEnd);
    size_t from = 0;
    for (size_t i = 0; i < plan.lines.size(); ++i) {
        EXPECT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, from)) << Visible(terminal.screen.substr(from));
        from = terminal.screen.find(text::BYTE_PROMPT, from) + 1;
        if (i < plan.typedAhead) continue;
        if (plan.resizes[i] != NO_RESIZE) {
            winsize size = {24, static_cast<unsigned short>(plan.resizes[i] == OTHER_WIDTH ? 60 : 80), 0, 0};
            ioctl(terminal.master, TIOCSWINSZ, &size);
            if (plan.resizes[i] == SAME_SIZE) kill(terminal.child, SIGWINCH);
        }
        if (type != "dumb" && !plan.early[i]) WaitForEditor(terminal);
        terminal.Type(plan.lines[i] + lineEnd);
    }
    EXPECT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, from));
    terminal.Type("q" + lineEnd + "q" + lineEnd);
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
        const Plan plan = RandomPlan(random, 6);
        const std::vector<int> edited = Answers("xterm", plan);
        const std::vector<int> kernels = Answers("dumb", plan);
        const std::string described = Described(plan.keys, plan.lines, plan.typedAhead);
        ASSERT_EQ(edited.size(), plan.lines.size()) << described;
        EXPECT_EQ(edited, kernels) << described;
    }
}

}  // namespace
