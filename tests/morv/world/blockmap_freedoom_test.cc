// The blockmap generated for every map of both Freedoom IWADs, with the vertices and lines
// read by a small WAD reader of the test's own: the grid has the size the map's bounds give,
// every block lists exactly the lines that pass through it (give or take the two units of
// the raster), and the line walk over random boxes finds every line that meets the box.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "morv/data_file_fixture.h"
#include "morv/world/blockmap.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/level_records.h"
#include "test_file_text.h"

namespace
{
// Whether the segment passes through the open box (x0, x1) x (y0, y1).
bool SegmentMeetsOpenBox(const line_t &line, double x0, double y0, double x1, double y1)
{
    // The segment is start + t * delta with t from 0 to 1, and each axis narrows the range of t
    // that lies inside the box. From (0, 5) with delta (20, 10) and the box (5, 0) to (15, 12), x
    // allows 0.25 to 0.75 and y allows -0.5 to 0.7, which leaves 0.25 to 0.7: they meet.
    const double px = line.vert1->x, py = line.vert1->y, dx = line.dx, dy = line.dy;
    double t_low = 0, t_high = 1;
    const double starts[2] = {px, py}, deltas[2] = {dx, dy};
    const double lows[2] = {x0, y0}, highs[2] = {x1, y1};
    for (int axis = 0; axis < 2; axis++)
    {
        // A segment parallel to the box's sides on this axis can't be divided by its delta; it is
        // inside for every t or for none, and lying exactly on a side counts as outside.
        if (deltas[axis] == 0)
        {
            if (!(lows[axis] < starts[axis] && starts[axis] < highs[axis]))
                return false;
            continue;
        }
        double a = (lows[axis] - starts[axis]) / deltas[axis];
        double b = (highs[axis] - starts[axis]) / deltas[axis];
        // A negative delta enters by the high side first.
        if (a > b)
            std::swap(a, b);
        t_low = std::max(t_low, a);
        t_high = std::min(t_high, b);
    }
    // Strict, so that a segment touching only a corner, where the range shrinks to one point, does
    // not count.
    return t_low < t_high;
}

// Projects the point on the line and clamps the result to the segment, so beyond either end the
// distance is the one to that end.
double PointToSegmentDistance(double x, double y, const line_t &line)
{
    const double px = line.vert1->x, py = line.vert1->y, dx = line.dx, dy = line.dy;
    const double length2 = dx * dx + dy * dy;
    // A line of no length has no direction to project on; t = 0 measures to its single point.
    double t = length2 > 0 ? ((x - px) * dx + (y - py) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (px + t * dx), y - (py + t * dy));
}

// Distance from the segment to the closed box; 0 when they meet.
double SegmentToBoxDistance(const line_t &line, double x0, double y0, double x1, double y1)
{
    // Growing the open box by this much makes a segment that just touches a side count as meeting
    // it.
    const double inset = 1e-9;
    if (SegmentMeetsOpenBox(line, x0 - inset, y0 - inset, x1 + inset, y1 + inset))
        return 0;
    // When the two are apart, the shortest distance always involves an end of the segment or a
    // corner of the box, so trying the two ends and the four corners is enough.
    double best = 1e30;
    const double ends[2][2] = {{line.vert1->x, line.vert1->y}, {line.vert2->x, line.vert2->y}};
    for (const auto &end : ends)
    {
        // Clamping an end to the box gives the box's nearest point to it.
        const double cx = std::clamp(end[0], x0, x1), cy = std::clamp(end[1], y0, y1);
        best = std::min(best, std::hypot(end[0] - cx, end[1] - cy));
    }
    const double corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
    for (const auto &corner : corners)
        best = std::min(best, PointToSegmentDistance(corner[0], corner[1], line));
    return best;
}

struct WalkRecord
{
    std::vector<line_t *> lines;
};

// Keeps repeats, so that a line reported twice can be noticed, and returns true so that the walk
// runs to its end.
bool RecordLine(line_t *line, void *data)
{
    static_cast<WalkRecord *>(data)->lines.push_back(line);
    return true;
}

class BlockmapFreedoomTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The test frees its level after each map as well, so after a full run both calls find
        // nothing loaded and must cope with that.
        FreeBlockmaps();
        ReleaseLevelRecords();
    }

    // The lines' blocks against their exact segments; the failures as text, one per line.
    static std::string CheckBlockLists(const std::string &map_name)
    {
        // Works in two passes: the exact geometry is checked only in the blocks around each line's
        // bounding box, and the second pass then goes through the whole grid for entries farther
        // out than that.
        std::string failures;
        for (int i = 0; i < total_level_lines; i++)
        {
            const line_t &line = level_lines[i];
            // One block of margin on each side lets the check see lines listed just outside their
            // box; the clamps keep the indices on the grid.
            const int first_column = std::max(0, BlockmapColumn(line.bbox[kBoxLeft]) - 1);
            const int last_column =
                std::min(blockmap_width - 1, BlockmapColumn(line.bbox[kBoxRight]) + 1);
            const int first_row = std::max(0, BlockmapRow(line.bbox[kBoxBottom]) - 1);
            const int last_row = std::min(blockmap_height - 1, BlockmapRow(line.bbox[kBoxTop]) + 1);
            for (int row = first_row; row <= last_row; row++)
            {
                for (int column = first_column; column <= last_column; column++)
                {
                    const std::vector<line_t *> &list =
                        blockmap_lines[row * blockmap_width + column];
                    // The lists hold pointers into level_lines, so the line must be a reference
                    // here; a copy's address would never be found.
                    const bool listed = std::count(list.begin(), list.end(), &line) > 0;
                    const double x0 = blockmap_origin_x + column * kBlockmapUnitSize;
                    const double y0 = blockmap_origin_y + row * kBlockmapUnitSize;
                    const double x1 = x0 + kBlockmapUnitSize, y1 = y0 + kBlockmapUnitSize;
                    if (!listed && SegmentMeetsOpenBox(line, x0, y0, x1, y1))
                        failures += map_name + " line " + std::to_string(i) + " not in block " +
                                    std::to_string(column) + "," + std::to_string(row) + "\n";
                    // A block that the line misses by two units or less may list it or not; both
                    // pass.
                    if (listed && SegmentToBoxDistance(line, x0, y0, x1, y1) > 2.0)
                        failures += map_name + " line " + std::to_string(i) + " far from block " +
                                    std::to_string(column) + "," + std::to_string(row) + "\n";
                }
            }
        }
        // Every block: no line twice, and none beyond its bounding box's neighbourhood.
        for (int block = 0; block < blockmap_width * blockmap_height; block++)
        {
            const std::vector<line_t *> &list = blockmap_lines[block];
            if (std::set<line_t *>(list.begin(), list.end()).size() != list.size())
                failures += map_name + ": a block lists a line twice\n";
            // Undoes row * width + column: in a grid 5 wide, block 13 is column 3, row 2.
            const int column = block % blockmap_width, row = block / blockmap_width;
            for (const line_t *line : list)
            {
                if (column < BlockmapColumn(line->bbox[kBoxLeft]) - 1 ||
                    column > BlockmapColumn(line->bbox[kBoxRight]) + 1 ||
                    row < BlockmapRow(line->bbox[kBoxBottom]) - 1 ||
                    row > BlockmapRow(line->bbox[kBoxTop]) + 1)
                    failures += map_name + ": a line listed far from its box\n";
            }
        }
        return failures;
    }

    // The generator is passed by reference, so its sequence runs on from map to map instead of
    // giving each one the same draws.
    static std::string CheckRandomBoxes(const std::string &map_name, const Bounds &bounds,
                                        std::mt19937 &random)
    {
        std::string failures;
        // Corners may fall up to 64 units outside the map, and sizes reach 600, so some boxes hang
        // over the grid's edge or miss the map altogether.
        std::uniform_real_distribution<float> x_at(bounds.min_x - 64.0f, bounds.max_x + 64.0f);
        std::uniform_real_distribution<float> y_at(bounds.min_y - 64.0f, bounds.max_y + 64.0f);
        std::uniform_real_distribution<float> size(0.5f, 600.0f);
        for (int box = 0; box < 10000; box++)
        {
            const float x1 = x_at(random), y1 = y_at(random);
            const float x2 = x1 + size(random), y2 = y1 + size(random);
            WalkRecord record;
            // The walk returns false only when a callback stops it, and RecordLine doesn't.
            EXPECT_TRUE(ForEachLineInBox(x1, y1, x2, y2, RecordLine, &record));
            std::set<line_t *> reported(record.lines.begin(), record.lines.end());
            if (reported.size() != record.lines.size())
                failures += map_name + ": a line was reported twice\n";
            for (line_t *line : record.lines)
            {
                // Only bounding boxes are compared here, so a line may be reported without
                // entering the box: a diagonal from (0, 0) to (100, 100) passes for the box (60,
                // 10) to (90, 30), though it never crosses it.
                if (!(x1 < line->bbox[kBoxRight] && line->bbox[kBoxLeft] < x2 &&
                      y1 < line->bbox[kBoxTop] && line->bbox[kBoxBottom] < y2))
                    failures += map_name + ": a line outside the box was reported\n";
            }
            for (int i = 0; i < total_level_lines; i++)
            {
                const line_t &line = level_lines[i];
                // A quick rejection before the exact test. Boxes that merely touch go on to that
                // test, which turns them down.
                if (line.bbox[kBoxRight] < x1 || line.bbox[kBoxLeft] > x2 ||
                    line.bbox[kBoxTop] < y1 || line.bbox[kBoxBottom] > y2)
                    continue;
                if (SegmentMeetsOpenBox(line, x1, y1, x2, y2) && !reported.count(&level_lines[i]))
                    failures += map_name + " line " + std::to_string(i) + " missed by a box\n";
            }
        }
        return failures;
    }
};

