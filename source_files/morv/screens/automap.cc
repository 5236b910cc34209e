/*
 * Keeps the automap's position, zoom, marks and switches in the shared automap record and changes
 * them from key events, game tics and HUD calls. A pan or zoom key stores only a speed; the tick
 * applies it while the map is open, and releasing the key, or opening or closing the map, ends it.
 * A reset leaves the level's bounds to be read again at the next opening. The routines are local
 * to this file and reached through the screen seams, so BindAutomapSeams must run before input or
 * tics are passed on. Drawing supplies the frame scale that the pan speed depends on.
 */
#include "morv/screens/automap.h"

#include <algorithm>

#include "ddf/language.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/screen_seams.h"
#include "morv/core/settings.h"
#include "morv/screens/automap_drawing.h"
#include "morv/world/level_records.h"

CheatSequence automap_cheat_sequence;

ConsoleVariable automap_gridsize("automap_gridsize", "128", kConsoleVariableFlagArchive, nullptr,
                                 16, 1024);
ConsoleVariable automap_keydoor_text("automap_keydoor_text", "0", kConsoleVariableFlagArchive);
ConsoleVariable automap_debug_collisions("automap_debug_collisions", "0");

namespace
{
constexpr float kPanSpeed = 6.1f;  // frame units per tic at zoom 1
constexpr float kZoomInStep = 1.03f;
// The reciprocal of the step in, so equal holds in and out cancel. At 1.03 a tic the zoom doubles
// in about 24 tics.
constexpr float kZoomOutStep = 1 / 1.03f;
constexpr float kWheelZoomIn = 1.32f;
constexpr float kWheelZoomOut = 0.75757575f;
// Below 0, so the tick's test for a step above 0 leaves the zoom alone.
constexpr float kNoZoomStep = -1;

bool automap_sequence_loaded = false;

float ClampZoom(float zoom)
{
    return std::clamp(zoom, kAutomapSmallestZoom, kAutomapLargestZoom);
}

// Needed whenever the map opens or closes: a key released while the map is closed is not handled
// here, so a stored pan would otherwise run on at the next opening.
void StopMoving()
{
    automap.zoom_step = kNoZoomStep;
    automap.pan_x = 0;
    automap.pan_y = 0;
}

void ClearMarks()
{
    automap.next_mark = 0;
    for (AutomapMark &mark : automap.marks)
        mark = AutomapMark();
}

// The bounds limit panning and map_size sets the drawing scale. Vertices at x -512 and 1536 give
// centre 512 and width 2048; the larger of width and height becomes map_size.
void FindLevelBounds()
{
    AutomapState &a = automap;
    // Without vertices level_vertexes[0] must not be read. The size of -1 makes the frame scale
    // negative, which PanStep answers with 0.
    if (total_level_vertexes <= 0)
    {
        a.minimum_x = a.minimum_y = 0;
        a.maximum_x = a.maximum_y = 0;
        a.centre_x = a.centre_y = 0;
        a.map_size = -1;
        return;
    }
    a.minimum_x = a.maximum_x = level_vertexes[0].x;
    a.minimum_y = a.maximum_y = level_vertexes[0].y;
    for (int i = 1; i < total_level_vertexes; i++)
    {
        a.minimum_x = std::min(a.minimum_x, level_vertexes[i].x);
        a.maximum_x = std::max(a.maximum_x, level_vertexes[i].x);
        a.minimum_y = std::min(a.minimum_y, level_vertexes[i].y);
        a.maximum_y = std::max(a.maximum_y, level_vertexes[i].y);
    }
    a.centre_x = a.minimum_x + (a.maximum_x - a.minimum_x) / 2;
    a.centre_y = a.minimum_y + (a.maximum_y - a.minimum_y) / 2;
    a.map_size = std::max(a.maximum_x - a.minimum_x, a.maximum_y - a.minimum_y);
}

// The map units a pan key moves per tic. The frame scale exists only once the map has
// been drawn: before that no pan is made (a division by 0 would throw the centre away).
float PanStep()
{
    if (automap.frame_scale <= 0 || automap.zoom <= 0)
        return 0;
    // Dividing by both scales keeps the speed on screen the same at any zoom: at zoom 2 and frame
    // scale 0.05 the step is 61 map units, which is 6.1 frame units again (before x is widened).
    return kPanSpeed / automap.zoom / automap.frame_scale;
}

void ToggleWithMessage(bool *value, const char *message_when_on, const char *message_when_off)
{
    // The text is chosen before the flip, so the first message is the one for a value that was on
    // and is now going off.
    ConsoleMessage(1, "%s", ddf_languages.GetText(*value ? message_when_on : message_when_off));
    *value = !*value;
}

void AdvanceRevealCheat(int key)
{
    // The sequence is advanced before deathmatch is tested, so it follows the keys there too but
    // has no effect.
    if (!AdvanceCheatSequence(&automap_cheat_sequence, key) || deathmatch != 0)
        return;
    // Successive cheats go from nothing to all lines, then to lines and things, then back to
    // nothing.
    automap.cheat_level = (automap.cheat_level + 1) % 3;
    automap.show_all_lines = automap.cheat_level > 0;
    automap.show_all_things = automap.cheat_level == 2;
}

// The pan keys, while not following; true for a pan key.
bool StartPanning(int key)
{
    // The step is fixed at the press; zooming while the key is held does not alter it until
    // another key down arrives.
    if (KeyMatchesBinding(key_automap_left, key))
        automap.pan_x = -PanStep();
    else if (KeyMatchesBinding(key_automap_right, key))
        automap.pan_x = PanStep();
    else if (KeyMatchesBinding(key_automap_up, key))
        automap.pan_y = PanStep();
    else if (KeyMatchesBinding(key_automap_down, key))
        automap.pan_y = -PanStep();
    else
        return false;
    return true;
}

// A key press while the map is open; true when used.
bool HandleOpenMapKey(int key)
{
    // The cheat sees every key first and uses none up, so its letters still work as map keys.
    AdvanceRevealCheat(key);
    // While following, pan keys are not taken here and may reach the other bindings or the game's
    // own handlers.
    if (!automap.follow && StartPanning(key))
        return true;
    if (KeyMatchesBinding(key_automap_zoom_in, key))
        automap.zoom_step = kZoomInStep;
    else if (KeyMatchesBinding(key_automap_zoom_out, key))
        automap.zoom_step = kZoomOutStep;
    else if (KeyMatchesBinding(key_automap_follow, key))
        ToggleWithMessage(&automap.follow, "AutoMapFollowOff", "AutoMapFollowOn");
    else if (KeyMatchesBinding(key_automap_grid, key))
    {
        bool grid = automap.grid != 0;
        ToggleWithMessage(&grid, "AutoMapGridOff", "AutoMapGridOn");
        automap.grid = grid ? 1 : 0;
    }
    else if (KeyMatchesBinding(key_automap_mark, key))
    {
        // Marks are numbered from 1 in the message, as they are drawn. After the last slot the
        // index wraps to 0 and the oldest mark is overwritten.
        ConsoleMessage(1, "%s %d", ddf_languages.GetText("AutoMapMarkedSpot"),
                       automap.next_mark + 1);
        automap.marks[automap.next_mark] = {automap.centre_x, automap.centre_y};
        automap.next_mark = (automap.next_mark + 1) % kTotalAutomapMarks;
    }
    else if (KeyMatchesBinding(key_automap_clear, key))
    {
        ConsoleMessage(1, "%s", ddf_languages.GetText("AutoMapMarksClear"));
        ClearMarks();
    }
    else if (key == kKeyWheelUp)
        automap.zoom = ClampZoom(automap.zoom * kWheelZoomIn);
    else if (key == kKeyWheelDown)
        automap.zoom = ClampZoom(automap.zoom * kWheelZoomOut);
    else
        return false;
    return true;
}

void PrepareAutomapForLevelRoutine()
{
    if (!automap_sequence_loaded)
    {
        automap_cheat_sequence = CheatSequence(ddf_languages.GetText("wosk"));
        automap_sequence_loaded = true;
    }
    ClearMarks();
    FindLevelBounds();
    ReserveAutomapLineLists();
    // A zoom already chosen is kept from level to level.
    if (automap.zoom == 0)
        automap.zoom = 2;
}

void ResetAutomapRoutine()
{
    automap_active = false;
    automap.init_pending = true;
    StopMoving();
}

bool HandleAutomapInputRoutine(const InputEvent &event)
{
    const int key = event.data1;
    // Key code 0 is no key: an unbound binding holds 0 and must not match it.
    const bool key_press = event.type == kInputEventKeyDown && key > 0;
    // Tested before the open check, because this key has to work on a closed map as well.
    if (key_press && KeyMatchesBinding(key_map, key))
    {
        if (!automap_active)
        {
            automap_active = true;
            // Bounds must be read before the first tick clamps the centre to them; the pending
            // flag is then cleared so that reopening keeps the centre and marks.
            if (automap.init_pending)
                PrepareAutomapForLevel();
            automap.init_pending = false;
        }
        else
            automap_active = false;
        StopMoving();
        return true;
    }
    if (!automap_active)
        return false;
    if (event.type == kInputEventKeyUp && key > 0)
    {
        if (KeyMatchesBinding(key_automap_left, key) || KeyMatchesBinding(key_automap_right, key))
            automap.pan_x = 0;
        else if (KeyMatchesBinding(key_automap_up, key) || KeyMatchesBinding(key_automap_down, key))
            automap.pan_y = 0;
        else if (KeyMatchesBinding(key_automap_zoom_in, key) ||
                 KeyMatchesBinding(key_automap_zoom_out, key))
            automap.zoom_step = kNoZoomStep;
        // A release is passed on even when it stopped a movement, so other handlers that saw the
        // press can also see its end.
        return false;
    }
    if (!key_press)
        return false;
    return HandleOpenMapKey(key);
}

void TickAutomapRoutine()
{
    if (!automap_active)
        return;
    // While following, the centre is set from the camera at drawing time, so a pan here would be
    // overwritten.
    if (!automap.follow)
    {
        automap.centre_x =
            std::clamp(automap.centre_x + automap.pan_x, automap.minimum_x, automap.maximum_x);
        automap.centre_y =
            std::clamp(automap.centre_y + automap.pan_y, automap.minimum_y, automap.maximum_y);
    }
    if (automap.zoom_step > 0)
        automap.zoom = ClampZoom(automap.zoom * automap.zoom_step);
}
}  // namespace

