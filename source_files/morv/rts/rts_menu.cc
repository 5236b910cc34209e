// RTS menus: opening, the keys, closing, the drawing and JUMP_ON.

#include "morv/rts/rts_menu.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ddf/language.h"
#include "ddf/style.h"
#include "kri/message.h"
#include "morv/core/input.h"
#include "morv/images/hud_draw_state.h"
#include "morv/render/colourmaps.h"
#include "morv/rts/rts_parameters.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_tips.h"
#include "morv/rts/rts_triggers.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/hud_text.h"

namespace
{
// Runs the one menu a script can have on screen and hands the player's choice back to that script.
// The show action builds the menu record from the script's parameters and raises rts_menu_active;
// key events then move the marker or close the menu, and drawing reads the same record. Closing
// writes the choice into the trigger's menu_result, where 0 is a cancel and options count from 1.
// JUMP_ON later turns that number into a label and a new state. The record and the active flag are
// set and cleared together here.
constexpr PackedColour kTitleColour = 0xFFFFFFFF;
constexpr PackedColour kOptionColour = 0xADD8E6FF;

struct RtsMenu
{
    // Not owned, and null once the trigger has been forgotten; the menu can outlive it.
    rad_trigger_t *trigger = nullptr;
    // When null, the menu still takes keys but nothing is drawn.
    HudStyle *style = nullptr;
    std::string title;
    std::vector<std::string> options;  // as drawn
    // Counts from 0, so the result it stands for is one higher.
    int current = 0;
};

std::unique_ptr<RtsMenu> rts_curr_menu;

const char *Translated(const char *text, bool use_ldf)
{
    return use_ldf ? ddf_languages.GetText(text) : text;
}

// Tries the trigger's own style, then two fixed names, then the default. A style name that is not
// found falls through rather than failing.
StyleDefinition *MenuStyleDefinition(const rad_trigger_t *trigger)
{
    if (trigger->menu_style_name != nullptr)
        if (StyleDefinition *named = style_definitions.FindByName(trigger->menu_style_name))
            return named;
    if (StyleDefinition *menu = style_definitions.FindByName("RTS MENU"))
        return menu;
    if (StyleDefinition *menu = style_definitions.FindByName("MENU"))
        return menu;
    return style_definitions.default_style_;
}

// Needs an existing menu. The marker stops at both ends instead of wrapping, and a menu with fewer
// than two options never gets past the range test, which matters because its text has no marker
// column to overwrite.
void MoveMarker(int step)
{
    RtsMenu &menu = *rts_curr_menu;
    const int next = menu.current + step;
    if (next < 0 || next >= static_cast<int>(menu.options.size()))
        return;
    menu.options[menu.current][0] = ' ';
    menu.current = next;
    menu.options[menu.current][0] = '>';
}

// Text of one kind with its drop shadow, in the kind's colour or the fallback.
void DrawStyledLine(const TextStyleDefinition &kind, float y, const char *text,
                    PackedColour fallback)
{
    // The shadow goes first so that the text covers it. Its offset grows with the text: 2 at scale
    // 0.5 is a shift of 1. Font, scale and centred alignment must already be set by the caller.
    if (kind.shadow_colourmap_ != nullptr)
    {
        const float d = kind.shadow_offset_ * kind.scale_;
        SetDrawTextColor(GetColourmapColour(kind.shadow_colourmap_));
        DrawText(160 + d, y + d, text, 0);
    }
    SetDrawTextColor(kind.colourmap_ != nullptr ? GetColourmapColour(kind.colourmap_) : fallback);
    DrawText(160, y, text, 0);
}

// Sends the trigger back to its first state as not yet activated, with one more tic of wait so
// that repeated restarts do not come free.
void Restart(rad_trigger_t *trigger)
{
    RadScriptState *first = trigger->info->first_state;
    if (first == nullptr)
        ExitWithError("RTS: No state to jump to!\n");
    trigger->state = first;
    trigger->activated = false;
    trigger->wait_tics++;
}
}  // namespace

