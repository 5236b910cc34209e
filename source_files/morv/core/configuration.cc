// The configuration file: the defaults table, the reader and the writer.

#include "morv/core/configuration.h"

#include <cstdio>
#include <string>

#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "kri/tokenizer.h"
#include "morv/core/console_dispatcher.h"
#include "morv/core/console_variable.h"
#include "morv/core/directories.h"
#include "morv/core/game_flags.h"
#include "morv/core/settings.h"

// Ties the name of each table setting to the variable holding it and to its default, and moves
// values between those variables and a text file. Loading resets to defaults first and then lets
// the file's entries override them, so a setting the file omits keeps what the reset left. Integer
// values are matched against the table, while quoted values go to console variables. Saving writes
// a version line, the console variables and then the table rows. Rows point straight at the
// globals, so an applied value takes effect in them at once.
ConfigurationSeams configuration_seams = {};

// Raised by CheckVersionLine; reading a file with a good version line afterwards does not lower
// it.
bool config_outdated = false;
// Set at the end of the first ResetDefaults; from then on the screen-mode rows are left out of
// resets.
bool defaults_reset_once = false;

namespace
{
// Each row helper fills one of the two pointers and leaves the other null, so the row's type must
// be checked before either is followed.
constexpr ConfigDefault IntRow(const char *name, int *number, int value)
{
    return {kConfigInt, name, number, nullptr, value};
}

constexpr ConfigDefault BooleanRow(const char *name, bool *flag, int value)
{
    return {kConfigBoolean, name, nullptr, flag, value};
}

// Packs two key codes into one integer, the first in the low 16 bits and the second above it:
// key_up with 0xAD and 0x77 becomes 0x7700AD. A first code wider than 16 bits would run into the
// second.
constexpr ConfigDefault KeyRow(const char *name, int *number, int first_key, int second_key)
{
    return {kConfigKey, name, number, nullptr, (second_key << 16) | first_key};
}
}  // namespace

