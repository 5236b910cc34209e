// Random number generators: the game generator and the non-game (cosmetic) generator.
//
// The game generator decides everything in the simulation (damage, monster choices, spawns).
// Its whole state is one 64-bit counter, so a savegame stores it as a draw index
// (GetGameRandomIndex) and a load or a new game restores it (SetGameRandomIndex); a game is
// then reproducible from its seed. The non-game generator serves everything that must not
// disturb the simulation (sound pitch, menu and finale effects, idle choices); it is keyed
// from the clock at start-up and never saved. Drawing from one never moves the other.
//
// Both are counter based: each draw advances the counter by a fixed odd step and mixes the
// value it had before the step into the result. Main thread only (no locks): the audio
// thread must not draw.

#pragma once

#include <cstdint>

constexpr uint64_t kGameRandomStep = 0x61C8864680B583EBULL;
constexpr uint64_t kNonGameRandomStep = 0x4F1BBCDCBFA54001ULL;
constexpr uint32_t kRandomOutputMultiplier = 0x1CE4E5B9;

extern uint64_t game_random_state;     // index x kGameRandomStep
extern uint64_t nongame_random_state;  // counter, 0 at start-up
extern uint64_t nongame_random_key;    // set once at start-up

// Seeds both generators from the clock; start-up calls it before anything draws.
void InitializeRandom();

// Game generator.
int GameRandomByte();                 // 0..255, one draw
int GameRandomDifference();           // -255..255: first draw minus second draw
bool GameRandomChance(float chance);  // no draw when chance <= 0 (false) or >= 1 (true)
uint64_t GetGameRandomIndex();        // draws made since index 0
void SetGameRandomIndex(uint64_t index);

// Non-game generator.
// Keys it afresh with its counter at 0: the test autopilot keys it from the plan's seed at
// each new game, so that two runs of one plan draw the same cosmetic values (flickering
// lights among them).
void KeyNonGameRandom(uint64_t key);
int NonGameRandomByte();                 // 0..255, one draw
int NonGameRandomShort();                // 0..65535, one draw
bool NonGameRandomChance(float chance);  // no draw when chance <= 0 (false) or >= 1 (true)
