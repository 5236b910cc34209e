// Small WADs made in the tests: lumps from bytes, Doom-format map lumps, and the row of
// square rooms that the node tests build by hand.
//
// Nothing here uses the node builder, so the fixtures can feed both the builder and the
// independent checker.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synthetic
{
struct Lump
{
    std::string name;
    std::vector<uint8_t> data;
};

// A WAD of the lumps in order: header, data (unpadded), directory.
std::vector<uint8_t> BuildWad(const std::vector<Lump> &lumps, const char *magic = "PWAD");
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> ReadBytes(const std::string &path);

void Put16(std::vector<uint8_t> &bytes, int value);
void Put32(std::vector<uint8_t> &bytes, uint32_t value);
uint32_t Get32(const std::vector<uint8_t> &bytes, size_t offset);
void Set32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value);

struct Vertex
{
    int x;
    int y;
};

struct Line
{
    int start;
    int end;
    int right;  // sidedef number as stored; 0xFFFF for none
    int left;
    int flags = 0;
    int special = 0;
    int tag = 0;
};

// The lumps of one Doom-format level (THINGS empty, no node lumps).
struct Level
{
    std::string name = "MAP01";
    std::vector<Vertex> vertices;
    std::vector<Line> lines;
    std::vector<int> side_sectors;  // sector number of each sidedef, 0xFFFF for none
    int sector_count = 1;
};

std::vector<uint8_t> VertexesLump(const std::vector<Vertex> &vertices);
std::vector<uint8_t> LinedefsLump(const std::vector<Line> &lines);
std::vector<uint8_t> SidedefsLump(const std::vector<int> &side_sectors);
std::vector<uint8_t> SectorsLump(int count);
// Marker, THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SECTORS.
std::vector<Lump> LevelLumps(const Level &level);

// A triangle room (0,0), (0,64), (64,0) with lines 0: up the left, 1: the diagonal,
// 2: back along the bottom; plus an unused vertex at the end.
Level TriangleRoom();

// `rooms` squares of 64 in a row along x, each its own sector. Vertex 2i is (64i, 0) and
// 2i+1 is (64i, 64). Lines: per room its top (index 2r) and bottom (2r+1), then the left
// wall (2 * rooms), the inner walls between room r-1 and r (2 * rooms + r, running down,
// right side room r-1), then the right wall (3 * rooms).
Level RowOfRooms(int rooms);
int TopLine(int room);
int BottomLine(int room);
int LeftWall(int rooms);
int InnerWall(int rooms, int wall);  // wall 1 .. rooms-1, between room wall-1 and wall
int RightWall(int rooms);

// An L-shaped room of six one-sided lines: not convex.
Level LShapedRoom();

// A UDMF level of three vertices, three linedefs (one two-sided), four sidedefs (one naming
// no sector) and one sector, with a thing: what the node builder's UDMF reader takes in.
extern const char kUdmfRoom[];

}  // namespace synthetic
