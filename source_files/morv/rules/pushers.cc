// Thrust, shoves and the level's pushers.

#include "morv/rules/pushers.h"

#include <algorithm>
#include <cmath>

#include "ddf/attack.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/level/level_thinker_releases.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

// Adds momentum to map objects, once for a thrust or shove and on each run for the level's
// pushers. Both thrust entry points are bound into game_rules_seams and end in ApplyThrust, which
// pushes along the line from the inflictor to the target. The two Create functions put records
// into the pushers list, which owns them, and RunPushers applies those whose sector still has its
// pusher bit set. ReleaseAllPushers deletes them, called through the level release slot or at
// program end.
std::vector<Pusher *> pushers;

namespace
{
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr float kVerticalThrustShare = 0.5f;
constexpr float kHalfForce = 0.5f;

// The records go with the program.
struct PusherListRelease
{
    // This object is defined after the pushers vector and so is destroyed before it, while the
    // list can still be walked.
    ~PusherListRelease() { ReleaseAllPushers(); }
} pusher_list_release;

// The point pusher being run, for the thing walk's callback.
const Pusher *running_point_pusher = nullptr;

// Whether the inflictor's current attack only carries classes the target is immune to.
bool IsImmuneToAttack(const MapObject *target, const MapObject *inflictor)
{
    // Immunity must cover every class of the attack: classes 0b011 against immunity 0b001 leave
    // 0b010, so the push goes ahead. No current attack means no immunity, while an attack without
    // classes counts as covered.
    const AttackDefinition *attack = inflictor->currentattack;
    return attack != nullptr && (attack->attack_class_ & ~target->info_->immunity_) == 0;
}

// Steps 2 to 6 of the thrust; a shove always adds its vertical part under true 3D.
void ApplyThrust(MapObject *target, const MapObject *inflictor, float amount, bool is_shove)
{
    const float dx = target->x - inflictor->x, dy = target->y - inflictor->y;
    // Bodies this close give no usable direction, so even the vertical part is dropped.
    if (std::fabs(dx) < 1 && std::fabs(dy) < 1)
        return;
    // A thing of MASS 0 would take an endless push: it stands like an immovable one.
    if (AlmostEquals(target->info_->mass_, 0.0f))
        return;
    const BAMAngle angle = AngleFromPoints(0, 0, dx, dy);
    // Heavier targets move less, and a negative amount pulls toward the inflictor. The clamp
    // bounds both directions.
    const float push = std::clamp(amount * kThrustPerMass / target->info_->mass_, -kMaximumThrust,
                                  kMaximumThrust);
    const double radians = angle * kRadiansPerBAM;
    target->mom[0] += push * static_cast<float>(std::cos(radians));
    target->mom[1] += push * static_cast<float>(std::sin(radians));
    if (!level_game_flags.true3d_)
        return;
    const float dz = (target->z + target->height / 2) - (inflictor->z + inflictor->height / 2);
    const float vertical = EstimateSlope(dx, dy, dz) * push * kVerticalThrustShare;
    // A knockback does not press a target down into the floor it stands on: a vertical part of -2
    // is dropped there, but added in the air or for a shove.
    if (is_shove || vertical >= 0 || target->z > target->floorz)
        target->mom[2] += vertical;
}

bool PushThingFromPoint(MapObject *mo, void *)
{
    const Pusher &pusher = *running_point_pusher;
    if (!(mo->hyperflags & kHyperFlagPushable) || (mo->flags & kMapObjectFlagNoClip))
        return true;
    if (!HasLineOfSightToPoint(mo, pusher.x_, pusher.y_, pusher.z_))
        return true;
    const float dx = mo->x - pusher.x_, dy = mo->y - pusher.y_;
    const float d = EstimateDistance(dx, dy);
    // The walk covers a square, so its corners lie beyond the radius and are cut off here. The
    // lower bound keeps the divisions by d from blowing up close to the centre.
    if (d >= pusher.radius_ || d < kPointPushMinimumDistance)
        return true;
    // The force falls with the square of the nearness: at half the radius it is a quarter of
    // strength_.
    const float nearness = 1 - d / pusher.radius_;
    const float f = nearness * nearness * pusher.strength_;
    mo->mom[0] += f * dx / d;
    mo->mom[1] += f * dy / d;
    return true;
}

void RunPointPusher(const Pusher &pusher)
{
    // The callback reads the pusher from here and not from its data argument, so only one point
    // pusher can run at a time.
    running_point_pusher = &pusher;
    ForEachThingInBox(pusher.x_ - pusher.radius_, pusher.y_ - pusher.radius_,
                      pusher.x_ + pusher.radius_, pusher.y_ + pusher.radius_, PushThingFromPoint,
                      nullptr);
    running_point_pusher = nullptr;
}

// The force factor of a sector pusher on one object: 1, 0.5, or 0 when it is skipped.
float SectorPushFactor(const Pusher &pusher, const MapObject *mo)
{
    const sector_t *sector = pusher.sector_;
    const float bottom = mo->z, top = mo->z + mo->height;
    // A bottom liquid is preferred to a bottom extrafloor as the surface. With its bottom_h at 64,
    // a thing from 0 to 56 gets 0 from wind and 1 from a current; one from 20 to 76 straddles it
    // and gets half from either. Well above it, wind gives 1 and a current 0.
    const extrafloor_t *reference = sector->bottom_liq != nullptr ? sector->bottom_liq
                                                                  : sector->bottom_ef;
    if (reference != nullptr)
    {
        const float h = reference->bottom_h;
        if (pusher.wind_)
        {
            if (top < h)
                return 0;
            return bottom > h + kPusherFloorMargin ? 1 : kHalfForce;
        }
        if (bottom > h + kPusherFloorMargin)
            return 0;
        return h > top ? 1 : kHalfForce;
    }
    // Without such a surface the sector's own floor decides: wind is halved for a thing on the
    // floor, and a current reaches only things there.
    if (pusher.wind_)
        return bottom > sector->f_h + kPusherFloorMargin ? 1 : kHalfForce;
    if (bottom > sector->f_h + kPusherFloorMargin)
        return 0;
    return sector->c_h > top ? 1 : kHalfForce;
}

void RunSectorPusher(const Pusher &pusher)
{
    for (SectorContact *contact = pusher.sector_->touch_things; contact != nullptr;
         contact = contact->sector_next)
    {
        MapObject *mo = contact->map_object;
        if (mo == nullptr || !(mo->hyperflags & kHyperFlagPushable))
            continue;
        const float k = SectorPushFactor(pusher, mo);
        if (k == 0)
            continue;
        mo->mom[0] += k * pusher.push_x_;
        mo->mom[1] += k * pusher.push_y_;
    }
}

// The level set-up releases the pushers through its slot: binding it with each one taken
// means none outlives its level.
void TakePusher(Pusher *pusher)
{
    level_thinker_releases.release_pushers = ReleaseAllPushers;
    pushers.push_back(pusher);
}
}  // namespace

