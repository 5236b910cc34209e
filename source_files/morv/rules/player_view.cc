// The player's eye height and bob, the power timers and the dead player's view.

#include "morv/rules/player_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ddf/colourmap.h"
#include "ddf/plane_mover.h"
#include "ddf/sector_type.h"
#include "ddf/thing_definition.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/core/view_state.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/player_movement.h"
#include "morv/rules/weapon_states.h"
#include "morv/world/float_compare.h"
#include "morv/world/horizontal_movement.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/sound_effects.h"

namespace
{
// Works out where a player's eye sits each tic, counts down the timed powers and plays the view of
// a dead player. CalculateViewHeight moves view_height_ by delta_view_height_, adds the walking
// bob and leaves the sum in view_z_, an offset that leaves out the body's own z. RunDeathView
// calls both CalculateViewHeight and UpdatePowerups, so a tic that runs it must not call them
// again, or the powers would count down twice.
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr double kBAMPerRadian = 683565275.42;
constexpr int32_t kPowerTypePartInvisibility = 2;
constexpr int32_t kPowerTypeLightGoggles = 5;
constexpr int32_t kPowerTypeNightVision = 7;
constexpr int kJumpBobTics = 6;  // the bob comes back over the last tics of a jump wait
constexpr int kDeathViewTurnDivisor = 5;
constexpr int kSlowDamageFadeTics = 3;
constexpr int kDeathmatchWithRespawnWait = 2;  // modes above it keep the dead until RESPAWN_TIME
constexpr int kExitAfterDeathTics = 1;

bool HasStandardHeight(const MapObject *body)
{
    const MapObjectDefinition *info = body->info_;
    return AlmostEquals(body->height, info->height_) ||
           AlmostEquals(body->height, info->crouch_height_);
}

// Step 1: the floor's sink depth pulls the eye down while the body stands on a plain floor.
float SinkFactor(const MapObject *body)
{
    const sector_t *sector = body->subsector_->sector;
    // A sink_depth of 0.25 gives 0.75. Callers take a result below 1 as the sign that the body is
    // sinking.
    if (sector->extrafloor_used == 0 && sector->heightsec == nullptr && IsOnGround(body))
        return 1 - sector->sink_depth;
    return 1;
}

// Step 9: the eye follows delta_view_height_ between the standard height and its lower limit.
void MoveEyeHeight(Player *player, float sink)
{
    // With a standard height of 40 and no sink the lower limit is 20: an eye at 22 with a delta of
    // -4 would reach 18, so it stops at 20 and the delta restarts as a small upward push. A delta
    // of exactly 0 would get no recovery at the end and leave the eye down there.
    const float v = player->view_height_ + player->delta_view_height_;
    if (v > player->standard_view_height_)
    {
        player->view_height_ = player->standard_view_height_;
        player->delta_view_height_ = 0;
    }
    else
    {
        const float limit = sink < 1 ? sink * player->standard_view_height_
                                     : player->standard_view_height_ / 2;
        if (v < limit)
        {
            player->view_height_ = limit;
            if (player->delta_view_height_ <= 0)
                player->delta_view_height_ = kViewHeightFloorPush;
        }
        else
        {
            player->view_height_ = v;
        }
    }
    if (!IsNearlyZero(player->delta_view_height_))
        player->delta_view_height_ += kViewHeightRecovery;
}

// Step 10.
void StartFallingSound(const Player *player, MapObject *body)
{
    const SoundEffect *sound = body->info_->falling_sound_;
    if (sound == nullptr || player->health_ <= 0)
        return;
    // The window is one unit wide, so a long fall starts the sound while its speed passes through
    // and not on every later tic: -35.5 starts it, -40 does not.
    if (body->mom[2] < kFallingSoundFastest || body->mom[2] > kFallingSoundSlowest)
        return;
    if (AlmostEquals(body->floorz, kFloorlessHeight))
        return;
    StartSoundEffect(sound, PlayerSoundCategory(player), body);
}

BAMAngle SlopeToAngle(float slope)
{
    // A slope of -1 gives -45 degrees, which becomes 315. The cast goes through int64_t because
    // the product can lie above the int32_t range.
    double radians = std::atan(slope);
    if (radians < 0)
        radians += 2.0 * M_PI;
    return static_cast<BAMAngle>(static_cast<int64_t>(radians * kBAMPerRadian));
}

int32_t LimitTurn(int32_t difference, int32_t limit)
{
    // A difference of 20 degrees turns by 4; one of 90 would turn by 18 and is held to the limit.
    return std::clamp(difference / kDeathViewTurnDivisor, -limit, limit);
}

// Step 3 of the death view: the eye swings round to the killer.
void FaceAttacker(Player *player, MapObject *body)
{
    const MapObject *attacker = player->attacker_;
    if (attacker == nullptr || attacker == body)
    {
        if (player->damage_count_ > 0)
            player->damage_count_--;
        return;
    }
    const BAMAngle angle = AngleFromPoints(body->x, body->y, attacker->x, attacker->y);
    const float dz = (attacker->z + attacker->height / 2) - (body->z + player->view_height_);
    const float slope = std::clamp(EstimateSlope(attacker->x - body->x, attacker->y - body->y, dz),
                                   -kDeathViewSlopeLimit, kDeathViewSlopeLimit);
    const BAMAngle look = SlopeToAngle(slope);
    // Read as signed, the wrapped difference gives the shorter way round: from 350 degrees to 10
    // it is +20, not -340.
    const int32_t turn = static_cast<int32_t>(angle - body->angle);
    const int32_t tilt = static_cast<int32_t>(look - body->vertangle);
    // Both angles must be near before either snaps. From then on damage_count_ falls each tic;
    // while the view still turns it falls only on every third.
    if (std::abs(turn) <= kDeathViewSnap && std::abs(tilt) <= kDeathViewSnap)
    {
        body->angle = angle;
        body->vertangle = look;
        if (player->damage_count_ > 0)
            player->damage_count_--;
        return;
    }
    body->angle += static_cast<BAMAngle>(LimitTurn(turn, kDeathViewMaximumTurn));
    body->vertangle += static_cast<BAMAngle>(LimitTurn(tilt, kDeathViewMaximumLook));
    if (player->damage_count_ != 0 && level_time % kSlowDamageFadeTics == 0)
        player->damage_count_--;
}

// Step 7 of the death view: a death in an exit sector ends the level.
void ExitFromDeathSector(MapObject *body)
{
    sector_t *sector = body->subsector_->sector;
    const SectorType *type = sector->props.special;
    if (type == nullptr || type->exit_ == kExitTypeNone)
        return;
    const int exit = type->exit_;
    // Clearing the special makes the exit happen once: the death view runs again on the next tic
    // and then finds no type.
    sector->props.special = nullptr;
    if (exit == kExitTypeSecret)
        ExitLevelSecret(kExitAfterDeathTics);
    else
        ExitLevel(kExitAfterDeathTics);
}
}  // namespace

