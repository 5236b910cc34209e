#include "morv/world/sight_wedges.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "morv/world/level_records.h"
#include "morv/world/subsector_outlines.h"

namespace
{
// Map units an opening is taken longer at each end, and the distance from an edge's line
// within which the target counts as standing on it (the edge's reach is then the whole half
// of the turn beyond the line).
constexpr double kOpeningSlack = 1.0;
constexpr double kOnEdgeLine = 2.0;
// How far inside their outlines the target and the looker must stand.
constexpr double kInsideMargin = 0.01;
// The checks about one target point before a view of it is made, the views kept and the
// points counted towards one.
constexpr int kAsksBeforeView = 24;
constexpr int kKeptViews = 4;
constexpr int kCountedPoints = 8;
// Wedges followed by one view before it is given up (an open level whose view would take
// long to make and answer for few lookers).
constexpr int kWedgeBudget = 60000;

// The directions d from the target with cross(right, d) >= 0 and cross(d, left) >= 0: at most
// half a turn, from right anticlockwise to left.
struct Wedge
{
    double right_x, right_y, left_x, left_y;
};

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

double Dot(double ax, double ay, double bx, double by)
{
    return ax * bx + ay * by;
}

bool HoldsDirection(const Wedge &wedge, double dx, double dy)
{
    if (Cross(wedge.right_x, wedge.right_y, dx, dy) < 0 ||
        Cross(dx, dy, wedge.left_x, wedge.left_y) < 0)
        return false;
    // Both products are 0 for the reverse of a single direction: a wedge narrower than a
    // quarter turn holds nothing against its sides.
    return Dot(wedge.right_x, wedge.right_y, wedge.left_x, wedge.left_y) <= 0 ||
           Dot(wedge.right_x, wedge.right_y, dx, dy) > 0;
}

bool HoldsWedge(const Wedge &outer, const Wedge &inner)
{
    return HoldsDirection(outer, inner.right_x, inner.right_y) &&
           HoldsDirection(outer, inner.left_x, inner.left_y);
}

// The common part of two wedges (each at most half a turn, so it is one wedge); false when
// they have none. Each side of the common part is a side of one of the two lying in the other.
bool Intersect(const Wedge &a, const Wedge &b, Wedge *common)
{
    if (HoldsDirection(a, b.right_x, b.right_y))
        common->right_x = b.right_x, common->right_y = b.right_y;
    else if (HoldsDirection(b, a.right_x, a.right_y))
        common->right_x = a.right_x, common->right_y = a.right_y;
    else
        return false;
    if (HoldsDirection(a, b.left_x, b.left_y))
        common->left_x = b.left_x, common->left_y = b.left_y;
    else if (HoldsDirection(b, a.left_x, a.left_y))
        common->left_x = a.left_x, common->left_y = a.left_y;
    else
        return false;
    // Sides that the rounding turned past each other: a single direction at most, nothing a
    // line clear of the walls by the openings' extra unit could take.
    return Cross(common->right_x, common->right_y, common->left_x, common->left_y) >= 0 ||
           Dot(common->right_x, common->right_y, common->left_x, common->left_y) < 0;
}

// What a straight line from the target can leave the subsector through: the directions to
// the edge, a unit longer at each end; the outer half of the turn when the target stands on
// or near the edge's line. False when the edge faces the target (a line from it could only
// come in there), unless the target is that near.
bool ReachOfEdge(const SubsectorOutlineEdge &edge, double side, double tx, double ty, Wedge *reach)
{
    const double ux = edge.dx / edge.length, uy = edge.dy / edge.length;
    // Positive on the inner side.
    const double inside = side * Cross(ux, uy, tx - edge.x, ty - edge.y);
    if (std::fabs(inside) < kOnEdgeLine)
    {
        *reach = Wedge{-side * ux, -side * uy, side * ux, side * uy};
        return true;
    }
    if (inside < 0)
        return false;
    const double ax = edge.x - kOpeningSlack * ux - tx, ay = edge.y - kOpeningSlack * uy - ty;
    const double bx = edge.x + edge.dx + kOpeningSlack * ux - tx;
    const double by = edge.y + edge.dy + kOpeningSlack * uy - ty;
    if (Cross(ax, ay, bx, by) < 0)
        *reach = Wedge{bx, by, ax, ay};
    else
        *reach = Wedge{ax, ay, bx, by};
    return true;
}

struct KeptWedge
{
    Wedge wedge;
    int next;  // the subsector's next wedge, -1 after the last
};

// The view from one target point.
struct TargetView
{
    int subsector = -1;  // the target's; -1 for an empty slot
    float x = 0, y = 0;
    bool usable = false;
    std::vector<int> first_wedge;  // per subsector, -1 for none
    std::vector<KeptWedge> wedges;
    uint64_t last_used = 0;
};

struct CountedPoint
{
    int subsector = -1;
    float x = 0, y = 0;
    int asks = 0;
};

struct SightWedges
{
    const Subsector *subsectors = nullptr;  // the level the views are of
    int subsector_count = 0;
    TargetView views[kKeptViews];
    CountedPoint counted[kCountedPoints];
    int next_counted = 0;
    uint64_t uses = 0;
    std::vector<std::pair<int, Wedge>> pending;
    SightWedgeCounts counts;
};

SightWedges sight_wedges;

bool SamePoint(float ax, float ay, float bx, float by)
{
    return std::memcmp(&ax, &bx, sizeof ax) == 0 && std::memcmp(&ay, &by, sizeof ay) == 0;
}

int SubsectorIndex(const Subsector *subsector)
{
    return static_cast<int>(subsector - level_subsectors);
}

// Keeps the wedge for the subsector unless one kept there holds it; false when it was held
// (the lines in it go on from there already).
bool KeepWedge(TargetView *view, int subsector, const Wedge &wedge)
{
    for (int i = view->first_wedge[subsector]; i >= 0; i = view->wedges[i].next)
    {
        if (HoldsWedge(view->wedges[i].wedge, wedge))
            return false;
    }
    view->wedges.push_back(KeptWedge{wedge, view->first_wedge[subsector]});
    view->first_wedge[subsector] = static_cast<int>(view->wedges.size()) - 1;
    return true;
}

// Follows the wedge out of the subsector through each edge it can leave by; false when the
// view cannot be made (an edge the nodes do not explain, a subsector without an outline).
bool SpreadWedge(int subsector, const Wedge &wedge, double tx, double ty)
{
    const SubsectorOutline outline = OutlineOfSubsector(&level_subsectors[subsector]);
    if (outline.count == 0)
        return false;
    for (int i = 0; i < outline.count; i++)
    {
        const SubsectorOutlineEdge &edge = outline.edges[i];
        Wedge reach, through;
        if (edge.beyond == -1 || !ReachOfEdge(edge, outline.side, tx, ty, &reach) ||
            !Intersect(wedge, reach, &through))
            continue;
        if (edge.beyond < 0)
            return false;
        sight_wedges.pending.emplace_back(edge.beyond, through);
    }
    return true;
}

// Every wedge of directions from the target point that reaches each subsector.
bool MakeView(TargetView *view)
{
    const double tx = view->x, ty = view->y;
    const Subsector *own = &level_subsectors[view->subsector];
    if (!IsInsideSubsectorOutline(own, tx, ty, kInsideMargin))
        return false;
    view->first_wedge.assign(sight_wedges.subsector_count, -1);
    std::vector<std::pair<int, Wedge>> &pending = sight_wedges.pending;
    pending.clear();
    // From the target's own subsector every edge is ahead: a whole turn, taken edge by edge.
    const Wedge upper_half{1, 0, -1, 0};
    const Wedge lower_half{-1, 0, 1, 0};
    if (!SpreadWedge(view->subsector, upper_half, tx, ty) ||
        !SpreadWedge(view->subsector, lower_half, tx, ty))
        return false;
    int followed = 0;
    while (!pending.empty())
    {
        const std::pair<int, Wedge> step = pending.back();
        pending.pop_back();
        if (++followed > kWedgeBudget)
            return false;
        if (step.first == view->subsector || !KeepWedge(view, step.first, step.second))
            continue;
        if (!SpreadWedge(step.first, step.second, tx, ty))
            return false;
    }
    return true;
}

void FitLevel()
{
    if (sight_wedges.subsectors == level_subsectors &&
        sight_wedges.subsector_count == total_level_subsectors)
        return;
    FreeSightWedges();
    sight_wedges.subsectors = level_subsectors;
    sight_wedges.subsector_count = total_level_subsectors;
}

TargetView *FindView(int subsector, float x, float y)
{
    for (TargetView &view : sight_wedges.views)
    {
        if (view.subsector == subsector && SamePoint(view.x, view.y, x, y))
            return &view;
    }
    return nullptr;
}

// Counts one more check about the point; once there were enough, makes its view in the
// least used slot.
TargetView *CountAsk(int subsector, float x, float y)
{
    CountedPoint *point = nullptr;
    for (CountedPoint &counted : sight_wedges.counted)
    {
        if (counted.subsector == subsector && SamePoint(counted.x, counted.y, x, y))
            point = &counted;
    }
    if (point == nullptr)
    {
        point = &sight_wedges.counted[sight_wedges.next_counted];
        sight_wedges.next_counted = (sight_wedges.next_counted + 1) % kCountedPoints;
        *point = CountedPoint{subsector, x, y, 0};
    }
    if (++point->asks < kAsksBeforeView)
        return nullptr;
    point->subsector = -1;
    TargetView *view = &sight_wedges.views[0];
    for (TargetView &slot : sight_wedges.views)
    {
        if (slot.last_used < view->last_used)
            view = &slot;
    }
    view->subsector = subsector;
    view->x = x;
    view->y = y;
    view->wedges.clear();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    view->usable = MakeView(view);
    sight_wedges.counts.milliseconds +=
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (view->usable)
    {
        sight_wedges.counts.views_made++;
        sight_wedges.counts.wedges += static_cast<int64_t>(view->wedges.size());
    }
    else
    {
        sight_wedges.counts.views_refused++;
    }
    return view;
}
}  // namespace