// Order matters at the front: ResetDefaults goes by index, and the rows below
// kConfigScreenModeRows are the ones it spares on later resets, so a row inserted among them
// changes which settings are spared. The names double as the keys in the file, so after a rename
// the entry in an existing file no longer matches and is ignored. The count must match the rows
// listed, because the loops follow a pointer in every row.
const ConfigDefault config_defaults[kConfigDefaultCount] = {
    IntRow("screenwidth", &screenwidth, 1000000),
    IntRow("screenheight", &screenheight, 1000000),
    IntRow("screendepth", &screendepth, 32),
    IntRow("displaymode", &displaymode, 1),
    BooleanRow("pc_speaker_mode", &pc_speaker_mode, 0),
    IntRow("reduce_flash", &reduce_flash, 0),
    IntRow("invuln_fx", &invuln_fx, 1),
    IntRow("wipe_method", &wipe_method, 1),
    BooleanRow("rotate_map", &rotate_map, 0),
    BooleanRow("respawnsetting", &user_game_flags.resurrect_respawn_, 1),
    BooleanRow("items_respawn", &user_game_flags.item_respawn_, 0),
    BooleanRow("respawn", &user_game_flags.respawn_, 0),
    BooleanRow("fast_monsters", &user_game_flags.fast_monsters_, 0),
    BooleanRow("true_3d_gameplay", &user_game_flags.true3d_, 1),
    IntRow("autoaim", &user_game_flags.autoaim_, 0),
    BooleanRow("shootthru_scenery", &user_game_flags.shoot_thru_scenery_, 1),
    IntRow("swirling_flats", &swirling_flats, 0),
    BooleanRow("pistol_starts", &pistol_starts, 0),
    BooleanRow("automap_keydoor_blink", &automap_keydoor_blink, 1),
    BooleanRow("blood", &user_game_flags.more_blood_, 0),
    BooleanRow("extra", &user_game_flags.extras_, 1),
    BooleanRow("weaponkick", &user_game_flags.weapon_kick_, 0),
    BooleanRow("weaponswitch", &user_game_flags.weapon_auto_switch_, 1),
    BooleanRow("mlook", &user_game_flags.mouselook_, 1),
    BooleanRow("jumping", &user_game_flags.jumping_, 1),
    BooleanRow("crouching", &user_game_flags.crouching_, 1),
    IntRow("smoothing", &smoothing, 0),
    IntRow("mipmapping", &mipmapping, 2),
    IntRow("dlights", &dlights, 1),
    IntRow("detail_level", &detail_level, 2),
    IntRow("hq2x_scaling", &hq2x_scaling, 0),
    IntRow("mouse_axis_x", &mouse_axis_x, 1),
    IntRow("mouse_axis_y", &mouse_axis_y, 3),
    IntRow("joystick_axis1", &joystick_axis1, 7),
    IntRow("joystick_axis2", &joystick_axis2, 6),
    IntRow("joystick_axis3", &joystick_axis3, 1),
    IntRow("joystick_axis4", &joystick_axis4, 4),
    IntRow("screen_hud", &screen_hud, 0),
    IntRow("save_page", &save_page, 0),
    BooleanRow("show_obituaries", &show_obituaries, 1),

    KeyRow("key_right", &key_right, 0xAE, 0),
    KeyRow("key_left", &key_left, 0xAC, 0),
    KeyRow("key_up", &key_up, 0xAD, 0x77),
    KeyRow("key_down", &key_down, 0xAF, 0x73),
    KeyRow("key_look_up", &key_look_up, 0xC9, 0),
    KeyRow("key_look_down", &key_look_down, 0xD1, 0),
    KeyRow("key_look_center", &key_look_center, 0xC7, 0),
    KeyRow("key_zoom", &key_zoom, 0x7A, 0x11C),
    KeyRow("key_strafe_left", &key_strafe_left, 0x2C, 0x61),
    KeyRow("key_strafe_right", &key_strafe_right, 0x2E, 0x64),
    KeyRow("key_fly_up", &key_fly_up, 0x2F, 0x118),
    KeyRow("key_fly_down", &key_fly_down, 0x63, 0x119),
    KeyRow("key_fire", &key_fire, 0x100, 0x123),
    KeyRow("key_use", &key_use, 0x20, 0x111),
    KeyRow("key_strafe", &key_strafe, 0xB8, 0x102),
    KeyRow("key_speed", &key_speed, 0xB6, 0),
    KeyRow("key_autorun", &key_autorun, 0xFE, 0),
    KeyRow("key_next_weapon", &key_next_weapon, 0x10E, 0x11B),
    KeyRow("key_previous_weapon", &key_previous_weapon, 0x10F, 0x11A),
    KeyRow("key_180", &key_180, 0x0, 0),
    KeyRow("key_map", &key_map, 0x9, 0x115),
    KeyRow("key_talk", &key_talk, 0x74, 0),
    KeyRow("key_console", &key_console, 0x60, 0),
    KeyRow("key_pause", &key_pause, 0xFF, 0),
    KeyRow("key_mouselook", &key_mouselook, 0x6D, 0),
    KeyRow("key_second_attack", &key_second_attack, 0x65, 0x122),
    KeyRow("key_third_attack", &key_third_attack, 0x0, 0),
    KeyRow("key_fourth_attack", &key_fourth_attack, 0x0, 0),
    KeyRow("key_reload", &key_reload, 0x72, 0x113),
    KeyRow("key_action1", &key_action1, 0x6F, 0x114),
    KeyRow("key_action2", &key_action2, 0x70, 0x112),
    KeyRow("key_weapon1", &key_weapon1, 0x31, 0),
    KeyRow("key_weapon2", &key_weapon2, 0x32, 0),
    KeyRow("key_weapon3", &key_weapon3, 0x33, 0),
    KeyRow("key_weapon4", &key_weapon4, 0x34, 0),
    KeyRow("key_weapon5", &key_weapon5, 0x35, 0),
    KeyRow("key_weapon6", &key_weapon6, 0x36, 0),
    KeyRow("key_weapon7", &key_weapon7, 0x37, 0),
    KeyRow("key_weapon8", &key_weapon8, 0x38, 0),
    KeyRow("key_weapon9", &key_weapon9, 0x39, 0),
    KeyRow("key_weapon0", &key_weapon0, 0x30, 0),
    KeyRow("key_automap_up", &key_automap_up, 0xAD, 0),
    KeyRow("key_automap_down", &key_automap_down, 0xAF, 0),
    KeyRow("key_automap_left", &key_automap_left, 0xAC, 0),
    KeyRow("key_automap_right", &key_automap_right, 0xAE, 0),
    KeyRow("key_automap_zoom_in", &key_automap_zoom_in, 0x3D, 0),
    KeyRow("key_automap_zoom_out", &key_automap_zoom_out, 0x2D, 0),
    KeyRow("key_automap_follow", &key_automap_follow, 0x66, 0),
    KeyRow("key_automap_grid", &key_automap_grid, 0x67, 0),
    KeyRow("key_automap_mark", &key_automap_mark, 0x6D, 0),
    KeyRow("key_automap_clear", &key_automap_clear, 0x63, 0),
    KeyRow("key_inventory_previous", &key_inventory_previous, 0x5B, 0x11E),
    KeyRow("key_inventory_use", &key_inventory_use, 0xD, 0x11D),
    KeyRow("key_inventory_next", &key_inventory_next, 0x5D, 0x11F),
    KeyRow("key_screenshot", &key_screenshot, 0xBB, 0),
    KeyRow("key_save_game", &key_save_game, 0xBC, 0),
    KeyRow("key_load_game", &key_load_game, 0xBD, 0),
    KeyRow("key_sound_controls", &key_sound_controls, 0xBE, 0),
    KeyRow("key_options_menu", &key_options_menu, 0xBF, 0),
    KeyRow("key_quick_save", &key_quick_save, 0xC0, 0),
    KeyRow("key_end_game", &key_end_game, 0xC1, 0),
    KeyRow("key_message_toggle", &key_message_toggle, 0xC2, 0),
    KeyRow("key_quick_load", &key_quick_load, 0xC3, 0),
    KeyRow("key_quit_morv", &key_quit_morv, 0xC4, 0),
    KeyRow("key_gamma_toggle", &key_gamma_toggle, 0xD7, 0),
    KeyRow("key_show_players", &key_show_players, 0xD8, 0),
};

