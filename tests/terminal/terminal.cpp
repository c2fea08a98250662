// A pseudo-terminal with a program on it: typing, reading the screen, and the program's end.
#include "tests/terminal/terminal.h"
#include "tests/support/program_under_test.h"
#include "tests/terminal/process_state.h"
#include "tests/transcript/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The program gets the terminal as its standard streams only: were the master open in it too, the
// terminal could never hang up.
Terminal::Terminal()
{
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
}

Terminal::~Terminal()
{
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

void Terminal::Start(const TerminalStart &start)
{
    child = fork();
    if (child != 0) return;
    if (start.kind == TerminalStart::JOB) {
        setpgid(0, 0);
        tcsetpgrp(slave, getpid());
        signal(SIGTTOU, SIG_DFL);
    } else {
        setsid();
    }
    if (start.kind == TerminalStart::SESSION_LEADER) ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(
        start.outputFile.empty() ? slave : open(start.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        1);
    int err =
        start.errorFile.empty() ? slave : open(start.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    if (start.nonBlocking) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    // The signal keys' signals as a shell's job has them, whatever the test was started with (a
    // background job of a script ignores SIGINT and SIGQUIT): an ignored one leaves the terminal to
    // the kernel's line.
    for (const int keyed : {SIGINT, SIGQUIT, SIGTSTP}) signal(keyed, SIG_DFL);
    for (const int ignored : start.ignoredSignals) signal(ignored, SIG_IGN);
    ExecProgram(start.argv, start.environment);
}

void Terminal::StartUnderShell(TerminalStart job,
                               const std::function<int(pid_t job, const termios &before)> &afterStop)
{
    job.kind = TerminalStart::JOB;
    const pid_t shell = fork();
    if (shell == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        signal(SIGTTOU, SIG_IGN);  // as a shell does, to move the terminal between its jobs
        const termios before = Settings();
        Start(job);
        const pid_t demo = child;
        setpgid(demo, demo);
        tcsetpgrp(slave, demo);
        int status = 0;
        if (waitpid(demo, &status, WUNTRACED) != demo || !WIFSTOPPED(status)) _exit(90);
        tcsetpgrp(slave, getpgrp());
        _exit(afterStop(demo, before));
    }
    child = shell;  // the end of the test ends it, and with it the job
}

termios Terminal::Settings() const
{
    termios settings;
    tcgetattr(slave, &settings);
    return settings;
}

long Terminal::ProcessorTicks() const
{
    FILE *stat = fopen(("/proc/" + std::to_string(child) + "/stat").c_str(), "r");
    if (stat == nullptr) return -1;
    long user = -1;
    long system = -1;
    // pid (name) state, then ten numbers before utime and stime
    if (fscanf(stat, "%*d (%*[^)]) %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system) != 2)
        user = system = -1;
    fclose(stat);
    return user < 0 ? -1 : user + system;
}

void Terminal::Type(const std::string &keys)
{
    ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
}

// Reads what the program wrote, waiting at most timeoutMs for it. False once nobody holds the
// terminal open; *came tells whether anything came.
static bool ReadSome(int master, std::string &screen, int timeoutMs, bool *came = nullptr)
{
    if (came != nullptr) *came = false;
    pollfd request = {master, POLLIN, 0};
    if (poll(&request, 1, timeoutMs) <= 0) return true;
    if (came != nullptr) *came = true;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return false;  // nobody holds the terminal open any more
    screen.append(buffer, size_t(got));
    return true;
}

template <typename Found>
static bool ReadUntil(Terminal &terminal, Found found, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!found()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!ReadSome(terminal.master, terminal.screen, 50)) return found();
    }
    return true;
}

bool Terminal::WaitFor(const std::string &text, size_t from, std::chrono::milliseconds limit)
{
    return ReadUntil(
        *this, [&] { return screen.find(text, from) != std::string::npos; }, limit);
}

bool Terminal::WaitForPlain(const std::string &text, std::chrono::milliseconds limit)
{
    return ReadUntil(
        *this, [&] { return Plain(screen).find(text) != std::string::npos; }, limit);
}

void Terminal::Drain(std::chrono::milliseconds duration)
{
    ReadUntil(
        *this, [] { return false; }, duration);
}

int Terminal::Wait(std::chrono::milliseconds limit)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end";
            return -1;
        }
        ReadSome(master, screen, 10);
    }
    child = -1;
    // What the program wrote just before it ended may still be on its way: a poll of the
    // terminal's side has the kernel hand it over first.
    for (bool came = true; came && ReadSome(master, screen, 0, &came);) {}
    return status;
}

