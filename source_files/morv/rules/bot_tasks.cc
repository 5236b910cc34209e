// Bot tasks: items, roaming, following the leader, doors and lifts.

#include "morv/rules/bot_tasks.h"

#include <cmath>
#include <cstdlib>

#include "ddf/benefit.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/rules/benefits.h"
#include "morv/rules/bot_nav.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/player.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

namespace
{
constexpr float kNearItemRadius = 256;  // looked round for an item without an enemy
constexpr float kFarItemRadius = 1024;  // ... and with one
constexpr int kItemTime = 35;           // tics to reach the item once its path ends
constexpr int kTaskTime = 175;          // an approach, a wait at a door, a lift call
constexpr int kRideTime = 350;          // a lift ride, counted again while it stops
constexpr float kOpenDoorHeight = 56;   // a door this open lets the bot through
constexpr float kBoardingStep = 24;     // a lift floor this near the step is boarded
constexpr float kRideArrival = 0.5f;
constexpr BAMAngle kFacingTolerance = 59652322;  // just under 5 degrees
constexpr float kTaskNodeDistance = 48;
constexpr float kLeaderHeight = 24;
constexpr float kNearLeaderKept = 224;   // a leader known near stays near within this
constexpr float kNearLeaderFound = 160;  // ... and is found near within this
constexpr float kApproachDistance = 512;
constexpr float kApproachBehind = 8;  // the spot lies this many leader radii behind it
constexpr int kRideStall = 140;       // a ride this long without headway to the exit fails
constexpr int kShunTime = 350;        // an item given up on is not sought again this long
constexpr float kShunSpan = 1;        // ... nor an item this near its spot

MapObject *Body(const BotPlayer *bot)
{
    return bot->pl_->map_object_;
}

// Having an enemy means only that the body's target is set. Whether the bot sees it is kept apart,
// in see_target_, which BotItemTask tests before shooting.
bool HasEnemy(const BotPlayer *bot)
{
    return Body(bot)->target != nullptr;
}

bool OwnsWeapon(const Player *player, const WeaponDefinition *weapon)
{
    for (const playerweapon_t &slot : player->weapons_)
    {
        if (slot.owned && slot.info == weapon)
            return true;
    }
    return false;
}

// The first walk over the item's benefits; true when it decided (value set).
bool FirstItemWalk(const BotPlayer *bot, const MapObject *item, float *value)
{
    // Entries are taken in list order and the first that decides ends the walk. When none does,
    // value is left alone and BotEvaluateItem goes through the same list again by its own rules.
    for (const Benefit *entry = item->info_->pickup_benefits_; entry != nullptr;
         entry = entry->next)
    {
        // In deathmatch only weapons count in this walk, so armour and powerups stay open for the
        // second one. Outside deathmatch the next test turns the whole item down for them.
        if (deathmatch > 0 && entry->type != kBenefitTypeWeapon)
            continue;
        if (entry->type == kBenefitTypeAmmoLimit || entry->type == kBenefitTypeArmour ||
            entry->type == kBenefitTypePowerup)
        {
            *value = -1;
            return true;
        }
        if (entry->type != kBenefitTypeWeapon)
            continue;
        if (!OwnsWeapon(bot->pl_, entry->sub.weapon))
        {
            *value = ScoreGoalItem(item);
            return true;
        }
        // An owned weapon normally settles that the item is not wanted. When it was dropped, or
        // deathmatch is 2, the walk goes on instead, and the second walk may still want the
        // ammunition that comes with it.
        if ((item->flags & kMapObjectFlagDropped) || deathmatch == 2)
            continue;
        *value = -1;
        return true;
    }
    return false;
}

// The value of an ammunition entry; false when it does not decide.
bool AmmoValue(const BotPlayer *bot, const Benefit *entry, float *value)
{
    // The type indexes ammo_, so one out of range must leave here before the lookup.
    if (entry->sub.type < 0 || entry->sub.type >= kTotalAmmunitionTypes)
        return false;
    const playerammo_t &ammo = bot->pl_->ammo_[entry->sub.type];
    // Outside deathmatch a bot is content with a quarter of its maximum. With a maximum of 200 the
    // limit is 50, so 50 rounds in hand leave the entry undecided, while in deathmatch anything
    // under 200 is still worth topping up.
    const int limit = deathmatch > 0 ? ammo.max : ammo.max / 4;
    if (ammo.num >= limit)
        return false;
    // An empty supply is worth 35 even in a fight. A partly filled one is worth 10, and only while
    // there is no enemy.
    if (ammo.num == 0)
    {
        *value = 35;
        return true;
    }
    if (HasEnemy(bot))
        return false;
    *value = 10;
    return true;
}

// The player's health is held against the entry's limit, the body's health picks the value. At 60
// with no enemy, an entry of 25 gives 30 and one of 60 gives 40; with an enemy both give -1. Below
// 45 the answer is 120, enemy or not. Entries under 2.5 count only at 19 or less.
float HealthValue(const BotPlayer *bot, const Benefit *entry)
{
    const float health = bot->pl_->health_;
    if (health >= entry->limit)
        return -1;
    if (entry->amount < 2.5f)
        return health <= 19 ? 2 : -1;
    const float body_health = Body(bot)->health;
    if (body_health < 45)
        return 120;
    if (body_health < 90 && !HasEnemy(bot))
        return entry->amount > 55 ? 40 : 30;
    return -1;
}

// Each unit of distance adds 0.15 tic to a fixed 210, so a node 400 units off gets 60 + 210 = 270
// tics. The fixed part leaves time for turns and obstacles on short legs.
int NodeTimeTo(const MapObject *mo, const BotPathNode &node)
{
    const float d = DistanceBetweenPoints(mo->x, mo->y, node.x, node.y);
    return static_cast<int>(d * 1.5f / 10 + 210);
}

void ClearRoamGoal(BotPlayer *bot)
{
    bot->roam_goal_[0] = bot->roam_goal_[1] = bot->roam_goal_[2] = 0;
}

// Three zeros stand for no goal. ClearRoamGoal writes that same mark, so the two must change
// together.
bool HasRoamGoal(const BotPlayer *bot)
{
    return bot->roam_goal_[0] != 0 || bot->roam_goal_[1] != 0 || bot->roam_goal_[2] != 0;
}

// A new path toward the goal; the roam goal goes when none leads there.
void SetPathTo(BotPlayer *bot, const float goal[3])
{
    // The old pointer is overwritten, not freed, so callers must hold no path when they come here.
    // The goal itself is not touched: BotPickNewTask and BotRoam clear it when path_ is still null
    // afterwards.
    bot->path_ = FindBotPath(Body(bot), goal);
    if (bot->path_ != nullptr)
        bot->path_time_ = BotNodeTime(bot);
}

void TurnTowardObject(BotPlayer *bot, const MapObject *other)
{
    const MapObject *body = Body(bot);
    BotTurnToward(bot, AngleFromPoints(body->x, body->y, other->x, other->y),
                  EstimateSlope(other->x - body->x, other->y - body->y, other->z - body->z), false);
}

// The approach of a door or lift task; true once the bot faces the seg near its node.
bool ApproachTaskSeg(BotPlayer *bot, const Seg *seg, int *time)
{
    // Running out of time ends the task, and BotEndTask then frees the path. After a false return
    // the caller must therefore not use bot->path_ without testing it again.
    if ((*time)-- < 0)
    {
        BotEndTask(bot, false);
        return false;
    }
    const MapObject *body = Body(bot);
    // A quarter turn left of the seg's direction looks from its front side across to its back,
    // where the door or lift sector lies.
    const BAMAngle facing = seg->angle + kBAMAngle90;
    const BotPathNode &node = bot->path_->CurrentNode();
    // The unsigned difference wraps, and read as signed it becomes the short way round: facing 2
    // degrees with the body at 359 gives 3, not 357. It is widened before the absolute value
    // because the lowest 32-bit number has no positive counterpart.
    const int64_t off =
        std::llabs(static_cast<int64_t>(static_cast<int32_t>(facing - body->angle)));
    // Both conditions must hold on the same tic. Until then the bot turns and walks at once.
    if (off <= kFacingTolerance &&
        DistanceBetweenPoints(body->x, body->y, node.x, node.y) < kTaskNodeDistance)
        return true;
    BotTurnToward(bot, facing, 0, false);
    BotWatchHeadway(bot, node.x, node.y);
    BotMoveToward(bot, node.x, node.y);
    return false;
}

// There is room for one spot only, so a new one replaces the last and starts the time afresh.
void ShunSpot(BotPlayer *bot, float x, float y)
{
    bot->shun_x_ = x;
    bot->shun_y_ = y;
    bot->shun_time_ = kShunTime;
}

// The callers' timers drop by one a call, so use is asked for on every other call: not at 174, but
// at 173. This makes separate presses instead of one held button.
void PressUseOnOddTics(BotPlayer *bot, int time)
{
    if (time & 1)
        bot->use_ = true;
}

// What happens after the path steps of roaming and following: the path ends or times out.
void HandlePathEnd(BotPlayer *bot, int progress)
{
    // The path is used up or given up either way. After an arrival the bot waits only a few tics
    // before its next move; after a timeout about thirty, so that a failing search is not repeated
    // at once.
    bot->FreePath();
    bot->roam_time_ = progress == kBotPathFinished ? NonGameRandomShort() % 4 + 3
                                                   : NonGameRandomShort() % 10 + 29;
}
}  // namespace

