// The renderer against a terminal: libvterm draws what the renderer writes, edit after edit, and
// the screen must be the one a terminal draws when the prompt and the line are written out once,
// as the kernel's line echoes them, with the cursor where the line's layout has it. The layout
// itself is checked against libvterm character by character.
#include "platform/linux/terminal/core/key_reader.h"
#include "platform/linux/terminal/core/line_edit.h"
#include "platform/linux/terminal/core/line_render.h"

#include "tests/support/utf8_locale.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <clocale>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ROWS = 60;  // room for the longest line drawn here without scrolling
constexpr int SCROLLING_ROWS = 6;

class Screen {
public:
    Screen(int rows, int columns) : rows_(rows), columns_(columns), vterm_(vterm_new(rows, columns))
    {
        vterm_set_utf8(vterm_, 1);
        vterm_screen_reset(vterm_obtain_screen(vterm_), 1);
    }
    ~Screen() { vterm_free(vterm_); }
    void Write(const std::string &bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }
    VTermPos Cursor() const
    {
        VTermPos at;
        vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &at);
        return at;
    }
    // A row's text, its blank cells as spaces up to its last character.
    std::string Text(int row) const
    {
        char text[1024];
        const size_t length = vterm_screen_get_text(vterm_obtain_screen(vterm_), text, sizeof text,
                                                    {row, row + 1, 0, columns_});
        return std::string(text, length);
    }
    // Every cell, its characters and width, row by row.
    std::string Cells() const
    {
        std::string cells;
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                VTermScreenCell cell;
                vterm_screen_get_cell(vterm_obtain_screen(vterm_), {row, column}, &cell);
                // The right half of a wide character: libvterm sets its first code only, and
                // keeps what an erased cell held after it.
                const int codes = cell.chars[0] == static_cast<uint32_t>(-1) ? 1 : VTERM_MAX_CHARS_PER_CELL;
                for (int i = 0; i < codes && cell.chars[i] != 0; ++i)
                    cells += std::to_string(cell.chars[i]) + ",";
                cells += cell.width == 2 ? "W|" : "|";
            }
            cells += "\n";
        }
        return cells;
    }

private:
    int rows_;
    int columns_;
    VTerm *vterm_;
};

LineEdit g_edit;

std::vector<LineCharacter> Characters(const std::string &text)
{
    std::vector<LineCharacter> characters(text.size() + 1);
    characters.resize(DecodeWrittenText(text.data(), text.size(), characters.data(), characters.size()));
    return characters;
}

// The line as the kernel's line echoes it, each character as it is drawn, but for a tab: the
// blanks the layout gives it (where it stands at a row's end, the terminal's own tab would hide it).
std::string Echoed(const std::vector<LineCharacter> &prompt, const LineCharacter *line, size_t count,
                   size_t width)
{
    std::string echoed;
    ScreenPosition at = PlaceCharacters(prompt.data(), prompt.size(), {0, 0}, width);
    for (size_t i = 0; i < count; ++i) {
        ScreenPosition after;
        const ScreenPosition start = PlaceCharacter(line[i], at, width, &after);
        if (line[i].form == FORM_TAB) {
            echoed.append(after.column - start.column, ' ');
        } else {
            char form[DRAWN_FORM_SIZE];
            echoed.append(form, DrawnForm(line[i], form));
        }
        at = after;
    }
    return echoed;
}

struct Prompted {
    int rows;
    int width;
    std::string before;      // written before the prompt: where its row is on the screen
    std::string promptText;  // all of it, as the dialogue wrote it
    size_t mostKeys = 120;   // a line longer than the screen scrolls its prompt away: no redraw reaches it
};

void PrintTo(const Prompted &p, std::ostream *os)
{
    *os << p.width << " columns, " << p.rows << " rows, a prompt of " << p.promptText.size();
}

// The part of the prompt on the cursor's row: the prompts here are ASCII.
std::string PromptRow(const std::string &prompt, size_t width)
{
    if (prompt.empty()) return prompt;
    return prompt.substr(prompt.size() - ((prompt.size() - 1) % width + 1));
}

