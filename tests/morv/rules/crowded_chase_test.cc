// 2,000 demons woken by one shot chase a player they cannot reach for 700 tics on the crowded
// map; the state of every thing afterwards (position, angle, state, target, move counters,
// the game random index) must equal the one kept in crowded_chase_700.txt, which was made
// before the sight tests were made cheaper. Any change of a sight answer, of the order of
// the chase and look steps or of a random draw shows here as a differing line.
// MORV_WRITE_CROWDED_CHASE=1 rewrites the file from the current code.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/random.h"
#include "morv/rules/crowded_map.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/player.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_object.h"

namespace
{
constexpr int kTics = 700;
const std::string kFixturePath =
    std::string(MORV_SOURCE_DIR) + "/tests/morv/rules/crowded_chase_700.txt";

// One shot at the first tic; standing still after.

std::string DumpThings()
{
    std::map<const MapObject *, int> numbers;
    int number = 0;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        numbers[mo] = number++;
    std::ostringstream out;
    out << "random " << GetGameRandomIndex() << "\n";
    char line[256];
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        const int state = mo->state_ == nullptr ? -1 : static_cast<int>(mo->state_ - ddf_states.data());
        const int target = mo->target == nullptr ? -1 : numbers.count(mo->target) ? numbers[mo->target] : -2;
        std::snprintf(line, sizeof(line), "%d %s %a %a %a %08x st %d tg %d mv %d %d th %d hp %g\n",
                      numbers[mo], mo->info_->name_.c_str(), mo->x, mo->y, mo->z,
                      static_cast<unsigned>(mo->angle), state, target, mo->movedir, mo->movecount,
                      mo->threshold, mo->health);
        out << line;
    }
    return out.str();
}

class CrowdedChaseTest : public LevelSuiteTest
{
};

TEST_F(CrowdedChaseTest, StateAfter700TicsEqualsTheKeptOne)
{
    if (InstalledIwad("freedoom2.wad").empty())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    TemporaryFolder folder;
    const std::string pwad =
        WriteCrowdedMapWad(folder.Join("crowded.wad"), CrowdedMapShape{28, 2000});
    ASSERT_TRUE(StartLevelRunner("freedoom2.wad", folder.Path(), false, {pwad}));
    LoadCrowdedMap("MAP01", true);
    RunRunnerTics(kTics);
    const std::string dump = DumpThings();
    // The thing walk's copies still follow the chains after 700 tics of moving crowds.
    EXPECT_TRUE(BlockThingCopiesMatch());
    StopLevelRunner();

    if (std::getenv("MORV_WRITE_CROWDED_CHASE") != nullptr)
    {
        std::ofstream(kFixturePath) << dump;
        GTEST_SKIP() << "wrote " << kFixturePath;
    }
    std::ifstream file(kFixturePath);
    ASSERT_TRUE(file) << kFixturePath;
    std::stringstream kept;
    kept << file.rdbuf();
    // Line by line, so that a failure names the first thing that differs.
    std::istringstream got_lines(dump), kept_lines(kept.str());
    std::string got_line, kept_line;
    int line_number = 0;
    while (std::getline(kept_lines, kept_line))
    {
        ASSERT_TRUE(std::getline(got_lines, got_line)) << "dump ends at line " << line_number;
        ASSERT_EQ(got_line, kept_line) << "line " << line_number;
        line_number++;
    }
    EXPECT_FALSE(std::getline(got_lines, got_line)) << "dump has more lines: " << got_line;
    // The demons really chased: most of them have the player as their target.
    int chasing = 0;
    for (std::istringstream lines(kept.str()); std::getline(lines, kept_line);)
        chasing += kept_line.find(" tg 0 ") != std::string::npos;
    EXPECT_GT(chasing, 1500);
}
}  // namespace
