// Mirrors and portals: lines that show the level again through themselves.

#include "morv/render/mirrors.h"

#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "ddf/line_type.h"
#include "kri/message.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/bsp_walk.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/visible_subsectors.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"

// With false, SetMirrorClipPlanes returns at once for this set, so PushMirror can nest entries
// during the walk without disturbing GL.
MirrorSet walk_mirror_set(false);
// With true, every push and pop of this set rewrites the GL clip planes, so units drawn for one
// nesting depth must be finished before the depth changes.
MirrorSet draw_mirror_set(true);

namespace
{
// A full turn is 4294967296 angle units, so 1073741824 units come out as a quarter turn, pi / 2.
constexpr double kRadiansPerBAM = 2.0 * 3.14159265358979323846 / 4294967296.0;
// Glass at or above this alpha is drawn without blending.
constexpr float kOpaqueAlpha = 0.99f;
constexpr float kDirectTintAlpha = 0.15f;
constexpr float kTintAlphaPerMirror = 0.1f;
constexpr int kFirstOpeningPlane = 0;     // planes 0 and 1: the sides of the opening
constexpr int kFirstMirrorLinePlane = 2;  // planes 2 and up: the far side of each mirror line
// The two opening planes and at most kMaximumMirrors (3) line planes use indices 0 to 4, so an
// array of this size holds every plane MirrorClipEquations can write.
constexpr int kClipPlaneCount = 6;
constexpr PackedColour kGlassUntinted = 0xFFFFFFFF;   // a portal's image in its own colours
constexpr PackedColour kTintUncoloured = 0x000000FF;  // a mirror's tint without a COLOUR

void CosineAndSine(BAMAngle angle, float *cosine, float *sine)
{
    const double radians = angle * kRadiansPerBAM;
    *cosine = static_cast<float>(std::cos(radians));
    *sine = static_cast<float>(std::sin(radians));
}

float SectorHeightSpan(const sector_t *sector)
{
    return sector->i_c_h - sector->i_f_h;
}

// Builds the reflection matrix (g, h; h, -g), where g and h are the cosine and sine of twice the
// seg's angle, and an offset that leaves points on the line where they are. A seg from (64, 0) to
// (64, 128) has g = -1, h = 0, xc = 128 and yc = 0, so (100, 10) goes to (28, 10). The seg's
// length must not be zero, since its square divides both terms.
void ComputeMirrorReflection(MirrorEntry *entry, const Seg *seg)
{
    const float x1 = seg->vert1->x, y1 = seg->vert1->y;
    const float dx = seg->vert2->x - x1, dy = seg->vert2->y - y1;
    const float length_squared = seg->length * seg->length;
    const float g = (dx * dx - dy * dy) / length_squared;
    const float h = 2 * dx * dy / length_squared;
    entry->xx = g;
    entry->xy = h;
    entry->yx = h;
    entry->yy = -g;
    entry->xc = (1 - g) * x1 - h * y1;
    entry->yc = (g + 1) * y1 - h * x1;
    entry->z_c = 0;
    entry->z_scale = 1;
    entry->xy_scale = 1;
    // The doubling may wrap past a full turn, which is harmless because angles count modulo one
    // turn.
    entry->angle = seg->angle * 2;
}

// Builds the turn, scale and shift that lay the partner line's stretch over this seg, so the space
// in front of the partner appears behind the seg.
void ComputePortalTransform(MirrorEntry *entry, const Seg *seg)
{
    const line_t *const line = seg->linedef;
    KRI_ASSERT(line);
    const line_t *const other = line->portal_pair;
    KRI_ASSERT(other);

    // Where the seg's ends lie along its line, and the matching points on the partner, which
    // runs the other way.
    const bool along_x = std::fabs(line->dx) >= std::fabs(line->dy);
    // a and b are fractions of the line, 0 at vert1 and 1 at vert2; a seg on the second half gives
    // 0.5 and 1. Dividing by the longer component keeps a vertical or horizontal line from
    // dividing by zero.
    const float a = along_x ? (seg->vert1->x - line->vert1->x) / line->dx
                            : (seg->vert1->y - line->vert1->y) / line->dy;
    const float b = along_x ? (seg->vert2->x - line->vert1->x) / line->dx
                            : (seg->vert2->y - line->vert1->y) / line->dy;
    // Counting back from the partner's vert2 pairs opposite ends: fraction 0 is its vert2,
    // fraction 1 its vert1.
    const float q1x = other->vert2->x - a * other->dx, q1y = other->vert2->y - a * other->dy;
    const float q2x = other->vert2->x - b * other->dx, q2y = other->vert2->y - b * other->dy;

    // The partner's direction against the reversed seg: two lines that run exactly opposite ways
    // give 0, and the level is seen through them without a turn.
    entry->angle = AngleFromPoints(0, 0, other->dx, other->dy) - (seg->angle + kBAMAngle180);
    float cosine, sine;
    CosineAndSine(entry->angle, &cosine, &sine);
    const float span = DistanceBetweenPoints(q1x, q1y, q2x, q2y);
    // A seg 128 long over a partner stretch of 64 doubles the horizontal size. A stretch of 1 or
    // less is not divided by, which keeps the scale finite.
    entry->xy_scale = span > 1 ? seg->length / span : seg->length;
    entry->xx = cosine * entry->xy_scale;
    entry->xy = sine * entry->xy_scale;
    entry->yx = -sine * entry->xy_scale;
    entry->yy = cosine * entry->xy_scale;
    // The shift is solved last, from the finished matrix, so that the first partner point lands
    // exactly on the seg's vert1.
    entry->xc = seg->vert1->x - (entry->xx * q1x + entry->xy * q1y);
    entry->yc = seg->vert1->y - (entry->yx * q1x + entry->yy * q1y);

    const sector_t *const front = seg->front_sector;
    const sector_t *const far = other->front_sector;
    // Maps the far sector's floor and ceiling onto the front sector's. With front 0 to 128 and far
    // 64 to 128 the scale is 2 and z_c is -128, so 64 goes to 0 and 128 stays at 128. A far span
    // of 1 or less is not divided by.
    entry->z_scale = SectorHeightSpan(front);
    if (SectorHeightSpan(far) > 1)
        entry->z_scale /= SectorHeightSpan(far);
    entry->z_c = front->i_f_h - entry->z_scale * far->i_f_h;
}

// The clip plane through the eye along the direction: keeps what lies on its right.
// The plane through the eye along a direction: (A, B, 0, D), keeping A x + B y + D >= 0.
void OpeningPlane(BAMAngle direction, double *equation)
{
    float cosine, sine;
    CosineAndSine(direction, &cosine, &sine);
    const float ex = view_state.x_, ey = view_state.y_;
    // The plane runs through the eye and a point one unit along the direction. From an eye at (0,
    // 0), direction 0 gives (0, -1, 0, 0), which keeps y <= 0, the right-hand side.
    equation[0] = (ey + sine) - ey;
    equation[1] = ex - (ex + cosine);
    equation[2] = 0;
    equation[3] = (ex + cosine) * ey - ex * (ey + sine);
}

// The planes that cut drawing to the innermost entry's opening and to the far side of every
// active mirror line, in clip-plane order; how many (0 without an active entry).
int MirrorClipEquations(const MirrorSet &set, double (*equations)[4])
{
    if (set.active_ == 0)
        return 0;
    // PushMirror stored these angles as absolute view directions, so they need no transform here.
    // The left edge keeps its right side; turning the right edge by half a turn makes it keep its
    // left side, and the wedge between them remains.
    const VisibleMirror *const innermost = set.InnermostEntry().mirror;
    OpeningPlane(innermost->left, equations[kFirstOpeningPlane]);
    OpeningPlane(innermost->right + kBAMAngle180, equations[kFirstOpeningPlane + 1]);
    // Each line's ends are level points, so they go through the entries outside it, nearest first,
    // before they can bound what is drawn. The entry's own transform is left out because its line
    // is already part of the space those outer entries carry.
    for (int i = 0; i < set.active_; i++)
    {
        const Seg *const seg = set.entries_[i].mirror->seg;
        float x1 = seg->vert1->x, y1 = seg->vert1->y;
        float x2 = seg->vert2->x, y2 = seg->vert2->y;
        for (int k = i - 1; k >= 0; k--)
        {
            const MirrorEntry &outer = set.entries_[k];
            outer.TransformCoordinate(&x1, &y1);
            outer.TransformCoordinate(&x2, &y2);
            if (!outer.IsPortal())
            {
                // A reflection swaps the line's left and right sides. Exchanging the ends swaps
                // them back, so the plane below still keeps the far side; two mirrors exchange
                // them twice.
                std::swap(x1, x2);
                std::swap(y1, y2);
            }
        }
        double *const equation = equations[kFirstMirrorLinePlane + i];
        // Keeps what lies left of the direction from the first end to the second: (0, 0) to (64,
        // 0) gives (0, 64, 0, 0), which is y >= 0.
        equation[0] = y1 - y2;
        equation[1] = x2 - x1;
        equation[2] = 0;
        equation[3] = x1 * y2 - x2 * y1;
    }
    return kFirstMirrorLinePlane + set.active_;
}

// The corners and heights of the glass over a seg, through the draw-time set.
struct GlassCorners
{
    float x1, y1, x2, y2;
    float floor, ceiling;
};

// Works on copies of the seg's ends and the sector's heights, so the level records stay untouched.
// The result depends on which entries are active at the call.
GlassCorners MeasureGlass(const Seg *seg, const sector_t *sector)
{
    GlassCorners corners = {seg->vert1->x, seg->vert1->y, seg->vert2->x,
                            seg->vert2->y, sector->i_f_h, sector->i_c_h};
    draw_mirror_set.TransformCoordinate(&corners.x1, &corners.y1);
    draw_mirror_set.TransformCoordinate(&corners.x2, &corners.y2);
    draw_mirror_set.TransformHeight(&corners.floor);
    draw_mirror_set.TransformHeight(&corners.ceiling);
    return corners;
}

// Clears the whole vertex before filling it, so fields not set here keep nothing from earlier use
// of that slot.
void PutGlassVertex(UnitVertex *vertex, float x, float y, float z, PackedColour colour, float s,
                    float t)
{
    *vertex = UnitVertex{};
    vertex->rgba = colour;
    vertex->position[0] = x;
    vertex->position[1] = y;
    vertex->position[2] = z;
    vertex->texture_coordinates[0][0] = s;
    vertex->texture_coordinates[0][1] = t;
}

// Alpha is the lowest byte of a packed colour: 0xFFFFFFFF with alpha 0.5 becomes 0xFFFFFF7F.
PackedColour WithAlpha(PackedColour colour, float alpha)
{
    return (colour & 0xFFFFFF00u) | (static_cast<PackedColour>(alpha * 255) & 0xFF);
}

// A STANDARD portal seen through a side with a middle image shows that image over its opening.
bool DrawPortalGlass(const Seg *seg)
{
    const line_t *const ld = seg->linedef;
    KRI_ASSERT(ld);
    // Each false return sends DrawVisibleMirror on to DrawMirrorTint, so a portal without a usable
    // middle image still gets a tint.
    const LineType *const type = ld->special;
    if (type == nullptr || !(type->portal_effect_ & kPortalEffectStandard))
        return false;
    const side_t *const side = seg->sidedef;
    if (side == nullptr || side->middle.image == nullptr)
        return false;
    Image *const image = side->middle.image;
    const surface_t &surface = side->middle;
    // The two translucencies multiply: 0.5 and 0.5 leave 0.25.
    const float alpha = type->translucency_ * surface.translucency;
    // Without a COLOUR the portal's image shows in its own colours.
    const PackedColour tint =
        type->fx_colour_ == kPackedColourNone ? kGlassUntinted : type->fx_colour_;
    const PackedColour colour = WithAlpha(tint, alpha);
    const GlassCorners c = MeasureGlass(seg, ld->front_sector);

    const float width = image->width_ * image->scale_x_;
    const float height = image->height_ * image->scale_y_;
    // Starting from the seg's offset along its line keeps the image continuous across the segs of
    // a split line. For a width of 64, offset 32, length 64 and an x_mat[0] of 1, s runs from 0.5
    // to 1.5.
    const float s1 = seg->offset * surface.x_mat[0] / width;
    const float s2 = (seg->offset + seg->length) * surface.x_mat[0] / width;
    // Measured from the sector's own height rather than the transformed corners, so a scaling
    // portal stretches the image instead of repeating it more often.
    const float t_top =
        surface.y_mat[1] * (ld->front_sector->i_c_h - ld->front_sector->i_f_h) / height;
    const int blending = alpha < kOpaqueAlpha ? kBlendingAlpha : kBlendingNone;
    UnitVertex *vertex = BeginRenderUnit(GL_POLYGON, 4, GL_MODULATE,
                                         GetImageTexture(image, true, view_state.view_colourmap_),
                                         0, 0, 0, blending);
    // The corners go round the outline, up the first side and down the second, as GL_POLYGON
    // needs; the order also matches the count given to EndRenderUnit.
    PutGlassVertex(vertex++, c.x1, c.y1, c.floor, colour, s1, 0);
    PutGlassVertex(vertex++, c.x1, c.y1, c.ceiling, colour, s1, t_top);
    PutGlassVertex(vertex++, c.x2, c.y2, c.ceiling, colour, s2, t_top);
    PutGlassVertex(vertex++, c.x2, c.y2, c.floor, colour, s2, 0);
    EndRenderUnit(4);
    return true;
}
}  // namespace