// Types each key at the prompt and checks, after each, the screen drawn edit by edit against the
// one drawn at once.
void CheckEdits(const Prompted &p, const std::vector<std::pair<EditorKey, LineCharacter>> &keys,
                bool heldBefore)
{
    Utf8Locale utf8;
    LineEditReset(&g_edit);
    Screen edited(p.rows, p.width);
    edited.Write(p.before + p.promptText);
    const std::vector<LineCharacter> prompt =
        Characters(PromptRow(p.promptText, static_cast<size_t>(p.width)));
    ScreenDrawn drawn = heldBefore ? ScreenDrawn{0, true, 0, static_cast<size_t>(p.width)} : NothingDrawn();
    // Rows below the prompt's before the screen scrolls: once a drawing has scrolled it, the
    // prompt stays higher than a screen written once with a shorter line would have it, and the
    // comparison ends after that drawing.
    const size_t rowsBelow = static_cast<size_t>(p.rows) - 1 -
                             static_cast<size_t>(std::count(p.before.begin(), p.before.end(), '\n'));
    const ScreenPosition promptEnd = PlaceCharacters(prompt.data(), prompt.size(), {0, 0}, p.width);
    for (const auto &[key, character] : keys) {
        if (PlaceCharacters(g_edit.line, g_edit.count, promptEnd, p.width).row > rowsBelow) return;
        const EditResult result = LineEditApply(&g_edit, key, character);
        if (result.change == LINE_UNCHANGED) continue;
        const LineToDraw draw = {prompt.data(),
                                 prompt.size(),
                                 g_edit.line,
                                 g_edit.count,
                                 g_edit.cursor,
                                 static_cast<size_t>(p.width),
                                 result.change == LINE_APPENDED,
                                 SIZE_MAX,
                                 result.change == LINE_INSERTED};
        static char bytes[4 * LINE_BYTES + 1024];
        const size_t length = RenderLine(draw, &drawn, bytes, sizeof bytes);
        ASSERT_GT(length, 0u);
        edited.Write(std::string(bytes, length));

        Screen once(p.rows, p.width);
        const std::string line = Echoed(prompt, g_edit.line, g_edit.count, static_cast<size_t>(p.width));
        once.Write(p.before + p.promptText + line);
        std::string written = std::string(bytes, length);
        for (char &b : written)
            if (b == '\x1b') b = '~';
        ASSERT_EQ(edited.Cells(), once.Cells())
            << "line \"" << line << "\" at " << p.width << " after writing \"" << written << "\", key " << key
            << " change " << result.change << " cursor " << g_edit.cursor;
        // The cursor at the end where the terminal leaves it (a row filled exactly holds it as the
        // terminal holds it), elsewhere where the line's layout has it.
        const VTermPos end = once.Cursor();
        int row = end.row;
        int column = end.col;
        if (g_edit.cursor < g_edit.count) {
            const ScreenPosition promptEnd = PlaceCharacters(prompt.data(), prompt.size(), {0, 0}, p.width);
            const ScreenPosition before = PlaceCharacters(g_edit.line, g_edit.cursor, promptEnd, p.width);
            ScreenPosition after;
            const ScreenPosition at = PlaceCharacter(g_edit.line[g_edit.cursor], before, p.width, &after);
            const ScreenPosition lineEnd = PlaceCharacters(g_edit.line, g_edit.count, promptEnd, p.width);
            row = end.row - static_cast<int>(lineEnd.row - at.row);
            // a tab that follows a row filled exactly stands where the terminal holds the cursor
            column = static_cast<int>(at.column < static_cast<size_t>(p.width) ? at.column : p.width - 1);
        }
        EXPECT_EQ(edited.Cursor().row, row) << "line \"" << line << "\", cursor " << g_edit.cursor;
        EXPECT_EQ(edited.Cursor().col, column) << "line \"" << line << "\", cursor " << g_edit.cursor;
    }
}

LineCharacter Typed(const std::string &bytes)
{
    Utf8Locale utf8;
    KeyReader reader;
    KeyReaderInit(&reader);
    LineCharacter character = {};
    for (const char c : bytes) KeyReaderFeed(&reader, static_cast<unsigned char>(c), &character);
    return character;
}

