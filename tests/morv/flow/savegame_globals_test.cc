// The globals chunk: every global round-trips, FLAGS bits, defaults for globals a file
// lacks, unknown names and chunks, and the order that keeps GRAVITY.

#include "morv/flow/savegame_globals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_test_support.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/images/sky_image.h"

using ::testing::HasSubstr;

namespace
{
using Variables = std::vector<std::pair<const char *, const char *>>;

// Writes small savegame files and checks the record that comes back from them, field by field. One
// helper writes name and value pairs chosen by the test, the other opens the same glob.msv, loads
// it and closes it, so a test has to write before it reads. Pairs take effect in file order, which
// some tests rely on. A record made by SV_NewGLOB or returned by the load is handed to SV_FreeGLOB
// by the test. The sky test stands on another fixture because its image has to be found again
// among the image records.
class SavegameGlobalsTest : public SavegameTest
{
protected:
    // A file whose "Glob" chunk holds these "Vari" pairs, then `extra` written inside it.
    void WriteVariables(const Variables &variables, const std::function<void()> &extra = nullptr)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test would
        // then go on to ReadGlobals.
        ASSERT_TRUE(SV_OpenWriteFile(Path("glob.msv"), kSavegameVersion));
        SV_PushWriteChunk("Glob");
        for (const auto &variable : variables)
        {
            // Each pair is a chunk of its own holding two strings, name then value, so numbers
            // travel as text too. It is closed before the next one opens, which keeps the pairs
            // side by side inside "Glob".
            SV_PushWriteChunk("Vari");
            SV_PutString(variable.first);
            SV_PutString(variable.second);
            SV_PopWriteChunk();
        }
        // Runs while "Glob" is still open, so its chunks follow the pairs inside it. The test for
        // null is needed because calling an empty std::function throws.
        if (extra)
            extra();
        SV_PopWriteChunk();
        ASSERT_TRUE(SV_CloseWriteFile());
    }

    // Gives null when the load finds no globals. The checks on opening are EXPECT because ASSERT
    // cannot be used in a function that returns a value. The file is closed before the caller
    // looks at the record.
    SaveGlobals *ReadGlobals()
    {
        EXPECT_TRUE(OpenAndVerify(Path("glob.msv")));
        SaveGlobals *globals = SV_LoadGLOB();
        SV_CloseReadFile();
        return globals;
    }
};

TEST_F(SavegameGlobalsTest, EveryGlobalRoundTrips)
{
    SaveGlobals *written = SV_NewGLOB();
    written->game = "doom2";
    written->level = "MAP07";
    written->flags.jumping_ = true;
    written->flags.team_damage_ = true;
    // A number rather than a switch: in the FLAGS bits the value 3 is stored as 0x400.
    written->flags.autoaim_ = 3;
    written->flags.gravity_ = 5;
    written->hub_tag = 12;
    written->hub_first = "MAP05";
    written->level_time = 35 * 60;
    written->exit_time = 4000;
    // Above the largest signed 64-bit value, so a signed or 32-bit reading on the way would change
    // it.
    written->p_random = 0xFEDCBA9876543210ull;
    written->total_kills = 101;
    written->total_items = 37;
    written->total_secrets = 4;
    written->console_player = 2;
    written->skill = 4;
    written->netgame = 0;
    written->sky_transfer = 17;
    written->sky_flipped = 1;
    written->description = "before the lift";
    written->desc_date = "03:25  2026-12-17";
    // This checksum has its top bit set, so it does not fit a signed 32-bit int; mapthing below
    // takes the largest unsigned value.
    written->mapsector = {88, 0x89ABCDEFu};
    written->mapline = {400, 7};
    written->mapthing = {120, 0xFFFFFFFFu};
    // Filled in so that the empty list after loading shows the names were not brought back.
    written->wad_names = {"a.wad", "b.wad"};

    ASSERT_TRUE(SV_OpenWriteFile(Path("glob.msv"), kSavegameVersion));
    SV_SaveGLOB(written);
    ASSERT_TRUE(SV_CloseWriteFile());
    SaveGlobals *read = ReadGlobals();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->game, "doom2");
    EXPECT_EQ(read->level, "MAP07");
    // Compares the switches and the aim in one go. Gravity has no bit here, so it needs its own
    // check. `written` must stay alive until this line.
    EXPECT_EQ(SV_GameFlagsToBits(read->flags), SV_GameFlagsToBits(written->flags));
    EXPECT_EQ(read->flags.autoaim_, 3);
    EXPECT_EQ(read->flags.gravity_, 5);  // read after FLAGS cleared the record
    EXPECT_EQ(read->hub_tag, 12);
    EXPECT_EQ(read->hub_first, "MAP05");
    EXPECT_EQ(read->level_time, 2100);
    EXPECT_EQ(read->exit_time, 4000);
    EXPECT_EQ(read->p_random, 0xFEDCBA9876543210ull);
    EXPECT_EQ(read->total_kills, 101);
    EXPECT_EQ(read->total_items, 37);
    EXPECT_EQ(read->total_secrets, 4);
    EXPECT_EQ(read->console_player, 2);
    EXPECT_EQ(read->skill, 4);
    EXPECT_EQ(read->sky_image, nullptr);
    EXPECT_EQ(read->sky_transfer, 17);
    EXPECT_EQ(read->sky_flipped, 1);
    EXPECT_EQ(read->description, "before the lift");
    EXPECT_EQ(read->desc_date, "03:25  2026-12-17");
    EXPECT_EQ(read->mapsector.count, 88);
    EXPECT_EQ(read->mapsector.crc, 0x89ABCDEFu);
    EXPECT_EQ(read->mapthing.crc, 0xFFFFFFFFu);
    EXPECT_TRUE(read->wad_names.empty());  // the "Wads" chunk is skipped
    SV_FreeGLOB(read);
    SV_FreeGLOB(written);
}

