/*
 * Decodes a WAD held in memory as a string. ReadMaps walks the lump directory and copies the lumps
 * of each map it finds into a MapLumps, which the other readers then take apart as fixed-size
 * records. LoadMapGeometry fills the global level arrays, while the remaining readers return plain
 * vectors and leave the level alone. The three field readers do no bounds check, so their callers
 * must keep offsets inside the string.
 */
#include "morv/world/freedoom_map_geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "morv/world/level_records.h"
#include "test_file_text.h"

// The copy through memcpy lets a field start at any offset, even one not aligned for an int32_t.
int32_t Int32At(const std::string &bytes, size_t offset)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);  // WADs are little-endian, as the machine is
    return value;
}

int Int16At(const std::string &bytes, size_t offset)
{
    // The signed type carries the sign into the int: bytes FF FF give -1 here, but 65535 from
    // UInt16At.
    int16_t value;
    std::memcpy(&value, bytes.data() + offset, 2);
    return value;
}

int UInt16At(const std::string &bytes, size_t offset)
{
    uint16_t value;
    std::memcpy(&value, bytes.data() + offset, 2);
    return value;
}

std::vector<MapLumps> ReadMaps(const std::string &path)
{
    const std::string wad = ReadPathText(path);
    std::vector<MapLumps> maps;
    // The header takes 12 bytes, with the lump count at 4 and the directory's offset at 8;
    // anything shorter yields no maps.
    if (wad.size() < 12)
        return maps;
    const int count = Int32At(wad, 4);
    const size_t directory = static_cast<size_t>(Int32At(wad, 8));
    auto name_at = [&](int index)
    {
        // A directory entry is 16 bytes: data offset, size, then a name of up to 8 characters. A
        // full 8-character name has no terminating zero, hence strnlen.
        const char *name = wad.data() + directory + 16 * index + 8;
        return std::string(name, strnlen(name, 8));
    };
    auto data_at = [&](int index)
    {
        const size_t entry = directory + 16 * index;
        return wad.substr(static_cast<size_t>(Int32At(wad, entry)),
                          static_cast<size_t>(Int32At(wad, entry + 4)));
    };
    for (int i = 0; i + 1 < count; i++)
    {
        // A map's marker lump has a free name, so it is recognised by the THINGS lump right after
        // it.
        if (name_at(i + 1) != "THINGS")
            continue;
        MapLumps map;
        map.name = name_at(i);
        // The window covers the ten standard lumps after the marker, THINGS to BLOCKMAP, and stops
        // before the next map's lumps, which would otherwise overwrite these.
        for (int j = i + 1; j < count && j <= i + 10; j++)
        {
            if (name_at(j) == "VERTEXES")
                map.vertexes = data_at(j);
            else if (name_at(j) == "LINEDEFS")
                map.linedefs = data_at(j);
            else if (name_at(j) == "THINGS")
                map.things = data_at(j);
            else if (name_at(j) == "SIDEDEFS")
                map.sidedefs = data_at(j);
            else if (name_at(j) == "SECTORS")
                map.sectors = data_at(j);
        }
        maps.push_back(map);
    }
    return maps;
}

Bounds LoadMapGeometry(const MapLumps &map)
{
    Bounds bounds;
    total_level_vertexes = static_cast<int>(map.vertexes.size() / 4);
    // The previous arrays are not freed here, so release them before loading another map. Vertices
    // come first because the lines keep pointers into this array.
    level_vertexes = new Vertex[total_level_vertexes]();
    for (int i = 0; i < total_level_vertexes; i++)
    {
        const int x = Int16At(map.vertexes, 4 * i), y = Int16At(map.vertexes, 4 * i + 2);
        level_vertexes[i] = Vertex{static_cast<float>(x), static_cast<float>(y),
                                   kVertexNoFloorHeight, kVertexNoCeilingHeight};
        bounds.min_x = std::min(bounds.min_x, x);
        bounds.min_y = std::min(bounds.min_y, y);
        bounds.max_x = std::max(bounds.max_x, x);
        bounds.max_y = std::max(bounds.max_y, y);
    }
    total_level_lines = static_cast<int>(map.linedefs.size() / 14);
    level_lines = new line_t[total_level_lines]();
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t &line = level_lines[i];
        // Vertex numbers are unsigned; read as signed, 40000 would become -25536 and index before
        // the array.
        line.vert1 = &level_vertexes[UInt16At(map.linedefs, 14 * i)];
        line.vert2 = &level_vertexes[UInt16At(map.linedefs, 14 * i + 2)];
        line.dx = line.vert2->x - line.vert1->x;
        line.dy = line.vert2->y - line.vert1->y;
        line.bbox[kBoxTop] = std::max(line.vert1->y, line.vert2->y);
        line.bbox[kBoxBottom] = std::min(line.vert1->y, line.vert2->y);
        line.bbox[kBoxLeft] = std::min(line.vert1->x, line.vert2->x);
        line.bbox[kBoxRight] = std::max(line.vert1->x, line.vert2->x);
    }
    return bounds;
}


std::vector<MapThing> ReadMapThings(const MapLumps &map)
{
    std::vector<MapThing> things;
    // The bound drops an incomplete last record: 25 bytes give two things.
    for (size_t offset = 0; offset + 10 <= map.things.size(); offset += 10)
        things.push_back(MapThing{Int16At(map.things, offset), Int16At(map.things, offset + 2),
                                  Int16At(map.things, offset + 4),
                                  Int16At(map.things, offset + 6),
                                  Int16At(map.things, offset + 8)});
    return things;
}

std::vector<MapLine> ReadMapLines(const MapLumps &map)
{
    std::vector<MapLine> lines;
    // Side numbers are unsigned too, so the format's FFFF for a missing side comes out as 65535,
    // not -1.
    for (size_t at = 0; at + 14 <= map.linedefs.size(); at += 14)
        lines.push_back({UInt16At(map.linedefs, at), UInt16At(map.linedefs, at + 2),
                         UInt16At(map.linedefs, at + 4), UInt16At(map.linedefs, at + 6),
                         Int16At(map.linedefs, at + 8), UInt16At(map.linedefs, at + 10),
                         UInt16At(map.linedefs, at + 12)});
    return lines;
}

std::vector<MapSector> ReadMapSectors(const MapLumps &map)
{
    std::vector<MapSector> sectors;
    // Bytes 4 to 19 of the 26 hold the two 8-character flat names, which are skipped; light
    // follows at 20.
    for (size_t at = 0; at + 26 <= map.sectors.size(); at += 26)
        sectors.push_back({Int16At(map.sectors, at), Int16At(map.sectors, at + 2),
                           Int16At(map.sectors, at + 20), Int16At(map.sectors, at + 22),
                           Int16At(map.sectors, at + 24)});
    return sectors;
}
