// Finding the subsector of a point on every map of the three Freedoom IWADs: the walk that
// starts at a cell's node, and the guess taken when the point lies well inside it, give the
// subsector the plain walk from the root gives, for points anywhere in the level, on and
// around its partitions, its vertexes and just outside it.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "morv/level/level_test_support.h"
#include "morv/rules/level_runner.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/subsector_cells.h"
#include "morv/world/subsector_outlines.h"

namespace
{
constexpr int kPointsPerMap = 40000;
// Offsets from a partition or a vertex: on it, around the rounding of the side test and the
// margins of the cells and the guess, and well off it.
constexpr float kOffsets[] = {0.0f, 1e-4f, -1e-4f, 0.004f, -0.004f, 0.06f,  -0.06f,
                              0.3f, -0.3f, 1.0f,   -1.0f,  1.01f,   -1.01f, 40.0f};
constexpr int kOffsetCount = sizeof(kOffsets) / sizeof(kOffsets[0]);

// The walk from the root, as the test's own.
Subsector *WalkFromRoot(float x, float y)
{
    uint32_t child = root_node;
    while (!(child & kLeafSubsector))
    {
        const BspNode &node = level_nodes[child];
        child =
            node.children[SideOfDirectedLine(x, y, DirectedLine{node.x, node.y, node.dx, node.dy})];
    }
    return &level_subsectors[child & ~kLeafSubsector];
}

struct Extent
{
    float left, bottom, right, top;
};

Extent LevelExtent()
{
    Extent extent{level_vertexes[0].x, level_vertexes[0].y, level_vertexes[0].x,
                  level_vertexes[0].y};
    for (int i = 0; i < total_level_vertexes; i++)
    {
        extent.left = std::min(extent.left, level_vertexes[i].x);
        extent.right = std::max(extent.right, level_vertexes[i].x);
        extent.bottom = std::min(extent.bottom, level_vertexes[i].y);
        extent.top = std::max(extent.top, level_vertexes[i].y);
    }
    return extent;
}

// A point of one of three kinds: anywhere in the level's extent grown by 64, on or beside a
// partition (along it at random), or beside a vertex.
void RandomPoint(std::mt19937 &random, const Extent &extent, float *x, float *y)
{
    std::uniform_real_distribution<float> unit(0, 1);
    const float offset = kOffsets[std::uniform_int_distribution<int>(0, kOffsetCount - 1)(random)];
    switch (std::uniform_int_distribution<int>(0, 2)(random))
    {
        case 0:
            *x = extent.left - 64 + unit(random) * (extent.right - extent.left + 128);
            *y = extent.bottom - 64 + unit(random) * (extent.top - extent.bottom + 128);
            return;
        case 1:
        {
            const BspNode &node =
                level_nodes[std::uniform_int_distribution<int>(0, total_level_nodes - 1)(random)];
            const float t = unit(random), length = node.length > 0 ? node.length : 1;
            *x = node.x + t * node.dx + offset * node.dy / length;
            *y = node.y + t * node.dy - offset * node.dx / length;
            return;
        }
        default:
        {
            const Vertex &vertex = level_vertexes[std::uniform_int_distribution<int>(
                0, total_level_vertexes - 1)(random)];
            const float angle = unit(random) * 6.2831853f;
            *x = vertex.x + offset * std::cos(angle);
            *y = vertex.y + offset * std::sin(angle);
            return;
        }
    }
}

struct PointTally
{
    int points = 0;
    int wrong_cells = 0;
    int wrong_guesses = 0;
    int guesses_taken = 0;  // the guess held the point, no walk
};

void ComparePointLocation(unsigned seed, PointTally *tally)
{
    std::mt19937 random(seed);
    const Extent extent = LevelExtent();
    std::uniform_int_distribution<int> any_subsector(0, total_level_subsectors - 1);
    for (int i = 0; i < kPointsPerMap; i++)
    {
        float x, y;
        RandomPoint(random, extent, &x, &y);
        Subsector *const expected = WalkFromRoot(x, y);
        tally->points++;
        tally->wrong_cells += FindSubsectorAtPoint(x, y) != expected;
        // The right subsector, a random one, or the one a unit away, as the guess.
        Subsector *guess = expected;
        if (i % 3 == 1)
            guess = &level_subsectors[any_subsector(random)];
        else if (i % 3 == 2)
            guess = WalkFromRoot(x + 1, y - 1);
        tally->wrong_guesses += FindSubsectorNear(x, y, guess) != expected;
        tally->guesses_taken += guess == expected && IsInsideSubsectorOutline(guess, x, y, 0.05);
    }
}

class PointLocationTest : public LevelSuiteTest
{
};

TEST_F(PointLocationTest, CellsAndGuessesGiveTheWalksSubsectorOnEveryIwadMap)
{
    PointTally tally;
    unsigned seed = 1;
    for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
    {
        const std::string path = InstalledIwad(wad);
        if (path.empty() || !StartLevelRunner(wad, cache_->Path()))
            continue;
        for (const MapLumps &map : ReadMaps(path))
        {
            LoadRunnerLevel(map.name, 1);
            ASSERT_FALSE(subsector_cells.start.empty()) << wad << " " << map.name;
            const PointTally before = tally;
            ComparePointLocation(seed++, &tally);
            EXPECT_EQ(tally.wrong_cells, before.wrong_cells) << wad << " " << map.name;
            EXPECT_EQ(tally.wrong_guesses, before.wrong_guesses) << wad << " " << map.name;
        }
        StopLevelRunner();
    }
    if (tally.points == 0)
        GTEST_SKIP() << "no Freedoom IWAD is installed";
    // The guesses were put to the test: many points lay well inside the right one.
    EXPECT_GT(tally.guesses_taken, tally.points / 20);
}
}  // namespace
