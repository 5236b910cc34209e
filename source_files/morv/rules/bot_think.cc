// Bot thinking: the bot record, the level hooks, the think step and the bot builder.

#include "morv/rules/bot_think.h"

#include <cmath>
#include <cstdio>

#include "ddf/attack.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/rules/bot_nav.h"
#include "morv/rules/bot_tasks.h"
#include "morv/rules/bots.h"
#include "morv/rules/player.h"
#include "morv/rules/target_acquisition.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/teleport_and_fit.h"

namespace
{
constexpr int kDeadUseInterval = 30;  // a dead bot thinks of respawning every 31 tics
constexpr int kDeadUseChance = 34;    // ... and asks when a draw % 100 is at most this
constexpr float kSteepestTargetSlope = 1.0f;
constexpr int kFirstSeeTime = 35;         // an enemy just found may stay unseen this long
constexpr int kSeenAgainTime = 70;        // ... and one seen again
constexpr int kEnemySearchRings = 16;     // blocks round the bot searched for enemies
constexpr float kCatchUpDistance = 1024;  // a bot this far behind its leader is moved there
constexpr float kCatchUpBehind = 0.1f;    // ... to this many of the leader's radii behind it
// The root of 0.2 is about 0.45, so a bot that moved 0.4 units since the last check is stuck
// (0.16) and one that moved 0.5 is not (0.25).
constexpr float kStuckMovement = 0.2f;    // squared: moved less is stuck
constexpr int kLeaderCheckPhase = 2;      // leaders are sought when look_time_ & 3 is this
constexpr float kItemLookRadius = 1024;
constexpr float kPreferHealth = 250;  // an enemy this strong wants a big weapon
constexpr int kBigWeaponPriority = 5;
constexpr int kSmallestPreferredPriority = 2;
constexpr float kPreferredWeaponBonus = 1000;
constexpr float kHeldWeaponBonus = 2;
constexpr float kSlopeLimit = 2.0f;
constexpr float kFarPoint = 192;              // a point further away makes the bot sidestep
constexpr BAMAngle kSmallStrafe = 178956969;  // 15 degrees
constexpr BAMAngle kLargeStrafe = 715827876;  // 60 degrees
constexpr float kBackOffStep = 16;
constexpr float kHeldDistanceLimit = 480;
constexpr float kDangerousDistance = 224;
constexpr float kCloseRangeLimit = 640;
constexpr float kFarthestShot = 2000;
constexpr float kDangerousShot = 208;
constexpr float kShotDistanceUnit = 32;
constexpr float kHeadwayStep = 8;   // coming this much nearer to the point is headway
constexpr int kSideStepTrial = 35;  // tics without headway before the side-steps are tried
constexpr int kSideStepTime = 17;   // ... each side this long
// Must stay above kSideStepTrial + 2 * kSideStepTime = 69, so that both side-steps have had their
// time before the bot backs off.
constexpr int kBackOffAfter = 70;   // tics without headway before the bot backs off
constexpr int kBackOffTime = 18;    // ... this long

int Skill()
{
    return bot_skill.value_;
}

MapObject *Body(const BotPlayer *bot)
{
    return bot->pl_->map_object_;
}

// The tangent repeats every 180 degrees, so the unsigned angle needs no sign handling: a view of
// 315 degrees gives -1, the same as 45 degrees downward.
float VerticalSlope(BAMAngle angle)
{
    return static_cast<float>(std::tan(angle * 2.0 * M_PI / 4294967296.0));
}

// angle + (target - angle) / divisor, the difference signed and divided toward minus infinity.
BAMAngle StepAngleToward(BAMAngle angle, BAMAngle target, int divisor)
{
    // The cast to signed picks the shorter way round: from 350 to 10 degrees the difference is
    // +20, not -340.
    const int64_t difference = static_cast<int32_t>(target - angle);
    int64_t step = difference / divisor;
    // C++ division truncates toward zero, so a negative remainder needs one step more: -10 / 8
    // gives -1 with remainder -2 and becomes -2.
    if (difference % divisor != 0 && difference < 0)
        step--;
    return angle + static_cast<BAMAngle>(static_cast<int32_t>(step));
}

// Null for a slot outside the table, so a negative ready or pending slot can be passed in
// unchecked; callers must test the result.
const WeaponDefinition *SlotWeapon(const Player *player, int slot)
{
    if (slot < 0 || slot >= kMaximumWeapons)
        return nullptr;
    return player->weapons_[slot].info;
}

bool HeldWeaponIsDangerous(const Player *player)
{
    const WeaponDefinition *held = SlotWeapon(player, player->ready_weapon_);
    return held != nullptr && held->dangerous_;
}

// In deathmatch, or without an enemy, any weapon not marked dangerous is preferred. Against an
// enemy in other games the choice goes by its spawn health, not its present health, so a wounded
// strong enemy still calls for a big weapon. Exactly 250 counts as weak and asks for priority 2 to
// 5.
bool IsPreferredWeapon(const BotPlayer *bot, const WeaponDefinition *weapon)
{
    if (deathmatch > 0)
        return !weapon->dangerous_;
    const MapObject *enemy = Body(bot)->target;
    if (enemy == nullptr)
        return !weapon->dangerous_;
    if (enemy->spawnhealth > kPreferHealth)
        return weapon->priority_ > kBigWeaponPriority;
    return weapon->priority_ >= kSmallestPreferredPriority &&
           weapon->priority_ <= kBigWeaponPriority;
}

// The slot must have a definition. A weapon without ammo for one shot scores -1; ammo type -1
// skips that check. Preference outweighs the other terms, the held bonus mainly decides between
// equal priorities, and the slot share breaks what ties remain. A preferred, held weapon of
// priority 4 in slot 3 scores 40 + 1000 + 2 + 0.09375 = 1042.09375.
float ScoreWeaponSlot(const BotPlayer *bot, int slot)
{
    const Player *player = bot->pl_;
    const WeaponDefinition *weapon = player->weapons_[slot].info;
    KRI_ASSERT(weapon);
    const int ammo = weapon->ammo_[0];
    if (ammo != -1 && player->ammo_[ammo].num < weapon->ammopershot_[0])
        return -1;
    float score = weapon->priority_ * 10.0f;
    if (IsPreferredWeapon(bot, weapon))
        score += kPreferredWeaponBonus;
    if (slot == player->ready_weapon_)
        score += kHeldWeaponBonus;
    return score + slot / 32.0f;
}

// The coop catch-up: a bot without an enemy far behind its leader is put just behind it.
// True when the bot was moved.
bool CatchUpWithLeader(BotPlayer *bot)
{
    MapObject *body = Body(bot);
    const MapObject *leader = body->supportobj;
    if (deathmatch != 0 || body->target != nullptr || leader == nullptr ||
        leader->player_ == nullptr)
        return false;
    const double behind = leader->angle * 2.0 * M_PI / 4294967296.0 + M_PI;
    const float x =
        leader->x + kCatchUpBehind * leader->radius * static_cast<float>(std::cos(behind));
    const float y =
        leader->y + kCatchUpBehind * leader->radius * static_cast<float>(std::sin(behind));
    // The distance is measured to the spot behind the leader, not to the leader, since that is
    // where the bot would be put.
    if (DistanceBetweenPoints(body->x, body->y, x, y) <= kCatchUpDistance)
        return false;
    // The task is ended before the move because its path and goal were chosen for the old place.
    // An item task is replaced by a new choice; a door or lift task counts as failed.
    if (bot->task_ == kBotTaskGetItem)
        BotPickNewTask(bot);
    else if (bot->task_ != kBotTaskNone)
        BotEndTask(bot, false);
    TeleportThingTo(body, x, y, leader->z);
    return true;
}

// Compares positions only, so a bot that stands still on purpose counts as stuck too.
// BotMoveToward reads the result when it next chooses a sidestep.
void UpdateStuck(BotPlayer *bot)
{
    const MapObject *body = Body(bot);
    const float dx = body->x - bot->last_x_, dy = body->y - bot->last_y_;
    bot->stuck_ = dx * dx + dy * dy < kStuckMovement;
    bot->last_x_ = body->x;
    bot->last_y_ = body->y;
}

// Truncates toward zero. The fastest run speed, 45 at skill 4, lies well within the range of a
// signed byte.
int8_t SignedByte(double value)
{
    return static_cast<int8_t>(static_cast<int>(value));
}
}  // namespace

