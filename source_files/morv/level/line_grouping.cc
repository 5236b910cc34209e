/*
 * Completes the loaded level records in two passes that share the global level arrays. GroupLines
 * first fills in the sectors of segs, then counts the lines of each sector, cuts one shared buffer
 * into slices of those sizes, fills the slices and finishes each sector from its slice. Counting
 * and filling must apply the same rule to a two-sided line, or the final check ends the program.
 * BuildVertexSectorLists counts the line ends at each vertex, numbers the vertices that earn a
 * list, fills the lists and points the segs at them.
 */
#include "morv/level/line_grouping.h"

#include <vector>

#include "kri/message.h"
#include "morv/core/bounding_box.h"
#include "morv/core/geometry.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"

namespace
{
// A vertex height counts only strictly inside this range.
constexpr float kLowestVertexHeight = -32768.0f;
constexpr float kHighestVertexHeight = 32767.0f;
// Serves both as the line count that selects the quad rule and as the number of distinct points a
// quad must yield.
constexpr int kQuadSlopePoints = 4;

bool HeightInRange(float z)
{
    return z > kLowestVertexHeight && z < kHighestVertexHeight;
}

// Fills only what is still null, so a seg that already has its sectors keeps them. The back
// subsector has to come from the partner first, because the back sector is derived from it; a seg
// with neither partner nor back subsector keeps a null back sector.
void CompleteSegSectors()
{
    for (int i = 0; i < total_level_segs; i++)
    {
        Seg *const seg = &level_segs[i];
        if (seg->partner != nullptr)
            seg->back_subsector = seg->partner->front_subsector;
        if (seg->front_sector == nullptr)
            seg->front_sector = seg->front_subsector->sector;
        if (seg->back_sector == nullptr && seg->back_subsector != nullptr)
            seg->back_sector = seg->back_subsector->sector;
    }
}

// Adds to line_count without resetting it, so the counts must be zero on entry. A line with the
// same sector on both sides counts once. Ten lines, four of them between two different sectors,
// need 14 buffer entries.
void CountSectorLines()
{
    int total = 0;
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        line.front_sector->line_count++;
        total++;
        if (line.back_sector != nullptr && line.back_sector != line.front_sector)
        {
            line.back_sector->line_count++;
            total++;
        }
    }
    total_level_line_buffer = total;
    // The entries hold no valid pointers until CollectSectorLines fills them. A level without
    // lines still gets an array of one.
    level_line_buffer = new line_t *[total > 0 ? total : 1];
}

// The points a vertex slope is built from, kept without repeats, and the highest and lowest
// vertex heights met.
struct SlopePoints
{
    std::vector<Vector3> floor, ceiling;
    // Lines whose two ends both have a height in range and at (almost) the same level; only the
    // quad rule reads these counts.
    int level_floor_lines = 0, level_ceiling_lines = 0;
    bool floor_height_seen = false, ceiling_height_seen = false;
};

// Looks only at the first `before` points and compares x and y, not height. Searching the floor
// list is enough, since KeepSlopePoint adds to both lists together and at the same position.
bool PointKept(const SlopePoints &points, const Vertex &vertex, size_t before)
{
    for (size_t i = 0; i < before; i++)
        if (AlmostEquals(points.floor[i].x, vertex.x) && AlmostEquals(points.floor[i].y, vertex.y))
            return true;
    return false;
}