// What can be typed: characters of every width and form, and every key that moves or erases.
std::vector<std::pair<EditorKey, LineCharacter>> Alphabet()
{
    std::vector<std::pair<EditorKey, LineCharacter>> keys;
    const std::vector<std::string> typeable = {"1",
                                               "x",
                                               " ",
                                               "\t",
                                               "\x01",
                                               std::string(1, '\0'),
                                               "\x7f",
                                               "\xc3\xa9",
                                               "\xe6\x97\xa5",
                                               "\xed\x95\x9c",
                                               "\xcc\x81",
                                               "\xc2\xad",
                                               "\xe2\x80\x8b",
                                               "\xc2\x85"};
    for (const std::string &typed : typeable) {
        const unsigned char first = static_cast<unsigned char>(typed[0]);
        keys.push_back({KEY_CHARACTER, first < 0x80 ? AsciiCharacter(first) : Typed(typed)});
    }
    for (const EditorKey key : {KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END, KEY_DELETE, KEY_ERASE_CHARACTER,
                                KEY_ERASE_WORD, KEY_KILL_TO_END, KEY_WORD_LEFT, KEY_WORD_RIGHT})
        keys.push_back({key, LineCharacter{}});
    return keys;
}

class RandomEdits : public testing::TestWithParam<Prompted> {};

// Random keys, the same seed every run, at every prompt and width of the table; half of them begin
// with the prompt only (the editor held the terminal already), half with a first drawing whole.
TEST_P(RandomEdits, DrawTheScreenTheLineWouldHave)
{
    const std::vector<std::pair<EditorKey, LineCharacter>> alphabet = Alphabet();
    std::mt19937 random(20261217);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::pair<EditorKey, LineCharacter>> keys;
        const size_t length = 1 + random() % GetParam().mostKeys;
        for (size_t i = 0; i < length; ++i) {
            // characters more often than moves, so that lines grow to several rows
            const size_t pick = random() % (alphabet.size() + 11);
            keys.push_back(alphabet[pick < alphabet.size() ? pick : pick % 11]);
        }
        CheckEdits(GetParam(), keys, round % 2 == 0);
        if (HasFatalFailure() || HasFailure()) return;
    }
}

const std::string PROMPT = "Enter value 0-255 or q to quit:";  // 31 columns

INSTANTIATE_TEST_SUITE_P(Prompts, RandomEdits,
                         testing::Values(Prompted{ROWS, 40, "", PROMPT}, Prompted{ROWS, 80, "", PROMPT},
                                         Prompted{ROWS, 20, "", PROMPT},  // wider than the screen
                                         Prompted{ROWS, 31, "", PROMPT},  // fills its row exactly
                                         Prompted{ROWS, 32, "", PROMPT},  // one column left
                                         Prompted{ROWS, 10, "", ""},      // no prompt
                                         Prompted{SCROLLING_ROWS, 40, "\r\n\r\n\r\n\r\n", PROMPT,
                                                  40},  // at the bottom: rows scroll
                                         Prompted{ROWS, 7, "", "Choice:"}),
                         [](const testing::TestParamInfo<Prompted> &info) {
                             return "Width" + std::to_string(info.param.width) + "Rows" +
                                    std::to_string(info.param.rows) + "Prompt" +
                                    std::to_string(info.param.promptText.size());
                         });

// Where each kind of character lands from each column, against where libvterm puts it: the cursor
// after it, which for a character of no column is the cursor before it.
TEST(Layout, PlacesEachCharacterWhereTheTerminalDoes)
{
    Utf8Locale utf8;
    const size_t width = 10;
    for (const std::string typed : {"x", "\t", "\x01", "\xe6\x97\xa5", "\xcc\x81", "\xc2\xad", "\xc2\x85"}) {
        const unsigned char first = static_cast<unsigned char>(typed[0]);
        LineCharacter character = first < 0x80 ? AsciiCharacter(first) : Typed(typed);
        if (character.form == FORM_TAB) character.form = FORM_TERMINAL_TAB;  // the terminal's own
        for (size_t column = 0; column <= width; ++column) {
            Screen screen(4, static_cast<int>(width));
            screen.Write(std::string(column, '.'));
            ScreenPosition after;
            PlaceCharacter(character, {0, column}, width, &after);
            char form[DRAWN_FORM_SIZE];
            screen.Write(std::string(form, DrawnForm(character, form)) + "y");
            // "y" lands where the cursor stood: one column more, or the next row from a full one.
            const VTermPos cursor = screen.Cursor();
            const bool full = after.column == width;
            const size_t yRow = full ? after.row + 1 : after.row;
            const size_t yColumn = full ? 1 : after.column + 1 < width ? after.column + 1 : width - 1;
            EXPECT_EQ(static_cast<size_t>(cursor.row), yRow) << "\"" << typed << "\" from column " << column;
            EXPECT_EQ(static_cast<size_t>(cursor.col), yColumn)
                << "\"" << typed << "\" from column " << column;
        }
    }
}

}  // namespace

