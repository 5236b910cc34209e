// The player think on a one-sector fixture level with the shipped OUR_HERO body: the
// physics figures of thrust and friction, turning and looking, jumping and crouching, the
// eye height and bob, the powers, the death view and the erraticism idle test.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ddf/colourmap.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "ddf/thing_reader.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/view_state.h"
#include "morv/flow/player_starts.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/player_movement.h"
#include "morv/rules/player_think.h"
#include "morv/rules/player_view.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/world_test_support.h"

namespace
{
// Half the cell size of 1024 that SetUp gives the grid. Tests with a killer put it 300 units north
// of this, at y 812.
constexpr float kStartX = 512, kStartY = 512;

// Builds the player and body by hand instead of loading a map, so a test can set a single field
// and call one step: MovePlayer for movement, PlayerThink for the whole tic, or a helper such as
// CalculateViewHeight.
class PlayerMovementTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.cell_size = 1024;
        BuildGridLevel(options);
        // The tests switch jumping and mouselook off in the level's copy, which is why TearDown
        // copies the defaults again.
        level_game_flags = default_game_flags;
        CreatePlayer(0, false);
        console_player = display_player = 0;
        player_ = players[0];
        body_ = Spawn("OUR_HERO", kStartX, kStartY);
        // Player and body must point at each other: the think reaches the body through map_object_
        // and stops the program when that is null.
        body_->player_ = player_;
        player_->map_object_ = body_;
        player_->player_state_ = kPlayerStateAlive;
        player_->health_ = 100;
        // view_height_ in the definition is a fraction of the body's height. The eye starts at the
        // resulting standard height, so it is at rest until a test disturbs it.
        player_->standard_view_height_ = body_->height * body_->info_->view_height_;
        player_->view_height_ = player_->standard_view_height_;
        level_time = 0;
        view_roll = 0;
    }
    void TearDown() override
    {
        erraticism.SetText("0");
        view_bobbing.SetText("0");
        deathmatch = 0;
        level_time = 0;
        view_roll = 0;
        level_game_flags = default_game_flags;
        // The players go before the level because they hold pointers to bodies that the level's
        // release frees.
        DestroyAllPlayers();
        FreeTestLevel();
    }

    // One think with this command.
    bool Think(const TicCommand &command)
    {
        player_->tic_command_ = command;
        // The result says whether the player acted; under erraticism an idle command gives false.
        return PlayerThink(player_);
    }
    // One movement step from rest with this command.
    void MoveFromRest(const TicCommand &command)
    {
        // With the momentum cleared, what is left after the call is the thrust or jump of this one
        // step.
        body_->mom[0] = body_->mom[1] = body_->mom[2] = 0;
        player_->tic_command_ = command;
        MovePlayer(player_);
    }

    Player *player_ = nullptr;
    MapObject *body_ = nullptr;
};

// The moves are narrowed to int8_t, so arguments must lie within -128 to 127. The fields not set
// here are zero.
TicCommand Command(int forward, int side = 0, int up = 0)
{
    TicCommand command{};
    command.forward_move = static_cast<int8_t>(forward);
    command.side_move = static_cast<int8_t>(side);
    command.upward_move = static_cast<int8_t>(up);
    return command;
}

