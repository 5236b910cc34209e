// Line types and their plane movers: redefinition, templates, the reader's own commands,
// the end-of-entry checks, the keyword tables and the number lookups.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "ddf/colourmap.h"
#include "ddf/line_type.h"
#include "ddf/sound.h"
#include "ddf/sources.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf_test_support.h"

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Checks how line type entries in DDF text turn into the numbered LineType objects of line_types.
// A test feeds text to DDFReadLines, either directly or through ReadOne, then looks the entry up
// by number and compares its members; warnings are caught with ConsoleCapture and fatal errors in
// a child process. The entries, the sound list and the default line type are globals shared
// between tests, so they are set up again before and after each one, sounds first on the way in
// and lines first on the way out. Sounds and things that a line names have to be loaded before the
// names are resolved: sounds before the lines are read, things before DDFLinetypeCleanUp.
class LineTypeTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFSoundInit();
        DDFLinetypeInit();
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp. Line entries hold pointers to sound effects, so the
        // lines are reset while those sounds still exist.
        DDFLinetypeInit();
        DDFSoundInit();
        DDFTest::TearDown();
    }
    // Reads one entry [1] with the commands and returns it.
    static LineType *ReadOne(const std::string &commands)
    {
        // A plain [1] redefines entry 1 in place, so nothing carries over from an earlier call. It
        // also means a pointer returned earlier shows the values of the newest call; compare the
        // members before calling again.
        DDFReadLines("<LINES>[1] " + commands);
        return line_types.FindByNumber(1);
    }
};

TEST_F(LineTypeTest, AnEntryGivenTwiceIsResetInPlaceAndExtendingKeepsItsValues)
{
    DDFReadLines("<LINES>[12] COUNT = 3; ACTIVATORS = PLAYER; FLOOR.SPEED_UP = 4; [13] COUNT = 1;");
    LineType *twelve = line_types.FindByNumber(12);
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->count_, 3);
    EXPECT_EQ(twelve->activators_, kLineActivatorPlayer);

    // A bare number that already exists is a full redefinition: the same object is kept, so
    // pointers to it stay valid and the list does not grow, but every member checked below goes
    // back to its default before TYPE is applied.
    DDFReadLines("<LINES>[12] TYPE = WALK;");
    EXPECT_EQ(line_types.FindByNumber(12), twelve);
    ASSERT_EQ(line_types.Count(), 2);
    EXPECT_EQ(line_types.At(0), twelve);
    EXPECT_EQ(twelve->number_, 12);
    // The default count of -1 means no limit; the -1 speed further down is likewise the default of
    // a line's floor mover, not a speed that was given.
    EXPECT_EQ(twelve->count_, -1);
    EXPECT_EQ(twelve->activators_, 0);
    EXPECT_FLOAT_EQ(twelve->floor_.speed_up_, -1.0f);
    EXPECT_EQ(twelve->trigger_type_, kLineTriggerWalkable);

    // With ++ the entry is extended instead of reset, so the WALK trigger from the previous read
    // must survive while COUNT is changed.
    DDFReadLines("<LINES>[++12] COUNT = 2;");
    EXPECT_EQ(twelve->trigger_type_, kLineTriggerWalkable);
    EXPECT_EQ(twelve->count_, 2);
    EXPECT_EQ(line_types.Count(), 2);
}

TEST_F(LineTypeTest, BadNumbersMissingEntriesAndSelfTemplatesAreFatal)
{
    // EXPECT_EXIT runs the read in a child process and matches its error output. Nothing read
    // there reaches this process, so entry 12 is still missing for the statements that follow.
    EXPECT_EXIT(DDFReadLines("<LINES>[++12] COUNT = 1;"), ExitedWithCode(1),
                HasSubstr("Unknown linetype to extend: 12\n"));
    EXPECT_EXIT(DDFReadLines("<LINES>[ABC] COUNT = 1;"), ExitedWithCode(1),
                HasSubstr("Bad linetype number in lines.ddf: ABC\n"));
    // Zero is refused as an entry number because FindByNumber(0) is reserved for the default line
    // type.
    EXPECT_EXIT(DDFReadLines("<LINES>[0] COUNT = 1;"), ExitedWithCode(1),
                HasSubstr("Bad linetype number in lines.ddf: 0\n"));
    // An entry may not be its own template. The message is the one for a missing template, even
    // though entry 12 is being read at that moment.
    EXPECT_EXIT(DDFReadLines("<LINES>[12] TEMPLATE = 12;"), ExitedWithCode(1),
                HasSubstr("Unknown linetype template: '12'\n"));
    EXPECT_EXIT(DDFReadLines("<LINES>[12] TEMPLATE = 40;"), ExitedWithCode(1),
                HasSubstr("Unknown linetype template: '40'\n"));
    // A negative number is turned down as a bad number, with a message different from the one for
    // a template that merely does not exist.
    EXPECT_EXIT(DDFReadLines("<LINES>[12] TEMPLATE = -4;"), ExitedWithCode(1),
                HasSubstr("Bad linetype number for template: -4\n"));
}

