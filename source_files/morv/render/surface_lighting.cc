// The lighting of walls, planes and flood fills.

#include "morv/render/surface_lighting.h"

#include <algorithm>
#include <cmath>

#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/render/light_shader.h"
#include "morv/render/mirrors.h"
#include "morv/render/planes.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

// Turns filled wall, plane and flood descriptors into vertices for a light shader, and adds
// additive units for the dynamic lights and glows that may touch them. A light callback takes the
// map object's shader, asks whether light passes are wanted, tests the side where that applies,
// then calls EmitWorldUnits with the descriptor and the matching vertex callback. The vertex
// callbacks read swirl_mode and view_state as they run, so these must stay the same between the
// base pass and the light passes of a surface, or the layers no longer match. A flood fill keeps
// one row of vertices at a time, so a row must be emitted before the next is built.
int swirl_mode = 0;
bool thick_liquid = false;

namespace
{
constexpr int kLeastFullbrightLight = 250;  // a view this bright draws no light passes
// Both blend bits are cleared before the additive one is set, so an alpha-blended surface does not
// carry its own blend into the light pass. Other bits of the surface's blending stay.
constexpr int kBlendingLightPassCleared = kBlendingAlpha | kBlendingAdd;
constexpr double kRadiansPerBAM = 2 * 3.14159265358979323846 / 4294967296.0;

uint8_t ClampChannel(float value)
{
    // The negated test also catches NaN, which std::min could let through to an undefined
    // conversion to a byte.
    if (!(value > 0))
        return 0;
    // The fraction is cut, not rounded: 127.5 gives 127, and 300 gives 255.
    return static_cast<uint8_t>(std::min(value, 255.0f));
}

// The surface colour of a vertex: the base colour times the view's light multipliers, alpha
// kept. The second swirl layer takes the multipliers against the base instead.
void SetSurfaceColour(PackedColour base, PackedColour *colour)
{
    const float multipliers[3] = {view_state.light_red_, view_state.light_green_,
                                  view_state.light_blue_};
    const uint8_t channels[3] = {GetPackedRed(base), GetPackedGreen(base), GetPackedBlue(base)};
    uint8_t result[3];
    for (int channel = 0; channel < 3; channel++)
    {
        // A zero channel is answered before the division; otherwise a positive multiplier over
        // zero would be infinite and clamp to 255, turning black to full brightness.
        if (swirl_mode == 2)
            result[channel] = channels[channel] == 0
                                  ? 0
                                  : ClampChannel(multipliers[channel] * 255 / channels[channel]);
        else
            result[channel] = ClampChannel(channels[channel] * multipliers[channel]);
    }
    *colour = MakePackedColour(result[0], result[1], result[2], GetPackedAlpha(*colour));
}

void CopyVector(const float *from, float *to)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// The light passes' blending: the surface's without its own blend, added onto the frame.
int AdditiveBlending(int blending)
{
    return (blending & ~kBlendingLightPassCleared) | kBlendingAdd;
}

// The light callbacks call this before they ask whether passes are wanted, so a light without a
// shader asserts even while light passes are off.
LightShader *ShaderOfLight(MapObject *mo)
{
    KRI_ASSERT(mo->dynamic_light_.shader);
    return mo->dynamic_light_.shader;
}

// Lights that pass through surfaces, and lights in a sector with vertex slopes (whose
// surfaces have no single side), skip the side tests.
bool SkipsSideTest(const MapObject *mo)
{
    if (mo->info_->dlight_.leaky_)
        return true;
    // A light that has no subsector counts as having no vertex slopes and still takes the side
    // test.
    const sector_t *sector = mo->subsector_ != nullptr ? mo->subsector_->sector : nullptr;
    return sector != nullptr && (sector->floor_vertex_slope || sector->ceil_vertex_slope);
}

// The light's position for the side tests, carried through the draw-time mirror set as the
// surfaces are.
void LightPosition(const MapObject *mo, float *x, float *y)
{
    *x = mo->x;
    *y = mo->y;
    draw_mirror_set.TransformCoordinate(x, y);
}

// The light's middle height is on the lit side of a plane at height a: above a floor
// (normal z +1), below a ceiling.
bool IsOnLitSide(const MapObject *mo, float normal_z, float a)
{
    // Both comparisons are strict, so a middle exactly at the plane's height lights neither a
    // floor nor a ceiling. With z 40 and height 16 the middle is 48: a floor at 47 is lit, one at
    // 48 is not.
    const float middle = mo->z + mo->height / 2;
    return normal_z > 0 ? middle > a : middle < a;
}

// The height of a plane at (x, y): its flat height plus its plane slope there.
float PlaneHeightAt(float height, const SlopePlane *slope, float x, float y)
{
    if (slope == nullptr)
        return height;
    const float dx = slope->x2 - slope->x1, dy = slope->y2 - slope->y1;
    const float length_squared = dx * dx + dy * dy;
    // A slope line without length has no direction to project on, so its first delta applies
    // everywhere and the division below is avoided.
    if (!(length_squared > 0))
        return height + slope->delta_z1;
    // t is the point's projection on the slope line, 0 at its first end and 1 at its second, and
    // is not clamped, so the plane goes on beyond both ends. For a line from (0, 0) to (100, 0),
    // deltas 0 and 50 and height 10, x = 25 gives t = 0.25 and a height of 22.5.
    const float t = ((x - slope->x1) * dx + (y - slope->y1) * dy) / length_squared;
    return height + slope->delta_z1 + t * (slope->delta_z2 - slope->delta_z1);
}

void EmitWallPass(LightShader *shader, WallSurface *wall)
{
    const SurfacePass &pass = wall->pass;
    shader->EmitWorldUnits(wall->shape, wall->vertex_count, pass.texture, pass.alpha, pass.pass,
                           AdditiveBlending(pass.blending), pass.masked, wall, WallVertexCallback);
}

void EmitPlanePass(LightShader *shader, PlaneSurface *plane)
{
    const SurfacePass &pass = plane->pass;
    shader->EmitWorldUnits(plane->shape, plane->vertex_count, pass.texture, pass.alpha, pass.pass,
                           AdditiveBlending(pass.blending), pass.masked, plane,
                           PlaneVertexCallback);
}
}  // namespace

