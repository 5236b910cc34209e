// Random number generators: two Weyl-sequence counters with a shared output mix.

#include "morv/core/random.h"

#include <cstdlib>

#include "morv/core/system.h"

uint64_t game_random_state = 0;
uint64_t nongame_random_state = 0;
uint64_t nongame_random_key = 0;

namespace
{
// The inverse of kGameRandomStep modulo 2^64: turns a state back into its draw index.
constexpr uint64_t kGameRandomStepInverse = 0x0E217C1E66C88CC3ULL;
static_assert(kGameRandomStep * kGameRandomStepInverse == 1, "step inverse is wrong");

// The low 32 bits of (x ^ (x >> 33)), multiplied (mod 2^32) by the output multiplier.
uint32_t MixCounter(const uint64_t counter)
{
    const uint32_t mixed = static_cast<uint32_t>(counter ^ (counter >> 33));
    return mixed * kRandomOutputMultiplier;
}

uint32_t DrawGame()
{
    const uint64_t counter = game_random_state;
    game_random_state += kGameRandomStep;
    return MixCounter(counter);
}

uint32_t DrawNonGame()
{
    const uint64_t counter = nongame_random_state ^ nongame_random_key;
    nongame_random_state += kNonGameRandomStep;
    return MixCounter(counter);
}

int ByteOf(const uint32_t draw)
{
    return static_cast<int>(draw & 0xFF);
}

// Certain outcomes take no draw, so they never move the sequence.
bool DecideChance(const float chance, uint32_t (*draw)())
{
    if (chance <= 0)
        return false;
    if (chance >= 1)
        return true;
    const long double threshold = ByteOf(draw()) / 255.0L;
    return chance > threshold;
}
}  // namespace

void InitializeRandom()
{
    std::srand(static_cast<unsigned>(GetMicroseconds() & 0xFFFFFFFF));
    const int64_t seed = std::rand();
    game_random_state = static_cast<uint64_t>(seed) * kGameRandomStep;
    nongame_random_key = game_random_state;
    nongame_random_state = 0;
}

int GameRandomByte()
{
    return ByteOf(DrawGame());
}

int GameRandomDifference()
{
    const int first = GameRandomByte();
    return first - GameRandomByte();
}

bool GameRandomChance(const float chance)
{
    return DecideChance(chance, DrawGame);
}

uint64_t GetGameRandomIndex()
{
    return game_random_state * kGameRandomStepInverse;
}

void SetGameRandomIndex(const uint64_t index)
{
    game_random_state = index * kGameRandomStep;
}

void KeyNonGameRandom(const uint64_t key)
{
    nongame_random_key = key;
    nongame_random_state = 0;
}

int NonGameRandomByte()
{
    return ByteOf(DrawNonGame());
}

int NonGameRandomShort()
{
    return static_cast<int>(DrawNonGame() & 0xFFFF);
}

bool NonGameRandomChance(const float chance)
{
    return DecideChance(chance, DrawNonGame);
}