bool SightWedgesShutView(const Subsector *from, float x0, float y0, const Subsector *to, float x1,
                         float y1)
{
    if (from == nullptr || to == nullptr || from == to || level_subsectors == nullptr)
        return false;
    FitLevel();
    const int target = SubsectorIndex(to);
    TargetView *view = FindView(target, x1, y1);
    if (view == nullptr)
        view = CountAsk(target, x1, y1);
    if (view == nullptr || !view->usable)
        return false;
    view->last_used = ++sight_wedges.uses;
    if (!IsInsideSubsectorOutline(from, x0, y0, kInsideMargin))
        return false;
    const double dx = static_cast<double>(x0) - x1, dy = static_cast<double>(y0) - y1;
    for (int i = view->first_wedge[SubsectorIndex(from)]; i >= 0; i = view->wedges[i].next)
    {
        if (HoldsDirection(view->wedges[i].wedge, dx, dy))
            return false;
    }
    sight_wedges.counts.answers++;
    return true;
}

void FreeSightWedges()
{
    const SightWedgeCounts counts = sight_wedges.counts;
    sight_wedges = SightWedges{};
    sight_wedges.counts = counts;
}

SightWedgeCounts CountSightWedges()
{
    return sight_wedges.counts;
}

void ResetSightWedgeCounts()
{
    sight_wedges.counts = SightWedgeCounts{};
}
