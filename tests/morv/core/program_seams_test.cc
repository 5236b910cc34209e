// The program's seams: unbound calls do nothing, bound ones reach their routine, and the
// start-up lines are drawn through the start-up screen's seam.

#include "morv/core/program_seams.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "morv/core/startup_messages.h"
#include "morv/core/tic_counters.h"

namespace
{
// Checks the table of function pointers through which the program reaches routines set from
// outside. Each wrapper is called first with its slot empty and then with a recorder bound that
// notes its own name, so the calls list tells which slot was used. Start-up lines are collected in
// drawn, one entry for each time the screen is drawn.
std::vector<std::string> calls;
std::vector<std::list<std::string>> drawn;

class ProgramSeamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program_seams = {};
        calls.clear();
        drawn.clear();
        startup_messages.clear();
    }
    void TearDown() override
    {
        program_seams = {};
        startup_messages.clear();
    }
};

struct SeamCase
{
    const char *name;
    void (*ProgramSeams::*slot)();
    void (*call)();
    // A plain function pointer cannot carry captured state, so the recorders write to the calls
    // list at file level.
    void (*routine)();
};

// clang-format off
#define SEAM_CASE(name, member) \
    {#name, &ProgramSeams::member, name, [] { calls.push_back(#name); }}
// clang-format on
const SeamCase kSeamCases[] = {
    SEAM_CASE(ConsumeTicCommands, consume_tic_commands),
    SEAM_CASE(TriggerScreenWipe, trigger_screen_wipe),
    SEAM_CASE(FindStartupTitlePicture, find_startup_title_picture),
    SEAM_CASE(BeginTitleSequence, begin_title_sequence),
    SEAM_CASE(TitleSequenceTicker, title_sequence_ticker),
};
#undef SEAM_CASE

TEST_F(ProgramSeamsTest, UnboundCallsDoNothingAndBoundOnesReachTheirOwnRoutine)
{
    game_tic = 5;
    for (const SeamCase &seam : kSeamCases)
        seam.call();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(game_tic, 5);  // no tic's commands were taken

    // All slots are bound before the first call, so a wrapper that reads the wrong slot records
    // another name and fails.
    for (const SeamCase &seam : kSeamCases)
        program_seams.*seam.slot = seam.routine;
    for (const SeamCase &seam : kSeamCases)
    {
        calls.clear();
        seam.call();
        EXPECT_EQ(calls, std::vector<std::string>{seam.name});
    }
    game_tic = 0;
}

TEST_F(ProgramSeamsTest, StartupLinesAreKeptUnboundAndDrawnAtOnceWhenBound)
{
    AddStartupMessage("first");
    EXPECT_EQ(startup_messages, (std::list<std::string>{"first"}));
    EXPECT_TRUE(drawn.empty());

    program_seams.draw_startup_screen = [](const std::list<std::string> &lines)
    { drawn.push_back(lines); };
    for (int i = 0; i < 15; i++)
        AddStartupMessage("line " + std::to_string(i));
    // Each added line draws the whole list once, so 15 lines give 15 drawings. The first of them
    // also holds the line kept while nothing was bound.
    ASSERT_EQ(drawn.size(), 15u);
    EXPECT_EQ(drawn[0], (std::list<std::string>{"first", "line 0"}));
    // The sixteenth line pushes the oldest out before the screen is drawn.
    EXPECT_EQ(drawn.back().size(), 15u);
    EXPECT_EQ(drawn.back().front(), "line 0");
    EXPECT_EQ(drawn.back().back(), "line 14");
}
}  // namespace
