// The node builder's state, record lists, checked memory and line tips.

#include "vxbsp/bsp_misc.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vxbsp/bsp_wad.h"

namespace vxbsp
{
// Holds the state shared by the stages of a node build and hands out the records they fill in.
// Each Add function takes a zeroed record from its kind's pool and appends it to the matching
// list; each Free function clears the list and rewinds the pool together, so the two stay in step.
// Chunks outlive a level and go back to the system through ReleaseBuilderMemory or when the pools
// are destroyed. The level fault is kept here as one string, and AddTipToVertex threads pooled
// tips into a sorted, doubly linked list on each vertex.
NodeBuildSettings build_settings = {true, 11};

WadFile *cur_wad = nullptr;
WadFile *xwa_wad = nullptr;
int current_level_number = -1;
int current_level_marker = -1;
int current_level_format = 0;
std::string current_level_name;
int map_vertex_count = 0;
int new_vertex_count = 0;
bool level_lines_meet = false;
int sided_line_count = 0;

std::vector<BuilderVertex *> builder_vertices;
std::vector<BuilderLinedef *> builder_linedefs;
std::vector<BuilderSidedef *> builder_sidedefs;
std::vector<BuilderSector *> builder_sectors;
std::vector<BuilderSeg *> builder_segs;
std::vector<BuilderSubsector *> builder_subsectors;
std::vector<BuilderNode *> builder_nodes;
std::vector<LineTip *> builder_line_tips;
std::vector<CutPoint *> builder_cut_points;

WadLump *FindCurrentLevelLump(const char *name)
{
    // The level number starts at -1, so a lookup before a level is chosen gives null instead of
    // searching the WAD.
    if (cur_wad == nullptr || current_level_number < 0)
        return nullptr;
    const int index = cur_wad->LevelLumpNamed(current_level_number, name);
    return index < 0 ? nullptr : cur_wad->LumpAt(index);
}

// ---- Faults of a level's data --------------------------------------------------------------

namespace
{
// Being empty is what means "no fault"; there is no separate flag.
std::string level_problem;
}

void ReportLevelProblem(const char *format, ...)
{
    if (!level_problem.empty())
        return;  // the first fault is the one worth showing
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 511 characters is cut off, and the buffer still ends in a terminator.
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    // A message that formats to nothing would leave the string empty and the fault unnoticed by
    // HasLevelProblem, so a general text takes its place.
    level_problem = text[0] != 0 ? text : "VXBSP: Bad level data.\n";
}

bool HasLevelProblem()
{
    return !level_problem.empty();
}

const std::string &LevelProblem()
{
    return level_problem;
}

void ClearLevelProblem()
{
    level_problem.clear();
}

// ---- Memory -----------------------------------------------------------------------------

void *BuilderAlloc(size_t size)
{
    void *block = std::calloc(size, 1);
    if (block == nullptr)
        ExitWithError("VXBSP: Out of memory (cannot allocate %d bytes)\n", static_cast<int>(size));
    return block;
}

void *BuilderRealloc(void *block, size_t size)
{
    // Bytes gained by growing are not zeroed, unlike those of BuilderAlloc. The block may move, so
    // callers must go on with the returned pointer only.
    void *resized = std::realloc(block, size);
    if (resized == nullptr)
        ExitWithError("VXBSP: Out of memory (cannot reallocate %d bytes)\n",
                      static_cast<int>(size));
    return resized;
}

void BuilderFree(void *block)
{
    if (block == nullptr)
        ExitWithError("VXBSP: Trying to free a nullptr pointer\n");
    std::free(block);
}

// ---- Record lists -------------------------------------------------------------------------

namespace
{
// Records of one kind in chunks that never move: a level's records are handed back all at
// once when the level is freed, and the chunks serve the next level. Levels make tens of
// thousands of segs, so one allocation per record would cost more than the build itself.
template <typename Record>
class RecordPool
{
public:
    RecordPool() = default;
    RecordPool(const RecordPool &) = delete;
    RecordPool &operator=(const RecordPool &) = delete;
    // A pool still holding chunks when the program ends hands them back then.
    ~RecordPool() { Release(); }

