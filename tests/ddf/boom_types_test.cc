// Generalized Boom types: the decode tables of every line range and of the sector bits, the
// generated containers, and a sweep over every number of both ranges.

#include "ddf/boom_types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ddf/benefits_and_conditions.h"
#include "ddf/sound.h"
#include "ddf_test_support.h"

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// These are the sounds the expectations below name. Generated types look their sounds up by name,
// so a name that is used by the decoder but absent here would leave a null sound and print an
// Unknown SFX message, which the sweep over both ranges treats as a failure.
const char kBoomSounds[] =
    "<SOUNDS>[STNMOV] LUMP_NAME = DSSTNMOV; [BDOPN] LUMP_NAME = DSBDOPN;"
    "[BDCLS] LUMP_NAME = DSBDCLS; [DOROPN] LUMP_NAME = DSDOROPN; [DORCLS] LUMP_NAME = DSDORCLS;"
    "[PSTART] LUMP_NAME = DSPSTART; [PSTOP] LUMP_NAME = DSPSTOP;";

// Sounds and generated types live in global containers, so whatever one test leaves behind would
// be seen by the next. The fixture therefore clears both on the way in and on the way out.
class BoomTypesTest : public DDFTest
{
protected:
    // The sounds must be read before a test asks for its first Boom type, because the sound
    // pointers are stored in the type when it is generated. The discard makes sure that no type
    // generated earlier, with pointers from an older sound list, is handed out again.
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFSoundInit();
        DDFReadSounds(kBoomSounds);
        DDFDiscardBoomTypes();
    }
    void TearDown() override
    {
        // The generated types go first because they hold pointers into the sound list that the
        // next call resets.
        DDFDiscardBoomTypes();
        DDFSoundInit();
        DDFTest::TearDown();
    }
    // Looks the sound up in the same global list the decoder uses, so tests can compare pointers
    // and prove that the very same entry was chosen.
    static const SoundEffect *Sound(const char *name) { return ddf_sounds.FindSound(name, false); }
};

// One expected plane mover of a generalized line.
struct MoverCase
{
    int32_t number;
    bool ceiling;  // which mover the number drives
    int32_t count;
    // Set by bits 0 to 2 of the number together with the count. The lowest bit means repeatable,
    // and the two above it choose walk, push, shoot or manual: 0x6001 is a repeatable walk, 0x6186
    // ends in binary 110 and is a manual line that works once.
    int32_t trigger;
    // A bit mask: 1 in the ordinary case, 3 when monsters may use the line as well.
    int32_t activators;
    int32_t type;
    // Compared as a raw value, so a change to the numbering of the mover references shows up here
    // even if the decoder itself is untouched.
    int32_t reference;
    // Signed by direction: the fixed distances are positive when the plane goes up and negative
    // when it goes down.
    float offset;
    // Only the direction of travel gets the decoded speed; the other one is expected to be -1. The
    // sound follows the same rule, so a mover going up has no down sound and the reverse.
    float speed_up;
    float speed_down;
    const char *sfx_up;  // null: none
    const char *sfx_down;
    int32_t crush;
    // Bits 10 and 11 choose the change text and bit 5 its sign, minus when set and plus when
    // clear. 0x6420 has change code 1 and bit 5, giving -changezero; 0x6C20 has code 3 and bit 5,
    // giving a bare minus.
    const char *texture;
};

