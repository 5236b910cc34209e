// The Lua binding of the HUD module.

#include "morv/script/compat/lua_hud.h"

#include <cmath>
#include <memory>
#include <string>

#include "ddf/font.h"
#include "ddf/game.h"
#include "ddf/image.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/sound.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/game_settings.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/pixel_composition.h"
#include "morv/images/texture_cache.h"
#include "morv/rts/rts_menu.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/screens/automap.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_text.h"
#include "morv/screens/menus.h"
#include "morv/script/compat/lua_compat.h"
#include "morv/script/compat/lua_vm.h"
#include "morv/script/hud_services.h"
#include "morv/script/script_api.h"
#include "morv/world/sound_effects.h"

namespace
{
// Serves a Lua script's HUD calls by handing them to the engine's drawing, automap, image, sound
// and trigger services. A binding reads its arguments by fixed stack position, converts them to
// floats, ints, packed colours or image pointers, calls the service and returns the number of
// results it pushed. A missing or mistyped number or string raises a Lua error in the check, so
// the service is not reached with half-read arguments. Drawing settings and the render player are
// kept outside these functions, so one call can affect later ones. The table near the end ties
// script names to bindings, and the open function builds the module from it.
float CheckFloat(lua_State *L, int argument)
{
    return static_cast<float>(luaL_checknumber(L, argument));
}

// A script passes a colour as one vector argument, which is packed here into a single 32-bit
// value. PushColourVector does the reverse for the colour queries.
uint32_t CheckColour(lua_State *L, int argument)
{
    double vector[3];
    ReadLuaVector(L, argument, vector);
    return VectorToColour(vector[0], vector[1], vector[2]);
}

// ---- Drawing state --------------------------------------------------------------------

int CoordSys(lua_State *L)
{
    // Sizes are tested as doubles before they become ints, so 63.9 is refused whatever the
    // conversion would make of it, while exactly 64 passes. Either side being too small is enough
    // to stop.
    const double width = luaL_checknumber(L, 1);
    const double height = luaL_checknumber(L, 2);
    if (width < 64 || height < 64)
        ExitWithError("Bad hud.coord_sys size: %fx%f\n", width, height);
    SetCoordinateSystem(ScriptNumberToInt(width), ScriptNumberToInt(height));
    // The margins are read only after SetCoordinateSystem has run, then copied into the script's
    // hud.x_left and hud.x_right. These are plain copies: another change of hud_draw_state does
    // not reach the script until coord_sys is called again or something else writes the variables.
    LuaScriptValue margin;
    margin.numbers[0] = hud_draw_state.x_left_;
    WriteLuaScriptVariable("hud", "x_left", margin);
    margin.numbers[0] = hud_draw_state.x_right_;
    WriteLuaScriptVariable("hud", "x_right", margin);
    return 0;
}

// Only a refused font gives a result, the value false. Success returns nothing, which Lua reads as
// nil, so a script has to compare with false: a plain truth test treats both outcomes alike.
int TextFont(lua_State *L)
{
    if (!SetScriptFont(luaL_checkstring(L, 1)))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    return 0;
}

int TextColor(lua_State *L)
{
    SetDrawTextColor(CheckColour(L, 1));
    return 0;
}

int SetScale(lua_State *L)
{
    SetScriptScale(CheckFloat(L, 1));
    return 0;
}

int SetAlpha(lua_State *L)
{
    SetDrawAlpha(CheckFloat(L, 1));
    return 0;
}

int SetRenderWho(lua_State *L)
{
    hud_render_player = SelectScriptPlayer(CheckLuaInt(L, 1), "hud.set_render_who");
    return 0;
}

// ---- Shapes ---------------------------------------------------------------------------

int SolidBox(lua_State *L)
{
    // Scripts give a position and a size, but the drawing call takes two corners. With x 10, y 20,
    // width 30 and height 40 it gets 10, 20, 40, 60. ThinBox converts in the same way.
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    DrawSolidBox(x, y, x + CheckFloat(L, 3), y + CheckFloat(L, 4), CheckColour(L, 5));
    return 0;
}

int SolidLine(lua_State *L)
{
    // Unlike in the box functions, the third and fourth numbers are passed on unchanged and not
    // added to the first two.
    DrawSolidLine(CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3), CheckFloat(L, 4),
                  CheckColour(L, 5));
    return 0;
}

int ThinBox(lua_State *L)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    DrawThinBox(x, y, x + CheckFloat(L, 3), y + CheckFloat(L, 4), CheckColour(L, 5));
    return 0;
}

int GradientBox(lua_State *L)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    const float w = CheckFloat(L, 3), h = CheckFloat(L, 4);
    // A braced list is evaluated from left to right, so the colours of arguments 5 to 8 land in
    // elements 0 to 3 in that order. All four are required.
    const uint32_t colours[4] = {CheckColour(L, 5), CheckColour(L, 6), CheckColour(L, 7),
                                 CheckColour(L, 8)};
    DrawGradientBox(x, y, x + w, y + h, colours);
    return 0;
}

