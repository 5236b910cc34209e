// The in-memory level: vertices, sectors, sides, lines, GL segs, subsectors, BSP nodes,
// extrafloors, vertical gaps and vertex sector lists, each kind in one global array with
// its count.
//
// The level set-up allocates every array with its exact count and fills it; records point
// to each other with plain pointers into these arrays, and an index is always the position
// in its array. The world code moves things through the records, the renderer draws them,
// the specials change their heights, lights and textures, the scripts and the savegame read
// and write their fields. Every array stays unchanged in size until ReleaseLevelRecords.
// Floats are 32-bit; positions and heights are in map units. A box is always four floats in
// the order top (largest y), bottom, left (smallest x), right. Main thread only.

#pragma once

#include <cstdint>

#include "kri/bam_angle.h"
#include "kri/colour.h"

class Image;
class Colourmap;
class SectorType;
class LineType;
class ExtraFloorDefinition;
class ReverbDefinition;
struct MapObject;
struct SectorContact;
struct plane_move_t;
struct slider_move_t;

// Box corners in a four-float box.
enum BoxCorner
{
    kBoxTop = 0,
    kBoxBottom = 1,
    kBoxLeft = 2,
    kBoxRight = 3,
};

// Vertex heights of vertex slopes: values at or beyond these mean none.
constexpr float kVertexNoFloorHeight = -40000.0f;
constexpr float kVertexNoCeilingHeight = 40000.0f;

struct Vertex
{
    float x, y;
    float zfloor;    // floor height here for vertex slopes; -40000 means none
    float zceiling;  // ceiling height here; 40000 means none
};

struct region_properties_t;

// A wall part or a plane.
struct surface_t
{
    Image *image;        // texture or flat; null for none
    float translucency;  // 1.0 opaque
    float x_mat[2];      // texture matrix rows
    float y_mat[2];
    BAMAngle rotation;  // of a plane's texture
    float offset[2];
    float old_offset[2];
    float scroll[2];                  // per tic
    float net_scroll[2];              // summed by the scrollers in the current tic
    float old_scroll[2];              // of the previous tic
    region_properties_t *override_p;  // applies to this surface instead of the sector's
    const Colourmap *boom_colmap;     // wall parts: the colour map the texture name names
    bool fogwall;                     // kept by the renderer; level loading leaves it false
};

// The properties of one region of a sector.
struct region_properties_t
{
    int lightlevel_i;  // the map value, not clamped
    const Colourmap *colourmap;
    int type;  // sector special number (negative map numbers stored as 0)
    const SectorType *special;
    bool secret_found;
    float gravity;     // 8.0 at load
    float friction;    // 0.90625 at load
    float movefactor;  // 1.0 at load, not saved
    float viscosity;
    float drag;  // 0.99 at load
    float push[3];
    bool push_constant;
    float net_push[3];       // summed in the current tic
    float old_push[3];       // of the previous tic
    PackedColour fog_color;  // 0x01FEFEFF: no fog
    float fog_density;
};

// A floor or ceiling slope made by the plane specials: the plane runs through (x1, y1) at
// height delta_z1 and (x2, y2) at delta_z2 above the flat plane.
struct SlopePlane
{
    float x1, y1, delta_z1;
    float x2, y2, delta_z2;
};

struct extrafloor_t;
struct HeightGap;
struct Subsector;
struct side_t;
struct line_t;

struct sector_t
{
    float f_h, c_h;      // floor and ceiling height
    float o_f_h, o_c_h;  // the previous heights
    float i_f_h, i_c_h;  // the interpolated heights
    surface_t floor, ceil;
    region_properties_t props;
    int tag;
    int16_t extrafloor_maximum;  // extrafloor slots reserved
    int16_t extrafloor_used;     // slots in use, never above extrafloor_maximum
    extrafloor_t *extrafloor_first;
    extrafloor_t *bottom_ef, *top_ef;      // solid extrafloors, height-ordered
    extrafloor_t *bottom_liq, *top_liq;    // liquid extrafloors, height-ordered
    region_properties_t *p;                // properties in force at the floor
    SlopePlane *floor_slope, *ceil_slope;  // owned; null when flat
    bool floor_vertex_slope, ceil_vertex_slope;
    float floor_z_verts[3][3], ceil_z_verts[3][3];  // the three points of a vertex slope
    float floor_vs_normal[3], ceil_vs_normal[3];
    float floor_vs_hilo[2], ceil_vs_hilo[2];  // highest and lowest z of the points
    extrafloor_t *control_floors;             // chained by ctrl_next
    sector_t *heightsec;                      // control sector of BOOM_HEIGHTS
    side_t *heightsec_side;
    plane_move_t *floor_move, *ceil_move;
    int noise_stamp_;  // the noise flood pass that last reached the sector
    int noise_depth_;  // 1 + the sound-blocking lines that pass crossed to get here
    int sound_player;  // -1 at load
    float sfx_origin[3];
    const ReverbDefinition *reverb_preset;
    int line_count;
    line_t **lines;  // into level_line_buffer
    SectorContact *touch_things;
    MapObject *glow_things;
    float sky_height;
    int16_t max_gaps;  // extrafloor_maximum + 1
    int16_t gap_count;
    HeightGap *gaps;  // into level_vertical_gaps
    int valid_count;
    sector_t *tag_next, *tag_previous;
    Subsector *subsectors;  // chained by sec_next
    bool old_stored;
    float orig_height;  // f_h + c_h at load
    int light_low, light_high;
    float bob_depth, sink_depth;
};

