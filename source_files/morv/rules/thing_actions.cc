/*
 * Supplies the routines that thing states run as their actions, plus the facing, damage and sound
 * helpers behind them. An action takes one map object, reads its optional argument through
 * ActionArgument, where null means none was given, and then changes that object's sound,
 * visibility, light, angle, momentum, flags or counters. State changes are requested through
 * ScheduleState. One table pairs action slots with routines, including those of sibling modules,
 * and BindThingActionRoutines must register it before the slots lead here;
 * UnbindThingActionRoutines empties the same slots again.
 */
#include "morv/rules/thing_actions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ddf/action_routines.h"
#include "ddf/attack.h"
#include "ddf/benefits_and_conditions.h"
#include "ddf/state_arguments.h"
#include "ddf/sub_records.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/core/random.h"
#include "morv/level/rts_seams.h"
#include "morv/rules/hud_script_seams.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/monster_chase.h"
#include "morv/rules/player.h"
#include "morv/rules/state_jumps.h"
#include "morv/rules/target_acquisition.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_states.h"
#include "morv/world/sound_effects.h"

namespace
{
// Slightly below the exact quotient, so even a full 2 pi converts to 4294967295 and still fits in
// 32 bits.
constexpr double kBAMPerRadian = 683565275.42;  // 2^32 / 2 pi
constexpr float kFaceTargetMinimumDistance = 0.1f;
constexpr int32_t kMaximumVerticalAngle = 0x20000000;  // 45 degrees up or down

// Reads the unsigned angle as signed, so downward angles become negative. 0xD0000000 is
// -0x30000000, beyond the limit, and becomes 0xE0000000, 45 degrees down; 0xF0000000 is within
// range and stays.
void ClampVerticalAngle(MapObject *actor)
{
    const int32_t vertical = static_cast<int32_t>(actor->vertangle);
    if (vertical > kMaximumVerticalAngle)
        actor->vertangle = static_cast<BAMAngle>(kMaximumVerticalAngle);
    else if (vertical < -kMaximumVerticalAngle)
        actor->vertangle = static_cast<BAMAngle>(-kMaximumVerticalAngle);
}

// Steps 1 and 2 of facing: the exact direction and, unless the target is (nearly) straight
// above or below, the exact vertical angle to its middle.
void TurnTowardTarget(MapObject *actor)
{
    const MapObject *target = actor->target;
    // A stealth actor heads for full visibility once it turns on its target. Just the goal is set
    // here; visibility itself is left alone.
    if (actor->flags & kMapObjectFlagStealth)
        actor->vis_target = 1.0f;
    actor->flags &= ~kMapObjectFlagAmbush;
    actor->angle = AngleFromPoints(actor->x, actor->y, target->x, target->y);
    const float distance = DistanceBetweenPoints(actor->x, actor->y, target->x, target->y);
    // Below this distance the division would blow up or fail on zero, so the old vertical angle is
    // kept.
    if (distance >= kFaceTargetMinimumDistance)
    {
        // Measured from middle to middle. With equal heights, a target 64 higher at distance 64
        // gives a slope of 1, which is 45 degrees and just at the clamp limit.
        const float rise =
            (target->z + target->height / 2) - (actor->z + actor->height / 2);
        actor->vertangle = BAMFromRadians(std::atan(rise / distance));
    }
}

// The aim errors against a target that is hard to see.
void AddAimErrors(MapObject *actor)
{
    const MapObject *target = actor->target;
    // This test and the next are independent: a fuzzy target that is also partly transparent gets
    // both errors and uses four random draws, while a plainly visible one uses none.
    if (target->flags & kMapObjectFlagFuzzy)
    {
        // One unit of the random difference is 2^21 angle units, about 0.18 degrees, to either
        // side.
        actor->angle += static_cast<BAMAngle>(GameRandomDifference() * (1 << 21));
        actor->vertangle += BAMFromRadians(std::atan(GameRandomDifference() / 1024.0));
    }
    if (target->visibility < 1.0f)
    {
        const float unseen = 1.0f - target->visibility;
        // The product can be negative, and converting a negative float straight to an unsigned
        // type is undefined. Going through int32_t first makes it wrap to a turn the other way.
        actor->angle += static_cast<BAMAngle>(
            static_cast<int32_t>(GameRandomDifference() * 20 * unseen));
        actor->vertangle += BAMFromRadians(std::atan(unseen * GameRandomDifference() / 2048.0f));
    }
}
}  // namespace