// ---- Entries ----------------------------------------------------------------------------

// The parameter's short name is the text of the assertion.
void MirrorEntry::ComputeForMirror(VisibleMirror *mir)
{
    KRI_ASSERT(mir->seg);
    mirror = mir;
    if (mir->is_portal)
        ComputePortalTransform(this, mir->seg);
    else
        ComputeMirrorReflection(this, mir->seg);
}

bool MirrorEntry::IsPortal() const
{
    return mirror->is_portal;
}

void MirrorEntry::TransformCoordinate(float *x, float *y) const
{
    // Both results need the old pair, so it is saved before x is overwritten.
    const float old_x = *x, old_y = *y;
    *x = xc + xx * old_x + xy * old_y;
    *y = yc + yx * old_x + yy * old_y;
}

void MirrorEntry::TransformHeight(float *z) const
{
    *z = z_c + z_scale * *z;
}

// ---- Sets -------------------------------------------------------------------------------

void MirrorSet::PushEntry(VisibleMirror *mirror)
{
    // Checked before the write, because entries_ has no slot beyond the limit.
    KRI_ASSERT(active_ < kMaximumMirrors);
    entries_[active_].ComputeForMirror(mirror);
    // The count rises before the planes are set, so that the new entry's opening and line take
    // part in them.
    active_ += 1;
    SetMirrorClipPlanes(*this);
}

