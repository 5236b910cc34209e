// State jumps, transformations, spawning and flag changes of thing actions, on a grid test
// level with the shipped things: the jump waits for the state's tics, the DeHackEd-style
// tests decide by distance estimate, sight and flags, a thing turns into another and back,
// spawned things take their links and placement, and flag changes keep the chains right.

#include "morv/rules/state_jumps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ddf/state_arguments.h"
#include "ddf/thing_definition.h"
#include "morv/core/random.h"
#include "morv/rules/thing_action_test_support.h"
#include "morv/test_support.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"

namespace
{
// The first draw index from `from` on at which a chance succeeds (or fails).
uint64_t IndexWhereChance(float chance, bool succeeds, uint64_t from = 100)
{
    // Each try sets the index itself, so it tests exactly one draw position. There is no upper
    // bound, so the loop ends only for a chance that can go either way, such as the 0.5 used here.
    // The trial uses up the draw, so callers set the returned index again before running the
    // action.
    for (uint64_t index = from;; index++)
    {
        SetGameRandomIndex(index);
        if (GameRandomChance(chance) == succeeds)
            return index;
    }
}

// The meaning of the values depends on the action that gets the record: a distance or view angle
// in 16.16 fixed point, a plain health limit, or two sets of flag bits. The default chance of 1
// leaves the decision to the action's own test.
StateJumpInfo *JumpRecord(float chance = 1.0f, int32_t value = 0, int32_t second = 0)
{
    StateJumpInfo *record = new StateJumpInfo;
    record->chance = chance;
    record->value = value;
    record->second_value = second;
    return record;
}

// Only names are stored here. The type and the label are looked up when the action runs, which is
// why the missing-label test fails in RunAction and not while the state is built.
StateBecomeInfo *BecomeRecord(const char *type, const char *label = "IDLE")
{
    StateBecomeInfo *record = new StateBecomeInfo;
    record->type_name = type;
    record->target.label_ = label;
    return record;
}

// The block is worked out from the thing's present position, so a thing still linked under an old
// block counts as missing too. The position must lie inside the blockmap, as the index is not
// checked.
bool IsInBlockChain(const MapObject *mo)
{
    const int block = BlockmapRow(mo->y) * blockmap_width + BlockmapColumn(mo->x);
    for (const MapObject *other = blockmap_things[block]; other != nullptr;
         other = other->blockmap_next_)
    {
        if (other == mo)
            return true;
    }
    return false;
}

// Unlike the block check, this trusts the thing's stored subsector_ pointer, which must be set,
// and does not look the position up again.
bool IsInSubsectorList(const MapObject *mo)
{
    for (const MapObject *other = mo->subsector_->thing_list; other != nullptr;
         other = other->subsector_next_)
    {
        if (other == mo)
            return true;
    }
    return false;
}

// The fixture gives each test a live zombieman and one idle state that serves as a recognizable
// jump target. Tests build the state under test themselves and read the outcome from next_state.
class StateJumpsTest : public ThingActionTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 4;
        options.rows = 4;
        SetUpLevel(options);
        target_state_ = AddState(kActionRoutineNone, 5);
        monster_ = Spawn("ZOMBIEMAN", 300, 300);
    }

    int target_state_ = 0;
    MapObject *monster_ = nullptr;
};

TEST_F(StateJumpsTest, AJumpWaitsForTheStatesTicsAndNeverSwitchesAtOnce)
{
    const int jump = AddState(kThingActionJump, JumpRecord(0.5f), 10, 0, target_state_);
    SetGameRandomIndex(IndexWhereChance(0.5f, true));
    RunAction(monster_, jump);
    EXPECT_EQ(StateNumber(monster_->state_), jump);
    EXPECT_EQ(StateNumber(monster_->next_state), target_state_);
    // With 10 tics, countdowns 1 to 9 must leave the monster in the jump state although next_state
    // already names the target. The tenth countdown makes the switch.
    for (int tic = 1; tic < 10; tic++)
    {
        RunStateCountdown(monster_);
        EXPECT_EQ(StateNumber(monster_->state_), jump) << tic;
    }
    RunStateCountdown(monster_);
    EXPECT_EQ(StateNumber(monster_->state_), target_state_);

    // A failed chance keeps the state's own next state.
    SetGameRandomIndex(IndexWhereChance(0.5f, false));
    // The monster stands in the target state by now, so this run also puts it back into the jump
    // state. That state is its own successor, so a next_state equal to it means that no jump was
    // taken.
    RunAction(monster_, jump);
    EXPECT_EQ(StateNumber(monster_->next_state), jump);
}

