#include "morv/rules/thing_actions.h"

#include <cmath>

#include "ddf/sub_records.h"
#include "ddf/thing_definition.h"
#include "morv/core/random.h"
#include "morv/sound/sound_effects.h"
#include "morv/world/map_geometry.h"

namespace
{
constexpr double kBAMPerRadian = 683565275.42;  // 2^32 / 2 pi
constexpr float kFaceTargetMinimumDistance = 0.1f;
constexpr int32_t kMaximumVerticalAngle = 0x20000000;  // 45 degrees up or down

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
    if (actor->flags & kMapObjectFlagStealth)
        actor->vis_target = 1.0f;
    actor->flags &= ~kMapObjectFlagAmbush;
    actor->angle = AngleFromPoints(actor->x, actor->y, target->x, target->y);
    const float distance = DistanceBetweenPoints(actor->x, actor->y, target->x, target->y);
    if (distance >= kFaceTargetMinimumDistance)
    {
        const float rise =
            (target->z + target->height / 2) - (actor->z + actor->height / 2);
        actor->vertangle = BAMFromRadians(std::atan(rise / distance));
    }
}

// The aim errors against a target that is hard to see.
void AddAimErrors(MapObject *actor)
{
    const MapObject *target = actor->target;
    if (target->flags & kMapObjectFlagFuzzy)
    {
        actor->angle += static_cast<BAMAngle>(GameRandomDifference() * (1 << 21));
        actor->vertangle += BAMFromRadians(std::atan(GameRandomDifference() / 1024.0));
    }
    if (target->visibility < 1.0f)
    {
        const float unseen = 1.0f - target->visibility;
        actor->angle += static_cast<BAMAngle>(
            static_cast<int32_t>(GameRandomDifference() * 20 * unseen));
        actor->vertangle += BAMFromRadians(std::atan(unseen * GameRandomDifference() / 2048.0f));
    }
}
}  // namespace

BAMAngle BAMFromRadians(double radians)
{
    if (radians < 0)
        radians += 2.0 * M_PI;
    return static_cast<BAMAngle>(radians * kBAMPerRadian);
}

void FaceTarget(MapObject *actor)
{
    if (actor->target == nullptr)
        return;
    TurnTowardTarget(actor);
    AddAimErrors(actor);
    ClampVerticalAngle(actor);
}

void FaceTargetExactly(MapObject *actor)
{
    if (actor->target == nullptr)
        return;
    TurnTowardTarget(actor);
    ClampVerticalAngle(actor);
}

float RollDamage(const DamageDefinition &damage)
{
    if (damage.error_ > 0)
        return damage.value_ + damage.error_ * GameRandomDifference() / 255.0f;
    if (damage.max_ > 0)
        return damage.value_ + GameRandomByte() * (damage.max_ - damage.value_) / 255.0f;
    return damage.value_;
}

int AttackSoundCategory(const MapObject *attacker)
{
    const int category = SoundCategoryForObject(attacker);
    return category == kCategoryLocalPlayer ? kCategoryLocalWeapon : category;
}

void StartThingSound(MapObject *actor, const SoundEffect *sound)
{
    if (sound == nullptr)
        return;
    const bool loud = actor->info_ != nullptr &&
                      (actor->info_->extended_flags_ & kExtendedFlagAlwaysLoud);
    StartSoundEffect(sound, SoundCategoryForObject(actor), actor,
                     loud ? kSoundFlagFullVolume : kSoundFlagNone);
}