    // A zero-filled record that stays in place until the pool is emptied.
    Record *Take()
    {
        // With 1024 records to a chunk, the 1025th Take finds the count at 1024, steps from chunk
        // 0 to chunk 1 and starts again at slot 0.
        if (used_in_chunk_ == kChunkRecords)
        {
            current_chunk_++;
            used_in_chunk_ = 0;
        }
        // True for the very first record (0 == 0) and after stepping past the last chunk. After
        // Empty the old chunks are still listed, so they are refilled before a new one is
        // allocated. Growing the vector moves only the chunk pointers, never the records.
        if (current_chunk_ == chunks_.size())
            chunks_.push_back(static_cast<Record *>(BuilderAlloc(sizeof(Record) * kChunkRecords)));
        Record *record = chunks_[current_chunk_] + used_in_chunk_++;
        // A chunk is zeroed when allocated, but one reused after Empty still holds the last
        // level's data. No constructor runs, so all-zero bytes must be a valid start for each
        // record type.
        std::memset(static_cast<void *>(record), 0, sizeof(Record));
        return record;
    }

    // Every record taken goes back; the chunks are kept.
    void Empty()
    {
        // Pointers handed out earlier now refer to slots that the next Takes overwrite, so the
        // list holding them has to be cleared at the same time, as FreeRecordList does.
        current_chunk_ = 0;
        used_in_chunk_ = 0;
    }

