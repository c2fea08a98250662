// Keys the key-press test took from a terminal, given back when the next line read begins: into
// the terminal's own line where the kernel allows it, else shown at the prompt.
#include "platform/linux/terminal/returned_keys.h"
#include "platform/linux/standard_streams.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static constexpr unsigned char FIRST_PRINTABLE = 0x20;
static constexpr unsigned char DELETE_KEY = 0x7f;
static constexpr unsigned char CARET_OFFSET = 0x40;  // Ctrl-A (0x01) shows as ^A
static constexpr size_t CARET_FORM_SIZE = 2;

// TIOCSTI needs the controlling terminal (or privilege), and Linux 6.2 and later can refuse it
// altogether (dev.tty.legacy_tiocsti). The same checks decide every push, so the terminal takes
// all of the keys or none.
size_t ReturnKeysToTerminal(const unsigned char *keys, size_t count)
{
    size_t pushed = 0;
    while (pushed < count && ioctl(STDIN_FILENO, TIOCSTI, &keys[pushed]) == 0) ++pushed;
    return pushed;
}

// A control key in the caret form a terminal echoes it in (^@ for a NUL); others as they are.
static size_t EchoForm(unsigned char key, unsigned char *form)
{
    if (key == '\t' || key == '\n' || (key >= FIRST_PRINTABLE && key != DELETE_KEY)) {
        form[0] = key;
        return 1;
    }
    form[0] = '^';
    form[1] = static_cast<unsigned char>(key ^ CARET_OFFSET);
    return CARET_FORM_SIZE;
}

void ShowKeysAtPrompt(const unsigned char *keys, size_t count)
{
    termios settings;
    // Only where the prompt is on screen and the terminal shows what is typed.
    if (!StandardOutputIsTerminal() || tcgetattr(STDIN_FILENO, &settings) != 0 ||
        (settings.c_lflag & ECHO) == 0)
        return;
    for (size_t i = 0; i < count; ++i) {
        unsigned char form[CARET_FORM_SIZE];
        // What cannot be shown is still read: the screen is all that is lost.
        if (write(STDOUT_FILENO, form, EchoForm(keys[i], form)) < 0) return;
    }
}
