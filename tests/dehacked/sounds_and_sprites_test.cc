// Sounds, music and sprites: the name tables, the renames of [SOUNDS], [MUSIC], [SPRITES],
// [Sound] and Text lines, and the sounds and playlists lumps, as goldens written by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/kinds.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_sprites.h"
#include "dehacked_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
// Each test feeds a small patch to the converter and compares what comes out, as lump text, as
// warnings or as names looked up, with goldens written by hand. There are two ways in. LumpOf runs
// a whole conversion and picks out one lump, while ReadOpen drives the converter itself and leaves
// it open, because the sprite and sound lookups read state that lasts only as long as the
// conversion. TearDown closes it after every test.
class NamesTest : public DehackedTest
{
protected:
    // Returns the first queued text of that kind, or an empty string when there is none, so a lump
    // that was not written fails against its golden.
    std::string LumpOf(const std::string &patch, int kind)
    {
        for (const QueuedText &queued : ConvertChanges(patch))
        {
            if (queued.kind == kind)
                return queued.text;
        }
        return std::string();
    }

    // Reads a patch and keeps the conversion open, so that the working copies can be seen.
    void ReadOpen(const std::string &patch)
    {
        // The converter gets a bare pointer into this text, so the fixture keeps its own copy,
        // which outlives the call and lasts until TearDown has shut the conversion down.
        patch_ = patch;
        DehackedInit();
        DehackedAddInput(reinterpret_cast<const uint8_t *>(patch_.data()),
                         static_cast<int32_t>(patch_.size()));
        // ASSERT_EQ needs a function that returns void, so the output goes to a member instead of
        // being returned.
        ASSERT_EQ(DehackedConvert(output_), 0);
    }
    void TearDown() override
    {
        DehackedShutdown();
        DehackedTest::TearDown();
    }

    std::string patch_;
    std::vector<DehackedOutputLump> output_;
};

TEST_F(NamesTest, ARenamedPistolCarriesTheChaingunWithIt)
{
    EXPECT_EQ(LumpOf("[SOUNDS]\npistol = PISTL2\n[SOUNDS]\n86 = chgun\n", kDDFKindSounds),
              "<SOUNDS>\n\n"
              "[PISTOL]\nLUMP_NAME = \"DSPISTL2\";\nDEH_SOUND_ID = 1;\nPRIORITY = 64;\n\n"
              "[CHGUN]\nLUMP_NAME = \"DSPISTL2\";\nDEH_SOUND_ID = 86;\nPRIORITY = 64;\n\n\n");
}

TEST_F(NamesTest, NumberedSoundsOutsideTheTableGetBexNames)
{
    EXPECT_EQ(LumpOf("[SOUNDS]\n300 = abc\n", kDDFKindSounds),
              "<SOUNDS>\n\n"
              "[BEX_300]\nLUMP_NAME = \"DSABC\";\nDEH_SOUND_ID = 300;\nPRIORITY = 127;\n\n\n");
}

TEST_F(NamesTest, SingularGroupsLoopsAndPriorities)
{
    // Entries come out in order of sound number, 10 before 22, not in patch order. The refused
    // priority of -5 is written as 0.
    EXPECT_EQ(LumpOf("Patch File for DeHackEd v3.0\nSound 22\nValue = 5\nZero 1 = 0\n"
                     "Neg. One 1 = -1\nSound 10\nValue = -5\nOffset = 1234\nLoudness = 3\n",
                     kDDFKindSounds),
              "<SOUNDS>\n\n"
              "[SAWUP]\nLUMP_NAME = \"DSSAWUP\";\nDEH_SOUND_ID = 10;\nPRIORITY = 0;\n"
              "SINGULAR = 2;\n\n"
              "[STNMOV]\nLUMP_NAME = \"DSSTNMOV\";\nDEH_SOUND_ID = 22;\nPRIORITY = 5;\n"
              "SINGULAR = 18;\nLOOP = TRUE;\n\n\n");
    EXPECT_THAT(Warnings(),
                ElementsAre("Dehacked: Warning - Line 7: bad sound priority value: -5.",
                            "Dehacked: Warning - Line 8: raw sound Offset not supported.",
                            "Dehacked: Warning - UNKNOWN SOUND FIELD: Loudness"));
}

