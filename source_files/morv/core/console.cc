// The console: scroll-back, input line, history, completion, key handling and the slide.

#include "morv/core/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "kri/string_utilities.h"
#include "morv/core/console_dispatcher.h"
#include "morv/core/console_variable.h"
#include "morv/core/directories.h"
#include "morv/core/game_flow_seams.h"
#include "morv/core/input.h"
#include "morv/core/movie_flag.h"
#include "morv/core/quit_lines.h"
#include "morv/core/screen_seams.h"
#include "morv/core/settings.h"
#include "morv/core/startup_messages.h"

// Holds the console's state in globals and changes it from three sides: printed text, key events
// and a per-tic update. WriteConsoleText cuts text at its newlines and AddConsoleLine pushes the
// pieces into console_lines. ConsoleResponder filters the events and hands keys to
// HandleConsoleKey, which edits input_line or walks through cmd_history; Enter leads through
// EnterInputLine to the dispatcher, whose output comes back as printed text. ConsoleTicker does
// what goes on between events: key repeat, held scrolling, the blink and the slide.
// InitializeConsole resets the line and history counts, so it belongs before any text or input
// worth keeping.
std::unique_ptr<ConsoleLine> console_lines[kConsoleMaximumLines];
int console_used_lines = 0;
bool console_line_open = false;
PackedColour console_color = kConsoleTextColour;
int console_visible = 0;
bool console_wipe_active = false;
int console_wipe_position = 0;
int console_wipe_previous = 0;
char input_line[kConsoleInputSize] = {};
int input_position = 0;
std::string cmd_history[kConsoleHistorySize];
int cmd_history_count = 0;
int cmd_history_position = -1;
int console_scroll = -1;
int console_scroll_direction = 0;
int console_blink = 0;
int repeat_key = 0;
int repeat_countdown = 0;
bool console_shift = false;
bool console_active = false;
HudFont *console_font = nullptr;
HudFont *endoom_font = nullptr;
HudStyle *console_style = nullptr;
int console_line_height = 16;
int console_char_width = 0;
float console_font_scale = 1;

