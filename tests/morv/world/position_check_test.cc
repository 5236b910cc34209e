// The position check and the move on a fixture level of three rooms in a row (loaded through
// the real level set-up over freedoom2.wad), with the game-rules services recorded: the
// specials of crossed lines, missiles against walls, no-clipping movers, the blocking flags of
// lines and the players of a cooperative game.

#include "morv/world/position_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ddf/attack.h"
#include "ddf/thing_container.h"
#include "morv/core/game_settings.h"
#include "morv/level/level_test_support.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/blockmap.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/vertical_gaps.h"

namespace
{
// Drives AttemptMove and EvaluateMovePosition with spawned objects and reads the outcome from the
// return value, from the globals special_hit_lines and blocking_line, and from activations. The
// two recorders take the place of the real line actions and add to that list, so a crossing is
// noted without its effect on the level. Program data starts once for the suite, while the level,
// the recorders and the list are set up again for each test.
struct LineActivation
{
    line_t *line;
    int side;
    MapObject *by;
    bool shot;
};

// Global because the recorders are plain functions without a context argument. SetUp empties it,
// but within a test it keeps growing, so later checks count from the first move on.
std::vector<LineActivation> activations;

void RecordWalk(line_t *line, int side, MapObject *thing)
{
    activations.push_back({line, side, thing, false});
}

void RecordShot(line_t *line, int side, MapObject *shooter)
{
    activations.push_back({line, side, shooter, true});
}

class PositionCheckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("MORVANE_NO_ERROR_BOX", "1", 1);
        cache_ = new TemporaryFolder();
        folder_ = new TemporaryFolder();
        const std::string iwad = InstalledIwad("freedoom2.wad");
        // Leaves started_ false, which makes SetUp skip each test and the suite teardown leave
        // StopProgramData out, while the folders are still deleted.
        if (iwad.empty())
            return;
        FixtureMap map = RowOfRoomsMap(3);
        // The edits have to come before Lumps turns the map into the data of the PWAD.
        map.lines[JoiningLine(3, 0)].special = 88;  // walk-over
        map.lines[JoiningLine(3, 1)].flags |= 0x0002;  // blocks monsters
        const std::string pwad =
            WriteWad(folder_->Join("rooms.wad"), "PWAD", map.Lumps("MAP01"));
        StartProgramData(iwad, {pwad}, cache_->Path());
        started_ = true;
    }
    static void TearDownTestSuite()
    {
        if (started_)
            StopProgramData();
        started_ = false;
        delete cache_;
        delete folder_;
    }
    void SetUp() override
    {
        if (!started_)
            GTEST_SKIP() << "freedoom2.wad is not installed";
        LoadTestLevel("MAP01");
        // Unbinding comes first, since afterwards it would drop the two recorders as well.
        UnbindAllGameRulesSeams();
        game_rules_seams.activate_line_by_walking = RecordWalk;
        game_rules_seams.activate_line_by_shooting = RecordShot;
        activations.clear();
        imp_ = mapobject_definitions.FindByName("IMP");
        hero_ = mapobject_definitions.FindByName("OUR_HERO");
    }
    void TearDown() override { UnbindAllGameRulesSeams(); }

    MapObject *Spawn(const MapObjectDefinition *info, float x, float y)
    {
        MapObject *mo = SpawnMapObject(x, y, kOnFloorZ, info, 0);
        mo->floorz = mo->dropoffz = 0;
        return mo;
    }

    const MapObjectDefinition *imp_ = nullptr, *hero_ = nullptr;
    static TemporaryFolder *cache_, *folder_;
    static bool started_;
};

TemporaryFolder *PositionCheckTest::cache_ = nullptr;
TemporaryFolder *PositionCheckTest::folder_ = nullptr;
bool PositionCheckTest::started_ = false;

TEST_F(PositionCheckTest, CrossingASpecialLineActivatesItFromTheSideLeft)
{
    line_t *special = &level_lines[JoiningLine(3, 0)];
    ASSERT_NE(special->special, nullptr);
    MapObject *imp = Spawn(imp_, 200, 128);

    // Touching without crossing: listed, not activated.
    EXPECT_TRUE(AttemptMove(imp, 240, 128));
    ASSERT_EQ(special_hit_lines.size(), 1u);
    EXPECT_EQ(special_hit_lines[0], special);
    EXPECT_TRUE(activations.empty());

    // From 240 to 270 the centre passes the line, which the move before only touched.
    EXPECT_TRUE(AttemptMove(imp, 270, 128));
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].line, special);
    EXPECT_EQ(activations[0].side, 0);  // the right side faces room 0
    EXPECT_EQ(activations[0].by, imp);
    EXPECT_FALSE(activations[0].shot);

    // Back again from the left side.
    EXPECT_TRUE(AttemptMove(imp, 240, 128));
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[1].side, 1);
}

