// The option menu engine: set-up, drawing of the current page and its key handling.

#include "morv/screens/option_menu.h"

#include <SDL2/SDL_joystick.h>

#include <cmath>
#include <string>

#include "ddf/font.h"
#include "ddf/language.h"
#include "ddf/style.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "morv/core/input.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/data/game_table.h"
#include "morv/render/crosshairs.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/menu_drawing.h"
#include "morv/screens/menus.h"
#include "morv/screens/option_actions.h"
#include "morv/screens/option_pages.h"
#include "morv/sound/midi_synth.h"

// Runs the option pages: draws the page that current_option_page points to and turns key events
// into cursor moves, page turns and value changes. A changed row gets its new value written
// through its pointer before its action runs, so the action sees the new value. Drawing and input
// share their tests: RowIsHidden removes a row from both, and IsKeyPage decides the layout as well
// as whether left and right turn pages or change values. While awaiting_key is set, the next key
// press goes to the selected binding and not to the menu. SetupOptionMenus has to run before the
// first draw, as it finds the style and the titles.
bool option_menu_on = false;
// Set when the options were entered with choice 1. Leaving the main page then closes all menus
// instead of going back to the menu beneath.
bool option_menu_opened_directly = false;
// EnterOptionMenu leaves this as it was, so the options reopen on the page that was current last.
OptionMenu *current_option_page = &main_option_page;
// Index into key_binding_pages. TurnKeyPage keeps it between 0 and kLastKeyPage, and it is
// remembered between visits to the key pages.
int key_page_index = 0;
// Set by activating a binding row and cleared by the next key press, whether that binds a key or
// cancels.
bool awaiting_key = false;
HudStyle *option_menu_style = nullptr;
// Only a proposal until it is applied; the zeros are replaced by the mode in use when the
// screen-mode page opens.
ScreenMode pending_screen_mode = {0, 0, 0, kWindowModeWindowed};
int aspect_ratio_choice = 0;

