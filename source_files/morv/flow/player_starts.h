// Putting the players into a level: the four start lists the level loader fills, the body
// queue, the console and display player, the spawn operations for level start and respawn,
// the voodoo dolls and friendly dogs, the end-of-level player reset, the old avatars of hub
// saves, and the evaluator of definition condition lists.
//
// The start lists live for one level: the loader empties them (ClearPlayerStarts) and refills
// them thing by thing. A coop start of a player number already listed pushes the earlier one
// onto the voodoo-doll list, so the last start of each number is the real one. Main thread
// only.

#pragma once

#include <vector>

#include "morv/world/spawn_point.h"

class ConsoleVariable;
struct ConditionCheck;
struct MapObject;
struct Player;

constexpr int kBodyQueueSize = 50;
constexpr float kStartBlockDistance = 8.0f;  // another player this close blocks a start
constexpr int kDogThingNumber = 888;

// player_flags_ bit of the display player (the console and bot bits are in player.h).
constexpr int kPlayerFlagDisplay = 2;
// Hyperflag of a body left behind by a hub save (not a definition flag).
constexpr unsigned kHyperFlagOldAvatar = 0x1000;

extern ConsoleVariable dogs;  // friendly dogs at empty players' coop starts

extern std::vector<spawnpoint_t> coop_starts;
extern std::vector<spawnpoint_t> deathmatch_starts;
extern std::vector<spawnpoint_t> voodoo_doll_starts;
extern std::vector<spawnpoint_t> hub_starts;

void ClearPlayerStarts();
void ClearBodyQueue();
void AddCoopStart(const spawnpoint_t &point);
void AddDeathmatchStart(const spawnpoint_t &point);
void AddVoodooDollStart(const spawnpoint_t &point);
void AddHubStart(const spawnpoint_t &point);
// The coop start whose definition has this player number, or null.
spawnpoint_t *FindCoopPlayerStart(int number);

void SetConsolePlayer(int slot);
void SetDisplayPlayer(int slot);
void CycleDisplayPlayer();

MapObject *P_SpawnPlayer(Player *player, const spawnpoint_t *point, bool is_hub);
// False when another player's object stands within 8 units of the start on both axes.
bool SpawnPlayerAtStart(Player *player, const spawnpoint_t *point);
void SpawnDeathmatchPlayer(Player *player);
void SpawnCoopPlayer(Player *player);
void SpawnHubPlayer(Player *player, int tag);
// The spawn the game asks for: a deathmatch start, else the current hub's start when in a
// hub, else the player's cooperative start.
void SpawnPlayerForGame(Player *player);
void P_SpawnVoodooDoll(Player *player);
void SpawnDog(int slot);
// After every level set-up: every player spawned, the console player made the display player.
void SpawnInitialPlayers();

// The reset of every player when a level ends; to_hub keeps powers and keys.
void PlayerFinishLevel(Player *player, bool to_hub);

void MarkOldAvatars();
void RemoveOldAvatars();

// True when every condition of the list holds for the object (and its player).
bool CheckConditions(const MapObject *mo, const ConditionCheck *conditions);