namespace
{
// A held key acts once when pressed, again 8 tics later and then every 2 tics.
constexpr int kRepeatFirstTics = 8;
constexpr int kRepeatNextTics = 2;
constexpr int kBlinkCycle = 32;
constexpr int kVariableListLines = 7;
constexpr int kCommandListLines = 3;

bool IsConsoleBlank(char character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

int InputLength()
{
    return static_cast<int>(std::strlen(input_line));
}

// The text shown in place of the input line: the history entry, or the input line itself.
const char *ShownLine()
{
    return cmd_history_position >= 0 ? cmd_history[cmd_history_position].c_str() : input_line;
}

int ShownLength()
{
    return static_cast<int>(std::strlen(ShownLine()));
}

// Copies the history entry on show into input_line so that it can be edited without changing the
// history. Every edit calls this first; a draft typed earlier is overwritten at that moment. The
// cursor stays where it is, because it already counts positions in the shown text.
void TakeOverHistoryEntry()
{
    if (cmd_history_position < 0)
        return;
    const std::string &entry = cmd_history[cmd_history_position];
    const size_t length = std::min(entry.size(), static_cast<size_t>(kConsoleMaximumInput));
    std::memcpy(input_line, entry.data(), length);
    input_line[length] = 0;
    cmd_history_position = -1;
}

void ClearInputLine()
{
    input_line[0] = 0;
    input_position = 0;
    cmd_history_position = -1;
}

// Call this after console_visible has changed: the new value decides whether the slide starts at 0
// (opening) or at 12 (closing).
void StartSlide()
{
    if (console_wipe_active)
        return;  // a running slide just turns round where it is
    console_wipe_active = true;
    console_wipe_position = console_visible ? 0 : kConsoleWipeTics;
    console_wipe_previous = console_wipe_position;
}

// Stores a character at the cursor; the rest of the line moves right and a character pushed
// past index 253 is lost.
void InsertCharacter(char character)
{
    // The cursor may stand at 254, behind a full line, but nothing can be stored there because
    // that index belongs to the terminator.
    if (input_position > kConsoleMaximumInput - 1)
        return;
    TakeOverHistoryEntry();
    // Runs from the end downwards so that no character is overwritten before it has moved. The
    // terminator of a shorter line moves along: inserting at 2 in "ab" copies the 0 from index 2
    // to 3.
    for (int i = kConsoleMaximumInput - 1; i > input_position; i--)
        input_line[i] = input_line[i - 1];
    input_line[input_position++] = character;
    input_line[kConsoleMaximumInput] = 0;
    console_blink = 0;
}

void RemoveCharacterAt(int position)
{
    // The length counted from the position also covers the terminator: removing index 1 of "abcd"
    // moves the three bytes "cd" and 0.
    std::memmove(input_line + position, input_line + position + 1,
                 std::strlen(input_line + position));
}

// The text goes in as an argument and not as the format, so a percent sign typed by the player is
// printed as it is. The format must take exactly one string.
void PrintInColour(PackedColour colour, const char *format, const char *text)
{
    SetConsoleMessageColor(colour);
    ConsolePrint(format, text);
}

// Trims the blanks at both ends, echoes the line, stores it in the history and dispatches it. The
// echo is printed before the command runs so that the command's output stands below it.
void EnterInputLine()
{
    // This has to come before the history moves down, as the index of the entry on show would then
    // point to another line.
    TakeOverHistoryEntry();
    int start = 0;
    int end = InputLength();
    while (start < end && IsConsoleBlank(input_line[start]))
        start++;
    while (end > start && IsConsoleBlank(input_line[end - 1]))
        end--;
    const std::string line(input_line + start, end - start);

    if (line.empty())
    {
        PrintInColour(kConsoleEchoColour, "%s", ">\n");
    }
    else
    {
        // Only a repeat of the newest entry is left out, and the comparison respects case:
        // entering A, A, B, A stores A, B, A.
        if (cmd_history_count == 0 || cmd_history[0] != line)
        {
            // Each entry moves one place towards the old end, and the one at index 99 drops out
            // when the history is full.
            for (int i = kConsoleHistorySize - 1; i > 0; i--)
                cmd_history[i] = std::move(cmd_history[i - 1]);
            cmd_history[0] = line;
            cmd_history_count = std::min(cmd_history_count + 1, kConsoleHistorySize);
        }
        PrintInColour(kConsoleEchoColour, ">%s\n", line.c_str());
        TryConsoleCommand(line.c_str());
    }
    // Clearing after the dispatch also discards whatever the command itself may have left in the
    // input line.
    ClearInputLine();
    console_scroll = -1;
}

// Returns how many leading characters all names share, counting from a length the caller takes as
// already matched. The list must not be empty. For "g_gamma" and "g_gravity" from 2, index 2
// agrees and index 3 differs, so the result is 3. The first name is checked against its own size
// first, which keeps the later reads of names[0] in range.
size_t CommonPrefixLength(const std::vector<std::string> &names, size_t from)
{
    size_t length = from;
    for (;; length++)
    {
        for (const std::string &name : names)
        {
            if (name.size() <= length || name[length] != names[0][length])
                return length;
        }
    }
}

// Completes the word before the cursor. A single match is filled in with a space behind it;
// several are listed and the word grows by what they have in common. Characters already typed keep
// their case, since only the missing tail is inserted.
void CompleteInputLine()
{
    TakeOverHistoryEntry();
    if (input_position == 0 || (input_line[0] >= '0' && input_line[0] <= '9'))
        return;
    // A blank or quote before the cursor means that the player is past the name, so arguments are
    // never completed.
    for (int i = 0; i < input_position; i++)
    {
        const char c = input_line[i];
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!allowed)
            return;
    }
    // A copy is needed because each InsertCharacter below moves input_position and changes the
    // line.
    const std::string prefix(input_line, input_position);
    std::vector<std::string> commands;
    std::vector<std::string> variables;
    CollectCommandMatches(commands, prefix.c_str());
    CompleteConsoleVariableName(variables, prefix);

    if (commands.size() + variables.size() == 1)
    {
        const std::string &name = variables.empty() ? commands[0] : variables[0];
        KRI_ASSERT((int)name.size() >= input_position);
        for (size_t i = prefix.size(); i < name.size(); i++)
            InsertCharacter(name[i]);
        // When the completion is made in the middle of a line, a space that already follows the
        // cursor is not doubled.
        if (input_line[input_position] != ' ')
            InsertCharacter(' ');
        return;
    }

    PrintInColour(kConsoleEchoColour, ">%s\n", prefix.c_str());
    if (commands.empty() && variables.empty())
    {
        ConsolePrint("No matches.\n");
        return;
    }
    if (!variables.empty())
    {
        ConsolePrint("%u Possible variables:\n", static_cast<unsigned>(variables.size()));
        ListCompletions(variables, input_position, kVariableListLines);
    }
    if (!commands.empty())
    {
        ConsolePrint("%u Possible commands:\n", static_cast<unsigned>(commands.size()));
        ListCompletions(commands, input_position, kCommandListLines);
    }
    // Commands and variables are joined so that the word grows only as far as both kinds agree.
    std::vector<std::string> all = variables;
    all.insert(all.end(), commands.begin(), commands.end());
    const std::string common = all[0].substr(0, CommonPrefixLength(all, prefix.size()));
    for (size_t i = prefix.size(); i < common.size(); i++)
        InsertCharacter(common[i]);
}

// The highest scroll position for jumps and the wheel: 160 lines give 150, 30 lines give 20, and 9
// or fewer give -1, which means no scrolling at all.
int OldestPage()
{
    return std::max(console_used_lines, 9) - 10;
}

// Keys the open console passes on; all others are eaten and ignored.
bool IsConsoleKey(int key)
{
    switch (key)
    {
        case kKeyTab:
        case kKeyEnter:
        case kKeyEscape:
        case kKeyBackspace:
        case kKeyShift:
        case kKeyF1:
        case kKeyHome:
        case kKeyPageUp:
        case kKeyEnd:
        case kKeyPageDown:
        case kKeyDelete:
        case kKeyPrintScreen:
        case kKeyWheelUp:
        case kKeyWheelDown:
            return true;
        default:
            return (key >= 32 && key <= 126) || (key >= kKeyLeftArrow && key <= kKeyDownArrow);
    }
}

bool KeyRepeats(int key)
{
    return key == kKeyBackspace || key == kKeyDelete || key == kKeySpace ||
           (key >= kKeyLeftArrow && key <= kKeyDownArrow);
}

void WriteFormatted(char *buffer, int size, const char *format, va_list values)
{
    FormatMessageText(buffer, size, format, values);
    WriteConsoleText(buffer);
}
}  // namespace