// Fractions are cut off: skill 0 gives 20, skill 2 gives 32 (from 32.5) and skill 4 gives 45.
int BotRunSpeed()
{
    return static_cast<int>(20 + 6.25f * Skill());
}

// Skill 2 gives 26 and skill 4 gives 32, against 32 and 45 when running.
int BotLiftRideSpeed()
{
    return static_cast<int>(20 + 3.125f * Skill());
}

// The headway watch is dropped as well, since its point may have been a node of this path. Calling
// it again without a path does no harm.
void BotPlayer::FreePath()
{
    delete path_;
    path_ = nullptr;
    headway_time_ = -1;
}

void BotPlayer::Respawn()
{
    task_ = kBotTaskNone;
    // The random starts spread the bots' periodic work, so that bots spawned together need not all
    // search on the same tic.
    roam_time_ = NonGameRandomShort() % 8;
    look_time_ = NonGameRandomShort() % 8;
    weapon_time_ = NonGameRandomShort() % 8;
    roam_goal_[0] = roam_goal_[1] = roam_goal_[2] = 0;
    stuck_ = false;
    near_leader_ = false;
    back_off_time_ = 0;
    shun_time_ = 0;
    FreePath();
}

void CreateBot(Player *player, bool keep_name)
{
    BotPlayer *bot = new BotPlayer;
    bot->pl_ = player;
    player->build_data_ = bot;
    player->build_command_ = BuildBotTicCommand;
    player->player_flags_ |= kPlayerFlagBot;
    if (!keep_name)
        std::snprintf(player->player_name_, kPlayerNameLength, "Bot%d", player->player_number_ + 1);
}

