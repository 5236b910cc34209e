// Shared set-up of the tests of level-start things.

#include "ddf/level.h"
#include "ddf/playlist.h"
#include "kri/checksum.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/level/level_things.h"
#include "morv/level/musinfo.h"
#include "morv/level/thing_test_support.h"
#include "morv/level/unknown_things.h"
#include "morv/rts/rts_bindings.h"
#include "morv/rts/rts_commands.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/world_test_support.h"

namespace
{
// These helpers build the state that a level start reads and clear it again. Thing records become
// lump bytes, the bytes go into a numbered WAD in the temporary folder, and that file is processed
// like any other data file before its THINGS lump is loaded. Much of the state is global, so the
// same reset runs before and after each test.
void AppendInt16(std::string &bytes, int value)
{
    // Low byte first; masking keeps negative values in two's complement, so -2 becomes FE FF.
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void ResetLevelStartTables()
{
    ClearUnknownThings();
    musinfo_levels.clear();
    ddf_playlists.Clear();
    RtsClearEverything();
    DDFLevelInit();
    // The pointer must not go on naming a definition of the test before.
    current_map = nullptr;
    total_players = 0;
    // An Adler-32 sum starts from its own start value, not from zero.
    level_thing_checksum = kAdler32Start;
    total_map_things = 0;
}
}  // namespace

std::string ThingsLumpBytes(const std::vector<ThingRecord> &records)
{
    std::string bytes;
    for (const ThingRecord &record : records)
    {
        // The order of these five calls is the record layout, so it must not follow a reordering
        // of the struct.
        AppendInt16(bytes, record.x);
        AppendInt16(bytes, record.y);
        AppendInt16(bytes, record.angle);
        AppendInt16(bytes, record.type);
        AppendInt16(bytes, record.options);
    }
    return bytes;
}

LevelDefinition *AddTestLevelDefinition(const char *name)
{
    LevelDefinition *const level = new LevelDefinition;
    level->SetDefaults();
    level->name_ = name;
    level->lump_ = name;
    level_definitions.Add(level);
    return level;
}

std::vector<MapObject *> LiveMapObjects()
{
    std::vector<MapObject *> objects;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        // An object can be marked as removed while it is still linked in the list, hence the
        // check.
        if (!mo->IsRemoved())
            objects.push_back(mo);
    }
    return objects;
}

void LevelStartTest::SetUpTestSuite()
{
    LoadShippedThingDefinitions();
}

void LevelStartTest::TearDownTestSuite()
{
    ResetDefinitions();
}

void LevelStartTest::SetUp()
{
    BindRtsSeams();  // the music changers' scripts are read through them
    ResetDataFileState();
    ResetLevelStartTables();
    GridLevelOptions options;
    options.columns = 2;
    options.ceiling = 256;
    BuildGridLevel(options);
    // Added only after the tables were reset, since the reset also sets up the level definitions
    // anew and clears current_map.
    level_ = AddTestLevelDefinition("MAP01");
    current_map = level_;
    total_players = 1;
    game_skill = 2;
    deathmatch = 0;
}

void LevelStartTest::TearDown()
{
    // The RTS seams stay bound after this; a test that needs them unbound has to do that itself.
    FreeTestLevel();
    ResetLevelStartTables();
    ResetDataFileState();
}

void LevelStartTest::ProcessWad(const std::vector<FixtureLump> &lumps)
{
    // The counter gives each WAD of a test its own name, fixture0.wad, then fixture1.wad, so a
    // later one does not overwrite a file already processed.
    const std::string name = "fixture" + std::to_string(wad_count_++) + ".wad";
    ProcessFile(new DataFile(WriteWad(folder_.Join(name), "PWAD", lumps), kDataFilePWad));
}

int LevelStartTest::ProcessThingsWad(const std::vector<ThingRecord> &records)
{
    // MAP01 is an empty marker lump, and the THINGS lump follows it directly.
    ProcessWad({{"MAP01", ""}, {"THINGS", ThingsLumpBytes(records)}});
    return CheckLumpNumberForName("THINGS");
}

void LevelStartTest::LoadThings(const std::vector<ThingRecord> &records)
{
    LoadThingsLump(ProcessThingsWad(records));
}
