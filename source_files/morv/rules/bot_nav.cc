// Bot navigation: the level's graph of areas and links, and the path and item searches.

#include "morv/rules/bot_nav.h"

#include <cmath>
#include <limits>

#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/rules/bot_tasks.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/player.h"
#include "morv/rules/teleport.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/position_check.h"

// Area numbers equal subsector numbers, because BotAnalyseLevel adds one area per subsector in
// order. The searches depend on this when they use a subsector index as an area index.
std::vector<NavArea> nav_areas;
// The links of one area lie side by side; the area stores the first index and the count.
std::vector<NavLink> nav_links;
std::vector<NavGoal> nav_goals;

namespace
{
constexpr float kBotRunUnitsPerCost = 450.0f;  // units of path that cost 1
constexpr float kEstimateWeight = 1.25f;       // the A* estimate is weighted up
constexpr float kUnreachedCost = 9e19f;        // the cost of an area no search reached
constexpr float kOpenCostLimit = 9e18f;        // an open area above this is never chosen
constexpr float kStepHeight = 24.0f;           // the highest step a bot climbs
constexpr float kStandingHeight = 56.0f;       // the room a bot needs to stand
constexpr float kDropWithoutCost = 100.0f;     // drops up to this cost nothing extra
constexpr float kDropCostOffset = 80.0f;       // a longer drop costs sqrt(drop - 80) / 18
constexpr float kDropCostDivisor = 18.0f;
constexpr float kTeleportCost = 1.0f;
constexpr float kLiftCost = 12.0f;  // the wait for a lift and its ride
constexpr float kItemSearchCostPerRadius = 1.4f;
constexpr float kRoamGoalSpacing = 200.0f;  // a new goal lies this far away on x or y
constexpr int kRoamGoalTries = 100;
constexpr float kReachHeight = 15.0f;     // a node this far above is not reached
constexpr float kReachSpan = 64.0f;       // nor one this far away on x or y
constexpr float kReachShortfall = 16.0f;  // nor one the object is this far short of

// The goal of the A* search running now, for its estimate.
float search_goal[3] = {};

const sector_t *AreaSector(int area)
{
    return level_subsectors[nav_areas[area].subsector_].sector;
}

int SubsectorIndex(const Subsector *subsector)
{
    return static_cast<int>(subsector - level_subsectors);
}

// A negative type, a weapon without ammunition, scores lowest, and types from 4 upwards share 65.
float WeaponGoalScore(int ammo_type)
{
    static const float kScoreByAmmo[] = {50, 60, 70, 80};  // ammunition types 0..3
    if (ammo_type < 0)
        return 25;
    if (ammo_type < 4)
        return kScoreByAmmo[ammo_type];
    return 65;
}

// A door opens its ceiling, a lift moves its floor.
bool IsDoorMover(int type)
{
    return type == kPlaneMoverOnce || type == kPlaneMoverMoveWaitReturn;
}

bool IsLiftMover(int type)
{
    return type == kPlaneMoverOnce || type == kPlaneMoverMoveWaitReturn ||
           type == kPlaneMoverPlatform || type == kPlaneMoverElevator;
}

// Normal is the answer for everything a bot cannot work as a door or lift. It does not promise a
// way through: NavLinkCost still tests the heights of such a link.
int ClassifyLinkKind(const Seg *seg)
{
    const line_t *line = seg->linedef;
    if (seg->miniseg || line == nullptr || line->special == nullptr)
        return kNavLinkNormal;
    const LineType *special = line->special;
    const sector_t *front = seg->front_subsector->sector;
    const sector_t *back = seg->back_subsector->sector;
    const int trigger = special->trigger_type_;
    // A pushed line acts on its tag, so it counts here just when that tag is the sector behind it.
    // Manual lines skip this test.
    if (trigger == kLineTriggerPushable && (line->tag < 1 || line->tag != back->tag))
        return kNavLinkNormal;
    if (trigger != kLineTriggerManual && trigger != kLineTriggerPushable)
        return kNavLinkNormal;
    // Outside deathmatch, a line with a limited number of uses is not planned on.
    if (deathmatch <= 0 && special->count_ >= 1)
        return kNavLinkNormal;
    if (IsDoorMover(special->ceiling_.type_))
    {
        if (deathmatch == 0 && special->keys_ != 0)
            return kNavLinkNormal;
        // A door is a ceiling behind that is lower than the one in front when the level is
        // analysed. This returns either way, so a line that moves both planes is not tested as a
        // lift.
        return back->c_h < front->c_h ? kNavLinkDoor : kNavLinkNormal;
    }
    // A lift is a floor behind that stands higher than the one in front, to be called down.
    if (IsLiftMover(special->floor_.type_))
        return front->f_h < back->f_h ? kNavLinkLift : kNavLinkNormal;
    return kNavLinkNormal;
}

// The destination area of a walk-over teleport crossed from its front side; -1 when the
// seg is not such a crossing.
int TeleportDestinationArea(const Seg *seg)
{
    // Side 0 is the front side. The other side of the same line keeps its ordinary link.
    const line_t *line = seg->linedef;
    if (seg->miniseg || line == nullptr || line->special == nullptr || seg->side != 0)
        return -1;
    const LineType *special = line->special;
    if (special->trigger_type_ != kLineTriggerWalkable || !special->teleport_.teleport_ ||
        special->count_ >= 1 || line->tag <= 0 ||
        (special->teleport_.special_ & kTeleportSpecialLine))
        return -1;
    const MapObject *marker = FindTeleportDestination(line->tag, special->teleport_.out_effect_);
    if (marker == nullptr || marker->subsector_ == nullptr)
        return -1;
    return SubsectorIndex(marker->subsector_);
}

void AddArea(int index)
{
    NavArea area;
    area.subsector_ = index;
    int seg_count = 0;
    // The middle is the average of the segs' first vertices: a square from 0 to 64 gives (32, 32).
    // A subsector without segs keeps the initial middle, which avoids dividing by zero.
    for (const Seg *seg = level_subsectors[index].segs; seg != nullptr; seg = seg->sub_next)
    {
        area.mid_x_ += seg->vert1->x;
        area.mid_y_ += seg->vert1->y;
        seg_count++;
    }
    if (seg_count > 0)
    {
        area.mid_x_ /= seg_count;
        area.mid_y_ /= seg_count;
    }
    nav_areas.push_back(area);
}

// Needs every area to exist already, since it reads the middle of areas with higher numbers. The
// reference to the area stays valid because nav_areas does not grow here.
void AddLinks(int index)
{
    NavArea &area = nav_areas[index];
    area.first_link_ = static_cast<int>(nav_links.size());
    for (const Seg *seg = level_subsectors[index].segs; seg != nullptr; seg = seg->sub_next)
    {
        if (seg->back_subsector == nullptr)
            continue;
        // Lines that block everything or block players give no link, so the searches do not see
        // them.
        if (!seg->miniseg && seg->linedef != nullptr &&
            (seg->linedef->flags & (kLineFlagBlocking | kLineFlagBlockPlayers)))
            continue;
        const NavArea &behind = nav_areas[SubsectorIndex(seg->back_subsector)];
        NavLink link;
        link.dest_ = SubsectorIndex(seg->back_subsector);
        link.length_ =
            DistanceBetweenPoints(area.mid_x_, area.mid_y_, behind.mid_x_, behind.mid_y_);
        link.kind_ = ClassifyLinkKind(seg);
        link.seg_ = seg;
        // Replaces just the destination and the kind. The length still runs to the area behind the
        // line, the walk into the teleport.
        const int teleport_area = TeleportDestinationArea(seg);
        if (teleport_area >= 0)
        {
            link.dest_ = teleport_area;
            link.kind_ = kNavLinkTeleport;
        }
        nav_links.push_back(link);
        area.link_count_++;
    }
}

void RelaxNavArea(int index, int parent, float cost, std::vector<int> *open_areas)
{
    NavArea &area = nav_areas[index];
    // Accepts only a cheaper way. An area that was already closed can be opened again by one, and
    // the open_ test keeps it from standing in the list twice.
    if (area.cost_ > cost)
    {
        area.parent_ = parent;
        if (!area.open_)
            open_areas->push_back(index);
        area.open_ = true;
        area.cost_ = cost;
    }
    // An estimate of 0 means not worked out yet. FindBotPath resets to 0 and gets a distance: 450
    // units give 1.25. The other searches reset to 1, which skips this, so their areas come off
    // the list by cost alone. The extra weight pulls the search towards the goal, and the path
    // found need not be the cheapest.
    if (AlmostEquals(area.estimate_, 0))
        area.estimate_ =
            DistanceBetweenPoints(area.mid_x_, area.mid_y_, search_goal[0], search_goal[1]) /
            kBotRunUnitsPerCost * kEstimateWeight;
}

// Every area unreached, with the estimate to start from.
void ResetSearch(float estimate)
{
    // The starting cost has to stay above kOpenCostLimit and above any real cost, so that the
    // first way to an area is accepted.
    for (NavArea &area : nav_areas)
    {
        area.open_ = false;
        area.cost_ = kUnreachedCost;
        area.estimate_ = estimate;
        area.parent_ = -1;
    }
}

// Takes the open area with the smallest cost plus estimate (the lowest index on ties) off
// the open list and closes it; -1 when none is left below the limit. Only open areas are
// kept in the list, so the choice is that of a scan over every area in index order.
int TakeBestOpenArea(std::vector<int> *open_areas)
{
    int best = -1;
    size_t best_position = 0;
    float best_score = kOpenCostLimit;
    for (size_t position = 0; position < open_areas->size(); position++)
    {
        const int index = (*open_areas)[position];
        const NavArea &area = nav_areas[index];
        const float score = area.cost_ + area.estimate_;
        // The list is unordered, as removal moves its last entry into the gap; the index
        // comparison makes ties independent of that order.
        if (score < best_score || (score == best_score && best >= 0 && index < best))
        {
            best = index;
            best_score = score;
            best_position = position;
        }
    }
    if (best < 0)
        return -1;
    (*open_areas)[best_position] = open_areas->back();
    open_areas->pop_back();
    nav_areas[best].open_ = false;
    return best;
}

// Areas remember their parent's number and not the link used, so BuildPath looks the link up
// again. The first one to the area in seg order is returned.
const NavLink *FindLinkTo(int from, int to)
{
    const NavArea &area = nav_areas[from];
    for (int i = 0; i < area.link_count_; i++)
    {
        const NavLink &link = nav_links[area.first_link_ + i];
        if (link.dest_ == to)
            return &link;
    }
    return nullptr;
}

BotPathNode PositionNode(float x, float y, float z)
{
    BotPathNode node;
    node.x = x;
    node.y = y;
    node.z = z;
    return node;
}

BotPath *BuildPath(int start_area, const float start[3], int finish_area, const float finish[3])
{
    std::vector<int> areas;
    // Follows the parents back from the finish, so the areas stand in reverse. When start and
    // finish are the same area, the loop breaks before it reads a parent, which lets FindBotPath
    // call this without a graph.
    for (int area = finish_area; area >= 0; area = nav_areas[area].parent_)
    {
        areas.push_back(area);
        if (area == start_area)
            break;
    }
    // The path is allocated here and handed to the caller, who owns it.
    BotPath *path = new BotPath;
    path->nodes_.push_back(PositionNode(start[0], start[1], start[2]));
    // The list holds at least the finish area, so the subtraction cannot wrap. A single area gives
    // no steps and leaves just the two end positions.
    for (size_t i = areas.size() - 1; i > 0; i--)
    {
        const int from = areas[i], to = areas[i - 1];
        const NavLink *link = FindLinkTo(from, to);
        // Parents are set only along links, so a missing one means the graph is broken and the
        // program stops.
        if (link == nullptr)
            ExitWithError("could not find link in path (%d -> %d)\n", from, to);
        const Seg *seg = link->seg_;
        KRI_ASSERT(seg);
        BotPathNode node =
            PositionNode((seg->vert1->x + seg->vert2->x) / 2, (seg->vert1->y + seg->vert2->y) / 2,
                         seg->front_subsector->sector->f_h);
        // The bot is led through the middle of the seg between two areas, at the floor height of
        // the near side; kind and seg tell it what has to be worked there.
        node.kind = link->kind_;
        node.seg = seg;
        path->nodes_.push_back(node);
        if (link->kind_ == kNavLinkLift)
        {
            // A lift gets a second node in the middle of the area it leads to, at that floor's
            // height, so the ride is a leg of its own.
            const NavArea &exit = nav_areas[to];
            path->nodes_.push_back(PositionNode(exit.mid_x_, exit.mid_y_, AreaSector(to)->f_h));
        }
    }
    path->nodes_.push_back(PositionNode(finish[0], finish[1], finish[2]));
    // Node 0 is the starting position and serves as the previous node of the first leg.
    path->current_ = 1;
    return path;
}

int AreaAtPoint(float x, float y)
{
    return SubsectorIndex(FindSubsectorAtPoint(x, y));
}
}  // namespace

