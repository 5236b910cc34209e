// Shared set-up of the level tests.

#include <sys/stat.h>

#include "ddf/level.h"
#include "ddf/sources.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/game_settings.h"
#include "morv/core/startup_messages.h"
#include "morv/data/data_files.h"
#include "morv/data/game_identification.h"
#include "morv/data/node_cache.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/images/animation_setup.h"
#include "morv/images/flat_lists.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_records.h"
#include "morv/images/package_resources.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_cache.h"
#include "morv/images/texture_sets.h"
#include "morv/level/level_setup.h"
#include "morv/level/level_test_support.h"
#include "morv/program/startup.h"
#include "morv/program/title_sequence.h"
#include "morv/render/colourmaps.h"
#include "morv/render/renderer_bindings.h"
#include "morv/rts/rts_reader.h"
#include "morv/screens/finale.h"
#include "morv/screens/intermission.h"
#include "morv/test_support.h"

namespace
{
struct DataStartStep
{
    void (*run)();
    bool pictures;  // made only for a start with the level's pictures
};

// The start-up steps that bring the data up, in the program's order (program/startup.cc),
// without the window, sound and renderer steps.
const DataStartStep kDataStartSteps[] = {
    {InitializeImages, false},
    {DDFPrepare, false},
    {DDFStartup, false},
    {IdentifyVersion, false},
    {RegisterGameBasePackage, false},
    {AddCommandLineDataFiles, false},
    {RtsStartup, false},
    {ProcessAllDataFiles, false},
    {DDFParseAllSources, false},
    {ProcessAllPackageResources, false},
    {InitializePalette, false},
    {DDFFinishAll, false},
    {SetupLanguage, false},
    {InitializeFlats, true},
    {InitializeTextures, true},
    {AddDDFImageDefinitions, false},
    {BuildNodesForAllWads, false},
    {InitializeSprites, true},
    {AddStandaloneAndHiresTextures, true},
    {SetupImageAnimations, true},
};
}  // namespace

std::string InstalledIwad(const std::string &file_name)
{
    const std::string path = std::string(MORV_TEST_IWAD_DIR) + "/" + file_name;
    return PathIsReadable(path) ? path : std::string();
}

void StartProgramData(const std::string &iwad_path, const std::vector<std::string> &pwads,
                      const std::string &cache_folder, bool with_pictures)
{
    BindRendererSeams();  // the level set-up's sky box and the renderer's reset when a level goes
    StopProgramData();
    std::vector<std::string> words = {"morvane", "-iwad", iwad_path};
    if (!pwads.empty())
    {
        words.push_back("-file");
        words.insert(words.end(), pwads.begin(), pwads.end());
    }
    SetArguments(words);
    program_directory = game_directory = MORV_SOURCE_DIR;
    definitions_path = PathJoin(game_directory, "morv_defs");
    home_directory = cache_folder;
    cache_directory = cache_folder;
    mkdir(cache_folder.c_str(), 0755);
    // New games and level starts empty the save slot "current": it lives in the scratch
    // folder, never beside the test's working folder.
    savegame_directory = PathJoin(cache_folder, "savegame");
    mkdir(savegame_directory.c_str(), 0755);
    data_search_path.clear();
    DDFSetLevelMarkerHook(AnyWadHasLevelMarker);
    BindProgramSeams();  // as start-up does before its data steps: start-up lines are drawn
    for (const DataStartStep &step : kDataStartSteps)
        if (with_pictures || !step.pictures)
            step.run();
    precache_level_images = false;
}

TemporaryFolder *LevelSuiteTest::cache_ = nullptr;

void LevelSuiteTest::SetUpTestSuite()
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    cache_ = new TemporaryFolder();
}

void LevelSuiteTest::TearDownTestSuite()
{
    delete cache_;
    cache_ = nullptr;
}

void StopProgramData()
{
    FreeLevelIfActive();
    current_map = nullptr;
    FlushImageTextures(false);  // textures a precache made, while their context lives
    FreeAllImageRecords();
    FreeTextureSets();
    texture_sets.clear();
    FreeSprites();
    // The start-up screen's picture and the drawing state's fonts belong to the data that
    // goes now: the next start finds them again (the program itself starts its data once).
    startup_title_image = nullptr;
    startup_messages.clear();
    // The intermission's world map and the styles of the intermission and the finale point
    // into the definitions that go now.
    IntermissionClear();
    intermission_camera = nullptr;
    stats_style = net_stats_style = nullptr;
    interlevel_text_style = cast_screen_style = nullptr;
    hud_draw_state.default_font_ = nullptr;
    hud_draw_state.current_font_ = nullptr;
    ResetDataFileState();
    DDFStartup();
    precache_level_images = true;
    savegame_directory.clear();
    SetArguments({"morvane"});
}

void LoadTestLevel(const std::string &map_name)
{
    current_map = level_definitions.FindByName(map_name.c_str());
    if (current_map == nullptr)
        ExitWithError("No such level: %s\n", map_name.c_str());
    LoadLevelFromMap();
}

