// Floors, ceilings and flood fills of the visible subsectors, and the liquid swirl.

#include "morv/render/planes.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ddf/sector_type.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/draw_pools.h"
#include "morv/render/light_walks.h"
#include "morv/render/mirrors.h"
#include "morv/render/surface_lighting.h"
#include "morv/render/visible_subsectors.h"
#include "morv/render/walls.h"
#include "morv/world/level_records.h"

namespace
{
constexpr float kLeastTranslucency = 0.01f;  // a surface clearer than this is not drawn
constexpr float kVertexHeightLow = -32768, kVertexHeightHigh = 32767;
constexpr float kParallaxAlpha = 0.33f;
constexpr float kParallaxOffset = 25;
constexpr float kFloodPieceSize = 16;  // pieces are split until no side is longer
constexpr int kMaximumFloodPieces = 64;

// Room for the corners of a plane of `count` vertices: one buffer for every plane, grown to
// the largest subsector drawn so far, so that a plane runs through all of its corners.
float (*PlaneVertexBuffer(int count))[3]
{
    static std::unique_ptr<float[][3]> buffer;
    static int capacity = 0;
    if (count > capacity)
    {
        capacity = std::max(count, 2 * capacity);
        buffer.reset(new float[capacity][3]);
    }
    return buffer.get();
}

bool IsSkyFlat(const surface_t *surface)
{
    return surface->image != nullptr && surface->image == sky_flat_image;
}

// The height a plane slope adds at (x, y): its two heights blended along its segment.
float SlopeHeight(const SlopePlane *slope, float x, float y)
{
    const float dx = slope->x2 - slope->x1, dy = slope->y2 - slope->y1;
    const float length_squared = dx * dx + dy * dy;
    if (!(length_squared > 0))
        return slope->delta_z1;
    const float t = ((x - slope->x1) * dx + (y - slope->y1) * dy) / length_squared;
    return slope->delta_z1 + t * (slope->delta_z2 - slope->delta_z1);
}

// The texture mapping that planes and flood fills share: image size through its scale, the
// matrix rows over the draw-time mirror set's horizontal scales, and the offsets blended
// between tics and wrapped.
struct FlatMapping
{
    float width, height;
    float matrix[4];
    float x_offset, y_offset;
};

FlatMapping MapFlat(const surface_t *surface)
{
    const Image *const image = surface->image;
    FlatMapping mapping;
    mapping.width = image->width_ * image->scale_x_;
    mapping.height = image->height_ * image->scale_y_;
    mapping.matrix[0] = surface->x_mat[0];
    mapping.matrix[1] = surface->x_mat[1];
    mapping.matrix[2] = surface->y_mat[0];
    mapping.matrix[3] = surface->y_mat[1];
    const float xy_scale = draw_mirror_set.ProductOfXYScales();
    for (float &value : mapping.matrix)
        value /= xy_scale;
    mapping.x_offset = SurfaceScrollOffset(surface, 0, image->width_);
    mapping.y_offset = SurfaceScrollOffset(surface, 1, image->height_);
    return mapping;
}

// Step 2 of a plane: the surface's own properties, else the slice's; the render sector's
// for the outermost floor and ceiling of a subsector drawn through one.
region_properties_t *PlaneProperties(const VisibleFloor *slice, const surface_t *surface,
                                     int face)
{
    if (surface->override_p != nullptr)
        return surface->override_p;
    const Subsector *const subsector = current_subsector;
    if (subsector != nullptr && subsector->deep_water_sector != nullptr &&
        subsector->sector->heightsec == nullptr)
    {
        const bool outermost = face > 0 ? slice->previous == nullptr : slice->next == nullptr;
        if (outermost)
            return subsector->deep_water_sector->p;
    }
    return slice->props;
}

// Step 4: whether the plane shows a face to the eye at all.
bool IsPlaneFacingDrawn(const VisibleFloor *slice, const sector_t *sector, int face, float h,
                        const SlopePlane *slope)
{
    const bool visible_side = face > 0 ? h < view_state.z_ : h >= view_state.z_;
    const bool inverted = slice->f_h > slice->c_h;
    if (visible_side)
        return !(inverted && slope == nullptr && !sector->ceil_vertex_slope);
    if (slope != nullptr)
        return true;
    return sector->floor_vertex_slope && (!inverted || sector->ceil_vertex_slope);
}

int SubsectorSegCount(const Subsector *subsector)
{
    int count = 0;
    for (const Seg *seg = subsector->segs; seg != nullptr; seg = seg->sub_next)
        count++;
    return count;
}

// A vertex's height on the plane: its own vertex-slope height when the plane has vertex
// slopes and the vertex gives one, the slope's height there, else the flat height.
float PlaneVertexHeight(const Vertex *vertex, bool vertex_slopes, int face, float h,
                        const SlopePlane *slope)
{
    if (vertex_slopes)
    {
        const float own = face > 0 ? vertex->zfloor : vertex->zceiling;
        return own > kVertexHeightLow && own < kVertexHeightHigh ? own : h;
    }
    if (slope != nullptr)
        return h + SlopeHeight(slope, vertex->x, vertex->y);
    return h;
}

// The swirl amplitude of the current layer, signed: the second layer's terms are subtracted.
float SwirlAmplitude()
{
    if (swirling_flats != 3)
        return 0.05f;
    if (swirl_mode == 2)
        return thick_liquid ? 0.0f : -0.015f;
    return thick_liquid ? 0.05f : 0.025f;
}

float SwirlSine(float k)
{
    return sine_table[((static_cast<int>(k) % 1024) + 1024) % 1024];
}

// The heights a flood fill compares: the sector's own interpolated heights, or those of its
// height sector, or for the front those of the subsector's render sector.
void FloodHeights(const sector_t *sector, const Subsector *subsector, float *floor,
                  float *ceiling)
{
    const sector_t *source = sector;
    if (sector->heightsec != nullptr)
        source = sector->heightsec;
    else if (subsector != nullptr && subsector->deep_water_sector != nullptr)
        source = subsector->deep_water_sector;
    *floor = source->i_f_h;
    *ceiling = source->i_c_h;
}

// Where the eye sees the point (x, y, z) on the plane at height.
void ProjectOntoPlane(float x, float y, float z, float height, float *px, float *py)
{
    const float below_eye = view_state.z_ - z;
    float k = 1;
    if (std::fabs(below_eye) > 1e-4f)
        k = (view_state.z_ - height) / below_eye;
    *px = view_state.x_ + k * (x - view_state.x_);
    *py = view_state.y_ + k * (y - view_state.y_);
}
}  // namespace

