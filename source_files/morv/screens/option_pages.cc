// The option pages: one table of rows per page.

#include "morv/screens/option_pages.h"

#include <cstring>

#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "morv/core/game_flags.h"
#include "morv/core/input.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/data/game_table.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/crosshairs.h"
#include "morv/render/light_walks.h"
#include "morv/render/sky.h"
#include "morv/rules/level_ticker.h"
#include "morv/screens/automap.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/option_actions.h"
#include "morv/screens/save_pages.h"
#include "morv/sound/audio_graph.h"
#include "morv/world/hitscan.h"
#include "morv/world/map_object_thinker.h"
#include "morv/world/reverb_update.h"
#include "morv/world/vertical_movement.h"

namespace
{
// Held apart from the choice text because the preferred-game row takes its choices from the game
// table. CountChoices can't see that table, so this number must be kept in step with it by hand.
constexpr int kPreferredGameChoices = 19;

// Counts the separators and adds one, since each "/" stands between two names:
// "Off/Standard/Adaptive" has two and gives 3. An empty list still counts as one choice, and a
// null pointer must not be passed. A choice name can't contain "/" itself, because it would be
// counted, and later shown, as two choices.
int CountChoices(const char *choices)
{
    int count = 1;
    for (const char *c = choices; *c != 0; c++)
        count += *c == '/' ? 1 : 0;
    return count;
}

// A default item already has the spacer kind, no action and no value. The spacer still takes up a
// place in its array, so it counts towards row_count_ and shifts the index of the rows below it.
// Starting cursors have to allow for that.
OptionMenuItem Plain()
{
    return OptionMenuItem{};
}

// The fields every row kind has.
OptionMenuItem Row(OptionMenuItemType kind, const char *label, OptionMenuAction action = nullptr,
                   const char *help = nullptr)
{
    // Whatever isn't set here keeps its default: null value pointers, no console variable, an
    // empty choice list and a zero range. The builders below fill in what their kind needs. The
    // label and help pointers are stored without copying the text, so they must point at strings
    // that last for the whole run, as the literals in the tables do.
    OptionMenuItem row;
    row.kind_ = kind;
    row.label_ = label;
    row.action_ = action;
    row.help_key_ = help;
    return row;
}

// A row that steps through a "/"-separated list of choices.
OptionMenuItem ChoiceRow(OptionMenuItemType kind, const char *label, const char *choices,
                         OptionMenuAction action, const char *help)
{
    OptionMenuItem row = Row(kind, label, action, help);
    row.choice_list_ = choices;
    // Taking the count from the same text that is stored keeps the two in agreement when a table
    // edits its list. The text itself isn't copied.
    row.choice_count_ = CountChoices(choices);
    return row;
}

// The row has no value and no console variable, so its action is called with a null variable and
// has to find whatever it changes by itself.
OptionMenuItem Function(const char *label, OptionMenuAction action, const char *help = nullptr)
{
    return Row(kOptionFunction, label, action, help);
}

// A switch over a plain integer setting.
OptionMenuItem Switch(const char *label, const char *choices, int *value,
                      OptionMenuAction action = nullptr, const char *help = nullptr)
{
    // The integer is edited through this pointer and holds the zero-based position in the list,
    // not the number or word the player reads. It must outlive the row. With no action given, the
    // change in place is all that happens.
    OptionMenuItem row = ChoiceRow(kOptionSwitch, label, choices, action, help);
    row.value_.number = value;
    return row;
}

// A switch over a console variable's integer.
OptionMenuItem Switch(const char *label, const char *choices, ConsoleVariable &variable,
                      OptionMenuAction action = nullptr, const char *help = nullptr)
{
    // The row edits the variable's integer member directly, without a call on the variable.
    // Storing the variable as well lets the row's action receive it, which is how one shared
    // action such as CommitSwitchVariable can serve many rows.
    OptionMenuItem row = Switch(label, choices, &variable.value_, action, help);
    row.variable_ = &variable;
    return row;
}

// For settings stored as a bool. The lists name the false state first: "Teleport/Resurrect"
// belongs to resurrect_respawn_, so false reads "Teleport". There is no overload for a plain int,
// which is why on/off settings held in an int, such as smoothing, dlights and reduce_flash, are
// built with Switch and the same "Off/On" list.
OptionMenuItem Boolean(const char *label, const char *choices, bool *value,
                       OptionMenuAction action = nullptr, const char *help = nullptr)
{
    OptionMenuItem row = ChoiceRow(kOptionBoolean, label, choices, action, help);
    row.value_.flag = value;
    return row;
}

// A boolean over a console variable's integer: it flips the lowest bit.
OptionMenuItem Boolean(const char *label, const char *choices, ConsoleVariable &variable,
                       OptionMenuAction action = nullptr, const char *help = nullptr)
{
    // The cast spells out that the bool overload is meant. The flag pointer stays null, so number,
    // set next, is the one target the row edits.
    OptionMenuItem row = Boolean(label, choices, static_cast<bool *>(nullptr), action, help);
    row.value_.number = &variable.value_;
    row.variable_ = &variable;
    return row;
}

// Groups the numbers of a slider so that rows with the same scale can share one constant, while
// others write theirs in place within braces.
struct SliderRange
{
    float step;
    float minimum;
    float maximum;
    // A printf format for one floating-point value. Text after the conversion serves as the unit:
    // with "%g Pixels" a value of 16 reads "16 Pixels".
    const char *format;
};

// Twenty steps from silent to full: 1 / 0.05 = 20.
constexpr SliderRange kVolumeRange = {0.05f, 0, 1, "%0.2f"};
constexpr SliderRange kSensitivityRange = {0.25f, 1, 15, "%0.2f"};
// Both ends stop one step short of 0 and 1, so the sliders offer neither a dead zone of nothing
// nor one covering the whole axis.
constexpr SliderRange kDeadZoneRange = {0.01f, 0.01f, 0.99f, "%0.2f"};
constexpr SliderRange kSpeedRange = {0.1f, 0.1f, 3, "%0.2f"};

// CommitSliderVariable is fixed as the action, so a slider can't be given another one here. The
// row edits the variable's float member in place, and the action then receives the variable. The
// range is copied field by field, so a temporary written in braces in a table is fine.
OptionMenuItem Slider(const char *label, const SliderRange &range, ConsoleVariable &variable,
                      const char *help = nullptr)
{
    OptionMenuItem row = Row(kOptionSlider, label, CommitSliderVariable, help);
    row.value_.real = &variable.float_value_;
    row.variable_ = &variable;
    row.step_ = range.step;
    row.minimum_ = range.minimum;
    row.maximum_ = range.maximum;
    row.value_format_ = range.format;
    return row;
}

// One integer holds both keys, so a row needs a single pointer. With key codes 97 and 65 it holds
// 97 + 65 * 65536 = 4259937. There is no action, because the menu's key capture changes the
// binding.
OptionMenuItem Key(const char *label, int *binding)
{
    OptionMenuItem row = Row(kOptionKeyBinding, label);
    row.value_.number = binding;
    return row;
}

// The row count is deduced from the array, so adding or removing a row needs no second edit. The
// page points at the caller's array, which must have static lifetime. The starting cursor must be
// the index of a row that isn't a spacer.
template <int N>
OptionMenu Page(OptionMenuItem (&rows)[N], int label_x, int cursor, const char *key_page_title = "")
{
    OptionMenu page;
    page.rows_ = rows;
    page.row_count_ = N;
    // Stores the address of the style pointer, not its value. The pages are built during static
    // initialisation, before the styles exist, so the value has to be read later through this
    // slot.
    page.style_slot_ = &option_menu_style;
    page.label_x_ = label_x;
    page.cursor_ = cursor;
    // Copies at most 20 characters into a zeroed array of 21, so the text stays terminated even
    // when a longer title is cut.
    std::strncpy(page.key_page_title_, key_page_title, kKeyPageTitleSize);
    return page;
}

const char *const kOffOn = "Off/On";
// Eleven choices, 0 to 10, and the position is the stored setting, so reordering names would
// change the meaning of saved bindings. The pieces join into one string: the "/" that ends the
// first line is needed, or two names would merge and the count fall by one.
const char *const kMouseAxes =
    "Off/Turn/Turn (Reversed)/Look/Look (Inverted)/Walk/Walk (Reversed)/Strafe/"
    "Strafe (Reversed)/Fly/Fly (Inverted)";
// Thirteen choices, 0 to 12. Look, Walk and Fly have their plain and reversed forms swapped
// compared with the mouse list: 3 is "Look" for a mouse but "Look (Inverted)" for a stick. The two
// lists therefore can't replace each other.
const char *const kStickAxes =
    "Off/Turn/Turn (Reversed)/Look (Inverted)/Look/Walk (Reversed)/Walk/Strafe/"
    "Strafe (Reversed)/Fly (Inverted)/Fly/Left Trigger/Right Trigger";
// Shared by the two rows that depend on culling. It is help text and nothing more: the rows carry
// no link to the culling setting.
const char *const kDepends = "Only effective when Draw Distance Culling is On";

// The tables store addresses of settings and read no values while being built, so a row shows what
// its setting holds at the time of drawing. Labels here are language keys.
OptionMenuItem main_rows[] = {
    Function("MenuBinding", ShowKeyBindingPage, "Controls"),
    Function("MenuMouse", ShowControllerOptionsPage, "AnalogueOptions"),
    Function("MenuGameplay", ShowGameplayOptionsPage, "GameplayOptions"),
    Function("MenuPerformance", ShowPerformanceOptionsPage, "PerformanceOptions"),
    Function("MenuAccessibility", ShowAccessibilityOptionsPage, "AccessibilityOptions"),
    Function("MenuUI", ShowInterfaceOptionsPage, "UIOptions"),
    Plain(),
    Function("MenuSound", ShowSoundOptionsPage, "SoundOptions"),
    Function("MenuVideo", ShowVideoOptionsPage, "VideoOptions"),
    Function("MenuResolution", ShowScreenModePage, "ChangeRes"),
    Plain(),
    Function("MenuLanguage", CycleLanguageChoice),
    []
    {
        // No list: the drawer shows the game table's titles.
        OptionMenuItem row = Switch("MenuPreferredGame", "", preferred_game, CommitSwitchVariable,
                                    "Use this IWAD by default (if present)");
        // Replaces the count ChoiceRow derived from the text, because the choices are the game
        // table's entries.
        row.choice_count_ = kPreferredGameChoices;
        return row;
    }(),
    Plain(),
    Function("MenuStartBotmatch", BeginBotMatchSetup),
    Function("MenuBrowseHome", ShowHomeFolder),
    Function("MenuResetToDefault", ResetConfigurationToDefaults),
};

// Sector Brightness stores a position, not an amount: position p stands for (p - 5) * 10, so 5 is
// "Default" and 7 is +20. Texture rows share one action, while rows without an action, such as the
// wipe method, just change their integer.
OptionMenuItem video_rows[] = {
    Slider("Gamma Adjustment", {0.1f, -1, 1, "%0.2f"}, gamma_correction),
    Switch("Sector Brightness", "-50/-40/-30/-20/-10/Default/+10/+20/+30/+40/+50",
           sector_brightness_correction, CommitSwitchVariable),
    Switch("Lighting Mode", "Indexed+Fake Contrast/Indexed/Flat", default_lighting,
           CommitSwitchVariable),
    Switch("Mipmapping", "Off/Bilinear/Trilinear", &mipmapping, ApplyTextureQualityChoice),
    Switch("Smoothing", kOffOn, &smoothing, ApplyTextureQualityChoice),
    Switch("Upscale Textures", "Off/UI Only/UI & Sprites/All", &hq2x_scaling,
           ApplyTextureQualityChoice, "Only affects paletted (Doom format) textures"),
    Switch("Title/Intermission Scaling", "Normal/Border Fill", title_scaling, CommitSwitchVariable),
    Switch("Sky Scaling", "Mirror/Repeat/Stretch/Vanilla", sky_stretch_mode, CommitSwitchVariable,
           "Vanilla will be forced when Mouselook is Off"),
    Switch("Dynamic Lighting", kOffOn, &dlights),
    Function("Overlay", OptionMenuChangeOverlay),
    Switch("Invulnerability", "Simple/Textured", &invuln_fx),
    Switch("Wipe method", "None/Melt/Crossfade/Pixelfade/Top/Bottom/Left/Right/Spooky/Doors",
           &wipe_method),
    Switch("Animated Liquid Type", "Vanilla/SMMU/SMMU+Swirl/Parallax", &swirling_flats),
};

// Max Pickup Messages stores 0 to 3 for the shown 1 to 4, so code that reads the variable has to
// add one to get the number of messages.
OptionMenuItem interface_rows[] = {
    Boolean("ENDOOMOnQuit", kOffOn, show_endoom, CommitSwitchVariable),
    Boolean("Confirm Quickloads", kOffOn, confirm_quickload, CommitSwitchVariable),
    Boolean("Confirm Quicksaves", kOffOn, confirm_quicksave, CommitSwitchVariable),
    Boolean("Map Rotation", kOffOn, &rotate_map),
    Boolean("Obituary Messages", kOffOn, &show_obituaries),
    Boolean("Skip Startup Movies", kOffOn, skip_intros, CommitSwitchVariable),
    Switch("Max Pickup Messages", "1/2/3/4", maximum_pickup_messages, CommitSwitchVariable),
    Function("Crosshair Image", CycleCrosshairChoice),
    Switch("Crosshair Color", "White/Blue/Green/Cyan/Red/Pink/Yellow/Orange", crosshair_color,
           CommitSwitchVariable),
    Slider("Crosshair Size", {1, 2, 64, "%g Pixels"}, crosshair_size),
};

// The mode and resolution rows step a pending choice, which is why a separate row applies it.
// Aspect Ratio stores a position from 0 to 5; 16:9 is 4.
OptionMenuItem screen_mode_rows[] = {
    Plain(),
    Switch("V-Sync", "Off/Standard/Adaptive", vsync, CommitSwitchVariable,
           "Will fallback to Standard if Adaptive is not supported"),
    Switch("Aspect Ratio", "5:4/4:3/3:2/16:10/16:9/21:9", &aspect_ratio_choice,
           ApplyAspectRatioChoice, "Only applies to Fullscreen Modes"),
    Function("New Mode", StepPendingWindowMode),
    Function("New Resolution", StepPendingResolution),
    Function("Apply Mode/Resolution", ApplyPendingScreenMode),
    Plain(),
    Plain(),
    Plain(),
};

// Stick axes are numbered from 1 but their dead zones from 0: Left Stick X is joystick_axis1 and
// its dead zone joystick_deadzone_axis_0. Dead zones 4 and 5 belong to the triggers. The Gamepad
// list supplies the count of five, with 0 for none, though the row displays the gamepad's name.
OptionMenuItem controller_rows[] = {
    Switch("Mouse X Axis", kMouseAxes, &mouse_axis_x),
    Switch("Mouse Y Axis", kMouseAxes, &mouse_axis_y),
    Slider("X Sensitivity", kSensitivityRange, mouse_x_sensitivity),
    Slider("Y Sensitivity", kSensitivityRange, mouse_y_sensitivity),
    Plain(),
    Switch("Gamepad", "None/1/2/3/4", &selected_gamepad, ApplyGamepadChoice),
    Switch("Left Stick X", kStickAxes, &joystick_axis1),
    Switch("Left Stick Y", kStickAxes, &joystick_axis2),
    Switch("Right Stick X", kStickAxes, &joystick_axis3),
    Switch("Right Stick Y", kStickAxes, &joystick_axis4),
    Slider("Left X Deadzone", kDeadZoneRange, joystick_deadzone_axis_0),
    Slider("Left Y Deadzone", kDeadZoneRange, joystick_deadzone_axis_1),
    Slider("Right X Deadzone", kDeadZoneRange, joystick_deadzone_axis_2),
    Slider("Right Y Deadzone", kDeadZoneRange, joystick_deadzone_axis_3),
    Slider("Left Trigger Deadzone", kDeadZoneRange, joystick_deadzone_axis_4),
    Slider("Right Trigger Deadzone", kDeadZoneRange, joystick_deadzone_axis_5),
    Plain(),
    Slider("Turning Speed", kSpeedRange, turn_speed),
    Slider("Vertical Look Speed", kSpeedRange, vertical_look_speed),
    Slider("Forward Move Speed", kSpeedRange, forward_speed),
    Slider("Side Move Speed", kSpeedRange, side_speed),
};

OptionMenuItem sound_rows[] = {
    Slider("Sound Volume", kVolumeRange, sound_effect_volume),
    Slider("Movie/Music Volume", kVolumeRange, music_volume),
    Plain(),
    Function("MIDI Instrument Set", OptionMenuChangeSoundfont),
    Boolean("PC Speaker Mode", kOffOn, &pc_speaker_mode, ApplySpeakerModeChoice,
            "Music will be Off while this is enabled"),
    Plain(),
    Switch("Dynamic Reverb", "None/Headphones/Speakers", dynamic_reverb, CommitSwitchVariable,
           "Adds reverb to sounds in normal areas. Headphones-Weak, Speakers-Strong"),
    Plain(),
};

// These sliders edit the same two variables as the first rows of the sound page, so a change made
// on either page shows on both. A separate array gives the short page its own rows and cursor.
OptionMenuItem volume_rows[] = {
    Slider("Sound Volume", kVolumeRange, sound_effect_volume),
    Slider("Music Volume", kVolumeRange, music_volume),
};

// A short name for the rows below. Each row that edits one of these fields also passes a Copy
// action made for that field, a pattern to follow when adding a flag.
GameFlags &user = user_game_flags;

// Blood Level isn't a rising scale: 0 is normal, 1 extra and 2 none, so comparing the variable
// with < or > would mislead. The gravity slider shows a multiplier, 0.5 as "0.5x".
OptionMenuItem gameplay_rows[] = {
    Boolean("Pistol Starts", kOffOn, &pistol_starts),
    Boolean("Mouse Look", kOffOn, &user.mouselook_, CopyMouseLookFlag),
    Switch("Aim Assist",
           "Off/Vertical/Vertical+Snap To/Vertical+Horizontal/Vertical+Horizontal+Snap To",
           &user.autoaim_, CopyAutoaimFlag, "Vertical assist is forced when mouselook is off"),
    Boolean("Jumping", kOffOn, &user.jumping_, CopyJumpingFlag),
    Boolean("Crouching", kOffOn, &user.crouching_, CopyCrouchingFlag),
    Boolean("Weapon Kick", kOffOn, &user.weapon_kick_, CopyWeaponKickFlag),
    Boolean("Weapon Auto-Switch", kOffOn, &user.weapon_auto_switch_, CopyWeaponSwitchFlag),
    Switch("Blood Level", "Normal/Extra/None", gore_level, CommitSwitchVariable, "Blood"),
    Boolean("Extras", kOffOn, &user.extras_, CopyExtrasFlag),
    Boolean("True 3D Gameplay", kOffOn, &user.true3d_, CopyTrue3dFlag, "True3d"),
    Boolean("Shoot-thru Scenery", kOffOn, &user.shoot_thru_scenery_, CopyShootThruSceneryFlag),
    Boolean("Erraticism", kOffOn, erraticism, CommitSwitchVariable,
            "Time only advances when you move or fire"),
    Slider("OptGravity", {0.1f, 0, 2, "%gx"}, gravity_factor, "Gravity"),
    Boolean("Respawn Enemies", kOffOn, &user.respawn_, CopyRespawnFlag),
    Boolean("Enemy Respawn Mode", "Teleport/Resurrect", &user.resurrect_respawn_,
            CopyRespawnModeFlag),
    Boolean("Item Respawn", kOffOn, &user.item_respawn_, CopyItemRespawnFlag),
    Boolean("Fast Monsters", kOffOn, &user.fast_monsters_, CopyFastMonstersFlag),
};

// The light radius variable holds a position n that stands for 32 * 2^n, so 3 means 256. The draw
// distance range isn't a whole number of steps: going up from 200 in thousands reaches 7200, and
// one more full step would pass 8000.
OptionMenuItem performance_rows[] = {
    Switch("Detail Level", "Low/Medium/High", &detail_level, ApplyTextureQualityChoice),
    Boolean("Draw Distance Culling", kOffOn, draw_culling, CommitSwitchVariable,
            "Sector/Level Fog will be disabled when this is On"),
    Slider("Maximum Draw Distance", {200, 1000, 8000, "%g Units"}, draw_culling_distance, kDepends),
    Switch("Outdoor Culling Fog Color", "Match Sky/White/Grey/Black", cull_fog_color,
           CommitSwitchVariable, kDepends),
    Boolean("Slow Thinkers Over Distance", kOffOn, distance_cull_thinkers, CommitSwitchVariable,
            "Only recommended for extreme monster/projectile counts"),
    Switch("Max Dynamic Light Radius", "32/64/128/256/512", max_dynamic_light_radius,
           CommitSwitchVariable, "Control the maximum radius of dynamic lights"),
};

// The null actions are written out to reach the help argument behind them; those two settings
// simply change in place.
OptionMenuItem accessibility_rows[] = {
    Switch("View Bobbing", "Full/Head Only/Weapon Only/None", view_bobbing, ApplyViewBobbingChoice,
           "May help with motion sickness"),
    Switch("Reduce Flashing", kOffOn, &reduce_flash, nullptr,
           "May help with epilepsy or photosensitivity"),
    Boolean("Automap: Keyed Doors Pulse", kOffOn, &automap_keydoor_blink, nullptr,
            "Can help locate doors more easily"),
    Switch("Automap: Keyed Doors Overlay", "Nothing/Text/Graphic", automap_keydoor_text,
           CommitSwitchVariable, "Required key shown visually"),
};

// Several entries share a source line, but the page order runs left to right and then down,
// spacers included: "Strafe Left" is row 3.
OptionMenuItem movement_keys[] = {
    Key("Walk Forward", &key_up),         Key("Walk Backwards", &key_down),       Plain(),
    Key("Strafe Left", &key_strafe_left), Key("Strafe Right", &key_strafe_right), Plain(),
    Key("Turn Left", &key_left),          Key("Turn Right", &key_right),          Plain(),
    Key("Up / Jump", &key_fly_up),        Key("Down / Crouch", &key_fly_down),
};

OptionMenuItem attack_keys[] = {
    Key("Primary Attack", &key_fire),       Key("Secondary Attack", &key_second_attack),
    Key("Third Attack", &key_third_attack), Key("Fourth Attack", &key_fourth_attack),
    Key("Next Weapon", &key_next_weapon),   Key("Previous Weapon", &key_previous_weapon),
    Key("Weapon Reload", &key_reload),      Plain(),
    Key("Zoom in/out", &key_zoom),
};

OptionMenuItem look_keys[] = {
    Key("Look Up", &key_look_up),
    Key("Look Down", &key_look_down),
    Key("Center View", &key_look_center),
    Key("Mouse Look", &key_mouselook),
};

OptionMenuItem other_keys[] = {
    Key("Use Item", &key_use),        Key("Strafe", &key_strafe),
    Key("Run", &key_speed),           Key("Toggle Autorun", &key_autorun),
    Key("180 degree turn", &key_180), Plain(),
    Key("Map Toggle", &key_map),      Key("Action 1", &key_action1),
    Key("Action 2", &key_action2),
};

OptionMenuItem weapon_keys[] = {
    Key("Weapon 1", &key_weapon1), Key("Weapon 2", &key_weapon2), Key("Weapon 3", &key_weapon3),
    Key("Weapon 4", &key_weapon4), Key("Weapon 5", &key_weapon5), Plain(),
    Key("Weapon 6", &key_weapon6), Key("Weapon 7", &key_weapon7), Key("Weapon 8", &key_weapon8),
    Key("Weapon 9", &key_weapon9), Key("Weapon 0", &key_weapon0),
};

OptionMenuItem automap_keys[] = {
    Key("Pan Up", &key_automap_up),
    Key("Pan Down", &key_automap_down),
    Key("Pan Left", &key_automap_left),
    Key("Pan Right", &key_automap_right),
    Plain(),
    Key("Follow Mode", &key_automap_follow),
    Key("Show Grid", &key_automap_grid),
    Key("Zoom In", &key_automap_zoom_in),
    Key("Zoom Out", &key_automap_zoom_out),
    Key("Add Mark", &key_automap_mark),
    Key("Clear Marks", &key_automap_clear),
};

// "Use Item" also labels key_use on the Other Keys page; the two rows edit separate bindings.
OptionMenuItem inventory_keys[] = {
    Key("Previous Item", &key_inventory_previous),
    Key("Use Item", &key_inventory_use),
    Key("Next Item", &key_inventory_next),
};

OptionMenuItem program_keys[] = {
    Key("Screenshot", &key_screenshot),
    Key("Console", &key_console),
    Key("Pause", &key_pause),
    Key("Save Game", &key_save_game),
    Key("Load Game", &key_load_game),
    Plain(),
    Key("Sound Controls", &key_sound_controls),
    Key("Options", &key_options_menu),
    Key("Quicksave", &key_quick_save),
};

// Continues program_keys; the "(1/2)" and "(2/2)" in the page titles depend on the two staying
// neighbours in key_binding_pages.
OptionMenuItem more_program_keys[] = {
    Key("End Game", &key_end_game),         Key("Toggle Messages", &key_message_toggle),
    Key("OptQuickLoad", &key_quick_load),   Plain(),
    Key("Quit MORV", &key_quit_morv),       Key("Toggle Gamma", &key_gamma_toggle),
    Key("Show Players", &key_show_players),
};

// Shared by the nine key pages so that the columns stay put while the player walks along the
// chain. Labels end at 140, the cursor is at 144 and the bindings start at 155.
constexpr int kKeyPageLabelX = 140;

// The title argument is what sets key pages apart, since the other pages leave key_page_title_
// empty. These objects are local to the file and are reached through key_binding_pages.
OptionMenu movement_key_page = Page(movement_keys, kKeyPageLabelX, 0, "Movement");
OptionMenu attack_key_page = Page(attack_keys, kKeyPageLabelX, 0, "Attack");
OptionMenu look_key_page = Page(look_keys, kKeyPageLabelX, 0, "Look");
OptionMenu other_key_page = Page(other_keys, kKeyPageLabelX, 0, "Other Keys");
OptionMenu weapon_key_page = Page(weapon_keys, kKeyPageLabelX, 0, "Weapon Keys");
OptionMenu automap_key_page = Page(automap_keys, kKeyPageLabelX, 0, "Automap Keys");
OptionMenu inventory_key_page = Page(inventory_keys, kKeyPageLabelX, 0, "Inventory");
OptionMenu program_key_page = Page(program_keys, kKeyPageLabelX, 0, "Program (1/2)");
OptionMenu more_program_key_page = Page(more_program_keys, kKeyPageLabelX, 0, "Program (2/2)");
}  // namespace

