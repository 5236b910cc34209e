// Line of sight on the real maps of both Freedoom IWADs, loaded through the headless level
// runner: the BSP check against a brute-force test over every linedef for random pairs of
// objects, the reused answers against the plain walk on every map of the three Freedoom
// IWADs and on generated maps (also while a door opens), and the limits of a check
// (visibility, distance, vertical field, own subsector).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/level/level_test_support.h"
#include "morv/rules/crowded_map.h"
#include "morv/rules/level_runner.h"
#include "morv/world/blockmap.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/level_records.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/sector_height_change.h"
#include "morv/world/sight_bound.h"
#include "morv/world/sight_wedges.h"
#include "morv/world/subsector_outlines.h"
#include "morv/world/vertical_gaps.h"
#include "vxbsp/generated_maps.h"

namespace
{
constexpr int kPairsPerMap = 100000;
constexpr double kGrazingDistance = 0.05;

struct SightPair
{
    float lx, ly, lz, tx, ty, tz;
};

// The brute-force answer: every linedef the 2D segment from the looker to the target
// crosses; one-sided and closed lines block, two-sided ones between two sectors narrow the
// window of slopes by their higher floor and lower ceiling.
bool BruteForceSight(const MapObject &looker, const MapObject &target)
{
    const double eye = looker.z + looker.height * looker.info_->view_height_;
    double bottom = target.z - eye;
    double top = bottom + target.height;
    const double dx = target.x - looker.x, dy = target.y - looker.y;
    const double distance = EstimateDistance(static_cast<float>(dx), static_cast<float>(dy));
    const double reach = looker.info_->sight_slope_ * distance;
    if (-reach > top || bottom > reach)
        return false;
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        const double ax = line.vert1->x, ay = line.vert1->y;
        const double bx = line.vert2->x, by = line.vert2->y;
        const double side_a = dx * (ay - looker.y) - dy * (ax - looker.x);
        const double side_b = dx * (by - looker.y) - dy * (bx - looker.x);
        if ((side_a > 0) == (side_b > 0) || side_a == 0 || side_b == 0)
            continue;
        const double ldx = bx - ax, ldy = by - ay;
        const double side_l = ldx * (looker.y - ay) - ldy * (looker.x - ax);
        const double side_t = ldx * (target.y - ay) - ldy * (target.x - ax);
        if ((side_l > 0) == (side_t > 0) || side_l == 0 || side_t == 0)
            continue;
        if (line.back_sector == nullptr || !(line.flags & kLineFlagTwoSided))
            return false;
        // A line with one sector on both sides bounds nothing (the invisible-floor trick).
        if (line.front_sector == line.back_sector)
            continue;
        const double fraction = side_l / (side_l - side_t);
        const double floor = std::max(line.front_sector->f_h, line.back_sector->f_h);
        const double ceiling = std::min(line.front_sector->c_h, line.back_sector->c_h);
        if (floor >= ceiling)
            return false;
        bottom = std::max(bottom, (floor - eye) / fraction);
        top = std::min(top, (ceiling - eye) / fraction);
        if (bottom >= top)
            return false;
    }
    return true;
}

// The least distance from any vertex of a line to the segment from the looker to the target.
double NearestVertexToTrace(const MapObject &looker, const MapObject &target)
{
    const double dx = target.x - looker.x, dy = target.y - looker.y;
    const double length2 = dx * dx + dy * dy;
    double best = 1e30;
    for (int i = 0; i < total_level_vertexes; i++)
    {
        const Vertex &v = level_vertexes[i];
        double t = ((v.x - looker.x) * dx + (v.y - looker.y) * dy) / length2;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(looker.x + t * dx - v.x, looker.y + t * dy - v.y));
    }
    return best;
}

// A point inside a random subsector whose sector has room for an object of the height: a
// random weighting of its seg vertices. (An eye above its own sector's ceiling would see
// over lines that the brute force, narrowing at every line, counts as blocking.)
void RandomPointInSubsector(std::mt19937 &random, float *x, float *y, float height = 56)
{
    std::uniform_int_distribution<int> pick(0, total_level_subsectors - 1);
    std::uniform_real_distribution<double> weight(0.05, 1.0);
    for (;;)
    {
        const Subsector &subsector = level_subsectors[pick(random)];
        if (subsector.sector->c_h - subsector.sector->f_h < height)
            continue;
        double sx = 0, sy = 0, total = 0;
        for (const Seg *seg = subsector.segs; seg != nullptr; seg = seg->sub_next)
        {
            const double w = weight(random);
            sx += w * seg->vert1->x;
            sy += w * seg->vert1->y;
            total += w;
        }
        if (total <= 0)
            continue;
        *x = static_cast<float>(sx / total);
        *y = static_cast<float>(sy / total);
        if (FindSubsectorAtPoint(*x, *y) == &subsector)
            return;
    }
}

