// The services every thing action shares: facing the target with and without aim errors,
// the damage roll with scripted game draws, and the category of an attacker's sounds; on a
// one-sector test level with the shipped things.

#include "morv/rules/thing_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ddf/sub_records.h"
#include "morv/core/random.h"
#include "morv/rules/player.h"
#include "morv/sound/sound_category.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/world_test_support.h"

namespace
{
constexpr uint64_t kScriptedDrawIndex = 4242;

// The draws FaceTarget and the damage roll will make from kScriptedDrawIndex on.
int ScriptedDifference(int which)
{
    SetGameRandomIndex(kScriptedDrawIndex + 2 * which);
    return GameRandomDifference();
}

class ThingActionServicesTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.cell_size = 2048;
        options.ceiling = 4096;
        BuildGridLevel(options);
    }
    void TearDown() override { FreeTestLevel(); }

    // A former human at (100, 100) aiming at an imp placed relative to it.
    void PlacePair(float dx, float dy, float dz)
    {
        actor_ = Spawn("ZOMBIEMAN", 100, 100);
        target_ = Spawn("IMP", 100 + dx, 100 + dy, actor_->z + dz);
        AssignTarget(actor_, target_);
    }

    MapObject *actor_ = nullptr;
    MapObject *target_ = nullptr;
};

TEST_F(ThingActionServicesTest, FacingAClearTargetAimsAtItsMiddleAndClearsAmbush)
{
    PlacePair(300, 300, 0);
    actor_->flags |= kMapObjectFlagAmbush | kMapObjectFlagStealth;
    actor_->vis_target = 0;
    const uint64_t before = GetGameRandomIndex();
    FaceTarget(actor_);
    EXPECT_EQ(GetGameRandomIndex(), before);  // a plain target costs no draw
    EXPECT_EQ(actor_->angle, AngleFromPoints(100, 100, 400, 400));
    const double rise = (target_->height - actor_->height) / 2.0;
    EXPECT_EQ(actor_->vertangle,
              BAMFromRadians(std::atan(static_cast<float>(rise) /
                                       DistanceBetweenPoints(100, 100, 400, 400))));
    EXPECT_EQ(actor_->flags & kMapObjectFlagAmbush, 0u);
    EXPECT_EQ(actor_->vis_target, 1.0f);
}

TEST_F(ThingActionServicesTest, ATargetStraightAboveKeepsTheVerticalAngle)
{
    PlacePair(0.05f, 0, 200);
    actor_->vertangle = 0x01234567;
    FaceTargetExactly(actor_);
    EXPECT_EQ(actor_->vertangle, 0x01234567u);
    FaceTarget(actor_);
    EXPECT_EQ(actor_->vertangle, 0x01234567u);
}

TEST_F(ThingActionServicesTest, TheVerticalAngleIsClampedToFortyFiveDegrees)
{
    struct Case
    {
        float dz;
        BAMAngle expected;
    };
    const Case cases[] = {{3000, 0x20000000u}, {-3000, 0xE0000000u}};
    for (const Case &c : cases)
    {
        PlacePair(10, 0, 0);
        target_->z = actor_->z + c.dz;
        FaceTarget(actor_);
        EXPECT_EQ(actor_->vertangle, c.expected) << c.dz;
    }
}

TEST_F(ThingActionServicesTest, AFuzzyTargetShiftsTheAimByScriptedDifferences)
{
    PlacePair(500, 0, 0);
    target_->flags |= kMapObjectFlagFuzzy;
    const int first = ScriptedDifference(0);
    const int second = ScriptedDifference(1);
    SetGameRandomIndex(kScriptedDrawIndex);
    FaceTarget(actor_);
    EXPECT_EQ(GetGameRandomIndex(), kScriptedDrawIndex + 4);
    EXPECT_EQ(actor_->angle, AngleFromPoints(100, 100, 600, 100) +
                                 static_cast<BAMAngle>(first * (1 << 21)));
    const BAMAngle level = BAMFromRadians(std::atan(0.0f));
    EXPECT_EQ(actor_->vertangle, level + BAMFromRadians(std::atan(second / 1024.0)));

    // Without the errors the same target is faced exactly, with no draw.
    FaceTargetExactly(actor_);
    EXPECT_EQ(actor_->angle, AngleFromPoints(100, 100, 600, 100));
    EXPECT_EQ(GetGameRandomIndex(), kScriptedDrawIndex + 4);
}

