// Binary patches: fixture dumps written by the test from the binary layouts (release 19,
// release 16 with its texts, and the really old Doom 1.2 form with its numbering) convert to
// the same DDF as the text patches the test writes from the same values; illegal numbers,
// refused headers, patches cut short and the progress lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "binary_dump_fixture.h"
#include "conversion_fixture.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_text.h"
#include "dehacked/deh_things.h"
#include "dehacked/deh_weapons.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// The line where two texts part, with the lines before it; "" when they are the same.
std::string FirstDifference(const std::string &first, const std::string &second)
{
    if (first == second)
        return std::string();
    // Ends at the first differing character, or at the end of the shorter text when one begins
    // with the other.
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at])
        at++;
    // Goes back to the entry header at or before the difference, so that the failure message names
    // the entry.
    const size_t start = first.rfind("\n[", at);
    const size_t from = start == std::string::npos ? 0 : start;
    // The start lies no further than the difference, which lies within both texts, so neither
    // substr can throw. The leading newline keeps the result from being empty when the texts
    // differ.
    return "\n" + first.substr(from, at - from + 80) + "\n<<<>>>\n" +
           second.substr(from, at - from + 80);
}

class BinaryPatchTest : public ConversionTest
{
protected:
    // The binary and the text patch of the dump convert to the same texts; the text patch
    // is read without a warning, so both say the same.
    void ExpectSameAsText(const Dump &dump, const char *name)
    {
        // The same patch name is used for both conversions, so it cannot be what makes the results
        // differ.
        const std::vector<QueuedText> binary = Convert(WriteBinary(dump), "binary.deh");
        // Taken before the restart and the second conversion, so that the warnings of the two runs
        // are judged apart.
        const std::string binary_warnings = DebugText();
        Restart();
        const std::vector<QueuedText> text = Convert(WriteText(dump), "binary.deh");
        EXPECT_THAT(DebugText(), Not(HasSubstr("Dehacked: Warning"))) << name;
        EXPECT_THAT(binary_warnings, Not(HasSubstr("Dehacked: Warning"))) << name;
        // Must stop here on a mismatch, because the loop uses one index for both lists.
        ASSERT_EQ(binary.size(), text.size()) << name;
        for (size_t index = 0; index < binary.size(); index++)
        {
            EXPECT_EQ(binary[index].kind, text[index].kind) << name;
            EXPECT_EQ(FirstDifference(binary[index].text, text[index].text), "") << name;
        }
        // Leaves the tables as served for the caller's next dump.
        Restart();
    }
};

// A mistyped range in the order strings would shift the old numbers after it in both the binary
// and the text patch. The lengths catch such a slip when it adds or drops a number.
TEST_F(BinaryPatchTest, TheDoom12NumberingHasTheLengthsOfItsTables)
{
    EXPECT_EQ(Doom12Things().current.size(), 103u);
    EXPECT_EQ(Doom12Frames().current.size(), 512u);
    EXPECT_EQ(Doom12Sounds().current.size(), 63u);
    EXPECT_EQ(Doom12Sprites().current.size(), 105u);
}

TEST_F(BinaryPatchTest, DumpsConvertLikeTheTextPatchOfTheirValues)
{
    struct Case
    {
        const char *name;
        Form form;
    };
    const Case cases[] = {
        {"release 19", Form::kRelease19},   {"release 16", Form::kRelease16},
        {"release 12", Form::kRelease12},   {"really old, format 1", Form::kReallyOld1},
        {"really old, format 2", Form::kReallyOld2},
    };
    for (const Case &c : cases)
    {
        // Each form is compared twice: first as served, where a difference comes from the form
        // alone, then with the changes applied.
        Dump dump = ServedDump(c.form);
        ExpectSameAsText(dump, c.name);
        ChangeDump(dump);
        if (c.form == Form::kRelease16)
        {
            dump.texts[1] = "abc";  // no row has these numbers: they only take their room
            // With the end byte, three characters fill one group of four bytes and four characters
            // need a second, so both cases of padding are passed over.
            dump.texts[2] = "abcd";
        }
        ExpectSameAsText(dump, c.name);
    }
}

