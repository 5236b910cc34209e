// Drawing the visible subsectors the BSP walk collected.

#include "morv/render/visible_subsectors.h"

#include <unordered_set>

#include "kri/message.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/mirrors.h"
#include "morv/render/planes.h"
#include "morv/render/things.h"
#include "morv/render/walls.h"
#include "morv/world/level_records.h"

// Runs a list of subsectors twice, forwards with solid_pass set and then in reverse with it
// cleared, and hands each slice to the wall, plane and thing drawing. The pieces learn the pass
// and their surroundings from the globals here, so these must be set before a slice is drawn.
// Drawn lines gather in a set until MarkMappedLines flags them.
VisibleSubsector *current_visible_subsector = nullptr;
Subsector *current_subsector = nullptr;
Seg *current_seg = nullptr;

namespace
{
bool solid_pass = false;
// A set, because one line is reported again for further slices, segs and passes.
std::unordered_set<line_t *> mapped_lines;

void DrawSlice(VisibleSubsector *vs, VisibleFloor *slice)
{
    for (VisibleSeg *visible_seg : vs->segs)
    {
        Seg *const seg = visible_seg->seg;
        // Minisegs have no line behind them, and the wall code reads the line without a check.
        KRI_ASSERT(!seg->miniseg && seg->linedef);
        current_seg = seg;
        RememberDrawnLine(seg->linedef);
        DrawSegWalls(seg, slice);
    }
    // Cleared so that later pieces do not take their sector or vertex heights from the last wall.
    current_seg = nullptr;
    DrawPlane(slice, slice->ceil, -1, slice->c_h);
    DrawPlane(slice, slice->floor, +1, slice->f_h);
    DrawFloorThings(slice, solid_pass);
}
}  // namespace

bool IsSolidPass()
{
    return solid_pass;
}

void SetSolidPass(bool solid)
{
    solid_pass = solid;
}

void DrawVisibleSubsector(VisibleSubsector *vs, bool in_mirror)
{
    (void)in_mirror;
    // Mirrors are drawn once, ahead of the subsector's own slices.
    if (solid_pass && !vs->mirrors.empty())
    {
        for (VisibleMirror *mirror : vs->mirrors)
            DrawVisibleMirror(mirror);
    }
    // Set after the mirrors: drawing a mirror's own list moves them.
    current_visible_subsector = vs;
    current_subsector = vs->subsector;
    for (VisibleFloor *slice = vs->floor_list; slice != nullptr; slice = slice->next)
        DrawSlice(vs, slice);
}

void DrawVisibleSubsectorList(const std::vector<VisibleSubsector *> &list, bool in_mirror)
{
    solid_pass = true;
    render_backend->SetupMatrices(kMatrixSetupWorldSolid, false);
    StartUnitBatch(true);
    for (VisibleSubsector *vs : list)
        DrawVisibleSubsector(vs, in_mirror);
    FinishUnitBatch();
    // The solid pass is drawn while the translucent one, the weapon and the HUD are sent.
    render_state->Flush();

    solid_pass = false;
    render_backend->SetupMatrices(kMatrixSetupWorldTranslucent, false);
    StartUnitBatch(false);
    // The solid list runs front to back, so its reverse gives the far-to-near order blending
    // needs.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        DrawVisibleSubsector(*it, in_mirror);
    FinishUnitBatch();
    current_visible_subsector = nullptr;
    current_subsector = nullptr;
}

void RememberDrawnLine(line_t *line)
{
    // Lines already flagged are kept out, which keeps the set small.
    if (!(line->flags & kLineFlagMapped))
        mapped_lines.insert(line);
}

void MarkMappedLines()
{
    for (line_t *line : mapped_lines)
        line->flags |= kLineFlagMapped;
    mapped_lines.clear();
}

void ClearMappedLines()
{
    mapped_lines.clear();
}

int PendingMappedLineCount()
{
    return static_cast<int>(mapped_lines.size());
}
