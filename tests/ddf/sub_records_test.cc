// Shared sub-records: damage defaults and deep copies, the DLIGHT and WEAKNESS sub-tables
// and the state-target parser.

#include "ddf/sub_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
class SubRecordTest : public DDFTest
{
};

// A record holding the sub-records as a kind would.
struct Holder
{
    DamageDefinition damage_;
    DynamicLightDefinition dlight_;
    WeaknessDefinition weakness_;
};
// A row whose name starts with * hands the rest of the command to the sub-table at its end.
// DAMAGE.VAL is looked up as VAL in ddf_damage_commands and written into damage_. The null row
// ends the table.
const DDFCommand kHolderCommands[] = {
    {"*DAMAGE", nullptr, DDF_MEMBER(Holder, damage_), ddf_damage_commands},
    {"*DLIGHT", nullptr, DDF_MEMBER(Holder, dlight_), ddf_dynamic_light_commands},
    {"*WEAKNESS", nullptr, DDF_MEMBER(Holder, weakness_), ddf_weakness_commands},
    {nullptr, nullptr, nullptr, nullptr},
};

TEST_F(SubRecordTest, DamageDefaultsByUse)
{
    struct Case
    {
        DamageDefaults use;
        float value, max;
        int32_t delay;
        const char *obituary;
        bool ignores_armour;
    };
    // Attack and thing damage start out alike. Sector damage differs only in its delay of 31 tics,
    // while choke damage brings its own values, obituary and armour rule.
    const Case cases[] = {
        {kDamageDefaultsAttack, 0, -1, 0, "", false},
        {kDamageDefaultsThing, 0, -1, 0, "", false},
        {kDamageDefaultsChoke, 6, 14, 70, "OB_DROWN", true},
        {kDamageDefaultsSector, 0, -1, 31, "", false},
    };
    for (const Case &c : cases)
    {
        DamageDefinition damage;
        // Two fields are changed beforehand, so the checks below prove that SetDefaults resets
        // them and does not rely on a freshly built record.
        damage.instakill_ = true;
        damage.pain_state_.label_ = "PAIN";
        damage.SetDefaults(c.use);
        EXPECT_FLOAT_EQ(damage.value_, c.value);
        EXPECT_FLOAT_EQ(damage.max_, c.max);
        EXPECT_FLOAT_EQ(damage.error_, -1.0f);
        EXPECT_EQ(damage.delay_, c.delay);
        EXPECT_EQ(damage.obituary_, c.obituary);
        EXPECT_EQ(damage.ignores_armour_, c.ignores_armour);
        EXPECT_FALSE(damage.instakill_);
        EXPECT_EQ(damage.flash_colour_, kPackedColourNone);
        EXPECT_TRUE(damage.pain_state_.label_.empty());
    }
}

TEST_F(SubRecordTest, CopiedDamageOwnsItsBenefitLists)
{
    DamageDefinition original;
    original.SetDefaults(kDamageDefaultsThing);
    // Two linked entries are needed: a copy that duplicated just the first would still share the
    // second.
    original.if_benefit_ = new Benefit;
    original.if_benefit_->type = kBenefitTypeKey;
    original.if_benefit_->sub.type = 4;
    original.if_benefit_->next = new Benefit;
    original.if_benefit_->next->amount = 3;

    // Made with new so that it can be destroyed in the middle of the test, while the source record
    // is still in use.
    DamageDefinition *copy = new DamageDefinition(original);
    ASSERT_NE(copy->if_benefit_, nullptr);
    EXPECT_NE(copy->if_benefit_, original.if_benefit_);
    EXPECT_EQ(copy->if_benefit_->sub.type, 4);
    ASSERT_NE(copy->if_benefit_->next, nullptr);
    EXPECT_FLOAT_EQ(copy->if_benefit_->next->amount, 3);
    EXPECT_EQ(copy->if_benefit_->next->next, nullptr);
    delete copy;
    // The original's list is intact after the copy is gone.
    EXPECT_FLOAT_EQ(original.if_benefit_->next->amount, 3);
    // Assigning a record to itself must not free its list before copying from it.
    original = original;
    EXPECT_NE(original.if_benefit_, nullptr);
}