TEST_F(NamesTest, BadNameLinesWarn)
{
    // Length is checked before the name is looked up, so longname and TROOP are reported for their
    // length and not as unknown. Sound and music names may have up to six letters; sprite names
    // need exactly four.
    EXPECT_THAT(ConvertChanges("[SOUNDS]\npistol = PISTOL2\n0 = abc\nnosuch = abc\nlongname = abc\n"
                        "[MUSIC]\nrunnin = toolong\n-3 = abc\nnosuch = abc\n"
                        "[SPRITES]\nTROO = AB\nNOPE = ABCD\nTROOP = ABCD\n"),
                IsEmpty());
    EXPECT_THAT(Warnings(),
                ElementsAre("Dehacked: Warning - Bad length for sound name 'PISTOL2'.",
                            "Dehacked: Warning - Line 3: illegal sound number '0'.",
                            "Dehacked: Warning - Line 4: unknown sound name 'nosuch'.",
                            "Dehacked: Warning - Bad length for sound name 'longname'.",
                            "Dehacked: Warning - Bad length for music name 'toolong'.",
                            "Dehacked: Warning - Line 8: unknown music name '-3'.",
                            "Dehacked: Warning - Line 9: unknown music name 'nosuch'.",
                            "Dehacked: Warning - Bad length for sprite name 'AB'.",
                            "Dehacked: Warning - Line 12: unknown sprite name 'NOPE'.",
                            "Dehacked: Warning - Bad length for sprite name 'TROOP'."));
}

TEST_F(NamesTest, MusicRenamesWriteThePlaylistEntries)
{
    EXPECT_EQ(LumpOf("Patch File for DeHackEd v3.0\nText 4 4\ne1m1e1m2\n", kDDFKindPlaylists),
              "<PLAYLISTS>\n\n[33] MUSICINFO = MUS:LUMP:\"D_E1M2\";\n\n");
    // Without a fresh start the e1m1 rename could carry over and add an entry for playlist 33 to
    // the next golden.
    Restart();
    // runnin is track 33, so it becomes playlist 33 - 32 = 1. Track 70 has no table name and is
    // written as playlist 170.
    EXPECT_EQ(LumpOf("[MUSIC]\n70 = abc\nrunnin = stalks\n", kDDFKindPlaylists),
              "<PLAYLISTS>\n\n[01] MUSICINFO = MUS:LUMP:\"D_STALKS\";\n"
              "\n[170] MUSICINFO = MUS:LUMP:\"D_ABC\";\n\n");
}

TEST_F(NamesTest, SixLetterTextsAreNotNamesWhenTheOtherIsLonger)
{
    // The two lengths cut the run of letters into e1m1xx and e1m2xxx.
    ConvertChanges("Patch File for DeHackEd v3.0\nText 6 7\ne1m1xxe1m2xxx\n");
    EXPECT_THAT(Warnings(), ElementsAre("Dehacked: Warning - Cannot match text: \"e1m1xx\""));
}

TEST_F(NamesTest, SoundTextRenamesWorkForNamesUpToSixLetters)
{
    EXPECT_EQ(LumpOf("Patch File for DeHackEd v3.0\nText 5 6\nbgactnewact\n", kDDFKindSounds),
              "<SOUNDS>\n\n[BGACT]\nLUMP_NAME = \"DSNEWACT\";\nDEH_SOUND_ID = 76;\n"
              "PRIORITY = 120;\nSINGULAR = 4;\n\n\n");
}

