// Fuzzes the line editor against the kernel's own line: the input chooses the terminal's keys
// (erase, kill, word erase, the quoting key, iexten, isig) and the keys of three lines, drawn from
// the kernel's line's alphabet; each line is typed at choice 5's prompt of the real program on the
// simulated board, once with the editor (TERM=xterm) and once on the kernel's line (TERM=dumb), on
// a pseudo-terminal of its own. The values written must be the same, and every session must end.
#include "tests/support/kernel_line_keys.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kernel_line_keys;

static const char BYTE_PROMPT[] = "Enter value 0-255 or q to quit:";
static const char MENU_END[] = "q) Quit Program";
static const char SENT[] = "The Byte value  ";
static constexpr int LINES = 3;
static constexpr auto LONGEST_WAIT = std::chrono::seconds(10);
static char g_program[PATH_MAX];

// The input's bytes as the random numbers the alphabet draws, one byte each; 0 once they are used.
struct InputNumbers {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    unsigned operator()() { return at < size ? data[at++] : 0; }
};

[[noreturn]] static void Broken(const std::string &what)
{
    fprintf(stderr, "invariant broken: %s\n", what.c_str());
    abort();
}

struct Session {
    int master = -1;
    pid_t child = -1;
    std::string screen;

    // Reads what the program wrote until text shows after from.
    void WaitFor(const char *text, size_t from)
    {
        const auto end = std::chrono::steady_clock::now() + LONGEST_WAIT;
        while (screen.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) Broken(std::string("never shown: ") + text);
            pollfd ready = {master, POLLIN, 0};
            if (poll(&ready, 1, 10) <= 0) continue;
            char drawn[4096];
            const ssize_t got = read(master, drawn, sizeof drawn);
            if (got <= 0) Broken(std::string("ended before it showed: ") + text);
            screen.append(drawn, static_cast<size_t>(got));
        }
    }
    // The editor reads once canonical mode is off.
    void WaitForEditor() const
    {
        const auto end = std::chrono::steady_clock::now() + LONGEST_WAIT;
        termios now;
        while (tcgetattr(master, &now) == 0 && (now.c_lflag & ICANON) != 0) {
            if (std::chrono::steady_clock::now() > end) Broken("the editor never held the terminal");
            usleep(1000);
        }
    }
    void Type(const std::string &keys) const
    {
        if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) Broken("typing");
    }
};

static std::vector<int> Answers(const char *type, const Keys &keys, const std::vector<std::string> &lines)
{
    Session session;
    termios settings;
    cfmakeraw(&settings);
    {
        // The terminal's defaults, as a new pseudo-terminal has them, with the keys chosen.
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) Broken("openpty");
        tcgetattr(slave, &settings);
        close(master);
        close(slave);
    }
    settings = Applied(settings, keys);
    winsize size = {24, 80, 0, 0};
    session.child = forkpty(&session.master, nullptr, &settings, &size);
    if (session.child < 0) Broken("forkpty");
    if (session.child == 0) {
        setenv("TERM", type, 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        execl(g_program, g_program, static_cast<char *>(nullptr));
        _exit(127);
    }
    const bool edited = strcmp(type, "dumb") != 0;
    session.WaitFor(MENU_END, 0);
    session.Type("5\r");
    size_t from = 0;
    for (const std::string &line : lines) {
        session.WaitFor(BYTE_PROMPT, from);
        from = session.screen.find(BYTE_PROMPT, from) + 1;
        if (edited) session.WaitForEditor();
        session.Type(line + "\r");
    }
    session.WaitFor(BYTE_PROMPT, from);
    session.Type("q\rq\r");
    session.WaitFor("completed.", from);
    int status = 0;
    waitpid(session.child, &status, 0);
    close(session.master);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Broken("the program did not end as quit does");
    std::vector<int> sent;
    for (size_t at = session.screen.find(SENT); at != std::string::npos;
         at = session.screen.find(SENT, at + 1))
        sent.push_back(atoi(session.screen.c_str() + at + sizeof SENT - 1));
    return sent;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The program beside this one, on the simulated board its build finds.
    const ssize_t length = readlink("/proc/self/exe", g_program, sizeof g_program - 1);
    if (length <= 0) return 1;
    g_program[length] = '\0';
    char *slash = strrchr(g_program, '/');
    if (slash == nullptr) return 1;
    snprintf(slash + 1, sizeof g_program - static_cast<size_t>(slash + 1 - g_program), "velmor-gpio-demo");
    signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InputNumbers numbers = {data, size};
    const Keys keys = RandomKeys(numbers);
    std::vector<std::string> lines;
    for (int i = 0; i < LINES; ++i) lines.push_back(RandomLine(numbers, keys));
    const std::vector<int> edited = Answers("xterm", keys, lines);
    const std::vector<int> kernels = Answers("dumb", keys, lines);
    if (edited != kernels || edited.size() != lines.size())
        Broken("other answers with the editor than on the kernel's line for " + Described(keys, lines));
    return 0;
}
