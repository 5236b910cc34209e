// Levels: commands and finales, specials and autoaim, sky stretch, the EPISODE rules, the
// temporary episode, levels made on demand and the clean-up that links levels to games.

#include "ddf/level.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "ddf/colourmap.h"
#include "ddf/game.h"
#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Small level sources are read into the global level table, and the tests check the stored
// members, the warnings and the fatal errors. Levels name their episode as text while they are
// read, and DDFLevelCleanUp later turns that name into a pointer to a game, so games must be read
// before the clean-up. The fixture resets the level, game and colourmap tables and the marker hook
// around each test, as all of them are global. The hook stands in for the loaded WADs: the one
// here knows only MAP99, which lets FindByName create a level for a map that has no entry.
bool MarkerIsMap99(const char *name)
{
    return std::strcmp(name, "MAP99") == 0;
}

class LevelTest : public DDFTest
{
protected:
    // The colourmaps are read after their table is emptied and before any level, because a level
    // looks up its fog and text colourmaps by name while it is being read, and an unknown name is
    // fatal.
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFLevelInit();
        DDFGameInit();
        DDFColmapInit();
        DDFSetLevelMarkerHook(nullptr);
        DDFReadColourmaps(
            "<COLOURMAPS>[FOGGY] GL_COLOUR = #102030; [TEXTRED] GL_COLOUR = #FF0000;");
    }
    // The hook is cleared as well as the tables: left in place, it would let lookups in later
    // tests create levels.
    void TearDown() override
    {
        DDFSetLevelMarkerHook(nullptr);
        DDFLevelInit();
        DDFGameInit();
        DDFColmapInit();
        DDFTest::TearDown();
    }

    // Puts the body into the entry L, with EPISODE already given because an entry without one is
    // fatal. Each call replaces L in its old place, so a reference from an earlier call shows the
    // newest values. The reader must have accepted the body, since the lookup is not checked for
    // null.
    const LevelDefinition &Read(const std::string &body)
    {
        DDFReadLevels("<LEVELS>[L] EPISODE = E; " + body);
        return *level_definitions.FindByName("L");
    }
};

TEST_F(LevelTest, CommandsFillTheirMembers)
{
    const LevelDefinition &level = Read(
        "LUMPNAME = MAP07; DESCRIPTION = \"Dead Simple\"; AUTHOR = \"Someone\";"
        "NAME_GRAPHIC = CWILV06; SKY_TEXTURE = SKY1; SKY_SCROLL_X = -50%; SKY_SCROLL_Y = 150%;"
        "MUSIC_ENTRY = 39; SURROUND_FLAT = FLOOR7_1; NEXT_MAP = MAP08; SECRET_MAP = MAP31;"
        "AUTOTAG = 666; PARTIME = 30; STATS = NONE; LEAVING_BACKGROUND = INTERPIC;"
        "ENTERING_BACKGROUND = WIMAP1; INDOOR_FOG_COLOR = FOGGY; INDOOR_FOG_DENSITY = 25%;"
        "OUTDOOR_FOG_COLOR = FOGGY; OUTDOOR_FOG_DENSITY = 50%; LIGHTING = DOOM;");
    EXPECT_EQ(level.lump_, "MAP07");
    EXPECT_EQ(level.description_, "Dead Simple");
    EXPECT_EQ(level.author_, "Someone");
    EXPECT_EQ(level.name_graphic_, "CWILV06");
    EXPECT_EQ(level.sky_, "SKY1");
    // Percentages are stored as fractions and may be negative or above 100%: -50% becomes -0.5 and
    // 150% becomes 1.5.
    EXPECT_FLOAT_EQ(level.sky_scroll_x_, -0.5f);
    EXPECT_FLOAT_EQ(level.sky_scroll_y_, 1.5f);
    EXPECT_EQ(level.music_, 39);
    EXPECT_EQ(level.surround_, "FLOOR7_1");
    EXPECT_EQ(level.next_map_name_, "MAP08");
    EXPECT_EQ(level.secret_map_name_, "MAP31");
    EXPECT_EQ(level.autotag_, 666);
    // The par time is multiplied by 35 when read, so 30 is stored as 1050.
    EXPECT_EQ(level.par_time_, 30 * 35);
    EXPECT_EQ(level.episode_name_, "E");
    EXPECT_EQ(level.wistyle_, kIntermissionStyleNone);
    EXPECT_EQ(level.leaving_background_, "INTERPIC");
    EXPECT_EQ(level.entering_background_, "WIMAP1");
    EXPECT_EQ(level.indoor_fog_colourmap_, colourmaps.FindByName("FOGGY"));
    // The colour is stored with FF as its lowest byte, so #102030 becomes 0x102030FF. The level
    // keeps this value beside the pointer to the colourmap.
    EXPECT_EQ(level.indoor_fog_colour_, 0x102030FFu);
    EXPECT_EQ(level.outdoor_fog_colour_, 0x102030FFu);
    EXPECT_FLOAT_EQ(level.indoor_fog_density_, 0.25f);
    EXPECT_FLOAT_EQ(level.outdoor_fog_density_, 0.5f);
    // SKY_STRETCH does not appear in the body, and the member shows that with a value of its own.
    EXPECT_EQ(level.sky_stretch_, kSkyStretchNotGiven);
    EXPECT_EQ(level.episode_, nullptr);  // linked at clean-up
}

