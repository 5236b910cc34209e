// The RTS command table, the trigger properties, WAIT and LABEL, and the script checksum.

#include "morv/rts/rts_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "ddf/benefits_and_conditions.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_test_support.h"
#include "morv/test_support.h"

using ::testing::HasSubstr;

namespace
{
// Adds nothing to RtsTest but the suite's name. Scripts pile up from one read to the next, so a
// test that reads again calls RtsClearAllScripts in between.
class RtsCommandsTest : public RtsTest
{
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The head of the
// list is dereferenced regardless, so at least one script must have been read.
RadScript &OnlyScript()
{
    EXPECT_EQ(RtsScriptList().size(), 1u);
    return *rts_scripts;
}

// The lines become the body of a single trigger. Finish with the returned reference before the
// scripts are cleared for the next case.
RadScript &ReadOne(const std::string &lines)
{
    ReadRts(OneTrigger(lines));
    return OnlyScript();
}

// Follows the next links from first_state, so the list has the order in which the script's lines
// made the states.
std::vector<RadScriptState *> States(const RadScript &script)
{
    std::vector<RadScriptState *> list;
    for (RadScriptState *state = script.first_state; state != nullptr; state = state->next)
        list.push_back(state);
    return list;
}

TEST_F(RtsCommandsTest, TableHoldsEveryCommandInOrder)
{
    // name, block (-1 any, 0 outer, 2 trigger), minimum, maximum
    const struct
    {
        const char *name;
        // Both limits count the command word itself: TAGGED_USE with 1 and 1 takes no parameters,
        // and SKILL with 4 and 4 takes exactly three.
        int block, minimum, maximum;
    } expected[] = {
        {"#DEFINE", -1, 3, 3},
        {"#VERSION", 0, 2, 2},
        {"#CLEARALL", 0, 1, 1},
        {"#CLEAR_MAP", 0, 2, 2},
        {"START_MAP", -1, 2, 2},
        {"RADIUS_TRIGGER", -1, 4, 6},
        {"RECT_TRIGGER", -1, 5, 7},
        {"SECTOR_TRIGGER_TAG", -1, 2, 4},
        {"SECTOR_TRIGGER_INDEX", -1, 2, 4},
        {"END_SECTOR_TRIGGER", -1, 1, 1},
        {"END_RADIUS_TRIGGER", -1, 1, 1},
        {"END_MAP", -1, 1, 1},
        {"NAME", 2, 2, 2},
        {"TAG", 2, 2, 2},
        {"WHEN_APPEAR", 2, 2, 2},
        {"WHEN_PLAYER_NUM", 2, 2, 3},
        {"NET_MODE", 2, 2, 3},
        {"TAGGED_REPEATABLE", 2, 1, 3},
        {"TAGGED_USE", 2, 1, 1},
        {"TAGGED_INDEPENDENT", 2, 1, 1},
        {"TAGGED_IMMEDIATE", 2, 1, 1},
        {"TAGGED_PLAYER_SPECIFIC", 2, 1, 1},
        {"TAGGED_DISABLED", 2, 1, 1},
        {"TAGGED_PATH", 2, 2, 2},
        {"PATH_EVENT", 2, 2, 2},
        {"ONDEATH", 2, 2, 3},
        {"ONHEIGHT", 2, 3, 4},
        {"ONCEILINGHEIGHT", 2, 3, 4},
        {"ONCONDITION", 2, 2, 2},
        {"TIP", 2, 2, 5},
        {"TIP_LDF", 2, 2, 5},
        {"TIP_GRAPHIC", 2, 2, 5},
        {"TIP_SLOT", 2, 2, 2},
        {"TIP_SET_POS", 2, 3, 4},
        {"TIP_SET_COLOUR", 2, 2, 3},
        {"TIP_SET_TRANS", 2, 2, 3},
        {"TIP_SET_ALIGN", 2, 2, 2},
        {"EXITLEVEL", 2, 1, 2},
        {"SECRETEXIT", 2, 1, 2},
        {"SPAWNTHING", 2, 2, 22},
        {"SPAWNTHING_AMBUSH", 2, 2, 22},
        {"SPAWNTHING_FLASH", 2, 2, 22},
        {"PLAYSOUND", 2, 2, 5},
        {"PLAYSOUND_BOSSMAN", 2, 2, 5},
        {"KILLSOUND", 2, 1, 1},
        {"HEALPLAYER", 2, 2, 3},
        {"GIVEARMOUR", 2, 3, 4},
        {"DAMAGEPLAYER", 2, 2, 2},
        {"GIVE_BENEFIT", 2, 2, 2},
        {"LOSE_BENEFIT", 2, 2, 2},
        {"DAMAGE_MONSTERS", 2, 3, 3},
        {"THING_EVENT", 2, 3, 4},
        {"SKILL", 2, 4, 4},
        {"GOTOMAP", 2, 2, 3},
        {"HUB_EXIT", 2, 3, 3},
        {"MOVE_SECTOR", 2, 4, 5},
        {"LIGHT_SECTOR", 2, 3, 4},
        {"FOG_SECTOR", 2, 4, 5},
        {"ENABLE_SCRIPT", 2, 2, 2},
        {"DISABLE_SCRIPT", 2, 2, 2},
        {"ENABLE_TAGGED", 2, 2, 2},
        {"DISABLE_TAGGED", 2, 2, 2},
        {"ACTIVATE_LINETYPE", 2, 3, 3},
        {"UNBLOCK_LINES", 2, 2, 2},
        {"BLOCK_LINES", 2, 2, 2},
        {"WAIT", 2, 2, 2},
        {"JUMP", 2, 2, 3},
        {"LABEL", 2, 2, 2},
        {"SLEEP", 2, 1, 1},
        {"EXITGAME", 2, 1, 1},
        {"RETRIGGER", 2, 1, 1},
        {"CHANGE_TEX", 2, 3, 5},
        {"CHANGE_MUSIC", 2, 2, 2},
        {"PLAY_MOVIE", 2, 2, 2},
        {"SHOW_MENU", 2, 2, 99},
        {"SHOW_MENU_LDF", 2, 2, 99},
        {"MENU_STYLE", 2, 2, 2},
        {"JUMP_ON", 2, 3, 99},
        {"WAIT_UNTIL_DEAD", 2, 2, 11},
        {"SWITCH_WEAPON", 2, 2, 2},
        {"TELEPORT_TO_START", 2, 1, 1},
        {"REPLACE_WEAPON", 2, 3, 3},
        {"WEAPON_EVENT", 2, 3, 3},
        {"REPLACE_THING", 2, 3, 3},
        {"SECTORV", 2, 4, 4},
        {"SECTORL", 2, 3, 3},
    };
    // Must be an ASSERT: the loop indexes both tables by kRtsCommandCount and would run off a
    // shorter list.
    ASSERT_EQ(std::size(expected), static_cast<size_t>(kRtsCommandCount));
    for (int i = 0; i < kRtsCommandCount; i++)
    {
        SCOPED_TRACE(expected[i].name);
        ASSERT_NE(rts_commands[i].name, nullptr);
        EXPECT_STREQ(rts_commands[i].name, expected[i].name);
        EXPECT_EQ(rts_commands[i].block_level, expected[i].block);
        EXPECT_EQ(rts_commands[i].minimum, expected[i].minimum);
        EXPECT_EQ(rts_commands[i].maximum, expected[i].maximum);
        EXPECT_NE(rts_commands[i].handler, nullptr);
    }
    // One row past the count ends the table with a null name, so the array holds kRtsCommandCount
    // + 1 entries.
    EXPECT_EQ(rts_commands[kRtsCommandCount].name, nullptr);
}

TEST_F(RtsCommandsTest, Tags)
{
    // Multiplying before the XOR is what makes this FNV-1; the other order gives different hashes.
    // The hash is taken over the upper-case name, so boss12 and BOSS12 are the same tag.
    uint32_t fnv = 0x811C9DC5;  // FNV-1 over "BOSS12"
    for (const char c : std::string("BOSS12"))
        fnv = (fnv * 0x01000193) ^ static_cast<uint8_t>(c);
    // The order of the rows matters: boss12 is read before BOSS12, and the message checked at the
    // end of the test shows that first spelling.
    const struct
    {
        const char *lines;
        // A tag is stored as a number or as a hash, with the other left at 0. TAG 0 leaves both at
        // 0, so the TAG 5 after it is accepted, and a number too large for 32 bits stops at
        // INT32_MAX.
        int64_t number, hash;
    } rows[] = {
        {"TAG 12\n", 12, 0},      {"TAG 012\n", 12, 0},     {"TAG boss12\n", 0, fnv},
        {"TAG BOSS12\n", 0, fnv}, {"TAG 0\nTAG 5\n", 5, 0}, {"TAG 99999999999\n", INT32_MAX, 0},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.lines);
        RtsClearAllScripts();
        RadScript &script = ReadOne(row.lines);
        EXPECT_EQ(script.tag_number, row.number);
        EXPECT_EQ(script.tag_hash, row.hash);
    }
    RtsClearAllScripts();
    // The minus sign makes the word a name: -12 is hashed as text and never becomes a negative
    // number.
    RadScript &negative = ReadOne("TAG -12\n");
    EXPECT_EQ(negative.tag_number, 0);
    EXPECT_EQ(negative.tag_hash, RtsTagNameHash("-12"));
    // The name as first written is the one a second TAG names.
    EXPECT_EXIT(ReadRts(OneTrigger("TAG BOSS12\nTAG 1\n")), ::testing::ExitedWithCode(1),
                HasSubstr("Script already has a tag: 'boss12'\n"));
}

TEST_F(RtsCommandsTest, Properties)
{
    // Repeated lines behave in two ways here: TAGGED_DISABLED twice is harmless, while ONDEATH,
    // the height checks and TAGGED_PATH build up lists.
    RadScript &script = ReadOne(
        "NAME gate\nWHEN_APPEAR 1-2\nWHEN_PLAYER_NUM 2\nNET_MODE x y\n"
        "TAGGED_USE\nTAGGED_INDEPENDENT\nTAGGED_IMMEDIATE\nTAGGED_DISABLED\nTAGGED_DISABLED\n"
        "TAGGED_PLAYER_SPECIFIC\nONDEATH 3004\nONDEATH ZOMBIEMAN 2\nONHEIGHT 0 64\n"
        "ONCEILINGHEIGHT 8 16 3\nTAGGED_PATH p1\nTAGGED_PATH p2\nPATH_EVENT walk:3\n");
    EXPECT_STREQ(script.script_name, "gate");
    EXPECT_EQ(script.appear, 0x703u);  // skills 1 and 2, every mode
    EXPECT_EQ(script.min_players, 2);
    // A single number sets the minimum and leaves the maximum at 16.
    EXPECT_EQ(script.max_players, 16);
    EXPECT_TRUE(script.tagged_use && script.tagged_independent && script.tagged_immediate &&
                script.tagged_disabled);
    ASSERT_NE(script.death_checks, nullptr);
    // New checks go to the front of the list, so the line written last is found first. The height
    // checks and path nodes below follow the same order.
    EXPECT_STREQ(script.death_checks->thing_name, "ZOMBIEMAN");
    EXPECT_EQ(script.death_checks->threshold, 2);
    ASSERT_NE(script.death_checks->next, nullptr);
    EXPECT_EQ(script.death_checks->next->thing_type, 3004);
    // A check holds either a name or an editor number: 3004 is kept in thing_type and leaves the
    // name null.
    EXPECT_EQ(script.death_checks->next->thing_name, nullptr);
    ASSERT_NE(script.height_checks, nullptr);
    EXPECT_TRUE(script.height_checks->is_ceiling);
    EXPECT_EQ(script.height_checks->sector_index, 3);
    ASSERT_NE(script.height_checks->next, nullptr);
    EXPECT_FALSE(script.height_checks->next->is_ceiling);
    // An ONHEIGHT without a third parameter names no sector, which is stored as -1.
    EXPECT_EQ(script.height_checks->next->sector_index, -1);
    EXPECT_FLOAT_EQ(script.height_checks->next->high, 64);
    EXPECT_EQ(script.path_count, 2);
    EXPECT_STREQ(script.path_nodes->script_name, "p2");
    EXPECT_STREQ(script.path_event_label, "walk");
    // The number after the colon counts from one and the stored offset from zero, so walk:3
    // becomes 2.
    EXPECT_EQ(script.path_event_offset, 2);
    EXPECT_TRUE(States(script).empty());  // property lines make no states
}

TEST_F(RtsCommandsTest, Repeating)
{
    const struct
    {
        const char *lines;
        // A bare delay is in seconds and a T suffix means tics: 35 gives 35 * 35 = 1225, 35T gives
        // 35. No delay at all gives 1, and a word that is not a time gives 0.
        int32_t count, delay;
    } rows[] = {{"TAGGED_REPEATABLE\n", 0, 1},
                {"TAGGED_REPEATABLE 3\n", 3, 1},
                {"TAGGED_REPEATABLE 0 35\n", 0, 1225},
                {"TAGGED_REPEATABLE 0 35T\n", 0, 35},
                {"TAGGED_REPEATABLE 2 soon\n", 2, 0}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.lines);
        RtsClearAllScripts();
        RadScript &script = ReadOne(row.lines);
        EXPECT_EQ(script.repeat_count, row.count);
        EXPECT_EQ(script.repeat_delay, row.delay);
    }
}

