/*
 * Spreads one explosion over the objects around a spot. ApplyBlast stores the blast's settings in
 * the globals, then ForEachThingInBox calls CheckThingForBlast for each object overlapping the
 * box. That check drops spared objects, then those out of range, then those out of sight, and
 * damages or pushes the rest.
 */
#include "morv/world/blast.h"

#include <algorithm>
#include <cmath>

#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/world/blockmap.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_object.h"

float blast_range = 0;
MapObject *blast_spot = nullptr;
// May be null: side immunity then does not apply, and explosion-immune objects are always spared.
MapObject *blast_source = nullptr;
float blast_damage = 0;
const DamageDefinition *blast_damage_info = nullptr;
bool blast_thrust_only = false;
bool blast_true_3d = false;

namespace
{
constexpr unsigned kHyperFlagSideImmune = 0x00000002;

// Step 1 of the object check: objects the blast spares.
bool IsSparedByBlast(const MapObject *thing)
{
    if (!(thing->flags & kMapObjectFlagShootable))
        return true;
    const MapObject *source = blast_source;
    if (source != nullptr && (thing->hyperflags & kHyperFlagSideImmune) &&
        (thing->side & source->side) != 0)
        return true;
    // Groups of zero or below never match, so such objects do not spare each other.
    const int group = thing->info_->splash_group_;
    if (group > 0 && group == blast_spot->info_->splash_group_)
        return true;
    // The immunity yields only to a source carrying the force flag.
    return (thing->info_->extended_flags_ & kExtendedFlagExplodeImmune) &&
           (source == nullptr || !(source->mbf21flags & kMBF21FlagForceRadiusDamage));
}

// The distance from the blast: from the side of the object's square, and vertically in 3D.
float BlastDistance(const MapObject *thing)
{
    const MapObject *spot = blast_spot;
    // The larger axis distance counts, not the diagonal: an offset of 100 by 30 and a radius of 20
    // give 80.
    float d = std::max(std::fabs(thing->y - spot->y), std::fabs(thing->x - spot->x)) - thing->radius;
    if (blast_true_3d)
    {
        // The gap from the spot's middle height to the object's nearer end, negative when the spot
        // is level with it.
        const float dz = std::fabs((thing->z + thing->height / 2) - (spot->z + spot->height / 2)) -
                         thing->height / 2;
        d = std::max(d, dz);
    }
    // Negative inside the object's square; held at 0 so that the amount never exceeds the full
    // damage.
    return std::max(d, 0.0f);
}

struct RadiusAttackCheck
{
    float range;
};
}  // namespace

bool CheckThingForBlast(MapObject *thing, void *)
{
    if (IsSparedByBlast(thing))
        return true;
    const float d = BlastDistance(thing);
    // Also turns away every object when the range is 0, before the division below.
    if (blast_range <= d)
        return true;
    const RadiusAttackCheck radius_attack_check{blast_range};
    KRI_ASSERT(radius_attack_check.range > 0);
    if (!HasLineOfSight(blast_spot, thing))
        return true;
    // Falls off linearly: damage 128 and range 128 at distance 32 give 96.
    const float amount = blast_damage * (blast_range - d) / blast_range;
    if (blast_thrust_only)
        ThrustMapObject(thing, blast_spot, amount);
    else
        DamageMapObject(thing, blast_spot, blast_source, amount, blast_damage_info, false);
    return true;
}

void ApplyBlast(MapObject *spot, MapObject *source, float radius, float damage,
                const DamageDefinition *info, bool thrust_only)
{
    blast_range = radius;
    blast_spot = spot;
    blast_source = source;
    blast_damage = damage;
    blast_damage_info = info;
    blast_thrust_only = thrust_only;
    blast_true_3d = level_game_flags.true3d_;
    // The globals must be set by now, as the callback gets no data of its own.
    ForEachThingInBox(spot->x - radius, spot->y - radius, spot->x + radius, spot->y + radius,
                      CheckThingForBlast, nullptr);
}
