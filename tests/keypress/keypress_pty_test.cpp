// The key-press test on a real pseudo-terminal: a key typed mid-run without Enter ends the
// loopback test, stays for the menu, and the terminal's settings are left as they were.
#include "tests/transcript/dialogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

struct Terminal {
    int master = -1;
    int slave = -1;
    pid_t child = -1;
    std::string screen;  // everything the program wrote

    ~Terminal()
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }

    // Starts the demo on the fake board with its standard streams on the terminal, in the
    // terminal's foreground process group.
    void Start(const std::string &fakeScript)
    {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const std::string bin = getenv("KEYPRESS_BIN");
        const std::string fake = getenv("KEYPRESS_FAKE");
        child = fork();
        if (child == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            setenv("LD_LIBRARY_PATH", fake.c_str(), 1);
            setenv("FAKE_CGOS", fakeScript.c_str(), 1);
            const std::string program = bin + "/velmor-gpio-demo";
            execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }

    termios Settings() const
    {
        termios settings;
        tcgetattr(slave, &settings);
        return settings;
    }

    void Type(const std::string &keys)
    {
        ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // Reads what the program writes until the screen, from offset on, holds text.
    bool WaitFor(const std::string &text, size_t from = 0, std::chrono::milliseconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (screen.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd request = {master, POLLIN, 0};
            if (poll(&request, 1, 50) <= 0) continue;
            char buffer[4096];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) return screen.find(text, from) != std::string::npos;
            screen.append(buffer, size_t(got));
        }
        return true;
    }

    // Keeps reading for a while, so the program never blocks on a full terminal.
    void Drain(std::chrono::milliseconds duration) { WaitFor(std::string(1, '\0'), screen.size(), duration); }

    int Wait()
    {
        int status = 0;
        waitpid(child, &status, 0);
        child = -1;
        return status;
    }
};

bool SameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The terminal turns each "\n" the program writes into "\r\n".
std::string OnScreen(const std::string &text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    return shown;
}

TEST(KeyPressOnATerminal, AKeyWithoutEnterEndsTheRunAndStartsTheNextMenuLine)
{
    Terminal terminal;
    terminal.Start("read_delay_ms=10");
    const termios before = terminal.Settings();
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("7\n");
    ASSERT_TRUE(terminal.WaitFor("1-Disable"));
    terminal.Type("1\n");
    ASSERT_TRUE(terminal.WaitFor("-1 go to Main menu: "));
    terminal.Type("0\n");
    std::this_thread::sleep_for(50ms);  // well inside the first run of 16 slowed reads
    terminal.Type("3");                 // choice 3, once the menu reads it
    ASSERT_TRUE(terminal.WaitFor("Loopback Test"));
    const std::string layoutAnswered = "-1 go to Main menu: 0\r\n";
    const size_t runStart = terminal.screen.find(layoutAnswered);
    const size_t summary = terminal.screen.find("\r\nValues written : ");
    ASSERT_NE(runStart, std::string::npos);
    ASSERT_NE(summary, std::string::npos);
    // The terminal echoed the key once, as it was typed; the run printed nothing else.
    EXPECT_EQ(
        terminal.screen.substr(runStart + layoutAnswered.size(), summary - runStart - layoutAnswered.size()),
        "3");
    const int count = atoi(terminal.screen.c_str() + summary + strlen("\r\nValues written : "));
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 16);

    // The test ended without asking for another layout, and the key begins the menu's next line.
    const std::string menu = OnScreen(text::MENU);
    ASSERT_TRUE(terminal.WaitFor(menu, summary));
    const size_t menuAfterRun = terminal.screen.find(menu, summary);
    EXPECT_EQ(terminal.screen.find("-1 go to Main menu: ", summary), std::string::npos);
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
    terminal.Type("\n");
    const std::string choice3 = "\r\nByte value received from GPIO = 0x0\r\r\n";
    ASSERT_TRUE(terminal.WaitFor(choice3, menuAfterRun));
    EXPECT_EQ(terminal.screen.substr(menuAfterRun + menu.size(), choice3.size()), choice3);

    terminal.Type("q\n");
    ASSERT_TRUE(terminal.WaitFor("VELMOR GPIO FUNCTION completed."));
    int status = terminal.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
}

// A Ctrl-C typed while the check has changed the settings must not leave them changed.
TEST(KeyPressOnATerminal, CtrlCDuringTheRunLeavesTheSettingsAsTheyWere)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        Terminal terminal;
        terminal.Start("");
        const termios before = terminal.Settings();
        ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
        terminal.Type("7\n1\n0\n");
        ASSERT_TRUE(terminal.WaitFor("Loopback Test"));
        terminal.Drain(20ms);
        terminal.Type("\x03");
        terminal.Drain(50ms);
        int status = terminal.Wait();
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_TRUE(SameSettings(before, terminal.Settings())) << "attempt " << attempt;
    }
}

}  // namespace