TEST_F(RtsCommandsTest, ConditionsThatDoNotReadAreDropped)
{
    // Takes in whatever is reported about the bad condition while the script is read; its text is
    // not checked.
    MessageCapture capture;
    RadScript &script = ReadOne("ONCONDITION HEALTH(50)\nONCONDITION NONSENSE(1)\n");
    ASSERT_NE(script.condition_checks, nullptr);
    // One entry is left, so the condition that could not be read was dropped without losing the
    // script or the good condition before it.
    EXPECT_EQ(script.condition_checks->next, nullptr);
    EXPECT_EQ(script.condition_checks->type, kConditionHealth);
}

// A state's tics are the wait before its action. WAIT adds to a pending time that the next state
// takes over; LABEL first closes a pending wait into an empty state, so the labelled state does
// not include it; the trigger's end turns what is still pending into a last empty state.
TEST_F(RtsCommandsTest, WaitAndLabelShapeTheStates)
{
    // WAIT 1T and WAIT 2T before the end's empty state: it waits 3 tics.
    RadScript &first = ReadOne("WAIT 1T\nWAIT 2T\n");
    std::vector<RadScriptState *> states = States(first);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]->tics, 3);
    EXPECT_EQ(states[0]->action, RtsActionNothing);
    EXPECT_EQ(states[0]->parameters, nullptr);

    // WAIT 5, LABEL x, then the end: an empty state of 5 tics, then the labelled state.
    RtsClearAllScripts();
    states = States(ReadOne("WAIT 5T\nLABEL x\n"));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]->tics, 5);
    EXPECT_EQ(states[0]->label, nullptr);
    EXPECT_EQ(states[1]->tics, 0);
    EXPECT_STREQ(states[1]->label, "x");
    // The states are linked both ways, so code that inserts or removes one has to keep prev as
    // well as next.
    EXPECT_EQ(states[1]->prev, states[0]);

    // A trailing WAIT (after a LABEL's empty state here) leaves a last state that waits.
    RtsClearAllScripts();
    states = States(ReadOne("WAIT 2T\nLABEL a\nWAIT 5T\n"));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]->tics, 2);
    EXPECT_STREQ(states[1]->label, "a");
    EXPECT_EQ(states[1]->tics, 5);
    // The state made at the trigger's end must also become last_state, or the script's tail would
    // point at an earlier one.
    EXPECT_EQ(OnlyScript().last_state, states[1]);

    // Waits add up without passing the int range.
    RtsClearAllScripts();
    states = States(ReadOne("WAIT maxt\nWAIT 1e12\n"));
    ASSERT_EQ(states.size(), 1u);
    // The sum stops at INT32_MAX; wrapping round would give a negative wait.
    EXPECT_EQ(states[0]->tics, INT32_MAX);
}

