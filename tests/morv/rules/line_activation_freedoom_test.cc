// Line specials on Freedoom's own maps in the headless runner, with the shipped lines.ddf and
// switch.ddf: MAP01's first door opens, waits and closes as its line type says, the exit
// switch ends the level, every special of every map runs out within a minute of game time,
// and the switch images are found for the textures the IWAD has. Every height, tag and
// position expected is computed by the test's own reader of the map lumps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/switches.h"
#include "ddf/thing_container.h"
#include "morv/core/game_settings.h"
#include "morv/flow/player_starts.h"
#include "morv/level/type_lookups.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/player.h"
#include "morv/rules/sliding_doors.h"
#include "morv/rules/switches.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/teleport_and_fit.h"
#include "morv/world/use_action.h"
#include "morv/world/vertical_gaps.h"
#include "test_file_text.h"

namespace
{
std::string NameAt(const std::string &bytes, size_t offset)
{
    const char *const name = bytes.data() + offset;
    return std::string(name, strnlen(name, 8));
}

// The records of one map, read straight from its lumps.
struct MapRecords
{
    struct Line
    {
        int v1, v2, flags, special, tag, right, left;
    };
    struct Sector
    {
        int floor, ceiling, special, tag;
    };
    std::vector<std::pair<int, int>> vertexes;
    std::vector<Line> lines;
    std::vector<int> side_sectors;
    std::vector<Sector> sectors;
    std::vector<MapThing> things;

