// Random keys of the kernel's own line, for the tests that type the same keys with the line editor
// and on the kernel's line: the alphabet is printable ASCII, characters of one, two and no columns,
// control characters, the stty keys set to any byte and the quoting key, without the editor's own
// keys and the differences the terminal notes list. Random is any source of unsigned numbers called
// as random().
#pragma once

#include <string>
#include <termios.h>
#include <vector>

namespace kernel_line_keys {

constexpr unsigned char EOF_KEY = 0x04, ESCAPE = 0x1b, DEL = 0x7f, CTRL_H = 0x08;

// The terminal's own keys, any byte but the line ends, the digits and q (the dialogue's own
// answers), and whether the extended keys, the signal keys, the carriage return's mapping (icrnl)
// and UTF-8 erasing (iutf8) are on.
struct Keys {
    unsigned char erase, kill, wordErase, quoteNext, endOfInput, reprint;
    bool extended, signals, carriageReturnEndsLine, utf8;
};

// The byte that ends a line under these settings.
inline char LineEnd(const Keys &keys) { return keys.carriageReturnEndsLine ? '\r' : '\n'; }

// One of the terminal's keys at random: where stty has it, another control key, a printable one,
// or one that another key has too.
template <typename Random>
unsigned char RandomKey(Random &random, unsigned char usual, unsigned char other, const Keys &before)
{
    static const char PRINTABLE[] = "#@!%&*~x-";
    const unsigned char taken[] = {before.erase, before.kill, before.wordErase, before.quoteNext};
    switch (random() % 6) {
    case 0:
        return other;
    case 1:
        return static_cast<unsigned char>(PRINTABLE[random() % (sizeof PRINTABLE - 1)]);
    case 2: {
        const unsigned char shared = taken[random() % 4];
        return shared != 0 ? shared : usual;
    }
    default:
        return usual;
    }
}

// A terminal's settings at random.
template <typename Random>
Keys RandomKeys(Random &random)
{
    Keys keys = {
        0, 0, 0, 0, 0, 0, random() % 4 != 0, random() % 2 != 0, random() % 4 != 0, random() % 4 != 0};
    keys.erase = RandomKey(random, random() % 2 ? DEL : CTRL_H, 0x07, keys);
    keys.kill = RandomKey(random, 0x15, 0x18, keys);
    keys.wordErase = RandomKey(random, 0x17, 0x19, keys);
    keys.quoteNext = RandomKey(random, 0x16, 0x0e, keys);
    keys.endOfInput = RandomKey(random, EOF_KEY, 0x02, keys);
    keys.reprint = RandomKey(random, 0x12, 0x14, keys);
    return keys;
}

inline termios Applied(termios settings, const Keys &keys)
{
    settings.c_cc[VERASE] = keys.erase;
    settings.c_cc[VKILL] = keys.kill;
    settings.c_cc[VWERASE] = keys.wordErase;
    settings.c_cc[VLNEXT] = keys.quoteNext;
    settings.c_cc[VEOF] = keys.endOfInput;
    settings.c_cc[VREPRINT] = keys.reprint;
    const auto set = [](tcflag_t *flags, tcflag_t flag, bool on) {
        *flags = on ? (*flags | flag) : (*flags & ~flag);
    };
    set(&settings.c_iflag, IUTF8, keys.utf8);
    set(&settings.c_iflag, ICRNL, keys.carriageReturnEndsLine);
    set(&settings.c_lflag, IEXTEN, keys.extended);
    set(&settings.c_lflag, ISIG, keys.signals);
    return settings;
}

// One of the terminal's keys, as the kernel's line takes it: with the extended keys off, word
// erase, quoting and reprint are no keys (but a byte that is erase or kill as well).
inline bool TerminalKey(unsigned char key, const Keys &keys)
{
    if (key == keys.erase || key == keys.kill || key == keys.endOfInput) return true;
    return keys.extended && (key == keys.wordErase || key == keys.quoteNext || key == keys.reprint);
}

// Keys that either line reads differently by design: the editor's own (Home, End, Ctrl-K,
// Backspace as DEL or Ctrl-H, Esc, Enter) where they are none of the terminal's, the end-of-input
// key in a line, a line end, flow control, and the signal keys where they signal.
inline bool Excluded(unsigned char key, const Keys &keys, bool quoted)
{
    if (key == '\n' || key == keys.endOfInput) return true;
    // quoted, the kernel's line keeps ^M where the editor sees ^J; with icrnl it ends the line
    if (key == '\r') return quoted || keys.carriageReturnEndsLine;
    if (key == 0x11 || key == 0x13) return true;  // Ctrl-Q and Ctrl-S stop and start the output
    if (keys.signals && (key == 0x03 || key == 0x1c || key == 0x1a)) return true;
    if (quoted || TerminalKey(key, keys)) return false;
    if (key == ESCAPE) return true;
    const bool editorKey = key == 0x01 || key == 0x05 || key == 0x0b;
    return editorKey || key == DEL || key == CTRL_H;
}

// Whether one of the terminal's keys may be typed here: word erase (a byte that is word erase but
// not erase, with iexten, or kill too without it) only while the line has no character beyond
// ASCII, since the kernel looks at a character's first byte; erase then only with iutf8, since
// without it the kernel erases a byte of a character. A word erase that is off is no key at all.
inline bool KeyMayBeTyped(unsigned char key, const Keys &keys, bool beyondAscii)
{
    const bool wordErase = key == keys.wordErase && key != keys.erase && (keys.extended || key == keys.kill);
    if (key == keys.wordErase && key != keys.erase && key != keys.kill && !keys.extended) return false;
    if (wordErase && beyondAscii) return false;
    return !(key == keys.erase && !keys.utf8 && beyondAscii);
}

// A line of random keys. Word erase is typed only while the line has no character beyond ASCII
// (the kernel looks at a character's first byte).
template <typename Random>
std::string RandomLine(Random &random, const Keys &keys)
{
    // with those a terminal draws as nothing: a soft hyphen, a zero-width space and non-joiner, a
    // byte-order mark, a C1 code (NEL); the editor shows them as their codes, the number is the same
    static const std::vector<std::string> CHARACTERS = {"\xc3\xa9",     "\xd0\xb6",     "\xe6\x97\xa5",
                                                        "\xed\x95\x9c", "\xc2\xad",     "\xe2\x80\x8b",
                                                        "\xe2\x80\x8c", "\xef\xbb\xbf", "\xc2\x85"};
    const std::string accent = "\xcc\x81";
    std::string line = random() % 2 ? std::to_string(random() % 400) : "";
    bool beyondAscii = false;
    const size_t length = random() % 24;
    for (size_t i = 0; i < length; ++i) {
        const unsigned pick = random() % 10;
        if (pick < 3) {  // digits, so that answers differ
            line += static_cast<char>('0' + random() % 10);
        } else if (pick < 5) {
            const unsigned char printable = static_cast<unsigned char>(0x20 + random() % 0x5f);
            if (printable == 'q' || Excluded(printable, keys, false)) continue;  // q leaves the prompt
            if (printable == keys.quoteNext && keys.extended) continue;          // quoting comes below
            // a printable key of the terminal's erases, as on the kernel's line, under its rules
            if (TerminalKey(printable, keys) && !KeyMayBeTyped(printable, keys, beyondAscii)) continue;
            line += static_cast<char>(printable);
        } else if (pick == 5) {
            line += CHARACTERS[random() % CHARACTERS.size()];
            beyondAscii = true;
        } else if (pick == 6) {  // a combining mark, with or without one to stand on
            line += accent;
            beyondAscii = true;
        } else if (pick == 7) {
            const unsigned char own[] = {keys.erase, keys.kill, keys.wordErase, keys.reprint};
            const unsigned char key = own[random() % 4];
            if (key == keys.quoteNext || key == keys.endOfInput || Excluded(key, keys, false)) continue;
            if (!KeyMayBeTyped(key, keys, beyondAscii)) continue;
            line += static_cast<char>(key);
        } else if (pick == 8 && keys.extended && keys.quoteNext != keys.erase &&
                   keys.quoteNext != keys.kill && keys.quoteNext != keys.wordErase &&
                   keys.quoteNext != keys.endOfInput) {
            // the quoting key and what it quotes
            const unsigned char quoted = static_cast<unsigned char>(random() % 0x80);
            if (Excluded(quoted, keys, true) || quoted == 'q') continue;
            line += static_cast<char>(keys.quoteNext);
            line += static_cast<char>(quoted);
        } else {
            const unsigned char control = static_cast<unsigned char>(random() % 0x20);
            if (Excluded(control, keys, false) || TerminalKey(control, keys)) continue;
            line += static_cast<char>(control);
        }
    }
    return line;
}

// A session at choice 5's prompt: the settings, the lines typed, how many of them (after the "5"
// that chooses it) were typed before the program's first read while a shell's editor held the
// terminal (canonical mode, echo and icrnl off), which were typed without waiting for their
// prompt, and before which a resize signal came: of no change, or of another width.
enum Resize { NO_RESIZE, SAME_SIZE, OTHER_WIDTH };

struct Plan {
    Keys keys;
    std::vector<std::string> lines;
    size_t typedAhead;
    std::vector<bool> early;
    std::vector<Resize> resizes;
};

template <typename Random>
Plan RandomPlan(Random &random, size_t lines)
{
    Plan plan = {RandomKeys(random), {}, 0, {}, {}};
    for (size_t i = 0; i < lines; ++i) {
        plan.lines.push_back(RandomLine(random, plan.keys));
        plan.early.push_back(random() % 4 == 0);
        const unsigned resize = random() % 8;
        plan.resizes.push_back(resize == 0 ? SAME_SIZE : resize == 1 ? OTHER_WIDTH : NO_RESIZE);
    }
    plan.typedAhead = random() % 3 == 0 ? random() % (lines + 1) : 0;
    return plan;
}

// What is typed ahead of the program's start: the menu's choice and the first lines.
inline std::string TypedAhead(const Plan &plan)
{
    std::string keys = std::string("5") + LineEnd(plan.keys);
    for (size_t i = 0; i < plan.typedAhead; ++i) keys += plan.lines[i] + LineEnd(plan.keys);
    return keys;
}

// The terminal as a shell's own line editor leaves it while it reads: no canonical mode, no echo,
// no carriage return mapping.
inline termios AsAShellsEditorHoldsIt(termios settings)
{
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    return settings;
}

// The lines with their control keys as ^X, and the settings they were typed under: what a
// failure says.
inline std::string Described(const Keys &keys, const std::vector<std::string> &lines, size_t typedAhead = 0)
{
    std::string shown;
    for (const std::string &line : lines) {
        for (const char c : line) {
            const unsigned char byte = static_cast<unsigned char>(c);
            shown += byte < 0x20 || byte == DEL ? "^" + std::string(1, static_cast<char>(byte ^ 0x40))
                                                : std::string(1, c);
        }
        shown += " | ";
    }
    return shown + "(erase " + std::to_string(keys.erase) + ", kill " + std::to_string(keys.kill) +
           ", werase " + std::to_string(keys.wordErase) + ", lnext " + std::to_string(keys.quoteNext) +
           ", eof " + std::to_string(keys.endOfInput) + ", rprnt " + std::to_string(keys.reprint) +
           ", iexten " + std::to_string(keys.extended) + ", isig " + std::to_string(keys.signals) +
           ", icrnl " + std::to_string(keys.carriageReturnEndsLine) + ", iutf8 " + std::to_string(keys.utf8) +
           ", typed ahead " + std::to_string(typedAhead) + ")";
}

}  // namespace kernel_line_keys
