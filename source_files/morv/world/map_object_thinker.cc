/*
 * Runs one think of a live object in a fixed order: history and fading, end of a charge,
 * surroundings, movement, fuse and morph, then the state countdown or the monster respawn check.
 * The surroundings (gravity, friction, drag, pushes) are gathered into a local region_properties_t
 * that both movement steps receive. Objects with a player get values weighted over the layers they
 * stand in, while others take their region's values with the lowest friction of the floors they
 * touch. Almost any step can remove the object, so each is followed by a test that ends the think.
 */
#include "morv/world/map_object_thinker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ddf/sector_type.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/level_clock.h"
#include "morv/core/random.h"
#include "morv/core/tic_counters.h"
#include "morv/images/image_animations.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/horizontal_movement.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/player_record.h"
#include "morv/world/sound_effects.h"
#include "morv/world/teleport_and_fit.h"
#include "morv/world/vertical_movement.h"

ConsoleVariable distance_cull_thinkers("distance_cull_thinkers", "0", kConsoleVariableFlagArchive);

namespace
{
// Has every address bit set, which no real record's address has; P_MobjThinker stops the program
// when it finds this in next_.
MapObject *const kFreedMarker = reinterpret_cast<MapObject *>(~static_cast<uintptr_t>(0));

bool HasNoClip(const MapObject *mo)
{
    return (mo->flags & kMapObjectFlagNoClip) != 0;
}

bool HasPush(const region_properties_t &p)
{
    return p.push[0] != 0 || p.push[1] != 0 || p.push[2] != 0;
}

// The push scale: 1 for a constant push, else 100 / MASS.
float PushScale(const MapObject *mo, const region_properties_t &p)
{
    // A constant push moves everything alike. Otherwise mass 100 gives a scale of 1 and mass 400
    // gives 0.25.
    if (p.push_constant)
        return 1;
    // The definitions never hold a mass of 0 or below; a thing made otherwise stands still.
    const float mass = mo->info_->mass_;
    return mass > 0 ? 100 / mass : 0;
}

int32_t SpecialFlags(const region_properties_t &p)
{
    return p.special != nullptr ? p.special->special_flags_ : 0;
}

// The floor height of a touched sector at the object: its floorz in its own vertex-sloped
// sector.
float TouchedFloorHeight(const MapObject *mo, const sector_t *sector)
{
    // floorz describes the slope at the object only within its own sector; a neighbouring sloped
    // sector is judged by its flat height.
    if (sector == mo->subsector_->sector && sector->floor_vertex_slope)
        return mo->floorz;
    return sector->f_h;
}

void AddScaledPush(float *push, const region_properties_t &p, float scale)
{
    for (int axis = 0; axis < 3; axis++)
    {
        if (p.push[axis] != 0)
            push[axis] += p.push[axis] * scale;
    }
}

// Step 7 for objects that are not players' bodies: friction from the touched floors, pushes.
void ChooseRegionForObject(MapObject *mo, region_properties_t *local)
{
    if (mo->extendedflags & kExtendedFlagBoreClearsHash)
        mo->tunnel_hash[0] = mo->tunnel_hash[1] = nullptr;
    *local = *mo->region_properties_;
    // Stays -1 until a touched floor sets it. The lowest value wins, so an object across floors of
    // 0.9 and 0.97 slides with 0.9.
    float friction = -1;
    const bool no_gravity = (mo->flags & kMapObjectFlagNoGravity) != 0;
    for (SectorContact *contact = mo->sector_contacts; contact != nullptr;
         contact = contact->map_object_next)
    {
        const sector_t *sector = contact->sector;
        const region_properties_t &p = sector->props;
        const float h = TouchedFloorHeight(mo, sector);
        const bool on_floor = mo->z <= h;
        if (on_floor && (friction < 0 || p.friction < friction))
            friction = p.friction;
        // Comes after the friction choice, so an object without clipping is not pushed but still
        // gets the floor's friction.
        if (HasNoClip(mo) || !HasPush(p))
            continue;
        bool applies;
        if (p.special == nullptr)
        {
            // Without a sector type a push works only on objects that have gravity and stand on
            // the floor.
            applies = !no_gravity && on_floor;
        }
        else
        {
            const int32_t flags = SpecialFlags(p);
            // Each flag lifts one condition: push-all reaches objects without gravity, and
            // whole-region reaches those above the floor. A type with no flags at all pushes
            // nothing.
            applies = flags != 0 && (!no_gravity || (flags & kSectorSpecialPushAll)) &&
                      (on_floor || (flags & kSectorSpecialWholeRegion));
        }
        if (applies)
        {
            const float k = PushScale(mo, p);
            for (int axis = 0; axis < 3; axis++)
            {
                // The push goes straight into the momentum here, once for each touched sector; for
                // players it is collected first and added by P_MobjThinker.
                if (p.push[axis] != 0)
                    mo->mom[axis] += p.push[axis] * k;
            }
        }
    }
    // An object in the air touches no floor and keeps its region's friction.
    local->friction = friction >= 0 ? friction : mo->region_properties_->friction;
}

// Step 7's sector damage for objects that are not players' bodies.
void ApplySectorDamage(MapObject *mo, const region_properties_t &local)
{
    const SectorType *type = local.special;
    // An only_affects_ of 0 spares every object that comes through here, monsters and others
    // alike.
    if (type == nullptr || type->damage_.only_affects_ == 0)
        return;
    const uint32_t affects = type->damage_.only_affects_;
    const bool monster = (mo->extendedflags & kExtendedFlagMonster) != 0;
    if (monster ? !(affects & kOnlyAffectsMonsters) : !(affects & kOnlyAffectsOthers))
        return;
    // Damage needs contact with the floor unless the type covers the whole region.
    if (!AlmostEquals(mo->z, mo->floorz) && !(type->special_flags_ & kSectorSpecialWholeRegion))
        return;
    DamageMapObject(mo, nullptr, nullptr, type->damage_.value_, &type->damage_, false);
}

// The extrafloors of the sector, solid and liquid merged by bottom height.
void MergedExtrafloors(const sector_t *sector, std::vector<const extrafloor_t *> *out)
{
    out->clear();
    const extrafloor_t *solid = sector->bottom_ef, *liquid = sector->bottom_liq;
    while (solid != nullptr || liquid != nullptr)
    {
        // Relies on both lists being in rising order, linked by higher. At equal bottoms the solid
        // one comes first.
        if (liquid == nullptr || (solid != nullptr && solid->bottom_h <= liquid->bottom_h))
        {
            out->push_back(solid);
            solid = solid->higher;
        }
        else
        {
            out->push_back(liquid);
            liquid = liquid->higher;
        }
    }
}

// The part of the object [b, t] (height H) inside the layer from f to T.
float LayerWeight(float b, float t, float f, float T, float H)
{
    // An object from 0 to 56 in a layer from 0 to 28 gets 1 - 28 / 56, or 0.5. A layer that misses
    // the object gives 0 or less, which callers must leave out.
    float w = t > T ? 1 - (t - T) / H : 1;
    if (b < f)
        w -= w * (f - b) / H;
    return w;
}

void AddLayerProperties(region_properties_t *out, const region_properties_t &p, float w)
{
    out->gravity += w * p.gravity;
    out->viscosity += w * p.viscosity;
    out->drag += w * p.drag;
}

void KeepLowerFriction(float *friction, float candidate)
{
    if (*friction < 0 || candidate < *friction)
        *friction = candidate;
}

// Monster respawn in place (respawnsetting on).
void RespawnInPlace(MapObject *mo)
{
    const MapObjectDefinition *info = mo->info_;
    if (info->raise_state_ == 0 || (mo->extendedflags & kExtendedFlagNoRespawnInPlace))
        return;
    // A corpse may be smaller than the living monster, so room is tested at full size before
    // anything changes. When blocked, the body stays and a later check tries again.
    if (!ThingFitsAtFullSize(mo, info, mo->x, mo->y, mo->z))
        return;
    GiveFullSize(mo, info);
    StartSoundEffect(info->overkill_sound_, SoundCategoryForObject(mo), mo);
    // raise_state_ is known not to be 0 here, so this call cannot itself be a removal.
    EnterState(mo, info->raise_state_);
    KRI_ASSERT(!mo->IsRemoved());
    mo->health = mo->spawnhealth;
    mo->flags = info->flags_;
    mo->extendedflags = info->extended_flags_;
    mo->hyperflags = info->hyper_flags_;
    mo->mbf21flags = info->mbf21_flags_;
    mo->visibility = info->translucency_;
    if (!AlmostEquals(mo->alpha, 1.0f))
        mo->vis_target = mo->alpha;
    // This counter measured the wait for the respawn, so it starts again from 0 for the next
    // death.
    mo->movecount = 0;
    mo->painchance = info->pain_chance_;
    AssignSource(mo, nullptr);
    AssignSpawnSource(mo, nullptr);
    AssignTarget(mo, nullptr);
    mo->tag = mo->spawnpoint.tag;
    mo->tid = mo->spawnpoint.tid;
    if (mo->spawnpoint.flags & kSpawnPointAmbush)
        mo->flags |= kMapObjectFlagAmbush;
    mo->reactiontime = kRespawnReactionTime;
}

// Monster respawn at the spawn point (teleport respawn).
void RespawnAtSpawnPoint(MapObject *mo)
{
    const spawnpoint_t point = mo->spawnpoint;
    const MapObjectDefinition *definition = point.info;
    if (definition == nullptr)
        return;
    // The old place is kept for the first of the two effects; the second appears at the spawn
    // point.
    const float x = mo->x, y = mo->y, z = mo->z;
    if (!ThingFitsAtFullSize(mo, definition, point.x, point.y, point.z))
        return;
    if (definition->respawn_effect_ != nullptr)
    {
        SpawnMapObjectUntagged(definition->respawn_effect_, x, y, z);
        SpawnMapObjectUntagged(definition->respawn_effect_, point.x, point.y, point.z);
    }
    // A new object takes the monster's place, so links to the old body do not carry over to it.
    MapObject *born = SpawnMapObjectUntagged(definition, point.x, point.y, point.z);
    born->spawnpoint = point;
    born->angle = point.angle;
    born->vertangle = point.vertical_angle;
    born->tag = point.tag;
    born->tid = point.tid;
    if (point.flags & kSpawnPointAmbush)
        born->flags |= kMapObjectFlagAmbush;
    born->reactiontime = kRespawnReactionTime;
    DespawnMapObject(mo);
}

// Step 14: a dead monster may come back while respawning is on.
void CheckMonsterRespawn(MapObject *mo)
{
    if (!(mo->extendedflags & kExtendedFlagMonster) || (mo->extendedflags & kExtendedFlagNoRespawn))
        return;
    if (!level_game_flags.respawn_)
        return;
    // Counts tics only while respawning is on and the object rests in a state that lasts for ever,
    // since P_MobjThinker calls this in no other case.
    mo->movecount++;
    if (mo->movecount < mo->info_->respawn_time_)
        return;
    if (level_time % kRespawnCheckInterval != 0)
        return;
    // Drawn only after all the other tests pass. Moving it earlier would use up more random
    // numbers and shift the sequence for the rest of the game. Values from 0 to kRespawnChance let
    // the monster return.
    if (GameRandomByte() > kRespawnChance)
        return;
    if (level_game_flags.resurrect_respawn_)
        RespawnInPlace(mo);
    else
        RespawnAtSpawnPoint(mo);
}

// Step 2: the drawing history.
void KeepDrawingHistory(MapObject *mo)
{
    const bool own_body = mo->player_ != nullptr && mo->player_->map_object_ == mo;
    if (!own_body)
    {
        // The marker in old_x turns interpolation off for one think; the next line overwrites it
        // with a real position. A player's own body is left out here.
        mo->interpolate = mo->old_x != kNoInterpolation;
        mo->old_x = mo->x;
        mo->old_y = mo->y;
        mo->old_angle = mo->angle;
    }
    // These two also serve the slope test in P_MobjThinker, which needs the heights from before
    // the move.
    mo->old_z = mo->z;
    mo->old_floorz = mo->floorz;
    mo->on_slope = false;
}

// Step 6: the end of a charge. False when it removed the object.
bool EndChargeWhenStopped(MapObject *mo)
{
    // Only the horizontal momentum decides; what is left of the vertical part is dropped with it.
    if (!(mo->flags & kMapObjectFlagSkullFly) || !IsNearlyZero(mo->mom[0]) ||
        !IsNearlyZero(mo->mom[1]))
        return true;
    mo->flags &= ~kMapObjectFlagSkullFly;
    mo->mom[0] = mo->mom[1] = mo->mom[2] = 0;
    EnterState(mo, mo->info_->idle_state_);
    return !mo->IsRemoved();
}

// Steps 11 and 12: fuse and morph. False when the object was removed.
bool CountDownFuseAndMorph(MapObject *mo)
{
    bool detonated = false;
    if (mo->fuse >= 0)
    {
        // Only the step from 1 to 0 sets it off. A fuse that starts at 0 goes to -1 and stays off,
        // like a negative one; morphtimeout below works the same way.
        mo->fuse--;
        if (mo->fuse == 0)
        {
            DetonateMissile(mo);
            detonated = true;
            if (mo->IsRemoved())
                return false;
        }
    }
    if (detonated && mo->health <= 0)
        return true;
    if (mo->health > 0 && mo->morphtimeout >= 0)
    {
        mo->morphtimeout--;
        if (mo->morphtimeout == 0)
        {
            // A morph_state_ of 0 removes the object, hence the test after it.
            EnterState(mo, mo->info_->morph_state_);
            if (mo->IsRemoved())
                return false;
        }
    }
    return true;
}
}  // namespace

