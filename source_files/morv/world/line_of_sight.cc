#include "morv/world/line_of_sight.h"

#include <algorithm>
#include <cmath>

#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/world/aiming.h"
#include "morv/world/blockmap.h"
#include "morv/world/directed_line_side.h"
#include "morv/world/float_compare.h"
#include "morv/world/hitscan.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/path_traversal.h"
#include "morv/world/position_check.h"
#include "morv/world/sight_bound.h"
#include "morv/world/sight_wedges.h"
#include "morv/world/vertical_gaps.h"

std::vector<SightCrossing> sight_crossings;

namespace
{
// The current check.
struct SightCheck
{
    DirectedLine trace;
    float eye_z;
    Subsector *looker_subsector;
    Subsector *target_subsector;
    float target_x, target_y;
    BAMAngle angle;
    float box[4];  // top, bottom, left, right
    float bottom_slope, top_slope;
    bool met_extrafloor;
    bool met_vertex_slope;
};

SightCheck sight;

float EyeHeight(const MapObject *looker)
{
    return looker->z + looker->height * looker->info_->view_height_;
}

void SetTrace(const MapObject *looker, float x, float y)
{
    sight.trace = DirectedLine{looker->x, looker->y, x - looker->x, y - looker->y};
    sight.target_x = x;
    sight.target_y = y;
}

void SetAngleAndBox(const MapObject *looker)
{
    sight.angle = AngleFromPoints(looker->x, looker->y, sight.target_x, sight.target_y);
    sight.box[kBoxTop] = std::max(looker->y, sight.target_y);
    sight.box[kBoxBottom] = std::min(looker->y, sight.target_y);
    sight.box[kBoxLeft] = std::min(looker->x, sight.target_x);
    sight.box[kBoxRight] = std::max(looker->x, sight.target_x);
    sight_crossings.clear();
}

bool BoxOutsideSightBox(const float *bbox)
{
    return bbox[kBoxRight] < sight.box[kBoxLeft] || bbox[kBoxLeft] > sight.box[kBoxRight] ||
           bbox[kBoxTop] < sight.box[kBoxBottom] || bbox[kBoxBottom] > sight.box[kBoxTop];
}

// A gap of the sector that holds both heights.
bool SectorGapHolds(const sector_t *sector, float z0, float z1)
{
    for (int i = 0; i < sector->gap_count; i++)
    {
        const HeightGap &gap = sector->gaps[i];
        if (gap.floor <= z0 && z0 <= gap.ceiling && gap.floor <= z1 && z1 <= gap.ceiling)
            return true;
    }
    return false;
}

// ---- The packed seg table -------------------------------------------------------------

// What the subsector search reads of a seg; line is null for a miniseg or a seg without one.
struct SightSeg
{
    float x1, y1, x2, y2;
    BAMAngle angle;
    line_t *line;
    sector_t *front_sector;
};

struct SightSegTable
{
    std::vector<SightSeg> segs;
    std::vector<int> first;  // per subsector, and one past the last
    // The level it was built for.
    const Subsector *subsectors = nullptr;
    int subsector_count = 0;
    const Seg *level_seg_records = nullptr;
};

SightSegTable seg_table;

bool SegTableFitsLevel()
{
    return seg_table.subsectors != nullptr && seg_table.subsectors == level_subsectors &&
           seg_table.subsector_count == total_level_subsectors &&
           seg_table.level_seg_records == level_segs;
}

SightSeg PackSeg(const Seg &seg)
{
    line_t *line = seg.miniseg ? nullptr : seg.linedef;
    return SightSeg{seg.vert1->x, seg.vert1->y, seg.vert2->x, seg.vert2->y,
                    seg.angle,    line,         seg.front_sector};
}

// Step 4 of the subsector search: the seg is not the one the sight line leaves through.
bool SkipSeg(const SightSeg &seg)
{
    if (seg.line == nullptr)
        return true;
    if (static_cast<int32_t>(seg.angle - sight.angle) >= 0)
        return true;
    // The sight line must pass through the seg itself, not only through its line: a long
    // line has segs in subsectors far from where the sight line crosses it, and taking one
    // of those as the way out would skip the subsector's real exit. The test comes before
    // the line's stamp, so the seg that is crossed still finds its line unmarked.
    const DirectedLine &trace = sight.trace;
    if (SideOfDirectedLineInline(seg.x1, seg.y1, trace) ==
        SideOfDirectedLineInline(seg.x2, seg.y2, trace))
        return true;
    line_t *line = seg.line;
    if (IsLineVisitedElseMark(line))
        return true;
    if (BoxOutsideSightBox(line->bbox))
        return true;
    if (SideOfDirectedLineInline(line->vert1->x, line->vert1->y, trace) ==
        SideOfDirectedLineInline(line->vert2->x, line->vert2->y, trace))
        return true;
    const DirectedLine directed = LineAsDirectedLine(*line);
    return SideOfDirectedLineInline(trace.x, trace.y, directed) ==
           SideOfDirectedLineInline(sight.target_x, sight.target_y, directed);
}

// Step 5: the line shuts the view whatever the heights.
bool LineShutsSight(const line_t &line)
{
    if (!(line.flags & kLineFlagTwoSided) || line.blocked || (line.flags & kLineFlagBlockSight))
        return true;
    return line.slide_door != nullptr && !line.slide_door->slider_.see_through_ &&
           line.slider_move == nullptr;
}

// What the subsector search does after a seg.
enum class SegOutcome
{
    kNextSeg,      // not the way out, or crossed at the eye (fraction nearly 0)
    kSightShut,    // the view is shut
    kSightLeaves,  // the sight line leaves the subsector through it
};

// Steps 4 to 8 at one seg.
SegOutcome CrossSeg(const SightSeg &seg)
{
    if (SkipSeg(seg))
        return SegOutcome::kNextSeg;
    const line_t &line = *seg.line;
    if (LineShutsSight(line))
        return SegOutcome::kSightShut;
    const float fraction = DirectedLineCrossingFraction(sight.trace, LineAsDirectedLine(line));
    if (IsNearlyZero(fraction))
        return SegOutcome::kNextSeg;
    const sector_t *front = line.front_sector, *back = line.back_sector;
    if (!AlmostEquals(front->f_h, back->f_h))
        sight.bottom_slope =
            std::max(sight.bottom_slope, (std::max(front->f_h, back->f_h) - sight.eye_z) / fraction);
    if (!AlmostEquals(front->c_h, back->c_h))
        sight.top_slope =
            std::min(sight.top_slope, (std::min(front->c_h, back->c_h) - sight.eye_z) / fraction);
    if (sight.bottom_slope >= sight.top_slope)
        return SegOutcome::kSightShut;
    sight_crossings.push_back(SightCrossing{fraction, seg.front_sector});
    return SegOutcome::kSightLeaves;
}

// Steps 4 to 8 at one subsector other than the target's: false when the view is shut. The
// packed table when it was built for this level, else the seg records themselves.
bool CrossSubsector(const Subsector &subsector, int index)
{
    SegOutcome outcome = SegOutcome::kNextSeg;
    if (SegTableFitsLevel())
    {
        const SightSeg *seg = seg_table.segs.data() + seg_table.first[index];
        const SightSeg *end = seg_table.segs.data() + seg_table.first[index + 1];
        for (; seg != end && outcome == SegOutcome::kNextSeg; seg++)
            outcome = CrossSeg(*seg);
    }
    else
    {
        for (const Seg *record = subsector.segs; record != nullptr && outcome == SegOutcome::kNextSeg;
             record = record->sub_next)
            outcome = CrossSeg(PackSeg(*record));
    }
    return outcome != SegOutcome::kSightShut;
}

// ---- The side-free shot for vertex-sloped sectors ----------------------------------------

// The shot's walk without any effect (no line activation, glass, impact, damage or game
// random draw): the target is seen when it is the first object the walk reaches. Its flag is
// cleared before and after, so no stale answer from a real shot counts.
bool DecideBySightShot(MapObject *looker, MapObject *target)
{
    float slope = 0;
    FindAimTarget(looker, sight.angle, kSightShotRange, &slope);
    target->sight_through_extrafloor = false;
    TraceHarmlessShot(looker, sight.angle, kSightShotRange, slope);
    const bool seen = target->sight_through_extrafloor;
    target->sight_through_extrafloor = false;
    return seen;
}

// Step 10: the candidate heights of the target through the extrafloors.
bool SeeThroughExtrafloors(const MapObject *target)
{
    const float z = target->z, h = target->height;
    static const float kPlayerHeights[] = {0, 0.25f, 0.5f, 0.75f, 1.0f};
    static const float kMonsterHeights[] = {0, 0.5f, 1.0f};
    static const float kOtherHeights[] = {0.5f};
    const float *fractions = kOtherHeights;
    int count = 1;
    if (target->player_ != nullptr)
        fractions = kPlayerHeights, count = 5;
    else if (target->extendedflags & kExtendedFlagMonster)
        fractions = kMonsterHeights, count = 3;
    for (int i = 0; i < count; i++)
    {
        const float dz = z + fractions[i] * h - sight.eye_z;
        if (sight.bottom_slope <= dz && dz <= sight.top_slope && CheckSightGaps(dz))
            return true;
    }
    return false;
}
}  // namespace

