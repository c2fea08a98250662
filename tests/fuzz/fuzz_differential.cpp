// Fuzzes the line editor against the kernel's own line: the input chooses the terminal's keys
// (erase, kill, word erase, the quoting key, end of input and reprint, each any byte, one byte for
// two keys too; iexten, isig, icrnl, iutf8) and the keys of three lines, drawn from the kernel's
// line's alphabet, some typed before the program's first read as a shell's editor leaves the
// terminal, some before their prompt, with resize signals of no change and of another width
// between them. Each line is typed at choice 5's prompt of the real program on the simulated
// board, once with the editor (TERM=xterm) and once on the kernel's line (TERM=dumb), on a
// pseudo-terminal of its own. The values written must be the same, every session must end, and
// with the editor every value written is the number on the screen's answer line (libvterm). A
// line typed without waiting that the kernel's line held whole before the program looked is read
// as the kernel gives it, shown by the kernel's echo: there the program must write what it wrote
// on the kernel's line.
#include "tests/support/kernel_line_keys.h"
#include "tests/support/leading_number.h"

#include <vterm.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <utmp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kernel_line_keys;

static const char BYTE_PROMPT[] = "Enter value 0-255 or q to quit:";
static const char MENU_END[] = "q) Quit Program";
static const char SENT[] = "The Byte value  ";
static const char EDITOR_ERASE[] = "\x1b[J";  // the editor's first drawing of a line begins with it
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

static std::string g_plan;                     // the input's session, as a failure describes it
static const std::string *g_output = nullptr;  // what the program under way has written

// Bytes with their control bytes as C escapes, a row for each line end: a failure's report.
static std::string Escaped(const std::string &bytes)
{
    std::string shown;
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            shown += "\\\\";
        } else if (byte == '\n') {
            shown += "\\n\n";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char code[sizeof "\\xff"];
            snprintf(code, sizeof code, "\\x%02x", byte);
            shown += code;
        } else {
            shown += c;
        }
    }
    return shown;
}

[[noreturn]] static void Broken(const std::string &what)
{
    fprintf(stderr, "invariant broken: %s\nthe session: %s\n", what.c_str(), g_plan.c_str());
    if (g_output != nullptr) fprintf(stderr, "what the program wrote:\n%s\n", Escaped(*g_output).c_str());
    abort();
}

static constexpr unsigned short ROWS = 24;
static constexpr unsigned short WIDTH = 80;
static constexpr unsigned short OTHER_WIDTH_COLUMNS = 60;
static constexpr int DRAWN_ROWS = 1000;  // the screen as drawn, tall enough that nothing scrolls off
static constexpr uint32_t LOW_BYTE = 0xFF;

struct Session {
    int master = -1;
    pid_t child = -1;
    std::string screen;
    VTerm *drawn = nullptr;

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
            vterm_input_write(this->drawn, drawn, static_cast<size_t>(got));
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
    // Waits until the terminal's input holds the bytes typed.
    void WaitForQueued(int slave, size_t count) const
    {
        const auto end = std::chrono::steady_clock::now() + LONGEST_WAIT;
        int queued = 0;
        while (ioctl(slave, FIONREAD, &queued) == 0 && static_cast<size_t>(queued) < count) {
            if (std::chrono::steady_clock::now() > end) Broken("keys typed ahead never reached the terminal");
            usleep(100);
        }
    }
    std::string Row(int row) const
    {
        char text[1024];
        const size_t length =
            vterm_screen_get_text(vterm_obtain_screen(drawn), text, sizeof text, {row, row + 1, 0, WIDTH});
        return std::string(text, length);
    }
    // Every value written after the first readByKernel is the number on its answer's rows: from
    // its prompt's row to the row above the one that says it was sent.
    void CheckScreen(size_t readByKernel) const
    {
        size_t values = 0;
        for (int row = 0; row < DRAWN_ROWS; ++row) {
            const std::string said = Row(row);
            if (said.rfind(SENT, 0) != 0 || values++ < readByKernel) continue;
            const int value = atoi(said.c_str() + sizeof SENT - 1);
            int prompt = row - 1;
            while (prompt >= 0 && Row(prompt).rfind(BYTE_PROMPT, 0) != 0) --prompt;
            if (prompt < 0) Broken("a value written without its prompt on the screen");
            std::string answer;
            for (int at = prompt; at < row; ++at) answer += Row(at);
            answer.erase(0, sizeof BYTE_PROMPT - 1);
            int32_t shown = 0;
            // An answer without a number writes the previous value again: nothing to compare.
            if (LeadingNumber(answer, &shown) &&
                (static_cast<uint32_t>(shown) & LOW_BYTE) != static_cast<uint32_t>(value))
                Broken("wrote " + std::to_string(value) + " with \"" + answer + "\" on the screen");
        }
    }
};

// A session's values written, what the program wrote, and how many of its lines the kernel's line
// read: those before the editor's first drawing, since from its first line on it holds the terminal.
struct Dialogue {
    std::vector<int> sent;
    std::string output;
    size_t readByKernel = 0;
};

// What the program wrote from the end of the prompt of the value written nth to its report.
static std::string AnswerShown(const std::string &output, size_t nth)
{
    size_t sent = output.find(SENT);
    for (size_t i = 0; i < nth && sent != std::string::npos; ++i) sent = output.find(SENT, sent + 1);
    const size_t prompt = output.rfind(BYTE_PROMPT, sent);
    if (sent == std::string::npos || prompt == std::string::npos)
        Broken("a value written without its prompt");
    return output.substr(prompt + sizeof BYTE_PROMPT - 1, sent - prompt - (sizeof BYTE_PROMPT - 1));
}

