/*
 * Gives map objects their motion and short-lived effects: bounces, blood, puffs, missile
 * explosions, floor splashes and the return of taken items. Bounces first settle angle and speed,
 * then derive momentum from them, and finally try the bounce state. Effects are spawned from a
 * definition, given a heading and momentum, and started slightly into their first state. A floor
 * impact first finds the flat under the object, then spawns that flat's effect and sound. Item
 * respawn works through the level-wide queue and frees each record it has served.
 */
#include "morv/world/map_object_effects.h"
#include "morv/world/sound_effects.h"

#include <algorithm>
#include <cmath>

#include "ddf/flat.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/images/image_records.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/position_check.h"

namespace
{
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr BAMAngle kSlopeTwoAngle = 0x2D1BFB03;  // the angle whose tangent is 2
constexpr float kPuffTinyRadius = 1.5259e-05f;

// A negative angle is raised by one turn because a negative value cannot be converted to an
// unsigned one; -pi/4 becomes 7pi/4, about 0xE0000000. The factor is slightly below 2^32 / 2pi, so
// even an input that rounds to a whole turn gives about 4294967295.02 and still fits 32 bits.
BAMAngle RadiansToBAM(double radians)
{
    if (radians < 0)
        radians += 2.0 * M_PI;
    return static_cast<BAMAngle>(radians * 683565275.42);
}

// Effects start a little into their first state: 0 to 3 tics less, never below 1.
void ShortenFirstState(MapObject *mo)
{
    mo->tics = std::max(1, mo->tics - (GameRandomByte() & 3));
}
}  // namespace

namespace
{
// The BOUNCE state once, until rearmed, and only while no other change is pending.
void EnterBounceState(MapObject *mo)
{
    // A next_state other than the current state's regular successor means that something else has
    // already chosen where the object goes, such as the death state set by DetonateMissile; the
    // bounce must not override it.
    const int bounce = mo->info_->bounce_state_;
    if (bounce == 0 || (mo->extendedflags & kExtendedFlagJustBounced) || mo->state_ == nullptr ||
        mo->next_state == nullptr)
        return;
    const int pending = static_cast<int>(mo->next_state - ddf_states.data());
    if (pending != mo->state_->next)
        return;
    mo->extendedflags |= kExtendedFlagJustBounced;
    EnterState(mo, bounce);
}

// Rebuilds only the horizontal momentum, from angle and speed; callers must set both first, and
// mom[2] is left to them.
void MoveAlongAngle(MapObject *mo)
{
    mo->mom[0] = mo->speed * static_cast<float>(std::cos(mo->angle * kRadiansPerBAM));
    mo->mom[1] = mo->speed * static_cast<float>(std::sin(mo->angle * kRadiansPerBAM));
}
}  // namespace

void BounceOffWall(MapObject *mo, const line_t *line)
{
    const BAMAngle current = AngleFromPoints(0, 0, mo->mom[0], mo->mom[1]);
    const BAMAngle wall = AngleFromPoints(0, 0, line->dx, line->dy);
    const BAMAngle normal = wall - 0x40000000u;
    // For a line running north the normal points east, 0. An object moving north-west, 0x60000000,
    // has a difference of 0xA0000000; the fold takes off half a turn, leaving 0x20000000, and it
    // departs north-east. After the fold the new heading lies within a quarter turn of the normal.
    BAMAngle difference = normal - current;
    if (difference > 0x40000000u && difference < 0xC0000000u)
        difference -= 0x80000000u;
    mo->angle = normal + difference;
    // The loss is applied to speed itself, so it builds up from bounce to bounce.
    mo->speed *= mo->info_->bounce_speed_;
    MoveAlongAngle(mo);
    EnterBounceState(mo);
}

void BounceOffPlane(MapObject *mo, float direction)
{
    // In this branch direction scales the existing mom[2], while speed and horizontal momentum
    // stay as they are. With a direction of size 1, a vertical momentum of 8 shrinks in size to
    // 6.8, 5.6 or 4 by the factors below, and keeps its size without gravity.
    if (mo->hyperflags & kHyperFlagDehackedCompat)
    {
        if (!(mo->flags & kMapObjectFlagNoGravity))
        {
            const bool floats = (mo->flags & kMapObjectFlagFloat) != 0;
            if (floats && (mo->flags & kMapObjectFlagDropOff))
                direction *= 0.85f;
            else if (floats)
                direction *= 0.7f;
            else
                direction *= 0.5f;
        }
        mo->mom[2] = direction * mo->mom[2];
    }
    else
    {
        // The upward share is taken from the speed already reduced: speed 20 with bounce_speed_
        // 0.5 becomes 10, and bounce_up_ 0.4 with direction 1 then gives a vertical momentum of 4.
        mo->speed *= mo->info_->bounce_speed_;
        MoveAlongAngle(mo);
        mo->mom[2] = mo->speed * direction * mo->info_->bounce_up_;
    }
    EnterBounceState(mo);
}