bool CheckSightInOwnSector(const MapObject *looker, const MapObject *target)
{
    sight.eye_z = EyeHeight(looker);
    const float eye = sight.eye_z;
    const float bottom = target->z, top = target->z + target->height;
    if (bottom <= eye && eye <= top)
        return true;
    const sector_t *sector = looker->subsector_->sector;
    if (sector->gap_count < 1)
        return false;
    const float low = eye < bottom ? eye : top;
    const float high = eye < bottom ? bottom : eye;
    return SectorGapHolds(sector, low, high);
}

bool WalkSightBsp(uint32_t bspnum)
{
    while (!(bspnum & kLeafSubsector))
    {
        const BspNode &node = level_nodes[bspnum];
        const DirectedLine partition{node.x, node.y, node.dx, node.dy};
        const int side1 = SideOfDirectedLineInline(sight.trace.x, sight.trace.y, partition);
        const int side2 = SideOfDirectedLineInline(sight.target_x, sight.target_y, partition);
        if (side1 != side2 && !WalkSightBsp(node.children[side1]))
            return false;
        bspnum = node.children[side2];
    }
    bspnum &= ~kLeafSubsector;
    KRI_ASSERT(bspnum < (unsigned int)total_level_subsectors);
    Subsector &subsector = level_subsectors[bspnum];
    const sector_t *sector = subsector.sector;
    if (sector->extrafloor_used > 0)
        sight.met_extrafloor = true;
    if (sector->floor_vertex_slope || sector->ceil_vertex_slope)
        sight.met_vertex_slope = true;
    if (&subsector == sight.target_subsector)
    {
        sight_crossings.push_back(SightCrossing{1.0f, subsector.sector});
        return true;
    }
    return CrossSubsector(subsector, static_cast<int>(bspnum));
}

