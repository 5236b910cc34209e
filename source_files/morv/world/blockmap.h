// The blockmap: the spatial index of a level, generated from its lines at load, and the
// links that place a map object in the world.
//
// The grid has blocks of 128 units from an origin 8 units south-west of the level's bounds;
// each block lists the lines its segment passes through and chains the objects whose centre
// lies in it (newest first); a grid of 512-unit light cells chains the objects with a
// dynamic light. SetThingPosition links an object into its subsector's thing_list, its block
// chain, its light cell or its sector's glow list, and records every sector its square
// touches as a SectorContact; ClearThingPosition undoes that. x, y and the subsector of an
// object may change only between the two (RepositionThing does both).
//
// Contacts are recycled through one free list and kept in place across a clear/set pair, so
// a move that touches the same sectors allocates nothing. The iterators are not reentrant
// with respect to visit_stamp: a line walk started inside a line walk's callback may make
// the outer one revisit lines. Main thread only.
//
// The box walks read packed copies, so that a walk over a crowd touches little memory: the
// line walk reads each block's lines with their boxes from one flat table (built on the first
// walk after lines were added) and keeps its marks in line_visit_marks, shared with the path
// and sight walks; the thing walk reads each block's objects, with copies of their centres
// and radii, from an array kept in the chain's order beside the chain, and goes on along the
// chain itself once a callback has relinked anything, so that it meets exactly the objects
// the chain gives. A linked object's radius therefore changes only through SetThingRadius.
// The thing walk looks a block beyond its box, but not at blocks farther from it than the
// largest radius linked so far: no object there can overlap the box. A move's relink takes
// the lines its square straddles from the position check that allowed it.

#pragma once

#include <vector>

#include "morv/world/level_records.h"

struct MapObject;

constexpr int kBlockmapUnitSize = 128;
constexpr int kLightBlockmapUnitSize = 512;

// One object touching one sector: in the object's list and in the sector's touch_things.
struct SectorContact
{
    MapObject *map_object;  // null while the contact is idle
    SectorContact *map_object_next, *map_object_previous;
    sector_t *sector;
    SectorContact *sector_next, *sector_previous;
};

extern float blockmap_origin_x, blockmap_origin_y;
extern int blockmap_width, blockmap_height;
extern std::vector<std::vector<line_t *>> blockmap_lines;  // row-major, lines in insertion order
extern MapObject **blockmap_things;
extern int dynamic_light_blockmap_width, dynamic_light_blockmap_height;
extern MapObject **dynamic_light_blockmap_things;
extern int visit_stamp;
// The walk marks of the lines the blockmap lists, by line_t::blockmap_slot - 1.
extern std::vector<int> line_visit_marks;

// True when the walk under way (the one that last raised visit_stamp) already met the line;
// otherwise marks it met.
inline bool IsLineVisitedElseMark(line_t *line)
{
    const unsigned slot = static_cast<unsigned>(line->blockmap_slot) - 1;
    int &mark = slot < line_visit_marks.size() ? line_visit_marks[slot] : line->valid_count;
    if (mark == visit_stamp)
        return true;
    mark = visit_stamp;
    return false;
}

// The grid from the level's integer bounds, with empty line lists.
void GenerateBlockmap(int min_x, int min_y, int max_x, int max_y);
// Appends the line to every block its segment passes through; endpoints outside the grid
// are fatal internal checks.
void AddLineToBlockmap(line_t *line);
void AllocateThingBlockmaps();
void FreeBlockmaps();

// The block column and row of a point (truncating, so points less than a block west or south
// of the origin fall into column or row 0); not clamped to the grid.
int BlockmapColumn(float x);
int BlockmapRow(float y);

void SetThingPosition(MapObject *mo);
void ClearThingPosition(MapObject *mo);
// ClearThingPosition, then every contact of the object goes to the free list.
void ReleaseThingPosition(MapObject *mo);
void RepositionThing(MapObject *mo, float x, float y, float z);
// Every change of a linked object's radius goes through here: the thing walk reads a copy.
void SetThingRadius(MapObject *mo, float radius);
// True when every block's copies list the objects of its chain, in its order, with their
// centres and radii (for tests).
bool BlockThingCopiesMatch();
// RepositionThing when the subsector at x, y is known already (FindSubsectorAtPoint's answer,
// as a position check found it), and with it, when known, the lines the object's square
// straddles there in the line walk's order (else they are walked).
void RepositionThingInSubsector(MapObject *mo, float x, float y, float z, Subsector *subsector,
                                const std::vector<line_t *> *straddled_lines = nullptr);
// One chain at a time, for flag changes that take a linked object out of its block chain or
// its subsector's thing_list, or put it back in (at the head). The links are checked on the
// way out. An object whose block lies outside the grid gets its block links cleared only.
void UnlinkFromBlockChain(MapObject *mo);
void LinkIntoBlockChain(MapObject *mo);
void UnlinkFromSubsectorChain(MapObject *mo);
void LinkIntoSubsectorChain(MapObject *mo);

SectorContact *AddSectorContact(sector_t *sector, MapObject *mo);
// Every contact of the sector's list to the free list (level teardown only).
void RecycleSectorContacts(sector_t *sector);
// Contacts ever allocated; they are reused, never returned during a run.
int CountAllocatedSectorContacts();

using LineInBoxCallback = bool (*)(line_t *line, void *data);
using ThingInBoxCallback = bool (*)(MapObject *mo, void *data);

// Boxes are lower corner (x1, y1) and upper corner (x2, y2). True when every call answered
// true. The thing walk takes each chain's successor before the callback, so the callback may
// remove or move the object it is given.
bool ForEachLineInBox(float x1, float y1, float x2, float y2, LineInBoxCallback callback,
                      void *data);
bool ForEachThingInBox(float x1, float y1, float x2, float y2, ThingInBoxCallback callback,
                       void *data);
