// Bot tasks: the bots' goal-directed behaviours. Valuing items, walking a path of bot_nav.h
// to an item, roaming from one big item to the next, keeping near the human leader in
// co-operative play, and opening the doors and riding the lifts that lie on a path.
//
// BotThink (bot_think.h) runs the task in task_ each tic; with no task it runs BotRoam or
// BotFollowLeader after its enemy and weapon checks, while BotLookAround starts item tasks
// through BotGoForItem. Every operation works on one BotPlayer and writes only its wishes
// and task state. A path node's kind is read as bits: 1 the middle of a door seg, 2 the
// middle of the seg in front of a lift; other nodes are simply walked to. Main thread only.

#pragma once

#include <cstdint>

struct Benefit;
struct BotPlayer;
struct MapObject;

// Results of BotFollowPath.
enum BotPathProgress
{
    kBotPathWalking = 0,
    kBotPathFinished = 1,
    kBotPathTimedOut = 2,
};

// How much the bot wants the item; -1 for not at all.
float BotEvaluateItem(const BotPlayer *bot, const MapObject *item);
// Whether the armour entry would give the player anything (extended_flags: the item's).
bool BotCanTakeArmour(const BotPlayer *bot, const Benefit *entry, uint32_t extended_flags);
// Looks for the best item within the radius and, when found, starts task 1.
void BotGoForItem(BotPlayer *bot, float radius);
// Drops the current task and chooses anew.
void BotPickNewTask(BotPlayer *bot);
// Ends a door or lift task: on success past the door or lift node, else the path and the
// roam goal dropped.
void BotEndTask(BotPlayer *bot, bool success);
// One step along the path (BotPathProgress); look_ahead turns toward the node after.
int BotFollowPath(BotPlayer *bot, bool look_ahead);
// One tic of task 1, 2 or 3.
void BotItemTask(BotPlayer *bot);
void BotDoorTask(BotPlayer *bot);
void BotLiftTask(BotPlayer *bot);
// One tic without task or enemy: without a leader, and with one.
void BotRoam(BotPlayer *bot);
void BotFollowLeader(BotPlayer *bot);
// One tic of closing in on the leader directly.
void BotApproachLeader(BotPlayer *bot, const MapObject *leader);
// One tic of backing away from the point the bot could not reach; at its end the bot takes
// another way (BotTakeAnotherWay).
void BotBackOff(BotPlayer *bot);
// Gives up the way that pinned the bot: an item is shunned for a while and another task
// chosen, a door or lift task fails, a roaming bot heads for another goal and a following
// one asks for a new path later.
void BotTakeAnotherWay(BotPlayer *bot);
// Whether items at this spot are shunned now.
bool BotShunsSpot(const BotPlayer *bot, float x, float y);

// The tics allowed to reach the path's current node from where the bot stands.
int BotNodeTime(const BotPlayer *bot);