namespace
{

constexpr int kLastKeyPage = kTotalKeyBindingPages - 1;
// Stepping up past the last of these comes back to the first, so 0 is passed over.
constexpr int kPreferredGameFirst = 1;
constexpr int kPreferredGameLast = 18;
// Both gaps count from the page's label x, where the labels end: the cursor glyph stands 4 units
// to the right of it and the value 15, which leaves 11 units for the glyph.
constexpr int kValueGap = 15;
constexpr int kCursorGap = 4;
constexpr int kLabelMargin = 2;  // the least x of a row label
constexpr float kTitleSize = 1.5f;

// A binding packs two 16-bit key codes, the first in the low half and the second in the high half,
// with 0 for none. Keys 97 and 98 pack as 98 * 65536 + 97 = 6422625.
int FirstKey(int binding)
{
    return binding & 0xFFFF;
}

int SecondKey(int binding)
{
    // The mask after the shift drops the sign bits that a negative binding would bring down.
    return (binding >> 16) & 0xFFFF;
}

// ---- Layout measures ---------------------------------------------------------------------

// The text height of the rows, whole units.
int RowTextHeight(HudStyle *style)
{
    // Rounded down twice: a cell of 8.7 counts as 8, and at a scale of 1.2 the resulting 9.6
    // becomes 9.
    const int cell = static_cast<int>(style->KindCellHeight(kTextStyleText));
    return static_cast<int>(cell * style->KindScale(kTextStyleText));
}

int RowPitch(HudStyle *style)
{
    // The distance from one row to the next. A text height of 9 with an entry spacing of 2 gives
    // 12; the extra 1 parts the rows even when the spacing is 0.
    return RowTextHeight(style) + style->definition_->entry_spacing_ + 1;
}

void WriteCentred(HudStyle *style, int kind, int y, const char *text)
{
    // The middle is x 160, so a text 100 units wide starts at 110.
    style->WriteText(kind, static_cast<int>(160 - style->KindScaledWidth(kind, text) * 0.5f), y, text);
}

void WriteRightAligned(HudStyle *style, int kind, int right, int y, const char *text)
{
    style->WriteText(kind, static_cast<int>(right - style->KindScaledWidth(kind, text)), y, text);
}

// A row label ends at the page's label x. One too wide for the room left of it is drawn
// smaller, just as far as it fits, so that it starts inside the screen.
void WriteRowLabel(HudStyle *style, int kind, int right, int y, const char *text)
{
    const float width = style->KindScaledWidth(kind, text);
    const float room = static_cast<float>(right - kLabelMargin);
    // Widths and rooms of zero or less take the plain way as well, since the division below would
    // fail or give a negative scale.
    if (width <= room || width <= 0 || room <= 0)
    {
        WriteRightAligned(style, kind, right, y, text);
        return;
    }
    // With right at 150 the room is 148, so a label 200 wide is drawn at 0.74 of its size and
    // reaches from x 2 to 150.
    const float shrink = room / width;
    style->WriteText(kind, kLabelMargin, y, text, shrink);
}

bool IsKeyPage(const OptionMenu *page)
{
    // An empty key_page_title_ marks an ordinary page, so a key-binding page must have one to get
    // its caption, its arrows and its page turning.
    return page->key_page_title_[0] != 0;
}

bool PendingModeIsBorderless()
{
    return pending_screen_mode.window_mode == kWindowModeBorderless;
}

// The row the page neither draws nor stops on: New Resolution for a borderless pending mode.
bool RowIsHidden(const OptionMenu *page, int index)
{
    // The row is known by its action and not by its index, so it may move within the page. As the
    // pending mode decides, the row comes and goes while the window mode is stepped, before
    // anything is applied.
    return page == &screen_mode_option_page && PendingModeIsBorderless() &&
           page->rows_[index].action_ == StepPendingResolution;
}

bool CursorMayStop(const OptionMenu *page, int index)
{
    // MoveCursor, MoveWouldWrap and FirstStopRow all ask this, so that the arrow keys and the
    // wheel pass over the same rows.
    return page->rows_[index].kind_ != kOptionPlain && !RowIsHidden(page, index);
}

// ---- Drawing -----------------------------------------------------------------------------

void DrawTitle(HudStyle *style, const OptionMenu *page)
{
    // DrawOptionMenu has checked the text font before calling this, which makes it a sound
    // fall-back when the header font is missing.
    const int kind = style->fonts_[kTextStyleHeader] != nullptr ? kTextStyleHeader : kTextStyleText;
    const float s = style->KindScale(kind);
    const float w = StyleTextWidth(style, kind, page->title_.c_str());
    const float h = style->KindCellHeight(kind);
    // The drawn width is the text width times the style's scale times kTitleSize: 80 units at
    // scale 1 become 120, so the title starts at 100.
    const int x = static_cast<int>(160 - w * s * kTitleSize * 0.5f);
    const int y = static_cast<int>(static_cast<int>(h) * s) / 2;
    style->WriteText(kind, x, y, page->title_.c_str(), kTitleSize);
}

// The caption, the page arrows and the instruction line of a key-binding page; returns the
// y of the first row.
int DrawKeyPageFrame(HudStyle *style, const OptionMenu *page)
{
    const int fh = RowTextHeight(style);
    const int d = RowPitch(style);
    // With a text height of 8 the caption lies at 25 + 36 = 61, and the first row, two text
    // heights lower, at 77.
    const int caption_y = 25 + (9 * fh) / 2;
    // The arrows follow the limits TurnKeyPage applies, so neither is shown where there is no page
    // to turn to.
    if (key_page_index > 0)
        style->WriteText(kTextStyleTitle, 60, 200 - 4 * d, "< PREV");
    if (key_page_index <= kLastKeyPage - 1)
        WriteRightAligned(style, kTextStyleTitle, 260, 200 - 4 * d, "NEXT >");
    WriteCentred(style, kTextStyleHelp, caption_y, page->key_page_title_);
    WriteCentred(style, kTextStyleHelp, 200 - 2 * d,
                 awaiting_key ? "Press a key for this action"
                              : "Enter/A Button to change, Backspace/Back Button to clear");
    return caption_y + 2 * fh;
}

void DrawScreenModeInfo(HudStyle *style, const OptionMenu *page, int y0)
{
    const int d = RowPitch(style);
    const int x = page->label_x_ + kValueGap;
    // Stands beside row 3, counted from 0, by the same y0 + index * d that places the rows, and
    // the size below stands beside row 4. The offsets have to change with the page's row order.
    style->WriteText(kTextStyleAlt, x, y0 + 3 * d,
                     PendingModeIsBorderless() ? "Borderless Fullscreen" : "Windowed");
    // A borderless pending mode has no size to choose: its resolution row is hidden, so the value
    // is left out too.
    if (!PendingModeIsBorderless())
    {
        const std::string size =
            FormatText("%dx%d", pending_screen_mode.width, pending_screen_mode.height);
        style->WriteText(kTextStyleAlt, x, y0 + 4 * d, size.c_str());
    }
    // Starts where a further row would begin, less 2 units. From here on the text tells the mode
    // in use, not the pending one.
    const int info_y = y0 + page->row_count_ * d - 2;
    WriteCentred(style, kTextStyleHelp, info_y, "Current Resolution:");
    const std::string current =
        displaymode == kWindowModeBorderless
            ? std::string("Borderless Fullscreen")
            : FormatText("%d x %d %s", screenwidth, screenheight, "Windowed");
    WriteCentred(style, kTextStyleAlt, info_y + d + 5, current.c_str());
}

std::string GamepadText(int value)
{
    // The stored number counts from 1 so that 0 can mean none, while SDL counts from 0: a value of
    // 2 asks SDL for index 1.
    if (value == 0)
        return "None";
    const char *name = SDL_JoystickNameForIndex(value - 1);
    // SDL returns null when no device has that index. The choice is kept and shown by its number.
    if (name == nullptr)
        return FormatText("%d - Not Connected", value);
    return FormatText("%d - %s", value, name);
}

}  // namespace

