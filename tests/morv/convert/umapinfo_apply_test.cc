// The UMAPINFO application on the shipped definitions: what each entry does to the levels,
// the playlist, the games and the language overrides, the boss actions as RTS scripts, and
// the fatal map names and missing episodes.

#include "morv/convert/umapinfo_apply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ddf/colourmap.h"
#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/playlist.h"
#include "ddf/sound.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/flow/game_flow.h"
#include "morv/rts/rts_parameters.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_test_support.h"
#include "morv/rts/rts_thing_actions.h"
#include "morv/rules/level_exits.h"
#include "shipped_things.h"
#include "test_file_text.h"

namespace
{
using ::testing::HasSubstr;

// Applies short UMAPINFO texts to the shipped definitions through ApplyUMAPINFOText and then reads
// the global level, game, playlist, language and script tables to see what changed. SetUp rebuilds
// those tables from the shipped files for each test, because an applied text alters them in place
// and would otherwise show up in the next test. Tests look levels up again after applying. Boss
// action tests first read the thing definitions as well, since SetUp leaves them out, and then
// inspect the RTS scripts. Fatal cases run under EXPECT_EXIT, whose child process ends in place of
// the test run.
class UmapinfoApplyTest : public RtsTest
{
protected:
    // Old definitions are dropped before the shipped files are read, and the clean-up calls come
    // after the last read. A language must be chosen before a test runs, because the tests compare
    // what GetText returns.
    void SetUp() override
    {
        RtsTest::SetUp();
        ResetDefinitions();
        DDFReadSounds(ShippedDefinitionText("sounds.ddf"));
        DDFReadColourmaps(ShippedDefinitionText("colmap.ddf"));
        DDFReadPlaylists(ShippedDefinitionText("playlist.ddf"));
        DDFReadGames(ShippedDefinitionText("games.ddf"));
        DDFReadLevels(ShippedDefinitionText("levels.ddf"));
        DDFReadLanguages(ShippedDefinitionText("language.ldf"));
        DDFGameCleanUp();
        DDFLevelCleanUp();
        ddf_languages.ChooseByName("ENGLISH");
    }
    // Undoes SetUp in reverse: the definitions go first, then the base fixture's state.
    void TearDown() override
    {
        ResetDefinitions();
        RtsTest::TearDown();
    }
    // Covers the six tables that SetUp fills. A table newly read there needs its reset here too,
    // or its entries carry over into the next test.
    static void ResetDefinitions()
    {
        DDFLevelInit();
        DDFGameInit();
        DDFPlaylistInit();
        DDFColmapInit();
        DDFSoundInit();
        ddf_languages.Clear();
    }
    // Returns a pointer into the live table, so a test can plant values in a level before applying
    // a text. The result is null for an unknown name.
    static LevelDefinition *Level(const char *name) { return level_definitions.FindNewest(name); }
};

TEST_F(UmapinfoApplyTest, EntryChangesItsLevel)
{
    const int playlist_before = ddf_playlists.Count();
    ApplyUMAPINFOText(
        "MAP map01 {\n"
        "  levelname = \"Hello\"  author = \"Me\"  next = \"map05\"\n"
        "  skytexture = \"sky3\"  levelpic = \"cwilv04\"  music = \"D_NEWTUN\"\n"
        "  intertext = \"Line one\", \"Line two\"  partime = 45\n"
        "  exitpic = \"exit1\"  enterpic = \"enter1\"  intermusic = \"D_NEWTUN\"\n"
        "}\n");
    const LevelDefinition *level = Level("MAP01");
    ASSERT_NE(level, nullptr);
    // The text key is built from the map name as the entry spells it, so "map01" gives "map01Desc"
    // although the level is found as MAP01.
    EXPECT_EQ(level->description_, "map01Desc");
    // The stored text gains one space at each end, which is why the expected strings here and
    // below are padded.
    EXPECT_STREQ(ddf_languages.GetText("map01Desc"), " Hello ");
    EXPECT_EQ(level->author_, "Me");
    EXPECT_EQ(level->next_map_name_, "MAP05");
    // The entry has no nextsecret, so the secret exit takes the value of next.
    EXPECT_EQ(level->secret_map_name_, "MAP05");
    EXPECT_EQ(level->sky_, "SKY3");
    EXPECT_EQ(level->name_graphic_, "CWILV04");
    // Par times are given in seconds and held in tics: 45 * 35 = 1575.
    EXPECT_EQ(level->par_time_, 45 * 35);
    EXPECT_EQ(level->leaving_background_, "EXIT1");
    EXPECT_EQ(level->entering_background_, "ENTER1");
    EXPECT_EQ(level->end_finale_.text_, "map01INTERTEXT");
    EXPECT_STREQ(ddf_languages.GetText("map01INTERTEXT"), " Line one\nLine two ");
    // The entry names no interbackdrop, so this flat is the default one. The wait of 350 tics is
    // ten seconds at 35 tics a second.
    EXPECT_EQ(level->end_finale_.text_flat_, "FLOOR4_8");
    EXPECT_EQ(level->end_finale_.picture_wait_, 350);
    EXPECT_FALSE(level->end_finale_.text_after_secret_exit_);
    // One music name in two fields gives one playlist entry.
    EXPECT_EQ(ddf_playlists.Count(), playlist_before + 1);
    EXPECT_EQ(level->music_, ddf_playlists.FindNumberByInfo("D_NEWTUN"));
    EXPECT_EQ(level->end_finale_.music_, level->music_);
    const PlaylistEntry *entry = ddf_playlists.FindByNumber(level->music_);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->info_type_, kMusicInfoLump);
    EXPECT_EQ(entry->type_, kMusicTypeUnknown);
}

