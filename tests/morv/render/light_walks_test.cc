// The dynamic light and glow walks on a grid level built in the test, with stand-in shaders
// that record the radius they are given: which lights are passed on, the radius cap of
// max_dynamic_light_radius and its resizing of every shader, culling by the far clip, and a
// wall glow that finds no wall.

#include "morv/render/light_walks.h"

#include <gtest/gtest.h>

#include <vector>

#include "ddf/colourmap.h"
#include "ddf/thing_definition.h"
#include "morv/core/console_variable.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/light_shader.h"
#include "morv/render/light_test_support.h"
#include "morv/render/planes.h"
#include "morv/render/visible_subsectors.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
// Stands in for a light's real shader: the sampling and emitting calls do nothing, so after a walk
// the one trace left on it is the last radius it was handed.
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

    // A negative start value no real radius can equal, so a test can tell a shader that was left
    // alone from one that was resized.
    float radius_ = -1;
};

// Counts the passes it is asked to emit.
class PassCountingShader : public RadiusRecordingShader
{
public:
    void EmitWorldUnits(GLenum, int, GLuint, float, int *pass, int, bool, void *,
                        ShaderVertexCallback) override
    {
        // The caller's pass counter is advanced along with the tally, since the caller passes it
        // by pointer to learn how many passes were used.
        emitted_++;
        (*pass)++;
    }
    int emitted_ = 0;
};

// Shared by all tests in this file because the walk callback is a plain function. SetUp empties
// it, and a test that walks twice must empty it in between if the first walk found something.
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
            // Larger than the highest cap of 512, so a light reporting its own radius instead of
            // the capped one would show up as 600.
            definition->dlight_.radius_ = 600;
        }
        // dim_ is left out on purpose: it differs from lamp_ in this flag alone, which makes
        // brightness the one thing that separates them.
        lamp_.force_fullbright_ = true;
        wall_glow_.force_fullbright_ = true;
        wall_glow_.glow_type_ = kGlowTypeWall;
        // Index 4 selects the cap of 512. The setting is global, so TearDown puts it back for
        // whichever test runs next.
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

    // The cast is unchecked, so it holds just for objects whose shader is a RadiusRecordingShader,
    // as SpawnLight gives them.
    static float ShaderRadius(const MapObject *mo)
    {
        return static_cast<RadiusRecordingShader *>(mo->dynamic_light_.shader)->radius_;
    }

    // TearDown frees the level while these members still exist, so no spawned object outlives the
    // definition it was spawned from.
    MapObjectDefinition lamp_, dim_, wall_glow_;
};

TEST_F(LightWalksTest, OnlyShiningLightsArePassedOnWithTheirCappedRadius)
{
    MapObject *lamp = SpawnLight(&lamp_, 1000, 1000);
    MapObject *dim = SpawnLight(&dim_, 1010, 1000);  // its state is not bright
    // Both lights stand inside this box, at x 1000 and 1010, so position cannot explain why one of
    // them is missing from the result.
    ForEachDynamicLightInBox(990, 990, 0, 1020, 1020, 50, RecordVisit, nullptr);
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0], lamp);
    EXPECT_EQ(ShaderRadius(lamp), 512);
    EXPECT_EQ(ShaderRadius(dim), -1);
    // Far outside the light's cube: not visited.
    visited.clear();
    // The lamp's capped reach ends at 1000 + 512 = 1512 on both axes, short of the box's near edge
    // at 1600.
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
        // No walk runs in this test, so the new radius can come from nowhere but the change of the
        // setting itself.
        max_dynamic_light_radius.SetInt(value);
        EXPECT_EQ(ShaderRadius(a), caps[value]) << value;
        EXPECT_EQ(ShaderRadius(b), caps[value]) << value;
    }
    // The cap lowers a radius but does not raise it: min(20, 32) stays 20. The object's current
    // quantity counts here, not the 600 of its definition.
    a->dynamic_light_.dlight_qty = 20;  // below every cap
    max_dynamic_light_radius.SetInt(0);
    EXPECT_EQ(ShaderRadius(a), 20);
}

TEST_F(LightWalksTest, WithCullingALightBeyondTheFarClipIsSkipped)
{
    MapObject *lamp = SpawnLight(&lamp_, 1000, 1000);
    // Puts the eye 3000.5 units west of the lamp on the same y, half a unit past the far clip of
    // 3000. The lamp's own reach of 512 would extend back inside the clip, yet it is skipped: its
    // centre decides.
    view_state.x_ = 1000 - 3000.5f;
    view_state.y_ = 1000;
    const float saved_far = renderer_far_clip.float_value_;
    renderer_far_clip.float_value_ = 3000;
    draw_culling.SetInt(1);
    ForEachDynamicLightInBox(990, 990, 0, 1020, 1020, 50, RecordVisit, nullptr);
    EXPECT_TRUE(visited.empty());
    // The eye, far clip and box stay as they were, so the lamp's return is due to this switch
    // alone.
    draw_culling.SetInt(0);
    ForEachDynamicLightInBox(990, 990, 0, 1020, 1020, 50, RecordVisit, nullptr);
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0], lamp);
    renderer_far_clip.float_value_ = saved_far;
}

