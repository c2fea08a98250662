// Fuzzes the line editor's pure parts in the process, thousands of runs a second: the input
// chooses a width, a height, a prompt and the terminal's keys, then its bytes are typed through
// the key reader into the line's edit, and the renderer's bytes drawn by libvterm. A byte 0xFF is a
// pause (the Esc timeout), 0xFD a shorter one (the next byte comes apart from the one before), 0xFE
// a resize to the width the next byte gives, drawn again on a new row
// as the editor does. After every key the screen from the prompt's row must be the one the prompt
// and the line written out once draw, the cursor on it where the line's layout has it.
#include "platform/linux/terminal/core/key_reader.h"
#include "platform/linux/terminal/core/line_edit.h"
#include "platform/linux/terminal/core/line_render.h"
#include "tests/support/utf8_locale.h"

#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

static constexpr uint8_t PAUSE = 0xFF;
static constexpr uint8_t RESIZE = 0xFE;
static constexpr uint8_t SHORT_PAUSE = 0xFD;  // the next byte comes apart, within the timeout
static constexpr size_t NARROWEST = 4;
static constexpr size_t WIDTHS = 60;
static constexpr size_t LOWEST = 2;
static constexpr size_t HEIGHTS = 20;
static constexpr size_t SETTINGS_BYTES = 10;
static const char PROMPT[] = "Enter value 0-255 or q to quit:";
static LineEdit g_edit;
static KeyReader g_reader;
static char g_drawing[LongestDrawing(sizeof PROMPT, LINE_BYTES)];

[[noreturn]] static void Broken(const std::string &what)
{
    fprintf(stderr, "invariant broken: %s\n", what.c_str());
    abort();
}

// libvterm's memory, kept for it once freed: it makes its buffers again at every resize, and fresh
// memory from the sanitizers' allocator costs their fill and the kernel's page faults. Blocks of a
// power of two, zeroed as libvterm needs them; libvterm's own code is not instrumented, so nothing
// is checked in them either way.
struct alignas(std::max_align_t) KeptBlock {
    size_t sizeClass;
    KeptBlock *next;
};
static constexpr size_t SIZE_CLASSES = std::numeric_limits<size_t>::digits;
static KeptBlock *g_freeBlocks[SIZE_CLASSES];

static void *TerminalMalloc(size_t size, void *)
{
    size_t sizeClass = 0;
    while ((size_t{1} << sizeClass) < size + sizeof(KeptBlock)) ++sizeClass;
    KeptBlock *block = g_freeBlocks[sizeClass];
    if (block != nullptr)
        g_freeBlocks[sizeClass] = block->next;
    else
        block = static_cast<KeptBlock *>(malloc(size_t{1} << sizeClass));
    if (block == nullptr) return nullptr;
    block->sizeClass = sizeClass;
    memset(block + 1, 0, size);
    return block + 1;
}

static void TerminalFree(void *memory, void *)
{
    if (memory == nullptr) return;
    KeptBlock *block = static_cast<KeptBlock *>(memory) - 1;
    block->next = g_freeBlocks[block->sizeClass];
    g_freeBlocks[block->sizeClass] = block;
}

static VTermAllocatorFunctions g_terminalMemory = {TerminalMalloc, TerminalFree};

// libvterm's terminals, kept by size: making one, or giving one another size, allocates its buffers,
// which the sanitizers fill and the kernel pages in at a cost far above a run's. A hard reset leaves
// a kept one as a new one of its size (cells, cursor, modes, margins, tab stops). Each size has two,
// made at its first use, as two screens of one size are in use at most: a run then allocates
// nothing, so that libFuzzer never takes a kept one for a leak.
static constexpr size_t ROWS_KEPT = LOWEST + HEIGHTS;  // every size a screen takes
static constexpr size_t COLUMNS_KEPT = NARROWEST + WIDTHS;
static constexpr size_t KEPT_OF_A_SIZE = 2;
static VTerm *g_kept[ROWS_KEPT][COLUMNS_KEPT][KEPT_OF_A_SIZE];
static bool g_made[ROWS_KEPT][COLUMNS_KEPT];

static VTerm *NewTerminal(size_t rows, size_t columns)
{
    VTerm *made = vterm_new_with_allocator(static_cast<int>(rows), static_cast<int>(columns),
                                           &g_terminalMemory, nullptr);
    vterm_set_utf8(made, 1);
    vterm_screen_reset(vterm_obtain_screen(made), 1);  // libvterm makes its screen at the first look
    return made;
}

