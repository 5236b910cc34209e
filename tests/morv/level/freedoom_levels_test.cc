// Every map of both Freedoom IWADs loads through the program's own data files and the node
// cache file its start-up built. The test's own readers of the map lumps and of the node
// lumps (zlib for ZGL3) give the figures the loaded level must have: record counts, node
// counts, checksums; random points inside each sector's polygon (even-odd over its lines)
// must be found in that sector by the BSP; segs, sector line lists and sound origins must
// agree with the lines.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kri/checksum.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/images/image_test_support.h"
#include "morv/level/level_test_support.h"
#include "morv/test_support.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

namespace
{
// Parses a WAD's map and node lumps with small readers of its own and compares the results with
// the global level arrays the program fills when it loads the same map. For each IWAD the test
// starts the program data once, then loads the maps one after another and checks counts and
// checksums, then segs and sector line lists, then point lookups. The checks read the shared level
// globals, so they must run after LoadTestLevel for that map and before StopProgramData. Positions
// in the lumps come from fixed record sizes: 4 bytes for a vertex, 14 for a linedef, 26 for a
// sector and 30 for a sidedef.
uint32_t Unsigned32At(const std::string &bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);  // little-endian, as the machine is
    return value;
}

// Casts the signed reader's result back to 16 unsigned bits, so a stored 0xFFFF comes out as 65535
// and not -1. The tests for a missing side compare with 0xFFFF and depend on this.
int Unsigned16At(const std::string &bytes, size_t offset)
{
    return static_cast<uint16_t>(Signed16At(bytes, offset));
}

// A map's lumps as the test reads them: the marker followed by its map lumps.
struct TestMap
{
    std::string name;
    std::string things, linedefs, sidedefs, vertexes, sectors;
};

// Ends a map's run of lumps: the first name not listed here, such as the next map's marker, stops
// the inner loop of ReadTestMaps.
bool IsMapLumpName(const std::string &name)
{
    for (const char *map_lump : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS",
                                 "NODES", "SECTORS", "REJECT", "BLOCKMAP"})
        if (name == map_lump)
            return true;
    return false;
}

std::vector<TestMap> ReadTestMaps(const TestWad &wad)
{
    std::vector<TestMap> maps;
    // Written as i + 1 < size because size() - 1 would wrap round for a WAD without lumps.
    for (size_t i = 0; i + 1 < wad.lumps.size(); i++)
    {
        // A map is known by the THINGS lump right after its marker, so the marker's own name may
        // have any form.
        if (wad.lumps[i + 1].name != "THINGS")
            continue;
        TestMap map;
        map.name = wad.lumps[i].name;
        for (size_t j = i + 1; j < wad.lumps.size() && IsMapLumpName(wad.lumps[j].name); j++)
        {
            const std::string &lump = wad.lumps[j].name;
            const std::string data = wad.Data(wad.lumps[j]);
            if (lump == "THINGS")
                map.things = data;
            else if (lump == "LINEDEFS")
                map.linedefs = data;
            else if (lump == "SIDEDEFS")
                map.sidedefs = data;
            else if (lump == "VERTEXES")
                map.vertexes = data;
            else if (lump == "SECTORS")
                map.sectors = data;
        }
        maps.push_back(map);
    }
    return maps;
}

// The counts of a node lump, read by the test itself.
struct NodeFigures
{
    uint32_t map_vertexes = 0, new_vertexes = 0, subsectors = 0, segs = 0, nodes = 0;
};

// Returns the lump without its four-byte tag. Any tag other than XGL3 is taken to mean zlib data.
std::string NodeBody(const std::string &lump)
{
    if (lump.compare(0, 4, "XGL3") == 0)
        return lump.substr(4);
    std::string body(lump.size() * 16, '\0');
    uLongf size = body.size();
    // Z_BUF_ERROR here means the output did not fit, so the buffer doubles and the whole lump is
    // unpacked again. The size is set anew each time because uncompress overwrites it. A lump of
    // 1000 bytes gets 16000 bytes first, then 32000.
    while (uncompress(reinterpret_cast<Bytef *>(&body[0]), &size,
                      reinterpret_cast<const Bytef *>(lump.data() + 4),
                      lump.size() - 4) == Z_BUF_ERROR)
    {
        body.resize(body.size() * 2);
        size = body.size();
    }
    body.resize(size);
    return body;
}

