// The node builder's state, record lists, checked memory and line tips.

#include "vxbsp/bsp_misc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vxbsp/bsp_wad.h"

namespace vxbsp
{
NodeBuildSettings build_settings = {true, 11};

WadFile *cur_wad = nullptr;
WadFile *xwa_wad = nullptr;
int current_level_number = -1;
int current_level_marker = -1;
int current_level_format = 0;
std::string current_level_name;
int map_vertex_count = 0;
int new_vertex_count = 0;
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
    if (cur_wad == nullptr || current_level_number < 0)
        return nullptr;
    const int index = cur_wad->LevelLumpNamed(current_level_number, name);
    return index < 0 ? nullptr : cur_wad->LumpAt(index);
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
template <typename Record>
Record *AppendRecord(std::vector<Record *> &list)
{
    Record *record = static_cast<Record *>(BuilderAlloc(sizeof(Record)));
    list.push_back(record);
    return record;
}

template <typename Record>
Record *AppendIndexedRecord(std::vector<Record *> &list)
{
    Record *record = AppendRecord(list);
    record->index_ = static_cast<int32_t>(list.size() - 1);
    return record;
}

template <typename Record>
void FreeRecordList(std::vector<Record *> &list)
{
    for (Record *record : list)
        BuilderFree(record);
    list.clear();
}
}  // namespace

BuilderVertex *AddBuilderVertex()
{
    return AppendIndexedRecord(builder_vertices);
}
BuilderLinedef *AddBuilderLinedef()
{
    return AppendIndexedRecord(builder_linedefs);
}
BuilderSidedef *AddBuilderSidedef()
{
    return AppendIndexedRecord(builder_sidedefs);
}
BuilderSector *AddBuilderSector()
{
    return AppendIndexedRecord(builder_sectors);
}
BuilderSeg *AddBuilderSeg()
{
    return AppendRecord(builder_segs);
}
BuilderSubsector *AddBuilderSubsector()
{
    return AppendRecord(builder_subsectors);
}
BuilderNode *AddBuilderNode()
{
    return AppendRecord(builder_nodes);
}
LineTip *AddLineTip()
{
    return AppendRecord(builder_line_tips);
}
CutPoint *AddPooledCutPoint()
{
    return AppendRecord(builder_cut_points);
}

void FreeBuilderVertices()
{
    FreeRecordList(builder_vertices);
}
void FreeBuilderLinedefs()
{
    FreeRecordList(builder_linedefs);
}
void FreeBuilderSidedefs()
{
    FreeRecordList(builder_sidedefs);
}
void FreeBuilderSectors()
{
    FreeRecordList(builder_sectors);
}
void FreeBuilderSegs()
{
    FreeRecordList(builder_segs);
}
void FreeBuilderSubsectors()
{
    FreeRecordList(builder_subsectors);
}
void FreeBuilderNodes()
{
    FreeRecordList(builder_nodes);
}
void FreeBuilderLineTips()
{
    FreeRecordList(builder_line_tips);
}
void FreeBuilderCutPoints()
{
    FreeRecordList(builder_cut_points);
}

void FreeBuilderLevel()
{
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

// ---- Geometry -----------------------------------------------------------------------------

bool IsNearlyZero(double value)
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

double ComputeAngle(double dx, double dy)
{
    if (IsNearlyZero(dx))
        return dy > 0 ? 90.0 : 270.0;
    double angle = std::atan2(dy, dx) * 180.0 / M_PI;
    if (angle < 0)
        angle += 360.0;
    return angle;
}

void AddTipToVertex(BuilderVertex *vertex, double dx, double dy, bool left_open, bool right_open)
{
    VXBSP_ASSERT_TEXT(vertex->overlap_ == nullptr, "overlap_ == nullptr");

    LineTip *tip = AddLineTip();
    tip->angle_ = ComputeAngle(dx, dy);
    tip->left_open_ = left_open;
    tip->right_open_ = right_open;

    LineTip *last = vertex->tips_;
    while (last != nullptr && last->next_ != nullptr)
        last = last->next_;

    // From the last tip backwards: the new tip goes after the first one not beyond it.
    LineTip *after = last;
    while (after != nullptr && after->angle_ > tip->angle_ + kOnLineEpsilon)
        after = after->prev_;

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
    after->next_ = tip;
}

const char *SourceModuleName(const char *path)
{
    const char *found = std::strstr(path, "vxbsp/");
    return found != nullptr ? found : path;
}

}  // namespace vxbsp
