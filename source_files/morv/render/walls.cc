// The walls of a visible seg within one slice of its subsector.

#include "morv/render/walls.h"

#include <algorithm>
#include <cmath>

#include "ddf/level.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/bsp_walk.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/draw_pools.h"
#include "morv/render/light_walks.h"
#include "morv/render/mirrors.h"
#include "morv/render/planes.h"
#include "morv/render/surface_lighting.h"
#include "morv/render/visible_subsectors.h"
#include "morv/render/world_view.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/slider_move.h"

namespace
{
// Decides which strips of a seg's wall show within one slice and emits them as textured, lit
// polygons. DrawSegWalls gets the heights of both sides and runs the lower, upper, middle and
// extrafloor parts, which choose heights, a surface and the height of the texture's top edge. Flat
// strips are cut to the slice by DrawCutPart; sloped ones go straight to DrawWallPart, which adds
// scrolling, doors and glass. DrawWallTile then checks the pass, builds the polygon, applies
// mirrors and emits it. It reads current_seg for neighbouring heights and light, so the caller
// sets that first.
constexpr float kLowestSliceFloor = -32767;
constexpr float kHighestSliceCeiling = 32767;
constexpr float kEmptyStrip = 0.01f;       // a strip thinner than this is skipped
constexpr float kSideHeightMargin = 0.1f;  // a wall end's extra heights keep this apart
// Capacity of one wall end, with its bottom and top included.
constexpr int kMaximumSideHeights = 20;
// Translucency counts towards opaque: 1 hides what is behind, and from this value on a surface is
// treated as fully opaque.
constexpr float kOpaqueTranslucency = 0.99f;
constexpr float kMostlyClearTranslucency = 0.11f;

// The heights a slice lets wall parts cover.
struct SliceRange
{
    float low, high;
};

// The lowest and highest slices are open-ended, so strips that reach past the slice's own floor or
// ceiling are not cut there.
SliceRange SliceHeights(const VisibleFloor *slice)
{
    SliceRange range = {slice->is_lowest ? kLowestSliceFloor : slice->f_h,
                        slice->is_highest ? kHighestSliceCeiling : slice->c_h};
    // A see-through thick extrafloor does not hide the wall beside it, so the range goes on up to
    // the extrafloor's top.
    if (slice->ef != nullptr && slice->ef->definition != nullptr &&
        (slice->ef->definition->type_ & kExtraFloorTypeThick) && slice->ef->top != nullptr &&
        slice->ef->top->translucency < kOpaqueTranslucency)
        range.high = slice->ef->top_h;
    return range;
}

// The height a plane slope adds at (x, y): its two heights blended along its segment.
float SlopeHeightAt(const SlopePlane *slope, float x, float y)
{
    const float dx = slope->x2 - slope->x1, dy = slope->y2 - slope->y1;
    const float length_squared = dx * dx + dy * dy;
    // A segment without length has no direction to project on, and dividing by its length would
    // fail.
    if (length_squared <= 0)
        return slope->delta_z1;
    // Projects the point onto the segment. With x from 0 to 100 and heights from 0 to 32, a point
    // at x 25 gets 8. Points beyond the ends are extrapolated, not clamped.
    const float along = ((x - slope->x1) * dx + (y - slope->y1) * dy) / length_squared;
    return slope->delta_z1 + along * (slope->delta_z2 - slope->delta_z1);
}

// A sector's effective floor and ceiling as walls see them from the eye.
struct WallSector
{
    // The sector itself, while the heights and surfaces beside it may come from other planes
    // chosen for the eye's height.
    sector_t *sector;
    float floor_height, ceiling_height;
    surface_t *floor, *ceiling;
};

WallSector EffectiveWallSector(sector_t *sector)
{
    const SectorPlanes planes = EffectiveSectorPlanes(sector, view_state.z_);
    WallSector wall = {sector, planes.floor_height, planes.ceiling_height, planes.floor,
                       planes.ceiling};
    // A plane slope widens the wall's range to its extremes, the lowest end of a floor and the
    // highest of a ceiling: floor 0 with ends -16 and 8 counts as -16. Sectors with a heightsec
    // keep the heights they were given.
    if (sector->heightsec == nullptr)
    {
        if (sector->floor_slope != nullptr)
            wall.floor_height +=
                std::min(sector->floor_slope->delta_z1, sector->floor_slope->delta_z2);
        if (sector->ceil_slope != nullptr)
            wall.ceiling_height +=
                std::max(sector->ceil_slope->delta_z1, sector->ceil_slope->delta_z2);
    }
    return wall;
}

// A vertex's own floor or ceiling height, or the flat height when it has none.
float VertexHeightOr(float vertex_height, float flat_height)
{
    // Values at or beyond these bounds mean that the vertex sets no height.
    return vertex_height > -32768 && vertex_height < 32767 ? vertex_height : flat_height;
}

bool IsSky(const surface_t *surface)
{
    // The null check matters: without it a surface lacking an image would count as sky whenever
    // the sky image itself is null.
    return surface->image != nullptr && surface->image == sky_flat_image;
}

float ImageDrawHeight(const surface_t *surface)
{
    const Image *const image = surface->image;
    // An image 128 high with scale 1 and a y_mat of 2 covers 64 units of wall. The surface must
    // have an image, which the callers check.
    return image->height_ * image->scale_y_ / surface->y_mat[1];
}

// Draws the strip [bottom, top] of the surface cut to the slice; nothing when empty.
void DrawCutPart(Seg *seg, VisibleFloor *slice, int flags, float bottom, float top,
                 float texture_top, surface_t *surface)
{
    // A wall from 0 to 128 in a slice starting at 64 gives the strip 64 to 128. texture_top is
    // passed on uncut, so the texture runs on without a seam from slice to slice.
    const SliceRange range = SliceHeights(slice);
    const float low = std::max(bottom, range.low);
    const float high = std::min(top, range.high);
    // Also catches strips turned upside down, where the bottom is above the top.
    if (low >= high - kEmptyStrip)
        return;
    DrawWallPart(seg, slice, flags, low, high, low, high, texture_top, surface);
}

// A fog wall: a two-sided line without a middle texture between sectors of different fog
// gets the fog-wall image as its middle surface.
void PrepareFogWall(side_t *side, const sector_t *front, const sector_t *back)
{
    unsigned front_colour, back_colour;
    float front_density, back_density;
    GetSectorFog(front, &front_colour, &front_density);
    GetSectorFog(back, &back_colour, &back_density);
    // Equal fog on both sides shows no boundary, so no wall is made.
    if (front_colour == back_colour && AlmostEquals(front_density, back_density))
        return;
    // The front sector's fog is used when it has any, otherwise the back's.
    const bool front_has_fog = front_colour != kPackedColourNone;
    Image *const image = GetFogWallImage(front_has_fog ? front_colour : back_colour);
    // Makes ChooseSurfaceBlending treat the wall as blended, which keeps it out of the solid pass.
    image->opacity_ = kOpacityComplex;
    side->middle.image = image;
    // A density of 0.005 gives a translucency of 0.5.
    side->middle.translucency = (front_has_fog ? front_density : back_density) * 100;
    // Lets DrawSegWalls tell this made-up image from a real middle texture and take it away again.
    side->middle.fogwall = true;
}

// The lower part of a two-sided line. Returns true when it was left out for lack of a
// texture.
bool DrawLowerPart(Seg *seg, VisibleFloor *slice, const WallSector &front, const WallSector &back)
{
    side_t *const side = seg->sidedef;
    const line_t *const line = seg->linedef;
    sector_t *const f = front.sector;
    sector_t *const b = back.sector;
    // When both or neither floor is sloped by its vertices, the ordinary step below applies.
    if (f->floor_vertex_slope != b->floor_vertex_slope)
    {
        // Exactly one sloped by its vertices: from the flat floor to the vertex heights.
        sector_t *const flat = f->floor_vertex_slope ? b : f;
        sector_t *const sloped = f->floor_vertex_slope ? f : b;
        // Without a lower texture the gap is closed with the sloped floor's own surface.
        surface_t *const surface = side->bottom.image != nullptr ? &side->bottom : &sloped->floor;
        const float z1 = VertexHeightOr(seg->vert1->zfloor, flat->i_f_h);
        const float z2 = VertexHeightOr(seg->vert2->zfloor, flat->i_f_h);
        // Unpegged, the texture hangs from the flat sector's ceiling; otherwise it starts at the
        // highest point of the part.
        const float texture_top =
            (line->flags & kLineFlagLowerUnpegged)
                ? flat->i_c_h
                : std::max({seg->vert1->zfloor, seg->vert2->zfloor, flat->i_f_h});
        // Goes past DrawCutPart, which handles a single height for both ends.
        DrawWallPart(seg, slice, 0, flat->i_f_h, z1, flat->i_f_h, z2, texture_top, surface);
        return false;
    }
    // There is a step to show when the back floor is higher than the front's effective floor, or
    // when both are sloped by their vertices.
    if (!(b->i_f_h > front.floor_height || (f->floor_vertex_slope && b->floor_vertex_slope)))
        return false;
    surface_t *const surface = &side->bottom;
    // True makes DrawMaskedMiddle reach down to the front floor. With the debug setting on, the
    // part is drawn without a texture instead.
    if (surface->image == nullptr && debug_hall_of_mirrors.value_ == 0)
        return true;
    // Pegged, the texture starts at the top of the step; unpegged, it is measured from the front
    // ceiling, so it lines up with the walls beside it.
    const float texture_top = (line->flags & kLineFlagLowerUnpegged) ? f->i_c_h : b->i_f_h;
    if (b->floor_slope == nullptr)
    {
        // The strip uses the effective heights, while the texture above is aligned to the sector's
        // own ones.
        DrawCutPart(seg, slice, 0, front.floor_height, back.floor_height, texture_top, surface);
        return false;
    }
    // A plane-sloped back floor under a matching extrafloor takes the extrafloor's light into
    // the slice's and the side sector's own properties, and keeps it.
    if (slice->ef != nullptr && slice->ef->sector != nullptr &&
        slice->ef->sector->tag == side->sector->tag && slice->ef->p != nullptr)
    {
        if (slice->props != nullptr)
            slice->props->lightlevel_i = slice->ef->p->lightlevel_i;
        side->sector->props.lightlevel_i = slice->ef->p->lightlevel_i;
    }
    // The two ends get their own heights, so the upper edge follows the slope. With the back floor
    // at 32 and slope heights of 0 and 16 it rises from 32 to 48.
    const float z1 = b->i_f_h + SlopeHeightAt(b->floor_slope, seg->vert1->x, seg->vert1->y);
    const float z2 = b->i_f_h + SlopeHeightAt(b->floor_slope, seg->vert2->x, seg->vert2->y);
    DrawWallPart(seg, slice, 0, front.floor_height, z1, front.floor_height, z2, texture_top,
                 surface);
    return false;
}

// The upper part of a two-sided line. Returns true when it was left out for lack of a
// texture.
bool DrawUpperPart(Seg *seg, VisibleFloor *slice, const WallSector &front, const WallSector &back)
{
    side_t *const side = seg->sidedef;
    const line_t *const line = seg->linedef;
    sector_t *const f = front.sector;
    sector_t *const b = back.sector;
    // Between two sky ceilings the sky goes on unbroken, so there is no upper part.
    if (IsSky(front.ceiling) && IsSky(back.ceiling))
        return false;
    // The counterpart of the lower part's vertex slope case, measured from the flat ceiling.
    if (f->ceil_vertex_slope != b->ceil_vertex_slope)
    {
        // Exactly one sloped by its vertices: from the flat ceiling to the vertex heights.
        sector_t *const flat = f->ceil_vertex_slope ? b : f;
        sector_t *const sloped = f->ceil_vertex_slope ? f : b;
        // Without an upper texture the sloped ceiling's surface closes the gap.
        surface_t *const surface = side->top.image != nullptr ? &side->top : &sloped->ceil;
        const float z1 = VertexHeightOr(seg->vert1->zceiling, flat->i_c_h);
        const float z2 = VertexHeightOr(seg->vert2->zceiling, flat->i_c_h);
        const float texture_top = (line->flags & kLineFlagUpperUnpegged)
                                      ? flat->i_f_h
                                      : std::min(seg->vert1->zceiling, seg->vert2->zceiling);
        DrawWallPart(seg, slice, 0, flat->i_c_h, z1, flat->i_c_h, z2, texture_top, surface);
        return false;
    }
    // Unlike the lower part, nothing is drawn here when both ceilings are sloped by their
    // vertices.
    if (!(b->i_c_h < front.ceiling_height) || f->ceil_vertex_slope || b->ceil_vertex_slope)
        return false;
    surface_t *const surface = &side->top;
    // The result makes the middle texture reach up to the front ceiling.
    if (surface->image == nullptr && debug_hall_of_mirrors.value_ == 0)
        return true;
    // Pegged, the image's lower edge sits on the back ceiling: a ceiling at 96 and an image 64
    // high put the texture's top at 160. Unpegged, it starts at the front ceiling.
    float texture_top = b->i_c_h;
    if (line->flags & kLineFlagUpperUnpegged)
        texture_top = f->i_c_h;
    else if (surface->image != nullptr)
        texture_top = b->i_c_h + surface->image->height_ * surface->image->scale_y_;
    if (b->ceil_slope == nullptr)
    {
        // The strip hangs from the front ceiling down to the back one.
        DrawCutPart(seg, slice, 0, back.ceiling_height, front.ceiling_height, texture_top, surface);
        return false;
    }
    // Here the slope forms the lower edge, so the heights at the two vertices become the bottoms
    // of the ends.
    const float z1 = b->i_c_h + SlopeHeightAt(b->ceil_slope, seg->vert1->x, seg->vert1->y);
    const float z2 = b->i_c_h + SlopeHeightAt(b->ceil_slope, seg->vert2->x, seg->vert2->y);
    DrawWallPart(seg, slice, 0, z1, front.ceiling_height, z2, front.ceiling_height, texture_top,
                 surface);
    return false;
}

// Runs after the lower and upper parts because it needs their results: a part left out for lack of
// a texture leaves its space to the middle.
void DrawMaskedMiddle(Seg *seg, VisibleFloor *slice, const WallSector &front,
                      const WallSector &back, bool lower_left_out, bool upper_left_out)
{
    side_t *const side = seg->sidedef;
    surface_t *const surface = &side->middle;
    if (surface->image == nullptr)
        return;
    const sector_t *const f = front.sector;
    const sector_t *const b = back.sector;
    float bottom, top;
    // A fog wall fills the whole opening; image size and offset play no part.
    if (surface->fogwall)
    {
        bottom = std::max(front.floor_height, back.floor_height);
        top = std::min(front.ceiling_height, back.ceiling_height);
    }
    else
    {
        const float height = ImageDrawHeight(surface);
        const float offset = side->middle_mask_offset;
        // Unpegged, the image stands on the higher floor, otherwise it hangs from the lower
        // ceiling. With floors at 0 and 24 and a height of 64 the first case gives 24 to 88.
        if (seg->linedef->flags & kLineFlagLowerUnpegged)
        {
            bottom = std::max(f->i_f_h, b->i_f_h) + offset;
            top = bottom + height;
        }
        else
        {
            top = std::min(f->i_c_h, b->i_c_h) + offset;
            bottom = top - height;
        }
    }
    // Saved before the clipping, so cutting the strip hides part of the image without shifting it.
    const float texture_top = top;
    // A line with the same sector on both sides is not clipped here, so its texture may reach past
    // floor and ceiling.
    if (f != b && f->heightsec == nullptr && b->heightsec == nullptr)
    {
        // Normally the higher floor is the limit; after a missing lower texture it is the front
        // floor.
        bottom = std::max(bottom, lower_left_out ? f->i_f_h : std::max(f->i_f_h, b->i_f_h));
        top = std::min(top, upper_left_out ? f->i_c_h : std::min(f->i_c_h, b->i_c_h));
    }
    // kWallPartMasked also selects the door and glass handling in DrawWallPart and the vertical
    // clamp in DrawWallTile.
    if (bottom < top)
        DrawCutPart(seg, slice, kWallPartMasked, bottom, top, texture_top, surface);
}

void DrawExtrafloorSides(Seg *seg, VisibleFloor *slice, const WallSector &front,
                         const WallSector &back)
{
    const sector_t *const f = front.sector;
    sector_t *const b = back.sector;
    // With the same extrafloors on both sides there are no side faces to see.
    if (f->bottom_ef == b->bottom_ef && f->bottom_liq == b->bottom_liq)
        return;
    side_t *const side = seg->sidedef;
    // The height reached so far. Extrafloors starting below it are skipped: after one from 32 to
    // 48, a liquid starting at 40 shows no side.
    float running = back.floor_height;
    extrafloor_t *solid = b->bottom_ef;
    extrafloor_t *liquid = b->bottom_liq;
    // Takes from the solid and liquid lists together, so the back sector's extrafloors are handled
    // as one stack.
    for (extrafloor_t *ef = TakeLowerExtrafloor(&solid, &liquid); ef != nullptr;
         ef = TakeLowerExtrafloor(&solid, &liquid))
    {
        if (ef->definition == nullptr || !(ef->definition->type_ & kExtraFloorTypeThick))
            continue;
        // Also leaves out an extrafloor that starts above the back sector's ceiling.
        if (ef->bottom_h < running || ef->bottom_h > b->i_c_h)
            continue;
        // Raised before the surface is chosen, so an extrafloor without a usable texture still
        // blocks those overlapping it.
        running = ef->top_h;
        const int type = ef->definition->type_;
        surface_t *surface;
        int flags = kWallPartExtrafloorSide;
        if (type & kExtraFloorTypeSideUpper)
            surface = &side->top;
        else if (type & kExtraFloorTypeSideLower)
            surface = &side->bottom;
        else
        {
            // Without a side flag the face uses the middle texture of the line that made the
            // extrafloor, so that line and its first side must exist.
            if (ef->ef_line == nullptr || ef->ef_line->side[0] == nullptr)
                continue;
            surface = &ef->ef_line->side[0]->middle;
            // Makes DrawWallPart add this seg's own middle offset, so a mapper can shift the
            // texture for one wall.
            flags |= kWallPartMiddleXOffset;
            if (type & kExtraFloorTypeSideMidY)
                flags |= kWallPartMiddleYOffset;
        }
        if (surface->image == nullptr && debug_hall_of_mirrors.value_ == 0)
            continue;
        // The texture starts at the extrafloor's top, or stands on its bottom when the
        // extrafloor's line is unpegged.
        float texture_top = ef->top_h;
        if (surface->image != nullptr && ef->ef_line != nullptr &&
            (ef->ef_line->flags & kLineFlagLowerUnpegged))
            texture_top = ef->bottom_h + ImageDrawHeight(surface);
        DrawCutPart(seg, slice, flags, ef->bottom_h, ef->top_h, texture_top, surface);
    }
}

// ---- DrawWallPart helpers -------------------------------------------------------------

// The ends of a piece of the line at positions p and q along it.
void LinePoint(const line_t *line, float position, float *x, float *y)
{
    *x = line->vert1->x + line->dx * position / line->length;
    *y = line->vert1->y + line->dy * position / line->length;
}

// The seg's extent [p0, p1] along its line from the line's start.
void SegExtent(const Seg *seg, float *p0, float *p1)
{
    if (seg->side == 0)
    {
        *p0 = seg->offset;
        *p1 = seg->offset + seg->length;
        return;
    }
    *p1 = seg->linedef->length - seg->offset;
    *p0 = *p1 - seg->length;
}

// Draws the part of a line piece that falls on this seg. A door or pane spans the line while a seg
// may be a fraction of it, so the segs of a line each contribute their share.
void DrawLinePiece(Seg *seg, VisibleFloor *slice, surface_t *surface, float from, float to,
                   float s_from, float s_origin, float z1_bottom, float z1_top, float z2_bottom,
                   float z2_top, float texture_top)
{
    float p0, p1;
    SegExtent(seg, &p0, &p1);
    const float start = std::max(from, p0);
    const float end = std::min(to, p1);
    // The piece does not touch this seg, for example where a door has slid open.
    if (start >= end)
        return;
    // Moves the texture start by as much as the seg cuts off: for a piece from 0 and a seg from
    // 32, it goes up by 32.
    const float s_start = s_from + (start - from);
    float x1, y1, x2, y2;
    LinePoint(seg->linedef, start, &x1, &y1);
    LinePoint(seg->linedef, end, &x2, &y2);
    DrawWallTile(slice, surface, surface->image, x1, y1, z1_bottom, z1_top, x2, y2, z2_bottom,
                 z2_top, texture_top, true, s_origin + s_start, s_origin + s_start + (end - start),
                 nullptr);
}

float SliderOpening(const line_t *line)
{
    const slider_move_t *const slider = line->slider_move;
    // A line that has no move under way counts as closed.
    if (slider == nullptr)
        return 0;
    // While planes are held the door stands at its present opening, without a blend from the last
    // tic.
    if (IsPlaneInterpolationHeld() || rts_menu_active)
        return slider->opening;
    return slider->previous_opening * (1 - fractional_tic) + slider->opening * fractional_tic;
}

// Positions run along the whole line, and d is the width of the gap. The texture start is chosen
// so that the image travels with the door instead of being uncovered in place.
void DrawSlidingDoor(Seg *seg, VisibleFloor *slice, surface_t *surface, float z1_bottom,
                     float z1_top, float z2_bottom, float z2_top, float texture_top, float s_origin)
{
    const line_t *const line = seg->linedef;
    const float d = SliderOpening(line);
    const float length = line->length;
    switch (line->slide_door->slider_.type_)
    {
        // With length 128 and d 32 the door covers 0 to 96, textured from -96 to 0, so its moving
        // edge stays at texture position 0.
        case kSlidingDoorLeft:
            DrawLinePiece(seg, slice, surface, 0, length - d, -(length - d), s_origin, z1_bottom,
                          z1_top, z2_bottom, z2_top, texture_top);
            break;
        // The moving edge is at d and likewise keeps texture position 0.
        case kSlidingDoorRight:
            DrawLinePiece(seg, slice, surface, d, length, 0, s_origin, z1_bottom, z1_top, z2_bottom,
                          z2_top, texture_top);
            break;
        // Two leaves part in the middle. With length 128 and d 32 they cover 0 to 48 and 80 to
        // 128, textured from 16 to 64 and from 64 to 112, so they meet without a seam when closed.
        case kSlidingDoorCenter:
            DrawLinePiece(seg, slice, surface, 0, (length - d) * 0.5f, d * 0.5f, s_origin,
                          z1_bottom, z1_top, z2_bottom, z2_top, texture_top);
            DrawLinePiece(seg, slice, surface, (length + d) * 0.5f, length, length * 0.5f, s_origin,
                          z1_bottom, z1_top, z2_bottom, z2_top, texture_top);
            break;
        // A door type outside the three known ones is fatal.
        default:
            ExitWithError("INTERNAL ERROR: unknown slidemove type!\n");
    }
}
}  // namespace

