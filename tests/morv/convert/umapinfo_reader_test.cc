// The UMAPINFO reader on small texts: the entries each text gives, the rules that run at the
// end of an entry, the boss actions, the episode key on the shipped games, and every fatal
// message of a malformed text.

#include "morv/convert/umapinfo_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ddf/game.h"
#include "ddf/sound.h"
#include "ddf/thing_container.h"
#include "dehacked/deh_things.h"
#include "morv/test_support.h"
#include "shipped_things.h"
#include "test_file_text.h"

namespace
{
using ::testing::HasSubstr;

// Parses small UMAPINFO texts with ParseUMAPINFOText and checks the global list umapinfo_entries
// that it fills. The list is freed before and after each test, because it outlives a parse and
// many tests count its entries. Errors in a text end the process, so those tests run the parse in
// a child process and match the printed message. The episode key writes to the game definitions
// while the text is read, so its tests use a derived fixture that loads the shipped games. The
// thing name tests need no parsed text and compare the name list with the shipped things and the
// DeHackEd table.
class UmapinfoReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { FreeUMAPINFOMaps(); }
    void TearDown() override { FreeUMAPINFOMaps(); }
};

// The count is an EXPECT because an ASSERT cannot be used in a function that returns a value. With
// an empty list at() throws and the test fails. The reference lasts only until the list is next
// changed or freed.
const UmapinfoEntry &OnlyEntry()
{
    EXPECT_EQ(umapinfo_entries.size(), 1u);
    return umapinfo_entries.at(0);
}

TEST_F(UmapinfoReaderTest, ReadsEveryKeyOfAnEntry)
{
    // Keys are spelled in mixed case on purpose: LevelName and AUTHOR must match just like the
    // lower-case ones.
    ParseUMAPINFOText(
        "// a comment\n"
        "map map01 {\n"
        "  LevelName = \"Entryway\"\n  label = clear\n  AUTHOR = \"Someone\"\n"
        "  levelpic = \"CWILV00\"\n  next = \"MAP05\"\n  skytexture = \"SKY3\"\n"
        "  music = \"D_RUNNIN\"\n  endpic = \"CREDIT\"\n  exitpic = \"INTERPIC\"\n"
        "  enterpic = \"WIMAP0\"\n  interbackdrop = \"FLOOR4_8\"\n  intermusic = \"D_DM2INT\"\n"
        "  partime = 30\n  endgame = true\n  endbunny = false\n  endcast = true\n"
        "  nointermission = true\n  intertext = \"A\", \"B\"\n  intertextsecret = clear\n"
        "}\n");
    const UmapinfoEntry &entry = OnlyEntry();
    EXPECT_EQ(entry.map_name, "map01");  // stored as written
    // The "?" stands for a missing value, so an absent key fails with a readable mismatch instead
    // of an exception.
    EXPECT_EQ(entry.level_name.value_or("?"), "Entryway");
    // A cleared label is stored as "-", whereas a cleared intermission text further down is stored
    // as the word "clear". Code that uses the entry has to know both forms.
    EXPECT_EQ(entry.label.value_or("?"), "-");
    EXPECT_EQ(entry.author.value_or("?"), "Someone");
    EXPECT_STREQ(entry.level_picture, "CWILV00");
    EXPECT_STREQ(entry.next_map, "MAP05");
    EXPECT_STREQ(entry.secret_next_map, "MAP05");  // next stands in for nextsecret
    EXPECT_STREQ(entry.sky_texture, "SKY3");
    EXPECT_STREQ(entry.music, "D_RUNNIN");
    EXPECT_STREQ(entry.end_picture, "CREDIT");
    EXPECT_STREQ(entry.exit_picture, "INTERPIC");
    EXPECT_STREQ(entry.enter_picture, "WIMAP0");
    EXPECT_STREQ(entry.intermission_backdrop, "FLOOR4_8");
    EXPECT_STREQ(entry.intermission_music, "D_DM2INT");
    // Seconds become tics while reading: 30 * 35 = 1050.
    EXPECT_EQ(entry.par_time, 1050);
    // The switches are numbers, not bools: 1 for true and 0 for false.
    EXPECT_EQ(entry.end_game, 1);
    EXPECT_EQ(entry.end_bunny, 0);
    EXPECT_EQ(entry.end_cast, 1);
    EXPECT_EQ(entry.no_intermission, 1);
    // Several strings are joined with a newline and no padding; the spaces seen in the language
    // texts are added when the entry is applied.
    EXPECT_EQ(entry.intermission_text.value_or("?"), "A\nB");
    EXPECT_EQ(entry.secret_intermission_text.value_or("?"), "clear");
    EXPECT_EQ(entry.boss_action_count, 0);
}

