// The level's specials on every map of freedoom1.wad and freedoom2.wad, loaded through the
// program's level set-up in the headless runner: the secret total, the sector and line types
// the maps carry, the portal and slope warnings, the rooms lit by doors, the sector lights
// over 700 tics and MAP01's scrolling walls. Every expected figure comes from the tests' own
// reading of the map lumps and of the shipped sectors.ddf.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "morv/core/settings.h"
#include "morv/level/level_test_support.h"
#include "morv/level/type_lookups.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/sector_lights.h"
#include "morv/test_support.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/level_records.h"
#include "test_file_text.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Record sizes of the SECTORS and LINEDEFS lumps in the Doom map format, in bytes.
constexpr size_t kSectorSize = 26;
constexpr size_t kLinedefSize = 14;

struct MapSector
{
    int light, special, tag;
};

std::vector<MapSector> ReadSectors(const MapLumps &map)
{
    std::vector<MapSector> sectors;
    // Light, special and tag are 16-bit fields at 20, 22 and 24, behind two heights of 2 bytes and
    // two flat names of 8. The loop condition drops an incomplete record at the end.
    for (size_t offset = 0; offset + kSectorSize <= map.sectors.size(); offset += kSectorSize)
        sectors.push_back({Int16At(map.sectors, offset + 20), Int16At(map.sectors, offset + 22),
                           Int16At(map.sectors, offset + 24)});
    return sectors;
}

struct MapLine
{
    int special, tag;
};

std::vector<MapLine> ReadLines(const MapLumps &map)
{
    std::vector<MapLine> lines;
    // Special and tag follow the two vertex numbers and the flags, 2 bytes each, hence offsets 6
    // and 8.
    for (size_t offset = 0; offset + kLinedefSize <= map.linedefs.size(); offset += kLinedefSize)
        lines.push_back({Int16At(map.linedefs, offset + 6), Int16At(map.linedefs, offset + 8)});
    return lines;
}

// The sector type numbers of the shipped sectors.ddf with SECRET, and those with a light
// type (with the type's keyword).
struct ShippedSectorTypes
{
    // All three are keyed by sector type number. The light map keeps the keyword because strobes
    // have a rule of their own for the lowest level.
    std::set<int> secret;
    std::map<int, std::string> light;
    std::set<int> synced;
};

// Reads line by line and keeps the number of the last bracketed header, so every property found
// belongs to the entry above it. Keywords count only at the very start of a line.
ShippedSectorTypes ReadShippedSectorTypes()
{
    ShippedSectorTypes types;
    std::istringstream text(ShippedDefinitionText("sectors.ddf"));
    std::string line;
    int number = -1;
    while (std::getline(text, line))
    {
        if (line.size() > 2 && line[0] == '[')
            number = std::atoi(line.c_str() + 1);
        else if (line.rfind("SECRET = TRUE", 0) == 0)
            types.secret.insert(number);
        else if (line.rfind("LIGHT_TYPE = ", 0) == 0)
            types.light[number] = line.substr(13, line.find(';') - 13);
        else if (line.rfind("LIGHT_SYNC = ", 0) == 0)
            types.synced.insert(number);
    }
    return types;
}

// No command: the player stands still and the world runs by itself.
void StandStill(int, int, TicCommand *command)
{
    *command = TicCommand{};
}

// Built on the plain level suite, because these tests start and stop the runner themselves, once
// for each IWAD.
class LevelSpecialsFreedoomTest : public LevelSuiteTest
{
protected:
    // reduce_flash is global; clearing it here works even when a failed assertion has left the
    // test early.
    void TearDown() override { reduce_flash = 0; }

