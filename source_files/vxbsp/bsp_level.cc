// Level loading for the node builder: Doom-format readers and the clean-up steps.

#include "vxbsp/bsp_level.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kri/string_utilities.h"
#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_node_lump.h"
#include "vxbsp/bsp_wad.h"
#include "vxbsp/vxbsp.h"

namespace
{
NodeBuilderStartupMessageHook startup_message_hook = nullptr;
}  // namespace

void SetNodeBuilderStartupMessageHook(NodeBuilderStartupMessageHook hook)
{
    startup_message_hook = hook;
}

BoundSide BindLinedefSide(int number, bool is_right, int sidedef_count)
{
    if (number == kNoSideNumber)
    {
        if (!is_right)
            return {-1, kSideAbsent};
        return {sidedef_count > 0 ? 0 : -1, kSideMissingRight};
    }
    if (number < 0 || number >= sidedef_count)
        return {sidedef_count > 0 ? sidedef_count - 1 : -1, kSideOutOfRange};
    return {number, kSideAsNumbered};
}

namespace vxbsp
{
namespace
{
uint16_t ReadUint16(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

int16_t ReadInt16(const uint8_t *bytes)
{
    return static_cast<int16_t>(ReadUint16(bytes));
}

// A Doom-format lump of the current level read entry by entry. Returns the entry count
// (0 for a missing lump or one shorter than an entry) and calls `read_entry` for each.
template <typename ReadEntry>
void ReadDoomLump(const char *lump_name, int entry_size, const char *seek_error,
                  const char *read_error, ReadEntry read_entry)
{
    if (HasLevelProblem())
        return;
    WadLump *lump = FindCurrentLevelLump(lump_name);
    if (lump == nullptr || lump->Length() < entry_size)
        return;
    if (!lump->SeekData(0))
        return ReportLevelProblem("%s", seek_error);
    // A length beyond the file is a broken directory, not a reason to allocate it.
    if (lump->Length() > cur_wad->TotalSize())
        return ReportLevelProblem("%s", read_error);

    // All entries in one read: a read per entry costs more than the entry's use.
    const int count = lump->Length() / entry_size;
    static std::vector<uint8_t> entries;
    entries.resize(static_cast<size_t>(count) * static_cast<size_t>(entry_size));
    if (!lump->ReadData(entries.data(), static_cast<int32_t>(entries.size())))
        return ReportLevelProblem("%s", read_error);
    for (int i = 0; i < count && !HasLevelProblem(); i++)
        read_entry(entries.data() + static_cast<size_t>(i) * static_cast<size_t>(entry_size));
}

// The map range checks of every vertex: nodes hold coordinates as 16.16 fixed point.
void CheckVertexRange()
{
    for (const BuilderVertex *vertex : builder_vertices)
    {
        if (!FitsFixedPoint(vertex->x_) || !FitsFixedPoint(vertex->y_))
            return ReportLevelProblem(
                "VXBSP: Level %s: vertex #%d at (%1.3f,%1.3f) lies outside the node range "
                "(-32768 to 32767)\n",
                current_level_name.c_str(), vertex->index_, vertex->x_, vertex->y_);
    }
}

bool IsZeroLength(const BuilderVertex *start, const BuilderVertex *end)
{
    return std::fabs(start->x_ - end->x_) <= kOnLineEpsilon &&
           std::fabs(start->y_ - end->y_) <= kOnLineEpsilon;
}

bool AreWithinOverlap(double a, double b)
{
    return std::fabs(a - b) < kOverlapEpsilon;
}

// Orders points by x, then by y when the x values lie within the overlap distance.
int ComparePoints(double ax, double ay, double bx, double by)
{
    if (!AreWithinOverlap(ax, bx))
        return ax < bx ? -1 : 1;
    if (!AreWithinOverlap(ay, by))
        return ay < by ? -1 : 1;
    return 0;
}

BuilderVertex *OverlapRepresentative(BuilderVertex *vertex)
{
    while (vertex->overlap_ != nullptr)
        vertex = vertex->overlap_;
    return vertex;
}

// The end of a linedef with the smaller integer part of x, then of y; the end vertex
// when both are equal.
BuilderVertex *LowerEnd(const BuilderLinedef *line)
{
    const int start_x = static_cast<int>(line->start_->x_);
    const int end_x = static_cast<int>(line->end_->x_);
    if (start_x != end_x)
        return start_x < end_x ? line->start_ : line->end_;
    const int start_y = static_cast<int>(line->start_->y_);
    const int end_y = static_cast<int>(line->end_->y_);
    return start_y < end_y ? line->start_ : line->end_;
}

BuilderVertex *UpperEnd(const BuilderLinedef *line)
{
    return LowerEnd(line) == line->start_ ? line->end_ : line->start_;
}

}  // namespace

BuilderSidedef *BindBuilderSidedef(int number, bool is_right)
{
    const BoundSide bound =
        BindLinedefSide(number, is_right, static_cast<int>(builder_sidedefs.size()));
    return bound.sidedef < 0 ? nullptr : builder_sidedefs[bound.sidedef];
}

void FinishBuilderLinedef(BuilderLinedef *line)
{
    line->start_->is_used_ = true;
    line->end_->is_used_ = true;
    line->zero_length_ = IsZeroLength(line->start_, line->end_);
    if (line->right_ != nullptr || line->left_ != nullptr)
        sided_line_count++;
    if (line->right_ != nullptr && line->left_ != nullptr &&
        line->right_->sector_ == line->left_->sector_)
    {
        line->self_ref_ = true;
        line->is_precious_ = true;
    }
}

// ---- Doom-format lumps ------------------------------------------------------------------

void LoadDoomVertices()
{
    ReadDoomLump("VERTEXES", 4, "VXBSP: Error seeking to vertices.\n",
                 "VXBSP: Error reading vertices.\n",
                 [](const uint8_t *entry)
                 {
                     BuilderVertex *vertex = AddBuilderVertex();
                     vertex->x_ = ReadInt16(entry);
                     vertex->y_ = ReadInt16(entry + 2);
                 });
    map_vertex_count = static_cast<int>(builder_vertices.size());
}

void LoadDoomSectors()
{
    ReadDoomLump("SECTORS", 26, "VXBSP: Error seeking to sectors.\n",
                 "VXBSP: Error reading sectors.\n", [](const uint8_t *) { AddBuilderSector(); });
}

void LoadDoomSidedefs()
{
    ReadDoomLump("SIDEDEFS", 30, "VXBSP: Error seeking to sidedefs.\n",
                 "VXBSP: Error reading sidedefs.\n",
                 [](const uint8_t *entry)
                 {
                     BuilderSidedef *side = AddBuilderSidedef();
                     const int number = ReadUint16(entry + 28);
                     if (number == 0xFFFF)
                         return;
                     if (number >= static_cast<int>(builder_sectors.size()))
                         return ReportLevelProblem("VXBSP: illegal sector number #%d\n", number);
                     side->sector_ = builder_sectors[number];
                 });
}

void LoadDoomLinedefs()
{
    ReadDoomLump(
        "LINEDEFS", 14, "VXBSP: Error seeking to linedefs.\n", "VXBSP: Error reading linedefs.\n",
        [](const uint8_t *entry)
        {
            const size_t start = ReadUint16(entry);
            const size_t end = ReadUint16(entry + 2);
            if (start >= builder_vertices.size())
                return ReportLevelProblem("VXBSP: illegal vertex number #%zu\n", start);
            if (end >= builder_vertices.size())
                return ReportLevelProblem("VXBSP: illegal vertex number #%zu\n", end);

            BuilderLinedef *line = AddBuilderLinedef();
            line->start_ = builder_vertices[start];
            line->end_ = builder_vertices[end];
            line->type_ = ReadUint16(entry + 6);
            line->two_sided_ = (ReadUint16(entry + 4) & 4) != 0;
            const int tag = ReadUint16(entry + 8);
            line->is_precious_ = tag >= 900 && tag < 1000;

            const int right = ReadUint16(entry + 10);
            const int left = ReadUint16(entry + 12);
            line->right_ = BindBuilderSidedef(right == 0xFFFF ? kNoSideNumber : right, true);
            line->left_ = BindBuilderSidedef(left == 0xFFFF ? kNoSideNumber : left, false);
            FinishBuilderLinedef(line);
        });
}

// ---- Clean-up -------------------------------------------------------------------------------

void PruneVerticesAtEnd()
{
    int pruned = 0;
    while (!builder_vertices.empty() && !builder_vertices.back()->is_used_)
    {
        // The record itself goes back with the rest of the level's records.
        builder_vertices.pop_back();
        pruned++;
    }
    if (pruned > 0)
        PrintDebug("    Pruned %d unused vertices at end\n", pruned);
    map_vertex_count = static_cast<int>(builder_vertices.size());
}

void DetectOverlappingVertices()
{
    if (builder_vertices.size() < 2)
        return;

    // A stable sort: the order of vertices at one place, and so the one that stands for
    // the others, is the same on every platform.
    std::vector<BuilderVertex *> sorted(builder_vertices);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BuilderVertex *a, const BuilderVertex *b)
                     { return ComparePoints(a->x_, a->y_, b->x_, b->y_) < 0; });
    for (size_t i = 1; i < sorted.size(); i++)
    {
        BuilderVertex *earlier = sorted[i - 1];
        BuilderVertex *later = sorted[i];
        if (ComparePoints(earlier->x_, earlier->y_, later->x_, later->y_) == 0)
            later->overlap_ = earlier->overlap_ != nullptr ? earlier->overlap_ : earlier;
    }