// A negative result means the bot does not want the item. Weapons and the flat refusals are
// settled by FirstItemWalk; after it the first entry that decides gives the value, so the order of
// the benefit list matters.
float BotEvaluateItem(const BotPlayer *bot, const MapObject *item)
{
    if (!(item->flags & kMapObjectFlagSpecial) || item->info_->pickup_benefits_ == nullptr)
        return -1;
    float value = -1;
    if (FirstItemWalk(bot, item, &value))
        return value;
    const bool enemy = HasEnemy(bot);
    for (const Benefit *entry = item->info_->pickup_benefits_; entry != nullptr;
         entry = entry->next)
    {
        switch (entry->type)
        {
            case kBenefitTypeAmmo:
                if (AmmoValue(bot, entry, &value))
                    return value;
                break;
            case kBenefitTypeKey:
                // The key type is a bit tested against the cards held. A key already owned does
                // not decide, so a later entry can still make the item worthwhile.
                if (!(bot->pl_->cards_ & entry->sub.type))
                    return 90;
                break;
            case kBenefitTypeHealth:
                // Health decides at once, even with -1, so entries behind it in the list are not
                // looked at.
                return HealthValue(bot, entry);
            // Armour and powerups get this far only in deathmatch, since FirstItemWalk has already
            // refused them otherwise. An enemy makes armour refuse the whole item; armour that
            // cannot be taken merely passes to the next entry.
            case kBenefitTypeArmour:
                if (deathmatch > 0 && enemy)
                    return -1;
                if (deathmatch > 0 && BotCanTakeArmour(bot, entry, item->extendedflags))
                    return ScoreGoalItem(item);
                break;
            case kBenefitTypePowerup:
                return ScoreGoalItem(item);
            default:
                break;
        }
    }
    return -1;
}