// Adds at most one full turn, so the input must lie above -2 pi and not exceed 2 pi. The atan
// results passed in by this code stay within a quarter turn of zero. For example -pi/4 becomes 7
// pi/4, about 0xE0000000, which reads as 45 degrees down.
BAMAngle BAMFromRadians(double radians)
{
    if (radians < 0)
        radians += 2.0 * M_PI;
    return static_cast<BAMAngle>(radians * kBAMPerRadian);
}

// The result runs from 0 to just under 2 pi and is never negative, so a downward angle comes back
// as a value near 2 pi. That makes no difference to sine and cosine.
double RadiansFromBAM(BAMAngle angle)
{
    return angle * (2.0 * M_PI / 4294967296.0);
}

// The pointer belongs to the definition's name string, so it must not be freed or kept beyond that
// definition. The actor must have a definition, as info_ is not checked.
const char *ActorName(const MapObject *actor)
{
    return actor->info_->name_.c_str();
}

// The order matters: the exact turn overwrites the angle, the errors are added to it, and the
// clamp comes last so that an error cannot push the vertical angle past 45 degrees. Without a
// target nothing changes, not even the ambush flag.
void FaceTarget(MapObject *actor)
{
    if (actor->target == nullptr)
        return;
    TurnTowardTarget(actor);
    AddAimErrors(actor);
    ClampVerticalAngle(actor);
}

// Same as FaceTarget without the errors, so it draws no random numbers and the result depends on
// the two positions and heights alone.
void FaceTargetExactly(MapObject *actor)
{
    if (actor->target == nullptr)
        return;
    TurnTowardTarget(actor);
    ClampVerticalAngle(actor);
}

// A positive error_ wins over max_, and with neither the value is fixed and no random number is
// drawn. Value 20 with error 10 gives 30 for a difference of 255 and 10 for -255. Value 10 with
// maximum 30 gives about 20 for a byte of 128.
float RollDamage(const DamageDefinition &damage)
{
    if (damage.error_ > 0)
        return damage.value_ + damage.error_ * GameRandomDifference() / 255.0f;
    if (damage.max_ > 0)
        return damage.value_ + GameRandomByte() * (damage.max_ - damage.value_) / 255.0f;
    return damage.value_;
}

// Moves the local player's attack sounds to a category of their own, apart from the one used for
// that player's other sounds. Other attackers keep their usual category.
int AttackSoundCategory(const MapObject *attacker)
{
    const int category = SoundCategoryForObject(attacker);
    return category == kCategoryLocalPlayer ? kCategoryLocalWeapon : category;
}

// Accepts a null sound and does nothing, so callers may pass an empty slot. Unlike ActorName it
// also copes with an actor that has no definition, which then counts as not always loud.
void StartThingSound(MapObject *actor, const SoundEffect *sound)
{
    if (sound == nullptr)
        return;
    const bool loud = actor->info_ != nullptr &&
                      (actor->info_->extended_flags_ & kExtendedFlagAlwaysLoud);
    StartSoundEffect(sound, SoundCategoryForObject(actor), actor,
                     loud ? kSoundFlagFullVolume : kSoundFlagNone);
}

// ---- The simple actions ---------------------------------------------------------------

