// A tmux server of the test's own, drawing the screen as a person sees it: a raw stream of the
// terminal does not show what an erased or redrawn line leaves behind.
#pragma once

#include "tests/terminal/process_state.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <termios.h>
#include <thread>
#include <utility>
#include <unistd.h>

struct Tmux {
    // Sessions may start on several threads at once (a test types with and without the editor side
    // by side): each must have a name, and so a socket, of its own.
    static inline std::atomic<int> started{0};
    std::string session = "velmor-" + std::to_string(getpid()) + "-" + std::to_string(++started);
    std::string socket = "/tmp/" + session + ".tmux";

    bool Run(const std::string &arguments) const
    {
        return system(("tmux -S " + socket + " " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }
    // A shell in a window of the given size, with nothing of the user's set up: bash, or another
    // (dash puts no terminal settings of its own back after a job, so it shows what a job left).
    bool StartShell(int width, int height = 20, const std::string &shell = "bash --norc --noprofile") const
    {
        return Run("-f /dev/null new-session -d -x " + std::to_string(width) + " -y " +
                   std::to_string(height) + " -s " + session + " '" + shell + "'");
    }
    // Two numbers tmux shows of the pane, by their format (#{...}); -1 for one it does not.
    std::pair<long, long> Shown(const std::string &format) const
    {
        std::pair<long, long> numbers = {-1, -1};
        FILE *shown =
            popen(("tmux -S " + socket + " display -p -t " + session + " '" + format + "'").c_str(), "r");
        if (shown == nullptr) return numbers;
        if (fscanf(shown, "%ld %ld", &numbers.first, &numbers.second) < 1) numbers.first = -1;
        pclose(shown);
        return numbers;
    }
    // Where the cursor stands: its column and row on the visible screen.
    std::pair<long, long> Cursor() const { return Shown("#{cursor_x} #{cursor_y}"); }
    // Waits until the cursor stands at the column and row given.
    bool WaitForCursor(long column, long row) const
    {
        using namespace std::chrono_literals;
        for (int tries = 0; tries < 200; ++tries) {
            if (Cursor() == std::pair<long, long>{column, row}) return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    // The process the shell in the window runs as its job, or -1.
    pid_t JobOfShell() const
    {
        const long shell = Shown("#{pane_pid}").first;
        FILE *children = fopen(
            ("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children").c_str(), "r");
        if (children == nullptr) return -1;
        long child = -1;
        if (fscanf(children, "%ld", &child) != 1) child = -1;
        fclose(children);
        return static_cast<pid_t>(child);
    }
    // Waits until the shell's job is the terminal's foreground and has the line editor's settings
    // (no canonical mode): keys typed before then are the kernel's line's, or the shell's.
    bool WaitForEditorInForeground() const
    {
        using namespace std::chrono_literals;
        const pid_t job = JobOfShell();
        FILE *shown =
            popen(("tmux -S " + socket + " display -p -t " + session + " '#{pane_tty}'").c_str(), "r");
        if (job <= 0 || shown == nullptr) {
            if (shown != nullptr) pclose(shown);
            return false;
        }
        char path[256] = "";
        const bool named = fscanf(shown, "%255s", path) == 1;
        pclose(shown);
        const int pane = named ? open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK) : -1;
        if (pane < 0) return false;
        bool held = false;
        for (int tries = 0; tries < 200 && !held; ++tries) {
            // /proc/PID/stat after the command's closing parenthesis: state, ppid, pgrp, session,
            // tty, the terminal's foreground group.
            std::ifstream stat("/proc/" + std::to_string(job) + "/stat");
            const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            long group = 0;
            long foreground = -1;
            const size_t close = text.rfind(')');
            termios settings = {};
            held = close != std::string::npos &&
                   sscanf(text.c_str() + close + 1, " %*c %*d %ld %*d %*d %ld", &group, &foreground) == 2 &&
                   group == foreground && tcgetattr(pane, &settings) == 0 && (settings.c_lflag & ICANON) == 0;
            if (!held) std::this_thread::sleep_for(25ms);
        }
        ::close(pane);
        return held;
    }
    // The visible screen, or with history from the start.
    // The screen's rows, or with joined, its rows that wrapped joined into the one row they are.
    std::string Screen(bool withHistory = false, bool joined = false) const
    {
        std::string shown;
        const std::string range = std::string(withHistory ? " -S - -E -" : "") + (joined ? " -J" : "");
        FILE *pane =
            popen(("tmux -S " + socket + " capture-pane -p" + range + " -t " + session).c_str(), "r");
        if (pane == nullptr) return shown;
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pane)) > 0;) shown.append(buffer, got);
        pclose(pane);
        return shown;
    }
    void Keys(const std::string &keys) const { Run("send-keys -t " + session + " " + keys); }
    void Literally(const std::string &text) const
    {
        Run("send-keys -t " + session + " -l -- '" + text + "'");
    }
    // Waits until text shows on the screen, after the first line that shows after, if given; with
    // joined, in rows that wrapped joined.
    bool WaitFor(const std::string &text, const std::string &after = "", bool joined = false) const
    {
        using namespace std::chrono_literals;
        for (int tries = 0; tries < 200; ++tries) {
            const std::string screen = Screen(false, joined);
            const size_t from = screen.find(after);
            if (from != std::string::npos && screen.find(text, from + after.size()) != std::string::npos)
                return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    // Waits until what was typed has been answered, and returns the screen: the pane's job (or the
    // shell, with none) waits for input (WaitsForInput), none of the keys typed waits unread, and
    // tmux has read all that the terminal's programs wrote, echoes too. The keys a tmux command
    // typed reach the terminal before tmux answers a later command; polling a terminal's side has
    // the kernel hand it what is on its way there first.
    std::string Settled() const
    {
        using namespace std::chrono_literals;
        if (!OpenTerminalSides()) return Screen();
        for (int tries = 0; tries < 1000; ++tries) {
            const pid_t job = JobOfShell();
            const pid_t reader = job > 0 ? job : static_cast<pid_t>(Shown("#{pane_pid}").first);
            pollfd sides[2] = {{programSide, POLLIN, 0}, {tmuxSide, POLLIN, 0}};
            poll(sides, 2, 0);
            int unreadKeys = -1, unreadOutput = -1;
            if (reader > 0 && ioctl(programSide, FIONREAD, &unreadKeys) == 0 && unreadKeys == 0 &&
                WaitsForInput(reader) && poll(sides + 1, 1, 0) >= 0 &&
                ioctl(tmuxSide, FIONREAD, &unreadOutput) == 0 && unreadOutput == 0)
                return Screen();
            std::this_thread::sleep_for(5ms);
        }
        return Screen();
    }
    // Waits until the pane's programs have read every key typed: none waits unread in the terminal.
    bool WaitForKeysRead() const
    {
        using namespace std::chrono_literals;
        if (!OpenTerminalSides()) return false;
        for (int tries = 0; tries < 4000; ++tries) {
            Shown("#{pane_pid}");  // a later command: the keys typed have reached the terminal
            pollfd side = {programSide, POLLIN, 0};
            int unreadKeys = -1;
            if (poll(&side, 1, 0) >= 0 && ioctl(programSide, FIONREAD, &unreadKeys) == 0 && unreadKeys == 0)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    ~Tmux()
    {
        Run("kill-server");
        unlink(socket.c_str());
        if (programSide >= 0) close(programSide);
        if (tmuxSide >= 0) close(tmuxSide);
    }

private:
    mutable int programSide = -1;  // the pane's terminal, as its programs have it
    mutable int tmuxSide = -1;     // its other side, tmux's, taken from the tmux server

    // The pane's terminal, and tmux's side of it: the server's descriptor of the multiplexer that
    // has the pane terminal's number.
    bool OpenTerminalSides() const
    {
        if (programSide >= 0 && tmuxSide >= 0) return true;
        FILE *shown =
            popen(("tmux -S " + socket + " display -p -t " + session + " '#{pane_tty} #{pid}'").c_str(), "r");
        if (shown == nullptr) return false;
        char path[256] = {};
        long server = -1;
        const bool read = fscanf(shown, "%255s %ld", path, &server) == 2;
        pclose(shown);
        const char *number = strrchr(path, '/');
        if (!read || number == nullptr) return false;
        programSide = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
        const int serverFd = static_cast<int>(syscall(SYS_pidfd_open, server, 0));
        const std::string fds = "/proc/" + std::to_string(server) + "/fdinfo/";
        DIR *listed = opendir(fds.c_str());
        for (dirent *entry; listed != nullptr && serverFd >= 0 && (entry = readdir(listed)) != nullptr;) {
            std::ifstream info(fds + entry->d_name);
            std::string line;
            while (std::getline(info, line))
                if (line == std::string("tty-index:\t") + (number + 1))
                    tmuxSide = static_cast<int>(syscall(SYS_pidfd_getfd, serverFd, atoi(entry->d_name), 0));
        }
        if (listed != nullptr) closedir(listed);
        if (serverFd >= 0) close(serverFd);
        return programSide >= 0 && tmuxSide >= 0;
    }
};
