// The actions of the option rows.

#include "morv/screens/option_actions.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "ddf/language.h"
#include "ddf/level.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/configuration.h"
#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "morv/core/directories.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/flow/game_flow.h"
#include "morv/images/texture_cache.h"
#include "morv/render/crosshairs.h"
#include "morv/render/screen_modes.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/screens/bot_match_menu.h"
#include "morv/screens/game_menus.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/option_menu.h"
#include "morv/screens/option_pages.h"
#include "morv/sound/midi_synth.h"
#include "morv/sound/sound_data.h"
#include "morv/world/sound_effects.h"

namespace
{
// Carries out what an option row does once it is changed or activated. The option menu writes a
// switch, slider or boolean value first and then runs the action, so the commits only pass a
// stored value through its setter, while list and screen-mode actions work out their step from the
// key. The gameplay rows share one description type and one copy routine, which takes a choice
// from user_game_flags to the base and running-level flags. Screen-mode steps gather in
// pending_screen_mode, filled when its page opens, and touch the window only through
// ApplyPendingScreenMode.
constexpr int kKeyDPadLeft = kKeyGamepadButton + 13;
constexpr int kKeyDPadRight = kKeyGamepadButton + 14;

// The values of monitor_aspect_ratio in the order of the page's list.
constexpr float kAspectRatios[] = {1.25f, 1.33333f, 1.5f, 1.6f, 1.77777f, 2.33333f};
// Counted from the table, so that ApplyAspectRatioChoice clamps to its real length.
// AspectRatioChoiceFor in the option menu returns indices 0 to 5 in this same order and must
// change along with the table.
constexpr int kTotalAspectRatios = static_cast<int>(std::size(kAspectRatios));

// -1 previous, 1 next, 0 keep.
int ListStep(int key)
{
    if (key == kKeyLeftArrow || key == kKeyDPadLeft)
        return -1;
    if (key == kKeyRightArrow || key == kKeyDPadRight)
        return 1;
    // Enter and the other activating keys end here: the list actions then set the current entry
    // again, and the two pending-mode actions do nothing.
    return 0;
}

// ---- Gameplay flags ----------------------------------------------------------------------

struct GameplayFlagRow
{
    bool GameFlags::*flag;    // a switch of the flags; null for the autoaim number
    int32_t forcing_bits;     // level special bits that force the flag; 0: always copied
    bool refused_at_hardest;  // left alone while the skill is the hardest
};

// Any one of these four bits in the level's masks holds back the whole autoaim number, which is a
// single setting and not one switch per bit.
constexpr int32_t kAutoaimBits = kLevelFeatureAutoaim | kLevelFeatureAutoaimFullSnap |
                                 kLevelFeatureAutoaimVertical | kLevelFeatureAutoaimVerticalSnap;
// The weapon auto-switch has no DDF keyword, but its bit is the level's all the same.
constexpr int32_t kWeaponSwitchBit = 0x80000;

bool LevelForces(int32_t bits)
{
    // With no level loaded there is nothing that could force a flag, and a row without bits counts
    // as free in every level.
    if (current_map == nullptr || bits == 0)
        return false;
    // Forced on and forced off count alike: either way the level has decided the flag, and the
    // player's choice must not replace it.
    return ((current_map->force_on_ | current_map->force_off_) & bits) != 0;
}

// The player's choice (already changed in user_game_flags) copied into the flags of the
// running level unless the level forces it, and into the game's base copy, from which every
// later level of this game starts, so that the change also survives the next level start.
void CopyGameplayFlag(const GameplayFlagRow &row)
{
    // Returns before either copy is written, so at the hardest skill the choice stays in
    // user_game_flags alone.
    if (row.refused_at_hardest && game_skill == kSkillNightmare)
        return;
    const bool forced = LevelForces(row.forcing_bits);
    // Autoaim is a number, so no pointer to a bool member can name it; a null flag selects this
    // branch instead.
    if (row.flag == nullptr)
    {
        game_base_flags.autoaim_ = user_game_flags.autoaim_;
        if (!forced)
            level_game_flags.autoaim_ = user_game_flags.autoaim_;
        return;
    }
    // The base copy is written even when the level forces the flag, because the force belongs to
    // this level and later ones may leave the flag free.
    game_base_flags.*row.flag = user_game_flags.*row.flag;
    if (!forced)
        level_game_flags.*row.flag = user_game_flags.*row.flag;
}

// As an example, a level with kLevelFeatureMlook in force_off_ keeps its own mouselook_, while
// game_base_flags still takes the player's value.
const GameplayFlagRow kMouseLookRow = {&GameFlags::mouselook_, kLevelFeatureMlook, false};
const GameplayFlagRow kAutoaimRow = {nullptr, kAutoaimBits, false};
const GameplayFlagRow kJumpingRow = {&GameFlags::jumping_, kLevelFeatureJumping, false};
const GameplayFlagRow kCrouchingRow = {&GameFlags::crouching_, kLevelFeatureCrouching, false};
const GameplayFlagRow kWeaponKickRow = {&GameFlags::weapon_kick_, kLevelFeatureWeaponKick, false};
const GameplayFlagRow kWeaponSwitchRow = {&GameFlags::weapon_auto_switch_, kWeaponSwitchBit, false};
const GameplayFlagRow kExtrasRow = {&GameFlags::extras_, kLevelFeatureExtras, false};
const GameplayFlagRow kTrue3dRow = {&GameFlags::true3d_, kLevelFeatureTrue3D, false};
// With 0 as its bits LevelForces answers false, so the running level takes this flag whatever its
// masks hold.
const GameplayFlagRow kShootThruRow = {&GameFlags::shoot_thru_scenery_, 0, false};
const GameplayFlagRow kRespawnRow = {&GameFlags::respawn_, kLevelFeatureRespawn, true};
const GameplayFlagRow kRespawnModeRow = {&GameFlags::resurrect_respawn_,
                                         kLevelFeatureResurrectRespawn, false};
const GameplayFlagRow kItemRespawnRow = {&GameFlags::item_respawn_, kLevelFeatureItemRespawn,
                                         false};
const GameplayFlagRow kFastMonstersRow = {&GameFlags::fast_monsters_, kLevelFeatureFastMonsters,
                                          true};

// ---- List choices ------------------------------------------------------------------------

struct ListChoice
{
    // Steps go by position in this list, so its order is the order the player moves through.
    std::vector<std::string> names;  // sorted by name
    ConsoleVariable *variable;
    // Stored when the variable's text matches no name; nothing checks that it is itself in the
    // list.
    const char *fallback;
    const char *warning;
};

// Steps the variable through the list; a value not in the list (or an empty list) warns and
// falls back. True when the variable took a name of the list.
bool StepListChoice(const ListChoice &choice, int key)
{
    int index = -1;
    for (int i = 0; i < static_cast<int>(choice.names.size()); i++)
    {
        if (choice.names[i] == choice.variable->text_)
        {
            index = i;
            break;
        }
    }
    // An empty list ends here too, which keeps the modulo below from dividing by zero.
    if (index < 0)
    {
        PrintWarning("%s", choice.warning);
        choice.variable->SetText(choice.fallback);
        return false;
    }
    const int count = static_cast<int>(choice.names.size());
    // Adding count keeps the sum from going negative: with 4 names, Left on index 0 gives (0 - 1 +
    // 4) % 4 = 3, and Right on index 3 gives 0.
    index = (index + ListStep(key) + count) % count;
    choice.variable->SetText(choice.names[index]);
    return true;
}

// Reads entry.first, so the container has to be a map or hold pairs. The names come out in its
// iteration order and are sorted only if the container is.
template <typename Container>
std::vector<std::string> KeysOf(const Container &container)
{
    std::vector<std::string> names;
    for (const auto &entry : container)
        names.push_back(entry.first);
    return names;
}

// The values must stand in the order of ScreenMode's fields: width, height, depth, window mode.
ScreenMode CurrentScreenMode()
{
    return {screenwidth, screenheight, screendepth, displaymode};
}

void ShowPage(OptionMenu *page)
{
    current_option_page = page;
}
}  // namespace