static VTerm *TakeTerminal(size_t rows, size_t columns)
{
    if (rows >= ROWS_KEPT || columns >= COLUMNS_KEPT) return NewTerminal(rows, columns);
    if (!g_made[rows][columns]) {
        for (VTerm *&kept : g_kept[rows][columns]) kept = NewTerminal(rows, columns);
        g_made[rows][columns] = true;
    }
    for (VTerm *&kept : g_kept[rows][columns]) {
        if (kept == nullptr) continue;
        VTerm *taken = kept;
        kept = nullptr;
        return taken;
    }
    return NewTerminal(rows, columns);
}

static void KeepTerminal(VTerm *terminal, size_t rows, size_t columns)
{
    if (rows < ROWS_KEPT && columns < COLUMNS_KEPT) {
        for (VTerm *&kept : g_kept[rows][columns]) {
            if (kept != nullptr) continue;
            kept = terminal;
            return;
        }
    }
    vterm_free(terminal);
}

// A libvterm screen, reset for each use.
struct Screen {
    VTerm *vterm;
    size_t rows, columns;
    Screen(size_t height, size_t width) : vterm(TakeTerminal(height, width)), rows(height), columns(width)
    {
        vterm_screen_reset(vterm_obtain_screen(vterm), 1);
    }
    ~Screen() { vterm_free(vterm); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;
    // Blank, the cursor at the top left, at this size.
    void Reset(size_t height, size_t width)
    {
        if (height != rows || width != columns) {
            KeepTerminal(vterm, rows, columns);
            vterm = TakeTerminal(height, width);
        }
        rows = height;
        columns = width;
        vterm_screen_reset(vterm_obtain_screen(vterm), 1);
    }
    void Write(const std::string &bytes) const { vterm_input_write(vterm, bytes.data(), bytes.size()); }
    void Write(const char *bytes, size_t length) const { vterm_input_write(vterm, bytes, length); }
    // The terminal keeps what it shows, as a terminal resized does. A kept one of the new size takes
    // the old size in its place, so that each size keeps its two.
    void Resize(size_t width)
    {
        const size_t before = columns;
        columns = width;
        vterm_set_size(vterm, static_cast<int>(rows), static_cast<int>(width));
        if (width == before) return;
        VTerm *other = TakeTerminal(rows, width);
        vterm_set_size(other, static_cast<int>(rows), static_cast<int>(before));
        KeepTerminal(other, rows, before);
    }
    // Whether a row holds the same cells as a row of another screen: characters and widths.
    bool SameRow(int row, const Screen &other, int otherRow) const
    {
        for (int column = 0; column < static_cast<int>(columns); ++column) {
            VTermScreenCell mine;
            VTermScreenCell theirs;
            vterm_screen_get_cell(vterm_obtain_screen(vterm), {row, column}, &mine);
            vterm_screen_get_cell(vterm_obtain_screen(other.vterm), {otherRow, column}, &theirs);
            if (mine.width != theirs.width) return false;
            // The right half of a wide character: libvterm sets its first code only.
            const int codes = mine.chars[0] == static_cast<uint32_t>(-1) ? 1 : VTERM_MAX_CHARS_PER_CELL;
            for (int i = 0; i < codes; ++i) {
                if (mine.chars[i] != theirs.chars[i]) return false;
                if (mine.chars[i] == 0) break;
            }
        }
        return true;
    }
    VTermPos Cursor() const
    {
        VTermPos at;
        vterm_state_get_cursorpos(vterm_obtain_state(vterm), &at);
        return at;
    }
    // A row's cells: their characters and widths.
    std::string Cells(int row) const
    {
        std::string cells;
        for (int column = 0; column < static_cast<int>(columns); ++column) {
            VTermScreenCell cell;
            vterm_screen_get_cell(vterm_obtain_screen(vterm), {row, column}, &cell);
            const int codes = cell.chars[0] == static_cast<uint32_t>(-1) ? 1 : VTERM_MAX_CHARS_PER_CELL;
            for (int i = 0; i < codes && cell.chars[i] != 0; ++i)
                cells += std::to_string(cell.chars[i]) + ",";
            cells += cell.width == 2 ? "W|" : "|";
        }
        return cells;
    }
};

// The prompt's part on the cursor's row at a width: the prompt here is ASCII.
static const char *PromptRow(size_t width)
{
    const size_t length = sizeof PROMPT - 1;
    return PROMPT + length - ((length - 1) % width + 1);
}

// The prompt's row and the line as the kernel's line echoes them, a tab as the blanks the layout
// gives it: in one string kept from run to run, since a run's allocations cost more than its checks.
// *end: where the line's layout ends it.
static const std::string &Echoed(const LineCharacter *prompt, size_t promptCount, size_t width,
                                 ScreenPosition *end)
{
    static std::string echoed;
    echoed.assign(PromptRow(width));
    ScreenPosition at = PlaceCharacters(prompt, promptCount, {0, 0}, width);
    for (size_t i = 0; i < g_edit.count; ++i) {
        ScreenPosition after;
        const ScreenPosition start = PlaceCharacter(g_edit.line[i], at, width, &after);
        if (g_edit.line[i].form == FORM_TAB) {
            echoed.append(after.column - start.column, ' ');
        } else {
            char form[DRAWN_FORM_SIZE];
            echoed.append(form, DrawnForm(g_edit.line[i], form));
        }
        at = after;
    }
    *end = at;
    return echoed;
}

// The screens, made once: the one drawn on, the one the line is written on once, and a scratch one.
static Screen g_screen(1, 1);
static Screen g_once(1, 1);
static Screen g_scratch(1, 8);

struct Session {
    Screen &screen = g_screen;
    size_t width;
    LineCharacter prompt[sizeof PROMPT];
    size_t promptCount = 0;
    ScreenDrawn drawn = NothingDrawn();
    // g_once holds the prompt and this many of the line's characters, written once, while valid:
    // a character added at the end is written to it alone, so that a check costs what changed.
    size_t onceCount = 0;
    ScreenPosition onceEnd = {0, 0};  // where the layout ends the line written once
    bool onceValid = false;

