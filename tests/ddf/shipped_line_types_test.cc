// The shipped line and sector types read by the engine's own readers, held against the
// published behaviour of the Doom and Boom specials where a wrong word in the text would go
// unnoticed by the reader: doors and lifts that wait at the far end, lights that follow the
// neighbours, floors that take texture and type, teleports that need a marker and work
// from the front only, effects that start with the level, and the exit floor that ignores
// god mode.

#include <gtest/gtest.h>

#include <string>

#include "ddf/boom_types.h"
#include "ddf/language.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "ddf/sound.h"
#include "ddf_test_support.h"
#include "test_file_text.h"

namespace
{
class ShippedLineTypesTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFSoundInit();
        DDFLinetypeInit();
        DDFSectorInit();
        ddf_languages.Clear();
        strict_errors = true;  // any problem in the shipped texts stops the test
        ConsoleCapture console;
        DDFReadSounds(ShippedDefinitionText("sounds.ddf"));
        DDFReadLanguages(ShippedDefinitionText("language.ldf"));
        ddf_languages.ChooseByName("ENGLISH");
        DDFReadLines(ShippedDefinitionText("lines.ddf"));
        DDFReadSectors(ShippedDefinitionText("sectors.ddf"));
        read_output_ = console.Text();
    }
    void TearDown() override
    {
        DDFDiscardBoomTypes();
        ddf_languages.Clear();
        DDFSectorInit();
        DDFLinetypeInit();
        DDFSoundInit();
        DDFTest::TearDown();
    }

    static const LineType &Line(int number)
    {
        const LineType *type = line_types.FindByNumber(number);
        EXPECT_NE(type, nullptr) << number;
        return type ? *type : *default_line_type;
    }
    static const SectorType &Sector(int number)
    {
        const SectorType *type = sector_types.FindByNumber(number);
        EXPECT_NE(type, nullptr) << number;
        return type ? *type : *default_sector_type;
    }

    std::string read_output_;
};

TEST_F(ShippedLineTypesTest, TheTextsReadWithoutAWord)
{
    EXPECT_EQ(read_output_, "");
    EXPECT_EQ(line_types.FindByNumber(270), nullptr);  // no published special has it
}

TEST_F(ShippedLineTypesTest, DoorsAndLiftsMoveAtOnceAndWaitAtTheFarEnd)
{
    const struct
    {
        int number;
        bool ceiling;
        float speed;
        int pause;
        int destination;
    } cases[] = {
        {1, true, 2, 150, kMoverReferenceLowSurroundCeiling},
        {117, true, 8, 150, kMoverReferenceLowSurroundCeiling},
        {16, true, 2, 1050, kMoverReferenceFloor},  // close, wait 30 seconds, open
        {10, false, 4, 105, kMoverReferenceLowSurroundFloor | kMoverReferenceInclude},
        {123, false, 8, 105, kMoverReferenceLowSurroundFloor | kMoverReferenceInclude},
    };
    for (const auto &c : cases)
    {
        const LineType &type = Line(c.number);
        const PlaneMoverDefinition &mover = c.ceiling ? type.ceiling_ : type.floor_;
        EXPECT_EQ(mover.type_, kPlaneMoverMoveWaitReturn) << c.number;
        EXPECT_EQ(mover.wait_time_, 0) << c.number;
        EXPECT_EQ(mover.pause_time_, c.pause) << c.number;
        EXPECT_EQ(mover.speed_up_, c.speed) << c.number;
        EXPECT_EQ(mover.speed_down_, c.speed) << c.number;
        EXPECT_EQ(mover.destination_reference_, c.destination) << c.number;
    }
    // Switch lifts are for players alone; walk-over lifts let monsters ride.
    EXPECT_EQ(Line(62).activators_, kLineActivatorPlayer);
    EXPECT_EQ(Line(88).activators_, kLineActivatorPlayer | kLineActivatorMonster);
    // A perpetual lift waits 3 seconds at each end between its random start and the rest.
    EXPECT_EQ(Line(53).floor_.type_, kPlaneMoverContinuous);
    EXPECT_EQ(Line(53).floor_.wait_time_, 0);
    EXPECT_EQ(Line(53).floor_.pause_time_, 105);
}