TEST_F(SubRecordTest, SubTablesReachTheSubRecords)
{
    Holder holder;
    // The damage record needs its defaults chosen by use, so they are set before the commands are
    // applied.
    holder.damage_.SetDefaults(kDamageDefaultsAttack);
    const struct
    {
        const char *field;
        const char *contents;
    } fields[] = {
        {"DAMAGE.VAL", "10"},          {"DAMAGE.DELAY", "2"},
        {"DAMAGE.OBITUARY", "OB_X"},   {"DAMAGE.DEATH_STATE", "DEATH:3"},
        {"DLIGHT.TYPE", "QUADRATIC"},  {"DLIGHT.INTENSITY", "64"},
        {"DLIGHT.HEIGHT", "25%"},      {"WEAKNESS.HEIGHTS", "10%:60%"},
        {"WEAKNESS.ANGLES", "-90:90"}, {"WEAKNESS.CLASS", "A-C"},
    };
    for (const auto &f : fields)
        EXPECT_TRUE(DDFParseCommand(kHolderCommands, f.field, f.contents, &holder)) << f.field;

    EXPECT_FLOAT_EQ(holder.damage_.value_, 10);
    // The delay is written in seconds and stored in tics at 35 per second: 2 x 35 = 70.
    EXPECT_EQ(holder.damage_.delay_, 70);
    EXPECT_EQ(holder.damage_.obituary_, "OB_X");
    EXPECT_EQ(holder.damage_.death_state_.label_, "DEATH");
    // State offsets count from 1 in the text and from 0 in the record, so DEATH:3 is stored as 2.
    EXPECT_EQ(holder.damage_.death_state_.offset_, 2);
    EXPECT_EQ(holder.dlight_.type_, kDynamicLightTypeQuadratic);
    EXPECT_FLOAT_EQ(holder.dlight_.radius_, 64);  // INTENSITY sets the radius
    EXPECT_FLOAT_EQ(holder.dlight_.height_, 0.25f);
    EXPECT_FLOAT_EQ(holder.weakness_.height_[0], 0.1f);
    EXPECT_FLOAT_EQ(holder.weakness_.height_[1], 0.6f);
    // Degrees are brought into 0 to 360 and multiplied by 11930465. -90 becomes 270 and gives
    // 3221225550, while 90 gives 1073741850.
    EXPECT_EQ(holder.weakness_.angle_[0], 3221225550u);
    EXPECT_EQ(holder.weakness_.angle_[1], 1073741850u);
    // Each class letter is one bit from A upwards, so A-C is 1 + 2 + 4 = 7.
    EXPECT_EQ(holder.weakness_.classes_, 7u);
}

TEST_F(SubRecordTest, DynamicLightDefaultsAndCopies)
{
    DynamicLightDefinition light;
    EXPECT_EQ(light.shape_, "DLIGHT_EXP");
    EXPECT_FLOAT_EQ(light.radius_, 32);
    EXPECT_EQ(light.colour_, 0xFFFFFFFFu);
    EXPECT_EQ(light.autocolour_reference_, -1);
    // Any non-null address will do here, as the test only looks at whether the pointer is kept or
    // dropped.
    int renderer_object;
    light.cache_ = &renderer_object;
    light.radius_ = 80;
    const DynamicLightDefinition copy(light);
    EXPECT_FLOAT_EQ(copy.radius_, 80);
    // The copy takes over the settings but not the cached object, so two lights never point to the
    // same one.
    EXPECT_EQ(copy.cache_, nullptr);
    light.SetDefaults();
    EXPECT_FLOAT_EQ(light.radius_, 32);
    EXPECT_EQ(light.cache_, nullptr);

    ConsoleCapture console;
    Holder holder;
    DDFParseCommand(kHolderCommands, "DLIGHT.TYPE", "SPOTLIGHT", &holder);
    // An unknown type gives a message and no light type, and the program goes on.
    EXPECT_EQ(holder.dlight_.type_, kDynamicLightTypeNone);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown dlight type 'SPOTLIGHT'"));
}

TEST_F(SubRecordTest, StateTargetsAndRanges)
{
    struct Case
    {
        const char *text;
        const char *label;
        int32_t offset;
    };
    // The written offset counts from 1 and the stored one from 0. SPAWN:0 is held at 0 instead of
    // becoming -1, which would point before the label.
    const Case cases[] = {{"SPAWN", "SPAWN", 0},
                          {"SPAWN:3", "SPAWN", 2},
                          {"SPAWN:1", "SPAWN", 0},
                          {"SPAWN:0", "SPAWN", 0}};
    for (const Case &c : cases)
    {
        StateTarget target;
        // Starts at a wrong value to show that the parser writes the offset even when the text has
        // none.
        target.offset_ = 9;
        DDFReadStateTarget(c.text, &target);
        EXPECT_EQ(target.label_, c.label) << c.text;
        EXPECT_EQ(target.offset_, c.offset) << c.text;
    }
    StateTarget target;
    EXPECT_EXIT(DDFReadStateTarget(":2", &target), ::testing::ExitedWithCode(1),
                HasSubstr("Bad State `:2'."));
    float range[2];
    // The lower bound must come first, and one value without a colon is no range.
    EXPECT_EXIT(DDFMobjGetPercentRange("60%:10%", range), ::testing::ExitedWithCode(1),
                HasSubstr("Bad percent range (low > high) : 60%:10%"));
    EXPECT_EXIT(DDFMobjGetPercentRange("60%", range), ::testing::ExitedWithCode(1),
                HasSubstr("Bad percentage range: 60%"));
    BAMAngle angles[2];
    // Angles also need both ends but have no low-to-high rule: -90:90, read above, is stored with
    // its first value greater than its second, as the range passes through 0.
    EXPECT_EXIT(DDFMobjGetAngleRange("90", angles), ::testing::ExitedWithCode(1),
                HasSubstr("Bad angle range: 90"));
}
}  // namespace