// Gives the scrolling offset between tics, so moving textures glide rather than jump once a tic.
float SurfaceScrollOffset(const surface_t *surface, int axis, float size)
{
    const float now = surface->offset[axis];
    const float before = surface->old_offset[axis];
    if (AlmostEquals(now, before) || IsPlaneInterpolationHeld())
        return now;
    // A quarter into the tic, an offset going from 10 to 14 gives 11.
    const float blended = before * (1 - fractional_tic) + now * fractional_tic;
    // Keeps the blended offset within one image size. A size of 0, as for a missing image, would
    // turn fmod into NaN.
    return size > 0 ? std::fmod(blended, size) : blended;
}

// The solid result and the alpha bit exclude each other in all four cases, which is what lets the
// two passes share the walls without drawing one twice.
void ChooseSurfaceBlending(const Image *image, float translucency, int *blending, bool *solid)
{
    // A solid image is drawn without a blending test, but at translucency 0.5 it falls through to
    // the alpha case.
    if (image->opacity_ == kOpacitySolid && translucency >= kOpaqueTranslucency)
    {
        *blending = kBlendingNone;
        *solid = true;
    }
    else if (translucency < kMostlyClearTranslucency || image->opacity_ == kOpacityComplex)
    {
        *blending = kBlendingMasked | kBlendingAlpha;
        *solid = false;
    }
    else if (translucency < kOpaqueTranslucency)
    {
        *blending = kBlendingLess | kBlendingAlpha;
        *solid = false;
    }
    else
    {
        *blending = kBlendingLess;
        *solid = true;
    }
}