namespace
{
constexpr float kDefaultTranslucencyStep = 0.05f;
constexpr int kHighestModelSkin = 9;
constexpr float kStillMomentum = 0.0625f;
// Being just below the exact ratio keeps the largest angle at 359 after truncation instead of 360.
constexpr float kTurnRandomFactor = 8.3819018e-8f;  // just below 360 / 2^32
constexpr int kTurnRandomDefault = 359;  // degrees
constexpr int kMakeSoundRandomChance = 50;  // of 256

float ClampToUnit(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// A sound that a thing makes of a slot of its definition, in its own category, or the debug
// line naming the empty slot.
void PlaySlotSound(MapObject *actor, const SoundEffect *sound, const char *missing,
                   bool always_loud_rule)
{
    if (sound == nullptr)
    {
        // The text in missing is used as a format string and must hold exactly one %s, for the
        // thing's name.
        PrintDebug(missing, ActorName(actor));
        return;
    }
    // The death, pain and overkill sounds pass true and so respect the always-loud flag; the sight
    // and active sounds pass false and play without it.
    if (always_loud_rule)
        StartThingSound(actor, sound);
    else
        StartSoundEffect(sound, SoundCategoryForObject(actor), actor);
}

// Sounds.

void DoPlaySound(MapObject *actor)
{
    const SoundEffect *sound = ActionArgument<SoundEffect>(actor);
    if (sound == nullptr)
    {
        PrintStrictWarning("A_PlaySound: missing sound name in %s.\n", ActorName(actor));
        return;
    }
    StartSoundEffect(sound, SoundCategoryForObject(actor), actor);
}

// Differs from DoPlaySound in asking for full volume whatever the thing's own flags say.
void DoPlaySoundBoss(MapObject *actor)
{
    const SoundEffect *sound = ActionArgument<SoundEffect>(actor);
    if (sound == nullptr)
    {
        PrintStrictWarning("A_PlaySoundBoss: missing sound name in %s.\n", ActorName(actor));
        return;
    }
    StartSoundEffect(sound, SoundCategoryForObject(actor), actor, kSoundFlagFullVolume);
}

void DoKillSound(MapObject *actor)
{
    StopObjectSounds(actor);
}

void DoMakeSound(MapObject *actor)
{
    PlaySlotSound(actor, actor->info_->sight_sound_, "%s has no ambient sound\n", false);
}

// Plays on 50 of 256 rolls, about one call in five. The empty slot is tested before the roll, so
// it is reported on each call and not just on the lucky ones.
void DoMakeSoundRandom(MapObject *actor)
{
    if (actor->info_->sight_sound_ == nullptr)
    {
        PrintDebug("%s has no ambient sound\n", ActorName(actor));
        return;
    }
    if (NonGameRandomByte() < kMakeSoundRandomChance)
        StartSoundEffect(actor->info_->sight_sound_, SoundCategoryForObject(actor), actor);
}

void DoMakeActiveSound(MapObject *actor)
{
    PlaySlotSound(actor, actor->info_->active_sound_, "%s has no ambient sound\n", false);
}

void DoMakeDeathSound(MapObject *actor)
{
    PlaySlotSound(actor, actor->info_->death_sound_, "%s has no death sound\n", true);
}

void DoMakePainSound(MapObject *actor)
{
    PlaySlotSound(actor, actor->info_->pain_sound_, "%s has no pain sound\n", true);
}

void DoMakeOverkillSound(MapObject *actor)
{
    PlaySlotSound(actor, actor->info_->overkill_sound_, "%s has no overkill sound\n", true);
}

// A missing attack is an error in the definitions and ends the program, whereas an attack without
// a sound merely gives a debug line. The code after the error relies on ExitWithError not
// returning, since it reads through the pointer.
void DoCloseAttemptSound(MapObject *actor)
{
    const AttackDefinition *attack = actor->info_->close_attack_;
    if (attack == nullptr)
        ExitWithError("Object [%s] used CLOSEATTEMPTSND action, but has no CLOSE_ATTACK\n",
                      ActorName(actor));
    if (attack->init_sound_ == nullptr)
    {
        PrintDebug("%s has no close combat attempt sound\n", ActorName(actor));
        return;
    }
    StartSoundEffect(attack->init_sound_, AttackSoundCategory(actor), actor);
}

void DoRangeAttemptSound(MapObject *actor)
{
    const AttackDefinition *attack = actor->info_->range_attack_;
    if (attack == nullptr)
        ExitWithError("Object [%s] used RANGEATTEMPTSND action, but has no RANGE_ATTACK\n",
                      ActorName(actor));
    if (attack->init_sound_ == nullptr)
    {
        PrintDebug("%s has no range attack attempt sound\n", ActorName(actor));
        return;
    }
    StartSoundEffect(attack->init_sound_, AttackSoundCategory(actor), actor);
}

// Translucency.

float PercentageOr(const MapObject *actor, float fallback)
{
    // A given amount is limited to 0 to 1, so 1.5 counts as 1. The fallback is returned as it is
    // and must already be in range.
    const float *amount = ActionArgument<float>(actor);
    return amount == nullptr ? fallback : ClampToUnit(*amount);
}

// Sets the current value and the goal together, so there is no fade left to run; the other
// translucency actions move the goal alone.
void DoTransSet(MapObject *actor)
{
    const float amount = PercentageOr(actor, 1.0f);
    actor->visibility = actor->vis_target = amount;
}

void DoTransFade(MapObject *actor)
{
    actor->vis_target = PercentageOr(actor, 0.0f);
}

// Steps from the goal and not from the current visibility, so repeated calls add up even while the
// visible value lags behind.
void DoTransLess(MapObject *actor)
{
    actor->vis_target =
        std::max(0.0f, actor->vis_target - PercentageOr(actor, kDefaultTranslucencyStep));
}

void DoTransMore(MapObject *actor)
{
    actor->vis_target =
        std::min(1.0f, actor->vis_target + PercentageOr(actor, kDefaultTranslucencyStep));
}

// Swings the goal between 0 and 1, with the fading-out flag remembering the direction between
// calls. With a step of 0.25, a goal of 1 and the flag clear, the first call stays at 1 and sets
// the flag; the next four give 0.75, 0.5, 0.25 and 0, where the flag clears and the climb begins.
void DoTransAlternate(MapObject *actor)
{
    const float step = PercentageOr(actor, kDefaultTranslucencyStep);
    if (actor->extendedflags & kExtendedFlagFadingOut)
    {
        actor->vis_target -= step;
        if (actor->vis_target <= 0)
        {
            actor->vis_target = 0;
            actor->extendedflags &= ~kExtendedFlagFadingOut;
        }
    }
    else
    {
        actor->vis_target += step;
        if (actor->vis_target >= 1)
        {
            actor->vis_target = 1;
            actor->extendedflags |= kExtendedFlagFadingOut;
        }
    }
}

// Dynamic light: a QUADRATIC light's radii are kept as sqrt(value) x 10.
float LightRadius(const MapObject *actor, float value)
{
    // Handled before the square root, so a negative value gives radius 0 and not NaN.
    if (value <= 0)
        return 0;
    // For such a light 25 becomes 50, 100 stays 100 and 400 becomes 200.
    if (actor->hyperflags & kHyperFlagQuadraticLight)
        return std::sqrt(value) * 10.0f;
    return value;
}

void DoDLightSet(MapObject *actor)
{
    const int32_t *value = ActionArgument<int32_t>(actor);
    if (value == nullptr)
        return;
    actor->dynamic_light_.dlight_qty = actor->dynamic_light_.dlight_target =
        LightRadius(actor, static_cast<float>(*value));
}

// Moves the goal alone, while DoDLightSet also sets the current radius and so takes effect at
// once.
void DoDLightFade(MapObject *actor)
{
    const int32_t *value = ActionArgument<int32_t>(actor);
    if (value == nullptr)
        return;
    actor->dynamic_light_.dlight_target = LightRadius(actor, static_cast<float>(*value));
}

void DoDLightRandom(MapObject *actor)
{
    const StateIntegerPair *range = ActionArgument<StateIntegerPair>(actor);
    if (range == nullptr)
        return;
    // The mix is done on the raw values, before LightRadius applies any square root. A pair of 64
    // and 128 gives 64 for byte 0 and 128 for byte 255; the pair may also be in falling order.
    const float value =
        range->first + (range->second - range->first) * NonGameRandomByte() / 255.0f;
    actor->dynamic_light_.dlight_qty = actor->dynamic_light_.dlight_target =
        std::max(LightRadius(actor, value), 0.0f);
}

void DoDLightColour(MapObject *actor)
{
    const uint32_t *colour = ActionArgument<uint32_t>(actor);
    if (colour != nullptr)
        actor->dynamic_light_.dlight_color = *colour;
}

// Looks.

void DoSetSkin(MapObject *actor)
{
    const int32_t *skin = ActionArgument<int32_t>(actor);
    if (skin == nullptr)
        return;
    // Skins run from 0 to 9. A number outside that range stops the game instead of being clamped.
    if (*skin < 0 || *skin > kHighestModelSkin)
        ExitWithError("Thing [%s]: Bad skin number %d in SET_SKIN action.\n", ActorName(actor),
                      *skin);
    actor->model_skin = *skin;
}

// With an argument both the sprite and the model scale take the same number. Without one each
// returns to its own value in the definition, which undoes an earlier call.
void DoSetScale(MapObject *actor)
{
    const float *scale = ActionArgument<float>(actor);
    if (scale == nullptr)
    {
        actor->scale = actor->info_->sprite_scale_;
        actor->model_scale = actor->info_->model_scale_;
        return;
    }
    actor->scale = actor->model_scale = *scale;
}

// Leaving out the argument sets the chance to 0; it does not restore the definition's value.
void DoSetPainChance(MapObject *actor)
{
    actor->painchance = PercentageOr(actor, 0.0f);
}

// Motion and facing.

void AddMomentumAlong(MapObject *actor, BAMAngle angle, float distance)
{
    // Angle 0 points along +x and 90 degrees along +y. The push is added to the existing momentum,
    // and a negative distance pushes the opposite way.
    const double radians = RadiansFromBAM(angle);
    AddMapObjectMomentum(actor, distance * static_cast<float>(std::cos(radians)),
                         distance * static_cast<float>(std::sin(radians)), 0);
}

void DoMoveForward(MapObject *actor)
{
    const float *distance = ActionArgument<float>(actor);
    if (distance != nullptr)
        AddMomentumAlong(actor, actor->angle, *distance);
}

// Right is a quarter turn clockwise. For an actor facing angle 0 the subtraction wraps to 270
// degrees, so the push goes along -y.
void DoMoveRight(MapObject *actor)
{
    const float *distance = ActionArgument<float>(actor);
    if (distance != nullptr)
        AddMomentumAlong(actor, actor->angle - kBAMAngle90, *distance);
}

void DoMoveUp(MapObject *actor)
{
    const float *distance = ActionArgument<float>(actor);
    if (distance != nullptr)
        AddMapObjectMomentum(actor, 0, 0, *distance);
}

void DoStop(MapObject *actor)
{
    actor->mom[0] = actor->mom[1] = actor->mom[2] = 0;
}

// The argument is a slope, not an angle, and is added to the present tilt: 1 raises it by 45
// degrees, and -1 adds 0xE0000000, which wraps round and lowers it by 45.
void DoFace(MapObject *actor)
{
    const float *slope = ActionArgument<float>(actor);
    if (slope != nullptr)
        actor->vertangle += BAMFromRadians(std::atan(*slope));
}

// Sets the tilt outright where DoFace adds to it; without a slope the actor looks level.
void DoMlookFace(MapObject *actor)
{
    const float *slope = ActionArgument<float>(actor);
    actor->vertangle = slope == nullptr ? 0 : BAMFromRadians(std::atan(*slope));
}

// Turns relative to the present angle, and by half a circle when no angle is given. DoMlookTurn
// instead sets the angle itself, with 0 as its default.
void DoTurn(MapObject *actor)
{
    const BAMAngle *turn = ActionArgument<BAMAngle>(actor);
    actor->angle += turn == nullptr ? kBAMAngle180 : *turn;
}

void DoMlookTurn(MapObject *actor)
{
    const BAMAngle *turn = ActionArgument<BAMAngle>(actor);
    actor->angle = turn == nullptr ? 0 : *turn;
}

void DoTurnRandom(MapObject *actor)
{
    const BAMAngle *turn = ActionArgument<BAMAngle>(actor);
    // Truncation drops a fraction, so an argument of exactly 90 degrees comes out as 89.
    const int degrees = turn == nullptr
                            ? kTurnRandomDefault
                            : static_cast<int>(static_cast<float>(*turn) * kTurnRandomFactor);
    // Steps are 1/1024 of a circle, hence the shift by 22. For 89 degrees and byte 255, 89 * 255 /
    // 90 is 252 steps, about 88.6 degrees; the default 359 reaches 1017 steps, still under a full
    // turn. The angle is always added, so the turn goes one way.
    const int step = (degrees * GameRandomByte()) / 90;
    actor->angle += static_cast<BAMAngle>(step) << 22;
}

// Flag switches.

void DoSetInvulnerable(MapObject *actor)
{
    actor->hyperflags |= kHyperFlagInvulnerable;
}

void DoClearInvulnerable(MapObject *actor)
{
    actor->hyperflags &= ~kHyperFlagInvulnerable;
}

void DoGravity(MapObject *actor)
{
    actor->flags &= ~kMapObjectFlagNoGravity;
}

void DoNoGravity(MapObject *actor)
{
    actor->flags |= kMapObjectFlagNoGravity;
}

void DoTouchyRearm(MapObject *actor)
{
    actor->flags |= kMapObjectFlagTouchy;
}

void DoTouchyDisarm(MapObject *actor)
{
    actor->flags &= ~kMapObjectFlagTouchy;
}

// The flag marks a bounce as already used, so rearming clears it and disarming sets it.
void DoBounceRearm(MapObject *actor)
{
    actor->extendedflags &= ~kExtendedFlagJustBounced;
}

void DoBounceDisarm(MapObject *actor)
{
    actor->extendedflags |= kExtendedFlagJustBounced;
}

// Counters.

void DoResetSpreader(MapObject *actor)
{
    actor->spreadcount = 0;
}

void DoReloadCheck(MapObject *actor)
{
    // Counts this shot before comparing. With reload_shots_ at 3 two calls return early, and the
    // third resets the count and schedules the reload state. The reset happens even when there is
    // no reload state.
    actor->shot_count++;
    if (actor->shot_count < actor->info_->reload_shots_)
        return;
    actor->shot_count = 0;
    if (actor->info_->reload_state_ != 0)
        ScheduleState(actor, actor->info_->reload_state_, 0);
}

void DoReloadReset(MapObject *actor)
{
    actor->shot_count = 0;
}

// Checks.

void DoCheckMoving(MapObject *actor)
{
    // Players are judged by their measured speed and keep their momentum; other things are judged
    // by momentum below.
    if (actor->player_ != nullptr)
    {
        if (actor->player_->actual_speed_ < 1)
        {
            ScheduleState(actor, actor->info_->idle_state_, 0);
            // Written after ScheduleState so that the 2 stands whatever that call leaves in tics.
            actor->tics = 2;
        }
        return;
    }
    // Both horizontal parts must be below 1/16, and vertical momentum is ignored, so a thing
    // falling straight down counts as still. The small remainder is cleared to stop it creeping
    // on.
    if (std::fabs(actor->mom[0]) < kStillMomentum && std::fabs(actor->mom[1]) < kStillMomentum)
    {
        actor->mom[0] = actor->mom[1] = 0;
        ScheduleState(actor, actor->info_->idle_state_, 0);
    }
}

// State 0 stands for a label that was not found; the actor then simply carries on with its current
// state.
void ScheduleLabelIfPresent(MapObject *actor, const char *label)
{
    const int state = LookupStateByLabel(actor, label);
    if (state != 0)
        ScheduleState(actor, state, 0);
}

// Picks one activity in a fixed order: swimming, jetpack, ladder, crouching. The first that
// applies ends the search even if its label is missing, so a jetpack user without FLY does not
// fall through to CLIMB. Things without a player are left alone.
void DoCheckActivity(MapObject *actor)
{
    const Player *player = actor->player_;
    if (player == nullptr)
        return;
    if (player->swimming_)
    {
        // Swimming alone has a fallback: without a SWIM state the chase state is used, if there is
        // one.
        const int swim = LookupStateByLabel(actor, "SWIM");
        if (swim != 0)
            ScheduleState(actor, swim, 0);
        else if (actor->info_->chase_state_ != 0)
            ScheduleState(actor, actor->info_->chase_state_, 0);
        return;
    }
    if (player->powers_[kPowerTypeJetpack] > 0)
        ScheduleLabelIfPresent(actor, "FLY");
    else if (actor->on_ladder >= 0)
        ScheduleLabelIfPresent(actor, "CLIMB");
    else if (actor->extendedflags & kExtendedFlagCrouching)
        ScheduleLabelIfPresent(actor, "CROUCH");
}

void DoCheckBlood(MapObject *actor)
{
    // Negative tics are left as they are, so a state without a time limit does not gain one.
    if (!level_game_flags.more_blood_ || actor->tics < 0)
        return;
    const int b = GameRandomByte();
    // Cubing the byte favours short times: bytes 0 to 63 all give 35 tics, 128 gives 315 and 255
    // gives 63 * 35 + 35 = 2240.
    actor->tics = ((b * b * b) >> 18) * 35 + 35;
}

// Links to other systems.

void DoActivateLineType(MapObject *actor)
{
    const StateIntegerPair *line = ActionArgument<StateIntegerPair>(actor);
    if (line == nullptr)
        return;
    // The first argument is null, so the acting thing is not handed on to the line code.
    ActivateLineTypeRemotely(nullptr, line->first, line->second, 0, kTriggerAutomatic);
}

void SetTaggedTriggersDisabled(MapObject *actor, bool disabled)
{
    const int64_t *tag = ActionArgument<int64_t>(actor);
    if (tag == nullptr)
        return;
    // The tag comes from the action's argument but its kind from the actor's current state, so
    // both must belong to the same state when this runs.
    DisableTaggedTriggers(*tag, disabled, static_cast<RtsTagKind>(actor->state_->rts_tag_type));
}

void DoRtsEnableTagged(MapObject *actor)
{
    SetTaggedTriggersDisabled(actor, false);
}

void DoRtsDisableTagged(MapObject *actor)
{
    SetTaggedTriggersDisabled(actor, true);
}

void DoLuaRunScript(MapObject *actor)
{
    const std::string *name = ActionArgument<std::string>(actor);
    if (name != nullptr)
        CallLuaGlobalFunction(name->c_str(), actor);
}

// Others.

void DoExplode(MapObject *actor)
{
    DetonateMissile(actor);
}

// Deals damage equal to the remaining health, with no inflictor or source, so death goes through
// DamageMapObject and not through a direct write to health.
void DoDie(MapObject *actor)
{
    DamageMapObject(actor, nullptr, nullptr, actor->health, nullptr, false);
}

// Drops the support link along with the target. Both go through the Assign functions, and code
// that changes these links should do the same instead of writing the fields.
void DoClearTarget(MapObject *actor)
{
    AssignTarget(actor, nullptr);
    AssignSupport(actor, nullptr);
}

void DoClearTracer(MapObject *actor)
{
    AssignTracer(actor, nullptr);
}

// One row of the table below. Binding and unbinding both walk that table, so a new action needs
// just one row to be covered by both.
struct ThingActionBinding
{
    DDFActionRoutineId slot;
    DDFActionRoutine routine;
};

// Every slot of the families the game rules build here and in the sibling modules.
const ThingActionBinding kThingActionBindings[] = {
    // Sounds.
    {kThingActionPlaySound, DoPlaySound},
    {kThingActionPlaySoundBoss, DoPlaySoundBoss},
    {kThingActionKillSound, DoKillSound},
    {kThingActionMakeSound, DoMakeSound},
    {kThingActionMakeSoundRandom, DoMakeSoundRandom},
    {kThingActionMakeActiveSound, DoMakeActiveSound},
    {kThingActionMakeDeathSound, DoMakeDeathSound},
    {kThingActionMakePainSound, DoMakePainSound},
    {kThingActionMakeOverkillSound, DoMakeOverkillSound},
    {kThingActionCloseAttemptSound, DoCloseAttemptSound},
    {kThingActionRangeAttemptSound, DoRangeAttemptSound},
    // Translucency.
    {kThingActionTransSet, DoTransSet},
    {kThingActionTransFade, DoTransFade},
    {kThingActionTransMore, DoTransMore},
    {kThingActionTransLess, DoTransLess},
    {kThingActionTransAlternate, DoTransAlternate},
    // Dynamic light.
    {kThingActionDLightSet, DoDLightSet},
    {kThingActionDLightFade, DoDLightFade},
    {kThingActionDLightRandom, DoDLightRandom},
    {kThingActionDLightColour, DoDLightColour},
    // Looks.
    {kThingActionSetSkin, DoSetSkin},
    {kThingActionSetScale, DoSetScale},
    {kThingActionSetPainChance, DoSetPainChance},
    // Motion and facing.
    {kThingActionMoveForward, DoMoveForward},
    {kThingActionMoveRight, DoMoveRight},
    {kThingActionMoveUp, DoMoveUp},
    {kThingActionStop, DoStop},
    {kThingActionFace, DoFace},
    {kThingActionTurn, DoTurn},
    {kThingActionTurnRandom, DoTurnRandom},
    {kThingActionMlookFace, DoMlookFace},
    {kThingActionMlookTurn, DoMlookTurn},
    {kThingActionFaceTarget, FaceTarget},
    // Flag switches.
    {kThingActionSetInvulnerable, DoSetInvulnerable},
    {kThingActionClearInvulnerable, DoClearInvulnerable},
    {kThingActionGravity, DoGravity},
    {kThingActionNoGravity, DoNoGravity},
    {kThingActionTouchyRearm, DoTouchyRearm},
    {kThingActionTouchyDisarm, DoTouchyDisarm},
    {kThingActionBounceRearm, DoBounceRearm},
    {kThingActionBounceDisarm, DoBounceDisarm},
    // Counters.
    {kThingActionResetSpreader, DoResetSpreader},
    {kThingActionReloadCheck, DoReloadCheck},
    {kThingActionReloadReset, DoReloadReset},
    // Checks.
    {kThingActionCheckMoving, DoCheckMoving},
    {kThingActionCheckActivity, DoCheckActivity},
    {kThingActionCheckBlood, DoCheckBlood},
    // Links.
    {kThingActionActivateLineType, DoActivateLineType},
    {kThingActionRtsEnableTagged, DoRtsEnableTagged},
    {kThingActionRtsDisableTagged, DoRtsDisableTagged},
    {kThingActionLuaRunScript, DoLuaRunScript},
    // Others.
    {kThingActionExplode, DoExplode},
    {kThingActionDie, DoDie},
    {kThingActionClearTarget, DoClearTarget},
    {kThingActionClearTracer, DoClearTracer},
    // Jumps, transformations and spawning (state_jumps.h).
    {kThingActionJump, DoJump},
    {kThingActionJumpLiquid, DoJumpLiquid},
    {kThingActionJumpSky, DoJumpSky},
    {kThingActionBecome, DoBecome},
    {kThingActionUnbecome, DoUnbecome},
    {kThingActionMorph, DoMorph},
    {kThingActionUnmorph, DoUnmorph},
    {kThingActionDropItem, DoDropItem},
    {kThingActionSpawn, DoSpawn},
    {kThingActionDehSpawnObject, DoDehSpawnObject},
    {kThingActionDehHealthJump, DoDehHealthJump},
    {kThingActionDehTargetSightJump, DoDehTargetSightJump},
    {kThingActionDehTargetCloserJump, DoDehTargetCloserJump},
    {kThingActionDehTracerSightJump, DoDehTracerSightJump},
    {kThingActionDehTracerCloserJump, DoDehTracerCloserJump},
    {kThingActionJumpIfFlagsSet, DoDehFlagJump},
    {kThingActionDehAddFlags, DoDehAddFlags},
    {kThingActionDehRemoveFlags, DoDehRemoveFlags},
    // Chasing and movement (monster_chase.h).
    {kThingActionChase, DoChase},
    {kThingActionResChase, DoResChase},
    {kThingActionWalkSoundChase, DoWalkSoundChase},
    {kThingActionMeander, DoMeander},
    {kThingActionSupportMeander, DoSupportMeander},
    {kThingActionPathCheck, DoPathCheck},
    {kThingActionPathFollow, DoPathFollow},
    {kThingActionDehHealChase, DoDehHealChase},
    // Looking for targets and noise (target_acquisition.h).
    {kThingActionLookout, DoLookout},
    {kThingActionSupportLookout, DoSupportLookout},
    {kThingActionFriendLookout, DoFriendLookout},
    {kThingActionNoiseAlert, DoNoiseAlert},
};
}  // namespace

void BindThingActionRoutines()
{
    for (const ThingActionBinding &binding : kThingActionBindings)
        DDFRegisterActionRoutine(binding.slot, binding.routine);
}

// Registers null for the slots in the table, so none of them keeps pointing at a routine from here
// or from the sibling modules.
void UnbindThingActionRoutines()
{
    for (const ThingActionBinding &binding : kThingActionBindings)
        DDFRegisterActionRoutine(binding.slot, nullptr);
}