// ---- Page openers ------------------------------------------------------------------------

void ShowKeyBindingPage(int, ConsoleVariable *)
{
    // Opens the key page last turned to, since key_page_index outlives the visit; it has to be a
    // valid index of key_binding_pages.
    ShowPage(key_binding_pages[key_page_index]);
}

void ShowControllerOptionsPage(int, ConsoleVariable *)
{
    ShowPage(&controller_option_page);
}

void ShowGameplayOptionsPage(int, ConsoleVariable *)
{
    ShowPage(&gameplay_option_page);
}

void ShowPerformanceOptionsPage(int, ConsoleVariable *)
{
    ShowPage(&performance_option_page);
}

void ShowAccessibilityOptionsPage(int, ConsoleVariable *)
{
    ShowPage(&accessibility_option_page);
}

void ShowInterfaceOptionsPage(int, ConsoleVariable *)
{
    ShowPage(&interface_option_page);
}

void ShowSoundOptionsPage(int, ConsoleVariable *)
{
    ShowPage(&sound_option_page);
}

void ShowVideoOptionsPage(int, ConsoleVariable *)
{
    ShowPage(&video_option_page);
}

void ShowScreenModePage(int, ConsoleVariable *)
{
    // Done at each opening, so steps left unapplied on an earlier visit are dropped.
    pending_screen_mode = CurrentScreenMode();
    ShowPage(&screen_mode_option_page);
}

