// Bot navigation: the graph the bots find their way with, built once per level from its
// subsectors, and the two searches over it.
//
// Every subsector is an area; every seg that leads into another subsector is a link, marked
// when it crosses a door, a lift or a teleport line, so that the bots' tasks can open the
// door, ride the lift or step through. FindBotPath is a weighted A* search from an object
// to a position; FindBotItem a bounded Dijkstra search for the most attractive item round a
// bot. The level's big items (goals) are the places a roaming bot heads for.
//
// BotAnalyseLevel fills the three containers and BotClearNavigation empties them; a path
// belongs to the caller that asked for it. The searches reuse the per-area fields, so only
// one runs at a time. Main thread only.

#pragma once

#include <cstddef>
#include <vector>

#include "kri/bam_angle.h"

struct MapObject;
struct Seg;
struct BotPlayer;

// Kinds of link; a path node keeps the kind of the link that led to it.
enum NavLinkKind
{
    kNavLinkNormal = 0,    // walked across
    kNavLinkDoor = 1,      // a door to open first
    kNavLinkLift = 2,      // a lift to call and ride
    kNavLinkTeleport = 4,  // a walk-over teleport line: the link ends at its destination
};

struct NavArea
{
    int subsector_ = 0;
    int first_link_ = 0;
    int link_count_ = 0;
    float mid_x_ = 0, mid_y_ = 0;  // the mean of the start vertices of its segs
    // Fields of the search running now.
    bool open_ = false;
    int parent_ = -1;  // -1 for none
    float cost_ = 0;
    float estimate_ = 0;
};

struct NavLink
{
    int dest_ = 0;      // the area entered
    float length_ = 0;  // midpoint to the midpoint of the area behind the seg
    int kind_ = 0;      // NavLinkKind
    const Seg *seg_ = nullptr;
};

// A big item that roaming bots head for.
struct NavGoal
{
    float x = 0, y = 0, z = 0;
    float score = 0;
};

struct BotPathNode
{
    float x = 0, y = 0, z = 0;
    int kind = kNavLinkNormal;  // the link kind leading here; 0 for start, finish and lift exits
    const Seg *seg = nullptr;   // the seg crossed; null for start, finish and lift exits
};

// A path of points from a start to a finish and the node being walked to.
class BotPath
{
public:
    bool Finished() const { return current_ == nodes_.size(); }
    const BotPathNode &CurrentNode() const { return nodes_[current_]; }
    const BotPathNode &PreviousNode() const { return nodes_[current_ - 1]; }
    // The leg from the previous node to the current one.
    float CurrentLength() const;
    BAMAngle CurrentAngle() const;
    // Whether the object stands at the current node (near enough, and not short of it along
    // the leg).
    bool ReachedNode(const MapObject *mo) const;

    std::vector<BotPathNode> nodes_;
    size_t current_ = 1;
};

extern std::vector<NavArea> nav_areas;
extern std::vector<NavLink> nav_links;
extern std::vector<NavGoal> nav_goals;

// Builds the three containers for the level loaded now.
void BotAnalyseLevel();
// Empties them.
void BotClearNavigation();
// The value of a big item, -1 when the item is not one.
float ScoreGoalItem(const MapObject *item);
// Replaces the goal with a random goal item at least 200 units away on x or y; false when
// there are no goals or 100 draws found none far enough.
bool PickRoamGoal(float goal[3]);
// The path from the object to the position; null when none leads there.
BotPath *FindBotPath(const MapObject *start, const float finish[3]);
// The path to the best item within the radius round the bot (item set), null when none.
BotPath *FindBotItem(const BotPlayer *bot, float radius, MapObject **item);
// For a bot that finds no way to any goal: the path to an area it can reach within the
// radius, picked at random among those at least a quarter of the radius away (the farthest
// when none is); null when it can reach no other area.
BotPath *FindBotWanderPath(const BotPlayer *bot, float radius);

// The cost of taking the link out of an area by the rules both searches share; false when
// the link cannot be taken.
bool NavLinkCost(const NavArea &area, const NavLink &link, float *cost);
