// The per-tic reverb update: which preset reaches the reverb node, the room size the open
// space calls for, and sector_reverb.

#include "morv/world/reverb_update.h"

#include <gtest/gtest.h>

#include <cmath>

#include "morv/core/settings.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"

namespace
{
// Each test runs the real update against the global reverb_node, hung into the graph of an engine
// of its own. The mode flags are globals too, so SetUp and TearDown both put them back.
class ReverbUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        audio_kit::EngineConfig config;
        // Without a device no thread pulls audio: a change handed to the node stays pending until
        // the test renders, which HasPendingChange relies on.
        config.no_device = true;
        ASSERT_EQ(engine_.Init(&config), audio_kit::kSuccess);
        const ReverbNodeConfig reverb_config = MakeReverbNodeConfig(2, 48000);
        ASSERT_EQ(InitReverbNode(engine_.GetNodeGraph(), &reverb_config, nullptr, &reverb_node),
                  audio_kit::kSuccess);
        // Rendering starts at the endpoint, so the node must feed it or RenderEngine would not
        // process the node.
        reverb_node.AttachOutputBus(0, engine_.GetEndpoint(), 0);
        pc_speaker_mode = false;
        sector_reverb = false;
    }
    void TearDown() override
    {
        dynamic_reverb.SetText("0");
        pc_speaker_mode = false;
        sector_reverb = false;
        // The node is part of the engine's graph and has to leave it before the engine goes.
        reverb_node.UninitNode();
        engine_.Uninit();
    }

    // The reverb state once the node has applied what the update handed it.
    const ReverbState &Applied()
    {
        RenderEngine(engine_, 16);
        return reverb_node.State();
    }

    audio_kit::Engine engine_;
};

TEST_F(ReverbUpdateTest, SectorPresetWinsAndSetsSectorReverb)
{
    ReverbDefinition preset;
    preset.room_size_ = 0.9f;
    preset.damping_level_ = 0.1f;
    preset.wet_level_ = 0.4f;
    preset.dry_level_ = 0.3f;
    preset.reverb_width_ = 0.2f;
    preset.reverb_gain_ = 0.05f;
    // Modes 1 and 2 would pick a built-in outdoor preset under this sky ceiling; the sector's own
    // preset must win there as well as in mode 0.
    for (const char *mode : {"0", "1", "2"})
    {
        dynamic_reverb.SetText(mode);
        ReverbPlace place;
        place.sky_ceiling = true;
        place.sector_preset = &preset;
        UpdateReverb(place);
        EXPECT_TRUE(sector_reverb);
        const ReverbState &state = Applied();
        // The node keeps derived values: room size 0.9 becomes 0.9 x 0.28 + 0.7 = 0.952, and dry
        // 0.3 is doubled to 0.6, while the gain passes unchanged.
        EXPECT_FLOAT_EQ(state.room_size1, 0.9f * 0.28f + 0.7f);
        EXPECT_FLOAT_EQ(state.gain, 0.05f);
        EXPECT_FLOAT_EQ(state.dry, 0.6f);
    }
}

TEST_F(ReverbUpdateTest, PcSpeakerModeClearsSectorReverb)
{
    ReverbDefinition preset;
    ReverbPlace place;
    place.sector_preset = &preset;
    // Set beforehand, so that the update has to clear the flag and not merely leave it alone.
    sector_reverb = true;
    pc_speaker_mode = true;
    UpdateReverb(place);
    EXPECT_FALSE(sector_reverb);
    EXPECT_FALSE(reverb_node.HasPendingChange());
}

TEST_F(ReverbUpdateTest, NoPresetAndNoDynamicReverbChangesNothing)
{
    // Set for the same reason: the update clears the flag even when it hands the node nothing.
    sector_reverb = true;
    UpdateReverb(ReverbPlace());
    EXPECT_FALSE(sector_reverb);
    EXPECT_FALSE(reverb_node.HasPendingChange());
}

TEST_F(ReverbUpdateTest, DynamicReverbChoosesTheBuiltInPreset)
{
    struct Case
    {
        const char *mode;
        bool sky;
        float room, damping, gain;
    };
    // With nothing to stop the traces the open space is far beyond 700: the preset's own room
    // size stays.
    const Case cases[] = {
        {"1", true, 0.3f, 0.45f, 0.01f},    // outdoor, headphones
        {"2", true, 0.3f, 0.35f, 0.015f},   // outdoor, speakers
        {"1", false, 0.4f, 0.5f, 0.01f},    // indoor, headphones
        {"2", false, 0.4f, 0.35f, 0.015f},  // indoor, speakers
    };
    // One node serves the four cases in turn, so each result must replace the one before it. Room
    // 0.3 gives 0.784 and room 0.4 gives 0.812; damping 0.45 is stored as 0.36.
    for (const Case &test : cases)
    {
        dynamic_reverb.SetText(test.mode);
        ReverbPlace place;
        place.sky_ceiling = test.sky;
        UpdateReverb(place);
        EXPECT_FALSE(sector_reverb);
        const ReverbState &state = Applied();
        EXPECT_FLOAT_EQ(state.room_size1, test.room * 0.28f + 0.7f) << test.mode << test.sky;
        EXPECT_FLOAT_EQ(state.damping1, test.damping * 0.8f) << test.mode << test.sky;
        EXPECT_FLOAT_EQ(state.gain, test.gain) << test.mode << test.sky;
    }
}

TEST(ReverbOpenSpaceTest, RoomSizeFollowsTheThresholds)
{
    struct Case
    {
        bool sky;
        float average;
        float room;  // 0: the preset's own
    };
    // Under a sky 350 still counts as the smaller room and 351 as the larger. 700 is already past
    // the last threshold, where 0 leaves the preset's room size alone.
    const Case cases[] = {
        {true, 100.0f, 0.2f},  {true, 350.0f, 0.2f},  {true, 351.0f, 0.3f},
        {true, 699.0f, 0.3f},  {true, 700.0f, 0.0f},  {false, 100.0f, 0.1f},
        {false, 500.0f, 0.2f}, {false, 699.9f, 0.2f}, {false, 5000.0f, 0.0f},
    };
    for (const Case &test : cases)
        EXPECT_FLOAT_EQ(RoomSizeForOpenSpace(test.sky, test.average), test.room)
            << test.sky << " " << test.average;
}

TEST(ReverbOpenSpaceTest, TracesMeasureAlongTheirOwnAxis)
{
    // A vertical trace uses y alone, |20 - (-80)| = 100, and ignores the x of 500. The horizontal
    // one uses x alone, |10 - (-290)| = 300. The diagonal takes the true length, 50 for sides 30
    // and 40.
    EXPECT_FLOAT_EQ(ReverbTraceDistance(kReverbTraceVertical, 10, 20, 500, -80), 100.0f);
    EXPECT_FLOAT_EQ(ReverbTraceDistance(kReverbTraceHorizontal, 10, 20, -290, 900), 300.0f);
    EXPECT_FLOAT_EQ(ReverbTraceDistance(kReverbTraceDiagonal, 0, 0, 30, 40), 50.0f);
    // With no line to stop them every trace reaches its end: from (0, 0), four axis traces of
    // 32768 and four diagonals of 32768 x sqrt 2.
    EXPECT_NEAR(MeasureOpenSpace(0, 0), (4 * 32768.0 + 4 * 32768.0 * std::sqrt(2.0)) / 8, 0.5);
}
}  // namespace
