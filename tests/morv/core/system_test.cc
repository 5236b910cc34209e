// The system layer: shutdown, the clock seed, the clock and sleeping.

#include "morv/core/system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "kri/message.h"
#include "test_file_text.h"

namespace
{
std::string TemporaryPath(const char *name)
{
    return std::string(MORV_BINARY_DIR) + "/system_test_" + name;
}

TEST(SystemShutdownTest, ClosesBothFilesAndIsHarmlessTwice)
{
    const std::string log_path = TemporaryPath("log.txt");
    const std::string debug_path = TemporaryPath("debug.txt");
    log_file = std::fopen(log_path.c_str(), "w");
    debug_file = std::fopen(debug_path.c_str(), "w");
    ASSERT_NE(log_file, nullptr);
    ASSERT_NE(debug_file, nullptr);
    PrintMessage("last words\n");

    SystemShutdown();
    EXPECT_EQ(log_file, nullptr);
    EXPECT_EQ(debug_file, nullptr);
    SystemShutdown();
    EXPECT_EQ(log_file, nullptr);
    EXPECT_EQ(debug_file, nullptr);

    // After the shutdown messages are dropped, not written to a closed stream.
    PrintMessage("dropped\n");
    EXPECT_EQ(ReadPathText(log_path), "last words\n");
    EXPECT_EQ(ReadPathText(debug_path), "last words\n");
    std::remove(log_path.c_str());
    std::remove(debug_path.c_str());
}

void ReportWhetherFilesWereClosed()
{
    if (log_file == nullptr && debug_file == nullptr)
        std::fprintf(stderr, "files closed by shutdown\n");
}

TEST(SystemShutdownDeathTest, FatalErrorRunsTheSystemShutdown)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    const std::string log_path = TemporaryPath("fatal_log.txt");
    EXPECT_EXIT(
        {
            log_file = std::fopen(log_path.c_str(), "w");
            RegisterMessageHooks();
            std::atexit(ReportWhetherFilesWereClosed);
            ExitWithError("broken\n");
        },
        ::testing::ExitedWithCode(1), "broken\n(.|\n)*files closed by shutdown");
    EXPECT_EQ(ReadPathText(log_path), "ERROR: broken\n\n");
    std::remove(log_path.c_str());
}

// The seed mixes the seconds with the microseconds of the same moment: with the seconds
// known, what remains must be the low 31 bits of a clock reading taken between two readings
// around the call, so a seed that dropped either half or a bit of either would show.
TEST(ClockTest, ClockSeedIsTheSecondsMixedWithTheMicroseconds)
{
    constexpr uint32_t kLow31Bits = 0x7FFFFFFF;
    int checked = 0;
    for (int attempt = 0; attempt < 100 && checked < 20; ++attempt)
    {
        const uint32_t seconds_before = static_cast<uint32_t>(std::time(nullptr));
        const uint32_t before = static_cast<uint32_t>(GetMicroseconds()) & kLow31Bits;
        const int seed = GetClockSeed();
        const uint32_t after = static_cast<uint32_t>(GetMicroseconds()) & kLow31Bits;
        const uint32_t seconds_after = static_cast<uint32_t>(std::time(nullptr));
        if (seconds_before != seconds_after || after < before)
            continue;  // a second or the 31-bit range turned over: try again
        const uint32_t microseconds = static_cast<uint32_t>(seed) ^ (seconds_before & kLow31Bits);
        EXPECT_GE(microseconds, before);
        EXPECT_LE(microseconds, after);
        checked++;
        SleepMilliseconds(1);
    }
    EXPECT_EQ(checked, 20);
}

TEST(ClockTest, MicrosecondsFollowTheWallClockAndSleepingAdvancesThem)
{
    const uint64_t before = GetMicroseconds();
    const uint64_t seconds = static_cast<uint64_t>(std::time(nullptr));
    EXPECT_NEAR(static_cast<double>(before / 1000000), static_cast<double>(seconds), 2.0);

    SleepMilliseconds(20);
    EXPECT_GE(GetMicroseconds() - before, 19000u);
}
}  // namespace