// ---- Commits -----------------------------------------------------------------------------

void CommitSwitchVariable(int, ConsoleVariable *console_variable)
{
    KRI_ASSERT(console_variable);
    // Passes on whatever value_ holds now, so the new value has to be stored before this runs;
    // StepSwitch and ToggleBoolean write first and run the action after.
    console_variable->SetInt(console_variable->value_);
}

void CommitSliderVariable(int, ConsoleVariable *console_variable)
{
    KRI_ASSERT(console_variable);
    // Reads float_value_ and not value_, as a slider's fraction would be lost in the integer.
    console_variable->SetFloat(console_variable->float_value_);
}

void CopyMouseLookFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kMouseLookRow);
}

void CopyAutoaimFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kAutoaimRow);
}

void CopyJumpingFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kJumpingRow);
}

void CopyCrouchingFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kCrouchingRow);
}

void CopyWeaponKickFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kWeaponKickRow);
}

void CopyWeaponSwitchFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kWeaponSwitchRow);
}

void CopyExtrasFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kExtrasRow);
}

void CopyTrue3dFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kTrue3dRow);
}

void CopyShootThruSceneryFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kShootThruRow);
}

void CopyRespawnFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kRespawnRow);
}

void CopyRespawnModeFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kRespawnModeRow);
}

void CopyItemRespawnFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kItemRespawnRow);
}

void CopyFastMonstersFlag(int, ConsoleVariable *)
{
    CopyGameplayFlag(kFastMonstersRow);
}

// ---- Other actions -----------------------------------------------------------------------

void ApplyViewBobbingChoice(int key, ConsoleVariable *console_variable)
{
    // Comes first, so that the choice is committed even when there is no player whose view needs a
    // reset.
    CommitSwitchVariable(key, console_variable);
    // The sign is tested before the lookup, as a negative console_player would index ahead of the
    // array.
    if (console_player < 0 || players[console_player] == nullptr)
        return;
    Player *player = players[console_player];
    player->bob_ = 0;
    pspdef_t &sprite = player->psprites_[player->action_sprite_];
    // Current and old offsets are cleared together, so that neither keeps a displacement from the
    // former bobbing.
    sprite.sx = sprite.sy = sprite.old_sx = sprite.old_sy = 0;
}

void ApplySpeakerModeChoice(int, ConsoleVariable *)
{
    // The order matters: the channels fall silent before the cached sounds are flushed, so that
    // nothing is still playing from them.
    SilenceAllChannels();
    FlushSoundCache();
    ReloadMidiSynth();
}

void ApplyGamepadChoice(int, ConsoleVariable *)
{
    RescanJoysticks();
}

void ApplyAspectRatioChoice(int, ConsoleVariable *)
{
    // Clamped to the table before it is used as an index: 7 becomes 5 and gives 2.33333, and -1
    // becomes 0 and gives 1.25.
    aspect_ratio_choice = aspect_ratio_choice < 0
                              ? 0
                              : (aspect_ratio_choice >= kTotalAspectRatios ? kTotalAspectRatios - 1
                                                                           : aspect_ratio_choice);
    monitor_aspect_ratio.SetFloat(kAspectRatios[aspect_ratio_choice]);
}

void ApplyTextureQualityChoice(int, ConsoleVariable *)
{
    FlushImageTextures(false);
}

void ShowHomeFolder(int, ConsoleVariable *)
{
    OpenDirectory(home_directory);
}

void CycleLanguageChoice(int key, ConsoleVariable *)
{
    const int count = ddf_languages.GetChoiceCount();
    // Without languages the modulo below would divide by zero.
    if (count == 0)
        return;
    const std::string current = ddf_languages.GetName(-1);
    // A current name that is not found counts as the first entry, and the step is taken from
    // there.
    int index = 0;
    for (int i = 0; i < count; i++)
    {
        if (current == ddf_languages.GetName(i))
        {
            index = i;
            break;
        }
    }
    index = (index + ListStep(key) + count) % count;
    ddf_languages.ChooseByIndex(index);
    // The variable takes the name as well, so that it and ddf_languages agree on the choice.
    language.SetText(ddf_languages.GetName(index));
}