// The figures of the movement rules: thrust per unit of move in each situation, with the
// body facing east (angle 0) and OUR_HERO's SPEED.
TEST_F(PlayerMovementTest, ThrustFollowsThePhysicsFigures)
{
    // With SPEED 1, forward 50 gives 1.416 on the ground, 0.0885 in the air, 0.708 crouching and
    // 0.0443 crouching in the air, while up 10 in the air gives 0.00977.
    const float g = body_->info_->speed_ / 32;  // G = SPEED / 32
    const float f = body_->info_->speed_ / 64;  // F = SPEED / 64
    struct Case
    {
        const char *situation;
        float z;  // above the floor
        bool crouching;
        int forward, up;
        float momentum_x, momentum_z;
    };
    const Case cases[] = {
        {"ground, forward 50", 0, false, 50, 0, 0.90625f * g * 50, 0},
        {"ground, an up move short of a jump adds no lift", 0, false, 0, 4, 0, 0},
        {"air, a sixteenth of the thrust", 64, false, 50, 0, 0.90625f * g / 16 * 50, 0},
        {"air, up adds SPEED / 1024 a unit", 64, false, 0, 10, 0, f / 16 * 10},
        {"crouching halves the thrust", 0, true, 50, 0, 0.90625f * g / 2 * 50, 0},
        {"crouching in the air too", 64, true, 50, 0, 0.90625f * g / 32 * 50, 0},
    };
    EXPECT_FLOAT_EQ(kStandardFriction, 0.90625f);
    EXPECT_FLOAT_EQ(f / 16 * 1, body_->info_->speed_ / 1024);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.situation);
        // The rows share one body, so height above the floor, body height and crouch flag are all
        // set afresh; a crouch would otherwise carry over into the next row.
        body_->z = body_->floorz + c.z;
        body_->height = c.crouching ? body_->info_->crouch_height_ : body_->info_->height_;
        if (c.crouching)
            body_->extendedflags |= kExtendedFlagCrouching;
        else
            body_->extendedflags &= ~kExtendedFlagCrouching;
        MoveFromRest(Command(c.forward, 0, c.up));
        EXPECT_NEAR(body_->mom[0], c.momentum_x, 1e-6);
        // Facing east leaves the thrust no y part, so a value here would mean the angle was
        // misapplied.
        EXPECT_NEAR(body_->mom[1], 0, 1e-6);
        EXPECT_NEAR(body_->mom[2], c.momentum_z, 1e-6);
    }
}

// Swimming, a ladder and the jetpack move along the view; crouching still halves the
// horizontal thrust there.
TEST_F(PlayerMovementTest, ThreeDimensionalMovementFollowsTheView)
{
    const float g = body_->info_->speed_ / 32, f = body_->info_->speed_ / 64;
    player_->swimming_ = true;
    // An eighth of the full turn of 2^32, so sine and cosine are both 0.7071. With SPEED 1,
    // forward 40 gives 0.801 along x and 0.442 upwards; the vertical part is not multiplied by
    // friction.
    body_->vertangle = 0x20000000;  // 45 degrees up
    MoveFromRest(Command(40));
    const float c = std::sqrt(0.5f);
    EXPECT_NEAR(body_->mom[0], 0.90625f * g * c * 40, 1e-5);
    EXPECT_NEAR(body_->mom[2], f * c * 40, 1e-5);

    // The flag alone is enough to halve the horizontal thrust: the body keeps its full height
    // here.
    body_->extendedflags |= kExtendedFlagCrouching;
    MoveFromRest(Command(40));
    EXPECT_NEAR(body_->mom[0], 0.90625f * g / 2 * c * 40, 1e-5);
}

