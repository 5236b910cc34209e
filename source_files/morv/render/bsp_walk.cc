// The BSP walk: which subsectors of the level a frame draws, near to far.

#include "morv/render/bsp_walk.h"

#include <algorithm>
#include <utility>

#include "ddf/line_type.h"
#include "morv/core/bounding_box.h"
#include "morv/core/console_variable.h"
#include "morv/core/geometry.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/render/draw_pools.h"
#include "morv/render/mirrors.h"
#include "morv/render/occlusion_buffer.h"
#include "morv/render/sky.h"
#include "morv/render/things.h"
#include "morv/render/walls.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

// Descends the level's BSP tree and gathers what a frame may show, nearest subsectors first.
// WalkBspNode takes the child on the eye's side before the other and drops children whose box
// IsBoxVisible rejects; a leaf goes to CollectSubsector, which builds its height slices, collects
// its things and passes its segs to WalkSeg. WalkSeg adds the angles of blocked lines to the
// occlusion buffer, which later box and seg tests read, so the near-to-far order is what makes the
// hiding correct. view_state and walk_mirror_set are shared by all these steps. Finished
// subsectors go to draw_list or, inside a mirror, to that mirror's own list.
std::vector<VisibleSubsector *> draw_list;

namespace
{
constexpr BAMAngle kSmallSegSpan = 2982616;  // 0.25 degree: never tested for occlusion
constexpr float kCullingMargin = 500;
constexpr float kNoDistance = 1000000;

float CullingDistance()
{
    return renderer_far_clip.float_value_ + kCullingMargin;
}

// Mirrored coordinates: while the walk-time mirror set has active entries every point the
// walk tests is passed through their transforms (innermost first), node partitions exchange
// their ends under an odd count of true mirrors, boxes are regrown around their mirrored
// corners and segs are cut at each mirror's surface.

// The line a mirror walk must not show inside itself: the mirror's own line, or for a portal
// the partner line it looks out of.
const line_t *InnermostMirrorLine()
{
    if (!walk_mirror_set.HasActiveEntries())
        return nullptr;
    const VisibleMirror *const mirror = walk_mirror_set.InnermostEntry().mirror;
    const line_t *const line = mirror->seg->linedef;
    return mirror->is_portal ? line->portal_pair : line;
}

bool IsInnermostMirrorSeg(const Seg *seg)
{
    // The null test matters: without an active mirror InnermostMirrorLine returns null, and a seg
    // without a linedef would otherwise count as a match.
    return !seg->miniseg && seg->linedef != nullptr && seg->linedef == InnermostMirrorLine();
}

// Carries a seg's ends through the active entries, innermost first, cutting it at each
// mirror's surface; false when some part of the way it lies wholly in front of a surface.
bool MirrorSegEnds(float *x1, float *y1, float *x2, float *y2)
{
    for (int i = walk_mirror_set.active_ - 1; i >= 0; i--)
    {
        const MirrorEntry &entry = walk_mirror_set.entries_[i];
        entry.TransformCoordinate(x1, y1);
        entry.TransformCoordinate(x2, y2);
        // A true mirror reverses left and right, so the ends change places to keep the seg's front
        // on the same side; otherwise the facing test in WalkSeg would drop the segs that face the
        // eye. A portal keeps the orientation.
        if (!entry.IsPortal())
        {
            std::swap(*x1, *x2);
            std::swap(*y1, *y2);
        }
        const Seg *const surface = entry.mirror->seg;
        const DirectedLine line = {surface->vert1->x, surface->vert1->y,
                                   surface->vert2->x - surface->vert1->x,
                                   surface->vert2->y - surface->vert1->y};
        const int side1 = SideOfDirectedLine(*x1, *y1, line);
        const int side2 = SideOfDirectedLine(*x2, *y2, line);
        if (side1 == 0 && side2 == 0)
            return false;
        // Side 0 is in front of the surface, where the mirror shows nothing. With one end on each
        // side, the front end moves to the crossing point and the part behind the surface remains.
        if (side1 == 0 && side2 != 0)
            ComputeCrossingPoint(line, *x1, *y1, *x2, *y2, x1, y1);
        else if (side2 == 0 && side1 != 0)
            ComputeCrossingPoint(line, *x1, *y1, *x2, *y2, x2, y2);
    }
    return true;
}

bool IsSkySurface(const surface_t *surface)
{
    return surface != nullptr && surface->image != nullptr && surface->image == sky_flat_image;
}

// The sky walls of a seg: where a sky ceiling or floor meets a higher or lower neighbour, the
// sky's shape continues up to the sky height (or down to the neighbouring sky floor).
void AddSegSkyWalls(Seg *seg)
{
    const float z = view_state.z_;
    sector_t *const front = seg->front_subsector != nullptr ? seg->front_subsector->sector
                                                            : seg->front_sector;
    if (front == nullptr)
        return;
    const SectorPlanes f = EffectiveSectorPlanes(front, z);
    const float top = front->sky_height;
    const bool front_sky = IsSkySurface(f.ceiling);
    sector_t *const back = seg->back_subsector != nullptr ? seg->back_subsector->sector : nullptr;
    // A one-sided seg has no neighbour to compare with; its sky wall fills the gap between a sky
    // ceiling and the sector's sky height.
    if (back == nullptr)
    {
        if (front_sky && top > f.ceiling_height)
            AddSkyWall(seg, top, f.ceiling_height);
        return;
    }
    const SectorPlanes b = EffectiveSectorPlanes(back, z);
    const bool back_sky = IsSkySurface(b.ceiling);
    const side_t *const side = seg->sidedef;
    const bool has_lower = side != nullptr && side->bottom.image != nullptr;
    const bool has_upper = side != nullptr && side->top.image != nullptr;
    // A step up between two sky floors shows sky instead of a gap, unless the side has a lower
    // texture to draw there.
    if (IsSkySurface(f.floor) && IsSkySurface(b.floor) && !has_lower &&
        b.floor_height > f.floor_height)
        AddSkyWall(seg, b.floor_height, f.floor_height);
    // From under an ordinary ceiling, a lower sky ceiling behind an untextured upper part leaves a
    // gap. With ceilings at 128 in front and 96 behind, the sky wall covers 96 to 128.
    if (!front_sky)
    {
        if (debug_hall_of_mirrors.value_ == 0 && back_sky && !has_upper &&
            f.ceiling_height > b.ceiling_height)
            AddSkyWall(seg, f.ceiling_height, b.ceiling_height);
    }
    else if (f.ceiling_height < top && (!back_sky || f.ceiling_height <= b.floor_height))
    {
        AddSkyWall(seg, top, f.ceiling_height);
    }
    else if (back_sky)
    {
        // Both ceilings are sky here, so a wall is needed just where the neighbour is shut. With a
        // front of 0 to 128, a back closed at 64 and a sky height of 256, m is 64 and the wall
        // runs from 64 to 256.
        const float m = std::max(b.floor_height, f.floor_height);
        if (b.ceiling_height <= m && m < top)
            AddSkyWall(seg, top, m);
    }
}

// Appends the slice to the vector and places it in floor_list: farthest from the eye first.
void AddSlice(VisibleSubsector *vs, VisibleFloor *slice)
{
    vs->floors.push_back(slice);
    slice->next = slice->previous = nullptr;
    // Slices must arrive from the bottom up. Those above the eye go to the head, so higher ones
    // come first; the rest go to the tail. With the eye at 100 and slice floors at 0, 64 and 128,
    // the list becomes 128, 0, 64, ending with the slice that holds the eye.
    if (vs->floor_list == nullptr || view_state.z_ < slice->f_h)
    {
        slice->next = vs->floor_list;
        if (vs->floor_list != nullptr)
            vs->floor_list->previous = slice;
        vs->floor_list = slice;
        return;
    }
    VisibleFloor *tail = vs->floor_list;
    while (tail->next != nullptr)
        tail = tail->next;
    tail->next = slice;
    slice->previous = tail;
}

VisibleFloor *NewSlice(float f_h, float c_h, float top_h, surface_t *floor, surface_t *ceil,
                       extrafloor_t *ef, region_properties_t *props)
{
    // The links next and previous are not set here; AddSlice sets them when it places the slice.
    VisibleFloor *const slice = GetVisibleFloor();
    slice->is_lowest = slice->is_highest = 0;
    slice->f_h = f_h;
    slice->c_h = c_h;
    slice->top_h = top_h;
    slice->floor = floor;
    slice->ceil = ceil;
    slice->ef = ef;
    slice->props = props;
    slice->things = nullptr;
    return slice;
}

// Cuts the subsector's height into open spaces between extrafloors, from the bottom up. A floor at
// 0, a ceiling at 256 and one extrafloor from 64 to 80 give the slices 0 to 64 and 80 to 256.
void BuildSlices(VisibleSubsector *vs, Subsector *subsector)
{
    sector_t *const sector = subsector->sector;
    const float z = view_state.z_;
    SectorPlanes planes = EffectiveSectorPlanes(sector, z);
    if (sector->heightsec == nullptr)
    {
        // A sky plane is added just when the eye is on the side it can be seen from: above a sky
        // floor or below the sky height.
        if (IsSkySurface(&sector->floor) && z > sector->i_f_h)
            AddSkyPlane(subsector, sector->i_f_h);
        if (IsSkySurface(&sector->ceil) && z < sector->sky_height)
            AddSkyPlane(subsector, sector->sky_height);
        // The deep-water sector replaces heights and surfaces, but the properties stay those of
        // the subsector's own sector. The sky planes above were already decided from the own
        // sector's surfaces.
        sector_t *const render_sector = subsector->deep_water_sector;
        if (render_sector != nullptr)
        {
            planes.floor_height = render_sector->i_f_h;
            planes.ceiling_height = render_sector->i_c_h;
            planes.floor = &render_sector->floor;
            planes.ceiling = &render_sector->ceil;
        }
    }
    else
    {
        if (IsSkySurface(planes.floor) && planes.floor_height < z)
            AddSkyPlane(subsector, planes.floor_height);
        if (IsSkySurface(planes.ceiling) && z < sector->sky_height)
            AddSkyPlane(subsector, sector->sky_height);
    }

    float low = planes.floor_height;
    surface_t *floor = planes.floor;
    extrafloor_t *solid = sector->bottom_ef;
    extrafloor_t *liquid = sector->bottom_liq;
    // The first liquid, or the first solid when there is no liquid, may replace the floor surface
    // of the lowest slice: with kExtraFloorTypeBoomTex it comes from the front sector of the
    // extrafloor's line.
    extrafloor_t *const first = liquid != nullptr ? liquid : solid;
    if (first != nullptr && first->definition != nullptr &&
        (first->definition->type_ & kExtraFloorTypeBoomTex) && first->ef_line != nullptr &&
        first->ef_line->front_sector != nullptr)
        floor = &first->ef_line->front_sector->floor;
    for (extrafloor_t *ef = TakeLowerExtrafloor(&solid, &liquid); ef != nullptr;
         ef = TakeLowerExtrafloor(&solid, &liquid))
    {
        if (ef->bottom_h < low || ef->bottom_h > sector->i_c_h)
            continue;  // overlapping or above the ceiling: not a slice
        AddSlice(vs, NewSlice(low, ef->bottom_h, ef->top_h, floor, ef->bottom, ef, ef->p));
        // The next slice starts at this extrafloor's top, so its thickness belongs to no slice. A
        // skipped extrafloor leaves low and floor as they were.
        low = ef->top_h;
        floor = ef->top;
    }
    AddSlice(vs, NewSlice(low, planes.ceiling_height, planes.ceiling_height, floor, planes.ceiling,
                          nullptr, planes.properties));
    // The slice up to the ceiling is added unconditionally, so the vector is not empty here. It
    // keeps the order from bottom to top, unlike floor_list; a lone slice is both lowest and
    // highest.
    vs->floors.front()->is_lowest = 1;
    vs->floors.back()->is_highest = 1;
}

float EyeDistanceToSeg(const Seg *seg)
{
    float x1 = seg->vert1->x, y1 = seg->vert1->y, x2 = seg->vert2->x, y2 = seg->vert2->y;
    walk_mirror_set.TransformCoordinate(&x1, &y1);
    walk_mirror_set.TransformCoordinate(&x2, &y2);
    return PointToSegmentDistance({x1, y1}, {x2, y2}, {view_state.x_, view_state.y_});
}

// With draw_culling, a subsector none of whose segs comes within the culling distance
// contributes nothing.
bool IsSubsectorNearEnough(const Subsector *subsector)
{
    if (draw_culling.value_ == 0)
        return true;
    for (const Seg *seg = subsector->segs; seg != nullptr; seg = seg->sub_next)
    {
        // WalkSeg drops the innermost mirror's own line, so its nearness must not keep the
        // subsector either.
        if (IsInnermostMirrorSeg(seg))
            continue;
        if (EyeDistanceToSeg(seg) <= CullingDistance())
            return true;
    }
    return false;
}

// Records one leaf that passed the box tests. The record is kept even when no seg passes WalkSeg's
// tests; its visible flag then stays false.
void CollectSubsector(uint32_t number)
{
    Subsector *const subsector = &level_subsectors[number];
    if (!IsSubsectorNearEnough(subsector))
        return;
    VisibleSubsector *const vs = GetVisibleSubsector();
    vs->subsector = subsector;
    // The lists are emptied and the flag reset before anything is added, so nothing from an
    // earlier use of the record can carry over.
    vs->floors.clear();
    vs->floor_list = nullptr;
    vs->segs.clear();
    vs->mirrors.clear();
    vs->visible = false;
    BuildSlices(vs, subsector);
    for (MapObject *mo = subsector->thing_list; mo != nullptr; mo = mo->subsector_next_)
        CollectThing(vs, mo);
    for (Seg *seg = subsector->segs; seg != nullptr; seg = seg->sub_next)
        WalkSeg(vs, seg);
    // What is seen through a mirror goes to the innermost mirror, so draw_list holds just the
    // subsectors seen directly. Both lists fill in walk order.
    if (walk_mirror_set.HasActiveEntries())
        walk_mirror_set.InnermostEntry().mirror->subsectors.push_back(vs);
    else
        draw_list.push_back(vs);
}

// Silhouette corners of a box by the eye's column (0 left of it, 1 inside, 2 right) and row
// (0 above it, 1 inside, 2 below): indices into the box sides for C1 x, C1 y, C2 x, C2 y.
struct SilhouetteCorners
{
    int c1x, c1y, c2x, c2y;
};
constexpr int kL = kBoundingBoxLeft, kR = kBoundingBoxRight, kT = kBoundingBoxTop,
              kB = kBoundingBoxBottom;
// C1 is the left end of the box as the eye sees it and C2 the right end. For an eye to the left of
// and above the box these are the top right and bottom left corners. The middle entry goes unused,
// as IsBoxVisible returns before the lookup when the eye is inside.
const SilhouetteCorners kSilhouettes[3][3] = {
    // eye x <= left: by eye y >= top, between, <= bottom
    {{kR, kT, kL, kB}, {kL, kT, kL, kB}, {kL, kT, kR, kB}},
    // eye x between
    {{kR, kT, kL, kT}, {0, 0, 0, 0}, {kL, kB, kR, kB}},
    // eye x >= right
    {{kR, kB, kL, kT}, {kR, kB, kR, kT}, {kL, kB, kR, kT}},
};

// Measures to the rectangle spanned by the two silhouette corners. Seen from a diagonal position
// that is the whole box; seen straight on, both corners lie on one side and the rectangle shrinks
// to that side, the one nearest the eye.
float BoxCullDistance(float x1, float y1, float x2, float y2)
{
    const Vector2 eye = {view_state.x_, view_state.y_};
    const Vector2 sides[4][2] = {
        {{x1, y1}, {x2, y1}}, {{x1, y1}, {x1, y2}}, {{x2, y1}, {x2, y2}}, {{x1, y2}, {x2, y2}}};
    float nearest = kNoDistance;
    for (const auto &side : sides)
    {
        const float distance = PointToSegmentDistance(side[0], side[1], eye);
        if (distance < nearest)
            nearest = distance;
    }
    return nearest;
}
}  // namespace