// ---- Images ---------------------------------------------------------------------------

Image *CheckImage(lua_State *L, int argument, int kind = kImageKindGraphic)
{
    return ImageLookup(luaL_checkstring(L, argument), kind, 0);
}

// The result tells the script whether the name was found, not whether anything became visible on
// the screen.
int PushImageFound(lua_State *L, const Image *image)
{
    lua_pushboolean(L, image != nullptr);
    return 1;
}

int DrawImageFunction(lua_State *L)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    Image *image = CheckImage(L, 3);
    if (image != nullptr)
    {
        // The flag is optional and counts as 0 when left out, so by default the image's own
        // offsets are applied. A non-zero value places the image without them.
        if (OptionalLuaInt(L, 4, 0) != 0)
            DrawImageWithoutOffsets(x, y, image);
        else
            DrawImage(x, y, image);
    }
    return PushImageFound(L, image);
}

int StretchImage(lua_State *L)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    const float w = CheckFloat(L, 3), h = CheckFloat(L, 4);
    Image *image = CheckImage(L, 5);
    if (image != nullptr)
    {
        if (OptionalLuaInt(L, 6, 0) != 0)
            DrawStretchedImageWithoutOffsets(x, y, w, h, image);
        else
            DrawStretchedImage(x, y, w, h, image);
    }
    return PushImageFound(L, image);
}

int ScrollImage(lua_State *L)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    Image *image = CheckImage(L, 3);
    // The scroll amounts are read before the null test, so a bad number raises an error even when
    // the image is missing.
    const float sx = CheckFloat(L, 4), sy = CheckFloat(L, 5);
    if (image != nullptr)
    {
        // Both branches flip the sign of the script's scroll: amounts of 5 and -2 reach the
        // drawing call as -5 and 2. The two calls must keep the same signs, or the offsets flag
        // would also reverse the direction.
        if (OptionalLuaInt(L, 6, 0) != 0)
            DrawScrolledImageWithoutOffsets(x, y, image, -sx, -sy);
        else
            DrawScrolledImage(x, y, image, -sx, -sy);
    }
    return PushImageFound(L, image);
}

int TileImage(lua_State *L)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    const float w = CheckFloat(L, 3), h = CheckFloat(L, 4);
    // Tiling looks the name up as a texture, whereas the other image functions use the default
    // graphic kind. The offsets that follow are passed on with their signs unchanged.
    Image *image = CheckImage(L, 5, kImageKindTexture);
    const float ox = CheckFloat(L, 6), oy = CheckFloat(L, 7);
    if (image != nullptr)
        DrawTiledImage(x, y, w, h, image, ox, oy);
    return PushImageFound(L, image);
}

// ---- Text and numbers -----------------------------------------------------------------

int DrawTextFunction(lua_State *L)
{
    DrawText(CheckFloat(L, 1), CheckFloat(L, 2), luaL_checkstring(L, 3),
             static_cast<float>(luaL_optnumber(L, 4, 0)));
    return 0;
}

// Shared by draw_number and draw_num2, whose arguments agree up to the fourth. The caller names
// the position of the optional size, because draw_number has an alignment flag in between; a size
// left out is 0.
void DrawHudNumber(lua_State *L, bool right_align, int size_argument)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    const int length = CheckLuaInt(L, 3), number = CheckLuaInt(L, 4);
    DrawScriptNumber(x, y, length, number, right_align,
                     static_cast<float>(luaL_optnumber(L, size_argument, 0)));
}

int DrawNumber(lua_State *L)
{
    // The alignment flag at position 5 is required here and moves the size to position 6.
    // draw_number(10, 20, 3, 75, 1) therefore makes the same call as draw_num2(10, 20, 3, 75).
    DrawHudNumber(L, CheckLuaInt(L, 5) != 0, 6);
    return 0;
}

int DrawNum2(lua_State *L)
{
    DrawHudNumber(L, true, 5);
    return 0;
}

// ---- Automap and world view -----------------------------------------------------------

int AutomapColor(lua_State *L)
{
    // Reading the number into a local first fixes the order of the checks. C++ leaves the order of
    // evaluation within one argument list open, so with two bad arguments the reported error could
    // otherwise vary.
    const int number = CheckLuaInt(L, 1);
    SetScriptAutomapColour(number, CheckColour(L, 2));
    return 0;
}

int AutomapOption(lua_State *L)
{
    const int number = CheckLuaInt(L, 1);
    SetScriptAutomapOption(number, CheckLuaInt(L, 2));
    return 0;
}

int AutomapZoom(lua_State *L)
{
    SetScriptAutomapZoom(CheckFloat(L, 1));
    return 0;
}

