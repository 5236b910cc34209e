// The reverb node: its line lengths, the parameters it applies, refused configurations, and
// its tail and parameter hand-over in a graph without a device.

#include "morv/sound/reverb_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ddf/reverb.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/kit/sound.h"

namespace
{
using audio_kit::kInvalidArguments;
using audio_kit::kSuccess;

// Static: the record holds its delay lines.
ReverbNode test_reverb;

// Fixture that joins a device-less engine to the single static reverb record, so nothing is
// processed until a test calls RenderEngine and parameter hand-over can be checked step by step.
// Since each test reuses that record, it has to be initialised again on a new graph every time.
class ReverbNodeTest : public ::testing::Test
{
protected:
    // Brings up the engine and the node at the same rate and hangs the node on the endpoint. A
    // failed ASSERT here returns from this helper only, so the calling test carries on.
    void Start(uint32_t rate)
    {
        audio_kit::EngineConfig config;
        config.no_device = true;
        config.sample_rate = rate;
        ASSERT_EQ(engine_.Init(&config), kSuccess);
        const ReverbNodeConfig reverb_config = MakeReverbNodeConfig(2, rate);
        ASSERT_EQ(InitReverbNode(engine_.GetNodeGraph(), &reverb_config, nullptr, &test_reverb),
                  kSuccess);
        ASSERT_EQ(test_reverb.AttachOutputBus(0, engine_.GetEndpoint(), 0), kSuccess);
    }
    // Plays the buffer on the voice with the reverb as its only output.
    void PlayThroughReverb(audio_kit::Sound *voice, OwnedBuffer *source)
    {
        ASSERT_EQ(voice->InitFromDataSource(&engine_, &source->buffer,
                                            audio_kit::kSoundFlagNoSpatialization, nullptr),
                  kSuccess);
        voice->AttachOutputBus(0, &test_reverb, 0);
        voice->Start();
    }
    // The node leaves the graph before the engine that owns the graph goes. Tests that loop over
    // rates call this by hand and the framework calls it once more at the end, so both calls must
    // tolerate being repeated.
    void TearDown() override
    {
        test_reverb.UninitNode();
        engine_.Uninit();
    }

