// Mirrors and portals: lines that show the level again through themselves.
//
// A mirror line reflects the view across itself; a portal line shows the space behind its
// partner line, turned and scaled so that the partner coincides with it. Both are entries of
// a MirrorSet, a stack of at most kMaximumMirrors plane transforms. The walk-time set
// (walk_mirror_set) carries every point the BSP walk tests while PushMirror walks the level
// again through a mirror; the draw-time set (draw_mirror_set) carries every vertex drawn
// while DrawVisibleMirror draws a mirror's contents (walls, planes, sky pieces, lights,
// things, models) and drives the GL clip planes that cut the drawing to the mirror's
// opening. Outside those two routines both sets are empty, so the transforms leave every
// point as it is. Every push is matched by a pop in the same routine. Main thread only.

#pragma once

#include "kri/bam_angle.h"

struct Seg;
struct VisibleMirror;
struct VisibleSubsector;

constexpr int kMaximumMirrors = 3;

// One active mirror or portal: the plane transform that carries a point of the level into
// the space seen through the line.
struct MirrorEntry
{
    VisibleMirror *mirror;
    float xc, xx, xy;    // new x = xc + xx x + xy y
    float yc, yx, yy;    // new y = yc + yx x + yy y
    float z_c, z_scale;  // new z = z_c + z_scale z
    float xy_scale;      // horizontal scale of the transform (1 for mirrors)
    BAMAngle angle;      // a mirror: twice its seg's angle; a portal: the turn between the lines

    // Fills the entry for the mirror from its seg (and for a portal the partner line), with
    // the sectors' interpolated heights of this moment. Fatal without a seg, or for a portal
    // whose line has no partner.
    void ComputeForMirror(VisibleMirror *mirror);
    bool IsPortal() const;
    void TransformCoordinate(float *x, float *y) const;
    void TransformHeight(float *z) const;
};

class MirrorSet
{
public:
    explicit MirrorSet(bool drives_clip_planes) : drives_clip_planes_(drives_clip_planes) {}

    // Computes the next entry for the mirror, makes it active and sets the clip planes.
    // Fatal when kMaximumMirrors entries are already active.
    void PushEntry(VisibleMirror *mirror);
    // Drops the innermost entry and sets the clip planes. Fatal when none is active.
    void PopEntry();

    bool HasActiveEntries() const { return active_ > 0; }
    // The innermost (last pushed) entry; only while one is active.
    const MirrorEntry &InnermostEntry() const { return entries_[active_ - 1]; }

    // The entries' transforms applied innermost first, outermost last.
    void TransformCoordinate(float *x, float *y) const;
    void TransformHeight(float *z) const;
    float TransformedHeight(float z) const;
    // An object's facing seen through the entries, innermost first: a mirror reflects it
    // (entry angle - angle), a portal turns it back (angle - entry angle).
    BAMAngle TransformAngle(BAMAngle angle) const;
    // Products of the active entries' horizontal and vertical scales (1 and 1 when empty).
    float ProductOfXYScales() const;
    float ProductOfZScales() const;
    // The active entries that are mirrors rather than portals.
    int CountTrueMirrors() const;
    // An odd count of true mirrors: everything drawn through the set has its winding
    // reversed.
    bool IsReflective() const { return (CountTrueMirrors() & 1) != 0; }

    int active_ = 0;
    bool drives_clip_planes_;
    MirrorEntry entries_[kMaximumMirrors] = {};
};

extern MirrorSet walk_mirror_set;  // the BSP walk's; never touches GL
// The most points a convex polygon clipped to an opening may have.
constexpr int kMirrorClipMostPoints = 16;
extern MirrorSet draw_mirror_set;  // the drawing's; drives clip planes 0 to 5

// The walk meets a mirror (is_portal false) or portal line: takes a VisibleMirror for it
// (left and right are the seg's clipped angles relative to the view angle), appends it to the
// subsector's mirrors and walks the whole BSP again through it into the mirror's own list.
// The caller occludes the mirror's angle range afterwards.
void PushMirror(VisibleSubsector *visible_subsector, Seg *seg, BAMAngle left, BAMAngle right,
                bool is_portal);

// Solid pass only: draws what the walk saw through the mirror, cut to its opening, then its
// glass (a portal's middle texture, or the tint of DrawMirrorTint).
void DrawVisibleMirror(VisibleMirror *mirror);

// The tinted glass over a mirror seg: alpha 0.15 seen directly and 0.1 more per mirror it is
// seen through; the line type's COLOUR darkened with depth, red for a line without a type.
void DrawMirrorTint(Seg *seg);

// Nothing for a set that does not drive clip planes. Otherwise disables clip planes 0 to 5
// and, with entries active, cuts the drawing to the innermost mirror's opening (planes 0 and
// 1) and to the far side of every active mirror line (planes 2 and up). The world matrices
// must be set up: GL takes the planes in the eye space of that moment.
void SetMirrorClipPlanes(const MirrorSet &set);
// What of a convex polygon (level points already through the set) lies inside the set's
// opening, cut by the same planes as SetMirrorClipPlanes, without GL: the points kept, into
// out (room for kMirrorClipMostPoints); the polygon as it is without an active entry.
int ClipPolygonToMirrorOpening(const MirrorSet &set, const float (*points)[3], int count,
                               float (*out)[3]);
