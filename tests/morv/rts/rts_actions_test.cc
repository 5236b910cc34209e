// The RTS actions on freedoom2 MAP01 in the headless level runner: scripts read by the real
// reader and run by the live triggers, with the player standing at the player-1 start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ddf/level.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/random.h"
#include "morv/flow/game_flow.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/movie/movie_state.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_level_actions.h"
#include "morv/rts/rts_menu.h"
#include "morv/rts/rts_parameters.h"
#include "morv/rts/rts_runner_test_support.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_test_support.h"
#include "morv/rts/rts_thing_actions.h"
#include "morv/rts/rts_tips.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"

namespace
{
using ::testing::HasSubstr;

// Fixture for scripts run on a live MAP01. A test loads the map, hands script text to Triggers(),
// and steps the game with RunRunnerTics(), so what it checks afterwards is the result of whole
// tics. Load() has to come before Here(), because the script text is built from the player
// position Load() stores.
class RtsActionsTest : public Freedoom2RunnerTest
{
protected:
    void SetUp() override
    {
        Freedoom2RunnerTest::SetUp();
        // A skip raised in the base SetUp() returns from that function alone, so this one has to
        // stop by itself before it touches the game's globals.
        if (IsSkipped())
            return;
        RtsClearEverything();
        // Scripts and tests here change the skill and the level flags (SKILL, no_monsters_), and
        // both are globals that outlive a test. The copies taken now are put back in TearDown().
        saved_flags_ = level_game_flags;
        saved_skill_ = game_skill;
    }
    void TearDown() override
    {
        RtsClearEverything();
        level_game_flags = saved_flags_;
        game_skill = saved_skill_;
    }

    // MAP01 with the player (god mode) at its start.
    void Load(int player_count = 1)
    {
        LoadRunnerLevel("MAP01", player_count, StandStill);
        player_ = players[0];
        ASSERT_NE(player_->map_object_, nullptr);
        // God mode keeps the player's health steady while a script runs. A test of damage to the
        // player has to clear cheats_ first.
        player_->cheats_ |= kPlayerCheatGodMode;
        x_ = player_->map_object_->x;
        y_ = player_->map_object_->y;
    }
    // The scripts' triggers on the loaded level, as the level start makes them.
    static void Triggers(const std::string &text)
    {
        // Reading only builds the script list. The live triggers come from the second call, which
        // needs a level already loaded and picks the scripts by map name, the MAP01 that Here()
        // and Everywhere() write.
        ReadRts(text);
        RtsSpawnMapTriggers("MAP01");
    }
    void Start(const std::string &text, int player_count = 1)
    {
        Load(player_count);
        Triggers(text);
    }

    // A trigger around the player's start (or the whole map) holding the lines.
    std::string Here(const std::string &lines, float radius = 64) const
    {
        // The position is printed without decimals, so the trigger's centre equals x_ and y_ only
        // when the start lies on whole units.
        char opener[96];
        std::snprintf(opener, sizeof opener, "RADIUS_TRIGGER %.0f %.0f %.0f\n", x_, y_, radius);
        return "START_MAP MAP01\n" + std::string(opener) + lines + "END_RADIUS_TRIGGER\nEND_MAP\n";
    }
    static std::string Everywhere(const std::string &lines)
    {
        // The radius of -1 makes the area the whole map, so the script starts wherever the player
        // stands and needs no position from Load().
        return "START_MAP MAP01\nRADIUS_TRIGGER 0 0 -1\n" + lines + "END_RADIUS_TRIGGER\nEND_MAP\n";
    }
    void StartHere(const std::string &lines, float radius = 64)
    {
        // The order matters: Here() formats x_ and y_, which are still 0 until Load() has run.
        Load();
        Triggers(Here(lines, radius));
    }

    static std::vector<MapObject *> ObjectsOf(const char *name)
    {
        // The list is walked from its head, so the newest object comes first in the result.
        // Removed objects can still be linked, hence the IsRemoved() test: without it a thing just
        // despawned would still be counted.
        const MapObjectDefinition *definition = mapobject_definitions.FindByName(name);
        std::vector<MapObject *> list;
        for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
            if (!mo->IsRemoved() && mo->info_ == definition)
                list.push_back(mo);
        return list;
    }

    static sector_t *FirstTaggedSector()
    {
        // Other sectors may carry the same tag, and a tagged command would then move them too. The
        // tests look at this one alone.
        for (int i = 0; i < total_level_sectors; i++)
            if (level_sectors[i].tag != 0)
                return &level_sectors[i];
        return nullptr;
    }

