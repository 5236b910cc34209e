#include "morv/world/sight_bound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "kri/message.h"
#include "morv/world/level_records.h"
#include "morv/world/subsector_outlines.h"

namespace
{
// Map units: how far past an opening's ends and a narrowing line the reach is kept, so that
// a sight line grazing a corner or a vertex is never counted shut.
constexpr double kReachSlack = 1.0;
// How far inside its subsector's outline a point must be for the bound to answer for it.
constexpr double kInsideMargin = 0.01;
// How many chain steps one sector's search may take before it is held to be seen from every
// sector, and how many the whole level's searches may take before every sector left is; and
// after how many sectors past their budget, when they are more than half of those searched,
// the bound gives up on the level (on an open map it would answer for few pairs).
constexpr int kStepBudget = 2000;
constexpr int64_t kLevelStepBudget = 500000;
constexpr int kGiveUpAfter = 8;
// Map units: how much wider than asked a reach of an opening is taken when it grows.
constexpr double kWidenMargin = 8.0;

// An opening out of a sector, and the sector it leads into.
struct Opening
{
    double x1, y1, x2, y2;
    int to;
};

// The rows, one per sector, each made when a check first asks about a target there: row t
// holds the sectors that a straight line from sector t may reach.
struct SeenRows
{
    int sector_count = 0;
    int row_words = 0;
    std::vector<uint64_t> seen;  // sector_count rows of row_words words
    std::vector<bool> made;      // per sector
};

SeenRows rows;

void MarkSeen(int from, int to)
{
    rows.seen[static_cast<size_t>(from) * rows.row_words + to / 64] |= uint64_t{1} << (to % 64);
}

bool IsSeen(int from, int to)
{
    return (rows.seen[static_cast<size_t>(from) * rows.row_words + to / 64] >> (to % 64)) & 1;
}

int SectorIndex(const sector_t *sector)
{
    return static_cast<int>(sector - level_sectors);
}

// ---- The openings -------------------------------------------------------------------------

// The sector beyond a seg: -1 for a one-sided wall, -2 when the nodes do not tell.
int SectorBeyond(const Seg &seg)
{
    if (seg.partner != nullptr && seg.partner->front_subsector != nullptr)
        return SectorIndex(seg.partner->front_subsector->sector);
    if (seg.back_sector != nullptr)
        return SectorIndex(seg.back_sector);
    if (seg.linedef != nullptr && !seg.miniseg)
        return -1;
    return -2;
}

struct OpeningTable
{
    std::vector<int> first;  // per sector, and one past the last
    std::vector<Opening> openings;
    std::vector<bool> unknown;  // per sector: a seg whose far side the nodes do not tell
};

OpeningTable CollectOpenings()
{
    const int sectors = total_level_sectors;
    std::vector<std::vector<Opening>> by_sector(sectors);
    OpeningTable table;
    table.unknown.assign(sectors, false);
    for (int i = 0; i < total_level_subsectors; i++)
    {
        const int from = SectorIndex(level_subsectors[i].sector);
        for (const Seg *seg = level_subsectors[i].segs; seg != nullptr; seg = seg->sub_next)
        {
            const int to = SectorBeyond(*seg);
            if (to == -2)
                table.unknown[from] = true;
            if (to < 0 || to == from)
                continue;
            by_sector[from].push_back(
                Opening{seg->vert1->x, seg->vert1->y, seg->vert2->x, seg->vert2->y, to});
        }
    }
    for (int s = 0; s < sectors; s++)
    {
        table.first.push_back(static_cast<int>(table.openings.size()));
        table.openings.insert(table.openings.end(), by_sector[s].begin(), by_sector[s].end());
    }
    table.first.push_back(static_cast<int>(table.openings.size()));
    return table;
}

// ---- Narrowing the reach --------------------------------------------------------------------

struct Span
{
    double x1, y1, x2, y2;
};

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// The line from a point through another, with its length, so that the distances from it
// share one square root.
struct ThroughLine
{
    double ax, ay, dx, dy, length;