    // Runs the check on every map of each installed Freedoom IWAD.
    template <typename Check>
    void ForEveryMap(const std::vector<std::string> &iwads, Check check)
    {
        int maps_checked = 0;
        for (const std::string &iwad : iwads)
        {
            const std::string path = InstalledIwad(iwad);
            // An IWAD that is not installed is passed over, so one of the two is enough for the
            // test to run.
            if (path.empty() || !StartLevelRunner(iwad, cache_->Path()))
                continue;
            for (const MapLumps &map : ReadMaps(path))
            {
                SCOPED_TRACE(iwad + " " + map.name);
                // A failed ASSERT inside the check leaves only that call, so the remaining maps
                // are still examined and the runner is still stopped.
                check(map);
                maps_checked++;
            }
            StopLevelRunner();
        }
        // The skip returns from this helper alone; the caller's lines after it still run.
        if (maps_checked == 0)
            GTEST_SKIP() << "no Freedoom IWAD is installed";
    }
    static void Load(const MapLumps &map, RunnerTicScript script = StandStill)
    {
        // The statistics are global, so they are cleared before the load and the secret total is
        // that of this map alone.
        intermission_stats = IntermissionStats();
        LoadRunnerLevel(map.name, 1, script);
    }
};

TEST_F(LevelSpecialsFreedoomTest, LevelStartCountsSecretsResolvesTypesAndFindsDoorLights)
{
    const ShippedSectorTypes shipped = ReadShippedSectorTypes();
    ASSERT_EQ(shipped.secret, (std::set<int>{9}));
    // Stays -1 unless a map named MAP01 is checked, which turns off the closing comparison.
    int freedoom2_map01_secrets = -1;
    ForEveryMap({"freedoom1.wad", "freedoom2.wad"}, [&](const MapLumps &map) {
        // The capture has to exist before the load, since the warnings under test are printed
        // while the level is set up.
        MessageCapture capture;
        Load(map);
        const std::string messages = capture.Text();
        const std::vector<MapSector> sectors = ReadSectors(map);
        const std::vector<MapLine> lines = ReadLines(map);
        // The lump readings are matched to the level by index, so equal counts come first.
        ASSERT_EQ(static_cast<int>(sectors.size()), total_level_sectors);
        ASSERT_EQ(static_cast<int>(lines.size()), total_level_lines);

        int secrets = 0;
        // The comparison yields 0 or 1, so the sum is the number of sectors whose type is marked
        // secret.
        for (const MapSector &sector : sectors)
            secrets += shipped.secret.count(sector.special) != 0;
        EXPECT_EQ(intermission_stats.secrets_total, secrets);
        if (map.name == "MAP01")
            freedoom2_map01_secrets = secrets;

        EXPECT_THAT(messages, Not(HasSubstr("Unknown linedef type")));
        EXPECT_THAT(messages, Not(HasSubstr("Unknown sector type")));
        // The portal and slope warnings are ruled out only on maps where no line has such a type;
        // elsewhere the messages are left unjudged.
        bool has_portal = false, has_slope = false;
        size_t door_lights = 0;
        for (const MapLine &line : lines)
        {
            if (line.special == 0)
                continue;
            const LineType *const type = P_LookupLineType(line.special);
            ASSERT_NE(type, nullptr) << line.special;
            has_portal |= type->portal_effect_ != 0;
            has_slope |= type->slope_type_ != 0;
            // A line counts as a door that lights a room when it is worked by hand, moves a
            // ceiling and carries a tag. Each such line is expected to have one entry in
            // light_follows_door.
            door_lights += type->trigger_type_ == kLineTriggerManual &&
                           type->ceiling_.type_ != kPlaneMoverUndefined && line.tag != 0;
        }
        if (!has_portal)
            EXPECT_THAT(messages, Not(HasSubstr("Portal on line")));
        if (!has_slope)
            EXPECT_THAT(messages, Not(HasSubstr("Detail slope")));
        EXPECT_EQ(light_follows_door.size(), door_lights);
    });
    if (freedoom2_map01_secrets >= 0)
        EXPECT_EQ(freedoom2_map01_secrets, 3);
}