// Comparing binary with text would still succeed if both lost a change in the same way, so a few
// changes are looked up in the output itself. The old form is used because its numbers have to be
// translated on the way.
TEST_F(BinaryPatchTest, TheChangesReachTheWrittenEntries)
{
    Dump dump = ServedDump(Form::kReallyOld2);
    ChangeDump(dump);
    const std::vector<QueuedText> queued = Convert(WriteBinary(dump));
    // Joined into one string, so that an entry is found whichever lump it was written to.
    std::string all;
    for (const QueuedText &text : queued)
        all += text.text;
    EXPECT_THAT(ConversionTest::EntryOf(all, "ZOMBIEMAN:3004"), HasSubstr("SPAWNHEALTH = 1234;"));
    EXPECT_THAT(ConversionTest::EntryOf(all, "PISTOL"), HasSubstr("AMMOTYPE = SHELLS;"));
    EXPECT_THAT(ConversionTest::EntryOf(all, "CHAINGUN"), HasSubstr("AMMOTYPE = NOAMMO;"));
}

TEST_F(BinaryPatchTest, AnyMissileDamageWritesAMaximumWithin32Bits)
{
    // Eight times the damage, held at the 32-bit limits.
    const int32_t fireball = GetThingTableNumber("*IMP_FIREBALL");
    // The lookup gives a negative number for an unknown name; going on with it would make ThingOf
    // abort the whole program.
    ASSERT_GE(fireball, 0);
    // Eight times 0x7FFFFFFF is 17179869176, far above the upper limit, and its negative is as far
    // below the lower one. 300 stays inside and gives 2400, which shows that ordinary values are
    // multiplied and not cut.
    const std::pair<int32_t, const char *> cases[] = {
        {0x7FFFFFFF, "DAMAGE.MAX = 2147483647;"},
        {-0x7FFFFFFF, "DAMAGE.MAX = -2147483648;"},
        {300, "DAMAGE.MAX = 2400;"},
    };
    for (const auto &[damage, maximum] : cases)
    {
        Restart();
        Dump dump = ServedDump(Form::kRelease19);
        ThingOf(dump, fireball).damage = damage;
        std::string all;
        for (const QueuedText &text : Convert(WriteBinary(dump)))
            all += text.text;
        EXPECT_THAT(ConversionTest::EntryOf(all, "IMP_FIREBALL"), HasSubstr(maximum)) << damage;
    }
}

TEST_F(BinaryPatchTest, TextRecordsReplaceTheRowsOfTheirNumbers)
{
    // Two rows of distinct texts, one of them the last numbered one.
    std::vector<const DehackedTextRow *> rows;
    // Rows without a positive number cannot be reached from a binary patch. The length condition
    // keeps out very short texts.
    for (const DehackedTextRow &row : dehacked_text_table)
        if (row.binary_number > 0 && std::strlen(row.text) > 6)
            rows.push_back(&row);
    // With a single row, front and back would be the same and the second text would overwrite the
    // first.
    ASSERT_GE(rows.size(), 2u);
    const DehackedTextRow *first = rows.front();
    const DehackedTextRow *last = rows.back();

    Dump dump = ServedDump(Form::kRelease16);
    dump.texts[first->binary_number] = "Binary words";
    // The text just before the last numbered row ends exactly on a group of four bytes. A reader
    // that skipped a wrong amount after it would miss "Late words".
    dump.texts[last->binary_number - 1] = "abc";  // a neighbour of three, then of four
    dump.texts[last->binary_number + 1] = "wxyz";
    dump.texts[last->binary_number] = "Late words";
    std::string languages;
    for (const QueuedText &text : Convert(WriteBinary(dump)))
        if (text.text.rfind("<LANGUAGES>", 0) == 0)
            languages = text.text;
    EXPECT_THAT(languages, HasSubstr(std::string(first->entry_name) + " = \"Binary words\";"));
    EXPECT_THAT(languages, HasSubstr(std::string(last->entry_name) + " = \"Late words\";"));

    // Release 19 has no text table: the same words after its sprites change nothing.
    Restart();
    // Releases 16 and 19 share the layout up to the sprites, so changing the form is enough. The
    // dump still holds its texts, but WriteBinary no longer writes them.
    dump.form = Form::kRelease19;
    // The words are put in raw after the sprites, where release 16 would have its text table.
    std::string patch = WriteBinary(dump) + "Binary words";
    for (const QueuedText &text : Convert(patch))
        EXPECT_THAT(text.text, Not(HasSubstr("Binary words")));
}

