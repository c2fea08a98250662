// What the console input on Linux holds for the dialogue, in the order it is handed out.
#include "platform/linux/held_input.h"
#include "platform/console_input.h"
#include "platform/linux/terminal/key_queue.h"

// Redirected input is read in reads of this size.
static constexpr size_t REDIRECTED_SIZE = 4096;

static unsigned char g_held[REDIRECTED_SIZE];  // redirected input
static size_t g_start = 0;                     // the next byte to hand out
static size_t g_end = 0;                       // one past the last byte held
static const char *g_edited = nullptr;         // what is left of the line the editor gave
static size_t g_editedLeft = 0;
static unsigned long g_readCount = 0;

bool HeldLine() { return g_editedLeft > 0 || g_start < g_end || QueuedLine(); }

bool ConsoleInputHeld() { return HeldLine() || !QueueEmpty() || QueueEndSeen(); }

unsigned long ConsoleInputReadCount() { return g_readCount; }

void CountConsoleRead() { ++g_readCount; }

unsigned char *RedirectedRoom(size_t *room)
{
    if (g_start == g_end) g_start = g_end = 0;
    *room = sizeof g_held - g_end;
    return g_held + g_end;
}

void RedirectedRead(size_t count) { g_end += count; }

const unsigned char *RedirectedBytes(size_t *count)
{
    *count = g_end - g_start;
    return g_held + g_start;
}

void SkipRedirected(size_t count) { g_start += count; }

void ForgetRedirected() { g_start = g_end = 0; }

void HoldEditedLine(const char *line, size_t length)
{
    g_edited = line;
    g_editedLeft = length;
}

// The editor's line ends at its last byte: a line end before it was quoted into the line.
int PeekHeldByte()
{
    if (g_editedLeft > 0)
        return *g_edited == '\n' && g_editedLeft > 1 ? CONSOLE_QUOTED_LINE_END
                                                     : static_cast<unsigned char>(*g_edited);
    if (g_start < g_end) return g_held[g_start];
    return PeekQueuedLineByte();
}

void AdvanceHeld()
{
    if (g_editedLeft > 0) {
        ++g_edited;
        --g_editedLeft;
    } else if (g_start < g_end) {
        ++g_start;
    } else {
        TakeQueuedLineByte();
    }
}

void ForgetHeldInput()
{
    g_start = g_end = 0;
    g_edited = nullptr;
    g_editedLeft = 0;
}