TEST_F(ThingActionServicesTest, APartlyVisibleTargetShiftsTheAimByItsInvisibility)
{
    PlacePair(500, 0, 0);
    target_->visibility = 0.25f;
    const int first = ScriptedDifference(0);
    const int second = ScriptedDifference(1);
    SetGameRandomIndex(kScriptedDrawIndex);
    FaceTarget(actor_);
    EXPECT_EQ(actor_->angle,
              AngleFromPoints(100, 100, 600, 100) +
                  static_cast<BAMAngle>(static_cast<int32_t>(first * 20 * 0.75f)));
    EXPECT_EQ(actor_->vertangle, BAMFromRadians(std::atan(0.75f * second / 2048.0f)));
}

TEST_F(ThingActionServicesTest, NoTargetLeavesTheActorAsItIs)
{
    MapObject *actor = Spawn("ZOMBIEMAN", 100, 100);
    actor->angle = 77;
    actor->flags |= kMapObjectFlagAmbush;
    FaceTarget(actor);
    FaceTargetExactly(actor);
    EXPECT_EQ(actor->angle, 77u);
    EXPECT_NE(actor->flags & kMapObjectFlagAmbush, 0u);
}

TEST(DamageRollTest, ErrorThenRangeThenTheFixedValue)
{
    struct Case
    {
        float value, max, error;
        int draws;  // game bytes drawn
    };
    const Case cases[] = {
        {10, 0, 4, 2},     // VAL + ERROR x difference / 255
        {10, 30, 4, 2},    // the error wins over the range
        {3, 24, 0, 1},     // VAL + byte x (MAX - VAL) / 255
        {5, -1, -1, 0},    // neither: VAL, no draw
        {7, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        DamageDefinition damage;
        damage.value_ = c.value;
        damage.max_ = c.max;
        damage.error_ = c.error;
        SetGameRandomIndex(kScriptedDrawIndex);
        float expected = c.value;
        if (c.error > 0)
            expected = c.value + c.error * GameRandomDifference() / 255.0f;
        else if (c.max > 0)
            expected = c.value + GameRandomByte() * (c.max - c.value) / 255.0f;
        SetGameRandomIndex(kScriptedDrawIndex);
        EXPECT_FLOAT_EQ(RollDamage(damage), expected) << c.value << " " << c.max;
        EXPECT_EQ(GetGameRandomIndex(), kScriptedDrawIndex + c.draws);
    }
}

TEST_F(ThingActionServicesTest, AnAttackersSoundsUseTheWeaponCategoryForTheConsolePlayer)
{
    MapObject *monster = Spawn("IMP", 100, 100);
    MapObject *barrel = Spawn("BARREL", 300, 100);
    EXPECT_EQ(AttackSoundCategory(monster), kCategoryMonster);
    EXPECT_EQ(AttackSoundCategory(barrel), kCategoryThing);

    Player local, other;
    Player *saved[2] = {players[0], players[1]};
    const int saved_console = console_player;
    players[0] = &local;
    players[1] = &other;
    console_player = 0;
    MapObject *body = Spawn("OUR_HERO", 500, 100);
    body->player_ = &local;
    EXPECT_EQ(AttackSoundCategory(body), kCategoryLocalWeapon);
    body->player_ = &other;
    EXPECT_EQ(AttackSoundCategory(body), kCategoryOtherPlayer);
    body->player_ = nullptr;
    players[0] = saved[0];
    players[1] = saved[1];
    console_player = saved_console;
}
}  // namespace