void DestroyBot(Player *player)
{
    // The builder tells what build_data_ holds: only with the bot builder is it a BotPlayer, so
    // this test must come before the cast. As the builder is cleared at the end, a second call
    // returns here.
    if (player->build_command_ != BuildBotTicCommand)
        return;
    BotPlayer *bot = static_cast<BotPlayer *>(player->build_data_);
    // BotPlayer has no destructor that frees path_, so deleting the record alone would leak the
    // path.
    if (bot != nullptr)
        bot->FreePath();
    delete bot;
    player->build_data_ = nullptr;
    player->build_command_ = nullptr;
}

void BotBeginLevel()
{
    // Counted by the flag, not by total_bots: -testbot makes the console player a bot
    // without a bot slot.
    for (const Player *player : players)
    {
        if (player != nullptr && (player->player_flags_ & kPlayerFlagBot))
        {
            // The graph is built once for all bots, so the first one found settles it.
            BotAnalyseLevel();
            return;
        }
    }
    BotClearNavigation();
}

void BotEndLevel()
{
    for (Player *player : players)
    {
        if (player == nullptr || !(player->player_flags_ & kPlayerFlagBot))
            continue;
        BotPlayer *bot = static_cast<BotPlayer *>(player->build_data_);
        KRI_ASSERT(bot);
        // Only the path goes; the record stays with the player for the next level.
        bot->FreePath();
    }
    BotClearNavigation();
}

void BuildBotTicCommand(Player *player, void *data, TicCommand *command)
{
    *command = TicCommand{};
    if (game_state != kGameStateLevel)
        return;
    BotPlayer *bot = static_cast<BotPlayer *>(data);
    KRI_ASSERT(bot);
    BotThink(bot);
    FillBotTicCommand(bot, command);
}

void FillBotTicCommand(const BotPlayer *bot, TicCommand *command)
{
    const Player *player = bot->pl_;
    if (bot->attack_)
        command->buttons |= kButtonAttack;
    if (bot->use_)
        command->buttons |= kButtonUse;
    if (bot->weapon_key_ != -1)
        command->buttons |=
            kButtonChangeWeapon | ((bot->weapon_key_ << kButtonWeaponShift) & kButtonWeaponMask);
    command->player_index = static_cast<int16_t>(player->player_number_);

    const MapObject *body = player->map_object_;
    // The turn is current minus wanted, so a positive value lowers the angle, while the look below
    // is wanted minus current. Only the upper 16 bits are sent: from 90 to 45 degrees the
    // difference is 0x20000000 and the turn 8192.
    command->angle_turn = static_cast<int16_t>((body->angle - bot->angle_) >> 16);
    double vertical = std::atan(bot->look_);
    // A negative double must not be converted to the unsigned angle, so downward views are first
    // wrapped: slope -1 is -45 degrees and becomes 315.
    if (vertical < 0)
        vertical += 2 * M_PI;
    const BAMAngle look = static_cast<BAMAngle>(vertical * 4294967296.0 / (2 * M_PI));
    command->mlook_turn = static_cast<int16_t>((look - body->vertangle) >> 16);
    if (bot->speed_ != 0)
    {
        // The direction is taken relative to the wanted facing, not the present one. Moving 90
        // degrees to the left of it at speed 32 gives forward 0 and side -32, as left is negative.
        const double a =
            static_cast<BAMAngle>(bot->move_angle_ - bot->angle_) * 2.0 * M_PI / 4294967296.0;
        command->forward_move = SignedByte(bot->speed_ * std::cos(a));
        command->side_move = SignedByte(-(bot->speed_ * std::sin(a)));
    }
}