TEST_F(BoomTypesTest, FloorsAndCeilings)
{
    // Above the trigger, bits 3 and 4 are the speed (1, 2, 4, 8), bit 6 is the direction (set is
    // up), bits 7 to 9 are the target and bit 12 adds crush damage of 10. Take 0x615A: the low
    // bits 010 are a single push, 11 in bits 3 and 4 is speed 8, bit 6 is up, and 0x100 shifted
    // right by 7 is target 2. Ceilings share the layout, but their target codes map to other
    // references.
    const MoverCase cases[] = {
        // Repeatable walk, down to the highest neighbour floor, slow.
        {0x6001, false, -1, kLineTriggerWalkable, 1, 1, 0x202, 0, -1, 1, nullptr, "STNMOV", 0, ""},
        // Push once, up to the next floor, turbo.
        {0x615A, false, 1, kLineTriggerPushable, 1, 1, 0x402, 0, 8, -1, "STNMOV", nullptr, 0, ""},
        {0x6100, false, 1, kLineTriggerWalkable, 1, 1, 0x602, 0, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x6084, false, 1, kLineTriggerShootable, 1, 1, 0x002, 0, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x6186, false, 1, kLineTriggerManual, 1, 1, 0x102, 0, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x6240, false, 1, kLineTriggerWalkable, 1, 1, 0x101, 0, 1, -1, "STNMOV", nullptr, 0, ""},
        {0x62C0, false, 1, kLineTriggerWalkable, 1, 1, 0x003, 0, 1, -1, "STNMOV", nullptr, 0, ""},
        {0x6340, false, 1, kLineTriggerWalkable, 1, 1, 0x001, 24, 1, -1, "STNMOV", nullptr, 0, ""},
        {0x6300, false, 1, kLineTriggerWalkable, 1, 1, 0x001, -24, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x63C8, false, 1, kLineTriggerWalkable, 1, 1, 0x001, 32, 2, -1, "STNMOV", nullptr, 0, ""},
        {0x6390, false, 1, kLineTriggerWalkable, 1, 1, 0x001, -32, -1, 4, nullptr, "STNMOV", 0, ""},
        // Monsters may use a plain model floor; any change code keeps them out.
        {0x6020, false, 1, kLineTriggerWalkable, 3, 1, 0x202, 0, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x6420, false, 1, kLineTriggerWalkable, 1, 1, 0x202, 0, -1, 1, nullptr, "STNMOV", 0,
         "-changezero"},
        {0x6800, false, 1, kLineTriggerWalkable, 1, 1, 0x202, 0, -1, 1, nullptr, "STNMOV", 0,
         "+changetexonly"},
        {0x6C20, false, 1, kLineTriggerWalkable, 1, 1, 0x202, 0, -1, 1, nullptr, "STNMOV", 0, "-"},
        {0x7000, false, 1, kLineTriggerWalkable, 1, 1, 0x202, 0, -1, 1, nullptr, "STNMOV", 10, ""},
        // Ceilings.
        {0x4000, true, 1, kLineTriggerWalkable, 1, 1, 0x302, 0, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x4080, true, 1, kLineTriggerWalkable, 1, 1, 0x102, 0, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x4140, true, 1, kLineTriggerWalkable, 1, 1, 0x502, 0, 1, -1, "STNMOV", nullptr, 0, ""},
        {0x4100, true, 1, kLineTriggerWalkable, 1, 1, 0x702, 0, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x4180, true, 1, kLineTriggerWalkable, 1, 1, 0x202, 0, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x4200, true, 1, kLineTriggerWalkable, 1, 1, 0x001, 0, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x42C0, true, 1, kLineTriggerWalkable, 1, 1, 0x103, 0, 1, -1, "STNMOV", nullptr, 0, ""},
        {0x4340, true, 1, kLineTriggerWalkable, 1, 1, 0x101, 24, 1, -1, "STNMOV", nullptr, 0, ""},
        {0x4380, true, 1, kLineTriggerWalkable, 1, 1, 0x101, -32, -1, 1, nullptr, "STNMOV", 0, ""},
        {0x4820, true, 1, kLineTriggerWalkable, 1, 1, 0x302, 0, -1, 1, nullptr, "STNMOV", 0,
         "-changetexonly"},
        {0x5000, true, 1, kLineTriggerWalkable, 1, 1, 0x302, 0, -1, 1, nullptr, "STNMOV", 10, ""},
    };
    for (const MoverCase &c : cases)
    {
        // The trace prints the number in decimal, so a failure in the first row reads 24577 and
        // not 0x6001.
        SCOPED_TRACE(c.number);
        const LineType *line = DDFObtainBoomLineType(c.number);
        // One table serves both planes. The row says which mover must carry the decoded values,
        // and the remaining one is checked to be undefined, which catches a decoder that fills the
        // wrong plane or both.
        const PlaneMoverDefinition &mover = c.ceiling ? line->ceiling_ : line->floor_;
        const PlaneMoverDefinition &other = c.ceiling ? line->floor_ : line->ceiling_;
        EXPECT_EQ(line->number_, c.number);
        EXPECT_EQ(line->count_, c.count);
        EXPECT_EQ(line->trigger_type_, c.trigger);
        EXPECT_EQ(line->activators_, c.activators);
        EXPECT_EQ(mover.type_, c.type);
        EXPECT_EQ(mover.destination_reference_, c.reference);
        EXPECT_FLOAT_EQ(mover.destination_offset_, c.offset);
        EXPECT_FLOAT_EQ(mover.speed_up_, c.speed_up);
        EXPECT_FLOAT_EQ(mover.speed_down_, c.speed_down);
        // A null name in the table stands for no sound and is turned into a null pointer here,
        // without going through the name lookup.
        EXPECT_EQ(mover.sfx_up_, c.sfx_up ? Sound(c.sfx_up) : nullptr);
        EXPECT_EQ(mover.sfx_down_, c.sfx_down ? Sound(c.sfx_down) : nullptr);
        EXPECT_EQ(mover.crush_damage_, c.crush);
        EXPECT_EQ(mover.texture_, c.texture);
        EXPECT_EQ(other.type_, kPlaneMoverUndefined);
    }
    // Guards the sound checks in the loop. If the sound were not defined, both sides of those
    // comparisons could be null and they would pass without proving anything.
    EXPECT_NE(Sound("STNMOV"), nullptr);
}

