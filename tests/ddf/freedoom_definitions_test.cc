// The program's own definitions package against both Freedoom IWADs: the package reads
// without a warning, every map of an IWAD has a level with a game, every text a level names
// is in the language, and every sky, music and picture the definitions name for that IWAD's
// maps is in it, each picture whole. The IWADs are read here with a small reader of the WAD
// format of our own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "ddf/colourmap.h"
#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/playlist.h"
#include "ddf/sound.h"
#include "ddf_test_support.h"
#include "test_file_text.h"

namespace
{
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

// Where a lump lies in the WAD's bytes.
struct LumpPlace
{
    size_t position = 0;
    size_t size = 0;
};

// The lumps by name (the last of a name wins, as in the WAD reader), the level markers (a lump
// followed by THINGS) and the texture names of TEXTURE1 and TEXTURE2.
struct IwadNames
{
    std::string bytes;
    std::map<std::string, LumpPlace> lumps;
    std::set<std::string> levels;
    std::set<std::string> textures;
};

IwadNames ReadIwadNames(const std::string &path)
{
    IwadNames names;
    names.bytes = ReadPathText(path);
    const std::string &bytes = names.bytes;
    const int count = Int32At(bytes, 4);
    const size_t directory = Int32At(bytes, 8);
    std::string previous;
    for (int index = 0; index < count; index++)
    {
        const size_t entry = directory + index * 16;
        const std::string name = Name8At(bytes, entry + 8);
        names.lumps[name] = {static_cast<size_t>(Int32At(bytes, entry)),
                             static_cast<size_t>(Int32At(bytes, entry + 4))};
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

// A picture lump in the patch format that holds all it describes: a size, a column table
// inside the lump, and every column's posts ending with the 255 mark inside the lump.
bool PatchIsWhole(const std::string &bytes, const LumpPlace &place)
{
    if (place.size < 8 || place.position + place.size > bytes.size())
        return false;
    const uint8_t *lump = reinterpret_cast<const uint8_t *>(bytes.data()) + place.position;
    const int width = lump[0] | (lump[1] << 8);
    const int height = lump[2] | (lump[3] << 8);
    if (width <= 0 || height <= 0 || width > 4096 ||
        8 + 4 * static_cast<size_t>(width) > place.size)
        return false;
    for (int column = 0; column < width; column++)
    {
        size_t offset = static_cast<size_t>(Int32At(bytes, place.position + 8 + 4 * column));
        for (;;)
        {
            if (offset >= place.size)
                return false;
            if (lump[offset] == 255)
                break;
            if (offset + 1 >= place.size)
                return false;
            offset += 4 + lump[offset + 1];  // top, length, a pad byte, the pixels, a pad byte
        }
    }
    return true;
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
        DDFReadSounds(ShippedDefinitionText("sounds.ddf"));
        DDFReadPlaylists(ShippedDefinitionText("playlist.ddf"));
        DDFReadGames(ShippedDefinitionText("games.ddf"));
        DDFReadLevels(ShippedDefinitionText("levels.ddf"));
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

// Every level that ends the game on its END finale keeps that finale's last screen up: the
// bunny scroller and the cast call never end, and a last picture must wait for the player,
// or the screen would go blank after one tic.
TEST_F(FreedoomDefinitionsTest, LastScreensOfTheGamesStay)
{
    int endings = 0;
    for (const LevelDefinition *level : level_definitions)
    {
        const FinaleDefinition &end = level->end_finale_;
        if (!level->next_map_name_.empty() || end.bunny_ || end.cast_)
            continue;
        endings++;
        ASSERT_FALSE(end.pictures_.empty()) << level->name_;
        EXPECT_EQ(end.picture_wait_, INT32_MAX) << level->name_;
    }
    EXPECT_EQ(endings, 3);  // E1M8, E2M8, E4M8
}

// Every DESCRIPTION and finale TEXT of the levels, also of the Plutonia and Evilution
// bases read over them, names an entry of the English language.
TEST_F(FreedoomDefinitionsTest, EveryTextALevelNamesIsInTheLanguage)
{
    ddf_languages.Clear();
    DDFReadLanguages(ShippedDefinitionText("language.ldf"));
    ASSERT_TRUE(ddf_languages.ChooseByName("ENGLISH"));
    auto check_texts = [](const char *base)
    {
        for (const LevelDefinition *level : level_definitions)
        {
            for (const std::string *text :
                 {&level->description_, &level->pre_finale_.text_, &level->end_finale_.text_})
            {
                EXPECT_TRUE(text->empty() || ddf_languages.HasEntry(text->c_str()))
                    << base << " " << level->name_ << " " << *text;
            }
        }
    };
    check_texts("morv_defs");
    for (const char *base : {"plutonia", "tnt"})
    {
        DDFLevelInit();
        DDFReadLevels(ShippedDefinitionText("levels.ddf"));
        DDFReadLevels(
            ReadPathText(std::string(MORV_SOURCE_DIR) + "/morv_base/" + base + "/levels.ddf"));
        check_texts(base);
    }
    ddf_languages.Clear();
}

class FreedoomIwadTest : public FreedoomDefinitionsTest,
                         public ::testing::WithParamInterface<const char *>
{
};

TEST_P(FreedoomIwadTest, EveryMapAndWhatItNamesIsInTheIwad)
{
    const std::string path = std::string(MORV_TEST_IWAD_DIR) + "/" + GetParam();
    if (ReadPathText(path).empty())
        GTEST_SKIP() << path << " is not installed";
    const IwadNames iwad = ReadIwadNames(path);
    ASSERT_FALSE(iwad.levels.empty());
    auto has_lump = [&](const std::string &name) { return iwad.lumps.count(name) != 0; };
    // A picture the intermission, a finale or the title sequence draws: there, and whole.
    auto has_picture = [&](const std::string &name)
    { return has_lump(name) && PatchIsWhole(iwad.bytes, iwad.lumps.at(name)); };
    auto has_music = [&](int number)
    {
        const PlaylistEntry *entry = ddf_playlists.FindByNumber(number);
        return entry != nullptr && has_lump(entry->info_);
    };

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
        EXPECT_TRUE(has_picture(level->name_graphic_)) << map << " " << level->name_graphic_;
        for (const std::string *picture :
             {&level->leaving_background_, &level->entering_background_})
            EXPECT_TRUE(picture->empty() || has_picture(*picture)) << map << " " << *picture;
        EXPECT_TRUE(has_music(level->music_)) << map << " music " << level->music_;
        for (const FinaleDefinition *finale : {&level->pre_finale_, &level->end_finale_})
        {
            EXPECT_TRUE(finale->music_ == 0 || has_music(finale->music_)) << map;
            EXPECT_TRUE(finale->text_flat_.empty() || has_lump(finale->text_flat_)) << map;
            for (const std::string &picture : finale->pictures_)
                EXPECT_TRUE(has_picture(picture)) << map << " " << picture;
            // The bunny scroller and the cast call play the episode's special music.
            if (finale->bunny_ || finale->cast_)
            {
                EXPECT_TRUE(has_music(level->episode_->special_music_)) << map;
            }
        }
        if (level->end_finale_.bunny_)
        {
            for (const char *picture : {"PFUB1", "PFUB2", "END0", "END6"})
                EXPECT_TRUE(has_picture(picture)) << map << " " << picture;
        }
        if (level->end_finale_.cast_)
        {
            EXPECT_TRUE(has_picture("BOSSBACK")) << map;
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
            EXPECT_TRUE(picture.empty() || has_picture(picture)) << game->name_ << " " << picture;
        // The title sequence skips a missing picture, but one at least must show.
        int title_pictures = 0;
        for (const std::string &picture : game->title_pictures_)
            title_pictures += has_picture(picture) ? 1 : 0;
        EXPECT_GT(title_pictures, 0) << game->name_;
        for (const IntermissionAnimation &animation : game->animations_)
        {
            EXPECT_TRUE(animation.level_.empty() || iwad.levels.count(animation.level_) != 0);
            EXPECT_FALSE(animation.frames_.empty()) << game->name_;
            for (const IntermissionFrame &frame : animation.frames_)
                EXPECT_TRUE(has_picture(frame.pic_)) << game->name_ << " " << frame.pic_;
        }
        for (const IntermissionMapPosition &position : game->map_positions_)
            EXPECT_EQ(iwad.levels.count(position.name_), 1u) << game->name_;
        for (const int music : {game->title_music_, game->intermission_music_})
            EXPECT_TRUE(has_music(music)) << game->name_ << " music " << music;
    }
}

INSTANTIATE_TEST_SUITE_P(Iwads, FreedoomIwadTest,
                         ::testing::Values("freedoom1.wad", "freedoom2.wad"));
}  // namespace