TEST_F(NamesTest, TextRenamesOfSpritesMarkTheirStates)
{
    ReadOpen("Patch File for DeHackEd v3.0\nText 4 4\nTROOPLAY\n");
    EXPECT_EQ(GetSpriteReferenceName(0), "PLAY");
    EXPECT_EQ(GetSpriteReferenceName(28), "PLAY");  // the table name of PLAY itself
    // Sprites 0 and 28 now share the name PLAY, but only 0 differs from its table name.
    EXPECT_THAT(MarkStatesOfChangedSprites(), ElementsAre(0));
}

TEST_F(NamesTest, SpriteNamesForStateLines)
{
    // A sprite can be given by name or by number: TROO and 0 are the same one.
    ReadOpen("[SPRITES]\nTROO = TNT1\n0 = ABCD\n1 = SHTG\nPOSS = ABCD\n");
    EXPECT_EQ(GetSpriteReferenceName(-1), "XXXX");
    EXPECT_EQ(GetSpriteReferenceName(0), "ABCD");  // the later line wins
    EXPECT_EQ(GetSpriteReferenceName(29), "ABCD");
    EXPECT_EQ(GetSpriteReferenceName(138), "NULL");  // TNT1
    // Numbers 145 to 244 give SP00 to SP99, the number less 145; 245 is already past the end.
    EXPECT_EQ(GetSpriteReferenceName(145), "SP00");
    EXPECT_EQ(GetSpriteReferenceName(244), "SP99");
    EXPECT_EQ(GetSpriteReferenceName(245), "NULL");
    // Sprite 1 got its own name back: not changed.
    EXPECT_THAT(MarkStatesOfChangedSprites(), ElementsAre(0, 29));
}

TEST_F(NamesTest, RenamesAlwaysSearchTheTableNames)
{
    ReadOpen("[SPRITES]\nTROO = ABCD\nABCD = EFGH\n[SOUNDS]\npistol = one\npistol = two\n");
    EXPECT_EQ(GetSpriteReferenceName(0), "ABCD");
    EXPECT_EQ(sound_working_copies.at(1).name, "two");
    EXPECT_THAT(Warnings(), ElementsAre("Dehacked: Warning - Line 3: unknown sprite name 'ABCD'."));
}

TEST_F(NamesTest, SoundNamesForOtherWriters)
{
    ReadOpen("[SOUNDS]\n300 = abc\n");
    const struct
    {
        int number;
        const char *ddf_name;
        const char *reference;
    } cases[] = {
        {0, "", "NULL"},          {1, "PISTOL", "PISTOL"},   {37, "POSIT2", "POSIT?"},
        {40, "BGSIT2", "BGSIT?"}, {60, "PODTH2", "PODTH?"},  {63, "BGDTH2", "BGDTH?"},
        {109, "DOG_SIGHT", "DOG_SIGHT"}, {113, "DOG_PAIN", "DOG_PAIN"},
        {300, "BEX_300", "BEX_300"}, {301, "", "NULL"},   {599, "FRE099", "FRE099"},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(GetSoundDdfName(c.number), c.ddf_name) << c.number;
        EXPECT_EQ(GetSoundReferenceName(c.number), c.reference) << c.number;
    }
    // The references marked their sounds, so the sounds lump would carry them.
    EXPECT_EQ(sound_working_copies.count(599), 1u);
    // Sound 37 was referred to as POSIT?, and that gave it no working copy.
    EXPECT_EQ(sound_working_copies.count(37), 0u);
}

TEST(MusicTable, TheSecondGamesMapTracksArePlaylistsOneToThirtyTwo)
{
    // Track 33 gives playlist 1 and track 64 gives 32.
    for (int32_t number = 33; number <= 64; number++)
        EXPECT_EQ(MusicTablePlaylist(number), number - 32);
    EXPECT_EQ(MusicTableName(33), "runnin");
    EXPECT_EQ(MusicTableName(64), "ultima");
    // A track without a playlist gives -1, and a number without a name gives an empty string.
    EXPECT_EQ(MusicTablePlaylist(0), -1);
    EXPECT_EQ(MusicTableName(68), "");
}
}  // namespace
