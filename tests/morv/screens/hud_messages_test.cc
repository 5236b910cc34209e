// The HUD message queue and the important message: limits, lifetimes and the level start.

#include "morv/screens/hud_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/level.h"
#include "ddf/style.h"
#include "morv/core/game_settings.h"
#include "morv/images/hud_draw_state.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/screen_bindings.h"
#include "morv/test_support.h"

namespace
{
// Drives the global queue hud_messages and the single important_message through the calls that
// add, tick and clear them, and checks those globals after each step. New texts enter at the
// front, so the oldest sits at the back and goes first, whether the limit or its lifetime removes
// it. One TickHudMessages call counts down both kinds. SetUp gives the globals a known state, and
// TearDown repeats it so that nothing leaks into later tests.
class HudMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BindScreens();
        hud_messages.clear();
        important_message = ImportantMessage{};
        maximum_pickup_messages.ResetToDefault();
    }
    void TearDown() override { SetUp(); }
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const HudMessage &message : hud_messages)
            texts.push_back(message.text);
        return texts;
    }
};

TEST_F(HudMessagesTest, QueueHoldsOneMoreThanTheLimit)
{
    struct Case
    {
        int limit;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {0, {"e"}},
        {2, {"e", "d", "c"}},
        {3, {"e", "d", "c", "b"}},
    };
    for (const Case &c : cases)
    {
        // The queue is global, so texts kept under the previous limit would otherwise count
        // towards this case.
        hud_messages.clear();
        maximum_pickup_messages.SetInt(c.limit);
        for (const char *text : {"a", "b", "c", "d", "e"})
            AddHudMessage(text);
        EXPECT_EQ(Texts(), c.kept) << c.limit;
    }
}

TEST_F(HudMessagesTest, LoweringTheLimitDropsTheOldest)
{
    maximum_pickup_messages.SetInt(3);
    for (const char *text : {"a", "b", "c", "d"})
        AddHudMessage(text);
    // Nothing is added after this line, so changing the setting must itself cut the queue from
    // four texts to one.
    maximum_pickup_messages.SetInt(0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"d"});
}

TEST_F(HudMessagesTest, MessagesLiveTheirTicsAndExpireTogether)
{
    maximum_pickup_messages.SetInt(3);
    AddHudMessage("first");
    AddHudMessage("same tic");
    // Starting at 1 gives kHudMessageTics - 1 ticks, which stops one tic short of the lifetime.
    for (int tic = 1; tic < kHudMessageTics; tic++)
        TickHudMessages();
    ASSERT_EQ(hud_messages.size(), 2u);
    EXPECT_EQ(hud_messages.back().tics_left, 1);
    // This one starts with its full lifetime, so the next tick removes the two older messages and
    // takes only one tic from it.
    AddHudMessage("later");
    TickHudMessages();
    EXPECT_EQ(Texts(), std::vector<std::string>{"later"});
    EXPECT_EQ(hud_messages.front().tics_left, kHudMessageTics - 1);
}

TEST_F(HudMessagesTest, ImportantMessageShowsForItsTics)
{
    SetImportantMessage("secret");
    EXPECT_TRUE(important_message.shown);
    for (int tic = 1; tic < kHudMessageTics; tic++)
        TickHudMessages();
    EXPECT_TRUE(important_message.shown);
    TickHudMessages();
    EXPECT_FALSE(important_message.shown);
    // A tick after the message has expired must leave the counter at 0 and not take it below.
    TickHudMessages();
    EXPECT_EQ(important_message.tics_left, 0);
}

TEST_F(HudMessagesTest, LevelStartClearsOnlyTheImportantMessage)
{
    StyleDefinition style;
    style.name_ = "DEFAULT";
    style_definitions.default_style_ = &style;
    LevelDefinition level;
    const LevelDefinition *saved_map = current_map;
    current_map = &level;
    level_title = "Earlier";
    AddHudMessage("picked up");
    SetImportantMessage("important");
    hud_draw_state.hud_tic_ = 55;
    MessageCapture capture;
    BeginLevelHud();
    EXPECT_FALSE(important_message.shown);
    EXPECT_EQ(Texts(), std::vector<std::string>{"picked up"});
    // The level has no description yet, so nothing is announced and level_title keeps its old
    // value.
    EXPECT_EQ(capture.Text().find("Entering"), std::string::npos);
    EXPECT_EQ(level_title, "Earlier");
    EXPECT_EQ(hud_draw_state.hud_tic_, 0);
    EXPECT_EQ(messages_style, hud_styles.Lookup(&style));
    EXPECT_EQ(automap_style, messages_style);

    level.description_ = "A Map Title";
    BeginLevelHud();
    EXPECT_NE(capture.Text().find(
                  "\n--------------------------------------------------\nEntering A Map Title\n"),
              std::string::npos);
    EXPECT_EQ(level_title, "A Map Title");

    // These globals point at the local level and style, or at entries made for that style, so they
    // are reset before the locals go out of scope.
    current_map = saved_map;
    style_definitions.default_style_ = nullptr;
    hud_styles.Clear();
    automap_style = messages_style = important_messages_style = nullptr;
}
}  // namespace
