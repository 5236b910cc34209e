// The game's state machine: game_state says what the screen shows, game_action holds a
// pending request (game_settings.h) that DoBigGameStuff carries out at a safe point of each
// main-loop pass, before the frame. Menus, the console, the command line, scripts, the level
// ticker, the intermission and the finale only ever set requests (the Deferred operations
// here and the exits of level_exits.h); nothing else loads levels or games.
//
// Also here: the new-game parameters, the set-up of a new game (InitNew) and of each level
// (DoLoadLevel, SetUpLevel, with the per-level merge of the game flags), the per-tic game step
// (GameTicker) and the game's own input handler (GameResponder, reached through
// morv/core/game_flow_seams.h). Main thread only.

#pragma once

#include <cstdint>

#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/rules/player.h"

class FinaleDefinition;
class LevelDefinition;

constexpr int kEmptyPlayerSlot = 0xFFFF;
constexpr int kPlayerSlotBot = 4;      // NewGameParameters::players_ bit: a bot
constexpr int kPlayerSlotNotLocal = 8;  // with kPlayerSlotBot: never the console player
constexpr int kSaveDescriptionSize = 32;

// A game to start, built by the menus, the command line and the savegame loader.
class NewGameParameters
{
public:
    NewGameParameters();
    NewGameParameters(const NewGameParameters &other);
    NewGameParameters &operator=(const NewGameParameters &other) = delete;
    ~NewGameParameters();

    // Slot 0 a local human, slots 1..bots bots (at most 15).
    void SetLocalPlayerAndBots(int bots);
    // The owned flags become a copy of the given record.
    void CopyFlags(const GameFlags *flags);

    int skill_ = 2;
    int deathmatch_ = 0;
    const LevelDefinition *map_ = nullptr;
    uint64_t random_seed_ = 0;
    int total_players_ = 0;
    int players_[kMaximumPlayers];
    GameFlags *flags_ = nullptr;  // owned; null: the user defaults
    bool level_skip_ = false;     // skip the level's PRE finale
};

extern int current_hub_tag;  // 0 when the map was not entered through a hub exit
extern const LevelDefinition *hub_first_map;
extern NewGameParameters *defer_params;
extern int load_slot;
extern int save_slot;
extern char save_description[kSaveDescriptionSize];
// The flags a game starts each level from: the new game's own or the user defaults, with
// the nightmare forcing applied. Kept so that every level merges from the game's choice.
extern GameFlags game_base_flags;

// The END finale of the level as this exit plays it: without its text after the secret exit
// when the text belongs to the normal exit. Valid until the next call.
const FinaleDefinition *EndFinaleOfExit(const LevelDefinition *level);

void DoBigGameStuff();
void GameTicker();

// Start-up binding of the game-flow seams (morv/core/game_flow_seams.h): the game's input
// responder (GameResponder), the local player's rebirth wait, the screenshot request and the
// emptying of the working save slot. Runs before the directories are set up; running it
// again changes nothing.
void BindGameFlowSeams();

// The action that follows a level's END finale: the next map when the exit chose one, else
// the end of the game and the title (the last map of a game never leaves the player on a
// finished intermission or a played-out level).
int ActionAfterEndFinale();

void DeferredNewGame(const NewGameParameters &params);
void DeferredLoadGame(int slot);
void DeferredSaveGame(int slot, const char *description);
void DeferredEndGame();

// What a slot's "head" file holds, checked in place (the file is opened, its header and
// every chunk verified, and closed again; nothing else is touched).
enum SaveSlotStatus
{
    kSaveSlotEmpty = 0,    // no slot of that number, or no "head" file in it
    kSaveSlotCorrupt = 1,  // the file is there but does not verify
    kSaveSlotValid = 2,
};
SaveSlotStatus VerifySaveSlot(int slot);
// The load and save actions that DoBigGameStuff runs for kGameActionLoadGame and
// kGameActionSaveGame (load_slot, save_slot and save_description say what).
void GameDoLoadGame();
void GameDoSaveGame();

void InitNew(NewGameParameters &params);
void DoLoadLevel();
void SetUpLevel();
// level_game_flags from game_base_flags and the map's forced features (a step of SetUpLevel).
void MergeLevelGameFlags(const LevelDefinition &map);
