// The kit's node graph on an engine without a device: attachments, continuous processing,
// custom node types, the delay and low-pass nodes, and sound groups.

#include "morv/sound/kit/node_graph.h"

#include <gtest/gtest.h>

#include <cmath>

#include "morv/sound/audio_test_support.h"
#include "morv/sound/kit/filter_nodes.h"
#include "morv/sound/kit/sound.h"

namespace
{
using namespace audio_kit;

// A node that counts its process calls and passes its input on, halved.
struct CountingNode : Node
{
    // Goes up by one per Process call, whatever the frame count, so after a render it tells how
    // many blocks the graph ran through the node.
    int calls = 0;
    // The table holds a plain function pointer, so this is static and finds its object by the
    // cast. Tables naming it may therefore be given only to CountingNode objects.
    static void Process(Node *node, const float **in, uint32_t *, float **out, uint32_t *count)
    {
        static_cast<CountingNode *>(node)->calls++;
        // count[0] is in frames and the samples are interleaved, so 100 stereo frames mean 200
        // samples. The input is indexed with the output's channel count, so nodes using this need
        // equal counts on both sides.
        for (uint32_t i = 0; i < count[0] * node->OutputChannels(); i++)
            out[0][i] = in[0][i] * 0.5f;
    }
};

// One input bus and one output bus. Without a flag the graph leaves the node uncalled while
// nothing feeds it.
const NodeOperations kCountingOperations = {CountingNode::Process, 1, 1, kNodeFlagNone};
// With this flag Process runs for each rendered block, even when no voice is attached to the node.
const NodeOperations kContinuousCountingOperations = {CountingNode::Process, 1, 1,
                                                      kNodeFlagContinuousProcessing};

// SetUp is not used because rate and channel count differ between tests: each test calls Start
// before it touches graph_.
class NodeGraphTest : public ::testing::Test
{
protected:
    void Start(uint32_t rate, uint32_t channels = 2)
    {
        EngineConfig config;
        config.no_device = true;
        config.sample_rate = rate;
        config.channels = channels;
        // A failed ASSERT leaves only Start, not the test that called it, and graph_ is then not
        // renewed.
        ASSERT_EQ(engine_.Init(&config), kSuccess);
        // Fetched after every Init, since the delay test takes the engine down and starts it again
        // at another rate.
        graph_ = engine_.GetNodeGraph();
    }
    // Runs after the test body's local nodes and voices have been destroyed. After the delay test
    // it meets an engine that is already uninitialised.
    void TearDown() override { engine_.Uninit(); }

    // A flat voice on the samples, attached to the node and started.
    void PlayInto(Sound &voice, OwnedBuffer &buffer, Node *node)
    {
        // Without spatialisation the samples reach the node unchanged in level, so the tests can
        // expect exact values. The voice plays from the caller's buffer, which has to live as long
        // as the voice does.
        ASSERT_EQ(
            voice.InitFromDataSource(&engine_, &buffer.buffer, kSoundFlagNoSpatialization, nullptr),
            kSuccess);
        // Attached before Start, so that the very first frame already passes through the node.
        ASSERT_EQ(voice.AttachOutputBus(0, node, 0), kSuccess);
        voice.Start();
    }