void SpawnBlood(float x, float y, float z, float damage, BAMAngle angle,
                const MapObjectDefinition *definition)
{
    int count = 1;
    // The random part adds 0 to 6, so damage 40 gives 10 to 16 drops, and damage up to 28 gives 7
    // to 13.
    if (level_game_flags.more_blood_)
        count = static_cast<int>(NonGameRandomByte() % 7 + std::max(7.0f, damage / 4));
    angle += 0x80000000u;
    for (int i = count - 1; i >= 0; i--)
    {
        // Height and angle carry over from drop to drop, so the drops wander away from the hit
        // point instead of scattering around it.
        z += GameRandomDifference() / 64.0f;
        angle += static_cast<BAMAngle>(GameRandomDifference() * static_cast<int>(kRandomDifferenceTurn));
        MapObject *blood = SpawnMapObjectUntagged(definition, x, y, z);
        // Later drops are slower and flatter: i = 12 has slope 4 and speed 3, while the last, i =
        // 0, has slope 2 and no speed. A single drop therefore starts at rest.
        SetHeadingAndSpeed(blood, angle, (i + 12) / 6.0f, i / 4.0f);
        ShortenFirstState(blood);
        for (const bool small : {damage >= 9 && damage <= 12, damage <= 8})
        {
            if (small && blood->state_ != nullptr && blood->next_state != nullptr)
                EnterState(blood, static_cast<int>(blood->next_state - ddf_states.data()));
        }
    }
}

// The slope is the tangent of the climb, and speed is the length of the whole momentum, not just
// its horizontal part. Slope 1 with speed 10 gives about 7.07 upward and 7.07 along the angle. A
// negative slope wraps vertangle near a full turn, whose sine is negative. The speed field of the
// object is not changed.
void SetHeadingAndSpeed(MapObject *mo, BAMAngle angle, float slope, float speed)
{
    speed = std::clamp(speed, -kMaximumHeadingSpeed, kMaximumHeadingSpeed);
    mo->angle = angle;
    mo->vertangle = RadiansToBAM(std::atan(static_cast<double>(slope)));
    const double vertical = mo->vertangle * kRadiansPerBAM;
    mo->mom[2] = speed * static_cast<float>(std::sin(vertical));
    const float horizontal = std::clamp(speed * static_cast<float>(std::cos(vertical)),
                                        -kMaximumHeadingSpeed, kMaximumHeadingSpeed);
    mo->mom[0] = horizontal * static_cast<float>(std::cos(angle * kRadiansPerBAM));
    mo->mom[1] = horizontal * static_cast<float>(std::sin(angle * kRadiansPerBAM));
}

void DetonateMissile(MapObject *mo)
{
    mo->mom[0] = mo->mom[1] = mo->mom[2] = 0;
    mo->flags &= ~(kMapObjectFlagTouchy | kMapObjectFlagMissile);
    mo->extendedflags &= ~(kExtendedFlagUsable | kExtendedFlagBounce);
    StartSoundEffect(mo->info_->death_sound_, kCategoryThing, mo);
    // Drawn before the early return, so the game's random sequence advances by the same amount
    // whether or not the object can still change state.
    const int skip = GameRandomByte() & 3;
    if (mo->state_ == nullptr || mo->next_state == nullptr)
        return;
    const int death = mo->info_->death_state_;
    // The death state is only queued, not entered here; with no death state the queued one is
    // null.
    mo->next_state = death != 0 ? &ddf_states[death] : nullptr;
    mo->tics = 0;
    mo->tic_skip = skip;
}

MapObject *EmitEffectObject(float x, float y, float z, BAMAngle angle,
                            const MapObjectDefinition *definition)
{
    MapObject *mo = SpawnMapObjectUntagged(definition, x, y, z);
    mo->angle = angle;
    mo->vertangle = kSlopeTwoAngle;
    // The constants split a speed of 0.25 at slope 2: 0.2236 upward is twice the 0.1118 along the
    // angle, matching kSlopeTwoAngle.
    mo->mom[2] = 0.22360681f;
    mo->mom[0] = 0.11180339f * static_cast<float>(std::cos(angle * kRadiansPerBAM));
    mo->mom[1] = 0.11180339f * static_cast<float>(std::sin(angle * kRadiansPerBAM));
    ShortenFirstState(mo);
    return mo;
}

MapObject *SpawnPuff(float x, float y, float z, const MapObjectDefinition *definition,
                     BAMAngle angle, bool tiny)
{
    z += GameRandomDifference() / 80.0f;
    MapObject *mo = SpawnMapObjectUntagged(definition, x, y, z);
    // The puff drifts vertically at the definition's float speed; angle only sets its facing.
    mo->mom[2] = definition->float_speed_;
    mo->angle = angle;
    ShortenFirstState(mo);
    if (tiny)
        SetThingRadius(mo, kPuffTinyRadius);
    return mo;
}

