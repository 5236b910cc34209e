// Sound definitions: group lookups with wildcards, redefinition, the finish checks and the
// DeHackEd PC-speaker inheritance.

#include "ddf/sound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf_test_support.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
class SoundTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFSoundInit();
    }
    void TearDown() override
    {
        DDFSoundInit();
        DDFTest::TearDown();
    }
    static int32_t NumberOf(const char *name)
    {
        return ddf_sounds.FindByName(name)->normal_.sounds[0];
    }
    static std::vector<int32_t> Sounds(const SoundEffect *group)
    {
        return std::vector<int32_t>(group->sounds.begin(), group->sounds.begin() + group->num);
    }
};

const char kFourSounds[] =
    "<SOUNDS>"
    "[PISTOL] LUMP_NAME = DSPISTOL;"
    "[POSIT1] LUMP_NAME = DSPOSIT1;"
    "[POSIT2] LUMP_NAME = DSPOSIT2;"
    "[POSIT3] LUMP_NAME = DSPOSIT3;";

TEST_F(SoundTest, WildcardsMakeGroupsNewestFirstAndExactNamesGiveTheirOwn)
{
    DDFReadSounds(kFourSounds);
    ASSERT_EQ(ddf_sounds.Count(), 4);

    const SoundEffect *posit = ddf_sounds.FindSound("POSIT?", true);
    ASSERT_NE(posit, nullptr);
    EXPECT_THAT(Sounds(posit), ElementsAre(3, 2, 1));

    EXPECT_EQ(ddf_sounds.FindSound("posit1", true), &ddf_sounds.FindByName("POSIT1")->normal_);
    const SoundEffect *pistol = ddf_sounds.FindSound("PISTOL", true);
    ASSERT_NE(pistol, nullptr);
    EXPECT_THAT(Sounds(pistol), ElementsAre(0));
    // '?' just past the end of a definition name matches that end: POSIT? finds POSIT too.
    DDFReadSounds("<SOUNDS>[POSIT] LUMP_NAME = DSPOSIT;");
    EXPECT_THAT(Sounds(ddf_sounds.FindSound("POSIT?", true)), ElementsAre(4, 3, 2, 1));
    // A '?' in a definition name (entry names of a text cannot hold one) matches any
    // character of the search name.
    ddf_sounds.Append("DOG?");
    EXPECT_THAT(Sounds(ddf_sounds.FindSound("DOGX", true)), ElementsAre(5));
}

TEST_F(SoundTest, OnlyTheFirstEightCharactersCount)
{
    DDFReadSounds(
        "<SOUNDS>[PISTOLXX] LUMP_NAME = A; [PISTOLXXYY] LUMP_NAME = B; [PISTOLX] LUMP_NAME = C;");
    EXPECT_THAT(Sounds(ddf_sounds.FindSound("PISTOLXXXX", true)), ElementsAre(1, 0));
}

TEST_F(SoundTest, RepeatedWildcardLookupsShareOneGroup)
{
    DDFReadSounds(kFourSounds);
    const SoundEffect *first = ddf_sounds.FindSound("POSIT?", true);
    // The same search key (case and characters past the eighth do not matter) finds the
    // group already made instead of growing the group list during play.
    EXPECT_EQ(ddf_sounds.FindSound("posit?", true), first);
    EXPECT_EQ(ddf_sounds.FindSound("NOSUCH", false), ddf_sounds.FindSound("nosuch", false));

    // A definition added later makes the name match more: the lookup sees it, while the
    // group handed out before stays valid and unchanged.
    DDFReadSounds("<SOUNDS>[POSIT4] LUMP_NAME = DSPOSIT4;");
    const SoundEffect *second = ddf_sounds.FindSound("POSIT?", true);
    EXPECT_NE(second, first);
    EXPECT_THAT(Sounds(second), ElementsAre(4, 3, 2, 1));
    EXPECT_THAT(Sounds(first), ElementsAre(3, 2, 1));
    const SoundEffect *no_match = ddf_sounds.FindSound("NOSUCH", false);
    EXPECT_EQ(no_match->num, 0);
}

TEST_F(SoundTest, EmptyNamesAndUnknownNames)
{
    DDFReadSounds(kFourSounds);
    ConsoleCapture console;
    EXPECT_EQ(ddf_sounds.FindSound(nullptr, true), nullptr);
    EXPECT_EQ(ddf_sounds.FindSound("", true), nullptr);
    EXPECT_EQ(ddf_sounds.FindSound("null", true), nullptr);
    EXPECT_EQ(ddf_sounds.FindSound("SECRET", true), nullptr);
    EXPECT_EQ(console.Text(), "");

    // Without the error flag: an empty group and no message.
    const SoundEffect *empty = ddf_sounds.FindSound("NOSUCHSOUND", false);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->num, 0);
    EXPECT_EQ(console.Text(), "");

    // With it: null and a problem naming at most eight characters, even after the empty
    // group for that name was made.
    EXPECT_EQ(ddf_sounds.FindSound("NOSUCHSOUND", true), nullptr);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown SFX: 'NOSUCHSO'\n"));

    strict_errors = true;
    EXPECT_EXIT(ddf_sounds.FindSound("NOSUCH", true), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown SFX: 'NOSUCH'"));
}