float BotPath::CurrentLength() const
{
    const BotPathNode &from = PreviousNode(), &to = CurrentNode();
    return DistanceBetweenPoints(from.x, from.y, to.x, to.y);
}

BAMAngle BotPath::CurrentAngle() const
{
    const BotPathNode &from = PreviousNode(), &to = CurrentNode();
    return AngleFromPoints(from.x, from.y, to.x, to.y);
}

bool BotPath::ReachedNode(const MapObject *mo) const
{
    const BotPathNode &node = CurrentNode();
    // A node more than 15 above the object is not reached, however close it is on the map, so
    // standing beneath a ledge does not count.
    if (node.z > mo->z + kReachHeight)
        return false;
    if (std::fabs(mo->x - node.x) > kReachSpan || std::fabs(mo->y - node.y) > kReachSpan)
        return false;
    const float length = CurrentLength();
    // Both nodes lie almost on one point, and the division below would fail or blow up.
    if (length < 1)
        return true;
    const BotPathNode &from = PreviousNode();
    // The distance still to go, measured along the leg. From (0,0) to (100,0), an object at
    // (90,30) has 10 left and has arrived; at (80,30) it has 20 left and has not. Past the node
    // the value is negative, which counts as reached.
    const float along =
        ((node.x - mo->x) * (node.x - from.x) + (node.y - mo->y) * (node.y - from.y)) / length;
    return along <= kReachShortfall;
}

