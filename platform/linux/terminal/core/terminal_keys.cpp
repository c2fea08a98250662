// The one decider of what a typed byte is under the terminal's settings.
#include "platform/linux/terminal/core/terminal_keys.h"
#include "platform/linux/terminal/core/characters.h"

static constexpr unsigned char OFF = _POSIX_VDISABLE;
static constexpr unsigned char CARET = '^';
static constexpr unsigned char CONTROL_TO_LETTER = 0x40;

TerminalKeys TerminalKeysOf(const termios &settings)
{
    TerminalKeys keys = {settings.c_cc[VERASE], settings.c_cc[VKILL],    settings.c_cc[VWERASE],
                         settings.c_cc[VEOF],   settings.c_cc[VREPRINT], settings.c_cc[VLNEXT]};
    keys.extended = (settings.c_lflag & IEXTEN) != 0;
    keys.carriageReturnEndsLine = (settings.c_iflag & ICRNL) != 0;
    keys.carriageReturnIgnored = (settings.c_iflag & IGNCR) != 0;
    keys.lineEnd = settings.c_cc[VEOL];
    keys.lineEnd2 = settings.c_cc[VEOL2];
    keys.lineEndIsReturn = (settings.c_iflag & INLCR) != 0;
    keys.signals = (settings.c_lflag & ISIG) != 0;
    keys.interrupt = settings.c_cc[VINTR];
    keys.quit = settings.c_cc[VQUIT];
    keys.suspend = settings.c_cc[VSUSP];
    keys.echoControlAsCaret = (settings.c_lflag & ECHOCTL) != 0;
    keys.utf8 = (settings.c_iflag & IUTF8) != 0;
    return keys;
}

TerminalKeys TerminalKeysForTakenBytes(const termios &settings)
{
    TerminalKeys keys = TerminalKeysOf(settings);
    keys.lineEndIsReturn = false;
    return keys;
}

TypedByte DecideTypedByte(const TerminalKeys &keys, unsigned char byte)
{
    if (byte == '\r' && keys.carriageReturnIgnored) return {TYPED_IGNORED, byte};
    if (byte == '\r' && keys.carriageReturnEndsLine)
        byte = '\n';
    else if (byte == '\n' && keys.lineEndIsReturn)
        byte = '\r';
    const auto is = [byte](unsigned char set) { return set != OFF && byte == set; };
    if (keys.signals && is(keys.interrupt)) return {TYPED_INTERRUPT, byte};
    if (keys.signals && is(keys.quit)) return {TYPED_QUIT, byte};
    if (keys.signals && is(keys.suspend)) return {TYPED_SUSPEND, byte};
    if (is(keys.erase)) return {TYPED_ERASE, byte};
    if (is(keys.wordErase) && (keys.extended || is(keys.kill))) return {TYPED_WORD_ERASE, byte};
    if (is(keys.kill)) return {TYPED_KILL, byte};
    if (keys.extended && is(keys.quoteNext)) return {TYPED_QUOTE_NEXT, byte};
    if (keys.extended && is(keys.reprint)) return {TYPED_REPRINT, byte};
    if (byte == '\n') return {TYPED_LINE_END, byte};
    if (is(keys.endOfInput)) return {TYPED_END_OF_INPUT, byte};
    if (is(keys.lineEnd) || (keys.extended && is(keys.lineEnd2))) return {TYPED_OTHER_LINE_END, byte};
    return {TYPED_CHARACTER, byte};
}

bool EndsTypedLine(const TerminalKeys &keys, unsigned char byte)
{
    const TypedKind kind = DecideTypedByte(keys, byte).kind;
    return kind == TYPED_LINE_END || kind == TYPED_OTHER_LINE_END;
}

size_t TypedEcho(const TerminalKeys &keys, unsigned char byte, char (&echo)[TYPED_ECHO_SIZE])
{
    const bool control = byte < FIRST_PRINTABLE || byte == DELETE_BYTE;
    if (keys.echoControlAsCaret && control && byte != '\t' && byte != '\n') {
        echo[0] = static_cast<char>(CARET);
        echo[1] = static_cast<char>(byte ^ CONTROL_TO_LETTER);
        return TYPED_ECHO_SIZE;
    }
    echo[0] = static_cast<char>(byte);
    return 1;
}