void GetSectorFog(const sector_t *sector, unsigned *colour, float *density)
{
    *colour = sector->props.fog_color;
    *density = sector->props.fog_density;
    // A sector's own fog colour wins; without a current map its values are returned as they are.
    if (*colour != kPackedColourNone || current_map == nullptr)
        return;
    // The map has separate fog for outdoors and indoors, and a sky ceiling decides between them.
    // The factor 0.01 applies to the map's densities alone: 50 becomes 0.5.
    if (IsSky(&sector->ceil))
    {
        *colour = current_map->outdoor_fog_colour_;
        *density = current_map->outdoor_fog_density_ * 0.01f;
    }
    else
    {
        *colour = current_map->indoor_fog_colour_;
        *density = current_map->indoor_fog_density_ * 0.01f;
    }
}

// Walks through the parts of one seg for one slice. It runs again for further slices and for both
// passes, and DrawWallTile sorts out which pieces belong to the current pass.
void DrawSegWalls(Seg *seg, VisibleFloor *slice)
{
    side_t *const side = seg->sidedef;
    const line_t *const line = seg->linedef;
    const WallSector front = EffectiveWallSector(side->sector);
    // A line without a back is one wall from floor to ceiling.
    if (line->side[1] == nullptr || seg->back_sector == nullptr)
    {
        surface_t *const surface = &side->middle;
        if (surface->image == nullptr && debug_hall_of_mirrors.value_ == 0)
            return;
        // Unpegged, the image stands on the floor: floor 0 and a draw height of 128 put its top at
        // 128, whatever the ceiling does.
        const float texture_top =
            (line->flags & kLineFlagLowerUnpegged) && surface->image != nullptr
                ? front.floor_height + ImageDrawHeight(surface)
                : front.ceiling_height;
        DrawCutPart(seg, slice, 0, front.floor_height, front.ceiling_height, texture_top, surface);
        return;
    }

    const WallSector back = EffectiveWallSector(seg->back_sector);
    // A fog wall is thrown away and decided afresh on each visit, so it follows changes of fog or
    // of the culling setting. A real middle texture is left alone.
    if (side->middle.image == nullptr || side->middle.fogwall)
    {
        side->middle.fogwall = false;
        side->middle.image = nullptr;
        if (draw_culling.value_ == 0)
            PrepareFogWall(side, front.sector, back.sector);
    }
    const bool lower_left_out = DrawLowerPart(seg, slice, front, back);
    const bool upper_left_out = DrawUpperPart(seg, slice, front, back);
    DrawMaskedMiddle(seg, slice, front, back, lower_left_out, upper_left_out);
    DrawExtrafloorSides(seg, slice, front, back);
    DrawSegFloodFills(seg, slice);
}