TerminalStart DemoOnFakeBoard(const std::string &script, const std::string &program, const std::string &type)
{
    TerminalStart start;
    UseProgramWithLibraryIn("PROGRAM_FAKE", program, &start.argv, &start.environment);
    start.environment.push_back("FAKE_CGOS=" + script);
    start.environment.push_back("TERM=" + type);
    return start;
}

bool Terminal::WaitForInputQueued(size_t count, std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int queued = 0;
    while (ioctl(slave, FIONREAD, &queued) == 0 && static_cast<size_t>(queued) < count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return static_cast<size_t>(queued) >= count;
}

// Keys typed reach the terminal's line discipline a moment after the write (later on a loaded
// machine): a poll of the program's side has the kernel hand them over first.
static int UnreadInput(int slave)
{
    pollfd side = {slave, POLLIN, 0};
    int queued = -1;
    if (poll(&side, 1, 0) < 0 || ioctl(slave, FIONREAD, &queued) != 0) return -1;
    return queued;
}

bool Terminal::WaitForInputRead(std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int queued = 0;
    while ((queued = UnreadInput(slave)) > 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return queued == 0;
}

bool Terminal::WaitUntilWaitingForInput(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (UnreadInput(slave) != 0 || !WaitsForInput(child)) {
        if (std::chrono::steady_clock::now() > end) return false;
        ReadSome(master, screen, 1);
    }
    for (bool came = true; came && ReadSome(master, screen, 0, &came);) {}
    return true;
}

// The program: the one started, or under a job-control parent, its job.
static pid_t ProgramOf(pid_t child)
{
    FILE *children = fopen(
        ("/proc/" + std::to_string(child) + "/task/" + std::to_string(child) + "/children").c_str(), "r");
    long job = -1;
    if (children != nullptr) {
        if (fscanf(children, "%ld", &job) != 1) job = -1;
        fclose(children);
    }
    return job > 0 ? static_cast<pid_t>(job) : child;
}

bool Terminal::WaitForProgramState(bool (*state)(pid_t), std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!state(ProgramOf(child))) {
        if (std::chrono::steady_clock::now() > end) return false;
        ReadSome(master, screen, 1);
    }
    return true;
}

size_t Occurrences(const std::string &screen, const std::string &text)
{
    size_t count = 0;
    for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++count;
    return count;
}

static std::string GatePath() { return "/tmp/velmor-read-gate-" + std::to_string(getpid()); }

void AllowReads(unsigned reads)
{
    const std::string path = GatePath();
    FILE *gate = fopen((path + ".new").c_str(), "w");
    if (gate == nullptr) return;
    fprintf(gate, "%u\n", reads);
    fclose(gate);
    rename((path + ".new").c_str(), path.c_str());
}

std::string GatedReads(unsigned reads)
{
    AllowReads(reads);
    return "read_gate=" + GatePath();
}

bool SameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string Plain(const std::string &screen)
{
    std::string plain;
    for (size_t i = 0; i < screen.size(); ++i) {
        const char c = screen[i];
        if (c == '\x1b' && i + 1 < screen.size()) {
            const char kind = screen[++i];
            if (kind == '[') {  // CSI: parameters, then one final byte
                while (i + 1 < screen.size() && !(screen[i + 1] >= '@' && screen[i + 1] <= '~')) ++i;
                ++i;
            } else if (kind == ']') {  // OSC: up to BEL or ESC backslash
                while (i + 1 < screen.size() && screen[i + 1] != '\a' && screen[i + 1] != '\x1b') ++i;
                ++i;
                if (i < screen.size() && screen[i] == '\x1b') ++i;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        plain += c;
    }
    return plain;
}

std::string OnScreen(const std::string &text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    return shown;
}