TEST_F(PlayerMovementTest, SlipperyAndSludgeFloorsChangeTheThrust)
{
    sector_t *sector = GridSector(0, 0);
    struct Case
    {
        float friction, move_factor, actual_speed, expected;
    };
    // Above the standard friction the factor is friction times move factor, as in 0.95 * 0.5 =
    // 0.475, and 0.95 * 2 = 1.9 is cut to 1. Below it the result depends on the speed already
    // reached, halving from 1 to 0.125 as the speed falls from 0.3 to 0.05.
    const Case cases[] = {
        {0.90625f, 3.0f, 0, 0.90625f},  // the standard friction ignores the move factor
        {0.95f, 0.5f, 0, 0.475f},
        {0.95f, 2.0f, 0, 1.0f},  // limited to 1
        {0.5f, 0.25f, 0.3f, 1.0f},
        {0.5f, 0.25f, 0.2f, 0.5f},
        {0.5f, 0.25f, 0.1f, 0.25f},
        {0.5f, 0.25f, 0.05f, 0.125f},
    };
    for (const Case &c : cases)
    {
        sector->props.friction = c.friction;
        sector->props.movefactor = c.move_factor;
        player_->actual_speed_ = c.actual_speed;
        EXPECT_FLOAT_EQ(ComputeThrustFriction(player_), c.expected)
            << c.friction << " " << c.actual_speed;
    }
    // In the air no floor is stood on: the standard friction.
    body_->z = 20;
    // The sector still has the last row's sludge values, which would give 0.125, so the standard
    // friction shows that the floor was not consulted.
    EXPECT_FLOAT_EQ(ComputeThrustFriction(player_), kStandardFriction);
    // Back on the floor, so that the no-clip flag is the sole reason for the standard friction in
    // the next check.
    body_->z = 0;
    body_->flags |= kMapObjectFlagNoClip;
    EXPECT_FLOAT_EQ(ComputeThrustFriction(player_), kStandardFriction);
}

TEST_F(PlayerMovementTest, TurningRightIsClockwiseAndZoomQuartersTurnAndLook)
{
    body_->angle = 0x40000000;
    TicCommand command = Command(0);
    // The turn is in units of 1/65536 of a circle and is shifted up 16 bits to match the body's
    // angle: 0x400 becomes 0x4000000, or 5.625 degrees, and is subtracted.
    command.angle_turn = 0x400;
    MoveFromRest(command);
    EXPECT_EQ(body_->angle, 0x40000000u - 0x4000000u);

    player_->zoom_fov_ = 30;
    // Both turns leave a remainder when divided by 4, which shows the rounding: 1025 / 4 gives 256
    // and -515 / 4 gives -128, where an arithmetic shift would give -129.
    command.angle_turn = 0x401;
    command.mlook_turn = -0x203;
    MoveFromRest(command);
    // The quartering is written back into the player's command, so code that reads the command
    // later in the tic sees the reduced turn.
    EXPECT_EQ(player_->tic_command_.angle_turn, 0x100);
    EXPECT_EQ(player_->tic_command_.mlook_turn, -0x80);  // toward zero
    EXPECT_EQ(body_->angle, 0x40000000u - 0x4000000u - 0x1000000u);
    EXPECT_EQ(body_->vertangle, static_cast<BAMAngle>(-0x800000));
}

TEST_F(PlayerMovementTest, LookingStopsAtTheLimitsAndCentres)
{
    TicCommand command = Command(0);
    command.mlook_turn = 0x3000;
    // 67.5 degrees up, and the command asks for 67.5 more. The sum would be 135 degrees, so the
    // look stops at the limit of 75.
    body_->vertangle = 0x30000000;
    MoveFromRest(command);
    EXPECT_EQ(body_->vertangle, 0x35555554u);
    command.mlook_turn = -0x3000;
    // Angles are unsigned, so this is 67.5 degrees down. The lower limit is -0x35555555, one unit
    // further from zero than the upper limit of 0x35555554.
    body_->vertangle = 0xD0000000u;
    MoveFromRest(command);
    EXPECT_EQ(body_->vertangle, 0xCAAAAAABu);

    command.mlook_turn = 0;
    command.extended_buttons = kExtendedButtonCentre;
    MoveFromRest(command);
    EXPECT_EQ(body_->vertangle, 0u);

    level_game_flags.mouselook_ = false;
    // With mouselook off, the requested turn is ignored and a look left over from before is
    // levelled in a single step.
    body_->vertangle = 0x10000000;
    command = Command(0);
    command.mlook_turn = 0x100;
    MoveFromRest(command);
    EXPECT_EQ(body_->vertangle, 0u);
}

