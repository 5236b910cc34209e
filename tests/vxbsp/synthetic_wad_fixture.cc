// Small WADs made in the tests.

#include <cstdio>
#include <cstring>

#include "vxbsp/synthetic_wad.h"

namespace synthetic
{
// Builds whole WAD images in memory by appending little-endian numbers to byte vectors, from
// single fields up to complete levels. A level starts as plain lists of vertices, lines and side
// sectors; LevelLumps turns them into lump bytes, and BuildWad puts a header before the lumps and
// a directory after them. Lines name vertices and sidedefs by index, so the order in which a
// level's lists are filled fixes the numbers that tests rely on.
void Put16(std::vector<uint8_t> &bytes, int value)
{
    // The casts keep the low 16 bits, so -1 and 0xFFFF both come out as FF FF.
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t> &bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Get32(const std::vector<uint8_t> &bytes, size_t offset)
{
    // Widening comes before the shift, because a uint8_t promotes to int and a top byte of 0x80 or
    // more would reach its sign bit. The caller must leave four bytes from offset on.
    return uint32_t(bytes[offset]) | (uint32_t(bytes[offset + 1]) << 8) |
           (uint32_t(bytes[offset + 2]) << 16) | (uint32_t(bytes[offset + 3]) << 24);
}

// Overwrites four bytes in place and never grows the vector, so offset + 4 must not pass its end.
void Set32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> BuildWad(const std::vector<Lump> &lumps, const char *magic)
{
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    for (const Lump &lump : lumps)
    {
        // Offsets count from the start of the file, hence the 12 header bytes. Lumps of 3, 0 and 5
        // bytes get 12, 0 and 15, and the directory then starts at 20.
        offsets.push_back(lump.data.empty() ? 0 : 12 + static_cast<uint32_t>(data.size()));
        data.insert(data.end(), lump.data.begin(), lump.data.end());
    }

    std::vector<uint8_t> wad(magic, magic + 4);
    Put32(wad, static_cast<uint32_t>(lumps.size()));
    Put32(wad, 12 + static_cast<uint32_t>(data.size()));
    wad.insert(wad.end(), data.begin(), data.end());
    for (size_t i = 0; i < lumps.size(); i++)
    {
        Put32(wad, offsets[i]);
        Put32(wad, static_cast<uint32_t>(lumps[i].data.size()));
        char name[8] = {};
        // Short names are padded with zeros. A name of eight letters, such as LINEDEFS, fills the
        // field without a terminator, so it is copied separately below.
        std::strncpy(name, lumps[i].name.c_str(), sizeof(name) - 1);
        if (lumps[i].name.size() >= 8)
            std::memcpy(name, lumps[i].name.data(), 8);
        wad.insert(wad.end(), name, name + 8);
    }
    return wad;
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::vector<uint8_t> ReadBytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty file.
    if (file == nullptr)
        return bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

std::vector<uint8_t> VertexesLump(const std::vector<Vertex> &vertices)
{
    std::vector<uint8_t> bytes;
    for (const Vertex &vertex : vertices)
    {
        Put16(bytes, vertex.x);
        Put16(bytes, vertex.y);
    }
    return bytes;
}

std::vector<uint8_t> LinedefsLump(const std::vector<Line> &lines)
{
    std::vector<uint8_t> bytes;
    for (const Line &line : lines)
    {
        Put16(bytes, line.start);
        Put16(bytes, line.end);
        Put16(bytes, line.flags);
        Put16(bytes, line.special);
        Put16(bytes, line.tag);
        Put16(bytes, line.right);
        Put16(bytes, line.left);
    }
    return bytes;
}

std::vector<uint8_t> SidedefsLump(const std::vector<int> &side_sectors)
{
    std::vector<uint8_t> bytes;
    for (const int sector : side_sectors)
    {
        // A sidedef record is 30 bytes: offsets and texture names stay zero, and the sector number
        // takes the last two.
        bytes.resize(bytes.size() + 28, 0);
        Put16(bytes, sector);
    }
    return bytes;
}

std::vector<uint8_t> SectorsLump(int count)
{
    return std::vector<uint8_t>(26 * count, 0);
}

std::vector<Lump> LevelLumps(const Level &level)
{
    // Readers find a level's lumps by their place after the marker, so the order matters as well
    // as the names.
    return {{level.name, {}},
            {"THINGS", {}},
            {"LINEDEFS", LinedefsLump(level.lines)},
            {"SIDEDEFS", SidedefsLump(level.side_sectors)},
            {"VERTEXES", VertexesLump(level.vertices)},
            {"SECTORS", SectorsLump(level.sector_count)}};
}

Level TriangleRoom()
{
    Level level;
    level.vertices = {{0, 0}, {0, 64}, {64, 0}, {500, 500}};
    // The lines run clockwise, which puts the room on the right side of each.
    level.lines = {{0, 1, 0, 0xFFFF}, {1, 2, 1, 0xFFFF}, {2, 0, 2, 0xFFFF}};
    level.side_sectors = {0, 0, 0};
    return level;
}

int TopLine(int room)
{
    return 2 * room;
}
int BottomLine(int room)
{
    return 2 * room + 1;
}
int LeftWall(int rooms)
{
    return 2 * rooms;
}
int InnerWall(int rooms, int wall)
{
    // The formula meets its neighbours at both ends: with 3 rooms the left wall is 6, the inner
    // walls 7 and 8, and the right wall 9.
    return 2 * rooms + wall;
}
int RightWall(int rooms)
{
    return 3 * rooms;
}

Level RowOfRooms(int rooms)
{
    Level level;
    level.sector_count = rooms;
    for (int i = 0; i <= rooms; i++)
    {
        level.vertices.push_back({64 * i, 0});
        level.vertices.push_back({64 * i, 64});
    }
    auto bottom = [](int i) { return 2 * i; };
    auto top = [](int i) { return 2 * i + 1; };
    // A sidedef's number is the size of side_sectors just before its push, so right is numbered
    // before left. With 2 rooms the inner wall gets sides 5 and 6. A negative left sector makes a
    // one-sided line.
    auto add_line = [&](int start, int end, int right_sector, int left_sector)
    {
        Line line{start, end, static_cast<int>(level.side_sectors.size()), 0xFFFF};
        level.side_sectors.push_back(right_sector);
        if (left_sector >= 0)
        {
            line.left = static_cast<int>(level.side_sectors.size());
            line.flags = 4;
            level.side_sectors.push_back(left_sector);
        }
        level.lines.push_back(line);
    };
    // The calls from here on must keep the order that TopLine, BottomLine and the wall functions
    // compute. Tops run right and bottoms run left, so each room lies on the right side of its own
    // lines.
    for (int r = 0; r < rooms; r++)
    {
        add_line(top(r), top(r + 1), r, -1);
        add_line(bottom(r + 1), bottom(r), r, -1);
    }
    add_line(bottom(0), top(0), 0, -1);
    for (int wall = 1; wall < rooms; wall++)
        add_line(top(wall), bottom(wall), wall - 1, wall);
    add_line(top(rooms), bottom(rooms), rooms - 1, -1);
    return level;
}

Level LShapedRoom()
{
    Level level;
    // Vertex 3 at (64, 64) is the inward corner that makes the outline concave.
    level.vertices = {{0, 0}, {0, 128}, {64, 128}, {64, 64}, {128, 64}, {128, 0}};
    for (int i = 0; i < 6; i++)
    {
        level.lines.push_back({i, (i + 1) % 6, i, 0xFFFF});
        level.side_sectors.push_back(0);
    }
    return level;
}

// Items are numbered by appearance within their kind, so sideback = 3 names the sidedef without a
// sector. The x of 64.5 is a fraction that a binary VERTEXES lump could not hold.
const char kUdmfRoom[] =
    "namespace = \"doom\";\n"
    "thing { x = 32; y = 32; type = 1; }\n"
    "vertex { x = 0.0; y = 0.0; }\n"
    "vertex { x = 0.0; y = 64.0; }\n"
    "vertex { x = 64.5; y = 0.0; }\n"
    "linedef { v1 = 0; v2 = 1; sidefront = 0; }\n"
    "linedef { v1 = 1; v2 = 2; sidefront = 1; special = 11; twosided = true; }\n"
    "linedef { v1 = 2; v2 = 0; sidefront = 2; sideback = 3; }\n"
    "sidedef { sector = 0; texturemiddle = \"STARTAN\"; }\n"
    "sidedef { sector = 0; }\n"
    "sidedef { sector = 0; }\n"
    "sidedef { }\n"
    "sector { texturefloor = \"FLAT1\"; }\n";

}  // namespace synthetic