void BotThink(BotPlayer *bot)
{
    // Named as the record's field, so that the checks quote it as the record names it.
    Player *const pl_ = bot->pl_;
    KRI_ASSERT(pl_ != nullptr);
    KRI_ASSERT(pl_->map_object_ != nullptr);
    Player *player = pl_;
    MapObject *body = player->map_object_;

    // The wishes for movement and buttons last one tic. angle_ and look_ are kept, so a tic that
    // sets no new facing goes on turning toward the last one.
    bot->speed_ = 0;
    bot->move_angle_ = 0;
    bot->attack_ = false;
    bot->use_ = false;
    bot->weapon_key_ = -1;
    if (paused || console_visible != 0)
        return;
    // BotTicsWithoutHeadway sets headway_kept_ whenever the watch is used. If the last thinking
    // tic did not use it, the count is stale and is dropped. The return above comes first, so a
    // pause does not end a watch.
    if (!bot->headway_kept_)
        bot->headway_time_ = -1;
    bot->headway_kept_ = false;

    if (body->health <= 0)
    {
        if (++bot->dead_time_ > kDeadUseInterval)
        {
            bot->dead_time_ = 0;
            if (NonGameRandomShort() % 100 <= kDeadUseChance)
                bot->use_ = true;
        }
        return;
    }

    // Dead enemies and leaders are let go before the steps below read them.
    if (body->target != nullptr && body->target->health <= 0)
        AssignTarget(body, nullptr);
    if (body->supportobj != nullptr && body->supportobj->health <= 0)
        AssignSupport(body, nullptr);
    if (player->attacker_ != nullptr)
        BotConsiderAttacker(bot);
    // After a catch-up the old position is kept, so the next check sees the jump as movement
    // instead of calling the bot stuck.
    if (!CatchUpWithLeader(bot))
        UpdateStuck(bot);
    if (bot->shun_time_ > 0)
        bot->shun_time_--;
    // Backing off comes before the tasks and leaves task_ alone, so a task resumes afterwards
    // unless BotBackOff changes it.
    if (bot->back_off_time_ > 0)
    {
        BotBackOff(bot);
        return;
    }

    // A running task takes the whole tic: the look around, the weapon choice and the fighting
    // below are not reached from here.
    switch (bot->task_)
    {
        case kBotTaskOpenDoor:
            BotDoorTask(bot);
            return;
        case kBotTaskUseLift:
            BotLiftTask(bot);
            return;
        case kBotTaskGetItem:
            BotItemTask(bot);
            return;
        default:
            break;
    }

    BotLookAround(bot);
    // The test comes before the decrement, so a timer set to 20 skips 21 tics and the choice is
    // made on the 22nd.
    if (bot->weapon_time_-- < 0)
        BotSelectWeapon(bot);
    // The target is read afresh because BotLookAround may just have found or dropped one. An item
    // task it started first runs on the next tic.
    if (body->target != nullptr)
        BotFight(bot);
    else if (body->supportobj != nullptr)
        BotFollowLeader(bot);
    else
        BotRoam(bot);
}