TEST_F(PlayerMovementTest, JumpAddsMomentumAndWaits)
{
    const MapObjectDefinition *info = body_->info_;
    // An up move must exceed 4 to count as a jump, so 5 is the smallest that works.
    MoveFromRest(Command(0, 0, 5));
    EXPECT_NEAR(body_->mom[2], info->jump_height_ / 1.4f, 1e-6);
    EXPECT_GE(player_->jump_wait_, info->jump_delay_);

    // Not again while waiting, nor with 4 or less, nor where jumping is not allowed.
    MoveFromRest(Command(0, 0, 5));
    // The body is on the ground, where an up move gives no lift of its own, so a refused jump
    // leaves exactly zero.
    EXPECT_EQ(body_->mom[2], 0);
    // The wait is cleared so that the size of the move is the one thing that can refuse the next
    // jump.
    player_->jump_wait_ = 0;
    MoveFromRest(Command(0, 0, 4));
    EXPECT_EQ(body_->mom[2], 0);
    level_game_flags.jumping_ = false;
    MoveFromRest(Command(0, 0, 5));
    EXPECT_EQ(body_->mom[2], 0);

    // The thinker's automatic jump keeps a longer wait.
    player_->jump_wait_ = 10;
    // PerformPlayerJump does not test the wait itself, so it jumps even with 10 tics pending. It
    // also takes the height as given; the division by 1.4 belongs to the jump made from a command.
    PerformPlayerJump(player_, info->jump_height_, kAutomaticJumpWait);
    EXPECT_EQ(body_->mom[2], info->jump_height_);
    EXPECT_EQ(player_->jump_wait_, 70);
}

// Derives a definition from OUR_HERO that differs by its JUMP state, lends it to the body and
// expects the jump to queue that state while still giving the momentum.
TEST_F(PlayerMovementTest, JumpEntersTheJumpStateOfADefinitionThatHasOne)
{
    DDFReadThings("<THINGS>\n[JUMPING_HERO]\nTEMPLATE = OUR_HERO;\n"
                  "STATES(JUMP) = PLAY:E:5:NORMAL:NOTHING, #CHASE;\n");
    DDFMobjCleanUp();
    // The definition must be swapped before the label lookup, which searches the states of the
    // body's own definition. A result of 0 means there is no such state.
    body_->info_ = ShippedThing("JUMPING_HERO");
    const int jump = LookupStateByLabel(body_, "JUMP");
    ASSERT_NE(jump, 0);
    MoveFromRest(Command(0, 0, 10));
    EXPECT_EQ(body_->next_state, &ddf_states[jump]);
    EXPECT_GT(body_->mom[2], 0);
    body_->info_ = ShippedThing("OUR_HERO");
}

TEST_F(PlayerMovementTest, CrouchStepsDownAndStandsUpWhereTheCeilingAllows)
{
    const MapObjectDefinition *info = body_->info_;
    int tics = 0;
    // The limit of 100 turns a crouch that never reaches its height into a failed check instead of
    // an endless loop.
    while (body_->height > info->crouch_height_ && tics < 100)
    {
        MoveFromRest(Command(0, 0, -5));
        // The eye is pushed down along with the body, so the view sinks smoothly instead of
        // jumping at the end.
        EXPECT_EQ(player_->delta_view_height_, -1);
        tics++;
    }
    // A step lowers the body by 2, so a difference of 28 units, for example, would take 14 tics.
    EXPECT_EQ(tics, static_cast<int>((info->height_ - info->crouch_height_) / 2));
    EXPECT_EQ(body_->height, info->crouch_height_);

    body_->ceilingz = info->crouch_height_ + 1;  // a low ceiling keeps the player crouched
    // Zeroed after the crouch left it at -1, so that an attempt to stand up would show. Rising
    // takes 2 units and the ceiling leaves 1, so neither height nor eye may change.
    player_->delta_view_height_ = 0;
    MoveFromRest(Command(0));
    EXPECT_EQ(body_->height, info->crouch_height_);
    EXPECT_EQ(player_->delta_view_height_, 0);

    body_->ceilingz = 128;
    MoveFromRest(Command(0));
    EXPECT_EQ(body_->height, info->crouch_height_ + 2);
    EXPECT_EQ(player_->delta_view_height_, 1);
}

