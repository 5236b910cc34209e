// The settings of the running game that the level code reads: the level being played, the
// skill, the deathmatch mode, the pending game action and the pause and network-game flags.
// The game flow sets them when a game or a level starts; the level ticker sets the level-ended
// action. Main thread only.

#pragma once

class LevelDefinition;

constexpr int kSkillNightmare = 4;  // the hardest of the skills 0 to 4

extern const LevelDefinition *current_map;  // null outside a level
extern int game_skill;                      // 0 to 4
extern int deathmatch;  // 0 none or cooperative, 1 deathmatch, 2 the altdeath option

// A pending request of game_action, carried out by the game flow at a safe point of the
// main loop.
enum GameAction : int
{
    kGameActionNothing = 0,
    kGameActionNewGame = 1,
    kGameActionLoadLevel = 2,
    kGameActionLoadGame = 3,
    kGameActionSaveGame = 4,
    kGameActionLevelEnded = 5,  // set by the level ticker when level_time reaches exit_time
    kGameActionNextLevel = 6,
    kGameActionEndGame = 7,
};

// What the screen shows (game_state).
enum GameState : int
{
    kGameStateNothing = 0,  // start-up, between levels, after the game ended
    kGameStateTitleScreen = 1,
    kGameStateLevel = 2,
    kGameStateIntermission = 3,
    kGameStateFinale = 4,
};

extern int game_state;     // GameState
extern int game_action;    // GameAction
extern bool paused;        // the pause flag: the level stands still
extern bool network_game;  // never set by this program: always false

// An RTS menu is open (the trigger scripts open and close it): no trigger runs and a
// single-player level stands still.
extern bool rts_menu_active;