// Applies what concerns a part as a whole: scroll offsets, doors, glass and bobbing. The heights
// may differ between the two ends, but the part spans the seg's full length unless a door or glass
// takes over.
void DrawWallPart(Seg *seg, VisibleFloor *slice, int flags, float z1_bottom, float z1_top,
                  float z2_bottom, float z2_top, float texture_top, surface_t *surface)
{
    const Image *const image = surface->image;
    float x_offset = SurfaceScrollOffset(surface, 0, image != nullptr ? image->width_ : 0);
    float y_offset = SurfaceScrollOffset(surface, 1, image != nullptr ? image->height_ : 0);
    if (flags & kWallPartMiddleXOffset)
        x_offset += seg->sidedef->middle.offset[0];
    if (flags & kWallPartMiddleYOffset)
        y_offset += seg->sidedef->middle.offset[1];
    // Moves the image up or down on the wall; the polygon keeps its heights.
    texture_top += y_offset;
    const line_t *const line = seg->linedef;
    const bool masked = (flags & kWallPartMasked) != 0;

    // A sliding door replaces the ordinary drawing, and one without an image draws nothing.
    if (masked && line->slide_door != nullptr)
    {
        if (image != nullptr)
            DrawSlidingDoor(seg, slice, surface, z1_bottom, z1_top, z2_bottom, z2_top, texture_top,
                            x_offset);
        return;
    }
    // Glass is drawn as one pane over the whole line, with texture positions counted from -length
    // so that they end at the line's end.
    if (masked && line->special != nullptr && line->special->glass_)
    {
        if (image == nullptr)
            return;
        const float length = line->length;
        DrawLinePiece(seg, slice, surface, 0, length, -length, x_offset, z1_bottom, z1_top,
                      z2_bottom, z2_top, texture_top);
        return;
    }

    const SectorType *const special = seg->sidedef->sector->props.special;
    // Extends the wall below the floor by the bob amount, 4 units for a bob of 4, so a floor
    // dipping that far does not open a gap under it.
    if (special != nullptr && special->floor_bob_ > 0)
    {
        z1_bottom -= special->floor_bob_;
        z2_bottom -= special->floor_bob_;
    }
    // Does the same upward for the ceiling. texture_top is untouched, so the image does not move
    // with the added strip.
    if (special != nullptr && special->ceiling_bob_ > 0)
    {
        z1_top += special->ceiling_bob_;
        z2_top += special->ceiling_bob_;
    }
    // Continues the texture from where the seg starts on its side, so split segs join up.
    const float s1 = x_offset + seg->offset;
    Image *const drawn = surface->image != nullptr ? surface->image : GetDummyHomImage();
    // Masked parts offer the side sector's properties for their light; the others pass null and
    // get the slice's.
    DrawWallTile(slice, surface, drawn, seg->vert1->x, seg->vert1->y, z1_bottom, z1_top,
                 seg->vert2->x, seg->vert2->y, z2_bottom, z2_top, texture_top, masked, s1,
                 s1 + seg->length, masked ? &seg->sidedef->sector->props : nullptr);
}

