// One edit of the line for each key, and the session's history.
#include "platform/linux/terminal/core/line_edit.h"

#include <cstring>

// A character that takes no column stands on the one before it: the cursor never stops between
// them, and Delete takes them together.
static bool StandsOnThePrevious(const LineCharacter &character)
{
    return character.form == FORM_PRINTABLE && character.columns == 0;
}

static bool SameCharacter(const LineCharacter &a, const LineCharacter &b)
{
    return a.length == b.length && memcmp(a.bytes, b.bytes, a.length) == 0;
}

static size_t BytesOf(const LineCharacter *line, size_t count)
{
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) bytes += line[i].length;
    return bytes;
}

// ---- History ----------------------------------------------------------------------------------

static size_t NewestIndex(const History &history)
{
    return (history.first + history.count - 1) % HISTORY_LINES;
}

static void DropOldest(History *history)
{
    history->poolStart = (history->poolStart + history->length[history->first]) % HISTORY_CHARACTERS;
    history->poolUsed -= history->length[history->first];
    history->first = (history->first + 1) % HISTORY_LINES;
    --history->count;
}

size_t HistoryCount(const History &history) { return history.count; }

size_t HistoryLine(const History &history, size_t back, LineCharacter *line, size_t capacity)
{
    if (back >= history.count) return 0;
    const size_t index = (history.first + history.count - 1 - back) % HISTORY_LINES;
    const size_t length = history.length[index] < capacity ? history.length[index] : capacity;
    for (size_t i = 0; i < length; ++i)
        line[i] = history.pool[(history.start[index] + i) % HISTORY_CHARACTERS];
    return length;
}

static bool EqualsNewest(const History &history, const LineCharacter *line, size_t count)
{
    if (history.count == 0) return false;
    const size_t index = NewestIndex(history);
    if (history.length[index] != count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!SameCharacter(history.pool[(history.start[index] + i) % HISTORY_CHARACTERS], line[i]))
            return false;
    return true;
}

void LineEditRemember(LineEdit *edit, const LineCharacter *line, size_t count)
{
    History &history = edit->history;
    if (count == 0 || EqualsNewest(history, line, count)) return;
    if (count > HISTORY_CHARACTERS) count = HISTORY_CHARACTERS;
    while (history.count == HISTORY_LINES || history.poolUsed + count > HISTORY_CHARACTERS)
        DropOldest(&history);
    const size_t index = (history.first + history.count) % HISTORY_LINES;
    history.start[index] = (history.poolStart + history.poolUsed) % HISTORY_CHARACTERS;
    history.length[index] = count;
    for (size_t i = 0; i < count; ++i)
        history.pool[(history.start[index] + i) % HISTORY_CHARACTERS] = line[i];
    history.poolUsed += count;
    ++history.count;
}

// ---- The line ---------------------------------------------------------------------------------

void LineEditReset(LineEdit *edit)
{
    edit->history.first = edit->history.count = 0;
    edit->history.poolStart = edit->history.poolUsed = 0;
    LineEditBegin(edit);
}

void LineEditBegin(LineEdit *edit)
{
    edit->count = edit->bytes = edit->cursor = 0;
    edit->typedCount = 0;
    edit->stepsBack = 0;
}

size_t LineEditText(const LineEdit &edit, unsigned char *text, size_t capacity)
{
    size_t length = 0;
    for (size_t i = 0; i < edit.count && length + edit.line[i].length <= capacity; ++i) {
        memcpy(text + length, edit.line[i].bytes, edit.line[i].length);
        length += edit.line[i].length;
    }
    return length;
}

// Takes the characters of [from, to) out of the line: LINE_UNCHANGED where there are none.
static LineChange Erase(LineEdit *edit, size_t from, size_t to)
{
    if (from >= to) return LINE_UNCHANGED;
    edit->bytes -= BytesOf(edit->line + from, to - from);
    memmove(edit->line + from, edit->line + to, (edit->count - to) * sizeof edit->line[0]);
    edit->count -= to - from;
    if (edit->cursor > to)
        edit->cursor -= to - from;
    else if (edit->cursor > from)
        edit->cursor = from;
    return LINE_CHANGED;
}

static constexpr size_t MOST_STANDING_ON_ONE = 3;

// A character of no column needs one to stand on: a printable one of the line (or a control
// character's letter), with few enough on it already. Terminals set it anywhere else, or drop it.
static bool HasOneToStandOn(const LineEdit &edit)
{
    size_t standing = 0;
    size_t at = edit.cursor;
    while (at > 0 && StandsOnThePrevious(edit.line[at - 1])) {
        --at;
        ++standing;
    }
    return at > 0 && edit.line[at - 1].form != FORM_TAB && standing < MOST_STANDING_ON_ONE;
}

// A line that would pass the kernel's length takes nothing more, as the kernel's takes nothing.
// What the line cannot draw as itself there (a character that terminals join, a mark with nothing
// to stand on) goes in all the same, shown as its code: the line holds what the kernel's would.
static LineChange Insert(LineEdit *edit, const LineCharacter &typed)
{
    if (edit->bytes + typed.length > LINE_BYTES) return LINE_UNCHANGED;
    const bool drawable = LineTakes(typed, edit->cursor > 0 ? &edit->line[edit->cursor - 1] : nullptr) &&
                          (!StandsOnThePrevious(typed) || HasOneToStandOn(*edit));
    const LineCharacter character = drawable ? typed : ShownAsCode(typed);
    const bool atEnd = edit->cursor == edit->count;
    memmove(edit->line + edit->cursor + 1, edit->line + edit->cursor,
            (edit->count - edit->cursor) * sizeof edit->line[0]);
    edit->line[edit->cursor++] = character;
    ++edit->count;
    edit->bytes += character.length;
    return atEnd ? LINE_APPENDED : LINE_INSERTED;
}

