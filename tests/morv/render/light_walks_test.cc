// The dynamic light and glow walks on a grid level built in the test, with stand-in shaders
// that record the radius they are given: which lights are passed on, the radius cap of
// max_dynamic_light_radius and its resizing of every shader, culling by the far clip, and a
// wall glow that finds no wall.

#include "morv/world/light_walks.h"

#include <gtest/gtest.h>

#include <vector>

#include "ddf/thing_definition.h"
#include "morv/core/console_variable.h"
#include "morv/render/light_shader.h"
#include "morv/render/view_state.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
class RadiusRecordingShader : public LightShader
{
public:
    void SampleAtPoint(LightAccumulator *, float, float, float) override {}
    void SampleForObject(LightAccumulator *, float, float, float, const MapObject *, bool) override
    {
    }
    void EmitWorldUnits(GLenum, int, GLuint, float, int *, int, bool, void *,
                        ShaderVertexCallback) override
    {
    }
    void SetRadius(float radius) override { radius_ = radius; }

    float radius_ = -1;
};

std::vector<MapObject *> visited;

void RecordVisit(MapObject *mo, void *)
{
    visited.push_back(mo);
}

class LightWalksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { LoadShippedThingDefinitions(); }
    static void TearDownTestSuite() { ResetDefinitions(); }
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 4;
        options.rows = 4;
        options.cell_size = 512;
        options.ceiling = 256;
        BuildGridLevel(options);
        visited.clear();
        for (MapObjectDefinition *definition : {&lamp_, &dim_, &wall_glow_})
        {
            definition->CopyDetail(*ShippedThing("BARREL"));
            definition->state_grp_ = ShippedThing("BARREL")->state_grp_;
            definition->dlight_.type_ = kDynamicLightTypeModulate;
            definition->dlight_.radius_ = 600;
        }
        lamp_.force_fullbright_ = true;
        wall_glow_.force_fullbright_ = true;
        wall_glow_.glow_type_ = kGlowTypeWall;
        max_dynamic_light_radius.SetInt(4);
    }
    void TearDown() override
    {
        FreeTestLevel();
        max_dynamic_light_radius.SetInt(4);
        draw_culling.SetInt(0);
    }

    MapObject *SpawnLight(const MapObjectDefinition *definition, float x, float y)
    {
        MapObject *mo = SpawnMapObject(x, y, kOnFloorZ, definition, 0);
        RunStateCountdown(mo);
        mo->dynamic_light_.shader = new RadiusRecordingShader;
        return mo;
    }

    static float ShaderRadius(const MapObject *mo)
    {
        return static_cast<RadiusRecordingShader *>(mo->dynamic_light_.shader)->radius_;
    }

    MapObjectDefinition lamp_, dim_, wall_glow_;
};

TEST_F(LightWalksTest, OnlyShiningLightsArePassedOnWithTheirCappedRadius)
{
    MapObject *lamp = SpawnLight(&lamp_, 1000, 1000);
    MapObject *dim = SpawnLight(&dim_, 1010, 1000);  // its state is not bright
    ForEachDynamicLightInBox(990, 990, 0, 1020, 1020, 50, RecordVisit, nullptr);
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0], lamp);
    EXPECT_EQ(ShaderRadius(lamp), 512);
    EXPECT_EQ(ShaderRadius(dim), -1);
    // Far outside the light's cube: not visited.
    visited.clear();
    ForEachDynamicLightInBox(1600, 1600, 0, 1700, 1700, 50, RecordVisit, nullptr);
    EXPECT_TRUE(visited.empty());
}

TEST_F(LightWalksTest, TheCapRunsFrom32To512AndResizesEveryShaderAtOnce)
{
    MapObject *a = SpawnLight(&lamp_, 1000, 1000);
    MapObject *b = SpawnLight(&lamp_, 300, 300);
    const float caps[] = {32, 64, 128, 256, 512};
    for (int value = 0; value <= 4; value++)
    {
        max_dynamic_light_radius.SetInt(value);
        EXPECT_EQ(ShaderRadius(a), caps[value]) << value;
        EXPECT_EQ(ShaderRadius(b), caps[value]) << value;
    }
    a->dynamic_light_.dlight_qty = 20;  // below every cap
    max_dynamic_light_radius.SetInt(0);
    EXPECT_EQ(ShaderRadius(a), 20);
}

TEST_F(LightWalksTest, WithCullingALightBeyondTheFarClipIsSkipped)
{
    MapObject *lamp = SpawnLight(&lamp_, 1000, 1000);
    view_state.x_ = 1000 - 3000.5f;
    view_state.y_ = 1000;
    const float saved_far = renderer_far_clip.float_value_;
    renderer_far_clip.float_value_ = 3000;
    draw_culling.SetInt(1);
    ForEachDynamicLightInBox(990, 990, 0, 1020, 1020, 50, RecordVisit, nullptr);
    EXPECT_TRUE(visited.empty());
    draw_culling.SetInt(0);
    ForEachDynamicLightInBox(990, 990, 0, 1020, 1020, 50, RecordVisit, nullptr);
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0], lamp);
    renderer_far_clip.float_value_ = saved_far;
}

TEST_F(LightWalksTest, AWallGlowWithNoStraddledLineIsMarkedOnceAndNeverSearchedAgain)
{
    MapObject *glow = SpawnMapObject(256, 256, kOnFloorZ, &wall_glow_, 0);
    RunStateCountdown(glow);
    sector_t *sector = glow->subsector_->sector;
    ForEachSectorGlow(sector, 0, 0, 0, 0, 0, 100, RecordVisit, nullptr);
    EXPECT_TRUE(visited.empty());
    EXPECT_TRUE(glow->dynamic_light_.glow_wall_missing);
    // Even beside a wall now, it is not searched again.
    ClearThingPosition(glow);
    glow->x = 10;
    SetThingPosition(glow);
    ForEachSectorGlow(sector, 0, 0, 0, 0, 0, 100, RecordVisit, nullptr);
    EXPECT_TRUE(visited.empty());
    EXPECT_EQ(glow->dynamic_light_.glow_wall, nullptr);
}
}  // namespace