// Level names, authors and labels longer than a screen can show are clipped where they are
// read, never inside a UTF-8 sequence, each with a warning naming the key, map and source.
TEST_F(UmapinfoReaderTest, LongNamesAreClippedWithAWarning)
{
    // Has to exist before the parse, or the warnings would not be captured.
    MessageCapture messages;
    const std::string giant(20000, 'x');
    // 127 letters, then a two-byte letter across the bound.
    const std::string accented = std::string(127, 'a') + "\xC3\xA9" + "tail";
    // The first label has exactly the longest allowed length, so it must pass unclipped and
    // without a warning.
    ParseUMAPINFOText("MAP MAP01 { levelname = \"" + giant + "\" author = \"" + accented +
                          "\" label = \"" + std::string(kLongestUmapinfoName, 'L') +
                          "\" }\nMAP MAP02 { label = \"" + giant + "\" }",
                      "UMAPINFO in long.wad");
    ASSERT_EQ(umapinfo_entries.size(), 2u);
    EXPECT_EQ(umapinfo_entries[0].level_name.value_or("?"), std::string(kLongestUmapinfoName, 'x'));
    EXPECT_EQ(umapinfo_entries[0].author.value_or("?"), std::string(127, 'a'));
    EXPECT_EQ(umapinfo_entries[0].label.value_or("?"), std::string(kLongestUmapinfoName, 'L'));
    EXPECT_EQ(umapinfo_entries[1].label.value_or("?"), std::string(kLongestUmapinfoName, 'x'));
    // Comparing the whole text also proves that nothing else was printed, such as a warning for
    // the label of MAP01.
    EXPECT_EQ(
        messages.Text(),
        "WARNING: UMAPINFO: Entry for \"levelname\" of MAP01 in UMAPINFO in long.wad over 128 "
        "characters, clipped!\n"
        "WARNING: UMAPINFO: Entry for \"author\" of MAP01 in UMAPINFO in long.wad over 128 "
        "characters, clipped!\n"
        "WARNING: UMAPINFO: Entry for \"label\" of MAP02 in UMAPINFO in long.wad over 128 "
        "characters, clipped!\n");
}