TEST_F(BoomTypesTest, DoorsAndLockedDoors)
{
    struct Case
    {
        int32_t number;
        int32_t activators;
        // Type 2 rows return after the pause and type 1 rows stay where they went. The pause is
        // decoded from the number either way, so it is compared for both.
        int32_t type;
        int32_t reference;
        float offset;
        float speed;
        const char *open_sound;
        const char *close_sound;
        int32_t pause;
        // A mask with cards in the low digit and skulls in the next one: 0x01, 0x02 and 0x04 are
        // the blue, yellow and red cards, 0x10, 0x20 and 0x40 the skulls in the same order. 0x77
        // is all six. The two rows that need a complete set add bit 16, and the three-key form
        // adds bit 17 as well.
        int32_t keys;
        const char *message;
    };
    // Plain doors start at 0x3C00: bits 3 and 4 are the speed (2, 4, 8, 16), bits 5 and 6 the
    // kind, bit 7 lets monsters in and bits 8 and 9 choose the pause. 0x3D10 has speed code 2, so
    // speed 8 and the blazing sounds, and pause code 1, so 150 tics. Locked doors from 0x3800 have
    // a fixed pause of 150 and only bit 5 for the kind, since bits 6 to 9 hold the lock: 0x3A40 is
    // lock code 1 with bit 9, giving 0x44.
    const Case cases[] = {
        {0x3C00, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 35, 0, ""},
        {0x3C08, 1, 2, 0x102, -4, 4, "DOROPN", "DORCLS", 35, 0, ""},
        {0x3D10, 1, 2, 0x102, -4, 8, "BDOPN", "BDCLS", 150, 0, ""},
        {0x3E20, 1, 1, 0x102, -4, 2, "DOROPN", "DORCLS", 300, 0, ""},
        {0x3FF8, 3, 1, 0x001, 0, 16, "BDOPN", "BDCLS", 1050, 0, ""},
        {0x3C40, 1, 2, 0x001, 0, 2, "DOROPN", "DORCLS", 35, 0, ""},
        // Locked doors: lock code (bits 6-8), a card and its skull alike with bit 9.
        {0x3800, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x77, "NeedAnyForDoor"},
        {0x3A00, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x77, "NeedAnyForDoor"},
        {0x3840, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x04, "NeedRedCardForDoor"},
        {0x3A40, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x44, "NeedRedCardForDoor"},
        {0x3880, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x01, "NeedBlueCardForDoor"},
        {0x3A80, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x11, "NeedBlueCardForDoor"},
        {0x38C0, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x02, "NeedYellowCardForDoor"},
        {0x3AC0, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x22, "NeedYellowCardForDoor"},
        {0x3900, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x40, "NeedRedSkullForDoor"},
        {0x3B00, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x44, "NeedRedSkullForDoor"},
        {0x3940, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x10, "NeedBlueSkullForDoor"},
        {0x3B40, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x11, "NeedBlueSkullForDoor"},
        {0x3980, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x20, "NeedYellowSkullForDoor"},
        {0x3B80, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x22, "NeedYellowSkullForDoor"},
        {0x39C0, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x10077, "NeedAll6ForDoor"},
        {0x3BC0, 1, 2, 0x102, -4, 2, "DOROPN", "DORCLS", 150, 0x30077, "NeedAll3ForDoor"},
        {0x3BF8, 1, 1, 0x102, -4, 16, "BDOPN", "BDCLS", 150, 0x30077, "NeedAll3ForDoor"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.number);
        const LineType *line = DDFObtainBoomLineType(c.number);
        const PlaneMoverDefinition &ceiling = line->ceiling_;
        EXPECT_EQ(line->activators_, c.activators);
        EXPECT_EQ(ceiling.type_, c.type);
        EXPECT_EQ(ceiling.destination_reference_, c.reference);
        EXPECT_FLOAT_EQ(ceiling.destination_offset_, c.offset);
        // Doors use one speed for both directions, unlike the plain floors and ceilings, where the
        // unused direction is -1.
        EXPECT_FLOAT_EQ(ceiling.speed_up_, c.speed);
        EXPECT_FLOAT_EQ(ceiling.speed_down_, c.speed);
        EXPECT_EQ(ceiling.sfx_up_, Sound(c.open_sound));
        EXPECT_EQ(ceiling.sfx_down_, Sound(c.close_sound));
        EXPECT_EQ(ceiling.pause_time_, c.pause);
        EXPECT_EQ(line->keys_, c.keys);
        EXPECT_EQ(line->failed_message_, c.message);
    }
}