bool LevelHasExtrafloors()
{
    for (int i = 0; i < total_level_sectors; i++)
    {
        if (level_sectors[i].extrafloor_used > 0)
            return true;
    }
    return false;
}

void PlaceOnFloor(MapObject *mo, float x, float y)
{
    const sector_t *sector = FindSubsectorAtPoint(x, y)->sector;
    RepositionThing(mo, x, y, sector->f_h);
    mo->floorz = sector->f_h;
    mo->ceilingz = sector->c_h;
}

struct MapTally
{
    int pairs = 0;
    int disagreements = 0;
    int not_grazing = 0;
};

MapTally CompareSightOnLevel(const std::string &map_name, unsigned seed)
{
    MapTally tally;
    const MapObjectDefinition *hero = mapobject_definitions.FindByName("OUR_HERO");
    MapObject *looker = SpawnMapObject(0, 0, kOnFloorZ, hero, 0);
    MapObject *target = SpawnMapObject(0, 0, kOnFloorZ, hero, 0);
    std::mt19937 random(seed);
    for (int i = 0; i < kPairsPerMap; i++)
    {
        float x, y;
        RandomPointInSubsector(random, &x, &y);
        PlaceOnFloor(looker, x, y);
        RandomPointInSubsector(random, &x, &y);
        PlaceOnFloor(target, x, y);
        if (looker->subsector_ == target->subsector_)
            continue;
        tally.pairs++;
        const bool seen = HasLineOfSight(looker, target);
        if (seen == BruteForceSight(*looker, *target))
            continue;
        tally.disagreements++;
        const double nearest = NearestVertexToTrace(*looker, *target);
        if (nearest > kGrazingDistance)
        {
            tally.not_grazing++;
            std::printf("%s: (%.3f, %.3f) to (%.3f, %.3f): BSP %d, nearest vertex %.4f\n",
                        map_name.c_str(), looker->x, looker->y, target->x, target->y, seen,
                        nearest);
        }
    }
    DespawnMapObject(looker);
    DespawnMapObject(target);
    return tally;
}

class LineOfSightBruteForceTest : public LevelSuiteTest
{
};

TEST_F(LineOfSightBruteForceTest, AgreesWithEveryLinedefOnEveryMapWithoutExtrafloors)
{
    int wads = 0;
    for (const char *wad : {"freedoom1.wad", "freedoom2.wad"})
    {
        if (!StartLevelRunner(wad, cache_->Path()))
            continue;
        wads++;
        unsigned seed = 1;
        for (const MapLumps &map : ReadMaps(InstalledIwad(wad)))
        {
            LoadRunnerLevel(map.name, 1);
            if (LevelHasExtrafloors())
                continue;
            const MapTally tally = CompareSightOnLevel(map.name, seed++);
            ASSERT_GT(tally.pairs, kPairsPerMap / 2) << map.name;
            EXPECT_LE(tally.disagreements, tally.pairs / 1000)
                << map.name << ": " << tally.disagreements << " of " << tally.pairs;
            EXPECT_EQ(tally.not_grazing, 0) << map.name;
            std::printf("%s %s: %d pairs, %d disagreements\n", wad, map.name.c_str(),
                        tally.pairs, tally.disagreements);
        }
        StopLevelRunner();
    }
    if (wads == 0)
        GTEST_SKIP() << "no Freedoom IWAD is installed";
}

// ---- Reused answers against the plain walk ----------------------------------------------

constexpr int kAgreementPairsPerMap = 2500;

// MORV_SIGHT_PAIRS_PER_MAP asks more pairs of every map, for a longer run by hand.
int AgreementPairsPerMap()
{
    const char *asked = std::getenv("MORV_SIGHT_PAIRS_PER_MAP");
    return asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : kAgreementPairsPerMap;
}

