/*
 * Finds the lights and glows that can reach a box or a sector and hands them one by one to a
 * callback. Both walks share the same steps: drop what does not shine or is culled, cap the
 * radius, test the reach, make or resize the object's shader, then call back. By the time the
 * callback runs, the object's shader is therefore present and has the current radius. The two
 * walks follow the same link field, dynamic_light_next_, so an object can be in one light cell or
 * in one sector's glow list, but not both.
 */
#include "morv/render/light_walks.h"

#include <algorithm>
#include <cmath>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/view_state.h"
#include "morv/render/light_shader.h"
#include "morv/world/blockmap.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

// The range 0 to 4 gives caps of 32 to 512 units. The top value equals one light cell, which the
// box walk relies on when it looks a single cell beyond the box.
ConsoleVariable max_dynamic_light_radius("max_dynamic_light_radius", "4",
                                         kConsoleVariableFlagArchive, ApplyMaxDynamicLightRadius,
                                         0, 4);

namespace
{
// Computes 2^(value + 5): 0 gives 32, 2 gives 128 and 4 gives 512.
float RadiusCap(int value)
{
    return std::ldexp(1.0f, value + 5);
}

// Steps 1 and 2: the light shines and is not culled.
bool ShinesInView(const MapObject *mo)
{
    KRI_ASSERT(mo->state_);
    // Forced fullbright excuses a light from the brightness and radius tests, but not from the
    // distance culling below.
    if (!mo->info_->force_fullbright_ &&
        !(mo->state_->bright > 0 && mo->dynamic_light_.dlight_qty > 0))
        return false;
    if (draw_culling.value_ != 0 &&
        DistanceBetweenPoints(view_state.x_, view_state.y_, mo->x, mo->y) >
            renderer_far_clip.float_value_)
        return false;
    return true;
}

// Step 5: the light's shader at the radius, made by the factory on first use.
void GiveShader(MapObject *mo, float radius, LightShader *(*create)(MapObject *, float))
{
    // A reference to the object's own field, so that the new shader is stored there. The factory
    // matters on first use alone; an existing shader keeps its kind and just changes radius.
    LightShader *&shader = mo->dynamic_light_.shader;
    if (shader != nullptr)
        shader->SetRadius(radius);
    else
        shader = create(mo, radius);
}

// The first line of the sector, in its line order, that the glow's square straddles.
line_t *FindStraddledLine(const MapObject *mo, const sector_t *sector)
{
    for (int i = 0; i < sector->line_count; i++)
    {
        // A result of -1 means the thing's square lies on both sides of the line.
        if (SideOfLineForThing(*mo, *sector->lines[i]) == -1)
            return sector->lines[i];
    }
    return nullptr;
}
}  // namespace

float CappedLightRadius(const MapObject *mo)
{
    return std::min(mo->dynamic_light_.dlight_qty, RadiusCap(max_dynamic_light_radius.value_));
}

void ForEachDynamicLightInBox(float x1, float y1, float z1, float x2, float y2, float z2,
                              DynamicLightCallback callback, void *data)
{
    if (dynamic_light_blockmap_things == nullptr)
        return;
    const auto cell_of = [](float value, float origin) {
        return static_cast<int>(value - origin) / kLightBlockmapUnitSize;
    };
    const int last_column = dynamic_light_blockmap_width - 1;
    const int last_row = dynamic_light_blockmap_height - 1;
    // Objects are filed by their centre, so a light in a neighbouring cell can still reach the
    // box. With origin 0, a box from x 700 to 900 lies in column 1 and columns 0 to 2 are
    // searched, clamped to the map.
    const int left = std::clamp(cell_of(x1, blockmap_origin_x) - 1, 0, last_column);
    const int right = std::clamp(cell_of(x2, blockmap_origin_x) + 1, 0, last_column);
    const int bottom = std::clamp(cell_of(y1, blockmap_origin_y) - 1, 0, last_row);
    const int top = std::clamp(cell_of(y2, blockmap_origin_y) + 1, 0, last_row);
    for (int row = bottom; row <= top; row++)
    {
        for (int column = left; column <= right; column++)
        {
            MapObject *next;
            for (MapObject *mo = dynamic_light_blockmap_things[row * dynamic_light_blockmap_width + column];
                 mo != nullptr; mo = next)
            {
                // The link is read before the callback runs, so the walk goes on even if the
                // callback unlinks this object.
                next = mo->dynamic_light_next_;
                if (!ShinesInView(mo))
                    continue;
                const float radius = CappedLightRadius(mo);
                // Compares the box with the light's bounding cube. Mere touching does not count: a
                // light at x 0 with radius 128 misses a box starting at x 128.
                if (!(x1 < mo->x + radius && x2 > mo->x - radius && y1 < mo->y + radius &&
                      y2 > mo->y - radius && z1 < mo->z + radius && z2 > mo->z - radius))
                    continue;
                GiveShader(mo, radius, CreatePointLightShader);
                callback(mo, data);
            }
        }
    }
}

void ForEachSectorGlow(sector_t *sector, float, float, float z1, float, float, float z2,
                       DynamicLightCallback callback, void *data)
{
    MapObject *next;
    for (MapObject *mo = sector->glow_things; mo != nullptr; mo = next)
    {
        next = mo->dynamic_light_next_;
        if (!ShinesInView(mo))
            continue;
        const float radius = CappedLightRadius(mo);
        MapObjectDynamicLight &light = mo->dynamic_light_;
        switch (mo->info_->glow_type_)
        {
            case kGlowTypeFloor:
                // Here continue moves on to the next glow without calling back. With the floor at
                // 0 and radius 64, a box whose bottom is at 64 or higher is out of reach.
                if (z1 >= sector->f_h + radius)
                    continue;
                GiveShader(mo, radius, CreateSectorGlowShader);
                break;
            case kGlowTypeCeiling:
                if (z2 <= sector->c_h - radius)
                    continue;
                GiveShader(mo, radius, CreateSectorGlowShader);
                break;
            case kGlowTypeWall:
                // The line is searched for until the shader exists. It must be known before
                // GiveShader, because the wall glow's constructor asserts it.
                if (light.shader == nullptr)
                {
                    if (light.glow_wall_missing)
                        continue;
                    if (light.glow_wall == nullptr)
                        light.glow_wall = FindStraddledLine(mo, sector);
                    if (light.glow_wall == nullptr)
                    {
                        // Remembers the failed search, so the sector's lines are not tested again
                        // on later walks.
                        light.glow_wall_missing = true;
                        continue;
                    }
                }
                GiveShader(mo, radius, CreateWallGlowShader);
                break;
            // Other glow types get no height test, and the sector glow shader measures them from
            // the ceiling.
            default:
                GiveShader(mo, radius, CreateSectorGlowShader);
                break;
        }
        callback(mo, data);
    }
}

void ApplyMaxDynamicLightRadius(ConsoleVariable *variable)
{
    const float cap = RadiusCap(variable->value_);
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        // Works from dlight_qty and not from the shader's present radius, so raising the cap again
        // brings back the larger size.
        if (mo->dynamic_light_.shader != nullptr)
            mo->dynamic_light_.shader->SetRadius(std::min(mo->dynamic_light_.dlight_qty, cap));
    }
}