// Each table's count tells where the next count lies, so the tables must be walked in order. With
// 10 new vertexes the subsector count is at 8 + 80 = 88; with 5 subsectors the seg count is at 88
// + 4 + 20 = 112; with 20 segs the node count is at 112 + 4 + 260 = 376.
NodeFigures ReadNodeFigures(const std::string &lump)
{
    const std::string body = NodeBody(lump);
    NodeFigures figures;
    figures.map_vertexes = Unsigned32At(body, 0);
    figures.new_vertexes = Unsigned32At(body, 4);
    size_t at = 8 + 8 * figures.new_vertexes;
    figures.subsectors = Unsigned32At(body, at);
    at += 4 + 4 * figures.subsectors;
    figures.segs = Unsigned32At(body, at);
    at += 4 + 13 * figures.segs;
    figures.nodes = Unsigned32At(body, at);
    return figures;
}

// The lumps of the node cache file's namespace, by level name.
std::string NodeLumpOf(const TestWad &node_file, const std::string &level)
{
    // A lump with the level's name counts only between the two markers; outside them it is passed
    // over.
    bool inside = false;
    for (const TestWadLump &lump : node_file.lumps)
    {
        if (lump.name == "XG_START")
            inside = true;
        else if (lump.name == "XG_END")
            inside = false;
        else if (inside && lump.name == level)
            return node_file.Data(lump);
    }
    return std::string();
}

// Uses the program's own Adler32Sum over the whole lump, so the comparison tests which bytes the
// loader summed, not the algorithm.
uint32_t Adler32Of(const std::string &bytes)
{
    Adler32Sum sum;
    sum.FeedBlock(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int>(bytes.size()));
    return sum.value;
}

struct TestLine
{
    float x1, y1, x2, y2;
    int front, back;  // sector numbers; -1 for none
};

std::vector<TestLine> ReadTestLines(const TestMap &map)
{
    std::vector<TestLine> lines;
    const int sidedefs = static_cast<int>(map.sidedefs.size() / 30);
    // Gives -1 both for the "no side" number 0xFFFF and for a side past the end of the lump. The
    // sector number is the last two bytes of the 30-byte sidedef, hence offset 28.
    const auto sector_of = [&](int side)
    { return side == 0xFFFF || side >= sidedefs ? -1 : Signed16At(map.sidedefs, side * 30 + 28); };
    for (size_t at = 0; at + 14 <= map.linedefs.size(); at += 14)
    {
        // Vertex numbers are read unsigned, so those above 32767 still give a valid offset.
        const int v1 = Unsigned16At(map.linedefs, at), v2 = Unsigned16At(map.linedefs, at + 2);
        TestLine line;
        line.x1 = Signed16At(map.vertexes, v1 * 4);
        line.y1 = Signed16At(map.vertexes, v1 * 4 + 2);
        line.x2 = Signed16At(map.vertexes, v2 * 4);
        line.y2 = Signed16At(map.vertexes, v2 * 4 + 2);
        line.front = sector_of(Unsigned16At(map.linedefs, at + 10));
        line.back = sector_of(Unsigned16At(map.linedefs, at + 12));
        lines.push_back(line);
    }
    return lines;
}

// Projects the point onto the line and clamps t to 0..1, so a point past an end is measured to
// that end. For (5, 3) and the segment (0, 0)-(4, 0), t is 20 / 16 = 1.25, clamped to 1, and the
// distance is hypot(1, 3), about 3.16. A segment of zero length gives t = 0 instead of a division
// by zero.
float DistanceToSegment(float px, float py, float x1, float y1, float x2, float y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - x1) * dx + (py - y1) * dy) / length2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return static_cast<float>(std::hypot(px - (x1 + t * dx), py - (y1 + t * dy)));
}

// Random points inside the sectors' polygons (even-odd over the lines that have the sector
// on exactly one side); each must be found in its own sector. Points within a unit of a line
// and sectors that a self-referencing line touches are left out.
struct PointFigures
{
    int found = 0, mismatches = 0;
};

