/*
 * Runs the one message box the menus can have up at a time: message_state says which kind, and the
 * other message_ variables hold its text, typed input and answer routine. OpenMessageBox fills the
 * shared part and ShowMenuMessageRoutine or ShowMenuTextInput the rest. HandleMenuMessageKey then
 * sends each key by state to HandleKeyQuestion or HandleTextInput, which close the box and call
 * the routine. DrawMenuMessage picks between the plain lines and the quit page from the same
 * variables. The quit question is an ordinary key question whose routine is AnswerQuitPrompt.
 */
#include "morv/screens/menu_messages.h"

#include <cstdint>
#include <string>

#include "ddf/language.h"
#include "ddf/style.h"
#include "kri/string_utilities.h"
#include "morv/core/console.h"
#include "morv/core/console_variable.h"
#include "morv/core/input.h"
#include "morv/core/quit_lines.h"
#include "morv/core/random.h"
#include "morv/core/screen_seams.h"
#include "morv/images/hud_draw_state.h"
#include "morv/render/colourmaps.h"
#include "morv/screens/console_drawing.h"
#include "morv/screens/game_menus.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/hud_text.h"
#include "morv/screens/menus.h"

int message_state = kMenuMessageNone;
std::string message_text;
std::string message_input;
MenuKeyRoutine message_key_routine = nullptr;
MenuTextRoutine message_text_routine = nullptr;
bool message_needs_input = false;
bool menu_active_before_message = false;

ConsoleVariable show_endoom("show_endoom", "1", kConsoleVariableFlagArchive);

namespace
{

// Shift and Caps Lock do not cancel each other: either one, or both together, gives a capital.
bool IsLetterRaised(int modifiers)
{
    return (modifiers &
            (kMenuModifierLeftShift | kMenuModifierRightShift | kMenuModifierCapsLock)) != 0;
}

// The keys that answer a question that needs an answer.
bool IsAnswerKey(int key)
{
    switch (key)
    {
        case kKeySpace:
        case 'n':
        case 'y':
        case kKeyEscape:
        case kKeyGamepadA:
        case kKeyGamepadB:
        case kKeyMouse1:
        case kKeyMouse2:
        case kKeyMouse3:
            return true;
        default:
            return false;
    }
}

void OpenMessageBox(int state, const char *text)
{
    // The open flag has to be remembered before it is set below, or closing the box would leave
    // the menus open after a question asked during play. The text is copied, so the caller's
    // string may go away once the box is up.
    message_state = state;
    menu_active_before_message = menu_active;
    message_text = text != nullptr ? text : "";
    menu_active = true;
    SetConsoleVisible(0);
}

void CloseTextInput(const char *answer)
{
    // The box is taken down before the routine runs, so a box the routine opens keeps its own
    // message_state. CloseAllMenus afterwards clears the menu flags but not that state.
    message_state = kMenuMessageNone;
    menu_active = menu_active_before_message;
    // The routine may open another box or start a game, so it gets its own copy.
    const std::string typed = message_input;
    // Emptied here because opening a text-input box does not do it; the next box would otherwise
    // start with this answer.
    message_input.clear();
    // The answer argument only tells accepted from cancelled: non-null hands over the copy, even
    // when nothing was typed, and null is passed on as null.
    if (message_text_routine != nullptr)
        message_text_routine(answer != nullptr ? typed.c_str() : nullptr);
    CloseAllMenus();
    PlayMenuSound(sound_menu_out);
}

bool HandleKeyQuestion(int key)
{
    // Returning false leaves the box up and the key unused. A box without needs_input closes on
    // whatever key comes.
    if (message_needs_input && !IsAnswerKey(key))
        return false;
    // State and open flag are restored before the routine is called, so that a routine that opens
    // another box or a menu has the last word.
    message_state = kMenuMessageNone;
    menu_active = menu_active_before_message;
    if (message_key_routine != nullptr)
        message_key_routine(key);
    PlayMenuSound(sound_menu_out);
    return true;
}

bool HandleTextInput(int key, int modifiers)
{
    switch (key)
    {
        case kKeyEnter:
        case kKeyGamepadA:
        case kKeyMouse1:
            CloseTextInput(message_input.c_str());
            return true;
        case kKeyEscape:
        case kKeyGamepadB:
        case kKeyMouse2:
        case kKeyMouse3:
            CloseTextInput(nullptr);
            return true;
        case kKeyBackspace:
        case kKeyDelete:
            // With nothing typed there is nothing to remove, and pop_back on an empty string is
            // undefined; the key still counts as used.
            if (!message_input.empty())
                message_input.pop_back();
            return true;
        default:
            break;
    }
    // Keys arrive unshifted, so capitals are made here: 'b' (98) with Shift becomes 98 - 97 + 65 =
    // 66, 'B'. Digits and signs are not changed by Shift.
    int character = key;
    if (character >= 'a' && character <= 'z' && IsLetterRaised(modifiers))
        character = character - 'a' + 'A';
    if (character == kKeyMinus)
        character = '_';
    // Only printable ASCII is stored. Other keys are reported as used all the same, so nothing
    // typed into the form reaches the game.
    if (character < 32 || character > 126)
        return true;
    // At 64 characters further ones are dropped without a sound and the text stays as it is.
    if (static_cast<int>(message_input.size()) < kMenuMessageInputLimit)
        message_input += static_cast<char>(character);
    return true;
}

HudFont *StyleTextFont(const HudStyle *style)
{
    HudFont *font = style->fonts_[kTextStyleText];
    return font != nullptr ? font : hud_draw_state.default_font_;
}

// The ENDOOM page in place of the quit question's text, on an opaque black frame.
void DrawQuitScreenPage(HudStyle *style)
{
    const TextStyleDefinition &text = style->definition_->text_[kTextStyleText];
    // The drawing state is shared by the whole HUD, so the alpha is kept and put back at the end,
    // while colour, font and scale go back to their defaults.
    const float alpha = GetDrawAlpha();
    SetDrawAlpha(1);
    DrawSolidBox(hud_draw_state.x_left_, 0, hud_draw_state.x_right_, 200, 0x000000FF);
    if (text.colourmap_ != nullptr)
        SetDrawTextColor(GetColourmapColour(text.colourmap_));
    if (style->fonts_[kTextStyleText] != nullptr)
        SetDrawFont(style->fonts_[kTextStyleText]);
    SetDrawScale(text.scale_);
    SetupConsoleFont();  // the page's font comes with the console's
    DrawQuitScreen();
    SetDrawTextColor(kHudTextColourNone);
    SetDrawFont(nullptr);
    SetDrawScale(1);
    SetDrawAlpha(alpha);
}

// The lines of the text and of the input, centred on (160, 100). The scale is given to
// WriteText, which applies the style's TEXT SCALE again: the lines are drawn at that scale
// squared while the spacing uses it once.
void DrawMessageLines(HudStyle *style)
{
    style->FillBackground();
    // The trailing underscore marks the place of the next character. It is drawn only and never
    // becomes part of message_input.
    std::string block = message_text;
    if (message_state == kMenuMessageTextInput)
        block += "\n" + message_input + "_";
    const float s = style->definition_->text_[kTextStyleText].scale_;
    HudFont *font = StyleTextFont(style);
    const float h = font != nullptr ? font->GetCellHeight() : 0;
    const int n = CountTextLines(block.c_str());
    // Half the block's height above the middle: 4 lines of an 8 unit font at scale 1 start at 100
    // - 16 = 84. The cast drops fractions, here and at every line step, so lines sit on whole
    // units.
    int16_t y = static_cast<int16_t>(100 - h * n * s * 0.5f);
    size_t start = 0;
    while (start < block.size())
    {
        size_t end = block.find('\n', start);
        if (end == std::string::npos)
            end = block.size();
        // An empty line is not written but still moves y down, which keeps the gap a double "\n"
        // asks for.
        if (end > start)
        {
            const std::string line = block.substr(start, end - start);
            SetDrawAlignment(kHudAlignCentre, kHudAlignStart);
            style->WriteText(kTextStyleText, 160, y, line.c_str(), s);
            SetDrawAlignment(kHudAlignStart, kHudAlignStart);
        }
        y = static_cast<int16_t>(y + h * s);
        start = end + 1;
    }
}

void ShowMenuMessageRoutine(const char *text, MenuKeyRoutine routine, bool needs_input)
{
    // Only the routine of the box's own kind is set; the other is cleared so none is left from an
    // earlier box.
    OpenMessageBox(kMenuMessageKeyQuestion, text);
    message_text_routine = nullptr;
    message_key_routine = routine;
    message_needs_input = needs_input;
}
}  // namespace