// The par time is held to what 32 bits of tics take before it is multiplied.
TEST_F(UmapinfoReaderTest, ParTimesPastThirtyTwoBitsOfTicsAreClamped)
{
    // The longest par time in whole seconds: 61356675 * 35 = 2147483625, which is 22 below
    // INT32_MAX. One second more would overflow.
    const int longest = INT32_MAX / 35;
    // Negative values are clamped to the same size with the sign kept. The last two rows sit on
    // either side of the bound: 61356675 passes silently, while 61356676 is cut back by one and
    // warned about.
    const struct
    {
        const char *value;
        int32_t tics;
        bool warned;
    } cases[] = {
        {"30", 1050, false},
        {"-2147483648", -longest * 35, true},
        {"2147483647", longest * 35, true},
        {"61356675", 61356675 * 35, false},  // INT32_MAX / 35
        {"61356676", longest * 35, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        // Each row needs an empty list, since OnlyEntry expects a single entry. The capture is
        // also made anew for each row, so a warning from one row cannot count for the next.
        FreeUMAPINFOMaps();
        MessageCapture messages;
        ParseUMAPINFOText(std::string("MAP MAP01 { partime = ") + c.value + " }", "UMAPINFO");
        EXPECT_EQ(OnlyEntry().par_time, c.tics);
        EXPECT_EQ(messages.Text().find("\"partime\" of MAP01 in UMAPINFO out of range") !=
                      std::string::npos,
                  c.warned);
    }
}

TEST_F(UmapinfoReaderTest, LaterEntryForTheSameMapReplacesTheFirstWholly)
{
    // The third entry matches the first in spite of its different case. It takes over the first
    // position, so the order of maps stays, and nothing of the old entry is merged in.
    ParseUMAPINFOText(
        "MAP MAP01 { levelname = \"One\" music = \"D_RUNNIN\" }\n"
        "MAP MAP02 { levelname = \"Two\" }\n"
        "MAP map01 { author = \"Me\" intertext = \"X\" intertext = \"Y\", \"Z\" }\n");
    ASSERT_EQ(umapinfo_entries.size(), 2u);
    const UmapinfoEntry &first = umapinfo_entries[0];
    EXPECT_EQ(first.map_name, "map01");
    EXPECT_FALSE(first.level_name.has_value());
    // An unset name of this kind is an empty string, not null.
    EXPECT_STREQ(first.music, "");
    EXPECT_EQ(first.author.value_or("?"), "Me");
    EXPECT_EQ(first.intermission_text.value_or("?"), "Y\nZ");  // the later occurrence wins
    EXPECT_EQ(umapinfo_entries[1].map_name, "MAP02");
}

TEST_F(UmapinfoReaderTest, UnknownKeysAreSkippedWithTheirValue)
{
    // One skipped value is a bare number and the other a quoted string. The levelname between them
    // shows that reading picks up again at the next key.
    ParseUMAPINFOText("MAP MAP01 { fancykey = 12 levelname = \"One\" other = \"x\" }");
    EXPECT_EQ(OnlyEntry().level_name.value_or("?"), "One");
}

TEST_F(UmapinfoReaderTest, ExitPictureIsLentToTheNextEntrysEnterPicture)
{
    ParseUMAPINFOText(
        "MAP MAP01 { next = \"MAP02\" exitpic = \"EXITA\" }\n"
        "MAP MAP02 { next = \"MAP03\" }\n"
        "MAP MAP03 { enterpic = \"OWN\" }\n"
        "MAP map02x { }\n");
    ASSERT_EQ(umapinfo_entries.size(), 4u);
    // MAP02 sets no enterpic of its own and MAP01 leads to it, so it takes the exit picture of
    // MAP01.
    EXPECT_STREQ(umapinfo_entries[1].enter_picture, "EXITA");
    EXPECT_STREQ(umapinfo_entries[2].enter_picture, "OWN");
    // The name map02x begins like MAP02 but is another map, so a match on the beginning alone must
    // not lend it the picture.
    EXPECT_STREQ(umapinfo_entries[3].enter_picture, "");
    // Filled from next, as the entry gives no nextsecret.
    EXPECT_STREQ(umapinfo_entries[0].secret_next_map, "MAP02");
}

TEST_F(UmapinfoReaderTest, BossActionsKeepTheRuleOfTagZero)
{
    // Tag zero is kept for special 11 but not for 23, so the middle line is dropped. The same
    // special 23 is kept in the third line, where the tag is 5.
    ParseUMAPINFOText(
        "MAP MAP07 {\n"
        "  bossaction = Cyberdemon, 11, 0\n"
        "  bossaction = Cyberdemon, 23, 0\n"
        "  bossaction = zombieman, 23, 5\n"
        "}\n");
    const UmapinfoEntry &entry = OnlyEntry();
    ASSERT_EQ(entry.boss_action_count, 2);
    // The count and the vector are kept side by side and must agree for an entry that has actions.
    ASSERT_EQ(entry.boss_actions.size(), 2u);
    // Thing names are turned into editor numbers during reading, in any case: Cyberdemon gives 16
    // and zombieman gives 3004.
    EXPECT_EQ(entry.boss_actions[0].thing_number, 16);
    EXPECT_EQ(entry.boss_actions[0].line_special, 11);
    EXPECT_EQ(entry.boss_actions[0].tag, 0);
    EXPECT_EQ(entry.boss_actions[1].thing_number, 3004);
    EXPECT_EQ(entry.boss_actions[1].line_special, 23);
    EXPECT_EQ(entry.boss_actions[1].tag, 5);
}

TEST_F(UmapinfoReaderTest, BossActionClearEmptiesAndALaterActionRestartsTheCount)
{
    ParseUMAPINFOText(
        "MAP E1M8 { bossaction = BaronOfHell, 23, 666 bossaction = clear }\n"
        "MAP E2M8 { bossaction = clear bossaction = Cyberdemon, 52, 0 }\n");
    ASSERT_EQ(umapinfo_entries.size(), 2u);
    // A count of -1 means the actions were cleared, which differs from 0, an entry that never
    // names any.
    EXPECT_EQ(umapinfo_entries[0].boss_action_count, -1);
    EXPECT_TRUE(umapinfo_entries[0].boss_actions.empty());
    // Counting starts afresh after a clear. Simply adding one to -1 would give 0 and lose the
    // action.
    EXPECT_EQ(umapinfo_entries[1].boss_action_count, 1);
}

TEST_F(UmapinfoReaderTest, BossActionOnAThingWithoutEditorNumberIsSkipped)
{
    // Without a thing definition that stands for the DeHackEd thing the line is dropped.
    ParseUMAPINFOText("MAP MAP01 {\n  bossaction = Rocket, 23, 5\n  levelname = \"L\"\n}\n");
    // A dropped line leaves the count at 0 and does not stop the parse: the levelname after it is
    // still read.
    EXPECT_EQ(OnlyEntry().boss_action_count, 0);
    EXPECT_EQ(OnlyEntry().level_name.value_or("?"), "L");
}

TEST(UmapinfoThingNames, ListHasItsPublishedShape)
{
    const UmapinfoThingName *list = UmapinfoThingNameList();
    int numbered = 0;
    for (int index = 0; index < kUmapinfoThingNameCount; index++)
        numbered += list[index].editor_number > 0 ? 1 : 0;
    // An entry without an editor number holds a value that is not positive, so the sum counts just
    // the numbered ones.
    EXPECT_EQ(numbered, 121);
    EXPECT_STREQ(list[0].name, "DoomPlayer");
    EXPECT_STREQ(list[136].name, "BrainStem");
    EXPECT_STREQ(list[144].name, "MusicChanger");
    // From here the names carry their own index, counted from zero.
    EXPECT_STREQ(list[145].name, "Deh_Actor_145");
    EXPECT_STREQ(list[249].name, "Deh_Actor_249");
    uint32_t packed = 0;
    ASSERT_TRUE(LookUpUmapinfoThingName("MBFHELPERDOG", &packed));
    // The result packs two values: the editor number in the upper 16 bits and the position,
    // counted from one, in the lower 16. The dog is number 888 at position 140, which is index
    // 139.
    EXPECT_EQ(packed, (888u << 16) | 140u);
    ASSERT_TRUE(LookUpUmapinfoThingName("deh_actor_200", &packed));
    // An entry without an editor number has 0xFFFF in the upper half, the low 16 bits of -1. Index
    // 200 gives position 201.
    EXPECT_EQ(packed, (0xFFFFu << 16) | 201u);
    EXPECT_FALSE(LookUpUmapinfoThingName("DehActor200", &packed));  // '_' is not skipped
}

// Every editor number of the list belongs to a shipped thing definition, but the MBF helper
// dog's: the definitions package has no dog, so a boss action on it finds no thing.
TEST(UmapinfoThingNames, EditorNumbersAreThoseOfShippedThings)
{
    // There is no fixture here, so the test loads the things it searches.
    ReadShippedThingDefinitions();
    const UmapinfoThingName *list = UmapinfoThingNameList();
    for (int index = 0; index < kUmapinfoThingNameCount; index++)
    {
        if (list[index].editor_number <= 0 || list[index].editor_number == 888)
            continue;
        EXPECT_NE(mapobject_definitions.FindByNumber(list[index].editor_number), nullptr)
            << list[index].name << " " << list[index].editor_number;
    }
}

// Position p of the list is the DeHackEd converter's thing p - 1 (its first 146 rows are the
// served game's things): the editor numbers of the two agree, and an actor without one is a
// thing without one. Only the UMAPINFO list leaves the two beta items and the music changer
// without the numbers the DeHackEd table gives them (2016, 2017, 14164).
TEST(UmapinfoThingNames, PositionsAndEditorNumbersAgreeWithTheDehackedThingTable)
{
    const std::set<std::string> unnumbered_in_the_list = {"EvilSceptre", "UnholyBible",
                                                          "MusicChanger"};
    const UmapinfoThingName *list = UmapinfoThingNameList();
    // The loop index serves both tables, since it counts from zero in each; the position printed
    // on a failure is one higher.
    for (int32_t mt_num = 0; mt_num < kTotalDehackedMapObjectTypesPortCompatibility; mt_num++)
    {
        const int32_t listed = list[mt_num].editor_number;
        const int32_t table = GetThingTableRow(mt_num).doomednum;
        if (unnumbered_in_the_list.count(list[mt_num].name) != 0)
        {
            // The exceptions are checked from both sides: the list must lack the number and the
            // table must have one. If either changes, the test fails and the set of exceptions has
            // to be revised.
            EXPECT_EQ(listed, -1) << list[mt_num].name;
            EXPECT_GT(table, 0) << list[mt_num].name;
            continue;
        }
        // Any value that is not positive means "no number", so both sides are brought to -1 first.
        // A 0 in one table and a -1 in the other then count as equal.
        EXPECT_EQ(listed > 0 ? listed : -1, table > 0 ? table : -1)
            << list[mt_num].name << " at position " << mt_num + 1 << " is "
            << GetThingName(mt_num);
    }
}

// ---- episode ------------------------------------------------------------------------------

class UmapinfoEpisodeTest : public UmapinfoReaderTest
{
protected:
    // The games are emptied before the shipped ones are read, so games made by an earlier test do
    // not change the counts taken here.
    void SetUp() override
    {
        UmapinfoReaderTest::SetUp();
        DDFGameInit();
        DDFReadSounds(ShippedDefinitionText("sounds.ddf"));
        DDFReadGames(ShippedDefinitionText("games.ddf"));
    }
    // An episode key may have changed or added games, and freeing the UMAPINFO entries does not
    // undo that.
    void TearDown() override
    {
        DDFGameInit();
        UmapinfoReaderTest::TearDown();
    }
    // Gives the first game in list order that starts on the map, or null if none does. The
    // comparison is exact, so the name must be written as the game stores it.
    static const GameDefinition *GameStarting(const char *map)
    {
        for (const GameDefinition *game : game_definitions)
        {
            if (game->first_map_ == map)
                return game;
        }
        return nullptr;
    }
};

TEST_F(UmapinfoEpisodeTest, NewEpisodesAreCopiesOfTheTemplate)
{
    const int before = game_definitions.Count();
    const GameDefinition *model = game_definitions.FindByName("UMAPINFO_TEMPLATE");
    // The template is itself a game in the shipped definitions; a new episode cannot be made
    // without it.
    ASSERT_NE(model, nullptr);
    // MAP01 starts a shipped game, which changes; MAP12 starts none, so a game is made.
    ParseUMAPINFOText(
        "MAP MAP01 { episode = \"M_EPI1\", \"First\", \"f\" }\n"
        "MAP MAP12 { episode = \"M_EPI2\" }\n");
    // Two episode keys, but one more game: the key of MAP01 reuses the game that already starts
    // there.
    EXPECT_EQ(game_definitions.Count(), before + 1);
    const GameDefinition *second = GameStarting("MAP12");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name_, "UMAPINFO_MAP12");  // no newline in the name
    EXPECT_EQ(second->name_graphic_, "M_EPI2");
    // The key of MAP12 gives just a picture, so the description ends up empty and is not taken
    // from anywhere else.
    EXPECT_EQ(second->description_, "");
    // No key sets the background, so a match with the template shows that the new game began as
    // its copy.
    EXPECT_EQ(second->background_, model->background_);
    const GameDefinition *first = GameStarting("MAP01");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->description_, "First");
}