void BotConsiderAttacker(BotPlayer *bot)
{
    Player *player = bot->pl_;
    MapObject *body = player->map_object_;
    MapObject *attacker = player->attacker_;
    // The bot's own damage is ignored, and so are other players outside deathmatch, so that
    // friendly fire does not turn a bot on its team.
    if (attacker == body || (deathmatch == 0 && attacker->player_ != nullptr))
        return;
    if (attacker->health <= 0)
    {
        player->attacker_ = nullptr;
        return;
    }
    // A present enemy is kept; an attacker only fills an empty place.
    if (body->target != nullptr)
        return;
    const float slope =
        EstimateSlope(attacker->x - body->x, attacker->y - body->y, attacker->z - body->z);
    if (std::fabs(slope) > kSteepestTargetSlope || !HasLineOfSight(body, attacker))
        return;
    AssignTarget(body, attacker);
    BotUpdateTargetInfo(bot);
    bot->see_time_ = kFirstSeeTime;
}

// Needs a target. The distance is horizontal: an enemy 300 and 400 units away along the axes is at
// 500 whatever its height. BotFight and BotShoot work from these fields, so they must be refreshed
// before either runs.
void BotUpdateTargetInfo(BotPlayer *bot)
{
    MapObject *body = Body(bot);
    MapObject *enemy = body->target;
    const float dx = enemy->x - body->x, dy = enemy->y - body->y, dz = enemy->z - body->z;
    bot->target_angle_ = AngleFromPoints(0, 0, dx, dy);
    bot->target_slope_ = EstimateSlope(dx, dy, dz);
    bot->target_dist_ = std::sqrt(dx * dx + dy * dy);
    bot->see_target_ =
        std::fabs(bot->target_slope_) <= kSteepestTargetSlope && HasLineOfSight(body, enemy);
}

void BotLookAround(BotPlayer *bot)
{
    MapObject *body = Body(bot);
    bot->look_time_--;
    if (body->target != nullptr)
    {
        BotUpdateTargetInfo(bot);
        if (bot->see_target_)
            bot->see_time_ = kSeenAgainTime;
        else if (bot->see_time_-- < 0)
            AssignTarget(body, nullptr);
    }
    // Tested anew rather than as an else, so that an enemy dropped just above can be replaced in
    // the same tic.
    if (body->target == nullptr)
    {
        MapObject *enemy = FindVisibleEnemyNearby(body, kEnemySearchRings, 0);
        if (enemy != nullptr)
        {
            AssignTarget(body, enemy);
            BotUpdateTargetInfo(bot);
            bot->see_time_ = kFirstSeeTime;
        }
    }
    if ((bot->look_time_ & 3) == kLeaderCheckPhase && deathmatch == 0 &&
        body->supportobj == nullptr)
    {
        for (const Player *other : players)
        {
            if (other == nullptr || (other->player_flags_ & kPlayerFlagBot) ||
                other->map_object_ == nullptr || other->map_object_->is_voodoo)
                continue;
            // The loop does not stop at a match, so with several human players the last one in the
            // table is assigned last.
            AssignSupport(body, other->map_object_);
        }
    }
    if (bot->look_time_ < 0)
    {
        bot->look_time_ = NonGameRandomShort() % 20 + 20;
        BotGoForItem(bot, kItemLookRadius);
    }
}

void BotSelectWeapon(BotPlayer *bot)
{
    Player *player = bot->pl_;
    bot->weapon_time_ = NonGameRandomShort() % 20 + 20;
    // While a weapon change is under way no other is asked for, and the next look waits for the
    // new timer.
    if (player->pending_weapon_ != KWeaponSelectionNoChange)
        return;
    int best = -1;
    // Starting at 0 with a strict comparison keeps out weapons that scored -1; if none qualifies,
    // best stays -1 and the held weapon remains.
    float best_score = 0;
    for (int slot = 0; slot < kMaximumWeapons; slot++)
    {
        if (!player->weapons_[slot].owned)
            continue;
        const float score = ScoreWeaponSlot(bot, slot);
        if (score > best_score)
        {
            best = slot;
            best_score = score;
        }
    }
    if (best >= 0 && best != player->ready_weapon_)
        bot->weapon_key_ = player->weapons_[best].info->bind_key_;
}