TEST_F(PlayerMovementTest, EyeHeightSettlesAndRecoversByTheFigures)
{
    const float standard = body_->info_->view_height_ * body_->info_->height_;
    for (int tic = 0; tic < 10; tic++)
        CalculateViewHeight(player_);
    EXPECT_FLOAT_EQ(player_->view_height_, standard);
    EXPECT_FLOAT_EQ(player_->view_z_, standard);

    // Below half the standard height the eye stops and is pushed up.
    player_->view_height_ = 5;
    // The eye would go from 5 to 2, below half the standard height, so it is held at that half.
    player_->delta_view_height_ = -3;
    CalculateViewHeight(player_);
    EXPECT_FLOAT_EQ(player_->view_height_, standard / 2);
    // A downward speed is replaced by 0.01 when the eye hits the lower limit, and the tic's
    // acceleration of 0.24162 is added after that. The next tic thus lifts the eye by 0.25162 and
    // leaves a speed of 0.49324.
    EXPECT_FLOAT_EQ(player_->delta_view_height_, 0.01f + 0.24162f);
    const float before = player_->view_height_;
    CalculateViewHeight(player_);
    EXPECT_FLOAT_EQ(player_->view_height_, before + 0.01f + 0.24162f);
    EXPECT_FLOAT_EQ(player_->delta_view_height_, 0.01f + 2 * 0.24162f);
}

TEST_F(PlayerMovementTest, RunningBobsTheViewWithATwentyTicPeriod)
{
    const float standard = player_->standard_view_height_;
    body_->mom[0] = 6;
    body_->mom[1] = 2;
    // Momentum squared over 8: (36 + 4) / 8 = 5, under the limit of 16.
    const float bob = std::min(16.0f, (36.0f + 4.0f) / 8);
    float highest = -100, lowest = 100;
    float offsets[40];
    // level_time is itself the loop counter because the bob takes its phase from the level clock.
    // Forty tics cover two whole periods, so the second half can be compared with the first.
    for (level_time = 0; level_time < 40; level_time++)
    {
        CalculateViewHeight(player_);
        offsets[level_time] = player_->view_z_ - standard;
        highest = std::max(highest, offsets[level_time]);
        lowest = std::min(lowest, offsets[level_time]);
    }
    EXPECT_FLOAT_EQ(player_->bob_, bob);
    // The swing is half the bob either way, scaled by the definition's factor: 2.5 units times
    // bobbing_.
    EXPECT_NEAR(highest, bob / 2 * body_->info_->bobbing_, 1e-4);
    EXPECT_NEAR(lowest, -bob / 2 * body_->info_->bobbing_, 1e-4);
    for (int tic = 0; tic < 20; tic++)
        EXPECT_NEAR(offsets[tic], offsets[tic + 20], 1e-4);
    // Written without the definition's factor, so this line holds as long as OUR_HERO's bobbing_
    // is 1.
    EXPECT_NEAR(offsets[5], bob / 2, 1e-4);  // a quarter period: the top

    // A fast run bobs at most 16.
    body_->mom[0] = 30;
    // (900 + 4) / 8 would be 113, far beyond the limit.
    CalculateViewHeight(player_);
    EXPECT_FLOAT_EQ(player_->bob_, 16);

    for (const char *setting : {"2", "3"})
    {
        view_bobbing.SetText(setting);
        // Tic 5 is the top of the swing, so a bob that was still applied would be plain to see.
        level_time = 5;
        CalculateViewHeight(player_);
        EXPECT_FLOAT_EQ(player_->view_z_, player_->view_height_) << setting;
    }
}