TEST_F(RtsCommandsTest, ActionLinesAreCheckedForPlaceAndWordsFirst)
{
    // Each action line makes one state of its own, unlike the property lines above.
    RadScript &script = ReadOne("SPAWNTHING IMP\nEXITLEVEL\n");
    EXPECT_EQ(States(script).size(), 2u);
    // EXITLEVEL belongs inside a trigger, and here it stands directly in the map block. The exit
    // happens in a child process, so the half-read script does not reach this one.
    EXPECT_EXIT(ReadRts("START_MAP a\nEXITLEVEL\nEND_MAP\n"), ::testing::ExitedWithCode(1),
                HasSubstr("RTS command 'EXITLEVEL' used in wrong place"));
    // SKILL 1 is two words where the table asks for four.
    EXPECT_EXIT(ReadRts(OneTrigger("SKILL 1\n")), ::testing::ExitedWithCode(1),
                HasSubstr("SKILL: Not enough parameters.\n"));
}

// ---- Checksums ------------------------------------------------------------------------------

struct TestAdler
{
    // Adler-32 starts with a at 1, so that leading zero bytes still change b and the length of the
    // input counts.
    uint32_t a = 1, b = 0;
    void Byte(uint8_t byte)
    {
        // The sum a is updated first, because b adds the new a. A single byte 1 gives a = 2 and b
        // = 2, so Value returns 0x00020002.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    void Int(int64_t value)
    {
        // Keeps the low 32 bits and feeds them highest byte first on any machine: 1 goes in as 0,
        // 0, 0, 1 and -1 as four bytes of 255.
        const uint32_t word = static_cast<uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8)
            Byte(static_cast<uint8_t>(word >> shift));
    }
    uint32_t Value() const { return (b << 16) | a; }
};

