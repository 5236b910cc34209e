/*
 * Moves an object by sliding it along whatever line stops it. Each pass traces the move from three
 * corners of the object's box, and the trace callback leaves the nearest blocking line and its
 * fraction in the shared globals. The object then goes almost up to that line, and the rest of the
 * move is turned along it and tried. When no line is found, a move is refused or the passes run
 * out, the axes are tried one at a time.
 */
#include "morv/world/slide_move.h"

#include <cmath>

#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/world/float_compare.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/position_check.h"

MapObject *slide_mover = nullptr;
// Reset before each pass's three traces, which share it, so the nearest hit of all three wins.
float best_slide_fraction = kNoSlideFraction;
line_t *best_slide_line = nullptr;
float slide_dx = 0, slide_dy = 0;

namespace
{
// A full turn is 2^32 angle units, so 0x80000000 comes to pi.
constexpr double kBAMToRadians = 2.0 * M_PI / 4294967296.0;

// With z 0, height 56 and step size 24, a gap from 24 to 80 just passes; a floor at 25 would not.
bool GapLetsThrough(const HeightGap &gap, const MapObject *mo)
{
    return mo->height <= gap.ceiling - gap.floor && mo->z + mo->height <= gap.ceiling &&
           gap.floor <= mo->z + mo->info_->step_size_;
}

// The remaining move turned parallel to the line.
void DeflectAlongLine(const MapObject *mo, const line_t *line, float *dx, float *dy)
{
    if (line->slope_type == kLineSlopeHorizontal)
    {
        *dy = 0;
        return;
    }
    if (line->slope_type == kLineSlopeVertical)
    {
        *dx = 0;
        return;
    }
    const int side = SideOfDirectedLine(mo->x, mo->y, LineAsDirectedLine(*line));
    BAMAngle line_angle = AngleFromPoints(0, 0, line->dx, line->dy);
    // Reversed for a mover on side 1, so that the slide direction is measured from the mover's own
    // side.
    if (side == 1)
        line_angle += 0x80000000u;
    const BAMAngle move_angle = AngleFromPoints(0, 0, *dx, *dy);
    BAMAngle delta = move_angle - line_angle;
    if (delta > 0x80000000u)
        delta += 0x80000000u;
    // Only the part of the move along the line is kept: at 45 degrees to it, about 0.71 of the
    // length.
    const float length =
        EstimateDistance(*dx, *dy) * static_cast<float>(std::cos(delta * kBAMToRadians));
    *dx = length * static_cast<float>(std::cos(line_angle * kBAMToRadians));
    *dy = length * static_cast<float>(std::sin(line_angle * kBAMToRadians));
}

// The move along each axis on its own: y first.
bool StairStep(MapObject *mo, float dx, float dy)
{
    if (AttemptMove(mo, mo->x, mo->y + dy))
        return true;
    return AttemptMove(mo, mo->x + dx, mo->y);
}
}  // namespace

bool CheckLineForSlide(PathCrossing *crossing, void *)
{
    KRI_ASSERT(crossing->line);
    line_t *line = crossing->line;
    const MapObject *mo = slide_mover;
    if (!(line->flags & kLineFlagTwoSided) &&
        SideOfDirectedLine(mo->x, mo->y, LineAsDirectedLine(*line)) != 0)
        return true;  // the back of a one-sided line

    bool blocking = true;
    // A player is stopped by a line with either flag however wide its gaps; a line without gaps
    // stops everything.
    if (mo->player_ == nullptr || !(line->flags & (kLineFlagBlocking | kLineFlagBlockPlayers)))
    {
        for (int i = 0; i < line->gap_count; i++)
        {
            if (GapLetsThrough(line->gaps[i], mo))
            {
                blocking = false;
                break;
            }
        }
    }
    if (!blocking)
        return true;
    if (crossing->fraction < best_slide_fraction)
    {
        best_slide_fraction = crossing->fraction;
        best_slide_line = line;
    }
    return false;
}

bool SlideMove(MapObject *mo, float x, float y)
{
    slide_mover = mo;
    float dx = x - mo->x, dy = y - mo->y;
    for (int pass = 0; pass < kSlidePasses; pass++)
    {
        const float r = mo->radius;
        const float lead_x = dx > 0 ? mo->x + r : mo->x - r;
        const float trail_x = dx > 0 ? mo->x - r : mo->x + r;
        const float lead_y = dy > 0 ? mo->y + r : mo->y - r;
        const float trail_y = dy > 0 ? mo->y - r : mo->y + r;

        best_slide_fraction = kNoSlideFraction;
        // The fourth corner trails on both axes, so it is not traced.
        const float starts[3][2] = {{lead_x, lead_y}, {trail_x, lead_y}, {lead_x, trail_y}};
        for (const auto &start : starts)
            TracePath(start[0], start[1], start[0] + dx, start[1] + dy, kPathAddLines,
                      CheckLineForSlide, nullptr);
        if (AlmostEquals(best_slide_fraction, kNoSlideFraction))
            break;

        const float fraction = best_slide_fraction - kSlideBackOff;
        if (fraction > 0 && !AttemptMove(mo, mo->x + fraction * dx, mo->y + fraction * dy))
            break;
        // The share of the move beyond the line: a hit at 0.25 leaves 0.75 to deflect.
        const float rest = 1 - (fraction + kSlideBackOff);
        if (rest <= 0)
            return true;
        if (rest <= 1)
        {
            dx *= rest;
            dy *= rest;
        }
        DeflectAlongLine(mo, best_slide_line, &dx, &dy);
        // Stored before the attempt, so the globals hold the last deflected move even if it is
        // refused.
        slide_dx = dx;
        slide_dy = dy;
        if (AttemptMove(mo, mo->x + dx, mo->y + dy))
            return true;
    }
    return StairStep(mo, dx, dy);
}
