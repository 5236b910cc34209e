/*
 * Defines the global level arrays with their counts and releases them. Each pointer starts null
 * with a count of zero and returns to that state through ReleaseArray. ReleaseLevelRecords begins
 * with ReleaseNodeRecords, which still needs the sectors, and frees the sectors only after that.
 */
#include "morv/world/level_records.h"

#include <initializer_list>

Vertex *level_vertexes = nullptr;
int total_level_vertexes = 0;
Vertex *level_gl_vertexes = nullptr;
int total_level_gl_vertexes = 0;
sector_t *level_sectors = nullptr;
int total_level_sectors = 0;
side_t *level_sides = nullptr;
int total_level_sides = 0;
line_t *level_lines = nullptr;
int total_level_lines = 0;
Seg *level_segs = nullptr;
int total_level_segs = 0;
Subsector *level_subsectors = nullptr;
int total_level_subsectors = 0;
BspNode *level_nodes = nullptr;
int total_level_nodes = 0;
extrafloor_t *level_extrafloors = nullptr;
int total_level_extrafloors = 0;
HeightGap *level_vertical_gaps = nullptr;
int total_level_vertical_gaps = 0;
VertexSectorList *level_vertex_sector_lists = nullptr;
int total_level_vertex_sector_lists = 0;
line_t **level_line_buffer = nullptr;
int total_level_line_buffer = 0;

uint32_t root_node = 0;
float level_dummy_bbox[4] = {};
bool level_active = false;
bool level_is_udmf = false;
bool udmf_foreign_namespace = false;
// Adler-32 sums start at 1, at program start as at every set-up.
uint32_t level_sector_checksum = 1;
uint32_t level_line_checksum = 1;
uint32_t level_thing_checksum = 1;
int total_map_things = 0;

namespace
{
template <typename Record>
void ReleaseArray(Record *&array, int &count)
{
    // The array must come from new[]. Deleting null does nothing, so a second release is harmless.
    delete[] array;
    array = nullptr;
    count = 0;
}
}  // namespace

void ReleaseNodeRecords()
{
    ReleaseArray(level_segs, total_level_segs);
    ReleaseArray(level_nodes, total_level_nodes);
    ReleaseArray(level_subsectors, total_level_subsectors);
    ReleaseArray(level_gl_vertexes, total_level_gl_vertexes);
    // These lists point into the subsector array just deleted.
    for (int i = 0; i < total_level_sectors; i++)
        level_sectors[i].subsectors = nullptr;
}

void ResetVertexSlopeRange(sector_t *sector)
{
    for (float *range : {sector->floor_vs_hilo, sector->ceil_vs_hilo})
    {
        // The highest starts below and the lowest above every real height, so a first point at 64
        // replaces both when taken by maximum and minimum.
        range[0] = kVertexNoFloorHeight;
        range[1] = kVertexNoCeilingHeight;
    }
}

void ReleaseLevelRecords()
{
    ReleaseNodeRecords();
    ReleaseArray(level_vertexes, total_level_vertexes);
    ReleaseArray(level_sides, total_level_sides);
    ReleaseArray(level_lines, total_level_lines);
    // The slopes belong to the sectors and must go first: ReleaseArray deletes the records that
    // point to them and zeroes the count this loop needs.
    for (int i = 0; i < total_level_sectors; i++)
    {
        delete level_sectors[i].floor_slope;
        delete level_sectors[i].ceil_slope;
    }
    ReleaseArray(level_sectors, total_level_sectors);
    ReleaseArray(level_extrafloors, total_level_extrafloors);
    ReleaseArray(level_vertical_gaps, total_level_vertical_gaps);
    ReleaseArray(level_line_buffer, total_level_line_buffer);
    ReleaseArray(level_vertex_sector_lists, total_level_vertex_sector_lists);
    root_node = 0;
}
