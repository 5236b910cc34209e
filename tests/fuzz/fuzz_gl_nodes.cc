// Fuzz target: the GL node lump loader. The input is one node lump (magic "XGL3" or "ZGL3"
// and its body), loaded over a fixed level of three rooms in a row (the node tests' own
// synthetic level) as the level set-up loads it after the map lumps.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "morv/level/gl_nodes.h"
#include "morv/world/level_records.h"
#include "vxbsp/synthetic_wad.h"

namespace
{
// The map records of synthetic::RowOfRooms(3), as the Doom-format readers make them.
void BuildMapRecords()
{
    const synthetic::Level level = synthetic::RowOfRooms(3);
    total_level_vertexes = static_cast<int>(level.vertices.size());
    level_vertexes = new Vertex[total_level_vertexes];
    for (int i = 0; i < total_level_vertexes; i++)
        level_vertexes[i] = {static_cast<float>(level.vertices[i].x),
                             static_cast<float>(level.vertices[i].y), kVertexNoFloorHeight,
                             kVertexNoCeilingHeight};
    total_level_sectors = level.sector_count;
    level_sectors = new sector_t[total_level_sectors]();
    total_level_sides = static_cast<int>(level.side_sectors.size());
    level_sides = new side_t[total_level_sides]();
    for (int i = 0; i < total_level_sides; i++)
        level_sides[i].sector = &level_sectors[level.side_sectors[i]];
    total_level_lines = static_cast<int>(level.lines.size());
    level_lines = new line_t[total_level_lines]();
    for (int i = 0; i < total_level_lines; i++)
    {
        const synthetic::Line &source = level.lines[i];
        line_t &line = level_lines[i];
        line.vert1 = &level_vertexes[source.start];
        line.vert2 = &level_vertexes[source.end];
        line.flags = source.left != 0xFFFF ? kLineFlagTwoSided : 0;
        line.side[0] = &level_sides[source.right];
        line.front_sector = line.side[0]->sector;
        if (source.left != 0xFFFF)
        {
            line.side[1] = &level_sides[source.left];
            line.back_sector = line.side[1]->sector;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool built = (BuildMapRecords(), true);
    (void)built;
    if (size > (1u << 24))
        return 0;
    RunReader([&] { LoadXGL3NodesFromBytes(data, static_cast<int>(size)); });
    ReleaseNodeRecords();
    return 0;
}