TEST_F(UmapinfoApplyTest, KnownMusicReusesItsPlaylistNumber)
{
    const int32_t number = ddf_playlists.FindNumberByInfo("D_RUNNIN");
    // Without this check a failed lookup could match levels that hold the same "not found" number.
    ASSERT_GE(number, 0);
    const int count = ddf_playlists.Count();
    ApplyUMAPINFOText("MAP MAP02 { music = \"D_RUNNIN\" } MAP MAP03 { music = \"D_RUNNIN\" }");
    EXPECT_EQ(ddf_playlists.Count(), count);
    EXPECT_EQ(Level("MAP02")->music_, number);
    EXPECT_EQ(Level("MAP03")->music_, number);
}

TEST_F(UmapinfoApplyTest, NewMapAfterTheLastTakesTheEpisodeOfAnEarlierEntry)
{
    // MAP33 is not a shipped level, so the entry has to create it. An earlier entry of the same
    // text, MAP01, supplies the episode.
    ApplyUMAPINFOText("MAP MAP01 { next = \"MAP33\" }\nMAP MAP33 { levelname = \"Extra\" }\n");
    const LevelDefinition *level = Level("MAP33");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->lump_, "MAP33");
    EXPECT_EQ(level->sky_, "SKY3");
    EXPECT_EQ(level->episode_name_, Level("MAP01")->episode_name_);
    EXPECT_EQ(level->episode_, Level("MAP01")->episode_);
}

TEST_F(UmapinfoApplyTest, NewMapAsFirstEntryTakesTheEpisodeOfTheLevelBelow)
{
    // Neither entry has an earlier one it can use: MAP33 comes first, and E4M10 follows a map of
    // another naming scheme. Each therefore falls back to a shipped level with a lower number, so
    // E4M10 lands in the episode of E4M8 and not in that of MAP33.
    ApplyUMAPINFOText("MAP MAP33 { }\nMAP E4M10 { }\n");
    EXPECT_EQ(Level("MAP33")->episode_name_, Level("MAP32")->episode_name_);
    EXPECT_EQ(Level("E4M10")->episode_name_, Level("E4M8")->episode_name_);
    EXPECT_EQ(Level("E4M10")->sky_, "SKY4");
}

TEST_F(UmapinfoApplyTest, NewMapWithNoLevelBelowIsFatal)
{
    // No shipped level of a seventh episode exists to borrow from, so the map cannot be placed and
    // the program exits with code 1.
    EXPECT_EXIT(ApplyUMAPINFOText("MAP E7M1 { }"), ::testing::ExitedWithCode(1),
                HasSubstr("UMAPINFO: No valid episode found for level E7M1"));
}