    int SectorOfSide(int side) const { return side == 0xFFFF ? -1 : side_sectors[side]; }
};

MapRecords ReadRecords(const MapLumps &lumps)
{
    MapRecords map;
    for (size_t at = 0; at + 4 <= lumps.vertexes.size(); at += 4)
        map.vertexes.push_back({Int16At(lumps.vertexes, at), Int16At(lumps.vertexes, at + 2)});
    for (size_t at = 0; at + 14 <= lumps.linedefs.size(); at += 14)
        map.lines.push_back({UInt16At(lumps.linedefs, at), UInt16At(lumps.linedefs, at + 2),
                             UInt16At(lumps.linedefs, at + 4), UInt16At(lumps.linedefs, at + 6),
                             Int16At(lumps.linedefs, at + 8), UInt16At(lumps.linedefs, at + 10),
                             UInt16At(lumps.linedefs, at + 12)});
    for (size_t at = 0; at + 30 <= lumps.sidedefs.size(); at += 30)
        map.side_sectors.push_back(UInt16At(lumps.sidedefs, at + 28));
    for (size_t at = 0; at + 26 <= lumps.sectors.size(); at += 26)
        map.sectors.push_back({Int16At(lumps.sectors, at), Int16At(lumps.sectors, at + 2),
                               Int16At(lumps.sectors, at + 22), Int16At(lumps.sectors, at + 24)});
    map.things = ReadMapThings(lumps);
    return map;
}

const MapLumps *FindMap(const std::vector<MapLumps> &maps, const std::string &name)
{
    for (const MapLumps &map : maps)
    {
        if (map.name == name)
            return &map;
    }
    return nullptr;
}

// The lowest ceiling across the two-sided lines of a sector.
int LowestSurroundingCeiling(const MapRecords &map, int sector)
{
    int lowest = 32000;
    for (const MapRecords::Line &line : map.lines)
    {
        const int front = map.SectorOfSide(line.right), back = map.SectorOfSide(line.left);
        if (front < 0 || back < 0 || front == back)
            continue;
        if (front == sector)
            lowest = std::min(lowest, map.sectors[back].ceiling);
        else if (back == sector)
            lowest = std::min(lowest, map.sectors[front].ceiling);
    }
    return lowest;
}

int PlayerStartIndex(const MapRecords &map)
{
    for (size_t i = 0; i < map.things.size(); i++)
    {
        if (map.things[i].type == 1)
            return static_cast<int>(i);
    }
    return -1;
}

// The line with one of the specials nearest to the player start.
int NearestLineWithSpecial(const MapRecords &map, const std::set<int> &specials,
                           bool two_sided)
{
    const MapThing &start = map.things[PlayerStartIndex(map)];
    int best = -1;
    double best_distance = 1e30;
    for (size_t i = 0; i < map.lines.size(); i++)
    {
        const MapRecords::Line &line = map.lines[i];
        if (specials.count(line.special) == 0 || (two_sided && line.left == 0xFFFF))
            continue;
        const auto a = map.vertexes[line.v1], b = map.vertexes[line.v2];
        const double distance = std::hypot((a.first + b.first) / 2.0 - start.x,
                                           (a.second + b.second) / 2.0 - start.y);
        if (distance < best_distance)
        {
            best_distance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void NoInput(int, int, TicCommand *) {}

// What the level-start specials give every line: its line type's count.
void GiveLinesTheirCounts()
{
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t &line = level_lines[i];
        line.count = line.special != nullptr ? line.special->count_ : 0;
    }
}

// The door types of lines.ddf: manual lines whose ceiling opens, waits and returns.
std::set<int> DoorTypes()
{
    std::set<int> doors;
    for (const LineType *type : line_types)
    {
        if (type->trigger_type_ == kLineTriggerManual &&
            type->ceiling_.type_ == kPlaneMoverMoveWaitReturn)
            doors.insert(type->number_);
    }
    return doors;
}

// Puts the player's body 32 units in front of the line's right side, facing it.
void StandBeforeLine(const MapRecords &map, int line_index)
{
    const MapRecords::Line &line = map.lines[line_index];
    const auto a = map.vertexes[line.v1], b = map.vertexes[line.v2];
    const float dx = static_cast<float>(b.first - a.first), dy = static_cast<float>(b.second - a.second);
    const float length = std::hypot(dx, dy);
    const float mid_x = (a.first + b.first) / 2.0f, mid_y = (a.second + b.second) / 2.0f;
    const float x = mid_x + dy / length * 32, y = mid_y - dx / length * 32;
    MapObject *const body = players[0]->map_object_;
    const int front = map.SectorOfSide(line.right);
    ASSERT_TRUE(TeleportThingTo(body, x, y, static_cast<float>(map.sectors[front].floor)));
    body->angle = AngleFromPoints(x, y, mid_x, mid_y, true);
    body->mom[0] = body->mom[1] = body->mom[2] = 0;
}

// A mover pressing against the other plane of its sector, which no mover will move away:
// the order of this run closed the sector (a door shut before its floor was raised), and the
// mover waits for a way that the map's own order of play would give it.
bool IsShutIn(const plane_move_t *mover)
{
    const sector_t *const sector = mover->sector;
    const plane_move_t *const other = mover->is_ceiling ? sector->floor_move : sector->ceil_move;
    return AlmostEquals(sector->f_h, sector->c_h) && (other == nullptr || other == mover) &&
           !mover->is_elevator;
}

bool IsPerpetual(const plane_move_t *mover)
{
    const int type = mover->type->type_;
    return type == kPlaneMoverContinuous || type == kPlaneMoverPlatform ||
           type == kPlaneMoverToggle;
}

int TriggerOf(const LineType *type)
{
    switch (type->trigger_type_)
    {
    case kLineTriggerShootable:
        return kTriggerShoot;
    case kLineTriggerWalkable:
        return kTriggerWalk;
    case kLineTriggerPushable:
    case kLineTriggerManual:
        return kTriggerUse;
    default:
        return kTriggerAutomatic;
    }
}

constexpr int kOneMinute = 60 * 35;

// Tics until every mover left is a suspended perpetual one (those are suspended on sight);
// at most a minute of game time.
int RunUntilOnlySuspended()
{
    for (int tic = 0; tic <= kOneMinute; tic++)
    {
        bool only_suspended = ActiveSliders().empty();
        for (plane_move_t *mover : ActivePlanes())
        {
            if (IsPerpetual(mover))
                mover->direction = kPlaneMoveSuspended;
            else if (!IsShutIn(mover))
                only_suspended = false;
        }
        if (only_suspended)
            return tic;
        RunRunnerTics(1);
    }
    return kOneMinute + 1;
}

// Every special line of the map activated by its own trigger kind (the player's body holding
// every key; without a thing when the body is refused), one after the other, each followed by
// game time until its movers are done (the perpetual ones suspended); the map's special numbers are added to `used`. Monsters stand
// still in the runner, so they are taken out first: a door would keep bouncing on one; the
// body is taken out of the sectors for the same reason.
void RunEverySpecialOfMap(const MapLumps &lumps, std::set<int> &used)
{
    const MapRecords map = ReadRecords(lumps);
    LoadRunnerLevel(lumps.name, 1, NoInput);
    ASSERT_NE(players[0]->map_object_, nullptr) << lumps.name;
    GiveLinesTheirCounts();
    MapObject *const body = players[0]->map_object_;
    players[0]->cards_ = 0xFFFF;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (!mo->IsRemoved() && (mo->extendedflags & kExtendedFlagMonster) != 0)
            DespawnMapObject(mo);
    }
    // Out of every sector: no mover meets the body that only stands in for the activator.
    ReleaseThingPosition(body);
    ASSERT_EQ(static_cast<int>(map.lines.size()), total_level_lines) << lumps.name;
    int longest = 0;
    for (int i = 0; i < total_level_lines; i++)
    {
        if (map.lines[i].special != 0)
            used.insert(map.lines[i].special);
        line_t *const line = &level_lines[i];
        const LineType *const type = line->special;
        // A teleport moves the body, which stands outside the sectors here; the teleport's
        // own tests place it on real lines.
        if (type == nullptr || type->teleport_.teleport_)
            continue;
        const int trigger = TriggerOf(type);
        if (!RunLineSpecial(line, type, line->arg0, 0, body, trigger, true, false))
            ActivateLineTypeRemotely(nullptr, type->number_, line->arg0, 0, trigger);
        longest = std::max(longest, RunUntilOnlySuspended());
    }
    EXPECT_LE(longest, kOneMinute) << lumps.name;
    for (const plane_move_t *mover : ActivePlanes())
    {
        EXPECT_TRUE((IsPerpetual(mover) && mover->direction == kPlaneMoveSuspended) ||
                    IsShutIn(mover))
            << lumps.name << ": sector " << (mover->sector - level_sectors) << " still moves ("
            << mover->type->type_ << ", " << mover->direction << ", " << mover->startheight << "->" << mover->destheight << " speed " << mover->speed << ", " << mover->sector->f_h
            << ".." << mover->sector->c_h << ")";
    }
    EXPECT_TRUE(ActiveSliders().empty()) << lumps.name;
    // The level end deletes the suspended ones.
    DeleteAllPlaneMovers();
    DeleteAllSliders();
    ClearButtons();
    game_action = kGameActionNothing;
}

class LineSpecialsFreedoomTest : public LevelSuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        LevelSuiteTest::SetUpTestSuite();
        started_ = StartLevelRunner("freedoom2.wad", cache_->Path(), true);
        if (!started_)
            return;
        CacheSwitchImages();
        saved_seams_ = game_rules_seams;
        BindLineSpecialSeams();
        maps_ = ReadMaps(InstalledIwad("freedoom2.wad"));
    }
    static void TearDownTestSuite()
    {
        if (started_)
        {
            ClearButtons();
            StopLevelRunner();
            game_rules_seams = saved_seams_;
        }
        LevelSuiteTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (!started_)
            GTEST_SKIP() << "freedoom2.wad is not installed";
        ClearButtons();
        LoadRunnerLevel("MAP01", 1, NoInput);  // with the players' bodies at their starts
        ASSERT_NE(players[0]->map_object_, nullptr);
        GiveLinesTheirCounts();
        RunRunnerTics(1);
        map01_ = ReadRecords(*FindMap(maps_, "MAP01"));
    }

