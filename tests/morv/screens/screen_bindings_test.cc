// The screens behind the screen seams: start-up's binding leaves none unbound, and an unbound
// seam changes nothing.

#include "morv/screens/screen_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morv/core/screen_seams.h"
#include "morv/screens/hud_messages.h"

namespace
{
// Checks that binding fills the screen seams and that messages sent through unbound seams leave
// the HUD's state alone. Seams and messages are globals, so the fixture unbinds and clears them
// both before and after each test, and one test's bindings can't leak into another. Each test thus
// starts unbound and calls BindScreens itself.
class ScreenBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UnbindAllScreenSeams();
        hud_messages.clear();
        important_message = ImportantMessage{};
    }
    void TearDown() override
    {
        UnbindAllScreenSeams();
        hud_messages.clear();
        important_message = ImportantMessage{};
    }
};

TEST_F(ScreenBindingsTest, BindScreensLeavesNoSeamUnbound)
{
    const std::vector<std::string> every_seam = ListUnboundScreenSeams();
    // The struct's size over one function pointer's size gives the seam count, which holds only
    // while ScreenSeams has nothing but function pointers in it.
    EXPECT_EQ(every_seam.size(), sizeof(ScreenSeams) / sizeof(void (*)()));
    BindScreens();
    EXPECT_EQ(ListUnboundScreenSeams(), std::vector<std::string>{});
    BindScreens();  // a second run changes nothing
    EXPECT_EQ(ListUnboundScreenSeams(), std::vector<std::string>{});
    UnbindAllScreenSeams();
    EXPECT_EQ(ListUnboundScreenSeams(), every_seam);
}

TEST_F(ScreenBindingsTest, MessagesReachTheHudOnlyThroughBoundSeams)
{
    AddHudMessage("lost");
    SetImportantMessage("lost too");
    EXPECT_TRUE(hud_messages.empty());
    EXPECT_FALSE(important_message.shown);

    BindScreens();
    AddHudMessage("picked up");
    SetImportantMessage("found a secret");
    ASSERT_EQ(hud_messages.size(), 1u);
    EXPECT_EQ(hud_messages.front().text, "picked up");
    EXPECT_EQ(hud_messages.front().tics_left, kHudMessageTics);
    EXPECT_TRUE(important_message.shown);
    EXPECT_EQ(important_message.text, "found a secret");
}
}  // namespace
