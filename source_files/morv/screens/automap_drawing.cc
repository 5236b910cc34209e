/*
 * Draws the automap for one frame from the level's lines, the players and, when shown, the other
 * things. Drawing begins by setting the frame, line alpha and rotation that later steps share,
 * then queues lines by width in map coordinates that are already turned. A flush converts them to
 * screen vertices, so the centre, zoom and frame must stay unchanged between queueing and
 * flushing. The grid is flushed first to lie underneath, and marks and key labels come last to lie
 * on top. Choosing a keyed door's colour also records its label, which the label step draws and
 * clears.
 */
#include "morv/screens/automap_drawing.h"

#include <algorithm>
#include <cmath>

#include "ddf/line_type.h"
#include "ddf/states.h"
#include "ddf/style.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/bam_angle.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/console.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/tic_counters.h"
#include "morv/core/window.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/render/draw_pools.h"
#include "morv/render/things.h"
#include "morv/rules/player.h"
#include "morv/screens/automap.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/hud_text.h"
#include "morv/screens/menus.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

// The lists only borrow records from the automap_lines pool. A pointer is good until the next
// flush, after which its record is handed out again.
std::vector<AutomapLine *> automap_line_lists[kTotalAutomapLineLists];
// Positions are frame coordinates, good only for the frame in which they were recorded.
std::vector<AutomapKeyLabel> automap_key_labels;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kWidenX = 1.2f;   // widens x for Doom's non-square pixels
constexpr float kStepLimit = 24;  // a floor change above this is a high step
constexpr float kGridLineReach = 9000000;
constexpr int kMaximumGridLines = 1023;
constexpr int kLeastGridSize = 4;
constexpr int kUnitBatchVertices = 16382;  // a new unit and batch start at this count
constexpr float kLeastCollisionHalfSize = 2;
constexpr uint32_t kOpaqueBlack = 0x000000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int kPowerAllMap = 4;  // the DDF power number of the all-map power

constexpr uint32_t kLineFlagSecret = 0x20;
constexpr uint32_t kLineFlagNeverOnAutomap = 0x80;

// The pulsing list's entry is not used: FlushAutomapLines takes that width from
// AutomapKeyDoorPulseWidth.
constexpr float kListWidths[kTotalAutomapLineLists] = {1.0f, 1.5f, 3.5f, 0.0f};

// A figure line in figure units: x forward, y to the left.
struct FigureLine
{
    float x1, y1, x2, y2;
};

// The tip is at x = 1, in the facing direction. With a radius of 20 it lies 20 map units ahead,
// and the rear corners lie 10 behind and 14 to either side.
const FigureLine kThingTriangle[] = {
    {-0.5f, -0.7f, 1, 0},
    {1, 0, -0.5f, 0.7f},
    {-0.5f, 0.7f, -0.5f, -0.7f},
};

const FigureLine kPlayerArrow[] = {
    {-0.875f, 0, 1, 0},
    {1, 0, 0.5f, 0.25f},
    {1, 0, 0.5f, -0.25f},
    {-0.875f, 0, -1.125f, 0.25f},
    {-0.875f, 0, -1.125f, -0.25f},
    {-0.625f, 0, -0.875f, 0.25f},
    {-0.625f, 0, -0.875f, -0.25f},
};

const FigureLine kCheatArrow[] = {
    {-0.875f, 0, 1, 0},
    {1, 0, 0.5f, 0.167f},
    {1, 0, 0.5f, -0.167f},
    {-0.875f, 0, -1.125f, 0.167f},
    {-0.875f, 0, -1.125f, -0.167f},
    {-0.625f, 0, -0.875f, 0.167f},
    {-0.625f, 0, -0.875f, -0.167f},
    {-0.5f, 0, -0.5f, -0.167f},
    {-0.5f, -0.167f, -0.333f, -0.167f},
    {-0.333f, -0.167f, -0.333f, 0.25f},
    {-0.167f, 0, -0.167f, -0.167f},
    {-0.167f, -0.167f, 0, -0.167f},
    {0, -0.167f, 0, 0.25f},
    {0.167f, 0.25f, 0.167f, -0.143f},
    {0.167f, -0.143f, 0.198f, -0.174f},
    {0.198f, -0.174f, 0.267f, -0.143f},
};

