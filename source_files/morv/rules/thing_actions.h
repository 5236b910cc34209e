// The thing action routines of the simple families (sounds, translucency, dynamic light,
// looks, motion and facing, flag switches, counters, checks, links to the trigger scripts
// and the Lua host, and the rest) and the services that every family of thing actions
// shares: facing the target with or without aim errors, the damage roll, the sound category
// of an attacker and the start of a thing's own sounds.
//
// BindThingActionRoutines puts every routine of the thing families that the game rules
// build here and in the sibling modules (state jumps and spawning, monster chase, target
// acquisition) into the thing action slots; start-up runs it before any level. A routine
// reads its argument from the actor's current state. Game random draws happen in a fixed
// order, part of the saved simulation; the cosmetic generator serves only what is named so
// in each routine. Main thread only.

#pragma once

#include <cstdint>

#include "ddf/states.h"
#include "kri/bam_angle.h"
#include "morv/world/map_object.h"

class DamageDefinition;
struct SoundEffect;

// flags bits the thing actions test beside those of map_object.h and thing_definition.h.
enum ThingActionFlag : uint32_t
{
    kMapObjectFlagJustHit = 0x00000040,       // hurt since its last missile decision
    kMapObjectFlagJustAttacked = 0x00000080,  // the next chase step picks a new direction
    kMapObjectFlagFuzzy = 0x00040000,
    kMapObjectFlagStealth = 0x04000000,
};

// extendedflags bits the thing actions test.
enum ThingActionExtendedFlag : uint32_t
{
    kExtendedFlagFadingOut = 0x00000002,  // TRANS_ALTERNATE goes down while set
    kExtendedFlagDisloyal = 0x00000010,
    kExtendedFlagAttackHurts = 0x00000020,
    kExtendedFlagTriggerHappy = 0x00000100,
    kExtendedFlagGravFall = 0x00008000,
    kExtendedFlagCrouching = 0x02000000,
    kExtendedFlagAlwaysLoud = 0x20000000,
};

// hyperflags bits the thing actions test.
enum ThingActionHyperFlag : uint32_t
{
    kHyperFlagSideImmune = 0x00000002,
    kHyperFlagSideGhost = 0x00000004,
};

// MBF21 flag bits the thing actions test.
enum ThingActionMBF21Flag : uint32_t
{
    kMBF21FlagShortMissileRange = 0x00000002,
    kMBF21FlagLongMelee = 0x00000008,
    kMBF21FlagHigherMissileChance = 0x00000010,
};

// ---- Shared services ------------------------------------------------------------------

// Turns the actor toward its target, with the aim errors of a fuzzy or partly visible
// target; nothing without a target.
void FaceTarget(MapObject *actor);
// The same without the aim errors.
void FaceTargetExactly(MapObject *actor);
// The damage a DAMAGE record deals this time; may be negative (callers treat that as 0).
float RollDamage(const DamageDefinition &damage);
// The category of a sound an attacker makes with its attack: its own, with the console
// player's own category turned into the local weapon's.
int AttackSoundCategory(const MapObject *attacker);
// Starts one of the thing's own definition sounds (sight, pain, death ...) at it, in its own
// category, at full volume when its definition is ALWAYS_LOUD. A null sound does nothing.
void StartThingSound(MapObject *actor, const SoundEffect *sound);
// A radian angle as a BAMAngle: negative angles wrap around a full turn first.
BAMAngle BAMFromRadians(double radians);

// ---- The action slots -----------------------------------------------------------------

// Binds the routine of every slot of the families above (start-up, before any level); the
// attack, homing and boss-brain slots are the attack code's, the weapon slots the weapon
// code's.
void BindThingActionRoutines();
// Those slots back to unbound (tests).
void UnbindThingActionRoutines();

// The argument record of the actor's current state, or null when the state gave none.
template <typename Record>
const Record *ActionArgument(const MapObject *actor)
{
    if (actor->state_ == nullptr)
        return nullptr;
    return actor->state_->action_argument.As<Record>();
}