// Merges two lists, each linked upwards through higher, by taking the head with the lower bottom
// and advancing the caller's pointer. Solids at 32 and 96 with a liquid at 64 come out as 32, 64,
// 96, then null. On equal bottoms the liquid comes first.
extrafloor_t *TakeLowerExtrafloor(extrafloor_t **solid, extrafloor_t **liquid)
{
    extrafloor_t *chosen;
    if (*solid != nullptr && (*liquid == nullptr || (*solid)->bottom_h < (*liquid)->bottom_h))
    {
        chosen = *solid;
        *solid = chosen->higher;
    }
    else
    {
        chosen = *liquid;
        if (chosen != nullptr)
            *liquid = chosen->higher;
    }
    return chosen;
}

// Gives the planes that bound the part of the sector to be drawn. With a heightsec the sector is
// split at that sector's floor and ceiling heights, and one of the three parts is returned. For a
// sector from 0 to 256 split at 32 and 200, zone 3 with z at 20 gives 0 to 32, and with z at 40
// gives 32 to 200.
SectorPlanes EffectiveSectorPlanes(sector_t *sector, float z)
{
    SectorPlanes planes = {sector->i_f_h, sector->i_c_h, &sector->floor, &sector->ceil, sector->p};
    sector_t *const height = sector->heightsec;
    if (height == nullptr)
        return planes;
    const SectorPlanes inside = {height->i_f_h, height->i_c_h, &sector->floor, &sector->ceil,
                                 sector->p};
    // The zone belongs to the whole view while the split heights differ by sector, so z is
    // compared again with this sector's heights.
    switch (view_state.height_zone_)
    {
        case 1:
            if (z > height->i_c_h)
                return {height->i_c_h, sector->i_c_h, &height->floor, &height->ceil, height->p};
            return inside;
        case 3:
            if (z < height->i_f_h)
                return {sector->i_f_h, height->i_f_h, &height->floor, &height->ceil, height->p};
            return inside;
        default:
            return inside;
    }
}

