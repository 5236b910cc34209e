// A WAD's ANIMATED, SWITCHES and raw colourmap lumps are turned into DDF text and queued
// before its DDF lumps when the WAD is processed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/sources.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

using ::testing::HasSubstr;

namespace
{
// A 23-byte ANIMATED record of a texture animation, then the end byte.
std::string AnimatedLump()
{
    // The record is 1 + 9 + 9 + 4 = 23 bytes: a type byte, the last frame's name, the first
    // frame's name and a little-endian 8. Lengths are passed explicitly because the strings
    // contain zero bytes that would otherwise cut them short.
    std::string lump(1, '\x01');
    lump += std::string("SLADRIP3\0", 9);
    lump += std::string("SLADRIP1\0", 9);
    lump += std::string("\x08\0\0\0", 4);
    lump += '\xFF';
    return lump;
}

// One 20-byte SWITCHES record of episode 1.
std::string SwitchesLump()
{
    // Two 9-byte names and a little-endian 16-bit 1 make 20 bytes. No end record follows, so the
    // reader has to stop at the end of the lump.
    return std::string("SW1BRCOM\0", 9) + std::string("SW2BRCOM\0", 9) + std::string("\x01\0", 2);
}

class BoomLumpsTest : public ::testing::Test
{
protected:
    // The queued DDF sources and the lump directory are global, so they are reset on both sides of
    // a test.
    void SetUp() override { ResetDataFileState(); }
    void TearDown() override { ResetDataFileState(); }
    TemporaryFolder folder_;
};

TEST_F(BoomLumpsTest, ConvertedTextsAreQueuedBeforeTheDDFLumps)
{
    // DDFANIM stands first in the WAD, so finding it last in the queue shows that converted lumps
    // go ahead regardless of file order. WATERMAP holds 8704 = 34 * 256 bytes, yet its text gives
    // a length of 32. TINYMAP is too short for even one 256-byte table.
    const std::string path = WriteWad(folder_.Join("boom.wad"), "PWAD",
                                      {{"DDFANIM", "<ANIMATIONS>"},
                                       {"ANIMATED", AnimatedLump()},
                                       {"SWITCHES", SwitchesLump()},
                                       {"C_START", ""},
                                       {"WATERMAP", std::string(8704, '\x05')},
                                       {"TINYMAP", std::string(100, '\x05')},
                                       {"C_END", ""}});
    ProcessFile(new DataFile(path, kDataFilePWad));

    // The generated text contains the lump's number, so it is looked up here rather than assumed.
    const int watermap = CheckLumpNumberForName("WATERMAP");
    ASSERT_GE(watermap, 0);
    // Three converted texts and the WAD's own DDF lump; an entry for TINYMAP would make five.
    ASSERT_EQ(ddf_sources.size(), 4u);
    EXPECT_EQ(ddf_sources[0].kind, kDDFKindAnims);
    EXPECT_EQ(ddf_sources[0].source, "Boom ANIMATED lump");
    EXPECT_THAT(ddf_sources[0].text, HasSubstr("[SLADRIP1]\ntype = TEXTURE;\n"));
    EXPECT_EQ(ddf_sources[1].kind, kDDFKindSwitches);
    EXPECT_EQ(ddf_sources[1].source, "Boom SWITCHES lump");
    EXPECT_THAT(ddf_sources[1].text, HasSubstr("[SW2BRCOM]\non_texture  = \"SW2BRCOM\";\n"));
    EXPECT_EQ(ddf_sources[2].kind, kDDFKindColourMaps);
    EXPECT_EQ(ddf_sources[2].source, "WATERMAP");
    EXPECT_EQ(ddf_sources[2].text, "<COLOURMAPS>\n\n[WATERMAP]\nlump_index = " +
                                       std::to_string(watermap) + ";\nstart  = 0;\nlength = 32;\n");
    EXPECT_EQ(ddf_sources[3].kind, kDDFKindAnims);
    EXPECT_EQ(ddf_sources[3].text, "<ANIMATIONS>");
}
}  // namespace