struct FatalName
{
    const char *text;
    const char *message;
};

TEST_F(UmapinfoApplyTest, BadMapNamesAreFatal)
{
    // Two messages are told apart: a bare MAP and EEEM1 fail as parsing errors, the other four as
    // bad names. The name is quoted in the message as the entry wrote it.
    const FatalName rows[] = {
        {"MAP MAP0A { }", "UMAPINFO: Bad map name: MAP0A!"},
        {"MAP START { }", "UMAPINFO: Bad map name: START!"},
        {"MAP E1M1X { }", "UMAPINFO: Bad map name: E1M1X!"},
        {"MAP MAP { }", "UMAPINFO: Error parsing map name: MAP!"},
        {"MAP EXMY1 { }", "UMAPINFO: Bad map name: EXMY1!"},
        {"MAP EEEM1 { }", "UMAPINFO: Error parsing map name: EEEM1!"},
    };
    for (const FatalName &row : rows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EXIT(ApplyUMAPINFOText(row.text), ::testing::ExitedWithCode(1),
                    HasSubstr(row.message));
    }
}

TEST_F(UmapinfoApplyTest, ClearedTextBeforeMap07EmptiesTheStockText)
{
    // If the shipped level had no text before it, the checks at the end would pass without the
    // clear having done anything. The text planted in MAP06 serves the same purpose for the end
    // finale.
    ASSERT_FALSE(Level("MAP07")->pre_finale_.text_.empty());
    Level("MAP06")->end_finale_.text_ = "SOMETHING";
    ApplyUMAPINFOText("MAP MAP06 { intertext = clear }");
    EXPECT_TRUE(Level("MAP07")->pre_finale_.text_.empty());
    EXPECT_TRUE(Level("MAP07")->pre_finale_.text_flat_.empty());
    EXPECT_TRUE(Level("MAP06")->end_finale_.text_.empty());
    EXPECT_TRUE(Level("MAP06")->end_finale_.text_flat_.empty());
}

TEST_F(UmapinfoApplyTest, SecretTextGoesBeforeTheSecretLevel)
{
    // MAP15 has different normal and secret exits, so its secret text is shown before MAP31. MAP10
    // has no nextsecret, which makes both exits MAP11, and its text stays on MAP10 itself.
    ApplyUMAPINFOText(
        "MAP MAP15 { next = \"MAP16\" nextsecret = \"MAP31\" intermusic = \"D_DM2INT\"\n"
        "  intertextsecret = \"Secret!\" }\n"
        "MAP MAP10 { next = \"MAP11\" intertextsecret = \"Same\" }\n");
    const LevelDefinition *secret = Level("MAP31");
    EXPECT_EQ(secret->pre_finale_.text_, "MAP31PRETEXT");
    EXPECT_STREQ(ddf_languages.GetText("MAP31PRETEXT"), " Secret! ");
    // Secret texts wait 700 tics, twice the 350 of a normal intertext.
    EXPECT_EQ(secret->pre_finale_.picture_wait_, 700);
    EXPECT_EQ(secret->pre_finale_.text_flat_, "FLOOR4_8");
    EXPECT_EQ(secret->pre_finale_.music_, Level("MAP15")->end_finale_.music_);
    // next equal to nextsecret: the text closes the level itself.
    EXPECT_EQ(Level("MAP10")->end_finale_.text_, "MAP11PRETEXT");
    EXPECT_EQ(Level("MAP10")->end_finale_.picture_wait_, 700);
    // This flag marks an end text that also belongs to the secret exit; EndFinaleOfExit is tested
    // on the same case below.
    EXPECT_TRUE(Level("MAP10")->end_finale_.text_after_secret_exit_);
}

