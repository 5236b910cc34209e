// [Frame], [Pointer] and [CODEPTR] sections: argument slots, code pointers by name and by
// served frame, the owners a changed state marks, and states read before any line made them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_things.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
const char kBex[] = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n";

class FramesTest : public ConversionTest
{
protected:
    // Reads each of the state's kStateArguments slots, so a test compares the whole row and also
    // sees slots that should have stayed zero. The lookup result is dereferenced at once, so the
    // number must not be negative: LookupState gives nullptr for -1.
    static std::vector<int32_t> Arguments(int32_t number)
    {
        const DehackedState &state = *LookupState(number);
        std::vector<int32_t> values;
        for (int i = 0; i < kStateArguments; i++)
            values.push_back(GetStateArgument(state, i));
        return values;
    }
};

TEST_F(FramesTest, ArgumentsShareTheStatesOneSlot)
{
    // Frame 500 is opened twice, and the second section must add to the arguments of the first
    // rather than start a new set. "Unknown 1" and "Unknown 2" fill the same slots as Args1 and
    // Args2 would. Names count from 1 to 8, so Args0 and Args9 fall outside on either side.
    Read(std::string(kBex) + "Frame 500\nArgs3 = 5\n" + "Frame 500\nArgs1 = 2\n" +
         "Frame 501\nUnknown 1 = 7\nUnknown 2 = 8\nArgs9 = 1\nArgs0 = 1\n");
    EXPECT_EQ(Arguments(500), (std::vector<int32_t>{2, 0, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Arguments(501), (std::vector<int32_t>{7, 8, 0, 0, 0, 0, 0, 0}));
    // One record for each frame that set an argument, not one for each section or line: 500 had
    // two sections and 501 two good lines.
    EXPECT_EQ(state_arguments.size(), 2u);
    EXPECT_EQ(Arguments(502), (std::vector<int32_t>(8, 0)));
    EXPECT_THAT(Warnings(), ElementsAre("Dehacked: Warning - UNKNOWN FRAME FIELD: Args9",
                                        "Dehacked: Warning - UNKNOWN FRAME FIELD: Args0"));
}

TEST_F(FramesTest, FrameFieldsAreCheckedByKind)
{
    // A sprite subnumber holds the frame in its low bits and the bright flag in 0x8000. 32800 is
    // 0x8000 + 32, and the warning names the 32 that was refused. 32773 is 0x8000 + 5 and is kept
    // whole, as 0x8005.
    Read(std::string(kBex) +
         "Frame 0\nDuration = 3\nFrame 200\nSprite number = 29\n"
         "Sprite subnumber = 32800\nSprite subnumber = 32773\nDuration = -1\n"
         "Next frame = 1200\nMBF21 Bits = 1\nAction pointer = 5\n");
    const DehackedState &state = *LookupState(200);
    EXPECT_EQ(state.sprite, 29);
    EXPECT_EQ(state.frame, 0x8005);
    EXPECT_EQ(state.tics, -1);
    EXPECT_EQ(state.next, 1200);
    EXPECT_EQ(state.mbf21_flags, 1);
    EXPECT_EQ(state_working_copies.count(0), 0u);  // frame 0 is ignored
    EXPECT_THAT(Warnings(),
                ElementsAre("Dehacked: Warning - Line 8: bad value '32' for Sprite subnumber",
                            "Dehacked: Warning - Line 13: raw Action pointer not supported."));
}

TEST_F(FramesTest, CodePointersByNameAndByServedFrame)
{
    const struct
    {
        const char *lines;
        // The state looked at after the read. The refused cases look at state 10, which must still
        // have the action 2 of its table row.
        int32_t state;
        // An index into action_table. In the Pointer cases it comes from the row that Codep Frame
        // names: 174 gives 29, the same action as Look. That source has to be a table row, so 1076
        // is refused, while a CODEPTR line may set a frame as high as 2000.
        int32_t action;
        const char *warning;
    } cases[] = {
        // The name as newer editors write it, with its "A_".
        {"[CODEPTR]\nFRAME 10 = A_Look\n", 10, 29, nullptr},
        {"[CODEPTR]\nFRAME 175 = a_chase\n", 175, 30, nullptr},
        {"[CODEPTR]\nFRAME 10 = A_\n", 10, 2,
         "Dehacked: Warning - Line 5: unknown action A_ for CODEPTR."},
        {"[CODEPTR]\nFRAME 10 = A_A_Look\n", 10, 2,
         "Dehacked: Warning - Line 5: unknown action A_A_Look for CODEPTR."},
        {"[CODEPTR]\nFRAME 10 = look\n", 10, 29, nullptr},
        {"[CODEPTR]\nFRAME 10 = NULL  \n", 10, 0, nullptr},
        {"[CODEPTR]\nFRAME 0x10 = Chase\n", 16, 30, nullptr},
        {"[CODEPTR]\nFRAME 2000 = SpawnObject\n", 2000, 102, nullptr},
        {"[CODEPTR]\nFRAM 10 = Look\n", 10, 2,
         "Dehacked: Warning - Line 5: bad code pointer 'FRAM 10' - must begin with FRAME."},
        {"[CODEPTR]\nFRAME x = Look\n", 10, 2,
         "Dehacked: Warning - Line 5: unreadable FRAME number: x"},
        {"[CODEPTR]\nFRAME -3 = Look\n", 10, 2,
         "Dehacked: Warning - Line 5: illegal FRAME number: -3"},
        {"Pointer 3 (Frame 10)\nCodep Frame = 174\n", 10, 29, nullptr},
        {"Pointer 3 (Frame 10)\nCodep Frame = 1076\n", 10, 2,
         "Dehacked: Warning - Line 5: Illegal Codep frame number: 1076"},
        {"Pointer 3 (Frame 10)\nCodep = 174\n", 10, 2,
         "Dehacked: Warning - UNKNOWN POINTER FIELD: Codep"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.lines);
        // Without a fresh start the cases would leak into each other: the first one sets state 10
        // to 29, and the refused ones after it expect 2.
        Restart();
        Read(std::string(kBex) + c.lines);
        EXPECT_EQ(LookupState(c.state)->action, c.action);
        // The pistol, whose state changed, is written: a thing action there is warned of by
        // the state output, not by the reader.
        std::vector<std::string> reader_warnings;
        for (const std::string &warning : Warnings())
            if (warning.find("used in weapon") == std::string::npos)
                reader_warnings.push_back(warning);
        if (c.warning == nullptr)
            EXPECT_THAT(reader_warnings, IsEmpty());
        else
            EXPECT_THAT(reader_warnings, ElementsAre(c.warning));
    }
}

TEST_F(FramesTest, ChangedStatesMarkTheirOwners)
{
    const struct
    {
        const char *lines;
        // Compared as a vector, so the order in which the weapons were marked counts too.
        std::vector<int32_t> weapons;
        // Thing indexes from 0, one less than the number a "Thing" line in a patch would use.
        std::vector<int> things;
    } cases[] = {
        // The shared flash-done state: every weapon with a flash, not the fist or the saw.
        {"Frame 1\nDuration = 0\n", {1, 2, 3, 4, 5, 6, 8}, {}},
        {"Frame 5\nDuration = 3\n", {0}, {}},
        // The demon's and the spectre's shared block; the cacodemon and its dead body.
        {"Frame 480\nDuration = 3\n", {}, {12, 13}},
        {"Frame 515\nDuration = 3\n", {}, {14, 111}},
        // The cyberdemon's rocket flies in state 114 and explodes in 127..129.
        {"Frame 128\nDuration = 3\n", {}, {33}},
        // The teleport fog's block also belongs to the teleport flash.
        {"Frame 135\nDuration = 3\n", {}, {39, 41}},
        // A code pointer that is refused still made the state's working copy.
        {"Pointer 0 (Frame 175)\nCodep Frame = 2000\n", {}, {1}},
        {"Frame 1100\nDuration = 3\n", {}, {}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.lines);
        Restart();
        Read(std::string(kBex) + c.lines);
        EXPECT_EQ(weapons_owning_changed_states, c.weapons);
        std::vector<int> marked;
        // The slots hold pointers, and a thing is marked when its slot is not null. The vector can
        // be shorter than the thing table, so its own size bounds the loop.
        for (size_t mt_num = 0; mt_num < thing_working_copies.size(); mt_num++)
        {
            if (thing_working_copies[mt_num])
                marked.push_back(static_cast<int>(mt_num));
        }
        EXPECT_EQ(marked, c.things);
    }
}

TEST_F(FramesTest, AStateReadBeforeAnyLineMadeItIsAnEndlessNullState)
{
    // State 2000 is only named here as a next state; no section describes it.
    Read(std::string(kBex) + "Frame 176\nNext frame = 2000\n");
    const DehackedState &state = *LookupState(2000);
    // The made-up state looks like table row 967: sprite 138, a duration of -1 that never runs
    // out, and a next state that is the state itself.
    EXPECT_EQ(state.sprite, 138);
    EXPECT_EQ(state.tics, -1);
    EXPECT_EQ(state.next, 2000);
    EXPECT_EQ(state_working_copies.count(2000), 1u);
    EXPECT_TRUE(IsStateLive(176));
    EXPECT_FALSE(IsStateLive(2000));
    EXPECT_FALSE(IsStateLive(0));
    // A negative number is no state at all, so it gets -1 or nullptr instead of a made-up null
    // state.
    EXPECT_EQ(GetStateSprite(-1), -1);
    EXPECT_EQ(LookupState(-1), nullptr);
}

TEST_F(FramesTest, AFrameFarAboveTheTableCostsOneRecord)
{
    // The frame names itself as next, so no second state comes into play, and the CODEPTR line
    // must find the record that the Frame section made. Storage that grew up to the highest number
    // would need two billion entries here.
    Read(std::string(kBex) +
         "Frame 2000000000\nDuration = 4\nNext frame = 2000000000\n"
         "[CODEPTR]\nFRAME 2000000000 = Look\n");
    EXPECT_EQ(state_working_copies.size(), 1u);
    EXPECT_EQ(LookupState(2000000000)->action, 29);
    EXPECT_THAT(Warnings(), IsEmpty());
}

TEST_F(FramesTest, TelltaleRowsOfTheStateTable)
{
    // Rows spread over the table up to 1075. A row lost or added by mistake shifts those behind
    // it, and the checks of later rows then fail.
    const DehackedState &null_state = GetStateTableRow(0);
    EXPECT_EQ(null_state.tics, -1);
    EXPECT_EQ(null_state.next, 0);
    const DehackedState &tnt1 = GetStateTableRow(967);
    EXPECT_EQ(tnt1.sprite, 138);
    EXPECT_EQ(tnt1.tics, -1);
    EXPECT_EQ(tnt1.next, 967);
    // The row holds only an index, so the name is right only while the state table and
    // action_table agree.
    EXPECT_EQ(std::string(action_table[GetStateTableRow(266).action].code_pointer), "A_NULL");
    EXPECT_EQ(GetStateTableRow(266).frame, 0x8000 + 26);  // the archvile's heal, VILE '['
    EXPECT_EQ(std::string(action_table[GetStateTableRow(801).action].code_pointer),
              "A_BrainExplode");
    EXPECT_EQ(std::string(action_table[GetStateTableRow(1075).action].code_pointer), "A_Mushroom");
}
}  // namespace