    Session(size_t height, size_t columns) : width(columns)
    {
        screen.Reset(height, columns);
        TakePrompt();
    }
    void TakePrompt()
    {
        const char *row = PromptRow(width);
        promptCount = DecodeWrittenText(row, strlen(row), prompt, sizeof PROMPT);
    }

    void Draw(LineChange change)
    {
        const LineToDraw draw = {prompt,
                                 promptCount,
                                 g_edit.line,
                                 g_edit.count,
                                 g_edit.cursor,
                                 width,
                                 change == LINE_APPENDED,
                                 screen.rows,
                                 change == LINE_INSERTED};
        const size_t length = RenderLine(draw, &drawn, g_drawing, sizeof g_drawing);
        if (length == 0) Broken("a drawing that did not fit");
        LineEditKeepCursorFrom(&g_edit, drawn.firstShown);
        screen.Write(g_drawing, length);
        WriteOnce(change);
        Check();
    }

    // The prompt and the line written out once, on a screen of their own: the characters added at
    // the end alone, where that is all that changed since the last check; else all of it afresh.
    void WriteOnce(LineChange change)
    {
        // A mark of no column is written with the character it stands on: libvterm joins them only
        // within one write.
        const bool oneAdded = onceValid && change == LINE_APPENDED && onceCount + 1 == g_edit.count &&
                              g_edit.cursor == g_edit.count;
        const LineCharacter &added = g_edit.line[oneAdded ? onceCount : 0];
        const bool standsOnTheOneBefore = added.form == FORM_PRINTABLE && added.columns == 0;
        if (oneAdded && added.form != FORM_TAB && !standsOnTheOneBefore) {
            char form[DRAWN_FORM_SIZE];
            g_once.Write(form, DrawnForm(added, form));
            PlaceCharacter(added, onceEnd, width, &onceEnd);
            onceCount = g_edit.count;
            return;
        }
        g_once.Reset(screen.rows, width);
        g_once.Write(Echoed(prompt, promptCount, width, &onceEnd));
        onceCount = g_edit.count;
        onceValid = true;
    }

