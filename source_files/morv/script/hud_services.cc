// The shared services of the hud module.

#include "morv/script/hud_services.h"

#include <string>

#include "ddf/font.h"
#include "ddf/game.h"
#include "ddf/level.h"
#include "ddf/sound.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/settings.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/rules/player.h"
#include "morv/screens/automap.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_text.h"
#include "morv/script/script_api.h"
#include "morv/world/sound_effects.h"

namespace
{
// Carries out the HUD script requests that need a range check, a lookup by name or drawing state
// put back afterwards. Automap settings are not applied when a script gives them: they gather in
// automap_overrides, and RenderScriptAutomap lays them over the automap's own state for one
// drawing. Numbers out of range stop through StopScriptArgument, while an unknown name only yields
// false or 0, for sounds with a warning.
constexpr int kAutomapColourCount = 13;
constexpr int kAutomapOptionCount = 7;
constexpr float kSmallestAutomapZoom = 0.2f;
constexpr float kLargestAutomapZoom = 100.0f;

MapObject *RenderPlayerObject()
{
    return hud_render_player != nullptr ? hud_render_player->map_object_ : nullptr;
}

// The group of that name; null when no sound has it (the lookup's empty group).
const SoundEffect *FindScriptSound(const char *name)
{
    const SoundEffect *sound = ddf_sounds.FindSound(name, false);
    return sound != nullptr && sound->num > 0 ? sound : nullptr;
}

const Image *FindScriptImage(const char *name)
{
    // The size queries depend on the null-if-missing flag: null is how they tell an unknown name
    // and answer 0.
    return ImageLookup(name, kImageKindGraphic, kLookupNullIfMissing);
}
}  // namespace

void DrawScriptNumber(float x, float y, int length, int number, bool right_align, float size)
{
    const std::string text = FormatHudNumber(length, number);
    if (right_align)
        SetDrawAlignment(kHudAlignEnd, kHudAlignStart);
    DrawText(x, y, text.c_str(), size);
    // The alignment is drawing state that outlasts this call, so without the reset later text
    // would be right-aligned too. It goes back to left and top, not to what was set before.
    if (right_align)
        SetDrawAlignment(kHudAlignStart, kHudAlignStart);
}

void SetScriptScale(float scale)
{
    // Written as a negation so that NaN, which fails every comparison, is refused together with 0
    // and negative scales.
    if (!(scale > 0))
        StopScriptArgument("hud.set_scale: Bad scale value: %1.3f\n", scale);
    SetDrawScale(scale);
}

bool SetScriptFont(const char *name)
{
    FontDefinition *definition = font_definitions.FindByName(name);
    if (definition == nullptr)
        return false;
    // Reached only once the definition is found, so a failed lookup leaves the drawing font alone.
    SetDrawFont(font_container.Lookup(definition));
    return true;
}

void SetScriptAutomapColour(int number, uint32_t colour)
{
    if (number < 1 || number > kAutomapColourCount)
        StopScriptArgument("hud.automap_color: bad color number: %d\n", number);
    // Scripts count colours from 1, the automap from 0: script colour 13 becomes 12.
    SetAutomapColor(number - 1, colour);
}

void SetScriptAutomapOption(int number, int on)
{
    if (number < 1 || number > kAutomapOptionCount)
        StopScriptArgument("hud.automap_option: bad option number: %d\n", number);
    // Option 1 is bit 0 (value 1) and option 7 is bit 6 (value 64).
    const int bit = 1 << (number - 1);
    if (on < 1)
        automap_overrides.options_to_clear |= bit;
    else
        automap_overrides.options_to_set |= bit;
}

void SetScriptAutomapZoom(float zoom)
{
    // A zoom of 0 is stored as 0.2, which still passes the 0.1 test in RenderScriptAutomap and so
    // counts as set.
    automap_overrides.zoom = zoom < kSmallestAutomapZoom  ? kSmallestAutomapZoom
                             : zoom > kLargestAutomapZoom ? kLargestAutomapZoom
                                                          : zoom;
}

void RenderScriptAutomap(float x, float y, float w, float h, int flags)
{
    // The script's options and zoom hold for this drawing only.
    int saved_bits = 0;
    float saved_zoom = 0;
    QueryAutomapState(&saved_bits, &saved_zoom);
    // Bits named in neither mask keep their saved value: saved 5, clear 1 and set 2 give (5 & ~1)
    // | 2 = 6.
    const int bits =
        (saved_bits & ~automap_overrides.options_to_clear) | automap_overrides.options_to_set;
    // An override zoom of 0.1 or less counts as not given, and the saved zoom is used.
    ApplyAutomapState(bits, automap_overrides.zoom > 0.1f ? automap_overrides.zoom : saved_zoom);
    DrawAutomapView(x, y, w, h, RenderPlayerObject(), flags);
    ApplyAutomapState(saved_bits, saved_zoom);
}

void RenderScriptWorld(float x, float y, float w, float h, int flags)
{
    DrawWorldView(x, y, w, h, RenderPlayerObject(), flags);
}

bool PlayScriptSound(const char *name)
{
    const SoundEffect *sound = FindScriptSound(name);
    if (sound == nullptr)
        PrintWarning("hud.play_sound: unknown sfx '%s'\n", name);
    else
        StartSoundEffect(sound, kCategoryInterface, nullptr, kSoundFlagNone);
    // With no_sound set the answer is false even for a known name, although the start was
    // requested above.
    return sound != nullptr && !no_sound;
}

bool KillScriptSound(const char *name)
{
    const SoundEffect *sound = FindScriptSound(name);
    if (sound == nullptr)
        PrintWarning("hud.kill_sound: unknown sfx '%s'\n", name);
    else
        StopSoundEffectGlobally(sound);
    // True says that the name is known, not that the sound was playing.
    return sound != nullptr;
}

const char *ScriptGameName()
{
    const bool has_game = current_map != nullptr && current_map->episode_ != nullptr;
    // A map may have no episode, hence the two null tests. The pointer leads into the episode's
    // own string, so a caller must not keep it beyond that string's life.
    return has_game ? current_map->episode_->name_.c_str() : "";
}

const char *ScriptMapName()
{
    return current_map != nullptr ? current_map->name_.c_str() : "";
}

const char *ScriptMapAuthor()
{
    return current_map != nullptr ? current_map->author_.c_str() : "";
}

int ScriptImageWidth(const char *name)
{
    const Image *image = FindScriptImage(name);
    return image != nullptr ? ScriptNumberToInt(GetImageDrawWidth(image)) : 0;
}

int ScriptImageHeight(const char *name)
{
    const Image *image = FindScriptImage(name);
    return image != nullptr ? ScriptNumberToInt(GetImageDrawHeight(image)) : 0;
}