TEST_F(SavegameGlobalsTest, FlagBitsMapOntoTheFlags)
{
    struct Case
    {
        int bits;
        std::function<bool(const GameFlags &)> check;
    };
    // The aim value does not follow the size of the bit: 0x1000, 0x2000, 0x400 and 0x800 give 1,
    // 2, 3 and 4. With two of them set the later in that order holds, so 0x1000 with 0x800 gives
    // 4.
    const Case cases[] = {
        {0x1, [](const GameFlags &f) { return f.jumping_ && !f.mouselook_; }},
        {0x2, [](const GameFlags &f) { return f.mouselook_; }},
        {0x20, [](const GameFlags &f) { return f.resurrect_respawn_; }},
        {0x100, [](const GameFlags &f) { return f.more_blood_; }},
        {0x10000, [](const GameFlags &f) { return f.limit_zoom_; }},
        {0x80000, [](const GameFlags &f) { return f.weapon_auto_switch_; }},
        {0x200000, [](const GameFlags &f) { return f.team_damage_; }},
        {0x1000, [](const GameFlags &f) { return f.autoaim_ == 1; }},
        {0x2000, [](const GameFlags &f) { return f.autoaim_ == 2; }},
        {0x400, [](const GameFlags &f) { return f.autoaim_ == 3; }},
        {0x800, [](const GameFlags &f) { return f.autoaim_ == 4; }},
        {0x1000 | 0x800, [](const GameFlags &f) { return f.autoaim_ == 4; }},  // the last wins
        {0x2000 | 0x400, [](const GameFlags &f) { return f.autoaim_ == 3; }},
    };
    for (const Case &c : cases)
    {
        // A fresh copy for each case, so no flag is left over from the case before.
        GameFlags flags = default_game_flags;
        SV_GameFlagsFromBits(c.bits, flags);
        EXPECT_TRUE(c.check(flags)) << std::hex << c.bits;
        // Gravity and no_monsters_ are not reached by any of the bits in the table.
        EXPECT_EQ(flags.gravity_, 0);
        EXPECT_FALSE(flags.no_monsters_);
    }
    // Decodes and encodes again: bit 0x400 becomes aim 3 and returns as 0x400, while 0x80 is lost,
    // so 0x3F87FF comes back as 0x3F877F.
    GameFlags all = default_game_flags;
    SV_GameFlagsFromBits(0x3F87FF, all);
    // 0x80 has no flag; of the aim bits only 0x400 is set.
    EXPECT_EQ(SV_GameFlagsToBits(all), 0x3F877F);
}

TEST_F(SavegameGlobalsTest, TextFormsReadWithTheirPrefixesAndDefaults)
{
    // FLAGS stands before GRAVITY here, so the 6 survives. MAPLINE holds two numbers in one
    // string, the count and then the checksum.
    WriteVariables({{"FLAGS", "0x21"},
                    {"GRAVITY", "6"},
                    {"HUB_TAG", "010"},
                    {"P_RANDOM", "0x123456789ABCDEF0"},
                    {"LEVEL", ""},
                    {"SKY_IMAGE", ""},
                    {"MAPLINE", "12 4294967295"}});
    SaveGlobals *globals = ReadGlobals();
    ASSERT_NE(globals, nullptr);
    // 0x21 is 33, made of 0x1 for jumping and 0x20 for resurrect respawn.
    EXPECT_EQ(SV_GameFlagsToBits(globals->flags), 33);
    EXPECT_TRUE(globals->flags.jumping_);
    EXPECT_EQ(globals->flags.gravity_, 6);
    // The leading zero makes "010" octal, so it reads as 8 and not 10.
    EXPECT_EQ(globals->hub_tag, 8);
    EXPECT_EQ(globals->p_random, 0x123456789ABCDEF0ull);
    EXPECT_EQ(globals->level, "");
    EXPECT_EQ(globals->sky_image, nullptr);
    EXPECT_EQ(globals->mapline.count, 12);
    EXPECT_EQ(globals->mapline.crc, 4294967295u);
    EXPECT_EQ(globals->level_time, 0);          // absent
    EXPECT_EQ(globals->exit_time, 2147483647);  // absent
    // A file written before the sky transfer was kept says nothing of it.
    EXPECT_EQ(globals->sky_transfer, kSaveSkyTransferUnsaid);
    EXPECT_EQ(globals->sky_flipped, 0);
    SV_FreeGLOB(globals);
}