const FigureLine kArrowStyle1[] = {
    {-0.75f, 0, 0, 0},
    {-0.75f, 0.125f, 1, 0},
    {-0.75f, -0.125f, 1, 0},
    {-0.75f, -0.25f, -0.75f, 0.25f},
    {-0.875f, -0.25f, -0.875f, 0.25f},
    {-0.875f, -0.25f, -0.75f, -0.25f},
    {-0.875f, 0.25f, -0.75f, 0.25f},
    {-1.125f, 0.125f, -1.125f, -0.125f},
    {-1.125f, 0.125f, -0.875f, 0.125f},
    {-1.125f, -0.125f, -0.875f, -0.125f},
};

struct Figure
{
    const FigureLine *lines;
    int count;
};

// Takes the count from the array's type, so a figure can gain or lose lines without a number to
// keep in step. The array must outlive the figure, as only its address is kept.
template <int N>
constexpr Figure MakeFigure(const FigureLine (&lines)[N])
{
    return {lines, N};
}

// Keyed-door colours by key bits, tried in this order; a label goes with each.
struct KeyDoorColour
{
    int32_t keys;
    bool exact;  // the key bits must be these, not merely include them
    uint32_t colour;
};
// The first match wins, so the exact entry must come before the single colours, which would
// otherwise claim its doors. A door with blue and red card bits alone takes the blue entry.
const KeyDoorColour kKeyDoorColours[] = {
    {kKeysDoomCardsAndSkulls, true, 0xFF00FFFF},
    {kKeysBlueCard | kKeysBlueSkull, false, 0x0000FFFF},
    {kKeysYellowCard | kKeysYellowSkull, false, 0xFFFF00FF},
    {kKeysRedCard | kKeysRedSkull, false, 0xFF0000FF},
    {kKeysGreenCard | kKeysGreenSkull, false, 0x00FF00FF},
};
constexpr uint32_t kOtherKeyDoorColour = 0xA020F0FF;

// The frame, camera and rotation reference of the drawing under way.
struct AutomapFrame
{
    float x = 0, y = 0, w = 0, h = 0;
    MapObject *camera = nullptr;
    float view_x = 0, view_y = 0;
    BAMAngle view_angle = 0;
    float rotate_cos = 1, rotate_sin = 0;  // the turn by 90 degrees less the view angle
    float line_alpha = 1;
};
// Valid only after SetUpFrame, DrawBackground and SetUpRotation have each filled in their part.
AutomapFrame frame;
int automap_line_count = 0;  // records of the pool handed out this frame

// With the console, a pause or the menu up, objects are drawn at their current place instead of
// being blended.
bool IsTimeStanding()
{
    return console_visible != 0 || paused || menu_active;
}

// The object's position between its last two tics unless time stands.
void InterpolatedPosition(const MapObject *mo, float *x, float *y)
{
    if (IsTimeStanding() || mo->old_x == kNoInterpolation)
    {
        *x = mo->x;
        *y = mo->y;
        return;
    }
    // With old_x 100, x 108 and a fraction of 0.25 the object is drawn at 102.
    const float f = fractional_tic;
    *x = mo->old_x + (mo->x - mo->old_x) * f;
    *y = mo->old_y + (mo->y - mo->old_y) * f;
}

BAMAngle InterpolatedAngle(const MapObject *mo)
{
    // The angle goes by the interpolate flag and the position by old_x, so one can be blended
    // without the other.
    if (IsTimeStanding() || !mo->interpolate)
        return mo->angle;
    return BlendAngle(mo->old_angle, mo->angle, fractional_tic);
}

double BAMToRadians(BAMAngle angle)
{
    // A full turn is 2 to the 32nd, so a quarter turn, 0x40000000, becomes pi / 2. Unsigned
    // wrapping keeps sums and differences of angles within one turn.
    return angle * (2 * kPi / 4294967296.0);
}

// With a frame 320 wide at x 0, frame scale 0.05 and zoom 2, a point 100 units east of the centre
// lands at 160 + 0.1 x 100 x 1.2 = 172.
float MapToFrameX(float map_x)
{
    return frame.x + frame.w / 2 +
           automap.frame_scale * automap.zoom * (map_x - automap.centre_x) * kWidenX;
}

float MapToFrameY(float map_y)
{
    // Subtracted because map y grows northwards and frame y downwards: in a frame 200 high at y 0
    // with the same scale, 100 units north gives 90.
    return frame.y + frame.h / 2 - automap.frame_scale * automap.zoom * (map_y - automap.centre_y);
}