// The first entry that decides ends the loop. Health below 100 and armour below 50 are passed
// over, while a powerup decides at once, even with -1. That value means the item is no roaming
// goal.
float ScoreGoalItem(const MapObject *item)
{
    for (const Benefit *entry = item->info_->pickup_benefits_; entry != nullptr;
         entry = entry->next)
    {
        switch (entry->type)
        {
            case kBenefitTypeWeapon:
                return WeaponGoalScore(entry->sub.weapon->ammo_[0]);
            case kBenefitTypeHealth:
                if (entry->amount >= 100)
                    return 40;
                break;
            case kBenefitTypeArmour:
                if (entry->amount >= 50)
                    return 20;
                break;
            case kBenefitTypePowerup:
                return entry->sub.type == kPowerTypeInvulnerable ? 100 : -1;
            default:
                break;
        }
    }
    return -1;
}

// False means the link cannot be used, and the cost is then not to be read. Heights come from the
// sectors at the time of the call, so the same link can be open in one search and shut in the
// next.
bool NavLinkCost(const NavArea &area, const NavLink &link, float *cost)
{
    const sector_t *here = level_subsectors[area.subsector_].sector;
    const sector_t *there = AreaSector(link.dest_);
    const float h = here->f_h, g = there->f_h;
    if (link.kind_ == kNavLinkTeleport)
    {
        const sector_t *behind = link.seg_->back_subsector->sector;
        // The bot must be able to step up to the area behind the line and stand there before it is
        // carried off, and also have room to stand at the destination.
        if (behind->f_h > h + kStepHeight || behind->f_h > behind->c_h - kStandingHeight ||
            g > there->c_h - kStandingHeight)
            return false;
        *cost = link.length_ / kBotRunUnitsPerCost + kTeleportCost;
        return true;
    }
    // A lift skips the step test, because its raised floor is the very reason for the kind.
    if (link.kind_ == kNavLinkLift)
    {
        *cost = link.length_ / kBotRunUnitsPerCost + kLiftCost;
    }
    else
    {
        if (g > h + kStepHeight)
            return false;
        // The opening between the two sectors: ceilings of 128 and 64 over floors of 0 and 16
        // leave 48, too low for 56.
        const float gap = std::fmin(here->c_h, there->c_h) - std::fmax(h, g);
        // Door links are left out, as a shut door has no opening yet. The test is also dropped
        // where the bot's own sector is too low to stand in, so that it can get out.
        if (link.kind_ == kNavLinkNormal && h + kStandingHeight <= here->c_h &&
            gap < kStandingHeight)
            return false;
        *cost = link.length_ / kBotRunUnitsPerCost;
    }
    // A drop of 180 adds sqrt(100) / 18, about 0.56. The threshold of 100 lies above the offset of
    // 80, which keeps the root's argument positive.
    if (g < h - kDropWithoutCost)
        *cost += std::sqrt(h - g - kDropCostOffset) / kDropCostDivisor;
    return true;
}