    ThroughLine(double from_x, double from_y, double to_x, double to_y)
        : ax(from_x),
          ay(from_y),
          dx(to_x - from_x),
          dy(to_y - from_y),
          length(std::sqrt(dx * dx + dy * dy))
    {
    }
    // Signed distance of (px, py) from the line.
    double DistanceOf(double px, double py) const
    {
        return Cross(dx, dy, px - ax, py - ay) / length;
    }
};

// Keeps the part of span on the side of the line where keep lies, with the slack; false when
// nothing is left.
bool KeepSideOf(const ThroughLine &line, double keep_x, double keep_y, Span *span)
{
    const double sign = line.DistanceOf(keep_x, keep_y) > 0 ? 1.0 : -1.0;
    const double d1 = sign * line.DistanceOf(span->x1, span->y1) + kReachSlack;
    const double d2 = sign * line.DistanceOf(span->x2, span->y2) + kReachSlack;
    if (d1 < 0 && d2 < 0)
        return false;
    if (d1 >= 0 && d2 >= 0)
        return true;
    const double t = d1 / (d1 - d2);
    const double x = span->x1 + t * (span->x2 - span->x1);
    const double y = span->y1 + t * (span->y2 - span->y1);
    if (d1 < 0)
        span->x1 = x, span->y1 = y;
    else
        span->x2 = x, span->y2 = y;
    return true;
}

// The part of the next opening that a straight line through the first opening and the last
// one passed can reach: between the two lines that join an end of the first to an end of the
// last with the two openings on opposite sides. Where the openings touch or lie in one line
// no such line is taken, and the reach stays wider.
bool NarrowToReach(const Span &first, const Span &last, Span *next)
{
    const double fx[2] = {first.x1, first.x2}, fy[2] = {first.y1, first.y2};
    const double lx[2] = {last.x1, last.x2}, ly[2] = {last.y1, last.y2};
    for (int i = 0; i < 2; i++)
    {
        for (int j = 0; j < 2; j++)
        {
            const double dx = lx[j] - fx[i], dy = ly[j] - fy[i];
            if (dx * dx + dy * dy < 4 * kReachSlack * kReachSlack)
                continue;
            const ThroughLine line(fx[i], fy[i], lx[j], ly[j]);
            const double other_first = line.DistanceOf(fx[1 - i], fy[1 - i]);
            const double other_last = line.DistanceOf(lx[1 - j], ly[1 - j]);
            const bool separates = (other_first > kReachSlack && other_last < -kReachSlack) ||
                                   (other_first < -kReachSlack && other_last > kReachSlack);
            if (separates && !KeepSideOf(line, lx[1 - j], ly[1 - j], next))
                return false;
        }
    }
    return true;
}

// ---- The search from one sector -------------------------------------------------------------

// A step of the search: the reach of a line through the first opening and the span of the
// last opening passed, into the sector beyond.
struct ChainStep
{
    Span last;
    int passed;
};

struct Search
{
    const OpeningTable *table;
    int source;
    int steps;
    bool past_budget;
    // Per opening, for the first opening being followed: the widest part reached so far, as
    // fractions along the opening, valid when its stamp is the current one.
    std::vector<int> stamp;
    std::vector<double> reach_from, reach_to;
    int current_stamp;
    std::vector<ChainStep> pending;
};

Span SpanOf(const Opening &opening)
{
    return Span{opening.x1, opening.y1, opening.x2, opening.y2};
}

// The other side of the opening just passed: a straight line crosses it only once.
bool IsWayBack(const Opening &opening, const Opening &passed)
{
    return opening.x1 == passed.x2 && opening.y1 == passed.y2 && opening.x2 == passed.x1 &&
           opening.y2 == passed.y1;
}

// Where a point of the opening lies along it, 0 at its start and 1 at its end.
double FractionAlong(const Opening &opening, double x, double y)
{
    const double dx = opening.x2 - opening.x1, dy = opening.y2 - opening.y1;
    return ((x - opening.x1) * dx + (y - opening.y1) * dy) / (dx * dx + dy * dy);
}

// Widens what is known reached of the opening by span; false when span adds nothing, so the
// search past it would find nothing new. A widening takes a margin more, so that an opening is
// followed again only a bounded number of times; the search then goes on with all that is
// reached, a reach at least as wide as the span's.
bool WidenReach(Search *search, int opening, Span *span)
{
    const Opening &o = search->table->openings[opening];
    double from = FractionAlong(o, span->x1, span->y1), to = FractionAlong(o, span->x2, span->y2);
    if (from > to)
        std::swap(from, to);
    const bool known = search->stamp[opening] == search->current_stamp;
    if (known && from >= search->reach_from[opening] && to <= search->reach_to[opening])
        return false;
    const double length = std::sqrt((o.x2 - o.x1) * (o.x2 - o.x1) + (o.y2 - o.y1) * (o.y2 - o.y1));
    const double margin = kWidenMargin / std::max(length, 1.0);
    if (known)
    {
        from = std::min(from, search->reach_from[opening]);
        to = std::max(to, search->reach_to[opening]);
    }
    from = std::max(0.0, from - margin);
    to = std::min(1.0, to + margin);
    search->stamp[opening] = search->current_stamp;
    search->reach_from[opening] = from;
    search->reach_to[opening] = to;
    *span = Span{o.x1 + from * (o.x2 - o.x1), o.y1 + from * (o.y2 - o.y1),
                 o.x1 + to * (o.x2 - o.x1), o.y1 + to * (o.y2 - o.y1)};
    return true;
}

// Follows every chain of openings that starts with the first one and the second one.
void FollowChains(Search *search, int first_index, int second_index)
{
    const OpeningTable &table = *search->table;
    const Span first = SpanOf(table.openings[first_index]);
    search->pending.clear();
    search->pending.push_back(ChainStep{SpanOf(table.openings[second_index]), second_index});
    while (!search->pending.empty())
    {
        const ChainStep step = search->pending.back();
        search->pending.pop_back();
        const Opening &passed = table.openings[step.passed];
        for (int k = table.first[passed.to]; k < table.first[passed.to + 1]; k++)
        {
            if (k == first_index || IsWayBack(table.openings[k], passed))
                continue;
            if (++search->steps > kStepBudget)
            {
                search->past_budget = true;
                return;
            }
            Span next = SpanOf(table.openings[k]);
            if (!NarrowToReach(first, step.last, &next) || !WidenReach(search, k, &next))
                continue;
            MarkSeen(search->source, table.openings[k].to);
            search->pending.push_back(ChainStep{next, k});
        }
    }
}

// Marks what the sector can see; false when its search ran past the budget.
bool SearchFromSector(Search *search)
{
    const OpeningTable &table = *search->table;
    const int source = search->source;
    MarkSeen(source, source);
    for (int i = table.first[source]; i < table.first[source + 1]; i++)
    {
        const Opening &first = table.openings[i];
        MarkSeen(source, first.to);
        search->current_stamp++;
        // Any point of the second opening is on some line through the first.
        for (int k = table.first[first.to]; k < table.first[first.to + 1]; k++)
        {
            const Opening &second = table.openings[k];
            if (IsWayBack(second, first))
                continue;
            MarkSeen(source, second.to);
            Span whole = SpanOf(second);
            if (!WidenReach(search, k, &whole))
                continue;
            FollowChains(search, i, k);
            if (search->past_budget)
                return false;
        }
    }
    return true;
}

struct SightBound
{
    OpeningTable table;
    Search search;
    std::vector<int> leaf_sector;  // per subsector
    int64_t steps = 0;             // of every search made
    bool given_up = false;
    SightBoundRowFigures row_figures;
    // The level it was built for.
    const Subsector *subsectors = nullptr;
    int subsector_count = 0;
    const sector_t *sectors = nullptr;
    int64_t answers = 0;
};

SightBound bound;

bool BoundFitsLevel()
{
    return bound.subsectors != nullptr && bound.subsectors == level_subsectors &&
           bound.subsector_count == total_level_subsectors && bound.sectors == level_sectors &&
           rows.sector_count == total_level_sectors;
}

// Makes the row of the sector when no check asked about it before: what a straight line
// from it may reach, or every sector once its search ran past the budget, the nodes do not
// tell what lies beyond one of its segs, or the bound has given up on the level.
void MakeRow(int sector)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    rows.made[sector] = true;
    SightBoundRowFigures &figures = bound.row_figures;
    bound.given_up =
        bound.given_up || bound.steps > kLevelStepBudget ||
        (figures.rows_past_budget > kGiveUpAfter && 2 * figures.rows_past_budget > figures.rows);
    figures.rows++;
    Search &search = bound.search;
    search.source = sector;
    search.steps = 0;
    search.past_budget = false;
    if (bound.table.unknown[sector] || bound.given_up || !SearchFromSector(&search))
    {
        figures.rows_past_budget++;
        for (int t = 0; t < rows.sector_count; t++)
            MarkSeen(sector, t);
    }
    bound.steps += search.steps;
    figures.milliseconds += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Whether a looker in sector `looker` may see a target in sector `target`.
bool MaySeeTarget(int looker, int target)
{
    if (!rows.made[target])
        MakeRow(target);
    return IsSeen(target, looker);
}

void PrintRowFigures()
{
    const SightBoundRowFigures &figures = bound.row_figures;
    if (figures.rows > 0)
        PrintDebug("Sight bound: %d rows made in %.1f ms, %d of them seeing all\n", figures.rows,
                   figures.milliseconds, figures.rows_past_budget);
}
}  // namespace

