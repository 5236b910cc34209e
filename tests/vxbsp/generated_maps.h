// Doom-format test maps made by program, of the shapes that maps from other tools bring to
// the node builder: short lines at odd coordinates beside long ones, long rows of colinear
// lines, stairs and columns of small sectors, grids of rooms, mazes of one-sided lines,
// sectors inside sectors, and random maps of all of these for the property test.
//
// Every map is a grid of cells, each cell a sector or the void, whose grid points may be moved
// a little (never so far that two cells overlap), so every map is valid: lines never cross,
// never overlap and never have zero length, and each side faces the sector of its cell.
// Nothing here uses the node builder. Used by the node builder's tests and by the map tool
// make_test_map (bench/nodes).

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxbsp/synthetic_wad.h"

namespace generated
{
constexpr int kVoid = -1;

// A small deterministic random source, the same on every machine.
class Random
{
public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next();
    int Range(int low, int high);  // low .. high, both included
    bool Chance(int percent);

private:
    uint64_t state_;
};

struct CellGrid
{
    int origin_x = 0;
    int origin_y = 0;
    std::vector<int> widths;   // of the columns, west to east, each at least 1
    std::vector<int> heights;  // of the rows, south to north
    std::vector<int> cells;    // sector of each cell (row-major from the south-west), or kVoid
    // Offsets of the grid points, (columns + 1) x (rows + 1) pairs row-major; empty for none.
    // MoveGridPoints keeps them within what leaves every cell a simple polygon.
    std::vector<std::pair<int, int>> offsets;
    // Every line side facing a sector names that sector's one sidedef (sidedef n is sector
    // n), which keeps maps of many sectors within the 16-bit sidedef numbers.
    bool share_sidedefs = false;

    int Columns() const { return static_cast<int>(widths.size()); }
    int Rows() const { return static_cast<int>(heights.size()); }
    int &Cell(int column, int row) { return cells[row * Columns() + column]; }
    int CellAt(int column, int row) const;  // kVoid outside the grid
};

CellGrid MakeGrid(int columns, int rows, int cell_size, int sector);
// Sets the cells of the rectangle (clipped to the grid) to the sector.
void PaintCells(CellGrid *grid, int column, int row, int columns, int rows, int sector);
// Moves every grid point by up to `limit` units each way, less where its cells are narrow.
void MoveGridPoints(CellGrid *grid, Random *random, int limit);

// The level of a grid: a line on every cell edge between two different sectors (or a sector
// and the void), sector numbers as painted (the count is the highest plus one).
synthetic::Level LevelFromGrid(const CellGrid &grid);

// The map kinds, each small enough for a unit test unless its size says otherwise.
synthetic::Level ShortLinesBesideLongOnes(uint32_t seed);
synthetic::Level ColinearRows(int pieces);
synthetic::Level StairsAndColumns(uint32_t seed);
synthetic::Level GridOfRooms(int columns, int rows);
synthetic::Level Maze(int columns, int rows, uint32_t seed);  // one-sided walls
synthetic::Level NestedSectors(int depth);
// Round rooms of 3 to 200 sides at odd places in a hall, some of them pillars, some with a
// round room inside.
synthetic::Level RoundRooms(uint32_t seed);
// A star-shaped room of up to 150 corners at random angles and distances (long lines at odd
// angles beside short ones), with a round room or pillar inside.
synthetic::Level StarRooms(uint32_t seed);
// Strips of sectors 1 to 5 units high between chains of long lines at shallow slopes, up to
// 58,000 units across.
synthetic::Level ShallowStrips(uint32_t seed);
// A random valid map: rooms of random sizes and odd places, joined by doors and steps,
// with short edges, pillars and sectors inside sectors; round and star-shaped rooms; and,
// when asked for, shallow strips.
synthetic::Level RandomMap(uint32_t seed, bool shallow_strips);
// A map of the kind a map-generating script language writes: many small rooms and corridors
// joined at shared vertices, doors and lifts 8 to 16 units deep, stairs of steps 2 to 8
// units deep, sectors inside sectors, coordinates that are not multiples of 8; long straight
// runs along a wall drawn as one line or as many, trigger lines (the same sector on both
// sides) that start or end on the middle of a wall, and some of what such scripts leave
// behind: a lone wall in the void, a sector drawn inside out, thin walls drawn as sectors
// that overlap. Only the last two make lines cross or share a stretch; T-junctions come
// from the rest.
synthetic::Level ScriptStyleMap(uint32_t seed);

// Every cell its own sector, sidedefs shared per sector: more sectors than a signed 16-bit
// number holds once columns x rows passes 32,768.
synthetic::Level SectorMesh(int columns, int rows);
// A maze-like map of about `lines` lines, for the node build benchmark.
synthetic::Level MapOfAboutLines(int lines, uint32_t seed);

// Whether two lines of the level cross or overlap, or one passes through a corner of the
// other, which no valid map has; the first such pair in `first` and `second`.
bool FindTouchingLines(const synthetic::Level &level, int *first, int *second);

// The map named by a kind ("short", "colinear", "stairs", "grid", "maze", "nested",
// "random" (with shallow strips), "rooms" (random without them), "round", "star", "shallow",
// "mesh", "lines", "script") with its size or seed; false for an unknown kind.
bool MapOfKind(const std::string &kind, int size, synthetic::Level *level);

}  // namespace generated
