/*
 * Runs one tic of vertical motion for an object: it displaces it by its momentum, resolves contact
 * with floor and ceiling, then re-tests the position and applies drag. MoveObjectVertically fills
 * a VerticalTic with the tic's gravity and step, and MeetFloor and MeetCeiling read it while
 * changing the object; either can end the tic early, which skips the remaining steps. Damage,
 * missile hits and position tests can remove the object, so IsRemoved is checked after them and
 * the outcome tells the caller. The object's record must stay readable after its removal for those
 * checks to work.
 */
#include "morv/world/vertical_movement.h"

#include <cmath>

#include "ddf/benefits_and_conditions.h"
#include "ddf/thing_definition.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/images/image_records.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/horizontal_movement.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/player_record.h"
#include "morv/world/position_check.h"
#include "morv/world/sound_effects.h"

ConsoleVariable gravity_factor("gravity_factor", "1.0", kConsoleVariableFlagArchive);

namespace
{
struct VerticalTic
{
    MapObject *mo;
    const region_properties_t *properties;
    // Kept apart from pull so that low gravity slows the fall without lowering the speed at which
    // a landing hurts.
    float gravity;    // g: serves the limits of MAX_FALL
    float pull;       // g, or g / 8 with LOGRAV: changes the momentum, stops bounces
    // Saved before any contact changes the momentum; the landing squat is scaled from it.
    float step;       // (1 - viscosity) * mom.z at the start
    float max_fall;   // M
};

// An object can refer to a player without being that player's current body; view changes and
// landing sounds are for the body alone.
bool IsOwnBody(const MapObject *mo)
{
    return mo->player_ != nullptr && mo->player_->map_object_ == mo;
}

bool HasRunningJetpack(const MapObject *mo)
{
    return mo->player_ != nullptr && mo->player_->powers_[kPowerTypeJetpack] > 0;
}

bool IsOnLadder(const MapObject *mo)
{
    return mo->on_ladder >= 0;
}

bool HasGravity(const MapObject *mo)
{
    return !(mo->flags & kMapObjectFlagNoGravity);
}

bool IsClippingMissile(const MapObject *mo)
{
    return (mo->flags & kMapObjectFlagMissile) && !(mo->flags & kMapObjectFlagNoClip);
}

// Swimming, a running jetpack or a ladder spare a player's body from landing hurt.
bool IsSparedFromLandings(const MapObject *mo)
{
    if (mo->player_ == nullptr)
        return false;
    return mo->player_->swimming_ || HasRunningJetpack(mo) || IsOnLadder(mo);
}

// Gravity acts on the object this tic, unless it flies a jetpack or holds a ladder.
bool GravityPulls(const MapObject *mo)
{
    if (!HasGravity(mo))
        return false;
    return !(mo->player_ != nullptr && HasRunningJetpack(mo)) && !IsOnLadder(mo);
}

// The flags and momentum are cleared after the despawn, so whatever still looks at the object this
// tic sees neither a missile nor a bouncer, and no motion.
void VanishIntoSky(MapObject *mo)
{
    DespawnMapObject(mo);
    mo->flags &= ~(kMapObjectFlagTouchy | kMapObjectFlagMissile);
    mo->extendedflags &= ~kExtendedFlagBounce;
    mo->mom[0] = mo->mom[1] = mo->mom[2] = 0;
}

// A bounce that has lost its speed stops (only vertically with DEHACKED_COMPAT).
void StopDeadBounce(MapObject *mo)
{
    if (mo->hyperflags & kHyperFlagDehackedCompat)
        mo->mom[2] = 0;
    else
        mo->mom[0] = mo->mom[1] = mo->mom[2] = 0;
}

// The threshold grows with gravity: at a pull of 1, a rebound slower than 1.0625 counts as dead.
// Without gravity a bounce never dies out here.
bool BounceHasDiedOut(const VerticalTic &tic)
{
    return HasGravity(tic.mo) && std::fabs(tic.mo->mom[2]) < std::fabs(tic.pull) + kVerticalStopMomentum;
}

// Steps 6.6 and 8.5: a missile meeting the plane hits what stands there, vanishes into a sky
// plane, bounces or explodes. True when the vertical movement ends.
enum class PlaneHit
{
    kGoOn,
    kEnds,
    kRemoved,
};

// Contact with another object comes first, then sky, then the bounce or the explosion. The
// missile's source is skipped so that a shot can't hit its own shooter here.
PlaneHit MissileMeetsPlane(MapObject *mo, bool floor)
{
    MapObject *other = floor ? mo->below_mo : mo->above_mo;
    const bool touching = other != nullptr &&
                          (floor ? AlmostEquals(other->z + other->height, mo->z)
                                 : AlmostEquals(other->z, mo->ceilingz));
    if (touching && (other->flags & kMapObjectFlagShootable) && other != mo->source)
    {
        if (MissileHitThing(mo, other) < 0 || (mo->extendedflags & kExtendedFlagTunnel))
            return mo->IsRemoved() ? PlaneHit::kRemoved : PlaneHit::kEnds;
        if (mo->IsRemoved())
            return PlaneHit::kRemoved;
    }
    const sector_t *sector = mo->subsector_->sector;
    // Comparing the sector's plane with floorz or ceilingz makes sure that the sky itself was
    // reached. Over a sky floor at 0 with a slab top at 64, floorz is 64 and the missile doesn't
    // vanish.
    const bool sky = floor ? (sector->floor.image == sky_flat_image && sector->f_h >= mo->floorz)
                           : (sector->ceil.image == sky_flat_image && sector->c_h <= mo->ceilingz);
    // Without this null test, planes that have no image would match a missing sky image.
    if (sky && sky_flat_image != nullptr)
    {
        VanishIntoSky(mo);
        return PlaneHit::kRemoved;
    }
    if (mo->extendedflags & kExtendedFlagBounce)
        return PlaneHit::kEnds;
    DetonateMissile(mo);
    return PlaneHit::kEnds;
}

// Step 6.3: the landing's squat, sound and damage.
void Land(const VerticalTic &tic)
{
    MapObject *mo = tic.mo;
    const float limit = tic.gravity * tic.max_fall;
    if (IsOwnBody(mo) && !mo->player_->swimming_ && !HasRunningJetpack(mo) && !IsOnLadder(mo) &&
        tic.gravity > 0 && tic.step < -kHardLandingStep)
    {
        Player *player = mo->player_;
        // A step of -16 makes the view sink by 2 a tic to begin with.
        player->delta_view_height_ = tic.step / 8;
        if (player->health_ > 0)
        {
            // A fall that hurts cries out, unless nothing can hurt the player.
            const bool hurts = tic.max_fall > 0 && -mo->mom[2] > limit &&
                               !(player->cheats_ & kPlayerCheatGodMode) &&
                               player->powers_[kPowerTypeInvulnerable] < 1;
            if (hurts)
                StartSoundEffect(mo->info_->fall_pain_sound_, SoundCategoryForObject(mo), mo);
            else
                StartSoundEffect(mo->info_->oof_sound_, SoundCategoryForObject(mo), mo);
        }
        PlayFloorImpact(mo);
    }
    if (tic.max_fall > 0 && tic.gravity > 0 && -mo->mom[2] > limit && !IsSparedFromLandings(mo))
        DamageMapObject(mo, nullptr, nullptr, -mo->mom[2] - limit, nullptr, false);
}

// A clipping missile that reached the plane meets it; false when the vertical movement
// ends there.
bool GoOnPastPlane(MapObject *mo, bool floor, VerticalOutcome *outcome)
{
    if (!IsClippingMissile(mo))
        return true;
    const PlaneHit hit = MissileMeetsPlane(mo, floor);
    if (hit == PlaneHit::kGoOn)
        return true;
    *outcome = hit == PlaneHit::kRemoved ? VerticalOutcome::kRemoved : VerticalOutcome::kDone;
    return false;
}

// Step 6: at or below the floor. False when the vertical movement ends there.
bool MeetFloor(VerticalTic &tic, VerticalOutcome *outcome)
{
    MapObject *mo = tic.mo;
    // With no floor to land on, the object is put back under the ceiling while its downward
    // momentum goes on growing. Past kHeldAtCeilingSpeed the flag is set, and MoveObjectVertically
    // then only pins it there. This return also skips drag.
    if (AlmostEquals(mo->floorz, kFloorlessHeight))
    {
        mo->z = mo->ceilingz - mo->height;
        if (AttemptMove(mo, mo->x, mo->y))
        {
            mo->mom[2] -= tic.pull;
            if (mo->mom[2] < kHeldAtCeilingSpeed)
                mo->held_at_ceiling = true;
        }
        *outcome = mo->IsRemoved() ? VerticalOutcome::kRemoved : VerticalOutcome::kDone;
        return false;
    }
    // Reversed before the landing test, so a charger diving at -10 has +10 there and doesn't land.
    if (mo->flags & kMapObjectFlagSkullFly)
        mo->mom[2] = -mo->mom[2];
    if (mo->mom[2] < 0)
    {
        Land(tic);
        // The landing damage may have removed the object, so this test comes before anything else
        // is done with it.
        if (mo->IsRemoved())
        {
            *outcome = VerticalOutcome::kRemoved;
            return false;
        }
    }
    float impact;
    if (mo->extendedflags & kExtendedFlagBounce)
    {
        BounceOffPlane(mo, +1);
        if (!HasGravity(mo) || std::fabs(mo->mom[2]) >= std::fabs(tic.pull) + kVerticalStopMomentum)
        {
            impact = mo->z - mo->mom[2];
        }
        else
        {
            StopDeadBounce(mo);
            impact = mo->z;
        }
    }
    else
    {
        mo->mom[2] = 0;
        impact = mo->z;
    }
    if (impact > mo->floorz)
        PlayFloorImpact(mo);
    mo->z = mo->floorz;

    return GoOnPastPlane(mo, true, outcome);
}

// Step 8: into the ceiling. False when the vertical movement ends there.
bool MeetCeiling(VerticalTic &tic, VerticalOutcome *outcome)
{
    MapObject *mo = tic.mo;
    if (mo->flags & kMapObjectFlagSkullFly)
        mo->mom[2] = -mo->mom[2];
    if (mo->mom[2] > 0 && tic.gravity < 0)
    {
        const float limit = -tic.gravity * tic.max_fall;
        if (IsOwnBody(mo) && !mo->player_->swimming_ && !HasRunningJetpack(mo) && !IsOnLadder(mo) &&
            tic.step > kHardLandingStep)
        {
            mo->player_->delta_view_height_ = tic.step / 8;
            if (mo->player_->health_ > 0)
                StartSoundEffect(mo->info_->oof_sound_, SoundCategoryForObject(mo), mo);
        }
        if (tic.max_fall > 0 && mo->mom[2] > limit && !IsSparedFromLandings(mo))
        {
            DamageMapObject(mo, nullptr, nullptr, mo->mom[2] - limit, nullptr, false);
            if (mo->IsRemoved())
            {
                *outcome = VerticalOutcome::kRemoved;
                return false;
            }
        }
    }
    if (mo->extendedflags & kExtendedFlagBounce)
    {
        BounceOffPlane(mo, -1);
        if (BounceHasDiedOut(tic))
            StopDeadBounce(mo);
    }
    else
    {
        mo->mom[2] = 0;
    }
    mo->z = mo->ceilingz - mo->height;

    return GoOnPastPlane(mo, false, outcome);
}

// Step 11: vertical drag.
void ApplyVerticalDrag(MapObject *mo, const region_properties_t &properties)
{
    if ((mo->extendedflags & kExtendedFlagNoFriction) || (mo->flags & kMapObjectFlagSkullFly))
        return;
    if (IsOnLadder(mo))
        mo->mom[2] *= kLadderDamping;
    else if (mo->player_ != nullptr && HasRunningJetpack(mo))
        mo->mom[2] *= properties.friction;
    else
        mo->mom[2] *= properties.drag;
    // Multiplying never quite reaches zero, so a player's leftover drift is cut off, unless the
    // player is steering up or down. On a ladder, 0.1 is halved to 0.05, which is under 0.0625 and
    // becomes 0.
    if (mo->player_ != nullptr && std::fabs(mo->mom[2]) < kVerticalStopMomentum &&
        mo->player_->tic_command_.upward_move == 0)
        mo->mom[2] = 0;
}

// Step 5: a floating monster climbs or sinks toward its target.
void FloatTowardTarget(MapObject *mo)
{
    if (!(mo->flags & kMapObjectFlagFloat) || mo->target == nullptr ||
        (mo->flags & (kMapObjectFlagSkullFly | kMapObjectFlagFloatingStep)))
        return;
    const float distance = EstimateDistance(mo->x - mo->target->x, mo->y - mo->target->y);
    const float rise = mo->target->z + mo->height / 2 - mo->z;
    if (rise < 0 && distance < -3 * rise)
        mo->z -= mo->info_->float_speed_;
    else if (rise > 0 && distance < 3 * rise)
        mo->z += mo->info_->float_speed_;
}
}  // namespace