int AutomapPlayerArrow(lua_State *L)
{
    SetAutomapArrowStyle(CheckLuaInt(L, 1));
    return 0;
}

int RenderAutomap(lua_State *L)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    const float w = CheckFloat(L, 3), h = CheckFloat(L, 4);
    RenderScriptAutomap(x, y, w, h, OptionalLuaInt(L, 5, 0));
    return 0;
}

int RenderWorld(lua_State *L)
{
    const float x = CheckFloat(L, 1), y = CheckFloat(L, 2);
    const float w = CheckFloat(L, 3), h = CheckFloat(L, 4);
    RenderScriptWorld(x, y, w, h, OptionalLuaInt(L, 5, 0));
    return 0;
}

// ---- Game and map facts ---------------------------------------------------------------

int GameMode(lua_State *L)
{
    lua_pushstring(L, GameModeName());
    return 1;
}

int GameName(lua_State *L)
{
    lua_pushstring(L, ScriptGameName());
    return 1;
}

int GameSkill(lua_State *L)
{
    lua_pushinteger(L, game_skill);
    return 1;
}

int MapName(lua_State *L)
{
    // Lua makes its own copy of a pushed string, so the pointer has to stay valid only for this
    // call. The same holds for the other text results.
    lua_pushstring(L, ScriptMapName());
    return 1;
}

int MapTitle(lua_State *L)
{
    lua_pushstring(L, CurrentMapTitle());
    return 1;
}

int MapAuthor(lua_State *L)
{
    lua_pushstring(L, ScriptMapAuthor());
    return 1;
}

int WhichHud(lua_State *L)
{
    lua_pushinteger(L, screen_hud);
    return 1;
}

int CheckAutomap(lua_State *L)
{
    lua_pushboolean(L, automap_active ? 1 : 0);
    return 1;
}

int GetTime(lua_State *L)
{
    lua_pushnumber(L, GetTimeInTics());
    return 1;
}

int GamePaused(lua_State *L)
{
    lua_pushboolean(L, IsGamePausedForScripts());
    return 1;
}

int ErraticismActive(lua_State *L)
{
    lua_pushboolean(L, erraticism_active);
    return 1;
}

int TimeStopActive(lua_State *L)
{
    lua_pushboolean(L, time_stop_active);
    return 1;
}

int ScreenAspect(lua_State *L)
{
    lua_pushnumber(L, ScreenAspectForScripts());
    return 1;
}

// ---- Images and text ------------------------------------------------------------------

int GetImageWidth(lua_State *L)
{
    lua_pushinteger(L, ScriptImageWidth(luaL_checkstring(L, 1)));
    return 1;
}

int GetImageHeight(lua_State *L)
{
    lua_pushinteger(L, ScriptImageHeight(luaL_checkstring(L, 1)));
    return 1;
}

int GetTextWidth(lua_State *L)
{
    // The optional size defaults to 0, as in draw_text. A script must pass the same size to both
    // for the width to describe the text it draws.
    lua_pushnumber(
        L, EstimateTextWidth(luaL_checkstring(L, 1), static_cast<float>(luaL_optnumber(L, 2, 0))));
    return 1;
}

int LookupLDF(lua_State *L)
{
    lua_pushstring(L, ddf_languages.GetText(luaL_checkstring(L, 1)));
    return 1;
}

// Takes the three components from the upper bytes and drops the lowest one. For example,
// 0xFF800040 gives the vector 255, 128, 0, and the final 0x40 is ignored.
int PushColourVector(lua_State *L, uint32_t colour)
{
    PushLuaVector(L, (colour >> 24) & 0xFF, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF);
    return 1;
}

// Reads the optional bounds that follow the image name. The order is x1, x2, y1, y2, so both x
// bounds come before the y bounds and not corner by corner. Each bound has its own default, so a
// script can pass nil for one and still set a later one.
ImageRegion OptionalRegion(lua_State *L)
{
    ImageRegion region;
    region.x1 = OptionalLuaInt(L, 2, -1);
    region.x2 = OptionalLuaInt(L, 3, 1000000);
    region.y1 = OptionalLuaInt(L, 4, -1);
    region.y2 = OptionalLuaInt(L, 5, 1000000);
    return region;
}

// Common path of the four region queries: name, then bounds, then measurement, then the colour as
// a vector. The name pointer stays valid throughout because the string remains at stack position
// 1.
int ImageStatistic(lua_State *L, ImageStatisticKind kind, bool with_region)
{
    const char *name = luaL_checkstring(L, 1);
    const ImageRegion region = with_region ? OptionalRegion(L) : ImageRegion();
    return PushColourVector(L, MeasureImageColour(name, kind, region));
}