TEST_F(LineTypeTest, TemplateCopiesEverythingButTheNumber)
{
    // TEMPLATE comes first in entry 31, so TYPE = PUSH is laid over the copied values. The copy
    // takes in the nested movers, teleport and light members as well as the plain ones.
    DDFReadLines(
        "<LINES>[30] COUNT = 4; CEILING.TEXTURE = FLAT1; TELEIN_EFFECTOBJ = FOG; KEYS = RED_CARD;"
        "LIGHT_LEVEL = 100; [31] TEMPLATE = 30; TYPE = PUSH;");
    const LineType *copy = line_types.FindByNumber(31);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->number_, 31);
    EXPECT_EQ(copy->count_, 4);
    EXPECT_EQ(copy->ceiling_.texture_, "FLAT1");
    EXPECT_EQ(copy->teleport_.in_effect_name_, "FOG");
    EXPECT_EQ(copy->keys_, kKeysRedCard);
    EXPECT_EQ(copy->light_.level_, 100);
    EXPECT_EQ(copy->trigger_type_, kLineTriggerPushable);
    // The copy is independent: giving entry 31 a trigger must not write through to entry 30.
    EXPECT_EQ(line_types.FindByNumber(30)->trigger_type_, 0);
}

TEST_F(LineTypeTest, CountZeroMeansUnlimitedAndHubExitsMakeAHubExit)
{
    // A COUNT of 0 is stored as -1, the same value an entry has when COUNT is not given, so later
    // code has one value to test for unlimited use.
    EXPECT_EQ(ReadOne("COUNT = 0;")->count_, -1);
    EXPECT_EQ(ReadOne("COUNT = 1;")->count_, 1);
    // Any exit kind given by EXIT gives way to a hub exit when HUB_EXIT is not zero. With HUB_EXIT
    // = 0 the SECRET exit stays.
    EXPECT_EQ(ReadOne("EXIT = SECRET; HUB_EXIT = 2;")->exit_, kExitTypeHub);
    EXPECT_EQ(ReadOne("EXIT = SECRET; HUB_EXIT = 0;")->exit_, kExitTypeSecret);
    EXPECT_EQ(ReadOne("EXIT = EXIT;")->exit_, kExitTypeNormal);
    EXPECT_EQ(ReadOne("EXIT = NORMAL;")->exit_, kExitTypeNormal);
}

TEST_F(LineTypeTest, ScrollDirectionsAndSpeeds)
{
    struct Case
    {
        const char *commands;
        float x;
        float y;
    };
    // LEFT and UP are positive, RIGHT and DOWN negative, and the speed is 1 when SCROLLING_SPEED
    // is absent. UP, LEFT at speed 3 gives (3, 3), as the speed goes to each axis in full. A
    // direction sets only its own axis: in the last row DOWN makes y -1 and leaves the x speed of
    // 5 alone, and NONE leaves both explicit speeds alone.
    const Case cases[] = {
        {"SCROLL = LEFT; SCROLLING_SPEED = 2;", 2.0f, 0.0f},
        {"SCROLL = RIGHT; SCROLLING_SPEED = 2;", -2.0f, 0.0f},
        {"SCROLL = UP;", 0.0f, 1.0f},
        {"SCROLL = DOWN; SCROLLING_SPEED = 0.5;", 0.0f, -0.5f},
        {"SCROLL = UP, LEFT; SCROLLING_SPEED = 3;", 3.0f, 3.0f},
        {"SCROLL = NONE; SCROLL_XSPEED = 5; SCROLL_YSPEED = 6;", 5.0f, 6.0f},
        {"SCROLL_XSPEED = 5; SCROLL = DOWN;", 5.0f, -1.0f},
    };
    for (const Case &c : cases)
    {
        const LineType *line = ReadOne(c.commands);
        EXPECT_FLOAT_EQ(line->scroll_x_speed_, c.x) << c.commands;
        EXPECT_FLOAT_EQ(line->scroll_y_speed_, c.y) << c.commands;
    }
    // The direction and speed belong to the entry being read: the next entry starts afresh.
    DDFReadLines("<LINES>[2] SCROLL = LEFT; SCROLLING_SPEED = 4; [3] SCROLL = RIGHT;");
    // A speed left over from entry 2 would show up here as -4.
    EXPECT_FLOAT_EQ(line_types.FindByNumber(3)->scroll_x_speed_, -1.0f);

    ConsoleCapture console;
    ReadOne("SCROLL = SIDEWAYS;");
    EXPECT_THAT(console.Text(), HasSubstr("Unknown scroll direction SIDEWAYS\n"));
}