// The checksum from the script's fields, in feed order.
uint32_t ExpectedChecksum(const RadScript &s)
{
    TestAdler sum;
    // A script without a name feeds nothing, and the terminating zero of a name is left out.
    if (s.script_name != nullptr)
        for (const char *p = s.script_name; *p; p++)
            sum.Byte(static_cast<uint8_t>(*p));
    // The casts give the braced list a single element type, which the loop needs. The order is
    // part of the result: swapping two fields changes the sum.
    for (int64_t value : {s.tag_number, s.tag_hash, static_cast<int64_t>(s.appear),
                          static_cast<int64_t>(s.min_players), static_cast<int64_t>(s.max_players),
                          static_cast<int64_t>(s.repeat_count)})
        sum.Int(value);
    for (float value : {s.x, s.y, s.z, s.half_x, s.half_y, s.half_z})
    {
        const double rounded = std::round(static_cast<double>(value));
        // The limits are tested before the cast, because converting a double such as 1e30 to an
        // integer type that cannot hold it is undefined.
        sum.Int(rounded >= 2147483647.0    ? INT32_MAX
                : rounded <= -2147483648.0 ? INT32_MIN
                                           : static_cast<int64_t>(rounded));
    }
    sum.Int(s.sector_tag);
    sum.Int(s.sector_index);
    // Lists count by being present, not by content: two ONDEATH lines give the same 16 as one. A
    // script that is disabled and immediate feeds 1 + 8 = 9.
    sum.Int((s.tagged_disabled ? 1 : 0) | (s.tagged_use ? 2 : 0) | (s.tagged_independent ? 4 : 0) |
            (s.tagged_immediate ? 8 : 0) | (s.death_checks ? 16 : 0) | (s.height_checks ? 32 : 0) |
            (s.condition_checks ? 64 : 0) | (s.path_nodes ? 128 : 0));
    return sum.Value();
}

