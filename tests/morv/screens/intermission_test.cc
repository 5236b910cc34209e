// The intermission's counting on freedoom1's definitions and pictures: the three game modes
// with their steps, presses and rankings, the phases after the statistics, the world map's
// marks and animations, and the time text. Players are records made here; no level runs.

#include "morv/screens/intermission.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ddf/game.h"
#include "ddf/level.h"
#include "ddf/sound.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/flow/game_flow.h"
#include "morv/level/level_test_support.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/player.h"
#include "morv/screens/finale.h"
#include "morv/screens/intermission_draw.h"
#include "morv/screens/screen_bindings.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/music_switch.h"
#include "morv/test_support.h"
#include "morv/world/map_object.h"
#include "morv/world/sound_effects.h"

namespace
{
TEST(IntermissionTimeText, SecondsAsTheStatisticsShowThem)
{
    struct Case
    {
        int seconds;
        const char *text;
    };
    const Case cases[] = {
        {0, ""},        {5, ":05"},      {42, ":42"},     {60, "01:00"},
        {307, "05:07"}, {3599, "59:59"}, {3600, "Sucks"}, {86400, "Sucks"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IntermissionTimeText(c.seconds), c.text) << c.seconds;
}

// freedoom1's data once per suite; every test starts from the finished E1M1 (next E1M2) with
// no players, and may give the level another game definition.
class IntermissionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        iwad_ = InstalledIwad("freedoom1.wad");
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
            GTEST_SKIP() << "freedoom1.wad is not installed";
        e1m1_ = level_definitions.FindByName("E1M1");
        e1m2_ = level_definitions.FindByName("E1M2");
        ASSERT_NE(e1m1_, nullptr);
        ASSERT_NE(e1m2_, nullptr);
        level_ = *e1m1_;
        level_.name_ = e1m1_->name_;
        level_.episode_ = e1m1_->episode_;
        game_ = *e1m1_->episode_;
        DestroyAllPlayers();
        deathmatch = 0;
        game_state = kGameStateIntermission;
        game_action = kGameActionNothing;
        next_map = e1m2_;
        intermission_stats.current_level = &level_;
        intermission_stats.next_level = e1m2_;
        intermission_stats.kills_total = 10;
        intermission_stats.items_total = 20;
        intermission_stats.secrets_total = 4;
    }
    void TearDown() override
    {
        DestroyAllPlayers();
        IntermissionClear();  // the map may point into this test's game definition
        intermission_camera = nullptr;
        deathmatch = 0;
        game_state = kGameStateNothing;
        game_action = kGameActionNothing;
        next_map = nullptr;
        intermission_stats = IntermissionStats();
    }

    static Player *AddPlayer(int slot, int kills = 0, int items = 0, int secrets = 0)
    {
        CreatePlayer(slot, false);
        Player *p = players[slot];
        p->kill_count_ = kills;
        p->item_count_ = items;
        p->secret_count_ = secrets;
        if (console_player < 0)
            console_player = slot;
        return p;
    }

    // One tic with the attack button of every player down (true) or up.
    static void Tick(bool attack = false)
    {
        for (Player *p : players)
        {
            if (p != nullptr)
                p->tic_command_.buttons = attack ? kButtonAttack : 0;
        }
        IntermissionTick();
    }
    // A press: the button down for one tic and up for the next.
    static void Press()
    {
        Tick(true);
        Tick(false);
    }
    // Tics until the step value reaches `step`, at most `limit`; the steps seen on the way.
    static std::set<int> RunToStep(const int32_t &counter, int step, int limit = 1000)
    {
        std::set<int> seen;
        for (int tic = 0; tic < limit && counter != step; tic++)
        {
            seen.insert(counter);
            Tick();
        }
        seen.insert(counter);
        return seen;
    }

    static std::string iwad_;
    static TemporaryFolder *folder_;
    LevelDefinition *e1m1_ = nullptr;
    LevelDefinition *e1m2_ = nullptr;
    LevelDefinition level_;
    GameDefinition game_;
};

std::string IntermissionTest::iwad_;
TemporaryFolder *IntermissionTest::folder_ = nullptr;

