/*
 * Runs the boss brain's fight and some special deaths as action routines, which
 * BindBossBrainActionRoutines registers from one table. A cube carries its spot in `target`:
 * CubeTracerAction steers towards it and detonates the cube on arrival, and CubeSpawnAction puts a
 * monster at the same spot. Both explosion actions go through SpawnBrainExplosion, which ties the
 * new object to the brain as its source. Choices that affect play draw from the game random
 * generator, while the spot choice and the explosion timing use the separate non-game one, so the
 * two must not be swapped.
 */
#include "morv/rules/boss_brain.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ddf/action_routines.h"
#include "ddf/attack.h"
#include "ddf/sound.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/images/replacement_queries.h"
#include "morv/rules/attacks.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/target_acquisition.h"
#include "morv/rules/thing_actions.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/teleport_and_fit.h"

int brain_spit_toggle = 0;

// The first draws must rise from 0, as CubeMonsterForDraw keeps the last entry that fits. The gaps
// are the odds out of 256: IMP has 0..49, ARCHVILE just 160 and 161.
const CubeMonsterChoice kCubeMonsters[kTotalCubeMonsters] = {
    {0, "IMP"},           {50, "DEMON"},      {90, "SPECTRE"},      {120, "PAIN_ELEMENTAL"},
    {130, "CACODEMON"},   {160, "ARCHVILE"},  {162, "REVENANT"},    {172, "ARACHNOTRON"},
    {192, "MANCUBUS"},    {222, "HELL_KNIGHT"}, {246, "BARON_OF_HELL"},
};

namespace
{
constexpr int kLastEasySkill = 1;
constexpr float kScreamHalfWidth = 280.0f;
constexpr float kScreamStep = 4.0f;
constexpr float kScreamDistance = 320.0f;
constexpr int kBrainDeathTics = 35;
constexpr float kGibbedScreamHealth = -50.0f;
constexpr BAMAngle kAllAroundView = 0xFFFFFFFF;  // negative read as signed: no view window

void BrainSpitAction(MapObject *shooter)
{
    // The old value decides and the flip comes before the return, so on the easy skills the first
    // spit goes through, the second is skipped, and so on.
    const int remembered = brain_spit_toggle;
    brain_spit_toggle ^= 1;
    if (game_skill <= kLastEasySkill && remembered != 0)
        return;
    RunRangeAttack(shooter);
}

void CubeTracerAction(MapObject *cube)
{
    // The cube is aimed afresh at each call. If its spot is missing or removed, it detonates where
    // it is.
    const MapObject *spot = cube->target;
    if (spot != nullptr && !spot->IsRemoved())
    {
        const float dx = spot->x - cube->x, dy = spot->y - cube->y, dz = spot->z - cube->z;
        // Arrival is a box test on each axis with 2 units to spare: radii of 20 and 6 give a reach
        // of 28.
        const float reach = spot->radius + cube->radius + 2;
        if (std::abs(dx) > reach || std::abs(dy) > reach ||
            std::abs(dz) > spot->height + cube->height + 2)
        {
            SetHeadingAndSpeed(cube, AngleFromPoints(0, 0, dx, dy), EstimateSlope(dx, dy, dz),
                               cube->speed);
            return;
        }
    }
    DetonateMissile(cube);
}

void CubeSpawnAction(MapObject *cube)
{
    const MapObject *spot = cube->target;
    // The spot and the attack style are both read below or relied on, so a cube launched by
    // another kind of attack spawns nothing.
    if (spot == nullptr || cube->currentattack == nullptr ||
        cube->currentattack->attack_style_ != kAttackStyleShootToSpot)
        return;
    const MapObjectDefinition *kind =
        mapobject_definitions.FindByName(CubeMonsterForDraw(GameRandomByte()));
    MapObject *monster = SpawnMapObjectUntagged(kind, spot->x, spot->y, spot->z);
    if (SearchForPlayers(monster, kAllAroundView, false))
    {
        // State 0 means there is no chase state; a monster that has seen a player then starts in
        // its spawn state.
        const int chase = monster->info_->chase_state_;
        EnterState(monster, chase != 0 ? chase : monster->info_->spawn_state_);
    }
    TeleportThingTo(monster, monster->x, monster->y, monster->z);
}

void BrainScreamAction(MapObject *brain)
{
    // Steps from -280 to 276 around the brain, 140 explosions in all. A draw of 0..255 puts each
    // between 360 below and 150 above the brain's z.
    for (float x = brain->x - kScreamHalfWidth; x < brain->x + kScreamHalfWidth; x += kScreamStep)
        SpawnBrainExplosion(brain, x, brain->y - kScreamDistance,
                            brain->z + (GameRandomByte() - 180) * 2);
    StartThingSound(brain, brain->info_->death_sound_);
}

void BrainMissileExplodeAction(MapObject *explosion)
{
    MapObject *brain = explosion->source;
    if (brain == nullptr)
        return;
    // The two draws stand in separate statements to fix their order, x before z. As arguments of
    // one call their order would be up to the compiler, and the game random sequence could differ.
    const float x = brain->x + (GameRandomByte() - 128) * 4;
    const float z = brain->z + (GameRandomByte() - 180) * 2;
    SpawnBrainExplosion(brain, x, brain->y - kScreamDistance, z);
}

void BrainDieAction(MapObject *)
{
    ExitLevel(kBrainDeathTics);
}

void EraseFromIndex(std::multimap<int, MapObject *> &index, int key, const MapObject *mo)
{
    auto range = index.equal_range(key);
    // Several objects can share a key, so the entries are compared by pointer. erase returns the
    // following iterator, which keeps the loop valid after a removal.
    for (auto it = range.first; it != range.second;)
        it = it->second == mo ? index.erase(it) : std::next(it);
}

void MakeDeadAction(MapObject *mo)
{
    if (mo->flags & kMapObjectFlagStealth)
        mo->vis_target = 1.0f;
    mo->flags &= ~kMapObjectFlagSolid;
    // Both index entries are looked up by the present tag and tid, so they must go before the two
    // fields are cleared.
    EraseFromIndex(map_objects_by_tag, mo->tag, mo);
    EraseFromIndex(map_objects_by_tid, mo->tid, mo);
    mo->tag = 0;
    mo->tid = 0;
    PlayFloorImpact(mo);
}

void KeenDieAction(MapObject *mo)
{
    MakeDeadAction(mo);
    // One other living object with the same definition is enough to hold the trigger back. The
    // dying one is left out whatever its health says.
    for (const MapObject *other = map_object_list_head; other != nullptr; other = other->next_)
        if (other != mo && !other->IsRemoved() && other->info_ == mo->info_ && other->health > 0)
            return;
    PrintDebug("A_KeenDie: ALL DEAD, activating...\n");
    ActivateLineTypeRemotely(nullptr, 2, 666, 0, kTriggerAutomatic);
}

void PlayerScreamAction(MapObject *mo)
{
    const SoundEffect *sound = mo->info_->death_sound_;
    // The comparison is strict, so a health of exactly -50 keeps the normal death sound, as does a
    // missing lump.
    if (mo->health < kGibbedScreamHealth && LumpOrPackEntryExists("DSPDIEHI"))
        sound = ddf_sounds.FindSound("PDIEHI", false);
    StartThingSound(mo, sound);
}

struct ActionBinding
{
    DDFActionRoutineId slot;
    DDFActionRoutine routine;
};

const ActionBinding kBossBrainActions[] = {
    {kThingActionBrainSpit, BrainSpitAction},
    {kThingActionCubeSpawn, CubeSpawnAction},
    {kThingActionCubeTracer, CubeTracerAction},
    {kThingActionBrainScream, BrainScreamAction},
    {kThingActionBrainMissileExplode, BrainMissileExplodeAction},
    {kThingActionBrainDie, BrainDieAction},
    {kThingActionKeenDie, KeenDieAction},
    {kThingActionMakeDead, MakeDeadAction},
    {kThingActionPlayerScream, PlayerScreamAction},
};
}  // namespace

