// Monsters of freedoom2.wad's MAP01 at skill index 2, run headless with every thing action of
// the game rules bound: a pistol shot's noise reaches the monsters the test's own flood over
// the map's SECTORS, LINEDEFS and SIDEDEFS predicts and wakes them; a former human placed in
// plain sight (by the test's own sight check over the map's lines) wakes, faces the player,
// steps toward him and attacks; and the simulation stays deterministic and free of cosmetic
// draws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/flow/player_starts.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/player.h"
#include "morv/rules/target_acquisition.h"
#include "morv/rules/thing_actions.h"
#include "morv/world/blockmap.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/level_records.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/vertical_gaps.h"

namespace
{
// MAP01 as the test reads it for itself.
struct RawLine
{
    // Coordinates come from VERTEXES as signed 16-bit values, so plain int arithmetic on them is
    // exact.
    int x1, y1, x2, y2;
    // The raw LINEDEFS flags. Two bits matter below: 4 for a two-sided line and 0x40 for one that
    // blocks sound.
    int flags;
    int front_sector, back_sector;  // -1 for none
};

// The vectors keep the order of the lumps, so an index into floor or ceiling is the sector number
// and can be compared with an offset into level_sectors.
struct RawMap
{
    std::vector<int> floor, ceiling;
    std::vector<RawLine> lines;
    std::vector<MapThing> things;
};

// Decodes the lumps directly instead of using the loaded level, so a mistake in the level loader
// cannot hide itself in the prediction. An unknown map name gives an empty RawMap.
RawMap ReadRawMap(const std::string &name)
{
    RawMap raw;
    for (const MapLumps &map : ReadMaps(InstalledIwad("freedoom2.wad")))
    {
        if (map.name != name)
            continue;
        // A sector record takes 26 bytes and begins with the floor and ceiling heights. The bound
        // leaves out a cut-off record at the end of the lump.
        for (size_t at = 0; at + 26 <= map.sectors.size(); at += 26)
        {
            raw.floor.push_back(Int16At(map.sectors, at));
            raw.ceiling.push_back(Int16At(map.sectors, at + 2));
        }
        // A side number of 0xFFFF means no side. Otherwise the sector number is the last field of
        // the 30-byte sidedef, at offset 28: side 2 is read at 2 * 30 + 28 = 88.
        const auto side_sector = [&](int side)
        { return side == 0xFFFF ? -1 : UInt16At(map.sidedefs, side * 30 + 28); };
        // A linedef takes 14 bytes: its two vertex numbers at 0 and 2, flags at 4, and front and
        // back side at 10 and 12. Each vertex number selects a 4-byte x, y pair.
        for (size_t at = 0; at + 14 <= map.linedefs.size(); at += 14)
        {
            const int v1 = UInt16At(map.linedefs, at), v2 = UInt16At(map.linedefs, at + 2);
            RawLine line;
            line.x1 = Int16At(map.vertexes, v1 * 4);
            line.y1 = Int16At(map.vertexes, v1 * 4 + 2);
            line.x2 = Int16At(map.vertexes, v2 * 4);
            line.y2 = Int16At(map.vertexes, v2 * 4 + 2);
            line.flags = UInt16At(map.linedefs, at + 4);
            line.front_sector = side_sector(UInt16At(map.linedefs, at + 10));
            line.back_sector = side_sector(UInt16At(map.linedefs, at + 12));
            raw.lines.push_back(line);
        }
        raw.things = ReadMapThings(map);
    }
    return raw;
}

// The opening lies between the higher floor and the lower ceiling and must have some height. With
// floors 0 and 72 and ceilings 128 and 72 the test is 72 > 72, so the line is shut.
bool IsOpenBetweenSectors(const RawMap &raw, const RawLine &line)
{
    // The sector numbers are checked here because -1 must not be used as an index below.
    if (!(line.flags & 4) || line.front_sector < 0 || line.back_sector < 0)
        return false;
    return std::min(raw.ceiling[line.front_sector], raw.ceiling[line.back_sector]) >
           std::max(raw.floor[line.front_sector], raw.floor[line.back_sector]);
}

// The sectors a noise from `start` reaches: through any open two-sided line, but through at
// most one that blocks sound, as a shortest path over 0 and 1 blocking crossings.
std::set<int> PredictNoise(const RawMap &raw, int start)
{
    // The least number of sound-blocking lines crossed on the way to each sector. 2 stands for not
    // reached, as a path with two such crossings is already refused.
    std::vector<int> blocks(raw.floor.size(), 2);
    std::deque<int> queue{start};
    blocks[start] = 0;
    while (!queue.empty())
    {
        const int sector = queue.front();
        queue.pop_front();
        for (const RawLine &line : raw.lines)
        {
            if (!IsOpenBetweenSectors(raw, line))
                continue;
            int other;
            if (line.front_sector == sector)
                other = line.back_sector;
            else if (line.back_sector == sector)
                other = line.front_sector;
            else
                continue;
            // Example: from a sector at 0, a line with flag 0x40 gives 1 and the noise enters;
            // from a sector at 1 another such line gives 2 and it stops.
            const int reached = blocks[sector] + ((line.flags & 0x40) ? 1 : 0);
            // Only a real improvement is queued. A sector can go from 2 to 1 to 0 and no further,
            // so the loop ends even though sectors form cycles.
            if (reached < 2 && reached < blocks[other])
            {
                blocks[other] = reached;
                // Free crossings go to the front and blocking ones to the back, so sectors with
                // fewer crossings are expanded first.
                if (reached == blocks[sector])
                    queue.push_front(other);
                else
                    queue.push_back(other);
            }
        }
    }
    std::set<int> reached;
    for (size_t sector = 0; sector < blocks.size(); sector++)
    {
        if (blocks[sector] < 2)
            reached.insert(static_cast<int>(sector));
    }
    return reached;
}

// Whether segments ab and cd cross (touching counts).
bool SegmentsCross(double ax, double ay, double bx, double by, const RawLine &line)
{
    // The cross product of pq and pr: its sign tells on which side of the line through p and q the
    // point r lies, and 0 means on it.
    const auto side = [](double px, double py, double qx, double qy, double rx, double ry)
    { return (qx - px) * (ry - py) - (qy - py) * (rx - px); };
    const double d1 = side(ax, ay, bx, by, line.x1, line.y1);
    const double d2 = side(ax, ay, bx, by, line.x2, line.y2);
    const double d3 = side(line.x1, line.y1, line.x2, line.y2, ax, ay);
    const double d4 = side(line.x1, line.y1, line.x2, line.y2, bx, by);
    // Each segment must have its ends on opposite sides of the other, or on it. Segments on one
    // common line give four zeros and count as crossing, which makes the sight check stricter.
    return (d1 * d2 <= 0) && (d3 * d4 <= 0);
}

// Projects the point onto the line and clamps t to the segment, so beyond an end the distance is
// to that vertex. For (0,0)-(100,0) and the point (130,40), t is 1.3, clamped to 1, and the result
// is hypot(30, 40) = 50. The line must have a length, since its square is the divisor.
double DistanceToLine(double px, double py, const RawLine &line)
{
    const double dx = line.x2 - line.x1, dy = line.y2 - line.y1;
    double t = ((px - line.x1) * dx + (py - line.y1) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (line.x1 + t * dx), py - (line.y1 + t * dy));
}

// Plain sight on the flat: the segment crosses no line at all, and the point stands clear of
// every line by more than a monster's radius.
bool IsInPlainSight(const RawMap &raw, double ax, double ay, double bx, double by)
{
    for (const RawLine &line : raw.lines)
    {
        // Clearance is asked only of the end b, where a body is to be placed; a is where one
        // stands already.
        if (SegmentsCross(ax, ay, bx, by, line) || DistanceToLine(bx, by, line) < 24)
            return false;
    }
    return true;
}

// Leaves the tic command as it was handed over, so the script adds no movement or fire of its own.
void StandStill(int, int, TicCommand *) {}

// The runner's load, with the player's body placed on its start as a new game does.
void LoadMapWithBodies(const char *map, RunnerTicScript script)
{
    LoadRunnerLevel(map, 1, script);
    players[0]->player_state_ = kPlayerStateReborn;  // a new game: full health
    SpawnInitialPlayers();
    // A fatal assertion leaves just this helper, not the test that called it, which is why the
    // first two tests check the body again themselves.
    ASSERT_NE(players[0]->map_object_, nullptr);
    ASSERT_GT(players[0]->health_, 0);
}

// Runs the runner's level with the thing actions bound and a fixed skill, and puts both back
// afterwards, as they are global and would reach into other tests.
class MonsterAiFreedoomTest : public Freedoom2RunnerTest
{
protected:
    void SetUp() override
    {
        Freedoom2RunnerTest::SetUp();
        // When the base set-up has skipped the test, nothing has been saved or bound. TearDown
        // makes the same check, or it would overwrite game_skill with the initial 0.
        if (IsSkipped())
            return;
        saved_skill_ = game_skill;
        game_skill = 2;
        BindThingActionRoutines();
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        UnbindThingActionRoutines();
        game_skill = saved_skill_;
    }

