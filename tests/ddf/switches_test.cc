// Switches: the switch.ddf rules and the SWITCHES lump conversion, byte for byte.

#include "ddf/switches.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/sound.h"
#include "ddf/sources.h"
#include "ddf_test_support.h"
#include "lump_fixture.h"

using ::testing::HasSubstr;

namespace
{
// Checks the two ways a switch definition is made: from switch.ddf text given straight to the
// reader, and from a binary lump that is first converted to such text. The conversion is compared
// byte for byte, then its queued form is parsed to show that the reader accepts it. Switches,
// sounds and the source queue are global, so the fixture resets them around each test. Switches
// refer to sounds by name, so a test that expects a sound reads the sounds text first.
class SwitchesTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFSwitchInit();
        DDFSoundInit();
        ddf_sources.clear();
    }
    void TearDown() override
    {
        DDFSwitchInit();
        DDFSoundInit();
        ddf_sources.clear();
        DDFTest::TearDown();
    }
};

// The text expected for one record SW1BRCOM, SW2BRCOM: the second name becomes both the entry name
// and the on texture, the first becomes the off texture.
const char kSwitchEntry[] =
    "[SW2BRCOM]\n"
    "on_texture  = \"SW2BRCOM\";\n"
    "off_texture = \"SW1BRCOM\";\n"
    "on_sound  = \"SWTCHN\";\n"
    "off_sound = \"SWTCHN\";\n"
    "\n";

TEST_F(SwitchesTest, SwitchesLumpBecomesExactText)
{
    std::vector<uint8_t> lump;
    AppendSwitchesRecord(lump, "SW1BRCOM", "SW2BRCOM", 1);
    AppendSwitchesRecord(lump, "SW1X", "", 2);                // skipped: no second name
    AppendSwitchesRecord(lump, "SW1STARGX", "SW2STARGY", 3);  // ninth bytes ignored
    AppendSwitchesRecord(lump, "", "", 0);                    // the end
    AppendSwitchesRecord(lump, "SW1AFTER", "SW2AFTER", 1);    // never read

    std::string text;
    ASSERT_TRUE(DDFConvertSwitchesLump(lump.data(), lump.size(), text));
    EXPECT_EQ(text, std::string("<SWITCHES>\n\n") + kSwitchEntry +
                        "[SW2STARG]\n"
                        "on_texture  = \"SW2STARG\";\n"
                        "off_texture = \"SW1STARG\";\n"
                        "on_sound  = \"SWTCHN\";\n"
                        "off_sound = \"SWTCHN\";\n"
                        "\n");
}

TEST_F(SwitchesTest, RecordCountFollowsLumpSize)
{
    std::vector<uint8_t> lump;
    AppendSwitchesRecord(lump, "SW1BRCOM", "SW2BRCOM", 1);
    // 35 bytes hold one whole record of 20. No record of episode 0 closes this lump, so its size
    // alone must stop the walk before the stray bytes.
    lump.resize(35, 7);  // 15 trailing bytes
    std::string text;
    ASSERT_TRUE(DDFConvertSwitchesLump(lump.data(), lump.size(), text));
    EXPECT_EQ(text, std::string("<SWITCHES>\n\n") + kSwitchEntry);

    // One record of episode 0 leaves only the header; 19 bytes give nothing at all.
    std::vector<uint8_t> ended;
    AppendSwitchesRecord(ended, "SW1BRCOM", "SW2BRCOM", 0);
    ASSERT_TRUE(DDFConvertSwitchesLump(ended.data(), ended.size(), text));
    EXPECT_EQ(text, "<SWITCHES>\n\n");
    // The text still holds the header from the call above, so the empty result shows that a failed
    // conversion clears its output.
    EXPECT_FALSE(DDFConvertSwitchesLump(ended.data(), 19, text));
    EXPECT_EQ(text, "");

    DDFTranslateSwitchesLump(ended.data(), 19);
    EXPECT_TRUE(ddf_sources.empty());
    // A header without entries still counts as a converted lump and is queued, whereas the failed
    // conversion above queued nothing.
    DDFTranslateSwitchesLump(ended.data(), ended.size());
    ASSERT_EQ(ddf_sources.size(), 1u);
    EXPECT_EQ(ddf_sources[0].kind, kDDFKindSwitches);
    EXPECT_EQ(ddf_sources[0].source, "Boom SWITCHES lump");
}

