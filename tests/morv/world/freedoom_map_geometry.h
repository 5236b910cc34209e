// The geometry of every map of a WAD read by the tests' own small reader: the maps' VERTEXES,
// LINEDEFS, SIDEDEFS, SECTORS and THINGS lumps, and the level's vertices and lines (with their deltas and boxes) filled
// from them, without the level set-up.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Little-endian fields of the map lumps (the machine is little-endian too).
int32_t Int32At(const std::string &bytes, size_t offset);
int Int16At(const std::string &bytes, size_t offset);
int UInt16At(const std::string &bytes, size_t offset);

struct MapLumps
{
    std::string name;
    std::string vertexes;
    std::string linedefs;
    std::string things;
    std::string sidedefs;
    std::string sectors;
};

// Every map of the WAD: a lump followed by THINGS, with its VERTEXES, LINEDEFS, THINGS,
// SIDEDEFS and SECTORS.
std::vector<MapLumps> ReadMaps(const std::string &path);

struct Bounds
{
    int min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // widened to hold (0, 0)
};

// Fills level_vertexes and level_lines from the lumps (ReleaseLevelRecords frees them).
Bounds LoadMapGeometry(const MapLumps &map);

struct MapThing
{
    int x, y, angle, type, options;
};

// The THINGS lump's records.
std::vector<MapThing> ReadMapThings(const MapLumps &map);

struct MapLine
{
    int v1, v2, flags, special, tag, right, left;
};

struct MapSector
{
    int floor, ceiling, light, special, tag;
};

// The LINEDEFS and SECTORS lumps' records.
std::vector<MapLine> ReadMapLines(const MapLumps &map);
std::vector<MapSector> ReadMapSectors(const MapLumps &map);
