// The driver: the input buffer, the field parser, the output writer, the scratch attack
// names, the debug dump and the queue the converted texts go to.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "ddf/kinds.h"
#include "ddf/sources.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_output.h"
#include "dehacked_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Tests the converter's driver along the way a patch takes, from raw bytes to queued texts. The
// buffer tests need only a byte string, while the field, writer and driver tests run in the
// DehackedTest fixture, which captures the log and resets the globals. Fatal errors end the
// process with code 1, so they are checked as exit tests, which run the statement in a child
// process and let the test go on.
PatchInputBuffer BufferOf(const std::string &bytes)
{
    return PatchInputBuffer(reinterpret_cast<const uint8_t *>(bytes.data()),
                            static_cast<int32_t>(bytes.size()));
}

TEST(PatchInputBuffer, GivesBytesAsUnsignedAndOnlyFFLikeTheEnd)
{
    // The length is given because the last byte is zero, and a plain literal would end before it.
    const std::string bytes("\x41\x80\xfe\xff\x00", 5);
    PatchInputBuffer buffer = BufferOf(bytes);
    EXPECT_EQ(buffer.GetChar(), 0x41);
    EXPECT_EQ(buffer.GetChar(), 0x80);
    EXPECT_EQ(buffer.GetChar(), 0xfe);
    EXPECT_EQ(buffer.GetChar(), -1);  // the byte 0xFF
    EXPECT_FALSE(buffer.AtEnd());
    EXPECT_EQ(buffer.GetChar(), 0);
    EXPECT_TRUE(buffer.AtEnd());
    EXPECT_EQ(buffer.GetChar(), -1);
    // Reading at the end did not move the position, so one step back lands on the zero byte again.
    buffer.UngetChar();
    EXPECT_EQ(buffer.GetChar(), 0);
}

TEST(PatchInputBuffer, ReadsNoMoreThanIsLeftAndUngetStopsAtTheStart)
{
    const std::string bytes = "abcde";
    PatchInputBuffer buffer = BufferOf(bytes);
    buffer.UngetChar();
    // Zero-filled, so that the five letters read below form a terminated string.
    char out[8] = {};
    EXPECT_EQ(buffer.Read(out, 0), 0);
    EXPECT_EQ(buffer.Read(out, 3), 3);
    EXPECT_EQ(buffer.Remaining(), 2);
    // Ten bytes are asked for but out has room for only five more. The call relies on the buffer
    // copying just the two that are left.
    EXPECT_EQ(buffer.Read(out + 3, 10), 2);
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(buffer.Read(out, 1), 0);
}

TEST(PatchInputBuffer, LooksBinaryInspectsThreeQuartersOfShortPatches)
{
    // Of 260 bytes three quarters are inspected, which is 195, so a zero at offset 194 counts and
    // one at 195 does not. At 261 bytes the limit is 256: offset 255 counts and 256 does not. A
    // single zero byte counts too, although three quarters of 1 rounds down to 0.
    const struct
    {
        size_t length;
        int zero_at;  // -1: none
        bool binary;
    } cases[] = {
        {0, -1, false},   {1, 0, true},      {1, -1, false},    {260, 194, true},
        {260, 195, false}, {261, 255, true}, {261, 256, false}, {4000, 300, false},
    };
    for (const auto &c : cases)
    {
        std::string bytes(c.length, 'x');
        if (c.zero_at >= 0)
            bytes[static_cast<size_t>(c.zero_at)] = 0;
        EXPECT_EQ(BufferOf(bytes).LooksBinary(), c.binary) << c.length << " " << c.zero_at;
    }
}

// One member for each field kind under test. ParseField stores through the byte offset, so a
// member's type has to stay int32_t.
struct Record
{
    int32_t plain;
    int32_t positive;
    int32_t non_negative;
    int32_t frame;
    int32_t sub_sprite;
    int32_t ammo;
    int32_t bits;
};

// The row with a null name ends the table.
const FieldReference kRecordFields[] = {
    {"Plain", offsetof(Record, plain), kFieldPlain},
    {"Positive", offsetof(Record, positive), kFieldPositive},
    {"Not Negative", offsetof(Record, non_negative), kFieldNonNegative},
    {"Frame", offsetof(Record, frame), kFieldFrame},
    {"Sub", offsetof(Record, sub_sprite), kFieldSubSprite},
    {"Ammo", offsetof(Record, ammo), kFieldAmmo},
    {"Bits", offsetof(Record, bits), kFieldBits},
    {nullptr, 0, kFieldPlain},
};