TEST_F(SoundTest, CommandsAndRedefinition)
{
    DDFReadSounds(
        "<SOUNDS>[PISTOL] LUMP_NAME = DSPISTOL; PRIORITY = 64; SINGULAR = 3; VOLUME = 50%;"
        "LOOP = TRUE; PRECIOUS = TRUE; MAX_DISTANCE = 1200; BITS = 8; STEREO = TRUE;"
        "PC_SPEAKER_SOUND = DPPISTOL;"
        "[SHOTGN] LUMP_NAME = DSSHOTGN; FILE_NAME = \"sounds/shot.wav\";"
        "PACK_NAME = \"sfx/shot.ogg\";");
    const SoundEffectDefinition *pistol = ddf_sounds.FindByName("pistol");
    ASSERT_NE(pistol, nullptr);
    EXPECT_EQ(pistol->lump_name_, "DSPISTOL");
    EXPECT_EQ(pistol->priority_, 64);
    EXPECT_EQ(pistol->singularity_, 3);
    EXPECT_FLOAT_EQ(pistol->volume_, 0.5f);
    EXPECT_TRUE(pistol->looping_);
    EXPECT_TRUE(pistol->precious_);
    EXPECT_FLOAT_EQ(pistol->max_distance_, 1200.0f);
    EXPECT_EQ(pistol->pc_speaker_sound_, "DPPISTOL");
    const SoundEffectDefinition *shotgun = ddf_sounds.FindByName("SHOTGN");
    EXPECT_EQ(shotgun->file_name_, "sounds/shot.wav");
    EXPECT_EQ(shotgun->pack_name_, "sfx/shot.ogg");

    // A later file's [PISTOL] keeps the sound number and starts again from the defaults.
    DDFReadSounds("<SOUNDS>[PISTOL] PACK_NAME = \"p.ogg\";");
    ASSERT_EQ(ddf_sounds.Count(), 2);
    EXPECT_EQ(ddf_sounds.At(0), pistol);
    EXPECT_EQ(NumberOf("PISTOL"), 0);
    EXPECT_EQ(pistol->lump_name_, "");
    EXPECT_EQ(pistol->pack_name_, "p.ogg");
    EXPECT_EQ(pistol->priority_, 999);
    EXPECT_FLOAT_EQ(pistol->volume_, 1.0f);
    EXPECT_FALSE(pistol->looping_);
    EXPECT_EQ(pistol->pc_speaker_sound_, "");

    // [++SHOTGN] keeps what it had.
    DDFReadSounds("<SOUNDS>[++SHOTGN] PRIORITY = 5;");
    EXPECT_EQ(shotgun->lump_name_, "DSSHOTGN");
    EXPECT_EQ(shotgun->priority_, 5);
    EXPECT_EQ(NumberOf("SHOTGN"), 1);
}

TEST_F(SoundTest, ProblemsAndFatalEntries)
{
    {
        ConsoleCapture console;
        DDFReadSounds("<SOUNDS>[A] LUMP_NAME = DSA; WIDTH = 3;");
        EXPECT_THAT(console.Text(), HasSubstr("Unknown sounds.ddf command: WIDTH"));
    }
    {
        ConsoleCapture console;
        DDFReadSounds("<SOUNDS>\n#CLEARALL\n[B] LUMP_NAME = DSB;");
        EXPECT_THAT(console.Text(), HasSubstr("Ignoring #CLEARALL in sounds.ddf"));
        EXPECT_EQ(ddf_sounds.Count(), 2);
    }
    {
        ConsoleCapture console;
        DDFReadSounds("<SOUNDS>[] LUMP_NAME = DSNONAME;");
        EXPECT_THAT(console.Text(), HasSubstr("New sound entry is missing a name!"));
        EXPECT_NE(ddf_sounds.FindByName("SOUND_WITH_NO_NAME"), nullptr);
    }
    EXPECT_EXIT(DDFReadSounds("<SOUNDS>[BEEP] PC_SPEAKER_SOUND = DPBEEP;"),
                ::testing::ExitedWithCode(1),
                HasSubstr("Missing LUMP_NAME or PACK_NAME for sound."));
    EXPECT_EXIT(DDFReadSounds("<SOUNDS>[++NOPE] LUMP_NAME = X;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown sound to extend: NOPE"));
}

TEST_F(SoundTest, DehackedSoundInheritsThePcSpeakerSoundOfItsLump)
{
    DDFReadSounds(
        "<SOUNDS>"
        "[PISTOL] LUMP_NAME = DSPISTOL; PC_SPEAKER_SOUND = DPPISTOL;"
        "[PISTOL2] LUMP_NAME = dspistol; PC_SPEAKER_SOUND = DPNEWER;"
        "[OTHER] LUMP_NAME = DSOTHER; PC_SPEAKER_SOUND = DPOTHER;"
        "[DEH5] LUMP_NAME = DSPISTOL; DEH_SOUND_ID = 5;"
        "[PLAIN] LUMP_NAME = DSPISTOL;");
    EXPECT_EQ(ddf_sounds.FindByName("DEH5")->pc_speaker_sound_, "DPNEWER");
    EXPECT_EQ(ddf_sounds.FindByName("PLAIN")->pc_speaker_sound_, "");
    EXPECT_EQ(ddf_sounds.FindByDehackedNumber(5), ddf_sounds.FindByName("DEH5"));
    EXPECT_EQ(ddf_sounds.FindByDehackedNumber(6), nullptr);
}

// The value parser of sound commands stores the group (null for names matching nothing).
TEST_F(SoundTest, LookupSoundParserStoresTheGroup)
{
    DDFReadSounds(kFourSounds);
    const SoundEffect *member = nullptr;
    DDFMainLookupSound("POSIT?", &member);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->num, 3);
    ConsoleCapture console;
    DDFMainLookupSound("MISSING", &member);
    EXPECT_EQ(member, nullptr);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown SFX: 'MISSING'"));
}
}  // namespace