void WallVertexCallback(void *data, int vertex_index, float *position, PackedColour *colour,
                        float *texture_coordinates, float *normal, float *lit_position)
{
    const WallSurface *wall = static_cast<const WallSurface *>(data);
    // The position is filled first because the texture coordinates, the swirl and the lit position
    // are all worked out from it.
    CopyVector(wall->vertices[vertex_index], position);
    CopyVector(wall->normal, normal);
    SetSurfaceColour(wall->base_colour, colour);
    // Dividing by the larger component keeps axis-aligned walls away from a division by zero; the
    // direction must not be zero in both. For direction (0, 64), reference y 128 and vertex y 160,
    // along is 0.5, measured in lengths of the direction vector.
    const float along = std::fabs(wall->direction_y) > std::fabs(wall->direction_x)
                            ? (position[1] - wall->reference_y) / wall->direction_y
                            : (position[0] - wall->reference_x) / wall->direction_x;
    texture_coordinates[0] = along * wall->s_scale + wall->s_offset;
    texture_coordinates[1] = position[2] * wall->t_scale + wall->t_offset;
    if (swirl_mode > 0)
        ComputeSwirl(texture_coordinates, position);
    CopyVector(position, lit_position);
}

void PlaneVertexCallback(void *data, int vertex_index, float *position, PackedColour *colour,
                         float *texture_coordinates, float *normal, float *lit_position)
{
    const PlaneSurface *plane = static_cast<const PlaneSurface *>(data);
    CopyVector(plane->vertices[vertex_index], position);
    CopyVector(plane->normal, normal);
    SetSurfaceColour(plane->base_colour, colour);
    float g = position[0] + plane->x_offset;
    float h = position[1] + plane->y_offset;
    // The offsets are already added, so the turn is about the origin of the shifted flat and turns
    // the offsets too. A rotation of 0x40000000 is a quarter turn and takes (1, 0) to (0, 1).
    if (plane->rotation != 0)
    {
        const double angle = plane->rotation * kRadiansPerBAM;
        const float c = static_cast<float>(std::cos(angle)),
                    s = static_cast<float>(std::sin(angle));
        // Held apart because the next line still needs the unturned g.
        const float turned_g = c * g - s * h;
        h = s * g + c * h;
        g = turned_g;
    }
    // Coordinates are first put in image repeats, then through the 2 x 2 matrix: g = 96 on a width
    // of 64 is 1.5 repeats.
    texture_coordinates[0] =
        g / plane->width * plane->matrix[0] + h / plane->height * plane->matrix[1];
    texture_coordinates[1] =
        g / plane->width * plane->matrix[2] + h / plane->height * plane->matrix[3];
    if (swirl_mode > 0)
        ComputeSwirl(texture_coordinates, position);
    // The bob comes after the mapping and the swirl, so the texture does not shift with the
    // height, and before the lit position, so light is measured at the moved vertex.
    if (plane->bob_amplitude > 0)
        position[2] += plane->bob_amplitude * view_state.swirl_sine_;
    CopyVector(position, lit_position);
}

void FloodVertexCallback(void *data, int vertex_index, float *position, PackedColour *colour,
                         float *texture_coordinates, float *normal, float *lit_position)
{
    const FloodSurface *flood = static_cast<const FloodSurface *>(data);
    CopyVector(flood->vertices[vertex_index], position);
    CopyVector(flood->normal, normal);
    SetSurfaceColour(flood->base_colour, colour);
    // The point of the flat that the eye sees through this vertex. A vertex at eye height
    // sees no point of the plane: it is mapped where it stands.
    const float eye[3] = {flood->eye_x, flood->eye_y, flood->eye_z};
    const float below_eye = eye[2] - position[2];
    float k = 1;
    // k stretches the line from the eye through the vertex until it meets the plane. With the eye
    // at height 40, the vertex at 20 and the plane at 0, k is 2, so a vertex 100 units away maps
    // to the flat 200 units away.
    if (std::fabs(below_eye) > 1e-4f)
        k = (eye[2] - flood->plane_height) / below_eye;
    const float px = eye[0] + k * (position[0] - eye[0]);
    const float py = eye[1] + k * (position[1] - eye[1]);
    // The vertex is drawn in the gap but lit as the point of the flat it shows, so light falls on
    // the flood as it would on a plane there.
    lit_position[0] = px;
    lit_position[1] = py;
    lit_position[2] = flood->plane_height;
    const float u = (px + flood->x_offset) / flood->width;
    const float v = (py + flood->y_offset) / flood->height;
    texture_coordinates[0] = u * flood->matrix[0] + v * flood->matrix[1];
    texture_coordinates[1] = u * flood->matrix[2] + v * flood->matrix[3];
}