// A random height for the object in its sector: anywhere from the floor to where its top
// meets the ceiling, itself 16 to 64 high.
void RaiseRandomly(std::mt19937 &random, MapObject *mo)
{
    mo->height = std::uniform_real_distribution<float>(16, 64)(random);
    const sector_t *sector = mo->subsector_->sector;
    const float room = std::max(0.0f, sector->c_h - sector->f_h - mo->height);
    mo->z = sector->f_h + std::uniform_real_distribution<float>(0, 1)(random) * room;
}

struct AgreementTally
{
    int pairs = 0;
    int seen = 0;
    int disagreements = 0;
    int64_t bound_answers = 0;  // answered blind by the visibility bound, without a walk
    int64_t wedge_answers = 0;  // answered blind by the view of a target point
};

// One pair asked three ways: inside a reuse (walked, then given again), then moved by a unit
// inside the same reuse (walked anew), each against the plain walk.
void CompareReusedAnswers(MapObject *looker, MapObject *target, AgreementTally *tally)
{
    const bool walked = WalkLineOfSight(looker, target);
    bool first, again, moved, walked_moved;
    {
        SightAnswerReuse reuse;
        first = HasLineOfSight(looker, target);
        again = HasLineOfSight(looker, target);
        target->z += 1;
        moved = HasLineOfSight(looker, target);
        walked_moved = WalkLineOfSight(looker, target);
        target->z -= 1;
    }
    tally->pairs++;
    tally->seen += walked;
    if (first != walked || again != walked || moved != walked_moved ||
        HasLineOfSight(looker, target) != walked)
        tally->disagreements++;
}

AgreementTally CompareReusedAnswersOnLevel(unsigned seed)
{
    AgreementTally tally;
    const MapObjectDefinition *hero = mapobject_definitions.FindByName("OUR_HERO");
    const MapObjectDefinition *demon = mapobject_definitions.FindByName("DEMON");
    MapObject *looker = SpawnMapObject(0, 0, kOnFloorZ, demon, 0);
    MapObject *targets[] = {SpawnMapObject(0, 0, kOnFloorZ, hero, 0),
                            SpawnMapObject(0, 0, kOnFloorZ, demon, 0)};
    std::mt19937 random(seed);
    ResetSightBoundAnswerCount();
    const int pairs = AgreementPairsPerMap();
    for (int i = 0; i < pairs; i++)
    {
        MapObject *target = targets[i % 2];
        float x, y;
        RandomPointInSubsector(random, &x, &y, 16);
        PlaceOnFloor(looker, x, y);
        RaiseRandomly(random, looker);
        RandomPointInSubsector(random, &x, &y, 16);
        PlaceOnFloor(target, x, y);
        RaiseRandomly(random, target);
        CompareReusedAnswers(looker, target, &tally);
    }
    tally.bound_answers = CountSightBoundAnswers();
    DespawnMapObject(looker);
    for (MapObject *target : targets)
        DespawnMapObject(target);
    return tally;
}

// Many lookers ask about each of a few target points, as a crowd asks about the player it
// chases: the views of those points are made, and every answer is the plain walk's. Every
// other target and a third of the lookers stand at one of these distances from an edge of
// their subsector: on it and around the two units within which a view takes the edge's line
// as reached, and just beyond it.
constexpr int kFixedTargetsPerMap = 6;
constexpr int kLookersPerTarget = 400;
constexpr double kEdgeDistances[] = {0.001, 0.02, 0.5, 1.0, 1.99, 2.01, 3.0, -0.001, -0.5};
constexpr int kEdgeDistanceCount = sizeof(kEdgeDistances) / sizeof(kEdgeDistances[0]);

// A point of a random subsector at one of the distances from one of its edges (inside, or
// beyond it for a negative distance), along the edge at random; false when none was found.
bool PointNearSubsectorEdge(std::mt19937 &random, float *x, float *y)
{
    const double distance =
        kEdgeDistances[std::uniform_int_distribution<int>(0, kEdgeDistanceCount - 1)(random)];
    std::uniform_int_distribution<int> pick(0, total_level_subsectors - 1);
    std::uniform_real_distribution<double> along(0.02, 0.98);
    for (int tries = 0; tries < 1000; tries++)
    {
        const Subsector &subsector = level_subsectors[pick(random)];
        const SubsectorOutline outline = OutlineOfSubsector(&subsector);
        if (outline.count == 0 || subsector.sector->c_h - subsector.sector->f_h < 16)
            continue;
        const SubsectorOutlineEdge &edge =
            outline.edges[std::uniform_int_distribution<int>(0, outline.count - 1)(random)];
        const double t = along(random);
        // The inner normal: inside lies where side * cross(edge, point - start) > 0.
        const double nx = -outline.side * edge.dy / edge.length;
        const double ny = outline.side * edge.dx / edge.length;
        *x = static_cast<float>(edge.x + t * edge.dx + distance * nx);
        *y = static_cast<float>(edge.y + t * edge.dy + distance * ny);
        if (FindSubsectorAtPoint(*x, *y) == &subsector || distance < 0)
            return true;
    }
    return false;
}