TEST_F(LineTypeTest, KeysWithPlusNeedEveryKey)
{
    struct Case
    {
        const char *keys;
        int32_t expected;
    };
    // One + name turns on kKeysAllRequired for the whole set, and order matters. A name without +
    // that follows a + name adds nothing, so "+RED_CARD, BLUE_CARD" needs only the red card, while
    // "BLUE_CARD, +RED_CARD" needs both, as the blue card was already in the set.
    const Case cases[] = {
        {"RED_CARD", kKeysRedCard},
        {"RED_CARD, BLUE_SKULL", kKeysRedCard | kKeysBlueSkull},
        {"+RED_CARD, BLUE_CARD", kKeysAllRequired | kKeysRedCard},
        {"BLUE_CARD, +RED_CARD", kKeysAllRequired | kKeysRedCard | kKeysBlueCard},
        {"+RED_CARD, +BLUE_CARD", kKeysAllRequired | kKeysRedCard | kKeysBlueCard},
        {"REQUIRES_ALL", 0x10077},
        {"NONE", 0},
        {"WATER_KEY, GOLD_KEY, GREEN_SKULL", 0x8000 | 0x0100 | 0x0080},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadOne(std::string("KEYS = ") + c.keys + ";")->keys_, c.expected) << c.keys;

    ConsoleCapture console;
    // An unknown key is reported and skipped; the names read before it keep their bits.
    EXPECT_EQ(ReadOne("KEYS = RED_CARD, PURPLE_CARD;")->keys_, kKeysRedCard);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown key type PURPLE_CARD\n"));
}

TEST_F(LineTypeTest, ExtrafloorTypeProblemsAreCorrected)
{
    ConsoleCapture console;
    // Both problems are found in one entry. Without THIN, THICK or LIQUID there is no extrafloor
    // at all, so the other bits are dropped, the type ends as 0 and AUTO is switched off although
    // it was given as TRUE.
    const LineType *line = ReadOne("EXTRAFLOOR_TYPE = FLOODER, NO_SHADE; AUTO = TRUE;");
    EXPECT_THAT(console.Text(), HasSubstr("FLOODER and NOSHADE tags cannot be used together.\n"));
    EXPECT_THAT(console.Text(), HasSubstr("Extrafloor type missing THIN, THICK or LIQUID.\n"));
    EXPECT_EQ(line->ef_.type_, 0);
    EXPECT_FALSE(line->auto_);

    console.Clear();
    // With THICK present only the clash remains, and it is settled by dropping FLOODER. The result
    // 0x83 shares just 0x01 with the 0x65 of the LIQUID, WATER, FLOODER row below, and 0x01 is
    // what THIN alone gives, so the FLOODER bit is gone whichever order the two names come in.
    line = ReadOne("EXTRAFLOOR_TYPE = THICK, NO_SHADE, FLOODER; AUTO = TRUE;");
    EXPECT_THAT(console.Text(), HasSubstr("FLOODER and NOSHADE"));
    EXPECT_THAT(console.Text(), Not(HasSubstr("missing THIN")));
    EXPECT_EQ(line->ef_.type_, 0x83);

    struct Case
    {
        const char *types;
        int32_t expected;
    };
    // Names are applied from left to right, so a later one can undo an earlier one: SHADE takes
    // back NO_SHADE, NO_THICK takes back THICK, and NONE empties everything before it, which
    // leaves 0x01 from the THIN that follows.
    const Case cases[] = {
        {"THIN", 0x01},
        {"LIQUID, WATER, FLOODER", 0x65},
        {"THIN, NO_SHADE, SHADE", 0x01},
        {"THIN, SEE_THROUGH, SIDE_UPPER, SIDE_LOWER, SIDE_MIDY, BOOMTEX", 0x1B11},
        {"THICK, SEE_THROUGH, NONE, THIN", 0x01},
        {"THIN, FALL_THROUGH, SHOOT_THROUGH", 0x05},
        {"THICK, NO_THICK, THIN", 0x01},
    };
    for (const Case &c : cases)
    {
        const std::string commands = std::string("EXTRAFLOOR_TYPE = ") + c.types + ";";
        EXPECT_EQ(ReadOne(commands)->ef_.type_, c.expected) << c.types;
    }
    // Without an extrafloor, AUTO stays as given.
    EXPECT_TRUE(ReadOne("AUTO = TRUE;")->auto_);
}

TEST_F(LineTypeTest, FrictionAndViscosityLimits)
{
    ConsoleCapture console;
    // Out-of-range values are reported and then corrected instead of being refused: 0.01 is raised
    // to 0.05 and 0.99 is lowered to 0.95. The message shows the value as it was written.
    const LineType *line = ReadOne("FRICTION = 0.01; VISCOSITY = 0.99;");
    EXPECT_THAT(console.Text(),
                HasSubstr("Friction value too low (0.01), it would prevent all movement.\n"));
    EXPECT_THAT(console.Text(),
                HasSubstr("Viscosity value too high (0.99), it would prevent all movement.\n"));
    EXPECT_FLOAT_EQ(line->friction_, 0.05f);
    EXPECT_FLOAT_EQ(line->viscosity_, 0.95f);

    console.Clear();
    line = ReadOne("FRICTION = 0.5; VISCOSITY = 0.5;");
    EXPECT_EQ(console.Text(), "");
    EXPECT_FLOAT_EQ(line->friction_, 0.5f);

    // Members that were not given hold kUnsetFloat, which is about 3.18. That is far above the
    // viscosity limit, so the range check has to skip unset members; otherwise a line without
    // VISCOSITY would be reported and changed to 0.95.
    line = ReadOne("GRAVITY = 2;");
    EXPECT_EQ(console.Text(), "");
    EXPECT_TRUE(DDFIsUnsetFloat(line->friction_));
    EXPECT_TRUE(DDFIsUnsetFloat(line->viscosity_));
    EXPECT_TRUE(DDFIsUnsetFloat(line->drag_));
    EXPECT_FALSE(DDFIsUnsetFloat(line->gravity_));

    uint32_t bits = 0;
    // The bits are compared, not the float, because the marker has to be this exact pattern.
    // memcpy reads them without breaking the aliasing rules.
    std::memcpy(&bits, &kUnsetFloat, sizeof(bits));
    EXPECT_EQ(bits, 0x404B928Du);
    // The marker is recognised with a small tolerance counted in steps of the last bit: 4 steps
    // either way still count as unset, 5 do not. Adding a negative step to the unsigned bits wraps
    // round and so subtracts.
    for (int32_t step : {-4, 4, -5, 5})
    {
        const uint32_t near_bits = bits + step;
        float near_value = 0;
        std::memcpy(&near_value, &near_bits, sizeof(near_value));
        EXPECT_EQ(DDFIsUnsetFloat(near_value), step == -4 || step == 4) << step;
    }
    // The negated marker differs in the sign bit alone and must count as an ordinary value.
    EXPECT_FALSE(DDFIsUnsetFloat(-kUnsetFloat));
}