void BotTurnToward(BotPlayer *bot, BAMAngle angle, float slope, bool fighting)
{
    const MapObject *body = Body(bot);
    // Each tic closes a third of the remaining angle in a fight and an eighth otherwise, so the
    // turn slows as it nears: the first step toward a target 90 degrees off is 30 or 11.25
    // degrees.
    bot->angle_ = StepAngleToward(body->angle, angle, fighting ? 3 : 8);

    slope = std::fmax(-kSlopeLimit, std::fmin(kSlopeLimit, slope));
    const float v = VerticalSlope(body->vertangle);
    // The tolerance must stay larger than the step, or the view would swing to and fro past the
    // wanted slope. In a fight at skill 2 they are 0.08 and 0.06.
    const float tolerance = fighting ? 0.04f + 0.02f * Skill() : 0.04f;
    const float step = fighting ? 0.03f + 0.015f * Skill() : 0.03f;
    if (std::fabs(slope - v) < tolerance)
        bot->look_ = slope;
    else
        bot->look_ = slope < v ? v - step : v + step;
}

void BotMoveToward(BotPlayer *bot, float x, float y)
{
    const MapObject *body = Body(bot);
    // A sidestep is held until its timer runs out, so that the bot does not jitter. A stuck bot
    // changes between the two large sides, a distant one between the small ones, and near the
    // point it walks straight. BotWatchHeadway sets the same two fields to force a side.
    if (bot->strafe_time_-- < 0)
    {
        bot->strafe_time_ = NonGameRandomShort() % 10 + 10;
        if (bot->stuck_)
            bot->strafe_dir_ = bot->strafe_dir_ < 0 ? 2 : -2;
        else if (DistanceBetweenPoints(body->x, body->y, x, y) > kFarPoint)
            bot->strafe_dir_ = bot->strafe_dir_ < 0 ? 1 : -1;
        else
            bot->strafe_dir_ = 0;
    }
    // Indexed by strafe_dir_ + 2, so strafe_dir_ must stay within -2 to 2. Subtracting from zero
    // wraps the unsigned angle to its negative.
    static const BAMAngle kStrafeAngles[] = {static_cast<BAMAngle>(0) - kLargeStrafe,
                                             static_cast<BAMAngle>(0) - kSmallStrafe, 0,
                                             kSmallStrafe, kLargeStrafe};
    bot->speed_ = BotRunSpeed();
    bot->move_angle_ =
        AngleFromPoints(body->x, body->y, x, y) + kStrafeAngles[bot->strafe_dir_ + 2];
}

int BotTicsWithoutHeadway(BotPlayer *bot, float x, float y, float d)
{
    bot->headway_kept_ = true;
    // The best distance changes only on real headway: from 100, coming to 93 still counts as none,
    // while 91 resets the count. Slow progress therefore adds up and small swaying does not reset
    // it. The point is compared exactly, so callers must pass the same coordinates each tic.
    if (bot->headway_time_ < 0 || x != bot->headway_x_ || y != bot->headway_y_ ||
        d < bot->headway_best_ - kHeadwayStep)
    {
        bot->headway_x_ = x;
        bot->headway_y_ = y;
        bot->headway_best_ = d;
        bot->headway_time_ = 0;
        return 0;
    }
    return ++bot->headway_time_;
}

void BotWatchHeadway(BotPlayer *bot, float x, float y)
{
    const MapObject *body = Body(bot);
    const int tics =
        BotTicsWithoutHeadway(bot, x, y, DistanceBetweenPoints(body->x, body->y, x, y));
    if (tics == kSideStepTrial)
    {
        // The first trial takes the side opposite to a present left sidestep, otherwise the left.
        // Setting the timer too keeps BotMoveToward from choosing another direction during the
        // trial.
        bot->strafe_dir_ = bot->strafe_dir_ > 0 ? -2 : 2;
        bot->strafe_time_ = kSideStepTime;
    }
    else if (tics == kSideStepTrial + kSideStepTime)
    {
        bot->strafe_dir_ = -bot->strafe_dir_;
        bot->strafe_time_ = kSideStepTime;
    }
    else if (tics >= kBackOffAfter)
    {
        // From the next thinking tic BotThink runs BotBackOff in place of the task.
        bot->back_off_time_ = kBackOffTime;
    }
}

// Steers for a point 16 units further out on the line from the given point through the bot. It
// goes through BotMoveToward, so a stuck bot still tries side-steps while retreating.
void BotMoveAway(BotPlayer *bot, float x, float y)
{
    const MapObject *body = Body(bot);
    const double away = AngleFromPoints(x, y, body->x, body->y) * 2.0 * M_PI / 4294967296.0;
    BotMoveToward(bot, body->x + kBackOffStep * static_cast<float>(std::cos(away)),
                  body->y + kBackOffStep * static_cast<float>(std::sin(away)));
}

