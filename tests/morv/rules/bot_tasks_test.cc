// Bot tasks on a fixture row of rooms: the door a bot opens and the one it gives up on, the
// lift it boards, calls and rides, what items are worth to it by game mode, need and enemy,
// how it closes in on a leader near and far, and how a bot that makes no headway frees
// itself: side-steps, backing off, another task or goal, and rides that go nowhere.

#include "morv/rules/bot_tasks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/core/game_settings.h"
#include "morv/rules/bot_maps.h"
#include "morv/rules/bot_nav.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/player.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/teleport_and_fit.h"

namespace
{
constexpr int kPlayer1Start = 1, kPlayer2Start = 2, kImp = 3001;

// Rooms A, B, C in a row: B is the door or the lift between A and C. The bot starts in A,
// player 2 in C, an imp stands in C.
std::vector<BotMap> TaskMaps()
{
    BotMap row{"MAP01", {"ABC"}};
    row.things = {
        {128, 128, 0, kPlayer1Start}, {640, 200, 180, kPlayer2Start}, {640, 60, 180, kImp}};
    return {row};
}

class BotTasksTest : public BotMapsTest
{
protected:
    static void SetUpTestSuite() { StartWithMaps(TaskMaps()); }

    void SetUp() override
    {
        BotMapsTest::SetUp();
        if (IsSkipped())
            return;
        LoadWithBot("MAP01", 2);
        imp_ = ThingsOfType(kImp).at(0);
        seg_ = SegFromSectorTo(0, 1);
        middle_ = &level_sectors[1];
    }

    void TearDown() override
    {
        if (middle_ != nullptr)
            middle_->ceil_move = middle_->floor_move = nullptr;
        deathmatch = 0;
        BotClearNavigation();
    }

    // The bot at the seg facing across it, with a path start, the seg's node, (for a lift)
    // the exit in B, then the finish in C.
    void StandAtSegWithPath(int kind)
    {
        TeleportThingTo(body_, 230, 128, 0);
        body_->angle = seg_->angle + kBAMAngle90;
        BotPath *path = new BotPath;
        path->nodes_.push_back({body_->x, body_->y, 0, kNavLinkNormal, nullptr});
        path->nodes_.push_back({256, 128, 0, kind, seg_});
        if (kind == kNavLinkLift)
            path->nodes_.push_back({384, 128, middle_->f_h, kNavLinkNormal, nullptr});
        path->nodes_.push_back({640, 128, 0, kNavLinkNormal, nullptr});
        bot_->FreePath();
        bot_->path_ = path;
        bot_->roam_goal_[0] = 640;
        bot_->roam_goal_[1] = 128;
        // The path's first step hands over to the door or lift task.
        ASSERT_EQ(BotFollowPath(bot_, false), kBotPathWalking);
    }

    // One tic of the task with the outputs cleared as BotThink clears them.
    void RunTask(void (*task)(BotPlayer *))
    {
        bot_->use_ = false;
        bot_->speed_ = 0;
        task(bot_);
    }

    MapObject *Spawn(const char *name)
    {
        return SpawnMapObjectUntagged(mapobject_definitions.FindByName(name), 400, 128, 0);
    }