TEST_F(IntermissionTest, SinglePlayerCountsTwoATicAfterEachPause)
{
    AddPlayer(0, 3, 5, 1);  // 30%, 25%, 25%
    players[0]->level_tics_ = 35 * 95;
    level_.par_time_ = 35 * 90;
    IntermissionBegin();
    EXPECT_EQ(intermission_mode, kIntermissionModeSingle);
    EXPECT_EQ(intermission_stats.level_name, "E1M1");
    EXPECT_EQ(intermission_stats.par_time, 35 * 90);
    EXPECT_EQ(shown_kills[0], -1);
    for (int tic = 0; tic < kIntermissionStatsPause; tic++)
        Tick();
    EXPECT_EQ(single_stats_step, 2);
    Tick();
    EXPECT_EQ(shown_kills[0], 1);
    Tick();
    EXPECT_EQ(shown_kills[0], 3);
    RunToStep(single_stats_step, 3);
    EXPECT_EQ(shown_kills[0], 30);
    RunToStep(single_stats_step, 9);
    EXPECT_EQ(shown_items[0], 25);
    EXPECT_EQ(shown_secrets[0], 25);
    EXPECT_EQ(shown_time, 95);
    EXPECT_EQ(shown_par, 90);
    RunToStep(single_stats_step, 10);
    // The final step waits for a press for ever.
    for (int tic = 0; tic < 500; tic++)
        Tick();
    EXPECT_EQ(intermission_phase, kIntermissionPhaseStatistics);
}

TEST_F(IntermissionTest, TwoPressesCompleteTheNumbersThenShowTheWorldMap)
{
    AddPlayer(0, 0, 20, 4);
    IntermissionBegin();
    RunToStep(single_stats_step, 2);
    Press();
    EXPECT_EQ(single_stats_step, 10);
    EXPECT_EQ(shown_kills[0], 0);  // nothing killed in a level of kills: 0%
    EXPECT_EQ(shown_items[0], 100);
    EXPECT_EQ(shown_secrets[0], 100);
    EXPECT_EQ(shown_par, 30);  // E1M1's par time
    EXPECT_EQ(intermission_phase, kIntermissionPhaseStatistics);
    Press();
    EXPECT_EQ(intermission_phase, kIntermissionPhaseNextLocation);
    for (const WorldMapPosition &position : intermission_map.positions)
        EXPECT_EQ(position.done, position.definition->name_ == "E1M1")
            << position.definition->name_;

    // The pointer blinks: visible while the countdown modulo 32 is below 20.
    std::vector<bool> blink;
    while (intermission_phase == kIntermissionPhaseNextLocation)
    {
        Tick();
        if (intermission_phase == kIntermissionPhaseNextLocation)
        {
            EXPECT_EQ(pointer_visible, phase_countdown % 32 < 20) << phase_countdown;
            blink.push_back(pointer_visible);
        }
    }
    EXPECT_EQ(blink.size(), static_cast<size_t>(kIntermissionNextLocationTics - 2));
    EXPECT_EQ(intermission_phase, kIntermissionPhaseLeaving);
    for (int tic = 0; tic < kIntermissionLeavingTics; tic++)
        Tick();
    // E1M1's END finale has nothing: the next level follows.
    EXPECT_EQ(game_action, kGameActionNextLevel);
}

TEST_F(IntermissionTest, AButtonHeldAcrossTheLevelEndIsNoPress)
{
    Player *p = AddPlayer(0);
    p->attack_down_[0] = true;  // held since the level
    IntermissionBegin();
    for (int tic = 0; tic < 50; tic++)
        Tick(true);
    EXPECT_FALSE(accelerate_pressed);
    EXPECT_NE(single_stats_step, 10);
    Tick(false);
    Tick(true);
    EXPECT_EQ(single_stats_step, 10);
    // The use button counts as well.
    p->tic_command_.buttons = kButtonUse;
    IntermissionTick();
    EXPECT_EQ(intermission_phase, kIntermissionPhaseNextLocation);
}