class FieldTest : public DehackedTest
{
};

TEST_F(FieldTest, ParseFieldChecksAndStoresByKind)
{
    // Field names match in any letter case. Sub is checked without its 0x8000 bit, so 5 passes and
    // 32 does not, but is stored with it. Ammo 4 is stored as 5. Bits loses its top four bits, so
    // -1 becomes 0x0FFFFFFF.
    const struct
    {
        const char *field;
        int value;
        int32_t Record::*member;
        int32_t stored;  // -7: left alone
    } cases[] = {
        {"plain", -123, &Record::plain, -123},
        {"Positive", 0, &Record::positive, -7},
        {"Positive", 1, &Record::positive, 1},
        {"NOT NEGATIVE", 0, &Record::non_negative, 0},
        {"Not Negative", -1, &Record::non_negative, -7},
        {"Frame", 966, &Record::frame, 966},
        {"Frame", 967, &Record::frame, -7},  // a DeHackEd text patch is being read
        {"Sub", 5 | 0x8000, &Record::sub_sprite, 5 | 0x8000},
        {"Sub", 32 | 0x8000, &Record::sub_sprite, -7},
        {"Ammo", 4, &Record::ammo, 5},
        {"Ammo", 6, &Record::ammo, -7},
        {"Bits", -1, &Record::bits, 0x0FFFFFFF},
    };
    // Run only for the format it leaves behind, since the upper limit of a frame depends on it.
    ConvertChanges("Patch File for DeHackEd v3.0\n");  // the format of a text patch
    for (const auto &c : cases)
    {
        Record record = {-7, -7, -7, -7, -7, -7, -7};
        // True means that the field name was found, even when the value is refused and the member
        // keeps its -7.
        EXPECT_TRUE(ParseField(kRecordFields, c.field, &record, c.value)) << c.field;
        EXPECT_EQ(record.*c.member, c.stored) << c.field << " " << c.value;
    }
    Record record = {};
    EXPECT_FALSE(ParseField(kRecordFields, "Nothing", &record, 1));
    // The match is exact: the five refused values give one warning each, and the unknown field
    // name gives none.
    EXPECT_THAT(Warnings(), ElementsAre("Dehacked: Warning - Line 1: bad value '0' for Positive",
                                        "Dehacked: Warning - Line 1: bad value '-1' for Not Negative",
                                        "Dehacked: Warning - Line 1: bad value '967' for Frame",
                                        "Dehacked: Warning - Line 1: bad value '32' for Sub",
                                        "Dehacked: Warning - Line 1: bad value '6' for Ammo"));
}

TEST_F(FieldTest, BexPatchesLiftTheUpperLimits)
{
    // A BEX section as the first line sets the other format, in which 5000 passes although a text
    // patch already refuses 967.
    ConvertChanges("[STRINGS]\n");
    Record record = {};
    EXPECT_TRUE(ParseField(kRecordFields, "Frame", &record, 5000));
    EXPECT_EQ(record.frame, 5000);
}

