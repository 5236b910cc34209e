// The boss brain and the special deaths on a room built in the test: the spitting on easy
// and hard skills, the spot choice and the missing spots, the cube's flight and its monster
// table, the brain's death burst and the level end, and MAKEDEAD and KEEN_DIE.

#include "morv/rules/boss_brain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "ddf/action_routines.h"
#include "ddf/attack.h"
#include "ddf/level.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/data_file_fixture.h"
#include "morv/rules/combat_bindings.h"
#include "morv/rules/combat_test_support.h"
#include "morv/rules/level_ticker.h"
#include "morv/test_support.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
// Runs the action routines of the brain, its cubes and the special deaths by id on things spawned
// in the test room, then checks live objects, pending states, momentum and the exit time. The
// rules are bound in SetUp, before a test runs its first action. A cube finds its way through its
// target, which is the spawn spot, so tests that place a cube by hand assign that first. The spit
// toggle is global and lasts between calls, so it is cleared before and after each test.
class BossBrainTest : public CombatTest
{
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        BindCombatRules();
        brain_spit_toggle = 0;
        cube_ = ddf_attacks.FindByName("BRAIN_CUBE")->atk_mobj_;
    }
    void TearDown() override
    {
        brain_spit_toggle = 0;
        CombatTest::TearDown();
    }

    const MapObjectDefinition *cube_ = nullptr;
};

TEST_F(BossBrainTest, EasySkillsSpitEverySecondTimeAndHarderOnesAlways)
{
    // The shooter needs at least one spot to aim at; without it nothing is fired on any skill.
    Spawn("BRAIN_SPAWNSPOT", 1500, 1500);
    MapObject *shooter = Spawn("BRAIN_SHOOTER", 500, 500);
    struct Case
    {
        int skill;
        int fired[4];
    };
    for (const Case &c : {Case{1, {1, 0, 1, 0}}, Case{0, {1, 0, 1, 0}}, Case{2, {1, 1, 1, 1}}})
    {
        game_skill = c.skill;
        // Starts each case on a firing turn, whatever the one before left behind.
        brain_spit_toggle = 0;
        for (int call = 0; call < 4; call++)
        {
            const int before = CountLive(cube_);
            RunAction(kThingActionBrainSpit, shooter);
            // Earlier cubes stay alive, so only the difference shows whether this call fired.
            EXPECT_EQ(CountLive(cube_) - before, c.fired[call]) << c.skill << " " << call;
        }
    }
}

TEST_F(BossBrainTest, WithoutSpotsTheShooterWarnsAndDoesNotFire)
{
    MapObject *shooter = Spawn("BRAIN_SHOOTER", 500, 500);
    // Has to exist before the action runs to catch its warning.
    MessageCapture messages;
    RunAction(kThingActionBrainSpit, shooter);
    EXPECT_NE(messages.Text().find("No [BRAIN_SPAWNSPOT] objects found for BossBrain shooter.\n"),
              std::string::npos);
    EXPECT_EQ(CountLive(cube_), 0);
}

TEST_F(BossBrainTest, TheSpotIsPickedByTheCosmeticGenerator)
{
    MapObject *spots[3];
    for (int i = 0; i < 3; i++)
        spots[i] = Spawn("BRAIN_SPAWNSPOT", 300 + 500 * i, 1500);
    const uint64_t game_draws = GetGameRandomIndex();
    std::map<MapObject *, int> picked;
    for (int i = 0; i < 300; i++)
        picked[PickBrainTarget(ShippedThing("BRAIN_SPAWNSPOT"))]++;
    // Picking a spot must leave the game generator where it was, so that the choice does not shift
    // the draws of the game rules.
    EXPECT_EQ(GetGameRandomIndex(), game_draws);
    EXPECT_EQ(picked.size(), 3u);
    // An even choice gives each spot about 100 of the 300 picks; 50 leaves wide room for chance.
    for (MapObject *spot : spots)
        EXPECT_GT(picked[spot], 50);
    EXPECT_EQ(PickBrainTarget(ShippedThing("IMP")), nullptr);
}