bool BotCanTakeArmour(const BotPlayer *bot, const Benefit *entry, uint32_t extended_flags)
{
    const Player *player = bot->pl_;
    const int k = entry->sub.type;
    if (k < 0 || k >= kTotalArmourTypes)
        return false;
    // Simple armour looks at its own class alone: there must be room between what is held of it
    // and the limit.
    if (extended_flags & kExtendedFlagSimpleArmour)
        return std::fmin(entry->amount, entry->limit - player->armours_[k]) > 0;
    const float slack = entry->limit - player->total_armour_;
    if (slack < 0)
        return false;
    // Armour of lower classes can be turned into this one even when there is no room left. With an
    // amount of 100, a limit of 200 and 200 points of a lower class, slack is 0 but upgrade is
    // 100, so it can be taken. If those 200 points were of this class, both results would be 0 and
    // it could not.
    float lower = 0;
    for (int j = 0; j < k; j++)
        lower += player->armours_[j];
    const float upgrade = std::fmin(entry->amount, lower);
    const float a = std::fmin(entry->amount, slack + upgrade);
    return !(AlmostEquals(a, 0) && AlmostEquals(upgrade, 0));
}

// Needs a path that is not finished, as it reads the current node. Call it after path_ is set or
// current_ has moved on.
int BotNodeTime(const BotPlayer *bot)
{
    return NodeTimeTo(Body(bot), bot->path_->CurrentNode());
}

