// Teleports to marker things and partner lines.

#include "morv/rules/teleport.h"

#include <cmath>

#include "ddf/language.h"
#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "morv/core/console.h"
#include "morv/core/settings.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/teleport_and_fit.h"

namespace
{
// A full circle is 2 to the power 32, so a quarter, 0x40000000, gives pi / 2. Double precision
// holds each 32-bit angle exactly, which float would not.
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr float kLineMiddle = 0.5f;
constexpr int kImportantMessage = 2;

// Where the object goes and which way the destination faces.
struct TeleportTarget
{
    float x = 0, y = 0, z = 0;
    BAMAngle angle = 0;
    // A successful search sets either marker or line, and the later steps tell the kind of
    // destination by which one is not null.
    const MapObject *marker = nullptr;    // a marker destination
    const line_t *line = nullptr;         // a line destination
};

// A quarter turn to the left of the line's direction: a line running east has its normal at 90
// degrees, north.
BAMAngle LineNormalAngle(const line_t &line)
{
    return AngleFromPoints(0, 0, line.dx, line.dy) + kBAMAngle90;
}

bool FindMarkerTarget(int tag, const TeleportDefinition &fields, TeleportTarget *target)
{
    // The out effect doubles as the type of marker to look for, so without one there is no
    // destination.
    if (fields.out_effect_ == nullptr)
        return false;
    const MapObject *marker = FindTeleportDestination(tag, fields.out_effect_);
    if (marker == nullptr)
        return false;
    target->x = marker->x;
    target->y = marker->y;
    target->z = marker->z;
    target->angle = marker->angle;
    if (fields.special_ & kTeleportSpecialFlipped)
        target->angle += kBAMAngle180;
    target->marker = marker;
    return true;
}

bool FindLineTarget(const line_t *source, int tag, const TeleportDefinition &fields,
                    TeleportTarget *target)
{
    // Tag 0 is refused because it would pair the source with any untagged two-sided line.
    if (source == nullptr || tag <= 0)
        return false;
    const line_t *line = FindTeleportLine(tag, source);
    if (line == nullptr)
        return false;
    // The middle of the line. The height is the higher of the two floors, so that the object does
    // not arrive inside the step between them.
    target->x = line->vert1->x + line->dx / 2;
    target->y = line->vert1->y + line->dy / 2;
    target->z = line->front_sector != nullptr ? line->front_sector->f_h : kNoFrontSectorFloor;
    if (line->back_sector != nullptr && line->back_sector->f_h > target->z)
        target->z = line->back_sector->f_h;
    target->angle = LineNormalAngle(*line);
    // By default the object leaves against the line's normal, and flipped it leaves along it. For
    // a line running east that is south, or north when flipped.
    if (!(fields.special_ & kTeleportSpecialFlipped))
        target->angle += kBAMAngle180;
    target->line = line;
    return true;
}

BAMAngle ChooseNewAngle(const MapObject *object, int32_t special, BAMAngle source_angle,
                        const TeleportTarget &target)
{
    // Keeps the angle at which the object crossed the source line. With a source normal of 90, an
    // object heading 100 and a target angle of 270, the result is 100 - 90 + 270 = 280, again 10
    // degrees off straight. With a marker this flag has no effect and the later tests decide.
    if (target.line != nullptr && (special & kTeleportSpecialRelative))
        return object->angle - source_angle + target.angle;
    if (special & kTeleportSpecialSameDirection)
        return object->angle;
    if (special & kTeleportSpecialRotate)
        return target.angle + object->angle;
    return target.angle;
}

// Step 5: the position along the source line carries over.
void KeepLineOffset(const line_t &source, float departure_x, float departure_y,
                    BAMAngle source_angle, int32_t special, TeleportTarget *target)
{
    // Measured along the longer axis, so a horizontal or vertical line does not divide by zero. On
    // a line with dx 128, departing 32 units from its start gives 0.25, and f becomes -0.25, a
    // quarter of the length before the middle.
    const float along = std::fabs(source.dx) > std::fabs(source.dy)
                            ? (departure_x - source.vert1->x) / source.dx
                            : (departure_y - source.vert1->y) / source.dy;
    const float f = along - kLineMiddle;
    if (target->line != nullptr)
    {
        // Going along the source normal, the line's direction lies to the right; leaving against
        // the target's normal, it lies to the left. The minus sign therefore keeps the object on
        // the same hand, and a flipped exit needs none.
        const float sign = (special & kTeleportSpecialFlipped) ? 1.0f : -1.0f;
        target->x += sign * f * target->line->dx;
        target->y += sign * f * target->line->dy;
        const double radians = target->angle * kRadiansPerBAM;
        // Moves the object off the line in the exit direction, so that it does not arrive standing
        // on the line itself.
        target->x += kLineExitClearance * static_cast<float>(std::cos(radians));
        target->y += kLineExitClearance * static_cast<float>(std::sin(radians));
        return;
    }
    // Turns the offset from the source normal to the marker's facing. From 90 to 0 the difference
    // wraps to 270 degrees, and an offset of (10, 0) becomes (0, -10).
    const double turn = static_cast<BAMAngle>(target->angle - source_angle) * kRadiansPerBAM;
    const float c = static_cast<float>(std::cos(turn)), s = static_cast<float>(std::sin(turn));
    const float vx = f * source.dx, vy = f * source.dy;
    target->x += vx * c - vy * s;
    target->y += vx * s + vy * c;
}

// Step 9.
void CarrySpeedOver(MapObject *object, Player *player, int32_t special, BAMAngle old_angle,
                    BAMAngle new_angle, int delay)
{
    // A missile flies on at its full speed in the new direction, whatever the flags say. Its
    // vertical momentum is kept.
    if (object->flags & kMapObjectFlagMissile)
    {
        const double radians = new_angle * kRadiansPerBAM;
        object->mom[0] = object->speed * static_cast<float>(std::cos(radians));
        object->mom[1] = object->speed * static_cast<float>(std::sin(radians));
        return;
    }
    // Turns the horizontal momentum by as much as the object itself was turned, leaving its size
    // unchanged.
    if (special & kTeleportSpecialSameSpeed)
    {
        const double turn = static_cast<BAMAngle>(new_angle - old_angle) * kRadiansPerBAM;
        const float c = static_cast<float>(std::cos(turn)), s = static_cast<float>(std::sin(turn));
        const float mx = object->mom[0], my = object->mom[1];
        object->mom[0] = mx * c - my * s;
        object->mom[1] = mx * s + my * c;
        return;
    }
    // Without the flag, monsters and other things keep their momentum in its old direction; only a
    // player is stopped and held for the delay.
    if (player == nullptr)
        return;
    object->mom[0] = object->mom[1] = object->mom[2] = 0;
    object->reactiontime = delay;
    player->actual_speed_ = 0;
}

MapObject *SpawnTeleportEffect(const MapObjectDefinition *effect, float x, float y, float z)
{
    MapObject *mo = SpawnMapObjectUntagged(effect, x, y, z);
    if (mo == nullptr)
        return nullptr;
    // The out effect has the same definition as the markers. Without this flag
    // FindTeleportDestination could pick a lingering effect as the destination of the next
    // teleport.
    mo->extendedflags |= kExtendedFlagNeverTargeted;
    if (effect->chase_state_ != 0)
        ScheduleState(mo, effect->chase_state_, 0);
    return mo;
}
}  // namespace