namespace
{
// Relaxes the areas the links out of `current` lead to, as far as the cost limit allows;
// with normal_links_only the door, lift and teleport links are passed over.
void RelaxNavLinks(int current, float cost_limit, bool normal_links_only,
                   std::vector<int> *open_areas)
{
    const NavArea &area = nav_areas[current];
    for (int i = 0; i < area.link_count_; i++)
    {
        const NavLink &link = nav_links[area.first_link_ + i];
        if (normal_links_only && link.kind_ != kNavLinkNormal)
            continue;
        float cost;
        // The limit applies to the whole way from the start, not to one link. cost is set only
        // when NavLinkCost returns true, so the order of the two conditions matters.
        if (NavLinkCost(area, link, &cost) && area.cost_ + cost <= cost_limit)
            RelaxNavArea(link.dest_, current, area.cost_ + cost, open_areas);
    }
}
}  // namespace

void BotAnalyseLevel()
{
    // Clearing comes first: area numbers must start again at 0 to match the subsectors of this
    // level.
    BotClearNavigation();
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->IsRemoved() || !(mo->flags & kMapObjectFlagSpecial))
            continue;
        const float score = ScoreGoalItem(mo);
        // The exact comparison works because ScoreGoalItem returns the plain constant -1 and no
        // computed value.
        if (score != -1)
            nav_goals.push_back(NavGoal{mo->x, mo->y, mo->z, score});
    }
    nav_areas.reserve(total_level_subsectors);
    for (int index = 0; index < total_level_subsectors; index++)
        AddArea(index);
    // A separate loop, since AddLinks reads areas that the first loop adds later than its own.
    for (int index = 0; index < total_level_subsectors; index++)
        AddLinks(index);
}