void SetAutomapColor(int index, uint32_t colour)
{
    if (index < 0 || index >= kTotalAutomapColors)
        ExitWithError("Internal Error: SetAutomapColor: bad colour index %d\n", index);
    automap.colours[index] = colour;
}

void SetAutomapArrowStyle(int style)
{
    if (style == 0 || style == 1)
        automap.arrow_style = style;
}

// The bits are summed, so grid and follow alone give 1 + 16 = 17. The all-map effect is left out:
// passing the result straight to ApplyAutomapState turns that effect off unless the caller adds
// its bit.
void QueryAutomapState(int *bits, float *zoom)
{
    int state = 0;
    state |= automap.grid != 0 ? kAutomapModeGrid : 0;
    state |= automap.show_all_lines ? kAutomapModeShowAllLines : 0;
    state |= automap.show_all_things ? kAutomapModeShowAllThings : 0;
    state |= automap.follow ? kAutomapModeFollow : 0;
    state |= rotate_map ? kAutomapModeRotate : 0;
    state |= automap.hide_lines ? kAutomapModeHideLines : 0;
    *bits = state;
    *zoom = automap.zoom;
}

// A clear bit switches its mode off, so a caller changing one mode must pass the others too. The
// cheat level is not touched and keeps its own count.
void ApplyAutomapState(int bits, float zoom)
{
    automap.grid = (bits & kAutomapModeGrid) != 0 ? 1 : 0;
    automap.all_map_effect = (bits & kAutomapModeAllMap) != 0;
    automap.show_all_lines = (bits & kAutomapModeShowAllLines) != 0;
    automap.show_all_things = (bits & kAutomapModeShowAllThings) != 0;
    automap.follow = (bits & kAutomapModeFollow) != 0;
    rotate_map = (bits & kAutomapModeRotate) != 0;
    automap.hide_lines = (bits & kAutomapModeHideLines) != 0;
    automap.zoom = zoom;
}

void BindAutomapSeams()
{
    screen_seams.prepare_automap_for_level = PrepareAutomapForLevelRoutine;
    screen_seams.reset_automap = ResetAutomapRoutine;
    screen_seams.tick_automap = TickAutomapRoutine;
    screen_seams.handle_automap_input = HandleAutomapInputRoutine;
}