namespace
{
// One vertical side of a wall polygon: the bottom, every sector height of the end's vertex
// sector list strictly inside, and the top, in rising order.
int BuildSideHeights(const VertexSectorList *list, float bottom, float top, float *heights)
{
    // Neighbouring walls may end part-way up this side. A vertex at their heights lets the
    // polygons meet at shared points, which avoids hairline cracks. With bottom 0, top 128 and
    // heights 64 and 24 the side becomes 0, 24, 64, 128.
    int count = 0;
    heights[count++] = bottom;
    if (list != nullptr)
    {
        // One place stays free for the top, so at most 18 heights fit between the two ends.
        for (int i = 0; i < list->count && count < kMaximumSideHeights - 1; i++)
        {
            const sector_t &sector = level_sectors[list->sectors[i]];
            for (const float height : {sector.i_f_h, sector.i_c_h})
            {
                // Heights at or outside the ends would give edges without length or turn the
                // outline back on itself.
                if (height <= bottom + kSideHeightMargin || height >= top - kSideHeightMargin)
                    continue;
                bool near_listed = false;
                for (int k = 0; k < count; k++)
                    near_listed =
                        near_listed || std::fabs(heights[k] - height) <= kSideHeightMargin;
                // Sectors often share a height; a vertex within 0.1 of a listed one adds nothing.
                if (near_listed || count >= kMaximumSideHeights - 1)
                    continue;
                int place = count;
                // An insertion sort that stops before index 0, so the bottom stays first.
                while (place > 1 && heights[place - 1] > height)
                {
                    heights[place] = heights[place - 1];
                    place--;
                }
                heights[place] = height;
                count++;
            }
        }
    }
    heights[count++] = top;
    return count;
}

}  // namespace

