// The terminal's modes on Linux, owned here alone: the user's settings, the line editor's, and the
// paths that give the user's back: every end of the program, a signal that ends it, and a stop.
// What is kept here is what the signal handlers need; the session's state is terminal_session's.
#pragma once

#include <csignal>
#include <cstddef>
#include <termios.h>

// The key-press test's hold on the kernel's line: from a run's first look at the keys to the next
// line read, canonical mode off with nothing to wait for, so that every key typed meanwhile (a
// line end and Ctrl-D too) comes to the program in the order typed, none left to the kernel's line
// to act on alone. Released at the next line read, and given back at every end and before every
// stop, as the editor's settings are. The keys typed are kept across both changes.
bool HoldImmediateInput(const termios &settings);
void ReleaseImmediateInput();
bool ImmediateInputHeld();

// The kernel's line echoes the keys given back to it (TIOCSTI) as it takes them in. Keys that must
// not show again go back with its echo off for that moment, every signal held until the settings
// are as they were again.
struct EchoPause {
    termios settings;
    sigset_t signals;
    bool paused;
};
EchoPause PauseEcho();
void ResumeEcho(const EchoPause &pause);

// True while the program's process group is its terminal's foreground.
bool InForeground();

// From now until the program ends, or the user turns echo off while it is stopped, the terminal
// stays in the editor's settings: the user's with ICANON, ECHO and IEXTEN off. The user's settings
// come back, exactly, at every end and before every stop; signals the parent left at their default
// are handled for that.
void HoldTerminalForEditor(const termios &user);

bool EditorHoldsTerminal();

// A terminal the editor may hold once its settings allow: stops and continues are watched from now
// on (and every end gives back what is held), so that a continue can hand it the line.
void WatchStops();

// The user's settings as last found: at the start, and again at each continue in the foreground.
const termios &UserSettings();

// Readable when a stop, a continue or a resize asks for the line to be drawn again; drained once
// seen so.
int TerminalEventDescriptor();
void DrainTerminalEvents();

// After a continue in the foreground: reads the user's settings again (a change made with stty
// while the program was stopped is kept) and puts the editor's back. Nothing changes while the
// program is in the background: it waits for the next time. Settings found with echo off end the
// editor's hold: the terminal stays as the user set it, and the kernel's line reads from then on.
enum SettingsFound { SETTINGS_AS_BEFORE, SETTINGS_FOUND_AGAIN, SETTINGS_WITHOUT_ECHO };
SettingsFound KeepEditorSettings();

enum TerminalRedraw : unsigned { REDRAW_NONE = 0, REDRAW_AFTER_STOP = 1, REDRAW_AFTER_RESIZE = 2 };

// The echo of a signal key that a handler wrote itself since the last call (see EchoSignalKey):
// its bytes, for the record of the cursor's row; 0 where there was none.
constexpr size_t SIGNAL_ECHO_SIZE = 2;
size_t TakeSignalEcho(char (&echoed)[SIGNAL_ECHO_SIZE]);

// What the line being edited needs since the last call, and forgets it: flags of TerminalRedraw.
unsigned TakeRedraws();
bool RedrawPending();

// True while a continue asks for the user's settings to be read again (KeepEditorSettings).
bool SettingsPending();

// On the kernel's line: true once after a continue in the foreground, so that the line is chosen
// again under the settings the user left (`stty echo` while stopped gives it to the editor).
bool TakeContinueOnKernelsLine();
