// The player think on freedoom2.wad's MAP01, with the player spawned at its player-1 start:
// the running speed on plain floor, erraticism holding the world, and the teleport of the
// map's own teleport lines to their markers. The map's figures come from the test's own
// reader of the WAD.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "ddf/language.h"
#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "morv/core/console_variable.h"
#include "morv/core/settings.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/player_movement.h"
#include "morv/rules/teleport.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/menus.h"
#include "morv/screens/screen_bindings.h"
#include "morv/test_support.h"
#include "morv/world/blockmap.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/vertical_gaps.h"

namespace
{
constexpr int kRunningForwardMove = 50;  // the input builder's running speed
// The tests look this number up twice, in the raw map lines and in line_types, so the map data and
// the line definitions must agree on it.
constexpr int kTeleportLineSpecial = 97;
constexpr int kTeleportDestinationThing = 14;

// Keeps a second reading of MAP01 beside the level the runner loads, so that the tests compare the
// running world with figures the level loader had no hand in. Tests change global settings freely;
// TearDown puts back the three that would hold or alter the world for the next test.
class PlayerFreedoomTest : public Freedoom2RunnerTest
{
protected:
    void SetUp() override
    {
        Freedoom2RunnerTest::SetUp();
        BindScreens();  // the HUD messages
        // A skip raised in the base SetUp returns from that function alone, so this one must stop
        // by itself before it reads a WAD that may not be installed.
        if (IsSkipped())
            return;
        for (const MapLumps &map : ReadMaps(InstalledIwad("freedoom2.wad")))
        {
            // A WAD without MAP01 leaves map01_ empty, which the assertion after the loop turns
            // into a failure before a test can index into it.
            if (map.name == "MAP01")
                map01_ = map;
        }
        ASSERT_FALSE(map01_.sectors.empty());
    }
    void TearDown() override
    {
        erraticism.SetText("0");
        menu_active = false;
        reduce_flash = 0;
    }

