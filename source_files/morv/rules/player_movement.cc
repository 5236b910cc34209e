// Player movement: turning, looking, thrust with its friction, jetpack sounds, running,
// jumping, crouching and zooming.

#include "morv/rules/player_movement.h"

#include <algorithm>
#include <cmath>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/core/game_flags.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/sound/sound_category.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_states.h"
#include "morv/world/sound_effects.h"

namespace
{
// One tic command becomes changes to a player's body: MovePlayer runs a fixed series of steps,
// each reading the command and what earlier steps left behind. Turning comes before the thrust, so
// the push follows the new facing, and the thrust adds only momentum without changing the
// position. The zoom step is last, so a press of its button affects turning from the next tic on.
// The tests for ground, ladder, jetpack and crouching are shared by the steps, and
// PerformPlayerJump serves both the jump step and callers that come through the seam.
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr int kTurnScale = 65536;  // a command unit of turn or look in BAM units
constexpr int kZoomSlowdown = 4;
constexpr int kJumpUpMove = 4;      // up moves above this jump
constexpr int kCrouchUpMove = -4;   // up moves below this crouch
constexpr uint32_t kAngleTopBit = 0x80000000u;
// Tests bits 1 and 3 of level_time, which are both clear on tics 0, 1, 4 and 5 of every 16; the
// low-power sound is started on those.
constexpr int kJetpackFlowMask = 10;

// A command's turn or look in BAM units; the product fits in 32 bits for every 16-bit value.
BAMAngle TurnToAngle(int16_t turn)
{
    // A turn of 16384 becomes 0x40000000, a quarter circle; a negative turn wraps to the matching
    // angle below a full circle.
    return static_cast<BAMAngle>(static_cast<int32_t>(turn) * kTurnScale);
}

// Step 1: zoomed, the command keeps its quartered turn.
void TurnBody(Player *player, MapObject *body)
{
    TicCommand &command = player->tic_command_;
    // The division drops the remainder, so a zoomed turn between -3 and 3 becomes 0.
    if (player->zoom_fov_ > 0)
        command.angle_turn = static_cast<int16_t>(command.angle_turn / kZoomSlowdown);
    // Angles grow counter-clockwise, so subtracting makes a positive turn go right; passing zero
    // wraps round the circle.
    body->angle -= TurnToAngle(command.angle_turn);
}

// Step 2: the vertical angle stays within the look limits either side of level.
void LookUpOrDown(Player *player, MapObject *body)
{
    TicCommand &command = player->tic_command_;
    if (level_game_flags.mouselook_)
    {
        if (player->zoom_fov_ > 0)
            command.mlook_turn = static_cast<int16_t>(command.mlook_turn / kZoomSlowdown);
        BAMAngle angle = body->vertangle + TurnToAngle(command.mlook_turn);
        // Angles are unsigned, so a look slightly downward is a very large number. The top bit
        // tells down from up, and each half is held to its own limit: 0xC0000000, straight down,
        // is raised to 0xCAAAAAAB, 75 degrees down.
        if ((angle & kAngleTopBit) == 0)
            angle = std::min(angle, kMaximumLookAngle);
        else
            angle = std::max(angle, kMinimumLookAngle);
        body->vertangle = angle;
    }
    else
    {
        body->vertangle = 0;
    }
    if (command.extended_buttons & kExtendedButtonCentre)
        body->vertangle = 0;
}

// Whether the body moves in three dimensions (ladder, water, jetpack) rather than flat.
bool MovesInThreeDimensions(const Player *player, const MapObject *body)
{
    return IsOnLadder(body) || player->swimming_ || HasRunningJetpack(player);
}

// The floor height of a touched sector under the body: its floorz in its own sloped sector.
float TouchedFloorHeight(const MapObject *body, const sector_t *sector)
{
    // f_h is a single height for the sector, while a sloped floor differs from place to place;
    // floorz is the height under the body itself.
    const bool sloped = sector->floor_vertex_slope || sector->floor_slope != nullptr;
    if (body->subsector_ != nullptr && sector == body->subsector_->sector && sloped)
        return body->floorz;
    return sector->f_h;
}

// Steps 3 to 6: the thrust of the forward, side and up moves.
void ThrustBody(Player *player, MapObject *body)
{
    const TicCommand &command = player->tic_command_;
    const bool three_dimensions = MovesInThreeDimensions(player, body);
    const bool on_ground = IsOnGround(body);

    // With a speed of 32, g is 1 and f is 1/2. A body that moves flat has f cut to 1/32, and g to
    // 1/16 while it is off the ground. Crouching halves g but not f.
    float g = body->speed / 32.0f;
    float f = body->speed / 64.0f;
    if (!three_dimensions)
    {
        if (!on_ground)
            g *= kAirThrustFactor;
        f *= kAirThrustFactor;
    }
    if (IsCrouching(body))
        g *= kCrouchThrustFactor;

    const double radians = body->angle * kRadiansPerBAM;
    const float ca = static_cast<float>(std::cos(radians));
    const float sa = static_cast<float>(std::sin(radians));
    float cv = 1, sv = 0;
    if (three_dimensions)
    {
        // cv and sv are the cosine and sine of the look angle, taken from its tangent: at 45
        // degrees up t is 1, r about 1.414, and both come to 0.707. Looking down makes sv
        // negative. Flat movers keep 1 and 0, so their look does not change their push.
        const float t = static_cast<float>(std::tan(body->vertangle * kRadiansPerBAM));
        const float r = std::sqrt(1 + t * t);
        cv = 1 / r;
        sv = t / r;
    }

    const float m = ComputeThrustFriction(player);
    const float forward = command.forward_move, side = command.side_move;
    const float up = command.upward_move;
    // Facing angle 0, ca is 1 and sa 0: forward pushes along +x, side along -y. With the look
    // tilted up, the up move also pushes backwards, at right angles to the view.
    body->mom[0] += m * g * (ca * cv * forward + sa * side - ca * sv * up);
    body->mom[1] += m * g * (sa * cv * forward - ca * side - sa * sv * up);
    // On the ground a flat mover gets no vertical push, because its up move means a jump or a
    // crouch in the later steps. The friction factor m is left out here.
    if (three_dimensions || !on_ground)
        body->mom[2] += f * sv * forward + f * cv * up;
}

// Step 7: the jetpack hums, rises, sinks or runs low.
void PlayJetpackSounds(const Player *player, MapObject *body)
{
    if (!HasRunningJetpack(player))
        return;
    const TicCommand &command = player->tic_command_;
    const SoundEffect *sound = nullptr;
    if (player->powers_[kPowerTypeJetpack] > kJetpackSoundPower)
    {
        // Vertical moves take precedence, so rising while flying forward plays the rise sound.
        // Moving along the ground counts as idle.
        const bool moving = command.forward_move != 0 || command.side_move != 0;
        if (command.upward_move > 0)
            sound = jetpack_sounds[kJetpackSoundRise];
        else if (command.upward_move < 0)
            sound = jetpack_sounds[kJetpackSoundDown];
        else if (moving && !IsOnGround(body))
            sound = jetpack_sounds[kJetpackSoundMove];
        else
            sound = jetpack_sounds[kJetpackSoundIdle];
    }
    else if ((level_time & kJetpackFlowMask) == 0)
    {
        sound = jetpack_sounds[kJetpackSoundFlow];
    }
    StartSoundEffect(sound, PlayerSoundCategory(player), body);
}

bool IsInState(const MapObject *body, int state)
{
    // State number 0 stands for no state, so it never matches.
    return state > 0 && body->state_ == &ddf_states[state];
}

// Step 8: an idle body that starts moving shows its running frames.
void StartRunning(const Player *player, MapObject *body)
{
    const TicCommand &command = player->tic_command_;
    const MapObjectDefinition *info = body->info_;
    // Starting only from the idle state keeps the running frames from being restarted every tic
    // and leaves other animations uninterrupted.
    if (!IsInState(body, info->idle_state_) || player->jump_wait_ > 0 ||
        HasRunningJetpack(player) || !(IsOnGround(body) || player->swimming_))
        return;
    if ((command.forward_move != 0 || command.side_move != 0) && info->chase_state_ != 0)
        ScheduleState(body, info->chase_state_, 0);
}

// Step 9.
void JumpWhenAsked(Player *player, MapObject *body)
{
    const MapObjectDefinition *info = body->info_;
    // An up move of exactly 4 does not jump, and 5 does; from -4 to 4 the command neither jumps
    // nor crouches.
    if (!level_game_flags.jumping_ || info->jump_height_ <= 0 ||
        player->tic_command_.upward_move <= kJumpUpMove || player->jump_wait_ > 0 ||
        IsCrouching(body) || player->swimming_ || HasRunningJetpack(player) ||
        !IsOnGround(body) || IsOnLadder(body))
        return;
    // A jump height of 14 gives an upward momentum of 10.
    PerformPlayerJump(player, info->jump_height_ / kJumpMomentumDivisor, info->jump_delay_);
}

// Step 10: crouching steps the height down; otherwise it steps back up where there is room.
void CrouchOrStand(Player *player, MapObject *body)
{
    const MapObjectDefinition *info = body->info_;
    const bool crouch = level_game_flags.crouching_ && info->crouch_height_ > 0 &&
                        player->tic_command_.upward_move < kCrouchUpMove &&
                        !player->wet_feet_ && player->jump_wait_ <= 0 && IsOnGround(body);
    if (crouch)
    {
        if (body->height > info->crouch_height_)
        {
            // The last step is shortened to land on the crouch height: with a limit of 27, a
            // height of 28 goes to 27, not 26.
            body->height = std::max(body->height - kCrouchStep, info->crouch_height_);
            player->delta_view_height_ = -1;
        }
        // Returning even at full crouch keeps the code below from raising the body again while the
        // command is held.
        return;
    }
    if (body->height >= info->height_)
        return;
    const float height = std::min(body->height + kCrouchStep, info->height_);
    // The step up is all or nothing: a body 28 high with 29 units up to the ceiling stays at 28
    // and tries again next tic.
    if ((body->flags & kMapObjectFlagNoClip) || body->z + height <= body->ceilingz)
    {
        body->height = height;
        player->delta_view_height_ = 1;
    }
}

// Step 11: the zoom button toggles the ready weapon's zoom.
void ToggleZoom(Player *player)
{
    if (!(player->tic_command_.extended_buttons & kExtendedButtonZoom))
        return;
    // Zooming out works even during a weapon change; only zooming in needs a ready weapon and no
    // pending one.
    if (player->zoom_fov_ != 0)
    {
        player->zoom_fov_ = 0;
        return;
    }
    if (player->ready_weapon_ < 0 || player->pending_weapon_ >= 0)
        return;
    const WeaponDefinition *weapon = player->weapons_[player->ready_weapon_].info;
    if (weapon == nullptr)
        return;
    // -1 must become 0, since any other value than 0 counts as zoomed on the next press.
    player->zoom_fov_ = weapon->zoom_fov_ == -1 ? 0 : weapon->zoom_fov_;
}
}  // namespace