TEST_F(UmapinfoEpisodeTest, AnExistingEpisodeIsChangedInPlace)
{
    // The pointer is taken before the parse. Reading the new values through it shows that this
    // very object was changed and not replaced.
    const GameDefinition *shipped = nullptr;
    for (const GameDefinition *game : game_definitions)
    {
        if (game->first_map_ == "E2M1")
            shipped = game;
    }
    ASSERT_NE(shipped, nullptr);
    const int before = game_definitions.Count();
    ParseUMAPINFOText("MAP e2m1 { episode = \"M_EPI9\", \"Nine\" }");
    EXPECT_EQ(game_definitions.Count(), before);
    // The map matches E2M1 without regard to case, but the game's new name keeps the spelling of
    // the entry.
    EXPECT_EQ(shipped->name_, "UMAPINFO_e2m1");
    EXPECT_EQ(shipped->name_graphic_, "M_EPI9");
    EXPECT_EQ(shipped->description_, "Nine");
}

TEST_F(UmapinfoEpisodeTest, ClearRemovesLaterGamesWithoutFirstMap)
{
    // A new game has no first map until one is set, which is what marks it for removal. The list
    // gets the pointer, and this test does not delete it.
    GameDefinition *loose = new GameDefinition;
    loose->name_ = "LOOSE";
    game_definitions.Add(loose);
    const int before = game_definitions.Count();
    ParseUMAPINFOText("MAP MAP01 { episode = clear }");
    // Exactly one game goes, so the shipped games that have a first map are left alone.
    EXPECT_EQ(game_definitions.Count(), before - 1);
    EXPECT_EQ(game_definitions.FindByName("LOOSE"), nullptr);
    // The template has to survive a clear, because later episode keys still copy it.
    EXPECT_NE(game_definitions.FindByName("UMAPINFO_TEMPLATE"), nullptr);
}

