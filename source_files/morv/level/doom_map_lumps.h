// The Doom-format geometry lumps of a map: VERTEXES, SECTORS, LINEDEFS and SIDEDEFS, read
// into the level records in that order by the level set-up (level_setup.h).
//
// Each lump is found by its place after the map's marker lump and read whole; a missing or
// empty lump is fatal, and so is a vertex or sector number outside its array. Bad side
// numbers, missing flats and unknown specials are repaired with a warning. Besides the plain
// conversion the readers fix the known MAP05 tag bug, look up the line and sector types, set
// the pass-use bit, count the sides and the extrafloor slots, chain the sectors of equal tag
// and feed the blockmap. The map's name in messages is current_map's lump name. Main thread
// only.

#pragma once

#include <cstdint>
#include <string>

class LineType;
struct line_t;
struct sector_t;
struct side_t;

// A map sidedef as stored: 30 bytes.
struct MapSidedef
{
    int16_t x_offset, y_offset;
    char upper_texture[8];
    char lower_texture[8];
    char middle_texture[8];
    uint16_t sector;  // 0xFFFF names no sector
};

// Record sizes of the map lumps.
constexpr int kMapVertexSize = 4;
constexpr int kMapSectorSize = 26;
constexpr int kMapLinedefSize = 14;
constexpr int kMapSidedefSize = 30;

// Places of the lumps after the marker.
constexpr int kMapThingsOffset = 1;
constexpr int kMapLinedefsOffset = 2;
constexpr int kMapSidedefsOffset = 3;
constexpr int kMapVertexesOffset = 4;
constexpr int kMapSectorsShortOffset = 5;  // maps without SEGS, SSECTORS and NODES
constexpr int kMapSectorsOffset = 8;

// Two side numbers per line (right, left; -1 for none), written by the linedef pass of
// either format and consumed by the sidedef pass; freed once the gap slots are reserved.
extern int32_t *temp_line_sides;
void FreeTempLineSides();

// Vertices from marker + 4; also generates the blockmap over their bounds (which always
// include 0, 0) and allocates the thing blockmaps.
void LoadVertexes(int marker);
// Sectors from `lump` (marker + 8), or from marker + 5 when `lump` is not SECTORS.
void LoadSectors(int lump);
// Lines from marker + 2.
void LoadLineDefs(int marker);
// Sides from marker + 3, one side_t per used side of every line.
void LoadSideDefs(int marker);

// Fills one side from a map sidedef (the sidedef's index, for messages).
void SetupSideFromMap(const MapSidedef &sidedef, int sidedef_index, side_t *side, bool two_sided);

// Rules the linedef readers of both formats share.
// Lines that never block a use action: walk triggers, scrollers, fake slopes, and lines of
// the default type.
bool LinePassesUse(const LineType *type);
// dx, dy, length, slope_type and bbox from the two vertices.
void SetLineShape(line_t *line);
// A tagged line of an extrafloor type reserves one slot in every sector of its tag.
void ReserveLineExtrafloorSlots(const line_t &line);
// The sector's floor and ceiling images by flat name, with the floor flat's bob and sink
// depths; a missing floor becomes FLAT1 and a missing ceiling the floor, each with a warning
// naming the sector.
void SetSectorFlats(sector_t *sector, int index, const std::string &floor_name,
                    const std::string &ceiling_name);