    for (BuilderLinedef *line : builder_linedefs)
    {
        line->start_ = OverlapRepresentative(line->start_);
        line->end_ = OverlapRepresentative(line->end_);
    }
}

void DetectOverlappingLines()
{
    if (builder_linedefs.size() < 2)
        return;

    // Each linedef with its lower and upper end, worked out once rather than in every
    // comparison; the sort sees the same comparisons in the same order either way.
    struct LineEnds
    {
        BuilderLinedef *line;
        const BuilderVertex *lower;
        const BuilderVertex *upper;
    };
    std::vector<LineEnds> sorted;
    sorted.reserve(builder_linedefs.size());
    for (BuilderLinedef *line : builder_linedefs)
        sorted.push_back({line, LowerEnd(line), UpperEnd(line)});
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const LineEnds &a, const LineEnds &b)
        { return ComparePoints(a.lower->x_, a.lower->y_, b.lower->x_, b.lower->y_) < 0; });

    for (size_t i = 0; i < sorted.size(); i++)
    {
        BuilderLinedef *first = sorted[i].line;
        const BuilderVertex *first_lower = sorted[i].lower;
        const BuilderVertex *first_upper = sorted[i].upper;
        for (size_t j = i + 1; j < sorted.size(); j++)
        {
            BuilderLinedef *other = sorted[j].line;
            const BuilderVertex *other_lower = sorted[j].lower;
            if (ComparePoints(first_lower->x_, first_lower->y_, other_lower->x_, other_lower->y_) !=
                0)
                break;
            const BuilderVertex *other_upper = sorted[j].upper;
            if (AreWithinOverlap(first_upper->x_, other_upper->x_) &&
                AreWithinOverlap(first_upper->y_, other_upper->y_))
                other->overlap_ = first->overlap_ != nullptr ? first->overlap_ : first;
        }
    }
}

