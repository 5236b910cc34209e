// The console: the drop-down text window over the game that takes typed commands.
//
// It keeps a scroll-back of the last 160 message lines (index 0 newest), an input line of at
// most 254 characters with a cursor, a history of the last 100 entered lines, Tab completion
// over command and console-variable names and a 12-tic slide. Every message printed through
// the message functions lands here (the console sink); entered lines go to TryConsoleCommand.
// While open it takes every key event; the level stands still. A ConsoleLine is either text
// in a colour or, for the quit screen shown in the console, one ENDOOM row of 80 character
// and attribute pairs. Main thread only: nothing here takes a lock.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kri/colour.h"
#include "kri/message.h"

struct InputEvent;

constexpr int kConsoleMaximumLines = 160;
constexpr int kConsoleInputSize = 255;  // 254 characters and the terminator
constexpr int kConsoleMaximumInput = kConsoleInputSize - 1;
constexpr int kConsoleHistorySize = 100;
constexpr int kConsoleMaximumScroll = 150;
constexpr int kConsoleWipeTics = 12;
constexpr int kConsolePrintBufferSize = 1024;    // ConsolePrint
constexpr int kConsoleMessageBufferSize = 1036;  // ConsoleMessage, with the appended newline
constexpr int kEndoomRowBytes = 160;

constexpr PackedColour kConsoleTextColour = 0xBEBEBEFF;
constexpr PackedColour kConsoleWarningColour = 0xFF8C00FF;
constexpr PackedColour kConsoleEchoColour = 0xADD8E6FF;
constexpr PackedColour kConsoleCandidateColour = 0x00FF7FFF;
constexpr PackedColour kConsoleInputColour = 0xFF00FFFF;

struct ConsoleLine
{
    std::string text;  // empty for ENDOOM rows
    PackedColour colour = kConsoleTextColour;
    std::vector<uint8_t> endoom_cells;  // empty, or 160 bytes: 80 {character, attribute}
};

class HudFont;
class HudStyle;

extern std::unique_ptr<ConsoleLine> console_lines[kConsoleMaximumLines];
extern int console_used_lines;
extern bool console_line_open;  // the next text continues line 0
extern PackedColour console_color;
extern int console_visible;  // 0 closed, 1 open
extern bool console_wipe_active;
extern int console_wipe_position;  // 0 hidden .. 12 fully open
extern int console_wipe_previous;  // the position one tic earlier
extern char input_line[kConsoleInputSize];
extern int input_position;
extern std::string cmd_history[kConsoleHistorySize];  // 0 newest
extern int cmd_history_count;
extern int cmd_history_position;  // -1: the input line itself
extern int console_scroll;  // -1: newest at the bottom with the input line; else lowest line shown
extern int console_scroll_direction;  // 1 PageUp held, -1 PageDown held
extern int console_blink;             // 0..31; the cursor and blinking cells show below 16
extern int repeat_key;
extern int repeat_countdown;  // 0: no repeat
extern bool console_shift;
extern bool console_active;  // a key event reached the open console last
extern HudFont *console_font;
extern HudFont *endoom_font;
extern HudStyle *console_style;
extern int console_line_height;
extern int console_char_width;
extern float console_font_scale;

// type 0 console only; 1 also a HUD message; 2 also the important HUD message.
void ConsoleMessage(int type, const char *format, ...) KRI_PRINTF_FORMAT(2, 3);
void ConsolePrint(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
void SetConsoleMessageColor(PackedColour colour);  // the next message only
// Adds text cut at its newlines; a remainder without a newline stays open. The colour
// returns to grey afterwards. This is the message functions' console sink.
void WriteConsoleText(const char *text);
void AddConsoleLine(const char *text, bool open);

void SetConsoleVisible(int visible);  // 0 close, 1 open, 2 toggle
bool IsConsoleVisible();
bool ConsoleResponder(const InputEvent &event);  // true when eaten
void HandleConsoleKey(int key, bool shift);
void ConsoleTicker();

void InitializeConsole();  // early in start-up: the variable list sorted, the state reset
void StartConsole();       // once the definitions are read: "Starting console..."
void ClearConsoleLines();
void ShowEndoomInConsole();

// The candidates of a completion, in lines of packed names, at most `lines` lines.
void ListCompletions(const std::vector<std::string> &names, int prefix_length, int lines);

// The typed character for a key with Shift held (the US layout's upper row).
int ShiftedConsoleCharacter(int character);

// Runs one line as Enter does in the console: echo, history, dispatch.
void RunConsoleLine(const char *line);