namespace {

// A tab of the line always shows as at least one blank: at a row's end it takes the row's last
// column, and from a full row it starts the next one, where the terminal's own tab would move
// nothing and hide it (2, tabs, 2222223 at a row's end looked like 22222223).
TEST(Tabs, ShowAsBlanksAtARowsEnd)
{
    Utf8Locale utf8;
    const size_t width = 10;
    const std::vector<LineCharacter> prompt = Characters("abcdefghi");  // 9 columns
    for (const auto &[typed, rows] :
         std::vector<std::pair<std::string, std::string>>{{"\t2", "abcdefghi \n2\n"},
                                                          {"\t\t2", "abcdefghi \n        2\n"},
                                                          {"1\t2", "abcdefghi1\n        2\n"}}) {
        LineEditReset(&g_edit);
        for (const char c : typed)
            LineEditApply(&g_edit, KEY_CHARACTER, AsciiCharacter(static_cast<unsigned char>(c)));
        ScreenDrawn drawn = NothingDrawn();
        const LineToDraw draw = {prompt.data(), prompt.size(), g_edit.line, g_edit.count,
                                 g_edit.count,  width,         false};
        static char bytes[1024];
        const size_t length = RenderLine(draw, &drawn, bytes, sizeof bytes);
        Screen screen(4, static_cast<int>(width));
        screen.Write("abcdefghi" + std::string(bytes, length));
        std::string shown;
        for (int row = 0; row < 2; ++row) shown += screen.Text(row) + "\n";
        EXPECT_EQ(shown, rows) << "\"" << typed << "\"";
    }
}

}  // namespace

namespace {

// The longest line, of every byte's widest drawing, fits the drawing's size with the longest
// prompt's row, the cursor at its start.
TEST(Limit, TheLongestLineIsDrawnWhole)
{
    static LineCharacter line[LINE_BYTES];
    const std::vector<LineCharacter> prompt = Characters(std::string(1023, 'p'));
    for (const unsigned char widest : {static_cast<unsigned char>('\t'), static_cast<unsigned char>(0x01)}) {
        for (LineCharacter &character : line) character = AsciiCharacter(widest);
        for (const size_t width : {size_t{1}, size_t{7}, size_t{80}}) {
            ScreenDrawn drawn = {3, false, 0, width};
            const LineToDraw draw = {prompt.data(), prompt.size(), line, LINE_BYTES, 0, width, false};
            static char bytes[LongestDrawing(1023, LINE_BYTES)];
            EXPECT_GT(RenderLine(draw, &drawn, bytes, sizeof bytes), 0u) << int(widest) << " at " << width;
        }
    }
}

}  // namespace

