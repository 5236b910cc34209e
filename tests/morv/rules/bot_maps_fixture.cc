// The bot tests' fixture maps.

#include "ddf/thing_definition.h"
#include "morv/data_file_fixture.h"
#include "morv/rules/bot_maps.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/crowded_map.h"
#include "morv/rules/player.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "vxbsp/generated_maps.h"

namespace
{
// Drawings go in here as characters and come out as a PWAD that the level runner loads. The
// builder and BotMapSector share one numbering, so a test can name a sector of the loaded level by
// its character. BotMapsTest writes the file once for a suite and starts the runner over it, and
// LoadWithBot then loads a map from it. The line, seg and area lookups read the global level
// arrays, so a level must be loaded before they are called.
constexpr int kEverySkill = 7;

// Appends five 16-bit values, low byte first, in the order of a THINGS record. A negative
// coordinate goes in as two's complement: -200 becomes the bytes 0x38 0xFF.
void PutThing(std::string *bytes, const BotMapThing &thing)
{
    for (const int value : {thing.x, thing.y, thing.angle, thing.type, kEverySkill})
    {
        bytes->push_back(static_cast<char>(value & 0xFF));
        bytes->push_back(static_cast<char>((value >> 8) & 0xFF));
    }
}

std::map<char, int> SectorNumbers(const BotMap &map)
{
    std::map<char, int> numbers;
    for (const std::string &row : map.rows)
    {
        for (const char c : row)
        {
            if (c != '.' && numbers.count(c) == 0)
            {
                // Read before numbers[c] inserts its key, so it counts the earlier characters
                // alone: the rows "AB" and "AC" give A 0, B 1, C 2.
                const int next = static_cast<int>(numbers.size());
                numbers[c] = next;
            }
        }
    }
    return numbers;
}

FixtureMap BuildBotMap(const BotMap &map)
{
    const std::map<char, int> numbers = SectorNumbers(map);
    const int rows = static_cast<int>(map.rows.size());
    // The first row sets the width, so a map needs one row at least and all rows the same length.
    const int columns = static_cast<int>(map.rows[0].size());
    generated::CellGrid grid = generated::MakeGrid(columns, rows, map.cell, generated::kVoid);
    for (int drawn = 0; drawn < rows; drawn++)
    {
        for (int column = 0; column < columns; column++)
        {
            // The drawing starts in the north and the grid in the south: of two rows, drawn row 0
            // goes to grid row 1.
            const char c = map.rows[drawn][column];
            if (c != '.')
                grid.Cell(column, rows - 1 - drawn) = numbers.at(c);
        }
    }
    FixtureMap fixture = FixtureMapFromLevel(generated::LevelFromGrid(grid));
    for (const auto &[c, number] : numbers)
    {
        if (map.floors.count(c))
            fixture.sectors[number].floor = map.floors.at(c);
        if (map.ceilings.count(c))
            fixture.sectors[number].ceiling = map.ceilings.at(c);
    }
    fixture.things.clear();
    for (const BotMapThing &thing : map.things)
        PutThing(&fixture.things, thing);
    return fixture;
}
}  // namespace

int BotMapSector(const BotMap &map, char sector)
{
    return SectorNumbers(map).at(sector);
}

// With two rows of 128-unit cells, column 2 of row 1 has its middle at (320, 64), and the same
// column of row 0 at (320, 192).
void BotMapCellMiddle(const BotMap &map, int column, int row, int *x, int *y)
{
    const int rows = static_cast<int>(map.rows.size());
    *x = column * map.cell + map.cell / 2;
    *y = (rows - 1 - row) * map.cell + map.cell / 2;
}

std::string WriteBotMapsWad(const std::string &path, const std::vector<BotMap> &maps)
{
    std::vector<FixtureLump> lumps;
    for (const BotMap &map : maps)
    {
        const std::vector<FixtureLump> own = BuildBotMap(map).Lumps(map.name);
        lumps.insert(lumps.end(), own.begin(), own.end());
    }
    return WriteWad(path, "PWAD", lumps);
}

line_t *LineBetweenSectors(int a, int b)
{
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t &line = level_lines[i];
        if (line.front_sector == nullptr || line.back_sector == nullptr)
            continue;
        const int front = static_cast<int>(line.front_sector - level_sectors);
        const int back = static_cast<int>(line.back_sector - level_sectors);
        if ((front == a && back == b) || (front == b && back == a))
            return &line;
    }
    return nullptr;
}

// Unlike LineBetweenSectors, direction counts: swapping the arguments gives the seg on the other
// side of the line.
const Seg *SegFromSectorTo(int from, int to)
{
    for (int i = 0; i < total_level_segs; i++)
    {
        const Seg &seg = level_segs[i];
        if (seg.back_subsector == nullptr || seg.miniseg)
            continue;
        if (seg.front_subsector->sector == &level_sectors[from] &&
            seg.back_subsector->sector == &level_sectors[to])
            return &seg;
    }
    return nullptr;
}

int AreaAt(float x, float y)
{
    return static_cast<int>(FindSubsectorAtPoint(x, y) - level_subsectors);
}

bool BotMapsTest::started_ = false;
TemporaryFolder *BotMapsTest::wad_folder_ = nullptr;

void BotMapsTest::StartWithMaps(const std::vector<BotMap> &maps)
{
    LevelSuiteTest::SetUpTestSuite();
    wad_folder_ = new TemporaryFolder;
    const std::string wad = WriteBotMapsWad(wad_folder_->Join("bots.wad"), maps);
    started_ = StartLevelRunner("freedoom2.wad", cache_->Path(), false, {wad});
}

void BotMapsTest::TearDownTestSuite()
{
    // The runner stops before the folder holding its PWAD is deleted; the folder goes even when
    // the runner never started.
    if (started_)
        StopLevelRunner();
    started_ = false;
    delete wad_folder_;
    wad_folder_ = nullptr;
    LevelSuiteTest::TearDownTestSuite();
}

void BotMapsTest::SetUp()
{
    if (!started_)
        GTEST_SKIP() << "freedoom2.wad is not installed";
}

void BotMapsTest::LoadWithBot(const char *map, int player_count)
{
    LoadRunnerLevel(map, player_count);
    CreateBot(players[0], false);
    // CreateBot has to come first, as the bot is read from the player's build_data_.
    bot_ = static_cast<BotPlayer *>(players[0]->build_data_);
    body_ = players[0]->map_object_;
}

std::vector<MapObject *> BotMapsTest::ThingsOfType(int type)
{
    std::vector<MapObject *> things;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (!mo->IsRemoved() && mo->info_->number_ == type)
            things.push_back(mo);
    }
    return things;
}