    // The rows from the prompt's on are the prompt and the line written once on a screen of its
    // own; a drawing taller than the screen shows its last rows alike.
    void Check() const
    {
        const Screen &once = g_once;
        const ScreenPosition end = onceEnd;
        const int drawingRows = static_cast<int>(end.row) + 1;
        const int shownRows =
            drawingRows < static_cast<int>(screen.rows) ? drawingRows : static_cast<int>(screen.rows);
        // Written once from the top, the drawing's first row still shown is the screen's first.
        const int top = screen.Cursor().row - static_cast<int>(drawn.cursorRow - drawn.rowsGone);
        for (int row = 0; row < shownRows; ++row)
            if (top + row < 0 || !screen.SameRow(top + row, once, row))
                Broken("row " + std::to_string(row) + " of the drawing at width " + std::to_string(width) +
                       " is not the line written once: " +
                       (top + row < 0 ? "above the screen" : screen.Cells(top + row)) +
                       " where once: " + once.Cells(row));
        if (top < 0 || top > static_cast<int>(screen.rows))
            Broken("the drawing's first row is off the screen");
    }

    // As the editor does after a resize: a new row, the prompt's row, the line drawn whole.
    void Resize(size_t columns)
    {
        screen.Resize(columns);
        width = columns;
        onceValid = false;
        TakePrompt();
        screen.Write("\r\n\x1b[J", 5);
        drawn = NothingDrawn();
        Draw(LINE_CHANGED);
    }

    // False for a character libvterm gives another width than the locale: its tables are older
    // than glibc's for some marks (U+061A is a combining mark to glibc, one column to libvterm).
    // Such a character is drawn where libvterm puts it, which the renderer cannot know: the run
    // stops there, since what it would check is libvterm's table, not the renderer.
    static bool SameWidthInLibvterm(const LineCharacter &character)
    {
        if (character.form != FORM_PRINTABLE || character.length == 1) return true;
        g_scratch.Reset(1, 8);
        char text[1 + CHARACTER_BYTES] = {'a'};
        memcpy(text + 1, character.bytes, character.length);
        g_scratch.Write(text, 1 + character.length);
        return g_scratch.Cursor().col == 1 + character.columns;
    }

    bool Apply(EditorKey key, const LineCharacter &character)
    {
        if (key == KEY_NOTHING || key == KEY_MORE_NEEDED) return true;
        if (key == KEY_CHARACTER && !SameWidthInLibvterm(character)) return false;
        const EditResult result = LineEditApply(&g_edit, key, character);
        if (result.outcome != EDIT_GOES_ON) {
            // As the editor ends a line: drawn with the cursor at its end, the line end, and the
            // next prompt's row.
            LineEditApply(&g_edit, KEY_END, character);
            Draw(LINE_CHANGED);
            LineEditBegin(&g_edit);
            screen.Write("\r\n", 2);
            screen.Write(PromptRow(width), strlen(PromptRow(width)));
            drawn = {0, true, 0, width};
            onceValid = false;
            return true;
        }
        if (result.change != LINE_UNCHANGED) Draw(result.change);
        return true;
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < SETTINGS_BYTES) return 0;
    // Made once: making and freeing a locale for every input unmaps memory, which flushes every
    // processor's tables.
    static const Utf8Locale utf8;
    const size_t width = NARROWEST + data[0] % WIDTHS;
    const size_t height = LOWEST + data[1] % HEIGHTS;
    const TerminalKeys keys = {data[2],
                               data[3],
                               data[4],
                               data[5],
                               data[6],
                               data[7],
                               (data[8] & 1) != 0,
                               (data[8] & 2) != 0,
                               (data[8] & 4) != 0};
    LineEditReset(&g_edit);
    KeyReaderInit(&g_reader);
    KeyReaderUseTerminalKeys(&g_reader, keys);
    Session session(height, width);
    session.screen.Write(PromptRow(width), strlen(PromptRow(width)));
    session.drawn = {0, true, 0, width};
    for (size_t at = SETTINGS_BYTES - 1; at < size; ++at) {
        LineCharacter character = {};
        if (data[at] == RESIZE && at + 1 < size) {
            session.Resize(NARROWEST + data[++at] % WIDTHS);
            continue;
        }
        if (data[at] == PAUSE) {
            if (KeyReaderTimesOut(g_reader) && !session.Apply(KeyReaderTimeout(&g_reader), character))
                return 0;
            continue;
        }
        if (data[at] == SHORT_PAUSE) {
            KeyReaderCameApart(&g_reader);
            continue;
        }
        if (!session.Apply(KeyReaderFeed(&g_reader, data[at], &character), character)) return 0;
        unsigned char again = 0;
        while (KeyReaderTakeByteToFeedAgain(&g_reader, &again))
            if (!session.Apply(KeyReaderFeed(&g_reader, again, &character), character)) return 0;
    }
    return 0;
}