void CompareAnswersAboutFixedTargets(unsigned seed, AgreementTally *tally)
{
    const MapObjectDefinition *hero = mapobject_definitions.FindByName("OUR_HERO");
    const MapObjectDefinition *demon = mapobject_definitions.FindByName("DEMON");
    MapObject *looker = SpawnMapObject(0, 0, kOnFloorZ, demon, 0);
    MapObject *target = SpawnMapObject(0, 0, kOnFloorZ, hero, 0);
    std::mt19937 random(seed);
    ResetSightWedgeCounts();
    for (int t = 0; t < kFixedTargetsPerMap; t++)
    {
        float x, y;
        if (t % 2 == 0 || !PointNearSubsectorEdge(random, &x, &y))
            RandomPointInSubsector(random, &x, &y, 16);
        PlaceOnFloor(target, x, y);
        RaiseRandomly(random, target);
        for (int i = 0; i < kLookersPerTarget; i++)
        {
            if (i % 3 != 0 || !PointNearSubsectorEdge(random, &x, &y))
                RandomPointInSubsector(random, &x, &y, 16);
            PlaceOnFloor(looker, x, y);
            RaiseRandomly(random, looker);
            const bool walked = WalkLineOfSight(looker, target);
            tally->pairs++;
            tally->seen += walked;
            tally->disagreements += HasLineOfSight(looker, target) != walked;
        }
    }
    tally->wedge_answers += CountSightWedges().answers;
    DespawnMapObject(looker);
    DespawnMapObject(target);
}

// Generated maps: rooms behind doorways, a maze, sectors inside sectors, random maps, with
// floors and ceilings at random heights (some shut like closed doors, some raised like lifts).
std::vector<FixtureLump> GeneratedSightMaps(int *count)
{
    const std::vector<synthetic::Level> levels = {
        generated::GridOfRooms(6, 6), generated::Maze(8, 8, 3), generated::NestedSectors(5),
        generated::RandomMap(11, false), generated::RandomMap(12, true),
        generated::StairsAndColumns(5)};
    std::vector<FixtureLump> lumps;
    std::mt19937 random(81);
    std::uniform_int_distribution<int> pick(0, 7);
    for (size_t i = 0; i < levels.size() + 1; i++)
    {
        FixtureMap map = i < levels.size() ? FixtureMapFromLevel(levels[i])
                                           : BuildCrowdedMap(CrowdedMapShape{6, 0});
        for (FixtureSector &sector : map.sectors)
        {
            const int kind = pick(random);
            sector.floor = kind < 2 ? 0 : 8 * pick(random);
            sector.ceiling = kind == 7 ? sector.floor : sector.floor + 64 + 16 * pick(random);
        }
        char name[8];
        std::snprintf(name, sizeof(name), "MAP%02d", static_cast<int>(i + 1));
        for (const FixtureLump &lump : map.Lumps(name))
            lumps.push_back(lump);
    }
    *count = static_cast<int>(levels.size() + 1);
    return lumps;
}

class LineOfSightReuseTest : public LevelSuiteTest
{
protected:
    void ExpectAgreementOnEveryMap(const std::string &wad, const std::vector<std::string> &maps,
                                   const std::vector<std::string> &pwads)
    {
        ASSERT_TRUE(StartLevelRunner(wad, cache_->Path(), false, pwads));
        unsigned seed = 1;
        for (const std::string &map : maps)
        {
            LoadRunnerLevel(map, 1);
            AgreementTally tally = CompareReusedAnswersOnLevel(seed++);
            reused_pairs_ += tally.pairs;
            CompareAnswersAboutFixedTargets(seed++, &tally);
            EXPECT_EQ(tally.disagreements, 0) << wad << " " << map << " of " << tally.pairs;
            EXPECT_GT(tally.seen, 0) << wad << " " << map;
            total_pairs_ += tally.pairs;
            total_bound_answers_ += tally.bound_answers;
            total_wedge_answers_ += tally.wedge_answers;
        }
        StopLevelRunner();
    }