// A map point turned about the view point so that the view direction points up.
void RotatePoint(float *x, float *y)
{
    if (!rotate_map)
        return;
    // Facing east the turn is 90 degrees, so a point 10 units east of the viewer moves to 10 units
    // north of it, which is up on the map. Both differences are taken before either coordinate is
    // overwritten.
    const float dx = *x - frame.view_x, dy = *y - frame.view_y;
    *x = frame.view_x + dx * frame.rotate_cos - dy * frame.rotate_sin;
    *y = frame.view_y + dx * frame.rotate_sin + dy * frame.rotate_cos;
}

bool IsInsideFrame(float frame_x, float frame_y)
{
    return frame_x >= frame.x && frame_x <= frame.x + frame.w && frame_y >= frame.y &&
           frame_y <= frame.y + frame.h;
}

AutomapLine *GetAutomapLine()
{
    // The pool grows only when each record is in use this frame. It holds pointers, so growing it
    // does not move records that are already in the lists.
    if (automap_line_count == static_cast<int>(automap_lines.size()))
        automap_lines.push_back(new AutomapLine());
    return automap_lines[automap_line_count++];
}

// Queues a line in map coordinates (already turned) with the line alpha in its colour.
void QueueLine(int list, float x1, float y1, float x2, float y2, uint32_t colour)
{
    AutomapLine *line = GetAutomapLine();
    // The colour's low byte is its alpha and is replaced: a line alpha of 0.5 gives 127, whatever
    // alpha the colour had.
    const uint32_t alpha = static_cast<uint32_t>(frame.line_alpha * 255.0f) & 0xFF;
    *line = {x1, y1, x2, y2, (colour & 0xFFFFFF00u) | alpha};
    automap_line_lists[list].push_back(line);
}

void SetUpFrame(float x, float y, float w, float h, MapObject *camera)
{
    frame.x = x;
    frame.y = y;
    frame.w = w;
    frame.h = h;
    frame.camera = camera;
    // At zoom 1 the level's longer extent covers half the larger frame side, before x is widened.
    // A 320 wide frame and a map size of 3200 give 0.05, so zoom 2 fills the 320.
    automap.frame_scale = std::max(w, h) / automap.map_size * 0.5f;
    // Done at each drawing rather than each tic, so the followed map scrolls as smoothly as the
    // camera moves.
    if (automap.follow)
        InterpolatedPosition(camera, &automap.centre_x, &automap.centre_y);
}

void DrawBackground()
{
    // Read before the background's translucency replaces it; otherwise the lines would fade with
    // the background.
    frame.line_alpha = GetDrawAlpha();
    const StyleDefinition *definition = automap_style->definition_;
    SetDrawAlpha(definition->background_.translucency_);
    // An image is placed at fixed HUD coordinates, whatever the frame, while the plain colour
    // fills just the frame.
    if (automap_style->background_image_ != nullptr)
    {
        if (definition->special_ != 0)
            DrawTiledImage(-90, 0, 500, 200, automap_style->background_image_, 0, 0);
        else
            DrawStretchedImage(-90, 0, 500, 200, automap_style->background_image_, 0, 0, nullptr);
    }
    else
    {
        const uint32_t colour = definition->background_.colour_ != kPackedColourNone
                                    ? definition->background_.colour_
                                    : kOpaqueBlack;
        DrawSolidBox(frame.x, frame.y, frame.x + frame.w, frame.y + frame.h, colour);
    }
    SetDrawAlpha(frame.line_alpha);
}

void SetUpRotation()
{
    // The pivot is the camera, not the map's centre, so on a map that is panned away the level
    // still turns about the viewer.
    InterpolatedPosition(frame.camera, &frame.view_x, &frame.view_y);
    frame.view_angle = InterpolatedAngle(frame.camera);
    const double turn = BAMToRadians(kBAMAngle90 - frame.view_angle);
    frame.rotate_cos = static_cast<float>(std::cos(turn));
    frame.rotate_sin = static_cast<float>(std::sin(turn));
}