void BotGoForItem(BotPlayer *bot, float radius)
{
    MapObject *item = nullptr;
    BotPath *path = FindBotItem(bot, radius, &item);
    // Finding nothing leaves task, tracer and path as they were. Callers clear them beforehand and
    // can tell success by the task having become kBotTaskGetItem.
    if (path == nullptr)
        return;
    // The tracer is the link by which BotItemTask knows what it is fetching. The old path goes
    // only now that a new one is in hand.
    AssignTracer(Body(bot), item);
    bot->FreePath();
    bot->task_ = kBotTaskGetItem;
    bot->path_ = path;
    bot->item_time_ = kItemTime;
    bot->path_time_ = BotNodeTime(bot);
}

void BotPickNewTask(BotPlayer *bot)
{
    MapObject *body = Body(bot);
    bot->task_ = kBotTaskNone;
    AssignTracer(body, nullptr);
    bot->FreePath();
    bot->roam_time_ = NonGameRandomShort() % 4 + 4;
    // A bot in a fight looks far for an item and does nothing more here; it does not resume
    // roaming.
    if (HasEnemy(bot))
    {
        BotGoForItem(bot, kFarItemRadius);
        return;
    }
    BotGoForItem(bot, kNearItemRadius);
    // The saved roam goal is taken up again only when no item was found and the bot has no leader,
    // for a leader takes the place of roaming.
    if (bot->task_ == kBotTaskGetItem || body->supportobj != nullptr || !HasRoamGoal(bot))
        return;
    SetPathTo(bot, bot->roam_goal_);
    if (bot->path_ == nullptr)
        ClearRoamGoal(bot);
}

void BotEndTask(BotPlayer *bot, bool success)
{
    bot->task_ = kBotTaskNone;
    // Success steps past the door's node and keeps the rest of the path. Failure drops the path
    // and the roam goal together, so that the bot does not set out again for the same goal through
    // the same obstacle.
    if (success && bot->path_ != nullptr)
    {
        bot->path_->current_++;
        return;
    }
    bot->FreePath();
    ClearRoamGoal(bot);
}

int BotFollowPath(BotPlayer *bot, bool look_ahead)
{
    // Named as the record's fields, so that the checks quote them as the record names them.
    BotPath *const path_ = bot->path_;
    KRI_ASSERT(path_ != nullptr);
    KRI_ASSERT(!path_->Finished());
    const MapObject *body = Body(bot);
    const BotPathNode &node = path_->CurrentNode();
    // Doors and lifts come before the arrival test: their node is handed to a task of its own,
    // which advances the path when done. The caller still gets kBotPathWalking and keeps the path,
    // though task_ has changed.
    if (node.kind & kNavLinkDoor)
    {
        bot->task_ = kBotTaskOpenDoor;
        bot->door_state_ = 0;
        bot->door_time_ = kTaskTime;
        const Seg *const door_seg_ = bot->door_seg_ = node.seg;
        KRI_ASSERT(door_seg_ != nullptr);
        return kBotPathWalking;
    }
    if (node.kind & kNavLinkLift)
    {
        bot->task_ = kBotTaskUseLift;
        bot->lift_state_ = 0;
        bot->lift_time_ = kTaskTime;
        const Seg *const lift_seg_ = bot->lift_seg_ = node.seg;
        KRI_ASSERT(lift_seg_ != nullptr);
        return kBotPathWalking;
    }
    if (path_->ReachedNode(body))
    {
        path_->current_++;
        if (path_->Finished())
            return kBotPathFinished;
        // Each leg has its own time, so a long path does not time out while its nodes are being
        // reached.
        bot->path_time_ = BotNodeTime(bot);
    }
    if (bot->path_time_-- < 0)
        return kBotPathTimedOut;
    if (look_ahead)
    {
        // The bot looks at the node after the one it walks to, which turns it into corners early.
        // At the last node there is none beyond, and it looks at that one.
        const size_t next =
            path_->current_ + 1 < path_->nodes_.size() ? path_->current_ + 1 : path_->current_;
        const BotPathNode &ahead = path_->nodes_[next];
        BotTurnToward(bot, AngleFromPoints(body->x, body->y, ahead.x, ahead.y),
                      EstimateSlope(ahead.x - body->x, ahead.y - body->y, ahead.z - body->z),
                      false);
    }
    // Read afresh, because current_ may have moved on since node was bound.
    const BotPathNode &target = path_->CurrentNode();
    BotWatchHeadway(bot, target.x, target.y);
    BotMoveToward(bot, target.x, target.y);
    return kBotPathWalking;
}