namespace
{
// The side of the line a->b that p lies on: 0 within kOnLineEpsilon of it, else -1 or +1.
int SideOfLine(const BuilderVertex *a, const BuilderVertex *b, const BuilderVertex *p)
{
    const double dx = b->x_ - a->x_;
    const double dy = b->y_ - a->y_;
    const double cross = dx * (p->y_ - a->y_) - dy * (p->x_ - a->x_);
    // |cross| / length <= epsilon, without the square root.
    if (cross * cross <= kOnLineEpsilon * kOnLineEpsilon * (dx * dx + dy * dy))
        return 0;
    return cross < 0 ? -1 : 1;
}

// Whether p, on the line through a and b, lies between them and away from both.
bool IsWithinLine(const BuilderVertex *a, const BuilderVertex *b, const BuilderVertex *p)
{
    const double dx = b->x_ - a->x_;
    const double dy = b->y_ - a->y_;
    const double length = std::hypot(dx, dy);
    const double along = ((p->x_ - a->x_) * dx + (p->y_ - a->y_) * dy) / length;
    return along > kOnLineEpsilon && along < length - kOnLineEpsilon;
}

// Whether two linedefs meet anywhere but at an end they share.
bool LinesMeet(const BuilderLinedef *first, const BuilderLinedef *second)
{
    const BuilderVertex *a1 = first->start_;
    const BuilderVertex *a2 = first->end_;
    const BuilderVertex *b1 = second->start_;
    const BuilderVertex *b2 = second->end_;
    // Lines joined at an end (most of those whose boxes meet) meet elsewhere only when the
    // other ends fold back along one line.
    const bool joined_at_a1 = a1 == b1 || a1 == b2;
    if (joined_at_a1 || a2 == b1 || a2 == b2)
    {
        const BuilderVertex *far_a = joined_at_a1 ? a2 : a1;
        const BuilderVertex *joint = joined_at_a1 ? a1 : a2;
        const BuilderVertex *far_b = b1 == joint ? b2 : b1;
        return SideOfLine(a1, a2, far_b) == 0 &&
               (IsWithinLine(a1, a2, far_b) || IsWithinLine(b1, b2, far_a));
    }
    const int side_b1 = SideOfLine(a1, a2, b1);
    const int side_b2 = SideOfLine(a1, a2, b2);
    if (side_b1 * side_b2 > 0)
        return false;  // both ends on one side
    const int side_a1 = SideOfLine(b1, b2, a1);
    const int side_a2 = SideOfLine(b1, b2, a2);
    if (side_b1 * side_b2 < 0 && side_a1 * side_a2 < 0)
        return true;  // they cross
    // An end on the other's middle: a T-junction, or a stretch both lie along.
    return (side_b1 == 0 && IsWithinLine(a1, a2, b1)) ||
           (side_b2 == 0 && IsWithinLine(a1, a2, b2)) ||
           (side_a1 == 0 && IsWithinLine(b1, b2, a1)) || (side_a2 == 0 && IsWithinLine(b1, b2, a2));
}

// Lines are compared only with those sharing a cell of the grid over the level, and only
// when their boxes (widened by kOnLineEpsilon) meet. Cells are this size, or larger in a
// level so wide that the grid would pass kMostMeetingCells.
constexpr double kMeetingCellSize = 128.0;
constexpr double kMostMeetingCells = 1 << 20;

struct MeetingLine
{
    const BuilderLinedef *line;
    double low_x;
    double low_y;
    double high_x;
    double high_y;
};

bool BoxesMeet(const MeetingLine &a, const MeetingLine &b)
{
    return a.low_x <= b.high_x && b.low_x <= a.high_x && a.low_y <= b.high_y && b.low_y <= a.high_y;
}

// Whether any two lines of the range of cell entries meet.
bool AnyLinesMeet(const std::vector<MeetingLine> &lines, const uint32_t *first,
                  const uint32_t *last)
{
    for (const uint32_t *i = first; i < last; i++)
    {
        for (const uint32_t *j = i + 1; j < last; j++)
        {
            if (BoxesMeet(lines[*i], lines[*j]) && LinesMeet(lines[*i].line, lines[*j].line))
                return true;
        }
    }
    return false;
}
}  // namespace

