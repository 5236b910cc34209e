// The start-up options: display, sprites, screenshots, game switches and DDF strictness.

#include "morv/program/startup_options.h"

#include <cstdlib>
#include <string>

#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/game_flags.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"

namespace
{
// Turns command line options into the global settings that later start-up steps read.
// ApplyStartupOptions runs four groups in order: display, sprites and screenshots, game switches,
// DDF strictness. They write straight into the globals, so a later group can change what an
// earlier one set. A presence test needs an index above 0, which leaves out a missing option and
// position 0 alike.
bool IsPresent(const char *name)
{
    return FindArgument(name) > 0;
}

// Text that does not begin with a number reads as 0, and whatever follows the digits is dropped,
// so "640x480" gives 640.
int ReadDecimal(const std::string &text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

void ApplyDisplayOptions()
{
    // Settled first because the size options below look at displaymode, which may also come from
    // the configuration. Borderless wins when both forms are given.
    if (IsPresent("borderless") || IsPresent("fullscreen"))
        displaymode = 1;
    else if (IsPresent("windowed"))
        displaymode = 0;

    const std::string width = GetArgumentValue("width");
    if (!width.empty())
    {
        if (displaymode == 1)
            PrintWarning(
                "Current display mode set to borderless fullscreen. Provided width of %d "
                "will be ignored!\n",
                ReadDecimal(width));
        else
            screenwidth = ReadDecimal(width);
    }

    const std::string height = GetArgumentValue("height");
    if (!height.empty())
    {
        if (displaymode == 1)
            PrintWarning(
                "Current display mode set to borderless fullscreen. Provided height of %d "
                "will be ignored!\n",
                ReadDecimal(height));
        else
            screenheight = ReadDecimal(height);
    }

    int count = 0;
    const int index = FindArgument("res", &count);
    // Both values must be there before they are read at index + 1 and index + 2; with fewer the
    // option changes nothing.
    if (index > 0 && count >= 2)
    {
        const int res_width = ReadDecimal(argument_list[index + 1]);
        const int res_height = ReadDecimal(argument_list[index + 2]);
        if (displaymode == 1)
            PrintWarning(
                "Current display mode set to borderless fullscreen. Provided resolution "
                "of %dx%d will be ignored!\n",
                res_width, res_height);
        else
        {
            screenwidth = res_width;
            screenheight = res_height;
        }
    }

    const std::string bpp = GetArgumentValue("bpp");
    if (!bpp.empty())
    {
        const int value = ReadDecimal(bpp);
        // Either unit is accepted: 2 becomes 16 and 4 becomes 32, while 1 or less gives 15; 24 is
        // taken as bits and kept, and 64 is cut to 32.
        if (value <= 4)  // bytes per pixel
            screendepth = 8 * value <= 8 ? 15 : 8 * value;
        else  // bits per pixel
            screendepth = Clamp(value, 15, 32);
    }
    else
    {
        screendepth = Clamp(screendepth, 15, 32);
    }

    // Borderless fullscreen always uses the desktop size.
    if (displaymode == 1)
    {
        // Done last so that a size kept from the configuration is replaced too.
        screenwidth = 100000;
        screenheight = 100000;
    }
}

void ApplySpriteAndScreenshotOptions()
{
    const std::string kludge = GetArgumentValue("spritekludge");
    if (!kludge.empty())
        sprite_kludge = ReadDecimal(kludge);
    // The bare option switches the kludge on with 1 but keeps a non-zero value that is already
    // set.
    if (sprite_kludge == 0 && IsPresent("spritekludge"))
        sprite_kludge = 1;

    const std::string interval = GetArgumentValue("screenshot");
    if (!interval.empty())
    {
        // An interval also turns on single_tics; the boolean table is applied afterwards and can
        // still change it.
        single_tics = true;
        screenshot_interval = ReadDecimal(interval);
    }
}

struct BooleanOption
{
    const char *name;
    bool *flag;
    bool reverse;  // the plain form clears the flag
};

// The reversed rows point at flags with a negative sense, so plain "monsters" clears no_monsters_.
const BooleanOption kBooleanOptions[] = {
    {"rotate_map", &rotate_map, false},
    {"sound", &no_sound, true},
    {"music", &no_music, true},
    {"items_respawn", &user_game_flags.item_respawn_, false},
    {"mlook", &user_game_flags.mouselook_, false},
    {"monsters", &user_game_flags.no_monsters_, true},
    {"fast", &user_game_flags.fast_monsters_, false},
    {"extras", &user_game_flags.extras_, false},
    {"kick", &user_game_flags.weapon_kick_, false},
    {"single_tics", &single_tics, false},
    {"true3d", &user_game_flags.true3d_, false},
    {"blood", &user_game_flags.more_blood_, false},
    {"cheats", &user_game_flags.cheats_, false},
    {"jumping", &user_game_flags.jumping_, false},
    {"crouching", &user_game_flags.crouching_, false},
    {"weaponswitch", &user_game_flags.weapon_auto_switch_, false},
    {"automap_keydoor_blink", &automap_keydoor_blink, false},
};

void ApplyGameSwitches()
{
    for (const BooleanOption &option : kBooleanOptions)
        CheckBooleanParameter(option.name, option.flag, option.reverse);

    if (IsPresent("infight"))
        force_infighting.SetInt(1);

    if (IsPresent("dlights"))
        dlights = 1;
    else if (IsPresent("nodlights"))
        dlights = 0;

    // Respawning that is already on is left as it is. "newnmrespawn" is tested first, so it wins
    // when both options are given.
    if (!user_game_flags.respawn_)
    {
        if (IsPresent("newnmrespawn"))
        {
            user_game_flags.respawn_ = true;
            user_game_flags.resurrect_respawn_ = true;
        }
        else if (IsPresent("respawn"))
        {
            user_game_flags.respawn_ = true;
        }
    }
}

void ApplyStrictnessOptions()
{
    CheckBooleanConsoleVariable("strict", &ddf_strict, false);
    CheckBooleanConsoleVariable("lax", &ddf_lax, false);
    CheckBooleanConsoleVariable("warn", &ddf_quiet, true);
    // Copied only after the three options have had their say, otherwise these plain flags would
    // keep the values from before the command line.
    strict_errors = ddf_strict.value_ != 0;
    lax_errors = ddf_lax.value_ != 0;
    no_warnings = ddf_quiet.value_ != 0;
}
}  // namespace

void ApplyStartupOptions()
{
    ApplyDisplayOptions();
    ApplySpriteAndScreenshotOptions();
    ApplyGameSwitches();
    ApplyStrictnessOptions();
    if (IsPresent("fliplevels"))
        fliplevels.SetInt(1);
}
