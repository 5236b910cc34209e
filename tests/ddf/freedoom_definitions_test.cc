// The program's own definitions package against both Freedoom IWADs: the package reads
// without a warning, every map of an IWAD has a level with a game, and every sky, music and
// intermission picture the definitions name for that IWAD's maps is in it. The IWADs are
// read here with a small reader of the WAD format of our own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ddf/colourmap.h"
#include "ddf/game.h"
#include "ddf/level.h"
#include "ddf/playlist.h"
#include "ddf/sound.h"
#include "ddf_test_support.h"

namespace
{
std::string ReadFile(const std::string &path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

int32_t Int32At(const std::string &bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);  // the machine is little-endian, as WADs are
    return value;
}

std::string Name8At(const std::string &bytes, size_t offset)
{
    const char *name = bytes.data() + offset;
    return std::string(name, strnlen(name, 8));
}

// The lump names, the level markers (a lump followed by THINGS) and the texture names of
// TEXTURE1 and TEXTURE2.
struct IwadNames
{
    std::set<std::string> lumps;
    std::set<std::string> levels;
    std::set<std::string> textures;
};

IwadNames ReadIwadNames(const std::string &path)
{
    const std::string bytes = ReadFile(path);
    IwadNames names;
    const int count = Int32At(bytes, 4);
    const size_t directory = Int32At(bytes, 8);
    std::string previous;
    for (int index = 0; index < count; index++)
    {
        const size_t entry = directory + index * 16;
        const std::string name = Name8At(bytes, entry + 8);
        names.lumps.insert(name);
        if (name == "THINGS")
            names.levels.insert(previous);
        if (name == "TEXTURE1" || name == "TEXTURE2")
        {
            const size_t start = Int32At(bytes, entry);
            const int textures = Int32At(bytes, start);
            for (int t = 0; t < textures; t++)
                names.textures.insert(Name8At(bytes, start + Int32At(bytes, start + 4 + 4 * t)));
        }
        previous = name;
    }
    return names;
}

std::string PackageFile(const char *name)
{
    return ReadFile(std::string(MORV_SOURCE_DIR) + "/morv_defs/" + name);
}

class FreedoomDefinitionsTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFSoundInit();
        DDFColmapInit();
        DDFPlaylistInit();
        DDFGameInit();
        DDFLevelInit();
        ConsoleCapture console;
        DDFReadSounds(PackageFile("sounds.ddf"));
        DDFReadPlaylists(PackageFile("playlist.ddf"));
        DDFReadGames(PackageFile("games.ddf"));
        DDFReadLevels(PackageFile("levels.ddf"));
        DDFGameCleanUp();
        DDFLevelCleanUp();
        read_output_ = console.Text();
    }
    void TearDown() override
    {
        DDFLevelInit();
        DDFGameInit();
        DDFPlaylistInit();
        DDFColmapInit();
        DDFSoundInit();
        DDFTest::TearDown();
    }

    std::string read_output_;
};

TEST_F(FreedoomDefinitionsTest, PackageReadsWithoutAWord)
{
    EXPECT_EQ(read_output_, "");
    EXPECT_EQ(level_definitions.Count(), 36 + 32);
    EXPECT_NE(game_definitions.FindByName("UMAPINFO_TEMPLATE"), nullptr);
    // The secret exits and the returns from the secret maps.
    const struct
    {
        const char *map, *next, *secret;
    } exits[] = {
        {"E1M3", "E1M4", "E1M9"},    {"E1M9", "E1M4", ""},
        {"E2M5", "E2M6", "E2M9"},    {"E3M6", "E3M7", "E3M9"},
        {"E4M2", "E4M3", "E4M9"},    {"E4M9", "E4M3", ""},
        {"MAP15", "MAP16", "MAP31"}, {"MAP31", "MAP16", "MAP32"},
        {"MAP32", "MAP16", ""},      {"E1M8", "", ""},
        {"MAP30", "", ""},
    };
    for (const auto &exit : exits)
    {
        const LevelDefinition *level = level_definitions.FindByName(exit.map);
        ASSERT_NE(level, nullptr) << exit.map;
        EXPECT_EQ(level->next_map_name_, exit.next) << exit.map;
        EXPECT_EQ(level->secret_map_name_, exit.secret) << exit.map;
    }
    EXPECT_TRUE(level_definitions.FindByName("MAP30")->end_finale_.cast_);
    EXPECT_TRUE(level_definitions.FindByName("E3M8")->end_finale_.bunny_);
}