void DetectMeetingLines()
{
    level_lines_meet = false;
    std::vector<MeetingLine> lines;
    lines.reserve(builder_linedefs.size());
    double low_x = 0.0, low_y = 0.0, high_x = 0.0, high_y = 0.0;
    for (const BuilderLinedef *line : builder_linedefs)
    {
        if (line->overlap_ != nullptr || line->zero_length_)
            continue;
        const MeetingLine meeting = {line,
                                     std::min(line->start_->x_, line->end_->x_) - kOnLineEpsilon,
                                     std::min(line->start_->y_, line->end_->y_) - kOnLineEpsilon,
                                     std::max(line->start_->x_, line->end_->x_) + kOnLineEpsilon,
                                     std::max(line->start_->y_, line->end_->y_) + kOnLineEpsilon};
        low_x = lines.empty() ? meeting.low_x : std::min(low_x, meeting.low_x);
        low_y = lines.empty() ? meeting.low_y : std::min(low_y, meeting.low_y);
        high_x = lines.empty() ? meeting.high_x : std::max(high_x, meeting.high_x);
        high_y = lines.empty() ? meeting.high_y : std::max(high_y, meeting.high_y);
        lines.push_back(meeting);
    }
    if (lines.size() < 2)
        return;

    const double cell_size = std::max(
        kMeetingCellSize, std::sqrt((high_x - low_x) * (high_y - low_y) / kMostMeetingCells) + 1.0);
    const int columns = static_cast<int>((high_x - low_x) / cell_size) + 1;
    const int rows = static_cast<int>((high_y - low_y) / cell_size) + 1;
    const auto column_of = [&](double x) { return static_cast<int>((x - low_x) / cell_size); };
    const auto row_of = [&](double y) { return static_cast<int>((y - low_y) / cell_size); };
    // Each cell's lines side by side (a counting sort): the counts, their running sums as
    // the cells' first entries, then the entries.
    std::vector<uint32_t> first_entry(static_cast<size_t>(columns) * rows + 1, 0);
    const auto for_each_cell = [&](const MeetingLine &line, const auto &visit)
    {
        for (int row = row_of(line.low_y); row <= row_of(line.high_y); row++)
        {
            for (int column = column_of(line.low_x); column <= column_of(line.high_x); column++)
                visit(static_cast<size_t>(row) * columns + column);
        }
    };
    for (const MeetingLine &line : lines)
        for_each_cell(line, [&](size_t cell) { first_entry[cell + 1]++; });
    for (size_t cell = 1; cell < first_entry.size(); cell++)
        first_entry[cell] += first_entry[cell - 1];
    std::vector<uint32_t> entries(first_entry.back());
    std::vector<uint32_t> filled(first_entry.begin(), first_entry.end() - 1);
    for (uint32_t i = 0; i < lines.size(); i++)
        for_each_cell(lines[i], [&](size_t cell) { entries[filled[cell]++] = i; });
    for (size_t cell = 0; cell + 1 < first_entry.size(); cell++)
    {
        if (AnyLinesMeet(lines, entries.data() + first_entry[cell],
                         entries.data() + first_entry[cell + 1]))
        {
            level_lines_meet = true;
            return;
        }
    }
}