    // Every chunk goes back to the system.
    void Release()
    {
        for (Record *chunk : chunks_)
            BuilderFree(chunk);
        chunks_.clear();
        current_chunk_ = 0;
        used_in_chunk_ = 0;
    }

private:
    static constexpr size_t kChunkRecords = 1024;
    std::vector<Record *> chunks_;
    // Equals chunks_.size() while the next chunk has yet to be allocated.
    size_t current_chunk_ = 0;
    size_t used_in_chunk_ = 0;
};

RecordPool<BuilderVertex> vertex_pool;
RecordPool<BuilderLinedef> linedef_pool;
RecordPool<BuilderSidedef> sidedef_pool;
RecordPool<BuilderSector> sector_pool;
RecordPool<BuilderSeg> seg_pool;
RecordPool<BuilderSubsector> subsector_pool;
RecordPool<BuilderNode> node_pool;
RecordPool<LineTip> line_tip_pool;
RecordPool<CutPoint> cut_point_pool;

template <typename Record>
Record *AppendRecord(std::vector<Record *> &list, RecordPool<Record> &pool)
{
    Record *record = pool.Take();
    list.push_back(record);
    return record;
}

template <typename Record>
Record *AppendIndexedRecord(std::vector<Record *> &list, RecordPool<Record> &pool)
{
    Record *record = AppendRecord(list, pool);
    // The record is already in the list here, so its position is the size less one: the third
    // record gets index 2.
    record->index_ = static_cast<int32_t>(list.size() - 1);
    return record;
}

template <typename Record>
void FreeRecordList(std::vector<Record *> &list, RecordPool<Record> &pool)
{
    list.clear();
    pool.Empty();
}
}  // namespace

BuilderVertex *AddBuilderVertex()
{
    return AppendIndexedRecord(builder_vertices, vertex_pool);
}
BuilderLinedef *AddBuilderLinedef()
{
    return AppendIndexedRecord(builder_linedefs, linedef_pool);
}
BuilderSidedef *AddBuilderSidedef()
{
    return AppendIndexedRecord(builder_sidedefs, sidedef_pool);
}
BuilderSector *AddBuilderSector()
{
    return AppendIndexedRecord(builder_sectors, sector_pool);
}
BuilderSeg *AddBuilderSeg()
{
    // index_ stays 0 here; NumberSubsectorSegs gives segs their numbers once their subsector is
    // sorted.
    return AppendRecord(builder_segs, seg_pool);
}
BuilderSubsector *AddBuilderSubsector()
{
    // MakeLeafSubsector sets index_ itself right after this call.
    return AppendRecord(builder_subsectors, subsector_pool);
}
BuilderNode *AddBuilderNode()
{
    return AppendRecord(builder_nodes, node_pool);
}
LineTip *AddLineTip()
{
    return AppendRecord(builder_line_tips, line_tip_pool);
}
CutPoint *AddPooledCutPoint()
{
    return AppendRecord(builder_cut_points, cut_point_pool);
}

void FreeBuilderVertices()
{
    FreeRecordList(builder_vertices, vertex_pool);
}
void FreeBuilderLinedefs()
{
    FreeRecordList(builder_linedefs, linedef_pool);
}
void FreeBuilderSidedefs()
{
    FreeRecordList(builder_sidedefs, sidedef_pool);
}
void FreeBuilderSectors()
{
    FreeRecordList(builder_sectors, sector_pool);
}
void FreeBuilderSegs()
{
    FreeRecordList(builder_segs, seg_pool);
}
void FreeBuilderSubsectors()
{
    FreeRecordList(builder_subsectors, subsector_pool);
}
void FreeBuilderNodes()
{
    FreeRecordList(builder_nodes, node_pool);
}
void FreeBuilderLineTips()
{
    FreeRecordList(builder_line_tips, line_tip_pool);
}
void FreeBuilderCutPoints()
{
    FreeRecordList(builder_cut_points, cut_point_pool);
}

void FreeBuilderLevel()
{
    // The order of these calls is free, since none of them reads a record. Records point at one
    // another across kinds, such as a seg at its linedef, so none may be used once this has begun.
    FreeBuilderVertices();
    FreeBuilderSidedefs();
    FreeBuilderLinedefs();
    FreeBuilderSectors();
    FreeBuilderSegs();
    FreeBuilderSubsectors();
    FreeBuilderNodes();
    FreeBuilderLineTips();
    FreeBuilderCutPoints();
}

void ReleaseBuilderMemory()
{
    // The lists are emptied first, as they would otherwise keep pointers into chunks that are
    // about to be freed.
    FreeBuilderLevel();
    vertex_pool.Release();
    linedef_pool.Release();
    sidedef_pool.Release();
    sector_pool.Release();
    seg_pool.Release();
    subsector_pool.Release();
    node_pool.Release();
    line_tip_pool.Release();
    cut_point_pool.Release();
}

// ---- Geometry -----------------------------------------------------------------------------

double ComputeAngle(double dx, double dy)
{
    // A vertical direction is answered exactly, without atan2. A zero-length direction also lands
    // here and gives 270.
    if (IsNearlyZero(dx))
        return dy > 0 ? 90.0 : 270.0;
    double angle = std::atan2(dy, dx) * 180.0 / M_PI;
    // atan2 gives -180 to 180 degrees; (1, -1) yields -45, which becomes 315.
    if (angle < 0)
        angle += 360.0;
    return angle;
}

void AddTipToVertex(BuilderVertex *vertex, double dx, double dy, bool left_open, bool right_open)
{
    VXBSP_ASSERT_TEXT(vertex->overlap_ == nullptr, "overlap_ == nullptr");

    LineTip *tip = AddLineTip();
    tip->angle_ = ComputeAngle(dx, dy);
    tip->length_ = std::hypot(dx, dy);
    tip->left_open_ = left_open;
    tip->right_open_ = right_open;

    // The vertex keeps only the head of its list, so the tail is found by walking.
    LineTip *last = vertex->tips_;
    while (last != nullptr && last->next_ != nullptr)
        last = last->next_;

    // From the last tip backwards: the new tip goes after the first one not beyond it.
    LineTip *after = last;
    // With tips at 0, 90 and 270, a new one at 180 steps back over 270 and stops at 90. A tip
    // within kOnLineEpsilon of an existing angle goes after it, so equal tips keep their order of
    // arrival.
    while (after != nullptr && after->angle_ > tip->angle_ + kOnLineEpsilon)
        after = after->prev_;

    // Either the vertex has no tips yet or the new one has the smallest angle; it becomes the
    // head, and its prev_ is already null from the pool.
    if (after == nullptr)
    {
        tip->next_ = vertex->tips_;
        if (vertex->tips_ != nullptr)
            vertex->tips_->prev_ = tip;
        vertex->tips_ = tip;
        return;
    }
    tip->prev_ = after;
    tip->next_ = after->next_;
    if (after->next_ != nullptr)
        after->next_->prev_ = tip;
    // Set last, because the lines above still need the old after->next_.
    after->next_ = tip;
}

const char *SourceModuleName(const char *path)
{
    // The result points into the given path, so it lives as long as that does:
    // "source_files/vxbsp/bsp_wad.cc" gives "vxbsp/bsp_wad.cc". A path without the folder comes
    // back whole.
    const char *found = std::strstr(path, "vxbsp/");
    return found != nullptr ? found : path;
}

}  // namespace vxbsp