TEST_F(PlayerMovementTest, PowersCountDownBlinkAndChooseTheirColourmap)
{
    struct Fuzz
    {
        float left;  // after this tic's countdown
        bool fuzzy;
    };
    // From 128 up the body stays fuzzy. Below that it follows bit 8 of the count and blinks in
    // runs of 8 tics: 127 to 120 have the bit, 119 to 112 do not. The row with 128, which lacks
    // the bit, fixes where the steady part ends.
    const Fuzz fuzz[] = {{300, true}, {128, true}, {127, true}, {120, true},
                         {119, false}, {112, false}, {8, true},  {7, false}};
    for (const Fuzz &f : fuzz)
    {
        // One more than the wanted count, because UpdatePowerups subtracts the tic before it
        // decides on the flag.
        player_->powers_[2] = f.left + 1;
        UpdatePowerups(player_);
        EXPECT_EQ(player_->powers_[2], f.left);
        EXPECT_EQ((body_->flags & kMapObjectFlagFuzzy) != 0, f.fuzzy) << f.left;
    }
    // A negative count is left alone by the countdown.
    player_->powers_[2] = -1;  // permanent
    UpdatePowerups(player_);
    EXPECT_EQ(player_->powers_[2], -1);
    EXPECT_EQ(body_->flags & kMapObjectFlagFuzzy, 0u);

    // The last tic of a power ends it, or makes it permanent with its keep bit.
    player_->powers_[3] = 1;
    // Less than one tic is left, so plain subtraction would give -0.5. The count must end at
    // exactly 0, or at -1 if the power is kept, since a negative value means permanent.
    player_->powers_[8] = 0.5f;
    // Bit n of keep_powers_ belongs to power n.
    player_->keep_powers_ = 1 << 8;
    UpdatePowerups(player_);
    EXPECT_EQ(player_->powers_[3], 0);
    EXPECT_EQ(player_->powers_[8], -1);

    struct Effect
    {
        int power;
        float left;
        const char *colourmap;  // null: none
        int effect_left;
    };
    // The effect's remaining time is the power's count after this tic, at most 175: 100 gives 99,
    // while 500 gives 175. Power 5 has a time but no colourmap, so the two must be tested apart.
    const Effect effects[] = {
        {0, 100, "ALLWHITE", 99}, {5, 500, nullptr, 175}, {5, 50, nullptr, 49},
        {7, 1000, "ALLGREEN", 175}, {1, 90, "BERSERK", 89},
    };
    for (const Effect &e : effects)
    {
        // All powers are cleared first, so the one under test alone chooses the colourmap.
        for (float &power : player_->powers_)
            power = 0;
        player_->powers_[e.power] = e.left;
        UpdatePowerups(player_);
        EXPECT_EQ(player_->effect_left_, e.effect_left) << e.power;
        if (e.colourmap == nullptr)
        {
            EXPECT_EQ(player_->effect_colourmap_, nullptr);
        }
        else
        {
            ASSERT_NE(player_->effect_colourmap_, nullptr) << e.colourmap;
            EXPECT_EQ(player_->effect_colourmap_, colourmaps.FindByName(e.colourmap));
        }
    }
    for (float &power : player_->powers_)
        power = 0;
    UpdatePowerups(player_);
    EXPECT_EQ(player_->effect_colourmap_, nullptr);
    EXPECT_EQ(player_->effect_left_, 0);
}

