// Aiming on a test level of four rooms in a row with the shipped things: a player's body
// auto-aiming at imps in each mode, the window closed by lines, allies and things that refuse
// auto-aim, and the aim point.

#include "morv/world/aiming.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;

class AimingTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 4;
        BuildGridLevel(options);
        saved_flags_ = level_game_flags;
        saved_time_ = level_time;
        body_ = SpawnMapObject(100, 128, kOnFloorZ, ShippedThing("OUR_HERO"), 0);
        body_->player_ = &player_;
        body_->angle = 0;
    }
    void TearDown() override
    {
        body_->player_ = nullptr;
        FreeTestLevel();
        level_game_flags = saved_flags_;
        level_time = saved_time_;
    }

    // An imp at the distance along the direction (degrees) from the body.
    MapObject *ImpAt(float distance, double degrees)
    {
        const double radians = degrees * M_PI / 180;
        return SpawnMapObject(body_->x + distance * static_cast<float>(std::cos(radians)),
                              body_->y + distance * static_cast<float>(std::sin(radians)),
                              kOnFloorZ, ShippedThing("IMP"), 0);
    }

    Player player_;
    MapObject *body_ = nullptr;
    GameFlags saved_flags_;
    int saved_time_ = 0;
};

TEST_F(AimingTest, SideStepsFindAMonsterFiveDegreesOffAlternatingWithTheLevelTime)
{
    MapObject *left = ImpAt(400, 5), *right = ImpAt(400, -5);
    level_game_flags.autoaim_ = 3;
    EXPECT_EQ(TryAutoAimAngle(body_, 0, 2048, false), nullptr);  // straight ahead: none
    level_time = 10;
    EXPECT_EQ(FindAutoAimTarget(body_, 0, 2048, false), left);
    level_time = 11;
    EXPECT_EQ(FindAutoAimTarget(body_, 0, 2048, false), right);
    EXPECT_EQ(body_->angle, 0u);  // mode 3 leaves the view alone

    // Mode 4 also turns the view to the aim angle; with only the right one, an even time
    // finds it on the third try.
    DespawnMapObject(left);
    level_game_flags.autoaim_ = 4;
    level_time = 10;
    body_->vertangle = 0x01000000;
    EXPECT_EQ(FindAutoAimTarget(body_, 0, 2048, false), right);
    EXPECT_EQ(body_->angle, 0u - kAutoAimSideStep);
    EXPECT_LT(body_->vertangle, 0x00100000u);  // level with the imp's middle, nearly
}

TEST_F(AimingTest, SnapModesTurnTheViewVerticallyOnlyInModeTwo)
{
    MapObject *imp = ImpAt(300, 0);
    imp->z += 40;  // above: the view looks up
    level_game_flags.autoaim_ = 2;
    body_->vertangle = 0;
    EXPECT_EQ(FindAutoAimTarget(body_, 0x01000000, 2048, false), imp);
    EXPECT_GT(body_->vertangle, 0u);
    EXPECT_LT(body_->vertangle, 0x20000000u);
    EXPECT_EQ(body_->angle, 0u);

    level_game_flags.autoaim_ = 1;
    body_->vertangle = 0;
    EXPECT_EQ(FindAutoAimTarget(body_, 0, 2048, false), imp);
    EXPECT_EQ(body_->vertangle, 0u);
}

TEST_F(AimingTest, ModeZeroNeedsMouseLookOffOrAForcedAim)
{
    MapObject *imp = ImpAt(300, 0);
    level_game_flags.autoaim_ = 0;
    level_game_flags.mouselook_ = true;
    EXPECT_EQ(FindAutoAimTarget(body_, 0, 2048, false), nullptr);
    EXPECT_EQ(FindAutoAimTarget(body_, 0, 2048, true), imp);
    level_game_flags.mouselook_ = false;
    EXPECT_EQ(FindAutoAimTarget(body_, 0, 2048, false), imp);
}

TEST_F(AimingTest, ThingsRefusingAutoAimAndAlliesAreSkipped)
{
    MapObject *imp = ImpAt(300, 0);
    level_game_flags.autoaim_ = 1;
    imp->hyperflags |= kHyperFlagNoAutoAim;
    EXPECT_EQ(FindAutoAimTarget(body_, 0, 2048, true), nullptr);
    EXPECT_EQ(FindAimTarget(body_, 0, 2048, nullptr), nullptr);
    imp->hyperflags &= ~kHyperFlagNoAutoAim;

    imp->side = body_->side = 1;
    EXPECT_EQ(FindAutoAimTarget(body_, 0, 2048, false), nullptr);
    EXPECT_EQ(FindAutoAimTarget(body_, 0, 2048, true), imp);
    imp->side = body_->side = 0;

    float slope = 99;
    EXPECT_EQ(FindAimTarget(body_, 0, 2048, &slope), imp);
    EXPECT_NEAR(slope, 0, 0.2);
}

TEST_F(AimingTest, AClosedLineEndsTheAim)
{
    ImpAt(300, 0);  // in the second room
    SetSectorHeights(GridSector(1, 0), 0, 0);
    RecalcAllGaps();
    EXPECT_EQ(FindAimTarget(body_, 0, 2048, nullptr), nullptr);
    // Opened again, the imp is found.
    SetSectorHeights(GridSector(1, 0), 0, 128);
    RecalcAllGaps();
    EXPECT_NE(FindAimTarget(body_, 0, 2048, nullptr), nullptr);
}

TEST_F(AimingTest, TheAimPointWithoutATargetLiesTwoThousandUnitsAhead)
{
    body_->angle = 0x40000000;
    body_->vertangle = 0;
    float x = 0, y = 0, z = 0;
    ComputeAimPoint(body_, nullptr, &x, &y, &z);
    EXPECT_NEAR(x, body_->x, 1e-2);
    EXPECT_NEAR(y, body_->y + 2000, 1e-2);
    EXPECT_NEAR(z, ShootHeight(body_), 1e-3);
    MapObject *imp = ImpAt(300, 0);
    ComputeAimPoint(body_, imp, &x, &y, &z);
    EXPECT_EQ(x, imp->x);
    EXPECT_EQ(z, imp->z + imp->height / 2);
}
}  // namespace