void AddConsoleLine(const char *text, bool open)
{
    if (console_line_open)
    {
        KRI_ASSERT(console_lines[0]);
        console_lines[0]->text += text;
        console_line_open = open;
        return;
    }
    // Ownership moves down one slot at a time from the old end; the line that was in the last slot
    // is destroyed as its slot is refilled.
    for (int i = kConsoleMaximumLines - 1; i > 0; i--)
        console_lines[i] = std::move(console_lines[i - 1]);
    console_lines[0] = std::make_unique<ConsoleLine>();
    console_lines[0]->text = text;
    PackedColour colour = console_color;
    // Only text in the default grey turns into the warning colour. A colour set explicitly wins,
    // and the case of the word does not matter.
    if (colour == kConsoleTextColour && CompareTextNoCase(std::string(text).substr(0, 7), "WARNING") == 0)
        colour = kConsoleWarningColour;
    console_lines[0]->colour = colour;
    console_line_open = open;
    console_used_lines = std::min(console_used_lines + 1, kConsoleMaximumLines);
}

void WriteConsoleText(const char *text)
{
    const char *piece = text;
    for (const char *newline = std::strchr(piece, '\n'); newline != nullptr;
         newline = std::strchr(piece, '\n'))
    {
        // With "a\nb" this closes "a", and "b" stays open below; a following "c\n" then completes
        // it to "bc". A lone newline closes an open line or adds an empty one.
        AddConsoleLine(std::string(piece, newline - piece).c_str(), false);
        piece = newline + 1;
    }
    if (*piece != 0)
        AddConsoleLine(piece, true);
    console_color = kConsoleTextColour;
}

