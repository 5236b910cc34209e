// The things of a PWAD's level placed by the whole level set-up: unknown types reported
// afresh at every set-up, a music changer with a MUSINFO track turned into its RTS trigger
// at the first set-up only.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/playlist.h"
#include "morv/core/game_settings.h"
#include "morv/data_file_fixture.h"
#include "morv/level/level_test_support.h"
#include "morv/level/musinfo.h"
#include "morv/level/thing_test_support.h"
#include "morv/level/unknown_things.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
class LevelStartThingsTest : public ::testing::Test
{
protected:
    // MUSINFO tables and scripts live for a run; other suites' levels may have filled them.
    void SetUp() override
    {
        musinfo_levels.clear();
        RtsClearEverything();
    }
    void TearDown() override
    {
        StopProgramData();
        total_players = 0;
        musinfo_levels.clear();
        RtsClearEverything();
    }

    // The square room of the data-file fixtures with these things, and a MUSINFO lump.
    std::string WriteRoom(const std::vector<ThingRecord> &things, const std::string &musinfo)
    {
        std::vector<FixtureLump> lumps = SquareRoomLevel("MAP01");
        lumps[1].data = ThingsLumpBytes(things);
        lumps.push_back({"MUSINFO", musinfo});
        return WriteWad(folder_.Join("room.wad"), "PWAD", lumps);
    }

    // The scripts of MAP01 (the definitions package brings those of the boss maps).
    static int CountScripts()
    {
        int count = 0;
        for (const RadScript *script = rts_scripts; script != nullptr; script = script->next)
            if (script->map_name != nullptr && std::string(script->map_name) == "MAP01")
                count++;
        return count;
    }

    TemporaryFolder folder_;
};

TEST_F(LevelStartThingsTest, EverySetUpPlacesTheThingsAndReportsUnknownOnesAfresh)
{
    const std::string iwad = InstalledIwad("freedoom2.wad");
    if (iwad.empty())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    // A player start, a music changer (14164: track 64), an imp and four unknown things.
    const std::string room = WriteRoom({{32, 32, 90, 1, 7},
                                        {32, 40, 0, 14164, 7},
                                        {40, 40, 0, 3001, 7},
                                        {10, 10, 0, 1234, 7},
                                        {20, 20, 0, 1234, 7},
                                        {30, 30, 0, 1234, 7},
                                        {50, 50, 0, 1234, 7}},
                                       "MAP01\n64 D_NEWSONG\n");
    StartProgramData(iwad, {room}, folder_.Join("cache"));
    total_players = 1;
    const int first_free = ddf_playlists.NextFreeNumber();

    for (int set_up = 1; set_up <= 2; set_up++)
    {
        SCOPED_TRACE(set_up);
        MessageCapture messages;
        LoadTestLevel("MAP01");
        EXPECT_EQ(total_map_things, 7);
        EXPECT_EQ(LiveMapObjects().size(), 2u);  // the music changer and the imp
        EXPECT_NE(messages.Text().find("WARNING: Unknown thing type 1234 at (10, 10)\n"
                                       "WARNING: Unknown thing type 1234 at (20, 20)\n"
                                       "WARNING: More unknown things of type 1234 found...\n"),
                  std::string::npos);
        EXPECT_EQ(UnknownThingCounts().at(1234), 4);
        // The trigger is made at the first set-up only.
        ASSERT_EQ(CountScripts(), 1);
        EXPECT_STREQ(rts_scripts->map_name, "MAP01");
        EXPECT_EQ(rts_scripts->sector_index, 0);
        EXPECT_EQ(ddf_playlists.FindNumberByInfo("D_NEWSONG"), first_free);
        EXPECT_TRUE(musinfo_levels.at(MusinfoLevelKey(*current_map)).processed);
    }
}
}  // namespace