void BotFight(BotPlayer *bot)
{
    const Player *player = bot->pl_;
    const MapObject *body = player->map_object_;
    const MapObject *enemy = body->target;
    BotTurnToward(bot, bot->target_angle_, bot->target_slope_, true);
    if (!bot->see_target_)
    {
        BotWeave(bot);
        return;
    }
    BotShoot(bot);

    // The distance to keep follows the weapon being raised, if there is one, so the bot already
    // closes in while changing to a weapon that uses no ammo.
    const int coming =
        player->pending_weapon_ >= 0 ? player->pending_weapon_ : player->ready_weapon_;
    const WeaponDefinition *weapon = SlotWeapon(player, coming);
    if (weapon == nullptr || weapon->ammo_[0] == -1)
    {
        BotMoveToward(bot, enemy->x, enemy->y);  // close combat
        return;
    }
    // Twice the height difference, at most 480, and at least 224 with a dangerous weapon in hand:
    // a difference of 100 gives 200, or 224 if dangerous, and 300 gives 480. The cap lies below
    // kCloseRangeLimit, which leaves a band for weaving between retreat and approach.
    float keep = std::fmin(2 * std::fabs(body->z - enemy->z), kHeldDistanceLimit);
    if (HeldWeaponIsDangerous(player))
        keep = std::fmax(keep, kDangerousDistance);
    if (bot->target_dist_ > kCloseRangeLimit)
        BotMoveToward(bot, enemy->x, enemy->y);
    else if (bot->target_dist_ >= keep)
        BotWeave(bot);
    else
        BotMoveAway(bot, enemy->x, enemy->y);
}

void BotShoot(BotPlayer *bot)
{
    const Player *player = bot->pl_;
    const MapObject *body = player->map_object_;
    if (player->ready_weapon_ < 0 || player->pending_weapon_ != KWeaponSelectionNoChange ||
        bot->target_dist_ > kFarthestShot)
        return;
    // This limit is a little below the 224 units BotFight tries to keep, so the bot is already
    // retreating before it has to hold its fire.
    if (HeldWeaponIsDangerous(player) && bot->target_dist_ < kDangerousShot)
        return;
    const float f =
        bot->target_dist_ < kShotDistanceUnit ? 1 : bot->target_dist_ / kShotDistanceUnit;
    // The allowed aiming error starts from 90 degrees and shrinks with distance. At 320 units f is
    // 10, and at skill 2 the divisor is 6, which leaves 1.5 degrees; skill 4 leaves 9. The divisor
    // is 1 at skill 4, so it stays positive over the skill range.
    const int64_t limit = static_cast<int64_t>((1073741824.0 / f) / (11 - 2.5 * Skill()));
    // Widened to 64 bits before taking the absolute value, as the most negative 32-bit difference
    // has no positive counterpart.
    const int64_t error =
        std::llabs(static_cast<int64_t>(static_cast<int32_t>(bot->target_angle_ - body->angle)));
    if (error <= limit && std::fabs(bot->target_slope_ - VerticalSlope(body->vertangle)) <= 8 / f)
        bot->attack_ = true;
}

void BotWeave(BotPlayer *bot)
{
    if (bot->weave_time_-- < 0)
    {
        const int r = NonGameRandomShort();
        // One draw in four stands still; otherwise another bit of the same draw picks the side.
        bot->weave_dir_ = (r & 3) == 0 ? 0 : (r & 16) ? -1 : 1;
        // Higher skill changes direction more often: skill 2 gives w = 40 and a time of 40 to 79.
        // At skill 4 w is still 20, so the remainder never divides by zero.
        const int w = 60 - 10 * Skill();
        bot->weave_time_ = w + r % w;
        return;
    }
    if (bot->weave_dir_ == 0)
        return;
    bot->speed_ = BotRunSpeed();
    // Adding 90 degrees is a step to the left, 270 one to the right, measured from the body's
    // present facing.
    bot->move_angle_ = Body(bot)->angle + (bot->weave_dir_ < 0 ? kBAMAngle90 : kBAMAngle270);
}