void ConsolePrint(const char *format, ...)
{
    char buffer[kConsolePrintBufferSize];
    va_list values;
    va_start(values, format);
    WriteFormatted(buffer, sizeof(buffer), format, values);
    va_end(values);
}

void ConsoleMessage(int type, const char *format, ...)
{
    char buffer[kConsoleMessageBufferSize];
    va_list values;
    va_start(values, format);
    // The text is cut to 1023 characters, which leaves room for the newline appended below.
    FormatMessageText(buffer, kConsolePrintBufferSize, format, values);
    va_end(values);
    if (type == 1 || type == 2)
    {
        if (type == 1)
            AddHudMessage(buffer);
        else
            SetImportantMessage(buffer);
        // The newline is added after the HUD call, so the HUD gets the bare text. Type 0 adds
        // none, so its caller has to supply one or the next message continues the same line.
        std::strcat(buffer, "\n");
    }
    WriteConsoleText(buffer);
}

void SetConsoleMessageColor(PackedColour colour)
{
    console_color = colour;
}

void SetConsoleVisible(int visible)
{
    if (visible == 2)
    {
        visible = console_visible ? 0 : 1;
        console_scroll_direction = 0;
    }
    // Asking for the state that already holds must not start a new slide.
    if (console_visible == visible)
        return;
    console_visible = visible;
    StartSlide();
}

bool IsConsoleVisible()
{
    return console_visible != 0;
}

bool ConsoleResponder(const InputEvent &event)
{
    if (event.type != kInputEventKeyDown && event.type != kInputEventKeyUp)
        return false;
    const int key = event.data1;
    // Key code 0 is no key: an unbound binding holds 0 and must not match it.
    if (event.type == kInputEventKeyDown && key > 0 && KeyMatchesBinding(key_console, key))
    {
        ResetInputState();
        console_scroll_direction = 0;
        console_visible = console_visible ? 0 : 1;
        StartSlide();
        return true;
    }
    if (!console_visible)
    {
        console_active = false;
        return false;
    }
    console_active = true;
    if (event.type == kInputEventKeyDown)
    {
        // Unused keys are still reported as eaten, which keeps them from the game while the
        // console is open.
        if (!IsConsoleKey(key))
            return true;
        // The newest key takes over the repeat. Pressing one that does not repeat, Shift included,
        // sets the countdown to 0 and so ends the repeat of a key still held.
        repeat_key = key;
        repeat_countdown = KeyRepeats(key) ? kRepeatFirstTics : 0;
        HandleConsoleKey(key, console_shift);
        return true;
    }
    // Releasing an older key leaves the repeat of the newer one running.
    if (key == repeat_key)
        repeat_countdown = 0;
    if (key == kKeyPageUp || key == kKeyPageDown)
        console_scroll_direction = 0;
    if (key == kKeyShift)
        console_shift = false;
    return true;
}

int ShiftedConsoleCharacter(int character)
{
    // The two tables match index by index: '2' is at index 7 in the first, and index 7 of the
    // second is '@'. A character found in neither table nor among the small letters comes back
    // unchanged.
    static const char kPlain[] = "',-./0123456789;=@[\\]`";
    static const char kShifted[] = "\"<_>?)!@#$%^&*(:+'{|}~";
    if (character >= 'a' && character <= 'z')
        return character - 'a' + 'A';
    const char *found = std::strchr(kPlain, character);
    return (found != nullptr && character != 0) ? kShifted[found - kPlain] : character;
}