// A vertex without a usable height takes the sector's flat height, so the point still helps to
// define the plane. Only real vertex heights widen the high (index 0) and low (index 1) limits
// here; SetVertexSlope adds the flat height later.
void KeepSlopePoint(sector_t *sector, const Vertex &vertex, SlopePoints *points)
{
    const bool floor_in_range = HeightInRange(vertex.zfloor);
    const bool ceiling_in_range = HeightInRange(vertex.zceiling);
    points->floor.push_back({vertex.x, vertex.y, floor_in_range ? vertex.zfloor : sector->f_h});
    points->ceiling.push_back(
        {vertex.x, vertex.y, ceiling_in_range ? vertex.zceiling : sector->c_h});
    if (floor_in_range)
    {
        points->floor_height_seen = true;
        if (vertex.zfloor > sector->floor_vs_hilo[0])
            sector->floor_vs_hilo[0] = vertex.zfloor;
        if (vertex.zfloor < sector->floor_vs_hilo[1])
            sector->floor_vs_hilo[1] = vertex.zfloor;
    }
    if (ceiling_in_range)
    {
        points->ceiling_height_seen = true;
        if (vertex.zceiling > sector->ceil_vs_hilo[0])
            sector->ceil_vs_hilo[0] = vertex.zceiling;
        if (vertex.zceiling < sector->ceil_vs_hilo[1])
            sector->ceil_vs_hilo[1] = vertex.zceiling;
    }
}

// The triangle rule tests each end vertex after its start vertex was kept; the quad rule
// tests both vertices of a line against the points kept before that line.
SlopePoints CollectSlopePoints(sector_t *sector, bool quad)
{
    SlopePoints points;
    for (int i = 0; i < sector->line_count; i++)
    {
        const line_t &line = *sector->lines[i];
        const size_t before_line = points.floor.size();
        if (!PointKept(points, *line.vert1, before_line))
            KeepSlopePoint(sector, *line.vert1, &points);
        // The rules differ for a zero-length line at a new position: the triangle rule keeps its
        // point once, the quad rule twice. A closed outline A-B, B-C, C-A gives A, B and C under
        // the triangle rule.
        const size_t before_end = quad ? before_line : points.floor.size();
        if (!PointKept(points, *line.vert2, before_end))
            KeepSlopePoint(sector, *line.vert2, &points);
        if (HeightInRange(line.vert1->zfloor) && HeightInRange(line.vert2->zfloor) &&
            AlmostEquals(line.vert1->zfloor, line.vert2->zfloor))
            points.level_floor_lines++;
        if (HeightInRange(line.vert1->zceiling) && HeightInRange(line.vert2->zceiling) &&
            AlmostEquals(line.vert1->zceiling, line.vert2->zceiling))
            points.level_ceiling_lines++;
    }
    return points;
}

// The plane through the first three points; skipped when fewer were kept (zero-length lines).
void SetVertexSlope(const std::vector<Vector3> &points, float plane_height, bool *sloped,
                    float z_verts[3][3], float normal[3], float hilo[2])
{
    if (points.size() < 3)
        return;
    *sloped = true;
    // A quad's fourth point plays no part in the plane.
    for (int i = 0; i < 3; i++)
    {
        z_verts[i][0] = points[i].x;
        z_verts[i][1] = points[i].y;
        z_verts[i][2] = points[i].z;
    }
    const Vector3 n = TriangleNormal(points[0], points[1], points[2]);
    normal[0] = n.x;
    normal[1] = n.y;
    normal[2] = n.z;
    // The range must cover the flat plane too. With a floor at 0 and a single vertex raised to 64,
    // the limits end up spanning at least 0 to 64.
    if (plane_height > hilo[0])
        hilo[0] = plane_height;
    if (plane_height < hilo[1])
        hilo[1] = plane_height;
}

// Needs the sector's line list complete. Sectors with other line counts stay flat.
void ApplyVertexSlopes(sector_t *sector)
{
    const bool quad = sector->line_count == kQuadSlopePoints;
    if (sector->line_count != 3 && !quad)
        return;
    const SlopePoints points = CollectSlopePoints(sector, quad);
    // A triangle slopes as soon as one vertex has a height in range. A quad needs exactly one
    // level line: with A and B at 64, C and D unset and the floor at 0, only A-B counts, and the
    // plane goes through A, B and C. Four equal heights give four level lines and no slope.
    const bool floor_sloped =
        quad ? points.level_floor_lines == 1 && points.floor.size() == kQuadSlopePoints
             : points.floor_height_seen;
    const bool ceiling_sloped =
        quad ? points.level_ceiling_lines == 1 && points.ceiling.size() == kQuadSlopePoints
             : points.ceiling_height_seen;
    if (floor_sloped)
        SetVertexSlope(points.floor, sector->f_h, &sector->floor_vertex_slope,
                       sector->floor_z_verts, sector->floor_vs_normal, sector->floor_vs_hilo);
    if (ceiling_sloped)
        SetVertexSlope(points.ceiling, sector->c_h, &sector->ceil_vertex_slope,
                       sector->ceil_z_verts, sector->ceil_vs_normal, sector->ceil_vs_hilo);
}