TEST_F(UmapinfoEpisodeTest, EpisodeWithoutTemplateIsFatal)
{
    // The template is missing in two ways: first it alone is taken out of the shipped games, then
    // the whole game list is emptied. Both must end in the same message.
    game_definitions.RemoveAllNamed("UMAPINFO_TEMPLATE");
    EXPECT_EXIT(ParseUMAPINFOText("MAP MAP40 { episode = \"M_EPI1\" }"),
                ::testing::ExitedWithCode(1), HasSubstr("No custom episode template exists"));
    DDFGameInit();
    EXPECT_EXIT(ParseUMAPINFOText("MAP MAP40 { episode = \"M_EPI1\" }"),
                ::testing::ExitedWithCode(1),
                HasSubstr("UMAPINFO: No custom episode template exists for this IWAD! Check "
                          "DDFGAME!"));
}

// ---- fatal messages -----------------------------------------------------------------------

struct FatalRow
{
    // The message may be just a part of the output, since the rows are matched as substrings.
    const char *text;
    const char *message;
};

// Names in the length rows have nine characters, one over the limit. The row with the unknown key
// shows that skipping takes a single value, so the comma after it is read where a key should be.
// The last row also has a picture of nine letters, yet the missing template is reported: this
// fixture loads no games, and that check comes first.
const FatalRow kFatalRows[] = {
    {"MAPS MAP01 { }", "Malformed UMAPINFO lump."},
    {"\"MAP\" MAP01 { }", "Malformed UMAPINFO lump."},
    {"MAP { }", "UMAPINFO: No mapname for map entry!"},
    {"MAP", "UMAPINFO: No mapname for map entry!"},
    {"MAP MAP01 levelname = \"x\" }", "Malformed UMAPINFO lump: missing '{'"},
    {"MAP MAP01 { levelname = \"x\"", "Malformed UMAPINFO lump: unclosed block"},
    {"MAP MAP01 { \"levelname\" = \"x\" }", "Malformed UMAPINFO lump: missing key"},
    {"MAP MAP01 { levelname = \"x\", \"y\" }", "Malformed UMAPINFO lump: missing key"},
    {"MAP MAP01 { odd = 1, 2 }", "Malformed UMAPINFO lump: missing key"},
    {"MAP MAP01 { levelname \"x\" }", "Malformed UMAPINFO lump: missing '='"},
    {"MAP MAP01 { levelname = }", "Malformed UMAPINFO lump: missing value"},
    {"MAP MAP01 { intertext = \"a\", }", "Malformed UMAPINFO lump: missing value"},
    {"MAP MAP01 { levelpic = \"ABCDEFGHI\" }",
     "UMAPINFO: Entry for \"levelpic\" over 8 characters!"},
    {"MAP MAP01 { next = \"MAP000001\" }", "UMAPINFO: Mapname for \"next\" over 8 characters!"},
    {"MAP MAP01 { nextsecret = \"MAP000001\" }",
     "UMAPINFO: Mapname for \"nextsecret\" over 8 characters!"},
    {"MAP MAP01 { skytexture = \"SKYTEXTUR\" }",
     "UMAPINFO: Entry for \"skytexture\" over 8 characters!"},
    {"MAP MAP01 { music = \"D_RUNNIN2\" }", "UMAPINFO: Entry for \"music\" over 8 characters!"},
    {"MAP MAP01 { endpic = \"ENDPICTUR\" }", "UMAPINFO: Entry for \"endpic\" over 8 characters!"},
    {"MAP MAP01 { exitpic = \"EXITPICTU\" }", "UMAPINFO: Entry for \"exitpic\" over 8 characters!"},
    {"MAP MAP01 { enterpic = \"ENTERPICT\" }",
     "UMAPINFO: Entry for \"enterpic\" over 8 characters!"},
    {"MAP MAP01 { interbackdrop = \"FLOOR4_8X\" }",
     "UMAPINFO: Entry for \"interbackdrop\" over 8 characters!"},
    {"MAP MAP01 { intermusic = \"D_DM2INT2\" }",
     "UMAPINFO: Entry for \"intermusic\" over 8 characters!"},
    {"MAP MAP01 { bossaction = Cyberdemo, 11, 0 }", "UMAPINFO: Unknown thing type Cyberdemo"},
    {"MAP MAP01 { bossaction = Cyberdemon }", "UMAPINFO: \"bossaction\" key missing line special!"},
    {"MAP MAP01 { bossaction = Cyberdemon, 11 }", "UMAPINFO: \"bossaction\" key missing tag!"},
    {"MAP MAP01 { episode = \"M_EPISODE\" }", "UMAPINFO: No custom episode template exists"},
};