SightBoundFigures BuildSightBound()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    FreeSightBound();
    SightBoundFigures figures;
    const int sectors = total_level_sectors;
    rows.sector_count = sectors;
    rows.row_words = (sectors + 63) / 64;
    rows.seen.assign(static_cast<size_t>(sectors) * rows.row_words, 0);
    rows.made.assign(sectors, false);
    bound.table = CollectOpenings();
    Search &search = bound.search;
    search.table = &bound.table;
    search.stamp.assign(bound.table.openings.size(), 0);
    search.reach_from.assign(bound.table.openings.size(), 0);
    search.reach_to.assign(bound.table.openings.size(), 0);
    search.current_stamp = 0;
    for (int i = 0; i < total_level_subsectors; i++)
        bound.leaf_sector.push_back(SectorIndex(level_subsectors[i].sector));
    bound.subsectors = level_subsectors;
    bound.subsector_count = total_level_subsectors;
    bound.sectors = level_sectors;

    figures.sectors = sectors;
    figures.openings = static_cast<int>(bound.table.openings.size());
    figures.bytes =
        rows.seen.size() * sizeof(uint64_t) + bound.leaf_sector.size() * sizeof(int) +
        bound.table.openings.size() * (sizeof(Opening) + sizeof(int) + 2 * sizeof(double));
    figures.milliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    PrintDebug("Sight bound: %d sectors, %d openings, %.1f KB, %.1f ms\n", figures.sectors,
               figures.openings, figures.bytes / 1024.0, figures.milliseconds);
    return figures;
}

void FreeSightBound()
{
    PrintRowFigures();
    const int64_t answers = bound.answers;
    bound = SightBound{};
    rows = SeenRows{};
    bound.answers = answers;
}

bool SightBoundShutsView(const Subsector *from, float x0, float y0, const Subsector *to, float x1,
                         float y1)
{
    if (from == nullptr || to == nullptr || !BoundFitsLevel())
        return false;
    const int a = static_cast<int>(from - level_subsectors);
    const int b = static_cast<int>(to - level_subsectors);
    if (MaySeeTarget(bound.leaf_sector[a], bound.leaf_sector[b]))
        return false;
    if (!IsInsideSubsectorOutline(from, x0, y0, kInsideMargin) ||
        !IsInsideSubsectorOutline(to, x1, y1, kInsideMargin))
        return false;
    bound.answers++;
    return true;
}

bool SightBoundMaySee(int looker_sector, int target_sector)
{
    return !BoundFitsLevel() || MaySeeTarget(looker_sector, target_sector);
}

SightBoundRowFigures CountSightBoundRows()
{
    return bound.row_figures;
}

int64_t CountSightBoundAnswers()
{
    return bound.answers;
}

void ResetSightBoundAnswerCount()
{
    bound.answers = 0;
}