TEST_F(SavegameGlobalsTest, GravityReadBeforeFlagsIsCleared)
{
    // The same two variables in the other order: FLAGS resets the whole flags record and has no
    // bit for gravity, so the 6 already read is lost. A writer must therefore put FLAGS first.
    WriteVariables({{"GRAVITY", "6"}, {"FLAGS", "1"}});
    SaveGlobals *globals = ReadGlobals();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->flags.gravity_, 0);
    SV_FreeGLOB(globals);
}

TEST_F(SavegameGlobalsTest, UnknownNamesAndChunksAreIgnored)
{
    WriteVariables({{"SKILL", "3"}, {"WEATHER", "rain"}, {"SKY_IMAGE", "K-SKY1"}},
                   []
                   {
                       SV_PushWriteChunk("Wads");
                       SV_PutInt(1);
                       SV_PutString("doom2.wad");
                       SV_PopWriteChunk();
                       // An unknown chunk with content of its own: the reader has to pass over the
                       // integer as well, or it would lose its place.
                       SV_PushWriteChunk("Odds");
                       SV_PutInt(9);
                       SV_PopWriteChunk();
                       // A known variable after the strange chunks; reading 77 from it proves that
                       // loading went on at the right place.
                       SV_PushWriteChunk("Vari");
                       SV_PutString("LEVEL_TIME");
                       SV_PutString("77");
                       SV_PopWriteChunk();
                   });
    // Drops what was reported while writing, so the texts checked below come from the load.
    messages.Clear();
    SaveGlobals *globals = ReadGlobals();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->skill, 3);
    EXPECT_EQ(globals->level_time, 77);
    // An unknown variable is reported in the debug text, an unknown chunk or a bad image string
    // among the messages.
    EXPECT_THAT(DebugText(), HasSubstr("GlobalReadVariable: unknown global: WEATHER\n"));
    EXPECT_THAT(messages.Text(), HasSubstr("LOADGAME: Unknown GLOB chunk [Odds]\n"));
    EXPECT_THAT(messages.Text(), HasSubstr("SaveGlobalGetImage: invalid image string `K-SKY1'\n"));
    SV_FreeGLOB(globals);
}

TEST_F(SavegameGlobalsTest, FileNotStartingWithGlobalsGivesNone)
{
    // The file is well formed and passes verification, but its first chunk is "Stru", so the load
    // gives null and there is nothing to free.
    ASSERT_TRUE(SV_OpenWriteFile(Path("glob.msv"), kSavegameVersion));
    SV_PushWriteChunk("Stru");
    SV_PopWriteChunk();
    ASSERT_TRUE(SV_CloseWriteFile());
    EXPECT_EQ(ReadGlobals(), nullptr);
}

TEST_F(SavegameGlobalsTest, NewRecordIsZeroedWithExitTimeNever)
{
    SaveGlobals *globals = SV_NewGLOB();
    // The largest 32-bit signed value, the same that a file without an exit time loads with.
    EXPECT_EQ(globals->exit_time, 2147483647);
    EXPECT_EQ(globals->level_time, 0);
    EXPECT_EQ(SV_GameFlagsToBits(globals->flags), 0);
    EXPECT_EQ(globals->flags.gravity_, 0);
    SV_FreeGLOB(globals);
}
// The sky image round-trips through its save string; the image records are the image
// tests' own, set up and emptied around the test.
class SavegameSkyImageTest : public ImageStateTest
{
};

TEST_F(SavegameSkyImageTest, SkyImageRoundTripsThroughItsSaveString)
{
    Image *sky = AddRecord(image_textures, "SKY3", kImageSourceComposedTexture);
    const std::string path = folder_.Join("sky.msv");
    SaveGlobals *written = SV_NewGLOB();
    written->sky_image = sky;
    ASSERT_TRUE(SV_OpenWriteFile(path, kSavegameVersion));
    SV_SaveGLOB(written);
    ASSERT_TRUE(SV_CloseWriteFile());
    // The written record is gone before the load, but the image record stays in image_textures,
    // where the load must find it.
    SV_FreeGLOB(written);

    ASSERT_TRUE(OpenAndVerify(path));
    SaveGlobals *read = SV_LoadGLOB();
    SV_CloseReadFile();
    ASSERT_NE(read, nullptr);
    // Compares addresses: the load must give the very same image record, not an equal copy.
    EXPECT_EQ(read->sky_image, sky);
    SV_FreeGLOB(read);
}
}  // namespace