    static bool started_;
    static std::vector<MapLumps> maps_;
    static GameRulesSeams saved_seams_;
    MapRecords map01_;
};

bool LineSpecialsFreedoomTest::started_ = false;
GameRulesSeams LineSpecialsFreedoomTest::saved_seams_{};
std::vector<MapLumps> LineSpecialsFreedoomTest::maps_;

TEST_F(LineSpecialsFreedoomTest, AMap01DoorOpensAtItsSpeedToTheLowestCeilingWaitsAndCloses)
{
    const int door_line = NearestLineWithSpecial(map01_, DoorTypes(), true);
    ASSERT_GE(door_line, 0);
    const int door_sector = map01_.SectorOfSide(map01_.lines[door_line].left);
    const float closed = static_cast<float>(map01_.sectors[door_sector].ceiling);
    const float open = static_cast<float>(LowestSurroundingCeiling(map01_, door_sector) - 4);
    const LineType *const type = P_LookupLineType(map01_.lines[door_line].special);
    ASSERT_NE(type, nullptr);
    const float speed = type->ceiling_.speed_up_;
    sector_t *const sector = &level_sectors[door_sector];
    ASSERT_EQ(sector->c_h, closed);

    StandBeforeLine(map01_, door_line);
    PerformUseAction(players[0]);
    ASSERT_NE(sector->ceil_move, nullptr) << "the use reached the door";
    int tics = 0;
    while (sector->c_h < open && tics < 500)
    {
        const float before = sector->c_h;
        RunRunnerTics(1);
        tics++;
        EXPECT_TRUE(sector->c_h == open || sector->c_h - before == speed) << tics;
    }
    EXPECT_EQ(sector->c_h, open) << "at the destination exactly";
    RunRunnerTics(type->ceiling_.pause_time_);
    EXPECT_EQ(sector->c_h, open);
    int closing = 0;
    while (sector->ceil_move != nullptr && closing < 500)
    {
        RunRunnerTics(1);
        closing++;
    }
    EXPECT_GT(closing, 1);
    EXPECT_EQ(sector->c_h, closed);
    EXPECT_TRUE(ActivePlanes().empty());
}