void KnockBackMapObject(MapObject *target, MapObject *inflictor, float amount)
{
    if (target->hyperflags & (kHyperFlagImmovable | kHyperFlagInvulnerable))
        return;
    if (IsImmuneToAttack(target, inflictor))
        return;
    ApplyThrust(target, inflictor, amount, false);
}

void ShoveMapObject(MapObject *target, MapObject *pusher, float amount)
{
    // Unlike a knockback, a shove ignores the immovable and invulnerable flags and any immunity;
    // only the distance and mass tests can stop it.
    ApplyThrust(target, pusher, amount, true);
}

void CreateSectorPusher(sector_t *sector, bool wind, float dx, float dy)
{
    Pusher *pusher = new Pusher;
    pusher->kind_ = kPusherSector;
    pusher->wind_ = wind ? 1 : 0;
    pusher->push_x_ = dx / kSectorPushDivisor;
    pusher->push_y_ = dy / kSectorPushDivisor;
    pusher->sector_ = sector;
    TakePusher(pusher);
}

void CreatePointPushers(sector_t *sector, float magnitude)
{
    for (Subsector *subsector = sector->subsectors; subsector != nullptr;
         subsector = subsector->sec_next)
    {
        for (MapObject *mo = subsector->thing_list; mo != nullptr; mo = mo->subsector_next_)
        {
            if (!(mo->hyperflags & kHyperFlagPointForce))
                continue;
            Pusher *pusher = new Pusher;
            pusher->kind_ = kPusherPoint;
            // The position is taken once, so the force stays here even if the thing moves later. A
            // magnitude of 100 gives a radius of 200.
            pusher->x_ = mo->x;
            pusher->y_ = mo->y;
            pusher->z_ = mo->z;
            pusher->radius_ = magnitude * 2;
            pusher->strength_ = magnitude * mo->info_->speed_ / kSectorPushDivisor;
            pusher->sector_ = sector;
            TakePusher(pusher);
        }
    }
}

void RunPushers()
{
    for (const Pusher *pusher : pushers)
    {
        // Tested on every run, so clearing the bit stops a pusher without deleting it and setting
        // it again restarts it. Nothing called from this loop may create or release pushers, as
        // that would invalidate the iteration.
        if (!(pusher->sector_->props.type & kSectorTypePusherBit))
            continue;
        if (pusher->kind_ == kPusherPoint)
            RunPointPusher(*pusher);
        else
            RunSectorPusher(*pusher);
    }
}

void ReleaseAllPushers()
{
    for (Pusher *pusher : pushers)
        delete pusher;
    // Emptying the list after the deletes makes a second call harmless, which matters because both
    // the level set-up and program end can reach this.
    pushers.clear();
}

void BindPusherRoutines()
{
    game_rules_seams.thrust_map_object = KnockBackMapObject;
    game_rules_seams.push_map_object = ShoveMapObject;
}