TEST_F(LineTypeTest, FindByNumberGivesTheDefaultForZeroAndUsesTheCache)
{
    // The default line type comes from DDFLinetypeInit and lives outside the list, so number 0
    // finds it even while no entry has been read.
    ASSERT_NE(default_line_type, nullptr);
    EXPECT_EQ(line_types.FindByNumber(0), default_line_type);
    EXPECT_EQ(default_line_type->number_, 0);
    EXPECT_EQ(line_types.FindByNumber(12), nullptr);

    // 12, 223 and 434 share a cache slot; each is still found, however they alternate.
    DDFReadLines("<LINES>[12] COUNT = 1; [223] COUNT = 2; [434] COUNT = 3;");
    // The numbers are 211 apart, so each lookup pushes the previous one out of the slot. The
    // second round asks for 12 when the slot was last filled by a higher number, which catches a
    // lookup that trusts the slot without comparing numbers.
    for (int round = 0; round < 2; round++)
    {
        EXPECT_EQ(line_types.FindByNumber(12)->count_, 1);
        EXPECT_EQ(line_types.FindByNumber(223)->count_, 2);
        EXPECT_EQ(line_types.FindByNumber(434)->count_, 3);
        // 645 is 434 + 211 and falls in the same slot, but no entry has that number. The miss must
        // give null, not the neighbour that is cached there.
        EXPECT_EQ(line_types.FindByNumber(645), nullptr);
    }
    EXPECT_EQ(line_types.FindByNumber(0), default_line_type);

    // Negative numbers name nothing, far below -211 too (no slot outside the cache is read).
    for (int32_t number : {-1, -12, -199, -211, -212, -434, -100000, INT_MIN})
        EXPECT_EQ(line_types.FindByNumber(number), nullptr) << number;
    EXPECT_EQ(line_types.FindByNumber(INT_MAX), nullptr);

    // #CLEARALL empties the list and the cache; the default stays.
    LineType *const kept_default = default_line_type;
    // Entry 12 was looked up before, so it may still sit in the cache. If only the list were
    // emptied, the next lookup could return a pointer to an entry that is gone.
    DDFReadLines("<LINES>\n#CLEARALL\n[5] COUNT = 1;");
    EXPECT_EQ(line_types.FindByNumber(12), nullptr);
    EXPECT_EQ(line_types.Count(), 1);
    EXPECT_EQ(line_types.FindByNumber(0), kept_default);
}