TEST_F(IntermissionTest, WithoutMapPositionsTheStatisticsLeadToTheLeavingPhase)
{
    game_.map_positions_.clear();
    level_.episode_ = &game_;
    AddPlayer(0);
    IntermissionBegin();
    Press();
    Press();
    EXPECT_EQ(intermission_phase, kIntermissionPhaseLeaving);
    EXPECT_EQ(phase_countdown, kIntermissionLeavingTics - 1);  // the press's second tic
    for (int tic = 1; tic < kIntermissionLeavingTics; tic++)
    {
        EXPECT_EQ(game_action, kGameActionNothing) << tic;
        Tick();
    }
    EXPECT_EQ(game_action, kGameActionNextLevel);
}

// The last map of a game with no END finale ends the game once the leaving phase is over,
// and not before: the player is taken back to the title instead of a frozen intermission.
TEST_F(IntermissionTest, TheLastMapWithoutAnEndFinaleEndsTheGame)
{
    intermission_stats.next_level = nullptr;
    next_map = nullptr;
    level_.end_finale_ = FinaleDefinition();
    AddPlayer(0);
    IntermissionBegin();
    Press();
    Press();  // no next level: no world map
    EXPECT_EQ(intermission_phase, kIntermissionPhaseLeaving);
    for (int tic = 1; tic < kIntermissionLeavingTics; tic++)
    {
        EXPECT_EQ(game_action, kGameActionNothing) << tic;
        Tick();
    }
    EXPECT_EQ(game_action, kGameActionEndGame);
}

TEST_F(IntermissionTest, OnlyTheExactLevelNameIsMarked)
{
    game_.map_positions_ = {{"e1m1", 10, 10}, {"E1M1", 20, 20}, {"E1M2", 30, 30}};
    level_.episode_ = &game_;
    AddPlayer(0);
    IntermissionBegin();
    BeginNextLocationPhase();
    ASSERT_EQ(intermission_map.positions.size(), 3u);
    EXPECT_FALSE(intermission_map.positions[0].done);
    EXPECT_TRUE(intermission_map.positions[1].done);
    EXPECT_FALSE(intermission_map.positions[2].done);
    EXPECT_EQ(phase_countdown, kIntermissionNextLocationTics);

    // The marks last across intermissions of the game definition; a new game drops them.
    IntermissionBegin();
    EXPECT_TRUE(intermission_map.positions[1].done);
    IntermissionClear();
    EXPECT_EQ(intermission_map.game, nullptr);
    IntermissionBegin();
    EXPECT_FALSE(intermission_map.positions[1].done);
}

TEST_F(IntermissionTest, AnimationsStepTheirFramesAndSkipAFramelessSequence)
{
    IntermissionAnimation plain;
    plain.frames_ = {{"WIA00000", 3, 10, 10}, {"WIA00001", 2, 10, 10}};
    IntermissionAnimation frameless;
    IntermissionAnimation stopping;
    stopping.frames_ = {{"WIA00100", 1, 20, 20}, {"WIA00101", 0, 20, 20}};
    game_.animations_ = {plain, frameless, stopping};
    level_.episode_ = &game_;
    AddPlayer(0);
    IntermissionBegin();
    ASSERT_EQ(intermission_map.animations.size(), 2u);  // the frameless one is left out
    const WorldMapAnimation &a = intermission_map.animations[0];
    const WorldMapAnimation &b = intermission_map.animations[1];
    EXPECT_EQ(a.frame, -1);
    EXPECT_EQ(b.definition, &game_.animations_[2]);
    std::vector<int> frames_a, frames_b;
    for (int tic = 0; tic < 8; tic++)
    {
        Tick();
        frames_a.push_back(a.frame);
        frames_b.push_back(b.frame);
    }
    EXPECT_EQ(frames_a, (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 0}));
    // A frame of 0 tics stops the animation on it.
    EXPECT_EQ(frames_b, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_LT(b.tics_left, 0);
}