TEST_F(BinaryPatchTest, IllegalNumbersWarnAndKeepTheirFields)
{
    struct Case
    {
        Form form;
        void (*change)(Dump &);
        const char *warning;
    };
    // The bad numbers are stored directly in the dump, because DumpNumber would turn an unknown
    // one into 0 in the old forms. There the limits follow the lengths of the numberings: 105
    // sprites allow 0 to 104, and 63 sounds allow 0 to 62.
    const Case cases[] = {
        {Form::kRelease19, [](Dump &d) { ThingOf(d, kImp).spawnstate = 967; },
         "Dehacked: Warning - Found illegal frame number: 967\n"},
        {Form::kRelease19, [](Dump &d) { FrameOf(d, 185).sprite = 138; },
         "Dehacked: Warning - Found illegal sprite number: 138\n"},
        {Form::kRelease19, [](Dump &d) { ThingOf(d, kImp).seesound = 109; },
         "Dehacked: Warning - Found illegal sound number: 109\n"},
        {Form::kRelease19, [](Dump &d) { d.weapons[kPistol].ammo_type = 6; },
         "Dehacked: Warning - Found illegal ammo type: 6\n"},
        {Form::kRelease19, [](Dump &d) { FrameOf(d, 185).next = -1; },
         "Dehacked: Warning - Found illegal frame number: -1\n"},
        {Form::kReallyOld2, [](Dump &d) { ThingOf(d, kImp).spawnstate = 600; },
         "Dehacked: Warning - Found illegal V1.2 frame number: 600\n"},
        {Form::kReallyOld2, [](Dump &d) { FrameOf(d, 185).sprite = 105; },
         "Dehacked: Warning - Found illegal V1.2 sprite number: 105\n"},
        {Form::kReallyOld2, [](Dump &d) { ThingOf(d, kImp).seesound = 63; },
         "Dehacked: Warning - Found illegal V1.2 sound number: 63\n"},
    };
    for (const Case &c : cases)
    {
        Restart();
        Dump dump = ServedDump(c.form);
        c.change(dump);
        Read(WriteBinary(dump));
        // Exactly one warning may appear. The expected text loses its final newline, since the
        // collected warnings are held without it.
        EXPECT_THAT(Warnings(), ::testing::ElementsAre(std::string(c.warning).substr(
                                    0, std::strlen(c.warning) - 1)))
            << c.warning;
        // The same fields are compared in each case, not just the damaged one, so a bad number
        // must not disturb its neighbours either.
        EXPECT_EQ(LookupThing(kImp)->spawnstate, GetThingTableRow(kImp).spawnstate) << c.warning;
        EXPECT_EQ(LookupThing(kImp)->seesound, GetThingTableRow(kImp).seesound) << c.warning;
        EXPECT_EQ(LookupState(185)->sprite, GetStateTableRow(185).sprite) << c.warning;
        EXPECT_EQ(LookupState(185)->next, GetStateTableRow(185).next) << c.warning;
        EXPECT_EQ(dehacked_weapon_table[kPistol].ammo_type, kServedWeaponTable[kPistol].ammo_type)
            << c.warning;
    }
}

// An all-zero patch gives every thing a height of 0: such heights are refused as the text
// patches' field check refuses them, and the served ones kept; a width of 0 is taken.
TEST_F(BinaryPatchTest, HeightsTheEngineCannotTakeWarnAndKeepTheirFields)
{
    // One new and one old form, since their thing records differ in length and order.
    for (const Form form : {Form::kRelease19, Form::kReallyOld1})
    {
        Restart();
        Dump dump = ServedDump(form);
        // 0 and 100 are refused and 3277 is taken, so the accepted range starts somewhere above
        // 100.
        ThingOf(dump, 0).height = 0;
        ThingOf(dump, kImp).height = 100;
        ThingOf(dump, kImp).radius = 0;
        ThingOf(dump, kZombieman).height = 3277;
        Read(WriteBinary(dump));
        // The warnings count things from 1: thing 0 is reported as Thing 1 and the imp, 11, as
        // Thing 12. Thing 0 comes before the imp in both record orders, so one list serves both
        // forms.
        EXPECT_THAT(
            Warnings(),
            ::testing::ElementsAre(
                "Dehacked: Warning - Thing 1: bad value '0' for Height [patch DeHackEd patch]",
                "Dehacked: Warning - Thing 12: bad value '100' for Height [patch DeHackEd patch]"));
        EXPECT_EQ(LookupThing(0)->height, GetThingTableRow(0).height);
        EXPECT_EQ(LookupThing(kImp)->height, GetThingTableRow(kImp).height);
        EXPECT_EQ(LookupThing(kImp)->radius, 0);
        EXPECT_EQ(LookupThing(kZombieman)->height, 3277);
    }
}