struct side_t
{
    surface_t top, middle, bottom;
    sector_t *sector;
    float middle_mask_offset;
};

// Line flag bits that level set-up uses.
enum LineFlag : int
{
    kLineFlagTwoSided = 0x0004,
    kLineFlagUpperUnpegged = 0x0008,
    kLineFlagLowerUnpegged = 0x0010,
    kLineFlagPassUse = 0x0200,
    kLineFlagClearsBoomBits = 0x0800,
    kLineFlagMapped = 0x0100,   // drawn in the view: the automap shows it
    kLineFlagMirror = 0x10000,  // the line is a mirror
};

// slope_type of a line.
enum LineSlopeType : int
{
    kLineSlopeHorizontal = 0,
    kLineSlopeVertical = 1,
    kLineSlopePositive = 2,
    kLineSlopeNegative = 3,
};

struct line_t
{
    Vertex *vert1, *vert2;
    float dx, dy;  // vert2 minus vert1
    float length;
    int flags;
    int tag;
    int arg0;
    int count;
    const LineType *special;
    side_t *side[2];  // right (front), left (back; null on one-sided lines)
    sector_t *front_sector, *back_sector;
    float bbox[4];
    int slope_type;  // LineSlopeType
    int valid_count;    // the walk mark of a line the blockmap does not list
    int blockmap_slot;  // 1 + its index in line_visit_marks once the blockmap lists it, else 0
    bool blocked;  // no opening between the two sides
    int16_t max_gaps;
    int16_t gap_count;
    HeightGap *gaps;
    const LineType *slide_door;
    slider_move_t *slider_move;
    line_t *portal_pair;
    bool old_stored;
};

struct VertexSectorList;

struct Seg
{
    Vertex *vert1, *vert2;
    BAMAngle angle;
    float length;
    Seg *sub_next;
    Seg *partner;
    Subsector *front_subsector, *back_subsector;
    bool miniseg;
    float offset;
    side_t *sidedef;  // null for minisegs
    line_t *linedef;  // null for minisegs
    int side;         // 0 front, 1 back
    sector_t *front_sector, *back_sector;
    VertexSectorList *vert1_sector_list, *vert2_sector_list;
};

struct Subsector
{
    Subsector *sec_next;
    sector_t *sector;
    Seg *segs;
    MapObject *thing_list;  // objects whose centre lies here
    float *bbox;            // the box of this child in its node, or level_dummy_bbox
    sector_t *deep_water_sector;
};

// A child index with this bit names a subsector.
constexpr uint32_t kLeafSubsector = 0x80000000u;

struct BspNode
{
    float x, y, dx, dy;  // the partition, laid out as a DirectedLine
    float length;
    uint32_t children[2];  // right, left
    float bbox[2][4];      // right child's box, left child's box
};

struct extrafloor_t
{
    extrafloor_t *higher, *lower;
    sector_t *sector;
    float top_h, bottom_h;
    surface_t *top, *bottom;
    region_properties_t *p;  // properties beneath it
    const ExtraFloorDefinition *definition;
    line_t *ef_line;
    extrafloor_t *ctrl_next;
};

// An open vertical span of a sector or a line.
struct HeightGap
{
    float floor, ceiling;
};

constexpr int kVertexSectorListMaximum = 11;

struct VertexSectorList
{
    uint16_t count;
    uint16_t sectors[kVertexSectorListMaximum];
};

extern Vertex *level_vertexes;
extern int total_level_vertexes;
extern Vertex *level_gl_vertexes;
extern int total_level_gl_vertexes;
extern sector_t *level_sectors;
extern int total_level_sectors;
extern side_t *level_sides;
extern int total_level_sides;
extern line_t *level_lines;
extern int total_level_lines;
extern Seg *level_segs;
extern int total_level_segs;
extern Subsector *level_subsectors;
extern int total_level_subsectors;
extern BspNode *level_nodes;
extern int total_level_nodes;
extern extrafloor_t *level_extrafloors;
extern int total_level_extrafloors;
extern HeightGap *level_vertical_gaps;
extern int total_level_vertical_gaps;
extern VertexSectorList *level_vertex_sector_lists;
extern int total_level_vertex_sector_lists;
extern line_t **level_line_buffer;
extern int total_level_line_buffer;

extern uint32_t root_node;  // a node index, or kLeafSubsector | subsector index
extern float level_dummy_bbox[4];
extern bool level_active;
extern bool level_is_udmf;
extern bool udmf_foreign_namespace;
extern uint32_t level_sector_checksum;
extern uint32_t level_line_checksum;
extern uint32_t level_thing_checksum;
extern int total_map_things;

// Starts a sector's highest and lowest vertex-slope heights (floor_vs_hilo, ceil_vs_hilo)
// at (-40000, 40000), before any point: both sector loaders call it for every sector, so
// that line grouping only ever widens them with heights that exist.
void ResetVertexSlopeRange(sector_t *sector);

// Releases every array (each sector's two slope records included), sets the pointers to
// null and the counts to 0. The level set-up calls it when a level is freed; the blockmap,
// the map objects and the sector contacts are released by their own modules first.
void ReleaseLevelRecords();
// Releases only what the GL node loader made (segs, subsectors, nodes, GL vertices) and
// empties each sector's subsector list, so that the nodes may be loaded again over the same
// map records.
void ReleaseNodeRecords();