void HandleConsoleKey(int key, bool shift)
{
    if (key > kKeyWheelDown)
        return;
    switch (key)
    {
        // Escape throws away the typed text, whereas closing with the console key keeps it for the
        // next opening.
        case kKeyEscape:
            ClearInputLine();
            SetConsoleVisible(0);
            return;
        case kKeyTab:
            CompleteInputLine();
            return;
        case kKeyEnter:
            EnterInputLine();
            return;
        case kKeyBackspace:
            TakeOverHistoryEntry();
            if (input_position > 0)
                RemoveCharacterAt(--input_position);
            console_blink = 0;
            return;
        case kKeyDelete:
            TakeOverHistoryEntry();
            if (input_position < InputLength())
                RemoveCharacterAt(input_position);
            console_blink = 0;
            return;
        // Moving the cursor does not take over a history entry; that waits until something is
        // edited.
        case kKeyLeftArrow:
            input_position = std::max(input_position - 1, 0);
            console_blink = 0;
            return;
        case kKeyRightArrow:
            if (input_position < ShownLength())
                input_position++;
            console_blink = 0;
            return;
        // Up goes to older entries and stops at the oldest. Down from the newest reaches -1, where
        // an unedited draft shows again. The cursor goes to the end each time, since the new text
        // may be shorter.
        case kKeyUpArrow:
            if (cmd_history_position < cmd_history_count - 1)
            {
                cmd_history_position++;
                input_position = ShownLength();
                console_blink = 0;
            }
            return;
        case kKeyDownArrow:
            if (cmd_history_position >= 0)
            {
                cmd_history_position--;
                input_position = ShownLength();
                console_blink = 0;
            }
            return;
        case kKeyHome:
            input_position = 0;
            console_blink = 0;
            return;
        case kKeyEnd:
            input_position = ShownLength();
            console_blink = 0;
            return;
        // Without Shift only the direction is set; ConsoleTicker then moves one line per tic until
        // ConsoleResponder sees the key released.
        case kKeyPageUp:
            if (shift)
                console_scroll = OldestPage();
            else
                console_scroll_direction = 1;
            return;
        case kKeyPageDown:
            if (shift)
                console_scroll = -1;
            else
                console_scroll_direction = -1;
            return;
        // The step of 4 is cut at the limits: with 160 lines, 148 goes to 150 and not to 152.
        case kKeyWheelUp:
            console_scroll = std::min(console_scroll + 4, OldestPage());
            return;
        case kKeyWheelDown:
            console_scroll = std::max(console_scroll - 4, -1);
            return;
        case kKeyShift:
            console_shift = true;
            return;
        case kKeyF1:
        case kKeyPrintScreen:
            DeferredScreenShot();
            return;
        default:
            break;
    }
    if (key >= 32 && key <= 126)
        InsertCharacter(static_cast<char>(shift ? ShiftedConsoleCharacter(key) : key));
}

// While a movie plays everything here stands still, a half-finished slide and a held key included.
void ConsoleTicker()
{
    if (playing_movie)
        return;
    console_blink = (console_blink + 1) % kBlinkCycle;
    if (console_visible)
    {
        if (console_scroll_direction == 1)
        {
            console_scroll = std::min(console_scroll + 1, kConsoleMaximumScroll);
        }
        else if (console_scroll_direction == -1)
        {
            console_scroll = std::max(console_scroll - 1, -1);
        }
        else if (repeat_countdown != 0)
        {
            repeat_countdown--;
            if (repeat_countdown <= 0)
            {
                repeat_countdown += kRepeatNextTics;
                HandleConsoleKey(repeat_key, console_shift);
            }
        }
    }
    if (console_wipe_active)
    {
        console_wipe_previous = console_wipe_position;
        // The direction is read from console_visible on each tic. Closing at position 5 of an
        // opening slide therefore runs 4, 3, 2, 1, 0 without a jump.
        if (console_visible)
        {
            if (++console_wipe_position >= kConsoleWipeTics)
                console_wipe_active = false;
        }
        else if (--console_wipe_position <= 0)
        {
            console_wipe_active = false;
        }
    }
}

void InitializeConsole()
{
    SortConsoleVariables();
    ClearInputLine();
    console_used_lines = 0;
    // The old history strings stay in memory, but a count of 0 puts them out of the arrow keys'
    // reach.
    cmd_history_count = 0;
    console_scroll = -1;
    console_color = kConsoleTextColour;
    AddConsoleLine("", false);
    AddConsoleLine("", false);
}