    Engine engine_;
    NodeGraph *graph_ = nullptr;
};

TEST_F(NodeGraphTest, CustomNodesAreRefusedBadConfigurations)
{
    Start(48000);
    // The 2 here counts input buses; the 2, 2 given to MakeNodeConfig below are channel counts.
    const NodeOperations two_inputs = {CountingNode::Process, 2, 1, kNodeFlagNone};
    const NodeOperations no_process = {nullptr, 1, 1, kNodeFlagNone};
    struct Case
    {
        NodeGraph *graph;
        NodeConfig config;
    };
    // The last row has 9 channels on both sides, so the count itself is refused and not a mismatch
    // between input and output.
    const Case cases[] = {
        {nullptr, MakeNodeConfig(&kCountingOperations, 2, 2)},
        {graph_, MakeNodeConfig(nullptr, 2, 2)},
        {graph_, MakeNodeConfig(&two_inputs, 2, 2)},
        {graph_, MakeNodeConfig(&no_process, 2, 2)},
        {graph_, MakeNodeConfig(&kCountingOperations, 0, 2)},
        {graph_, MakeNodeConfig(&kCountingOperations, 2, 0)},
        {graph_, MakeNodeConfig(&kCountingOperations, 9, 9)},
    };
    for (const Case &test : cases)
    {
        // A new node for each row, so that IsInitialised cannot report the state of an earlier
        // one.
        CountingNode node;
        EXPECT_EQ(node.InitNode(test.graph, test.config), kInvalidArguments);
        EXPECT_FALSE(node.IsInitialised());
    }
}

TEST_F(NodeGraphTest, AttachmentsNeedEqualChannelsAndNoLoop)
{
    // Four channels at the endpoint, so that a stereo node fits neither the endpoint nor the
    // four-channel nodes.
    Start(48000, 4);
    CountingNode stereo, four, other;
    ASSERT_EQ(stereo.InitNode(graph_, MakeNodeConfig(&kCountingOperations, 2, 2)), kSuccess);
    ASSERT_EQ(four.InitNode(graph_, MakeNodeConfig(&kCountingOperations, 4, 4)), kSuccess);
    ASSERT_EQ(other.InitNode(graph_, MakeNodeConfig(&kCountingOperations, 4, 4)), kSuccess);
    EXPECT_EQ(stereo.AttachOutputBus(0, engine_.GetEndpoint(), 0), kInvalidArguments);
    EXPECT_EQ(stereo.AttachOutputBus(0, &four, 0), kInvalidArguments);
    // Bus numbers start at 0 and the table gives one bus each way, so 1 is out of range, first as
    // output and then as input.
    EXPECT_EQ(four.AttachOutputBus(1, &other, 0), kInvalidArguments);
    EXPECT_EQ(four.AttachOutputBus(0, &other, 1), kInvalidArguments);
    // Has to succeed before the next line, which is a loop only because this attachment exists.
    EXPECT_EQ(four.AttachOutputBus(0, &other, 0), kSuccess);
    EXPECT_EQ(other.AttachOutputBus(0, &four, 0), kInvalidArguments);  // a loop
    EXPECT_EQ(four.AttachOutputBus(0, &four, 0), kInvalidArguments);
    EXPECT_EQ(other.AttachOutputBus(0, engine_.GetEndpoint(), 0), kSuccess);
    // The refused attachment of the node to itself has left the earlier one in place.
    EXPECT_EQ(four.AttachedTo(), &other);
    other.UninitNode();  // detaches what feeds it
    EXPECT_EQ(four.AttachedTo(), nullptr);
}

TEST_F(NodeGraphTest, NodesWithoutContinuousProcessingRestWhenNothingIsHeard)
{
    Start(48000);
    CountingNode resting, continuous;
    ASSERT_EQ(resting.InitNode(graph_, MakeNodeConfig(&kCountingOperations, 2, 2)), kSuccess);
    ASSERT_EQ(continuous.InitNode(graph_, MakeNodeConfig(&kContinuousCountingOperations, 2, 2)),
              kSuccess);
    resting.AttachOutputBus(0, engine_.GetEndpoint(), 0);
    continuous.AttachOutputBus(0, engine_.GetEndpoint(), 0);
    // Four whole blocks with no voice anywhere: the flagged node is called four times, the other
    // not once.
    RenderEngine(engine_, 4 * kBlockFrames);
    EXPECT_EQ(resting.calls, 0);
    EXPECT_EQ(continuous.calls, 4);

    OwnedBuffer level;
    // Exactly one block long and at the engine's rate, so the block rendered next is filled to its
    // end.
    level.Init(std::vector<float>(kBlockFrames, 0.5f), 48000);
    Sound voice;
    PlayInto(voice, level, &resting);
    const std::vector<float> frames = RenderEngine(engine_, kBlockFrames);
    EXPECT_EQ(resting.calls, 1);
    // Samples are interleaved stereo, so index 10 is the left sample of frame 5: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(frames[10], 0.25f);  // halved by the node
    voice.Uninit();
}

TEST_F(NodeGraphTest, GroupsSumTheirVoicesAtTheirVolume)
{
    Start(48000);
    SoundGroup parent, child;
    ASSERT_EQ(parent.Init(&engine_, 0, nullptr), kSuccess);
    ASSERT_EQ(child.Init(&engine_, 0, &parent), kSuccess);
    EXPECT_EQ(parent.AttachedTo(), engine_.GetEndpoint());
    EXPECT_EQ(child.AttachedTo(), &parent);
    parent.SetVolume(0.5f);
    child.SetVolume(0.5f);
    OwnedBuffer a, b;
    // Both sources are longer than the 256 frames rendered, so neither ends before the sample that
    // is checked.
    a.Init(std::vector<float>(2048, 0.4f), 48000);
    b.Init(std::vector<float>(2048, 0.2f), 48000);
    Sound first, second;
    PlayInto(first, a, &child);
    PlayInto(second, b, &parent);
    const std::vector<float> frames = RenderEngine(engine_, 256);
    // The first voice passes both groups, 0.4 * 0.5 * 0.5 = 0.1, the second only the parent, 0.2 *
    // 0.5 = 0.1, which makes 0.2 together.
    EXPECT_FLOAT_EQ(frames[100], 0.4f * 0.25f + 0.2f * 0.5f);
    first.Uninit();
    second.Uninit();
    EXPECT_FLOAT_EQ(RenderEngine(engine_, 16)[0], 0.0f);
}

TEST_F(NodeGraphTest, DelayEchoesAtItsDelayWithItsDecay)
{
    for (const uint32_t rate : {48000u, 44100u})
    {
        Start(rate);
        // 7200 frames at 48000 Hz and 6615 at 44100 Hz.
        const uint32_t delay = static_cast<uint32_t>(static_cast<float>(rate) * 0.15f);
        DelayNode node;
        ASSERT_EQ(node.Init(graph_, MakeDelayNodeConfig(2, rate, delay, 0.15f)), kSuccess);
        node.AttachOutputBus(0, engine_.GetEndpoint(), 0);
        OwnedBuffer impulse;
        impulse.Init({1.0f}, rate);
        Sound voice;
        PlayInto(voice, impulse, &node);
        // Four delays long, enough for the impulse and three echoes.
        const std::vector<float> left = Channel(RenderEngine(engine_, 4 * delay), 2, 0);
        EXPECT_FLOAT_EQ(left[0], 1.0f);
        // The search starts at 1 to step over the impulse; finding the delay itself shows that
        // nothing sounds in between.
        EXPECT_EQ(FirstAbove(left, 0.0f, 1), static_cast<long>(delay)) << rate;
        // The first echo comes back undamped. The decay applies from the second on: 1, 1, 0.15,
        // 0.0225.
        EXPECT_FLOAT_EQ(left[delay], 1.0f);
        EXPECT_EQ(FirstAbove(left, 0.0f, delay + 1), static_cast<long>(2 * delay));
        EXPECT_FLOAT_EQ(left[2 * delay], 0.15f);
        EXPECT_FLOAT_EQ(left[3 * delay], 0.15f * 0.15f);
        voice.Uninit();
        node.Uninit();
        // Start initialises the same engine_ again in the next pass, so it is taken down here,
        // after the voice and the node that use it.
        engine_.Uninit();
    }
    // 0.15f lies slightly above 0.15, so cutting the product to an integer gives 6615 and not
    // 6614.
    EXPECT_EQ(static_cast<uint32_t>(44100 * 0.15f), 6615u);
}

TEST_F(NodeGraphTest, LowPassPassesLowTonesAndDampsHighOnes)
{
    Start(48000);
    struct Case
    {
        double cutoff;
        double low, high;  // tone frequencies
    };
    // The low tone is a quarter of the cut-off and the high tone five times it. A second-order
    // Butterworth response gives about 0.998 and 0.04 there, the latter about -28 dB; a
    // first-order one would reach only about -14 dB and miss the -20 dB limit.
    for (const Case &test : {Case{800.0, 200.0, 4000.0}, Case{200.0, 50.0, 1000.0}})
    {
        LowPassNode node;
        ASSERT_EQ(node.Init(graph_, MakeLowPassNodeConfig(2, 48000, test.cutoff, 2)), kSuccess);
        node.AttachOutputBus(0, engine_.GetEndpoint(), 0);
        double levels[2];
        const double tones[2] = {test.low, test.high};
        for (int i = 0; i < 2; i++)
        {
            OwnedBuffer tone;
            tone.Init(MakeSine(tones[i], 0.5, 48000, 48000), 48000);
            Sound voice;
            PlayInto(voice, tone, &node);
            const std::vector<float> left = Channel(RenderEngine(engine_, 48000), 2, 0);
            // The first 0.2 seconds are left out, as the filter is still settling. The 38400
            // samples that remain hold whole periods of each tone, for example 40 of the 50 Hz
            // one.
            levels[i] =
                ToneAmplitude(std::vector<float>(left.begin() + 9600, left.end()), tones[i], 48000);
            voice.Uninit();
        }
        // At the cut-off a Butterworth filter is 3 dB down; a quarter of it passes whole.
        EXPECT_NEAR(levels[0], 0.5, 0.5 * 0.02) << test.cutoff;
        EXPECT_LE(20.0 * std::log10(levels[1] / levels[0]), -20.0) << test.cutoff;
        node.Uninit();
    }
    LowPassNode refused;
    // 24000 is half the sample rate, so the cut-off has to lie strictly below that. NaN compares
    // false with everything, so a check for "too low" or "too high" alone would let it through.
    for (const double cutoff : {0.0, -5.0, 24000.0, double(NAN)})
        EXPECT_EQ(refused.Init(graph_, MakeLowPassNodeConfig(2, 48000, cutoff, 2)),
                  kInvalidArguments);
    EXPECT_EQ(refused.Init(graph_, MakeLowPassNodeConfig(2, 48000, 800.0, 3)), kInvalidArguments);
    DelayNode no_delay;
    EXPECT_EQ(no_delay.Init(graph_, MakeDelayNodeConfig(2, 48000, 0, 0.15f)), kInvalidArguments);
}
}  // namespace