bool CheckSightGaps(float dz)
{
    float z0 = sight.eye_z;
    for (const SightCrossing &crossing : sight_crossings)
    {
        const float z1 = sight.eye_z + dz * crossing.fraction;
        if (crossing.sector->gap_count < 1 || !SectorGapHolds(crossing.sector, z0, z1))
            return false;
        z0 = z1;
    }
    return true;
}

void BuildSightSegTable()
{
    FreeSightSegTable();
    seg_table.first.reserve(total_level_subsectors + 1);
    seg_table.segs.reserve(total_level_segs);
    for (int i = 0; i < total_level_subsectors; i++)
    {
        seg_table.first.push_back(static_cast<int>(seg_table.segs.size()));
        for (const Seg *seg = level_subsectors[i].segs; seg != nullptr; seg = seg->sub_next)
            seg_table.segs.push_back(PackSeg(*seg));
    }
    seg_table.first.push_back(static_cast<int>(seg_table.segs.size()));
    seg_table.subsectors = level_subsectors;
    seg_table.subsector_count = total_level_subsectors;
    seg_table.level_seg_records = level_segs;
}

void FreeSightSegTable()
{
    seg_table = SightSegTable{};
}

namespace
{
// ---- Answers kept while a SightAnswerReuse lives ------------------------------------------

// What a walk's answer depends on of the two objects; the world stays as it was.
struct SightQuestion
{
    const MapObject *looker, *target;
    const Subsector *looker_subsector, *target_subsector;
    float looker_x, looker_y, looker_z, looker_height;
    float target_x, target_y, target_z, target_height, target_visibility;

    bool operator==(const SightQuestion &other) const
    {
        return looker == other.looker && target == other.target &&
               looker_subsector == other.looker_subsector &&
               target_subsector == other.target_subsector && looker_x == other.looker_x &&
               looker_y == other.looker_y && looker_z == other.looker_z &&
               looker_height == other.looker_height && target_x == other.target_x &&
               target_y == other.target_y && target_z == other.target_z &&
               target_height == other.target_height &&
               target_visibility == other.target_visibility;
    }
};

struct KeptSightAnswer
{
    SightQuestion question;
    bool seen;
};

// A look asks few pairs; past the room the older answers are overwritten in turn.
constexpr int kKeptSightAnswers = 8;

struct SightReuse
{
    int depth = 0;
    int count = 0;
    int next = 0;
    KeptSightAnswer kept[kKeptSightAnswers];
    int64_t reused = 0;
};

SightReuse reuse;

SightQuestion QuestionOf(const MapObject *looker, const MapObject *target)
{
    return SightQuestion{looker,          target,          looker->subsector_, target->subsector_,
                         looker->x,       looker->y,       looker->z,          looker->height,
                         target->x,       target->y,       target->z,          target->height,
                         target->visibility};
}

const KeptSightAnswer *FindKeptAnswer(const SightQuestion &question)
{
    for (int i = 0; i < reuse.count; i++)
    {
        if (reuse.kept[i].question == question)
            return &reuse.kept[i];
    }
    return nullptr;
}

void KeepAnswer(const SightQuestion &question, bool seen)
{
    reuse.kept[reuse.next] = KeptSightAnswer{question, seen};
    reuse.next = (reuse.next + 1) % kKeptSightAnswers;
    reuse.count = std::min(reuse.count + 1, kKeptSightAnswers);
}
}  // namespace