static size_t CharacterAfter(const LineEdit &edit, size_t at)
{
    if (at < edit.count) ++at;
    while (at < edit.count && StandsOnThePrevious(edit.line[at])) ++at;
    return at;
}

static size_t CharacterBefore(const LineEdit &edit, size_t at)
{
    if (at > 0) --at;
    // cppcheck-suppress arrayIndexOutOfBoundsCond ; at is below the line's count here
    while (at > 0 && StandsOnThePrevious(edit.line[at])) --at;
    return at;
}

// Back over what is not a letter, digit or '_', then over letters, digits and '_': the kernel's
// word erase, and Alt-b.
static size_t WordStartBefore(const LineEdit &edit, size_t at)
{
    while (at > 0 && !edit.line[at - 1].inWord) --at;
    while (at > 0 && edit.line[at - 1].inWord) --at;
    return at;
}

// Alt-f: over what is not a word, then to the word's end.
static size_t WordEndAfter(const LineEdit &edit, size_t at)
{
    while (at < edit.count && !edit.line[at].inWord) ++at;
    while (at < edit.count && edit.line[at].inWord) ++at;
    while (at < edit.count && StandsOnThePrevious(edit.line[at])) ++at;
    return at;
}

static LineChange MoveTo(LineEdit *edit, size_t at)
{
    if (at == edit->cursor) return LINE_UNCHANGED;
    edit->cursor = at;
    return LINE_CHANGED;
}

// The line as it now stands in edit->line, count characters of it, the cursor at its end.
static LineChange Shown(LineEdit *edit, size_t count)
{
    edit->count = edit->cursor = count;
    edit->bytes = BytesOf(edit->line, count);
    return LINE_CHANGED;
}

// The line stepsBack lines back in the history, or the one typed where that is 0.
static LineChange ShowStep(LineEdit *edit)
{
    if (edit->stepsBack == 0) {
        memcpy(edit->line, edit->typed, edit->typedCount * sizeof edit->line[0]);
        return Shown(edit, edit->typedCount);
    }
    return Shown(edit, HistoryLine(edit->history, edit->stepsBack - 1, edit->line, LINE_BYTES));
}

static LineChange StepBack(LineEdit *edit)
{
    if (edit->stepsBack >= HistoryCount(edit->history)) return LINE_UNCHANGED;
    if (edit->stepsBack == 0) {
        memcpy(edit->typed, edit->line, edit->count * sizeof edit->line[0]);
        edit->typedCount = edit->count;
    }
    ++edit->stepsBack;
    return ShowStep(edit);
}

static LineChange StepForward(LineEdit *edit)
{
    if (edit->stepsBack == 0) return LINE_UNCHANGED;
    --edit->stepsBack;
    return ShowStep(edit);
}

void LineEditKeepCursorFrom(LineEdit *edit, size_t first)
{
    if (edit->cursor < first) edit->cursor = first < edit->count ? first : edit->count;
}

EditResult LineEditApply(LineEdit *edit, EditorKey key, const LineCharacter &character)
{
    const size_t at = edit->cursor;
    EditResult result = {EDIT_GOES_ON, LINE_UNCHANGED};
    LineChange &change = result.change;
    switch (key) {
    case KEY_CHARACTER:
        change = Insert(edit, character);
        break;
    case KEY_LEFT:
        change = MoveTo(edit, CharacterBefore(*edit, at));
        break;
    case KEY_RIGHT:
        change = MoveTo(edit, CharacterAfter(*edit, at));
        break;
    case KEY_WORD_LEFT:
        change = MoveTo(edit, WordStartBefore(*edit, at));
        break;
    case KEY_WORD_RIGHT:
        change = MoveTo(edit, WordEndAfter(*edit, at));
        break;
    case KEY_HOME:
        change = MoveTo(edit, 0);
        break;
    case KEY_END:
        change = MoveTo(edit, edit->count);
        break;
    case KEY_DELETE:
        change = Erase(edit, at, CharacterAfter(*edit, at));
        break;
    case KEY_UP:
        change = StepBack(edit);
        break;
    case KEY_DOWN:
        change = StepForward(edit);
        break;
    case KEY_ERASE_CHARACTER:  // one character, as the kernel's line erases it
        change = Erase(edit, at > 0 ? at - 1 : 0, at);
        break;
    case KEY_ERASE_WORD:
        change = Erase(edit, WordStartBefore(*edit, at), at);
        break;
    case KEY_KILL_LINE:
    case KEY_CLEAR_LINE:
        change = Erase(edit, 0, edit->count);
        break;
    case KEY_KILL_TO_END:
        change = Erase(edit, at, edit->count);
        break;
    case KEY_ENTER_AFTER_CHARACTER:
        // Where the kernel's line puts it: at the line's end, whatever the cursor.
        if (edit->bytes + character.length <= LINE_BYTES) {
            edit->line[edit->count++] = character;
            edit->bytes += character.length;
            change = edit->cursor + 1 == edit->count ? LINE_APPENDED : LINE_CHANGED;
        }
        edit->cursor = edit->count;
        LineEditRemember(edit, edit->line, edit->count);
        result.outcome = EDIT_LINE_ENTERED_AT_ITS_END;
        break;
    case KEY_ENTER:
        LineEditRemember(edit, edit->line, edit->count);
        result.outcome = EDIT_LINE_ENTERED;
        break;
    case KEY_END_OF_INPUT:
        if (edit->count == 0) result.outcome = EDIT_INPUT_ENDED;
        change = Erase(edit, at, CharacterAfter(*edit, at));
        break;
    case KEY_NOTHING:
    case KEY_MORE_NEEDED:
    case EDITOR_KEY_COUNT:
        break;
    }
    return result;
}