void BotClearNavigation()
{
    nav_areas.clear();
    nav_links.clear();
    nav_goals.clear();
}

// On entry goal holds the old goal, which the new one must keep clear of. It is overwritten on
// success and left unchanged on false.
bool PickRoamGoal(float goal[3])
{
    if (nav_goals.empty())
        return false;
    for (int attempt = 0; attempt < kRoamGoalTries; attempt++)
    {
        const NavGoal &pick = nav_goals[NonGameRandomShort() % nav_goals.size()];
        // Rejected only if near on both axes: 250 away on x is enough, even with the same y.
        if (std::fabs(pick.x - goal[0]) < kRoamGoalSpacing &&
            std::fabs(pick.y - goal[1]) < kRoamGoalSpacing)
            continue;
        goal[0] = pick.x;
        goal[1] = pick.y;
        goal[2] = pick.z;
        return true;
    }
    // The tries are bounded because all goals may lie near the old one, for example when there is
    // just one.
    return false;
}

// Returns a path that the caller owns, or null when the finish cannot be reached.
BotPath *FindBotPath(const MapObject *start, const float finish[3])
{
    KRI_ASSERT(start);
    KRI_ASSERT(finish);
    const float origin[3] = {start->x, start->y, start->z};
    const int start_area = AreaAtPoint(start->x, start->y);
    const int finish_area = AreaAtPoint(finish[0], finish[1]);
    // One area: the two positions, without a search.
    if (start_area == finish_area)
        return BuildPath(start_area, origin, finish_area, finish);
    if (start_area >= static_cast<int>(nav_areas.size()) ||
        finish_area >= static_cast<int>(nav_areas.size()))
        return nullptr;  // no graph for this level

    search_goal[0] = nav_areas[finish_area].mid_x_;
    search_goal[1] = nav_areas[finish_area].mid_y_;
    search_goal[2] = AreaSector(finish_area)->f_h;
    ResetSearch(0);
    std::vector<int> open_areas;
    RelaxNavArea(start_area, -1, 0, &open_areas);
    for (;;)
    {
        const int current = TakeBestOpenArea(&open_areas);
        if (current < 0)
            return nullptr;
        // Tested when the area is taken off the list, not when a link first touches it, because a
        // cheaper way may turn up in between.
        if (current == finish_area)
            return BuildPath(start_area, origin, finish_area, finish);
        // The infinite limit lets the search cross the whole level and use doors, lifts and
        // teleports.
        RelaxNavLinks(current, std::numeric_limits<float>::infinity(), false, &open_areas);
    }
}