// The prefix picks one of two separate finale records, PRE or END. Each test value is set in one
// record only, so a command that reached the wrong one would be noticed.
TEST_F(LevelTest, FinalesBeforeAndAfter)
{
    const LevelDefinition &level = Read(
        "PRE.TEXT = \"Before\"; PRE.TEXT_FLAT = FLOOR4_8; PRE.TEXT_SPEED = 1.5;"
        "PRE.TEXT_WAIT = 100; PRE.COLOURMAP = TEXTRED; PRE.MUSIC = 30;"
        "END.TEXT_GRAPHIC = BOSSBACK; END.GRAPHIC = PFUB1; END.GRAPHIC = PFUB2;"
        "END.GRAPHIC_WAIT = 2; END.MOVIE = \"outro\"; END.CAST = TRUE; END.BUNNY = TRUE;");
    EXPECT_EQ(level.pre_finale_.text_, "Before");
    EXPECT_EQ(level.pre_finale_.text_flat_, "FLOOR4_8");
    EXPECT_FLOAT_EQ(level.pre_finale_.text_speed_, 1.5f);
    // TEXT_WAIT is stored as written, unlike GRAPHIC_WAIT, which is multiplied by 35: the 2 above
    // is checked as 70 below.
    EXPECT_EQ(level.pre_finale_.text_wait_, 100);
    EXPECT_EQ(level.pre_finale_.text_colourmap_, colourmaps.FindByName("TEXTRED"));
    EXPECT_EQ(level.pre_finale_.music_, 30);
    EXPECT_TRUE(level.pre_finale_.pictures_.empty());
    EXPECT_EQ(level.end_finale_.text_graphic_, "BOSSBACK");
    // Repeating GRAPHIC adds a picture and does not replace the last one, and the order of the
    // commands is kept.
    EXPECT_EQ(level.end_finale_.pictures_, (std::vector<std::string>{"PFUB1", "PFUB2"}));
    EXPECT_EQ(level.end_finale_.picture_wait_, 70);
    EXPECT_EQ(level.end_finale_.movie_, "outro");
    EXPECT_TRUE(level.end_finale_.cast_);
    EXPECT_TRUE(level.end_finale_.bunny_);
    // No END.TEXT_SPEED or END.TEXT_WAIT was given, so 3.0 and 250 are the defaults.
    EXPECT_FLOAT_EQ(level.end_finale_.text_speed_, 3.0f);
    EXPECT_EQ(level.end_finale_.text_wait_, 250);
    EXPECT_FALSE(level.pre_finale_.cast_);
}

TEST_F(LevelTest, SkyStretchWords)
{
    // Words match in any case but only as a whole: STRETCHY is not taken for STRETCH. A word that
    // is not known gives -1.
    const struct
    {
        const char *word;
        int32_t value;
    } cases[] = {
        {"MIRROR", 0},  {"repeat", 1}, {"stretch", 2},
        {"Vanilla", 3}, {"FILL", -1},  {"STRETCHY", -1},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Read(std::string("SKY_STRETCH = ") + test.word + ";").sky_stretch_, test.value)
            << test.word;
}

