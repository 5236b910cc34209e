#include "morv/world/map_object_effects.h"

#include <algorithm>
#include <cmath>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/random.h"
#include "morv/flow/game_flags.h"
#include "morv/flow/game_settings.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/position_check.h"

namespace
{
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr BAMAngle kSlopeTwoAngle = 0x2D1BFB03;  // the angle whose tangent is 2
constexpr float kPuffTinyRadius = 1.5259e-05f;

BAMAngle RadiansToBAM(double radians)
{
    if (radians < 0)
        radians += 2.0 * M_PI;
    return static_cast<BAMAngle>(radians * 683565275.42);
}

// Effects start a little into their first state: 0 to 3 tics less, never below 1.
void ShortenFirstState(MapObject *mo)
{
    mo->tics = std::max(1, mo->tics - (GameRandomByte() & 3));
}
}  // namespace

void SetHeadingAndSpeed(MapObject *mo, BAMAngle angle, float slope, float speed)
{
    speed = std::clamp(speed, -kMaximumHeadingSpeed, kMaximumHeadingSpeed);
    mo->angle = angle;
    mo->vertangle = RadiansToBAM(std::atan(static_cast<double>(slope)));
    const double vertical = mo->vertangle * kRadiansPerBAM;
    mo->mom[2] = speed * static_cast<float>(std::sin(vertical));
    const float horizontal = std::clamp(speed * static_cast<float>(std::cos(vertical)),
                                        -kMaximumHeadingSpeed, kMaximumHeadingSpeed);
    mo->mom[0] = horizontal * static_cast<float>(std::cos(angle * kRadiansPerBAM));
    mo->mom[1] = horizontal * static_cast<float>(std::sin(angle * kRadiansPerBAM));
}

void DetonateMissile(MapObject *mo)
{
    mo->mom[0] = mo->mom[1] = mo->mom[2] = 0;
    mo->flags &= ~(kMapObjectFlagTouchy | kMapObjectFlagMissile);
    mo->extendedflags &= ~(kExtendedFlagUsable | kExtendedFlagBounce);
    // The DEATH_SOUND starts from the object in the thing category with the sound effects.
    const int skip = GameRandomByte() & 3;
    if (mo->state_ == nullptr || mo->next_state == nullptr)
        return;
    const int death = mo->info_->death_state_;
    mo->next_state = death != 0 ? &ddf_states[death] : nullptr;
    mo->tics = 0;
    mo->tic_skip = skip;
}

MapObject *EmitEffectObject(float x, float y, float z, BAMAngle angle,
                            const MapObjectDefinition *definition)
{
    MapObject *mo = SpawnMapObjectUntagged(definition, x, y, z);
    mo->angle = angle;
    mo->vertangle = kSlopeTwoAngle;
    mo->mom[2] = 0.22360681f;
    mo->mom[0] = 0.11180339f * static_cast<float>(std::cos(angle * kRadiansPerBAM));
    mo->mom[1] = 0.11180339f * static_cast<float>(std::sin(angle * kRadiansPerBAM));
    ShortenFirstState(mo);
    return mo;
}

MapObject *SpawnPuff(float x, float y, float z, const MapObjectDefinition *definition,
                     BAMAngle angle, bool tiny)
{
    z += GameRandomDifference() / 80.0f;
    MapObject *mo = SpawnMapObjectUntagged(definition, x, y, z);
    mo->mom[2] = definition->float_speed_;
    mo->angle = angle;
    ShortenFirstState(mo);
    if (tiny)
        mo->radius = kPuffTinyRadius;
    return mo;
}

void P_MobjItemRespawn()
{
    if (!(deathmatch > 1 || level_game_flags.items_respawn_))
        return;
    iteminque_t *next;
    for (iteminque_t *record = item_respawn_queue; record != nullptr; record = next)
    {
        next = record->next;
        if (record->time-- > 1)
            continue;
        const spawnpoint_t &point = record->spawnpoint;
        const MapObjectDefinition *item = point.info;
        if (item == nullptr)
            ExitWithError("P_MobjItemRespawn: No such item type!");
        if (item->respawn_effect_ == nullptr)
            ExitWithError("Assertion '%s' failed (%s:%d).\n", "objtype->respawneffect_",
                          __FILE__, __LINE__);
        SpawnMapObjectUntagged(item->respawn_effect_, point.x, point.y, point.z);
        MapObject *mo = SpawnMapObjectUntagged(item, point.x, point.y, point.z);
        mo->angle = point.angle;
        mo->vertangle = point.vertical_angle;
        mo->spawnpoint = point;
        if (record->previous != nullptr)
            record->previous->next = record->next;
        else
            item_respawn_queue = record->next;
        if (record->next != nullptr)
            record->next->previous = record->previous;
        delete record;
    }
}