namespace
{
const FlatDefinition *FlatOfSurface(const surface_t &surface)
{
    return surface.image != nullptr ? flat_definitions.FindByName(surface.image->name_.c_str())
                                    : nullptr;
}

// The last extrafloor of the list whose top is at the object's floor.
const FlatDefinition *FlatOfExtrafloorAtFloor(const extrafloor_t *first, float floorz,
                                              const FlatDefinition *found)
{
    // A later match replaces an earlier one, but a match whose surface has no flat definition
    // leaves the earlier result standing. Passing found in lets two lists be searched in turn.
    for (const extrafloor_t *ef = first; ef != nullptr; ef = ef->higher)
    {
        if (AlmostEquals(ef->top_h, floorz))
        {
            const FlatDefinition *flat = FlatOfSurface(ef->ef_line->front_sector->floor);
            if (flat != nullptr)
                found = flat;
        }
    }
    return found;
}
}  // namespace

const FlatDefinition *LookupFloorFlat(const MapObject *mo)
{
    if (mo->flags & kMapObjectFlagFloat)
        return nullptr;
    const sector_t *sector = mo->subsector_->sector;
    // Without extrafloors the object must be at or below its floor; otherwise only the tops at
    // floorz decide and z is not looked at.
    if (sector->extrafloor_used == 0)
        return mo->z <= mo->floorz ? FlatOfSurface(sector->floor) : nullptr;
    if (std::isnan(mo->floorz))
        return nullptr;
    const FlatDefinition *found = FlatOfExtrafloorAtFloor(sector->bottom_ef, mo->floorz, nullptr);
    // Liquids are searched second, so where a liquid and a solid extrafloor both have their top at
    // 64, the liquid's flat wins.
    return FlatOfExtrafloorAtFloor(sector->bottom_liq, mo->floorz, found);
}

// The result tells whether the flat is a liquid, not whether an effect appeared: a flat with an
// impact object but no liquid spawns the effect and still returns false.
bool PlayFloorImpact(MapObject *mo)
{
    if (mo->hyperflags & kHyperFlagNoSplash)
        return false;
    const sector_t *sector = mo->subsector_->sector;
    if (sector->floor_vertex_slope && mo->z > mo->floorz)
        return false;
    // Only the sector's own floor height counts. An object standing at 64 above a floor at 0 makes
    // no impact.
    if (std::isnan(mo->floorz) || std::isnan(sector->f_h) || !AlmostEquals(mo->floorz, sector->f_h))
        return false;
    const FlatDefinition *flat = LookupFloorFlat(mo);
    if (flat == nullptr)
        return false;
    if (flat->impact_object_ != nullptr)
    {
        EmitEffectObject(mo->x, mo->y, mo->z,
                         mo->angle + static_cast<BAMAngle>(GameRandomDifference() *
                                                           static_cast<int>(kRandomDifferenceTurn)),
                         flat->impact_object_);
        StartSoundEffect(flat->footstep_, SoundCategoryForObject(mo), mo);
    }
    return !flat->liquid_.empty();
}

void P_MobjItemRespawn()
{
    // With respawning off, the countdowns stand still and the queue is kept.
    if (!(deathmatch > 1 || level_game_flags.item_respawn_))
        return;
    iteminque_t *next;
    for (iteminque_t *record = item_respawn_queue; record != nullptr; record = next)
    {
        next = record->next;
        // A record with time 2 is passed over once and served on the second call; a time of 1 or
        // less is served at once.
        if (record->time-- > 1)
            continue;
        // This refers into the record itself, so the record may be deleted only after the last use
        // of point.
        const spawnpoint_t &point = record->spawnpoint;
        const MapObjectDefinition *item = point.info;
        if (item == nullptr)
            ExitWithError("P_MobjItemRespawn: No such item type!");
        if (item->respawn_effect_ == nullptr)
            ExitWithError("Assertion '%s' failed (%s:%d).\n", "objtype->respawneffect_",
                          __FILE__, __LINE__);
        SpawnMapObjectUntagged(item->respawn_effect_, point.x, point.y, point.z);
        MapObject *mo = SpawnMapObjectUntagged(item, point.x, point.y, point.z);
        mo->angle = point.angle;
        mo->vertangle = point.vertical_angle;
        // The new item carries the same spawnpoint, keeping the original place and angles.
        mo->spawnpoint = point;
        if (record->previous != nullptr)
            record->previous->next = record->next;
        else
            item_respawn_queue = record->next;
        if (record->next != nullptr)
            record->next->previous = record->previous;
        delete record;
    }
}