TEST_F(BoomTypesTest, LiftsStairsAndCrushers)
{
    struct LiftCase
    {
        int32_t number;
        int32_t activators;
        int32_t type;
        int32_t reference;
        int32_t other_reference;
        float speed;
        int32_t pause;
    };
    // Bits 3 and 4 are the speed, bit 5 admits monsters, bits 6 and 7 choose the pause (35, 105,
    // 165, 350) and bits 8 and 9 the target. 0x3468 has bit 3 for speed 4, bit 5 for activators 3
    // and bit 6 for a pause of 105. Target code 3, as in 0x3700, keeps the reference of code 0 but
    // changes the mover type.
    const LiftCase lifts[] = {
        {0x3400, 1, 2, 0x802, 0xA02, 2, 35},  {0x3468, 3, 2, 0x802, 0xA02, 4, 105},
        {0x3480, 1, 2, 0x802, 0xA02, 2, 165}, {0x34D8, 1, 2, 0x802, 0xA02, 16, 350},
        {0x3500, 1, 2, 0x602, 0xA02, 2, 35},  {0x3600, 1, 2, 0x902, 0xA02, 2, 35},
        {0x3700, 1, 3, 0x802, 0xA02, 2, 35},
    };
    for (const LiftCase &c : lifts)
    {
        SCOPED_TRACE(c.number);
        const PlaneMoverDefinition &floor = DDFObtainBoomLineType(c.number)->floor_;
        EXPECT_EQ(DDFObtainBoomLineType(c.number)->activators_, c.activators);
        EXPECT_EQ(floor.type_, c.type);
        EXPECT_EQ(floor.destination_reference_, c.reference);
        EXPECT_EQ(floor.other_reference_, c.other_reference);
        EXPECT_FLOAT_EQ(floor.destination_offset_, 0);
        EXPECT_FLOAT_EQ(floor.other_offset_, 0);
        EXPECT_FLOAT_EQ(floor.speed_up_, c.speed);
        EXPECT_FLOAT_EQ(floor.speed_down_, c.speed);
        EXPECT_EQ(floor.pause_time_, c.pause);
        // Lifts sound at the start and the stop of a move, so the sound played while moving up
        // must stay null.
        EXPECT_EQ(floor.sfx_start_, Sound("PSTART"));
        EXPECT_EQ(floor.sfx_stop_, Sound("PSTOP"));
        EXPECT_EQ(floor.sfx_up_, nullptr);
    }

    struct StairCase
    {
        int32_t number;
        int32_t activators;
        int32_t count;
        // Zero for stairs that work once. Repeatable stairs name the number that the line turns
        // into, which is the same one with the direction bit 8 flipped.
        int32_t new_trigger;
        float offset;
        float speed;
        bool ignore_texture;
    };
    // Bits 3 and 4 are the speed (0.25, 0.5, 2, 4), bit 5 admits monsters, bits 6 and 7 the step
    // height (4, 8, 16, 24), bit 8 the direction and bit 9 ignores the texture. 0x3399 is a
    // repeatable walk with speed 4, step 16, going up and ignoring textures; flipping 0x100 gives
    // 0x3299, whose step is -16 and which leads back to 0x3399.
    const StairCase stairs[] = {
        {0x3000, 1, 1, 0, -4, 0.25f, false},     {0x3008, 1, 1, 0, -4, 0.5f, false},
        {0x3010, 1, 1, 0, -4, 2.0f, false},      {0x3120, 3, 1, 0, 4, 0.25f, false},
        {0x3040, 1, 1, 0, -8, 0.25f, false},     {0x31C0, 1, 1, 0, 24, 0.25f, false},
        {0x3399, 1, -1, 0x3299, 16, 4.0f, true}, {0x3299, 1, -1, 0x3399, -16, 4.0f, true},
    };
    for (const StairCase &c : stairs)
    {
        SCOPED_TRACE(c.number);
        const LineType *line = DDFObtainBoomLineType(c.number);
        EXPECT_EQ(line->activators_, c.activators);
        EXPECT_EQ(line->count_, c.count);
        EXPECT_EQ(line->new_trigger_, c.new_trigger);
        EXPECT_EQ(line->floor_.type_, kPlaneMoverStairs);
        EXPECT_EQ(line->floor_.destination_reference_, kMoverReferenceFloor);
        EXPECT_FLOAT_EQ(line->floor_.destination_offset_, c.offset);
        EXPECT_FLOAT_EQ(line->floor_.speed_up_, c.speed);
        EXPECT_FLOAT_EQ(line->floor_.speed_down_, c.speed);
        EXPECT_EQ(line->floor_.ignore_texture_, c.ignore_texture);
        EXPECT_EQ(line->floor_.sfx_up_, Sound("STNMOV"));
        EXPECT_EQ(line->floor_.sfx_down_, Sound("STNMOV"));
    }

    // The lowest number of the whole line range, with all option bits clear: slowest speed,
    // players only, audible.
    const LineType *crusher = DDFObtainBoomLineType(0x2F80);
    EXPECT_EQ(crusher->activators_, 1);
    EXPECT_EQ(crusher->ceiling_.type_, kPlaneMoverContinuous);
    EXPECT_EQ(crusher->ceiling_.destination_reference_, kMoverReferenceFloor);
    EXPECT_FLOAT_EQ(crusher->ceiling_.destination_offset_, 8.0f);
    EXPECT_EQ(crusher->ceiling_.crush_damage_, 10);
    EXPECT_FLOAT_EQ(crusher->ceiling_.speed_up_, 1.0f);
    EXPECT_EQ(crusher->ceiling_.sfx_up_, Sound("STNMOV"));
    EXPECT_EQ(crusher->ceiling_.sfx_down_, Sound("STNMOV"));
    // Adds 0x78 to the first crusher: both speed bits for speed 8, bit 5 for monsters and bit 6
    // for silence, which leaves both sounds null.
    const LineType *silent = DDFObtainBoomLineType(0x2FF8);
    EXPECT_EQ(silent->activators_, 3);
    EXPECT_FLOAT_EQ(silent->ceiling_.speed_down_, 8.0f);
    EXPECT_EQ(silent->ceiling_.sfx_up_, nullptr);
    EXPECT_EQ(silent->ceiling_.sfx_down_, nullptr);
}

