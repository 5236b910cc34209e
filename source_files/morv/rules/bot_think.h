// Bot thinking: the record of a computer-driven player, its creation and level hooks, and
// the builder that fills the player's tic command from the bot's wishes.
//
// A bot is an ordinary Player whose builder (build_command_) is the bot builder and whose
// builder data is its BotPlayer. Once per tic the builder runs BotThink, which picks an
// enemy and a leader, chooses a weapon, aims, fires and moves (or runs the task of
// bot_tasks.h), and turns the wishes (face this angle, look at this slope, move this way at
// this speed, fire, use, switch to this weapon) into the command; the player then moves and
// fires as a human would. Bots draw only the non-game generator, so they never shift the
// simulation's random sequence. The record lives as long as its player (DestroyAllPlayers
// frees it). Main thread only.

#pragma once

#include "kri/bam_angle.h"
#include "morv/core/tic_command.h"

class BotPath;
struct MapObject;
struct Player;
struct Seg;

// task_ values.
enum BotTask
{
    kBotTaskNone = 0,
    kBotTaskGetItem = 1,
    kBotTaskOpenDoor = 2,
    kBotTaskUseLift = 3,
};

struct BotPlayer
{
    // At every spawn of the bot's body: no task, goal or path, new timers.
    void Respawn();
    // Deletes the path and sets it to none.
    void FreePath();

    Player *pl_ = nullptr;
    int task_ = kBotTaskNone;
    BAMAngle angle_ = 0;  // the facing wanted
    float look_ = 0;      // the view slope wanted
    int strafe_dir_ = 0;  // -2..2: the sidestep added to movement toward a point
    int strafe_time_ = 0;
    int weave_dir_ = 0;  // -1, 0 or 1: the sidestep while fighting
    int weave_time_ = 0;
    int see_time_ = 0;  // tics the enemy may stay unseen
    bool see_target_ = false;
    BAMAngle target_angle_ = 0;
    float target_slope_ = 0;
    float target_dist_ = 0;
    int dead_time_ = 0;
    int look_time_ = 0;
    int weapon_time_ = 0;
    float last_x_ = 0, last_y_ = 0;
    bool stuck_ = false;
    bool near_leader_ = false;
    BotPath *path_ = nullptr;  // owned
    float roam_goal_[3] = {};  // all zero: none
    int path_time_ = 0;
    int roam_time_ = 0;
    int item_time_ = 0;
    int door_state_ = 0;
    int door_time_ = 0;
    const Seg *door_seg_ = nullptr;
    int lift_state_ = 0;
    int lift_time_ = 0;
    const Seg *lift_seg_ = nullptr;
    int speed_ = 0;  // 0: no movement this tic
    BAMAngle move_angle_ = 0;
    bool attack_ = false;
    bool use_ = false;
    int weapon_key_ = -1;  // -1: no weapon change

    // The headway watch: the point the bot walks to (a path node, a door's or lift's node,
    // a lift's exit), the nearest it came to it and the tics since it last came nearer;
    // headway_time_ -1 when no point is watched. A watch not kept up for a tic is dropped.
    float headway_x_ = 0, headway_y_ = 0;
    float headway_best_ = 0;
    int headway_time_ = -1;
    bool headway_kept_ = false;
    int back_off_time_ = 0;  // tics left of backing away from the watched point
    // An item given up on: items at this spot are not sought while shun_time_ runs.
    float shun_x_ = 0, shun_y_ = 0;
    int shun_time_ = 0;
};

// Makes the player a bot: its record, the bot builder, the bot flag and, unless keep_name
// is set, the name "Bot<n>".
void CreateBot(Player *player, bool keep_name);
// Frees the player's bot record (nothing for a player without one).
void DestroyBot(Player *player);
// After a level is loaded: the navigation graph, when any player is a bot.
void BotBeginLevel();
// When a level ends: every bot's path freed, then the graph.
void BotEndLevel();
// The bot builder: BotThink, then the command from the wishes (nothing outside a level).
void BuildBotTicCommand(Player *player, void *data, TicCommand *command);
// The buttons, weapon key, turn, look and moves of the record's wishes, into a cleared
// command.
void FillBotTicCommand(const BotPlayer *bot, TicCommand *command);

// One tic of the bot's thinking; the steps below are its parts.
void BotThink(BotPlayer *bot);
void BotConsiderAttacker(BotPlayer *bot);
void BotUpdateTargetInfo(BotPlayer *bot);
void BotLookAround(BotPlayer *bot);
void BotSelectWeapon(BotPlayer *bot);
void BotTurnToward(BotPlayer *bot, BAMAngle angle, float slope, bool fighting);
void BotMoveToward(BotPlayer *bot, float x, float y);
void BotMoveAway(BotPlayer *bot, float x, float y);
void BotFight(BotPlayer *bot);
void BotShoot(BotPlayer *bot);
void BotWeave(BotPlayer *bot);

// The tics since the bot last came nearer to the point by a few units, d being its distance
// to it now; a new point starts the count at 0.
int BotTicsWithoutHeadway(BotPlayer *bot, float x, float y, float d);
// The watch over walking to a point: after a second without headway the bot tries the large
// side-steps one way and the other; after two it starts to back off.
void BotWatchHeadway(BotPlayer *bot, float x, float y);
// The running speed of bot_skill; riding a lift the slower one.
int BotRunSpeed();
int BotLiftRideSpeed();