TEST_F(IntermissionTest, ACooperativeGameRanksTheTenBestInPlayerOrderOnTies)
{
    const int kills[kMaximumPlayers] = {0, 3, 3, 1, 5, 0, 2, 3, 4, 5, 1, 0, 2, 4, 3, 0};
    for (int slot = 0; slot < kMaximumPlayers; slot++)
        AddPlayer(slot, kills[slot]);
    IntermissionBegin();
    EXPECT_EQ(intermission_mode, kIntermissionModeCooperative);
    const int expected[kIntermissionRankedPlayers] = {4, 9, 8, 13, 1, 2, 7, 14, 6, 12};
    for (int rank = 0; rank < kIntermissionRankedPlayers; rank++)
        EXPECT_EQ(ranked_players[rank], expected[rank]) << rank;
    EXPECT_EQ(show_frag_columns, 0);
    // Nobody has frags: the frag step is skipped.
    const std::set<int> steps = RunToStep(coop_stats_step, 10);
    EXPECT_EQ(steps.count(7), 0u);
    EXPECT_EQ(steps.count(8), 0u);
    EXPECT_EQ(shown_kills[0], 50);
    EXPECT_EQ(shown_kills[9], 20);
}

TEST_F(IntermissionTest, CooperativeFragsLowerTheScoreAndCountOneATic)
{
    AddPlayer(0, 10)->frags_ = 4;       // 400 - 100
    AddPlayer(1, 5);                    // 200
    AddPlayer(2, 0)->total_frags_ = 1;  // -25
    IntermissionBegin();
    EXPECT_EQ(ranked_players[0], 0);
    EXPECT_EQ(ranked_players[1], 1);
    EXPECT_EQ(ranked_players[2], 2);
    EXPECT_EQ(ranked_players[3], -1);
    EXPECT_EQ(show_frag_columns, 5);
    RunToStep(coop_stats_step, 8);
    EXPECT_EQ(shown_frags[0], 0);
    Tick();
    EXPECT_EQ(shown_frags[0], 1);
    EXPECT_EQ(shown_total_frags[2], 1);
    RunToStep(coop_stats_step, 9);
    EXPECT_EQ(shown_frags[0], 4);
    // The press completes; the next one leaves.
    Press();
    EXPECT_EQ(coop_stats_step, 10);
    Press();
    EXPECT_EQ(intermission_phase, kIntermissionPhaseNextLocation);
}

TEST_F(IntermissionTest, DeathmatchCountsFragsAndShowsANegativeTotalOnlyAfterAPress)
{
    deathmatch = 1;
    AddPlayer(0)->frags_ = -3;
    Player *winner = AddPlayer(1);
    winner->frags_ = 2;
    winner->total_frags_ = 1;
    IntermissionBegin();
    EXPECT_EQ(intermission_mode, kIntermissionModeDeathmatch);
    EXPECT_EQ(ranked_players[0], 1);  // 2 + 2 x 1
    EXPECT_EQ(ranked_players[1], 0);
    RunToStep(deathmatch_stats_step, 2);
    Tick();
    EXPECT_EQ(deathmatch_frags[0], 1);
    EXPECT_EQ(deathmatch_frags[1], 0);  // -3 shows 0 while counting
    RunToStep(deathmatch_stats_step, 3);
    EXPECT_EQ(deathmatch_frags[0], 2);
    EXPECT_EQ(deathmatch_totals[0], 1);
    EXPECT_EQ(deathmatch_frags[1], 0);
    Press();
    EXPECT_EQ(deathmatch_stats_step, 4);
    EXPECT_EQ(deathmatch_frags[1], -3);
    Press();
    EXPECT_EQ(intermission_phase, kIntermissionPhaseNextLocation);
}

TEST_F(IntermissionTest, TheCameraIsTheFirstThingOfItsNameAndHidesThePlayers)
{
    LoadTestLevel("E1M1");
    MapObject *first = nullptr;
    MapObject *other = nullptr;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->IsRemoved())
            continue;
        if (first == nullptr && mo->info_->name_ == "HEALTH_POTION")
            first = mo;
        else if (other == nullptr && mo->info_->name_ != "HEALTH_POTION")
            other = mo;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    Player *p = AddPlayer(0);
    p->map_object_ = other;  // the player's body, as far as the intermission looks
    other->visibility = other->vis_target = 1;

    game_.background_camera_ = "health potion";  // case, blanks and '_' do not matter
    level_.episode_ = &game_;
    IntermissionBegin();
    EXPECT_EQ(intermission_camera, first);
    EXPECT_EQ(other->visibility, 0);
    EXPECT_EQ(other->vis_target, 0);

    game_.background_camera_ = "NO_SUCH_THING";
    IntermissionBegin();
    EXPECT_EQ(intermission_camera, nullptr);
    p->map_object_ = nullptr;
}

