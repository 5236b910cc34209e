// The hud natives. COAL's own rules: coord_sys truncates before its check; the no-offset
// argument of the image functions counts by its presence; images, play_sound and kill_sound
// return nothing; get_text_width needs its size; flags are 1 and 0.

#include "morv/script/coal_hud.h"

#include "ddf/language.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/game_settings.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_ticker.h"
#include "morv/screens/automap.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_text.h"
#include "morv/script/coal_vm.h"
#include "morv/script/hud_services.h"
#include "morv/script/script_api.h"

namespace
{
// COAL numbers are read as doubles; the drawing routines are handed floats.
float Float(coal::VM *vm, int argument)
{
    return static_cast<float>(COALNumber(vm, argument));
}

// An argument that was left out arrives as 0, and the routine called decides what 0 means.
float OptionalFloat(coal::VM *vm, int argument)
{
    return static_cast<float>(COALOptionalNumber(vm, argument, 0));
}

// Reads one vector argument as a colour, its three components in order. A colour therefore takes a
// single argument position, not three.
uint32_t Colour(coal::VM *vm, int argument)
{
    const double *vector = COALVector(vm, argument);
    return VectorToColour(vector[0], vector[1], vector[2]);
}

// The reverse of Colour: the three upper bytes become the vector's components and the lowest byte
// is dropped. 0xFF800040 gives 255, 128, 0.
void ReturnColour(coal::VM *vm, uint32_t colour)
{
    ReturnCOALVector(vm, (colour >> 24) & 0xFF, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF);
}

// Looks up a graphic unless the caller names another kind, as TileImage does. The callers test for
// null and then draw nothing, so a name without an image does not stop the script.
Image *FindImage(coal::VM *vm, int argument, int kind = kImageKindGraphic)
{
    return ImageLookup(COALText(vm, argument), kind, 0);
}

// ---- Drawing state --------------------------------------------------------------------

void CoordSys(coal::VM *vm, int)
{
    const int width = COALInt(vm, 0);
    const int height = COALInt(vm, 1);
    // The smallest size accepted is 64 by 64. A width of 63.9 has already become 63 here and is
    // refused.
    if (width <= 63 || height <= 63)
        StopCOALNative(vm, "Bad hud.coord_sys size: %dx%d\n", width, height);
    SetCoordinateSystem(width, height);
    // Copied after the change above, so that the script's hud.x_left and hud.x_right match the new
    // coordinate system. Setting the system from a script without these two lines would leave the
    // old edges in place.
    SetCOALFloat("hud", "x_left", hud_draw_state.x_left_);
    SetCOALFloat("hud", "x_right", hud_draw_state.x_right_);
}

void TextFont(coal::VM *vm, int)
{
    SetScriptFont(COALText(vm, 0));
}
void TextColor(coal::VM *vm, int)
{
    SetDrawTextColor(Colour(vm, 0));
}
void SetScale(coal::VM *vm, int)
{
    SetScriptScale(Float(vm, 0));
}
void SetAlpha(coal::VM *vm, int)
{
    SetDrawAlpha(Float(vm, 0));
}
void SetRenderWho(coal::VM *vm, int)
{
    // Changes hud_render_player alone. The player module keeps its own choice in hud_query_player,
    // set by player.set_who, so a script that wants another player for both must call both
    // natives. The name passed along is this native's own.
    hud_render_player = SelectScriptPlayer(COALInt(vm, 0), "hud.set_render_who");
}

// ---- Shapes ---------------------------------------------------------------------------

void SolidBox(coal::VM *vm, int)
{
    // Scripts give a corner and a size, while the drawing routine takes two opposite corners: 10,
    // 20, 30, 40 becomes a box from (10, 20) to (40, 60).
    const float x = Float(vm, 0), y = Float(vm, 1);
    DrawSolidBox(x, y, x + Float(vm, 2), y + Float(vm, 3), Colour(vm, 4));
}
void SolidLine(coal::VM *vm, int)
{
    // Unlike the boxes, a line is given by its two end points, so the third and fourth arguments
    // are passed on without adding the first two.
    DrawSolidLine(Float(vm, 0), Float(vm, 1), Float(vm, 2), Float(vm, 3), Colour(vm, 4));
}
void ThinBox(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    DrawThinBox(x, y, x + Float(vm, 2), y + Float(vm, 3), Colour(vm, 4));
}
void GradientBox(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    const float w = Float(vm, 2), h = Float(vm, 3);
    // A braced list is evaluated from left to right, so the colours are stored in the order of
    // arguments 4 to 7. DrawGradientBox gives each position its place in the box, so this order
    // must not change.
    const uint32_t colours[4] = {Colour(vm, 4), Colour(vm, 5), Colour(vm, 6), Colour(vm, 7)};
    DrawGradientBox(x, y, x + w, y + h, colours);
}

// ---- Images ---------------------------------------------------------------------------

void DrawImageNative(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    Image *image = FindImage(vm, 2);
    if (image == nullptr)
        return;
    // Presence alone decides, so a script that passes 0 here still draws without offsets; to keep
    // them it must leave the argument out.
    if (IsCOALArgumentPresent(vm, 3))
        DrawImageWithoutOffsets(x, y, image);
    else
        DrawImage(x, y, image);
}
void StretchImage(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    const float w = Float(vm, 2), h = Float(vm, 3);
    Image *image = FindImage(vm, 4);
    if (image == nullptr)
        return;
    if (IsCOALArgumentPresent(vm, 5))
        DrawStretchedImageWithoutOffsets(x, y, w, h, image);
    else
        DrawStretchedImage(x, y, w, h, image);
}
void ScrollImage(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    Image *image = FindImage(vm, 2);
    // Both scroll amounts are read before the null test, so the arguments are read the same way
    // whether or not the image is found.
    const float sx = Float(vm, 3), sy = Float(vm, 4);
    if (image == nullptr)
        return;
    // The script's amounts change sign in both branches: a scroll of 8 across and 4 down is passed
    // on as -8 and -4.
    if (IsCOALArgumentPresent(vm, 5))
        DrawScrolledImageWithoutOffsets(x, y, image, -sx, -sy);
    else
        DrawScrolledImage(x, y, image, -sx, -sy);
}
void TileImage(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    const float w = Float(vm, 2), h = Float(vm, 3);
    // Tiles come from the textures, unlike the other image natives, which look among the graphics.
    // The same name can therefore give a different result here.
    Image *image = FindImage(vm, 4, kImageKindTexture);
    const float ox = Float(vm, 5), oy = Float(vm, 6);
    if (image != nullptr)
        DrawTiledImage(x, y, w, h, image, ox, oy);
}

// ---- Text and numbers -----------------------------------------------------------------

void DrawTextNative(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    DrawText(x, y, COALText(vm, 2), OptionalFloat(vm, 3));
}
void DrawNumber(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    // Declarations in one statement are initialised in order, so length is read before number. C++
    // leaves the order open for arguments written directly inside a call.
    const int length = COALInt(vm, 2), number = COALInt(vm, 3);
    // The fifth argument is cut to a whole number before the test, so 0.5 counts as off just as 0
    // does.
    DrawScriptNumber(x, y, length, number, COALInt(vm, 4) != 0, OptionalFloat(vm, 5));
}
// The same as DrawNumber with its flag fixed to true. With no flag to pass, the optional last
// argument moves up from position 5 to position 4.
void DrawNum2(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    const int length = COALInt(vm, 2), number = COALInt(vm, 3);
    DrawScriptNumber(x, y, length, number, true, OptionalFloat(vm, 4));
}

// ---- Automap and world view -----------------------------------------------------------

void AutomapColor(coal::VM *vm, int)
{
    // Held in a local so that argument 0 is read before the colour; inside the call below the
    // compiler could choose either order.
    const int number = COALInt(vm, 0);
    SetScriptAutomapColour(number, Colour(vm, 1));
}
void AutomapOption(coal::VM *vm, int)
{
    const int number = COALInt(vm, 0);
    SetScriptAutomapOption(number, COALInt(vm, 1));
}
void AutomapZoom(coal::VM *vm, int)
{
    SetScriptAutomapZoom(Float(vm, 0));
}
void AutomapPlayerArrow(coal::VM *vm, int)
{
    SetAutomapArrowStyle(COALInt(vm, 0));
}
void RenderAutomap(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    const float w = Float(vm, 2), h = Float(vm, 3);
    // The fifth argument may be left out and then counts as 0; the four numbers before it are read
    // without a default.
    RenderScriptAutomap(x, y, w, h, COALOptionalInt(vm, 4, 0));
}
void RenderWorld(coal::VM *vm, int)
{
    const float x = Float(vm, 0), y = Float(vm, 1);
    const float w = Float(vm, 2), h = Float(vm, 3);
    RenderScriptWorld(x, y, w, h, COALOptionalInt(vm, 4, 0));
}

// ---- Game and map facts ---------------------------------------------------------------

void GameMode(coal::VM *vm, int)
{
    vm->ReturnString(GameModeName());
}
void GameName(coal::VM *vm, int)
{
    vm->ReturnString(ScriptGameName());
}
void GameSkill(coal::VM *vm, int)
{
    // Whole numbers such as the skill go back to the script through ReturnFloat like any other
    // number.
    vm->ReturnFloat(game_skill);
}
void MapName(coal::VM *vm, int)
{
    vm->ReturnString(ScriptMapName());
}
void MapTitle(coal::VM *vm, int)
{
    vm->ReturnString(CurrentMapTitle());
}
void MapAuthor(coal::VM *vm, int)
{
    vm->ReturnString(ScriptMapAuthor());
}
void WhichHud(coal::VM *vm, int)
{
    vm->ReturnFloat(screen_hud);
}
void CheckAutomap(coal::VM *vm, int)
{
    ReturnCOALFlag(vm, automap_active);
}
void GetTime(coal::VM *vm, int)
{
    // The result is in tics, not seconds, so a script that measures seconds must divide by the tic
    // rate.
    vm->ReturnFloat(GetTimeInTics());
}
void GamePaused(coal::VM *vm, int)
{
    ReturnCOALFlag(vm, IsGamePausedForScripts());
}
void ErraticismActive(coal::VM *vm, int)
{
    ReturnCOALFlag(vm, erraticism_active);
}
void TimeStopActive(coal::VM *vm, int)
{
    ReturnCOALFlag(vm, time_stop_active);
}
void ScreenAspect(coal::VM *vm, int)
{
    vm->ReturnFloat(ScreenAspectForScripts());
}

// ---- Images and text ------------------------------------------------------------------

void GetImageWidth(coal::VM *vm, int)
{
    vm->ReturnFloat(ScriptImageWidth(COALText(vm, 0)));
}
void GetImageHeight(coal::VM *vm, int)
{
    vm->ReturnFloat(ScriptImageHeight(COALText(vm, 0)));
}
void GetTextWidth(coal::VM *vm, int)
{
    // The text is read first, into a local, which keeps the two arguments in order.
    const char *text = COALText(vm, 0);
    vm->ReturnFloat(EstimateTextWidth(text, Float(vm, 1)));
}
void LookupLDF(coal::VM *vm, int)
{
    vm->ReturnString(ddf_languages.GetText(COALText(vm, 0)));
}

// A region of from-x, to-x, from-y, to-y after the name, each optional.
void ReturnImageStatistic(coal::VM *vm, ImageStatisticKind kind)
{
    const char *name = COALText(vm, 0);
    ImageRegion region;
    // Bounds left out become -1 and 1000000, so the region spans the picture on that side. Giving
    // only 10 and 20 limits x to 10..20 and leaves y at -1..1000000.
    region.x1 = COALOptionalInt(vm, 1, -1);
    region.x2 = COALOptionalInt(vm, 2, 1000000);
    region.y1 = COALOptionalInt(vm, 3, -1);
    region.y2 = COALOptionalInt(vm, 4, 1000000);
    // Shared by the four statistic natives, which differ only in the kind they pass; even the hue
    // comes back as a colour vector.
    ReturnColour(vm, MeasureImageColour(name, kind, region));
}
void GetAverageColor(coal::VM *vm, int)
{
    // Despite the native's name, this asks for the most frequent colour and not for a mean of the
    // pixels.
    ReturnImageStatistic(vm, kImageStatisticMostFrequent);
}
void GetLightestColor(coal::VM *vm, int)
{
    ReturnImageStatistic(vm, kImageStatisticLightest);
}
void GetDarkestColor(coal::VM *vm, int)
{
    ReturnImageStatistic(vm, kImageStatisticDarkest);
}
void GetAverageHue(coal::VM *vm, int)
{
    ReturnImageStatistic(vm, kImageStatisticAverageHue);
}
void GetAverageTopBorderColor(coal::VM *vm, int)
{
    // True selects the top border and false, in the next native, the bottom one. Neither takes a
    // region.
    ReturnColour(vm, MeasureImageBorderColour(COALText(vm, 0), true));
}
void GetAverageBottomBorderColor(coal::VM *vm, int)
{
    ReturnColour(vm, MeasureImageBorderColour(COALText(vm, 0), false));
}

// ---- Sounds and named RTS triggers ----------------------------------------------------

void PlaySound(coal::VM *vm, int)
{
    PlayScriptSound(COALText(vm, 0));
}
void KillSound(coal::VM *vm, int)
{
    KillScriptSound(COALText(vm, 0));
}
void RtsEnable(coal::VM *vm, int)
{
    // The flag passed below means disabled, so false switches the tagged triggers on. An empty tag
    // is left alone.
    const char *tag = COALText(vm, 0);
    if (tag[0] != 0)
        RtsSetTaggedDisabledByName(tag, false);
}
void RtsDisable(coal::VM *vm, int)
{
    // True is the disabled state, the opposite of RtsEnable.
    RtsSetTaggedDisabledByName(COALText(vm, 0), true);
}
// An empty name sets no result.
void RtsIsActive(coal::VM *vm, int)
{
    // A script should pass a name that is not empty if it means to use the answer.
    const char *name = COALText(vm, 0);
    if (name[0] != 0)
        ReturnCOALFlag(vm, RtsIsNamedTagActive(name));
}

// The names are what scripts call, so changing one breaks the scripts that use it, while the
// functions can be renamed freely.
const COALNativeEntry kHudNatives[] = {
    {"hud.coord_sys", CoordSys},
    {"hud.text_font", TextFont},
    {"hud.text_color", TextColor},
    {"hud.set_scale", SetScale},
    {"hud.set_alpha", SetAlpha},
    {"hud.set_render_who", SetRenderWho},
    {"hud.solid_box", SolidBox},
    {"hud.solid_line", SolidLine},
    {"hud.thin_box", ThinBox},
    {"hud.gradient_box", GradientBox},
    {"hud.draw_image", DrawImageNative},
    {"hud.stretch_image", StretchImage},
    {"hud.scroll_image", ScrollImage},
    {"hud.tile_image", TileImage},
    {"hud.draw_text", DrawTextNative},
    {"hud.draw_number", DrawNumber},
    {"hud.draw_num2", DrawNum2},
    {"hud.automap_color", AutomapColor},
    {"hud.automap_option", AutomapOption},
    {"hud.automap_zoom", AutomapZoom},
    {"hud.automap_player_arrow", AutomapPlayerArrow},
    {"hud.render_automap", RenderAutomap},
    {"hud.render_world", RenderWorld},
    {"hud.game_mode", GameMode},
    {"hud.game_name", GameName},
    {"hud.game_skill", GameSkill},
    {"hud.map_name", MapName},
    {"hud.map_title", MapTitle},
    {"hud.map_author", MapAuthor},
    {"hud.which_hud", WhichHud},
    {"hud.check_automap", CheckAutomap},
    {"hud.get_time", GetTime},
    {"hud.game_paused", GamePaused},
    {"hud.erraticism_active", ErraticismActive},
    {"hud.time_stop_active", TimeStopActive},
    {"hud.screen_aspect", ScreenAspect},
    {"hud.get_image_width", GetImageWidth},
    {"hud.get_image_height", GetImageHeight},
    {"hud.get_text_width", GetTextWidth},
    {"hud.lookup_LDF", LookupLDF},
    {"hud.get_average_color", GetAverageColor},
    {"hud.get_average_top_border_color", GetAverageTopBorderColor},
    {"hud.get_average_bottom_border_color", GetAverageBottomBorderColor},
    {"hud.get_lightest_color", GetLightestColor},
    {"hud.get_darkest_color", GetDarkestColor},
    {"hud.get_average_hue", GetAverageHue},
    {"hud.play_sound", PlaySound},
    {"hud.kill_sound", KillSound},
    {"hud.rts_enable", RtsEnable},
    {"hud.rts_disable", RtsDisable},
    {"hud.rts_isactive", RtsIsActive},
};
constexpr int kHudNativeCount = sizeof(kHudNatives) / sizeof(kHudNatives[0]);
// Keeps the table and its stated size in step at compile time; a new native needs both a row and a
// new number here.
static_assert(kHudNativeCount == 51, "the hud module has 51 natives");
}  // namespace

void RegisterCOALHudNatives(coal::VM *vm)
{
    RegisterCOALNatives(vm, kHudNatives, kHudNativeCount);
}