    int total_pairs_ = 0;
    int reused_pairs_ = 0;  // of the first way, each asked inside and outside a reuse
    int64_t total_bound_answers_ = 0;
    int64_t total_wedge_answers_ = 0;
};

TEST_F(LineOfSightReuseTest, ReusedAnswersAgreeWithTheWalkOnEveryIwadMapAndGeneratedMaps)
{
    for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
    {
        const std::string path = InstalledIwad(wad);
        if (path.empty())
            continue;
        std::vector<std::string> maps;
        for (const MapLumps &map : ReadMaps(path))
            maps.push_back(map.name);
        ExpectAgreementOnEveryMap(wad, maps, {});
    }
    if (total_pairs_ == 0)
        GTEST_SKIP() << "no Freedoom IWAD is installed";
    int count = 0;
    const std::vector<FixtureLump> lumps = GeneratedSightMaps(&count);
    TemporaryFolder folder;
    const std::string pwad = WriteWad(folder.Join("sight_maps.wad"), "PWAD", lumps);
    std::vector<std::string> maps;
    for (int i = 1; i <= count; i++)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "MAP%02d", i);
        maps.push_back(name);
    }
    ExpectAgreementOnEveryMap("freedoom2.wad", maps, {pwad});
    EXPECT_GT(total_pairs_, 200000);
    // The bound answered some thousands of the pairs itself (most on the generated maps of
    // rooms; on an open IWAD map it mostly leaves the answer to the walk), so its answers
    // were put to the test.
    EXPECT_GT(total_bound_answers_, reused_pairs_ / 200);
    // The views of the fixed target points answered many more.
    EXPECT_GT(total_wedge_answers_, (total_pairs_ - reused_pairs_) / 5);
    std::printf("%d pairs, %lld blind by the bound, %lld by the views of target points\n",
                total_pairs_, static_cast<long long>(total_bound_answers_),
                static_cast<long long>(total_wedge_answers_));
}

// A door between two rooms opens a unit at a time: each answer, reused or not, is the walk's
// at that height, and the door shuts the view until its gap opens onto the sight line.
TEST_F(LineOfSightReuseTest, AnOpeningDoorChangesAnswersOnlyAsTheWalkDoes)
{
    if (InstalledIwad("freedoom2.wad").empty())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    FixtureMap map = RowOfRoomsMap(3);
    map.sectors[1].ceiling = map.sectors[1].floor;  // the middle room is a shut door
    TemporaryFolder folder;
    const std::string pwad = WriteWad(folder.Join("door.wad"), "PWAD", map.Lumps("MAP01"));
    ASSERT_TRUE(StartLevelRunner("freedoom2.wad", cache_->Path(), false, {pwad}));
    LoadRunnerLevel("MAP01", 1);
    const MapObjectDefinition *demon = mapobject_definitions.FindByName("DEMON");
    MapObject *looker = SpawnMapObject(0, 0, kOnFloorZ, demon, 0);
    MapObject *target = SpawnMapObject(0, 0, kOnFloorZ, demon, 0);
    PlaceOnFloor(looker, 64, 128);
    PlaceOnFloor(target, 2 * 256 + 192, 128);
    sector_t *door = &level_sectors[1];
    int first_open = -1;
    for (int height = 0; height < 128; height++)
    {
        bool reused;
        {
            SightAnswerReuse reuse;
            reused = HasLineOfSight(looker, target);
            EXPECT_EQ(HasLineOfSight(looker, target), reused);
        }
        const bool walked = WalkLineOfSight(looker, target);
        ASSERT_EQ(reused, walked) << "door at " << height;
        if (walked && first_open < 0)
            first_open = height;
        ShiftSectorPlane(door, true, 1, 0, false);
    }
    // The demon's eye and the target's top: the gap must pass the eye's level first.
    EXPECT_GT(first_open, 0);
    EXPECT_LT(first_open, 128);
    DespawnMapObject(looker);
    DespawnMapObject(target);
    StopLevelRunner();
}

// The limits of a check on MAP01 of freedoom2.
class LineOfSightLimitsTest : public Freedoom2RunnerTest
{
protected:
    void SetUp() override
    {
        Freedoom2RunnerTest::SetUp();
        if (!started_)
            return;
        LoadRunnerLevel("MAP01", 1);
        hero_ = mapobject_definitions.FindByName("OUR_HERO");
        ASSERT_NE(hero_, nullptr);
        looker_ = SpawnMapObject(0, 0, kOnFloorZ, hero_, 0);
        target_ = SpawnMapObject(0, 0, kOnFloorZ, hero_, 0);
    }