const char *CursorGlyph(HudStyle *style, int kind)
{
    HudFont *font = style->KindFont(kind);
    // A kind without a font is treated as a patch font and so gets the asterisk.
    const int type = font != nullptr ? font->definition_->type_ : kFontTypePatch;
    if (type == kFontTypeImage)
        return "\x10";
    if (type == kFontTypeTrueType)
        return "+";
    return "*";
}

std::string OptionMenuRowValueText(const OptionMenuItem &row)
{
    // Recognised by the address of its target, as its text comes from SDL and not from a list of
    // choices.
    if (row.value_.number == &selected_gamepad)
        return GamepadText(selected_gamepad);
    if (row.variable_ == &preferred_game)
    {
        // A number outside game_checks reads as Invalid instead of indexing past the table.
        const int game = preferred_game.value_;
        return game >= 0 && game < kTotalGameChecks ? game_checks[game].title : "Invalid";
    }
    return OptionMenuGetCurrentSwitchValue(row);
}

std::string KeyBindingText(int binding)
{
    // An empty first slot reads as no binding at all. BindKeyToBinding fits this by moving the
    // second key down when the first is taken out.
    if (FirstKey(binding) == 0)
        return "---";
    std::string text = KeyCodeToName(FirstKey(binding));
    if (SecondKey(binding) != 0)
        text = text + " or " + KeyCodeToName(SecondKey(binding));
    return text;
}