void BindMenuMessageSeams()
{
    screen_seams.show_menu_message = ShowMenuMessageRoutine;
}

void ShowMenuTextInput(const char *text, MenuTextRoutine routine)
{
    OpenMessageBox(kMenuMessageTextInput, text);
    message_key_routine = nullptr;
    message_text_routine = routine;
    message_needs_input = true;
}

bool HandleMenuMessageKey(int key, int modifiers)
{
    if (message_state == kMenuMessageKeyQuestion)
        return HandleKeyQuestion(key);
    if (message_state == kMenuMessageTextInput)
        return HandleTextInput(key, modifiers);
    return false;
}

void DrawMenuMessage()
{
    if (message_state == kMenuMessageNone)
        return;
    HudStyle *style = exit_style;
    if (style == nullptr)
        return;  // the menus are not set up
    // Without an ENDOOM page the question itself is shown, so the player still sees what the
    // keys do.
    const bool endoom =
        message_state == kMenuMessageKeyQuestion && message_key_routine == AnswerQuitPrompt &&
        style->background_image_ == nullptr && show_endoom.value_ != 0 && quit_lines[0] != nullptr;
    if (endoom)
        DrawQuitScreenPage(style);
    else
        DrawMessageLines(style);
}

void ShowQuitPrompt()
{
    // Counting stops at the first gap: with QUITMSG1, QUITMSG2 and QUITMSG4 the count is 2 and the
    // last is never chosen.
    int count = 0;
    while (ddf_languages.HasEntry(FormatText("QUITMSG%d", count + 1).c_str()))
        count++;
    std::string text;
    if (count > 0)
    {
        // Picks 1 to count: with 7 messages a byte of 200 gives 200 % 7 + 1 = 5. The test above
        // keeps a count of 0 from being a divisor.
        const int chosen = NonGameRandomByte() % count + 1;
        text =
            FormatText("%s\n\n%s", ddf_languages.GetText(FormatText("QUITMSG%d", chosen).c_str()),
                       ddf_languages.GetText("PressToQuit"));
    }
    else
    {
        text = ddf_languages.GetText("PressToQuit");
    }
    ShowMenuMessage(text.c_str(), AnswerQuitPrompt, true);
}

void AnswerQuitPrompt(int key)
{
    // Any other answer needs no work, because HandleKeyQuestion has already closed the box and
    // restored the menus.
    if (IsMenuYesKey(key))
        QuitImmediately();
}