// Each of the two gravity settings counts in eighths, so 8 and 8 with a factor of 1 give a pull of
// 1 unit a tic; the low-gravity flag makes that 0.125.
float ObjectGravity(const MapObject *mo, const region_properties_t &properties)
{
    const float g = properties.gravity * 0.125f * static_cast<float>(level_game_flags.gravity_) *
                    0.125f * gravity_factor.float_value_;
    return (mo->mbf21flags & kMBF21FlagLowGravity) ? g / 8 : g;
}

VerticalOutcome MoveObjectVertically(MapObject *mo, const region_properties_t &properties)
{
    VerticalTic tic;
    tic.mo = mo;
    tic.properties = &properties;
    tic.gravity = properties.gravity * 0.125f * static_cast<float>(level_game_flags.gravity_) *
                  0.125f * gravity_factor.float_value_;
    tic.pull = ObjectGravity(mo, properties);
    tic.max_fall = mo->info_->max_fall_;

    // A held object takes no momentum, gravity or drag; it follows the ceiling if that moves, and
    // its position is tested again each tic.
    if (mo->held_at_ceiling)
    {
        mo->z = mo->ceilingz - mo->height;
        AttemptMove(mo, mo->x, mo->y);
        return mo->IsRemoved() ? VerticalOutcome::kRemoved : VerticalOutcome::kDone;
    }
    // When the floor has risen past the body, as on a step up, the eye stays where it was and then
    // catches up. For a 16-unit step and a standard view height of 48, the view height drops to 32
    // and recovers at 2 a tic to begin with.
    if (IsOwnBody(mo) && mo->z < mo->floorz)
    {
        Player *player = mo->player_;
        player->view_height_ -= mo->floorz - mo->z;
        player->view_z_ -= mo->floorz - mo->z;
        player->delta_view_height_ = (player->standard_view_height_ - player->view_height_) / 8;
    }
    float snap = 0;
    // Keeps an object walking down a slope on the ground instead of in short falls. At z 68 over a
    // floor of 64 the snap is -4; with a step of -1 it reaches 63, and MeetFloor sets it to 64.
    if (mo->on_slope && mo->z > mo->floorz && mo->z - mo->floorz < kSlopeSnapDistance)
        snap = mo->floorz - mo->z;
    // Viscosity shortens the distance moved but not the momentum: at 0.5, a momentum of -8 moves
    // the object by -4.
    tic.step = (1 - properties.viscosity) * mo->mom[2];
    mo->z = mo->z + tic.step + snap;
    FloatTowardTarget(mo);

    VerticalOutcome outcome = VerticalOutcome::kDone;
    // Gravity is added only when the floor wasn't met, so a resting object doesn't build up speed.
    // It comes after the displacement and so first moves the object in the next tic.
    if (mo->z <= mo->floorz)
    {
        if (!MeetFloor(tic, &outcome))
            return outcome;
    }
    else if (tic.pull > 0 && GravityPulls(mo))
    {
        mo->mom[2] -= tic.pull;
    }

    // Tested even after the floor was met, so in a space lower than the object the ceiling has the
    // last word and z ends below floorz.
    if (mo->z + mo->height > mo->ceilingz)
    {
        if (!MeetCeiling(tic, &outcome))
            return outcome;
    }
    else if (tic.pull < 0 && GravityPulls(mo))
    {
        mo->mom[2] += std::fabs(tic.pull);
    }

    // The horizontal position is unchanged; this re-tests it at the new height. A missile that
    // doesn't fit explodes, while other objects carry on to the drag.
    if (!AttemptMove(mo, mo->x, mo->y))
    {
        if (mo->IsRemoved())
            return VerticalOutcome::kRemoved;
        if (mo->flags & kMapObjectFlagMissile)
        {
            DetonateMissile(mo);
            return VerticalOutcome::kDone;
        }
    }
    if (mo->IsRemoved())
        return VerticalOutcome::kRemoved;
    ApplyVerticalDrag(mo, properties);
    return VerticalOutcome::kDone;
}