// Gives a whole map block for one rectangle, so two results can be joined into one text. The
// corners may be followed by a height range.
std::string Rect(const std::string &corners, const std::string &lines)
{
    return "START_MAP map01\nRECT_TRIGGER " + corners + "\n" + lines +
           "END_RADIUS_TRIGGER\nEND_MAP\n";
}

TEST_F(RtsCommandsTest, ChecksumFollowsIdentityFields)
{
    // Between them the last two bodies set all eight flag bits: TAGGED_USE gives 2 and the last
    // body the other seven, 253 in total.
    const char *const bodies[] = {
        "",
        "NAME door\nTAG boss12\nWHEN_PLAYER_NUM 2 4\nTAGGED_REPEATABLE 3\nTAGGED_USE\n",
        "TAG 7\nTAGGED_DISABLED\nTAGGED_INDEPENDENT\nTAGGED_IMMEDIATE\nONDEATH IMP\n"
        "ONHEIGHT 0 1\nONCONDITION HEALTH(5)\nTAGGED_PATH x\n",
    };
    for (const char *body : bodies)
    {
        SCOPED_TRACE(body);
        RtsClearAllScripts();
        // The fractions exercise the rounding: in x the centre is (-10.5 + 20.5) / 2 = 5 and the
        // half width 15.5, which is fed as 16.
        ReadRts(Rect("-10.5 3 20.5 70.4 0 63", body));
        // The expected value is built from the fields of the script just read, so this tests how
        // they are summed, not how they were parsed.
        EXPECT_EQ(OnlyScript().checksum, ExpectedChecksum(OnlyScript()));
    }
    // Huge coordinates and NaN saturate rather than overflow.
    RtsClearAllScripts();
    ReadRts("START_MAP a\nRADIUS_TRIGGER 1e30 nan 64\nEND_RADIUS_TRIGGER\nEND_MAP\n");
    EXPECT_EQ(OnlyScript().checksum, ExpectedChecksum(OnlyScript()));
    EXPECT_EQ(RtsRoundToInt(1e30), INT32_MAX);
    EXPECT_EQ(RtsRoundToInt(-1e30), INT32_MIN);
    EXPECT_EQ(RtsRoundToInt(std::nan("")), 0);
    // Halves go away from zero on both sides, as with std::round.
    EXPECT_EQ(RtsRoundToInt(2.5), 3);
    EXPECT_EQ(RtsRoundToInt(-2.5), -3);
}