TEST_F(FieldTest, ABadFieldKindIsFatal)
{
    // No field kind has the value 9, so the cast builds a table row that ParseField cannot handle.
    const FieldReference broken[] = {{"Odd", 0, static_cast<FieldKind>(9)}, {nullptr, 0, kFieldPlain}};
    Record record = {};
    EXPECT_EXIT(ParseField(broken, "Odd", &record, 1), ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - Bad field type 9\n"));
}

class WriterTest : public DehackedTest
{
};

TEST_F(WriterTest, LumpsAreMadeInOrderAndOutsideAConversionWritingIsFatal)
{
    EXPECT_EXIT(WAD_NewLump(kDDFKindSounds), ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - WAD_NewLump: no container!\n"));
    std::vector<DehackedOutputLump> output;
    // With a container set but no lump begun, writing fails with a different message than before.
    SetOutputContainer(&output);
    EXPECT_EXIT(WAD_Printf("x"), ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - WAD_Printf: not started.\n"));
    WAD_NewLump(kDDFKindSounds);
    WAD_Printf("<%s>\n", "SOUNDS");
    // Long enough to show that formatted text is not cut off at a small fixed size.
    const std::string long_text(5000, 'q');
    WAD_Printf("%s", long_text.c_str());
    WAD_NewLump(kDDFKindPlaylists);
    WAD_Printf("[%02d]", 7);
    // The container is held by pointer, so it is detached before the local vector goes away.
    SetOutputContainer(nullptr);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0].kind, kDDFKindSounds);
    EXPECT_EQ(output[0].text, "<SOUNDS>\n" + long_text);
    EXPECT_EQ(output[0].name, "");
    EXPECT_EQ(output[1].text, "[07]");
}

TEST(ScratchAttacks, NamesAreMadeOnceFromTheSoundsLettersAndDigits)
{
    // The list of names is global and this test has no fixture, so it clears the list at both
    // ends.
    ClearScratchAttacks();
    EXPECT_EQ(MakeScratchAttackName(5, "DSCLAW"), "SCRATCH_DSCLAW_5");
    EXPECT_EQ(MakeScratchAttackName(5, "DSCLAW"), "SCRATCH_DSCLAW_5");
    EXPECT_EQ(MakeScratchAttackName(5, ""), "SCRATCH_QUIET_5");
    EXPECT_EQ(MakeScratchAttackName(3, "A-B"), "SCRATCH_AB_3");
    EXPECT_EQ(MakeScratchAttackName(3, "A_B\xe9"), "SCRATCH_A_B_3");
    // Five calls leave four rows, because the repeated pair of number and sound adds none. Row 2
    // is A-B, which keeps its hyphen in source_text although the name drops it.
    ASSERT_EQ(scratch_attacks.size(), 4u);
    EXPECT_EQ(scratch_attacks[2].source_text, "A-B");
    EXPECT_EQ(scratch_attacks[2].number, 3);
    ClearScratchAttacks();
}

class DriverTest : public DehackedTest
{
};

TEST_F(DriverTest, ANegativeLengthIsFatal)
{
    // The data pointer is null, so the length has to be refused before any byte is read.
    EXPECT_EXIT(TranslateDehackedPatch(nullptr, -4, "odd"), ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - Illegal length of lump (-4 bytes)\n"));
}

TEST_F(DriverTest, TheErrorSlotIsTakenOnce)
{
    EXPECT_EQ(DehackedTakeError(), "");
    DehackedSetError("Line %d: %s\n", 3, "bad");
    EXPECT_EQ(DehackedTakeError(), "Line 3: bad\n");
    EXPECT_EQ(DehackedTakeError(), "");
}

TEST_F(DriverTest, ConvertedTextsReachTheDebugFileOnlyWhenAsked)
{
    const std::string patch = "Cheat 0\nGod mode = iddqd\n";
    ConvertChanges(patch);
    EXPECT_THAT(DebugText(), Not(HasSubstr("velkt")));
    Restart();
    // Set after Restart, which puts the level back to 0 and starts an empty debug file.
    dehacked_dump_level = 1;
    ConvertChanges(patch);
    EXPECT_THAT(DebugText(), HasSubstr("<LANGUAGES>\n\n[ENGLISH]\nvelkt = \"iddqd\";\n"));
}

TEST_F(DriverTest, EachPatchIsConvertedOnItsOwn)
{
    // Had this sound change carried over, a sounds lump would come back as a second element below
    // and break the exact match.
    ConvertChanges("[SOUNDS]\npistol = PISTL2\n", "first.bex");
    // The second patch starts from the served tables again.
    EXPECT_THAT(ConvertChanges("Cheat 0\nGod mode = iddqd\n", "second.deh"),
                ElementsAre(QueuedText{kDDFKindLanguages,
                                       "<LANGUAGES>\n\n[ENGLISH]\nvelkt = \"iddqd\";\n\n"}));
    // The first patch's text is still queued ahead of the second's, since Convert returns new
    // texts without removing old ones.
    ASSERT_FALSE(ddf_sources.empty());
    EXPECT_EQ(ddf_sources[0].source, "first.bex");
}
}  // namespace