TEST_F(StateJumpsTest, AJumpChanceAboveOneIsAnInternalError)
{
    // EXPECT_EXIT runs the statement in a child process, so the failed assertion ends only the
    // child and the fixture's monster stays usable for teardown.
    const int jump = AddState(kThingActionJump, JumpRecord(1.5f), 10, 0, target_state_);
    EXPECT_EXIT(RunAction(monster_, jump), ::testing::ExitedWithCode(1),
                "Assertion 'jump->chance <= 1' failed");
}

TEST_F(StateJumpsTest, TheDehackedJumpsDecideByTheirTests)
{
    MapObject *imp = Spawn("IMP", 400, 354);  // estimate 100 + 54 / 2 = 127
    AssignTarget(monster_, imp);
    struct Case
    {
        const char *name;
        DDFActionRoutineId slot;
        StateJumpInfo *record;
        // Lambdas without captures convert to this plain function pointer, so a case reaches the
        // two things only through its parameters.
        void (*prepare)(MapObject *monster, MapObject *imp);
        bool jumps;
    };
    // Distances and angles are fixed point, so 65536 * 128 means 128 units. At offsets 100, 54 the
    // estimate is 127 and at 100, 58 it is 129, while the true distances are about 114 and 116.
    // Both are below 128, so the second case fails only if the action uses the estimate. In the
    // facing case 0x1000000 turns the monster 1/256 of a circle, about 1.4 degrees, well inside
    // the 45 degrees on either side. For flags, every bit of both values must be set, and two
    // zeros never jump.
    const Case cases[] = {
        {"target closer than 128 by the estimate", kThingActionDehTargetCloserJump,
         JumpRecord(1, 65536 * 128), [](MapObject *, MapObject *) {}, true},
        {"target at estimate 129", kThingActionDehTargetCloserJump, JumpRecord(1, 65536 * 128),
         [](MapObject *, MapObject *imp) { RepositionThing(imp, 400, 358, imp->z); }, false},
        {"no tracer", kThingActionDehTracerCloserJump, JumpRecord(1, 65536 * 1000),
         [](MapObject *, MapObject *) {}, false},
        {"health below 30", kThingActionDehHealthJump, JumpRecord(1, 30),
         [](MapObject *monster, MapObject *) { monster->health = 29; }, true},
        {"health at 30", kThingActionDehHealthJump, JumpRecord(1, 30),
         [](MapObject *monster, MapObject *) { monster->health = 30; }, false},
        {"target in sight, all around", kThingActionDehTargetSightJump, JumpRecord(1, 0),
         [](MapObject *, MapObject *) {}, true},
        {"target in sight, 90 degree view facing away", kThingActionDehTargetSightJump,
         JumpRecord(1, 90 * 65536),
         [](MapObject *monster, MapObject *) { monster->angle = kBAMAngle180; }, false},
        {"target in sight, 90 degree view facing it", kThingActionDehTargetSightJump,
         JumpRecord(1, 90 * 65536), [](MapObject *monster, MapObject *imp)
         { monster->angle = AngleFromPoints(monster->x, monster->y, imp->x, imp->y) + 0x1000000; },
         true},
        {"SHOOTABLE set on a live monster", kThingActionJumpIfFlagsSet, JumpRecord(1, 4, 0),
         [](MapObject *, MapObject *) {}, true},
        {"SHOOTABLE on a corpse", kThingActionJumpIfFlagsSet, JumpRecord(1, 4, 0),
         [](MapObject *monster, MapObject *) { monster->flags &= ~kMapObjectFlagShootable; },
         false},
        {"an MBF21 flag missing", kThingActionJumpIfFlagsSet, JumpRecord(1, 4, 0x10),
         [](MapObject *, MapObject *) {}, false},
        {"both values 0", kThingActionJumpIfFlagsSet, JumpRecord(1, 0, 0),
         [](MapObject *, MapObject *) {}, false},
    };
    const uint32_t flags = monster_->flags;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A case may change flags, health, angle or the imp's place, so all of these are reset
        // first and the order of the table does not matter. Health 20 is merely a starting value,
        // since both health cases set their own.
        monster_->flags = flags;
        monster_->health = 20;
        monster_->angle = 0;
        RepositionThing(imp, 400, 354, imp->z);
        c.prepare(monster_, imp);
        const int state = AddState(c.slot, c.record, 10, 0, target_state_);
        RunAction(monster_, state);
        EXPECT_EQ(StateNumber(monster_->next_state), c.jumps ? target_state_ : state);
    }
}