TEST_F(BinaryPatchTest, AmmunitionAmountsAreHeldAsTheAmmoFieldsHoldThem)
{
    // The pickups and limits are written from them, five and two times over.
    Dump dump = ServedDump(Form::kRelease19);
    // Amounts that are too large are lowered to 10000 without a warning. The negative one is
    // refused with a warning and leaves the served 4 in place.
    dump.ammo_maximum[0] = 20000;
    dump.ammo_clip[1] = -3;
    dump.ammo_clip[2] = 0x7FFFFFFF;
    Read(WriteBinary(dump));
    EXPECT_EQ(ammo_maximum[0], 10000);
    EXPECT_EQ(ammo_clip[1], 4);  // served
    EXPECT_EQ(ammo_clip[2], 10000);
    EXPECT_THAT(Warnings(), ::testing::ElementsAre(
                                "Dehacked: Warning - Bad value '-3' for AMMO field: Per ammo"));
}

// Frame 0 must not get a working copy even though its record differs from the served one, so the
// changed duration and sprite have to disappear.
TEST_F(BinaryPatchTest, FrameZeroIsReadPast)
{
    Dump dump = ServedDump(Form::kRelease19);
    FrameOf(dump, 0).tics = 99;
    FrameOf(dump, 0).sprite = 5;
    Read(WriteBinary(dump));
    EXPECT_EQ(state_working_copies.count(0), 0u);
    EXPECT_EQ(LookupState(0)->tics, GetStateTableRow(0).tics);
    EXPECT_EQ(LookupState(0)->sprite, GetStateTableRow(0).sprite);
    EXPECT_EQ(state_working_copies.count(1), 1u);  // the other frames are there to write
}

TEST_F(BinaryPatchTest, ProgressLinesNameTheFormAndTheChanges)
{
    struct Case
    {
        Form form;
        const char *detected;
        const char *format;
    };
    const Case cases[] = {
        {Form::kRelease19, "Detected binary patch file from DEHACKED v2.1\n",
         "Patch format 4, for DOOM EXE 1.9\n"},
        {Form::kRelease16, "Detected binary patch file from DEHACKED v2.1\n",
         "Patch format 4, for DOOM EXE 1.666\n"},
        {Form::kReallyOld1, "Detected really old patch file from DEHACKED v1.2\n",
         "Patch format 1, for DOOM EXE 1.2\n"},
        {Form::kReallyOld2, "Detected really old patch file from DEHACKED v1.3\n",
         "Patch format 2, for DOOM EXE 1.2\n"},
    };
    for (const Case &c : cases)
    {
        Restart();
        Dump dump = ServedDump(c.form);
        // The cast is needed because the top bit makes the value negative as a signed word.
        // kMF_SOLID is 2, which gives the 0xf0000002 expected in the console.
        ThingOf(dump, kImp).flags = static_cast<int32_t>(0xF0000000u | kMF_SOLID);
        ThingOf(dump, kImp).mass = 77;
        Read(WriteBinary(dump));
        const std::string console = ConsoleText();
        EXPECT_THAT(console, HasSubstr(c.detected));
        EXPECT_THAT(console, HasSubstr(c.format));
        // The flags word in full, the high nibble dropped from the stored value.
        EXPECT_THAT(console, HasSubstr("\n--- ReadBinaryThing 11 ---\n"));
        EXPECT_THAT(console, HasSubstr("Flags: 0xf0000002\n[11] MODIFIED\n"));
        EXPECT_THAT(console, HasSubstr("Int: 77\n[11] MODIFIED\n"));
        EXPECT_EQ(LookupThing(kImp)->flags, static_cast<int32_t>(kMF_SOLID));
        EXPECT_EQ(LookupThing(kImp)->mass, 77);
    }
}

TEST_F(BinaryPatchTest, RefusedHeadersGiveTheirReasons)
{
    // Enough zero bytes for the whole thing table, so that the header is the reason for the
    // refusal and not a patch that is too short.
    const std::string things(137 * 92, '\0');
    // After the version text come the release byte and the format byte. 0x13 is release 19, whose
    // format 3 is refused as the beta; 0x0f is 15, an unknown release; format 5 is refused under
    // v2.0.
    const std::pair<std::string, const char *> cases[] = {
        {std::string("\x0c\x03", 2) + things,
         "Bad format byte in DeHackEd patch file.\n[Really old patch, format byte 3]\n"},
        {std::string("Patch File for DeHackEd v2.1\x13\x03") + things,
         "Doom 1.6 beta patches are not supported.\n"},
        {std::string("Patch File for DeHackEd v2.2\x0f\x04") + things,
         "Bad Doom release number in patch file !\n[Binary patch, release number 15]\n"},
        {std::string("Patch File for DeHackEd v2.0\x13\x05") + things,
         "Bad format byte in DeHackEd patch file.\n[Binary patch, format byte 5]\n"},
    };
    for (const auto &[patch, error] : cases)
    {
        const auto [result, text] = ReadResult(patch);
        EXPECT_EQ(result, kPatchRejected) << error;
        // Compared as a whole, so no other message may come before or after the reason.
        EXPECT_EQ(text, error);
    }
}