void MarkSectorsFacingVoid()
{
    for (BuilderSector *sector : builder_sectors)
        sector->faces_void_ = false;
    if (!level_lines_meet)
        return;  // only the divisions of a level whose lines meet ask
    // Each sector's sides as edges with the sector on their right: every vertex must be
    // left as often as reached, and the edges must run round clockwise (twice the signed
    // area negative).
    std::vector<double> areas(builder_sectors.size(), 0.0);
    std::unordered_map<int64_t, int> balance;  // (sector, vertex) -> leaving minus reaching
    const auto key = [](const BuilderSector *sector, const BuilderVertex *vertex)
    { return (int64_t(sector->index_) << 32) | uint32_t(vertex->index_); };
    const auto add_edge =
        [&](const BuilderSector *sector, const BuilderVertex *from, const BuilderVertex *to)
    {
        areas[sector->index_] += from->x_ * to->y_ - to->x_ * from->y_;
        balance[key(sector, from)]++;
        balance[key(sector, to)]--;
    };
    for (const BuilderLinedef *line : builder_linedefs)
    {
        if (line->overlap_ != nullptr || line->zero_length_)
            continue;
        if (line->right_ != nullptr && line->right_->sector_ != nullptr)
            add_edge(line->right_->sector_, line->start_, line->end_);
        if (line->left_ != nullptr && line->left_->sector_ != nullptr)
            add_edge(line->left_->sector_, line->end_, line->start_);
    }
    for (BuilderSector *sector : builder_sectors)
        sector->faces_void_ = areas[sector->index_] > 0.0;

    for (const auto &entry : balance)
    {
        if (entry.second != 0)
            builder_sectors[entry.first >> 32]->faces_void_ = true;
    }
}