static Dialogue Answers(const char *type, const Plan &plan)
{
    Session session;
    g_output = &session.screen;
    int slave = -1;
    winsize size = {ROWS, WIDTH, 0, 0};
    if (openpty(&session.master, &slave, nullptr, nullptr, &size) != 0) Broken("openpty");
    termios settings;
    tcgetattr(slave, &settings);  // the terminal's defaults, as a new pseudo-terminal has them
    settings = Applied(settings, plan.keys);
    const std::string lineEnd(1, LineEnd(plan.keys));
    if (plan.typedAhead > 0) {
        const termios shell = AsAShellsEditorHoldsIt(settings);
        tcsetattr(slave, TCSANOW, &shell);
        session.Type(TypedAhead(plan));
        session.WaitForQueued(slave, TypedAhead(plan).size());
    }
    tcsetattr(slave, TCSANOW, &settings);
    session.drawn = vterm_new(DRAWN_ROWS, WIDTH);
    vterm_set_utf8(session.drawn, 1);
    vterm_screen_reset(vterm_obtain_screen(session.drawn), 1);
    session.child = fork();
    if (session.child < 0) Broken("fork");
    if (session.child == 0) {
        close(session.master);
        login_tty(slave);
        // as a shell's job has them: an ignored one would leave the terminal to the kernel's line
        for (const int keyed : {SIGINT, SIGQUIT, SIGTSTP}) signal(keyed, SIG_DFL);
        setenv("TERM", type, 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        execl(g_program, g_program, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(slave);
    const bool edited = strcmp(type, "dumb") != 0;
    session.WaitFor(MENU_END, 0);
    if (plan.typedAhead == 0) session.Type("5" + lineEnd);
    size_t from = 0;
    for (size_t i = 0; i < plan.lines.size(); ++i) {
        session.WaitFor(BYTE_PROMPT, from);
        from = session.screen.find(BYTE_PROMPT, from) + 1;
        if (i < plan.typedAhead) continue;
        if (plan.resizes[i] != NO_RESIZE) {
            size.ws_col =
                plan.resizes[i] == OTHER_WIDTH && size.ws_col == WIDTH ? OTHER_WIDTH_COLUMNS : WIDTH;
            ioctl(session.master, TIOCSWINSZ, &size);
            if (plan.resizes[i] == SAME_SIZE) kill(session.child, SIGWINCH);
        }
        if (edited && !plan.early[i]) session.WaitForEditor();
        session.Type(plan.lines[i] + lineEnd);
    }
    session.WaitFor(BYTE_PROMPT, from);
    session.Type("q" + lineEnd + "q" + lineEnd);
    session.WaitFor("completed.", from);
    int status = 0;
    waitpid(session.child, &status, 0);
    close(session.master);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Broken("the program did not end as quit does");
    Dialogue dialogue;
    const size_t firstDrawing = session.screen.find(EDITOR_ERASE);
    for (size_t at = session.screen.find(SENT); at != std::string::npos;
         at = session.screen.find(SENT, at + 1)) {
        dialogue.sent.push_back(atoi(session.screen.c_str() + at + sizeof SENT - 1));
        if (at < firstDrawing) ++dialogue.readByKernel;
    }
    // The kernel's line echoes keys typed ahead where the cursor stands then: with the editor the
    // screen is the answer.
    if (edited) session.CheckScreen(dialogue.readByKernel);
    vterm_free(session.drawn);
    g_output = nullptr;
    dialogue.output = session.screen;
    return dialogue;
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

static std::string Listed(const std::vector<int> &values)
{
    std::string listed;
    for (const int value : values) listed += (listed.empty() ? "" : " ") + std::to_string(value);
    return listed;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InputNumbers numbers = {data, size};
    const Plan plan = RandomPlan(numbers, LINES);
    g_plan = Described(plan.keys, plan.lines, plan.typedAhead);
    for (size_t i = 0; i < plan.lines.size(); ++i) {
        static const char *const RESIZES[] = {"", ", a resize of no change", ", another width"};
        g_plan += "\nline " + std::to_string(i + 1) + ": " +
                  (plan.early[i] ? "typed without waiting for the editor" : "typed once the editor reads") +
                  RESIZES[plan.resizes[i]];
    }
    const Dialogue edited = Answers("xterm", plan);
    const Dialogue kernels = Answers("dumb", plan);
    if (edited.sent != kernels.sent || edited.sent.size() != plan.lines.size())
        Broken("other answers with the editor (" + Listed(edited.sent) + ") than on the kernel's line (" +
               Listed(kernels.sent) + ")");
    // Where the kernel's line read the line, its echo is all there is between the prompt and the
    // value, as on the kernel's line.
    for (size_t i = 0; i < edited.readByKernel; ++i)
        if (AnswerShown(edited.output, i) != AnswerShown(kernels.output, i))
            Broken("line " + std::to_string(i + 1) + ", read by the kernel's line, shows \"" +
                   Escaped(AnswerShown(edited.output, i)) + "\" where the kernel's line shows \"" +
                   Escaped(AnswerShown(kernels.output, i)) + "\"");
    return 0;
}