TEST_F(LevelTest, SpecialsForceFeaturesOnAndOff)
{
    // Each special sets a bit in one mask and clears it in the other, so the last one named wins.
    // NO_ moves the feature to the off mask, and USER_ clears it from both, which forces nothing.
    // TELEPORT_RESPAWN and NORMAL_BLOOD work the other way round: naming them forces the opposite
    // feature off.
    const struct
    {
        const char *specials;
        int32_t on;
        int32_t off;
    } cases[] = {
        {"SPECIAL = JUMPING;", kLevelFeatureJumping, 0},
        {"SPECIAL = NO_JUMPING;", 0, kLevelFeatureJumping},
        {"SPECIAL = JUMPING; SPECIAL = NO_JUMPING;", 0, kLevelFeatureJumping},
        {"SPECIAL = NO_JUMPING; SPECIAL = USER_JUMPING;", 0, 0},
        {"SPECIAL = JUMPING; SPECIAL = USER_JUMPING;", 0, 0},
        {"SPECIAL = FREELOOK, CHEATS;", kLevelFeatureMlook | kLevelFeatureCheats, 0},
        {"SPECIAL = TELEPORT_RESPAWN;", 0, kLevelFeatureResurrectRespawn},
        {"SPECIAL = NORMAL_BLOOD;", 0, kLevelFeatureMoreBlood},
        {"SPECIAL = CROUCHING, WEAPON_KICK, LIMIT_ZOOM, EXTRAS, RESET_PLAYER;",
         kLevelFeatureCrouching | kLevelFeatureWeaponKick | kLevelFeatureLimitZoom |
             kLevelFeatureExtras | kLevelFeatureResetPlayer,
         0},
        // One autoaim mode at most, by priority.
        {"SPECIAL = AUTOAIM, AUTOAIM_FULL_SNAP;", kLevelFeatureAutoaimFullSnap, 0},
        {"SPECIAL = AUTOAIM_VERTICAL, AUTOAIM;", kLevelFeatureAutoaim, 0},
        {"SPECIAL = AUTOAIM_VERTICAL, AA_MLOOK;", kLevelFeatureAutoaimVerticalSnap, 0},
        {"SPECIAL = AUTOAIM_VERTICAL;", kLevelFeatureAutoaimVertical, 0},
        // Any autoaim mode forced off forces autoaim off as a whole.
        {"SPECIAL = NO_AUTOAIM_VERTICAL;", 0, kLevelFeatureAutoaim},
        {"SPECIAL = NO_AUTOAIM_FULL_SNAP, NO_AA_MLOOK;", 0, kLevelFeatureAutoaim},
    };
    for (const auto &test : cases)
    {
        const LevelDefinition &level = Read(test.specials);
        // The masks are compared whole, so a stray bit for another feature fails the case as well.
        // Read starts L afresh each time, which keeps one case from leaking into the next.
        EXPECT_EQ(level.force_on_, test.on) << test.specials;
        EXPECT_EQ(level.force_off_, test.off) << test.specials;
    }
}