// Picks a sector, then a point in its bounding box, and keeps the point only if it lies inside the
// polygon. The level of the same map must be loaded, and sector_count must be above zero for the
// modulus.
PointFigures CountPointMismatches(const std::vector<TestLine> &lines, int sector_count, int points)
{
    std::vector<std::vector<const TestLine *>> edges(sector_count);
    std::vector<bool> self_referencing(sector_count, false);
    std::vector<float> boxes(sector_count * 4);
    for (int s = 0; s < sector_count; s++)
    {
        // Each box holds left, right, bottom, top. It starts inside out, so the first line added
        // sets all four.
        boxes[s * 4] = boxes[s * 4 + 2] = 1e9f;
        boxes[s * 4 + 1] = boxes[s * 4 + 3] = -1e9f;
    }
    for (const TestLine &line : lines)
    {
        // A line with the same sector on both sides does not bound it, and crossing it would
        // wrongly flip the even-odd test.
        if (line.front >= 0 && line.front == line.back)
        {
            self_referencing[line.front] = true;
            continue;
        }
        for (const int s : {line.front, line.back})
        {
            if (s < 0)
                continue;
            edges[s].push_back(&line);
            float *box = &boxes[s * 4];
            box[0] = std::min({box[0], line.x1, line.x2});
            box[1] = std::max({box[1], line.x1, line.x2});
            box[2] = std::min({box[2], line.y1, line.y2});
            box[3] = std::max({box[3], line.y1, line.y2});
        }
    }
    // The fixed seed makes a failure repeat with the same points.
    std::mt19937 random(12345);
    int mismatches = 0, found = 0;
    // The cap of 50 tries per wanted point ends the loop when few points qualify. The caller then
    // sees found fall short of 10000 and fails.
    for (int attempt = 0; found < points && attempt < points * 50; attempt++)
    {
        const int s = static_cast<int>(random() % sector_count);
        if (edges[s].empty() || self_referencing[s])
            continue;
        const float *box = &boxes[s * 4];
        std::uniform_real_distribution<float> x_of(box[0], box[1]), y_of(box[2], box[3]);
        const float x = x_of(random), y = y_of(random);
        bool inside = false, near_line = false;
        for (const TestLine *line : edges[s])
        {
            if (DistanceToSegment(x, y, line->x1, line->y1, line->x2, line->y2) < 1.0f)
                near_line = true;
            // Counts the lines crossed going right from the point. For (4, 3) and a line (10,
            // 0)-(10, 8), only one end is above y = 3 and the crossing is at x = 10, so inside
            // flips. Using > for both ends counts a shared corner once and leaves out horizontal
            // lines, so the divisor is never zero.
            if ((line->y1 > y) != (line->y2 > y) &&
                x < line->x1 + (y - line->y1) * (line->x2 - line->x1) / (line->y2 - line->y1))
                inside = !inside;
        }
        if (!inside || near_line)
            continue;
        const sector_t *const sector = FindSubsectorAtPoint(x, y)->sector;
        const int index = static_cast<int>(sector - level_sectors);
        // A point that lands in a self-referencing sector counts neither as found nor as a
        // mismatch.
        if (self_referencing[index])
            continue;
        found++;
        if (index != s)
            mismatches++;
    }
    return {found, mismatches};
}

// The expected number of maps keeps the test from passing when its reader finds too few.
struct IwadCase
{
    const char *file;
    size_t maps;
};

class FreedoomLevelsTest : public LevelSuiteTest, public ::testing::WithParamInterface<IwadCase>
{
protected:
    // A failed ASSERT leaves the test before its own StopProgramData, so the data is stopped here
    // too, before the base class cleans up.
    static void TearDownTestSuite()
    {
        StopProgramData();
        LevelSuiteTest::TearDownTestSuite();
    }
};

void CheckLevelAgainstLumps(const TestMap &map, const NodeFigures &nodes, const std::string &debug)
{
    EXPECT_EQ(total_level_vertexes, static_cast<int>(map.vertexes.size() / 4));
    EXPECT_EQ(total_level_lines, static_cast<int>(map.linedefs.size() / 14));
    EXPECT_EQ(total_level_sectors, static_cast<int>(map.sectors.size() / 26));
    // The level has one side for each reference from a linedef, not one for each sidedef record,
    // so a sidedef shared by two lines counts twice.
    int named_sides = 0;
    for (size_t at = 0; at + 14 <= map.linedefs.size(); at += 14)
        named_sides += (Unsigned16At(map.linedefs, at + 10) != 0xFFFF) +
                       (Unsigned16At(map.linedefs, at + 12) != 0xFFFF);
    EXPECT_EQ(total_level_sides, named_sides);
    EXPECT_EQ(total_level_segs, static_cast<int>(nodes.segs));
    EXPECT_EQ(total_level_subsectors, static_cast<int>(nodes.subsectors));
    EXPECT_EQ(total_level_nodes, static_cast<int>(nodes.nodes));
    EXPECT_EQ(total_level_gl_vertexes, static_cast<int>(nodes.new_vertexes));
    // Must match the loader's debug line character for character, including the line break.
    const std::string verts_line =
        "LoadXGL3Nodes: Orig Verts = " + std::to_string(nodes.map_vertexes) +
        ", New Verts = " + std::to_string(nodes.new_vertexes) +
        ", Map Verts = " + std::to_string(total_level_vertexes) + "\n";
    EXPECT_NE(debug.find(verts_line), std::string::npos) << verts_line;
    EXPECT_NE(debug.find("Created "), std::string::npos);
    EXPECT_EQ(level_sector_checksum, Adler32Of(map.sectors));
    EXPECT_EQ(level_line_checksum, Adler32Of(map.linedefs));
}