    MapLumps map01_;
};

// Given to LoadRunnerLevel as the source of the player's commands. It writes the forward move and
// leaves the rest of the command as it came.
void RunForward(int, int, TicCommand *command)
{
    command->forward_move = kRunningForwardMove;
}

// Leaves the command untouched, so whatever moves the player in these tests comes from the test
// itself or from the world.
void StandIdle(int, int, TicCommand *)
{
}

// Subtracting the array's start turns the sector pointer into an index, which also serves for
// ReadMapSectors because both lists are in map order.
int SectorIndex(const MapObject *mo)
{
    return static_cast<int>(mo->subsector_->sector - level_sectors);
}

// Each tic adds the thrust t and friction then keeps f of the momentum, so the step per tic grows
// as t(1 + f + f^2 + ...) towards t / (1 - f). After 100 tics the part still lacking is f^100,
// about 0.00005 of the whole, well inside the tolerance.
TEST_F(PlayerFreedoomTest, RunningOnPlainFloorReachesThrustOverOneMinusFriction)
{
    LoadRunnerLevel("MAP01", 1, RunForward);
    MapObject *body = players[0]->map_object_;
    ASSERT_NE(body, nullptr);
    const std::vector<MapSector> sectors = ReadMapSectors(map01_);
    ASSERT_EQ(static_cast<int>(sectors.size()), total_level_sectors);
    const int start_sector = SectorIndex(body);
    // The expected figures hold for a floor with no special and the standard friction; another
    // start sector would change the thrust itself.
    ASSERT_EQ(sectors[start_sector].special, 0) << "the start stands on plain floor";
    ASSERT_FLOAT_EQ(level_sectors[start_sector].props.friction, 0.90625f);

    const float speed = body->info_->speed_;  // OUR_HERO's SPEED
    // With SPEED 1 this is 0.90625 / 32 * 50 = 1.416 units a tic.
    const float thrust = 0.90625f * (speed / 32) * kRunningForwardMove;
    const float start_x = body->x, start_y = body->y, start_z = body->z;
    float covered = 0;
    for (int tic = 0; tic < 100; tic++)
    {
        RunRunnerTics(1);
        // The body is put back after every tic, so this is the length of one step and not a
        // running total. The last value is therefore the top speed.
        covered = DistanceBetweenPoints(start_x, start_y, body->x, body->y);
        if (tic == 0)
            EXPECT_NEAR(covered, thrust, 0.01) << "the first tic from rest";
        // Back to the start with the momentum kept, so no wall is ever reached.
        RepositionThing(body, start_x, start_y, start_z);
    }
    // With SPEED 1: 1.416 / 0.09375 = 15.104, the figure that the next check states outright.
    EXPECT_NEAR(covered, thrust / (1 - 0.90625f), 0.01);
    if (speed == 1)
        EXPECT_NEAR(covered, 15.1, 0.01);
    // The eye has settled at VIEW_HEIGHT x HEIGHT, with the bob around it.
    EXPECT_FLOAT_EQ(players[0]->view_height_, body->info_->view_height_ * body->info_->height_);
}

// Records every object's position once erraticism has taken hold, runs 20 more tics and expects
// neither the clock nor an object to have moved.
TEST_F(PlayerFreedoomTest, AnIdleConsolePlayerHoldsTheWorldUnderErraticism)
{
    LoadRunnerLevel("MAP01", 1, StandIdle);
    RunRunnerTics(2);  // the view is placed and the body settles
    erraticism.SetText("1");
    RunRunnerTics(3);  // the bob and the eye settle to the erratic figures
    const int32_t time = level_time;
    // Three floats an object, in list order. The second walk steps its index by 3 and pairs by
    // order alone, so it relies on no object joining or leaving the list in between.
    std::vector<float> positions;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        positions.push_back(mo->x);
        positions.push_back(mo->y);
        positions.push_back(mo->z);
    }
    RunRunnerTics(20);
    // Shows that erraticism is what held the world; unchanged positions alone would not prove it.
    EXPECT_TRUE(erraticism_active);
    EXPECT_EQ(level_time, time);
    size_t at = 0;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_, at += 3)
    {
        EXPECT_EQ(mo->x, positions[at]) << mo->info_->name_;
        EXPECT_EQ(mo->y, positions[at + 1]) << mo->info_->name_;
        EXPECT_EQ(mo->z, positions[at + 2]) << mo->info_->name_;
    }
}

// An open menu stops the level, but the first tic must still run because it places the player's
// view. Of five tics asked for, one counts, and view_z_ has lost its unset marker; closing the
// menu lets the count go on to 2.
TEST_F(PlayerFreedoomTest, AMenuOpenedAfterLoadingLetsExactlyOneTicRun)
{
    LoadRunnerLevel("MAP01", 1, StandIdle);
    menu_active = true;
    RunRunnerTics(5);
    EXPECT_EQ(level_time, 1);
    EXPECT_FALSE(IsUnsetViewMarker(players[0]->view_z_));
    menu_active = false;
    RunRunnerTics(1);
    EXPECT_EQ(level_time, 2);
}