TEST_F(LevelTest, ProblemsAndTheDeprecatedSpecial)
{
    ConsoleCapture console;
    // Four faulty commands come before a good one. The faults produce messages only, and
    // MUSIC_ENTRY at the end shows that the rest of the entry is still read.
    const LevelDefinition &level = Read(
        "SPECIAL = TRANSLUCENCY; SPECIAL = WOBBLE; STATS = FANCY; SHADE = 1; MUSIC_ENTRY = 3;");
    EXPECT_THAT(console.Text(), HasSubstr("Level special 'TRANSLUCENCY' is deprecated."));
    EXPECT_THAT(console.Text(), HasSubstr("DDFLevelGetSpecials: Unknown level special: WOBBLE"));
    EXPECT_THAT(console.Text(), HasSubstr("DDFLevelGetWistyle: Unknown stats: FANCY"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown levels.ddf command: SHADE"));
    // Neither the deprecated special nor the unknown one sets a bit, and the unknown STATS word
    // leaves the Doom style in place.
    EXPECT_EQ(level.force_on_, 0);
    EXPECT_EQ(level.wistyle_, kIntermissionStyleDoom);
    EXPECT_EQ(level.music_, 3);
}

TEST_F(LevelTest, FatalForms)
{
    // The case with MAP05 as its own template shows that an entry cannot be found as a template
    // while it is itself being read for the first time.
    const struct
    {
        const char *text;
        const char *message;
    } cases[] = {
        {"[MAP05] SKY_TEXTURE = SKY1;", "Level entry must have an EPISODE name!"},
        {"[++MAP05] EPISODE = E;", "Unknown level to extend: MAP05"},
        {"[MAP05] EPISODE = E; TEMPLATE = MAP06;", "Unknown level template: 'MAP06'"},
        {"[MAP05] EPISODE = E; TEMPLATE = MAP05;", "Unknown level template: 'MAP05'"},
        {"[MAP05] EPISODE = E; INDOOR_FOG_COLOR = NOSUCH;", "NOSUCH"},
    };
    for (const auto &test : cases)
    {
        // Each read runs in a child process that exits, so the table of the test itself stays
        // empty and every case starts without levels.
        EXPECT_EXIT(DDFReadLevels(std::string("<LEVELS>") + test.text),
                    ::testing::ExitedWithCode(1), HasSubstr(test.message))
            << test.text;
    }
}

TEST_F(LevelTest, ReplacementExtensionAndTemplate)
{
    DDFReadLevels(
        "<LEVELS>[MAP01] EPISODE = E; SKY_TEXTURE = SKY1; END.GRAPHIC = A; SPECIAL = JUMPING;");
    // This pointer is used after three further reads, so the test depends on an entry staying at
    // the same address when it is extended or replaced.
    LevelDefinition *first = level_definitions.FindByName("MAP01");
    DDFReadLevels("<LEVELS>[++MAP01] NEXT_MAP = MAP02;");
    // The ++ form changes only what it names: the sky from the first read stays beside the new
    // NEXT_MAP.
    EXPECT_EQ(first->sky_, "SKY1");
    EXPECT_EQ(first->next_map_name_, "MAP02");

    // No EPISODE is needed here because the template supplies it. The copy keeps its own name, and
    // a command after TEMPLATE overrides the copied value.
    DDFReadLevels("<LEVELS>[MAP02] TEMPLATE = MAP01; NEXT_MAP = MAP03;");
    const LevelDefinition *copy = level_definitions.FindByName("MAP02");
    EXPECT_EQ(copy->name_, "MAP02");
    EXPECT_EQ(copy->episode_name_, "E");
    EXPECT_EQ(copy->sky_, "SKY1");
    EXPECT_EQ(copy->end_finale_.pictures_, (std::vector<std::string>{"A"}));
    EXPECT_EQ(copy->force_on_, kLevelFeatureJumping);
    EXPECT_EQ(copy->next_map_name_, "MAP03");

    // A plain entry of the same name starts again from the defaults, in the same place.
    DDFReadLevels("<LEVELS>[MAP01] EPISODE = F;");
    EXPECT_EQ(level_definitions.Count(), 2);
    // The old object is reset and reused at index 0. Pointers to it stay valid, but what they show
    // has gone back to the defaults.
    EXPECT_EQ(level_definitions.At(0), first);
    EXPECT_EQ(first->sky_, "");
    EXPECT_TRUE(first->end_finale_.pictures_.empty());
    EXPECT_EQ(first->force_on_, 0);
    EXPECT_EQ(first->episode_name_, "F");
}

TEST_F(LevelTest, TemplateCopiesTheEpisodeNameNotThePointer)
{
    DDFReadGames("<GAMES>[E]");
    DDFReadLevels("<LEVELS>[A] EPISODE = E;");
    // The clean-up runs before B is read, so A already holds a linked pointer when it is copied. B
    // must still start with null and get its link from the second clean-up.
    DDFLevelCleanUp();
    ASSERT_EQ(level_definitions.FindByName("A")->episode_, game_definitions.FindByName("E"));
    DDFReadLevels("<LEVELS>[B] TEMPLATE = A;");
    LevelDefinition *b = level_definitions.FindByName("B");
    EXPECT_EQ(b->episode_name_, "E");
    EXPECT_EQ(b->episode_, nullptr);
    DDFLevelCleanUp();
    EXPECT_EQ(b->episode_, game_definitions.FindByName("E"));
}

TEST_F(LevelTest, FindByNameAndTheTemporaryEpisode)
{
    EXPECT_EQ(level_definitions.FindByName(""), nullptr);
    EXPECT_EQ(level_definitions.FindByName(nullptr), nullptr);
    // Two entries of one name in a single source leave one level, with the values of the second.
    // The lookup ignores case and blanks, so "map 01" finds MAP01.
    DDFReadLevels("<LEVELS>[MAP01] EPISODE = E; [MAP01] EPISODE = F;");
    EXPECT_EQ(level_definitions.FindByName("map 01")->episode_name_, "F");

    // An entry whose episode name is empty (only code can make one) gets a temporary one.
    LevelDefinition *bare = new LevelDefinition;
    bare->name_ = "BARE";
    level_definitions.Add(bare);
    // The lookup changes the level it finds: an empty episode name is filled in, a temporary game
    // is attached and the sky becomes SKY1.
    EXPECT_EQ(level_definitions.FindByName("BARE"), bare);
    EXPECT_EQ(bare->episode_name_, "TEMPEPI");
    ASSERT_NE(bare->episode_, nullptr);
    EXPECT_EQ(bare->episode_->name_, "TEMPEPI");
    EXPECT_EQ(bare->sky_, "SKY1");
    EXPECT_EQ(game_definitions.FindByName("TEMPEPI"), nullptr);  // not a listed game
}

TEST_F(LevelTest, LevelsAreMadeOnDemandForLevelMarkers)
{
    DDFReadLevels("<LEVELS>[MAP01] EPISODE = E;");
    EXPECT_EQ(level_definitions.FindByName("MAP99"), nullptr);  // no hook: nothing made
    DDFSetLevelMarkerHook(MarkerIsMap99);
    EXPECT_EQ(level_definitions.FindByName("MAP98"), nullptr);  // no such marker
    // WAD lump names hold at most eight characters, so this name of eleven cannot be a level
    // marker.
    EXPECT_EQ(level_definitions.FindByName("LONGERTHAN8"), nullptr);
    // The hook compares exactly and accepts only "MAP99", so the name is put into upper case
    // before the hook is asked. The new level still keeps the spelling of the request in its name,
    // lump and description.
    LevelDefinition *made = level_definitions.FindByName("map99");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name_, "map99");
    EXPECT_EQ(made->lump_, "map99");
    EXPECT_EQ(made->description_, "map99");
    EXPECT_EQ(made->episode_name_, "TEMPEPI");
    ASSERT_NE(made->episode_, nullptr);
    EXPECT_EQ(made->sky_, "SKY1");
    // The lookup has added an entry to the table, after MAP01. Code that walks the levels by index
    // must expect the count to grow when FindByName is called with a hook set.
    EXPECT_EQ(level_definitions.Count(), 2);
    EXPECT_EQ(level_definitions.At(1), made);
    EXPECT_EQ(level_definitions.FindByName("MAP99"), made);  // made once
    EXPECT_EQ(level_definitions.Count(), 2);
    // Only a map the WADs hold can be extended without an entry.
    EXPECT_EXIT(DDFReadLevels("<LEVELS>[++MAP98] SKY_TEXTURE = SKY2;"),
                ::testing::ExitedWithCode(1), HasSubstr("Unknown level to extend: MAP98"));
}

TEST_F(LevelTest, AMapOfTheWadsCanBeExtendedOrCopiedWithoutAnEntry)
{
    DDFReadGames("<GAMES>[DOOM2]");
    DDFSetLevelMarkerHook(MarkerIsMap99);
    // Extending MAP99 first creates it through the hook and then applies SKY3. TEMPLATE then finds
    // that same entry, so only two levels exist afterwards.
    DDFReadLevels("<LEVELS>[++MAP99] SKY_TEXTURE = SKY3; [COPY] TEMPLATE = MAP99; PARTIME = 5;");
    ASSERT_EQ(level_definitions.Count(), 2);
    LevelDefinition *extended = level_definitions.At(0);
    EXPECT_EQ(extended->name_, "MAP99");
    EXPECT_EQ(extended->lump_, "MAP99");
    EXPECT_EQ(extended->sky_, "SKY3");
    EXPECT_EQ(extended->episode_name_, "TEMPEPI");
    LevelDefinition *copy = level_definitions.FindByName("COPY");
    // The lump is copied along with the rest, so COPY refers to the map data of MAP99 under a name
    // of its own.
    EXPECT_EQ(copy->lump_, "MAP99");
    EXPECT_EQ(copy->sky_, "SKY3");
    EXPECT_EQ(copy->episode_name_, "TEMPEPI");
    EXPECT_EQ(copy->par_time_, 5 * 35);

    // Both keep a temporary episode at clean-up, without a word about a missing game.
    GameDefinition *const temporary = extended->episode_;
    ConsoleCapture console;
    DDFLevelCleanUp();
    // TEMPEPI is not in the list of games, so an ordinary link by name would fail and print a
    // warning. The clean-up has to recognise levels with a temporary episode and pass over the
    // search.
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(extended->episode_, temporary);
    // The template brought over only the episode name, so this pointer was supplied by the
    // clean-up.
    ASSERT_NE(copy->episode_, nullptr);
    EXPECT_EQ(copy->episode_->name_, "TEMPEPI");

    // A plain entry for such a map starts from the defaults and names its own episode.
    DDFReadLevels("<LEVELS>[MAP99] EPISODE = DOOM2;");
    EXPECT_EQ(level_definitions.Count(), 2);
    // The reset also removes what the on-demand creation had filled in, the lump name and the
    // temporary episode. The level then goes through the normal link to DOOM2.
    EXPECT_EQ(extended->lump_, "");
    EXPECT_EQ(extended->episode_, nullptr);
    DDFLevelCleanUp();
    EXPECT_EQ(extended->episode_, game_definitions.FindByName("DOOM2"));
}

TEST_F(LevelTest, CleanUpLinksEpisodesAndWarnsOfMissingGames)
{
    DDFReadGames("<GAMES>[DOOM2]");
    // The name doom_2 links to the game DOOM2, as episode names also ignore case and underscores.
    DDFReadLevels(
        "<LEVELS>[MAP01] EPISODE = doom_2; [MAP02] EPISODE = NOGAME; SKY_TEXTURE = SKY3;");
    ConsoleCapture console;
    DDFLevelCleanUp();
    EXPECT_EQ(level_definitions.FindByName("MAP01")->episode_,
              game_definitions.FindByName("DOOM2"));
    // The missing game is reported, and the level stays playable with a temporary episode.
    EXPECT_THAT(console.Text(), HasSubstr("Cannot find episode 'NOGAME' for map entry [MAP02]"));
    const LevelDefinition *orphan = level_definitions.FindByName("MAP02");
    ASSERT_NE(orphan->episode_, nullptr);
    EXPECT_EQ(orphan->episode_->name_, "TEMPEPI");
    // The level keeps the episode name it was given, although its pointer leads to the temporary
    // game. SKY3 is kept too: the SKY1 of a temporary episode does not replace a sky the level
    // has.
    EXPECT_EQ(orphan->episode_name_, "NOGAME");
    EXPECT_EQ(orphan->sky_, "SKY3");

    // The table has to be emptied first, because the clean-up is fatal only when it finds no
    // levels at all. A missing game, as above, is just a warning.
    DDFLevelInit();
    EXPECT_EXIT(DDFLevelCleanUp(), ::testing::ExitedWithCode(1),
                HasSubstr("There are no levels defined in DDF !"));
}

TEST_F(LevelTest, ClearAllAndTheUnnamedEntry)
{
    DDFReadLevels("<LEVELS>[A] EPISODE = E;");
    DDFReadLevels("<LEVELS>\n#CLEARALL\n[B] EPISODE = E;");
    EXPECT_EQ(level_definitions.Count(), 1);
    // No hook is set in this test, so looking up the removed level gives null and does not create
    // it again.
    EXPECT_EQ(level_definitions.FindByName("A"), nullptr);
    ConsoleCapture console;
    // A missing name is not fatal, unlike a missing EPISODE: the entry is reported and stored
    // under LEVEL_WITH_NO_NAME.
    DDFReadLevels("<LEVELS>[] EPISODE = E;");
    EXPECT_THAT(console.Text(), HasSubstr("New level entry is missing a name!"));
    EXPECT_NE(level_definitions.FindByName("LEVEL_WITH_NO_NAME"), nullptr);
}
}  // namespace