    MapObject *imp_ = nullptr;
    const Seg *seg_ = nullptr;
    sector_t *middle_ = nullptr;
};

TEST_F(BotTasksTest, AtAClosedDoorTheBotPressesUseEveryOtherTicAndGivesUpOnThe177th)
{
    middle_->c_h = middle_->f_h;  // shut, and nothing moves it
    StandAtSegWithPath(kNavLinkDoor);
    ASSERT_EQ(bot_->task_, kBotTaskOpenDoor);
    RunTask(BotDoorTask);  // aligned and near: the wait begins
    ASSERT_EQ(bot_->door_state_, 1);
    int presses = 0, tics = 0;
    bool alternate = true, last = true;
    while (bot_->task_ == kBotTaskOpenDoor && tics < 400)
    {
        RunTask(BotDoorTask);
        tics++;
        presses += bot_->use_;
        if (tics > 1 && bot_->use_ == last)
            alternate = false;
        last = bot_->use_;
    }
    EXPECT_EQ(tics, 177);
    EXPECT_TRUE(alternate);
    EXPECT_EQ(presses, 88);
    EXPECT_EQ(bot_->path_, nullptr);  // a failure drops the path and the goal
    EXPECT_EQ(bot_->roam_goal_[0], 0);
}

TEST_F(BotTasksTest, TheDoorTaskEndsOnceTheCeilingIsMoreThan56Up)
{
    plane_move_t opening;
    opening.direction = 1;
    plane_move_t closing;
    closing.direction = -1;
    const struct
    {
        float ceiling;
        plane_move_t *mover;
        bool done, presses;
    } cases[] = {{56, nullptr, false, true},
                 {57, nullptr, true, false},
                 {20, &opening, false, false},
                 {80, &opening, true, false},
                 {80, &closing, false, true}};
    for (const auto &c : cases)
    {
        middle_->c_h = middle_->f_h + c.ceiling;
        middle_->ceil_move = c.mover;
        StandAtSegWithPath(kNavLinkDoor);
        RunTask(BotDoorTask);
        bool pressed = false;
        for (int tic = 0; tic < 2 && bot_->task_ == kBotTaskOpenDoor; tic++)
        {
            RunTask(BotDoorTask);
            pressed |= bot_->use_;
        }
        EXPECT_EQ(bot_->task_ == kBotTaskNone, c.done) << c.ceiling;
        EXPECT_EQ(pressed, c.presses) << c.ceiling;
        if (c.done)
        {
            ASSERT_NE(bot_->path_, nullptr);
            EXPECT_EQ(bot_->path_->current_, 2u);  // past the door node
        }
        middle_->ceil_move = nullptr;
    }
}

TEST_F(BotTasksTest, ALiftIsBoardedWhenLowCalledWhenHighAndRiddenToItsExit)
{
    const struct
    {
        float lift_floor;
        bool boards;
    } cases[] = {{16, true}, {23.9f, true}, {24, false}, {64, false}};
    for (const auto &c : cases)
    {
        middle_->f_h = c.lift_floor;
        middle_->c_h = c.lift_floor + 128;
        StandAtSegWithPath(kNavLinkLift);
        ASSERT_EQ(bot_->task_, kBotTaskUseLift);
        RunTask(BotLiftTask);
        ASSERT_EQ(bot_->lift_state_, 1) << c.lift_floor;
        RunTask(BotLiftTask);
        EXPECT_EQ(bot_->lift_state_ == 2, c.boards) << c.lift_floor;
        if (c.boards)
        {
            EXPECT_EQ(bot_->path_->current_, 2u);  // the lift exit
            EXPECT_EQ(bot_->lift_time_, 350);
            continue;
        }
        bool pressed = bot_->use_;
        RunTask(BotLiftTask);
        EXPECT_NE(bot_->use_, pressed) << "every other tic, " << c.lift_floor;
        pressed |= bot_->use_;
        EXPECT_TRUE(pressed) << c.lift_floor;
    }

    // The ride: slower, straight at the exit, timed anew while the lift stops, over when
    // the lift has no mover.
    middle_->f_h = 0;
    middle_->c_h = 128;
    StandAtSegWithPath(kNavLinkLift);
    RunTask(BotLiftTask);
    RunTask(BotLiftTask);
    ASSERT_EQ(bot_->lift_state_, 2);
    plane_move_t mover;
    mover.direction = 1;
    middle_->floor_move = &mover;
    RunTask(BotLiftTask);
    EXPECT_EQ(bot_->lift_time_, 349);
    EXPECT_EQ(bot_->speed_, BotLiftRideSpeed());
    EXPECT_EQ(bot_->move_angle_, AngleFromPoints(body_->x, body_->y, 384, 128));
    mover.direction = 0;
    RunTask(BotLiftTask);
    EXPECT_EQ(bot_->lift_time_, 350);
    middle_->floor_move = nullptr;
    RunTask(BotLiftTask);
    EXPECT_EQ(bot_->task_, kBotTaskNone);
    ASSERT_NE(bot_->path_, nullptr);
    EXPECT_EQ(bot_->path_->current_, 3u);  // past the exit

    // A ride that ends below the lift's floor drops the path.
    middle_->f_h = 16;
    StandAtSegWithPath(kNavLinkLift);
    RunTask(BotLiftTask);
    RunTask(BotLiftTask);
    ASSERT_EQ(bot_->lift_state_, 2);
    RunTask(BotLiftTask);
    EXPECT_EQ(bot_->task_, kBotTaskNone);
    EXPECT_EQ(bot_->path_, nullptr);
}

TEST_F(BotTasksTest, ItemsAreValuedByGameModeNeedAndEnemy)
{
    Player *player = players[0];
    const int bullets = 0, shells = 1;
    int shotgun_slot = -1;
    const struct
    {
        const char *item;
        int deathmatch_mode;
        bool enemy, owns_shotgun;
        int bullets, shells;
        float health;
        float value;
    } cases[] = {
        // Outside deathmatch armour, powerups and ammunition limits are never wanted.
        {"GREEN_ARMOUR", 0, false, false, 50, 0, 100, -1},
        {"BLURSPHERE", 0, false, false, 50, 0, 100, -1},
        {"BACKPACK", 0, false, false, 0, 0, 100, -1},
        {"SHOTGUN", 0, false, false, 50, 0, 100, 60},  // an unowned weapon first: its goal value
        {"SHOTGUN", 0, false, true, 50, 0, 100, -1},
        {"SHOTGUN", 1, false, true, 50, 0, 100, -1},
        {"SHOTGUN", 2, false, true, 50, 0, 100, 35},  // deathmatch 2: by its shells
        {"SHOTGUN", 2, false, true, 50, 10, 100, 10},
        {"CLIP", 1, false, false, 0, 0, 100, 35},
        {"CLIP", 1, false, false, 10, 0, 100, 10},
        {"CLIP", 1, true, false, 10, 0, 100, -1},
        {"CLIP", 1, true, false, 0, 0, 100, 35},
        {"CLIP", 0, false, false, 10, 0, 100, 10},  // below a quarter of 200
        {"CLIP", 0, false, false, 50, 0, 100, -1},
        {"HEALTH_POTION", 0, false, false, 50, 0, 19, 2},
        {"HEALTH_POTION", 0, false, false, 50, 0, 20, -1},
        {"MEDIKIT", 0, false, false, 50, 0, 60, 30},
        {"MEDIKIT", 0, true, false, 50, 0, 60, -1},
        {"MEDIKIT", 0, true, false, 50, 0, 40, 120},
        {"MEDIKIT", 0, false, false, 50, 0, 100, -1},
        {"GREEN_ARMOUR", 1, false, false, 50, 0, 100, 20},
        {"GREEN_ARMOUR", 1, true, false, 50, 0, 100, -1},
    };
    for (const auto &c : cases)
    {
        deathmatch = c.deathmatch_mode;
        AssignTarget(body_, c.enemy ? imp_ : nullptr);
        if (c.owns_shotgun && shotgun_slot < 0)
        {
            shotgun_slot = 10;
            player->weapons_[shotgun_slot].info = ddf_weapons.FindByName("SHOTGUN");
        }
        if (shotgun_slot >= 0)
            player->weapons_[shotgun_slot].owned = c.owns_shotgun;
        player->ammo_[bullets] = {c.bullets, 200};
        player->ammo_[shells] = {c.shells, 50};
        player->health_ = body_->health = c.health;
        MapObject *item = Spawn(c.item);
        EXPECT_EQ(BotEvaluateItem(bot_, item), c.value)
            << c.item << " dm " << c.deathmatch_mode << " enemy " << c.enemy << " health "
            << c.health;
    }
}

TEST_F(BotTasksTest, ArmourIsWantedOnlyWhenItWouldGiveSomething)
{
    Player *player = players[0];
    const Benefit green{nullptr, kBenefitTypeArmour, {1}, 100, 100};
    const struct
    {
        float green_points, blue_points;
        uint32_t flags;
        bool takes;
    } cases[] = {{0, 0, 0, true},    {100, 0, 0, false},    {50, 0, 0, true},
                 {0, 100, 0, false}, {100, 0, 0x80, false}, {99, 0, 0x80, true}};
    for (const auto &c : cases)
    {
        player->armours_[0] = 0;
        player->armours_[1] = c.green_points;
        player->armours_[2] = c.blue_points;
        UpdateTotalArmour(player);
        EXPECT_EQ(BotCanTakeArmour(bot_, &green, c.flags), c.takes)
            << c.green_points << " " << c.blue_points;
    }
}

TEST_F(BotTasksTest, AVisibleLeaderNearIsApproachedAtOnceAndOneFartherOnlyWithoutAPath)
{
    MapObject *leader = players[1]->map_object_;
    AssignSupport(body_, leader);
    const struct
    {
        float distance;
        bool with_path;
        bool approaches;
    } cases[] = {{150, false, true}, {150, true, true}, {300, false, true}, {300, true, false}};
    for (const auto &c : cases)
    {
        TeleportThingTo(leader, body_->x + c.distance, body_->y, 0);
        leader->angle = 0;
        bot_->near_leader_ = false;
        bot_->FreePath();
        bot_->roam_time_ = 20;
        if (c.with_path)
        {
            bot_->path_ = new BotPath;
            bot_->path_->nodes_ = {{body_->x, body_->y, 0, 0, nullptr},
                                   {body_->x, body_->y + 100, 0, 0, nullptr}};
            bot_->path_time_ = 200;
        }
        bot_->speed_ = 0;
        bot_->strafe_time_ = 10;
        bot_->strafe_dir_ = 0;
        BotFollowLeader(bot_);
        // The spot 8 radii behind the leader, which faces east.
        const BAMAngle to_spot =
            AngleFromPoints(body_->x, body_->y, leader->x - 8 * leader->radius, leader->y);
        EXPECT_GT(bot_->speed_, 0) << c.distance;
        EXPECT_EQ(bot_->move_angle_ == to_spot, c.approaches)
            << c.distance << " path " << c.with_path;
        EXPECT_EQ(bot_->near_leader_, c.distance < 160) << c.distance;
    }
}

// A bot whose body never moves is as pinned as one against a wall corner: walking its item
// path it tries the large side-step one way at 35 tics without headway and the other at 52,
// starts backing off at 70, backs away from the node for 18 tics and then gives up the item,
// which it does not seek again while it is shunned.
TEST_F(BotTasksTest, APinnedBotTriesBothSideStepsBacksOffAndShunsItsItem)
{
    deathmatch = 1;
    middle_->c_h = middle_->f_h;  // B shut: nobody sees through
    MapObject *item =
        SpawnMapObjectUntagged(mapobject_definitions.FindByName("SHOTGUN"), 640, 160, 0);
    TeleportThingTo(body_, 230, 128, 0);
    bot_->FreePath();
    bot_->path_ = new BotPath;
    bot_->path_->nodes_ = {{230, 128, 0, 0, nullptr}, {640, 160, 0, 0, nullptr}};
    bot_->path_time_ = 1000;
    bot_->task_ = kBotTaskGetItem;
    bot_->strafe_dir_ = 0;
    AssignTracer(body_, item);

    int side_at_35 = 0, side_at_52 = 0, backing_from = -1, tic = 0;
    bool moved_away = true;
    for (; tic < 200 && body_->tracer == item; tic++)
    {
        BotThink(bot_);
        if (tic == 34)
        {
            EXPECT_EQ(bot_->back_off_time_, 0);
        }
        if (tic == 35)
            side_at_35 = bot_->strafe_dir_;
        if (tic == 52)
            side_at_52 = bot_->strafe_dir_;
        if (backing_from < 0 && bot_->back_off_time_ > 0)
            backing_from = tic;
        else if (backing_from >= 0 && bot_->speed_ > 0)
        {
            // Away from the node, give or take the large side-step (and a degree for the
            // fast angle approximation).
            const int32_t off = static_cast<int32_t>(bot_->move_angle_ -
                                                     AngleFromPoints(640, 160, body_->x, body_->y));
            moved_away &= std::abs(static_cast<int64_t>(off)) <= 715827876 + 11930465;
        }
    }
    EXPECT_EQ(std::abs(side_at_35), 2);
    EXPECT_EQ(side_at_52, -side_at_35);
    EXPECT_EQ(backing_from, 70);
    EXPECT_EQ(tic, 89);  // 18 tics of backing off, then the item is given up
    EXPECT_TRUE(moved_away);
    EXPECT_NE(body_->tracer, item);
    EXPECT_TRUE(BotShunsSpot(bot_, 640, 160));
    EXPECT_FALSE(BotShunsSpot(bot_, 640, 200));

    // With B open the item is found again, but not while it is shunned.
    middle_->c_h = middle_->f_h + 128;
    BotAnalyseLevel();
    MapObject *found = nullptr;
    TeleportThingTo(body_, 500, 128, 0);
    EXPECT_EQ(FindBotItem(bot_, 1024, &found), nullptr);
    bot_->shun_time_ = 0;
    BotPath *path = FindBotItem(bot_, 1024, &found);
    EXPECT_NE(path, nullptr);
    EXPECT_EQ(found, item);
    delete path;
}

TEST_F(BotTasksTest, HeadwayIsEightUnitsNearerAndANewPointStartsAfresh)
{
    TeleportThingTo(body_, 128, 128, 0);
    const struct
    {
        float x, y;  // the point
        float d;     // the distance to it now
        int tics;
    } steps[] = {{640, 128, 512, 0}, {640, 128, 512, 1}, {640, 128, 505, 2}, {640, 128, 503.9f, 0},
                 {640, 128, 497, 1}, {600, 128, 470, 0}, {600, 128, 470, 1}};
    bot_->headway_time_ = -1;
    for (const auto &step : steps)
        EXPECT_EQ(BotTicsWithoutHeadway(bot_, step.x, step.y, step.d), step.tics)
            << step.x << " " << step.d;

    // A watch not kept up for a tic is dropped: an old count does not carry over.
    bot_->headway_kept_ = false;
    BotThink(bot_);
    EXPECT_EQ(BotTicsWithoutHeadway(bot_, 600, 128, 470), 0);
}

TEST_F(BotTasksTest, TheWayThatPinnedTheBotIsGivenUpByWhatItWasDoing)
{
    // A door (or lift) task fails: no task, no path, no goal.
    StandAtSegWithPath(kNavLinkDoor);
    ASSERT_EQ(bot_->task_, kBotTaskOpenDoor);
    bot_->back_off_time_ = 1;
    BotBackOff(bot_);
    EXPECT_EQ(bot_->back_off_time_, 0);
    EXPECT_EQ(bot_->task_, kBotTaskNone);
    EXPECT_EQ(bot_->path_, nullptr);
    EXPECT_EQ(bot_->roam_goal_[0], 0);

    // Roaming: the goal is shunned and kept, so that the next goal is picked away from it,
    // and the next pick comes at once.
    const struct
    {
        bool leader;
    } cases[] = {{false}, {true}};
    for (const auto &c : cases)
    {
        bot_->shun_time_ = 0;
        AssignSupport(body_, c.leader ? players[1]->map_object_ : nullptr);
        bot_->path_ = new BotPath;
        bot_->path_->nodes_ = {{128, 128, 0, 0, nullptr}, {640, 128, 0, 0, nullptr}};
        bot_->roam_goal_[0] = 640;
        bot_->roam_goal_[1] = 128;
        BotTakeAnotherWay(bot_);
        EXPECT_EQ(bot_->path_, nullptr) << c.leader;
        EXPECT_EQ(bot_->roam_goal_[0], 640) << c.leader;
        EXPECT_EQ(BotShunsSpot(bot_, 640, 128), !c.leader);
        if (c.leader)
        {
            EXPECT_TRUE(bot_->roam_time_ >= 10 && bot_->roam_time_ < 20) << bot_->roam_time_;
        }
        else
        {
            EXPECT_EQ(bot_->roam_time_, 0);
        }
    }
    AssignSupport(body_, nullptr);
}

// The ride counted again while the lift stops or goes down still ends: after 140 tics that
// bring the bot no nearer to the exit, or at once when the lift, having carried it up from
// the step, goes down again. Going down while still low is waited out, as before, and a
// lift carrying the bot up keeps it riding.
TEST_F(BotTasksTest, ARideThatGoesNowhereEnds)
{
    plane_move_t mover;
    const struct
    {
        int direction;
        float lift_floor;  // while riding
        float rise;        // the body lifted by this much at tic 100
        int ends_at;       // -1: still riding after 250 tics
    } cases[] = {{0, 0, 0, 141},   {0, 0, 9, 241}, {0, 0, 7, 141},
                 {-1, 10, 0, 141}, {-1, 24, 0, 0}, {1, 30, 0, -1}};
    for (const auto &c : cases)
    {
        middle_->f_h = 0;
        middle_->c_h = 256;
        middle_->floor_move = nullptr;
        StandAtSegWithPath(kNavLinkLift);
        RunTask(BotLiftTask);
        RunTask(BotLiftTask);
        ASSERT_EQ(bot_->lift_state_, 2);
        // At the exit's x and y, 128 below it.
        bot_->path_->nodes_[2].z = 128;
        TeleportThingTo(body_, 384, 128, 0);
        mover.direction = c.direction;
        middle_->floor_move = &mover;
        middle_->f_h = c.lift_floor;
        int tic = 0;
        for (; tic < 250 && bot_->task_ == kBotTaskUseLift; tic++)
        {
            if (tic == 100)
                body_->z += c.rise;
            if (c.direction > 0)
                body_->z += 0.5f;  // carried up
            RunTask(BotLiftTask);
        }
        const int ended = bot_->task_ == kBotTaskUseLift ? -1 : tic - 1;
        EXPECT_EQ(ended, c.ends_at) << c.direction << " " << c.lift_floor << " " << c.rise;
        if (ended >= 0)
        {
            EXPECT_EQ(bot_->path_, nullptr);  // a failure
        }
        body_->z = 0;
        bot_->task_ = kBotTaskNone;
    }
    middle_->floor_move = nullptr;
    middle_->f_h = 0;
    middle_->c_h = 128;
}

// With no goal it can reach, a roaming bot walks to a reachable area at least 256 away rather
// than stand; with B shut it can reach no other area and stands as before.
TEST_F(BotTasksTest, ARoamingBotWithNoWayToAGoalWalksSomewhereItCanReach)
{
    const struct
    {
        float b_ceiling;
        bool walks;
    } cases[] = {{128, true}, {0, false}};
    for (const auto &c : cases)
    {
        middle_->c_h = middle_->f_h + c.b_ceiling;
        BotAnalyseLevel();
        nav_goals.clear();
        TeleportThingTo(body_, 128, 128, 0);
        bot_->FreePath();
        bot_->task_ = kBotTaskNone;
        bot_->roam_time_ = -1;
        BotRoam(bot_);
        EXPECT_EQ(bot_->roam_goal_[0], 0);
        ASSERT_EQ(bot_->path_ != nullptr, c.walks) << c.b_ceiling;
        if (!c.walks)
            continue;
        // To B or C, which lie 256 and more from the bot.
        const BotPathNode &end = bot_->path_->nodes_.back();
        EXPECT_GE(DistanceBetweenPoints(128, 128, end.x, end.y), 256);
        EXPECT_GT(end.x, 256);
        EXPECT_GT(bot_->path_time_, 0);
    }
    middle_->c_h = middle_->f_h + 128;
}
}  // namespace