TEST_F(PositionCheckTest, MissilesShootLinesAndStopAtWalls)
{
    // Placed so that the last move, to (80, 60), ends 20 units from its centre.
    MapObject *shooter = Spawn(imp_, 60, 60);
    MapObject *missile = Spawn(imp_, 200, 128);
    missile->flags = (missile->flags | kMapObjectFlagMissile) & ~kMapObjectFlagSolid;
    missile->z = 20;
    // The source decides who is named in the activation: the shooter, not the missile.
    AssignSource(missile, shooter);
    EXPECT_TRUE(AttemptMove(missile, 270, 128));
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_TRUE(activations[0].shot);
    EXPECT_EQ(activations[0].by, shooter);

    // Into the outer wall of room 1 (y 256).
    EXPECT_FALSE(AttemptMove(missile, 300, 250));
    ASSERT_NE(blocking_line, nullptr);
    EXPECT_EQ(blocking_line->back_sector, nullptr);
    EXPECT_EQ(missile->x, 270);

    // A missile flying past its own source is not stopped by it.
    EXPECT_TRUE(AttemptMove(missile, 80, 60));
    AssignSource(missile, nullptr);
}

TEST_F(PositionCheckTest, NoClippingMoversPassEveryCheckAndKeepTheLastSpecialLines)
{
    MapObject *imp = Spawn(imp_, 200, 128);
    EXPECT_TRUE(AttemptMove(imp, 240, 128));
    ASSERT_EQ(special_hit_lines.size(), 1u);
    imp->flags |= kMapObjectFlagNoClip;
    EXPECT_TRUE(AttemptMove(imp, 100, 300));  // through the outer wall
    EXPECT_EQ(imp->y, 300);
    // This entry dates from the first move: the move without clipping neither clears the list nor
    // adds to it.
    EXPECT_EQ(special_hit_lines.size(), 1u);
    EXPECT_TRUE(activations.empty());
}

TEST_F(PositionCheckTest, LinesBlockMonstersButNotPlayers)
{
    line_t *monster_wall = &level_lines[JoiningLine(3, 1)];
    MapObject *imp = Spawn(imp_, 470, 128);
    EXPECT_FALSE(AttemptMove(imp, 500, 128));
    EXPECT_EQ(blocking_line, monster_wall);

    Player player;
    // At y 60 the body keeps 68 units between its path and the imp, which the refused move left at
    // (470, 128).
    MapObject *body = Spawn(hero_, 470, 60);
    body->player_ = &player;
    EXPECT_TRUE(AttemptMove(body, 500, 60));
    // The player is a local while the body stays in the level, so the link must go before the test
    // ends.
    body->player_ = nullptr;
}

TEST_F(PositionCheckTest, CooperativePlayersPassThroughEachOtherButNotAVoodooDoll)
{
    Player first, second;
    MapObject *a = Spawn(hero_, 100, 128);
    MapObject *b = Spawn(hero_, 150, 128);
    a->player_ = &first;
    b->player_ = &second;
    // Both are globals that outlast this test. The checks below use EXPECT, which carries on after
    // a failure, so the restoring lines are still reached.
    const int saved_players = total_players, saved_deathmatch = deathmatch;
    total_players = 2;
    deathmatch = 0;
    // At 140 the two centres are 10 units apart. The same move is asked about three times under
    // changed conditions, and the doll flag is cleared before deathmatch is set, so that the last
    // refusal comes from deathmatch alone.
    EXPECT_TRUE(EvaluateMovePosition(a, 140, 128));
    b->is_voodoo = true;
    EXPECT_FALSE(EvaluateMovePosition(a, 140, 128));
    b->is_voodoo = false;
    deathmatch = 1;
    EXPECT_FALSE(EvaluateMovePosition(a, 140, 128));
    total_players = saved_players;
    deathmatch = saved_deathmatch;
    a->player_ = b->player_ = nullptr;
}

TEST_F(PositionCheckTest, AnAttackThatTriggersNoLinesCrossesWithoutActivating)
{
    MapObject *thing = Spawn(imp_, 200, 128);
    thing->extendedflags &= ~kExtendedFlagMonster;
    // This attack is a local, so currentattack must not point at it after the test; the null set
    // below sees to that and also makes the second case.
    AttackDefinition quiet;
    quiet.attack_specials_ = kAttackFlagNoTriggerLines;
    thing->currentattack = &quiet;
    EXPECT_TRUE(AttemptMove(thing, 270, 128));
    EXPECT_TRUE(activations.empty());
    // A null attack has no flag set: the line is activated.
    thing->currentattack = nullptr;
    EXPECT_TRUE(AttemptMove(thing, 240, 128));
    EXPECT_EQ(activations.size(), 1u);
}
}  // namespace
