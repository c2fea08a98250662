// The choice for each line of a Linux terminal: the editor, the kernel's line, or the keys given
// back to it.
#include "platform/linux/terminal/terminal_line.h"
#include "platform/linux/terminal/key_give_back.h"
#include "platform/linux/terminal/key_queue.h"
#include "platform/linux/terminal/line_editor.h"
#include "platform/linux/terminal/terminal_modes.h"
#include "platform/linux/terminal/terminal_read.h"

// The editor reads the line, its first keys those held, as typed; the keys after its line end
// stay held for the lines after it.
static TerminalLine ReadEditedLine(const char **edited, size_t *length)
{
    switch (LineEditorRead(edited, length)) {
    case EDITED_LINE:
        return TERMINAL_LINE_EDITED;
    case EDITED_END_OF_INPUT:
        return TERMINAL_LINE_ENDED;
    case EDITED_READ_ERROR:
        return TERMINAL_LINE_FAILED;
    case EDITOR_UNAVAILABLE:
        ReadLineSettings();
        if (QueuedKeys()) GiveKeysBack();
        return TERMINAL_LINE_HELD;
    case EDITED_LET_GO:
        ReadLineSettings();  // the user's, as the editor let them stand
        RequeueKeys(reinterpret_cast<const unsigned char *>(*edited), *length);
        GiveKeysBack();
        return TERMINAL_LINE_HELD;
    }
    return TERMINAL_LINE_HELD;
}

TerminalLine BeginTerminalLine(const char **edited, size_t *length)
{
    ReadLineSettings();
    EndKeyHold();
    if (QueuedLine() || QueueEndSeen()) return TERMINAL_LINE_HELD;
    if (EditorHoldsTerminal()) return ReadEditedLine(edited, length);
    // Decided first: lines the kernel's line gives join the editor's history from the start.
    const bool editorUsable = LineEditorUsable();
    // A whole line or the end read here is the dialogue's as it stands.
    const bool handedOver = !QueuedKeys() && TakeHandedOverInput();
    if (handedOver && !QueuedKeys()) return TERMINAL_LINE_HELD;
    if (editorUsable && !TerminalInputWaiting()) return ReadEditedLine(edited, length);
    if (QueuedKeys()) GiveKeysBack();
    return TERMINAL_LINE_HELD;
}
