// An independent checker of node files: reads a node file (a WAD of "XGL3"/"ZGL3" GL node
// lumps) together with its source WAD and reports every way in which the nodes fail to
// describe the map. It is written from the lump formats alone and shares no code with the
// node builder, so the two cannot agree on a mistake.
//
// Used by the node builder's tests (tests/vxbsp/*_test.cc) and by the command-line tool
// check_node_file (SOURCE.wad NODES.xwa). Everything returns problems as values; nothing
// stops the program. Coordinates are compared with a tolerance (CheckOptions), because new
// vertices are stored rounded to 1/65536 of a map unit.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nodecheck
{
// What kind of fault a problem is.
enum ProblemKind
{
    kProblemFile,        // the node file itself: header, directory, markers, level list
    kProblemParse,       // a lump's sections do not parse exactly to its end
    kProblemSegCount,    // subsector seg counts do not add up to the seg count (or are 0)
    kProblemBadVertex,   // a seg's start vertex is neither a map nor a new vertex
    kProblemBadLinedef,  // a seg names no linedef of the map, or a side the line lacks
    kProblemBadPartner,  // partner index out of range, not mutual, not the reverse, in the
                         // same subsector, or a miniseg without one
    kProblemBadChild,    // a node child names no node or subsector
    kProblemNumbering,   // nodes not in post-order (right first), or subsectors not in
                         // left-first depth-first order
    kProblemOffLine,     // a seg (or one of its ends) is not on its linedef or partition
    kProblemSubsector,   // a subsector is not a closed convex clockwise polygon
    kProblemWrongSide,   // a subsector lies on the wrong side of an ancestor's partition
    kProblemBox,         // a subsector pokes out of its child box
    kProblemCoverage,    // a linedef side is not covered exactly once by its segs
    kProblemLocation,    // a point inside a sector is found in a subsector that does not
                         // hold it, or that belongs to another sector
};

struct Problem
{
    ProblemKind kind;
    std::string text;
};

struct CheckOptions
{
    double tolerance = 1.0 / 256.0;  // map units
    // Random points per level for the point-location test (0 leaves it out); each point
    // that lies clearly inside a sector must be found by walking the tree in a subsector
    // that holds it and belongs to that sector.
    int location_points = 400;
    // When set, receives the number of points that were located and checked (added to).
    int *located_points = nullptr;
};

// ---- Source map ---------------------------------------------------------------------------

struct MapVertex
{
    double x;
    double y;
};

struct MapLine
{
    int start;
    int end;
    int right_side;  // sidedef index after the loader's binding, -1 for none
    int left_side;
};

struct MapGeometry
{
    std::vector<MapVertex> vertices;
    std::vector<MapLine> lines;
    int sidedef_count = 0;
    std::vector<int> side_sectors;  // sector of each sidedef, -1 for none
};

// A WAD held in memory.
struct WadEntry
{
    std::string name;
    uint32_t offset;
    uint32_t size;
};

struct WadImage
{
    std::string magic;
    std::vector<uint8_t> bytes;
    std::vector<WadEntry> entries;
    uint32_t directory_offset = 0;
};

// Parses the header and the directory; false with a reason when they are broken.
bool ParseWad(std::vector<uint8_t> bytes, WadImage *wad, std::string *error);
bool LoadWadFile(const std::string &path, WadImage *wad, std::string *error);
// Index of the first entry of that name at or after `from`, or -1 (names compared exactly).
int FindEntry(const WadImage &wad, const std::string &name, int from = 0);
std::vector<uint8_t> EntryData(const WadImage &wad, int index);

// The names of the source's levels (a marker followed by THINGS and LINEDEFS, or by
// TEXTMAP), sorted by bytes as the node file lists them.
std::vector<std::string> SourceLevels(const WadImage &wad);

// Reads VERTEXES, LINEDEFS and SIDEDEFS of the Doom-format level whose marker is `level`.
bool ReadDoomMap(const WadImage &wad, const std::string &level, MapGeometry *map,
                 std::string *error);

// ---- Node lumps and files -------------------------------------------------------------------

// The plain body of a node lump ("XGL3" as is, "ZGL3" inflated); false with a reason.
bool NodeLumpBody(const std::vector<uint8_t> &lump, std::vector<uint8_t> *body, std::string *error);

// Every problem of one level's lump (magic and body) against its map.
std::vector<Problem> CheckNodeLump(const MapGeometry &map, const std::vector<uint8_t> &lump,
                                   const CheckOptions &options = CheckOptions());

// Every problem of a whole node file against its source WAD: the file's structure, one
// lump per source level in sorted order, and each lump (texts name the level).
std::vector<Problem> CheckNodeFile(const WadImage &source, const WadImage &nodes,
                                   const CheckOptions &options = CheckOptions());

bool HasProblem(const std::vector<Problem> &problems, ProblemKind kind);
std::string DescribeProblems(const std::vector<Problem> &problems);

}  // namespace nodecheck