OptionMenu main_option_page = Page(main_rows, 164, 0);
OptionMenu video_option_page = Page(video_rows, 150, 0);
OptionMenu interface_option_page = Page(interface_rows, 150, 0);
// Starts on "New Mode", row 3. Row 0 is a spacer and can't be the start, and adding a row above
// "New Mode" means raising this number.
OptionMenu screen_mode_option_page = Page(screen_mode_rows, 150, 3);
// Starts on the second row, "Mouse Y Axis".
OptionMenu controller_option_page = Page(controller_rows, 150, 1);
OptionMenu sound_option_page = Page(sound_rows, 150, 0);
OptionMenu volume_option_page = Page(volume_rows, 150, 0);
OptionMenu gameplay_option_page = Page(gameplay_rows, 160, 0);
OptionMenu performance_option_page = Page(performance_rows, 160, 0);
OptionMenu accessibility_option_page = Page(accessibility_rows, 160, 0);

// The order here is the order in which Left and Right walk the pages, and key_page_index is a
// position in it. A new page needs kTotalKeyBindingPages raised too: too many entries won't
// compile, while too few would leave null pointers at the end.
OptionMenu *const key_binding_pages[kTotalKeyBindingPages] = {
    &movement_key_page,  &attack_key_page,  &look_key_page,
    &other_key_page,     &weapon_key_page,  &automap_key_page,
    &inventory_key_page, &program_key_page, &more_program_key_page,
};