TEST_F(ShippedLineTypesTest, LightsToTheBrightestAndDimmestNeighbour)
{
    // SET with level 0 takes the brightest neighbour, with level 1 the dimmest.
    const struct
    {
        int number;
        int level;
    } cases[] = {
        {12, 0},  {80, 0},  {169, 0},  {192, 0},  {104, 1}, {157, 1},
        {173, 1}, {194, 1}, {13, 255}, {81, 255}, {35, 35}, {139, 35},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(Line(c.number).light_.type_, kLightTypeSet) << c.number;
        EXPECT_EQ(Line(c.number).light_.level_, c.level) << c.number;
    }
}

TEST_F(ShippedLineTypesTest, FloorsThatTakeTextureAndType)
{
    const struct
    {
        int number;
        const char *texture;  // "-" neighbour at the new height, "+" the line's front sector
        float offset;
    } cases[] = {
        {37, "-", 0},  // lower, texture and type of the new neighbour
        {84, "-", 0},
        {159, "-", 0},
        {177, "-", 0},
        {59, "+", 24},  // raise by 24, texture and type of the front sector
        {93, "+", 24},
        {160, "+", 24},
        {179, "+", 24},
        {20, "+changezero", 0},      // raise to the next floor, texture and no type
        {14, "+changetexonly", 32},  // raise by 32, the texture alone
        {66, "+changetexonly", 24},
        {78, "-", 0},  // no movement, the change alone
        {153, "+", 0},
        {239, "-", 0},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(Line(c.number).floor_.texture_, c.texture) << c.number;
        EXPECT_EQ(Line(c.number).floor_.destination_offset_, c.offset) << c.number;
    }
    // A change without movement goes to the floor's own height.
    EXPECT_EQ(Line(78).floor_.destination_reference_, kMoverReferenceFloor);
    EXPECT_EQ(Line(153).floor_.destination_reference_, kMoverReferenceFloor);
}

TEST_F(ShippedLineTypesTest, TeleportsHaveAMarkerAndWorkFromTheFrontOnly)
{
    int teleports = 0;
    for (int i = 0; i < line_types.Count(); i++)
    {
        const LineType &type = *line_types.At(i);
        if (!type.teleport_.teleport_)
            continue;
        teleports++;
        EXPECT_TRUE(type.single_sided_) << type.number_;
        const bool line_to_line = (type.teleport_.special_ & kTeleportSpecialLine) != 0;
        // A marker teleport finds its destination by the arrival thing.
        EXPECT_TRUE(line_to_line || !type.teleport_.out_effect_name_.empty()) << type.number_;
    }
    EXPECT_EQ(teleports, 6 + 4 + 2 + 8);
    EXPECT_EQ(Line(39).teleport_.delay_, 18);
    EXPECT_NE(Line(207).teleport_.special_ & kTeleportSpecialSilent, 0);
    EXPECT_EQ(Line(207).teleport_.in_effect_name_, "");
    EXPECT_EQ(Line(262).teleport_.special_ & kTeleportSpecialFlipped, kTeleportSpecialFlipped);
    EXPECT_EQ(Line(243).teleport_.special_ & kTeleportSpecialFlipped, 0);
}

TEST_F(ShippedLineTypesTest, EffectsWithoutATriggerStartWithTheLevel)
{
    for (int i = 0; i < line_types.Count(); i++)
    {
        const LineType &type = *line_types.At(i);
        if (type.trigger_type_ == 0 && (type.sector_effect_ != 0 || type.line_effect_ != 0))
        {
            EXPECT_TRUE(type.auto_) << type.number_;
        }
    }
    EXPECT_EQ(Line(271).line_effect_, kLineEffectSkyTransfer);
    // The Boom wall scrollers that follow a sector move along the line's vector.
    EXPECT_EQ(Line(218).line_effect_, kLineEffectVectorScroll);
    EXPECT_EQ(Line(249).line_effect_, kLineEffectVectorScroll);
}