void StepPendingResolution(int key, ConsoleVariable *)
{
    const int dir = ListStep(key);
    // Enter gives a step of 0 and is ignored, so activating the row leaves the pending mode as it
    // is.
    if (dir != 0)
        StepScreenMode(&pending_screen_mode, kScreenModeStepSize, dir);
}

void StepPendingWindowMode(int key, ConsoleVariable *)
{
    const int dir = ListStep(key);
    if (dir != 0)
        StepScreenMode(&pending_screen_mode, kScreenModeStepWindowMode, dir);
}

void ApplyPendingScreenMode(int, ConsoleVariable *)
{
    // On failure pending_screen_mode keeps the refused values, and the return skips both the
    // toggle variables and the re-initialisation.
    if (!ChangeResolution(pending_screen_mode))
    {
        // The message knows only two depths: anything below 20 reads as 16 and the rest as 32, so
        // 24 is shown as 32.
        const std::string text =
            FormatText("%s %d x %d x %dbpp! %s\n", ddf_languages.GetText("ModeSelErr"),
                       pending_screen_mode.width, pending_screen_mode.height,
                       pending_screen_mode.depth < 20 ? 16 : 32, ddf_languages.GetText("PressKey"));
        ShowMenuMessage(text.c_str(), nullptr, false);
        return;
    }
    // Only a windowed mode is recorded, so going borderless leaves the last windowed size in the
    // toggle variables.
    if (pending_screen_mode.window_mode == kWindowModeWindowed)
    {
        toggle_windowed_depth.SetInt(pending_screen_mode.depth);
        toggle_windowed_height.SetInt(pending_screen_mode.height);
        toggle_windowed_width.SetInt(pending_screen_mode.width);
        toggle_windowed_window_mode.SetInt(pending_screen_mode.window_mode);
    }
    SoftInitializeResolution();
}

void OptionMenuChangeSoundfont(int key, ConsoleVariable *)
{
    const ListChoice choice = {
        std::vector<std::string>(soundfont_choices.begin(), soundfont_choices.end()),
        &midi_soundfont, kDefaultSoundFont,
        "OptionMenuChangeSoundfont: Could not read list of available soundfonts. Falling back "
        "to default!\n"};
    // A step of 0 also returns true, so Enter keeps the soundfont but still reloads the synth.
    if (StepListChoice(choice, key))
        ReloadMidiSynth();
}

void CycleCrosshairChoice(int key, ConsoleVariable *)
{
    // The names are gathered anew at each key press, so the list follows what crosshair_textures
    // holds at that moment.
    const ListChoice choice = {
        KeysOf(crosshair_textures), &crosshair_image, "None",
        "CycleCrosshairChoice: Could not read list of available crosshairs. Falling back to "
        "default (none)!\n"};
    StepListChoice(choice, key);
}

void OptionMenuChangeOverlay(int key, ConsoleVariable *)
{
    const ListChoice choice = {
        KeysOf(overlay_images), &video_overlay, "None",
        "OptionMenuChangeOverlay: Could not read list of available overlays. Falling back to "
        "default (none)!\n"};
    StepListChoice(choice, key);
}

void BeginBotMatchSetup(int, ConsoleVariable *)
{
    // Cleared as the host page's flag is set, so that the two menus are not up together.
    option_menu_on = false;
    network_game_menu_on = 1;
    PrepareBotMatchParameters();
}

void ResetConfigurationToDefaults(int, ConsoleVariable *)
{
    ResetDefaults();  // also deletes the cached GL textures
}

void EndBotMatch(int, ConsoleVariable *)
{
    RequestEndGame(0);
}

void RefreshBotMatchRow()
{
    // The row is found by a fixed index, so kMainOptionBotMatchRow has to move with the row when
    // the main page is rearranged.
    OptionMenuItem &row = main_option_page.rows_[kMainOptionBotMatchRow];
    // Relies on the order of the game states: those below kGameStateLevel count as outside a
    // level.
    if (game_state < kGameStateLevel)
    {
        row.label_ = "MenuStartBotmatch";
        row.action_ = BeginBotMatchSetup;
    }
    else
    {
        row.label_ = "MainEndBotMatch";
        row.action_ = EndBotMatch;
    }
    // Cleared in both cases, so DrawRow shows no help line for this row.
    row.help_key_ = nullptr;
}