TEST_F(StateJumpsTest, DehackedJumpsWithoutAStateDoNothingAndWithoutAValueWarn)
{
    // The limit of 1000 is far above the zombieman's health, so the health test itself would pass.
    // Only the missing jump state holds the monster back.
    const int no_jump_state = AddState(kThingActionDehHealthJump, JumpRecord(1, 1000), 10);
    RunAction(monster_, no_jump_state);
    EXPECT_EQ(StateNumber(monster_->next_state), no_jump_state);

    MessageCapture messages;
    // These three states carry no argument record at all, which differs from a record filled with
    // zeros: the latter is a valid argument that just does not jump, while a missing one is
    // reported with the thing's name.
    RunAction(monster_, AddState(kThingActionJumpIfFlagsSet, 10, 0, target_state_));
    RunAction(monster_, AddState(kThingActionDehRemoveFlags));
    RunAction(monster_, AddState(kThingActionJump));
    EXPECT_NE(messages.Text().find("A_JumpIfFlagsSet used for thing [ZOMBIEMAN] without values !"),
              std::string::npos);
    EXPECT_NE(messages.Text().find("A_RemoveFlags used for thing [ZOMBIEMAN] without values !"),
              std::string::npos);
    EXPECT_NE(messages.Text().find("JUMP action used in [ZOMBIEMAN] without a label !"),
              std::string::npos);
}

TEST_F(StateJumpsTest, MorphRestoresFullHealthBecomeKeepsTheDamage)
{
    const MapObjectDefinition *zombie = monster_->info_;
    const MapObjectDefinition *knight = ShippedThing("HELL_KNIGHT");
    // Health 5 is neither the zombieman's nor the knight's full health, so the checks can tell a
    // refill from kept damage. The ambush flag is set on this thing alone and has to survive the
    // change of type.
    monster_->health = 5;
    monster_->flags |= kMapObjectFlagAmbush;
    RunAction(monster_, AddState(kThingActionMorph, BecomeRecord("HELL_KNIGHT")));
    EXPECT_EQ(monster_->info_, knight);
    EXPECT_EQ(monster_->preBecome, zombie);
    EXPECT_EQ(monster_->health, 500.0f);
    EXPECT_EQ(monster_->radius, knight->radius_);
    EXPECT_EQ(monster_->height, knight->height_);
    EXPECT_NE(monster_->flags & kMapObjectFlagAmbush, 0u);  // kept
    EXPECT_EQ(StateNumber(monster_->next_state), knight->idle_state_);
    EXPECT_TRUE(IsInBlockChain(monster_));

    // The way back uses preBecome, which is cleared afterwards. Morphing back refills health to
    // the zombieman's spawn value and does not bring back the 5 it had before.
    RunAction(monster_, AddState(kThingActionUnmorph));
    EXPECT_EQ(monster_->info_, zombie);
    EXPECT_EQ(monster_->preBecome, nullptr);
    EXPECT_EQ(monster_->health, zombie->spawn_health_);

    monster_->health = 5;
    RunAction(monster_, AddState(kThingActionBecome, BecomeRecord("HELL_KNIGHT")));
    EXPECT_EQ(monster_->health, 5.0f);
    RunAction(monster_, AddState(kThingActionUnbecome));
    EXPECT_EQ(monster_->info_, zombie);
    EXPECT_EQ(monster_->health, 5.0f);
}

TEST_F(StateJumpsTest, UnmorphOfAThingThatNeverMorphedDoesNothing)
{
    // With preBecome null there is nothing to return to, so health stays at 7 and is not refilled,
    // and no new next state is chosen.
    const int unmorph = AddState(kThingActionUnmorph);
    monster_->health = 7;
    RunAction(monster_, unmorph);
    EXPECT_EQ(monster_->info_, ShippedThing("ZOMBIEMAN"));
    EXPECT_EQ(monster_->health, 7.0f);
    EXPECT_EQ(StateNumber(monster_->next_state), unmorph);
}