    Player *player_ = nullptr;
    float x_ = 0, y_ = 0;
    GameFlags saved_flags_;
    int saved_skill_ = 0;
};

// ---- Things -----------------------------------------------------------------------------------

TEST_F(RtsActionsTest, SpawnThingPlacesTheThingOrNothing)
{
    Load();
    // A free spot: where a former human stands, once it is gone.
    std::vector<MapObject *> humans = ObjectsOf("ZOMBIEMAN");
    ASSERT_FALSE(humans.empty());
    // The position is copied out before the despawn, because the object should not be read once it
    // has been removed.
    const float free_x = humans[0]->x, free_y = humans[0]->y;
    DespawnMapObject(humans[0]);
    // A spot inside a wall: the middle of a one-sided line.
    const line_t *wall = nullptr;
    for (int i = 0; i < total_level_lines && wall == nullptr; i++)
        if (level_lines[i].side[1] == nullptr)
            wall = &level_lines[i];
    ASSERT_NE(wall, nullptr);
    // The middle is the first vertex plus half the line's extent. It can fall on a fraction, so it
    // is printed with three decimals below, where the free spot uses none.
    const float wall_x = wall->vert1->x + wall->dx / 2, wall_y = wall->vert1->y + wall->dy / 2;

    const size_t imps = ObjectsOf("IMP").size();
    char lines[512];
    std::snprintf(lines, sizeof lines,
                  "SPAWNTHING IMP %.0f %.0f 90\nSPAWNTHING_AMBUSH IMP X=%.0f Y=%.0f TAG=9 "
                  "ANGLE=-90 SLOPE=45\nSPAWNTHING IMP %.3f %.3f\n",
                  free_x, free_y, free_x, free_y, wall_x, wall_y);
    x_ = free_x;
    y_ = free_y;
    Triggers(Everywhere(lines));
    RunRunnerTics(1);
    std::vector<MapObject *> now = ObjectsOf("IMP");
    ASSERT_EQ(now.size(), imps + 1) << "the second imp does not fit on the first, the third not in the wall";
    MapObject *imp = now[0];  // the newest object heads the list
    EXPECT_FLOAT_EQ(imp->x, free_x);
    EXPECT_FLOAT_EQ(imp->y, free_y);
    // The angle is whole degrees times 11930465, a rounded 2^32 / 360. For 90 that gives
    // 1073741850, which is 26 more than an exact quarter turn, so the test repeats the same
    // product instead of comparing with 0x40000000.
    EXPECT_EQ(imp->angle, static_cast<BAMAngle>(static_cast<int64_t>(90 * 11930465.0)));
    EXPECT_EQ(imp->spawnpoint.info, imp->info_);
    EXPECT_FLOAT_EQ(imp->spawnpoint.x, free_x);

    // The ambush form on its own, with its keywords.
    RtsClearEverything();
    // Despawning the imp frees the spot and brings the count back to imps, so the same "imps + 1"
    // check works for each form in turn.
    DespawnMapObject(imp);
    std::snprintf(lines, sizeof lines,
                  "SPAWNTHING_AMBUSH IMP X=%.0f Y=%.0f TAG=9 ANGLE=-90 SLOPE=45\n", free_x, free_y);
    Triggers(Everywhere(lines));
    RunRunnerTics(1);
    now = ObjectsOf("IMP");
    ASSERT_EQ(now.size(), imps + 1);
    imp = now[0];
    EXPECT_EQ(imp->tag, 9);
    // An angle of -90 comes out as 270 degrees. The product 3221225550 does not fit a signed
    // 32-bit integer, which is why it goes through int64_t first.
    EXPECT_EQ(imp->angle, static_cast<BAMAngle>(static_cast<int64_t>(270 * 11930465.0)));
    EXPECT_NE(imp->flags & kMapObjectFlagAmbush, 0u);
    // The spawn point records the flag, tag and slope as well as the object itself, so the test
    // checks both places.
    EXPECT_EQ(imp->spawnpoint.flags, static_cast<int>(kMapObjectFlagAmbush));
    EXPECT_EQ(imp->spawnpoint.tag, 9);
    EXPECT_NEAR(imp->spawnpoint.vertical_angle, 0x20000000u, 64);  // atan(1): an eighth of a turn

    // The flash form spawns the definition's respawn effect first; a script with path
    // entries sends what it spawns along them.
    RtsClearEverything();
    DespawnMapObject(imp);
    const size_t flashes = ObjectsOf("RESPAWN_FLASH").size();
    std::snprintf(lines, sizeof lines, "TAGGED_PATH next\nSPAWNTHING_FLASH IMP %.0f %.0f\n", free_x,
                  free_y);
    // The second script is there to be the path's target. It is disabled, so it never runs, but
    // its name has to exist for the TAGGED_PATH entry to lead anywhere.
    Triggers(Everywhere(lines) + "START_MAP MAP01\nRADIUS_TRIGGER 0 0 16\nNAME next\n"
                                 "TAGGED_DISABLED\nEND_RADIUS_TRIGGER\nEND_MAP\n");
    RunRunnerTics(1);
    now = ObjectsOf("IMP");
    ASSERT_EQ(now.size(), imps + 1);
    imp = now[0];
    EXPECT_EQ(ObjectsOf("RESPAWN_FLASH").size(), flashes + 1);
    ASSERT_NE(imp->path_trigger, nullptr);
    // One TAGGED_PATH line in the spawning script makes a path count of 1.
    EXPECT_EQ(imp->path_trigger->path_count, 1);
    std::snprintf(lines, sizeof lines,
                  "SPAWNTHING_AMBUSH IMP X=%.0f Y=%.0f TAG=9 ANGLE=-90 SLOPE=45\n", free_x, free_y);

    // No monsters: nothing, and nothing said.
    RtsClearEverything();
    DespawnMapObject(imp);
    // The same ambush line spawned an imp at this spot earlier and the spot is free again, so a
    // missing imp can only come from this flag. TearDown() puts the flag back.
    level_game_flags.no_monsters_ = true;
    // The capture starts before the script is read, so a message from the reader would be caught
    // as well as one from the running action.
    MessageCapture capture;
    Triggers(Everywhere(lines));
    RunRunnerTics(1);
    EXPECT_EQ(ObjectsOf("IMP").size(), imps);
    EXPECT_THAT(capture.Text(), ::testing::Not(HasSubstr("RTS")));
}

TEST_F(RtsActionsTest, PlayerActionsReachEveryPlayerInTheArea)
{
    // The waits split the script into stages. The first tic runs everything up to the first WAIT
    // 2T, and each later RunRunnerTics(3) covers one wait and the stage after it, leaving room to
    // set up values between stages.
    StartHere("TAGGED_IMMEDIATE\nHEALPLAYER 50 100\nGIVEARMOUR GREEN 50\nGIVE_BENEFIT SHELLS(20)\n"
              "WAIT 2T\nGIVEARMOUR BLUE 10\nWAIT 2T\nLOSE_BENEFIT SHELLS(5)\nWAIT 2T\n"
              "HEALPLAYER 10 100\nWAIT 2T\nDAMAGEPLAYER 30\n");
    Player &p = *players[0];
    // Health is kept both in the player and in its body. Both are set here, and both are checked
    // after the heal: 40 + 50 = 90, still under the limit of 100.
    p.health_ = p.map_object_->health = 40;
    p.armours_[0] = 150;
    // The armour array was written directly, so the total has to be brought into line by hand
    // before the script gives more.
    UpdateTotalArmour(&p);
    const int shells = p.ammo_[1].num;  // the definitions' second ammo type is shells
    RunRunnerTics(1);
    EXPECT_FLOAT_EQ(p.health_, 90);
    EXPECT_FLOAT_EQ(p.map_object_->health, 90);
    EXPECT_FLOAT_EQ(p.armours_[0], 200);  // 150 + 50, the room to the limit 200
    EXPECT_EQ(p.ammo_[1].num, shells + 20);
    RunRunnerTics(3);
    EXPECT_FLOAT_EQ(p.armours_[1], 0) << "at the limit nothing is given";
    RunRunnerTics(3);
    // The 20 shells given earlier less the 5 taken now leave 15 above the starting count.
    EXPECT_EQ(p.ammo_[1].num, shells + 15);
    p.health_ = p.map_object_->health = 100;
    RunRunnerTics(3);
    EXPECT_FLOAT_EQ(p.health_, 100) << "at the limit no heal";
    // Damage would be ignored in god mode, so the cheat goes just before the last stage. The check
    // asks only for a drop, since worn armour can absorb part of the 30.
    p.cheats_ = 0;
    RunRunnerTics(3);
    EXPECT_LT(p.health_, 100);
}

TEST_F(RtsActionsTest, MonsterActionsPickTheirThingsInTheArea)
{
    Load();
    std::vector<MapObject *> humans = ObjectsOf("ZOMBIEMAN");
    ASSERT_GE(humans.size(), 2u);
    // One tagged former human: only it takes DAMAGE_MONSTERS with its tag.
    MapObject *tagged = humans[0];
    tagged->tag = 7;
    // Setting the tag field does not enter the object in the lookup by tag, so a thing tagged by
    // hand has to be added to both.
    map_objects_by_tag.emplace(7, tagged);
    const float untouched = humans[1]->health;
    // EXITLEVEL stands behind a wait that never ends, so an unset exit time shows that the script
    // is still held there.
    Triggers(Everywhere("DAMAGE_MONSTERS ZOMBIEMAN 5 TAG=7\nWAIT 1T\nTHING_EVENT ZOMBIEMAN PAIN\n"
                     "WAIT 1T\nWAIT_UNTIL_DEAD NOBODY_AT_ALL\nLABEL after\nEXITLEVEL\n"));
    RunRunnerTics(1);
    EXPECT_LT(tagged->health, tagged->spawnhealth);
    EXPECT_FLOAT_EQ(humans[1]->health, untouched);
    RunRunnerTics(3);
    const int pain = LookupStateByLabel(humans[1], "PAIN");
    ASSERT_NE(pain, 0);
    // The new state may already be current or may only be queued for the next change, so either
    // place counts as success.
    EXPECT_TRUE(humans[1]->state_ == &ddf_states[pain] ||
                humans[1]->next_state == &ddf_states[pain]);
    // Nothing of that name lives: the wait is for ever.
    RunRunnerTics(100);
    ASSERT_NE(active_triggers, nullptr);
    // The trigger still waits for one death. No thing has the name given, so nothing can ever
    // bring this count down to 0.
    EXPECT_EQ(active_triggers->wud_count, 1);
    EXPECT_EQ(exit_time, kExitTimeNever);
}

TEST_F(RtsActionsTest, ReplaceThingTurnsTheLivingAndTheDead)
{
    Load();
    std::vector<MapObject *> humans = ObjectsOf("ZOMBIEMAN");
    ASSERT_GE(humans.size(), 2u);
    // 1000 points kill any former human outright. The corpse stays in the object list and so is
    // still among the things to replace.
    DamageMapObject(humans[0], nullptr, nullptr, 1000, nullptr, false);
    ASSERT_LE(humans[0]->health, 0);
    const size_t imps = ObjectsOf("IMP").size();
    // The old thing is given by its map number and the new one by name; the checks below show that
    // 3004 selects the former humans.
    Triggers(Everywhere("REPLACE_THING 3004 IMP\n"));
    RunRunnerTics(1);
    EXPECT_TRUE(ObjectsOf("ZOMBIEMAN").empty());
    EXPECT_EQ(ObjectsOf("IMP").size(), imps + humans.size());
    const MapObjectDefinition *imp = mapobject_definitions.FindByName("IMP");
    // Things are changed in place, not removed and spawned afresh, so the pointers gathered before
    // the script ran still lead to the same objects, now imps.
    EXPECT_FLOAT_EQ(humans[0]->radius, imp->radius_);
    EXPECT_FLOAT_EQ(humans[0]->health, humans[0]->spawnhealth);  // the corpse stands again
    const int idle = LookupStateByLabel(humans[1], "IDLE");
    EXPECT_TRUE(humans[1]->state_ == &ddf_states[idle] || humans[1]->next_state == &ddf_states[idle]);
}

TEST_F(RtsActionsTest, StateEventsPastTheStateTableLeaveTheThingAlone)
{
    // The offset after the colon is counted from the PAIN state, and 100000 lands far beyond the
    // table. The event is dropped with a warning naming the label and the thing, and does not fall
    // back to plain PAIN.
    Start(Everywhere("THING_EVENT ZOMBIEMAN PAIN:100000\n"));
    std::vector<MapObject *> humans = ObjectsOf("ZOMBIEMAN");
    ASSERT_FALSE(humans.empty());
    MessageCapture capture;
    RunRunnerTics(1);
    const int pain = LookupStateByLabel(humans[0], "PAIN");
    EXPECT_NE(humans[0]->state_, &ddf_states[pain]);
    EXPECT_THAT(capture.Text(), HasSubstr("PAIN"));
    EXPECT_THAT(capture.Text(), HasSubstr("ZOMBIEMAN"));
}

TEST_F(RtsActionsTest, TeleportToStartMovesThePlayerWithAFlashAhead)
{
    StartHere("WAIT 3T\nTELEPORT_TO_START\n", 8000);
    MapObject *body = players[0]->map_object_;
    // The player is pushed 32 units off the start and given some speed, so that the teleport has
    // both a position and a momentum to reset. Without this the checks would pass even if nothing
    // happened.
    body->x += 32;
    body->mom[0] = 5;
    // Three tics of waiting and one for the teleport itself.
    RunRunnerTics(4);
    EXPECT_FLOAT_EQ(body->x, x_);
    EXPECT_FLOAT_EQ(body->y, y_);
    EXPECT_FLOAT_EQ(body->mom[0], 0);
    std::vector<MapObject *> flashes = ObjectsOf("TELEPORT_FLASH");
    ASSERT_FALSE(flashes.empty());
    const float distance = std::hypot(flashes[0]->x - x_, flashes[0]->y - y_);
    // The flash appears 20 units from the start. Only the distance is measured here, not the
    // direction.
    EXPECT_NEAR(distance, 20, 0.01);
    EXPECT_NE(flashes[0]->extendedflags & 0x200u, 0u);
}

// ---- The level ----------------------------------------------------------------------------------

TEST_F(RtsActionsTest, SectorMovesLightsAndFog)
{
    Load();
    sector_t *sector = FirstTaggedSector();
    ASSERT_NE(sector, nullptr);
    const int tag = sector->tag;
    const float floor = sector->f_h, ceiling = sector->c_h;
    const int light = sector->props.lightlevel_i;
    char lines[768];
    // Each WAIT 1T puts the next command two tics on, so every RunRunnerTics(2) below runs exactly
    // one step. All commands take the tag except SECTORL, which takes the sector's index, found
    // here by subtracting the start of the array.
    std::snprintf(lines, sizeof lines,
                  "MOVE_SECTOR %d -8 FLOOR\nWAIT 1T\nMOVE_SECTOR %d %.0f CEILING ABSOLUTE\nWAIT 1T\n"
                  "MOVE_SECTOR %d 100000 FLOOR\nWAIT 1T\nLIGHT_SECTOR %d 16\nWAIT 1T\n"
                  "LIGHT_SECTOR %d 160.4 ABSOLUTE\nWAIT 1T\nFOG_SECTOR %d #FF0000 50%% ABSOLUTE\n"
                  "WAIT 1T\nFOG_SECTOR %d SAME 60%%\nWAIT 1T\nFOG_SECTOR %d SAME -99.995%%\n"
                  "WAIT 1T\nSECTORL %d 1e30\n",
                  tag, tag, ceiling + 8, tag, tag, tag, tag, tag, tag,
                  static_cast<int>(sector - level_sectors));
    Triggers(Everywhere(lines));
    RunRunnerTics(1);
    EXPECT_FLOAT_EQ(sector->f_h, floor - 8);
    // o_f_h is the height from before the move. It follows at once, so there is no difference left
    // to smooth over between tics.
    EXPECT_FLOAT_EQ(sector->o_f_h, sector->f_h) << "no smoothing";
    RunRunnerTics(2);
    EXPECT_FLOAT_EQ(sector->c_h, ceiling + 8);
    EXPECT_FLOAT_EQ(sector->o_c_h, sector->c_h);
    RunRunnerTics(2);
    // Raising the floor by 100000 would put it above the ceiling, so the whole move is refused
    // instead of being cut short at the ceiling.
    EXPECT_FLOAT_EQ(sector->f_h, floor - 8) << "a floor may not pass the ceiling";
    RunRunnerTics(2);
    EXPECT_EQ(sector->props.lightlevel_i, light + 16);
    RunRunnerTics(2);
    EXPECT_EQ(sector->props.lightlevel_i, 160);
    RunRunnerTics(2);
    // The percentage is scaled by a further hundredth: 50% gives 0.5 * 0.01 = 0.005. The colour
    // gains an opaque alpha in its lowest byte.
    EXPECT_FLOAT_EQ(sector->props.fog_density, 0.005f);
    EXPECT_EQ(sector->props.fog_color, 0xFF0000FFu);
    RunRunnerTics(2);
    // SAME without ABSOLUTE adds to the present density: 0.005 + 0.006 would be 0.011, which is
    // held at 0.01.
    EXPECT_FLOAT_EQ(sector->props.fog_density, 0.01f) << "relative steps stop at 0.01";
    RunRunnerTics(2);
    // Taking 99.995% off means 0.01 - 0.0099995 = 0.0000005, small enough to count as no fog.
    EXPECT_FLOAT_EQ(sector->props.fog_density, 0.0f) << "and fall to 0 below 0.0001";
    RunRunnerTics(2);
    // Adding 1e30 to 160 cannot be held in an int, so the result is the largest int and does not
    // wrap round to a dark or negative level.
    EXPECT_EQ(sector->props.lightlevel_i, INT32_MAX) << "the sum saturates";
}

TEST_F(RtsActionsTest, BadSectorIndexesAreFatal)
{
    Start(Everywhere("SECTORV 99999 8 FLOOR\n"));
    // The exit happens in a child process, so the trigger in this process has not run and is still
    // pending. It has to be cleared before the next script is started. The two indexes test both
    // ends of the range.
    EXPECT_EXIT(RunRunnerTics(1), ::testing::ExitedWithCode(1),
                HasSubstr("RTS SECTORV: no such sector 99999.\n"));
    RtsClearEverything();
    Start(Everywhere("SECTORL -1 8\n"));
    EXPECT_EXIT(RunRunnerTics(1), ::testing::ExitedWithCode(1),
                HasSubstr("RTS SECTORL: no such sector -1.\n"));
}

TEST_F(RtsActionsTest, TexturesAndLineBlocking)
{
    Load();
    sector_t *sector = FirstTaggedSector();
    ASSERT_NE(sector, nullptr);
    // A tag for lines: the first tagged line, and whether the map has one- and two-sided ones.
    line_t *two_sided = nullptr;
    for (int i = 0; i < total_level_lines && two_sided == nullptr; i++)
        if (level_lines[i].side[1] != nullptr)
            two_sided = &level_lines[i];
    line_t *one_sided = nullptr;
    for (int i = 0; i < total_level_lines && one_sided == nullptr; i++)
        if (level_lines[i].side[1] == nullptr)
            one_sided = &level_lines[i];
    ASSERT_TRUE(two_sided && one_sided);
    // One tag on both lines lets a single command reach a two-sided and a one-sided line, which
    // UNBLOCK_LINES treats differently.
    two_sided->tag = one_sided->tag = 4321;
    // The extra bit is set by hand so that the test can see UNBLOCK_LINES clear it along with the
    // two low bits.
    two_sided->flags |= 0x01000;
    char lines[512];
    std::snprintf(lines, sizeof lines,
                  "CHANGE_TEX FLOOR - %d\nBLOCK_LINES 4321\nWAIT 1T\nCHANGE_TEX CEILING NOSUCHFL %d\n"
                  "UNBLOCK_LINES 4321\nWAIT 1T\nCHANGE_TEX FRONT_UPPER - 4321\n",
                  sector->tag, sector->tag);
    // Taken before the script runs, to show later that blocking and unblocking leave every other
    // bit of the one-sided line as it was.
    const int one_sided_flags = one_sided->flags;
    Triggers(Everywhere(lines));
    RunRunnerTics(1);
    // A texture name of "-" removes the image, leaving a null pointer, whereas an unknown name
    // still gives some image to draw.
    EXPECT_EQ(sector->floor.image, nullptr);
    EXPECT_EQ(two_sided->flags & 3, 3);
    EXPECT_EQ(one_sided->flags & 3, 3);
    RunRunnerTics(2);
    EXPECT_NE(sector->ceil.image, nullptr) << "an unknown name shows the dummy image";
    EXPECT_EQ(two_sided->flags & (3 | 0x01000), 0);
    EXPECT_EQ(one_sided->flags & 3, 3) << "one-sided lines stay blocking";
    EXPECT_EQ(one_sided->flags & ~3, one_sided_flags & ~3);
    RunRunnerTics(2);
    EXPECT_EQ(two_sided->side[0]->top.image, nullptr);
}

// The sky flat put on a plane reassigns the sky heights; another flat leaves them alone.
TEST_F(RtsActionsTest, TheSkyFlatOnAPlaneReassignsTheSkyHeights)
{
    Load();
    sector_t *sector = FirstTaggedSector();
    ASSERT_NE(sector, nullptr);
    Image *const saved_sky_flat = sky_flat_image;
    sky_flat_image = ImageLookup("F_SKY1", kImageKindFlat, 0);
    ASSERT_NE(sky_flat_image, nullptr);
    // A height of -1 is a marker: if it is still there after a step, no sky heights were assigned
    // in that step.
    const auto forget_heights = [] {
        for (int i = 0; i < total_level_sectors; i++)
            level_sectors[i].sky_height = -1;
    };
    char lines[256];
    std::snprintf(lines, sizeof lines,
                  "CHANGE_TEX CEILING F_SKY1 %d\nWAIT 1T\nCHANGE_TEX FLOOR FLOOR4_8 %d\nWAIT 1T\n"
                  "CHANGE_TEX FLOOR F_SKY1 %d\n",
                  sector->tag, sector->tag, sector->tag);
    Triggers(Everywhere(lines));
    // The marker goes in after the level is loaded and just before the tic, so any height found
    // afterwards was written by the script's step.
    forget_heights();
    RunRunnerTics(1);
    EXPECT_EQ(sector->ceil.image, sky_flat_image);
    EXPECT_GT(sector->sky_height, sector->c_h) << "a new sky ceiling gets its sky height";
    forget_heights();
    RunRunnerTics(2);
    EXPECT_EQ(sector->sky_height, -1) << "a plain flat on the floor assigns nothing";
    RunRunnerTics(2);
    EXPECT_EQ(sector->floor.image, sky_flat_image);
    // The ceiling has been sky since the first step, so once the heights are assigned again this
    // sector's rises above its ceiling as before.
    EXPECT_GT(sector->sky_height, sector->c_h) << "the sky flat on a floor reassigns them";
    sky_flat_image = saved_sky_flat;
}

TEST_F(RtsActionsTest, ExitsSkillAndMovies)
{
    Start(Everywhere("SKILL 5 TRUE TRUE\nPLAY_MOVIE intro\nPLAY_MOVIE intro\nPLAY_MOVIE other\n"
                     "EXITLEVEL 2\n"));
    MessageCapture capture;
    RunRunnerTics(1);
    // The script counts skills from 1 and game_skill from 0, so 5 becomes 4.
    EXPECT_EQ(game_skill, 4);
    EXPECT_TRUE(level_game_flags.fast_monsters_);
    EXPECT_TRUE(level_game_flags.respawn_);
    // Two seconds are 70 tics at 35 a second. The clock has already moved on since the script ran,
    // so the exit is counted from level_time - 1.
    EXPECT_EQ(exit_time, level_time - 1 + 70);
    // A movie that is not defined is a warning each time, and the script goes on.
    const std::string text = capture.Text();
    const std::string intro = "PlayMovie: Movie definition intro not found!";
    const size_t first = text.find(intro);
    ASSERT_NE(first, std::string::npos);
    // The search starts again just past the first match, which proves the warning is given for the
    // second PLAY_MOVIE too and not held back as a repeat.
    EXPECT_NE(text.find(intro, first + 1), std::string::npos);
    EXPECT_THAT(text, HasSubstr("PlayMovie: Movie definition other not found!"));
    EXPECT_FALSE(playing_movie);
}

TEST_F(RtsActionsTest, JumpsSleepAndEnable)
{
    // A jump back runs its target on a later tic only: the loop's state runs every other tic
    // (the jump's tic of waiting, then the state).
    Load();
    sector_t *sector = FirstTaggedSector();
    ASSERT_NE(sector, nullptr);
    const int light = sector->props.lightlevel_i;
    const std::string bump = "LIGHT_SECTOR " + std::to_string(sector->tag) + " 1\n";
    // Three scripts run side by side. The sleeper stops before its exit, and the waker enables it
    // after five tics, well inside the ten that are run, so the exit time shows that it resumed
    // after SLEEP and did not start over.
    Triggers(Everywhere("NAME looper\nLABEL top\n" + bump + "JUMP top\n") +
          Everywhere("NAME sleeper\nSLEEP\nEXITLEVEL 1\n") +
          Everywhere("NAME waker\nWAIT 5T\nENABLE_SCRIPT sleeper\n"));
    RunRunnerTics(10);
    // The state runs on tics 1, 3, 5, 7 and 9 of the ten, adding one light level each time.
    EXPECT_EQ(sector->props.lightlevel_i - light, 5);
    EXPECT_NE(exit_time, kExitTimeNever) << "the sleeper went on after SLEEP";

    // A jump of 50% falls through about half the time.
    RadScript script;
    RadScriptState first, second;
    first.label = const_cast<char *>("top");
    first.next = &second;
    script.first_state = &first;
    // A trigger made by hand, so the action can be called without a level tic. The label is looked
    // up through info, which leads to the script's first state.
    rad_trigger_t trigger;
    trigger.info = &script;
    JumpParameters jump;
    jump.label = strdup("top");
    jump.random_chance = 0.5f;
    // A fixed place in the random sequence makes the count the same on every run.
    SetGameRandomIndex(12345);
    int taken = 0;
    for (int i = 0; i < 1000; i++)
    {
        // Put back each round, so that ending on the first state can only mean that this round's
        // jump was taken.
        trigger.state = &second;
        RtsActionJump(&trigger, &jump);
        taken += trigger.state == &first ? 1 : 0;
    }
    // The label points at a string literal, which must not be freed, so it is dropped before the
    // state is destroyed. The jump's label is a heap copy for the same reason.
    first.label = nullptr;
    // The standard deviation for 1000 even chances is sqrt(250), about 15.8. Three of them allow
    // counts from 453 to 547.
    EXPECT_NEAR(taken, 500, 3 * std::sqrt(1000 * 0.25));
}

TEST_F(RtsActionsTest, MapExitsAndTheSoundOrigin)
{
    Start(Everywhere("GOTOMAP MAP05 SKIP_ALL\n"));
    RunRunnerTics(1);
    ASSERT_NE(next_map, nullptr);
    EXPECT_EQ(next_map->name_, "MAP05");
    EXPECT_TRUE(exit_skip_all);
    // GOTOMAP without a time leaves after 5 tics and SECRETEXIT after 10, again counted from the
    // tic the script ran in.
    EXPECT_EQ(exit_time, level_time - 1 + 5);

    RtsClearEverything();
    Start(Everywhere("SECRETEXIT\n"));
    RunRunnerTics(1);
    // A map that names no secret exit leaves next_map null, so the expected value depends on the
    // map's own definition.
    EXPECT_EQ(next_map, current_map->secret_map_name_.empty()
                            ? nullptr
                            : FindMap(current_map->secret_map_name_.c_str()));
    EXPECT_EQ(exit_time, level_time - 1 + 10);

    // Without a height band the sound plays at the floor under the script's centre.
    RtsClearEverything();
    StartHere("PLAYSOUND DSPISTOL\nKILLSOUND\nPLAYSOUND DSPISTOL 1 2 3\n");
    RunRunnerTics(1);
    // The script has no wait in it, so all three commands run in a single tic and the trigger is
    // dropped at the end of it.
    ASSERT_EQ(active_triggers, nullptr);
    // The trigger is gone; run the same states on a trigger of the test's own.
    ReadRts(Here("PLAYSOUND DSPISTOL\n"));
    rad_trigger_t trigger;
    // Two scripts have been read by now, and both begin with the same PLAYSOUND around the
    // player's start, so it does not matter which of them heads the list.
    trigger.info = rts_scripts;
    trigger.info->first_state->action(&trigger, trigger.info->first_state->parameters);
    EXPECT_FLOAT_EQ(trigger.sound_origin[0], x_);
    EXPECT_FLOAT_EQ(trigger.sound_origin[1], y_);
    EXPECT_FLOAT_EQ(trigger.sound_origin[2], players[0]->map_object_->subsector_->sector->f_h);
    // The sound's origin is a field of this local trigger, so the sound is stopped before the
    // trigger goes out of scope.
    RtsActionKillSound(&trigger, nullptr);

    // EXITGAME ends the game only from a level, an intermission or a finale.
    RtsClearEverything();
    Start(Everywhere("EXITGAME\n"));
    const int state = game_state, action = game_action;
    // The state is set by hand so that EXITGAME has a level to leave. Both globals are put back
    // afterwards, or later tests would find an end of the game still requested.
    game_state = kGameStateLevel;
    RunRunnerTics(1);
    EXPECT_EQ(game_action, kGameActionEndGame);
    game_state = state;
    game_action = action;
}

TEST_F(RtsActionsTest, WeaponActionsOnWeaponsThePlayerLacks)
{
    // WEAPON_EVENT and SWITCH_WEAPON on a weapon the player does not own change nothing.
    Start(Everywhere("WEAPON_EVENT BFG9000 READY\nSWITCH_WEAPON BFG9000\nSWITCH_WEAPON NOSUCHWEAPON\n"));
    // SWITCH_WEAPON with an unknown name is passed over quietly, while the commands further down
    // stop the program for one.
    const int ready = players[0]->ready_weapon_, pending = players[0]->pending_weapon_;
    RunRunnerTics(1);
    EXPECT_EQ(players[0]->ready_weapon_, ready);
    EXPECT_EQ(players[0]->pending_weapon_, pending);

    RtsClearEverything();
    Start(Everywhere("REPLACE_WEAPON PISTOL NOSUCHWEAPON\n"));
    // Start() has already read the script without complaint, so names are looked up when the
    // command runs and not by the reader. That is why only the tic is inside the death test.
    EXPECT_EXIT(RunRunnerTics(1), ::testing::ExitedWithCode(1),
                HasSubstr("RTS: No such weapon `NOSUCHWEAPON' for REPLACE_WEAPON.\n"));
    RtsClearEverything();
    Start(Everywhere("WEAPON_EVENT NOSUCHWEAPON READY\n"));
    EXPECT_EXIT(RunRunnerTics(1), ::testing::ExitedWithCode(1),
                HasSubstr("RTS WEAPON_EVENT: Unknown weapon name 'NOSUCHWEAPON'.\n"));
    RtsClearEverything();
    Start(Everywhere("REPLACE_THING NOSUCHTHING IMP\n"));
    EXPECT_EXIT(RunRunnerTics(1), ::testing::ExitedWithCode(1),
                HasSubstr("RTS: No such old thing 'NOSUCHTHING' for REPLACE_THING.\n"));
    RtsClearEverything();
    Start(Everywhere("DAMAGE_MONSTERS 31999 10\n"));
    EXPECT_EXIT(RunRunnerTics(1), ::testing::ExitedWithCode(1),
                HasSubstr("RTS DAMAGE_MONSTERS: Unknown thing type 31999.\n"));
}

// ---- Tips ---------------------------------------------------------------------------------------

int ConsoleLinesSaying(const char *text)
{
    // Whole lines are compared, so a longer line that merely contains the text is not counted.
    int count = 0;
    for (int i = 0; i < console_used_lines; i++)
        if (console_lines[i] != nullptr && console_lines[i]->text == text)
            count++;
    return count;
}

TEST_F(RtsActionsTest, TipsShowForTheirTimeAndFadeByFractions)
{
    // Slots are numbered from 1 in scripts, so TIP_SLOT 2 is tip_slots[1]. The commands after it
    // change that slot alone, and the first keeps its defaults.
    StartHere("TIP \"RTS TIP\"\nTIP_SLOT 2\nTIP \"two\" 1 TRUE 2\nTIP_SET_TRANS 50% 2\n"
              "TIP_SET_POS 10% -5%\nTIP_SET_COLOUR #FF0000\n");
    RunRunnerTics(1);
    drawtip_t &first = tip_slots[0];
    drawtip_t &second = tip_slots[1];
    EXPECT_STREQ(first.tip_text, "RTS TIP");
    // Without a time a tip lasts 105 tics, three seconds. The second asks for one second, hence
    // 35. Both are still whole after a runner tic, so the countdown below comes from the direct
    // RtsTickTipSlots() calls.
    EXPECT_EQ(first.delay, 105);
    EXPECT_FLOAT_EQ(first.p.x_pos, 0.5f);
    EXPECT_EQ(first.p.left_just, 0);
    EXPECT_STREQ(second.tip_text, "two");
    EXPECT_EQ(second.delay, 35);
    EXPECT_TRUE(second.playsound);
    EXPECT_FLOAT_EQ(second.scale, 2.0f);
    EXPECT_FLOAT_EQ(second.p.x_pos, 0.1f);
    EXPECT_FLOAT_EQ(second.p.y_pos, 0.25f) << "a negative position leaves it";
    EXPECT_EQ(second.p.left_just, 1);
    EXPECT_EQ(second.color, 0xFF0000FFu);
    EXPECT_EQ(second.fade_time, 70);
    EXPECT_EQ(players[0]->map_object_ != nullptr, true);
    EXPECT_EQ(active_triggers, nullptr);
    EXPECT_EQ(ConsoleLinesSaying("RTS TIP"), 1);

    float expected = 1.0f;
    for (int tic = 70; tic >= 1; tic--)
    {
        // Each tic covers the distance left divided by the tics left: the first goes from 1.0 to
        // 1.0 - 0.5 / 70, about 0.9929. That makes an even fade, and the last tic sets the target
        // itself so no rounding error remains.
        expected = tic == 1 ? 0.5f : expected + (0.5f - expected) / tic;
        RtsTickTipSlots();
        ASSERT_FLOAT_EQ(second.p.translucency, expected) << "at fade tic " << 71 - tic;
    }
    EXPECT_EQ(second.fade_time, 0);
    // The second tip's 35 tics ran out halfway through, yet its 70-tic fade went on to the end.
    // The first has used 70 of its 105.
    EXPECT_EQ(second.delay, 0);
    EXPECT_EQ(first.delay, 35);
    for (int tic = 0; tic < 35; tic++)
        RtsTickTipSlots();
    EXPECT_EQ(first.delay, 0) << "switched off by the next drawing";

    // Deleting the triggers clears the slots back to their default styles.
    RtsDeleteTriggers();
    EXPECT_EQ(first.tip_text, nullptr);
    // A delay of -1 marks a slot with no tip in it, as against 0 for a tip whose time has run out.
    EXPECT_EQ(first.delay, -1);
    EXPECT_FLOAT_EQ(second.p.x_pos, 0.2f);
    EXPECT_FLOAT_EQ(second.p.translucency, 1.0f);
    EXPECT_EQ(second.color, kPackedColourNone);
}

TEST_F(RtsActionsTest, ARepeatedTipReachesTheConsoleOnce)
{
    StartHere("TAGGED_REPEATABLE 3 1T\nTIP \"again\"\n");
    // Ten tics are more than enough for three runs set one tic apart. Every run shows the tip
    // again, but the console gets the text just once.
    RunRunnerTics(10);
    EXPECT_EQ(active_triggers, nullptr) << "all three runs are done";
    EXPECT_EQ(ConsoleLinesSaying("again"), 1);
}

TEST_F(RtsActionsTest, TipsAndMenusOfTriggersFiredByOthersAreNotShown)
{
    Load(2);
    ASSERT_NE(players[1], nullptr);
    ASSERT_NE(players[1]->map_object_, nullptr);
    const MapObject *second = players[1]->map_object_;
    // The trigger's radius is 8, so the first player has to stand further off than that plus the
    // bodies' size. Otherwise both players would set it off and the test would prove nothing.
    ASSERT_GT(std::hypot(second->x - x_, second->y - y_), 8 + 2 * second->radius);
    char opener[96];
    std::snprintf(opener, sizeof opener, "RADIUS_TRIGGER %.0f %.0f 8\n", second->x, second->y);
    Triggers("START_MAP MAP01\n" + std::string(opener) +
             "TIP \"not mine\"\nSHOW_MENU \"nor this\" a b\nEND_RADIUS_TRIGGER\nEND_MAP\n");
    RunRunnerTics(2);
    EXPECT_EQ(tip_slots[0].delay, -1);
    EXPECT_FALSE(rts_menu_active);
}

// ---- Menus --------------------------------------------------------------------------------------

void Press(int key)
{
    // The key goes straight to the menu's handler, without passing through the game's input queue.
    RtsMenuKeyEvent(InputEvent{kInputEventKeyDown, key, 0});
}

TEST_F(RtsActionsTest, MenuKeysPickTheBranch)
{
    // JUMP_ON takes its labels in order: choice 1 goes to "red" and 2 to "blue". A result with no
    // label would fall through to the "none" tip, so that tip would reveal a wrong result.
    const std::string script =
        "SHOW_MENU \"Choose\" \"Red\" \"Blue\"\nJUMP_ON MENU red blue\nTIP \"none\"\nJUMP done\n"
        "LABEL red\nTIP \"red\"\nJUMP done\nLABEL blue\nTIP \"blue\"\nLABEL done\n";
    const struct
    {
        std::vector<int> keys;
        const char *tip;  // null: the menu is still open
        bool reopened;    // Q restarts the script, which opens the menu again
    } rows[] = {
        {{'2'}, "blue", false},
        {{kKeyEnter}, "red", false},
        {{kKeyDownArrow, kKeyEnter}, "blue", false},
        {{kKeyDownArrow, kKeyUpArrow, kKeySpace}, "red", false},
        {{'3'}, nullptr, false},
        {{kKeyEscape}, nullptr, false},
        {{'q'}, nullptr, true},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.keys.front());
        RtsClearEverything();
        StartHere(script);
        RunRunnerTics(1);
        ASSERT_TRUE(rts_menu_active);
        EXPECT_STREQ(RtsMenuTitle(), "Choose");
        ASSERT_EQ(RtsMenuOptionCount(), 2);
        EXPECT_STREQ(RtsMenuOption(0), "> 1. Red");
        EXPECT_STREQ(RtsMenuOption(1), "  2. Blue");
        // While it is open the level stands still.
        const int time = level_time;
        RunRunnerTics(3);
        EXPECT_EQ(level_time, time);
        for (const int key : row.keys)
            Press(key);
        // The extra tics let the script take its jump, which costs a tic of its own, and reach the
        // tip. After Q they let it start over and open the menu again.
        RunRunnerTics(4);
        if (row.tip == nullptr)
        {
            EXPECT_TRUE(rts_menu_active);
            // Still -1, so the script has not passed the menu: neither a branch nor the "none" tip
            // was reached.
            EXPECT_EQ(tip_slots[0].delay, -1);
            if (row.reopened)
            {
                EXPECT_EQ(RtsMenuCurrent(), 0);
            }
            continue;
        }
        EXPECT_FALSE(rts_menu_active);
        EXPECT_STREQ(tip_slots[0].tip_text, row.tip);
    }
}