TEST_F(RtsCommandsTest, ChecksumIgnoresStatesButNotIdentity)
{
    // The two scripts differ in their states alone, and both stay loaded for the comparison.
    ReadRts(Rect("0 0 64 64", "WAIT 5T\nLABEL a\n") + Rect("0 0 64 64", ""));
    const std::vector<RadScript *> twins = RtsScriptList();
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_EQ(twins[0]->checksum, twins[1]->checksum);
    const uint32_t plain = twins[0]->checksum;
    // One change each to the name, the tag and the flags, so a field left out of the sum is caught
    // by its own row.
    for (const char *change : {"NAME n\n", "TAG 3\n", "TAGGED_USE\n"})
    {
        SCOPED_TRACE(change);
        RtsClearAllScripts();
        ReadRts(Rect("0 0 64 64", change));
        EXPECT_NE(OnlyScript().checksum, plain);
    }
    RtsClearAllScripts();
    // The half width is 32.1 as well and also rounds to 32, so no number fed to the sum changes.
    ReadRts(Rect("0 0 64.2 64", ""));  // the rounded centre stays 32
    EXPECT_EQ(OnlyScript().checksum, plain);
    RtsClearAllScripts();
    ReadRts(Rect("0 0 66 64", ""));  // centre 33
    EXPECT_NE(OnlyScript().checksum, plain);
}

TEST_F(RtsCommandsTest, DefaultTipStyles)
{
    const char *const colours[] = {"#FFFFFF", "#3333FF", "#FFFF00", "", "#33FF33"};
    // The styles come in threes, one colour to a group, so i / 3 picks the colour and i % 3 the
    // place. Style 7 is in group 2, #FFFF00, at place 1: x 0.2, y 0.25, left-justified.
    for (int i = 0; i < kRtsDefaultTipStyleCount; i++)
    {
        SCOPED_TRACE(i);
        const TipSlotParameters &style = default_tip_styles[i];
        // The first style of a group is centred on the screen; the other two share the left margin
        // and differ in height.
        EXPECT_FLOAT_EQ(style.x_pos, i % 3 == 0 ? 0.5f : 0.2f);
        EXPECT_FLOAT_EQ(style.y_pos, i % 3 == 0 ? 0.5f : (i % 3 == 1 ? 0.25f : 0.75f));
        EXPECT_EQ(style.left_just, i % 3 == 0 ? 0 : 1);
        EXPECT_STREQ(style.colour, colours[i / 3]);
        EXPECT_FLOAT_EQ(style.translucency, 1.0f);
        EXPECT_EQ(style.fade_time, 0);
    }
}
}  // namespace
