// The level records' storage: every array released and emptied, each sector's slope records
// freed with it, and the records sized as the savegame and the renderer rely on.

#include "morv/world/level_records.h"

#include <gtest/gtest.h>

namespace
{
TEST(LevelRecordsTest, ReleasingTheLevelEmptiesEveryArray)
{
    level_vertexes = new Vertex[4]();
    total_level_vertexes = 4;
    // The trailing () value-initialises the records, so slope pointers not set below start out
    // null.
    level_sectors = new sector_t[2]();
    total_level_sectors = 2;
    // One sector gets a floor slope and the other a ceiling slope, covering both pointers. The
    // test never deletes the planes, because they belong to their sectors once assigned.
    level_sectors[0].floor_slope = new SlopePlane{0, 0, 0, 64, 0, 8};
    level_sectors[1].ceil_slope = new SlopePlane{0, 0, 0, 0, 64, -8};
    level_lines = new line_t[3]();
    total_level_lines = 3;
    // Two nodes are allocated but one is counted, so here the count differs from the array's
    // length.
    level_nodes = new BspNode[2]();
    total_level_nodes = 1;
    level_vertical_gaps = new HeightGap[5]();
    total_level_vertical_gaps = 5;
    level_line_buffer = new line_t *[6]();
    total_level_line_buffer = 6;
    root_node = 0;

    ReleaseLevelRecords();
    // This list copies the pointer values, so it must be built after the release; built earlier,
    // it would hold the old addresses. Six of the twelve arrays were not allocated above.
    const void *const arrays[] = {level_vertexes,
                                  level_gl_vertexes,
                                  level_sectors,
                                  level_sides,
                                  level_lines,
                                  level_segs,
                                  level_subsectors,
                                  level_nodes,
                                  level_extrafloors,
                                  level_vertical_gaps,
                                  level_vertex_sector_lists,
                                  level_line_buffer};
    for (const void *array : arrays)
        EXPECT_EQ(array, nullptr);
    const int counts[] = {total_level_vertexes, total_level_sectors,       total_level_lines,
                          total_level_nodes,    total_level_vertical_gaps, total_level_line_buffer};
    for (int count : counts)
        EXPECT_EQ(count, 0);
    // Passes by returning normally with null arrays and zero counts.
    ReleaseLevelRecords();  // nothing left to release
}

TEST(LevelRecordsTest, VertexSectorListsHoldElevenSectors)
{
    // Eleven entries held inline in 24 bytes can take two bytes each at most: 22, leaving 2.
    EXPECT_EQ(sizeof(VertexSectorList), 24u);
    EXPECT_EQ(kVertexSectorListMaximum, 11);
    EXPECT_EQ(sizeof(HeightGap), 8u);
}
}  // namespace