void QueueGrid()
{
    // The grid lines run along the map's axes and are not turned, so they would not fit a rotated
    // map.
    if (automap.grid == 0 || rotate_map)
        return;
    const float g = static_cast<float>(std::max(automap_gridsize.value_, kLeastGridSize));
    // Starting from a multiple of the grid size pins the lines to the map as the centre moves:
    // centre 300 with size 128 starts at 256, and -300 at -256.
    const float u = std::trunc(automap.centre_x / g) * g;
    const float v = std::trunc(automap.centre_y / g) * g;
    const uint32_t colour = automap.colours[kAutomapColourGrid];
    // Lines go out in pairs from u: i = 1 gives u, 2 gives u + g, 3 gives u - g. It ends once both
    // lines of a pair lie beyond the frame, or at the cap after 511 pairs. In a 320 wide frame at
    // centre 300, size 128 and 0.12 frame units per map unit, the pair at 11 steps falls at -14.24
    // and 323.68, so 21 lines are queued.
    for (int i = 1; i <= kMaximumGridLines; i++)
    {
        const float step = g * static_cast<float>(i / 2);
        if (MapToFrameX(u - step) < frame.x && MapToFrameX(u + step) >= frame.x + frame.w)
            break;
        const float at = (i & 1) ? u - step : u + step;
        QueueLine(kAutomapListThin, at, -kGridLineReach, at, kGridLineReach, colour);
    }
    for (int i = 1; i <= kMaximumGridLines; i++)
    {
        const float step = g * static_cast<float>(i / 2);
        // The sides are swapped against the x loop because a larger map y lies higher in the
        // frame.
        if (MapToFrameY(v + step) < frame.y && MapToFrameY(v - step) >= frame.y + frame.h)
            break;
        const float at = (i & 1) ? v - step : v + step;
        QueueLine(kAutomapListThin, -kGridLineReach, at, kGridLineReach, at, colour);
    }
    // Flushing the grid alone puts it beneath whatever is queued afterwards.
    FlushAutomapLines();
}

bool BothBeyondOneSide(float fx1, float fy1, float fx2, float fy2)
{
    // A cheap rejection, not a clip: a slanted line that passes outside a corner is still queued,
    // but no line that crosses the frame is lost.
    return (fx1 < frame.x && fx2 < frame.x) ||
           (fx1 > frame.x + frame.w && fx2 > frame.x + frame.w) ||
           (fy1 < frame.y && fy2 < frame.y) || (fy1 > frame.y + frame.h && fy2 > frame.y + frame.h);
}

bool HasAllMapPower(const MapObject *camera)
{
    const Player *player = camera != nullptr ? camera->player_ : nullptr;
    // The all-map effect also needs a camera that belongs to a player.
    return player != nullptr && (automap.all_map_effect || player->powers_[kPowerAllMap] != 0);
}

// Walks both solid extrafloor lists from the bottom; true when they match in every height.
bool HaveSimilarExtrafloors(const sector_t *front, const sector_t *back)
{
    if (front->tag == back->tag)
        return true;
    const extrafloor_t *f = front->bottom_ef, *b = back->bottom_ef;
    for (; f != nullptr && b != nullptr; f = f->higher, b = b->higher)
    {
        if (!AlmostEqualFloats(f->top_h, b->top_h) || !AlmostEqualFloats(f->bottom_h, b->bottom_h))
            return false;
    }
    // Both lists must end together; a floor left over in one means the sectors differ.
    return f == nullptr && b == nullptr;
}

bool ExtrafloorsDiffer(const sector_t *front, const sector_t *back)
{
    // Comparing the counts first saves the walk when they differ. With no extrafloors in front,
    // one behind is enough to differ.
    if (front->extrafloor_used > 0)
        return front->extrafloor_used != back->extrafloor_used ||
               !HaveSimilarExtrafloors(front, back);
    return back->extrafloor_used > 0;
}

uint32_t ChooseKeyDoorColour(int32_t keys, bool *labelled)
{
    *labelled = true;
    // Tested first because this bit may be set along with particular keys, which would otherwise
    // pick a single colour.
    if (keys & kKeysAllRequired)
        return kOtherKeyDoorColour;
    for (const KeyDoorColour &entry : kKeyDoorColours)
    {
        if (entry.exact ? keys == entry.keys : (keys & entry.keys) != 0)
            return entry.colour;
    }
    *labelled = false;
    // Key bits outside the table still mark the door in this colour, but without a label.
    return kOtherKeyDoorColour;
}

