// The screen is the answer: the same plain keys typed at every prompt of the dialogue draw the same
// screen and make the same board calls with the line editor as with the kernel's own line, at a
// comfortable width and at one narrower than the prompts, in every kind of locale. With editing
// keys, the line on the screen when Enter is pressed is the line read.
#include "tests/support/program_under_test.h"
#include "tests/terminal/terminal.h"
#include "tests/terminal/tmux.h"
#include "tests/transcript/dialogue.h"
#include "tests/transcript/process.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

#define LINUX_ONLY() \
    if (UnderWine()) GTEST_SKIP() << "a Linux terminal's line editor"

const int NARROW = 24;  // narrower than every prompt of more than one word
const std::string NOT_INSTALLED_UTF8 = "en_ZZ.UTF-8";

// Every menu choice and each of its prompts, with invalid answers between; no loopback run starts,
// since keys typed during one are drawn at the next prompt on purpose.
std::vector<std::string> EveryPrompt(bool utf8)
{
    std::vector<std::string> answers = {"9", "x", "",  " 3", "1", "0", "1", "5", "2",   "0",   "1",  "7",
                                        "1", "0", "1", "0",  "1", "0", "4", "5", "165", "300", "-5", "abc"};
    // Tab, the word erase and a control key, which both lines put in and draw alike
    answers.insert(answers.end(), {"1\t2",
                                   "12 34\x17"
                                   "5",
                                   "7\x07"
                                   "3"});
    if (utf8)
        answers.insert(answers.end(), {"é", "ж", "°12",
                                       "\xe6\x97\xa5\xe6\x9c\xac"
                                       "3"});
    answers.insert(answers.end(),
                   {"q", "6", "3", "1", "9", "x", "6", "q", "7", "1", "-3", "7", "0", "-1", "q"});
    return answers;
}

struct Session {
    std::string screen;
    std::string calls;
};

// The demo in a shell in tmux, answering each prompt once the screen has settled.
Session RunDemo(int width, const std::string &locale, const std::string &type,
                const std::vector<std::vector<std::string>> &keysPerAnswer)
{
    Tmux tmux;
    Session session;
    const std::string log = "/tmp/" + tmux.session + ".calls";
    if (!tmux.StartShell(width, 50)) return session;
    TerminalStart start = DemoOnFakeBoard("", "velmor-gpio-demo", type);
    std::string command = "clear; env -u LC_ALL -u LC_CTYPE LANG=" + locale + " FAKE_CGOS_LOG=" + log;
    for (const std::string &setting : start.environment) command += " " + setting;
    // The shell's prompt after the program's end, written some time after it, is a state of its own
    // to wait for: a line the shell prints once the program has ended.
    tmux.Literally(command + " " + start.argv[0] + "; echo demo-$((6 * 7))-ended");
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("q) Quit Program"));
    for (const std::vector<std::string> &keys : keysPerAnswer) {
        tmux.Settled();
        for (const std::string &key : keys) tmux.Keys(key);
        tmux.Keys("Enter");
    }
    EXPECT_TRUE(tmux.WaitFor("FUNCTION com")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("demo-42-ended\n")) << tmux.Screen();
    tmux.Settled();
    session.screen = tmux.Screen(true);
    // What the shell draws after the line, at a time of its own, is not the program's.
    const std::string ended = "demo-42-ended\n";
    const size_t end = session.screen.rfind(ended);
    if (end != std::string::npos) session.screen.resize(end + ended.size());
    session.calls = ReadWholeFile(log);
    unlink(log.c_str());
    return session;
}

std::vector<std::vector<std::string>> Typed(const std::vector<std::string> &answers)
{
    std::vector<std::vector<std::string>> keys;
    for (const std::string &answer : answers)
        keys.push_back(answer.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{"-l -- '" + answer + "'"});
    return keys;
}

struct ScreenCase {
    const char *name;
    int width;
    std::string locale;
    bool utf8;
};

void PrintTo(const ScreenCase &c, std::ostream *os) { *os << c.name; }

class SameScreen : public testing::TestWithParam<ScreenCase> {};

TEST_P(SameScreen, WithTheEditorAsWithTheKernelsLine)
{
    LINUX_ONLY();
    const ScreenCase &c = GetParam();
    const auto keys = Typed(EveryPrompt(c.utf8));
    Session edited;
    std::thread editing([&] { edited = RunDemo(c.width, c.locale, "screen", keys); });
    const Session kernel = RunDemo(c.width, c.locale, "dumb", keys);
    editing.join();
    EXPECT_FALSE(kernel.calls.empty());
    EXPECT_EQ(edited.calls, kernel.calls);
    EXPECT_EQ(edited.screen, kernel.screen);
    EXPECT_NE(edited.screen.find("FUNCTION com"), std::string::npos) << edited.screen;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SameScreen,
    testing::Values(ScreenCase{"WideUtf8", 100, "C.UTF-8", true},
                    ScreenCase{"NarrowUtf8", NARROW, "C.UTF-8", true}, ScreenCase{"WideC", 100, "C", false},
                    ScreenCase{"NarrowC", NARROW, "C", false},
                    ScreenCase{"WideUtf8NotInstalled", 100, NOT_INSTALLED_UTF8, true},
                    ScreenCase{"NarrowUtf8NotInstalled", NARROW, NOT_INSTALLED_UTF8, true}),
    NameOf<ScreenCase>);

}  // namespace
