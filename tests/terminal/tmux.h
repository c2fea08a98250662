// A tmux server of the test's own, drawing the screen as a person sees it: a raw stream of the
// terminal does not show what an erased or redrawn line leaves behind.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <thread>
#include <utility>
#include <unistd.h>

struct Tmux {
    static inline int started = 0;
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
    // Waits until the screen has stopped changing: what was typed has been answered.
    std::string Settled() const
    {
        using namespace std::chrono_literals;
        std::string last = Screen();
        for (int tries = 0; tries < 200; ++tries) {
            std::this_thread::sleep_for(30ms);
            std::string now = Screen();
            if (now == last) return now;
            last = now;
        }
        return last;
    }
    ~Tmux()
    {
        Run("kill-server");
        unlink(socket.c_str());
    }
};