// Each sector whose shipped type has a light moves within the range its own level and its
// darkest neighbour give (0 for a strobe whose neighbours are as bright), and changes when
// that range is wider than a step; the synced strobes of one type change on the same tics.
TEST_F(LevelSpecialsFreedoomTest, SectorLightsStayInTheirPredictedRanges)
{
    const ShippedSectorTypes shipped = ReadShippedSectorTypes();
    int lit_sectors = 0;
    ForEveryMap({"freedoom1.wad", "freedoom2.wad"}, [&](const MapLumps &map) {
        Load(map);
        const std::vector<MapSector> sectors = ReadSectors(map);
        // What is predicted for one lit sector and what was seen of it. The seen range starts
        // inverted, at 255 and 0, so the first reading sets both ends.
        struct Watch
        {
            int index;
            int low, high;
            int seen_low, seen_high;
            std::vector<int> change_tics;
        };
        std::vector<Watch> watches;
        for (int i = 0; i < total_level_sectors; i++)
        {
            const auto light = shipped.light.find(sectors[i].special);
            if (light == shipped.light.end())
                continue;
            // The prediction starts at the sector's own level and can only go down, so brighter
            // neighbours do not matter.
            int low = sectors[i].light;
            const sector_t &sector = level_sectors[i];
            for (int l = 0; l < sector.line_count; l++)
            {
                const line_t *const line = sector.lines[l];
                // A line with one side has no neighbour behind it.
                if (line->side[1] == nullptr)
                    continue;
                // Where both sides belong to this same sector, the minimum is simply unchanged.
                const sector_t *const other =
                    line->front_sector == &sector ? line->back_sector : line->front_sector;
                // Neighbour levels come from the lump, not from the loaded sectors, which keeps
                // the prediction independent of the code under test. The pointer difference is the
                // sector's index.
                low = std::min(low, sectors[other - level_sectors].light);
            }
            // A strobe at 160 among neighbours of 160 or more would have no range, so it drops to
            // 0; with a neighbour at 96 it stays between 96 and 160.
            if (light->second == "STROBE" && low == sectors[i].light)
                low = 0;
            watches.push_back({i, low, sectors[i].light, 255, 0, {}});
        }
        for (int tic = 1; tic <= 700; tic++)
        {
            // Levels are noted before each single tic, so a change is recorded under the exact tic
            // that made it.
            std::vector<int> before;
            for (const Watch &watch : watches)
                before.push_back(level_sectors[watch.index].props.lightlevel_i);
            RunRunnerTics(1);
            for (size_t w = 0; w < watches.size(); w++)
            {
                Watch &watch = watches[w];
                const int level = level_sectors[watch.index].props.lightlevel_i;
                watch.seen_low = std::min(watch.seen_low, level);
                watch.seen_high = std::max(watch.seen_high, level);
                if (level != before[w])
                    watch.change_tics.push_back(tic);
            }
        }
        // The first watched sector of a synced type sets the pattern that the later ones on this
        // map must repeat.
        std::map<int, std::vector<int>> synced_changes;
        for (const Watch &watch : watches)
        {
            const int special = sectors[watch.index].special;
            const int step = level_sectors[watch.index].props.special->light_.step_;
            SCOPED_TRACE("sector " + std::to_string(watch.index) + " type " +
                         std::to_string(special));
            EXPECT_GE(watch.seen_low, watch.low);
            EXPECT_LE(watch.seen_high, watch.high);
            // Movement is demanded only of ranges wider than one step; a narrower one may stay
            // still without failing.
            if (watch.high - watch.low > step)
                EXPECT_FALSE(watch.change_tics.empty());
            // A sector without a range has no changes to compare, and its empty list would not
            // match one that blinks.
            if (shipped.synced.count(special) && watch.high > watch.low)
            {
                const auto found = synced_changes.find(special);
                if (found == synced_changes.end())
                    synced_changes[special] = watch.change_tics;
                else
                    EXPECT_EQ(watch.change_tics, found->second);
            }
            lit_sectors++;
        }
    });
    EXPECT_GT(lit_sectors, 0);
}

