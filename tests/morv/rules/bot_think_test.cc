// Bot thinking on a fixture row of rooms in the headless runner: the aim a bot needs before it
// fires by skill, the distance kept with a dangerous weapon, the weapon it chooses, the tic
// command made from its wishes, the dead bot's respawn presses, which attackers become its
// enemy, and the co-operative catch-up with a leader far ahead.

#include "morv/rules/bot_think.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/core/game_settings.h"
#include "morv/rules/bot_maps.h"
#include "morv/rules/bot_nav.h"
#include "morv/rules/bots.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/teleport_and_fit.h"

namespace
{
// Drives single bot functions on a small level and checks the wish fields they leave on the bot,
// or the tic command made from those wishes. The maps are made once for the suite, while each test
// loads the level afresh, so a test may move things about freely. Weapon definitions, the bot
// skill, the game mode and the game state outlive a level and have to be put back. Most tests run
// a table of cases over one bot, resetting before each call the fields that an earlier case could
// have left set.
constexpr int kPlayer1Start = 1, kPlayer2Start = 2, kImp = 3001;
constexpr double kBamPerDegree = 4294967296.0 / 360;

// Rooms A..F in a row and G apart beyond the void; the bot starts in A facing east, an imp
// stands 320 east of it and another alone in G, and player 2 starts in F.
std::vector<BotMap> ThinkingMaps()
{
    // Each letter is a room 256 wide, so A's centre is x 128, F's is 5 * 256 + 128 = 1408 and G's
    // is 7 * 256 + 128 = 1920. The dot leaves a gap without a room, which cuts the sight line to
    // G.
    BotMap row{"MAP01", {"ABCDEF.G"}};
    row.things = {{128, 128, 0, kPlayer1Start},
                  {1408, 128, 180, kPlayer2Start},
                  {448, 128, 180, kImp},
                  {1920, 128, 180, kImp}};
    return {row};
}

// Fixture with the bot in A holding a loaded pistol. Tests tell the two imps apart as near_imp_,
// which can be seen, and far_imp_, which cannot.
class BotThinkingTest : public BotMapsTest
{
protected:
    static void SetUpTestSuite() { StartWithMaps(ThinkingMaps()); }

    void SetUp() override
    {
        BotMapsTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // lines below would run with no level loaded.
        if (IsSkipped())
            return;
        LoadWithBot("MAP01", 2);
        BotAnalyseLevel();
        // Sorted by position, 448 against 1920, so the order in which ThingsOfType lists them does
        // not matter.
        for (MapObject *imp : ThingsOfType(kImp))
            (imp->x < 1000 ? near_imp_ : far_imp_) = imp;
        HoldWeapon("PISTOL");
    }

    void TearDown() override
    {
        // These globals outlive the test; a deathmatch mode or skill left behind would change the
        // results of the tests after it.
        bot_skill.SetInt(2);
        deathmatch = 0;
        game_state = kGameStateNothing;
        BotClearNavigation();
    }

    // The slot holding the weapon, made and owned with ammunition when missing.
    int GiveWeapon(const char *name)
    {
        const WeaponDefinition *weapon = ddf_weapons.FindByName(name);
        Player *player = players[0];
        int free = -1;
        // The whole array is searched before a free slot is used, so a weapon already carried is
        // not given twice. Such a weapon is returned as it is, without new ammunition. At least
        // one slot must be empty when the weapon is missing, or free stays -1 and indexes out of
        // the array.
        for (int slot = 0; slot < kMaximumWeapons; slot++)
        {
            if (player->weapons_[slot].info == weapon)
                return slot;
            if (free < 0 && player->weapons_[slot].info == nullptr)
                free = slot;
        }
        player->weapons_[free].info = weapon;
        player->weapons_[free].owned = true;
        // A negative ammunition type means the weapon uses none, and must not index ammo_.
        if (weapon->ammo_[0] >= 0)
            player->ammo_[weapon->ammo_[0]] = {50, 200};
        return free;
    }
    void HoldWeapon(const char *name)
    {
        // Puts the weapon straight into the hands with no change pending, since BotSelectWeapon
        // chooses nothing while one is.
        players[0]->ready_weapon_ = GiveWeapon(name);
        players[0]->pending_weapon_ = KWeaponSelectionNoChange;
    }

