// Line grouping and the vertex sector lists on levels built record by record: the lines of
// each sector, its sound origin, the vertex slopes of UDMF sectors and the lists of sectors
// that meet at a vertex.

#include "morv/level/line_grouping.h"

#include <gtest/gtest.h>

#include <vector>

#include "morv/world/level_records.h"

namespace
{
// Vertices, sectors and lines made by hand; no nodes (GroupLines then has no segs to finish).
class LineGroupingTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ReleaseLevelRecords();
        level_is_udmf = false;
    }

    void MakeLevel(const std::vector<Vertex> &vertices, int sectors,
                   const std::vector<std::vector<int>> &lines)  // v1, v2, front, back or -1
    {
        total_level_vertexes = static_cast<int>(vertices.size());
        level_vertexes = new Vertex[total_level_vertexes];
        for (int i = 0; i < total_level_vertexes; i++)
            level_vertexes[i] = vertices[i];
        total_level_sectors = sectors;
        level_sectors = new sector_t[sectors]();
        for (int i = 0; i < sectors; i++)
        {
            level_sectors[i].f_h = 0;
            level_sectors[i].c_h = 128;
            ResetVertexSlopeRange(&level_sectors[i]);  // as both sector loaders do
        }
        total_level_lines = static_cast<int>(lines.size());
        level_lines = new line_t[total_level_lines]();
        for (int i = 0; i < total_level_lines; i++)
        {
            level_lines[i].vert1 = &level_vertexes[lines[i][0]];
            level_lines[i].vert2 = &level_vertexes[lines[i][1]];
            level_lines[i].front_sector = &level_sectors[lines[i][2]];
            level_lines[i].back_sector = lines[i][3] < 0 ? nullptr : &level_sectors[lines[i][3]];
        }
    }
};

Vertex At(float x, float y, float zfloor = kVertexNoFloorHeight)
{
    return {x, y, zfloor, kVertexNoCeilingHeight};
}

TEST_F(LineGroupingTest, SectorLinesCountsAndSoundOrigins)
{
    // Sector 0: a square with one line that has it on both sides; sector 1 on the other
    // side of the square's east wall; sector 2 has no lines.
    MakeLevel({At(0, 0), At(0, 64), At(64, 64), At(64, 0), At(32, 32), At(128, 0), At(128, 64)}, 3,
              {{0, 1, 0, -1},
               {1, 2, 0, -1},
               {2, 3, 0, 1},
               {3, 0, 0, -1},
               {0, 4, 0, 0},
               {3, 5, 1, -1},
               {5, 6, 1, -1},
               {6, 2, 1, -1}});
    level_sectors[2].f_h = 16;
    level_sectors[2].c_h = 48;
    GroupLines();
    ASSERT_EQ(level_sectors[0].line_count, 5);
    EXPECT_EQ(level_sectors[0].lines[4], &level_lines[4]);  // once, though on both sides
    ASSERT_EQ(level_sectors[1].line_count, 4);
    EXPECT_EQ(level_sectors[1].lines[0], &level_lines[2]);  // level order
    EXPECT_EQ(total_level_line_buffer, 9);
    EXPECT_EQ(level_sectors[0].sfx_origin[0], 32);
    EXPECT_EQ(level_sectors[0].sfx_origin[1], 32);
    EXPECT_EQ(level_sectors[0].sfx_origin[2], 64);
    EXPECT_EQ(level_sectors[1].sfx_origin[0], 96);
    // No lines: the empty box's opposite limits cancel out.
    EXPECT_EQ(level_sectors[2].line_count, 0);
    EXPECT_EQ(level_sectors[2].sfx_origin[0], 0);
    EXPECT_EQ(level_sectors[2].sfx_origin[1], 0);
    EXPECT_EQ(level_sectors[2].sfx_origin[2], 32);
}

TEST_F(LineGroupingTest, VertexSlopesOnlyOnUdmfMaps)
{
    const auto triangle = [this]()
    {
        MakeLevel({At(0, 0, 32), At(0, 64), At(64, 0)}, 1,
                  {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, -1}});
    };
    triangle();
    GroupLines();
    EXPECT_FALSE(level_sectors[0].floor_vertex_slope);
    ReleaseLevelRecords();

    level_is_udmf = true;
    triangle();
    GroupLines();
    const sector_t &sector = level_sectors[0];
    ASSERT_TRUE(sector.floor_vertex_slope);
    EXPECT_FALSE(sector.ceil_vertex_slope);
    EXPECT_EQ(sector.floor_z_verts[0][2], 32);  // through the one vertex with a height
    EXPECT_EQ(sector.floor_z_verts[1][2], 0);   // and the others at the floor
    EXPECT_EQ(sector.floor_z_verts[2][2], 0);
    EXPECT_EQ(sector.floor_vs_hilo[0], 32);
    EXPECT_EQ(sector.floor_vs_hilo[1], 0);
    EXPECT_NE(sector.floor_vs_normal[2], 0);
}

TEST_F(LineGroupingTest, QuadSlopesNeedExactlyOneLevelSide)
{
    level_is_udmf = true;
    // Heights 32, 32 on the west side, 0, 0 on the east side: two level sides, no slope.
    MakeLevel({At(0, 0, 32), At(0, 64, 32), At(64, 64, 0), At(64, 0, 0)}, 1,
              {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}});
    GroupLines();
    EXPECT_FALSE(level_sectors[0].floor_vertex_slope);
    ReleaseLevelRecords();
    // Only the west side level: a slope.
    MakeLevel({At(0, 0, 32), At(0, 64, 32), At(64, 64, 8), At(64, 0, 0)}, 1,
              {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}});
    GroupLines();
    EXPECT_TRUE(level_sectors[0].floor_vertex_slope);
}

// Zero-length lines keep fewer than three points: the slope is skipped, never read past.
TEST_F(LineGroupingTest, SlopeOfTooFewPointsIsSkipped)
{
    level_is_udmf = true;
    MakeLevel({At(0, 0, 32), At(0, 64)}, 1, {{0, 1, 0, -1}, {1, 0, 0, -1}, {0, 0, 0, -1}});
    GroupLines();
    EXPECT_FALSE(level_sectors[0].floor_vertex_slope);
}

TEST_F(LineGroupingTest, VertexSectorLists)
{
    // Twelve sectors, each a line from the centre vertex 0 to its own vertex, and three
    // lines of sector 0 meeting at vertex 13.
    std::vector<Vertex> vertices = {At(0, 0)};
    std::vector<std::vector<int>> lines;
    for (int s = 0; s < 12; s++)
    {
        vertices.push_back(At(100 + s, 10 * s));
        lines.push_back({0, s + 1, s, -1});
    }
    vertices.push_back(At(-50, -50));
    for (const int end : {1, 2, 3})
        lines.push_back({13, end, 0, -1});
    MakeLevel(vertices, 12, lines);
    BuildVertexSectorLists();
    ASSERT_EQ(total_level_vertex_sector_lists, 2);
    const VertexSectorList &centre = level_vertex_sector_lists[0];
    EXPECT_EQ(centre.count, kVertexSectorListMaximum);  // the twelfth sector is dropped
    for (int s = 0; s < kVertexSectorListMaximum; s++)
        EXPECT_EQ(centre.sectors[s], s);
    const VertexSectorList &corner = level_vertex_sector_lists[1];
    EXPECT_EQ(corner.count, 1);
    EXPECT_EQ(corner.sectors[0], 0);
}
}  // namespace