TEST_F(LineSpecialsFreedoomTest, UsingAnOpeningDoorClosesItButAMonsterCannot)
{
    const int door_line = NearestLineWithSpecial(map01_, DoorTypes(), true);
    ASSERT_GE(door_line, 0);
    line_t *const line = &level_lines[door_line];
    sector_t *const sector = line->back_sector;
    StandBeforeLine(map01_, door_line);
    PerformUseAction(players[0]);
    RunRunnerTics(10);
    ASSERT_NE(sector->ceil_move, nullptr);
    EXPECT_EQ(sector->ceil_move->direction, kPlaneMoveUp);

    const MapObject *const body = players[0]->map_object_;
    MapObject *const imp = SpawnMapObjectUntagged(mapobject_definitions.FindByName("IMP"),
                                                  body->x - 64, body->y, kOnFloorZ);
    EXPECT_TRUE(RunManualPlaneMover(line, players[0]->map_object_, &line->special->ceiling_));
    EXPECT_EQ(sector->ceil_move->direction, kPlaneMoveDown) << "the player closes it";
    EXPECT_TRUE(RunManualPlaneMover(line, players[0]->map_object_, &line->special->ceiling_));
    EXPECT_EQ(sector->ceil_move->direction, kPlaneMoveUp) << "a closing door opens again";
    EXPECT_FALSE(RunManualPlaneMover(line, imp, &line->special->ceiling_))
        << "a monster does not close an opening door";
    EXPECT_EQ(sector->ceil_move->direction, kPlaneMoveUp);
    DespawnMapObject(imp);
}

