/*
 * Turns each thing block of TEXTMAP into a placed map object. One ThingKeys is reused for the
 * whole walk: BeginThing resets it, ApplyThingKey fills it, and EndThing finds the definition,
 * works out the height from the sector at that point and places the object. Alpha, health and
 * scale come last, as they alter the object after it exists. The sectors and the nodes must be
 * ready, since every known thing is located through FindSubsectorAtPoint.
 */
#include "morv/level/udmf_things.h"

#include <cmath>

#include "ddf/level.h"
#include "ddf/thing_container.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/level/level_setup.h"
#include "morv/level/level_things.h"
#include "morv/level/musinfo.h"
#include "morv/level/udmf_map_reader.h"
#include "morv/level/unknown_things.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

namespace
{
// Options of a thing block before its keys: absent from every game mode.
constexpr int kUdmfThingStartOptions =
    kThingOptionNotSingle | kThingOptionNotDeathmatch | kThingOptionNotCoop;

// The presets stand for missing keys: the type is -1, and a scale of 0 means not given, so writing
// 0 in the map leaves the size alone as well.
struct ThingKeys
{
    int id = 0;
    float x = 0, y = 0, height = 0;
    int angle = 0;
    int type = -1;
    int options = kUdmfThingStartOptions;
    float alpha = 1.0f;
    float health = 1.0f;
    float scale = 0, scale_x = 0, scale_y = 0;
};

// One yes/no key and the option bit it acts on. With clears set, a true value removes the bit, as
// the game mode bits say where a thing is absent.
struct OptionKey
{
    uint32_t key;
    int bit;
    bool clears;
};

// Five skills share three bits, so skill1 and skill2 cannot be told apart afterwards, nor skill4
// and skill5. A block with only skill3 and single set ends up with the medium, not-deathmatch and
// not-coop bits.
constexpr OptionKey kThingOptionKeys[] = {
    {UdmfNameHash("skill1"), kThingOptionEasy, false},
    {UdmfNameHash("skill2"), kThingOptionEasy, false},
    {UdmfNameHash("skill3"), kThingOptionMedium, false},
    {UdmfNameHash("skill4"), kThingOptionHard, false},
    {UdmfNameHash("skill5"), kThingOptionHard, false},
    {UdmfNameHash("ambush"), kThingOptionAmbush, false},
    {UdmfNameHash("friend"), kThingOptionFriend, false},
    {UdmfNameHash("single"), kThingOptionNotSingle, true},
    {UdmfNameHash("dm"), kThingOptionNotDeathmatch, true},
    {UdmfNameHash("coop"), kThingOptionNotCoop, true},
};

void BeginThing(void *user)
{
    *static_cast<ThingKeys *>(user) = ThingKeys();
}

// Value keys return from the switch; all others are looked up in the option table, and unknown
// ones match nothing.
void ApplyThingKey(void *user, uint32_t key, const TokenState &value)
{
    ThingKeys &keys = *static_cast<ThingKeys *>(user);
    switch (key)
    {
        case UdmfNameHash("id"): keys.id = UdmfInteger(value); return;
        case UdmfNameHash("x"): keys.x = UdmfNumber(value); return;
        case UdmfNameHash("y"): keys.y = UdmfNumber(value); return;
        case UdmfNameHash("height"): keys.height = UdmfNumber(value); return;
        case UdmfNameHash("angle"): keys.angle = UdmfInteger(value); return;
        case UdmfNameHash("type"): keys.type = UdmfInteger(value); return;
        case UdmfNameHash("alpha"): keys.alpha = UdmfNumber(value); return;
        case UdmfNameHash("health"): keys.health = UdmfNumber(value); return;
        case UdmfNameHash("scale"): keys.scale = UdmfNumber(value); return;
        case UdmfNameHash("scalex"): keys.scale_x = UdmfNumber(value); return;
        case UdmfNameHash("scaley"): keys.scale_y = UdmfNumber(value); return;
        default: break;
    }
    for (const OptionKey &option : kThingOptionKeys)
    {
        // A false value changes nothing, so "skill1 = false" does not take back the easy bit that
        // a true skill2 has set.
        if (option.key != key || !UdmfFlag(value))
            continue;
        if (option.clears)
            keys.options &= ~option.bit;
        else
            keys.options |= option.bit;
    }
}

// Health, height and radius are multiplied in place, so this may run only once on an object, while
// it still has its starting values.
void ApplyHealthAndScale(MapObject *mo, const ThingKeys &keys)
{
    mo->alpha = mo->vis_target = keys.alpha;
    if (!AlmostEquals(keys.health, 1.0f))
    {
        // A negative health is an absolute amount, a positive one a factor: -250 sets 250 points,
        // 0.5 halves the starting health.
        if (keys.health < 0)
            mo->health = mo->spawnhealth = std::fabs(keys.health);
        else
        {
            mo->health *= keys.health;
            mo->spawnhealth *= keys.health;
        }
    }
    // A uniform scale wins; scalex and scaley are then ignored.
    if (!IsNearlyZero(keys.scale))
    {
        mo->scale = mo->model_scale = keys.scale;
        mo->height *= keys.scale;
        SetThingRadius(mo, mo->radius * keys.scale);
        return;
    }
    if (IsNearlyZero(keys.scale_x) && IsNearlyZero(keys.scale_y))
        return;
    // An axis left out counts as 1. With scalex 2 and scaley 4 the scale is 4 and the aspect 0.5,
    // whose product gives back the 2 across; the height grows by 4 and the radius by 2.
    const float scale_x = IsNearlyZero(keys.scale_x) ? 1.0f : keys.scale_x;
    const float scale_y = IsNearlyZero(keys.scale_y) ? 1.0f : keys.scale_y;
    mo->scale = mo->model_scale = scale_y;
    mo->aspect = mo->model_aspect = scale_x / scale_y;
    mo->height *= scale_y;
    SetThingRadius(mo, mo->radius * scale_x);
}

void EndThing(void *user)
{
    const ThingKeys &keys = *static_cast<ThingKeys *>(user);
    const MapObjectDefinition *const info = mapobject_definitions.FindByNumber(keys.type);
    if (info == nullptr)
    {
        // Unknown things are left out of total_map_things.
        ReportUnknownThing(keys.type, keys.x, keys.y);
        return;
    }
    sector_t *const sector = FindSubsectorAtPoint(keys.x, keys.y)->sector;
    MakeMusicChangerTrigger(info, sector);
    // The height key is an offset from this base. For a thing hung from a ceiling at 128 with a
    // defined height of 16, the base is 112, and a height of 8 places it at 120. The defined
    // height is used, as scaling comes later.
    const float base =
        (info->flags_ & kMapObjectFlagSpawnCeiling) ? sector->c_h - info->height_ : sector->f_h;
    MapObject *const mo = PlaceMapThing(info, sector, UdmfThingAngle(keys.angle), keys.x, keys.y,
                                        keys.height + base, keys.options, keys.id);
    if (mo != nullptr)
        ApplyHealthAndScale(mo, keys);
    // Counts every thing of a known type, even when PlaceMapThing returned no object.
    total_map_things++;
}
}  // namespace

BAMAngle UdmfThingAngle(int degrees)
{
    const uint32_t value = static_cast<uint32_t>(degrees);
    // The product is read as signed so that the division rounds towards zero for negative angles
    // too: -90 gives -63. For 90 the sum is 1073741760 + 63 = 1073741823, one below a quarter turn
    // of 2^30.
    const int32_t times_seven = static_cast<int32_t>(value * 7u);
    return value * 11930464u + static_cast<uint32_t>(times_seven / 10);
}

void LoadUDMFThings()
{
    PrintDebug("LoadUDMFThings: parsing TEXTMAP\n");
    ThingKeys keys;
    WalkTextmapBlocks(UdmfNameHash("thing"), &keys, BeginThing, ApplyThingKey, EndThing);
    // Set after the walk whatever the blocks held; without a current map there is no entry to
    // mark.
    if (current_map != nullptr)
        FindOrCreateMusinfoLevel(*current_map).processed = true;
    PrintDebug("LoadUDMFThings: finished parsing TEXTMAP\n");
}