TEST_F(StateJumpsTest, BecomeIntoAMissingLabelStopsTheProgram)
{
    const int become = AddState(kThingActionBecome, BecomeRecord("BARREL", "NO_SUCH_LABEL"));
    EXPECT_EXIT(RunAction(monster_, become), ::testing::ExitedWithCode(1),
                "BECOME action: frame 'NO_SUCH_LABEL' in \\[BARREL\\] not found!");
}

TEST_F(StateJumpsTest, AMonstersSpawnedMissileHasTheMonsterAsShooterAndItsTargetAsTracer)
{
    MapObject *imp = Spawn("IMP", 700, 300);
    AssignTarget(monster_, imp);
    monster_->side = 4;
    // Facing north turns the offsets: forward 16 becomes y + 16 and sideways 8 becomes x - 8,
    // giving 292, 316. The forward velocity of 10 likewise ends up in mom[1].
    monster_->angle = kBAMAngle90;
    StateSpawnObjectInfo *spawn = new StateSpawnObjectInfo;
    spawn->thing_name = "BRAIN_DEATH_MISSILE";
    spawn->x_offset = 16;  // forward: north
    spawn->y_offset = 8;   // to the side: west at this facing
    spawn->z_offset = 20;
    spawn->x_velocity = 10;
    RunAction(monster_, AddState(kThingActionDehSpawnObject, spawn));
    // A new thing goes to the head of the global list, so this must be read before anything else
    // spawns.
    MapObject *missile = map_object_list_head;
    ASSERT_EQ(missile->info_, ShippedThing("BRAIN_DEATH_MISSILE"));
    EXPECT_NEAR(missile->x, 300 - 8, 1e-3f);
    EXPECT_NEAR(missile->y, 300 + 16, 1e-3f);
    EXPECT_NEAR(missile->z, monster_->z + 20, 1e-3f);
    EXPECT_NEAR(missile->mom[1], 10, 1e-4f);
    EXPECT_EQ(missile->angle, kBAMAngle90);
    EXPECT_EQ(missile->side, 4);
    EXPECT_EQ(missile->target, monster_);
    EXPECT_EQ(missile->tracer, imp);
    EXPECT_EQ(missile->source, monster_);
    EXPECT_EQ(missile->spawn_source, monster_);

    // A missile spawning a missile passes on its own target and tracer.
    RunAction(missile, AddState(kThingActionDehSpawnObject, new StateSpawnObjectInfo(*spawn)));
    // Here the spawner is itself a missile. Its shooter and tracer are handed on, so the monster
    // is still the target and not the first missile.
    MapObject *second = map_object_list_head;
    EXPECT_EQ(second->target, monster_);
    EXPECT_EQ(second->tracer, imp);
}

TEST_F(StateJumpsTest, AddingNoBlockmapHidesFromBlockSearchesUntilRemoved)
{
    // The first number goes to the ordinary flags and the second to mbf21flags. Bit 0x10 takes the
    // thing out of its block chain and 0x8 out of the subsector list, so the links must change
    // together with the bits.
    StateIntegerPair *hide = new StateIntegerPair{0x10 | 0x8, 0x2};
    RunAction(monster_, AddState(kThingActionDehAddFlags, hide));
    EXPECT_FALSE(IsInBlockChain(monster_));
    EXPECT_FALSE(IsInSubsectorList(monster_));
    EXPECT_EQ(monster_->blockmap_next_, nullptr);
    EXPECT_NE(monster_->mbf21flags & 0x2, 0u);
    // Adding it again changes nothing (and breaks no chain).
    RunAction(monster_, AddState(kThingActionDehAddFlags, new StateIntegerPair{0x10, 0}));

    RunAction(monster_, AddState(kThingActionDehRemoveFlags, new StateIntegerPair{0x10 | 0x8, 0x2}));
    EXPECT_TRUE(IsInBlockChain(monster_));
    EXPECT_TRUE(IsInSubsectorList(monster_));
    EXPECT_EQ(monster_->mbf21flags & 0x2, 0u);
    // Removing it again does not link it twice.
    RunAction(monster_, AddState(kThingActionDehRemoveFlags, new StateIntegerPair{0x10, 0}));
    // IsInBlockChain stops at the first match and would miss a double link, so the links are
    // counted. A thing linked again at the head of its own chain would point to itself, and this
    // loop would not end.
    int links = 0;
    const int block = BlockmapRow(monster_->y) * blockmap_width + BlockmapColumn(monster_->x);
    for (const MapObject *other = blockmap_things[block]; other != nullptr;
         other = other->blockmap_next_)
        links += other == monster_ ? 1 : 0;
    EXPECT_EQ(links, 1);
    // The object moves and leaves as usual.
    RepositionThing(monster_, 500, 500, monster_->z);
    EXPECT_TRUE(IsInBlockChain(monster_));
}