TEST_F(BoomTypesTest, SectorBits)
{
    struct LightCase
    {
        int32_t special;
        int32_t type;
        float chance;
        int32_t dark;
        int32_t bright;
        int32_t sync;
    };
    // The low five bits hold the light code. Codes 12 and 13 are strobes that differ from 3 and 2
    // only by a sync value, and codes with no light of their own, here 5 and 31, must give no
    // light while the chance keeps its 0.5.
    const LightCase lights[] = {
        {1, kLightTypeFlash, 0.1f, 8, 8, 0},     {2, kLightTypeStrobe, 0.5f, 15, 5, 0},
        {3, kLightTypeStrobe, 0.5f, 35, 5, 0},   {4, kLightTypeStrobe, 0.5f, 15, 5, 0},
        {8, kLightTypeGlow, 0.5f, 1, 1, 0},      {12, kLightTypeStrobe, 0.5f, 35, 5, 20},
        {13, kLightTypeStrobe, 0.5f, 15, 5, 40}, {17, kLightTypeFlicker, 0.5f, 4, 4, 0},
        {5, kLightTypeNone, 0.5f, 0, 0, 0},      {31, kLightTypeNone, 0.5f, 0, 0, 0},
    };
    for (const LightCase &c : lights)
    {
        SCOPED_TRACE(c.special);
        // Bit 7 (secret) brings the light codes into the Boom range.
        const SectorType *sector = DDFObtainBoomSectorType(c.special | 0x80);
        EXPECT_TRUE(sector->secret_);
        EXPECT_EQ(sector->light_.type_, c.type);
        EXPECT_FLOAT_EQ(sector->light_.chance_, c.chance);
        EXPECT_EQ(sector->light_.dark_time_, c.dark);
        EXPECT_EQ(sector->light_.bright_time_, c.bright);
        EXPECT_EQ(sector->light_.sync_, c.sync);
        EXPECT_EQ(sector->light_.level_, 64);
    }

    struct DamageCase
    {
        int32_t special;
        float value;
        int32_t delay;
        bool all_players;
        bool bypass_all;
        bool instakill;
        int32_t exit;
        uint32_t only_affects;
    };
    // These are bits of the only_affects_ mask, not of the sector number. The value 0x1000 appears
    // in both, but in the number it selects players, while in this mask it means monsters.
    const uint32_t kPlayers = 1u << 15;
    const uint32_t kMonsters = 1u << 12;
    // Bits 5 and 6 choose 5, 10 or 20 points, normally with a delay of 31. Bit 12 makes the damage
    // an instant kill of players without delay, and then bits 5 and 6 also choose the variant:
    // 0x1060 kills all players and leaves by the secret exit. Bit 13 kills monsters and combines
    // with bit 12, as in 0x3020. The last row shows that bits 8 to 11 change none of the checked
    // fields.
    const DamageCase damages[] = {
        {0x20, 5, 31, false, false, false, 0, 0},
        {0x40, 10, 31, false, false, false, 0, 0},
        {0x60, 20, 31, false, false, false, 0, 0},
        {0x1060, 20, 0, true, true, true, kExitTypeSecret, kPlayers},
        {0x1040, 10, 0, true, true, true, kExitTypeNormal, kPlayers},
        {0x1020, 5, 0, false, true, true, 0, kPlayers},
        {0x1000, 0, 0, false, false, true, 0, kPlayers},
        {0x2000, 0, 0, false, false, true, 0, kMonsters},
        {0x3020, 5, 0, false, true, true, 0, kPlayers | kMonsters},
        {0x0F00 | 0x20, 5, 31, false, false, false, 0, 0},
    };
    for (const DamageCase &c : damages)
    {
        SCOPED_TRACE(c.special);
        const SectorType *sector = DDFObtainBoomSectorType(c.special);
        const DamageDefinition &damage = sector->damage_;
        EXPECT_FLOAT_EQ(damage.value_, c.value);
        EXPECT_EQ(damage.delay_, c.delay);
        EXPECT_EQ(damage.all_players_, c.all_players);
        EXPECT_EQ(damage.bypass_all_, c.bypass_all);
        EXPECT_EQ(damage.instakill_, c.instakill);
        EXPECT_EQ(sector->exit_, c.exit);
        EXPECT_EQ(damage.only_affects_, c.only_affects);
        // Holds for the whole table because no row sets bit 7 or any of the five light bits.
        EXPECT_FALSE(sector->secret_);
        EXPECT_EQ(sector->light_.type_, kLightTypeNone);
        // Only a bare bit 12 can be survived: the list must hold the acid suit, then
        // invulnerability, and end there. With any damage bit added, or for monsters, the list is
        // empty.
        if (c.special == 0x1000)
        {
            const Benefit *first = damage.unless_benefit_;
            // Fatal on purpose, since the next lines read through the pointer.
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->type, kBenefitTypePowerup);
            EXPECT_EQ(first->sub.type, kPowerTypeAcidSuit);
            ASSERT_NE(first->next, nullptr);
            EXPECT_EQ(first->next->type, kBenefitTypePowerup);
            EXPECT_EQ(first->next->sub.type, kPowerTypeInvulnerable);
            EXPECT_FLOAT_EQ(first->next->amount, 0);
            EXPECT_FLOAT_EQ(first->next->limit, 0);
            EXPECT_EQ(first->next->next, nullptr);
        }
        else
        {
            EXPECT_EQ(damage.unless_benefit_, nullptr);
        }
    }
}