void ComputeSwirl(float *uv, const float *position)
{
    float time = view_state.swirl_time_;
    if (thick_liquid)
        time *= 0.5f;
    const float amplitude = SwirlAmplitude();
    uv[0] += amplitude * SwirlSine((time + (position[0] + position[2]) / 1024.0f) * 1024.0f);
    uv[1] += amplitude * SwirlSine((time + position[1] / 1024.0f) * 1024.0f);
}

void DrawPlane(VisibleFloor *slice, surface_t *surface, int face, float height)
{
    // h is where the plane shows through the draw-time mirror set; the level's own heights
    // serve the light queries.
    const float h = draw_mirror_set.TransformedHeight(height);
    if (surface == nullptr || surface->image == nullptr || IsSkyFlat(surface))
        return;
    Subsector *const subsector = current_subsector;
    KRI_ASSERT(subsector);
    sector_t *const sector = subsector->sector;
    region_properties_t *const properties = PlaneProperties(slice, surface, face);
    const SlopePlane *slope = nullptr;
    if (face > 0 && slice->is_lowest)
        slope = sector->floor_slope;
    else if (face < 0 && slice->is_highest)
        slope = sector->ceil_slope;
    if (surface->translucency < kLeastTranslucency)
        return;
    if (!IsPlaneFacingDrawn(slice, sector, face, h, slope))
        return;

    Image *const image = surface->image;
    int blending;
    bool solid;
    ChooseSurfaceBlending(image, surface->translucency, &blending, &solid);
    if (solid != IsSolidPass())
        return;
    const int seg_count = SubsectorSegCount(subsector);
    if (seg_count <= 2)
        return;

    const bool vertex_slopes = face > 0 ? sector->floor_vertex_slope : sector->ceil_vertex_slope;
    float(*const vertices)[3] = PlaneVertexBuffer(seg_count);
    int count = 0;
    float box_low_x = 0, box_low_y = 0, box_high_x = 0, box_high_y = 0;
    float low_z = height, high_z = height;
    for (const Seg *seg = subsector->segs; seg != nullptr; seg = seg->sub_next)
    {
        const Vertex *const vertex = seg->vert1;
        const float z = PlaneVertexHeight(vertex, vertex_slopes, face, height, slope);
        vertices[count][0] = vertex->x;
        vertices[count][1] = vertex->y;
        vertices[count][2] = draw_mirror_set.TransformedHeight(z);
        draw_mirror_set.TransformCoordinate(&vertices[count][0], &vertices[count][1]);
        if (count == 0)
        {
            box_low_x = box_high_x = vertex->x;
            box_low_y = box_high_y = vertex->y;
        }
        box_low_x = std::min(box_low_x, vertex->x);
        box_high_x = std::max(box_high_x, vertex->x);
        box_low_y = std::min(box_low_y, vertex->y);
        box_high_y = std::max(box_high_y, vertex->y);
        low_z = std::min(low_z, z);
        high_z = std::max(high_z, z);
        count++;
    }

    const FlatMapping mapping = MapFlat(surface);
    PlaneSurface plane = {};
    plane.vertices = vertices;
    plane.vertex_count = count;
    plane.shape = GL_POLYGON;
    plane.base_colour = 0xFFFFFFFFu;
    plane.normal[2] = h < view_state.z_ ? 1.0f : -1.0f;
    plane.width = mapping.width;
    plane.height = mapping.height;
    std::copy(mapping.matrix, mapping.matrix + 4, plane.matrix);
    plane.x_offset = mapping.x_offset;
    plane.y_offset = mapping.y_offset;
    plane.rotation = surface->rotation;
    plane.plane_height = height;
    plane.slope = slope;
    const SectorType *const special = properties->special;
    if (special != nullptr)
        plane.bob_amplitude = face > 0 ? special->floor_bob_ : special->ceiling_bob_;
    const GLuint texture = GetImageTexture(image, true, view_state.view_colourmap_);
    const bool masked = (blending & kBlendingMasked) != 0;
    int pass = 0;
    plane.pass = {texture, surface->translucency, blending, masked, &pass};
    frame_statistics.draw_planes++;

    const bool liquid = image->liquid_type_ != kLiquidNone;
    thick_liquid = image->liquid_type_ == kLiquidThick;
    swirl_mode = liquid && swirling_flats > 1 ? 1 : 0;
    ColourmapShader *const shader = GetColourmapShader(properties, 0, sector);
    shader->EmitWorldUnits(GL_POLYGON, count, texture, surface->translucency, &pass, blending,
                           masked, &plane, PlaneVertexCallback);
    if (liquid && swirling_flats == 3)
    {
        // The parallax layer: the second swirl layer, a third opaque, offsets moved by 25.
        swirl_mode = 2;
        plane.x_offset += kParallaxOffset;
        plane.y_offset += kParallaxOffset;
        plane.pass.alpha = kParallaxAlpha;
        plane.pass.blending = kBlendingMasked | kBlendingAlpha;
        shader->EmitWorldUnits(GL_POLYGON, count, texture, kParallaxAlpha, &pass,
                               kBlendingMasked | kBlendingAlpha, masked, &plane,
                               PlaneVertexCallback);
    }
    if (DynamicLightPassesWanted())
    {
        ForEachDynamicLightInBox(box_low_x, box_low_y, low_z, box_high_x, box_high_y, high_z,
                                 PlaneLightCallback, &plane);
        ForEachSectorGlow(sector, box_low_x, box_low_y, low_z, box_high_x, box_high_y, high_z,
                          PlaneGlowCallback, &plane);
    }
    swirl_mode = 0;
}