TEST_F(LevelSpecialsFreedoomTest, ReduceFlashHoldsFlickerFlashAndStrobeAtTheirMidpoint)
{
    const ShippedSectorTypes shipped = ReadShippedSectorTypes();
    // Set before the maps are loaded, so it holds for the level set-up as well as for the tics.
    reduce_flash = 1;
    int held = 0;
    ForEveryMap({"freedoom2.wad"}, [&](const MapLumps &map) {
        // Three maps are enough here; the others return at once without being loaded.
        if (map.name != "MAP01" && map.name != "MAP02" && map.name != "MAP03")
            return;
        Load(map);
        // The flickering kinds: each sector's kind by its shipped type.
        std::vector<bool> flickers(total_level_sectors, false);
        for (const light_t &light : active_lights)
        {
            const auto kind = shipped.light.find(light.sector->props.special->number_);
            flickers[light.sector - level_sectors] =
                kind != shipped.light.end() &&
                (kind->second == "FLICKER" || kind->second == "FLASH" || kind->second == "STROBE");
        }
        // -1 means the sector has not left its starting level yet.
        std::vector<int> first_level(total_level_sectors, -1);
        std::vector<int> start(total_level_sectors);
        for (int i = 0; i < total_level_sectors; i++)
            start[i] = level_sectors[i].props.lightlevel_i;
        for (int tic = 1; tic <= 700; tic++)
        {
            RunRunnerTics(1);
            for (int i = 0; i < total_level_sectors; i++)
            {
                if (!flickers[i])
                    continue;
                const int level = level_sectors[i].props.lightlevel_i;
                // The first change may come on any tic. From then on the level must stay put: a
                // light going from 160 to 128 has to read 128 on all later tics.
                if (first_level[i] < 0 && level != start[i])
                    first_level[i] = level;
                else if (first_level[i] >= 0)
                    EXPECT_EQ(level, first_level[i]) << "sector " << i << " tic " << tic;
            }
        }
        for (const light_t &light : active_lights)
        {
            const int index = static_cast<int>(light.sector - level_sectors);
            if (flickers[index] && first_level[index] >= 0)
            {
                // Integer division rounds down: 96 and 160 give 128, 95 and 160 give 127. Sectors
                // that did not change are not judged.
                EXPECT_EQ(first_level[index], (light.minlight + light.maxlight) / 2);
                held++;
            }
        }
    });
    // At least one held light is demanded only if the IWAD is there and nothing failed before, as
    // a failure can cut a check short.
    if (!HasFailure() && InstalledIwad("freedoom2.wad").size() > 0)
        EXPECT_GT(held, 0);
}

TEST_F(LevelSpecialsFreedoomTest, Map01ScrollingWallsMoveTheirImagedRightPartsByTheShippedSpeed)
{
    ForEveryMap({"freedoom2.wad"}, [&](const MapLumps &map) {
        if (map.name != "MAP01")
            return;
        Load(map);
        const std::vector<MapLine> lines = ReadLines(map);
        const LineType *const type = P_LookupLineType(48);
        ASSERT_NE(type, nullptr);
        const float speed = type->scroll_x_speed_;
        // With a speed of 0 the loop below would pass without anything moving.
        ASSERT_NE(speed, 0);
        std::vector<int> scrolling;
        for (size_t i = 0; i < lines.size(); i++)
        {
            // The position in the lump is also the index into level_lines.
            if (lines[i].special == 48)
                scrolling.push_back(static_cast<int>(i));
        }
        ASSERT_FALSE(scrolling.empty());
        struct Part
        {
            const surface_t *surface;
            float start;
        };
        // The right side's three parts are split by whether they carry an image. Starting offsets
        // are stored because a map may give a wall an offset of its own.
        std::vector<Part> imaged, bare;
        for (int index : scrolling)
        {
            const side_t *const right = level_lines[index].side[0];
            for (const surface_t *part : {&right->top, &right->middle, &right->bottom})
                (part->image != nullptr ? imaged : bare).push_back({part, part->offset[0]});
        }
        ASSERT_FALSE(imaged.empty());
        for (int tic = 1; tic <= 35; tic++)
        {
            RunRunnerTics(1);
            // The offset grows evenly and is not wrapped within these tics: after tic 35 it is the
            // start plus 35 times the speed. Parts without an image must keep their start.
            for (const Part &part : imaged)
                EXPECT_FLOAT_EQ(part.surface->offset[0], part.start + tic * speed) << tic;
            for (const Part &part : bare)
                EXPECT_FLOAT_EQ(part.surface->offset[0], part.start) << tic;
        }
    });
}
}  // namespace
