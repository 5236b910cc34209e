// The game and non-game random generators: sequence, index, chance and independence.

#include "morv/core/random.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The last two values need more than 31 bits, and the largest fills all 64, so an index narrowed
// anywhere between setting and reading would come back changed.
TEST(GameRandomTest, IndexSurvivesSaveAndRestore)
{
    for (const uint64_t index : {0ULL, 1ULL, 12345ULL, 0x7FFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL})
    {
        SetGameRandomIndex(index);
        EXPECT_EQ(GetGameRandomIndex(), index);
    }
}

TEST(GameRandomTest, IndexCountsDraws)
{
    // From 1000 the first three calls take 1 + 2 + 1 draws, giving 1004. The four chances at or
    // below 0 and at or above 1 must add nothing, or the index would end higher.
    SetGameRandomIndex(1000);
    GameRandomByte();        // 1
    GameRandomDifference();  // 2
    GameRandomChance(0.5f);  // 1
    GameRandomChance(0.0f);  // certain outcomes take no draw
    GameRandomChance(1.0f);
    GameRandomChance(-3.0f);
    GameRandomChance(7.0f);
    EXPECT_EQ(GetGameRandomIndex(), 1004u);
}

TEST(GameRandomTest, SequenceIsFixedByTheIndex)
{
    // Savegames and demos depend on these exact values.
    struct Case
    {
        uint64_t index;
        int bytes[4];
    };
    // The first two rows overlap: index 1 starts with the 136 that index 0 gives second. A draw
    // therefore returns the byte for the current index and then moves one on.
    const Case cases[] = {
        {0, {0, 136, 16, 104}},  // index 0 is the mix of 0
        {1, {136, 16, 104, 217}},
        {12345, {177, 219, 17, 64}},
    };
    for (const Case &c : cases)
    {
        SetGameRandomIndex(c.index);
        for (const int expected : c.bytes)
            EXPECT_EQ(GameRandomByte(), expected) << "from index " << c.index;
    }
}

TEST(GameRandomTest, DifferenceIsFirstDrawMinusSecond)
{
    // Index 12345 yields 177, 219, 17, 64, so the differences are -42 and -47. Subtracting in the
    // other order would flip both signs.
    SetGameRandomIndex(12345);
    EXPECT_EQ(GameRandomDifference(), 177 - 219);
    EXPECT_EQ(GameRandomDifference(), 17 - 64);
}

TEST(GameRandomTest, ChanceIsTrueForBytesBelowChanceTimes255)
{
    struct Case
    {
        float chance;
        int largest_true_byte;
    };
    // The limit is the chance times 255: 0.5 gives 127.5, so byte 127 is true and 128 false. 0.001
    // gives 0.255, which only byte 0 is below, and 0.999 gives 254.745, which only byte 255 fails.
    const Case cases[] = {{0.5f, 127}, {0.001f, 0}, {0.9f, 229}, {0.999f, 254}};
    // Enough indices to meet every byte value; each chance is checked against the byte that
    // the same draw gives.
    bool seen[256] = {};
    for (uint64_t index = 0; index < 4000; ++index)
    {
        SetGameRandomIndex(index);
        const int byte = GameRandomByte();
        seen[byte] = true;
        for (const Case &c : cases)
        {
            // Each draw moves the index, so it is put back before every chance to meet the same
            // byte again.
            SetGameRandomIndex(index);
            EXPECT_EQ(GameRandomChance(c.chance), byte <= c.largest_true_byte)
                << "byte " << byte << " chance " << c.chance;
        }
    }
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_TRUE(seen[byte]) << "byte " << byte << " never drawn";
}

TEST(GameRandomTest, NonGameDrawsLeaveTheGameGeneratorAlone)
{
    SetGameRandomIndex(42);
    for (int i = 0; i < 1000; ++i)
    {
        NonGameRandomByte();
        NonGameRandomShort();
        NonGameRandomChance(0.5f);
    }
    EXPECT_EQ(GetGameRandomIndex(), 42u);
    EXPECT_EQ(GameRandomByte(), 150);
}

TEST(NonGameRandomTest, DrawsMixTheKeyedCounter)
{
    nongame_random_key = 0x0123456789ABCDEFULL;
    nongame_random_state = 0;
    EXPECT_EQ(NonGameRandomByte(), 124);
    EXPECT_EQ(NonGameRandomShort(), 60635);
    EXPECT_EQ(NonGameRandomShort(), 41714);
    // A byte and a short each cost one step, whatever their width, so three draws leave the state
    // three steps from 0.
    EXPECT_EQ(nongame_random_state, 3 * kNonGameRandomStep);
}

TEST(NonGameRandomTest, KeyingAfreshRepeatsTheSequence)
{
    // This draw moves the state first, so the zero expected below has to come from the keying.
    NonGameRandomShort();
    KeyNonGameRandom(0x0123456789ABCDEFULL);
    EXPECT_EQ(nongame_random_state, 0u);
    EXPECT_EQ(NonGameRandomByte(), 124);
    EXPECT_EQ(NonGameRandomShort(), 60635);
}

TEST(NonGameRandomTest, CertainChancesTakeNoDrawAndGameDrawsDoNotMoveIt)
{
    nongame_random_key = 99;
    nongame_random_state = 0;
    EXPECT_FALSE(NonGameRandomChance(0.0f));
    EXPECT_TRUE(NonGameRandomChance(1.0f));
    for (int i = 0; i < 100; ++i)
        GameRandomDifference();
    EXPECT_EQ(nongame_random_state, 0u);
    NonGameRandomChance(0.25f);
    EXPECT_EQ(nongame_random_state, kNonGameRandomStep);
}

TEST(RandomTest, InitializeSeedsBothGeneratorsFromOneValue)
{
    // A nonzero state beforehand lets the final check show that initializing resets it.
    nongame_random_state = 77;
    InitializeRandom();
    EXPECT_LE(GetGameRandomIndex(), static_cast<uint64_t>(RAND_MAX));
    EXPECT_EQ(nongame_random_key, game_random_state);
    EXPECT_EQ(nongame_random_state, 0u);
}
}  // namespace