namespace
{
void Put16(std::string *bytes, int value)
{
    bytes->push_back(static_cast<char>(value & 0xFF));
    bytes->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutName(std::string *bytes, const std::string &name)
{
    std::string field = name.substr(0, 8);
    field.resize(8, '\0');
    *bytes += field;
}
}  // namespace

std::string PlayerStartThings()
{
    std::string bytes;
    for (const int value : {32, 32, 0, 1, 7})
        Put16(&bytes, value);
    return bytes;
}

std::string FixtureMap::VertexesLump() const
{
    std::string bytes;
    for (const auto &vertex : vertexes)
    {
        Put16(&bytes, vertex.first);
        Put16(&bytes, vertex.second);
    }
    return bytes;
}

std::string FixtureMap::SectorsLump() const
{
    std::string bytes;
    for (const FixtureSector &sector : sectors)
    {
        Put16(&bytes, sector.floor);
        Put16(&bytes, sector.ceiling);
        PutName(&bytes, sector.floor_flat);
        PutName(&bytes, sector.ceiling_flat);
        Put16(&bytes, sector.light);
        Put16(&bytes, sector.special);
        Put16(&bytes, sector.tag);
    }
    return bytes;
}

std::string FixtureMap::LinedefsLump() const
{
    std::string bytes;
    for (const FixtureLine &line : lines)
        for (const int value :
             {line.v1, line.v2, line.flags, line.special, line.tag, line.right, line.left})
            Put16(&bytes, value);
    return bytes;
}

std::string FixtureMap::SidedefsLump() const
{
    std::string bytes;
    for (const FixtureSide &side : sides)
    {
        Put16(&bytes, side.x_offset);
        Put16(&bytes, side.y_offset);
        PutName(&bytes, side.upper);
        PutName(&bytes, side.lower);
        PutName(&bytes, side.middle);
        Put16(&bytes, side.sector);
    }
    return bytes;
}

std::vector<FixtureLump> FixtureMap::Lumps(const std::string &name) const
{
    return {{name, ""},
            {"THINGS", things},
            {"LINEDEFS", LinedefsLump()},
            {"SIDEDEFS", SidedefsLump()},
            {"VERTEXES", VertexesLump()},
            {"SECTORS", SectorsLump()}};
}

int FixtureMap::AddRoom(const std::vector<std::pair<int, int>> &corners, int sector)
{
    const int first_vertex = static_cast<int>(vertexes.size());
    const int first_line = static_cast<int>(lines.size());
    vertexes.insert(vertexes.end(), corners.begin(), corners.end());
    const int count = static_cast<int>(corners.size());
    for (int i = 0; i < count; i++)
    {
        FixtureLine line;
        // Walking the corners clockwise keeps the room on the right.
        line.v1 = first_vertex + (count - i) % count;
        line.v2 = first_vertex + (count - i - 1 + count) % count;
        line.right = static_cast<int>(sides.size());
        lines.push_back(line);
        FixtureSide side;
        side.sector = sector;
        sides.push_back(side);
    }
    return first_line;
}

FixtureMap RowOfRoomsMap(int rooms)
{
    FixtureMap map;
    // Vertices along the bottom (y 0) and the top (y 256): bottom i is 2i, top i is 2i + 1.
    for (int i = 0; i <= rooms; i++)
    {
        map.vertexes.push_back({i * 256, 0});
        map.vertexes.push_back({i * 256, 256});
    }
    const auto add_side = [&map](int sector, const std::string &middle)
    {
        FixtureSide side;
        side.sector = sector;
        side.middle = middle;
        map.sides.push_back(side);
        return static_cast<int>(map.sides.size()) - 1;
    };
    for (int r = 0; r < rooms; r++)
    {
        map.sectors.push_back(FixtureSector());
        FixtureLine bottom;  // east along y 0: the room lies to its left, so run west
        bottom.v1 = 2 * (r + 1);
        bottom.v2 = 2 * r;
        bottom.right = add_side(r, "STARTAN2");
        map.lines.push_back(bottom);
        FixtureLine top;  // along y 256, running east keeps the room on the right
        top.v1 = 2 * r + 1;
        top.v2 = 2 * (r + 1) + 1;
        top.right = add_side(r, "STARTAN2");
        map.lines.push_back(top);
    }
    FixtureLine left_wall;  // x 0, running north keeps room 0 on the right
    left_wall.v1 = 0;
    left_wall.v2 = 1;
    left_wall.right = add_side(0, "STARTAN2");
    map.lines.push_back(left_wall);
    FixtureLine right_wall;  // x = rooms * 256, running south
    right_wall.v1 = 2 * rooms + 1;
    right_wall.v2 = 2 * rooms;
    right_wall.right = add_side(rooms - 1, "STARTAN2");
    map.lines.push_back(right_wall);
    for (int r = 0; r + 1 < rooms; r++)
    {
        FixtureLine join;  // x = (r + 1) * 256 running south: right faces room r
        join.v1 = 2 * (r + 1) + 1;
        join.v2 = 2 * (r + 1);
        join.flags = 4;
        join.right = add_side(r, "-");
        join.left = add_side(r + 1, "-");
        map.lines.push_back(join);
    }
    return map;
}

int JoiningLine(int rooms, int room)
{
    return 2 * rooms + 2 + room;  // after the rooms' two walls each and the two end walls
}