// Despite the script name, this asks for the most frequent colour and not for a mean.
// GetAverageHue is the query that uses the averaging kind.
int GetAverageColor(lua_State *L)
{
    return ImageStatistic(L, kImageStatisticMostFrequent, true);
}
int GetLightestColor(lua_State *L)
{
    return ImageStatistic(L, kImageStatisticLightest, true);
}
int GetDarkestColor(lua_State *L)
{
    return ImageStatistic(L, kImageStatisticDarkest, true);
}
int GetAverageHue(lua_State *L)
{
    return ImageStatistic(L, kImageStatisticAverageHue, true);
}
// The border queries accept only the image name and read no bounds. The flag picks the border:
// true here for the top, false in the next function for the bottom.
int GetAverageTopBorderColor(lua_State *L)
{
    return PushColourVector(L, MeasureImageBorderColour(luaL_checkstring(L, 1), true));
}
int GetAverageBottomBorderColor(lua_State *L)
{
    return PushColourVector(L, MeasureImageBorderColour(luaL_checkstring(L, 1), false));
}

// ---- Sounds ---------------------------------------------------------------------------

int PlaySound(lua_State *L)
{
    lua_pushboolean(L, PlayScriptSound(luaL_checkstring(L, 1)));
    return 1;
}

int KillSound(lua_State *L)
{
    lua_pushboolean(L, KillScriptSound(luaL_checkstring(L, 1)));
    return 1;
}

// ---- Named RTS triggers ---------------------------------------------------------------

int RtsDisable(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    // The flag is the disabled state, so true switches the named triggers off.
    RtsSetTaggedDisabledByName(name, true);
    return 0;
}

int RtsIsActive(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    // An empty name is false (no trigger has it), never a missing result.
    lua_pushboolean(L, name[0] != 0 && RtsIsNamedTagActive(name));
    return 1;
}

// The strings are the names scripts use, so changing one breaks the scripts that call it.
// rts_enable has no function of its own here: it shares EnableLuaRtsTagged with the player
// module's rts_enable_tagged.
const luaL_Reg kHudFunctions[] = {
    {"coord_sys", CoordSys},
    {"text_font", TextFont},
    {"text_color", TextColor},
    {"set_scale", SetScale},
    {"set_alpha", SetAlpha},
    {"set_render_who", SetRenderWho},
    {"solid_box", SolidBox},
    {"solid_line", SolidLine},
    {"thin_box", ThinBox},
    {"gradient_box", GradientBox},
    {"draw_image", DrawImageFunction},
    {"stretch_image", StretchImage},
    {"scroll_image", ScrollImage},
    {"tile_image", TileImage},
    {"draw_text", DrawTextFunction},
    {"draw_number", DrawNumber},
    {"draw_num2", DrawNum2},
    {"automap_color", AutomapColor},
    {"automap_option", AutomapOption},
    {"automap_zoom", AutomapZoom},
    {"automap_player_arrow", AutomapPlayerArrow},
    {"render_automap", RenderAutomap},
    {"render_world", RenderWorld},
    {"game_mode", GameMode},
    {"game_name", GameName},
    {"game_skill", GameSkill},
    {"map_name", MapName},
    {"map_title", MapTitle},
    {"map_author", MapAuthor},
    {"which_hud", WhichHud},
    {"check_automap", CheckAutomap},
    {"get_time", GetTime},
    {"game_paused", GamePaused},
    {"erraticism_active", ErraticismActive},
    {"time_stop_active", TimeStopActive},
    {"screen_aspect", ScreenAspect},
    {"get_image_width", GetImageWidth},
    {"get_image_height", GetImageHeight},
    {"get_text_width", GetTextWidth},
    {"lookup_LDF", LookupLDF},
    {"get_average_color", GetAverageColor},
    {"get_average_top_border_color", GetAverageTopBorderColor},
    {"get_average_bottom_border_color", GetAverageBottomBorderColor},
    {"get_lightest_color", GetLightestColor},
    {"get_darkest_color", GetDarkestColor},
    {"get_average_hue", GetAverageHue},
    {"play_sound", PlaySound},
    {"kill_sound", KillSound},
    {"rts_enable", EnableLuaRtsTagged},
    {"rts_disable", RtsDisable},
    {"rts_isactive", RtsIsActive},
    {nullptr, nullptr},
};
// The closing null entry takes up an array element but is not a function, hence the minus one: 52
// elements give 51.
constexpr int kHudFunctionCount = sizeof(kHudFunctions) / sizeof(kHudFunctions[0]) - 1;
// Stops the build when a function is added or removed without updating this number.
static_assert(kHudFunctionCount == 51, "the HUD module has 51 functions");
}  // namespace

// Returning 1 hands the new module table to Lua as the single result.
int OpenLuaHudModule(lua_State *L)
{
    CreateLuaModuleTable(L, kHudFunctions, kHudFunctionCount);
    return 1;
}