void BotItemTask(BotPlayer *bot)
{
    MapObject *body = Body(bot);
    const MapObject *item = body->tracer;
    // A picked-up item is removed, though the link still holds it.
    if (item == nullptr || item->IsRemoved())
    {
        BotPickNewTask(bot);
        return;
    }
    // Looking and walking are separate: the bot faces and shoots its enemy while its feet keep to
    // the item's path. That is why BotFollowPath is called without look_ahead below.
    if (HasEnemy(bot))
    {
        BotUpdateTargetInfo(bot);
        BotTurnToward(bot, bot->target_angle_, bot->target_slope_, false);
        if (bot->see_target_)
            BotShoot(bot);
    }
    else
    {
        TurnTowardObject(bot, item);
    }
    if (bot->path_ != nullptr)
    {
        switch (BotFollowPath(bot, false))
        {
            case kBotPathWalking:
                return;
            case kBotPathTimedOut:
                BotPickNewTask(bot);
                return;
            default:
                bot->FreePath();
                // The path ends in the item's area, not always on the item, so the rest is walked
                // straight at it for a short time. One tic is taken off because the first step is
                // made here.
                bot->item_time_ = kItemTime - 1;
                BotMoveToward(bot, item->x, item->y);
                return;
        }
    }
    if (bot->item_time_-- < 0)
        BotPickNewTask(bot);
    else
        BotMoveToward(bot, item->x, item->y);
}

void BotRoam(BotPlayer *bot)
{
    if (bot->path_ != nullptr)
    {
        const int progress = BotFollowPath(bot, true);
        if (progress != kBotPathWalking)
            HandlePathEnd(bot, progress);
        return;
    }
    if (bot->roam_time_-- >= 0)
        return;
    // Set before the search, so that a bot finding no path waits about thirty tics instead of
    // searching on every one.
    bot->roam_time_ = NonGameRandomShort() % 10 + 30;
    if (PickRoamGoal(bot->roam_goal_))
        SetPathTo(bot, bot->roam_goal_);
    if (bot->path_ != nullptr)
        return;
    ClearRoamGoal(bot);
    // No way to a goal from here (a pit whose way out the graph does not know, say): rather
    // than stand, the bot walks somewhere it can reach.
    bot->path_ = FindBotWanderPath(bot, kFarItemRadius);
    if (bot->path_ != nullptr)
        bot->path_time_ = BotNodeTime(bot);
}

void BotFollowLeader(BotPlayer *bot)
{
    MapObject *body = Body(bot);
    // The leader is used at once for the distances, so supportobj must be set before this is
    // called.
    const MapObject *leader = body->supportobj;
    const float d = DistanceBetweenPoints(body->x, body->y, leader->x, leader->y);
    const float h = std::fabs(body->z - leader->z);
    // Two distances keep the state from flickering: a leader 200 units off stays near if it was
    // near, but is not newly found near until it comes within 160.
    const bool close =
        h <= kLeaderHeight && d < (bot->near_leader_ ? kNearLeaderKept : kNearLeaderFound);
    const bool a = close && HasLineOfSight(body, body->supportobj);
    if (a != bot->near_leader_)
    {
        // A change of state makes the old path useless. On losing the leader the bot waits a
        // little before it searches for a way.
        bot->near_leader_ = a;
        bot->FreePath();
        if (!a)
            bot->roam_time_ = NonGameRandomShort() % 10 + 10;
    }
    if (a)
    {
        BotApproachLeader(bot, leader);
        return;
    }
    if (bot->path_ != nullptr)
    {
        const int progress = BotFollowPath(bot, true);
        if (progress == kBotPathWalking)
            return;
        HandlePathEnd(bot, progress);
    }
    else if (bot->roam_time_-- < 0)
    {
        KRI_ASSERT(leader);
        bot->FreePath();
        const float position[3] = {leader->x, leader->y, leader->z};
        SetPathTo(bot, position);
        bot->roam_time_ = NonGameRandomShort() % 10 + 30;
    }
    // Reached when no path is being walked or one was only just made. A leader fairly close and on
    // about the same height is then approached directly.
    if (d < kApproachDistance && h <= kLeaderHeight)
        BotApproachLeader(bot, leader);
}