void QueueLevelLines()
{
    if (automap.hide_lines)
        return;
    if (total_level_lines > 0 && level_lines == nullptr)
        ExitWithError("Internal Error: RenderAutomap: no line array for %d lines\n",
                      total_level_lines);
    const bool all_map = HasAllMapPower(frame.camera);
    // A line already mapped is drawn unless its flag keeps it off the map; the cheat shows lines
    // regardless of either. The all-map power adds unmapped lines except those kept off, and marks
    // them as not seen.
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        const bool never = (line.flags & kLineFlagNeverOnAutomap) != 0;
        bool seen;
        if (line.flags & kLineFlagMapped)
        {
            if (never && !automap.show_all_lines)
                continue;
            seen = true;
        }
        else if (automap.show_all_lines)
            seen = true;
        else if (all_map && !never)
            seen = false;
        else
            continue;
        float x1 = line.vert1->x, y1 = line.vert1->y, x2 = line.vert2->x, y2 = line.vert2->y;
        RotatePoint(&x1, &y1);
        RotatePoint(&x2, &y2);
        const float fx1 = MapToFrameX(x1), fy1 = MapToFrameY(y1);
        const float fx2 = MapToFrameX(x2), fy2 = MapToFrameY(y2);
        // Rejecting the line before its colour is chosen also keeps labels from being recorded for
        // doors outside the frame.
        if (BothBeyondOneSide(fx1, fy1, fx2, fy2))
            continue;
        uint32_t colour = automap.colours[kAutomapColourPlain];
        int list = kAutomapListLevel;
        // An unseen line skips the choice and stays plain, so the all-map power gives away no
        // heights, secrets or key doors. A seen line with nothing to show is dropped.
        if (seen &&
            !ChooseAutomapLineColour(line, (fx1 + fx2) / 2, (fy1 + fy2) / 2, &colour, &list))
            continue;
        QueueLine(list, x1, y1, x2, y2, colour);
    }
}

// The figure about the map point (x, y) (already turned), at the angle, f map units a figure
// unit.
void QueueFigure(const Figure &figure, float x, float y, BAMAngle angle, float radius,
                 uint32_t colour)
{
    // The caller has turned the position but not the angle. An object facing the same way as the
    // camera ends at 90 degrees, pointing up.
    if (rotate_map)
        angle += kBAMAngle90 - frame.view_angle;
    const double radians = BAMToRadians(angle);
    const float c = static_cast<float>(std::cos(radians)),
                s = static_cast<float>(std::sin(radians));
    const float scale = automap.zoom * automap.frame_scale;
    // A figure unit covers at least 2 frame units, so figures stay visible when zoomed out: with a
    // scale of 0.1, a radius of 16 is raised to 20.
    const float f = std::max(2 / scale, radius);
    for (int i = 0; i < figure.count; i++)
    {
        const FigureLine &l = figure.lines[i];
        QueueLine(kAutomapListThin, x + (l.x1 * c - l.y1 * s) * f, y + (l.x1 * s + l.y1 * c) * f,
                  x + (l.x2 * c - l.y2 * s) * f, y + (l.x2 * s + l.y2 * c) * f, colour);
    }
}

void QueueCollisionBox(const MapObject *mo, uint32_t colour)
{
    const float r = std::max(mo->radius, kLeastCollisionHalfSize);
    float x = 0, y = 0;
    InterpolatedPosition(mo, &x, &y);
    // The corners run round the box before they are turned, so the box rotates with the map; the
    // index modulo 4 joins the last corner to the first.
    float corners[4][2] = {{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}};
    for (float(&corner)[2] : corners)
        RotatePoint(&corner[0], &corner[1]);
    for (int i = 0; i < 4; i++)
    {
        const float *a = corners[i], *b = corners[(i + 1) % 4];
        QueueLine(kAutomapListLevel, a[0], a[1], b[0], b[1], colour);
    }
}

// The object's turned map position; false when its frame position is outside the frame.
bool PlaceObject(const MapObject *mo, float *x, float *y)
{
    InterpolatedPosition(mo, x, y);
    RotatePoint(x, y);
    // Only the object's centre is tested, so a figure vanishes whole once its centre leaves the
    // frame.
    return IsInsideFrame(MapToFrameX(*x), MapToFrameY(*y));
}

