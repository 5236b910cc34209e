// The engine side of the script modules shared by every binding.

#include "morv/script/script_api.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>

#include "ddf/language.h"
#include "ddf/level.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/console.h"
#include "morv/core/game_settings.h"
#include "morv/core/window.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/pixel_composition.h"
#include "morv/images/texture_cache.h"
#include "morv/rts/rts_menu.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/screens/menus.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

// Turns script arguments into engine values and engine state into script values. Bad arguments end
// in StopScriptArgument, which hands the finished message to the installed stopper and otherwise
// ends the program, so code after such a check can rely on the range. Reads about a player start
// from hud_query_player and pass null on when a link in the chain is absent. Conversions from
// double to int go through ScriptNumberToInt, and the image measurements share one lookup that
// yields a temporary colour copy.
AutomapOverrides automap_overrides;

namespace
{
constexpr uint32_t kNoColour = 0x01FEFEFF;
constexpr int kLongestHudNumber = 20;
}  // namespace

namespace
{
constexpr int kArgumentMessageBytes = 1024;
// One slot for all languages: installing a stopper replaces the one before.
ScriptArgumentStopper argument_stopper = nullptr;
}  // namespace

void SetScriptArgumentStopper(ScriptArgumentStopper stopper)
{
    argument_stopper = stopper;
}

// Does not return to its caller. The stopper gets a pointer into this stack frame, so it must copy
// the text if it needs it after leaving. When it returns, the program exits with the same message,
// passed through "%s" so that a percent sign in it is not read as a format.
void StopScriptArgument(const char *format, ...)
{
    char message[kArgumentMessageBytes];
    va_list values;
    va_start(values, format);
    FormatMessageText(message, kArgumentMessageBytes, format, values);
    va_end(values);
    if (argument_stopper != nullptr)
        argument_stopper(message);
    ExitWithError("%s", message);
}

// Can return null even for an accepted index, as when no console or displayed player is set.
Player *SelectScriptPlayer(int index, const char *function_name)
{
    if (index < 0 || index > total_players)
        StopScriptArgument("%s: bad index value: %d (numplayers=%d)\n", function_name, index,
                           total_players);
    if (index == 0)
        return console_player >= 0 ? players[console_player] : nullptr;
    if (index == 1)
        return display_player >= 0 ? players[display_player] : nullptr;
    // The step comes before the test, so the search begins one slot after the displayed player.
    // With slots 0, 2 and 3 occupied and 2 displayed, index 2 gives slot 3 and index 3 wraps to
    // slot 0. With nobody displayed it begins at slot 1 and reaches slot 0 last.
    int slot = display_player < 0 ? 0 : display_player;
    for (int found = 0, step = 0; step < kMaximumPlayers * 2; step++)
    {
        slot = (slot + 1) % kMaximumPlayers;
        if (players[slot] != nullptr && ++found == index - 1)
            return players[slot];
    }
    return nullptr;
}

MapObject *QueryPlayerObject()
{
    return hud_query_player != nullptr ? hud_query_player->map_object_ : nullptr;
}

sector_t *QueryPlayerSector()
{
    const MapObject *object = QueryPlayerObject();
    return object != nullptr && object->subsector_ != nullptr ? object->subsector_->sector
                                                              : nullptr;
}

void ResetAutomapOverrides()
{
    // Assigning a fresh value takes the defaults from the struct, so a field added there with an
    // initialiser is reset too.
    automap_overrides = AutomapOverrides();
}

int ScriptNumberToInt(double value)
{
    // NaN fails both comparisons below and would reach the cast. Casting NaN or a value outside
    // the int range is undefined behaviour, hence the tests first.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int RoundScriptNumber(double value)
{
    return ScriptNumberToInt(std::round(value));
}

std::string FormatHudNumber(int length, int number)
{
    if (length < 1 || length > kLongestHudNumber)
        StopScriptArgument("hud.draw_number: bad field length: %d\n", length);
    if (number < 0)
        return length > 1 ? "-" : "";
    // The digit loop stops at once on 0 and would leave the text empty.
    if (number == 0)
        return "0";
    std::string digits;
    // Takes digits from the right and puts each in front: 1234 with length 3 gives 4, 34, then
    // "234".
    for (int left = length; number > 0 && left > 0; left--, number /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + number % 10));
    return digits;
}

uint32_t VectorToColour(double r, double g, double b)
{
    // Only r marks the absence of a colour; a negative g or b is clamped to 0 instead.
    if (r < 0)
        return kNoColour;
    auto component = [](double value) -> uint32_t
    {
        const int whole = ScriptNumberToInt(value);
        return static_cast<uint32_t>(whole < 0 ? 0 : whole > 255 ? 255 : whole);
    };
    const uint32_t colour =
        (component(r) << 24) | (component(g) << 16) | (component(b) << 8) | 0xFF;
    // The real colour (1, 254, 254) packs to the same bits as kNoColour, so it is moved to the
    // near neighbour (1, 255, 255) to stay drawable.
    return colour == kNoColour ? 0x01FFFFFF : colour;
}

