// Node builds of generated maps, checked by the independent checker: each kind of shape that
// maps from other tools bring, and random maps of all of them (the property test).

#include "vxbsp/generated_maps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vxbsp/level_build.h"
#include "vxbsp/node_checker.h"
#include "vxbsp/synthetic_wad.h"
#include "vxbsp/temp_path.h"

namespace
{
// The checker's verdict on the level's build, "" when it passes; the build must succeed
// without a message.
std::string BuildAndCheck(const synthetic::Level &level, const std::string &name)
{
    const LevelBuild build = BuildSyntheticLevel(level, name);
    std::string verdict;
    if (build.status != 0 || !build.messages.empty())
        verdict = "status " + std::to_string(build.status) + ": " + build.messages;
    return verdict + nodecheck::DescribeProblems(CheckBuild(level, build));
}

// The checker's verdict on a generated map, after making sure the map itself is valid: lines
// that cross or overlap make a map no builder can serve.
std::string CheckGeneratedMap(const synthetic::Level &level, const std::string &name)
{
    int first = 0;
    int second = 0;
    if (generated::FindTouchingLines(level, &first, &second))
        return "the generated map is not valid: lines " + std::to_string(first) + " and " +
               std::to_string(second) + " meet away from their ends\n";
    return BuildAndCheck(level, name);
}

int OneSidedLines(const synthetic::Level &level)
{
    int count = 0;
    for (const synthetic::Line &line : level.lines)
        count += line.left == 0xFFFF;
    return count;
}

struct KindCase
{
    const char *kind;
    int size;
};

TEST(GeneratedMapsTest, EveryKindBuildsNodesThatPassTheChecker)
{
    const KindCase cases[] = {
        {"short", 1},
        {"short", 2},
        {"short", 3},
        {"short", 4},
        {"colinear", 60},
        {"colinear", 7},
        {"stairs", 1},
        {"stairs", 2},
        {"grid", 9},
        {"maze", 24},
        {"nested", 4},
        {"nested", 5},
        {"mesh", 12},
        {"random", 1},
        {"round", 1},
        {"round", 2},
        {"round", 3},
        {"round", 4},
        {"star", 1},
        {"star", 2},
        {"star", 3},
        {"shallow", 1},
        {"shallow", 2},
        // Shallow strips that each failed before a mend: a subsector whose corners lay at
        // angles too close to order (22, 283); a piece without length where a cut fell a
        // thousandth of a unit from a seg's end (242); no miniseg beside a long wall at a
        // tiny angle from the partition (20, 108).
        {"shallow", 22},
        {"shallow", 283},
        {"shallow", 242},
        {"shallow", 20},
        {"shallow", 108},
    };
    for (const KindCase &item : cases)
    {
        const std::string name = std::string(item.kind) + "_" + std::to_string(item.size);
        SCOPED_TRACE(name);
        synthetic::Level level;
        ASSERT_TRUE(generated::MapOfKind(item.kind, item.size, &level));
        EXPECT_EQ(CheckGeneratedMap(level, name), "");
    }
}

TEST(GeneratedMapsTest, TheMazeHasMoreThanAThousandOneSidedLines)
{
    EXPECT_GT(OneSidedLines(generated::Maze(24, 24, 24)), 1000);
}

int PropertyMaps()
{
    const char *text = std::getenv("MORV_NODE_PROPERTY_MAPS");
    return text != nullptr ? std::atoi(text) : 300;
}

// Builds and checks the maps of seeds 1 .. maps that `make` gives; a failing map is written
// out as a WAD for a closer look and named by its seed.
template <typename MakeMap, typename Check>
void CheckMapsOfSeeds(int maps, const std::string &name, const MakeMap &make, const Check &check)
{
    int failures = 0;
    for (int seed = 1; seed <= maps && failures < 5; seed++)
    {
        const synthetic::Level level = make(seed);
        const std::string verdict = check(level, name);
        if (verdict.empty())
            continue;
        failures++;
        const std::string kept = TempPath(name + "_" + std::to_string(seed) + ".wad");
        synthetic::WriteBytes(kept, synthetic::BuildWad(synthetic::LevelLumps(level)));
        ADD_FAILURE() << "seed " << seed << " (map kept in " << kept << "):\n" << verdict;
    }
}

void CheckRandomMaps(int maps, bool shallow_strips)
{
    CheckMapsOfSeeds(
        maps, "random", [&](int seed) { return generated::RandomMap(seed, shallow_strips); },
        CheckGeneratedMap);
}

// Random maps, MORV_NODE_PROPERTY_MAPS of them (a few hundred by default; the fuzz run asks
// for more), and those whose map was not valid before a mend of the generator: a star room
// of three or four corners at uneven angles had a gap of half a turn or more between two
// corners, so that its middle lay outside it or near a wall, and the round room put there
// crossed the wall or lay outside the star (5306, 5961, 6087, 6240, 6583).
TEST(NodePropertyTest, RandomMapsBuildNodesThatPassTheChecker)
{
    for (const int seed : {5306, 5961, 6087, 6240, 6583})
        EXPECT_EQ(CheckGeneratedMap(generated::RandomMap(seed, false), "random"), "") << seed;
    CheckRandomMaps(PropertyMaps(), false);
}

// The validity test itself: lines that cross, overlap along one line, or end on another
// line's middle are found; lines that only share an end are not.
TEST(GeneratedMapsTest, TouchingLinesAreFound)
{
    struct TouchCase
    {
        const char *what;
        std::vector<synthetic::Vertex> vertices;  // line 0 is 0-1, line 1 is 2-3
        bool touch;
    };
    const TouchCase cases[] = {
        {"crossing", {{0, 0}, {10, 10}, {0, 10}, {10, 0}}, true},
        {"apart", {{0, 0}, {10, 0}, {0, 1}, {10, 1}}, false},
        {"end on the middle", {{0, 0}, {10, 0}, {5, 0}, {5, 7}}, true},
        {"overlapping along", {{0, 0}, {10, 0}, {5, 0}, {15, 0}}, true},
        {"end to end along", {{0, 0}, {10, 0}, {10, 0}, {15, 0}}, false},
        {"sharing a corner", {{0, 0}, {10, 0}, {10, 0}, {10, 9}}, false},
        {"folded back along", {{0, 0}, {10, 0}, {10, 0}, {4, 0}}, true},
    };
    for (const TouchCase &item : cases)
    {
        synthetic::Level level;
        level.vertices = item.vertices;
        level.lines = {{0, 1, 0, 0xFFFF}, {2, 3, 0, 0xFFFF}};
        int first = -1;
        int second = -1;
        EXPECT_EQ(generated::FindTouchingLines(level, &first, &second), item.touch) << item.what;
    }
}

// Shallow strips, MORV_NODE_PROPERTY_MAPS random maps with them, and those that failed
// before a mend. In each a partition met the tip of a wedge thinner than 1/256 between a
// long shallow line and a miniseg of an earlier partition, and the subsectors round the tip
// did not close: it met the two a few thousandths of a unit apart (shallow strips of seed
// 420, random maps with strips of seeds 4, 25 and 1635), or a seg lying along it by the snap
// went across to the other wall of the wedge (82, 177, 189, 283, 431, 518, 1199, 1560); and
// one where a seg's two ends near the partition were taken for a sliver (3192). In the last
// four a partition passed the tip of a wedge beyond the end of its own line, and the piece
// of the wedge's long wall there, within the snap of the partition and facing it, went
// across by its facing to a side that held nothing else: a subsector of one seg (10029,
// 14940, 23661, 24018).
TEST(NodePropertyTest, ShallowStripsBuildNodesThatPassTheChecker)
{
    EXPECT_EQ(CheckGeneratedMap(generated::ShallowStrips(420), "shallow_420"), "");
    for (const int seed :
         {4, 25, 82, 177, 189, 283, 431, 518, 1199, 1560, 1635, 3192, 10029, 14940, 23661, 24018})
        EXPECT_EQ(CheckGeneratedMap(generated::RandomMap(seed, true), "random_strips"), "") << seed;
    CheckRandomMaps(PropertyMaps(), true);
}

// Maps of the kind a map-generating script language writes, MORV_NODE_PROPERTY_MAPS of them:
// their trigger lines end on the middle of walls, and some have a lone wall in the void, a
// sector drawn inside out or thin wall sectors that cross, so they are built as they are,
// without the test for lines that meet. Seeds that failed before a mend: where a sector drawn
// inside out faced the rest, the space in front of it was taken for a sector, and subsectors
// closed across the void bent inwards (3, 12, 15) or were closed off every partition (19,
// 26); two thin walls over one stretch left a subsector doubling back along it (197, 231);
// a point where thin wall sectors overlap was found in a subsector of the other one (173,
// 183, 1119, 1549).
TEST(NodePropertyTest, ScriptStyleMapsBuildNodesThatPassTheChecker)
{
    for (const int seed : {3, 12, 15, 19, 26, 173, 183, 197, 231, 1119, 1549})
        EXPECT_EQ(BuildAndCheck(generated::ScriptStyleMap(seed), "script"), "") << seed;
    CheckMapsOfSeeds(PropertyMaps(), "script", generated::ScriptStyleMap, BuildAndCheck);
}

}  // namespace