TEST_F(BoomTypesTest, RangesAndGeneratedObjects)
{
    // Both ends of each range are tested from inside and outside, so an off-by-one comparison
    // fails here. The negative number catches a check made on an unsigned or truncated value.
    EXPECT_FALSE(DDFIsBoomLineType(12159));
    EXPECT_TRUE(DDFIsBoomLineType(12160));
    EXPECT_TRUE(DDFIsBoomLineType(32767));
    EXPECT_FALSE(DDFIsBoomLineType(32768));
    EXPECT_FALSE(DDFIsBoomLineType(-20000));
    EXPECT_FALSE(DDFIsBoomSectorType(31));
    EXPECT_TRUE(DDFIsBoomSectorType(32));
    EXPECT_TRUE(DDFIsBoomSectorType(65535));
    EXPECT_FALSE(DDFIsBoomSectorType(65536));
    EXPECT_FLOAT_EQ(DDFObtainBoomSectorType(32)->damage_.value_, 5.0f);
    EXPECT_EQ(DDFObtainBoomSectorType(32)->damage_.delay_, 31);  // every 32 tics

    LineType *line = DDFObtainBoomLineType(0x6001);
    // Asking again must return the same object without adding a second one, because callers may
    // hold the pointer.
    EXPECT_EQ(DDFObtainBoomLineType(0x6001), line);
    EXPECT_EQ(generated_line_types.Count(), 1);
    SectorType *sector = DDFObtainBoomSectorType(0x1060);
    EXPECT_EQ(DDFObtainBoomSectorType(0x1060), sector);
    // Two, because sector 32 was already generated by the damage checks above.
    EXPECT_EQ(generated_sector_types.Count(), 2);
    // Defined types are not touched.
    EXPECT_EQ(line_types.FindByNumber(0x6001), nullptr);
    // Marks the cached object with a value the decoder does not produce. After the discard the
    // count must be -1 again, which proves that the number was decoded afresh.
    line->count_ = 99;

    DDFDiscardBoomTypes();
    EXPECT_EQ(generated_line_types.Count(), 0);
    EXPECT_EQ(generated_sector_types.Count(), 0);
    EXPECT_EQ(generated_line_types.FindByNumber(0x6001), nullptr);
    // The old pointer is not used after the discard; it is replaced here before the next read.
    line = DDFObtainBoomLineType(0x6001);
    EXPECT_EQ(line->count_, -1);
    EXPECT_EQ(generated_line_types.Count(), 1);

    // The exit check runs its statement in a child process, so the fatal assertion ends only the
    // child and the test goes on.
    EXPECT_EXIT(DDFObtainBoomLineType(12159), ExitedWithCode(1),
                HasSubstr("Assertion 'DDFIsBoomLineType(number)' failed"));
    EXPECT_EXIT(DDFObtainBoomSectorType(31), ExitedWithCode(1),
                HasSubstr("Assertion 'DDFIsBoomSectorType(number)' failed"));
}

