// Languages: merging entries, the lookup order, choosing, and the reader's problems.

#include "ddf/language.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ddf_test_support.h"
#include "kri/message.h"
#include "test_file_text.h"

using ::testing::HasSubstr;
using ::testing::StrEq;

namespace
{
// The tests feed small language sources, and later the shipped file, to DDFReadLanguages and then
// question the one global table, ddf_languages, about what it kept. A typical test reads, chooses
// a language by name or index, and only then asks for texts, because reading alone makes no
// language current. Since the table and its choice are shared by every test, the fixture empties
// it before and after each one. ShippedLanguageTest builds on that fixture: it loads the real file
// once per test, and its tests compare the texts with lists of names kept here.
class LanguageTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        ddf_languages.Clear();
    }
    void TearDown() override
    {
        ddf_languages.Clear();
        DDFTest::TearDown();
    }
};

// The table is asked in two states, empty and loaded without a choice. The index -1 means the
// current language: an empty table answers ENGLISH for it, while a loaded table with nothing
// chosen treats the same call as a fatal error.
TEST_F(LanguageTest, NothingChosenReturnsNamesAndEnglish)
{
    EXPECT_STREQ(ddf_languages.GetText("MainNewGame"), "MainNewGame");
    // A null name gives an empty string and not a null pointer; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(ddf_languages.GetText(nullptr), "");
    EXPECT_FALSE(ddf_languages.HasEntry("MainNewGame"));
    EXPECT_STREQ(ddf_languages.GetName(-1), "ENGLISH");
    DDFReadLanguages("<LANGUAGES>[ENGLISH] MainNewGame = \"New Game\";");
    // Loaded but not chosen: still the name itself.
    EXPECT_STREQ(ddf_languages.GetText("MainNewGame"), "MainNewGame");
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program.
    // With one language loaded the only valid index is 0, which makes 1 the first index past the
    // end.
    EXPECT_EXIT(ddf_languages.GetName(-1), ::testing::ExitedWithCode(1),
                HasSubstr("Bug in code calling language_c::GetName"));
    EXPECT_EXIT(ddf_languages.GetName(1), ::testing::ExitedWithCode(1),
                HasSubstr("Bug in code calling language_c::GetName"));
}

TEST_F(LanguageTest, EntriesOfOneNameMergeAndLaterTextsWin)
{
    // The adjacent literals form one source with two entries. MAIN_NEW_GAME is written with
    // underscores here and looked up as MainNewGame below, so reference names match without regard
    // to case, underscores or blanks.
    DDFReadLanguages(
        "<LANGUAGES>[ENGLISH] MAIN_NEW_GAME = \"New Game\"; Quit = \"Quit\";"
        "[FRENCH] MainNewGame = \"Nouvelle partie\"; OnlyFrench = \"Oui\";");
    // A plain entry and a ++ entry both add to the language already there, whatever the case of
    // its name. That is why the count stays at 2, Quit becomes "Leave" and MainNewGame survives.
    DDFReadLanguages("<LANGUAGES>[english] Quit = \"Leave\"; [++ENGLISH] Extra = \"More\";");
    EXPECT_EQ(ddf_languages.GetChoiceCount(), 2);
    ASSERT_TRUE(ddf_languages.ChooseByName("English"));
    // The name keeps the spelling of the first entry, although a later source wrote it in lower
    // case and the choice was made with "English".
    EXPECT_STREQ(ddf_languages.GetName(-1), "ENGLISH");
    EXPECT_STREQ(ddf_languages.GetText("MainNewGame"), "New Game");
    EXPECT_STREQ(ddf_languages.GetText("quit"), "Leave");
    EXPECT_STREQ(ddf_languages.GetText("Extra"), "More");
    // Any language serves after the override table and the current one.
    EXPECT_STREQ(ddf_languages.GetText("OnlyFrench"), "Oui");
    // HasEntry is narrower than GetText: the French text has just been returned as a fallback, yet
    // with English current the name does not count as an entry.
    EXPECT_FALSE(ddf_languages.HasEntry("OnlyFrench"));
    EXPECT_TRUE(ddf_languages.HasEntry("main new game"));
    EXPECT_STREQ(ddf_languages.GetText("Missing"), "Missing");

    // Indexes follow the order of reading, so 1 is FRENCH. Its own MainNewGame now comes before
    // the English one.
    ASSERT_TRUE(ddf_languages.ChooseByIndex(1));
    EXPECT_STREQ(ddf_languages.GetText("MainNewGame"), "Nouvelle partie");
    // A refused choice returns false and leaves the current language alone; FRENCH is still
    // current after both failures.
    EXPECT_FALSE(ddf_languages.ChooseByIndex(2));
    EXPECT_FALSE(ddf_languages.ChooseByName("KLINGON"));
    EXPECT_STREQ(ddf_languages.GetName(-1), "FRENCH");
}