TEST_F(LineTypeTest, KeywordTables)
{
    // Sound names are turned into pointers while the line is being read, so the sounds have to be
    // loaded first.
    DDFReadSounds("<SOUNDS>[SWTCHN] LUMP_NAME = DSSWTCHN; [OOF] LUMP_NAME = DSOOF;");
    // One entry gives most commands at once. Where two write the same member, the later one wins:
    // MANUAL replaces SHOOT, and EXTRAFLOOR_TRANSLUCENCY replaces the 40% of TRANSLUCENCY with
    // 30%.
    const LineType *line = ReadOne(
        "TYPE = SHOOT; TYPE = MANUAL; ACTIVATORS = MONSTER, OTHER, NOBOT, MISSILE;"
        "SLIDER.TYPE = CENTRE; SLIDER.SPEED = 2; SLIDER.PAUSE_TIME = 2; SLIDER.DISTANCE = 50%;"
        "SLIDER.SEE_THROUGH = TRUE; SLIDER.SFX_OPEN = SWTCHN; LADDER.HEIGHT = 128;"
        "TELEPORT = TRUE; TELEPORT_DELAY = 5T; TELEPORT_SPECIAL = ALL_SAME, SILENT, NO_RELATIVE;"
        "SPECIAL = MUST_REACH, BACK_SECTOR, NO_MUST_REACH; RADIUS_TRIGGER = DISABLE_TAGGED;"
        "LINE_EFFECT = TRANSLUCENT, BLOCK_SIGHT, STRETCH_TEX_HEIGHT;"
        "LINE_PARTS = LEFT, RIGHT_UPPER; SCROLL_PARTS = RIGHT, LEFT_REVERSE_Y;"
        "SCROLL_TYPE = DISPLACE, ACCEL, NOT_ACCEL; SECTOR_EFFECT = SET_FRICTION, BOOM_HEIGHTS;"
        "PORTAL_TYPE = MIRROR, CAMERA; SLOPE_TYPE = FAKE_CEILING; COLOUR = #102030;"
        "EXTRAFLOOR_CONTROL = REMOVE; FAILED_SFX = OOF; FAILED_MESSAGE = NeedKey;"
        "LIGHT_TYPE = STROBE; LIGHT_DARK_TIME = 1; LIGHT_BRIGHT_TIME = 2T; LIGHT_CHANCE = 20%;"
        "LIGHT_SYNC = 3T; LIGHT_STEP = 4; DONUT = TRUE; DONUT_OUT_SFXSTOP = OOF;"
        "WHEN_APPEAR = 1-3; TRANSLUCENCY = 40%; EXTRAFLOOR_TRANSLUCENCY = 30%; MUSIC = 7;"
        "GLASS = TRUE; BROKEN_TEXTURE = BRKGLASS; SECSPECIAL = 9; NEWTRIGGER = 88;");
    EXPECT_EQ(line->trigger_type_, kLineTriggerManual);
    EXPECT_EQ(line->activators_, 0xE);
    EXPECT_EQ(line->slider_.type_, kSlidingDoorCenter);
    EXPECT_FLOAT_EQ(line->slider_.speed_, 2.0f);
    // A plain time is in seconds and is stored in tics, 35 to the second: 2 becomes 70. A T suffix
    // gives tics directly, so the teleport delay of 5T is stored as 5.
    EXPECT_EQ(line->slider_.pause_time_, 70);
    EXPECT_FLOAT_EQ(line->slider_.distance_, 0.5f);
    EXPECT_TRUE(line->slider_.see_through_);
    EXPECT_EQ(line->slider_.sfx_open_, ddf_sounds.FindSound("SWTCHN", false));
    EXPECT_NE(line->slider_.sfx_open_, nullptr);
    EXPECT_FLOAT_EQ(line->ladder_.height_, 128.0f);
    EXPECT_TRUE(line->teleport_.teleport_);
    EXPECT_EQ(line->teleport_.delay_, 5);
    EXPECT_EQ(line->teleport_.special_, 0x40E);
    // NO_MUST_REACH clears the bit that MUST_REACH set at the start of the list, which leaves
    // BACK_SECTOR alone. NOT_ACCEL undoes ACCEL in the scroll type in the same way.
    EXPECT_EQ(line->special_flags_, kLineSpecialBackSector);
    // A signed switch: -1 for DISABLE_TAGGED and, as checked further down, 1 for ENABLE_TAGGED.
    EXPECT_EQ(line->radius_trigger_, -1);
    EXPECT_EQ(line->line_effect_, 0x4101);
    EXPECT_EQ(line->line_parts_, 0x071);
    EXPECT_EQ(line->scroll_parts_, 0x207);
    EXPECT_EQ(line->scroll_type_, kScrollTypeDisplace);
    EXPECT_EQ(line->sector_effect_, 0x11000);
    EXPECT_EQ(line->portal_effect_, 6);
    EXPECT_EQ(line->slope_type_, kSlopeTypeFakeCeiling);
    // The colour is packed as red, green, blue and then a lowest byte of FF, so #102030 becomes
    // 0x102030FF.
    EXPECT_EQ(line->fx_colour_, 0x102030FFu);
    EXPECT_EQ(line->ef_.control_, kExtraFloorControlRemove);
    EXPECT_NE(line->failed_sfx_, nullptr);
    // The message was written without quotes, and unquoted text is turned into upper case.
    EXPECT_EQ(line->failed_message_, "NEEDKEY");
    EXPECT_EQ(line->light_.type_, kLightTypeStrobe);
    EXPECT_EQ(line->light_.dark_time_, 35);
    EXPECT_EQ(line->light_.bright_time_, 2);
    EXPECT_FLOAT_EQ(line->light_.chance_, 0.2f);
    EXPECT_EQ(line->light_.sync_, 3);
    EXPECT_EQ(line->light_.step_, 4);
    EXPECT_TRUE(line->donut_.enabled_);
    EXPECT_EQ(line->donut_.out_sfx_stop_, line->failed_sfx_);
    EXPECT_EQ(line->appear_, 0x707u);
    EXPECT_FLOAT_EQ(line->translucency_, 0.3f);
    EXPECT_EQ(line->music_, 7);
    EXPECT_TRUE(line->glass_);
    EXPECT_EQ(line->broken_texture_, "BRKGLASS");
    EXPECT_EQ(line->new_trigger_, 88);

    // NONE empties a bit set; RADIUS_TRIGGER enables.
    line = ReadOne(
        "LINE_EFFECT = BLOCK_SHOTS, NONE, LIGHT_WALL; RADIUS_TRIGGER = ENABLE_TAGGED;"
        "SLIDER.TYPE = RIGHT; SLIDER.TYPE = NONE;");
    // NONE clears only what stands before it, so BLOCK_SHOTS is lost and LIGHT_WALL, which
    // follows, is kept.
    EXPECT_EQ(line->line_effect_, kLineEffectLightWall);
    EXPECT_EQ(line->radius_trigger_, 1);
    EXPECT_EQ(line->slider_.type_, kSlidingDoorNone);

    // Every unknown keyword is a problem that leaves the member alone.
    struct Case
    {
        const char *commands;
        const char *message;
    };
    const Case cases[] = {
        {"TYPE = STEP;", "Unknown Trigger type STEP\n"},
        {"ACTIVATORS = NONE;", "Unknown Activator type NONE\n"},
        {"EXTRAFLOOR_TYPE = THIN, FOG;", "Unknown Extrafloor Type: FOG\n"},
        {"EXTRAFLOOR_CONTROL = KEEP;", "Unknown CONTROL_EXTRAFLOOR tag: KEEP"},
        {"SPECIAL = NONE;", "Unknown line special: NONE"},
        {"TELEPORT_SPECIAL = BACKWARDS;",
         "DDFLineGetTeleportSpecial: Unknown Special: BACKWARDS\n"},
        {"SCROLL_PARTS = TOP;", "DDFLineGetScrollPart: Unknown Part: TOP"},
        {"SLIDER.TYPE = UP;", "DDFLineGetSlideType: Unknown slider: UP\n"},
        {"LINE_EFFECT = GLOW;", "Unknown line effect type: GLOW"},
        {"SCROLL_TYPE = BOUNCE;", "Unknown scroll type: BOUNCE"},
        {"SECTOR_EFFECT = SINK;", "Unknown sector effect type: SINK"},
        {"PORTAL_TYPE = WINDOW;", "Unknown portal type: WINDOW"},
        {"SLOPE_TYPE = REAL;", "Unknown slope type: REAL"},
        {"RADIUS_TRIGGER = TOGGLE;", "DDFLineGetRadTrig: Unknown effect: TOGGLE\n"},
        {"LIGHT_TYPE = PULSE;", "Unknown light type: PULSE\n"},
        {"EXIT = HUB;", "Unknown Exit type: HUB\n"},
        {"BOUNCE = 1;", "Unknown lines.ddf command: BOUNCE\n"},
        {"CRUSH_DAMAGE = 1;", "Unknown lines.ddf command: CRUSH_DAMAGE\n"},
    };
    for (const Case &c : cases)
    {
        // A new capture for every case, so that a message from an earlier one cannot satisfy the
        // check.
        ConsoleCapture console;
        line = ReadOne(c.commands);
        EXPECT_THAT(console.Text(), HasSubstr(c.message)) << c.commands;
        EXPECT_EQ(line->trigger_type_, 0) << c.commands;
    }
    // With strict_errors set, the same problem that was only a warning above ends the program.
    strict_errors = true;
    EXPECT_EXIT(ReadOne("TYPE = STEP;"), ExitedWithCode(1), HasSubstr("Unknown Trigger type STEP"));
}

