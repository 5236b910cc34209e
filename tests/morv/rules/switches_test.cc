// Switches and buttons on a row of three test sectors: the images flip on the used line and
// on the lines sharing its tag, a button brings a repeatable switch back after its time, and
// bad restored buttons stop with a clear message.

#include "morv/rules/switches.h"

#include <gtest/gtest.h>

#include <memory>

#include "ddf/line_type.h"
#include "ddf/switches.h"
#include "morv/images/image_records.h"
#include "morv/world/world_test_support.h"

namespace
{
// Each test gets fresh lines and two switches with different images and times. The images are
// empty objects that serve only as distinct addresses, so a flip is checked by comparing pointers.
class SwitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 3;
        BuildGridLevel(options);
        DDFSwitchInit();
        AddSwitch(on_.get(), off_.get(), 35);
        AddSwitch(other_on_.get(), other_off_.get(), 10);
        ClearButtons();
    }
    void TearDown() override
    {
        // Buttons point to level lines, so they are cleared before the level is freed. The switch
        // definitions hold bare pointers to this fixture's images, which die with the fixture.
        ClearButtons();
        DDFSwitchInit();
        FreeTestLevel();
    }

    // The order in cache_ matters: the on image comes first, then the off image. The time is
    // counted in calls of RunButtons.
    static void AddSwitch(Image *on, Image *off, int time)
    {
        SwitchDefinition *const definition = new SwitchDefinition();
        definition->SetDefaults();
        definition->cache_ = {on, off};
        definition->time_ = time;
        switch_definitions.Add(definition);
    }
    static void RunButtonTics(int count)
    {
        for (int tic = 0; tic < count; tic++)
            RunButtons();
    }

    std::unique_ptr<Image> on_ = std::make_unique<Image>(), off_ = std::make_unique<Image>();
    std::unique_ptr<Image> other_on_ = std::make_unique<Image>();
    std::unique_ptr<Image> other_off_ = std::make_unique<Image>();
    std::unique_ptr<Image> plain_ = std::make_unique<Image>();
};

TEST_F(SwitchTest, ARepeatableSwitchComesBackAfterItsTimeAndAOneTimeSwitchStays)
{
    line_t *const line = &level_lines[0];
    line->side[0]->bottom.image = on_.get();
    ChangeSwitchTexture(line, true, 0, true);
    EXPECT_EQ(line->side[0]->bottom.image, off_.get());
    EXPECT_TRUE(ButtonIsPressed(line));
    // The switch has a time of 35, so it is still flipped after 34 tics and the next one brings
    // the old image back. The record then stays in the list with btimer 0, which marks it as free.
    RunButtonTics(34);
    EXPECT_EQ(line->side[0]->bottom.image, off_.get());
    RunButtonTics(1);
    EXPECT_EQ(line->side[0]->bottom.image, on_.get());
    EXPECT_FALSE(ButtonIsPressed(line));
    ASSERT_EQ(ButtonList().size(), 1u);
    EXPECT_EQ(ButtonList()[0]->btimer, 0) << "a free record";

    // The off image flips back to the on image; without use again it stays.
    line->side[0]->bottom.image = off_.get();
    ChangeSwitchTexture(line, false, 0, true);
    EXPECT_EQ(line->side[0]->bottom.image, on_.get());
    EXPECT_FALSE(ButtonIsPressed(line));
    RunButtonTics(100);
    EXPECT_EQ(line->side[0]->bottom.image, on_.get());

    // The free record is used again before a new one is made.
    ChangeSwitchTexture(line, true, 0, true);
    // The size stays 1 because the expired record was filled again. Its bimage holds the image to
    // bring back, not the one now showing.
    EXPECT_EQ(ButtonList().size(), 1u);
    EXPECT_EQ(ButtonList()[0]->where, kButtonBottom);
    EXPECT_EQ(ButtonList()[0]->bimage, on_.get());
    EXPECT_EQ(line->side[0]->bottom.image, off_.get());
}

TEST_F(SwitchTest, TheLaterDefinitionWinsAndTheTopIsTestedFirst)
{
    // This definition shares its on image with the first one, so the off image and the timer of 5
    // show which was chosen. Only one part of a line flips in a call, so the middle keeps its
    // image.
    AddSwitch(on_.get(), other_off_.get(), 5);
    line_t *const line = &level_lines[0];
    line->side[0]->top.image = on_.get();
    line->side[0]->middle.image = on_.get();
    ChangeSwitchTexture(line, true, 0, true);
    EXPECT_EQ(line->side[0]->top.image, other_off_.get());
    EXPECT_EQ(line->side[0]->middle.image, on_.get());
    ASSERT_EQ(ButtonList().size(), 1u);
    EXPECT_EQ(ButtonList()[0]->where, kButtonTop);
    EXPECT_EQ(ButtonList()[0]->btimer, 5);
}

TEST_F(SwitchTest, LinesOfTheSameTagAndSpecialFlipTogetherUnlessSeparate)
{
    LineType special, other_special;
    line_t *const used = &level_lines[0];
    line_t *const twin = &level_lines[1];
    line_t *const stranger = &level_lines[2];
    for (line_t *line : {used, twin, stranger})
    {
        line->tag = 7;
        line->special = &special;
        line->side[0]->middle.image = on_.get();
    }
    // The tag is still 7, so only the special sets this line apart. Repeatable use needs both to
    // match, which gives two buttons here, one for each flipped line.
    stranger->special = &other_special;
    ChangeSwitchTexture(used, true, 0, true);
    EXPECT_EQ(used->side[0]->middle.image, off_.get());
    EXPECT_EQ(twin->side[0]->middle.image, off_.get());
    EXPECT_EQ(stranger->side[0]->middle.image, on_.get()) << "another special";
    EXPECT_EQ(ButtonList().size(), 2u);

    // Without use again the special does not matter.
    ClearButtons();
    for (line_t *line : {used, twin, stranger})
        line->side[0]->middle.image = on_.get();
    // One-time use compares the tag alone, so the third line flips as well.
    ChangeSwitchTexture(used, false, 0, true);
    EXPECT_EQ(stranger->side[0]->middle.image, off_.get());

    for (line_t *line : {used, twin, stranger})
        line->side[0]->middle.image = on_.get();
    // The separate flag limits the change to the used line, even though its twin has the same tag
    // and special.
    ChangeSwitchTexture(used, true, kLineSpecialSwitchSeparate, true);
    EXPECT_EQ(used->side[0]->middle.image, off_.get());
    EXPECT_EQ(twin->side[0]->middle.image, on_.get());
}

TEST_F(SwitchTest, ALineMatchingNoSwitchGetsNoButton)
{
    line_t *const line = &level_lines[0];
    line->side[0]->middle.image = plain_.get();
    ChangeSwitchTexture(line, true, 0, false);
    EXPECT_EQ(line->side[0]->middle.image, plain_.get());
    EXPECT_TRUE(ButtonList().empty());
}

TEST_F(SwitchTest, ARestoredButtonWithoutAPartStops)
{
    // Value initialization leaves the part at kButtonNone. With btimer 1 the button expires in the
    // first RunButtons call, which then has no part whose image it could bring back. The exit
    // happens in a child process, so the list here keeps the button until TearDown clears it.
    button_t *const button = new button_t();
    button->line = &level_lines[0];
    button->btimer = 1;
    ButtonList().push_back(button);
    EXPECT_EXIT(RunButtons(), ::testing::ExitedWithCode(1),
                "INTERNAL ERROR: bwhere is kButtonNone!\n");
}
}  // namespace