TEST_F(PlayerMovementTest, DeathViewSinksTurnsToTheKillerAndRolls)
{
    // Due north, a quarter turn from the body's angle of 0, which is far enough for the turning
    // speed to hit its limit.
    MapObject *killer = Spawn("IMP", kStartX, kStartY + 300);
    player_->attacker_ = killer;
    player_->player_state_ = kPlayerStateDead;
    // Three units above the standard height: the eye sinks one unit a tic and must stop there
    // instead of going on to the floor.
    player_->view_height_ = player_->standard_view_height_ + 3;
    body_->angle = 0;
    EXPECT_TRUE(Think(Command(0)));
    EXPECT_FLOAT_EQ(player_->view_height_, player_->standard_view_height_ + 2);
    // 90 degrees away: a fifth would be 18, so 5 degrees a tic.
    EXPECT_EQ(body_->angle, 0x38E38E3u);
    EXPECT_FLOAT_EQ(view_roll, 3);

    // With the first think this makes 41 tics. The roll grows by 3 a tic and would be 123, so it
    // has stopped at its limit of 75; the turn also has time to finish, as its steps shrink to a
    // fifth of what remains.
    for (int tic = 0; tic < 40; tic++)
        Think(Command(0));
    EXPECT_FLOAT_EQ(player_->view_height_, player_->standard_view_height_);
    const BAMAngle facing = AngleFromPoints(body_->x, body_->y, killer->x, killer->y);
    EXPECT_EQ(body_->angle, facing);  // snapped within half a degree
    const BAMAngle look = body_->vertangle;
    EXPECT_GT(static_cast<int32_t>(look), -0x38E38E3);  // a little down: the killer is lower
    EXPECT_LT(static_cast<int32_t>(look), 0);
    EXPECT_FLOAT_EQ(view_roll, 75);

    // Within half a degree it snaps at once; farther, the look turns 2.5 degrees a tic at most.
    body_->angle = facing - 0x500000u;
    // The body is 0x500000 short of the killer, about 0.44 degrees, which is inside the half
    // degree that is closed in one step.
    Think(Command(0));
    EXPECT_EQ(body_->angle, facing);
    EXPECT_EQ(body_->vertangle, look);
    // 22.5 degrees too high: a fifth would be 4.5, so the limit of 2.5 degrees, 0x1C71C71,
    // applies.
    body_->vertangle = look + 0x10000000u;
    Think(Command(0));
    EXPECT_EQ(body_->vertangle, look + 0x10000000u - 0x1C71C71u);

    TicCommand use = Command(0);
    use.buttons = kButtonUse;
    Think(use);
    EXPECT_EQ(player_->player_state_, kPlayerStateReborn);
}

TEST_F(PlayerMovementTest, DeathmatchAboveTwoHoldsTheDeadUntilTheRespawnTime)
{
    player_->player_state_ = kPlayerStateDead;
    deathmatch = 3;
    // One above the respawn time, so the use button is refused; at exactly the respawn time it is
    // accepted. The two thinks pin both sides of that limit.
    body_->movecount = body_->info_->respawn_time_ + 1;
    TicCommand use = Command(0);
    use.buttons = kButtonUse;
    Think(use);
    EXPECT_EQ(player_->player_state_, kPlayerStateDead);
    // No attacker is set in this test, and without one the view does not roll.
    EXPECT_FLOAT_EQ(view_roll, 0);
    body_->movecount = body_->info_->respawn_time_;
    Think(use);
    EXPECT_EQ(player_->player_state_, kPlayerStateReborn);
}

TEST_F(PlayerMovementTest, ErraticismCountsOnlyRealActions)
{
    erraticism.SetText("1");
    struct Case
    {
        const char *what;
        TicCommand command;
        bool acted;
    };
    // This bit must not count as an action although it makes the button field nonzero, so testing
    // the whole field for zero would be wrong.
    TicCommand only_bit_10 = Command(0);
    only_bit_10.buttons = 0x10;
    TicCommand attack = Command(0);
    attack.buttons = kButtonAttack;
    const Case cases[] = {
        {"nothing", Command(0), false},       {"only button bit 0x10", only_bit_10, false},
        {"attack", attack, true},             {"forward", Command(10), true},
        {"side", Command(0, -5), true},       {"up", Command(0, 0, 1), true},
    };
    for (const Case &c : cases)
    {
        // Every row starts from the same small slide on the ground, since an earlier command has
        // changed the momentum.
        body_->mom[0] = 0.5f;
        body_->mom[2] = 0;
        player_->jump_wait_ = 0;
        level_time = 1;
        EXPECT_EQ(Think(c.command), c.acted) << c.what;
        // An idle player on the ground stops at once instead of sliding on through friction,
        // because the world is about to be held.
        if (!c.acted)
            EXPECT_EQ(body_->mom[0], 0) << c.what;
    }
    // A body still falling keeps its momentum while idle.
    body_->mom[0] = 0.5f;
    body_->mom[2] = -1;
    EXPECT_FALSE(Think(Command(0)));
    EXPECT_NE(body_->mom[0], 0);
}