void DrawSegFloodFills(Seg *seg, VisibleFloor *slice)
{
    if (!IsSolidPass() || debug_hall_of_mirrors.value_ != 0)
        return;
    const side_t *const side = seg->sidedef;
    sector_t *const back = seg->back_sector;
    if (side == nullptr || back == nullptr || seg->linedef->side[1] == nullptr)
        return;
    if (side->bottom.image != nullptr && side->top.image != nullptr)
        return;
    float front_floor, front_ceiling, back_floor, back_ceiling;
    FloodHeights(side->sector, current_subsector, &front_floor, &front_ceiling);
    FloodHeights(back, nullptr, &back_floor, &back_ceiling);
    const float eye = view_state.z_;
    if (slice->is_lowest && side->bottom.image == nullptr && side->middle.image == nullptr &&
        back_floor > front_floor && back_floor < eye)
        DrawFloodPlane(back, +1, front_floor, back_floor);
    if (slice->is_highest && side->top.image == nullptr && back_ceiling < front_ceiling &&
        back_ceiling > eye)
        DrawFloodPlane(back, -1, back_ceiling, front_ceiling);
}

void SplitFloodGap(float width, float height, int *columns, int *rows)
{
    int nc = 1, nr = 1;
    float u = width, v = height;
    while ((u > kFloodPieceSize || v > kFloodPieceSize) && nc * nr < kMaximumFloodPieces)
    {
        if (nc >= kMaximumFloodVertices)
        {
            if (nr >= kMaximumFloodVertices)
                break;
            nr *= 2;
            v /= 2;
        }
        else if (u >= v)
        {
            nc *= 2;
            u /= 2;
        }
        else
        {
            nr *= 2;
            v /= 2;
        }
    }
    *columns = nc;
    *rows = nr;
}