namespace
{
// Key rows share the integer branch because both of their codes travel in one number. For a flag,
// any value but 0 means true.
void ApplyRowValue(const ConfigDefault &row, int value)
{
    if (row.type == kConfigBoolean)
        *row.flag = value != 0;
    else
        *row.number = value;
}

// Null means the table has no such name, and ParseConfig then drops the integer entry without a
// message.
const ConfigDefault *FindConfigRow(std::string_view name)
{
    for (const ConfigDefault &row : config_defaults)
    {
        if (CompareText(row.name, name) == 0)
            return &row;
    }
    return nullptr;
}

// The version line: '#', VERSION in that case, and a number of at least 6. The three tokens
// are consumed whatever they are.
void CheckVersionLine(Tokenizer &tokenizer)
{
    // This is a reference to the tokenizer's current token, so each ReadToken below changes what
    // it shows. Keeping the three reads in separate statements matters: in one && chain, a failed
    // first test would leave the other tokens to be taken as keys and values by ParseConfig.
    const TokenState &token = tokenizer.current_;
    const bool has_mark = tokenizer.ReadToken() && token.kind == CharacterTokenKind('#');
    const bool has_word =
        tokenizer.ReadToken() && token.kind == kTokenIdentifier && token.text == "VERSION";
    const bool has_number = tokenizer.ReadToken() && token.kind == kTokenIntegerConstant &&
                            token.number >= kConfigVersion;
    // A bad version line only raises the flag; the rest of the file is still parsed and applied.
    if (!has_mark || !has_word || !has_number)
        config_outdated = true;
}

// A string value: the console variable of that name takes the text exactly as written (the
// console's word splitting would drop quotes, backslashes and runs of blanks), a read-only
// one refuses as at the console. Nothing from here reaches the console's command line, not
// even a key holding blanks ("showfiles now"), so no command is ever run from the file.
void ApplyStringValue(const std::string &key, const std::string &value)
{
    // Commands are looked up first, so a name that belongs to a command is refused before any
    // variable is considered.
    if (FindConsoleCommand(key.c_str()) != nullptr)
    {
        PrintWarning("ParseConfig: console command '%s' is not run from a configuration file\n",
                     key.c_str());
        return;
    }
    ConsoleVariable *variable = FindConsoleVariable(key);
    if (variable == nullptr)
    {
        PrintMessage("Unknown console command: %s\n", key.c_str());  // as the console says it
        return;
    }
    if ((variable->flags_ & kConsoleVariableFlagReadOnly) != 0)
        PrintMessage("The cvar '%s' is read only.\n", variable->name_);
    else
        variable->SetText(value);
}

// The file read whole; empty with ok false when it cannot be opened.
std::string ReadWholeFile(const std::string &path, bool *ok)
{
    File *file = OpenFileObject(path, kFileAccessRead);
    *ok = file != nullptr;
    if (file == nullptr)
        return std::string();
    std::string text = file->LoadAsString();
    delete file;
    return text;
}
}  // namespace

void ParseConfig(std::string_view text, bool check_version)
{
    Tokenizer tokenizer(text);
    // The version line has to be consumed before the loop, which would otherwise take '#' as a key
    // and VERSION as its value.
    if (check_version)
        CheckVersionLine(tokenizer);

    while (tokenizer.HasMoreInput())
    {
        if (!tokenizer.ReadToken())
            ExitWithError("ParseConfig: error parsing file!\n");
        // A slash in front of a key is skipped, so /name "text" reads the same as name "text". A
        // slash with nothing after it is fatal.
        if (tokenizer.current_.kind == CharacterTokenKind('/') && !tokenizer.ReadToken())
            ExitWithError("ParseConfig: error parsing file!\n");
        // The key is copied because the next ReadToken replaces the current token.
        const std::string key = tokenizer.current_.text;

        if (!tokenizer.ReadToken())
            ExitWithError("ParseConfig: missing value for key %s!\n", key.c_str());
        const TokenState &value = tokenizer.current_;

        // The kind of the value token, not the key, picks the destination: name "1" goes to the
        // console variable even when the table has a row called name, while name 1 is looked up in
        // the table alone. A value of another kind has been consumed by now, so the loop stays in
        // step with the pairs.
        if (value.kind == kTokenStringConstant)
        {
            ApplyStringValue(key, value.text);
        }
        else if (value.kind == kTokenIntegerConstant)
        {
            const ConfigDefault *row = FindConfigRow(key);
            if (row != nullptr)
                ApplyRowValue(*row, row->type == kConfigBoolean ? value.boolean : value.number);
        }
        // Identifiers, floats and operators as values are ignored.
    }
}