Figure PlayerFigure()
{
    // A chosen arrow style outranks the cheat arrow.
    if (automap.arrow_style == 1)
        return MakeFigure(kArrowStyle1);
    if (automap.cheat_level != 0)
        return MakeFigure(kCheatArrow);
    return MakeFigure(kPlayerArrow);
}

void QueuePlayers()
{
    // In deathmatch only the displayed player is shown, so opponents' positions stay hidden.
    const bool show_others = deathmatch == 0 && total_players > 1;
    const uint32_t colour = automap.colours[kAutomapColourPlayer];
    for (int i = 0; i < total_players && i < kMaximumPlayers; i++)
    {
        const Player *player = players[i];
        if (player == nullptr || (i != display_player && !show_others))
            continue;
        const MapObject *mo = player->map_object_;
        float x = 0, y = 0;
        if (mo == nullptr || !PlaceObject(mo, &x, &y))
            continue;
        // A player's box is drawn in addition to the arrow, whereas for other things the box
        // replaces the triangle.
        if (automap_debug_collisions.value_ != 0)
            QueueCollisionBox(mo, colour);
        QueueFigure(PlayerFigure(), x, y, InterpolatedAngle(mo), mo->radius, colour);
    }
}

uint32_t ThingColour(const MapObject *mo)
{
    // The order decides for objects with several flags: a monster that is also special gets the
    // item colour.
    if (mo->flags & kMapObjectFlagSpecial)
        return automap.colours[kAutomapColourItem];
    if (mo->flags & kMapObjectFlagMissile)
        return automap.colours[kAutomapColourMissile];
    if (mo->extendedflags & kExtendedFlagMonster)
        return automap.colours[mo->health <= 0 ? kAutomapColourDeadMonster : kAutomapColourMonster];
    return automap.colours[kAutomapColourThing];
}

void QueueThings()
{
    if (!automap.show_all_things)
        return;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        float x = 0, y = 0;
        // Players are left to QueuePlayers, and an object can still be in the list after its
        // removal.
        if (mo->player_ != nullptr || mo->IsRemoved() || !PlaceObject(mo, &x, &y))
            continue;
        const uint32_t colour = ThingColour(mo);
        if (automap_debug_collisions.value_ != 0)
            QueueCollisionBox(mo, colour);
        else
            QueueFigure(MakeFigure(kThingTriangle), x, y, InterpolatedAngle(mo), mo->radius,
                        colour);
    }
}

HudFont *AutomapTextFont()
{
    return automap_style->fonts_[kTextStyleText];
}

void DrawMarks()
{
    SetDrawFont(AutomapTextFont());
    SetDrawAlignment(kHudAlignCentre, kHudAlignCentre);
    for (int i = 0; i < kTotalAutomapMarks; i++)
    {
        const AutomapMark &mark = automap.marks[i];
        // The x coordinate alone tells whether a slot is empty.
        if (AlmostEqualFloats(mark.x, kAutomapEmptyMark))
            continue;
        float x = mark.x, y = mark.y;
        RotatePoint(&x, &y);
        // The slot index becomes a single digit, so slot 0 shows 1, the number given in the
        // message when it was placed.
        const char digit[2] = {static_cast<char>('1' + i), 0};
        DrawText(MapToFrameX(x), MapToFrameY(y), digit);
    }
    // The draw settings are shared with other HUD drawing, so they are put back afterwards.
    SetDrawFont(nullptr);
    SetDrawAlignment(kHudAlignStart, kHudAlignStart);
}

void DrawKeyLabels()
{
    const int mode = automap_keydoor_text.value_;
    if (mode == 0)
    {
        // Emptied here too, so nothing recorded earlier appears if the setting is turned on later.
        automap_key_labels.clear();
        return;
    }
    if (mode == 1)
    {
        if (AutomapTextFont() == nullptr)
            ExitWithError("Internal Error: RenderAutomap: the automap style has no text font\n");
        SetDrawFont(AutomapTextFont());
        SetDrawTextColor(kWhite);
    }
    SetDrawAlignment(kHudAlignCentre, kHudAlignCentre);
    for (const AutomapKeyLabel &label : automap_key_labels)
    {
        if (mode == 1)
        {
            const std::string text = AutomapKeyLabelText(label.keys);
            if (!text.empty())
                DrawText(label.x, label.y, text.c_str(), automap.zoom * 0.75f);
        }
        else if (Image *image = AutomapKeyLabelImage(label.keys))
        {
            // The height follows the zoom and the width keeps the image's shape: at zoom 4 a 16 by
            // 32 image is drawn 4 wide and 8 high.
            const float size = 2 * automap.zoom;
            DrawStretchedImageWithoutOffsets(label.x, label.y,
                                             size * image->width_ / image->height_, size, image);
        }
    }
    if (mode == 1)
    {
        SetDrawFont(nullptr);
        SetDrawTextColor(kHudTextColourNone);
    }
    SetDrawAlignment(kHudAlignStart, kHudAlignStart);
    // Without this, each frame's labels would be added to those of the frames before.
    automap_key_labels.clear();
}