namespace
{
// The text some function rows show as their value: the choice of their list.
const char *FunctionRowValue(const OptionMenuItem &row)
{
    // The rows are told apart by their action, so a new list row needs its own case here to show
    // its choice. The pointer returned is the variable's own text and holds only until that text
    // changes.
    if (row.action_ == OptionMenuChangeSoundfont)
        return midi_soundfont.text_.c_str();
    if (row.action_ == OptionMenuChangeOverlay)
        return video_overlay.text_.c_str();
    if (row.action_ == CycleCrosshairChoice)
        return crosshair_image.text_.c_str();
    return nullptr;
}

void DrawRowValue(HudStyle *style, const OptionMenu *page, const OptionMenuItem &row, int y)
{
    const int x = page->label_x_ + kValueGap;
    switch (row.kind_)
    {
        case kOptionKeyBinding:
            style->WriteText(kTextStyleAlt, x, y, KeyBindingText(*row.value_.number).c_str());
            break;
        case kOptionSwitch:
        case kOptionBoolean:
            style->WriteText(kTextStyleAlt, x, y, OptionMenuRowValueText(row).c_str());
            break;
        case kOptionSlider:
            DrawMenuSlider(x, y, *row.value_.real, row.step_, 2, row.minimum_, row.maximum_,
                           row.value_format_.c_str());
            break;
        case kOptionFunction:
        {
            const char *value = FunctionRowValue(row);
            // Null stands for a function row without a value, such as one that opens a page.
            if (value != nullptr)
                style->WriteText(kTextStyleAlt, x, y, value);
            break;
        }
        case kOptionPlain:
            break;
    }
}

void DrawRow(HudStyle *style, const OptionMenu *page, int index, int y)
{
    const OptionMenuItem &row = page->rows_[index];
    const bool selected = index == page->cursor_;
    const int kind = selected ? kTextStyleTitle : kTextStyleText;
    WriteRowLabel(style, kind, page->label_x_, y, ddf_languages.GetText(row.label_));
    DrawRowValue(style, page, row, y);
    // What follows is for the selected row alone, so no more than one cursor glyph and one help
    // line are drawn per page.
    if (!selected)
        return;
    style->WriteText(kTextStyleTitle, page->label_x_ + kCursorGap, y,
                     CursorGlyph(style, kTextStyleTitle));
    if (row.help_key_ != nullptr)
        WriteCentred(style, kTextStyleHelp, 200 - 2 * RowPitch(style),
                     ddf_languages.GetText(row.help_key_));
}

// ---- Input -------------------------------------------------------------------------------

void ShowOptionPage(OptionMenu *page)
{
    current_option_page = page;
}

OptionMenuItem &SelectedRow()
{
    // The cursor is used unchecked and must stay within the page's rows; the moves below store
    // only indices they have tested or the old cursor.
    return current_option_page->rows_[current_option_page->cursor_];
}

void RunAction(const OptionMenuItem &row, int key)
{
    // A row without an action has just its value changed. The variable is handed on as it is, even
    // when null, and the commit actions do not accept null.
    if (row.action_ != nullptr)
        row.action_(key, row.variable_);
}

// Moves the cursor to the next row it may stop on in the direction, wrapping at the ends.
// At most one full turn: a page without such a row leaves the cursor where it was.
void MoveCursor(OptionMenu *page, int dir)
{
    int index = page->cursor_;
    for (int step = 0; step < page->row_count_; step++)
    {
        // Adding row_count_ keeps the index from going negative: among 10 rows, up from row 0
        // gives (0 - 1 + 10) % 10 = 9.
        index = (index + dir + page->row_count_) % page->row_count_;
        if (CursorMayStop(page, index))
        {
            page->cursor_ = index;
            return;
        }
    }
}

// Whether a move in the direction would pass the page's first (last) row.
bool MoveWouldWrap(const OptionMenu *page, int dir)
{
    // Unlike MoveCursor this scan ends at the page's edges. Rows the cursor cannot stop on are
    // passed over, so a cursor with nothing but plain rows beyond it is already at the edge. The
    // direction has to be 1 or -1.
    for (int index = page->cursor_ + dir; index >= 0 && index < page->row_count_; index += dir)
    {
        if (CursorMayStop(page, index))
            return false;
    }
    return true;
}

// The row where a move enters a page: the topmost possible stop when going down, the lowest when
// going up. A page without a stop keeps its cursor.
int FirstStopRow(const OptionMenu *page, int dir)
{
    const int start = dir > 0 ? 0 : page->row_count_ - 1;
    for (int index = start; index >= 0 && index < page->row_count_; index += dir)
    {
        if (CursorMayStop(page, index))
            return index;
    }
    return page->cursor_;
}

void TurnKeyPage(int dir)
{
    const int index = key_page_index + dir;
    // The key pages do not wrap: past the first or last one nothing changes and no sound is
    // played.
    if (index < 0 || index > kLastKeyPage)
        return;
    // The index and the page shown change together, because the arrows and the next turn go by the
    // index alone.
    key_page_index = index;
    ShowOptionPage(key_binding_pages[key_page_index]);
    PlayMenuSound(sound_menu_move);
}

// The wheel: as Up and Down, but past the edge of a key page it carries on in the next.
void WheelCursor(int dir)
{
    OptionMenu *page = current_option_page;
    if (!IsKeyPage(page) || !MoveWouldWrap(page, dir))
    {
        MoveCursor(page, dir);
        PlayMenuSound(sound_menu_move);
        return;
    }
    const int index = key_page_index + dir;
    // With no further key page the cursor goes round to the other end of this one, as an ordinary
    // wrap would.
    if (index < 0 || index > kLastKeyPage)
    {
        page->cursor_ = FirstStopRow(page, dir);
        return;
    }
    TurnKeyPage(dir);
    // current_option_page is read again because TurnKeyPage has replaced it, while page still
    // points to the one just left. The cursor the new page remembered is overridden, so that the
    // wheel moves on evenly.
    current_option_page->cursor_ = FirstStopRow(current_option_page, dir);
}

// The value snapped to the nearest multiple of the step.
float SnapToStep(float value, float step)
{
    // std::remainder measures from the nearest multiple and may be negative, so this rounds both
    // ways: with a step of 0.25, 0.3 becomes 0.25 and 0.45 becomes 0.5.
    return value - std::remainder(value, step);
}

// One slider step: snapped first; a step only while the snapped value is half a step or
// more inside the end, and the result kept within the range, so that rounding never takes
// the value past the end its console variable accepts.
void StepSlider(const OptionMenuItem &row, int dir, int key)
{
    float value = SnapToStep(*row.value_.real, row.step_);
    const float half = row.step_ * 0.5f;
    // On a range of 0 to 1 with step 0.25, a value of 0.3 snaps to 0.25, lies below 0.875 and goes
    // up to 0.5. A value of 1 is not below 0.875, so it stays and no sound is played.
    if ((dir < 0 && value > row.minimum_ + half) || (dir > 0 && value < row.maximum_ - half))
    {
        value += dir * row.step_;
        value = std::fmin(std::fmax(value, row.minimum_), row.maximum_);
        PlayMenuSound(sound_menu_slider);
    }
    *row.value_.real = value;
    // Runs even when no step was taken, since snapping alone may have changed the stored value.
    RunAction(row, key);
}

void StepSwitch(const OptionMenuItem &row, int dir, int key)
{
    int value = *row.value_.number + dir;
    // The preferred game has bounds of its own: stepping up to 19 gives 1, and stepping down to 0
    // gives the last of its choices.
    if (row.variable_ == &preferred_game)
    {
        if (value < kPreferredGameFirst)
            value = row.choice_count_ - 1;
        else if (value > kPreferredGameLast)
            value = kPreferredGameFirst;
    }
    else if (value < 0)
    {
        // Ordinary switches wrap at both ends: with 3 choices, 0 steps down to 2 and 2 steps up to
        // 0.
        value = row.choice_count_ - 1;
    }
    else if (value >= row.choice_count_)
    {
        value = 0;
    }
    *row.value_.number = value;
    PlayMenuSound(sound_menu_select);
    RunAction(row, key);
}

void ToggleBoolean(const OptionMenuItem &row, int key)
{
    // A boolean row points either at a bool or, with a null flag, at an int, in which case number
    // has to be set.
    if (row.value_.flag != nullptr)
        *row.value_.flag = !*row.value_.flag;
    else
        *row.value_.number ^= 1;  // the lowest byte's bit: 0 and 1 trade places
    PlayMenuSound(sound_menu_select);
    RunAction(row, key);
}

// Left (dir -1) or the activating keys (dir 1) on the selected row.
bool ChangeSelectedRow(int dir, int key)
{
    const OptionMenuItem &row = SelectedRow();
    switch (row.kind_)
    {
        case kOptionPlain:
            return false;
        // The direction counts for switches and sliders. Booleans flip and functions run whichever
        // way was pressed; a list action reads its direction from the key.
        case kOptionSwitch:
            StepSwitch(row, dir, key);
            return true;
        case kOptionFunction:
            RunAction(row, key);
            PlayMenuSound(sound_menu_select);
            return true;
        case kOptionSlider:
            StepSlider(row, dir, key);
            return true;
        case kOptionKeyBinding:
            // On a key page the left keys turn pages before they get here, so a binding row met
            // with dir -1 sits on a page without a key_page_title_, which is reported as an error.
            if (dir < 0)
                ExitWithError("Invalid menu type!");
            // Nothing is bound yet; this sends the following events to CaptureKey.
            awaiting_key = true;
            return true;
        case kOptionBoolean:
            ToggleBoolean(row, key);
            return true;
    }
    // Reached only with a kind_ that none of the cases names, as each of them returns.
    ExitWithError("Invalid menu type!");
    return false;
}

bool CaptureKey(const InputEvent &event, int key)
{
    // Events other than a key press leave the wait in force, so releasing the key that started it
    // does not end it.
    if (event.type != kInputEventKeyDown)
        return false;
    // Cleared before the key is examined, so that cancelling ends the wait as well. Escape and the
    // gamepad's Start cancel and therefore cannot be bound here.
    awaiting_key = false;
    if (key == kKeyEscape || key == kKeyGamepadStart)
        return true;
    OptionMenuItem &row = SelectedRow();
    if (row.kind_ == kOptionKeyBinding)
        *row.value_.number = BindKeyToBinding(*row.value_.number, key);
    return true;
}

void GoBack()
{
    if (current_option_page == &volume_option_page)
    {
        // Leaving the volume page closes all menus and does not lead to the main page. That page
        // is still made current, so that the options do not reopen on the volume page.
        ShowOptionPage(&main_option_page);
        CloseAllMenus();
    }
    else if (current_option_page == &main_option_page)
    {
        if (option_menu_opened_directly)
            CloseAllMenus();
        else
            option_menu_on = false;
    }
    else
    {
        // Each remaining page lies one level below the main page, so a single step back is enough.
        ShowOptionPage(&main_option_page);
    }
    PlayMenuSound(sound_menu_out);
}

void ClearBinding()
{
    OptionMenuItem &row = SelectedRow();
    // On other kinds of row the key changes nothing, though the input handler still counts the
    // event as used.
    if (row.kind_ == kOptionKeyBinding)
        *row.value_.number = 0;
}

// aspect_ratio_choice from the monitor's aspect ratio, as the list orders them.
int AspectRatioChoiceFor(float ratio)
{
    // The limits lie between the ratios of the list, so a rounded value still finds its entry:
    // 1.78 gives 4 and 1.6 gives 3. The results are indices into kAspectRatios of the option
    // actions.
    if (ratio > 2.0f)
        return 5;
    if (ratio > 1.7f)
        return 4;
    if (ratio > 1.55f)
        return 3;
    if (ratio > 1.4f)
        return 2;
    if (ratio > 1.3f)
        return 1;
    return 0;
}

HudStyle *FindOptionStyle()
{
    StyleDefinition *definition = style_definitions.FindByName("OPTIONS");
    // Without a style named OPTIONS the first one defined is used, and default_style_ only when
    // none is defined.
    if (definition == nullptr)
        definition = style_definitions.Count() > 0 ? style_definitions.At(0)
                                                   : style_definitions.default_style_;
    return hud_styles.Lookup(definition);
}

struct PageTitle
{
    OptionMenu *page;
    const char *key;
};

void SetPageTitles()
{
    // A page missing from this table is given no title here, so a new page needs an entry. The
    // sound and volume pages share one title.
    const PageTitle titles[] = {
        {&main_option_page, "MenuOptions"},
        {&video_option_page, "MenuVideo"},
        {&interface_option_page, "MenuUI"},
        {&screen_mode_option_page, "MenuResolution"},
        {&controller_option_page, "MenuMouse"},
        {&sound_option_page, "MenuSound"},
        {&volume_option_page, "MenuSound"},
        {&gameplay_option_page, "MenuGameplay"},
        {&performance_option_page, "MenuPerformance"},
        {&accessibility_option_page, "MenuAccessibility"},
    };
    for (const PageTitle &title : titles)
        title.page->title_ = ddf_languages.GetText(title.key);
    // The key pages share a title as well and are told apart by their key_page_title_ captions.
    for (OptionMenu *page : key_binding_pages)
        page->title_ = ddf_languages.GetText("MenuBinding");
}
}  // namespace