void MirrorSet::PopEntry()
{
    KRI_ASSERT(active_ > 0);
    active_ -= 1;
    SetMirrorClipPlanes(*this);
}

void MirrorSet::TransformCoordinate(float *x, float *y) const
{
    // A point behind several mirrors lies in the innermost one's level space, so that entry comes
    // first and each outer one carries the result further out towards the viewer.
    for (int i = active_ - 1; i >= 0; i--)
        entries_[i].TransformCoordinate(x, y);
}

void MirrorSet::TransformHeight(float *z) const
{
    for (int i = active_ - 1; i >= 0; i--)
        entries_[i].TransformHeight(z);
}

float MirrorSet::TransformedHeight(float z) const
{
    TransformHeight(&z);
    return z;
}

BAMAngle MirrorSet::TransformAngle(BAMAngle angle) const
{
    // A mirror whose seg points at 90 degrees has entry angle 180, so a facing of 0 turns into
    // 180. A portal with a turn of 90 takes a facing of 90 to 0.
    for (int i = active_ - 1; i >= 0; i--)
        angle = entries_[i].IsPortal() ? angle - entries_[i].angle : entries_[i].angle - angle;
    return angle;
}

float MirrorSet::ProductOfXYScales() const
{
    float product = 1;
    for (int i = 0; i < active_; i++)
        product *= entries_[i].xy_scale;
    return product;
}

