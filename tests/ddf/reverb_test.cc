// Reverbs: presets found blind to case and underscores, the gain scaling and the built-ins.

#include "ddf/reverb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/name_hash.h"
#include "ddf_test_support.h"

using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::HasSubstr;

namespace
{
// ddf_reverbs is a global map, so it is emptied on both sides of a test: presets left by another
// suite cannot show here, nor these there.
class ReverbTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        ddf_reverbs.clear();
    }
    void TearDown() override
    {
        ddf_reverbs.clear();
        DDFTest::TearDown();
    }
    // Looks up by the hash of the name, which is what lets other spellings meet the same preset.
    // Gives null when there is none; the map keeps ownership.
    static const ReverbDefinition *Find(const char *name)
    {
        auto found = ddf_reverbs.find(DDFCreateStringHash(name));
        return found == ddf_reverbs.end() ? nullptr : found->second.get();
    }
};

// Records what a reverb node is handed.
struct RecordingNode
{
    std::vector<float> values;
    // ApplyTo accepts this plain struct, so a node needs no base class, just this member with its
    // six values in this order.
    void SetParameters(float room, float damping, float wet, float dry, float width, float gain)
    {
        values = {room, damping, wet, dry, width, gain};
    }
};

TEST_F(ReverbTest, PresetsMatchBlindToCaseAndUnderscores)
{
    // Gain is scaled to a tenth, 50% becoming 0.05, where the room size is a plain fraction. The
    // third command names the same field as the first and, being later, wins.
    DDFReadReverbs("<REVERBS>[HALL] ROOM_SIZE = 80%; REVERB_GAIN = 50%; roomsize = 70%;");
    const ReverbDefinition *hall = Find("HALL");
    ASSERT_NE(hall, nullptr);
    EXPECT_FLOAT_EQ(hall->room_size_, 0.7f);  // ROOMSIZE is ROOM_SIZE
    EXPECT_FLOAT_EQ(hall->reverb_gain_, 0.05f);
    EXPECT_EQ(Find("hall"), hall);
    EXPECT_EQ(Find("HA_LL"), hall);
    DDFReadReverbs("<REVERBS>[ha_ll] WET_LEVEL = 10%;");
    EXPECT_EQ(ddf_reverbs.size(), 1u);
    EXPECT_FLOAT_EQ(hall->room_size_, 0);  // a plain entry resets
}

TEST_F(ReverbTest, ExtensionScalesOnlyAGainItReads)
{
    DDFReadReverbs("<REVERBS>[HALL] ROOM_SIZE = 80%; REVERB_GAIN = 50%;");
    // No gain is read here, so the stored 0.05 stays; scaling it again when the entry finishes
    // would give 0.005.
    DDFReadReverbs("<REVERBS>[++HALL] WET_LEVEL = 40%;");
    const ReverbDefinition *hall = Find("HALL");
    EXPECT_FLOAT_EQ(hall->room_size_, 0.8f);
    EXPECT_FLOAT_EQ(hall->wet_level_, 0.4f);
    EXPECT_FLOAT_EQ(hall->reverb_gain_, 0.05f);
    DDFReadReverbs("<REVERBS>[++HALL] REVERB_GAIN = 100%;");
    EXPECT_FLOAT_EQ(hall->reverb_gain_, 0.1f);

    RecordingNode node;
    hall->ApplyTo(node);
    EXPECT_THAT(node.values, ElementsAre(FloatEq(0.8f), FloatEq(0), FloatEq(0.4f), FloatEq(0),
                                         FloatEq(0), FloatEq(0.1f)));
}

TEST_F(ReverbTest, ErrorsAndClearAll)
{
    // These three reads die in child processes, so no CAVE is in the map when the plain read below
    // adds one.
    EXPECT_EXIT(DDFReadReverbs("<REVERBS>[++CAVE] WET_LEVEL = 1%;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown REVERB to extend: CAVE"));
    EXPECT_EXIT(DDFReadReverbs("<REVERBS>[CAVE] ECHO = 1%;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown reverbs.ddf command: ECHO"));
    EXPECT_EXIT(DDFReadReverbs("<REVERBS>[CAVE] DRY_LEVEL = 120%;"), ::testing::ExitedWithCode(1),
                HasSubstr("Bad percent value"));
    DDFReadReverbs("<REVERBS>[CAVE] DRY_LEVEL = 20%;");
    ConsoleCapture console;
    // CAVE outlives the ignored #CLEARALL; had it been removed, extending it would be a fatal
    // error.
    DDFReadReverbs("<REVERBS>\n#CLEARALL\n[++CAVE] REVERB_WIDTH = 30%;");
    EXPECT_THAT(console.Text(), HasSubstr("Ignoring #CLEARALL in reverbs.ddf"));
    EXPECT_FLOAT_EQ(Find("CAVE")->dry_level_, 0.2f);
    EXPECT_FLOAT_EQ(Find("CAVE")->reverb_width_, 0.3f);
}

TEST_F(ReverbTest, BuiltInPresets)
{
    // Columns follow SetParameters: room, damping, wet, dry, width, gain. The gains are already in
    // their scaled form and are passed on unchanged.
    const float expected[kTotalBuiltinReverbs][6] = {
        {0.3f, 0.35f, 0.25f, 0.5f, 0.15f, 0.015f},
        {0.4f, 0.35f, 0.35f, 0.5f, 0.65f, 0.015f},
        {0.3f, 0.45f, 0.2f, 0.65f, 0.15f, 0.01f},
        {0.4f, 0.5f, 0.2f, 0.7f, 0.5f, 0.01f},
    };
    for (int index = 0; index < kTotalBuiltinReverbs; index++)
    {
        RecordingNode node;
        ddf_builtin_reverbs[index].ApplyTo(node);
        EXPECT_EQ(node.values, std::vector<float>(expected[index], expected[index] + 6)) << index;
    }
}
}  // namespace