class FreedoomIwadTest : public FreedoomDefinitionsTest,
                         public ::testing::WithParamInterface<const char *>
{
};

TEST_P(FreedoomIwadTest, EveryMapAndWhatItNamesIsInTheIwad)
{
    const std::string path = std::string(MORV_TEST_IWAD_DIR) + "/" + GetParam();
    if (ReadFile(path).empty())
        GTEST_SKIP() << path << " is not installed";
    const IwadNames iwad = ReadIwadNames(path);
    ASSERT_FALSE(iwad.levels.empty());
    auto has_lump = [&](const std::string &name) { return iwad.lumps.count(name) != 0; };

    std::set<const GameDefinition *> games;
    for (const std::string &map : iwad.levels)
    {
        const LevelDefinition *level = level_definitions.FindByName(map.c_str());
        ASSERT_NE(level, nullptr) << map;
        ASSERT_NE(level->episode_, nullptr) << map;
        EXPECT_EQ(game_definitions.FindByName(level->episode_name_.c_str()), level->episode_);
        games.insert(level->episode_);
        EXPECT_TRUE(has_lump(level->lump_)) << map;
        EXPECT_EQ(iwad.textures.count(level->sky_), 1u) << map << " sky " << level->sky_;
        EXPECT_TRUE(has_lump(level->name_graphic_)) << map << " " << level->name_graphic_;
        for (const int music :
             {level->music_, level->pre_finale_.music_, level->end_finale_.music_})
        {
            if (music == 0)
                continue;
            const PlaylistEntry *entry = ddf_playlists.FindByNumber(music);
            ASSERT_NE(entry, nullptr) << map << " music " << music;
            EXPECT_TRUE(has_lump(entry->info_)) << map << " " << entry->info_;
        }
        for (const FinaleDefinition *finale : {&level->pre_finale_, &level->end_finale_})
        {
            for (const std::string &picture : finale->pictures_)
                EXPECT_TRUE(has_lump(picture)) << map << " " << picture;
        }
        for (const std::string *next : {&level->next_map_name_, &level->secret_map_name_})
            EXPECT_TRUE(next->empty() || iwad.levels.count(*next) != 0) << map << " " << *next;
    }

    for (const GameDefinition *game : games)
    {
        EXPECT_EQ(iwad.levels.count(game->first_map_), 1u) << game->name_;
        for (const std::string &picture :
             {game->background_, game->splat_graphic_, game->you_are_here_[0],
              game->you_are_here_[1], game->name_graphic_})
            EXPECT_TRUE(picture.empty() || has_lump(picture)) << game->name_ << " " << picture;
        for (const std::string &picture : game->title_pictures_)
            EXPECT_TRUE(has_lump(picture)) << game->name_ << " " << picture;
        for (const IntermissionAnimation &animation : game->animations_)
        {
            EXPECT_TRUE(animation.level_.empty() || iwad.levels.count(animation.level_) != 0);
            for (const IntermissionFrame &frame : animation.frames_)
                EXPECT_TRUE(has_lump(frame.pic_)) << game->name_ << " " << frame.pic_;
        }
        for (const IntermissionMapPosition &position : game->map_positions_)
            EXPECT_EQ(iwad.levels.count(position.name_), 1u) << game->name_;
        for (const int music : {game->title_music_, game->intermission_music_})
        {
            const PlaylistEntry *entry = ddf_playlists.FindByNumber(music);
            ASSERT_NE(entry, nullptr) << game->name_ << " music " << music;
            EXPECT_TRUE(has_lump(entry->info_)) << game->name_ << " " << entry->info_;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Iwads, FreedoomIwadTest,
                         ::testing::Values("freedoom1.wad", "freedoom2.wad"));
}  // namespace