// Trims a span to the view's clip edges; a1 is its left end, a2 its right end, both relative to
// the view angle. Returns false when nothing remains. A scope of 180 degrees means no clipping,
// and the angles stay untouched.
bool ClipAnglesToView(BAMAngle *a1, BAMAngle *a2)
{
    const ViewState &v = view_state;
    if (v.clip_scope_ == kBAMAngle180)
        return true;
    const BAMAngle t1 = *a1 - v.clip_right_;
    const BAMAngle t2 = v.clip_left_ - *a2;
    // The unsigned difference exceeds the scope when the left end lies outside the view. With
    // edges at 45 and -45 degrees, a span from 60 to 30 is cut to 45 to 30, while one from 80 to
    // 60 makes t2 negative and is rejected.
    if (t1 > v.clip_scope_)
    {
        if (static_cast<int32_t>(t2) < 0)
            return false;
        *a1 = v.clip_left_;
    }
    if (t2 > v.clip_scope_)
    {
        if (static_cast<int32_t>(t1) < 0)
            return false;
        *a2 = v.clip_right_;
    }
    return *a1 != *a2;
}

// Tells whether anything in the box could be seen, given the lines walked so far. Doubtful cases
// answer true, since a false here drops the whole subtree.
bool IsBoxVisible(const float *given_box)
{
    const ViewState &v = view_state;
    const float *box = given_box;
    float mirrored_box[4];
    if (walk_mirror_set.HasActiveEntries())
    {
        // The box around the mirrored corners may be larger than the mirrored box itself. That can
        // let through too much but hides nothing.
        ResetBoundingBox(mirrored_box);
        const float corners[4][2] = {{given_box[kR], given_box[kT]},
                                     {given_box[kL], given_box[kT]},
                                     {given_box[kR], given_box[kB]},
                                     {given_box[kL], given_box[kB]}};
        for (const auto &corner : corners)
        {
            float x = corner[0], y = corner[1];
            walk_mirror_set.TransformCoordinate(&x, &y);
            GrowBoundingBox(mirrored_box, x, y);
        }
        box = mirrored_box;
    }
    const float x = v.x_, y = v.y_;
    const int column = x <= box[kL] ? 0 : (x < box[kR] ? 1 : 2);
    const int row = y >= box[kT] ? 0 : (y > box[kB] ? 1 : 2);
    if (column == 1 && row == 1)
        return true;  // the eye is inside the box

    const SilhouetteCorners &corners = kSilhouettes[column][row];
    const float x1 = box[corners.c1x], y1 = box[corners.c1y];
    const float x2 = box[corners.c2x], y2 = box[corners.c2y];
    BAMAngle a1 = AngleFromPoints(x, y, x1, y1);
    BAMAngle a2 = AngleFromPoints(x, y, x2, y2);
    // An eye exactly on an edge of the box also ends here: the corners are then 180 degrees apart,
    // which is negative as a signed angle.
    if (static_cast<int32_t>(a1 - a2) < 0)
        return true;  // spans more than half a turn
    a1 -= v.angle_;
    a2 -= v.angle_;
    if (v.clip_scope_ != kBAMAngle180)
    {
        if (!ClipAnglesToView(&a1, &a2))
            return false;
        if (draw_culling.value_ != 0 && BoxCullDistance(x1, y1, x2, y2) > CullingDistance())
            return false;
    }
    return !IsAngleRangeOccluded(a2, a1);
}