void RtsStartMenu(rad_trigger_t *trigger, const ShowMenuParameters &parameters)
{
    // The caller must have ruled out an open menu, as RtsActionShowMenu does; otherwise the
    // earlier trigger would lose its result.
    KRI_ASSERT(!rts_menu_active);
    std::unique_ptr<RtsMenu> menu(new RtsMenu);
    menu->trigger = trigger;
    if (StyleDefinition *definition = MenuStyleDefinition(trigger))
        menu->style = hud_styles.Lookup(definition);
    menu->title = parameters.title != nullptr ? Translated(parameters.title, parameters.use_ldf)
                                              : "";
    // The first null ends the list. Texts are copied into the menu, which then no longer depends
    // on the parameters or the language table.
    for (int i = 0; i < kRtsMenuOptionCount && parameters.options[i] != nullptr; i++)
        menu->options.push_back(Translated(parameters.options[i], parameters.use_ldf));
    if (menu->options.size() >= 2)
    {
        // The two leading blanks make room for the marker: "Yes" as first option becomes "  1.
        // Yes" and then "> 1. Yes". A single option is shown without number or marker.
        for (size_t k = 0; k < menu->options.size(); k++)
            menu->options[k] = "  " + std::to_string(k + 1) + ". " + menu->options[k];
        menu->options[0][0] = '>';
    }
    menu->current = 0;
    rts_curr_menu = std::move(menu);
    rts_menu_active = true;
}

// A choice that is negative or too high is ignored and the menu stays open.
void RtsCloseMenu(int choice)
{
    if (!rts_menu_active || choice < 0)
        return;
    KRI_ASSERT(rts_curr_menu);
    // A menu without options still accepts choice 1, so it can be confirmed as well as cancelled.
    const int count = std::max<int>(1, static_cast<int>(rts_curr_menu->options.size()));
    if (choice > count)
        return;
    // Written before the menu is dropped, since dropping it frees the record that holds the
    // trigger pointer.
    if (rts_curr_menu->trigger != nullptr)
        rts_curr_menu->trigger->menu_result = choice;
    RtsDropMenu();
}

// Removes the menu without giving the trigger a result.
void RtsDropMenu()
{
    rts_curr_menu.reset();
    rts_menu_active = false;
}

// To be called before a trigger is destroyed, or closing the menu would write through a dangling
// pointer. The menu itself stays up.
void RtsMenuForgetTrigger(const rad_trigger_t *trigger)
{
    if (rts_curr_menu && rts_curr_menu->trigger == trigger)
        rts_curr_menu->trigger = nullptr;
}

bool RtsMenuKeyEvent(const InputEvent &event)
{
    // Only a menu that exists takes keys (the shown flag alone, as tests set it, takes none).
    if (event.type != kInputEventKeyDown || !rts_menu_active || !rts_curr_menu)
        return false;
    int key = event.data1;
    if (key == kKeyUpArrow || key == kKeyDPadUp || key == kKeyWheelUp)
        MoveMarker(-1);
    else if (key == kKeyDownArrow || key == kKeyDPadDown || key == kKeyWheelDown)
        MoveMarker(+1);
    // Letters are folded to upper case, so q and Q both cancel. The use binding below is still
    // compared with the key as it came in.
    if (key >= 'a' && key <= 'z')
        key = key - 'a' + 'A';
    // Tested before the confirm keys, so a use binding on one of these keys cancels.
    if (key == 'Q' || key == 'X' || key == kKeyMouse2 || key == kKeyMouse3 ||
        key == kKeyGamepadB)
    {
        RtsCloseMenu(0);
        return true;
    }
    const int count = static_cast<int>(rts_curr_menu->options.size());
    // A digit chooses at once, wherever the marker is. With three options '3' gives result 3, and
    // with none no digit matches.
    if (key >= '1' && key <= '0' + count)
    {
        RtsCloseMenu(key - '0');
        return true;
    }
    if (key == 'Y' || key == kKeyGamepadA || key == kKeyMouse1 || key == kKeyEnter ||
        key == kKeySpace || KeyMatchesBinding(key_use, event.data1))
    {
        // The marker on the second option gives result 2; a menu without options gives 1.
        RtsCloseMenu(rts_curr_menu->current + 1);
        return true;
    }
    return false;
}