TEST_F(BossBrainTest, ACubeFliesToItsSpotAndExplodesThereOrWhereItIsWithoutOne)
{
    MapObject *spot = Spawn("BRAIN_SPAWNSPOT", 1500, 1000);
    // The spot lies 1000 units due east, so steering towards it must give a positive x momentum.
    MapObject *cube = Spawn(cube_, 500, 1000, 20);
    AssignTarget(cube, spot);
    RunAction(kThingActionCubeTracer, cube);
    EXPECT_GT(cube->mom[0], 0);  // heading east, for the spot
    EXPECT_NE(StateIndex(cube->next_state), cube->info_->death_state_);
    // Arrived.
    MapObject *arrived = Spawn(cube_, 1500, 1000, 0);
    AssignTarget(arrived, spot);
    RunAction(kThingActionCubeTracer, arrived);
    EXPECT_EQ(StateIndex(arrived->next_state), arrived->info_->death_state_);
    // The spot removed before arrival: it explodes where it is.
    DespawnMapObject(spot);
    // The same cube as before, now with its target gone, must go to its death state.
    RunAction(kThingActionCubeTracer, cube);
    EXPECT_EQ(StateIndex(cube->next_state), cube->info_->death_state_);
    // The action sets only momentum and state, so the cube has not moved from its starting x.
    EXPECT_EQ(cube->x, 500);
}

TEST_F(BossBrainTest, TheCubesMonsterTable)
{
    struct Case
    {
        int draw;
        const char *name;
    };
    // The first and last draw of each row, which catches a boundary that is off by one: 49 still
    // gives an imp and 50 already a demon.
    const Case cases[] = {
        {0, "IMP"},          {49, "IMP"},         {50, "DEMON"},        {89, "DEMON"},
        {90, "SPECTRE"},     {119, "SPECTRE"},    {120, "PAIN_ELEMENTAL"}, {129, "PAIN_ELEMENTAL"},
        {130, "CACODEMON"},  {159, "CACODEMON"},  {160, "ARCHVILE"},    {161, "ARCHVILE"},
        {162, "REVENANT"},   {171, "REVENANT"},   {172, "ARACHNOTRON"}, {191, "ARACHNOTRON"},
        {192, "MANCUBUS"},   {221, "MANCUBUS"},   {222, "HELL_KNIGHT"}, {245, "HELL_KNIGHT"},
        {246, "BARON_OF_HELL"}, {255, "BARON_OF_HELL"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(CubeMonsterForDraw(c.draw), c.name) << c.draw;
    // Every name is a shipped thing.
    for (const CubeMonsterChoice &choice : kCubeMonsters)
        EXPECT_NE(ShippedThing(choice.name), nullptr) << choice.name;
}

TEST_F(BossBrainTest, TenThousandCubesFollowTheTable)
{
    MapObject *spot = Spawn("BRAIN_SPAWNSPOT", 1000, 1000);
    MapObject *cube = Spawn(cube_, 1000, 1000, 0);
    AssignTarget(cube, spot);
    // This cube was placed by hand and not launched, so the attack it would carry is set here.
    cube->currentattack = ddf_attacks.FindByName("BRAIN_CUBE");
    std::map<std::string, int> counts;
    const int cubes = 10000;
    for (int i = 0; i < cubes; i++)
    {
        RunAction(kThingActionCubeSpawn, cube);
        MapObject *monster = map_object_list_head;  // the newest
        // If nothing had been spawned, the cube would still head the list and be counted and
        // removed as a monster.
        ASSERT_NE(monster, cube);
        counts[monster->info_->name_]++;
        // Clears the spot, so that the next monster is not blocked by this one.
        DespawnMapObject(monster);
    }
    for (int i = 0; i < kTotalCubeMonsters; i++)
    {
        // A row ends where the next one starts, and the last ends at 256, one past the highest
        // byte.
        const int last = i + 1 < kTotalCubeMonsters ? kCubeMonsters[i + 1].first_draw : 256;
        const double p = (last - kCubeMonsters[i].first_draw) / 256.0;
        // Three standard errors of a share among 10000 draws. For the imp p is 50 / 256, about
        // 0.195, which allows about 0.012 either way.
        const double three_errors = 3 * std::sqrt(p * (1 - p) / cubes);
        EXPECT_NEAR(counts[kCubeMonsters[i].name] / static_cast<double>(cubes), p, three_errors)
            << kCubeMonsters[i].name;
    }
    // The cube stays; it is not removed by its spawn.
    EXPECT_FALSE(cube->IsRemoved());
}

TEST_F(BossBrainTest, TheBrainsDeathBurstAndTheLevelEnd)
{
    MapObject *brain = Spawn("BOSS_BRAIN", 1000, 1500);
    const MapObjectDefinition *explosion = ShippedThing("BRAIN_DEATH_MISSILE");
    RunAction(kThingActionBrainScream, brain);
    ASSERT_EQ(CountLive(explosion), 140);
    float lowest = 1e9f, highest = -1e9f;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->info_ != explosion)
            continue;
        lowest = std::min(lowest, mo->x - brain->x);
        highest = std::max(highest, mo->x - brain->x);
        EXPECT_EQ(mo->y, brain->y - 320);
        EXPECT_EQ(mo->source, brain);
        // The burst spreads outwards: at the left end, -280 / 50 gives -5.6, and near the middle
        // the sideways speed is close to 0.
        EXPECT_FLOAT_EQ(mo->mom[0], (mo->x - brain->x) / 50);
        EXPECT_FLOAT_EQ(mo->mom[1], -0.25f);
    }
    EXPECT_EQ(lowest, -280);
    // From -280 to 276 in steps of 4 makes the 140 explosions counted above.
    EXPECT_EQ(highest, 276);

    LevelDefinition last_level;  // no next map: the game ends there
    // last_level is a local, so the global must point at the old map again before the test ends.
    const LevelDefinition *saved_map = current_map;
    current_map = &last_level;
    level_time = 100;
    exit_time = kExitTimeNever;
    RunAction(kThingActionBrainDie, brain);
    // The exit is set 35 tics after the current level time of 100.
    EXPECT_EQ(exit_time, 135);
    // Cancels the pending exit, so that it does not carry over into another test.
    exit_time = kExitTimeNever;
    level_time = 0;
    current_map = saved_map;
}