TEST_F(UmapinfoApplyTest, TheSecretExitPlaysTheEndFinaleWithoutTheNormalText)
{
    // MAP01 parts its exits and MAP02 joins them. MAP03 gets no entry of its own, so the values
    // planted below stand for a level whose END text comes from its definition.
    ApplyUMAPINFOText(
        "MAP MAP01 { next = \"MAP02\" nextsecret = \"MAP31\" intertext = \"Normal\"\n"
        "  intertextsecret = \"Secret\" }\n"
        "MAP MAP02 { next = \"MAP03\" nextsecret = \"MAP03\" intertext = \"Normal\"\n"
        "  intertextsecret = \"Both\" }\n");
    LevelDefinition *stock = Level("MAP03");
    stock->end_finale_.text_ = "StockText";
    stock->end_finale_.music_ = 7;
    const struct
    {
        const char *map;
        bool by_secret;
        const char *text;
    } cases[] = {
        {"MAP01", false, "MAP01INTERTEXT"},
        {"MAP01", true, ""},
        // Both exits lead to one map: its text follows either.
        {"MAP02", true, "MAP03PRETEXT"},
        // A definition's own END text is not the normal exit's only.
        {"MAP03", true, "StockText"},
    };
    for (const auto &entry : cases)
    {
        SCOPED_TRACE(std::string(entry.map) + (entry.by_secret ? " secret" : " normal"));
        // EndFinaleOfExit takes the kind of exit from this global and not from an argument, so it
        // must be set before each call.
        exit_by_secret = entry.by_secret;
        const LevelDefinition *level = Level(entry.map);
        const FinaleDefinition *finale = EndFinaleOfExit(level);
        EXPECT_EQ(finale->text_, entry.text);
        // Dropping the normal text must not drop the rest: music and flat still match the level's
        // end finale in each case.
        EXPECT_EQ(finale->music_, level->end_finale_.music_);
        EXPECT_EQ(finale->text_flat_, level->end_finale_.text_flat_);
    }
    // The global outlives the test, so it goes back to the normal exit for the tests that follow.
    exit_by_secret = false;
    EXPECT_EQ(Level("MAP31")->pre_finale_.text_, "MAP31PRETEXT");
}

TEST_F(UmapinfoApplyTest, EndSequencesEndTheGame)
{
    ApplyUMAPINFOText(
        "MAP MAP02 { endpic = \"credit\" }\nMAP MAP03 { endcast = true }\n"
        "MAP MAP04 { endbunny = true }\nMAP MAP05 { endgame = true }\n");
    const LevelDefinition *pic = Level("MAP02");
    EXPECT_TRUE(pic->next_map_name_.empty());
    // An assertion, since the next check indexes the first picture.
    ASSERT_EQ(pic->end_finale_.pictures_.size(), 1u);
    EXPECT_EQ(pic->end_finale_.pictures_[0], "CREDIT");
    // The largest signed 32-bit value: at 35 tics a second the picture stays for nearly two years,
    // in effect for good.
    EXPECT_EQ(pic->end_finale_.picture_wait_, 2147483647);
    EXPECT_TRUE(Level("MAP03")->end_finale_.cast_);
    EXPECT_TRUE(Level("MAP03")->next_map_name_.empty());
    EXPECT_TRUE(Level("MAP04")->end_finale_.bunny_);
    EXPECT_TRUE(Level("MAP05")->next_map_name_.empty());
}

TEST_F(UmapinfoApplyTest, SecondFileKeepsWhatItLeavesOut)
{
    ApplyUMAPINFOText("MAP MAP01 { levelname = \"First\" author = \"A\" partime = 10 }");
    ApplyUMAPINFOText("MAP MAP01 { author = \"B\" }");
    const LevelDefinition *level = Level("MAP01");
    // The title is fetched through the level's own key, so the test holds whichever key the second
    // application leaves there.
    EXPECT_STREQ(ddf_languages.GetText(level->description_.c_str()), " First ");
    EXPECT_EQ(level->author_, "B");
    // Ten seconds from the first text, 10 * 35, since the second text gives no par time.
    EXPECT_EQ(level->par_time_, 350);
}