namespace {

// A line taller than the screen scrolls its first rows away: a redraw never moves above the
// screen's top row, the rows there are the line's, and the cursor Home asks for stands on the
// line's first character still shown.
TEST(Scrolling, ALineTallerThanTheScreenIsDrawnFromTheScreensTop)
{
    Utf8Locale utf8;
    const size_t width = 10;
    const int rows = 4;
    Screen screen(rows, static_cast<int>(width));
    const std::vector<LineCharacter> prompt = Characters("P:");
    screen.Write("P:");
    LineEditReset(&g_edit);
    ScreenDrawn drawn = {0, true, 0, width};
    static char bytes[4 * LINE_BYTES + 1024];
    const auto apply = [&](EditorKey key, const LineCharacter &character) {
        const EditResult result = LineEditApply(&g_edit, key, character);
        const LineToDraw draw = {prompt.data(),
                                 prompt.size(),
                                 g_edit.line,
                                 g_edit.count,
                                 g_edit.cursor,
                                 width,
                                 result.change == LINE_APPENDED,
                                 rows};
        const size_t length = RenderLine(draw, &drawn, bytes, sizeof bytes);
        ASSERT_GT(length, 0u);
        LineEditKeepCursorFrom(&g_edit, drawn.firstShown);
        screen.Write(std::string(bytes, length));
    };
    for (int i = 0; i < 58; ++i)
        apply(KEY_CHARACTER, AsciiCharacter(static_cast<unsigned char>('a' + i % 26)));
    // "P:" and 58 characters fill 6 rows of 10: the first 2 have scrolled away.
    EXPECT_EQ(screen.Text(0), "stuvwxyzab");
    EXPECT_EQ(drawn.firstShown, 18u);
    apply(KEY_HOME, LineCharacter{});
    EXPECT_EQ(g_edit.cursor, 18u);
    EXPECT_EQ(screen.Cursor().row, 0);
    EXPECT_EQ(screen.Cursor().col, 0);
    apply(KEY_LEFT, LineCharacter{});
    EXPECT_EQ(g_edit.cursor, 18u) << "Left stops at the first character shown";
    // A character typed there takes a seventh row: one more row scrolls away, with the character,
    // and the cursor stands on the first character shown again.
    apply(KEY_CHARACTER, AsciiCharacter('#'));
    EXPECT_EQ(screen.Text(0), "bcdefghijk");
    EXPECT_EQ(screen.Text(rows - 1), "f");
    EXPECT_EQ(g_edit.cursor, 28u);
    EXPECT_EQ(screen.Cursor().row, 0);
    EXPECT_EQ(screen.Cursor().col, 0);
    apply(KEY_ERASE_CHARACTER, LineCharacter{});
    EXPECT_EQ(screen.Text(0), "#stuvwxyzb") << "one erased, the row with the # comes back";
    // Erased to a line of no rows gone, the prompt's row is drawn again at the screen's top.
    apply(KEY_KILL_LINE, LineCharacter{});
    EXPECT_EQ(screen.Text(0), "P:");
    EXPECT_EQ(screen.Cursor().row, 0);
    EXPECT_EQ(screen.Cursor().col, 2);
}

}  // namespace

namespace {

// A character put in at a line's start writes itself and what follows it, then takes the cursor
// back in the fewest bytes: up by rows, then forward, back by backspaces or from the row's start;
// from a row filled exactly, where terminals differ, from the row's start. "P:" and the line at 10
// columns: the cursor goes back to the first row's fourth column.
TEST(Inserting, TheCursorGoesBackInTheFewestBytes)
{
    Utf8Locale utf8;
    const size_t width = 10;
    const std::vector<LineCharacter> prompt = Characters("P:");
    const struct {
        size_t count;  // of the line once the character is in
        std::string move;
    } cases[] = {
        {11, "\x1b[A"},            // its end on the row below, in the same column
        {21, "\x1b[2A"},           // two rows below
        {19, "\x1b[2A\x1b[2C"},    // two columns before it
        {23, "\x1b[2A\b\b"},       // two columns after it
        {27, "\x1b[2A\r\x1b[3C"},  // six after it: from the row's start is shorter
        {28, "\x1b[2A\r\x1b[3C"},  // the row filled exactly
    };
    for (const auto &c : cases) {
        LineEditReset(&g_edit);
        ScreenDrawn drawn = NothingDrawn();
        static char bytes[4 * LINE_BYTES + 1024];
        const auto apply = [&](EditorKey key, unsigned char typed) {
            const EditResult result = LineEditApply(&g_edit, key, AsciiCharacter(typed));
            const LineToDraw draw = {prompt.data(), prompt.size(), g_edit.line,
                                     g_edit.count,  g_edit.cursor, width,
                                     false,         SIZE_MAX,      result.change == LINE_INSERTED};
            return std::string(bytes, RenderLine(draw, &drawn, bytes, sizeof bytes));
        };
        for (size_t i = 1; i < c.count; ++i) apply(KEY_CHARACTER, 'a');
        apply(KEY_HOME, 0);
        EXPECT_EQ(apply(KEY_CHARACTER, 'x'), "x" + std::string(c.count - 1, 'a') + c.move)
            << "a line of " << c.count;
    }
}

}  // namespace