TEST_F(LineSpecialsFreedoomTest, TheExitSwitchEndsTheLevelAndKeepsItsNewImage)
{
    const int exit_line = NearestLineWithSpecial(map01_, {11}, false);
    ASSERT_GE(exit_line, 0);
    line_t *const line = &level_lines[exit_line];
    const side_t before = *line->side[0];
    StandBeforeLine(map01_, exit_line);
    PerformUseAction(players[0]);
    EXPECT_EQ(line->special, nullptr) << "S1: the special is used up";
    const side_t *const after = line->side[0];
    EXPECT_TRUE(after->top.image != before.top.image || after->middle.image != before.middle.image ||
                after->bottom.image != before.bottom.image)
        << "the switch flipped";
    EXPECT_TRUE(ButtonList().empty() || !ButtonIsPressed(line)) << "for good";
    RunRunnerTics(4);
    EXPECT_EQ(game_action, kGameActionNothing);
    RunRunnerTics(2);
    EXPECT_EQ(game_action, kGameActionLevelEnded);
}

TEST_F(LineSpecialsFreedoomTest, SwitchImagesAreFoundForTheTexturesTheIwadHas)
{
    // The texture names of TEXTURE1 (and TEXTURE2 when present), read from the IWAD.
    const std::string wad = ReadPathText(InstalledIwad("freedoom2.wad"));
    std::set<std::string> textures;
    const int count = Int32At(wad, 4);
    const size_t directory = static_cast<size_t>(Int32At(wad, 8));
    for (int i = 0; i < count; i++)
    {
        const size_t entry = directory + 16 * i;
        const std::string name = NameAt(wad, entry + 8);
        if (name != "TEXTURE1" && name != "TEXTURE2")
            continue;
        const std::string lump = wad.substr(static_cast<size_t>(Int32At(wad, entry)),
                                            static_cast<size_t>(Int32At(wad, entry + 4)));
        const int total = Int32At(lump, 0);
        for (int t = 0; t < total; t++)
            textures.insert(NameAt(lump, static_cast<size_t>(Int32At(lump, 4 + 4 * t))));
    }
    ASSERT_FALSE(textures.empty());
    int found = 0;
    for (const SwitchDefinition *definition : switch_definitions)
    {
        auto upper = [](std::string text) {
            for (char &c : text)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return text;
        };
        const bool has_on = textures.count(upper(definition->on_texture_)) != 0;
        const bool has_off = textures.count(upper(definition->off_texture_)) != 0;
        EXPECT_EQ(definition->cache_.on != nullptr, has_on) << definition->on_texture_;
        EXPECT_EQ(definition->cache_.off != nullptr, has_off) << definition->off_texture_;
        found += has_on ? 1 : 0;
    }
    EXPECT_GT(found, 10);
}
}  // namespace

namespace
{
std::string Listed(const std::set<int> &numbers)
{
    std::string text;
    for (const int number : numbers)
        text += (text.empty() ? "" : " ") + std::to_string(number);
    return text;
}

TEST_F(LineSpecialsFreedoomTest, EverySpecialOfEveryFreedoom2MapRunsOut)
{
    std::set<int> used;
    for (const MapLumps &map : maps_)
        RunEverySpecialOfMap(map, used);
    RecordProperty("freedoom2_specials", Listed(used));
    EXPECT_GT(used.size(), 20u);
}

class LineSpecialsFreedoom1Test : public LevelSuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        LevelSuiteTest::SetUpTestSuite();
        started_ = StartLevelRunner("freedoom1.wad", cache_->Path());
        saved_seams_ = game_rules_seams;
        if (started_)
            BindLineSpecialSeams();
    }
    static void TearDownTestSuite()
    {
        if (started_)
            StopLevelRunner();
        game_rules_seams = saved_seams_;
        LevelSuiteTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (!started_)
            GTEST_SKIP() << "freedoom1.wad is not installed";
    }

    static bool started_;
    static GameRulesSeams saved_seams_;
};

bool LineSpecialsFreedoom1Test::started_ = false;
GameRulesSeams LineSpecialsFreedoom1Test::saved_seams_{};

TEST_F(LineSpecialsFreedoom1Test, EverySpecialOfEveryFreedoom1MapRunsOut)
{
    std::set<int> used;
    for (const MapLumps &map : ReadMaps(InstalledIwad("freedoom1.wad")))
        RunEverySpecialOfMap(map, used);
    RecordProperty("freedoom1_specials", Listed(used));
    EXPECT_GT(used.size(), 20u);
}
}  // namespace
