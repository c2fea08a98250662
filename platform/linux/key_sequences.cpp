// Editing keys as xterm, tmux and screen, the Linux console and vt220 send them: each maps to one
// sequence the line editor binds, so Home works with "\e[1~" under TERM=xterm as well.
#include "platform/linux/key_sequences.h"

#include <cstring>

static constexpr unsigned char FIRST_INTERMEDIATE = 0x20;
static constexpr unsigned char LAST_PARAMETER = 0x3f;
static constexpr unsigned char FIRST_FINAL = 0x40;
static constexpr unsigned char LAST_FINAL = 0x7e;

struct TypedSequence {
    const char *sent;  // after the Esc
    EditorKey key;
};

static const TypedSequence TYPED[] = {
    {"[A", KEY_UP},    {"OA", KEY_UP},      {"[B", KEY_DOWN}, {"OB", KEY_DOWN}, {"[C", KEY_RIGHT},
    {"OC", KEY_RIGHT}, {"[D", KEY_LEFT},    {"OD", KEY_LEFT}, {"[H", KEY_HOME}, {"OH", KEY_HOME},
    {"[1~", KEY_HOME}, {"[7~", KEY_HOME},   {"[F", KEY_END},  {"OF", KEY_END},  {"[4~", KEY_END},
    {"[8~", KEY_END},  {"[3~", KEY_DELETE},
};

struct BoundKey {
    const char *sequence;
    const char *command;
};

// Indexed by EditorKey. The clear-line sequence is one no terminal sends for a key of its own,
// and a typed one is dropped like any other unbound sequence: only a lone Esc makes it.
static const BoundKey BOUND[EDITOR_KEY_COUNT] = {
    {"\x1b[A", "ed-prev-history"},      {"\x1b[B", "ed-next-history"},     {"\x1b[C", "ed-next-char"},
    {"\x1b[D", "ed-prev-char"},         {"\x1b[H", "ed-move-to-beg"},      {"\x1b[F", "ed-move-to-end"},
    {"\x1b[3~", "ed-delete-next-char"}, {"\x1b[99~", "velmor-clear-line"},
};

EditorKey KeyOfSequence(const char *sequence)
{
    for (const TypedSequence &typed : TYPED)
        if (strcmp(typed.sent, sequence) == 0) return typed.key;
    return KEY_NONE;
}

const char *EditorKeySequence(EditorKey key) { return BOUND[key].sequence; }

const char *EditorKeyCommand(EditorKey key) { return BOUND[key].command; }

bool SequenceContinues(unsigned char byte) { return byte >= FIRST_INTERMEDIATE && byte <= LAST_PARAMETER; }

bool SequenceEnds(unsigned char byte) { return byte >= FIRST_FINAL && byte <= LAST_FINAL; }