float EffectiveFloorHeight(const sector_t *sector, float floorz, const Image **flat)
{
    float value = sector->f_h;
    if (flat != nullptr)
        *flat = sector->floor.image;
    if (sector->extrafloor_used == 0)
        return value;
    for (const extrafloor_t *floor = sector->bottom_ef; floor != nullptr; floor = floor->higher)
    {
        if (value > floor->top_h)
            return floor->top_h;
        // The extra unit lets an object count as standing on a surface up to just under 1 above
        // its feet. With the sector floor at 0, tops at 64 and 128 and floorz 64, 65 passes 64 but
        // not 128, so the result is 64.
        if (floorz + 1 > floor->top_h)
        {
            value = floor->top_h;
            if (flat != nullptr)
                *flat = floor->top != nullptr ? floor->top->image : nullptr;
        }
    }
    return value;
}

float EffectiveCeilingHeight(const sector_t *sector, float floorz)
{
    if (sector->extrafloor_used == 0)
        return sector->c_h;
    float last = 0;
    for (const extrafloor_t *floor = sector->bottom_ef; floor != nullptr; floor = floor->higher)
    {
        // The first extrafloor whose top is at least 1 above floorz is overhead, and its underside
        // is the ceiling: with floorz 0, a slab from 96 to 128 gives 96.
        if (floor->top_h >= floorz + 1)
        {
            if (last < floor->top_h)
                return floor->bottom_h;
        }
        else
            last = floor->top_h;
    }
    return sector->c_h;
}

const Image *FloorFlatUnder(const sector_t *sector, float floorz)
{
    if (sector->extrafloor_used != 0)
        for (const extrafloor_t *floor = sector->bottom_ef; floor != nullptr; floor = floor->higher)
            if (floor->top_h < floorz + 1)
                return floor->top != nullptr ? floor->top->image : nullptr;
    return sector->floor.image;
}

const char *ImageNameOrEmpty(const Image *image)
{
    // The pointer is into the image's own name, so it holds only while the image lives and its
    // name is unchanged.
    return image != nullptr ? image->name_.c_str() : "";
}

const char *GameModeName()
{
    if (deathmatch > 0)
        return "dm";
    // A negative deathmatch gives "sp" whatever the number of players.
    if (deathmatch < 0 || total_players < 2)
        return "sp";
    return "coop";
}

const char *CurrentMapTitle()
{
    // The map title the screens set when a level begins is this same text.
    return current_map != nullptr ? ddf_languages.GetText(current_map->description_.c_str()) : "";
}

bool IsGamePausedForScripts()
{
    return console_visible != 0 || paused || menu_active || rts_menu_active || time_stop_active ||
           erraticism_active;
}

double ScreenAspectForScripts()
{
    // Rounds up, not to nearest: 1.333 becomes 133.3, then 134, then 1.34.
    return std::ceil(pixel_aspect_ratio.float_value_ * 100.0) / 100.0;
}

namespace
{
// The named graphic's pixels in colour.
std::unique_ptr<ImageBuffer> LookUpImageInColour(const char *name, Image **image_out)
{
    Image *image = ImageLookup(name, kImageKindGraphic, 0);
    *image_out = image;
    if (image == nullptr)
        return nullptr;
    // The caller owns the returned buffer, while the image handed out beside it is only borrowed.
    return ReadImageInColour(image);
}
}  // namespace

uint32_t MeasureImageColour(const char *name, ImageStatisticKind kind, const ImageRegion &region)
{
    Image *image = nullptr;
    std::unique_ptr<ImageBuffer> block = LookUpImageInColour(name, &image);
    // A missing image or unreadable pixels give 0, which a caller can't tell from a measured 0.
    if (!block)
        return 0;
    const int x1 = region.x1, x2 = region.x2, y1 = region.y1, y2 = region.y2;
    switch (kind)
    {
        case kImageStatisticMostFrequent:
            return block->MostFrequentColor(x1, x2, y1, y2);
        case kImageStatisticLightest:
            return block->LightestColor(x1, x2, y1, y2);
        case kImageStatisticDarkest:
            return block->DarkestColor(x1, x2, y1, y2);
        case kImageStatisticAverageHue:
            return block->AverageHue(x1, x2, y1, y2);
    }
    return 0;
}

uint32_t MeasureImageBorderColour(const char *name, bool top)
{
    Image *image = nullptr;
    std::unique_ptr<ImageBuffer> block = LookUpImageInColour(name, &image);
    if (!block)
        return 0;
    const int height = image->height_;
    // Rows count from the bottom, so in an image 128 high the top row is the range 127 to 128 and
    // the bottom row 0 to 1.
    return top ? block->MostFrequentColor(0, image->width_, height - 1, height)
               : block->MostFrequentColor(0, image->width_, 0, 1);
}

float AngleToScriptDegrees(uint32_t angle)
{
    // The factor is given by its bits because its last places matter: it lies two float steps
    // below 360 / 2^32. The largest angles round up to 2^32 as a float, and the exact quotient
    // would turn them into 360; this one gives about 359.99994. The price is that a quarter turn,
    // 0x40000000, comes out just under 90.
    const uint32_t bits = 0x33B3FFFE;
    float factor = 0;
    std::memcpy(&factor, &bits, sizeof(factor));
    return static_cast<float>(angle) * factor;
}