void BotApproachLeader(BotPlayer *bot, const MapObject *leader)
{
    // A full turn is 2^32 angle units, converted here to radians; adding pi points backwards. For
    // a leader of radius 16 facing along x, the spot is 8 * 16 = 128 units behind on that axis.
    const double behind = leader->angle * 2.0 * M_PI / 4294967296.0 + M_PI;
    const float spot_x =
        leader->x + kApproachBehind * leader->radius * static_cast<float>(std::cos(behind));
    const float spot_y =
        leader->y + kApproachBehind * leader->radius * static_cast<float>(std::sin(behind));
    TurnTowardObject(bot, leader);
    BotMoveToward(bot, spot_x, spot_y);
}

void BotDoorTask(BotPlayer *bot)
{
    if (bot->path_ == nullptr || bot->path_->Finished())
    {
        BotEndTask(bot, false);
        return;
    }
    // State 0 walks up to the door, state 1 opens it and waits. Each gets its own full time.
    if (bot->door_state_ == 0)
    {
        if (ApproachTaskSeg(bot, bot->door_seg_, &bot->door_time_))
        {
            bot->door_state_ = 1;
            bot->door_time_ = kTaskTime;
        }
        return;
    }
    if (bot->door_time_-- < 0)
    {
        BotEndTask(bot, false);
        return;
    }
    const sector_t *door = bot->door_seg_->back_subsector->sector;
    const bool open = door->c_h > door->f_h + kOpenDoorHeight;
    const plane_move_t *mover = door->ceil_move;
    // A closing door is pressed again even while it is still high enough, since it could shut on
    // the bot.
    if (mover != nullptr && mover->direction < 0)
    {
        PressUseOnOddTics(bot, bot->door_time_);
        return;
    }
    // The bot goes as soon as the gap is over 56 units, without waiting for the door to stop. Use
    // is pressed only on a door at rest, because pressing one that is opening could send it back
    // down.
    if (open)
        BotEndTask(bot, true);
    else if (mover == nullptr)
        PressUseOnOddTics(bot, bot->door_time_);
}

