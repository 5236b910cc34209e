// Shared set-up of the level tests.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ddf/level.h"
#include "ddf/sources.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/startup.h"
#include "morv/data/data_files.h"
#include "morv/data/game_identification.h"
#include "morv/data/node_cache.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/flow/game_settings.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_records.h"
#include "morv/level/level_setup.h"
#include "morv/level/level_test_support.h"
#include "morv/render/colourmaps.h"
#include "morv/rts/rts_reader.h"
#include "morv/test_support.h"

namespace
{
struct DataStartStep
{
    void (*run)();
};

// The start-up steps that bring the data up, in the program's order (core/startup.cc),
// without the window, sound and renderer steps.
const DataStartStep kDataStartSteps[] = {
    {InitializeImages},
    {DDFPrepare},
    {DDFStartup},
    {IdentifyVersion},
    {RegisterGameBasePackage},
    {AddCommandLineDataFiles},
    {RtsStartup},
    {ProcessAllDataFiles},
    {DDFParseAllSources},
    {ProcessAllPackageResources},
    {InitializePalette},
    {DDFFinishAll},
    {SetupLanguage},
    {AddDDFImageDefinitions},
    {BuildNodesForAllWads},
};
}  // namespace

std::string InstalledIwad(const std::string &file_name)
{
    const std::string path = std::string(MORV_TEST_IWAD_DIR) + "/" + file_name;
    return PathIsReadable(path) ? path : std::string();
}

void StartProgramData(const std::string &iwad_path, const std::vector<std::string> &pwads,
                      const std::string &cache_folder)
{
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
    data_search_path.clear();
    DDFSetLevelMarkerHook(AnyWadHasLevelMarker);
    for (const DataStartStep &step : kDataStartSteps)
        step.run();
    precache_level_images = false;
}

void StopProgramData()
{
    FreeLevelIfActive();
    current_map = nullptr;
    FreeAllImageRecords();
    ResetDataFileState();
    DDFStartup();
    precache_level_images = true;
    SetArguments({"morvane"});
}

void LoadTestLevel(const std::string &map_name)
{
    current_map = level_definitions.FindByName(map_name.c_str());
    if (current_map == nullptr)
        ExitWithError("No such level: %s\n", map_name.c_str());
    LoadLevelFromMap();
}
