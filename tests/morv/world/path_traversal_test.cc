// The path walk over the blockmap: on every map of both Freedoom IWADs the crossings of random
// paths against an exact segment test over all lines and an exact diagonal test over objects
// the test places; and on small fixtures the 64-block bound, the nudge off block boundaries,
// object-only walks and the early stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "morv/world/blockmap.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/path_traversal.h"

namespace
{
// Each walk goes through TracePath, which hands its crossings one by one to RecordCrossing, and
// that copies them into a Recorded for the tests to read. The large test compares these records
// with answers that ExactCrossing works out without any blocks; the small ones build a row of
// walls with MakeFence and expect exact lists. They share the global level records and blockmap:
// lines must exist before BuildBlockmap runs, the blockmap before objects are chained, and
// TearDown releases both.
struct Recorded
{
    std::vector<PathCrossing> crossings;
    int stop_after = -1;  // answer false at this crossing
};

// The crossing is stored before the count is compared, so a stop_after of 0 makes the first call
// return false (size 1 equals 0 + 1), while the default -1 compares with 0, which a list that has
// just grown cannot equal, and the walk runs on.
bool RecordCrossing(PathCrossing *crossing, void *data)
{
    Recorded *recorded = static_cast<Recorded *>(data);
    recorded->crossings.push_back(*crossing);
    return static_cast<int>(recorded->crossings.size()) != recorded->stop_after + 1;
}

Recorded Walk(float x1, float y1, float x2, float y2, int flags, int stop_after = -1)
{
    Recorded recorded;
    recorded.stop_after = stop_after;
    TracePath(x1, y1, x2, y2, flags, RecordCrossing, &recorded);
    return recorded;
}

// Exact side of the point against the directed segment: +1, -1, or 0 within tolerance.
int ExactSide(double px, double py, double x, double y, double dx, double dy, double tolerance)
{
    // Dividing by the length turns the cross product into a distance in map units, so one
    // tolerance fits long and short segments; the segment must have a length. Positive lies to the
    // right: for a segment heading along +x, a point 5 below it gives 5.
    const double length = std::hypot(dx, dy);
    const double cross = ((px - x) * dy - (py - y) * dx) / length;
    if (std::fabs(cross) <= tolerance)
        return 0;
    return cross > 0 ? 1 : -1;
}

// The segment a crosses the segment b: 1 yes, 0 no, -1 too close to call (a vertex on the
// other segment, or nearly so).
int ExactCrossing(double ax, double ay, double adx, double ady, double bx, double by, double bdx,
                  double bdy)
{
    const double tolerance = 0.05;
    // Example: a runs from (0, 0) to (10, 0) and b from (5, -5) to (5, 5). The ends of b give +1
    // and -1, the ends of a give -1 and +1, so both pairs differ and the answer is 1.
    const int b1 = ExactSide(bx, by, ax, ay, adx, ady, tolerance);
    const int b2 = ExactSide(bx + bdx, by + bdy, ax, ay, adx, ady, tolerance);
    const int a1 = ExactSide(ax, ay, bx, by, bdx, bdy, tolerance);
    const int a2 = ExactSide(ax + adx, ay + ady, bx, by, bdx, bdy, tolerance);
    if (b1 == 0 || b2 == 0 || a1 == 0 || a2 == 0)
    {
        // Decide only when clearly apart along one of the two.
        if ((b1 == b2 && b1 != 0) || (a1 == a2 && a1 != 0))
            return 0;
        return -1;
    }
    return (b1 != b2 && a1 != a2) ? 1 : 0;
}

std::string PathText(float x1, float y1, float x2, float y2)
{
    return std::to_string(x1) + "," + std::to_string(y1) + " to " + std::to_string(x2) + "," +
           std::to_string(y2);
}

class PathTraversalTest : public ::testing::Test
{
public:
    void TearDown() override
    {
        FreeBlockmaps();
        ReleaseLevelRecords();
    }