    // The near imp as the enemy, at the given distance straight east.
    void FaceEnemyAt(float distance)
    {
        // The coordinates are written directly, so BotUpdateTargetInfo has to run afterwards for
        // the bot to know the enemy's new place.
        near_imp_->x = body_->x + distance;
        near_imp_->y = body_->y;
        AssignTarget(body_, near_imp_);
        BotUpdateTargetInfo(bot_);
    }

    MapObject *near_imp_ = nullptr;
    MapObject *far_imp_ = nullptr;
};

TEST_F(BotThinkingTest, TheAimNeededToFireNarrowsWithDistanceAndWidensWithSkill)
{
    // A quarter turn / (320 / 32) / (11 - 2.5 x skill).
    const struct
    {
        int skill;
        double widest_degrees;
    } cases[] = {{0, 90.0 / 10 / 11}, {2, 90.0 / 10 / 6}, {4, 90.0 / 10 / 1}};
    FaceEnemyAt(320);
    ASSERT_TRUE(bot_->see_target_);
    for (const auto &c : cases)
    {
        bot_skill.SetInt(c.skill);
        double widest = -1;
        for (double degrees = 0; degrees < 12; degrees += 0.02)
        {
            // The positive side goes first because it sets widest, which the negative side is then
            // compared with; this checks that the cone is symmetrical.
            for (const int side : {1, -1})
            {
                // Goes through a signed integer because converting a negative double straight to
                // an unsigned type is undefined. From int64_t it wraps, so -1 degree becomes 359.
                body_->angle =
                    static_cast<BAMAngle>(static_cast<int64_t>(side * degrees * kBamPerDegree));
                bot_->attack_ = false;
                BotShoot(bot_);
                TicCommand command{};
                FillBotTicCommand(bot_, &command);
                const bool fires = (command.buttons & kButtonAttack) != 0;
                if (fires && side == 1)
                    widest = degrees;
                if (side == -1)
                    EXPECT_EQ(fires, degrees <= widest + 1e-9) << c.skill << " at " << degrees;
            }
        }
        // The tolerance is just over one step: for 0.818 degrees the last firing step is 0.80.
        EXPECT_NEAR(widest, c.widest_degrees, 0.021) << "skill " << c.skill;
    }
}

// The pairs 207 and 209, 223 and 225 bracket two separate limits. Between them, at 209 to 223, the
// bot fires and backs off at once.
TEST_F(BotThinkingTest, ADangerousWeaponIsNeverFiredCloseAndTheBotBacksOff)
{
    HoldWeapon("ROCKET_LAUNCHER");
    body_->angle = 0;
    const struct
    {
        float distance;
        bool fires, backs_off;
    } cases[] = {{100, false, true}, {207, false, true}, {209, true, true},
                 {223, true, true},  {225, true, false}, {600, true, false}};
    for (const auto &c : cases)
    {
        FaceEnemyAt(c.distance);
        bot_->attack_ = false;
        bot_->speed_ = 0;
        // Fixed weave and side-step values keep the move angle predictable: a strafe_dir_ of 0
        // adds no side-step to it.
        bot_->weave_time_ = 10;
        bot_->weave_dir_ = 1;
        bot_->strafe_time_ = 10;
        bot_->strafe_dir_ = 0;
        BotFight(bot_);
        EXPECT_EQ(bot_->attack_, c.fires) << c.distance;
        // The enemy is due east, so backing off means heading west. The signed difference wraps,
        // which lets an angle up to a degree on either side of 180 pass.
        const bool west =
            bot_->speed_ > 0 &&
            std::abs(static_cast<int32_t>(bot_->move_angle_ - kBAMAngle180)) < kBamPerDegree;
        EXPECT_EQ(west, c.backs_off) << c.distance;
        // With weave_dir_ 1 the bot moves at a right angle to the enemy in the east, which is
        // south.
        if (!c.backs_off)
            EXPECT_EQ(bot_->move_angle_, kBAMAngle270) << "weaves " << c.distance;
    }
    // A weapon without that danger fires at any distance.
    HoldWeapon("PISTOL");
    FaceEnemyAt(100);
    bot_->attack_ = false;
    BotShoot(bot_);
    EXPECT_TRUE(bot_->attack_);
}

TEST_F(BotThinkingTest, EqualWeaponsGoToTheHigherSlotAndTheHeldOneKeepsItsPlace)
{
    WeaponDefinition *shotgun = ddf_weapons.FindByName("SHOTGUN");
    WeaponDefinition *chaingun = ddf_weapons.FindByName("CHAINGUN");
    // The priorities belong to the shared definitions, so they are saved here and put back at the
    // end of the test.
    const int shotgun_priority = shotgun->priority_, chaingun_priority = chaingun->priority_;
    const int low = GiveWeapon("SHOTGUN"), high = GiveWeapon("CHAINGUN");
    // The tie cases rest on this slot order, which comes from giving the shotgun first.
    ASSERT_LT(low, high);
    const struct
    {
        int shotgun_priority, chaingun_priority;
        int held;  // a slot, or -1 for the pistol
        int key;   // the key pressed, -1 none
    } cases[] = {
        {9, 9, -1, chaingun->bind_key_},  // the higher slot wins a tie
        {9, 9, low, -1},                  // the held weapon's 2 points keep it
        {9, 9, high, -1},
        {10, 9, high, shotgun->bind_key_},  // 10 points beat them
        {9, 10, -1, chaingun->bind_key_},
    };
    for (const auto &c : cases)
    {
        shotgun->priority_ = c.shotgun_priority;
        chaingun->priority_ = c.chaingun_priority;
        if (c.held < 0)
            HoldWeapon("PISTOL");
        else
            players[0]->ready_weapon_ = c.held;
        // -1 stands for no key, so a choice made in an earlier case cannot pass for this one.
        bot_->weapon_key_ = -1;
        BotSelectWeapon(bot_);
        EXPECT_EQ(bot_->weapon_key_, c.key)
            << c.shotgun_priority << " " << c.chaingun_priority << " held " << c.held;
        EXPECT_GE(bot_->weapon_time_, 20);
        EXPECT_LT(bot_->weapon_time_, 40);
    }
    // An empty weapon is never chosen, nor anything while a change is pending.
    players[0]->ammo_[chaingun->ammo_[0]].num = 0;
    // The last case left the chaingun ahead by 10 to 9, so only its lack of ammunition lets the
    // shotgun win here.
    HoldWeapon("PISTOL");
    bot_->weapon_key_ = -1;
    BotSelectWeapon(bot_);
    EXPECT_EQ(bot_->weapon_key_, shotgun->bind_key_);
    // Nothing else differs from the call before, which chose the shotgun, so the pending change
    // alone holds the choice back.
    players[0]->pending_weapon_ = high;
    bot_->weapon_key_ = -1;
    BotSelectWeapon(bot_);
    EXPECT_EQ(bot_->weapon_key_, -1);
    shotgun->priority_ = shotgun_priority;
    chaingun->priority_ = chaingun_priority;
}

// Turns are the top 16 bits of an angle: 0x10000000 gives 4096. Movement is split along the wished
// angle, not the body's: facing 90 and moving towards 180 at speed 45 gives side -45, so left is
// negative.
TEST_F(BotThinkingTest, TheCommandCarriesTheWishes)
{
    const struct
    {
        BAMAngle body_angle, angle;
        BAMAngle vertangle;
        float look;
        int speed;
        BAMAngle move_angle;
        int weapon_key;
        bool attack, use;
        int turn, mlook, forward, side, buttons;
    } cases[] = {
        {0, 0x10000000, 0, 0, 0, 0, -1, false, false, -4096, 0, 0, 0, 0},
        {0x10000000, 0, 0, 1.0f, 0, 0, -1, false, false, 4096, 8192, 0, 0, 0},
        {0, 0, 0x20000000, -1.0f, 0, 0, -1, false, false, 0, -16384, 0, 0, 0},
        {0, 0, 0, 0, 45, 0, 3, true, false, 0, 0, 45, 0, 0x01 | 0x04 | 0x18},
        {0, kBAMAngle90, 0, 0, 45, kBAMAngle180, 9, false, true, -16384, 0, 0, -45,
         0x02 | 0x04 | 0x48},
        {0, kBAMAngle90, 0, 0, 32, kBAMAngle90 - kBAMAngle90 / 2, -1, false, false, -16384, 0, 22,
         22, 0},
    };
    for (const auto &c : cases)
    {
        body_->angle = c.body_angle;
        body_->vertangle = c.vertangle;
        bot_->angle_ = c.angle;
        bot_->look_ = c.look;
        bot_->speed_ = c.speed;
        bot_->move_angle_ = c.move_angle;
        bot_->weapon_key_ = c.weapon_key;
        bot_->attack_ = c.attack;
        bot_->use_ = c.use;
        TicCommand command{};
        FillBotTicCommand(bot_, &command);
        // The turn is the body's angle less the wished one, hence -4096 when the wish lies
        // 0x10000000 to the left.
        EXPECT_EQ(command.angle_turn, c.turn);
        // look_ is a slope: 1.0 is 45 degrees up, or 8192. From 45 degrees up to a slope of -1.0
        // is a quarter turn down, or -16384.
        EXPECT_NEAR(command.mlook_turn, c.mlook, 1);  // the arctangent may round down
        // Fractions are cut off, not rounded: 32 * cos 45 is 22.6 and gives 22.
        EXPECT_EQ(command.forward_move, c.forward);
        EXPECT_EQ(command.side_move, c.side);
        // Attack is 0x01, use 0x02 and a weapon change 0x04, with the key shifted left by 3: key 3
        // gives 0x18 and key 9 gives 0x48.
        EXPECT_EQ(command.buttons, c.buttons);
        EXPECT_EQ(command.player_index, 0);
        EXPECT_EQ(command.upward_move, 0);
        EXPECT_EQ(command.extended_buttons, 0);
    }
    // Outside a level the command stays empty.
    game_state = kGameStateIntermission;
    bot_->attack_ = true;
    TicCommand command{};
    // Filled beforehand so that a zero afterwards shows the command was cleared, not merely left
    // alone.
    command.buttons = 0xFF;
    BuildBotTicCommand(players[0], bot_, &command);
    EXPECT_EQ(command.buttons, 0);
}

TEST_F(BotThinkingTest, TheBotSkillKeepsWithinNoughtToFour)
{
    // A value out of range becomes 2 rather than the nearest bound: "6" does not give 4. "4.4" is
    // refused too, though its whole part is allowed.
    const struct
    {
        const char *text;
        int value;
        bool warns;
    } cases[] = {
        {"0", 0, false}, {"4", 4, false}, {"6", 2, true}, {"-1", 2, true}, {"4.4", 2, true}};
    for (const auto &c : cases)
    {
        // A new capture for each case keeps an earlier warning from counting.
        MessageCapture capture;
        bot_skill.SetText(c.text);
        EXPECT_EQ(bot_skill.value_, c.value) << c.text;
        EXPECT_EQ(
            capture.Text().find("exceeds lower/upper limits for bot_skill") != std::string::npos,
            c.warns)
            << c.text;
    }
}

TEST_F(BotThinkingTest, ADeadBotAsksToRespawnAboutEvery89Tics)
{
    body_->health = 0;
    int presses = 0;
    // The presses are irregular, so only the average over a long run is checked, about 1129
    // presses here.
    const int tics = 100000;
    for (int tic = 0; tic < tics; tic++)
    {
        BotThink(bot_);
        presses += bot_->use_ ? 1 : 0;
        EXPECT_EQ(bot_->speed_, 0);
    }
    const double interval = static_cast<double>(tics) / presses;
    // 31 / 0.35 is 88.6, and 5 percent allows roughly 84 to 93 tics. With no press at all the
    // interval is infinite and the check fails.
    EXPECT_NEAR(interval, 31 / 0.35, 31 / 0.35 * 0.05);
}

TEST_F(BotThinkingTest, AnAttackerBecomesTheEnemyOnlyWhenSeenNotSteepAndAllowed)
{
    MapObject *other_player = players[1]->map_object_;
    const struct
    {
        const char *name;
        MapObject *attacker;
        float height;  // above the bot, for a steep one 40 away
        int deathmatch_mode;
        bool enemy;
    } cases[] = {
        {"a visible imp", near_imp_, 0, 0, true},
        {"an imp beyond the void", far_imp_, 0, 0, false},
        {"an imp high above", near_imp_, 60, 0, false},
        {"a player in co-operative play", other_player, 0, 0, false},
        {"a player in deathmatch", other_player, 0, 1, true},
        {"the bot itself", body_, 0, 1, false},
    };
    for (const auto &c : cases)
    {
        AssignTarget(body_, nullptr);
        deathmatch = c.deathmatch_mode;
        // The near imp and the other player each serve in more than one case, so their places are
        // saved and put back.
        const float x = c.attacker->x, y = c.attacker->y, z = c.attacker->z;
        if (c.height > 0)
        {
            // 60 up at 40 away is a slope of 1.5, about 56 degrees, which is too steep.
            c.attacker->x = body_->x + 40;
            c.attacker->y = body_->y;
            c.attacker->z = body_->z + c.height;
        }
        else if (c.attacker != far_imp_ && c.attacker != body_)
        {
            // Brought level and near so that only the kind of attacker and the game mode decide.
            // The far imp has to stay in G to remain unseen.
            c.attacker->x = body_->x + 300;
            c.attacker->y = body_->y;
        }
        players[0]->attacker_ = c.attacker;
        BotConsiderAttacker(bot_);
        EXPECT_EQ(body_->target == c.attacker, c.enemy) << c.name;
        if (c.enemy)
            EXPECT_EQ(bot_->see_time_, 35) << c.name;
        c.attacker->x = x;
        c.attacker->y = y;
        c.attacker->z = z;
    }
    // A dead attacker is forgotten.
    AssignTarget(body_, nullptr);
    near_imp_->health = 0;
    players[0]->attacker_ = near_imp_;
    BotConsiderAttacker(bot_);
    EXPECT_EQ(players[0]->attacker_, nullptr);
    EXPECT_EQ(body_->target, nullptr);
}

// The leader in F is 1408 - 128 = 1280 away, beyond the 1024 at which the bot is moved.
TEST_F(BotThinkingTest, ABotFarBehindItsLeaderIsMovedBehindIt)
{
    MapObject *leader = players[1]->map_object_;
    AssignSupport(body_, leader);
    // 1280 away: moved 0.1 radius behind the leader, which faces west.
    bot_->task_ = kBotTaskOpenDoor;
    // The door task set just before shows that the move also drops whatever the bot was doing.
    BotThink(bot_);
    EXPECT_EQ(bot_->task_, kBotTaskNone);
    // Behind a leader facing west is east, hence the plus sign.
    EXPECT_NEAR(body_->x, leader->x + 0.1f * leader->radius, 0.01);
    EXPECT_NEAR(body_->y, leader->y, 0.01);
    EXPECT_EQ(body_->supportobj, leader);

    // Within 1024, or with an enemy, it stays where it is.
    const float cases[][2] = {{leader->x - 1000, 0}, {128, 1}};
    // The first case is 1000 from the leader without an enemy; the second is 1280 away, far enough
    // to be moved, but has one. That enemy is the unseen imp in G, so merely having a target is
    // enough.
    for (const auto &c : cases)
    {
        TeleportThingTo(body_, c[0], 128, body_->floorz);
        AssignTarget(body_, nullptr);
        if (c[1] != 0)
            AssignTarget(body_, far_imp_);
        BotThink(bot_);
        // A catch-up would shift the bot by 1000 or more, so a margin of 1 tells the two apart.
        EXPECT_LT(std::fabs(body_->x - c[0]), 1) << c[0];
    }
}
}  // namespace