TEST_F(RtsActionsTest, OneOptionMenusAndASecondMenu)
{
    const struct
    {
        int key;
        // 1 is the choice made, 0 a cancelled menu, and -1 a key the menu ignores, which leaves it
        // open.
        int result;
    } rows[] = {{kKeyEnter, 1}, {'1', 1}, {'Q', 0}, {'2', -1}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.key);
        RtsClearEverything();
        StartHere("NAME one\nSHOW_MENU \"Only\" \"Yes\"\nJUMP_ON MENU yes\nTIP \"fell\"\n"
                  "LABEL yes\nTIP \"yes\"\n");
        RunRunnerTics(1);
        ASSERT_TRUE(rts_menu_active);
        // A single option is shown bare, without the cursor mark and number that the entries of a
        // longer menu carry.
        EXPECT_STREQ(RtsMenuOption(0), "Yes");
        Press(row.key);
        RunRunnerTics(3);
        if (row.result < 0)
        {
            EXPECT_TRUE(rts_menu_active);
            continue;
        }
        EXPECT_FALSE(rts_menu_active);
        EXPECT_STREQ(tip_slots[0].tip_text, "yes") << "one label jumps on both";
    }

    // A second menu while one is open gives its trigger 0 at once; leaving the level closes
    // the first.
    RtsClearEverything();
    StartHere("NAME first\nSHOW_MENU \"A\" x y\n");
    RunRunnerTics(1);
    ASSERT_TRUE(rts_menu_active);
    // No trigger runs under an open menu, so the second menu's action is called directly.
    rad_trigger_t second;
    second.info = rts_scripts;
    // Any value other than 0 would do; it shows that the refused menu really writes its result.
    second.menu_result = 7;
    ShowMenuParameters menu;
    menu.title = strdup("B");
    RtsActionShowMenu(&second, &menu);
    EXPECT_EQ(second.menu_result, 0);
    EXPECT_STREQ(RtsMenuTitle(), "A");
    // The first trigger had no state left and is gone: a choice closes its menu all the same.
    EXPECT_EQ(active_triggers, nullptr);
    // No tic is run after the key, so the menu closes within the key event itself.
    Press('1');
    EXPECT_FALSE(rts_menu_active);

    // Deleting the triggers (leaving the level) closes an open menu.
    RtsClearEverything();
    // The tip after the menu keeps this trigger alive while the menu is open, so here the deletion
    // has both a waiting trigger and an open menu to deal with.
    StartHere("SHOW_MENU \"A\" x y\nTIP \"after\"\n");
    RunRunnerTics(1);
    ASSERT_TRUE(rts_menu_active);
    RtsDeleteTriggers();
    EXPECT_FALSE(rts_menu_active);
    EXPECT_EQ(RtsMenuTitle(), nullptr);
    RtsCloseMenu(0);  // finds no menu
}
}  // namespace