// Faults are tallied and checked once at the end of each part, so a bad level gives a few failures
// and not thousands.
void CheckSegsAndGrouping()
{
    int unsectored = 0, off_line = 0, sideless = 0;
    for (int i = 0; i < total_level_subsectors; i++)
        unsectored += level_subsectors[i].sector == nullptr;
    for (int i = 0; i < total_level_segs; i++)
    {
        const Seg &seg = level_segs[i];
        // Minisegs are edges the node builder adds across open space. They have no linedef, so
        // they must be skipped before it is dereferenced.
        if (seg.miniseg)
            continue;
        const line_t &line = *seg.linedef;
        if (DistanceToSegment(seg.vert2->x, seg.vert2->y, line.vert1->x, line.vert1->y,
                              line.vert2->x, line.vert2->y) > 1.0f / 512)
            off_line++;
        sideless += seg.sidedef == nullptr;
    }
    EXPECT_EQ(unsectored, 0);
    EXPECT_EQ(off_line, 0);
    EXPECT_EQ(sideless, 0);

    // A line is listed in its front sector, and again in its back sector if that differs. A line
    // between sectors 3 and 4 adds 2; a one-sided or self-referencing line adds 1.
    int expected_lines = 0, summed = 0, bad_origins = 0;
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        expected_lines +=
            1 + (line.back_sector != nullptr && line.back_sector != line.front_sector);
    }
    for (int s = 0; s < total_level_sectors; s++)
    {
        const sector_t &sector = level_sectors[s];
        summed += sector.line_count;
        // Without lines there is no box, and the starting values would be compared as if they were
        // an origin.
        if (sector.line_count == 0)
            continue;
        float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
        for (int i = 0; i < sector.line_count; i++)
            for (const Vertex *v : {sector.lines[i]->vert1, sector.lines[i]->vert2})
            {
                left = std::min(left, v->x);
                right = std::max(right, v->x);
                bottom = std::min(bottom, v->y);
                top = std::max(top, v->y);
            }
        // Exact comparison works because the map stores coordinates as 16-bit whole numbers, whose
        // sums and halves are exact in float: -64 and 193 give 64.5.
        if (sector.sfx_origin[0] != (left + right) / 2 ||
            sector.sfx_origin[1] != (top + bottom) / 2 ||
            sector.sfx_origin[2] != (sector.f_h + sector.c_h) / 2)
            bad_origins++;
    }
    EXPECT_EQ(summed, expected_lines);
    EXPECT_EQ(bad_origins, 0);
}

TEST_P(FreedoomLevelsTest, EveryMapLoadsWithTheFiguresOfItsLumps)
{
    const std::string iwad = InstalledIwad(GetParam().file);
    if (iwad.empty())
        GTEST_SKIP() << GetParam().file << " is not installed";
    StartProgramData(iwad, {}, cache_->Path());
    const std::vector<TestMap> maps = ReadTestMaps(ReadTestWad(iwad));
    ASSERT_EQ(maps.size(), GetParam().maps);
    // The node cache is taken from the end of data_files, so this can run only after
    // StartProgramData.
    const TestWad node_file = ReadTestWad(data_files.back()->name_);

    for (const TestMap &map : maps)
    {
        SCOPED_TRACE(map.name);
        // Must exist before the load to catch its messages. A new one for each map keeps an
        // earlier map's vertex line from matching.
        DebugCapture debug;
        LoadTestLevel(map.name);
        // An ASSERT, because the checks below dereference the level's arrays.
        ASSERT_TRUE(level_active);
        const NodeFigures nodes = ReadNodeFigures(NodeLumpOf(node_file, map.name));
        CheckLevelAgainstLumps(map, nodes, debug.Text());
        CheckSegsAndGrouping();
        const PointFigures points =
            CountPointMismatches(ReadTestLines(map), total_level_sectors, 10000);
        EXPECT_EQ(points.found, 10000);
        EXPECT_EQ(points.mismatches, 0);
    }
    // Stopping the data must also unload the last level, which the checks after it confirm.
    StopProgramData();
    EXPECT_FALSE(level_active);
    EXPECT_EQ(level_sectors, nullptr);
    EXPECT_EQ(level_segs, nullptr);
    EXPECT_EQ(CountAllocatedMapObjects(), 0);
}

// Test names may not contain a dot, so the first nine characters are used: freedoom1.wad becomes
// freedoom1.
INSTANTIATE_TEST_SUITE_P(BothIwads, FreedoomLevelsTest,
                         ::testing::Values(IwadCase{"freedoom1.wad", 36},
                                           IwadCase{"freedoom2.wad", 32}),
                         [](const ::testing::TestParamInfo<IwadCase> &info)
                         { return std::string(info.param.file).substr(0, 9); });
}  // namespace