bool ObjectThinksThisTic(const MapObject *mo)
{
    // Comes before the time stop test, so objects with a player keep moving while the others stand
    // still.
    if (mo->player_ != nullptr)
        return true;
    if (time_stop_active)
        return false;
    if (distance_cull_thinkers.value_ == 0)
        return true;
    // With no viewer to measure from, nothing is skipped.
    if (display_player < 0 || display_player >= kMaximumPlayers || players[display_player] == nullptr)
        return true;
    const MapObject *viewer = players[display_player]->map_object_;
    if (viewer == nullptr)
        return true;
    const float distance = DistanceBetweenPoints(viewer->x, viewer->y, mo->x, mo->y);
    // At twice kThinkerCullDistance n is 3, so the object thinks for two tics in every six. Below
    // half that distance n is 1 and it thinks on every tic.
    const int n = static_cast<int>(std::roundf(distance / kThinkerCullDistance + 1));
    return n <= 1 || (game_tic / 2) % n == 0;
}

void ComputeObjectRegionProperties(const MapObject *mo, region_properties_t *out)
{
    out->gravity = out->viscosity = out->drag = 0;
    out->push[0] = out->push[1] = out->push[2] = 0;
    out->friction = -1;
    const float bz = mo->z, tz = mo->z + mo->height;
    KRI_ASSERT(tz > bz);
    const float H = tz - bz;
    const sector_t *sector = mo->subsector_->sector;
    // f is the bottom of the layer being weighed and climbs to each extrafloor's top as the loop
    // goes up.
    float f = sector->floor_vertex_slope ? mo->floorz : sector->f_h;
    const float c = sector->c_h;
    float friction = -1;

    // Kept between calls to save allocations, which means this function must not be entered again
    // while the loop runs.
    static std::vector<const extrafloor_t *> layers;
    MergedExtrafloors(sector, &layers);
    for (const extrafloor_t *ef : layers)
    {
        // Skips an extrafloor that starts below the height already reached or above the ceiling.
        if (ef->bottom_h < f || ef->bottom_h > c)
            continue;
        const region_properties_t &p = *ef->p;
        const float T = ef->top_h;
        // The layer runs from the last top to this extrafloor's top, so its properties also fill
        // the open space beneath it.
        const float w = LayerWeight(bz, tz, f, T, H);
        if (bz < ef->bottom_h)
            KeepLowerFriction(&friction, p.friction);
        if (w > 0)
        {
            AddLayerProperties(out, p, w);
            const int32_t flags = SpecialFlags(p);
            // Without the whole-region flag the layer pushes only if its bottom is at or above the
            // object's feet. The proportional flag scales the push by the part of the object
            // inside.
            if (HasPush(p) && ((flags & kSectorSpecialWholeRegion) || f >= bz))
                AddScaledPush(out->push, p,
                              PushScale(mo, p) * ((flags & kSectorSpecialProportional) ? w : 1));
        }
        f = T;
    }

    // What remains between the highest extrafloor and the ceiling has the sector's own properties;
    // with no extrafloors that is the full height.
    const float w = LayerWeight(bz, tz, f, c, H);
    if (w > 0)
        AddLayerProperties(out, sector->props, w);
    for (const SectorContact *contact = mo->sector_contacts; contact != nullptr;
         contact = contact->map_object_next)
    {
        const region_properties_t &p = contact->sector->props;
        const float h = TouchedFloorHeight(mo, contact->sector);
        if (bz <= h)
            KeepLowerFriction(&friction, p.friction);
        const int32_t flags = SpecialFlags(p);
        // Neighbouring sectors push too, but w is the object's share of the top layer in its own
        // sector. An object wholly below that layer gets no sector push.
        if (w > 0 && HasPush(p) && ((flags & kSectorSpecialWholeRegion) || bz <= h))
            AddScaledPush(out->push, p,
                          PushScale(mo, p) * ((flags & kSectorSpecialProportional) ? w : 1));
    }
    out->friction = friction >= 0 ? friction : sector->props.friction;
}