float MirrorSet::ProductOfZScales() const
{
    float product = 1;
    for (int i = 0; i < active_; i++)
        product *= entries_[i].z_scale;
    return product;
}

// Portals turn and scale but do not reflect, so they leave the winding alone and are not counted.
int MirrorSet::CountTrueMirrors() const
{
    int count = 0;
    for (int i = 0; i < active_; i++)
        count += entries_[i].IsPortal() ? 0 : 1;
    return count;
}

// ---- The walk ---------------------------------------------------------------------------

void PushMirror(VisibleSubsector *visible_subsector, Seg *seg, BAMAngle left, BAMAngle right,
                bool is_portal)
{
    ViewState &v = view_state;
    VisibleMirror *const mirror = GetVisibleMirror();
    mirror->seg = seg;
    mirror->left = v.angle_ + left;
    mirror->right = v.angle_ + right;
    mirror->is_portal = is_portal;
    // The record may still hold an earlier walk's list, so it is emptied before the new walk fills
    // it.
    mirror->subsectors.clear();
    visible_subsector->mirrors.push_back(mirror);

    // The entry must be active before the walk, so that the walk tests points as seen through the
    // mirror. The push is fatal at the limit, so a caller must not come here with a full set.
    walk_mirror_set.PushEntry(mirror);
    // The walk below can meet further mirrors and narrow these again; each level restores its own
    // copy, so the enclosing walk continues with the range it had.
    const BAMAngle saved_left = v.clip_left_, saved_scope = v.clip_scope_,
                   saved_right = v.clip_right_;
    v.clip_left_ = left;
    v.clip_right_ = right;
    // The subtraction wraps with the angle type, so a range across zero keeps its true width: left
    // 10 degrees and right 350 give 20.
    v.clip_scope_ = left - right;
    WalkBspNode(root_node);
    v.clip_left_ = saved_left;
    v.clip_scope_ = saved_scope;
    v.clip_right_ = saved_right;
    walk_mirror_set.PopEntry();
}

