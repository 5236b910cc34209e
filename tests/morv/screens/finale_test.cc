// The finale's stages on freedoom2's definitions: the text stage's timing and keys, pictures
// that wait for ever, the bunny's jump, the cast call's members, states and wrap-round (with
// the cast orders of the things set by the test), and the text screen's line splitting and
// layout.

#include "morv/screens/finale.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddf/game.h"
#include "ddf/level.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/flow/game_flow.h"
#include "morv/level/level_test_support.h"
#include "morv/screens/finale_draw.h"
#include "morv/screens/screen_bindings.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/music_switch.h"
#include "morv/test_support.h"
#include "morv/world/sound_effects.h"

namespace
{
TEST(FinaleText, ALongLineContinuesOnTheNextLineWithoutLosingACharacter)
{
    std::string text;
    for (int i = 0; i < 450; i++)
        text += static_cast<char>('a' + i % 26);
    text += "\nend";
    const std::vector<std::string> lines = SplitFinaleText(text.c_str(), 10000);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 197u);
    EXPECT_EQ(lines[1].size(), 197u);
    EXPECT_EQ(lines[2].size(), 450u - 2 * 197u);
    EXPECT_EQ(lines[0] + lines[1] + lines[2], text.substr(0, 450));
    EXPECT_EQ(lines[3], "end");

    // Only the visible characters, the newline dropped.
    EXPECT_EQ(SplitFinaleText("ab\ncd", 4), (std::vector<std::string>{"ab", "c"}));
    EXPECT_EQ(SplitFinaleText("ab", 0), (std::vector<std::string>{""}));
}

TEST(FinaleText, ATextTooTallForTheScreenIsDrawnSmaller)
{
    struct Case
    {
        int lines;
        float style_scale;
        float cell;
        float scale;  // 0: the draw scale is left alone
        int line_height;
    };
    const Case cases[] = {
        {5, 1.0f, 7, 1.0f, 10},           // (7 + 3) at scale 1
        {5, 0.0f, 7, 0.0f, 8},            // 0.9 x (int)(7 + 2.7)
        {5, 0.0f, 0, 0.0f, 11},           // no font
        {30, 1.0f, 7, 200.0f / 310, 5},   // 31 lines of 10 do not fit: 0.645 x (int)(7 + 1.9)
        {30, 0.0f, 0, 200.0f / 341, 11},  // no font: smaller, the same line height
    };
    for (const Case &c : cases)
    {
        const FinaleTextLayout layout = LayOutFinaleText(c.lines, c.style_scale, c.cell);
        EXPECT_FLOAT_EQ(layout.scale, c.scale) << c.lines << " " << c.style_scale;
        EXPECT_EQ(layout.line_height, c.line_height) << c.lines << " " << c.style_scale;
        if (c.cell > 0)
        {
            EXPECT_LE((c.lines + 1) * layout.line_height, 200);
        }
    }
}