TEST_F(UmapinfoReaderTest, MalformedTextsStopWithTheirMessage)
{
    for (const FatalRow &row : kFatalRows)
    {
        SCOPED_TRACE(row.text);
        // The exit happens in a child process, so the loop goes on to the next row with the list
        // still empty here.
        EXPECT_EXIT(ParseUMAPINFOText(row.text), ::testing::ExitedWithCode(1),
                    HasSubstr(row.message));
    }
}

TEST_F(UmapinfoReaderTest, SyntaxErrorsNameTheSourceAndTheLine)
{
    const struct
    {
        const char *text;
        const char *message;
    } cases[] = {
        {"MAP MAP01\n{\n  levelname = \"A\"\n  /* one\n  two */\n\n  author \"B\"\n}\n",
         "Malformed UMAPINFO lump: missing '='\nError occurred near line 7 of UMAPINFO in "
         "add-on.wad\n"},
        {"\n\nMAPS MAP01 { }", "Malformed UMAPINFO lump.\nError occurred near line 3 of "},
        {"MAP\n{ }", "UMAPINFO: No mapname for map entry!\nError occurred near line 2 of "},
        {"MAP MAP01\n\n levelname",
         "Malformed UMAPINFO lump: missing '{'\nError occurred near line 3 of "},
        {"MAP MAP01", "Malformed UMAPINFO lump: missing '{'\nError occurred near line 1 of "},
        {"MAP MAP01 {\n levelname = \"a\"\n\n",
         "Malformed UMAPINFO lump: unclosed block\nError occurred near line 4 of "},
        {"\xEF\xBB\xBFMAP MAP01 {\n /* x */ \"levelname\" = 1 }",
         "Malformed UMAPINFO lump: missing key\nError occurred near line 2 of "},
        {"MAP MAP01 {\n levelname =\n }",
         "Malformed UMAPINFO lump: missing value\nError occurred near line 3 of "},
        {"MAP MAP01 {\n\n bossaction = Cyberdemo, 11, 0 }",
         "UMAPINFO: Unknown thing type Cyberdemo\nError occurred near line 3 of "},
        {"MAP MAP01 { bossaction = Cyberdemon,\n 11 }",
         "UMAPINFO: \"bossaction\" key missing tag!\nError occurred near line 2 of "},
    };
    for (const auto &entry : cases)
    {
        SCOPED_TRACE(entry.text);
        EXPECT_EXIT(ParseUMAPINFOText(entry.text, "UMAPINFO in add-on.wad"),
                    ::testing::ExitedWithCode(1), HasSubstr(entry.message));
    }
}