// ---- The drawing ------------------------------------------------------------------------

void DrawMirrorTint(Seg *seg)
{
    const line_t *const ld = seg->linedef;
    KRI_ASSERT(ld);
    // DrawVisibleMirror has already popped this mirror, so n counts only those around it. With n =
    // 0 the alpha byte is 38, with n = 2 it is 89.
    const int n = draw_mirror_set.active_;
    const float alpha = kDirectTintAlpha + kTintAlphaPerMirror * n;
    const int alpha_byte = static_cast<int>(alpha * 255) & 0xFF;
    PackedColour colour;
    if (ld->special != nullptr)
    {
        // A mirror without a COLOUR is tinted dark.
        const PackedColour c = ld->special->fx_colour_ == kPackedColourNone
                                   ? kTintUncoloured
                                   : ld->special->fx_colour_;
        // Seen directly the colour is kept whole; through two mirrors it falls to a quarter.
        const float darken = 1 / (1.5f * n + 1);
        colour = MakePackedColour(static_cast<uint8_t>(GetPackedRed(c) * darken),
                                  static_cast<uint8_t>(GetPackedGreen(c) * darken),
                                  static_cast<uint8_t>(GetPackedBlue(c) * darken),
                                  static_cast<uint8_t>(alpha_byte));
    }
    else
    {
        colour = MakePackedColour(255, 0, 0, alpha_byte);
    }
    const GlassCorners c = MeasureGlass(seg, ld->front_sector);
    const int blending = alpha < kOpaqueAlpha ? kBlendingAlpha : kBlendingNone;
    UnitVertex *vertex = BeginRenderUnit(GL_POLYGON, 4, GL_MODULATE, 0, 0, 0, 0, blending);
    PutGlassVertex(vertex++, c.x1, c.y1, c.floor, colour, 0, 0);
    PutGlassVertex(vertex++, c.x1, c.y1, c.ceiling, colour, 0, 0);
    PutGlassVertex(vertex++, c.x2, c.y2, c.ceiling, colour, 0, 0);
    PutGlassVertex(vertex++, c.x2, c.y2, c.floor, colour, 0, 0);
    EndRenderUnit(4);
}

