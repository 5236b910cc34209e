// The node builder's global state: its settings, the input and output WADs, the level being
// built, the record lists that own every record, and the checked memory functions.
//
// One build runs at a time, on the main thread. Every record is handed out zero-filled
// from a pool of chunks (allocated through BuilderAlloc) and owned by its list until
// FreeBuilderLevel, which hands all of a level's records back at once: a record is never
// freed on its own, and dropping it from its list is enough. Allocation failures are fatal. Vertex,
// linedef, sidedef and sector records take their list position as index_ when added, so indexes
// restart at 0 with every level. The lists live for the whole run.

#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kri/message.h"
#include "vxbsp/bsp_records.h"

// Internal checks of the builder name the module they sit in (vxbsp/bsp_wad.cc and so on)
// rather than the full path the compiler was given.
#define VXBSP_ASSERT_TEXT(condition, text)                              \
    do                                                                  \
    {                                                                   \
        if (!(condition))                                               \
            ExitWithError("Assertion '%s' failed (%s:%d).\n", text,     \
                          vxbsp::SourceModuleName(__FILE__), __LINE__); \
    } while (0)
#define VXBSP_ASSERT(condition) VXBSP_ASSERT_TEXT(condition, #condition)

namespace vxbsp
{
class WadFile;
class WadLump;

// Level formats of the input WAD's levels.
enum LevelMapFormat
{
    kLevelFormatDoom = 1,
    kLevelFormatHexen = 2,
    kLevelFormatUDMF = 3,
};

struct NodeBuildSettings
{
    bool compress_lumps;    // write "ZGL3" (on) or "XGL3" (off)
    int split_cost_factor;  // the weight of a cut seg in the partition cost
};

extern NodeBuildSettings build_settings;

// ---- The build in progress ------------------------------------------------------------

extern WadFile *cur_wad;          // the input, opened for reading
extern WadFile *xwa_wad;          // the node file, opened for writing
extern int current_level_number;  // in the input's level list
extern int current_level_marker;  // directory index of the level's marker lump
extern int current_level_format;  // a LevelMapFormat
extern std::string current_level_name;
extern int map_vertex_count;  // vertices as loaded, after pruning at the end
extern int new_vertex_count;  // vertices made by splitting segs
extern int sided_line_count;  // linedefs with at least one sidedef
// Whether lines of the current level cross, overlap along part of their length, or end on
// another line's middle (DetectMeetingLines): sectors may then overlap, and the line tips
// at a vertex no longer tell what lies beside it.
extern bool level_lines_meet;

// The lump of that name among the current level's lumps; null when there is none.
WadLump *FindCurrentLevelLump(const char *name);

// ---- Faults of a level's data ------------------------------------------------------------
// A level whose lumps cannot be read costs that level, not the whole file: the loading
// stage reports the first fault here (a message ending in a newline) and reads no further,
// and BuildLevelNodes warns and writes no nodes for the level.
void ReportLevelProblem(const char *format, ...) __attribute__((format(printf, 1, 2)));
bool HasLevelProblem();
const std::string &LevelProblem();  // empty when there is none
void ClearLevelProblem();

// ---- Memory ---------------------------------------------------------------------------

void *BuilderAlloc(size_t size);                 // zero-filled; fatal when out of memory
void *BuilderRealloc(void *block, size_t size);  // fatal when out of memory
void BuilderFree(void *block);                   // fatal for a null block

// ---- Record lists -----------------------------------------------------------------------

extern std::vector<BuilderVertex *> builder_vertices;
extern std::vector<BuilderLinedef *> builder_linedefs;
extern std::vector<BuilderSidedef *> builder_sidedefs;
extern std::vector<BuilderSector *> builder_sectors;
extern std::vector<BuilderSeg *> builder_segs;
extern std::vector<BuilderSubsector *> builder_subsectors;
extern std::vector<BuilderNode *> builder_nodes;
extern std::vector<LineTip *> builder_line_tips;
extern std::vector<CutPoint *> builder_cut_points;  // the pool of the divisions

// New zeroed records appended to their list. The first four take their position as index_.
BuilderVertex *AddBuilderVertex();
BuilderLinedef *AddBuilderLinedef();
BuilderSidedef *AddBuilderSidedef();
BuilderSector *AddBuilderSector();
BuilderSeg *AddBuilderSeg();
BuilderSubsector *AddBuilderSubsector();
BuilderNode *AddBuilderNode();
LineTip *AddLineTip();
CutPoint *AddPooledCutPoint();

// Each frees the records of one list and empties it.
void FreeBuilderVertices();
void FreeBuilderLinedefs();
void FreeBuilderSidedefs();
void FreeBuilderSectors();
void FreeBuilderSegs();
void FreeBuilderSubsectors();
void FreeBuilderNodes();
void FreeBuilderLineTips();
void FreeBuilderCutPoints();

// Frees every record of the eight lists, then the cut-point pool.
void FreeBuilderLevel();

// FreeBuilderLevel, then gives the memory kept for the next level's records back to the
// system; for the end of a build.
void ReleaseBuilderMemory();

// ---- Small geometry shared by the stages ----------------------------------------------

// True when the value lies within four units in the last place of zero. Inline: the
// partition search asks it for every block it tests.
inline bool IsNearlyZero(double value)
{
    // Bit patterns as an ordered integer line (negative values mirrored below zero), so
    // that the distance counts units in the last place across the sign.
    int64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if (std::isnan(value))
        return false;
    if (bits < 0)
        bits = INT64_MIN - bits;
    return bits >= -4 && bits <= 4;
}

// The direction of (dx, dy) in degrees, 0 to below 360, counter-clockwise from +x.
double ComputeAngle(double dx, double dy);

// Adds a line tip of direction (dx, dy) to a vertex that stands for itself, keeping the
// vertex's tips in ascending angle.
void AddTipToVertex(BuilderVertex *vertex, double dx, double dy, bool left_open, bool right_open);

// The part of a source path from its "vxbsp/" folder on, for internal-check messages.
const char *SourceModuleName(const char *path);

}  // namespace vxbsp