bool IsOnGround(const MapObject *body)
{
    return body->z <= body->floorz;
}

bool IsOnLadder(const MapObject *body)
{
    return body->on_ladder != -1;
}

bool HasRunningJetpack(const Player *player)
{
    return player->powers_[kPowerTypeJetpack] > 0 && !player->swimming_;
}

bool IsCrouching(const MapObject *body)
{
    return (body->extendedflags & kExtendedFlagCrouching) != 0;
}

int PlayerSoundCategory(const Player *player)
{
    const bool is_console = console_player >= 0 && players[console_player] == player;
    return is_console ? kCategoryLocalPlayer : kCategoryOtherPlayer;
}

float ComputeThrustFriction(const Player *player)
{
    const MapObject *body = player->map_object_;
    if ((body->flags & kMapObjectFlagNoClip) || body->sector_contacts == nullptr)
        return kStandardFriction;

    const region_properties_t *chosen = nullptr;
    for (const SectorContact *contact = body->sector_contacts; contact != nullptr;
         contact = contact->map_object_next)
    {
        const sector_t *sector = contact->sector;
        // A floor below the body has no grip on it, so a player in the air gets the standard
        // factor.
        if (body->z > TouchedFloorHeight(body, sector))
            continue;
        // The lowest friction wins; on a tie the sector met first in the contact list keeps its
        // move factor.
        if (chosen == nullptr || sector->props.friction < chosen->friction)
            chosen = &sector->props;
    }
    if (chosen == nullptr || AlmostEquals(chosen->friction, kStandardFriction))
        return kStandardFriction;

    float move_factor = chosen->movefactor;
    // With friction 0.8, move factor 0.1 and an actual speed of 0.15, the factor is raised four
    // times to 0.4 and the result is 0.32. Floors more slippery than standard get no such raise.
    if (chosen->friction < kStandardFriction)
    {
        // Sludge: the faster one wades, the more of the push gets through.
        if (player->actual_speed_ > kSludgeFastSpeed)
            move_factor *= 8;
        else if (player->actual_speed_ > kSludgeMiddleSpeed)
            move_factor *= 4;
        else if (player->actual_speed_ > kSludgeSlowSpeed)
            move_factor *= 2;
    }
    return std::clamp(chosen->friction * move_factor, 0.0f, 1.0f);
}

void MovePlayer(Player *player)
{
    MapObject *body = player->map_object_;
    TurnBody(player, body);
    LookUpOrDown(player, body);
    ThrustBody(player, body);
    PlayJetpackSounds(player, body);
    StartRunning(player, body);
    JumpWhenAsked(player, body);
    CrouchOrStand(player, body);
    ToggleZoom(player);
}

void PerformPlayerJump(Player *player, float dz, int wait)
{
    MapObject *body = player->map_object_;
    body->mom[2] += dz;
    // A longer wait already running is kept, so a second jump cannot shorten it.
    player->jump_wait_ = std::max(player->jump_wait_, wait);
    const int jump_state = LookupStateByLabel(body, "JUMP");
    if (jump_state != 0)
        ScheduleState(body, jump_state, 0);
    StartSoundEffect(body->info_->jump_sound_, PlayerSoundCategory(player), body);
}
