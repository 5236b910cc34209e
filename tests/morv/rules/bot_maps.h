// The bot tests' fixture maps: small grids of square cells written as a PWAD, played on the
// level runner with bots, and a suite that starts the runner over them.
//
// A map is drawn as rows of characters, north row first: '.' is the void, every other
// character a sector (numbered in the order the characters first appear, west to east and
// north to south). Heights, tags and things are given per map; line specials and sector
// heights that a test varies are changed in the loaded level.

#pragma once

#include <map>
#include <string>
#include <vector>

#include "morv/rules/level_runner.h"
#include "morv/world/level_records.h"

struct BotMapThing
{
    int x = 0, y = 0, angle = 0, type = 0;
};

struct BotMap
{
    std::string name;               // "MAP01"
    std::vector<std::string> rows;  // north first
    int cell = 256;
    std::map<char, int> floors;       // default 0
    std::map<char, int> ceilings;     // default 128
    std::vector<BotMapThing> things;  // the first is usually the player 1 start
};

// The sector index of a map character.
int BotMapSector(const BotMap &map, char sector);
// The middle of the cell at column, row (row 0 the north row as drawn).
void BotMapCellMiddle(const BotMap &map, int column, int row, int *x, int *y);
// Writes the maps into one PWAD; returns its path.
std::string WriteBotMapsWad(const std::string &path, const std::vector<BotMap> &maps);

// The loaded line between two sectors, and the seg of it whose front is in sector `from`;
// null when none.
line_t *LineBetweenSectors(int a, int b);
const Seg *SegFromSectorTo(int from, int to);
// The subsector (area) holding the point.
int AreaAt(float x, float y);

struct BotPlayer;
struct MapObject;

// The level runner started over freedoom2.wad and a PWAD of the suite's maps.
class BotMapsTest : public LevelSuiteTest
{
protected:
    static void StartWithMaps(const std::vector<BotMap> &maps);
    static void TearDownTestSuite();
    void SetUp() override;

    // Loads the map with the players at their starts and makes player 1 a bot (bot_, body_).
    void LoadWithBot(const char *map, int player_count);
    // The objects of a thing type, in the object list's order.
    static std::vector<MapObject *> ThingsOfType(int type);

    static bool started_;
    static TemporaryFolder *wad_folder_;
    BotPlayer *bot_ = nullptr;
    MapObject *body_ = nullptr;
};

// The level runner started once for a suite over an installed WAD, with or without the
// pictures (a weapon without sprites is never given); every test is skipped without the WAD.
template <const char *kWad, bool kWithPictures>
class WadRunnerSuite : public LevelSuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        LevelSuiteTest::SetUpTestSuite();
        started_ = StartLevelRunner(kWad, cache_->Path(), kWithPictures);
    }
    static void TearDownTestSuite()
    {
        if (started_)
            StopLevelRunner();
        started_ = false;
        LevelSuiteTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (!started_)
            GTEST_SKIP() << kWad << " is not installed";
    }
    static bool started_;
};
template <const char *kWad, bool kWithPictures>
bool WadRunnerSuite<kWad, kWithPictures>::started_ = false;

constexpr char kFreeDMWad[] = "freedm.wad";
constexpr char kFreedoom2Wad[] = "freedoom2.wad";