// Treats the binding as a set of two keys, oldest first, and the new key as a toggle. From 97 and
// 98, pressing 98 leaves 97, pressing 97 moves 98 into the first slot, and pressing 99 drops the
// older 97 and gives 98 and 99. Pressing the only bound key empties the binding.
int BindKeyToBinding(int binding, int key)
{
    const int first = FirstKey(binding);
    const int second = SecondKey(binding);
    if (key == second)
        return first;
    if (key == first)
        return second;
    if (first == 0)
        return key;
    if (second != 0)
        return second | (key << 16);
    return first | (key << 16);
}

std::string OptionMenuGetCurrentSwitchValue(const OptionMenuItem &row)
{
    // A boolean reads as choice 0 or 1. With an int target only the lowest byte counts, so 256
    // reads as 0.
    int index = 0;
    if (row.kind_ == kOptionSwitch)
        index = *row.value_.number;
    else if (row.kind_ == kOptionBoolean)
        index = (row.value_.flag != nullptr ? *row.value_.flag : (*row.value_.number & 0xFF) != 0)
                    ? 1
                    : 0;
    else
        ExitWithError("OptionMenuGetCurrentSwitchValue: Menu item type is not a switch!\n");
    // A null list acts as an empty one: index 0 then gives an empty text and a higher index
    // Invalid.
    const std::string choices = row.choice_list_ != nullptr ? row.choice_list_ : "";
    size_t start = 0;
    // Passes one slash for each choice before the wanted one. In "Off/On" index 1 starts at
    // position 4 and reads On, while index 2 finds no second slash and gives Invalid.
    for (int segment = 0; segment < index; segment++)
    {
        const size_t slash = choices.find('/', start);
        if (slash == std::string::npos)
            return "Invalid";
        start = slash + 1;
    }
    // The last choice has no slash after it: find then gives npos, and the huge length left after
    // subtracting start makes substr run to the end.
    return choices.substr(start, choices.find('/', start) - start);
}

