/*
 * Changes sector light levels over time, for lights of their own and for rooms lit by a door's
 * movement. AddSectorLight fills a light_t, RunLights counts it down each tic, and at 0
 * ChangeLight writes the sector's level and, for a light that goes on, loads the next count. A
 * count left at 0 therefore means a finished light, whose record AddSectorLight may take over.
 * Door lights keep no count: RunLightFollowsDoor works out the level from the door's ceiling
 * height while its mover exists, between two limits stored by AddLightFollowsDoor.
 */
#include "morv/rules/sector_lights.h"

#include <algorithm>
#include <cstdlib>

#include "ddf/plane_mover.h"
#include "morv/core/random.h"
#include "morv/core/settings.h"
#include "morv/level/level_thinker_releases.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/plane_movers.h"
#include "morv/world/level_records.h"

std::list<light_t> active_lights;
std::list<LightFollowsDoor> light_follows_door;

namespace
{
// Gives null for a one-sided line, so the surrounding-light searches pass over walls.
const sector_t *SectorAcross(const line_t *line, const sector_t *sector)
{
    if (line->side[1] == nullptr || line->back_sector == nullptr)
        return nullptr;
    return line->front_sector == sector ? line->back_sector : line->front_sector;
}

// The level a flickering, flashing or strobing light shows: with reduce_flash every such
// light stays at the midpoint of its two levels.
int FlashLevel(const light_t &light, int level)
{
    // Levels 96 and 160 give a steady 128. The counts still run as usual; only the level shown is
    // held.
    if (reduce_flash != 0)
        return (light.minlight + light.maxlight) / 2;
    return level;
}

// minlight serves as the moving current level and maxlight as the goal. From 100 to 120 with a
// step of 8 the sector shows 108, 116, then 120. The last step loads no count, which ends the
// light and frees its record.
void StepFade(light_t &light, int &level)
{
    const lightdef_c &definition = *light.type;
    const int difference = light.maxlight - light.minlight;
    if (std::abs(difference) < definition.step_)
    {
        level = light.maxlight;
        return;
    }
    light.minlight += difference > 0 ? definition.step_ : -definition.step_;
    level = light.minlight;
    light.count = definition.bright_time_;
}

void StepFlicker(light_t &light, int &level)
{
    const lightdef_c &definition = *light.type;
    // Dims by 0 to 3 steps at random. With step 16, a draw of 2 and levels 96 to 160, a sector now
    // at 160 goes to 128; if the drop would pass minlight, it goes to minlight.
    const int amount = (NonGameRandomByte() & 3) * definition.step_;
    if (level - amount < light.minlight)
    {
        level = FlashLevel(light, light.minlight);
        light.count = definition.dark_time_;
    }
    else
    {
        level = FlashLevel(light, light.maxlight - amount);
        light.count = definition.bright_time_;
    }
}

void StepGlow(light_t &light, int &level)
{
    const lightdef_c &definition = *light.type;
    if (light.direction == -1)
    {
        // A step that would reach or pass a limit is undone, not clamped, and the direction turns.
        // Between 100 and 160 with step 8, the light falls from 160 to 104, then rises to 152 and
        // turns again.
        level -= definition.step_;
        if (level > light.minlight)
        {
            light.count = definition.dark_time_;
            return;
        }
        level += definition.step_;
        light.direction = 1;
        light.count = definition.bright_time_;
        return;
    }
    level += definition.step_;
    if (level < light.maxlight)
    {
        light.count = definition.bright_time_;
        return;
    }
    level -= definition.step_;
    light.direction = -1;
    light.count = definition.dark_time_;
}

void StepFlash(light_t &light, int &level)
{
    const lightdef_c &definition = *light.type;
    // Each change is a fresh draw: chance_ is the chance of the dark level, whatever the sector
    // shows now.
    if (NonGameRandomChance(definition.chance_))
    {
        level = FlashLevel(light, light.minlight);
        light.count = definition.dark_time_;
    }
    else
    {
        level = FlashLevel(light, light.maxlight);
        light.count = definition.bright_time_;
    }
}

void StepStrobe(light_t &light, int &level)
{
    const lightdef_c &definition = *light.type;
    // The sector's present level decides the phase, so a level changed from elsewhere to anything
    // below maxlight makes the next phase bright.
    if (level < light.maxlight)
    {
        level = FlashLevel(light, light.maxlight);
        light.count = definition.bright_time_;
    }
    else
    {
        level = FlashLevel(light, light.minlight);
        light.count = definition.dark_time_;
    }
}

void ChangeLight(light_t &light)
{
    // A reference into the sector: the step functions write the light level directly through it.
    int &level = light.sector->props.lightlevel_i;
    switch (light.type->type_)
    {
    // Sets the level once and loads no count, so the light is finished afterwards.
    case kLightTypeSet:
        level = light.maxlight;
        break;
    case kLightTypeFade:
        StepFade(light, level);
        break;
    case kLightTypeFlicker:
        StepFlicker(light, level);
        break;
    case kLightTypeGlow:
        StepGlow(light, level);
        break;
    case kLightTypeFlash:
        StepFlash(light, level);
        break;
    case kLightTypeStrobe:
        StepStrobe(light, level);
        break;
    default:
        break;
    }
}

}  // namespace