TEST_F(IntermissionTest, TotalsOfZeroAreReadAsOne)
{
    intermission_stats.kills_total = 0;
    intermission_stats.items_total = -2;
    intermission_stats.secrets_total = 0;
    AddPlayer(0);
    IntermissionBegin();
    EXPECT_EQ(intermission_stats.kills_total, 1);
    EXPECT_EQ(intermission_stats.items_total, 1);
    RunToStep(single_stats_step, 3, 40);
    EXPECT_EQ(single_stats_step, 3);  // step 2 ends on its first tic with 0
    EXPECT_EQ(shown_kills[0], 0);
}

// The same intermission with the sound system running on SDL's disk driver: which of the
// game's sounds each tic starts, found on the mixing channels.
class IntermissionSoundTest : public IntermissionTest
{
protected:
    void SetUp() override
    {
        IntermissionTest::SetUp();
        if (!IsSkipped())
            sound_ = std::make_unique<RunningSoundSystem>();
    }
    void TearDown() override
    {
        sound_.reset();
        IntermissionTest::TearDown();
    }

    // Two names of one sound (the stock frag and percent sounds) are told by the first.
    static bool SameSound(const SoundEffect *a, const SoundEffect *b)
    {
        return a != nullptr && b != nullptr && a->sounds == b->sounds;
    }
    // The game's sounds one tic starts, by their names in the games definitions.
    std::string TickSounds(bool attack = false)
    {
        SilenceAllChannels();
        Tick(attack);
        std::string started;
        const struct
        {
            const char *name;
            const SoundEffect *sfx;
        } sounds[] = {{"PERCENT", game_.percent_sfx_},
                      {"DONE", game_.done_sfx_},
                      {"NEXTMAP", game_.next_map_sfx_},
                      {"ACCEL", game_.accel_sfx_},
                      {"FRAG", game_.frag_sfx_}};
        for (size_t i = 0; i < std::size(sounds); i++)
        {
            bool named_before = false;
            for (size_t j = 0; j < i; j++)
                named_before = named_before || SameSound(sounds[j].sfx, sounds[i].sfx);
            if (sounds[i].sfx != nullptr && !named_before && SoundGroupPlaying(sounds[i].sfx))
                started += std::string(started.empty() ? "" : " ") + sounds[i].name;
        }
        return started;
    }

    std::unique_ptr<RunningSoundSystem> sound_;
};

TEST_F(IntermissionSoundTest, CountsTickTheirSoundEveryFourthTicAndEndWithTheDoneSound)
{
    ASSERT_NE(game_.percent_sfx_, nullptr);
    ASSERT_NE(game_.done_sfx_, nullptr);
    ASSERT_NE(game_.next_map_sfx_, nullptr);
    ASSERT_GT(game_.intermission_music_, 0);
    level_.episode_ = &game_;
    AddPlayer(0, 3, 5, 1);  // 30%: 15 tics of counting
    IntermissionBegin();
    EXPECT_EQ(TickSounds(), "");
    EXPECT_EQ(CurrentMusicEntry(), game_.intermission_music_);  // started on the first tic
    while (single_stats_step != 2)
        EXPECT_EQ(TickSounds(), "") << "tic " << intermission_tics;
    int percent_tics = 0;
    std::string last;
    while (single_stats_step == 2)
    {
        last = TickSounds();
        const bool fourth = (intermission_tics & 3) == 0;
        if (single_stats_step == 2)
            EXPECT_EQ(last, fourth ? "PERCENT" : "") << "tic " << intermission_tics;
        percent_tics += fourth ? 1 : 0;
    }
    EXPECT_GT(percent_tics, 2);
    EXPECT_NE(last.find("DONE"), std::string::npos) << last;  // the row's count has ended

    // The first press completes everything with the done sound; the second leaves.
    EXPECT_EQ(TickSounds(true), "DONE");
    EXPECT_EQ(single_stats_step, 10);
    EXPECT_EQ(TickSounds(false), "");
    EXPECT_EQ(TickSounds(true), "NEXTMAP");
    EXPECT_NE(intermission_phase, kIntermissionPhaseStatistics);
}
}  // namespace