TEST_F(BoomTypesTest, EveryNumberDecodesWithoutUnknownSounds)
{
    // Must exist before the loops, as it collects the messages of every lookup made in them.
    ConsoleCapture console;
    // Discarded in batches: every new number searches the whole generated list once.
    constexpr int kBatch = 512;
    // Fatal assertions stop at the first bad number; otherwise one decoding mistake could print
    // thousands of failures.
    for (int32_t number = 12160; number <= 32767; number++)
    {
        const LineType *line = DDFObtainBoomLineType(number);
        ASSERT_EQ(line->number_, number);
        ASSERT_TRUE(line->count_ == -1 || line->count_ == 1);
        ASSERT_NE(line->trigger_type_, kLineTriggerNone);
        // At least one of the two movers must have been defined by the number.
        ASSERT_NE(line->floor_.type_ + line->ceiling_.type_, 0) << number;
        if (number % kBatch == 0)
            DDFDiscardBoomTypes();
    }
    for (int32_t number = 32; number <= 65535; number++)
    {
        ASSERT_EQ(DDFObtainBoomSectorType(number)->number_, number);
        if (number % kBatch == 0)
            DDFDiscardBoomTypes();
    }
    EXPECT_THAT(console.Text(), Not(HasSubstr("Unknown SFX")));

    // Without the sounds the reporting lookup names what is missing.
    DDFDiscardBoomTypes();
    // Empties the sound list, so the lookup made for the next new type has to fail and report it.
    DDFSoundInit();
    console.Clear();
    EXPECT_EQ(DDFObtainBoomLineType(0x3C00)->ceiling_.sfx_up_, nullptr);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown SFX: 'DOROPN'"));
}
}  // namespace