void P_MobjThinker(MapObject *mobj)
{
    if (mobj->next_ == kFreedMarker)
        ExitWithError("P_MobjThinker INTERNAL ERROR: mobj has been freed");
    if (mobj->state_ == nullptr)
        return;
    KeepDrawingHistory(mobj);
    ReleaseDeadLinks(mobj);
    KRI_ASSERT(mobj->state_);
    KRI_ASSERT(mobj->reference_count_ >= 0);

    // Moves a sixteenth of the way each think: from 1 towards 0 it goes to 0.9375, then about
    // 0.879.
    mobj->visibility = (15 * mobj->visibility + mobj->vis_target) / 16;
    MapObjectDynamicLight &light = mobj->dynamic_light_;
    light.dlight_qty = (15 * light.dlight_qty + light.dlight_target) / 16;

    if (mobj->interpolation_number > 0)
    {
        mobj->interpolation_position++;
        if (mobj->interpolation_position > mobj->interpolation_number)
            mobj->interpolation_position = mobj->interpolation_number = 0;
    }
    if (!EndChargeWhenStopped(mobj))
        return;

    KRI_ASSERT(mobj->region_properties_);
    region_properties_t properties;
    if (mobj->player_ != nullptr)
    {
        // The copy supplies the fields that ComputeObjectRegionProperties does not write, such as
        // special.
        properties = *mobj->region_properties_;
        ComputeObjectRegionProperties(mobj, &properties);
        if (!HasNoClip(mobj))
        {
            for (int axis = 0; axis < 3; axis++)
                mobj->mom[axis] += properties.push[axis];
        }
    }
    else
    {
        ChooseRegionForObject(mobj, &properties);
        // Damage can remove the object, so this is tested before any movement.
        ApplySectorDamage(mobj, properties);
        if (mobj->IsRemoved())
            return;
    }

    // Uses the heights saved at the start of the think, so it tells whether the object stood on
    // the sloped floor before it moves.
    if (mobj->subsector_->sector->floor_vertex_slope && AlmostEquals(mobj->old_z, mobj->old_floorz))
        mobj->on_slope = true;

    // Objects with a player go through the move even at rest; others skip it when they have no
    // horizontal momentum.
    if (mobj->player_ != nullptr || !IsNearlyZero(mobj->mom[0]) || !IsNearlyZero(mobj->mom[1]))
    {
        if (!MoveObjectHorizontally(mobj, properties) || mobj->IsRemoved())
            return;
    }
    // Comes after the horizontal move, which can bring the object over a different floor. One
    // resting on its floor without vertical momentum needs no vertical step.
    if (!AlmostEquals(mobj->z, mobj->floorz) || !IsNearlyZero(mobj->mom[2]))
    {
        if (MoveObjectVertically(mobj, properties) == VerticalOutcome::kRemoved ||
            mobj->IsRemoved())
            return;
    }
    if (!CountDownFuseAndMorph(mobj))
        return;
    // A negative count means a state without end, such as a corpse's last one; only then can a
    // monster come back.
    if (mobj->tics >= 0)
        RunStateCountdown(mobj);
    else
        CheckMonsterRespawn(mobj);
}