// One list as line units of up to 16383 vertices.
void DrawLineList(const std::vector<AutomapLine *> &list)
{
    StartUnitBatch(false);
    UnitVertex *vertices = nullptr;
    int written = 0;
    for (const AutomapLine *line : list)
    {
        // A unit is begun only when a line needs one, so a list that ends exactly on a full unit
        // leaves no empty one open.
        if (vertices == nullptr)
        {
            vertices = BeginRenderUnit(GL_LINES, kAutomapUnitVertices, kTextureEnvironmentDisable,
                                       0, kTextureEnvironmentDisable, 0, 0, kBlendingAlpha);
            written = 0;
        }
        const float ends[2][2] = {{line->x1, line->y1}, {line->x2, line->y2}};
        for (const auto &end : ends)
        {
            UnitVertex &vertex = vertices[written++];
            // Resets the fields not set below, since the unit's memory may hold earlier vertices.
            vertex = UnitVertex();
            vertex.rgba = line->colour;
            vertex.position[0] = HudToScreenX(MapToFrameX(end[0]));
            vertex.position[1] = HudToScreenY(MapToFrameY(end[1]));
            vertex.position[2] = 0;
        }
        // Two vertices go in per line, so the count is even and reaches the limit exactly, after
        // 8191 lines. No line is split between units.
        if (written >= kUnitBatchVertices)
        {
            EndRenderUnit(written);
            FinishUnitBatch();
            StartUnitBatch(false);
            vertices = nullptr;
        }
    }
    if (vertices != nullptr)
        EndRenderUnit(written);
    // Finished here because the caller changes the line width before the next list.
    FinishUnitBatch();
}
}  // namespace

float AutomapKeyDoorPulseWidth(int game_tic)
{
    // The remainder of a negative number is negative in C++; adding 32 brings it into 0..31, so
    // tic -1 gives 31.
    const int t = ((game_tic % 32) + 32) % 32;
    return t < 16 ? 2.0f - 0.1f * t : 2.0f + 0.1f * t;
}

// Tests run from the most to the least telling, and the first that holds sets the colour. False
// means a two-sided line with no visible difference, and the colour is then left as it was. The
// label position must be in frame coordinates, and the call may add to automap_key_labels.
bool ChooseAutomapLineColour(const line_t &line, float label_x, float label_y, uint32_t *colour,
                             int *list)
{
    const uint32_t *colours = automap.colours;
    const sector_t *front = line.front_sector, *back = line.back_sector;
    *list = kAutomapListLevel;
    // A one-sided line ends here, keyed or not, since the tests below read both sectors.
    if (front == nullptr || back == nullptr)
    {
        *colour = colours[kAutomapColourWall];
        return true;
    }
    if (line.special != nullptr && line.special->keys_ != 0)
    {
        bool labelled = false;
        *colour = ChooseKeyDoorColour(line.special->keys_, &labelled);
        *list = automap_keydoor_blink ? kAutomapListPulsing : kAutomapListKeyDoor;
        // When all keys are required the other bits are dropped, because the label functions
        // compare for exactly that value.
        if (labelled && automap_keydoor_text.value_ >= 1)
            automap_key_labels.push_back({label_x, label_y,
                                          (line.special->keys_ & kKeysAllRequired)
                                              ? kKeysAllRequired
                                              : line.special->keys_});
        return true;
    }
    // Placed before the height tests so that a secret line looks like a plain wall, even where the
    // floors differ, until the cheat is on. Below, a floor change of exactly 24 is still a step
    // and 25 is a high step.
    if (line.flags & kLineFlagSecret)
        *colour = colours[automap.show_all_lines ? kAutomapColourSecret : kAutomapColourWall];
    else if (!AlmostEqualFloats(front->f_h, back->f_h))
        *colour = colours[std::fabs(back->f_h - front->f_h) > kStepLimit ? kAutomapColourHighStep
                                                                         : kAutomapColourStep];
    else if (!AlmostEqualFloats(front->c_h, back->c_h))
        *colour = colours[kAutomapColourCeiling];
    else if (ExtrafloorsDiffer(front, back))
        *colour = colours[kAutomapColourHighStep];
    else if (automap.show_all_lines)
        *colour = colours[kAutomapColourPlain];
    else if (line.slide_door != nullptr)
        *colour = colours[kAutomapColourCeiling];
    else
        return false;
    return true;
}