TEST_F(LineTypeTest, CrushSetsTheDamageOfBothMoversWithoutReadingTheValue)
{
    // The command alone sets a damage of 10 on both movers. FALSE is not looked at, so CRUSH =
    // FALSE does not turn crushing off.
    const LineType *line = ReadOne("CRUSH = FALSE;");
    EXPECT_EQ(line->floor_.crush_damage_, 10);
    EXPECT_EQ(line->ceiling_.crush_damage_, 10);
    // The new read resets entry 1, which takes the ceiling from 10 back to 0, and the dotted
    // command then touches the floor mover only.
    line = ReadOne("FLOOR.CRUSH_DAMAGE = 25;");
    EXPECT_EQ(line->floor_.crush_damage_, 25);
    EXPECT_EQ(line->ceiling_.crush_damage_, 0);
}

TEST_F(LineTypeTest, CleanUpResolvesTheThingNames)
{
    // States and things need their own setup before a thing can be read, as the fixture prepares
    // only lines and sounds.
    DDFStatesStartup();
    DDFMobjInit();
    DDFReadThings("<THINGS>[TELEFOG] STATES(SPAWN) = TFOG:A:4:NORMAL:NOTHING;");
    DDFReadLines(
        "<LINES>[39] TELEIN_EFFECTOBJ = TELEFOG; TELEOUT_EFFECTOBJ = TELEFOG;"
        "[40] EFFECT_OBJECT = TELEFOG; [41] COUNT = 1;");
    // Reading a line stores thing names as text; this step looks them up and fills in the
    // pointers. It has to run after the things are loaded. Effects without a name stay null.
    DDFLinetypeCleanUp();
    const MapObjectDefinition *fog = mapobject_definitions.FindByName("TELEFOG");
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(line_types.FindByNumber(39)->teleport_.in_effect_, fog);
    EXPECT_EQ(line_types.FindByNumber(39)->teleport_.out_effect_, fog);
    EXPECT_EQ(line_types.FindByNumber(39)->effect_object_, nullptr);
    EXPECT_EQ(line_types.FindByNumber(40)->effect_object_, fog);
    EXPECT_EQ(line_types.FindByNumber(41)->teleport_.in_effect_, nullptr);
    // The entry name used in error messages is cleared at the end, so that a later error is not
    // blamed on the last line type.
    EXPECT_EQ(ddf_entry_name, "");

    DDFReadLines("<LINES>[42] EFFECT_OBJECT = NO_SUCH_FOG;");
    // An unknown thing name is fatal only now, at clean-up and not while reading, and the message
    // still names the entry it came from.
    EXPECT_EXIT(DDFLinetypeCleanUp(), ExitedWithCode(1),
                HasSubstr("Error occurred in entry: [42]  (lines.ddf)"));
    // The fixture's own steps reset lines and sounds but not things, so the TELEFOG entry is
    // removed here.
    DDFMobjInit();
}