TEST_F(UmapinfoApplyTest, LabelAndNoIntermissionChangeNothing)
{
    // A copy, not a pointer: the level is changed in place, and a pointer would compare the level
    // with itself.
    const LevelDefinition before = *Level("MAP01");
    ApplyUMAPINFOText("MAP MAP01 { label = \"L\" nointermission = true }");
    const LevelDefinition *after = Level("MAP01");
    EXPECT_EQ(after->description_, before.description_);
    EXPECT_EQ(after->next_map_name_, before.next_map_name_);
    EXPECT_EQ(after->wistyle_, before.wistyle_);
    EXPECT_EQ(after->sky_, before.sky_);
    EXPECT_EQ(after->end_finale_.text_, before.end_finale_.text_);
}

TEST_F(UmapinfoApplyTest, EpisodeStartLosesItsPreText)
{
    // Guards the last check, which would prove nothing if the shipped level had no text to lose.
    ASSERT_FALSE(Level("MAP07")->pre_finale_.text_.empty());
    ApplyUMAPINFOText("MAP MAP07 { episode = \"M_EPI2\", \"Second\" }");
    const GameDefinition *game = game_definitions.FindByName("UMAPINFO_MAP07");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->first_map_, "MAP07");
    // The level keeps the shipped episode it names; only the new game starts there.
    EXPECT_EQ(Level("MAP07")->episode_name_, "DOOM2");
    EXPECT_TRUE(Level("MAP07")->pre_finale_.text_.empty());
}

// Collects the first monster name of each wait in a script, in state order. A wait whose first
// name is null adds nothing, so a disarmed script gives an empty list.
std::vector<std::string> WaitedNames(RadScript *script)
{
    std::vector<std::string> names;
    for (RadScriptState *state = script->first_state; state != nullptr; state = state->next)
    {
        // The parameters are untyped, and the action function is what tells their type, so the
        // cast below must come after this test.
        if (state->action != RtsActionWaitUntilDead)
            continue;
        const auto *wait = static_cast<const WaitUntilDeadParameters *>(state->parameters);
        if (wait->monster_names[0] != nullptr)
            names.push_back(wait->monster_names[0]);
    }
    return names;
}

TEST_F(UmapinfoApplyTest, BossActionWritesAScriptPerDefinitionOfTheNumber)
{
    ReadShippedThingDefinitions();
    // Both copies take 3004, the editor number of the shipped ZOMBIEMAN, so one number now stands
    // for three definitions.
    for (const char *name : {"ZOMBIE_TWO", "ZOMBIE_THREE"})
    {
        MapObjectDefinition *copy = new MapObjectDefinition;
        copy->name_ = name;
        copy->number_ = 3004;
        mapobject_definitions.Append(copy);
    }
    ApplyUMAPINFOText("MAP MAP01 { bossaction = ZombieMan, 23, 7 }");
    const std::vector<RadScript *> scripts = RtsScriptList();
    // One bossaction line gives three scripts, one for each definition with the number, and each
    // waits on a single name.
    ASSERT_EQ(scripts.size(), 3u);
    std::vector<std::string> waited;
    for (RadScript *script : scripts)
    {
        EXPECT_STREQ(script->map_name, "MAP01");
        for (const std::string &name : WaitedNames(script))
            waited.push_back(name);
    }
    EXPECT_THAT(waited, ::testing::UnorderedElementsAre("ZOMBIEMAN", "ZOMBIE_TWO", "ZOMBIE_THREE"));
}

TEST_F(UmapinfoApplyTest, BossActionClearDisarmsTheMapsWaits)
{
    ReadShippedThingDefinitions();
    // Stands in for a map script that was loaded before the UMAPINFO text is applied.
    ReadRts(
        "START_MAP E1M8\n  RADIUS_TRIGGER 0 0 -1\n    WAIT_UNTIL_DEAD BARON_OF_HELL\n"
        "    ACTIVATE_LINETYPE 23 666\n  END_RADIUS_TRIGGER\nEND_MAP\n");
    ApplyUMAPINFOText("MAP E1M8 { bossaction = clear }");
    const std::vector<RadScript *> scripts = RtsScriptList();
    // The script itself stays in the list; clearing takes away what it waits for and does not
    // delete it.
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(WaitedNames(scripts[0]).empty());
}

}  // namespace