const MapObjectDefinition *AutomapKeyThing(int32_t keys)
{
    // A card and skull of one colour are looked up by the card alone, so the label names or shows
    // the card. Other values are looked up unchanged.
    int32_t key = keys;
    if (keys == (kKeysBlueCard | kKeysBlueSkull))
        key = kKeysBlueCard;
    else if (keys == (kKeysYellowCard | kKeysYellowSkull))
        key = kKeysYellowCard;
    else if (keys == (kKeysRedCard | kKeysRedSkull))
        key = kKeysRedCard;
    return mapobject_definitions.FindKey(key);
}

std::string AutomapKeyLabelText(int32_t keys)
{
    // No thing gives "all keys": its label needs no lookup.
    if (keys == kKeysAllRequired)
        return "All keys";
    const MapObjectDefinition *thing = AutomapKeyThing(keys);
    // An empty text tells DrawKeyLabels to leave the label out.
    if (thing == nullptr)
        return "";
    return ReplaceAll(thing->name_, "_", " ");
}

Image *AutomapKeyLabelImage(int32_t keys)
{
    if (keys == kKeysAllRequired)
        return nullptr;
    const MapObjectDefinition *thing = AutomapKeyThing(keys);
    // The state number is checked before it indexes ddf_states; 0 means the thing has no spawn
    // state.
    if (thing == nullptr || thing->spawn_state_ <= 0 || thing->spawn_state_ >= ddf_state_count)
        return nullptr;
    const State &state = ddf_states[thing->spawn_state_];
    // A model state has no sprite image to show.
    if (state.flags & kStateFlagModel)
        return nullptr;
    bool flip = false;
    Image *image = GetSpriteFrameImage(state.sprite, state.frame, &flip);
    // The dummy image counts as none, so no placeholder is drawn on the door.
    if (image == nullptr || image == GetDummySpriteImage())
        return nullptr;
    return image;
}

// Sets aside capacity only; the lists stay as they are and can still grow past it.
void ReserveAutomapLineLists()
{
    for (std::vector<AutomapLine *> &list : automap_line_lists)
        list.reserve(kAutomapLineListReserve);
}

void FlushAutomapLines()
{
    // Lists are drawn from the highest index down, so lines in lower lists lie over those in
    // higher ones where they cross.
    for (int list = kTotalAutomapLineLists - 1; list >= 0; list--)
    {
        if (automap_line_lists[list].empty())
            continue;
        render_state->LineWidth(list == kAutomapListPulsing ? AutomapKeyDoorPulseWidth(game_tic)
                                                            : kListWidths[list]);
        DrawLineList(automap_line_lists[list]);
    }
    // The width is lasting render state, so later line drawing would inherit the last list's
    // width.
    render_state->LineWidth(1.0f);
    // The lists must be emptied together with the count: with the count alone at 0, new lines
    // would overwrite records still listed. Clearing keeps the reserved capacity.
    for (std::vector<AutomapLine *> &list : automap_line_lists)
        list.clear();
    automap_line_count = 0;
}

// The camera must not be null, because its position is read without a check. The three set-up
// calls come first since queueing uses the scale, alpha and rotation they store.
void RenderAutomap(float x, float y, float w, float h, MapObject *camera)
{
    if (automap_style == nullptr)
        ExitWithError("Internal Error: RenderAutomap: no automap style\n");
    SetUpFrame(x, y, w, h, camera);
    DrawBackground();
    SetUpRotation();
    QueueGrid();
    QueueLevelLines();
    QueuePlayers();
    QueueThings();
    FlushAutomapLines();
    DrawMarks();
    DrawKeyLabels();
}
