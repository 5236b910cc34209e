// The engine side of the script modules that every script language shares: the players the
// HUD asks about and draws, the automap overrides of the HUD, and the computations behind
// the sys, math, sector, hud and player functions. A binding (Lua or COAL) turns its arguments
// into these calls and their results into script values; the texts of fatal argument errors
// are made here, so every binding reports the same. Main thread only.

#pragma once

#include <cstdint>
#include <string>

#include "kri/message.h"
#include "morv/rules/player.h"

class Image;
struct MapObject;
struct Player;
struct sector_t;

// ---- Argument errors ----------------------------------------------------------------

// A binding's way to stop on an argument error of one of its calls, with where the script
// was; it returns when no call of its language is running.
using ScriptArgumentStopper = void (*)(const char *message);
void SetScriptArgumentStopper(ScriptArgumentStopper stopper);  // null: none
// Stops the program with an argument error of a script function (the message begins with
// its script-visible name): through the binding's stopper, else fatal as it stands.
[[noreturn]] void StopScriptArgument(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);

// ---- The players of the HUD --------------------------------------------------------

// hud_query_player and hud_render_player, with their setters, are in rules/player.h.

// hud.set_render_who and player.set_who: 0 the console player, 1 the displayed one, n >= 2
// the (n-1)-th occupied slot after the displayed one, wrapping over the slots. An index
// below 0 or above the player count is fatal "<function>: bad index value: %d (numplayers=%d)".
Player *SelectScriptPlayer(int index, const char *function_name);
// The query player's map object and the sector it stands in; null when there is none.
MapObject *QueryPlayerObject();
sector_t *QueryPlayerSector();

// ---- The automap overrides of hud.automap_option and hud.automap_zoom --------------

struct AutomapOverrides
{
    int options_to_clear = 0;  // 7-bit masks
    int options_to_set = 0;
    float zoom = -1;  // -1 unset
};
extern AutomapOverrides automap_overrides;
void ResetAutomapOverrides();  // draw_all: 0, 0, -1

// ---- Numbers ------------------------------------------------------------------------

// A script number as a 32-bit integer: saturated to the int range (NaN as 0), then truncated
// toward zero. Every script number that becomes an int passes here.
int ScriptNumberToInt(double value);
// Halves away from zero, saturated to the int range (math.rint).
int RoundScriptNumber(double value);

// ---- Texts --------------------------------------------------------------------------

// hud.draw_number's text: the last `length` digits, "-" for a negative number (empty with
// length 1); length outside 1..20 is fatal "hud.draw_number: bad field length: %d".
std::string FormatHudNumber(int length, int number);

// ---- Colours ------------------------------------------------------------------------

// A script colour (r, g, b) as 0xRRGGBBAA; r < 0 is no colour (0x01FEFEFF).
uint32_t VectorToColour(double r, double g, double b);

// ---- Sectors ------------------------------------------------------------------------

// The floor under an object standing at floorz, extrafloors included: its height, and in
// *flat the image of that surface (may be null).
float EffectiveFloorHeight(const sector_t *sector, float floorz, const Image **flat);
float EffectiveCeilingHeight(const sector_t *sector, float floorz);
// player.floor_flat: the top of the first extrafloor below floorz + 1, else the floor.
const Image *FloorFlatUnder(const sector_t *sector, float floorz);
const char *ImageNameOrEmpty(const Image *image);

// ---- Game facts ---------------------------------------------------------------------

const char *GameModeName();     // "dm", "sp" or "coop"
const char *CurrentMapTitle();  // the language text of the map's description; "" outside
// The console has the input, the game is paused, a menu or an RTS menu is up, or time stop
// or erraticism holds the world.
bool IsGamePausedForScripts();
double ScreenAspectForScripts();  // pixel_aspect_ratio rounded up to two decimals

// ---- Image colours ------------------------------------------------------------------

enum ImageStatisticKind
{
    kImageStatisticMostFrequent,
    kImageStatisticLightest,
    kImageStatisticDarkest,
    kImageStatisticAverageHue,
};
// from-x, to-x, from-y, to-y; y counts rows from the bottom of the image.
struct ImageRegion
{
    int x1 = -1, x2 = 1000000, y1 = -1, y2 = 1000000;
};
// The statistic over the region of the named graphic's pixels (a placeholder for a name no
// image has), palette pictures expanded through their own palette or the game's.
uint32_t MeasureImageColour(const char *name, ImageStatisticKind kind, const ImageRegion &region);
// The most frequent colour of the top (or bottom) row.
uint32_t MeasureImageBorderColour(const char *name, bool top);

// ---- Degrees ------------------------------------------------------------------------

// An angle in degrees, 0 <= a < 360, in single precision.
float AngleToScriptDegrees(uint32_t angle);