TEST_F(LightWalksTest, AWallGlowWithNoStraddledLineIsMarkedOnceAndNeverSearchedAgain)
{
    // The middle of a 512-unit cell, 256 from each side, so no wall line crosses the glow.
    MapObject *glow = SpawnMapObject(256, 256, kOnFloorZ, &wall_glow_, 0);
    RunStateCountdown(glow);
    sector_t *sector = glow->subsector_->sector;
    ForEachSectorGlow(sector, 0, 0, 0, 0, 0, 100, RecordVisit, nullptr);
    EXPECT_TRUE(visited.empty());
    EXPECT_TRUE(glow->dynamic_light_.glow_wall_missing);
    // Even beside a wall now, it is not searched again.
    ClearThingPosition(glow);
    // The move is bracketed by unlinking and relinking, because the links must be removed while
    // the old coordinates still hold. At x 10 the glow is beside the side at x 0 but in the same
    // cell, so the sector pointer remains valid.
    glow->x = 10;
    SetThingPosition(glow);
    ForEachSectorGlow(sector, 0, 0, 0, 0, 0, 100, RecordVisit, nullptr);
    EXPECT_TRUE(visited.empty());
    EXPECT_EQ(glow->dynamic_light_.glow_wall, nullptr);
}
// The floors drawn in a frame reach the lights through the light walks: a lamp above a floor
// adds one pass to it, a lamp whose middle is under the floor none, and a fullbright view none.
TEST_F(LightWalksTest, AFloorDrawnInTheFrameGetsOnePassFromALampAboveIt)
{
    GLRecorder recorder;
    FixedSizeBackend backend;
    BackendSwap backend_swap(&backend);
    DDFColmapInit();
    Image flat;
    flat.width_ = flat.height_ = 64;
    flat.opacity_ = kOpacitySolid;
    // A ready-made record with texture name 55 gives the floor a texture without an upload; the
    // test owns the record and deletes it at the end.
    flat.texture_cache_.push_back(new TextureCacheRecord{&flat, nullptr, 55, 0});
    MapObject *lamp = SpawnMapObject(256, 256, kOnFloorZ, &lamp_, 0);
    RunStateCountdown(lamp);
    PassCountingShader *shader = new PassCountingShader;
    lamp->dynamic_light_.shader = shader;
    Subsector *subsector = lamp->subsector_;
    sector_t *sector = subsector->sector;
    // The grid level has no segs: the cell's four sides stand in for them.
    Vertex corners[4] = {{0, 0, kVertexNoFloorHeight, kVertexNoCeilingHeight},
                         {0, 512, kVertexNoFloorHeight, kVertexNoCeilingHeight},
                         {512, 512, kVertexNoFloorHeight, kVertexNoCeilingHeight},
                         {512, 0, kVertexNoFloorHeight, kVertexNoCeilingHeight}};
    Seg segs[4] = {};
    for (int i = 0; i < 4; i++)
    {
        segs[i].vert1 = &corners[i];
        // The modulo closes the outline: the last seg runs from (512, 0) back to (0, 0), while the
        // sub_next chain ends in null.
        segs[i].vert2 = &corners[(i + 1) % 4];
        segs[i].sub_next = i < 3 ? &segs[i + 1] : nullptr;
    }
    subsector->segs = &segs[0];
    sector->floor.image = &flat;
    sector->floor.translucency = 1;
    sector->floor.x_mat[0] = sector->floor.y_mat[1] = 1;
    VisibleFloor slice = {};
    slice.is_lowest = slice.is_highest = 1;
    slice.c_h = 256;
    slice.floor = &sector->floor;
    slice.props = &sector->props;
    const int saved_dlights = dlights;
    dlights = 1;
    // Above both floor heights drawn, 0 and 40, so the second case gets its zero from the lamp's
    // position and not from a floor seen from below.
    view_state.z_ = 41;
    current_subsector = subsector;
    SetSolidPass(true);
    struct Case
    {
        const char *what;
        float floor;
        int extra_light;
        int passes;
    };
    // The lamp stays at height 0 throughout; the second case raises just the height handed to
    // DrawPlane, which brings the plane above the lamp's middle.
    const Case cases[] = {{"lamp above the floor", 0, 0, 1},
                          {"lamp under the floor", 40, 0, 0},
                          {"fullbright view", 0, 255, 0}};
    for (const Case &test : cases)
    {
        shader->emitted_ = 0;
        view_state.view_extra_light_ = test.extra_light;
        StartUnitBatch(false);
        DrawPlane(&slice, &sector->floor, +1, test.floor);
        EndRenderUnit(0);
        FinishUnitBatch();
        EXPECT_EQ(shader->emitted_, test.passes) << test.what;
    }
    SetSolidPass(false);
    current_subsector = nullptr;
    view_state.view_extra_light_ = 0;
    dlights = saved_dlights;
    // The image and the segs are locals of this test, while the level lives on until TearDown, so
    // its pointers to them are cleared first.
    sector->floor.image = nullptr;
    subsector->segs = nullptr;
    delete flat.texture_cache_[0];
    DeleteColourmapTextures();
}
}  // namespace