void ResetDefaults()
{
    for (int i = 0; i < kConfigDefaultCount; i++)
    {
        // The first call sets every row. Later calls leave the leading screen-mode rows at their
        // current values, so resetting the options does not change the screen mode settings.
        if (i < kConfigScreenModeRows && defaults_reset_once)
            continue;
        ApplyRowValue(config_defaults[i], config_defaults[i].default_value);
    }
    // Both the table rows and the console variables must be back at their defaults before the
    // textures are flushed, since the new ones are made from those settings.
    ResetConsoleVariables();
    // The image textures are made again with the reset settings.
    FlushImageTexturesAfterReset();
    defaults_reset_once = true;
}

void FlushImageTexturesAfterReset()
{
    // The hook is optional; while it is null, a reset changes the settings and flushes nothing.
    if (configuration_seams.flush_image_textures_after_reset != nullptr)
        configuration_seams.flush_image_textures_after_reset();
}

void LoadDefaults()
{
    // Resetting before the file is opened means the early return below already leaves a full set
    // of values in place.
    ResetDefaults();
    PrintMessage("LoadDefaults from %s\n", configuration_file.c_str());
    bool ok = false;
    const std::string text = ReadWholeFile(configuration_file, &ok);
    if (!ok)
    {
        PrintWarning("Couldn't open config file %s for reading.\n", configuration_file.c_str());
        PrintWarning("Resetting config to RECOMMENDED values...\n");
        return;
    }
    // An empty file still counts as opened and gets this far; it has no version line, so it marks
    // the configuration as outdated.
    ParseConfig(text, true);
}

void LoadBrandingConfig()
{
    bool ok = false;
    const std::string text = ReadWholeFile(branding_file, &ok);
    // A missing branding file is passed over without a warning. No version line is looked for, so
    // the first token is already a key and config_outdated is not touched. Entries overwrite the
    // current values, which makes the order of this call and LoadDefaults matter: a reset that
    // comes later puts table rows back to their defaults.
    if (ok)
        ParseConfig(text, false);
}

namespace
{
void WriteConfigText(FILE *file)
{
    // CheckVersionLine reads this back as three tokens: '#', VERSION and the number.
    std::fprintf(file, "#VERSION %d\n", kConfigVersion);
    WriteConsoleVariables(file);
    for (const ConfigDefault &row : config_defaults)
    {
        // Flags are written as 1 or 0 and plain integers in decimal. Keys are written in
        // hexadecimal, which keeps the two packed codes readable: key_up at its default appears as
        // 0x7700AD.
        if (row.type == kConfigBoolean)
            std::fprintf(file, "%s\t\t%i\n", row.name, *row.flag ? 1 : 0);
        else if (row.type == kConfigInt)
            std::fprintf(file, "%s\t\t%i\n", row.name, *row.number);
        else
            std::fprintf(file, "%s\t\t0x%X\n", row.name, static_cast<unsigned int>(*row.number));
    }
}
}  // namespace

void WriteDefaults()
{
    KRI_ASSERT(!configuration_file.empty());

    // The new settings go to a file beside the old one, which is replaced only once they are
    // completely written: a crash or a full disk while writing loses nothing.
    const std::string temporary = configuration_file + ".tmp";
    FILE *file = OpenFileHandle(temporary, kFileAccessWrite | kFileAccessBinary);
    if (file == nullptr)
    {
        PrintWarning("Couldn't open config file %s for writing.", configuration_file.c_str());
        return;
    }
    WriteConfigText(file);
    // The error state has to be read before fclose, after which the handle is no longer valid.
    // Closing flushes what is still buffered and can be the first step to fail on a full disk, so
    // both results are kept.
    const bool written = std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    // The file is already closed when it is renamed or removed. If writing or closing failed, the
    // rename is not tried, so a partly written file does not take the place of the old settings.
    if (!written || !closed || std::rename(temporary.c_str(), configuration_file.c_str()) != 0)
    {
        RemoveFile(temporary);
        PrintWarning("Couldn't open config file %s for writing.", configuration_file.c_str());
        return;
    }
    CommitFileWrites();
}