    // Lines through the given vertex pairs, the blockmap over their bounds (and 0, 0).
    static void MakeLines(const std::vector<std::vector<int>> &segments)
    {
        // Line i owns the vertexes 2i and 2i + 1, none shared between lines. The arrays are left
        // in the level globals, for TearDown to release.
        total_level_vertexes = static_cast<int>(segments.size()) * 2;
        level_vertexes = new Vertex[total_level_vertexes]();
        total_level_lines = static_cast<int>(segments.size());
        level_lines = new line_t[total_level_lines]();
        Bounds bounds;
        for (int i = 0; i < total_level_lines; i++)
        {
            const std::vector<int> &s = segments[i];
            for (int end = 0; end < 2; end++)
            {
                level_vertexes[2 * i + end] =
                    Vertex{static_cast<float>(s[2 * end]), static_cast<float>(s[2 * end + 1]),
                           kVertexNoFloorHeight, kVertexNoCeilingHeight};
                bounds.min_x = std::min(bounds.min_x, s[2 * end]);
                bounds.max_x = std::max(bounds.max_x, s[2 * end]);
                bounds.min_y = std::min(bounds.min_y, s[2 * end + 1]);
                bounds.max_y = std::max(bounds.max_y, s[2 * end + 1]);
            }
            line_t &line = level_lines[i];
            line.vert1 = &level_vertexes[2 * i];
            line.vert2 = &level_vertexes[2 * i + 1];
            line.dx = line.vert2->x - line.vert1->x;
            line.dy = line.vert2->y - line.vert1->y;
            line.bbox[kBoxTop] = std::max(line.vert1->y, line.vert2->y);
            line.bbox[kBoxBottom] = std::min(line.vert1->y, line.vert2->y);
            line.bbox[kBoxLeft] = std::min(line.vert1->x, line.vert2->x);
            line.bbox[kBoxRight] = std::max(line.vert1->x, line.vert2->x);
        }
        BuildBlockmap(bounds);
    }

    static void BuildBlockmap(const Bounds &bounds)
    {
        GenerateBlockmap(bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y);
        AllocateThingBlockmaps();
        for (int i = 0; i < total_level_lines; i++)
            AddLineToBlockmap(&level_lines[i]);
    }

    // Chains the object into the block of its centre, as the position code does.
    static void ChainIntoBlock(MapObject *mo)
    {
        // Blocks are numbered row by row, without a range check, so the centre must lie inside the
        // grid. With an origin of -8, (250, 100) is column 258 / 128 = 2 and row 108 / 128 = 0,
        // hence block 2.
        const int block = BlockmapRow(mo->y) * blockmap_width + BlockmapColumn(mo->x);
        // The newcomer becomes the head of the chain and the old head, or null, follows it; the
        // object must stay at its address as long as the chain is in use.
        mo->blockmap_next_ = blockmap_things[block];
        blockmap_things[block] = mo;
    }

    // One object in the middle of every fourth block, small enough to stay inside it.
    static std::vector<MapObject> PlaceObjects(std::mt19937 &random)
    {
        std::vector<MapObject> objects;
        // Worst case: a centre 30 off the middle with a radius of 30 reaches from 64 - 60 = 4 to
        // 64 + 60 = 124 of the block's 128 units.
        std::uniform_real_distribution<float> offset(-30.0f, 30.0f), radius(4.0f, 30.0f);
        for (int row = 0; row < blockmap_height; row++)
            for (int column = (row % 2) * 2; column < blockmap_width; column += 4)
            {
                MapObject mo;
                mo.x = blockmap_origin_x + column * 128 + 64 + offset(random);
                mo.y = blockmap_origin_y + row * 128 + 64 + offset(random);
                mo.radius = radius(random);
                objects.push_back(mo);
            }
        // Chaining waits until the vector is complete, because a push_back that reallocates would
        // leave the blocks pointing at freed objects. Returning the vector keeps its storage, so
        // the addresses hold for the caller.
        for (MapObject &mo : objects)
            ChainIntoBlock(&mo);
        return objects;
    }