TEST_F(PlayerFreedoomTest, TeleportLinesSendThePlayerToTheFirstMarkerOfTheirTag)
{
    LoadRunnerLevel("MAP01", 1, StandIdle);
    RunRunnerTics(1);
    const std::vector<MapLine> lines = ReadMapLines(map01_);
    const std::vector<MapSector> sectors = ReadMapSectors(map01_);
    const std::vector<MapThing> things = ReadMapThings(map01_);
    int line_index = -1;
    for (size_t index = 0; index < lines.size(); index++)
    {
        if (lines[index].special == kTeleportLineSpecial)
        {
            line_index = static_cast<int>(index);
            break;
        }
    }
    ASSERT_GE(line_index, 0) << "MAP01 has a teleport line";
    const int tag = lines[line_index].tag;

    // The markers in the tagged sectors; the first is in the first such sector.
    const MapThing *expected = nullptr;
    // One past the last sector index, so the first matching marker is lower whatever its sector.
    int expected_sector = total_level_sectors;
    for (const MapThing &thing : things)
    {
        if (thing.type != kTeleportDestinationThing)
            continue;
        const int sector = static_cast<int>(FindSubsectorAtPoint(thing.x, thing.y)->sector -
                                            level_sectors);
        // The strict comparison keeps the marker of the lowest sector and, where two share that
        // sector, the one listed first in the map's things.
        if (sectors[sector].tag == tag && sector < expected_sector)
        {
            expected = &thing;
            expected_sector = sector;
        }
    }
    ASSERT_NE(expected, nullptr) << "a marker in the sectors of tag " << tag;

    const LineType *type = line_types.FindByNumber(kTeleportLineSpecial);
    ASSERT_NE(type, nullptr);
    ASSERT_TRUE(type->teleport_.teleport_);
    Player *player = players[0];
    MapObject *body = player->map_object_;
    // Momentum and eye height start away from their expected results, so the checks after the
    // teleport can pass only if it resets them.
    body->mom[0] = 5;
    body->mom[1] = -3;
    player->view_height_ = 20;
    // Looked up before the teleport, because the arrival effect spawned by it has the same
    // definition as the marker.
    const MapObject *marker = FindTeleportDestination(tag, type->teleport_.out_effect_);
    ASSERT_NE(marker, nullptr);

    ASSERT_TRUE(TeleportMapObject(&level_lines[line_index], tag, body, type->teleport_));
    EXPECT_EQ(body->x, expected->x);
    EXPECT_EQ(body->y, expected->y);
    EXPECT_EQ(body->angle, marker->angle);
    EXPECT_EQ(body->mom[0], 0);
    EXPECT_EQ(body->mom[1], 0);
    EXPECT_EQ(body->mom[2], 0);
    EXPECT_EQ(body->reactiontime, type->teleport_.delay_);
    EXPECT_EQ(type->teleport_.delay_, 18);
    EXPECT_FLOAT_EQ(player->view_height_, player->standard_view_height_);
    // The expected value contains no floor height: view_z_ is compared with the eye height alone.
    EXPECT_FLOAT_EQ(player->view_z_, player->standard_view_height_);

    // The arrival effect stands 20 units ahead and is never taken for the marker.
    const double radians = body->angle * 2.0 * M_PI / 4294967296.0;
    const MapObject *arrival = nullptr;
    // A full turn is 2^32, so an angle of 0x40000000 gives pi / 2 and a spot 20 units along +y.
    // The search leaves out the marker itself, which shares the definition.
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->info_ == type->teleport_.out_effect_ && mo != marker &&
            std::fabs(mo->x - (body->x + 20 * std::cos(radians))) < 0.01 &&
            std::fabs(mo->y - (body->y + 20 * std::sin(radians))) < 0.01)
            arrival = mo;
    }
    ASSERT_NE(arrival, nullptr);
    EXPECT_TRUE(arrival->extendedflags & kExtendedFlagNeverTargeted);
    // The same search must still give the old marker although a second object of its definition
    // now exists; otherwise a later teleport could land on an effect.
    EXPECT_EQ(FindTeleportDestination(tag, type->teleport_.out_effect_), marker);

    // The player cannot move until the delay has run out.
    const float x = body->x;
    players[0]->tic_command_ = TicCommand{};
    RunRunnerTics(1);
    EXPECT_EQ(body->x, x);
    // One think takes the delay from 18 to 17, and while it is above zero the movement step is
    // held back.
    EXPECT_EQ(body->reactiontime, 17);
}