void RtsDrawMenu()
{
    if (!rts_menu_active || !rts_curr_menu || rts_curr_menu->style == nullptr)
        return;
    RtsMenu &menu = *rts_curr_menu;
    HudStyle &style = *menu.style;
    const TextStyleDefinition &title = style.definition_->text_[kTextStyleTitle];
    const TextStyleDefinition &text = style.definition_->text_[kTextStyleText];
    style.FillBackground();
    ResetDrawState();
    SetDrawAlignment(kHudAlignCentre, kHudAlignStart);

    SetDrawScale(title.scale_);
    SetDrawFont(style.fonts_[kTextStyleTitle]);
    const float title_height = GetTextBlockHeight(menu.title.c_str());
    const float line = GetTextLineHeight();
    const float count = static_cast<float>(menu.options.size());
    // Centres title, a one-line gap and the options on height 100. With a line and title height of
    // 10 and three options, the block is 50 high and starts at 75.
    float y = 100.0f - (line * (count + 1) + title_height) * 0.5f;
    DrawStyledLine(title, y, menu.title.c_str(), kTitleColour);

    SetDrawScale(1.0f);
    SetDrawFont(nullptr);
    SetDrawTextColor(kHudTextColourNone);
    SetDrawScale(text.scale_);
    SetDrawFont(style.fonts_[kTextStyleText]);
    y += GetTextBlockHeight(menu.title.c_str()) + GetTextLineHeight();
    for (const std::string &option : menu.options)
    {
        DrawStyledLine(text, y, option.c_str(), kOptionColour);
        y += GetTextLineHeight();
    }

    // Puts the shared drawing state back, so that whatever is drawn next does not inherit the
    // menu's font, scale or colour.
    SetDrawScale(1.0f);
    SetDrawFont(nullptr);
    SetDrawAlignment(kHudAlignStart, kHudAlignStart);
    SetDrawTextColor(kHudTextColourNone);
}

// The pointer belongs to the menu and dies with it.
const char *RtsMenuTitle()
{
    return rts_curr_menu ? rts_curr_menu->title.c_str() : nullptr;
}

int RtsMenuOptionCount()
{
    return rts_curr_menu ? static_cast<int>(rts_curr_menu->options.size()) : 0;
}

const char *RtsMenuOption(int index)
{
    if (!rts_curr_menu || index < 0 || index >= RtsMenuOptionCount())
        return nullptr;
    return rts_curr_menu->options[index].c_str();
}

// Gives 0 both for the first option and for no menu; a null RtsMenuTitle tells them apart.
int RtsMenuCurrent()
{
    return rts_curr_menu ? rts_curr_menu->current : 0;
}

void RtsActionShowMenu(rad_trigger_t *trigger, RtsParameters *parameters)
{
    // For anyone but the console player the script passes on with its menu_result unchanged.
    if (!RtsConsolePlayerFired(trigger))
        return;
    if (rts_menu_active)
    {
        // The open menu is kept, and this trigger gets the same result as a cancel.
        trigger->menu_result = 0;
        return;
    }
    RtsStartMenu(trigger, *static_cast<ShowMenuParameters *>(parameters));
}

void RtsActionMenuStyle(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const MenuStyleParameters &style = *static_cast<MenuStyleParameters *>(parameters);
    // The trigger owns this string, allocated by strdup and hence released with free. The style is
    // read when a menu starts, so one already open keeps its look.
    std::free(trigger->menu_style_name);
    trigger->menu_style_name = style.style_name != nullptr ? strdup(style.style_name) : nullptr;
}

void RtsActionJumpOn(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const JumpOnParameters &jump = *static_cast<JumpOnParameters *>(parameters);
    int count = 0;
    while (count < kRtsJumpOnLabelCount && jump.labels[count] != nullptr)
        count++;
    const int result = trigger->menu_result;
    const char *label = nullptr;
    // With one label, cancelling and confirming both lead to it, so the script continues there
    // either way.
    if (count == 1)
    {
        if (result == 0 || result == 1)
            label = jump.labels[0];
    }
    else if (result == 0)
    {
        // A cancelled choice among several labels starts the script over.
        Restart(trigger);
        return;
    }
    else if (result >= 1 && result <= count)
        label = jump.labels[result - 1];
    // A result beyond the labels makes no jump. With three labels, 2 picks the second and 4 falls
    // through to the next state.
    if (label == nullptr)
        return;
    // Looked up each time, unlike in JUMP, because the label depends on the result.
    RadScriptState *target = RtsFindStateByLabel(trigger->info, label);
    if (target == nullptr)
        ExitWithError("RTS: No such label `%s' for JUMP_ON primitive.\n", label);
    trigger->state = target;
    trigger->wait_tics++;
}