bool TeleportMapObject(line_t *line, int tag, MapObject *object, const TeleportDefinition &fields)
{
    if (object == nullptr)
        return false;
    const int32_t special = fields.special_;
    // Taken before the move, because the line offset and the departure effect need the old
    // position.
    const float departure_x = object->x, departure_y = object->y, departure_z = object->z;
    const BAMAngle source_angle = line != nullptr ? LineNormalAngle(*line) : kBAMAngle90;
    // A voodoo object counts as having no player, so its teleport leaves the real player's view
    // and speed alone.
    Player *player = object->is_voodoo ? nullptr : object->player_;

    TeleportTarget target;
    const bool found = (special & kTeleportSpecialLine) ? FindLineTarget(line, tag, fields, &target)
                                                        : FindMarkerTarget(tag, fields, &target);
    if (!found)
        return false;

    const BAMAngle old_angle = object->angle;
    const BAMAngle new_angle = ChooseNewAngle(object, special, source_angle, target);
    if ((special & kTeleportSpecialSameOffset) && line != nullptr)
        KeepLineOffset(*line, departure_x, departure_y, source_angle, special, &target);
    // Carries over the height above the floor: at z 40 over a floor at 24, 16 is added to the
    // destination's height.
    if (special & kTeleportSpecialSameHeight)
        target.z += object->z - object->floorz;
    else if (object->flags & kMapObjectFlagMissile)
        target.z += object->origheight;

    // Kept before the move: the landing may kill the marker's neighbours.
    const BAMAngle marker_vertical = target.marker != nullptr ? target.marker->vertangle : 0;
    // Until here only target has been written. If the move is refused, the object's angle and
    // momentum are still the old ones.
    if (!TeleportThingTo(object, target.x, target.y, target.z))
        return false;

    object->pecca_flight = 0;
    if (player != nullptr)
    {
        // Puts the view at its standard height, so no earlier bob or crouch movement carries on
        // after the arrival.
        player->view_height_ = player->standard_view_height_;
        player->view_z_ = player->standard_view_height_;
        player->delta_view_height_ = 0;
    }
    else
    {
        object->old_x = object->old_y = object->old_z = kNoInterpolation;
    }
    CarrySpeedOver(object, player, special, old_angle, new_angle, fields.delay_);

    object->angle = new_angle;
    // With one of these flags the object's own facing was asked for, so the marker's vertical
    // angle is not taken over either.
    const int32_t own_angle =
        kTeleportSpecialRelative | kTeleportSpecialSameDirection | kTeleportSpecialRotate;
    if (target.marker != nullptr && !(special & own_angle))
        object->vertangle = marker_vertical;

    // The teleport has succeeded; silent leaves out only the effects and the message.
    if (special & kTeleportSpecialSilent)
        return true;

    if (fields.in_effect_ != nullptr)
        SpawnTeleportEffect(fields.in_effect_, departure_x, departure_y, departure_z);
    MapObject *arrival = nullptr;
    if (fields.out_effect_ != nullptr)
    {
        const double radians = new_angle * kRadiansPerBAM;
        // Placed in front of the object in its new direction, from the position it has after the
        // move.
        arrival = SpawnTeleportEffect(
            fields.out_effect_,
            object->x + kArrivalEffectDistance * static_cast<float>(std::cos(radians)),
            object->y + kArrivalEffectDistance * static_cast<float>(std::sin(radians)), object->z);
    }
    // The index is tested first, since display_player may be negative when nobody is displayed.
    const bool is_display = player != nullptr && display_player >= 0 &&
                            players[display_player] == player;
    if (arrival != nullptr && is_display && reduce_flash)
    {
        // The effect stays in the world but invisible, and a message tells the player what
        // happened instead.
        arrival->visibility = arrival->vis_target = 0;
        ConsoleMessage(kImportantMessage, "%s", ddf_languages.GetText("Teleporting"));
    }
    return true;
}

// The first marker in order of sectors, subsectors and thing lists wins. With several markers
// under one tag, the same one is chosen as long as those lists keep their order.
MapObject *FindTeleportDestination(int tag, const MapObjectDefinition *marker)
{
    for (int index = 0; index < total_level_sectors; index++)
    {
        const sector_t &sector = level_sectors[index];
        if (sector.tag != tag)
            continue;
        for (Subsector *subsector = sector.subsectors; subsector != nullptr;
             subsector = subsector->sec_next)
        {
            for (MapObject *mo = subsector->thing_list; mo != nullptr; mo = mo->subsector_next_)
            {
                if (mo->info_ == marker && !(mo->extendedflags & kExtendedFlagNeverTargeted))
                    return mo;
            }
        }
    }
    return nullptr;
}

line_t *FindTeleportLine(int tag, const line_t *source)
{
    for (int index = 0; index < total_level_lines; index++)
    {
        line_t *line = &level_lines[index];
        // Two lines with one tag can lead to each other because the source itself is left out.
        // One-sided lines are passed over, as they have no space behind them.
        if (line->tag == tag && line != source && line->back_sector != nullptr)
            return line;
    }
    return nullptr;
}