SightAnswerReuse::SightAnswerReuse()
{
    reuse.depth++;
}

SightAnswerReuse::~SightAnswerReuse()
{
    if (--reuse.depth == 0)
        reuse.count = reuse.next = 0;
}

int64_t CountReusedSightAnswers()
{
    return reuse.reused;
}

void ResetReusedSightAnswerCount()
{
    reuse.reused = 0;
}

bool HasLineOfSight(MapObject *src, MapObject *dest)
{
    // The view of a much-asked target point first: where it is held, it answers more pairs
    // than the bound, for the cost of one outline test.
    if (dest != nullptr &&
        (SightWedgesShutView(src->subsector_, src->x, src->y, dest->subsector_, dest->x, dest->y) ||
         SightBoundShutsView(src->subsector_, src->x, src->y, dest->subsector_, dest->x, dest->y)))
        return false;
    if (reuse.depth == 0 || dest == nullptr)
        return WalkLineOfSight(src, dest);
    const SightQuestion question = QuestionOf(src, dest);
    if (const KeptSightAnswer *kept = FindKeptAnswer(question))
    {
        reuse.reused++;
        return kept->seen;
    }
    const bool seen = WalkLineOfSight(src, dest);
    KeepAnswer(question, seen);
    return seen;
}

bool WalkLineOfSight(MapObject *src, MapObject *dest)
{
    if (dest == nullptr || IsNearlyZero(dest->visibility))
        return false;
    KRI_ASSERT(src->subsector_);
    KRI_ASSERT(dest->subsector_);
    KRI_ASSERT(src->info_);

    visit_stamp++;
    sight.eye_z = EyeHeight(src);
    SetTrace(src, dest->x, dest->y);
    sight.looker_subsector = src->subsector_;
    sight.target_subsector = dest->subsector_;
    sight.bottom_slope = dest->z - sight.eye_z;
    sight.top_slope = sight.bottom_slope + dest->height;

    const float distance = EstimateDistance(sight.trace.dx, sight.trace.dy);
    const float sight_distance = src->info_->sight_distance_;
    if (sight_distance > -1 && distance > sight_distance)
        return false;
    const float reach = src->info_->sight_slope_ * distance;
    if (-reach > sight.top_slope || sight.bottom_slope > reach)
        return false;

    if (src->subsector_ == dest->subsector_)
        return CheckSightInOwnSector(src, dest);

    SetAngleAndBox(src);
    sight.met_extrafloor = false;
    sight.met_vertex_slope = false;
    if (!WalkSightBsp(root_node))
        return false;
    if (!sight.met_extrafloor && !sight.met_vertex_slope)
        return true;
    if (sight.met_vertex_slope)
    {
        // A stale flag from an earlier trace must not answer for this one.
        dest->sight_through_extrafloor = false;
        return DecideBySightShot(src, dest);
    }
    return SeeThroughExtrafloors(dest);
}

bool HasLineOfSightToPoint(const MapObject *looker, float x, float y, float z)
{
    Subsector *subsector = FindSubsectorAtPoint(x, y);
    if (subsector == looker->subsector_)
        return true;
    visit_stamp++;
    sight.eye_z = EyeHeight(looker);
    SetTrace(looker, x, y);
    sight.looker_subsector = looker->subsector_;
    sight.target_subsector = subsector;
    sight.bottom_slope = z - 1 - sight.eye_z;
    sight.top_slope = z + 1 - sight.eye_z;
    SetAngleAndBox(looker);
    sight.met_extrafloor = false;
    sight.met_vertex_slope = false;
    if (!WalkSightBsp(root_node))
        return false;
    if (!sight.met_extrafloor)
        return true;
    const float dz = z - sight.eye_z;
    if (dz < sight.bottom_slope || dz > sight.top_slope)
        return false;
    return CheckSightGaps(dz);
}