// Spreads out from the bot without a goal and rates the things in each area it reaches. On success
// the item is written and the caller owns the path; on null the item pointer is left as it was.
BotPath *FindBotItem(const BotPlayer *bot, float radius, MapObject **item)
{
    const MapObject *body = bot->pl_->map_object_;
    const int bot_area = AreaAtPoint(body->x, body->y);
    if (bot_area >= static_cast<int>(nav_areas.size()))
        return nullptr;  // no graph for this level
    // Turns the radius into a path cost with room for detours: 900 * 1.4 / 450 = 2.8, the cost of
    // 1260 units on level ground.
    const float cost_limit = radius * kItemSearchCostPerRadius / kBotRunUnitsPerCost;

    ResetSearch(1);
    std::vector<int> open_areas;
    RelaxNavArea(bot_area, -1, 0, &open_areas);
    MapObject *best_item = nullptr;
    int best_area = -1;
    float best_score = 0;
    for (;;)
    {
        const int current = TakeBestOpenArea(&open_areas);
        if (current < 0)
            break;
        const NavArea &area = nav_areas[current];
        for (MapObject *mo = level_subsectors[area.subsector_].thing_list; mo != nullptr;
             mo = mo->subsector_next_)
        {
            if (BotShunsSpot(bot, mo->x, mo->y))
                continue;
            const float value = BotEvaluateItem(bot, mo);
            if (value < 0)
                continue;
            const float distance = DistanceBetweenPoints(body->x, body->y, mo->x, mo->y);
            // The straight distance is checked as well, since the cost limit alone would admit
            // items up to 1.4 radii away.
            if (distance > radius)
                continue;
            // Items within a quarter of the radius count double. The random part varies the choice
            // between items of like value.
            const float score =
                (distance < radius / 4 ? 2 * value : value) + NonGameRandomShort() / 65535.0f;
            // best_score starts at 0 and the test is strict, so a score of 0 does not win.
            if (score > best_score)
            {
                best_item = mo;
                best_area = current;
                best_score = score;
            }
        }
        // Only normal links are followed, so items that lie behind a door, a lift or a teleport
        // are not fetched by this search.
        RelaxNavLinks(current, cost_limit, true, &open_areas);
    }
    if (best_item == nullptr)
        return nullptr;
    *item = best_item;
    const float origin[3] = {body->x, body->y, body->z};
    const float finish[3] = {best_item->x, best_item->y, best_item->z};
    return BuildPath(bot_area, origin, best_area, finish);
}

// Collects the areas in reach and picks one at random among those at least a quarter of the radius
// away. Unlike FindBotItem it also goes through doors, lifts and teleports. The caller owns the
// path.
BotPath *FindBotWanderPath(const BotPlayer *bot, float radius)
{
    const MapObject *body = bot->pl_->map_object_;
    const int bot_area = AreaAtPoint(body->x, body->y);
    if (bot_area >= static_cast<int>(nav_areas.size()))
        return nullptr;  // no graph for this level
    const float cost_limit = radius * kItemSearchCostPerRadius / kBotRunUnitsPerCost;

    ResetSearch(1);
    std::vector<int> open_areas, far_areas;
    RelaxNavArea(bot_area, -1, 0, &open_areas);
    int farthest = -1;
    float farthest_distance = 0;
    for (;;)
    {
        const int current = TakeBestOpenArea(&open_areas);
        if (current < 0)
            break;
        const NavArea &area = nav_areas[current];
        const float distance = DistanceBetweenPoints(body->x, body->y, area.mid_x_, area.mid_y_);
        if (current != bot_area && distance >= radius / 4)
            far_areas.push_back(current);
        // The fallback for cramped places: if no area is far enough away, the farthest one reached
        // is taken.
        if (current != bot_area && distance > farthest_distance)
        {
            farthest = current;
            farthest_distance = distance;
        }
        RelaxNavLinks(current, cost_limit, false, &open_areas);
    }
    const int pick =
        far_areas.empty() ? farthest : far_areas[NonGameRandomShort() % far_areas.size()];
    // Happens when the search reached no area at some distance besides the bot's own.
    if (pick < 0)
        return nullptr;
    const float origin[3] = {body->x, body->y, body->z};
    const float finish[3] = {nav_areas[pick].mid_x_, nav_areas[pick].mid_y_, AreaSector(pick)->f_h};
    return BuildPath(bot_area, origin, pick, finish);
}