void SetTaggedLightLevel(int tag, int level)
{
    for (sector_t *sector = FindSectorByTag(tag); sector != nullptr; sector = sector->tag_next)
    {
        // 0 asks for the brightest neighbour and 1 for the darkest; other values are used as
        // given. A sector without neighbours gets 0 or 255. The level found is kept for the next
        // sector of the tag.
        if (level == 0)
        {
            level = FindMaximumSurroundingLight(sector, 0);
        }
        if (level == 1)
            level = FindMinimumSurroundingLight(sector, 255);
        sector->props.lightlevel_i = level;
    }
}

bool AddSectorLight(sector_t *sector, const lightdef_c *definition)
{
    light_t *light = nullptr;
    for (light_t &candidate : active_lights)
    {
        // Takes over the first record that is finished or already belongs to this sector, so the
        // list does not grow with every light started.
        if (candidate.count == 0 || candidate.sector == sector)
        {
            light = &candidate;
            break;
        }
    }
    if (light == nullptr)
        light = NewLight();

    light->type = definition;
    light->sector = sector;
    light->direction = -1;
    const int current = sector->props.lightlevel_i;
    if (definition->type_ == kLightTypeSet || definition->type_ == kLightTypeFade)
    {
        // These two types run from the present level to level_, not between the sector's
        // neighbours as the others do.
        light->minlight = current;
        light->maxlight = definition->level_;
        light->count = definition->bright_time_;
        return true;
    }
    light->minlight = FindMinimumSurroundingLight(sector, current);
    light->maxlight = current;
    // Lights started in the same tic with the same sync_ get the same count. With sync_ 35 at
    // level time 80 it is 11; the + 1 keeps it from being 0, which would mark the light as
    // finished.
    if (definition->sync_ != 0)
        light->count = (level_time % definition->sync_) + 1;
    else
        light->count = definition->dark_time_;
    // With no darker neighbour both levels would be equal and nothing would blink, so the dark
    // phase goes to 0.
    if (definition->type_ == kLightTypeStrobe && light->minlight == light->maxlight)
        light->minlight = 0;
    return true;
}

light_t *NewLight()
{
    // The level set-up releases the lights through its slot: binding it with each one taken
    // means none outlives its level.
    level_thinker_releases.release_sector_lights = DestroyAllSectorLights;
    // A list does not move its elements, so the returned pointer stays valid as more lights are
    // added, until DestroyAllSectorLights.
    active_lights.emplace_back();
    return &active_lights.back();
}

void DestroyAllSectorLights()
{
    active_lights.clear();
}

void RunLights()
{
    for (light_t &light : active_lights)
    {
        // Skipping a count of 0 keeps finished lights still; decrementing one would take it below
        // 0 and back to life.
        if (light.count == 0 || light.type == nullptr || light.type->type_ == kLightTypeNone)
            continue;
        light.count--;
        if (light.count == 0)
            ChangeLight(light);
    }
}

int FindMinimumSurroundingLight(const sector_t *sector, int start)
{
    // start caps the result: passing the sector's own level gives that level when no neighbour is
    // darker.
    int level = start;
    for (int i = 0; i < sector->line_count; i++)
    {
        const sector_t *const other = SectorAcross(sector->lines[i], sector);
        if (other != nullptr)
            level = std::min(level, other->props.lightlevel_i);
    }
    return level;
}

int FindMaximumSurroundingLight(const sector_t *sector, int start)
{
    // start is the least result, so it is also the answer for a sector without neighbours.
    int level = start;
    for (int i = 0; i < sector->line_count; i++)
    {
        const sector_t *const other = SectorAcross(sector->lines[i], sector);
        if (other != nullptr)
            level = std::max(level, other->props.lightlevel_i);
    }
    return level;
}

void AddLightFollowsDoor(line_t *line)
{
    for (sector_t *sector = FindSectorByTag(line->tag); sector != nullptr;
         sector = sector->tag_next)
    {
        // The limits are taken once, from the light at this moment, so later changes in
        // neighbouring sectors do not shift them.
        const int own = sector->props.lightlevel_i;
        sector->light_low = FindMinimumSurroundingLight(sector, own);
        sector->light_high = FindMaximumSurroundingLight(sector, own);
    }
    light_follows_door.push_back({line->back_sector, line});
}

void ClearLightFollowsDoor()
{
    light_follows_door.clear();
}

void RunLightFollowsDoor()
{
    for (const LightFollowsDoor &record : light_follows_door)
    {
        // Once the door has no ceiling mover, the rooms keep the last level written.
        const plane_move_t *const mover =
            record.door_sector != nullptr ? record.door_sector->ceil_move : nullptr;
        if (mover != nullptr)
            LightDoorRooms(record, mover->startheight, mover->destheight);
    }
}

void LightDoorRooms(const LightFollowsDoor &record, float start_height, float destination_height)
{
    // Accepts only a rising move, which also rules out a division by 0 when both heights are
    // equal.
    if (record.door_sector == nullptr || !(destination_height > start_height))
        return;
    // For a door going from 0 to 128 with its ceiling at 64 the fraction is 0.5, and limits 96 and
    // 160 give 128. It is not clamped, so the ceiling must lie between the two heights for the
    // level to stay within the limits.
    const float fraction =
        (record.door_sector->c_h - start_height) / (destination_height - start_height);
    for (sector_t *sector = FindSectorByTag(record.line->tag); sector != nullptr;
         sector = sector->tag_next)
    {
        const float level =
            sector->light_low + fraction * (sector->light_high - sector->light_low);
        sector->props.lightlevel_i = static_cast<int>(level);
    }
}