// Every sector's lines in level order, each line once per sector it faces; the sector's
// box grows by the vertices of its lines.
void CollectSectorLines(std::vector<int> *appended, std::vector<float> *boxes)
{
    // Each sector's slice starts where the previous one ends: counts of 3, 4 and 2 put the slices
    // at entries 0, 3 and 7.
    line_t **next_free = level_line_buffer;
    for (int i = 0; i < total_level_sectors; i++)
    {
        level_sectors[i].lines = next_free;
        next_free += level_sectors[i].line_count;
        ResetBoundingBox(&(*boxes)[i * 4]);
    }
    const auto append = [&](line_t *line, const sector_t *sector)
    {
        const int index = static_cast<int>(sector - level_sectors);
        // A line beyond the sector's count is not stored, as it would land in the next sector's
        // slice, but it is still counted so that FinishSector sees the mismatch.
        if ((*appended)[index] < sector->line_count)
            sector->lines[(*appended)[index]] = line;
        (*appended)[index]++;
        GrowBoundingBox(&(*boxes)[index * 4], line->vert1->x, line->vert1->y);
        GrowBoundingBox(&(*boxes)[index * 4], line->vert2->x, line->vert2->y);
    };
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t *const line = &level_lines[i];
        append(line, line->front_sector);
        if (line->back_sector != nullptr && line->back_sector != line->front_sector)
            append(line, line->back_sector);
    }
}

// The count check comes first because ApplyVertexSlopes reads every entry of the slice. The sound
// origin is the middle of the box and of the flat heights, whatever the slopes: 0 and 128 give 64.
void FinishSector(sector_t *sector, int appended, const float *box)
{
    if (appended != sector->line_count)
        ExitWithError("GroupLines: miscounted");
    if (level_is_udmf)
        ApplyVertexSlopes(sector);
    sector->sfx_origin[0] = (box[kBoxLeft] + box[kBoxRight]) / 2;
    sector->sfx_origin[1] = (box[kBoxTop] + box[kBoxBottom]) / 2;
    sector->sfx_origin[2] = (sector->f_h + sector->c_h) / 2;
}

// ---- Vertex sector lists ----------------------------------------------------------------

int VertexIndex(const Vertex *vertex)
{
    // The subtraction has meaning only for a vertex inside level_vertexes, which is why
    // ListOfVertex tests the range before it calls this.
    return static_cast<int>(vertex - level_vertexes);
}

// Does nothing for a vertex without a list (-1), for a sector already listed or for a full list.
// Callers can therefore offer the same sector many times, but what they offer first has the better
// claim to a place.
void AddSectorToVertexList(const std::vector<int> &list_of_vertex, const Vertex *vertex,
                           int sector_index)
{
    const int v_idx = VertexIndex(vertex);
    KRI_ASSERT(0 <= v_idx && v_idx < total_level_vertexes);
    const int list_index = list_of_vertex[v_idx];
    if (list_index < 0)
        return;
    VertexSectorList &list = level_vertex_sector_lists[list_index];
    for (int i = 0; i < list.count; i++)
        if (list.sectors[i] == sector_index)
            return;
    if (list.count >= kVertexSectorListMaximum)
        return;
    list.sectors[list.count++] = static_cast<uint16_t>(sector_index);
}

void AddSectorToLineEnds(const std::vector<int> &list_of_vertex, const line_t &line,
                         const sector_t *sector)
{
    const int sector_index = static_cast<int>(sector - level_sectors);
    AddSectorToVertexList(list_of_vertex, line.vert1, sector_index);
    AddSectorToVertexList(list_of_vertex, line.vert2, sector_index);
}