TEST_F(BlockmapFreedoomTest, EveryMapOfBothIwads)
{
    // The fixed seed repeats the same boxes on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(68);
    int maps_seen = 0;
    for (const char *iwad : {"freedoom1.wad", "freedoom2.wad"})
    {
        for (const MapLumps &map : ReadMaps(std::string(MORV_TEST_IWAD_DIR) + "/" + iwad))
        {
            SCOPED_TRACE(map.name);
            maps_seen++;
            const Bounds bounds = LoadMapGeometry(map);
            std::string debug_text;
            {
                // The capture covers the grid's generation alone, and its text is copied out
                // before the capture ends.
                DebugCapture debug;
                GenerateBlockmap(bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y);
                debug_text = debug.Text();
            }
            // The grid starts 8 units below the map's lowest coordinate, in blocks of 128. For x
            // from -100 to 900 that is 1008 / 128 = 7.875, cut to 7, plus 1: 8 columns.
            const int width = (bounds.max_x - (bounds.min_x - 8)) / 128 + 1;
            const int height = (bounds.max_y - (bounds.min_y - 8)) / 128 + 1;
            const std::string sizes = "GenerateBlockmap: BLOCKS " + std::to_string(width) + " x " +
                                      std::to_string(height) + "  TOTAL " +
                                      std::to_string(width * height) + "\n";
            EXPECT_THAT(debug_text, ::testing::HasSubstr(sizes));
            AllocateThingBlockmaps();
            // The generated grid holds no lines yet; they are added one by one, and the blocks
            // must exist by then.
            for (int i = 0; i < total_level_lines; i++)
                AddLineToBlockmap(&level_lines[i]);

            const std::string block_failures = CheckBlockLists(map.name);
            // Cut to 2000 characters so that a badly broken map doesn't flood the log; an empty
            // text stays empty and passes.
            EXPECT_EQ(block_failures.substr(0, 2000), "");
            const std::string box_failures = CheckRandomBoxes(map.name, bounds, random);
            EXPECT_EQ(box_failures.substr(0, 2000), "");
            // The grid and the level's lines are globals, so they are released before the next map
            // is loaded into them.
            FreeBlockmaps();
            ReleaseLevelRecords();
        }
    }
    // 36 maps in the first IWAD and 32 in the second; without this check a reader that found no
    // maps would let the test pass.
    EXPECT_EQ(maps_seen, 68);
}
}  // namespace