    // A pair along an open stretch: the two in different subsectors of one sector with
    // nothing between them, found by the brute force.
    bool FindOpenPair(float distance)
    {
        std::mt19937 random(7);
        for (int tries = 0; tries < 200000; tries++)
        {
            float x, y;
            RandomPointInSubsector(random, &x, &y);
            const double angle = std::uniform_real_distribution<double>(0, 2 * M_PI)(random);
            const float tx = x + distance * static_cast<float>(std::cos(angle));
            const float ty = y + distance * static_cast<float>(std::sin(angle));
            const sector_t *sector = FindSubsectorAtPoint(x, y)->sector;
            if (FindSubsectorAtPoint(tx, ty)->sector != sector)
                continue;
            PlaceOnFloor(looker_, x, y);
            PlaceOnFloor(target_, tx, ty);
            if (looker_->subsector_ != target_->subsector_ &&
                BruteForceSight(*looker_, *target_) && HasLineOfSight(looker_, target_))
                return true;
        }
        return false;
    }

    const MapObjectDefinition *hero_ = nullptr;
    MapObject *looker_ = nullptr;
    MapObject *target_ = nullptr;
};

TEST_F(LineOfSightLimitsTest, AnInvisibleTargetIsNeverSeenEvenPointBlank)
{
    ASSERT_TRUE(FindOpenPair(100));
    target_->visibility = 0;
    EXPECT_FALSE(HasLineOfSight(looker_, target_));
    PlaceOnFloor(target_, looker_->x + 1, looker_->y);
    EXPECT_FALSE(HasLineOfSight(looker_, target_));
    EXPECT_FALSE(HasLineOfSight(looker_, nullptr));
}

TEST_F(LineOfSightLimitsTest, SightDistanceHidesFartherTargets)
{
    ASSERT_TRUE(FindOpenPair(600));
    MapObjectDefinition *definition = const_cast<MapObjectDefinition *>(hero_);
    const float saved = definition->sight_distance_;
    definition->sight_distance_ = 512;
    EXPECT_FALSE(HasLineOfSight(looker_, target_));
    definition->sight_distance_ = -1;
    EXPECT_TRUE(HasLineOfSight(looker_, target_));
    definition->sight_distance_ = saved;
}

TEST_F(LineOfSightLimitsTest, TargetsFarAboveTheVerticalFieldAreNotSeen)
{
    ASSERT_TRUE(FindOpenPair(100));
    const float distance = EstimateDistance(target_->x - looker_->x, target_->y - looker_->y);
    const float eye = looker_->z + looker_->height * hero_->view_height_;
    // Lifted just past SIGHT_SLOPE 16 times the estimated distance above the eye.
    target_->z = eye + 16 * distance + 1;
    EXPECT_FALSE(HasLineOfSight(looker_, target_));
}

TEST_F(LineOfSightLimitsTest, SameSubsectorPairsSeeEachOtherWhenTheSpanFitsOneGap)
{
    ASSERT_TRUE(FindOpenPair(100));
    const sector_t *sector = looker_->subsector_->sector;
    PlaceOnFloor(target_, looker_->x + 0.5f, looker_->y + 0.5f);
    ASSERT_EQ(target_->subsector_, looker_->subsector_);
    EXPECT_TRUE(HasLineOfSight(looker_, target_));
    // Above the sector's ceiling the span from the eye no longer fits its gap.
    target_->z = sector->c_h + 10;
    EXPECT_FALSE(HasLineOfSight(looker_, target_));
    EXPECT_FALSE(CheckSightInOwnSector(looker_, target_));
    // An eye inside the target's span is always in view.
    target_->z = looker_->z;
    EXPECT_TRUE(CheckSightInOwnSector(looker_, target_));
}

TEST_F(LineOfSightLimitsTest, AnyPointOfTheOwnSubsectorIsInView)
{
    ASSERT_TRUE(FindOpenPair(100));
    for (const float z : {-100000.0f, 0.0f, 100000.0f})
        EXPECT_TRUE(HasLineOfSightToPoint(looker_, looker_->x + 0.25f, looker_->y, z));
    // Across the open stretch the point at the target's middle is in view too.
    EXPECT_TRUE(HasLineOfSightToPoint(looker_, target_->x, target_->y,
                                      target_->z + target_->height / 2));
}
}  // namespace