void DrawVisibleMirror(VisibleMirror *mirror)
{
    RememberDrawnLine(mirror->seg->linedef);
    // Units gathered so far belong to the enclosing view and must go out before PushEntry changes
    // the clip planes, which would cut them to this opening.
    FinishUnitBatch();

    draw_mirror_set.PushEntry(mirror);
    DrawVisibleSubsectorList(mirror->subsectors, true);
    // Popped before the glass is drawn: the glass lies in the mirror's own surface, so only the
    // enclosing entries may move and clip it.
    draw_mirror_set.PopEntry();

    // The inner list leaves the translucent matrices behind; the glass and the rest of the
    // enclosing list belong to the solid pass.
    render_backend->SetupMatrices(kMatrixSetupWorldSolid, false);
    StartUnitBatch(false);
    if (!DrawPortalGlass(mirror->seg))
        DrawMirrorTint(mirror->seg);
    FinishUnitBatch();
    // Hands the enclosing list back its solid pass and an open batch, which the inner drawing and
    // the glass have replaced.
    SetSolidPass(true);
    StartUnitBatch(true);
}

void SetMirrorClipPlanes(const MirrorSet &set)
{
    if (!set.drives_clip_planes_)
        return;
    // All planes go off first because a pop needs fewer than before: going from two entries to one
    // drops from four planes to three, and the fourth would go on cutting.
    for (int plane = 0; plane < kClipPlaneCount; plane++)
        render_state->Disable(GL_CLIP_PLANE0 + plane);
    double equations[kClipPlaneCount][4];
    const int count = MirrorClipEquations(set, equations);
    for (int plane = 0; plane < count; plane++)
    {
        const GLdouble equation[4] = {equations[plane][0], equations[plane][1],
                                      equations[plane][2], equations[plane][3]};
        render_state->Enable(GL_CLIP_PLANE0 + plane);
        render_state->ClipPlane(GL_CLIP_PLANE0 + plane, equation);
    }
}

// Cuts the polygon by one plane after another, each round reading one buffer and writing the
// other. Each plane adds at most one corner to a convex polygon, so a quad cut by five planes has
// at most nine.
int ClipPolygonToMirrorOpening(const MirrorSet &set, const float (*points)[3], int count,
                               float (*out)[3])
{
    double equations[kClipPlaneCount][4];
    const int planes = MirrorClipEquations(set, equations);
    float buffer[2][kMirrorClipMostPoints][3];
    // Points beyond the limit are dropped, so callers should stay within it.
    int kept = std::min(count, kMirrorClipMostPoints);
    std::memcpy(buffer[0], points, sizeof(float[3]) * kept);
    int current = 0;
    for (int plane = 0; plane < planes && kept > 0; plane++)
    {
        const double *const e = equations[plane];
        // The planes stand upright, with a zero third term, so height plays no part in the test.
        const auto side = [e](const float *p) { return e[0] * p[0] + e[1] * p[1] + e[3]; };
        const float(*from)[3] = buffer[current];
        float(*to)[3] = buffer[1 - current];
        int written = 0;
        // One edge can write two points. Stopping at 15 written means a round starts with at most
        // 14, so the buffer of 16 is never overrun.
        for (int i = 0; i < kept && written < kMirrorClipMostPoints - 1; i++)
        {
            const float *const a = from[i];
            const float *const b = from[(i + 1) % kept];
            const double da = side(a), db = side(b);
            // A point exactly on a plane counts as inside.
            if (da >= 0)
                std::copy(a, a + 3, to[written++]);
            if ((da >= 0) != (db >= 0))
            {
                // One distance is negative and the other is not, so the divisor cannot be zero.
                // With da = 3 and db = -1 the cut lies at 0.75 of the way from a to b.
                const float t = static_cast<float>(da / (da - db));
                for (int axis = 0; axis < 3; axis++)
                    to[written][axis] = a[axis] + (b[axis] - a[axis]) * t;
                written++;
            }
        }
        // When nothing is left the loop ends and the function returns 0 without writing to out.
        kept = written;
        current = 1 - current;
    }
    std::memcpy(out, buffer[current], sizeof(float[3]) * kept);
    return kept;
}
