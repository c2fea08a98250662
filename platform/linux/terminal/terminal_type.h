// The terminal's type on Linux: whether the line editor can draw on it. Asked of the terminfo
// database through ncurses' libtinfo, loaded at the first terminal line (every Debian and Ubuntu
// system has it); a system without it, or a type without the sequences, gets the kernel's line.
#pragma once

// The terminal type TERM names, or null where none can be edited on ("dumb", "emacs", none).
const char *EditableTerminalType();

// True when terminfo knows the type and its cursor moves and erasures are the ECMA-48 ones the
// editor writes: cursor up and forward by a count (CUU, CUF), and erase to the screen's end (ED).
bool TerminalTypeEditable(const char *type);

// The size the terminal type gives (terminfo's cols and lines), for a terminal that reports none
// (a serial console, a board's first console: stty cols 0 rows 0); 0 where the type gives none or
// was not asked. Known once TerminalTypeEditable has asked.
unsigned TerminalTypeColumns();
unsigned TerminalTypeLines();