// Needs the styles, the languages and monitor_aspect_ratio to be ready, as it reads all three.
// Calling it again closes the menu and goes back to the main page and the first key page.
void SetupOptionMenus()
{
    option_menu_on = false;
    current_option_page = &main_option_page;
    key_page_index = 0;
    awaiting_key = false;
    aspect_ratio_choice = AspectRatioChoiceFor(monitor_aspect_ratio.float_value_);
    option_menu_style = FindOptionStyle();
    SetPageTitles();
}

void EnterOptionMenu(int choice)
{
    option_menu_on = true;
    option_menu_opened_directly = choice == 1;
}

// Does not touch option_menu_opened_directly, as GoBack closes everything from this page whatever
// that flag says.
void ShowVolumePage()
{
    option_menu_on = true;
    ShowOptionPage(&volume_option_page);
}

// A tic has no work here: the cursor and the page change in the input handler, and values are read
// afresh at each draw.
void TickOptionMenu() {}

void DrawOptionMenu()
{
    const OptionMenu *page = current_option_page;
    // The page holds the address of a style variable and not the style itself, so it sees a style
    // that was looked up after the page was built.
    HudStyle *style = *page->style_slot_;
    KRI_ASSERT(style);
    style->FillBackground();
    // With no text font only the background appears, since the row heights and the title's
    // fall-back depend on that font.
    if (style->fonts_[kTextStyleText] == nullptr)
        return;
    DrawTitle(style, page);

    const int fh = RowTextHeight(style);
    const int d = RowPitch(style);
    int y0 = 0;
    // A key page starts below its caption. Other pages are placed around y 93 by their text
    // height: 10 rows of height 8 start at 93 - 40 = 53.
    if (IsKeyPage(page))
        y0 = DrawKeyPageFrame(style, page);
    else
        y0 = 93 - (fh * page->row_count_) / 2;
    if (page == &screen_mode_option_page)
        DrawScreenModeInfo(style, page, y0);
    // FunctionRowValue does not cover the language row, so the language's name is drawn here,
    // level with that row.
    if (page == &main_option_page)
        style->WriteText(kTextStyleAlt, page->label_x_ + kValueGap, y0 + kMainOptionLanguageRow * d,
                         ddf_languages.GetName(-1));

    for (int index = 0; index < page->row_count_; index++)
    {
        // The y goes by the index, so a hidden row leaves its gap and the rows below it stay where
        // they are.
        if (!RowIsHidden(page, index))
            DrawRow(style, page, index, y0 + index * d);
    }
}