    // Collects the living list entries that carry the monster flag, leaving out removed objects
    // and player bodies. The result holds plain pointers into the object list and owns nothing.
    static std::vector<MapObject *> Monsters()
    {
        std::vector<MapObject *> monsters;
        for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        {
            if (!mo->IsRemoved() && mo->player_ == nullptr &&
                (mo->extendedflags & kExtendedFlagMonster))
                monsters.push_back(mo);
        }
        return monsters;
    }

    int saved_skill_ = 0;
};

TEST_F(MonsterAiFreedoomTest, APistolShotWakesExactlyTheMonstersItsNoiseReaches)
{
    const RawMap raw = ReadRawMap("MAP01");
    LoadMapWithBodies("MAP01", StandStill);
    // Equal counts are needed before sector numbers from the two readings are compared.
    ASSERT_EQ(static_cast<int>(raw.floor.size()), total_level_sectors);
    MapObject *body = players[0]->map_object_;
    ASSERT_NE(body, nullptr);
    const std::vector<MapObject *> monsters = Monsters();
    ASSERT_FALSE(monsters.empty());

    // The start room is shut at the level start: the shot is fired beside the first monster
    // that can hear, at a spot clear of every line.
    bool placed = false;
    for (const MapObject *mo : monsters)
    {
        // Ambush monsters are passed over here. Once a spot is found, placed turns the remaining
        // iterations into no-ops, so the first fit is kept.
        if (placed || (mo->flags & kMapObjectFlagAmbush))
            continue;
        for (const auto &[dx, dy] : {std::pair{-96, 0}, std::pair{96, 0}, std::pair{0, -96},
                                    std::pair{0, 96}})
        {
            // The spot lies 96 units from the monster along an axis, with no line between them, so
            // the noise starts in the open beside it.
            const double x = mo->x + dx, y = mo->y + dy;
            if (placed || !IsInPlainSight(raw, mo->x, mo->y, x, y))
                continue;
            const sector_t *sector = FindSubsectorAtPoint(static_cast<float>(x),
                                                          static_cast<float>(y))->sector;
            RepositionThing(body, static_cast<float>(x), static_cast<float>(y), sector->f_h);
            placed = true;
        }
    }
    ASSERT_TRUE(placed);
    // Pointer difference gives the sector number, the same numbering PredictNoise uses.
    const int start = static_cast<int>(body->subsector_->sector - level_sectors);
    const std::set<int> reached = PredictNoise(raw, start);
    // Nobody may have heard anything yet, otherwise a 0 found later would not prove that this
    // noise caused it.
    for (const MapObject *mo : monsters)
        ASSERT_EQ(mo->lastheard, -1);

    NoiseAlertForPlayer(players[0]);
    // Compared for each sector both ways: a missing sector fails as well as one the noise should
    // not have entered.
    for (int sector = 0; sector < total_level_sectors; sector++)
        EXPECT_EQ(level_sectors[sector].sound_player == 0, reached.count(sector) == 1) << sector;

    std::vector<MapObject *> heard;
    int deaf = 0;
    for (MapObject *mo : monsters)
    {
        // A monster hears through any sector its body touches, not just the one under its centre,
        // so the whole contact list is searched.
        bool touches = false;
        for (const SectorContact *contact = mo->sector_contacts; contact != nullptr;
             contact = contact->map_object_next)
        {
            if (contact->map_object != nullptr &&
                reached.count(static_cast<int>(contact->sector - level_sectors)))
                touches = true;
        }
        ASSERT_LT(mo->info_->hear_distance_, 0.0f) << mo->info_->name_;  // every one hears all
        EXPECT_EQ(mo->lastheard, touches ? 0 : -1) << mo->info_->name_ << " at " << mo->x << ", "
                                                   << mo->y;
        if (touches && !(mo->flags & kMapObjectFlagAmbush))
            heard.push_back(mo);
        deaf += touches ? 0 : 1;
    }
    ASSERT_FALSE(heard.empty());
    // Some monsters must stay out of reach, or the check that unreached ones hear nothing would
    // have tested nothing.
    EXPECT_GT(deaf, 0);

    // On its next look each of them takes the player as its target and starts to chase.
    std::set<const MapObject *> chasing;
    // The chase state is looked for after each tic and remembered, because a monster may have gone
    // on to an attack state by the end of the 40 tics.
    for (int tic = 0; tic < 40; tic++)
    {
        RunRunnerTics(1);
        for (const MapObject *mo : heard)
        {
            if (mo->state_ == &ddf_states[mo->info_->chase_state_])
                chasing.insert(mo);
        }
    }
    for (const MapObject *mo : heard)
    {
        EXPECT_EQ(mo->target, body) << mo->info_->name_;
        EXPECT_EQ(chasing.count(mo), 1u) << mo->info_->name_;
    }
}

TEST_F(MonsterAiFreedoomTest, AFormerHumanInPlainSightWakesFacesStepsAndAttacks)
{
    const RawMap raw = ReadRawMap("MAP01");
    LoadMapWithBodies("MAP01", StandStill);
    RunRunnerTics(1);
    MapObject *body = players[0]->map_object_;
    ASSERT_NE(body, nullptr);

    // A point ahead of the start, or to either side of it, in plain sight.
    double x = 0, y = 0;
    bool found = false;
    for (int turn = 0; turn < 16 && !found; turn++)
    {
        // Angles are fractions of a turn in 32 bits, so 2^32 corresponds to 2 pi. Each turn adds
        // pi / 8, or 22.5 degrees, and 16 of them go all the way round.
        const double heading = body->angle * (2 * M_PI / 4294967296.0) + turn * (M_PI / 8);
        // Tries the far points first, from 448 down to 96, to leave the monster room to walk. Both
        // loops stop on found before x and y are computed again, so they keep the point that
        // passed.
        for (double distance = 448; distance >= 96 && !found; distance -= 32)
        {
            x = body->x + distance * std::cos(heading);
            y = body->y + distance * std::sin(heading);
            found = IsInPlainSight(raw, body->x, body->y, x, y);
        }
    }
    ASSERT_TRUE(found);

    const MapObjectDefinition *former_human = mapobject_definitions.FindByName("ZOMBIEMAN");
    MapObject *zombie = SpawnMapObject(static_cast<float>(x), static_cast<float>(y), kOnFloorZ,
                                       former_human, 0);
    // It is turned toward the player from the start, so that waking does not depend on which way
    // it happens to look.
    zombie->angle = AngleFromPoints(zombie->x, zombie->y, body->x, body->y);
    const float first_distance = DistanceBetweenPoints(zombie->x, zombie->y, body->x, body->y);
    float nearest = first_distance;
    int woke = -1, attacked = -1;
    // Stops at the first attack or after 350 tics; in the second case attacked stays -1 and the
    // last check fails.
    for (int tic = 0; tic < 350 && attacked < 0; tic++)
    {
        RunRunnerTics(1);
        if (woke < 0 && zombie->target == body)
            woke = tic;
        nearest = std::min(nearest, DistanceBetweenPoints(zombie->x, zombie->y, body->x, body->y));
        if (zombie->state_ == &ddf_states[former_human->missile_state_])
        {
            attacked = tic;
            // Compared in the very tic the missile state is first seen, from the positions both
            // have then.
            EXPECT_EQ(zombie->angle, AngleFromPoints(zombie->x, zombie->y, body->x, body->y));
        }
    }
    ASSERT_GE(woke, 0);
    EXPECT_LE(woke, 20);  // its two 10-tic LOOKOUT states
    EXPECT_LT(nearest, first_distance);
    EXPECT_GE(attacked, 0);
}

// Runs the same scripted level three times, twice with one cosmetic key and once with another. A
// cosmetic draw that influenced the game would make the third run differ.
TEST_F(MonsterAiFreedoomTest, RunsAreDeterministicAndDrawNothingCosmeticIntoTheGame)
{
    struct Run
    {
        std::vector<uint32_t> sums;
        uint64_t draws = 0;
    };
    const auto run = [](uint64_t cosmetic_key)
    {
        Run result;
        // Key and state are both set for each run, so equal keys give the same cosmetic sequence
        // from its beginning.
        nongame_random_key = cosmetic_key;
        nongame_random_state = 0;
        LoadMapWithBodies("MAP01", WalkAndFireScript);
        for (int tic = 1; tic <= 2100; tic++)
        {
            RunRunnerTics(1);
            // One checksum each 35 tics: 2100 / 35 gives the 60 expected below, and a mismatch is
            // narrowed down to its 35-tic span.
            if (tic % 35 == 0)
                result.sums.push_back(ComputeSimulationChecksum());
        }
        result.draws = GetGameRandomIndex();
        return result;
    };
    const uint64_t saved_key = nongame_random_key;
    const Run first = run(0x1234);
    const Run second = run(0x1234);
    const Run other_key = run(0xBEEF5EED);
    nongame_random_key = saved_key;
    ASSERT_EQ(first.sums.size(), 60u);
    for (size_t at = 0; at < first.sums.size(); at++)
    {
        EXPECT_EQ(first.sums[at], second.sums[at]) << "tic " << (at + 1) * 35;
        EXPECT_EQ(first.sums[at], other_key.sums[at]) << "tic " << (at + 1) * 35;
    }
    EXPECT_EQ(first.draws, second.draws);
    EXPECT_EQ(first.draws, other_key.draws);
    // Guards against an empty comparison: the game must have drawn random numbers at all.
    EXPECT_GT(first.draws, 0u);
}
}  // namespace