// freedoom2's data once per suite; every test plays a finale of its own making, with the
// next-level action, and puts the things' cast orders back.
class FinaleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        iwad_ = InstalledIwad("freedoom2.wad");
        if (iwad_.empty())
            return;
        folder_ = new TemporaryFolder();
        StartProgramData(iwad_, {}, folder_->Join("cache"), true);
    }
    static void TearDownTestSuite()
    {
        if (iwad_.empty())
            return;
        StopProgramData();
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override
    {
        BindScreens();
        if (iwad_.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
        for (int i = 0; i < mapobject_definitions.Size(); i++)
            cast_orders_.push_back(mapobject_definitions.At(i)->cast_order_);
        game_state = kGameStateNothing;
        game_action = kGameActionNothing;
    }
    void TearDown() override
    {
        for (size_t i = 0; i < cast_orders_.size(); i++)
            mapobject_definitions.At(static_cast<int>(i))->cast_order_ = cast_orders_[i];
        game_state = kGameStateNothing;
        game_action = kGameActionNothing;
    }

    // Only these things (by name) are in the cast, with these orders.
    static void SetCast(const std::vector<std::pair<const char *, int>> &members)
    {
        for (int i = 0; i < mapobject_definitions.Size(); i++)
            mapobject_definitions.At(i)->cast_order_ = 0;
        for (const auto &member : members)
            mapobject_definitions.FindByName(member.first)->cast_order_ = member.second;
    }
    static bool Key() { return FinaleInput(InputEvent{kInputEventKeyDown, 'x', 0}); }
    static void Tics(int count)
    {
        for (int i = 0; i < count; i++)
            FinaleTicker();
    }

    static std::string iwad_;
    static TemporaryFolder *folder_;
    std::vector<int32_t> cast_orders_;
    FinaleDefinition finale_;
};

std::string FinaleTest::iwad_;
TemporaryFolder *FinaleTest::folder_ = nullptr;

TEST_F(FinaleTest, TheTextShowsCharacterByCharacterThenWaits)
{
    finale_.text_ = "Twelve chars";  // not a language key: the text itself
    finale_.text_wait_ = 20;
    FinaleBegin(&finale_, kGameActionNextLevel);
    ASSERT_EQ(game_state, kGameStateFinale);
    EXPECT_EQ(finale_stage, kFinaleStageText);
    EXPECT_STREQ(finale_text, "Twelve chars");
    Tics(36 + 20);
    EXPECT_EQ(game_state, kGameStateFinale);
    Tics(1);
    EXPECT_EQ(finale_count, 57);
    EXPECT_EQ(game_state, kGameStateNothing);
    EXPECT_EQ(game_action, kGameActionNextLevel);
}

TEST_F(FinaleTest, KeysAreUsedAfterTheFirst35TicsOfAStage)
{
    finale_.text_ = std::string(100, 'a');
    finale_.pictures_ = {"CREDIT", "HELP"};
    finale_.picture_wait_ = 50;
    FinaleBegin(&finale_, kGameActionNothing);
    Tics(35);
    EXPECT_FALSE(Key());  // the event goes on to the next handler
    EXPECT_FALSE(FinaleInput(InputEvent{kInputEventKeyUp, 'x', 0}));
    Tics(1);
    EXPECT_TRUE(Key());
    Tics(1);
    EXPECT_EQ(finale_count, 300);  // the whole text at once
    EXPECT_EQ(finale_stage, kFinaleStageText);
    EXPECT_TRUE(Key());
    Tics(1);
    EXPECT_EQ(finale_stage, kFinaleStagePicture);
    EXPECT_EQ(picture_number, 0);
    EXPECT_FALSE(skip_finale);

    // Each picture for its wait, or until a key; then the finale is over with no action.
    Tics(51);
    EXPECT_EQ(picture_number, 1);
    Tics(36);
    EXPECT_TRUE(Key());
    Tics(1);
    EXPECT_EQ(game_state, kGameStateNothing);
    EXPECT_EQ(game_action, kGameActionNothing);
}

TEST_F(FinaleTest, APictureThatWaitsForEverIgnoresKeys)
{
    finale_.pictures_ = {"CREDIT"};
    finale_.picture_wait_ = kFinaleWaitForever;
    FinaleBegin(&finale_, kGameActionNextLevel);
    EXPECT_EQ(finale_stage, kFinaleStagePicture);
    Tics(100);
    EXPECT_FALSE(Key());
    Tics(1000);
    EXPECT_EQ(game_state, kGameStateFinale);
    EXPECT_EQ(picture_number, 0);
}

TEST_F(FinaleTest, AKeyDuringTheBunnyJumpsToTic1100)
{
    finale_.bunny_ = true;
    FinaleBegin(&finale_, kGameActionNextLevel);
    EXPECT_EQ(finale_stage, kFinaleStageBunny);
    Tics(40);
    EXPECT_TRUE(Key());
    Tics(1);
    EXPECT_EQ(finale_count, kBunnySkipTic);
    Tics(5000);
    EXPECT_EQ(game_state, kGameStateFinale);  // the bunny never ends by itself
}

TEST_F(FinaleTest, AMovieStageMovesOnAtOnce)
{
    finale_.movie_ = "INTRO";
    FinaleBegin(&finale_, kGameActionLoadLevel);
    EXPECT_EQ(game_state, kGameStateNothing);
    EXPECT_EQ(game_action, kGameActionLoadLevel);
}

TEST_F(FinaleTest, TheCastStartsAtOrderTwoOrAboveAndWrapsRound)
{
    SetCast({{"IMP", 7}, {"DEMON", 3}, {"ZOMBIEMAN", 5}});
    finale_.cast_ = true;
    FinaleBegin(&finale_, kGameActionNothing);
    ASSERT_EQ(finale_stage, kFinaleStageCast);
    ASSERT_NE(cast_order, nullptr);
    EXPECT_EQ(cast_order->cast_order_, 3);
    EXPECT_EQ(cast_state, &ddf_states[cast_order->chase_state_]);
    EXPECT_FALSE(cast_death);

    const int expected[] = {5, 7, 3, 5};
    for (const int order : expected)
    {
        // A key kills the member; its death runs out and the next one walks in.
        Tics(36);
        EXPECT_TRUE(Key());
        Tics(1);
        EXPECT_TRUE(cast_death);
        EXPECT_FALSE(cast_attacking);
        const int before = cast_order->cast_order_;
        for (int tic = 0; tic < 2000 && cast_order->cast_order_ == before; tic++)
            Tics(1);
        EXPECT_EQ(cast_order->cast_order_, order);
        EXPECT_FALSE(cast_death);
        finale_count = 0;
    }
}

TEST_F(FinaleTest, ACastMemberAttacksAtTheTwentyFourthStateChange)
{
    SetCast({{"ZOMBIEMAN", 2}});
    finale_.cast_ = true;
    FinaleBegin(&finale_, kGameActionNothing);
    ASSERT_NE(cast_order, nullptr);
    const MapObjectDefinition *member = cast_order;
    ASSERT_NE(member->missile_state_, 0);
    ASSERT_EQ(member->melee_state_, 0);
    // Count the state changes up to the 24th: then the missile states (no melee attack).
    int tic = 0;
    for (; tic < 5000 && !cast_attacking; tic++)
        Tics(1);
    ASSERT_TRUE(cast_attacking);
    EXPECT_EQ(cast_frames, 24);
    EXPECT_EQ(cast_state, &ddf_states[member->missile_state_]);
    EXPECT_FALSE(cast_on_melee);
    // The attack ends back in the chase state with the count started afresh.
    for (; tic < 10000 && cast_attacking; tic++)
        Tics(1);
    EXPECT_FALSE(cast_attacking);
    EXPECT_EQ(cast_frames, 0);
    EXPECT_EQ(cast_state, &ddf_states[member->chase_state_]);
}

TEST_F(FinaleTest, WithoutCastMembersTheCastStageIsSkipped)
{
    SetCast({});
    finale_.cast_ = true;
    FinaleBegin(&finale_, kGameActionNextLevel);
    EXPECT_EQ(game_state, kGameStateNothing);
    EXPECT_EQ(game_action, kGameActionNextLevel);
}

TEST_F(FinaleTest, BadStagesAreFatal)
{
    EXPECT_EXIT(HasFinale(&finale_, 6), ::testing::ExitedWithCode(1),
                "Bad parameter passed to HasFinale");
    finale_.text_ = "x";
    FinaleBegin(&finale_, kGameActionNothing);
    finale_stage = kFinaleStageMovie;
    EXPECT_EXIT(FinaleTicker(), ::testing::ExitedWithCode(1), "FinaleTicker: bad finale_stage #1");
    finale_stage = 9;
    EXPECT_EXIT(DoStartFinale(), ::testing::ExitedWithCode(1), "DoStartFinale: bad stage #9");
}

// The finale with the sound system running on SDL's disk driver.
class FinaleSoundTest : public FinaleTest
{
protected:
    void SetUp() override
    {
        FinaleTest::SetUp();
        if (!IsSkipped())
            sound_ = std::make_unique<RunningSoundSystem>();
    }
    void TearDown() override
    {
        sound_.reset();
        FinaleTest::TearDown();
    }

    std::unique_ptr<RunningSoundSystem> sound_;
};

TEST_F(FinaleSoundTest, TheTextPlaysItsMusicAndTheCastItsDeathAndSightingSounds)
{
    const LevelDefinition *map07 = level_definitions.FindByName("MAP07");
    ASSERT_NE(map07, nullptr);
    ASSERT_GT(map07->episode_->special_music_, 0);
    finale_.text_ = "x";
    finale_.music_ = map07->episode_->special_music_ == 1 ? 2 : 1;
    FinaleBegin(&finale_, kGameActionNothing);
    EXPECT_EQ(CurrentMusicEntry(), finale_.music_);

    SetCast({{"ZOMBIEMAN", 2}, {"IMP", 3}});
    const MapObjectDefinition *zombieman = mapobject_definitions.FindByName("ZOMBIEMAN");
    const MapObjectDefinition *imp = mapobject_definitions.FindByName("IMP");
    ASSERT_NE(zombieman->death_sound_, nullptr);
    ASSERT_NE(imp->sight_sound_, nullptr);
    const LevelDefinition *saved_map = current_map;
    current_map = map07;
    FinaleDefinition cast;
    cast.cast_ = true;
    FinaleBegin(&cast, kGameActionNothing);
    EXPECT_EQ(CurrentMusicEntry(), map07->episode_->special_music_);  // the game's own

    Tics(36);
    SilenceAllChannels();
    EXPECT_TRUE(Key());
    Tics(1);
    EXPECT_TRUE(cast_death);
    EXPECT_TRUE(SoundGroupPlaying(zombieman->death_sound_));
    SilenceAllChannels();
    for (int tic = 0; tic < 2000 && cast_order == zombieman; tic++)
        Tics(1);
    ASSERT_EQ(cast_order, imp);
    EXPECT_TRUE(SoundGroupPlaying(imp->sight_sound_));
    current_map = saved_map;
}
}  // namespace