TEST_F(LineTypeTest, LinesAreReadFromTheQueueAfterThingsAndSounds)
{
    // The source queue is global too, so this test starts from an empty one and empties it again
    // at the end.
    ddf_sources.clear();
    DDFStartup();
    std::string lines = "<LINES>[1] FLOOR.SFX_UP = STNMOV; COUNT = 2;";
    std::string sounds = "<SOUNDS>[STNMOV] LUMP_NAME = X;";
    // The lines are queued before the sounds on purpose. Parsing must go by the kind of source and
    // not by queue order, or STNMOV would be unknown when the line asks for it.
    DDFQueueSource(DDFKindFromLumpName("DDFLINE"), lines, "DDFLINE");
    DDFQueueSource(DDFKindFromLumpName("DDFSFX"), sounds, "DDFSFX");
    ConsoleCapture console;
    DDFParseAllSources();
    EXPECT_THAT(console.Text(), Not(HasSubstr("Unknown SFX")));
    ASSERT_NE(line_types.FindByNumber(1), nullptr);
    EXPECT_NE(line_types.FindByNumber(1)->floor_.sfx_up_, nullptr);
    ddf_sources.clear();
    DDFStartup();
}

// Plane movers.

TEST_F(LineTypeTest, ReferenceCodesWithIncludeAndExclude)
{
    struct Case
    {
        const char *references;
        int32_t expected;
    };
    // A ceiling name is its floor counterpart plus 0x100, for example 0x002 and 0x102. INCLUDE
    // adds 0x800 and EXCLUDE removes it, so HISURROUNDINGFLOOR (0x202) with INCLUDE is 0xA02. A
    // reference name replaces the whole code, which is why INCLUDE has to come after it: "INCLUDE,
    // FLOOR" ends as plain 0x001.
    const Case cases[] = {
        {"HISURROUNDINGFLOOR, INCLUDE", 0xA02},
        {"INCLUDE, FLOOR", 0x001},
        {"INCLUDE", 0x800},
        {"NEXTLOWESTCEILING, INCLUDE, EXCLUDE", 0x702},
        {"LOSURROUNDINGCEILING", 0x102},
        {"HISURROUNDINGCEILING", 0x302},
        {"LOSURROUNDINGFLOOR", 0x002},
        {"NEXTLOWESTFLOOR", 0x602},
        {"NEXTHIGHESTFLOOR", 0x402},
        {"NEXTHIGHESTCEILING", 0x502},
        {"LOWESTBOTTOMTEXTURE", 0x003},
        {"TRIGGERFLOOR", 0x004},
        {"TRIGGERCEILING", 0x104},
        {"CEILING", 0x101},
        {"ABSOLUTE", 0x000},
    };
    for (const Case &c : cases)
    {
        const std::string commands = std::string("FLOOR.DEST_REF = ") + c.references + ";";
        EXPECT_EQ(ReadOne(commands)->floor_.destination_reference_, c.expected) << c.references;
    }
    // A line floor's return height starts as INCLUDE + HISURROUNDINGFLOOR; EXCLUDE keeps the
    // rest of it.
    EXPECT_EQ(ReadOne("FLOOR.OTHER_REF = EXCLUDE;")->floor_.other_reference_, 0x202);
    ConsoleCapture console;
    // The unknown name is reported and the code of FLOOR, read before it, is kept.
    EXPECT_EQ(ReadOne("CEILING.DEST_REF = FLOOR, MIDDLE;")->ceiling_.destination_reference_, 1);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown Reference Point: MIDDLE\n"));
}