    audio_kit::Engine engine_;
};

TEST_F(ReverbNodeTest, LinesFollowTheRate)
{
    struct Case
    {
        uint32_t rate;
        int first_left, first_right;
    };
    // Lengths scale from 44100 Hz and drop the fraction: 1116 * 48000 / 44100 = 1214.7 gives 1214,
    // and 1139 / 2 = 569.5 gives 569.
    for (const Case &test : {Case{48000, 1214, 1239}, Case{22050, 558, 569},
                             Case{44100, 1116, 1139}, Case{176400, 4464, 4556}})
    {
        Start(test.rate);
        const ReverbState &state = test_reverb.State();
        EXPECT_EQ(state.combs_left[0].size, test.first_left) << test.rate;
        EXPECT_EQ(state.combs_right[0].size, test.first_right) << test.rate;
        // Each side is scaled and cut to a whole number before subtracting. At 22050 Hz that is
        // 124 - 112 = 12, while scaling the difference of 23 directly would give 11.
        EXPECT_EQ(state.all_passes_right[3].size - state.all_passes_left[3].size,
                  ReverbLineLength(248, test.rate) - ReverbLineLength(225, test.rate));
        TearDown();
    }
    // 225 * 100 / 44100 is about 0.5, which would be cut to 0 without the lower limit.
    EXPECT_EQ(ReverbLineLength(225, 100), 1);  // never empty
}

TEST_F(ReverbNodeTest, InitialisationSetsTheStartingState)
{
    Start(48000);
    const ReverbState &state = test_reverb.State();
    EXPECT_EQ(state.channels, 2);
    // Matches a room of 0.5, as 0.5 * 0.28 + 0.7 = 0.84. The values below likewise match damping
    // 0.25, wet 1/3 and width 1.
    EXPECT_FLOAT_EQ(state.room_size1, 0.84f);
    EXPECT_FLOAT_EQ(state.damping1, 0.2f);
    EXPECT_FLOAT_EQ(state.wet1, 1.0f);
    EXPECT_FLOAT_EQ(state.wet2, 0.0f);
    EXPECT_FLOAT_EQ(state.gain, 0.015f);
    EXPECT_FLOAT_EQ(state.all_passes_left[0].feedback, 0.5f);
    EXPECT_FLOAT_EQ(state.combs_right[7].damp2, 0.8f);
    EXPECT_FALSE(test_reverb.HasPendingChange());
}

TEST_F(ReverbNodeTest, ParametersApplyAtTheNextProcessingCall)
{
    Start(48000);
    struct Case
    {
        float room, damping, wet, dry, width, gain;
        // What the filters should hold after scaling: feedback = room * 0.28 + 0.7, damp1 =
        // damping * 0.8, damp2 = 1 - damp1, dry doubled. Wet is tripled, then shared by width: in
        // the last case 0.5 * 3 = 1.5, of which (1 + 0.5) / 2 goes to wet1 (1.125) and the
        // remaining quarter to wet2 (0.375).
        float feedback, damp1, damp2, wet1, wet2, dry_used;
    };
    // Room 0.5 gives feedback 0.84, damping 0.25 gives 0.2 / 0.8; width 1 keeps each side's
    // wet signal on its side, width 0 splits it equally.
    const Case cases[] = {
        {0.5f, 0.25f, 1.0f / 3.0f, 0.0f, 1.0f, 0.015f, 0.84f, 0.2f, 0.8f, 1.0f, 0.0f, 0.0f},
        {0.5f, 0.25f, 0.2f, 0.5f, 0.0f, 0.01f, 0.84f, 0.2f, 0.8f, 0.3f, 0.3f, 1.0f},
        {1.0f, 1.0f, 0.5f, 0.25f, 0.5f, 0.02f, 0.98f, 0.8f, 0.2f, 1.125f, 0.375f, 0.5f},
    };
    for (const Case &test : cases)
    {
        test_reverb.SetParameters(test.room, test.damping, test.wet, test.dry, test.width,
                                  test.gain);
        EXPECT_TRUE(test_reverb.HasPendingChange());
        // A short render is enough to bring one processing call, which takes over the waiting
        // values. No voice is attached, so the node has to be processed without input too.
        RenderEngine(engine_, 16);
        EXPECT_FALSE(test_reverb.HasPendingChange());
        const ReverbState &state = test_reverb.State();
        for (const ReverbComb &comb : state.combs_left)
        {
            EXPECT_FLOAT_EQ(comb.feedback, test.feedback);
            EXPECT_FLOAT_EQ(comb.damp1, test.damp1);
            EXPECT_FLOAT_EQ(comb.damp2, test.damp2);
        }
        EXPECT_FLOAT_EQ(state.combs_right[3].feedback, test.feedback);
        EXPECT_FLOAT_EQ(state.wet1, test.wet1);
        EXPECT_FLOAT_EQ(state.wet2, test.wet2);
        EXPECT_FLOAT_EQ(state.dry, test.dry_used);
        EXPECT_FLOAT_EQ(state.gain, test.gain);
    }
}

TEST_F(ReverbNodeTest, ValuesCanBeGivenAlone)
{
    Start(48000);
    ddf_builtin_reverbs[3].ApplyTo(test_reverb);  // indoor, headphones
    RenderEngine(engine_, 16);
    const float room = 0.2f;
    // A null pointer leaves that value as it was. Only the room changes here.
    ReverbNode::SetParameters(&test_reverb, &room, nullptr, nullptr, nullptr, nullptr, nullptr);
    RenderEngine(engine_, 16);
    const ReverbState &state = test_reverb.State();
    EXPECT_FLOAT_EQ(state.room_size1, 0.2f * 0.28f + 0.7f);
    // The preset's damping of 0.5 and gain of 0.01 survive the room change; a fall back to the
    // starting values would show 0.2 and 0.015.
    EXPECT_FLOAT_EQ(state.damping1, 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(state.gain, 0.01f);
    // A null node must be ignored. There is nothing to compare, so the check is that the call
    // returns.
    ReverbNode::SetParameters(nullptr, &room, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(ReverbNodeTest, BadConfigurationsAreRefused)
{
    audio_kit::EngineConfig config;
    config.no_device = true;
    ASSERT_EQ(engine_.Init(&config), kSuccess);
    audio_kit::NodeGraph *graph = engine_.GetNodeGraph();
    // One above the highest accepted rate, 176400, which the last configuration uses to show that
    // the limit itself is allowed.
    const ReverbNodeConfig too_fast = MakeReverbNodeConfig(2, 176401);
    const ReverbNodeConfig three = MakeReverbNodeConfig(3, 48000);
    const ReverbNodeConfig none = MakeReverbNodeConfig(0, 48000);
    const ReverbNodeConfig fastest = MakeReverbNodeConfig(1, 176400);
    EXPECT_EQ(InitReverbNode(graph, &too_fast, nullptr, &test_reverb), kInvalidArguments);
    EXPECT_EQ(InitReverbNode(graph, &three, nullptr, &test_reverb), kInvalidArguments);
    EXPECT_EQ(InitReverbNode(graph, &none, nullptr, &test_reverb), kInvalidArguments);
    EXPECT_EQ(InitReverbNode(graph, nullptr, nullptr, &test_reverb), kInvalidArguments);
    // The configuration is valid, so the null node is the only reason to refuse.
    EXPECT_EQ(InitReverbNode(graph, &fastest, nullptr, nullptr), kInvalidArguments);
    // The same record that was just refused four times can still be initialised.
    EXPECT_EQ(InitReverbNode(graph, &fastest, nullptr, &test_reverb), kSuccess);
    EXPECT_EQ(test_reverb.State().channels, 1);
}

TEST_F(ReverbNodeTest, ShortSoundLeavesATailAfterItEnds)
{
    Start(48000);
    OwnedBuffer burst;
    burst.Init(MakeSine(700.0, 0.5, 48000, 2400), 48000);
    audio_kit::Sound voice;
    // Without this wrapper a failed ASSERT inside the helper would not stop the test.
    ASSERT_NO_FATAL_FAILURE(PlayThroughReverb(&voice, &burst));
    RenderEngine(engine_, 4800);
    EXPECT_TRUE(voice.AtEnd());
    // With the voice gone, whatever is rendered next can come only from the reverb's delay lines.
    voice.Uninit();
    const std::vector<float> tail = RenderEngine(engine_, 48000 * 3 / 2);
    // From 1 s to 1.5 s after the burst the tail is still heard, on both sides.
    const std::vector<float> late(tail.begin() + 2 * 48000, tail.end());
    EXPECT_GT(Rms(Channel(late, 2, 0)), 1e-6);
    EXPECT_GT(Rms(Channel(late, 2, 1)), 1e-6);
    // The tail must also decay: the reference is its first 9600 samples, which are 4800 stereo
    // frames or 0.1 s.
    EXPECT_LT(Rms(late), Rms(std::vector<float>(tail.begin(), tail.begin() + 9600)));
}

// One delay line of a frame-at-a-time reverberator, kept here to check the node against.
struct ReferenceLine
{
    std::vector<float> samples;
    size_t index = 0;
    // Low-pass memory of a comb; the all-passes leave it at zero.
    float store = 0.0f;

    // Reads the oldest sample without moving on. Put overwrites that same slot and advances, so
    // each frame needs one Take followed by one Put, and a value comes back exactly samples.size()
    // frames later.
    float Take()
    {
        const float value = samples[index];
        // Adding and removing 1 rounds away what a float near 1 cannot hold, so 1e-9 becomes 0 and
        // a fading tail reaches true silence. Simplifying the expression would change the results.
        return (value + 1.0f) - 1.0f;
    }
    void Put(float value)
    {
        samples[index] = value;
        index = (index + 1) % samples.size();
    }
};

// One side of the reverberator: eight combs summed, then four all-passes in series.
struct ReferenceSide
{
    ReferenceLine combs[kReverbCombs];
    ReferenceLine all_passes[kReverbAllPasses];

    // Takes the line lengths from the node itself, so this comparison covers the filtering and not
    // the lengths. The lines start silent, like those of a freshly initialised node.
    void SetUp(const ReverbComb *comb_state, const ReverbAllPass *all_pass_state)
    {
        for (int i = 0; i < kReverbCombs; i++)
            combs[i].samples.assign(comb_state[i].size, 0.0f);
        for (int i = 0; i < kReverbAllPasses; i++)
            all_passes[i].samples.assign(all_pass_state[i].size, 0.0f);
    }
    float Run(const ReverbState &state, float input)
    {
        float sum = 0.0f;
        for (ReferenceLine &comb : combs)
        {
            const float output = comb.Take();
            // The feedback passes through a one-pole low-pass: with damping1 at 0.32, 68% of the
            // new output joins 32% of the old store. The undamped output is what goes into the
            // sum.
            comb.store = output * (1.0f - state.damping1) + comb.store * state.damping1;
            comb.Put(input + comb.store * state.room_size1);
            sum += output;
        }
        for (ReferenceLine &all_pass : all_passes)
        {
            const float buffered = all_pass.Take();
            // The line must receive the incoming sum before the next statement replaces it with
            // this stage's output.
            all_pass.Put(sum + buffered * 0.5f);
            sum = buffered - sum;
        }
        return sum;
    }
};

// The node, which filters a block at a time, gives what a frame-at-a-time reverberator
// gives, across many wraps of its lines: at a low rate the all-pass lines are shorter
// than a block.
TEST_F(ReverbNodeTest, BlocksFilterAsFrameByFrameWould)
{
    for (const uint32_t rate : {48000u, 8000u})
    {
        Start(rate);
        // Set before the first render, so the whole run uses one set of values. The partial width
        // makes both wet1 and wet2 non-zero, which exercises the cross-mix.
        test_reverb.SetParameters(0.6f, 0.4f, 0.5f, 0.3f, 0.7f, 0.02f);
        constexpr uint32_t kFrames = 20000;
        std::vector<float> samples(2 * kFrames);
        for (uint32_t i = 0; i < kFrames; i++)
        {
            // The sides differ in shape and stop at different frames, 10000 and 5000, so swapped
            // channels would show and the later frames test the tail alone.
            samples[2 * i] = i < kFrames / 2 ? 0.5f * std::sin(i * 0.05f) : 0.0f;
            samples[2 * i + 1] = i < kFrames / 4 ? 0.25f * std::cos(i * 0.13f) : 0.0f;
        }
        OwnedBuffer source;
        source.Init(samples, rate, 2);
        audio_kit::Sound voice;
        ASSERT_NO_FATAL_FAILURE(PlayThroughReverb(&voice, &source));
        const std::vector<float> heard = RenderEngine(engine_, kFrames + 3000);

        // Read after rendering, since the new parameters reach the state only in a processing
        // call.
        const ReverbState &state = test_reverb.State();
        ReferenceSide left, right;
        left.SetUp(state.combs_left, state.all_passes_left);
        right.SetUp(state.combs_right, state.all_passes_right);
        for (uint32_t i = 0; i < kFrames + 3000; i++)
        {
            const float in_left = i < kFrames ? samples[2 * i] : 0.0f;
            const float in_right = i < kFrames ? samples[2 * i + 1] : 0.0f;
            // Both sides filter the same mono sum; the stereo spread comes from their different
            // line lengths.
            const float input = (in_left + in_right) * state.gain;
            const float wet_left = left.Run(state, input);
            const float wet_right = right.Run(state, input);
            const float expected[2] = {
                in_left * state.dry + wet_left * state.wet1 + wet_right * state.wet2,
                in_right * state.dry + wet_left * state.wet2 + wet_right * state.wet1};
            for (int side = 0; side < 2; side++)
                ASSERT_NEAR(heard[2 * i + side], expected[side], 1e-6)
                    << rate << " Hz, frame " << i << ", side " << side;
        }
        // The voice goes before the engine it plays on and before the buffer it reads. The next
        // pass then starts with a new engine and cleared lines.
        voice.Uninit();
        TearDown();
    }
}

TEST_F(ReverbNodeTest, MonoReverbUsesTheLeftFilters)
{
    audio_kit::EngineConfig config;
    config.no_device = true;
    config.channels = 1;
    ASSERT_EQ(engine_.Init(&config), kSuccess);
    const ReverbNodeConfig mono = MakeReverbNodeConfig(1, 48000);
    ASSERT_EQ(InitReverbNode(engine_.GetNodeGraph(), &mono, nullptr, &test_reverb), kSuccess);
    test_reverb.AttachOutputBus(0, engine_.GetEndpoint(), 0);
    OwnedBuffer impulse;
    // A single frame of 1, so the output is the reverb's impulse response.
    impulse.Init({1.0f}, 48000);
    audio_kit::Sound voice;
    ASSERT_NO_FATAL_FAILURE(PlayThroughReverb(&voice, &impulse));
    const std::vector<float> out = RenderEngine(engine_, 4800);
    // Dry 0: silence until the shortest comb gives back its input (1 x gain 0.015 x 2),
    // which the four all-passes, still empty, pass on unchanged; wet1 is 1.
    EXPECT_EQ(FirstAbove(out, 0.0f), 1214);
    // Each empty all-pass returns its input negated, and four of them restore the sign, hence a
    // positive 0.03.
    EXPECT_NEAR(out[1214], 0.03f, 1e-6);  // less what the flush of small values rounds off
    voice.Uninit();
}

TEST_F(ReverbNodeTest, OnAWiderGraphTheRefusedReverbRoutesToTheSoundEffectGroup)
{
    audio_kit::EngineConfig config;
    config.no_device = true;
    config.channels = 4;
    ASSERT_EQ(engine_.Init(&config), kSuccess);
    ASSERT_EQ(sound_effect_group.Init(&engine_, 0, nullptr), kSuccess);
    const ReverbNodeConfig stereo = MakeReverbNodeConfig(2, 48000);
    ASSERT_EQ(InitReverbNode(engine_.GetNodeGraph(), &stereo, nullptr, &test_reverb), kSuccess);
    // The node's two output channels cannot feed a group that has the graph's four.
    EXPECT_EQ(test_reverb.AttachOutputBus(0, &sound_effect_group, 0), kInvalidArguments);
    // With the reverb unattached, effects are routed straight to the group instead of into a node
    // that leads nowhere.
    EXPECT_EQ(SoundEffectRoute(&test_reverb), &sound_effect_group);
    // The group is a global on this test's engine, so it must be released before TearDown ends
    // that engine.
    sound_effect_group.Uninit();
}
}  // namespace