    // The crossings of random paths on the map against the exact tests; failures as text.
    static std::string CheckRandomPaths(const std::string &map_name, const Bounds &bounds,
                                        const std::vector<MapObject> &objects,
                                        std::mt19937 &random)
    {
        std::string failures;
        std::uniform_real_distribution<float> x_at(bounds.min_x, bounds.max_x);
        std::uniform_real_distribution<float> y_at(bounds.min_y, bounds.max_y);
        std::uniform_real_distribution<float> length_of(24.0f, 3000.0f);
        std::uniform_real_distribution<float> angle_of(0.0f, 6.2831853f);
        for (int path = 0; path < 10000 && failures.size() < 2000; path++)
        {
            const float x1 = x_at(random), y1 = y_at(random);
            const float length = length_of(random), angle = angle_of(random);
            const float x2 = x1 + length * std::cos(angle), y2 = y1 + length * std::sin(angle);
            const Recorded walk = Walk(x1, y1, x2, y2, kPathAddLines | kPathAddThings);
            const double dx = x2 - x1, dy = y2 - y1;

            std::set<const void *> seen, expected, undecided;
            float last_fraction = -1;
            for (const PathCrossing &crossing : walk.crossings)
            {
                const void *key = crossing.line ? static_cast<const void *>(crossing.line)
                                                : static_cast<const void *>(crossing.thing);
                if (!seen.insert(key).second)
                    failures += map_name + ": a crossing reported twice\n";
                if (crossing.fraction < last_fraction)
                    failures += map_name + ": crossings out of order\n";
                last_fraction = crossing.fraction;
            }
            const float low_x = std::min(x1, x2), high_x = std::max(x1, x2);
            const float low_y = std::min(y1, y2), high_y = std::max(y1, y2);
            for (int i = 0; i < total_level_lines; i++)
            {
                const line_t &line = level_lines[i];
                // A gap of more than 1 unit between the boxes rules out a crossing and saves the
                // full test. The margin is wider than the 0.05 tolerance, so near touches still
                // reach ExactCrossing.
                if (line.bbox[kBoxRight] < low_x - 1 || line.bbox[kBoxLeft] > high_x + 1 ||
                    line.bbox[kBoxTop] < low_y - 1 || line.bbox[kBoxBottom] > high_y + 1)
                    continue;
                const int answer = ExactCrossing(x1, y1, dx, dy, line.vert1->x, line.vert1->y,
                                                 line.dx, line.dy);
                if (answer == 1)
                    expected.insert(&line);
                else if (answer < 0)
                    undecided.insert(&line);
            }
            for (const MapObject &mo : objects)
            {
                const double r = mo.radius;
                // An object counts as crossed when the path cuts the diagonal of its box that lies
                // across the path's direction. With centre (100, 100) and radius 16, a path going
                // right and up is tested against (84, 116) to (116, 84), one going right and down
                // against (84, 84) to (116, 116).
                const bool rising = (dx >= 0) == (dy >= 0);
                const double ddy = rising ? -2 * r : 2 * r;
                const double start_y = rising ? mo.y + r : mo.y - r;
                const int answer = ExactCrossing(x1, y1, dx, dy, mo.x - r, start_y, 2 * r, ddy);
                if (answer == 1)
                    expected.insert(&mo);
                else if (answer < 0)
                    undecided.insert(&mo);
            }
            // Undecided ones are left out here and accepted in the next loop, so a close call may
            // be reported or not without failing.
            for (const void *key : expected)
                if (!seen.count(key))
                    failures += map_name + ": a crossing was missed on the path " +
                                PathText(x1, y1, x2, y2) + "\n";
            for (const void *key : seen)
                if (!expected.count(key) && !undecided.count(key))
                    failures += map_name + ": a crossing was reported that is none on the path " +
                                PathText(x1, y1, x2, y2) + "\n";
        }
        return failures;
    }
};

TEST_F(PathTraversalTest, RandomPathsOnEveryMapOfBothIwadsMatchExactTests)
{
    // The fixed seed repeats the run, but the generator carries on from map to map, so one map's
    // paths depend on the maps before it.
    std::mt19937 random(33);
    int maps_seen = 0;
    for (const char *iwad : {"freedoom1.wad", "freedoom2.wad"})
    {
        for (const MapLumps &map : ReadMaps(std::string(MORV_TEST_IWAD_DIR) + "/" + iwad))
        {
            SCOPED_TRACE(map.name);
            maps_seen++;
            const Bounds bounds = LoadMapGeometry(map);
            BuildBlockmap(bounds);
            const std::vector<MapObject> objects = PlaceObjects(random);
            const std::string failures = CheckRandomPaths(map.name, bounds, objects, random);
            // Comparing the text itself puts the offending paths into the test output; the cut is
            // needed because the last path can add many lines beyond the limit.
            EXPECT_EQ(failures.substr(0, 2000), "");
            FreeBlockmaps();
            ReleaseLevelRecords();
        }
    }
    EXPECT_EQ(maps_seen, 68);
}

// A wall every 128 units along x, each in the middle of its block.
void MakeFence(int walls)
{
    std::vector<std::vector<int>> segments;
    for (int i = 0; i < walls; i++)
        segments.push_back({56 + 128 * i, 0, 56 + 128 * i, 240});
    PathTraversalTest::MakeLines(segments);
}

TEST_F(PathTraversalTest, WalkEndsAfterSixtyFourBlocks)
{
    MakeFence(100);
    ASSERT_EQ(blockmap_origin_x, -8);
    // The path passes all 100 walls, the last at 56 + 128 * 99 = 12728, so the count of 64 comes
    // from the bound and not from the path's end.
    const Recorded walk = Walk(10, 100, 100 * 128, 100, kPathAddLines);
    ASSERT_EQ(walk.crossings.size(), 64u);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(walk.crossings[i].line, &level_lines[i]);
}

TEST_F(PathTraversalTest, StartOnBlockBoundaryIsNudgedOn)
{
    MakeFence(4);
    // x = 120 and y = 120 lie on block boundaries (origin -8).
    const Recorded on_boundary = Walk(120, 120, 500, 130, kPathAddLines);
    // path_trace holds the latest walk, so it is read before the next Walk overwrites it.
    EXPECT_FLOAT_EQ(path_trace.x, 120.1f);
    EXPECT_FLOAT_EQ(path_trace.y, 120.1f);
    const Recorded nudged = Walk(120.1f, 120.1f, 500, 130, kPathAddLines);
    ASSERT_EQ(on_boundary.crossings.size(), nudged.crossings.size());
    for (size_t i = 0; i < nudged.crossings.size(); i++)
    {
        EXPECT_EQ(on_boundary.crossings[i].line, nudged.crossings[i].line);
        EXPECT_FLOAT_EQ(on_boundary.crossings[i].fraction, nudged.crossings[i].fraction);
    }
    EXPECT_EQ(nudged.crossings.size(), 3u);  // the walls at 184, 312 and 440
}

TEST_F(PathTraversalTest, FlagsChooseLinesOrObjects)
{
    MakeFence(3);
    MapObject behind;
    behind.x = 250;
    behind.y = 100;
    behind.radius = 16;
    ChainIntoBlock(&behind);

    const Recorded things_only = Walk(10, 100, 400, 100, kPathAddThings);
    ASSERT_EQ(things_only.crossings.size(), 1u);
    EXPECT_EQ(things_only.crossings[0].thing, &behind);
    EXPECT_EQ(things_only.crossings[0].line, nullptr);
    // The path runs through the object's centre, where the diagonal meets it at x 250: 240 / 390
    // is about 0.615.
    EXPECT_NEAR(things_only.crossings[0].fraction, (250.0 - 10.0) / 390.0, 1e-4);

    const Recorded both = Walk(10, 100, 400, 100, kPathAddLines | kPathAddThings);
    // The walls at 56, 184 and 312 give about 0.118, 0.446 and 0.774, so the object at 0.615 comes
    // third, ahead of a wall in its own block.
    ASSERT_EQ(both.crossings.size(), 4u);
    EXPECT_EQ(both.crossings[0].line, &level_lines[0]);
    EXPECT_EQ(both.crossings[1].line, &level_lines[1]);
    EXPECT_EQ(both.crossings[2].thing, &behind);
    EXPECT_EQ(both.crossings[3].line, &level_lines[2]);
    EXPECT_EQ(Walk(10, 100, 400, 100, kPathAddLines).crossings.size(), 3u);
    // The object is a local, so its block must let go of it before it is destroyed; it was alone
    // there, so null empties the chain.
    blockmap_things[BlockmapRow(behind.y) * blockmap_width + BlockmapColumn(behind.x)] = nullptr;
}

TEST_F(PathTraversalTest, FalseAnswerStopsTheWalk)
{
    MakeFence(4);
    Recorded recorded;
    recorded.stop_after = 0;
    EXPECT_FALSE(TracePath(10, 100, 500, 100, kPathAddLines, RecordCrossing, &recorded));
    ASSERT_EQ(recorded.crossings.size(), 1u);
    EXPECT_EQ(recorded.crossings[0].line, &level_lines[0]);
    recorded = Recorded();
    EXPECT_TRUE(TracePath(10, 100, 500, 100, kPathAddLines, RecordCrossing, &recorded));
    EXPECT_EQ(recorded.crossings.size(), 4u);
    recorded = Recorded();
    // The walls end at y 240, so this path meets none; a walk with nothing to report still counts
    // as completed.
    EXPECT_TRUE(TracePath(10, 300, 500, 300, kPathAddLines, RecordCrossing, &recorded));
    EXPECT_TRUE(recorded.crossings.empty());
}

}  // namespace