TEST_F(LineTypeTest, MoverCommandsAndKinds)
{
    DDFReadSounds("<SOUNDS>[PSTART] LUMP_NAME = A; [PSTOP] LUMP_NAME = B;");
    const LineType *line = ReadOne(
        "FLOOR.TYPE = PLAT; FLOOR.SPEED_DOWN = 8; FLOOR.DEST_OFFSET = -16; FLOOR.OTHER_OFFSET = 8;"
        "FLOOR.PAUSE_TIME = 3; FLOOR.WAIT_TIME = 4T; FLOOR.SFX_START = PSTART;"
        "FLOOR.SFX_STOP = PSTOP; FLOOR.SCROLL_ANGLE = 90; FLOOR.SCROLL_SPEED = 2;"
        "FLOOR.IGNORE_TEXTURE = TRUE; CEILING.TYPE = ELEVATOR; CEILING.SFX_DOWN = PSTOP;");
    EXPECT_EQ(line->floor_.type_, kPlaneMoverPlatform);
    // SPEED_UP was not given, so the -1 default remains beside the explicit speed down.
    EXPECT_FLOAT_EQ(line->floor_.speed_up_, -1.0f);
    EXPECT_FLOAT_EQ(line->floor_.speed_down_, 8.0f);
    EXPECT_FLOAT_EQ(line->floor_.destination_offset_, -16.0f);
    EXPECT_FLOAT_EQ(line->floor_.other_offset_, 8.0f);
    // Seconds become tics here as well: 3 × 35 = 105, while the 4T of WAIT_TIME stays 4.
    EXPECT_EQ(line->floor_.pause_time_, 105);
    EXPECT_EQ(line->floor_.wait_time_, 4);
    EXPECT_EQ(line->floor_.sfx_start_, ddf_sounds.FindSound("PSTART", false));
    EXPECT_EQ(line->floor_.sfx_stop_, ddf_sounds.FindSound("PSTOP", false));
    // Angles are fractions of 2^32. The value is 90 × 11930465, the whole number nearest to 2^32 /
    // 360, so it lies 26 above an exact quarter turn of 2^30.
    EXPECT_EQ(line->floor_.scroll_angle_, 1073741850u);
    EXPECT_FLOAT_EQ(line->floor_.scroll_speed_, 2.0f);
    EXPECT_TRUE(line->floor_.ignore_texture_);
    EXPECT_EQ(line->ceiling_.type_, kPlaneMoverElevator);
    EXPECT_EQ(line->ceiling_.sfx_down_, line->floor_.sfx_stop_);
    EXPECT_FALSE(line->floor_.is_ceiling_);
    EXPECT_TRUE(line->ceiling_.is_ceiling_);

    const char *const kinds[] = {"MOVE",        "MOVEWAITRETURN", "CONTINUOUS", "PLAT",
                                 "BUILDSTAIRS", "STOP",           "TOGGLE",     "ELEVATOR"};
    // The keywords are listed in the order of their stored values, starting at 1, because 0 is the
    // type of a mover that was given none.
    for (int value = 1; value <= 8; value++)
    {
        const std::string commands = std::string("FLOOR.TYPE = ") + kinds[value - 1] + ";";
        EXPECT_EQ(ReadOne(commands)->floor_.type_, value) << kinds[value - 1];
    }
    ConsoleCapture console;
    EXPECT_EQ(ReadOne("FLOOR.TYPE = MOVE; FLOOR.TYPE = SPIN;")->floor_.type_, kPlaneMoverOnce);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown Movement type: SPIN\n"));
}

TEST_F(LineTypeTest, MoverDefaultsOfEveryKind)
{
    struct Case
    {
        int32_t kind;
        bool is_ceiling;
        float speed;
        float offset;
        int32_t other_reference;
    };
    // Only the two line kinds and the donut have speeds that are not zero; the -1 of the line
    // movers stands until a command replaces it. The donut offset is 2^31, far beyond real
    // heights. The kinds 7 and -1 have no name and must come out as a floor with zeros.
    const Case cases[] = {
        {kMoverLineCeiling, true, -1.0f, 0.0f, 0x101},
        {kMoverSectorCeiling, true, 0.0f, 0.0f, 0},
        {kMoverDonutFloor, false, 0.5f, 2147483648.0f, 0},
        {kMoverLineFloor, false, -1.0f, 0.0f, 0xA02},
        {kMoverSectorFloor, false, 0.0f, 0.0f, 0},
        {7, false, 0.0f, 0.0f, 0},
        {-1, false, 0.0f, 0.0f, 0},
    };
    for (const Case &c : cases)
    {
        PlaneMoverDefinition mover;
        // The members are filled with other values first, so the checks show that SetDefaults
        // overwrites them and does not lean on what a new object happens to hold.
        mover.type_ = kPlaneMoverToggle;
        mover.texture_ = "OLD";
        mover.crush_damage_ = 3;
        mover.destination_reference_ = 0x101;
        mover.ignore_texture_ = true;
        mover.SetDefaults(static_cast<PlaneMoverDefaults>(c.kind));
        EXPECT_EQ(mover.is_ceiling_, c.is_ceiling) << c.kind;
        EXPECT_FLOAT_EQ(mover.speed_up_, c.speed) << c.kind;
        EXPECT_FLOAT_EQ(mover.speed_down_, c.speed) << c.kind;
        EXPECT_FLOAT_EQ(mover.destination_offset_, c.offset) << c.kind;
        EXPECT_FLOAT_EQ(mover.other_offset_, c.offset) << c.kind;
        EXPECT_EQ(mover.other_reference_, c.other_reference) << c.kind;
        EXPECT_EQ(mover.type_, 0);
        EXPECT_EQ(mover.destination_reference_, 0);
        EXPECT_EQ(mover.texture_, "");
        EXPECT_EQ(mover.crush_damage_, 0);
        EXPECT_FALSE(mover.ignore_texture_);
    }
    // A light has its defaults from construction, with no call needed: level 64, chance one half
    // and step 8.
    lightdef_c light;
    EXPECT_EQ(light.type_, kLightTypeNone);
    EXPECT_EQ(light.level_, 64);
    EXPECT_FLOAT_EQ(light.chance_, 0.5f);
    EXPECT_EQ(light.step_, 8);
}
}  // namespace
