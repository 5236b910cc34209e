// The renderer's per-frame record pools, its sine table, and its start-up and shutdown.
//
// A frame of the 3D view builds many short-lived records (one per visible subsector, floor
// slice, seg, mirror and drawn thing); they are never allocated and freed one by one but
// handed out from pools carved once from one memory block when the render backend starts,
// and all taken back at the start of the next frame by resetting counts. A record handed out
// again keeps its old contents: the caller re-initialises it. A frame larger than the
// start-up counts grows a pool with heap records, kept until FreeDrawPools. Carving writes
// nothing into the block, so its pages are first touched by the frames that use them.
// Main thread only.

#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "kri/bam_angle.h"
#include "kri/colour.h"

struct MapObject;
class Image;
struct Subsector;
struct Seg;
struct extrafloor_t;
struct surface_t;
struct region_properties_t;
struct VisibleFloor;
struct VisibleSubsector;

// One drawn object of the frame (filled by the things code).
struct DrawThing
{
    DrawThing *next, *previous;  // the slice's list of things
    MapObject *map_object;
    bool is_model;
    float x, y, z;      // drawing position
    float top, bottom;  // heights of the quad, set when drawn
    const Image *image;
    bool flip;
    float depth;  // distance along the view direction
    float floor_height;
    float mirror_xy_scale, mirror_z_scale;
    region_properties_t *properties;
    float left_dx, left_dy, right_dx, right_dy;  // horizontal corner offsets
    float bob_offset, sink_depth;
    DrawThing *render_left, *render_right, *render_previous, *render_next;  // depth sort tree
};

// One vertical slice of a visible subsector between its extrafloors.
struct VisibleFloor
{
    int16_t is_lowest, is_highest;
    VisibleFloor *next, *previous;  // the subsector's floor_list
    float f_h, c_h, top_h;
    surface_t *floor, *ceil;
    extrafloor_t *ef;
    region_properties_t *props;
    DrawThing *things;
};

// One visible seg of the frame.
struct VisibleSeg
{
    Seg *seg;
};

// A mirror or portal seen in the frame.
struct VisibleMirror
{
    Seg *seg;
    BAMAngle left, right;  // absolute angles of the opening
    bool is_portal;
    std::vector<VisibleSubsector *> subsectors;  // seen through it, in walk order
};

// A visible subsector with its slices, segs and mirrors.
struct VisibleSubsector
{
    Subsector *subsector;
    std::vector<VisibleFloor *> floors;  // build order, lowest slice first
    VisibleFloor *floor_list;            // drawing order
    std::list<VisibleSeg *> segs;        // walk order
    std::list<VisibleMirror *> mirrors;
    bool visible;
};

// One line of the automap (its own pool and hand-out).
struct AutomapLine
{
    float x1, y1, x2, y2;
    PackedColour colour;
};

constexpr int kDrawThingPoolSize = 65536;
constexpr int kVisibleFloorPoolSize = 65536;
constexpr int kVisibleSegPoolSize = 65536;
constexpr int kVisibleSubsectorPoolSize = 65536;
constexpr int kVisibleMirrorPoolSize = 512;
constexpr int kAutomapLinePoolSize = 32767;

extern uint8_t *draw_memory_buffer;  // the one block; null while the pools are not made
extern std::vector<AutomapLine *> automap_lines;  // the automap counts its own hand-out

// 1024 entries: entry i is sin(i x 360 / 1023 degrees) in single precision; index with a
// value masked to 10 bits.
extern float sine_table[1024];

void AllocateDrawPools();  // once; a second call is the fatal assertion "!draw_memory_buffer"
DrawThing *GetDrawThing();
VisibleFloor *GetVisibleFloor();
VisibleSeg *GetVisibleSeg();
VisibleSubsector *GetVisibleSubsector();
VisibleMirror *GetVisibleMirror();
void ResetDrawPools();  // the start of every 3D frame
void FreeDrawPools();   // after this AllocateDrawPools may run again

// Records the pools hold now, start-up ones included (for the tests).
int DrawPoolRecordCount(int pool);  // 0 things, 1 floors, 2 segs, 3 subsectors, 4 mirrors

void InitializeRenderer();  // prints the language text "RefreshDaemon", fills sine_table
void ShutdownRenderer();
