// Putting the players into a level: the console and display player, the spawn operations
// for level start and respawn from the level's start lists (morv/level/player_start_lists.h),
// the voodoo dolls and friendly dogs, the end-of-level player reset, the old avatars of hub
// saves, and the evaluator of definition condition lists. Main thread only.

#pragma once

#include "morv/world/spawn_point.h"

class ConsoleVariable;
struct ConditionCheck;
struct MapObject;
struct Player;

constexpr float kStartBlockDistance = 8.0f;  // another player this close blocks a start
constexpr int kDogThingNumber = 888;

// player_flags_ bit of the display player (the console and bot bits are in player_record.h).
constexpr int kPlayerFlagDisplay = 2;
// Hyperflag of a body left behind by a hub save (not a definition flag).
constexpr unsigned kHyperFlagOldAvatar = 0x1000;

extern ConsoleVariable dogs;  // friendly dogs at empty players' coop starts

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