void CalculateViewHeight(Player *player)
{
    MapObject *body = player->map_object_;
    const MapObjectDefinition *info = body->info_;
    const TicCommand &command = player->tic_command_;
    const float sink = SinkFactor(body);

    // Under erraticism an idle player keeps the view of the tic before. Level time 0, an
    // unfinished squat, or an eye still moving on a floor without sink goes on to the full
    // calculation.
    if (erraticism.value_ != 0 && level_time > 0 && command.forward_move == 0 &&
        command.side_move == 0 && HasStandardHeight(body) &&
        (IsNearlyZero(player->delta_view_height_) || sink < 1))
        return;

    if (body->height < (info->height_ + info->crouch_height_) / 2)
        body->extendedflags |= kExtendedFlagCrouching;
    else
        body->extendedflags &= ~kExtendedFlagCrouching;

    // info->view_height_ is a fraction of the body's height, so a squat lowers the standard.
    // MoveEyeHeight compares against it and must come later.
    player->standard_view_height_ = info->view_height_ * body->height;
    // The sink draws the eye down by at most 1 a tic, even in place of a faster drop: a delta of 0
    // becomes -1, and so does -8.
    if (sink < 1)
        player->delta_view_height_ = std::max(player->delta_view_height_ - 1, -1.0f);

    if (erraticism.value_ != 0)
        player->bob_ = kErraticBob;
    else
        player->bob_ = std::min(
            (body->mom[0] * body->mom[0] + body->mom[1] * body->mom[1]) / 8, kMaximumBob);

    float bob = 0;
    if (player->player_state_ == kPlayerStateAlive)
    {
        if (IsOnGround(body))
        {
            // At tic 5 the phase is about 90 degrees, so a bob_ of 16 with a bobbing_ of 1 lifts
            // the eye by about 8; at tic 15 it lowers it as much.
            const BAMAngle phase = static_cast<BAMAngle>(level_time) * kBobPhasePerTic;
            bob = static_cast<float>(std::sin(phase * kRadiansPerBAM)) * player->bob_ / 2 *
                  info->bobbing_;
        }
        MoveEyeHeight(player, sink);
    }

    StartFallingSound(player, body);

    if (player->jump_wait_ > 0)
    {
        // A jump_wait_ of 6 or more shows no bob, 5 shows a sixth of it and 1 shows five sixths.
        if (player->jump_wait_ > kJumpBobTics - 1)
            bob = 0;
        else
            bob = bob * (kJumpBobTics - player->jump_wait_) / kJumpBobTics;
    }
    if (view_bobbing.value_ >= 2)
        bob = 0;
    player->view_z_ = player->view_height_ + bob;
}