TEST_F(ShippedLineTypesTest, ElevatorsAreOneFloorMoverAndLockedDoorsSayWhy)
{
    for (int number = 227; number <= 238; number++)
    {
        EXPECT_EQ(Line(number).floor_.type_, kPlaneMoverElevator) << number;
        // a ceiling mover too would be refused and mark the activation as failed
        EXPECT_EQ(Line(number).ceiling_.type_, kPlaneMoverUndefined) << number;
    }
    for (int i = 0; i < line_types.Count(); i++)
    {
        const LineType &type = *line_types.At(i);
        if (type.keys_ == 0)
            continue;
        EXPECT_TRUE(ddf_languages.HasEntry(type.failed_message_.c_str()))
            << type.number_ << " " << type.failed_message_;
        EXPECT_NE(type.failed_sfx_, nullptr) << type.number_;
    }
    EXPECT_EQ(Line(26).keys_, kKeysBlueCard | kKeysBlueSkull);
    EXPECT_EQ(Line(26).failed_message_, "NeedBlueForDoor");
    EXPECT_EQ(Line(99).failed_message_, "NeedBlueForObject");
}

TEST_F(ShippedLineTypesTest, SectorDamageTimedDoorsAndTheExitFloor)
{
    // Doom hurts every 32 tics: a wait of 31 between two hits.
    for (const int number : {4, 5, 7, 11, 16})
        EXPECT_EQ(Sector(number).damage_.delay_, 31) << number;
    EXPECT_EQ(Sector(5).damage_.value_, 10.0f);
    EXPECT_EQ(Sector(7).damage_.value_, 5.0f);
    EXPECT_FALSE(Sector(16).damage_.bypass_all_);

    const SectorType &exit_floor = Sector(11);
    EXPECT_EQ(exit_floor.damage_.value_, 20.0f);
    EXPECT_TRUE(exit_floor.damage_.bypass_all_);  // god mode does not help
    EXPECT_EQ(exit_floor.exit_, kExitTypeNormal);

    // Timed doors wait first, then move: close after 30 seconds, open after 5 minutes.
    EXPECT_EQ(Sector(10).ceiling_.type_, kPlaneMoverOnce);
    EXPECT_EQ(Sector(10).ceiling_.wait_time_, 1050);
    EXPECT_EQ(Sector(10).ceiling_.destination_reference_, kMoverReferenceFloor);
    EXPECT_EQ(Sector(14).ceiling_.type_, kPlaneMoverMoveWaitReturn);
    EXPECT_EQ(Sector(14).ceiling_.wait_time_, 10500);
    EXPECT_EQ(Sector(14).ceiling_.pause_time_, 150);

    EXPECT_EQ(Sector(17).light_.type_, kLightTypeFlicker);
    EXPECT_EQ(Sector(17).light_.dark_time_, 4);
    EXPECT_EQ(Sector(12).light_.dark_time_, 35);
    EXPECT_EQ(Sector(13).light_.dark_time_, 15);
}

// A Boom sector special carries a Doom sector type in its low five bits and the damage in
// two more: the generated type blinks and hurts as the shipped sector of that number.
TEST_F(ShippedLineTypesTest, GeneratedSectorsAgreeWithTheShippedOnes)
{
    constexpr int kSecretBit = 0x80;  // brings the small numbers into the Boom range
    for (const int number : {2, 3, 4, 8, 12, 13, 17})
    {
        const lightdef_c &shipped = Sector(number).light_;
        const lightdef_c &generated = DDFObtainBoomSectorType(number | kSecretBit)->light_;
        EXPECT_EQ(generated.type_, shipped.type_) << number;
        EXPECT_EQ(generated.dark_time_, shipped.dark_time_) << number;
        EXPECT_EQ(generated.bright_time_, shipped.bright_time_) << number;
        EXPECT_EQ(generated.sync_ != 0, shipped.sync_ != 0) << number;
    }
    const struct
    {
        int damage_bits, sector;
    } damages[] = {{0x20, 7}, {0x40, 5}, {0x60, 16}};
    for (const auto &d : damages)
    {
        const DamageDefinition &generated = DDFObtainBoomSectorType(d.damage_bits)->damage_;
        EXPECT_EQ(generated.value_, Sector(d.sector).damage_.value_) << d.sector;
        EXPECT_EQ(generated.delay_, Sector(d.sector).damage_.delay_) << d.sector;
    }
}
}  // namespace