TEST_F(UmapinfoReaderTest, BlockCommentsAndAByteOrderMarkAreRead)
{
    // Comments are placed where they could break the reading: straight after the byte order mark,
    // before a key, between a comma and the next string, and after the last entry, where the text
    // must still count as finished.
    ParseUMAPINFOText(
        "\xEF\xBB\xBF/* maps\n of the add-on */\nMAP MAP01 { /* first */ levelname = \"A\"\n"
        "  next = \"MAP02\" nextsecret = \"MAP31\" // line\n"
        "  intertext = \"Normal\", /* between */ \"exit\" intertextsecret = \"Secret\" }\n"
        "/* a closing comment */\n");
    const UmapinfoEntry &entry = OnlyEntry();
    EXPECT_EQ(entry.map_name, "MAP01");
    EXPECT_EQ(entry.level_name, "A");
    // An explicit nextsecret is kept; next fills in only when it is absent.
    EXPECT_STREQ(entry.secret_next_map, "MAP31");
    EXPECT_EQ(entry.intermission_text, "Normal\nexit");
    EXPECT_EQ(entry.secret_intermission_text, "Secret");
}

TEST_F(UmapinfoEpisodeTest, LongEpisodePictureIsFatal)
{
    // The same picture name as in the last row of the fatal table. With the shipped games loaded
    // the template is found, so reading gets as far as the length check.
    EXPECT_EXIT(ParseUMAPINFOText("MAP MAP01 { episode = \"M_EPISODE\" }"),
                ::testing::ExitedWithCode(1),
                HasSubstr("UMAPINFO: Entry for \"episode\" over 8 characters!"));
}

}  // namespace
