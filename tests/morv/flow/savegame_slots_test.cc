// Savegame slots: slot and file names, hub map names that stay inside their folder, and
// emptying and copying slot folders.

#include "morv/flow/savegame_slots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "morv/core/directories.h"
#include "morv/flow/savegame_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Checks how slot numbers and map names turn into folder and file names, then clears and copies
// real folders under the fixture's folder. The folder tests call SV_ClearSlot first because it
// also makes a missing folder, and only then put files in. Results are read from the disk and the
// debug text.
class SavegameSlotsTest : public SavegameTest
{
};

TEST_F(SavegameSlotsTest, SlotNamesCoverZeroToNineHundredNinetyNine)
{
    EXPECT_EQ(SV_SlotName(0), "slot000");
    EXPECT_EQ(SV_SlotName(7), "slot007");
    EXPECT_EQ(SV_SlotName(999), "slot999");
    // Both values just outside the range are tried; a refused number gives an empty name and a
    // message.
    for (const int slot : {-1, 1000, 123456})
    {
        messages.Clear();
        EXPECT_EQ(SV_SlotName(slot), "") << slot;
        EXPECT_THAT(messages.Text(), HasSubstr("SV_SlotName: no savegame slot")) << slot;
    }
    EXPECT_EQ(SV_FileName("slot007", "head"), folder_.Path() + "/slot007/head.msv");
}

TEST_F(SavegameSlotsTest, HubMapNamesStayInsideTheSlotFolder)
{
    // Letters become lower case and each byte other than a letter, digit or underscore becomes one
    // underscore, so the two bytes C3 A9 give two. "head" alone gets a prefix, as head.msv is
    // already a file of the slot.
    const std::pair<const char *, const char *> cases[] = {
        {"MAP01", "map01"},         {"e1m1", "e1m1"},       {"My_Map9", "my_map9"},
        {"../../etc", "______etc"}, {"sub/dir", "sub_dir"}, {"a.b", "a_b"},
        {"HEAD", "_head"},          {"head", "_head"},      {"header", "header"},
        {"M\xC3\xA9", "m__"},       {"sp ace", "sp_ace"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SV_HubMapName(c.first), c.second) << c.first;
}

TEST_F(SavegameSlotsTest, ClearSlotMakesTheFolderAndDeletesOnlyFiles)
{
    SV_ClearSlot("current");
    EXPECT_TRUE(TestPathExists(Path("current")));
    WriteTextFile(Path("current/head.msv"), "old");
    WriteTextFile(Path("current/map01.msv"), "old");
    mkdir(Path("current/keep").c_str(), 0774);
    SV_ClearSlot("current");
    EXPECT_FALSE(TestPathExists(Path("current/head.msv")));
    EXPECT_FALSE(TestPathExists(Path("current/map01.msv")));
    EXPECT_TRUE(TestPathExists(Path("current/keep")));
    // The count takes in the folder "keep" as well, though it is not deleted.
    EXPECT_THAT(DebugText(), HasSubstr("SV_ClearSlot: removing 3 files\n"));
    EXPECT_THAT(DebugText(), HasSubstr("  Deleting " + Path("current/head.msv") + "\n"));
}

TEST_F(SavegameSlotsTest, CopySlotReplacesFilesOfTheSameName)
{
    SV_ClearSlot("current");
    SV_ClearSlot("slot003");
    WriteTextFile(Path("current/head.msv"), "new head");
    WriteTextFile(Path("current/map02.msv"), "hub map");
    WriteTextFile(Path("slot003/head.msv"), "old head");
    SV_CopySlot("current", "slot003");
    EXPECT_EQ(ReadTextFile(Path("slot003/head.msv")), "new head");
    EXPECT_EQ(ReadTextFile(Path("slot003/map02.msv")), "hub map");
    EXPECT_THAT(DebugText(), HasSubstr("SV_CopySlot: copying 2 files\n"));
    // Runs in a child process, so the exit does not end the tests.
    EXPECT_EXIT(SV_CopySlot("slot404", "slot003"), ::testing::ExitedWithCode(1),
                "SV_CopySlot: failed to read dir: ");
}
}  // namespace