void BuildLineTips()
{
    for (const BuilderLinedef *line : builder_linedefs)
    {
        if (line->overlap_ != nullptr || line->zero_length_)
            continue;
        const double dx = line->end_->x_ - line->start_->x_;
        const double dy = line->end_->y_ - line->start_->y_;
        const bool left_open = line->left_ != nullptr && line->left_->sector_ != nullptr;
        const bool right_open = line->right_ != nullptr && line->right_->sector_ != nullptr;
        AddTipToVertex(line->start_, dx, dy, left_open, right_open);
        AddTipToVertex(line->end_, -dx, -dy, right_open, left_open);
    }
}

BuilderVertex *NewVertexDegenerate(const BuilderVertex *first, const BuilderVertex *second)
{
    const double dx = second->x_ - first->x_;
    const double dy = second->y_ - first->y_;
    const double length = std::hypot(dx, dy);
    if (IsNearlyZero(length))
        ExitWithError("VXBSP: NewVertexDegenerate: bad delta!\n");

    BuilderVertex *vertex = AddBuilderVertex();
    vertex->is_used_ = true;
    vertex->index_ = map_vertex_count++;
    vertex->x_ = first->x_;
    vertex->y_ = first->y_;

    const double step_x = dx / length;
    const double step_y = dy / length;
    const double first_x = std::round(first->x_);
    const double first_y = std::round(first->y_);
    while (std::round(vertex->x_) == first_x && std::round(vertex->y_) == first_y)
    {
        vertex->x_ += step_x;
        vertex->y_ += step_y;
    }
    return vertex;
}

// ---- The whole level ------------------------------------------------------------------------

void LoadBuilderLevel(int level_number)
{
    VXBSP_ASSERT(cur_wad != nullptr);
    current_level_number = level_number;
    current_level_marker = cur_wad->LevelMarkerIndex(level_number);
    current_level_format = cur_wad->LevelMapFormat(level_number);
    current_level_name = cur_wad->LumpAt(current_level_marker)->Name();

    if (startup_message_hook != nullptr)
    {
        startup_message_hook(
            FormatText("Building nodes for %s\n", current_level_name.c_str()).c_str());
    }

    new_vertex_count = 0;
    sided_line_count = 0;
    ClearLevelProblem();

    if (current_level_format == kLevelFormatUDMF)
    {
        LoadUDMFLevel();
    }
    else if (current_level_format == kLevelFormatHexen)
    {
        ReportLevelProblem("VXBSP: Level %s is Hexen format (not supported).\n",
                           current_level_name.c_str());
    }
    else
    {
        LoadDoomVertices();
        LoadDoomSectors();
        LoadDoomSidedefs();
        LoadDoomLinedefs();
    }
    if (!HasLevelProblem())
        CheckVertexRange();
    if (HasLevelProblem())
        return;

    PrintDebug("    Loaded %zu vertices, %zu sectors, %zu sides, %zu lines\n",
               builder_vertices.size(), builder_sectors.size(), builder_sidedefs.size(),
               builder_linedefs.size());

    PruneVerticesAtEnd();
    DetectOverlappingVertices();
    DetectOverlappingLines();
    DetectMeetingLines();
    MarkSectorsFacingVoid();
    BuildLineTips();
}

}  // namespace vxbsp