void WalkBspNode(uint32_t node)
{
    if (node & kLeafSubsector)
    {
        CollectSubsector(node & ~kLeafSubsector);
        return;
    }
    const BspNode &bsp = level_nodes[node];
    DirectedLine partition = {bsp.x, bsp.y, bsp.dx, bsp.dy};
    if (walk_mirror_set.HasActiveEntries())
    {
        float x1 = bsp.x, y1 = bsp.y, x2 = bsp.x + bsp.dx, y2 = bsp.y + bsp.dy;
        walk_mirror_set.TransformCoordinate(&x1, &y1);
        walk_mirror_set.TransformCoordinate(&x2, &y2);
        // Under an odd count of true mirrors the sides of the partition are exchanged; swapping
        // its ends restores them, so that side still indexes the right child and box.
        if (walk_mirror_set.IsReflective())
        {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        partition = {x1, y1, x2 - x1, y2 - y1};
    }
    const int side = SideOfDirectedLine(view_state.x_, view_state.y_, partition);
    if (IsBoxVisible(bsp.bbox[side]))
        WalkBspNode(bsp.children[side]);
    // This test must wait until the near child has been walked, because the lines found there may
    // now hide the far box.
    if (IsBoxVisible(bsp.bbox[side ^ 1]))
        WalkBspNode(bsp.children[side ^ 1]);
}

// Decides whether a seg is seen and records it as a mirror or an ordinary wall, updating the
// occlusion buffer for what lies farther away. Minisegs draw nothing but can still mark the
// subsector visible.
void WalkSeg(VisibleSubsector *vs, Seg *seg)
{
    const ViewState &v = view_state;
    float x1 = seg->vert1->x, y1 = seg->vert1->y, x2 = seg->vert2->x, y2 = seg->vert2->y;
    bool precise = seg->linedef != nullptr &&
                   ((seg->linedef->flags & kLineFlagMirror) || seg->linedef->portal_pair);
    if (walk_mirror_set.HasActiveEntries())
    {
        if (IsInnermostMirrorSeg(seg) || !MirrorSegEnds(&x1, &y1, &x2, &y2))
            return;
        precise = true;
    }
    BAMAngle a1 = AngleFromPoints(v.x_, v.y_, x1, y1, precise);
    BAMAngle a2 = AngleFromPoints(v.x_, v.y_, x2, y2, precise);
    // Seen from its front, vert1 is to the left of vert2. Ends at 45 and -45 degrees differ by 90
    // and pass; the same seg from behind gives 270, which is negative as a signed angle.
    if (static_cast<int32_t>(a1 - a2) < 0)
        return;  // its back faces the eye
    a1 -= v.angle_;
    a2 -= v.angle_;
    if (!ClipAnglesToView(&a1, &a2))
        return;
    const BAMAngle span = a1 - a2;
    // A seg this narrow marks the subsector visible without asking the occlusion buffer. A span of
    // 0 gets this far just with a scope of 180 degrees, since ClipAnglesToView otherwise rejects
    // it.
    if (span <= kSmallSegSpan)
    {
        vs->visible = true;
        if (seg->miniseg || span == 0)
            return;
    }
    else
    {
        if (IsAngleRangeOccluded(a2, a1))
            return;
        vs->visible = true;
        // Minisegs must leave before this point, because the code below reads linedef without a
        // null test.
        if (seg->miniseg)
            return;
    }
    // A fourth nested mirror is drawn as an ordinary line.
    line_t *const line = seg->linedef;
    if (walk_mirror_set.active_ < kMaximumMirrors &&
        ((line->flags & kLineFlagMirror) || line->portal_pair != nullptr))
    {
        // The last argument is true for a portal; a line that has the mirror flag as well counts
        // as a mirror. The range is occluded after the call, so PushMirror still finds it open,
        // and the level behind the line is then hidden even if the line is not blocked.
        PushMirror(vs, seg, a1, a2, (line->flags & kLineFlagMirror) == 0);
        OccludeAngleRange(a2, a1);
        return;
    }
    VisibleSeg *const visible_seg = GetVisibleSeg();
    visible_seg->seg = seg;
    vs->segs.push_back(visible_seg);
    // Occluding comes after the seg's own test, or the seg would hide itself. Lines that are not
    // blocked leave the range open for what lies behind them.
    if (seg->linedef->blocked)
        OccludeAngleRange(a2, a1);
    AddSegSkyWalls(seg);
}