void StartConsole()
{
    console_directory = home_directory;
    console_visible = 0;
    console_blink = 0;
    AddStartupMessage("Starting console...");
}

void ClearConsoleLines()
{
    // The line objects are kept and only emptied.
    for (int i = 0; i < console_used_lines; i++)
    {
        if (!console_lines[i])
            continue;
        console_lines[i]->text.clear();
        console_lines[i]->endoom_cells.clear();
    }
    console_used_lines = 0;
}

void ShowEndoomInConsole()
{
    if (!quit_lines[0] || quit_lines[0]->endoom_cells.size() != kEndoomRowBytes)
    {
        ConsolePrint("No ENDOOM to display!\n");
        return;
    }
    // Ends any unfinished message so that the first blank line does not join it.
    console_line_open = false;
    AddConsoleLine("", false);
    for (int row = 0; row < kQuitScreenRows; row++)
    {
        AddConsoleLine("", false);
        console_lines[0]->colour = kPackedColourNone;
        // The cells are copied, so quit_lines keeps its own. Row 0 is added first and ends up
        // highest, as later lines go below it.
        if (quit_lines[row])
            console_lines[0]->endoom_cells = quit_lines[row]->endoom_cells;
    }
    AddConsoleLine("", false);
}

void ListCompletions(const std::vector<std::string> &names, int prefix_length, int lines)
{
    // The width comes from the screen less 4 characters, held between 24 and 78: 640 pixels at 8
    // each give 76, and 320 at 16 give 16, raised to 24. Without a known character width it is 78.
    int width = console_char_width > 0 ? screenwidth / console_char_width - 4 : 78;
    width = std::max(24, std::min(width, 78));
    const size_t short_length = static_cast<size_t>(2 * width / 3);

    std::string packed;
    char previous_dot_character = 0;
    auto print_line = [](const std::string &text) {
        SetConsoleMessageColor(kConsoleCandidateColour);
        ConsolePrint("  %s\n", text.c_str());
    };
    for (const std::string &full : names)
    {
        std::string name = full;
        // The search starts behind the typed part, so a dot the player has already typed does not
        // cut the name: with "a.b" typed, "a.bc.d" is shown as "a.bc".
        const size_t dot = full.find('.', std::min(full.size(), static_cast<size_t>(prefix_length)));
        if (dot != std::string::npos)
        {
            const char before = dot > 0 ? full[dot - 1] : 0;
            if (before == previous_dot_character)
                continue;
            previous_dot_character = before;
            name = full.substr(0, dot);
        }
        // A name of at least two thirds of the width (52 characters at 78) gets a line of its own.
        if (name.size() >= short_length)
        {
            print_line(name);
            if (--lines <= 0)
            {
                SetConsoleMessageColor(kConsoleCandidateColour);
                ConsolePrint("  etc...\n");
                return;
            }
            continue;
        }
        // The extra 1 is the space between names. A full line is printed first, and the name that
        // did not fit starts the next.
        if (!packed.empty() && packed.size() + name.size() + 1 > static_cast<size_t>(width))
        {
            print_line(packed);
            if (--lines <= 0)
            {
                SetConsoleMessageColor(kConsoleCandidateColour);
                ConsolePrint("  etc...\n");
                return;
            }
            packed.clear();
        }
        if (!packed.empty())
            packed += ' ';
        packed += name;
    }
    if (!packed.empty())
        print_line(packed);
}

// Shares input_line with the player's typing, so a draft is lost, and text past 254 characters is
// cut off.
void RunConsoleLine(const char *line)
{
    const size_t length = std::min(std::strlen(line), static_cast<size_t>(kConsoleMaximumInput));
    std::memcpy(input_line, line, length);
    input_line[length] = 0;
    input_position = static_cast<int>(length);
    // Without this, EnterInputLine would replace the line just copied with the history entry on
    // show.
    cmd_history_position = -1;
    EnterInputLine();
}