void BuildFloodStrip(FloodSurface *flood, int row)
{
    const float gap = flood->top - flood->bottom;
    const float bottom = flood->bottom + gap * row / flood->rows;
    // The same formula as the bottom with row + 1, so neighbouring rows meet at one height. A gap
    // from 0 to 64 in 4 rows puts row 1 between 16 and 32. rows must not be 0.
    const float top = flood->bottom + gap * (row + 1) / flood->rows;
    // The limit keeps the loop inside the vertices array. The limited count is also the divisor
    // below, so a strip with fewer columns still spans the whole seg; it must be at least 1.
    const int columns = std::min(flood->columns, kMaximumFloodVertices);
    for (int column = 0; column <= columns; column++)
    {
        const float x = flood->x1 + (flood->x2 - flood->x1) * column / columns;
        const float y = flood->y1 + (flood->y2 - flood->y1) * column / columns;
        // Lower and upper vertices alternate, the order a quad strip needs.
        float *lower = flood->vertices[2 * column];
        float *upper = flood->vertices[2 * column + 1];
        lower[0] = upper[0] = x;
        lower[1] = upper[1] = y;
        lower[2] = bottom;
        upper[2] = top;
    }
    flood->vertex_count = 2 * (columns + 1);
}

void WallLightCallback(MapObject *mo, void *data)
{
    LightShader *shader = ShaderOfLight(mo);
    if (!DynamicLightPassesWanted())
        return;
    WallSurface *wall = static_cast<WallSurface *>(data);
    if (!SkipsSideTest(mo) && !wall->skip_side_test)
    {
        float x, y;
        LightPosition(mo, &x, &y);
        // The sign of this cross product tells the side of the line, so the direction needs no
        // unit length. With the reference at (0, 0) and direction (0, 64), a light at x = 10 gives
        // 640 and passes, one at x = -10 gives -640 and is dropped. A light exactly on the line
        // passes.
        const float side = (x - wall->reference_x) * wall->direction_y -
                           (y - wall->reference_y) * wall->direction_x;
        if (!(side >= 0))
            return;
    }
    EmitWallPass(shader, wall);
}

void PlaneLightCallback(MapObject *mo, void *data)
{
    LightShader *shader = ShaderOfLight(mo);
    if (!DynamicLightPassesWanted())
        return;
    PlaneSurface *plane = static_cast<PlaneSurface *>(data);
    if (!SkipsSideTest(mo))
    {
        // On a sloped plane the height is taken at the light's own x and y, so a single light can
        // be above one part of the slope's range and still be judged by the part level with it.
        const float a = PlaneHeightAt(plane->plane_height, plane->slope, mo->x, mo->y);
        if (!IsOnLitSide(mo, plane->normal[2], a))
            return;
    }
    EmitPlanePass(shader, plane);
}

void FloodLightCallback(MapObject *mo, void *data)
{
    LightShader *shader = ShaderOfLight(mo);
    if (!DynamicLightPassesWanted())
        return;
    FloodSurface *flood = static_cast<FloodSurface *>(data);
    // The plane is flat, so one test before the loop decides for every row.
    if (!SkipsSideTest(mo) && !IsOnLitSide(mo, flood->normal[2], flood->plane_height))
        return;
    const SurfacePass &pass = flood->pass;
    for (int row = 0; row < flood->rows; row++)
    {
        // Each row overwrites the vertices of the one before, so building and emitting must stay
        // paired in this order.
        BuildFloodStrip(flood, row);
        shader->EmitWorldUnits(GL_QUAD_STRIP, flood->vertex_count, pass.texture, pass.alpha,
                               pass.pass, AdditiveBlending(pass.blending), pass.masked, flood,
                               FloodVertexCallback);
    }
}

// Unlike WallLightCallback, a glow takes no side test: its position is not looked at here.
void WallGlowCallback(MapObject *mo, void *data)
{
    LightShader *shader = ShaderOfLight(mo);
    if (DynamicLightPassesWanted())
        EmitWallPass(shader, static_cast<WallSurface *>(data));
}

void PlaneGlowCallback(MapObject *mo, void *data)
{
    LightShader *shader = ShaderOfLight(mo);
    if (DynamicLightPassesWanted())
        EmitPlanePass(shader, static_cast<PlaneSurface *>(data));
}

bool DynamicLightPassesWanted()
{
    return dlights != 0 && view_state.view_extra_light_ < kLeastFullbrightLight;
}