void DrawWallTile(VisibleFloor *slice, surface_t *surface, Image *image, float x1, float y1,
                  float z1_bottom, float z1_top, float x2, float y2, float z2_bottom, float z2_top,
                  float texture_top, bool masked, float s1, float s2,
                  region_properties_t *override_properties)
{
    KRI_ASSERT(image);
    KRI_ASSERT(current_map);
    // The surface's own override comes first, then the caller's, then the slice's properties.
    region_properties_t *properties = surface->override_p;
    if (properties == nullptr)
        properties = override_properties;
    if (properties == nullptr)
        properties = slice->props;

    int blending;
    bool solid;
    ChooseSurfaceBlending(image, surface->translucency, &blending, &solid);
    // Checked before the texture is fetched, so a wall of the other pass ends here cheaply.
    if (solid != IsSolidPass())
        return;
    const line_t *const line = current_seg != nullptr ? current_seg->linedef : nullptr;
    // A masked image must not repeat above or below its strip, but one scrolling vertically has to
    // wrap round.
    if (masked && !(line != nullptr && line->special != nullptr &&
                    !IsNearlyZero(line->special->scroll_y_speed_)))
        blending |= kBlendingClampY;
    const GLuint texture = GetImageTexture(image, true, view_state.view_colourmap_);
    frame_statistics.draw_walls++;

    const VertexSectorList *const list1 =
        current_seg != nullptr ? current_seg->vert1_sector_list : nullptr;
    const VertexSectorList *const list2 =
        current_seg != nullptr ? current_seg->vert2_sector_list : nullptr;
    float side1[kMaximumSideHeights], side2[kMaximumSideHeights];
    const int count1 = BuildSideHeights(list1, z1_bottom, z1_top, side1);
    const int count2 = BuildSideHeights(list2, z2_bottom, z2_top, side2);
    float vertices[2 * kMaximumSideHeights][3];
    int count = 0;
    // Up the first end and down the second gives one closed outline, as a polygon needs.
    for (int i = 0; i < count1; i++)
    {
        vertices[count][0] = x1;
        vertices[count][1] = y1;
        vertices[count++][2] = side1[i];
    }
    for (int i = count2 - 1; i >= 0; i--)
    {
        vertices[count][0] = x2;
        vertices[count][1] = y2;
        vertices[count++][2] = side2[i];
    }

    // The box the light queries use is the wall's place in the level, before any mirror.
    const bool lights_wanted = DynamicLightPassesWanted();
    // Measured only when lights will be looked up; otherwise the box stays at the first vertex and
    // is not used.
    float low[3] = {vertices[0][0], vertices[0][1], vertices[0][2]};
    float high[3] = {low[0], low[1], low[2]};
    for (int i = 1; lights_wanted && i < count; i++)
    {
        for (int axis = 0; axis < 3; axis++)
        {
            low[axis] = std::min(low[axis], vertices[i][axis]);
            high[axis] = std::max(high[axis], vertices[i][axis]);
        }
    }
    // The light adjustment further down depends on how the wall lies in the level, so the ends are
    // kept before mirroring changes them.
    const float level_x1 = x1, level_y1 = y1, level_x2 = x2, level_y2 = y2;
    float z_scale = 1;
    if (draw_mirror_set.HasActiveEntries())
    {
        for (int i = 0; i < count; i++)
        {
            draw_mirror_set.TransformCoordinate(&vertices[i][0], &vertices[i][1]);
            draw_mirror_set.TransformHeight(&vertices[i][2]);
        }
        draw_mirror_set.TransformCoordinate(&x1, &y1);
        draw_mirror_set.TransformCoordinate(&x2, &y2);
        draw_mirror_set.TransformHeight(&texture_top);
        // Needed for t_scale, where dividing by it keeps the same amount of image on a wall that a
        // mirror made shorter or taller.
        z_scale = draw_mirror_set.ProductOfZScales();
        // Reflected, the polygon runs up the second end and down the first.
        if (draw_mirror_set.IsReflective())
        {
            // A reflection turns the outline round, which would make the wall face away. Reversing
            // the vertices restores it, and the ends and texture positions are swapped to match.
            std::reverse(vertices, vertices + count);
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(s1, s2);
        }
    }

    const float image_width = image->width_ * image->scale_x_;
    const float image_height = image->height_ * image->scale_y_;
    // Turns map units into shares of the image: position 32 on an image 64 wide is 0.5.
    const float s_start = surface->x_mat[0] * s1 / image_width;
    const float s_end = surface->x_mat[0] * s2 / image_width;
    const float t_scale = surface->y_mat[1] / image_height / z_scale;

    WallSurface wall = {};
    wall.vertices = vertices;
    wall.vertex_count = count;
    wall.shape = GL_POLYGON;
    wall.base_colour = 0xFFFFFFFFu;
    // Taken after mirroring. (dy, -dx) points to the right of the direction from first to second
    // end, and a wall without length gets a zero normal instead of a division by zero.
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    wall.normal[0] = length > 0 ? dy / length : 0;
    wall.normal[1] = length > 0 ? -dx / length : 0;
    wall.normal[2] = 0;
    wall.reference_x = x1;
    wall.reference_y = y1;
    wall.direction_x = dx;
    wall.direction_y = dy;
    // The span of s over the whole wall, counted from the first end; a vertex needs its place
    // along the direction to get its own s.
    wall.s_scale = s_end - s_start;
    wall.s_offset = s_start;
    wall.t_scale = t_scale;
    // Places t = 1 at texture_top: with an image 128 high and the top at 128 the offset is 0, so
    // height 0 gets t = 0.
    wall.t_offset = 1 - texture_top * t_scale;
    int pass = 0;
    // Holds the address of the local pass counter, which the emit calls below share, so wall must
    // not outlive this call.
    wall.pass = {texture, surface->translucency, blending, masked, &pass};

    // Takes the ends as they lie in the level, so a wall keeps its shade when seen in a mirror.
    const int adjustment =
        WallLightAdjustment(level_x1, level_y1, level_x2, level_y2, properties->lightlevel_i);
    ColourmapShader *const shader = GetColourmapShader(
        properties, adjustment, current_seg != nullptr ? current_seg->front_sector : nullptr);
    const bool liquid = image->liquid_type_ != kLiquidNone && swirling_flats > 1;
    // Globals that have to be set before the units are emitted, since they are not passed as
    // arguments.
    swirl_mode = liquid ? 1 : 0;
    thick_liquid = image->liquid_type_ == kLiquidThick;
    shader->EmitWorldUnits(GL_POLYGON, count, texture, surface->translucency, &pass, blending,
                           masked, &wall, WallVertexCallback);
    if (liquid && swirling_flats == 3)
    {
        // The parallax layer: the second swirl layer, a third opaque, offsets moved by 25.
        swirl_mode = 2;
        wall.s_offset += 25;
        wall.t_offset += 25;
        wall.pass.alpha = 85 / 255.0f;
        shader->EmitWorldUnits(GL_POLYGON, count, texture, 85 / 255.0f, &pass,
                               kBlendingMasked | kBlendingAlpha, masked, &wall, WallVertexCallback);
    }
    // Lights come after the base layer, and the box keeps the walks to those near the wall.
    if (lights_wanted)
    {
        ForEachDynamicLightInBox(low[0], low[1], low[2], high[0], high[1], high[2],
                                 WallLightCallback, &wall);
        // Glow belongs to the front sector of the current seg, so a tile drawn without a seg gets
        // none.
        sector_t *const glow_sector = current_seg != nullptr ? current_seg->front_sector : nullptr;
        if (glow_sector != nullptr)
            ForEachSectorGlow(glow_sector, low[0], low[1], low[2], high[0], high[1], high[2],
                              WallGlowCallback, &wall);
    }
    // Reset so that surfaces drawn next do not swirl.
    swirl_mode = 0;
}