TEST_F(LanguageTest, OverridesComeFirst)
{
    DDFReadLanguages("<LANGUAGES>[ENGLISH] MapName = \"Hangar\";");
    ddf_languages.ChooseByIndex(0);
    // Both spellings lead to the same override, so the second call replaces the first text, and
    // the result also hides "Hangar" from the chosen language.
    ddf_languages.SetOverride("MAP_NAME", "Entryway");
    ddf_languages.SetOverride("MapName", "The Entryway");
    EXPECT_STREQ(ddf_languages.GetText("MapName"), "The Entryway");
    EXPECT_TRUE(ddf_languages.HasEntry("Never") == false);
}

TEST_F(LanguageTest, ReaderProblemsAndClearAll)
{
    ConsoleCapture console;
    // One source holds three cases: an entry without a name, a command with two values, and a
    // normal command after it that shows the reader carries on.
    DDFReadLanguages("<LANGUAGES>[] Lost = \"x\"; [ENGLISH] Pair = \"a\", \"b\"; Good = \"g\";");
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: New language entry is missing a name!"));
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: Unexpected comma `,' in LANGUAGE.LDF\n"));
    // The nameless entry is not thrown away. It is stored under DEAD_LANGUAGE with its texts, so
    // it can be chosen like any other language.
    ASSERT_TRUE(ddf_languages.ChooseByName("DEAD_LANGUAGE"));
    EXPECT_STREQ(ddf_languages.GetText("Lost"), "x");
    ASSERT_TRUE(ddf_languages.ChooseByName("ENGLISH"));
    // The comma's field is dropped; the last field of the command still counts.
    EXPECT_STREQ(ddf_languages.GetText("Pair"), "b");
    EXPECT_STREQ(ddf_languages.GetText("Good"), "g");

    // The directive drops the two languages read above before GERMAN is added, which leaves one
    // language at index 0.
    DDFReadLanguages("<LANGUAGES>\n#CLEARALL\n[GERMAN] Ja = \"Ja\";");
    EXPECT_EQ(ddf_languages.GetChoiceCount(), 1);
    EXPECT_STREQ(ddf_languages.GetName(0), "GERMAN");
}

TEST_F(LanguageTest, CommandsBeforeAnyEntryReadNothing)
{
    // With no bracketed name before it, the command has no language to go to. The reader must
    // neither create one nor fail.
    DDFReadLanguages("<LANGUAGES> Orphan = \"x\";");
    EXPECT_EQ(ddf_languages.GetChoiceCount(), 0);
}
}  // namespace

namespace
{
TEST_F(LanguageTest, ShippedLanguageFileReadsStrictly)
{
    const std::string text = ShippedDefinitionText("language.ldf");
    ASSERT_FALSE(text.empty());

    // The flag has to be set before the read, since it governs how the reader treats problems
    // while it works through the file.
    strict_errors = true;
    DDFReadLanguages(text);
    ASSERT_TRUE(ddf_languages.ChooseByName("ENGLISH"));
    EXPECT_TRUE(ddf_languages.HasEntry("TurboScale"));
    EXPECT_TRUE(ddf_languages.HasEntry("Notice"));
}
}  // namespace

namespace
{

// Reads the shipped language file strictly and makes ENGLISH current.
class ShippedLanguageTest : public LanguageTest
{
protected:
    // The base SetUp comes first because it empties the table; run later it would throw away the
    // file just read. A failed ASSERT in here makes GoogleTest skip the test body, so no test runs
    // against a half-loaded table.
    void SetUp() override
    {
        LanguageTest::SetUp();
        const std::string text = ShippedDefinitionText("language.ldf");
        ASSERT_FALSE(text.empty()) << "morv_defs/language.ldf is missing or empty";
        strict_errors = true;
        // The capture must exist before the read to catch its output. It is local to SetUp, so the
        // text is copied to a member for the tests to inspect.
        ConsoleCapture console;
        DDFReadLanguages(text);
        read_output_ = console.Text();
        ASSERT_TRUE(ddf_languages.ChooseByName("ENGLISH"));
    }
    std::string read_output_;
};

// Names made from a pattern and a range of numbers ("MenuDifficulty%d", 1, 5).
std::vector<std::string> NumberedNames(const char *format, int first, int last)
{
    std::vector<std::string> names;
    char name[64];
    // Both ends are included: 1 to 5 gives five names, 1 to 1 gives one, and a first number above
    // the last gives none. The format must take exactly one int.
    for (int number = first; number <= last; number++)
    {
        std::snprintf(name, sizeof(name), format, number);
        names.push_back(name);
    }
    return names;
}

// Builds 4 x 9 = 36 names from E1M1Desc to E4M9Desc, then 3 x 32 = 96 padded to two digits, such
// as Map01Desc and Plut32Desc, 132 in all.
std::vector<std::string> LevelDescriptionNames()
{
    std::vector<std::string> names;
    char name[32];
    for (int episode = 1; episode <= 4; episode++)
        for (int map = 1; map <= 9; map++)
        {
            std::snprintf(name, sizeof(name), "E%dM%dDesc", episode, map);
            names.push_back(name);
        }
    for (const char *format : {"Map%02dDesc", "Tnt%02dDesc", "Plut%02dDesc"})
        for (const std::string &numbered : NumberedNames(format, 1, 32))
            names.push_back(numbered);
    return names;
}

// Every reference name the program and the patch converter look up, spelled as they are
// looked up (several spellings of one name share an entry), by where they are used.
struct NameGroup
{
    const char *where;
    const char *names;  // separated by blanks
};

// Adjacent literals are joined with nothing between them, so each line that is continued must end
// in a blank. Without it ImpossibleChange and GodModeOn would become one unknown name. A name
// listed in two groups, such as AutoMapFollowOff, is merely checked twice.
const NameGroup kLookedUpNames[] = {
    {"Start-up, console commands, the menus' start-up line and the renderer's",
     "TurboScale Notice OldConfig PlayState MiscInfo RefreshDaemon LevelChange ImpossibleChange "
     "GodModeOn GodModeOff ClipOn ClipOff"},
    {"Main, episode and skill pages, message boxes, the quit question",
     "MainNewGame MainOptions MainLoadGame MainSaveGame MainReadThis MainQuitGame MenuWhichEpisode "
     "MenuSkill NewNetGame NightMareCheck EndNetGame EndGameCheck PressToQuit NoUsableDMStarts "
     "SectorBrightness"},
    {"Save and load pages",
     "EmptySlot Corrupt_Slot SaveWhenNotPlaying NoLoadInNetGame QuickSaveOver QuickLoad PressYorN "
     "NoQLoadInNet NoQuickSaveSlot GameSaved LoadCorruptSlot"},
    {"Option pages: titles, labels and help lines that are reference names",
     "MenuOptions MenuVideo MenuUI MenuResolution MenuMouse MenuSound MenuGameplay MenuPerformance "
     "MenuAccessibility MenuBinding MenuLanguage MenuPreferredGame MenuStartBotmatch "
     "MainEndBotMatch MenuBrowseHome MenuResetToDefault ENDOOMOnQuit OptGravity OptQuickLoad "
     "Controls AnalogueOptions GameplayOptions PerformanceOptions AccessibilityOptions UIOptions "
     "SoundOptions VideoOptions ChangeRes Blood True3d Gravity ModeSelErr PressKey"},
    {"Bot match", "BotCoop BotOldDM BotNewDM"},
    {"Play screen, automap, cheats, specials",
     "FoundSecret Teleporting AutoMapFollowOn AutoMapFollowOff AutoMapGridOn AutoMapGridOff "
     "AutoMapMarkedSpot AutoMapMarksClear AmmoAdded VeryHappyAmmo UnlockCheat LoadedCheat "
     "StuffRemoval SuicideCheat MonstersKilled HomDetectOn HomDetectOff BeholdUsed CHOPPERSNote "
     "LevelQ MusicQ MusChange"},
    {"Intermission",
     "IntermissionKills IntermissionItems IntermissionSecrets IntermissionTime "
     "IntermissionFinished IntermissionEntering"},
    {"Drowning, the default obituary of choking damage", "OB_DROWN"},
    {"Boom's locked doors",
     "NeedAnyForDoor NeedRedCardForDoor NeedBlueCardForDoor NeedYellowCardForDoor "
     "NeedRedSkullForDoor NeedBlueSkullForDoor NeedYellowSkullForDoor NeedAll6ForDoor "
     "NeedAll3ForDoor"},
    {"Cheat sequences",
     "qorbe velkt wumpo zetl karnouvelf jomtra pusvi wolvanterk fusnop tekrula bormidefs zamplu "
     "hevrotask quantrel merskilo pondruvex vostra wosk"},
    {"The patch converter's entries that the names above do not cover",
     "AutoMapFollowOff DevelopmentMode GammaOff GammaLevelOne GammaLevelTwo GammaLevelThree "
     "GammaLevelFour GotArmourHelmet GotArmour GotBackpack GotBerserk GotBFG GotBlueCard "
     "GotBlueSkull GotCellPack GotCell GotChainGun GotChainSaw GotClipBox GotClip GotHealthPotion "
     "GotInvis GotInvulner GotRocketLauncher GotMap GotMedi GotMediNeed GotMegaArmour GotMega "
     "GotPlasmaGun GotRedCard GotRedSkull GotRocketBox GotRocket GotShellBox GotShells "
     "GotDoubleBarrel GotShotgun GotStim GotSuit GotSoul GotVisor GotYellowCard GotYellowSkull "
     "Sent UnsentMsg MessagesOff MessagesOn NightmareCheck NeedBlueForDoor NeedBlueForObject "
     "NeedBlueCardForObject NeedBlueSkullForObject NeedRedForDoor NeedRedForObject "
     "NeedRedCardForObject NeedRedSkullForObject NeedYellowForDoor NeedYellowForObject "
     "NeedYellowCardForObject NeedYellowSkullForObject NoQLoadInNetGame BEHOLDNote BEHOLDUsed "
     "ChoppersNote GodModeOFF GodModeON ClipOFF ClipON Episode1Text Episode2Text Episode3Text "
     "Episode4Text Level7Text Level12Text Level21Text EndGameText Level31Text Level32Text "
     "TntLevel7Text TntLevel12Text TntLevel21Text TntEndGameText TntLevel31Text TntLevel32Text "
     "PlutLevel7Text PlutLevel12Text PlutLevel21Text PlutEndGameText PlutLevel31Text "
     "PlutLevel32Text Commercial Registered Title1 Title2 Title3 CDRom DetailHigh DetailLow "
     "QuitMsg Shareware ZombiemanName ShotgunGuyName HeavyWeaponDudeName ImpName DemonName "
     "LostSoulName CacodemonName HellKnightName BaronOfHellName ArachnotronName PainElementalName "
     "RevenantName MancubusName ArchVileName SpiderMastermindName CyberdemonName OurHeroName "
     "OB_Arachnotron OB_Archvile OB_Baron OB_BaronClaw OB_Knight OB_KnightClaw OB_Dog OB_CacoBite "
     "OB_Cacodemon OB_ChaingunGuy OB_Cyberdemon OB_Mastermind OB_WolfSS OB_Demon OB_Imp OB_ImpClaw "
     "OB_Mancubus OB_Revenant OB_RevPunch OB_ShotgunGuy OB_Skull OB_Zombie OB_Chaingun OB_Pistol "
     "OB_Missile OB_Plasma OB_Punch OB_Saw OB_Shotgun OB_BFG"},
};

// The format holds one %d, and first and last are both part of the range, as NumberedNames
// expects.
struct NumberedNameSet
{
    const char *format;
    int first, last;
};

const NumberedNameSet kNumberedNames[] = {
    {"MenuDifficulty%d", 1, 5}, {"BotDifficulty%d", 1, 5}, {"grenafol%d", 1, 9},
    {"tasnor%d", 0, 10},        {"Player%dName", 1, 16},   {"DefaultCHATMACRO%d", 0, 9},
    {"TALKTOSELF%d", 1, 5},     {"QUITMSG%d", 1, 1},
};

TEST_F(ShippedLanguageTest, ReadsStrictlyWithoutAWord)
{
    // Any warning printed during the read ends up in this string. The count of 1 shows that the
    // shipped file defines a single language, so no text below can come from another one.
    EXPECT_EQ(read_output_, "");
    EXPECT_EQ(ddf_languages.GetChoiceCount(), 1);
}

TEST_F(ShippedLanguageTest, EveryLookedUpNameHasAnEnglishText)
{
    std::vector<std::string> names;
    for (const NameGroup &group : kLookedUpNames)
    {
        // Stream extraction splits at any run of blanks, so the line breaks and spacing of the
        // table do not matter.
        std::istringstream words(group.names);
        for (std::string name; words >> name;)
            names.push_back(name);
    }
    for (const NumberedNameSet &set : kNumberedNames)
        for (const std::string &name : NumberedNames(set.format, set.first, set.last))
            names.push_back(name);
    for (const std::string &name : LevelDescriptionNames())
        names.push_back(name);

    // Missing names are gathered into one string, so that a single run reports the whole list and
    // not just the first.
    std::string missing;
    for (const std::string &name : names)
    {
        // HasEntry is needed because GetText answers an unknown name with the name itself, which
        // looks like a text. The second condition catches an entry that exists but is empty.
        if (!ddf_languages.HasEntry(name.c_str()) || *ddf_languages.GetText(name.c_str()) == 0)
            missing += " " + name;
    }
    EXPECT_EQ(missing, "") << "names without an English text";
}

// Obituaries are the only texts that carry format codes of their own (%o, %k): every other
// text is printed through "%s" or handed to a format as an argument, where a code would
// show as it stands.
TEST_F(ShippedLanguageTest, OnlyObituariesCarryFormatCodes)
{
    const std::string text = ShippedDefinitionText("language.ldf");
    // Group 1 is the name and group 2 the text between the quotes. A backslash takes the next
    // character with it, so an escaped quote does not end the text early. The raw string needs its
    // own delimiter because the pattern contains a closing bracket followed by a quote.
    const std::regex command(R"re((\w+)\s*=\s*"((?:[^"\\]|\\.)*)")re");
    std::string offenders;
    int obituaries = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), command), end; it != end; ++it)
    {
        const std::string name = (*it)[1];
        // The prefix is compared by exact case, and names shorter than three characters simply do
        // not match.
        const bool obituary = name.compare(0, 3, "OB_") == 0;
        obituaries += obituary;
        if (!obituary && (*it)[2].str().find('%') != std::string::npos)
            offenders += " " + name;
    }
    EXPECT_EQ(offenders, "");
    // The exact count also proves that the pattern matched: if it found nothing, the list of
    // offenders would be empty too. It must be changed whenever an obituary is added or removed;
    // the table above lists 30 plus OB_DROWN.
    EXPECT_EQ(obituaries, 31);
}

TEST_F(ShippedLanguageTest, CheatSequencesAreTypableAndDistinct)
{
    std::vector<std::string> keys = {"qorbe",     "velkt",  "wumpo",      "zetl",     "karnouvelf",
                                     "jomtra",    "pusvi",  "wolvanterk", "fusnop",   "tekrula",
                                     "bormidefs", "zamplu", "hevrotask",  "quantrel", "merskilo",
                                     "pondruvex", "vostra", "wosk"};
    for (const std::string &key : NumberedNames("grenafol%d", 1, 9))
        keys.push_back(key);
    // This range starts at 1 while the table above starts at 0, so tasnor0 must have a text but is
    // not held to the rules for sequences. In all 18 + 9 + 10 = 37 keys are tested.
    for (const std::string &key : NumberedNames("tasnor%d", 1, 10))
        keys.push_back(key);
    std::set<std::string> sequences;
    for (const std::string &key : keys)
    {
        const std::string sequence = ddf_languages.GetText(key.c_str());
        // A missing entry would come back as the key itself, so equality means that no sequence
        // was found.
        EXPECT_NE(sequence, key) << key << " has no sequence of its own";
        for (const char c : sequence)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                << key << ": " << sequence;
        // The second member returned by insert is false when the value is already in the set,
        // which happens if two keys share one sequence.
        EXPECT_TRUE(sequences.insert(sequence).second) << key << " repeats " << sequence;
    }
}
}  // namespace