TEST_F(SwitchesTest, ConvertedSwitchIsReadWithItsSoundsAndBadNamesAreSkipped)
{
    DDFReadSounds("<SOUNDS>[SWTCHN] LUMP_NAME = DSSWTCHN;");
    std::vector<uint8_t> lump;
    // Names are written between quotes and brackets, where a quote would end the string early and
    // a ] the entry name. Both records are dropped and the third still converts.
    AppendSwitchesRecord(lump, "SW1\"Q", "SW2\"Q", 1);
    AppendSwitchesRecord(lump, "SW1[A]", "SW2[A]", 1);
    AppendSwitchesRecord(lump, "SW1BRCOM", "SW2BRCOM", 1);
    ConsoleCapture console;
    DDFTranslateSwitchesLump(lump.data(), lump.size());
    EXPECT_THAT(console.Text(), HasSubstr("SWITCHES lump: skipping switch 'SW1\"Q' : 'SW2\"Q'"));
    EXPECT_THAT(console.Text(), HasSubstr("skipping switch 'SW1[A]' : 'SW2[A]'"));

    // Translating only queues the text; the definition appears once the queue is parsed.
    DDFParseAllSources();
    ASSERT_EQ(switch_definitions.Count(), 1);
    const SwitchDefinition *sw = switch_definitions.At(0);
    EXPECT_EQ(sw->name_, "SW2BRCOM");
    EXPECT_EQ(sw->on_texture_, "SW2BRCOM");
    EXPECT_EQ(sw->off_texture_, "SW1BRCOM");
    EXPECT_EQ(sw->on_sfx_, ddf_sounds.FindSound("SWTCHN", false));
    EXPECT_EQ(sw->off_sfx_, sw->on_sfx_);
    EXPECT_NE(sw->on_sfx_, nullptr);
    EXPECT_EQ(sw->time_, kSwitchDefaultTime);
}

TEST_F(SwitchesTest, EntryRules)
{
    DDFReadSounds("<SOUNDS>[A] LUMP_NAME = DSA; [B] LUMP_NAME = DSB;");
    // SOUND and ON_SOUND fill the same member, so the off sound stays null. TIME is in seconds: 2
    // x 35 = 70 tics.
    DDFReadSwitches(
        "<SWITCHES>[S] ON_TEXTURE = ON; OFF_TEXTURE = OFF; SOUND = A; ON_SOUND = B;"
        "TIME = 2;");
    SwitchDefinition *sw = switch_definitions.FindByName("s");
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->on_sfx_, ddf_sounds.FindSound("B", false));  // the later one wins
    EXPECT_EQ(sw->off_sfx_, nullptr);
    EXPECT_EQ(sw->time_, 70);

    // The ++ form keeps what it does not name. 5T is already in tics and is not multiplied.
    DDFReadSwitches("<SWITCHES>[++S] TIME = 5T;");
    EXPECT_EQ(sw->on_texture_, "ON");
    EXPECT_EQ(sw->time_, 5);
    // Without ++ the existing record is reset in place: sound and time return to their defaults,
    // yet the pointer taken earlier still reads the entry.
    DDFReadSwitches("<SWITCHES>[S] ON_TEXTURE = X; OFF_TEXTURE = Y;");
    EXPECT_EQ(sw->on_sfx_, nullptr);
    EXPECT_EQ(sw->time_, kSwitchDefaultTime);
    EXPECT_EQ(switch_definitions.Count(), 1);

    ConsoleCapture console;
    DDFReadSwitches("<SWITCHES>[T] ON_TEXTURE = X; OFF_TEXTURE = Y; COLOUR = 3;");
    EXPECT_THAT(console.Text(), HasSubstr("Unknown switch.ddf command: COLOUR"));
}

TEST_F(SwitchesTest, FinishChecksAreFatal)
{
    // EXPECT_EXIT runs the read in a child process, so the parent's lists are untouched by the
    // exit.
    EXPECT_EXIT(DDFReadSwitches("<SWITCHES>[S] OFF_TEXTURE = Y;"), ::testing::ExitedWithCode(1),
                HasSubstr("Missing first name for switch."));
    EXPECT_EXIT(DDFReadSwitches("<SWITCHES>[S] ON_TEXTURE = Y;"), ::testing::ExitedWithCode(1),
                HasSubstr("Missing last name for switch."));
    EXPECT_EXIT(DDFReadSwitches("<SWITCHES>[S] ON_TEXTURE = X; OFF_TEXTURE = Y; TIME = 0;"),
                ::testing::ExitedWithCode(1), HasSubstr("Bad time value for switch: 0"));
    EXPECT_EXIT(DDFReadSwitches("<SWITCHES>[++S]"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown switch to extend: S"));
}
}  // namespace