TEST_F(BinaryPatchTest, APatchCutInsideItsLastRecordReadsWhatIsThere)
{
    // A really old patch of format 2 ends with Doom 1.2's frame 511 (frame 949): cut after
    // its sprite and half of its subnumber, the subnumber keeps its low bytes, the duration
    // is -1 and the next frame warns.
    Dump dump = ServedDump(Form::kReallyOld2);
    // The cut below counts on this frame being the last record; with another order the checks
    // would look at the wrong frame.
    ASSERT_EQ(dump.frames.back().first, 949);
    dump.frames.back().second.frame = 0x00018005;
    std::string patch = WriteBinary(dump);
    // A frame record is 28 bytes long, and 6 of them stay: the four of the sprite and the bytes 05
    // 80 of the subnumber. The 01 above them is cut off, so 0x00018005 is read as 0x8005.
    patch.resize(patch.size() - 28 + 6);
    Read(patch);
    EXPECT_EQ(LookupState(949)->frame, 0x8005);
    EXPECT_EQ(LookupState(949)->tics, -1);
    EXPECT_EQ(LookupState(949)->next, GetStateTableRow(949).next);
    // The missing next frame is read as -1 too, which is not a legal number, so it warns and the
    // served value stays.
    EXPECT_THAT(Warnings(),
                ::testing::ElementsAre("Dehacked: Warning - Found illegal V1.2 frame number: -1"));

    // Release 16 cut inside its last text: that text is cut, and the patch is read.
    Restart();
    Dump texts = ServedDump(Form::kRelease16);
    texts.texts[1053] = "a long last text";
    std::string cut = WriteBinary(texts);
    // The text has 16 characters and takes 20 bytes with its end byte and padding. Cutting 10
    // leaves "a long las" with no end byte.
    cut.resize(cut.size() - 10);
    // The test passes when this call returns: a cut inside the last record must not stop the
    // program.
    Read(cut);
}

using BinaryPatchDeathTest = BinaryPatchTest;

// The name ends in DeathTest, which makes GoogleTest run this suite before the others.
TEST_F(BinaryPatchDeathTest, APatchCutShortStopsAtTheNextRecordWithItsTable)
{
    const std::string whole = WriteBinary(ServedDump(Form::kRelease16));
    // The offsets repeat the layout of WriteBinary for release 16 and must change with it: header,
    // things, ammo, weapons, frames, sounds, sprites, texts.
    const size_t header = 30;
    const size_t ammo = header + 137 * 92;
    const size_t weapons = ammo + 32;
    const size_t frames = weapons + 9 * 24;
    const size_t sounds = frames + 966 * 28;
    const size_t sprites = sounds + 107 * 36;
    const size_t texts = sprites + 138 * 4;
    // A record that is cut is still read, and the program stops at the one after it: a cut 20
    // bytes into frame 500 is noticed at frame 501. The sprite and text rows are cut exactly
    // between records, after nine sprites and after ten empty texts of four bytes.
    const std::pair<size_t, const char *> cases[] = {
        {header + 40 * 92 + 10, "thing"},
        {header + 137 * 92 - 4, "ammo"},  // inside the last thing: the ammo record stops
        {weapons + 3 * 24 + 2, "weapon"},
        {frames + 500 * 28 + 20, "frame"},
        {sounds + 50 * 36 + 1, "sound"},
        {sprites + 9 * 4, "sprite"},
        {texts + 40, "text"},
    };
    for (const auto &[length, table] : cases)
    {
        const std::string patch = whole.substr(0, length);
        // The conversion runs in a child process, so its exit does not end the test and its
        // changes do not reach the next case.
        EXPECT_EXIT(Convert(patch, "cut.deh"), ::testing::ExitedWithCode(1),
                    HasSubstr(std::string("Dehacked: Error - File error reading binary ") + table +
                              " table.\n[patch cut.deh]\n"))
            << table;
    }
}

TEST_F(BinaryPatchDeathTest, ATextOf1200CharactersStopsTheProgram)
{
    Dump dump = ServedDump(Form::kRelease16);
    // 1199 characters and the end byte make 1200 bytes, the most that is accepted; one character
    // more must stop the program.
    dump.texts[5] = std::string(1199, 'x');
    Convert(WriteBinary(dump));  // the longest text that fits
    dump.texts[5] = std::string(1200, 'x');
    EXPECT_EXIT(Convert(WriteBinary(dump)), ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - Text string exceeds internal buffer length.\n"
                          "[> 1200 characters, from binary patch file]\n"));
}
}  // namespace
