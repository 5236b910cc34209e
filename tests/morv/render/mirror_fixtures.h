// Hand-built mirror and portal lines for the renderer tests: a line with one seg over its
// whole length, and the VisibleMirror that opens it.

#pragma once

#include <cmath>
#include <cstdint>

#include "kri/bam_angle.h"
#include "morv/render/draw_pools.h"
#include "morv/world/level_records.h"

struct TestMirrorLine
{
    Vertex start, end;
    line_t line;
    Seg seg;

    // Places the line from (x1, y1) to (x2, y2), its front in the sector.
    void Place(float x1, float y1, float x2, float y2, sector_t *front)
    {
        start = {x1, y1, kVertexNoFloorHeight, kVertexNoCeilingHeight};
        end = {x2, y2, kVertexNoFloorHeight, kVertexNoCeilingHeight};
        line = line_t{};
        line.vert1 = &start;
        line.vert2 = &end;
        line.dx = x2 - x1;
        line.dy = y2 - y1;
        line.length = std::sqrt(line.dx * line.dx + line.dy * line.dy);
        line.front_sector = front;
        seg = Seg{};
        seg.vert1 = &start;
        seg.vert2 = &end;
        seg.length = line.length;
        seg.angle = static_cast<BAMAngle>(
            static_cast<int64_t>(std::atan2(line.dy, line.dx) / (2 * M_PI) * 4294967296.0));
        seg.linedef = &line;
        seg.front_sector = front;
    }

    // The record that opens this line as a mirror, or as a portal (its partner set first).
    VisibleMirror Opening(bool is_portal)
    {
        VisibleMirror mirror{};
        mirror.seg = &seg;
        mirror.is_portal = is_portal;
        return mirror;
    }
};
