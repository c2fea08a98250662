// libedit on Linux, loaded at run time (only its header is needed to build): the calls the line
// editor makes, found by name, and the terminal type's check in the terminfo library it brings.
#pragma once

#include <histedit.h>

#include <cstddef>
#include <cstdio>

// The libedit calls the program makes, and two of the terminfo library that libedit brings, found
// by name once it is loaded.
struct EditorCalls {
    EditLine *(*initFd)(const char *, FILE *, FILE *, FILE *, int, int, int);
    void (*end)(EditLine *);
    int (*set)(EditLine *, int, ...);
    const char *(*gets)(EditLine *, int *);
    void (*resize)(EditLine *);
    int (*cursor)(EditLine *, int);
    const LineInfoW *(*wline)(EditLine *);
    int (*parse)(EditLine *, int, const char **);
    void (*deletestr)(EditLine *, int);
    History *(*historyInit)();
    void (*historyEnd)(History *);
    int (*history)(History *, HistEvent *, int, ...);
    int (*tgetent)(char *, const char *);
    char *(*tgetstr)(const char *, char **);
};

// The calls of libedit, loaded at the first call; null when it is not there or lacks one of them.
const EditorCalls *LoadEditorLibrary();

// The terminal type TERM names, or null where none can be edited on ("dumb", "emacs", none).
const char *EditableTerminalType();

constexpr size_t CLEAR_BELOW_SIZE = 64;

// Asked of the terminfo database before libedit starts, since a start that fails would flush what
// was typed ahead: true when the type is known and can clear a line. Its sequence that clears to
// the screen's end, without padding, goes into clearBelow ("" where it has none).
bool TerminalTypeEditable(const EditorCalls &calls, const char *type, char (&clearBelow)[CLEAR_BELOW_SIZE]);