void BotLiftTask(BotPlayer *bot)
{
    if (bot->path_ == nullptr || bot->path_->Finished())
    {
        BotEndTask(bot, false);
        return;
    }
    // The seg is crossed from front to back, so the sector behind it is the lift and the one
    // before it the step the bot boards from.
    const sector_t *lift = bot->lift_seg_->back_subsector->sector;
    const sector_t *step = bot->lift_seg_->front_subsector->sector;
    const plane_move_t *mover = lift->floor_move;
    switch (bot->lift_state_)
    {
        case 0:
            if (ApproachTaskSeg(bot, bot->lift_seg_, &bot->lift_time_))
            {
                bot->lift_state_ = 1;
                bot->lift_time_ = kTaskTime;
            }
            return;
        case 1:
            if (bot->lift_time_-- < 0)
            {
                BotEndTask(bot, false);
                return;
            }
            // A rising lift is called back rather than boarded, even if its floor is still near
            // the step.
            if (mover != nullptr && mover->direction > 0)
                PressUseOnOddTics(bot, bot->lift_time_);
            else if (step->f_h + kBoardingStep > lift->f_h)
            {
                // Boarding needs the lift less than 24 units above the step: with the step at 0, a
                // floor at 23 will do and one at 24 will not. Passing the lift's node makes the
                // exit the current one, which the ride below relies on.
                bot->path_->current_++;
                bot->lift_state_ = 2;
                bot->lift_time_ = kRideTime;
            }
            else if (mover == nullptr)
                PressUseOnOddTics(bot, bot->lift_time_);
            return;
        default:
            break;
    }
    // The ride.
    if (bot->lift_time_-- < 0)
    {
        BotEndTask(bot, false);
        return;
    }
    const MapObject *body = Body(bot);
    const BotPathNode &exit = bot->path_->CurrentNode();
    // A lift that keeps stopping or going down under the bot (blocked, or never carrying it
    // up) would hold it for good: a ride that brings it no nearer to the exit fails.
    const float dx = exit.x - body->x, dy = exit.y - body->y, dz = exit.z - body->z;
    // The distance includes height, so being carried upward counts as headway even when the bot
    // does not move across the floor.
    if (BotTicsWithoutHeadway(bot, exit.x, exit.y, std::sqrt(dx * dx + dy * dy + dz * dz)) >
        kRideStall)
    {
        BotEndTask(bot, false);
        return;
    }
    bot->speed_ = BotLiftRideSpeed();
    bot->move_angle_ = AngleFromPoints(body->x, body->y, exit.x, exit.y);
    if (mover != nullptr)
    {
        // Going down again once it had carried the bot up from the step, the lift has
        // turned back short of the exit (blocked, or a lift with no room above).
        if (mover->direction < 0 && lift->f_h >= step->f_h + kBoardingStep)
        {
            BotEndTask(bot, false);
            return;
        }
        // The ride's time runs down only while the lift rises. Waiting below restarts it, and the
        // headway test above is what ends an endless wait.
        if (mover->direction <= 0)
            bot->lift_time_ = kRideTime;
        return;
    }
    bot->task_ = kBotTaskNone;
    // With no mover left the lift has come to rest. A body no more than half a unit below its
    // floor was carried along and goes on past the exit node; a lower one missed the ride and has
    // to plan anew.
    if (body->z > lift->f_h - kRideArrival)
        bot->path_->current_++;
    else
    {
        bot->FreePath();
        ClearRoamGoal(bot);
    }
}

// Walks away from the spot last recorded for headway until the time is used up, then gives up the
// current way on that same call.
void BotBackOff(BotPlayer *bot)
{
    BotMoveAway(bot, bot->headway_x_, bot->headway_y_);
    if (--bot->back_off_time_ <= 0)
        BotTakeAnotherWay(bot);
}

void BotTakeAnotherWay(BotPlayer *bot)
{
    MapObject *body = Body(bot);
    bot->back_off_time_ = 0;
    switch (bot->task_)
    {
        case kBotTaskGetItem:
            // Another item as far as the bot looks for one; without one it roams.
            if (body->tracer != nullptr)
                ShunSpot(bot, body->tracer->x, body->tracer->y);
            // The spot has to be noted before the tracer is cleared, as the tracer is what tells
            // where the item lies.
            bot->task_ = kBotTaskNone;
            AssignTracer(body, nullptr);
            bot->FreePath();
            bot->roam_time_ = NonGameRandomShort() % 4 + 4;
            BotGoForItem(bot, kFarItemRadius);
            return;
        case kBotTaskOpenDoor:
        case kBotTaskUseLift:
            BotEndTask(bot, false);
            return;
        default:
            break;
    }
    bot->FreePath();
    // A follower keeps its leader and only tries a new path after a short wait; there is no other
    // goal to choose.
    if (body->supportobj != nullptr)
    {
        bot->roam_time_ = NonGameRandomShort() % 10 + 10;
        return;
    }
    // The goal is kept, so that the next one is picked away from it.
    if (HasRoamGoal(bot))
        ShunSpot(bot, bot->roam_goal_[0], bot->roam_goal_[1]);
    // At zero BotRoam lets one call pass and picks a new goal on the next.
    bot->roam_time_ = 0;
}

// The place is compared, not the item: for a spot at 100, something at 100.5 is shunned and
// something at 101 is not. Both axes must be that near, and the time must still be running.
bool BotShunsSpot(const BotPlayer *bot, float x, float y)
{
    return bot->shun_time_ > 0 && std::fabs(x - bot->shun_x_) < kShunSpan &&
           std::fabs(y - bot->shun_y_) < kShunSpan;
}