void DrawFloodPlane(sector_t *sector, int face, float bottom, float top)
{
    // Nothing is flooded while the eye looks through a mirror.
    if (draw_mirror_set.HasActiveEntries())
        return;
    surface_t *const surface = face > 0 ? &sector->floor : &sector->ceil;
    const Seg *const seg = current_seg;
    if (surface->image == nullptr || IsSkyFlat(surface) ||
        surface->translucency < kLeastTranslucency || sector->i_f_h >= sector->i_c_h)
        return;
    if (seg == nullptr || seg->linedef == nullptr ||
        seg->linedef->front_sector == seg->linedef->back_sector)
        return;

    region_properties_t *const properties =
        surface->override_p != nullptr ? surface->override_p : sector->p;
    const FlatMapping mapping = MapFlat(surface);
    FloodSurface flood = {};
    flood.x1 = seg->vert1->x;
    flood.y1 = seg->vert1->y;
    flood.x2 = seg->vert2->x;
    flood.y2 = seg->vert2->y;
    flood.bottom = bottom;
    flood.top = top;
    SplitFloodGap(seg->length, top - bottom, &flood.columns, &flood.rows);
    KRI_ASSERT(flood.columns <= kMaximumFloodVertices);
    flood.plane_height = face > 0 ? top : bottom;
    flood.eye_x = view_state.x_;
    flood.eye_y = view_state.y_;
    flood.eye_z = view_state.z_;
    flood.base_colour = 0xFFFFFFFFu;
    flood.normal[2] = static_cast<float>(face);
    flood.width = mapping.width;
    flood.height = mapping.height;
    std::copy(mapping.matrix, mapping.matrix + 4, flood.matrix);
    flood.x_offset = mapping.x_offset;
    flood.y_offset = mapping.y_offset;
    const GLuint texture = GetImageTexture(surface->image, true, view_state.view_colourmap_);
    int pass = 0;
    flood.pass = {texture, 1.0f, kBlendingNone, false, &pass};

    ColourmapShader *const shader = GetColourmapShader(properties, 0, sector);
    for (int row = 0; row < flood.rows; row++)
    {
        BuildFloodStrip(&flood, row);
        shader->EmitWorldUnits(GL_QUAD_STRIP, flood.vertex_count, texture, 1.0f, &pass,
                               kBlendingNone, false, &flood, FloodVertexCallback);
    }
    if (!DynamicLightPassesWanted())
        return;
    // The box of what the gap shows of the plane: the seg's ends seen from the eye at both
    // edges of the gap, projected onto the plane.
    float low_x = flood.x1, high_x = flood.x1, low_y = flood.y1, high_y = flood.y1;
    for (const float z : {bottom, top})
    {
        for (int end = 0; end < 2; end++)
        {
            float px, py;
            ProjectOntoPlane(end == 0 ? flood.x1 : flood.x2, end == 0 ? flood.y1 : flood.y2, z,
                             flood.plane_height, &px, &py);
            low_x = std::min(low_x, px);
            high_x = std::max(high_x, px);
            low_y = std::min(low_y, py);
            high_y = std::max(high_y, py);
        }
    }
    ForEachDynamicLightInBox(low_x, low_y, flood.plane_height, high_x, high_y, flood.plane_height,
                             FloodLightCallback, &flood);
}