// Walks the solid and the liquid extrafloors upwards from the lowest and offers the front sector
// of each control line, as if it touched this line itself.
void AddControlSectorsToLineEnds(const std::vector<int> &list_of_vertex, const line_t &line,
                                 const sector_t *sector)
{
    for (const extrafloor_t *first : {sector->bottom_ef, sector->bottom_liq})
        for (const extrafloor_t *ef = first; ef != nullptr; ef = ef->higher)
            if (ef->ef_line != nullptr && ef->ef_line->front_sector != nullptr)
                AddSectorToLineEnds(list_of_vertex, line, ef->ef_line->front_sector);
}

// Null for a seg vertex outside the level_vertexes array as well as for one that has no list.
VertexSectorList *ListOfVertex(const std::vector<int> &list_of_vertex, const Vertex *vertex)
{
    if (vertex < level_vertexes || vertex >= level_vertexes + total_level_vertexes)
        return nullptr;
    const int list_index = list_of_vertex[VertexIndex(vertex)];
    return list_index < 0 ? nullptr : &level_vertex_sector_lists[list_index];
}
}  // namespace

void GroupLines()
{
    CompleteSegSectors();
    CountSectorLines();
    std::vector<int> appended(static_cast<size_t>(total_level_sectors), 0);
    std::vector<float> boxes(static_cast<size_t>(total_level_sectors) * 4);
    CollectSectorLines(&appended, &boxes);
    for (int i = 0; i < total_level_sectors; i++)
        FinishSector(&level_sectors[i], appended[i], &boxes[i * 4]);
}

// Needs the extrafloors in place, since their control sectors are listed too. A line that starts
// and ends at the same vertex adds two to its count.
void BuildVertexSectorLists()
{
    std::vector<int> line_ends(static_cast<size_t>(total_level_vertexes), 0);
    for (int i = 0; i < total_level_lines; i++)
    {
        const int v1_idx = VertexIndex(level_lines[i].vert1);
        const int v2_idx = VertexIndex(level_lines[i].vert2);
        KRI_ASSERT(0 <= v1_idx && v1_idx < total_level_vertexes);
        KRI_ASSERT(0 <= v2_idx && v2_idx < total_level_vertexes);
        line_ends[v1_idx]++;
        line_ends[v2_idx]++;
    }
    // Maps a vertex to its list, -1 for none: end counts of 2, 3 and 4 become -1, 0 and 1.
    std::vector<int> list_of_vertex(static_cast<size_t>(total_level_vertexes), -1);
    int lists = 0;
    for (int i = 0; i < total_level_vertexes; i++)
        if (line_ends[i] > 2)
            list_of_vertex[i] = lists++;
    // Leaves the list globals and the segs' list pointers as they were.
    if (lists == 0)
        return;

    total_level_vertex_sector_lists = lists;
    // The parentheses zero the lists; AddSectorToVertexList relies on each count starting at 0.
    level_vertex_sector_lists = new VertexSectorList[lists]();
    PrintDebug("Created %d seclists from %d vertices (%1.1f%%)\n", lists, total_level_vertexes,
               lists * 100.0 / total_level_vertexes);

    // Sectors that border the lines go in before any control sector, hence the two separate loops:
    // when a list fills up, control sectors are the ones left out.
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        AddSectorToLineEnds(list_of_vertex, line, line.front_sector);
        if (line.back_sector != nullptr)
            AddSectorToLineEnds(list_of_vertex, line, line.back_sector);
    }
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        AddControlSectorsToLineEnds(list_of_vertex, line, line.front_sector);
        if (line.back_sector != nullptr)
            AddControlSectorsToLineEnds(list_of_vertex, line, line.back_sector);
    }
    for (int i = 0; i < total_level_segs; i++)
    {
        Seg *const seg = &level_segs[i];
        seg->vert1_sector_list = ListOfVertex(list_of_vertex, seg->vert1);
        seg->vert2_sector_list = ListOfVertex(list_of_vertex, seg->vert2);
    }
}