// The counterpart of the player's teleport: momentum is kept here, and a doll must not touch the
// view of the player it points to.
TEST_F(PlayerFreedoomTest, MonstersAndVoodooDollsKeepTheirMomentumAndTheView)
{
    LoadRunnerLevel("MAP01", 1, StandIdle);
    RunRunnerTics(1);
    const LineType *type = line_types.FindByNumber(kTeleportLineSpecial);
    ASSERT_NE(type, nullptr);
    int tag = 0;
    for (const MapLine &line : ReadMapLines(map01_))
    {
        if (line.special == kTeleportLineSpecial)
        {
            tag = line.tag;
            break;
        }
    }
    ASSERT_GT(tag, 0);
    MapObject *monster = nullptr;
    for (MapObject *mo = map_object_list_head; mo != nullptr && monster == nullptr; mo = mo->next_)
    {
        if ((mo->extendedflags & kExtendedFlagMonster) && mo->health > 0)
            monster = mo;
    }
    ASSERT_NE(monster, nullptr);
    monster->mom[0] = 3;
    monster->mom[1] = 1;
    // The line may be null; the tag and the teleport definition are enough to find the marker.
    ASSERT_TRUE(TeleportMapObject(nullptr, tag, monster, type->teleport_));
    EXPECT_EQ(monster->mom[0], 3);
    EXPECT_EQ(monster->mom[1], 1);
    EXPECT_EQ(monster->old_x, kNoInterpolation);

    // The doll leaves its player's view alone.
    const MapObject *marker = FindTeleportDestination(tag, type->teleport_.out_effect_);
    ASSERT_NE(marker, nullptr);
    // Takes the monster off the marker, where it has just arrived, so that it does not occupy the
    // doll's destination.
    RepositionThing(monster, monster->x + 200, monster->y + 200, monster->z);
    Player *player = players[0];
    MapObject *doll = SpawnMapObjectUntagged(player->map_object_->info_, player->map_object_->x + 64,
                                             player->map_object_->y, kOnFloorZ);
    // The doll points to the player, but the player's map_object_ stays the real body. That
    // one-way link is what sets a doll apart from the body.
    doll->is_voodoo = true;
    doll->player_ = player;
    doll->mom[0] = 2;
    player->view_height_ = 12;
    player->view_z_ = 12;
    // The result is not asserted, since the two view checks below must hold whether or not the
    // doll was moved.
    if (TeleportMapObject(nullptr, tag, doll, type->teleport_))
    {
        EXPECT_EQ(doll->x, marker->x);
        EXPECT_EQ(doll->mom[0], 2);
    }
    EXPECT_FLOAT_EQ(player->view_height_, 12);
    EXPECT_FLOAT_EQ(player->view_z_, 12);
}

TEST_F(PlayerFreedoomTest, ReducedFlashHidesTheArrivalAndSaysTeleporting)
{
    LoadRunnerLevel("MAP01", 1, StandIdle);
    RunRunnerTics(1);
    const LineType *type = line_types.FindByNumber(kTeleportLineSpecial);
    int tag = 0;
    for (const MapLine &line : ReadMapLines(map01_))
    {
        if (line.special == kTeleportLineSpecial && tag == 0)
            tag = line.tag;
    }
    ASSERT_GT(tag, 0);
    reduce_flash = 1;
    // Emptied first so that the text compared below can only come from this teleport, and emptied
    // again afterwards so that it does not stay for later tests.
    important_message = ImportantMessage{};
    ASSERT_TRUE(TeleportMapObject(nullptr, tag, players[0]->map_object_, type->teleport_));
    EXPECT_EQ(important_message.text, ddf_languages.GetText("Teleporting"));
    important_message = ImportantMessage{};
    const MapObject *body = players[0]->map_object_;
    int hidden = 0;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        // The flag separates the effect from the marker, which has the same definition and lies at
        // the body's own position. The limit of 21 covers the effect's 20 units ahead plus
        // rounding.
        if (mo->info_ == type->teleport_.out_effect_ &&
            (mo->extendedflags & kExtendedFlagNeverTargeted) && mo->visibility == 0 &&
            DistanceBetweenPoints(mo->x, mo->y, body->x, body->y) < 21)
            hidden++;
    }
    EXPECT_EQ(hidden, 1);
}
}  // namespace
