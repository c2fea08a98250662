// Random keys of the kernel's own line, for the tests that type the same keys with the line editor
// and on the kernel's line: the alphabet is printable ASCII, characters of one, two and no columns,
// control characters, the stty keys and the quoting key, without the editor's own keys and the
// differences the README lists. Random is any source of unsigned numbers called as random().
#pragma once

#include <string>
#include <termios.h>
#include <vector>

namespace kernel_line_keys {

constexpr unsigned char EOF_KEY = 0x04, ESCAPE = 0x1b, DEL = 0x7f, CTRL_H = 0x08;

struct Keys {
    unsigned char erase, kill, wordErase, quoteNext;
    bool extended, signals;
};

// A terminal's settings at random: where the keys are, and whether the extended keys and the
// signal keys are on.
template <typename Random>
Keys RandomKeys(Random &random)
{
    Keys keys = {random() % 2 ? DEL : CTRL_H,
                 static_cast<unsigned char>(random() % 2 ? 0x15 : 0x18),
                 static_cast<unsigned char>(random() % 2 ? 0x17 : 0x19),
                 static_cast<unsigned char>(random() % 2 ? 0x16 : 0x0e),
                 random() % 4 != 0,
                 random() % 2 != 0};
    return keys;
}

inline termios Applied(termios settings, const Keys &keys)
{
    settings.c_cc[VERASE] = keys.erase;
    settings.c_cc[VKILL] = keys.kill;
    settings.c_cc[VWERASE] = keys.wordErase;
    settings.c_cc[VLNEXT] = keys.quoteNext;
    settings.c_iflag |= IUTF8;  // a UTF-8 terminal's: erase takes a whole character
    if (keys.extended)
        settings.c_lflag |= IEXTEN;
    else
        settings.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    if (keys.signals)
        settings.c_lflag |= ISIG;
    else
        settings.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    return settings;
}

// Control keys that either line reads differently by design: the editor's own (Home, End, Ctrl-K,
// Backspace as DEL or Ctrl-H, Esc, Enter), the end-of-input key, flow control, and the signal keys
// where they signal.
inline bool Excluded(unsigned char key, const Keys &keys, bool quoted)
{
    if (key == '\r') return true;  // quoted, the kernel's line keeps ^M, where the editor sees ^J
    if (key == ESCAPE) return !quoted;
    if (key == 0x11 || key == 0x13) return true;  // Ctrl-Q and Ctrl-S stop and start the output
    if (keys.signals && (key == 0x03 || key == 0x1c || key == 0x1a)) return true;
    if (quoted) return false;
    const bool editorKey = key == 0x01 || key == 0x05 || key == 0x0b || key == '\n' || key == EOF_KEY;
    const bool backspace = (key == DEL || key == CTRL_H) && key != keys.erase;
    return editorKey || backspace;
}

// A line of random keys. Word erase is typed only while the line has no character beyond ASCII
// (the kernel looks at a character's first byte), a character of no column only after one of one.
template <typename Random>
std::string RandomLine(Random &random, const Keys &keys)
{
    static const std::vector<std::string> CHARACTERS = {"\xc3\xa9", "\xd0\xb6", "\xe6\x97\xa5",
                                                        "\xed\x95\x9c"};
    const std::string accent = "\xcc\x81";
    std::string line = random() % 2 ? std::to_string(random() % 400) : "";
    bool beyondAscii = false;
    bool afterOneColumn = !line.empty();
    const size_t length = random() % 24;
    for (size_t i = 0; i < length; ++i) {
        const unsigned pick = random() % 10;
        if (pick < 3) {  // digits, so that answers differ
            line += static_cast<char>('0' + random() % 10);
            afterOneColumn = true;
        } else if (pick < 5) {
            const char printable = static_cast<char>(0x20 + random() % 0x5f);
            if (printable == 'q') continue;  // an answer that begins with it leaves the prompt
            line += printable;
            afterOneColumn = true;
        } else if (pick == 5) {
            line += CHARACTERS[random() % CHARACTERS.size()];
            beyondAscii = afterOneColumn = true;
        } else if (pick == 6 && afterOneColumn) {
            line += accent;
            beyondAscii = true;
            afterOneColumn = false;
        } else if (pick == 7) {
            const unsigned char own[] = {keys.erase, keys.kill, keys.wordErase};
            const unsigned char key = own[random() % 3];
            if (key == keys.wordErase && (beyondAscii || !keys.extended)) continue;
            line += static_cast<char>(key);
            afterOneColumn = false;
        } else if (pick == 8 && keys.extended) {  // the quoting key and what it quotes
            const unsigned char quoted = static_cast<unsigned char>(random() % 0x80);
            if (Excluded(quoted, keys, true) || quoted == 'q') continue;
            line += static_cast<char>(keys.quoteNext);
            line += static_cast<char>(quoted);
            afterOneColumn = quoted >= 0x20 && quoted != DEL;
        } else {
            const unsigned char control = static_cast<unsigned char>(random() % 0x20);
            if (Excluded(control, keys, false) || control == keys.kill || control == keys.erase ||
                control == keys.wordErase || control == keys.quoteNext)
                continue;
            line += static_cast<char>(control);
            afterOneColumn = false;
        }
    }
    return line;
}

// The lines with their control keys as ^X, and the settings they were typed under: what a
// failure says.
inline std::string Described(const Keys &keys, const std::vector<std::string> &lines)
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
           ", iexten " + std::to_string(keys.extended) + ", isig " + std::to_string(keys.signals) + ")";
}

}  // namespace kernel_line_keys