TEST_F(BossBrainTest, MakeDeadLeavesAnInertCorpseOutOfTheIndexes)
{
    MapObject *imp = SpawnMapObject(500, 500, kOnFloorZ, ShippedThing("IMP"), 7);
    // Shows that the imp was indexed to begin with; otherwise the zero count below would prove
    // nothing.
    ASSERT_EQ(map_objects_by_tag.count(7), 1u);
    RunAction(kThingActionMakeDead, imp);
    EXPECT_FALSE(imp->flags & kMapObjectFlagSolid);
    EXPECT_EQ(imp->tag, 0);
    // The tag and its index entry have to go together, or a lookup by tag would still find the
    // corpse.
    EXPECT_EQ(map_objects_by_tag.count(7), 0u);
}

TEST_F(BossBrainTest, KeenDieOpensTheDoorOnlyForTheLastKeen)
{
    MapObject *keens[3];
    for (int i = 0; i < 3; i++)
        keens[i] = Spawn("COMMANDER_KEEN", 300 + 200 * i, 1000);
    for (int i = 0; i < 3; i++)
    {
        // The keens die one at a time, so the first two deaths each leave a living one and must
        // not open the door.
        keens[i]->health = 0;
        // A fresh capture for each death keeps an earlier message from counting for a later one.
        DebugCapture debug;
        RunAction(kThingActionKeenDie, keens[i]);
        const bool opened = debug.Text().find("A_KeenDie: ALL DEAD, activating...\n") !=
                            std::string::npos;
        EXPECT_EQ(opened, i == 2) << i;
    }
}
}  // namespace
