// The keys given back to the terminal's own line, or read as it would read them where it refuses.
#include "platform/linux/terminal/key_give_back.h"
#include "platform/linux/terminal/core/key_buffer.h"
#include "platform/linux/terminal/core/terminal_keys.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal/key_queue.h"
#include "platform/linux/terminal/terminal_modes.h"
#include "platform/linux/terminal/terminal_output.h"
#include "platform/linux/terminal/terminal_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

// Every key held was shown once already, where it was typed (the kernel's echo, or the shell's
// editor before the start). It shows again after the prompt only where the terminal echoes and the
// prompt is on that terminal before the keys go back: with standard output on another terminal, a
// pipe or a file (`| tee`), the program cannot know when its prompt reaches the screen, and an echo
// now would stand above it.
static bool KeysShowAtPrompt(const termios &settings)
{
    return (settings.c_lflag & ECHO) != 0 && InputAndOutputOnOneTerminal();
}

// TIOCSTI needs the controlling terminal (or privilege), and Linux 6.2 and later can refuse it
// altogether (dev.tty.legacy_tiocsti). The same checks decide every push, so the terminal takes
// all of the keys or none.
static void ReturnKeysToTerminal(KeyBuffer *buffer, size_t end, bool shown)
{
    const EchoPause pause = shown ? EchoPause{} : PauseEcho();
    size_t pushed = buffer->keysStart;
    while (pushed < end && ioctl(STDIN_FILENO, TIOCSTI, &buffer->bytes[pushed]) == 0) ++pushed;
    if (!shown) ResumeEcho(pause);
    KeyBufferDropGiven(buffer, pushed);
}

// Writes the keys after the prompt as the terminal would echo them, so that the line on screen is
// the line that will be read.
static void ShowKeysAtPrompt(const unsigned char *keys, size_t count, const TerminalKeys &terminalKeys)
{
    char echo[KEY_BUFFER_SIZE * TYPED_ECHO_SIZE];
    size_t length = 0;
    for (size_t i = 0; i < count; ++i) {
        char form[TYPED_ECHO_SIZE];
        const size_t formLength = TypedEcho(terminalKeys, keys[i], form);
        for (size_t j = 0; j < formLength; ++j) echo[length++] = form[j];
    }
    EchoTypedKeys(echo, length);
}

void GiveKeysBack()
{
    KeyBuffer *buffer = &Session().buffer;
    if (!KeyBufferHasKeys(*buffer)) return;
    const termios &settings = Session().lineSettings;
    const TerminalKeys &keys = Session().lineKeys;
    const size_t lineEnd = KeyBufferFirstLineEnd(*buffer, keys);
    const size_t held = buffer->end;
    const bool shown = KeysShowAtPrompt(settings);
    ReturnKeysToTerminal(buffer, lineEnd, shown);
    if (buffer->end != held) return;
    // Refused: the keys are the line being read, as the kernel's line would have echoed and read it.
    const unsigned char *line = nullptr;
    size_t length = 0;
    KeyBufferKeysBecomeLine(buffer, lineEnd, keys, &line, &length);
    if (shown) ShowKeysAtPrompt(line, length, keys);
    if (length > 0 && EndsTypedLine(keys, line[length - 1])) NoteLinesRead(line, length);
}