bool HandleOptionMenuInput(const InputEvent &event, int key)
{
    // Has to come before the switch: during the wait Enter or an arrow is a key to bind, and
    // Escape ends the wait without leaving the page.
    if (awaiting_key)
        return CaptureKey(event, key);
    OptionMenu *page = current_option_page;
    switch (key)
    {
        case kKeyEscape:
        case kKeyMouse2:
        case kKeyMouse3:
        case kKeyGamepadB:
            GoBack();
            return true;
        case kKeyBackspace:
        case kKeyGamepadBack:
            ClearBinding();
            return true;
        case kKeyLeftArrow:
        case kKeyDPadLeft:
            // On a key page left and right belong to the pages, so a binding row is activated by
            // Enter, the first mouse button or the gamepad's A.
            if (IsKeyPage(page))
            {
                TurnKeyPage(-1);
                return true;
            }
            return ChangeSelectedRow(-1, key);
        case kKeyRightArrow:
        case kKeyDPadRight:
            if (IsKeyPage(page))
            {
                TurnKeyPage(1);
                return true;
            }
            return ChangeSelectedRow(1, key);
        case kKeyEnter:
        case kKeyMouse1:
        case kKeyGamepadA:
            // The key itself is passed on because dir 1 is also what Right sends: a list action
            // steps on Right but keeps its entry on Enter.
            return ChangeSelectedRow(1, key);
        case kKeyUpArrow:
        case kKeyDPadUp:
            MoveCursor(page, -1);
            PlayMenuSound(sound_menu_move);
            return true;
        case kKeyDownArrow:
        case kKeyDPadDown:
            MoveCursor(page, 1);
            PlayMenuSound(sound_menu_move);
            return true;
        case kKeyWheelUp:
            // Goes through WheelCursor and not MoveCursor, so the wheel can cross into the
            // neighbouring key page where the arrow keys wrap within the page.
            WheelCursor(-1);
            return true;
        case kKeyWheelDown:
            WheelCursor(1);
            return true;
        default:
            // False tells the caller that the menu had no use for the key.
            return false;
    }
}