TEST_F(PlayerMovementTest, ThinkCountsDownTimersAndSettlesTheKick)
{
    player_->damage_count_ = 3;
    player_->bonus_count_ = 1;
    // Already at zero, so it shows that the countdown stops there and does not go negative.
    player_->grin_count_ = 0;
    player_->splash_wait_ = 2;
    player_->kick_offset_ = 16;
    player_->damage_pain_ = 9;
    TicCommand command = Command(0);
    // The second action button is recorded at index 1 of action_down_.
    command.extended_buttons = kExtendedButtonAction2;
    EXPECT_TRUE(Think(command));
    EXPECT_EQ(player_->damage_count_, 2);
    EXPECT_EQ(player_->bonus_count_, 0);
    EXPECT_EQ(player_->grin_count_, 0);
    EXPECT_EQ(player_->splash_wait_, 1);
    EXPECT_FLOAT_EQ(player_->kick_offset_, 10);
    EXPECT_TRUE(player_->action_down_[1]);
    EXPECT_EQ(player_->rampage_tics_, 1);
    // The pain figure is kept while damage_count_ is still running, and is cleared by the think
    // that finds the count at zero.
    EXPECT_FLOAT_EQ(player_->damage_pain_, 9);
    player_->damage_count_ = 0;
    Think(Command(0));
    EXPECT_EQ(player_->rampage_tics_, 0);
    EXPECT_FLOAT_EQ(player_->damage_pain_, 0);
}

TEST_F(PlayerMovementTest, ReactionTimeHoldsTheBodyStill)
{
    body_->reactiontime = 2;
    Think(Command(50));
    EXPECT_EQ(body_->reactiontime, 1);
    EXPECT_EQ(body_->mom[0], 0);
    // The delay is counted down before movement is decided, so the tic that brings it to 0 already
    // moves the body.
    Think(Command(50));
    EXPECT_EQ(body_->reactiontime, 0);
    EXPECT_GT(body_->mom[0], 0);
}

TEST_F(PlayerMovementTest, ARemovedAttackerIsAnInternalError)
{
    MapObject *killer = Spawn("IMP", kStartX, kStartY + 300);
    player_->attacker_ = killer;
    // A null state_ is what marks an object as removed. The death test runs its statement in a
    // child process, so this process goes on with the altered object and needs the saved state to
    // restore it.
    const State *const state = killer->state_;
    killer->state_ = nullptr;  // removed, yet still linked from the player
    EXPECT_EXIT(Think(Command(0)), ::testing::ExitedWithCode(1),
                "INTERNAL ERROR: player has a removed attacker");
    // A live object again, so that the level's release unlinks it as such.
    killer->state_ = state;
    player_->attacker_ = nullptr;
}

TEST_F(PlayerMovementTest, ABodilessPlayerIsFatal)
{
    // Cleared in this process too, so the link is put back after the check for TearDown to find
    // the player as SetUp left it.
    player_->map_object_ = nullptr;
    EXPECT_EXIT(PlayerThink(player_), ::testing::ExitedWithCode(1),
                "Assertion 'player->map_object_' failed");
    player_->map_object_ = body_;
}
}  // namespace