const char *CubeMonsterForDraw(int draw)
{
    int chosen = 0;
    // Goes through the whole table and keeps the last match: 161 passes the entries from 0 to 160
    // but not 162, giving ARCHVILE. A draw below 0 would leave entry 0.
    for (int i = 0; i < kTotalCubeMonsters; i++)
        if (draw >= kCubeMonsters[i].first_draw)
            chosen = i;
    return kCubeMonsters[chosen].name;
}

MapObject *PickBrainTarget(const MapObjectDefinition *definition)
{
    std::vector<MapObject *> found;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (!mo->IsRemoved() && mo->info_ == definition)
            found.push_back(mo);
    // Also guards the remainder below, which would divide by zero for an empty list.
    if (found.empty())
        return nullptr;
    return found[NonGameRandomShort() % found.size()];
}

void SpawnBrainExplosion(MapObject *brain, float x, float y, float z)
{
    const MapObjectDefinition *kind = mapobject_definitions.FindByName("BRAIN_DEATH_MISSILE");
    MapObject *explosion = SpawnMapObjectUntagged(kind, x, y, z);
    StartThingSound(explosion, kind->sight_sound_);
    AssignRootSource(explosion, brain);
    AssignSpawnSource(explosion, brain);
    // Speed grows with the distance from the brain: 280 units to the side gives 5.6 per tic, above
    // or below likewise, while the y speed is the same for all.
    explosion->mom[0] = (x - brain->x) / 50;
    explosion->mom[1] = -0.25f;
    explosion->mom[2] = (z - brain->z) / 50;
    // Takes 0 to 7 tics off the first state so that explosions spawned together fall out of step;
    // the floor of 1 keeps the count positive.
    explosion->tics = std::max(explosion->tics - (NonGameRandomByte() & 7), 1);
}

void BindBossBrainActionRoutines()
{
    for (const ActionBinding &binding : kBossBrainActions)
        DDFRegisterActionRoutine(binding.slot, binding.routine);
}