TEST_F(StateJumpsTest, ADroppedItemLiesOnTheFloorWhereItRespawns)
{
    MapObjectReference *item = new MapObjectReference;
    item->name_ = "BARREL";
    monster_->angle = 0x12345678;
    monster_->z += 40;  // falling: the item still lands on the floor
    // The expected offsets are worked out by replaying the draws: x takes the first and y the
    // second, each scaled by radius / 255. The index is then set back so that the action sees the
    // same two draws.
    SetGameRandomIndex(7000);
    const float dx = GameRandomDifference() * monster_->info_->radius_ / 255.0f;
    const float dy = GameRandomDifference() * monster_->info_->radius_ / 255.0f;
    SetGameRandomIndex(7000);
    RunAction(monster_, AddState(kThingActionDropItem, item));
    MapObject *dropped = map_object_list_head;
    ASSERT_EQ(dropped->info_, ShippedThing("BARREL"));
    EXPECT_FLOAT_EQ(dropped->x, 300 + dx);
    EXPECT_FLOAT_EQ(dropped->y, 300 + dy);
    EXPECT_EQ(dropped->z, monster_->floorz);
    EXPECT_EQ(dropped->flags & kMapObjectFlagSolid, 0u);
    EXPECT_NE(dropped->flags & kMapObjectFlagDropped, 0u);
    EXPECT_EQ(dropped->angle, monster_->angle);
    // The spawn point must hold the final place, after the random offset and the drop to the
    // floor, or the item would respawn somewhere else.
    EXPECT_EQ(dropped->spawnpoint.x, dropped->x);
    EXPECT_EQ(dropped->spawnpoint.y, dropped->y);
    EXPECT_EQ(dropped->spawnpoint.z, dropped->z);
    EXPECT_EQ(dropped->spawnpoint.angle, monster_->angle);
    EXPECT_EQ(dropped->spawnpoint.info, dropped->info_);
    EXPECT_EQ(dropped->spawnpoint.flags, 0);

    // Without an argument the definition's own item drops; without one of those, a warning.
    RunAction(monster_, AddState(kThingActionDropItem));
    EXPECT_EQ(map_object_list_head->info_, monster_->info_->drop_item_);
    MessageCapture messages;
    RunAction(Spawn("IMP", 600, 600), AddState(kThingActionDropItem));
    EXPECT_NE(messages.Text().find("A_DropItem: IMP specifies no item to drop."),
              std::string::npos);
}

TEST_F(StateJumpsTest, ASpawnedThingTakesTheSpawnersFacingAndSide)
{
    MapObjectReference *thing = new MapObjectReference;
    thing->name_ = "IMP";
    monster_->angle = 0x40000000;
    monster_->side = 2;
    RunAction(monster_, AddState(kThingActionSpawn, thing));
    MapObject *spawned = map_object_list_head;
    ASSERT_EQ(spawned->info_, ShippedThing("IMP"));
    EXPECT_EQ(spawned->x, monster_->x);
    EXPECT_EQ(spawned->angle, monster_->angle);
    EXPECT_EQ(spawned->side, 2);
    EXPECT_EQ(spawned->source, monster_);
    EXPECT_EQ(spawned->spawn_source, monster_);
    // Spawning without a name ends the program, whereas dropping without an item only warns.
    EXPECT_EXIT(RunAction(monster_, AddState(kThingActionSpawn)), ::testing::ExitedWithCode(1),
                "SPAWN\\(\\) action used without a object name!");
}
}  // namespace