void UpdatePowerups(Player *player)
{
    // A dead player's powers are cut to 1 on one tic and end on the next; -1 means that no cap
    // applies.
    const float cap = player->player_state_ == kPlayerStateDead ? 1 : -1;
    for (int power = 0; power < kTotalPowerTypes; power++)
    {
        float &left = player->powers_[power];
        // A negative value is a power without a countdown, and a power in keep_powers_ turns into
        // one when it runs out. It shows no fuzz or colourmap below.
        if (left < 0)
            continue;
        if (cap >= 0 && left > cap)
            left = cap;
        else if (left > 1)
            left -= 1;
        else if (left > 0)
            left = (player->keep_powers_ & (1 << power)) ? -1 : 0;
    }

    MapObject *body = player->map_object_;
    const float translucent = player->powers_[kPowerTypeTranslucent];
    const float fuzz = translucent > 0 ? translucent : player->powers_[kPowerTypePartInvisibility];
    // From 127 down to 120 the remainder is at least 8 and the body is fuzzy; from 119 to 112 it
    // is not. A value of 0 or -1 clears the flag too.
    if (fuzz >= kPowerFuzzTics || std::fmod(fuzz, kPowerFuzzBlink) >= kPowerFuzzBlink / 2)
        body->flags |= kMapObjectFlagFuzzy;
    else
        body->flags &= ~kMapObjectFlagFuzzy;

    // Cleared first so that an ended power leaves nothing behind. The first active power in the
    // order of the tests wins, and the goggles set a time without a colourmap.
    player->effect_colourmap_ = nullptr;
    player->effect_left_ = 0;
    const char *colourmap = nullptr;
    float left = 0;
    if (player->powers_[kPowerTypeInvulnerable] > 0)
    {
        colourmap = "ALLWHITE";
        left = player->powers_[kPowerTypeInvulnerable];
    }
    else if (player->powers_[kPowerTypeLightGoggles] > 0)
    {
        left = player->powers_[kPowerTypeLightGoggles];
    }
    else if (player->powers_[kPowerTypeNightVision] > 0)
    {
        colourmap = "ALLGREEN";
        left = player->powers_[kPowerTypeNightVision];
    }
    else if (player->powers_[kPowerTypeBerserk] > 0)
    {
        colourmap = "BERSERK";
        left = player->powers_[kPowerTypeBerserk];
    }
    else
    {
        return;
    }
    if (colourmap != nullptr)
        player->effect_colourmap_ = colourmaps.FindByName(colourmap);
    player->effect_left_ = std::min(static_cast<int>(left), kMaximumEffectTics);
}

void RunDeathView(Player *player)
{
    MapObject *body = player->map_object_;
    player->powers_[kPowerTypeJetpack] = 0;
    MovePlayerSprites(player);

    // The standard height is still that of the last calculation. An eye at 6.5 over a standard of
    // 6 falls to 5.5 and is set to 6 on the next tic.
    if (player->view_height_ > player->standard_view_height_)
        player->view_height_ -= 1;
    else if (player->view_height_ < player->standard_view_height_)
        player->view_height_ = player->standard_view_height_;
    player->delta_view_height_ = 0;
    player->kick_offset_ = 0;
    CalculateViewHeight(player);

    FaceAttacker(player, body);

    if (player->bonus_count_ != 0)
        player->bonus_count_--;
    // This reads player_state_ to cap the powers of the dead, so it must come before the use
    // button can change the state to reborn.
    UpdatePowerups(player);
    player->zoom_fov_ = 0;

    const bool waits_for_respawn_time =
        deathmatch > kDeathmatchWithRespawnWait && body->movecount > body->info_->respawn_time_;
    if (!waits_for_respawn_time)
    {
        if (player->tic_command_.buttons & kButtonUse)
            player->player_state_ = kPlayerStateReborn;
        const bool is_display = display_player >= 0 && players[display_player] == player;
        // From 0 the roll takes 25 tics to reach 75 degrees.
        if (is_display && view_roll < kDeathViewMaximumRoll)
            view_roll = std::min(view_roll + kDeathViewRollStep, kDeathViewMaximumRoll);
    }
    ExitFromDeathSector(body);
}
