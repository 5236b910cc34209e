// The light kinds through a recording render state: the falloff curve, what each kind adds
// to an accumulator for points and objects, the units they emit over a polygon, and the
// light-image cache.

#include "morv/render/light_shader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/thing_container.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/light_test_support.h"
#include "morv/render/mirror_fixtures.h"
#include "morv/render/mirrors.h"
#include "morv/render/surface_fixtures.h"
#include "morv/render/surface_lighting.h"

namespace
{
// Checks light shaders by numbers alone, with GL calls recorded instead of sent. Most tests build
// a LightObject, make a shader for it and then take one of two paths: they sample it into a zeroed
// accumulator, or emit it over a floor square into an open unit batch and inspect the pending
// units and vertices. Expected colours are mostly derived from the same falloff curve the shader
// uses, looked up at a distance worked out by hand. The last tests cover the cache of light
// images, whose entries are reached both by graphic name and through a pointer kept in each
// definition.
constexpr PackedColour kBlack = 0x000000FF;

// The base class is set up first because the picture goes into the image state it prepares, and
// light images are freed before its TearDown because they point to those pictures. The picture
// added in SetUp serves the definitions that leave their shape_ alone. The view state is reset on
// both sides, since a test may turn the view.
class LightShaderTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        ImageStateTest::SetUp();
        AddLightPicture("DLIGHT_EXP");
        view_state = ViewState{};
    }
    void TearDown() override
    {
        FreeLightImages();
        view_state = ViewState{};
        ImageStateTest::TearDown();
    }

    // A 16 x 16 placeholder picture in the graphics, so that its texture can be made.
    Image *AddLightPicture(const char *name)
    {
        Image *image = CreateDummyImage(name, 0xFFFFFF, 0x000000);
        InsertImage(image_graphics, name, image);
        return image;
    }

    // Shaders add to what the accumulator already holds, so it starts from zero here and the
    // result is this one light's share.
    LightAccumulator SampleAt(LightShader *shader, float x, float y, float z)
    {
        LightAccumulator accumulator = {};
        shader->SampleAtPoint(&accumulator, x, y, z);
        return accumulator;
    }
    LightAccumulator SampleFor(LightShader *shader, const float *normal, const MapObject &target,
                               bool is_weapon = false)
    {
        LightAccumulator accumulator = {};
        shader->SampleForObject(&accumulator, normal[0], normal[1], normal[2], &target, is_weapon);
        return accumulator;
    }

    // The order of these members matters: they are destroyed in reverse, so the old backend is
    // back in place before backend_ goes away. All of them outlive TearDown, so GL calls made
    // while images are freed still reach the recorder.
    GLRecorder recorder_;
    FixedSizeBackend backend_;
    BackendSwap backend_swap_{&backend_};
};

// A light that adds black can't be told from one that adds nothing; both count as empty.
bool IsEmpty(const LightAccumulator &a)
{
    return a.modulate_red == 0 && a.modulate_green == 0 && a.modulate_blue == 0 && a.add_red == 0 &&
           a.add_green == 0 && a.add_blue == 0;
}

TEST_F(LightShaderTest, FalloffCurveEntries)
{
    LightObject light;
    const LightImage *image = GetLightImage(&light.definition);
    ASSERT_NE(image, nullptr);
    // The listed values fit 255 * exp(-5.44 * t * t), cut to a whole number, with t = index / 31:
    // entry 15 gives 71.3, so 71. At entry 31 the formula would still give 1, but the table is
    // expected to end in black.
    const struct
    {
        int index;
        int value;
    } entries[] = {{0, 255}, {1, 253}, {2, 249}, {3, 242}, {4, 232}, {15, 71}, {30, 1}};
    for (const auto &entry : entries)
        EXPECT_EQ(image->curve[entry.index], entry.value * 0x01010100u + 0xFF)
            << "entry " << entry.index;
    EXPECT_EQ(image->curve[31], kBlack);
}

TEST_F(LightShaderTest, CurveLookUpByDistance)
{
    LightObject light;
    const LightImage *image = GetLightImage(&light.definition);
    const PackedColour orange = 0xFF8040FF;
    // With a radius of 100 one curve entry spans 100 / 32 = 3.125 units, and values between
    // entries are interpolated, then scaled by the colour and cut. At entry 1.5 the curve gives
    // 251, so green is 128 * 251 / 255 = 125.99, cut to 125. NaN compares false with everything,
    // so its case requires a range test that sends it to black and not on to an array index.
    const struct
    {
        float distance;
        PackedColour expected;
    } cases[] = {
        {0, MakePackedColour(255, 128, 64)},                // the centre: full colour
        {100 * 0.5f / 32, MakePackedColour(254, 127, 63)},  // halfway from 255 to 253
        {100 * 1.5f / 32, MakePackedColour(251, 125, 62)},  // halfway from 253 to 249
        {100 * 15.0f / 32, MakePackedColour(71, 35, 17)},   // entry 15
        {100 * 30.98f / 32, MakePackedColour(0, 0, 0)},     // still a colour (black)
        {100 * 30.99f / 32, kBlack},                        // nothing from here on
        {1000, kBlack},
        {std::nanf(""), kBlack},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LookUpLightCurve(image, c.distance, 100, orange), c.expected)
            << "distance " << c.distance;
}

TEST_F(LightShaderTest, PointLightSamplesByTypeAndBrightness)
{
    struct Case
    {
        DynamicLightType type;
        int brightness;
        bool force_fullbright;
        int modulate;
        int add;
    };
    // Each row names the half of the accumulator that must receive the light; the other half must
    // stay 0. The light is white, so checking green alone is enough.
    const Case cases[] = {
        {kDynamicLightTypeModulate, 255, false, 255, 0},
        {kDynamicLightTypeAdd, 255, false, 0, 255},
        {kDynamicLightTypeQuadratic, 255, false, 255, 0},  // every other kind modulates
        {kDynamicLightTypeModulate, 127, false, 127, 0},   // weight 127 / 255
        {kDynamicLightTypeModulate, 0, false, 0, 0},
        {kDynamicLightTypeModulate, 0, true, 255, 0},  // forced fullbright
        {kDynamicLightTypeNone, 255, false, 0, 0},
    };
    for (const Case &c : cases)
    {
        LightObject light(c.type, 0, 0, 0);
        light.state.bright = static_cast<uint16_t>(c.brightness);
        light.definition.force_fullbright_ = c.force_fullbright;
        LightShader *shader = light.MakePointShader(100);
        // The light stands at height 0 and is 16 high, so its centre is at 8. Distance 0 gives the
        // full curve value of 255, and the sample is then the brightness itself.
        const LightAccumulator sample = SampleAt(shader, 0, 0, 8);  // the centre
        EXPECT_EQ(sample.modulate_green, c.modulate)
            << "type " << c.type << " bright " << c.brightness;
        EXPECT_EQ(sample.add_green, c.add) << "type " << c.type << " bright " << c.brightness;
    }
}

TEST_F(LightShaderTest, PointLightAddsNothingBeyondItsRadiusAndFollowsSetRadius)
{
    LightObject light;
    LightShader *shader = light.MakePointShader(100);
    EXPECT_TRUE(IsEmpty(SampleAt(shader, 97, 0, 8)));  // 97 >= 100 x 30.99 / 32
    // At 90 the curve is at entry 28.8, where it is down to about 2 of 255: faint, but not yet cut
    // to 0.
    EXPECT_FALSE(IsEmpty(SampleAt(shader, 90, 0, 8)));
    // The reach shrinks to 50 x 30.99 / 32 = 48.4 without making a new shader, so the same point
    // goes dark.
    shader->SetRadius(50);
    EXPECT_TRUE(IsEmpty(SampleAt(shader, 90, 0, 8)));
}

// Inside a mirror the light is where the mirror shows it; inside a portal that shows its
// partner's room at half size, its reach halves as well.
TEST_F(LightShaderTest, PointLightThroughMirrorsMovesItsCentreAndScalesItsRadius)
{
    sector_t room = {}, far_room = {};
    // Heights of 128 and 256 go with openings 128 and 256 long, so both directions give the same
    // scale of one half.
    room.i_c_h = 128;
    far_room.i_c_h = 256;
    TestMirrorLine mirror_line, portal, partner;
    mirror_line.Place(0, -100, 0, 100, &room);
    portal.Place(0, 0, 0, 128, &room);
    partner.Place(1000, 500, 1256, 500, &far_room);
    portal.line.portal_pair = &partner.line;
    VisibleMirror mirror = mirror_line.Opening(false), opening = portal.Opening(true);

    LightObject light(kDynamicLightTypeModulate, 30, 0, 0);  // centre (30, 0, 8)
    // One shader serves the whole test: mirrors and the light's position are taken into account
    // when it samples, not when it is made.
    LightShader *shader = light.MakePointShader(100);
    // Without a mirror this point is 130 from the light, beyond the reach of 96.8.
    EXPECT_TRUE(IsEmpty(SampleAt(shader, -100, 0, 8)));
    draw_mirror_set.PushEntry(&mirror);
    EXPECT_FALSE(IsEmpty(SampleAt(shader, -100, 0, 8)));  // 70 from (-30, 0, 8)
    EXPECT_TRUE(IsEmpty(SampleAt(shader, 100, 0, 8)));
    // Each entry is popped before the next is pushed, otherwise the portal would be applied on top
    // of the mirror.
    draw_mirror_set.PopEntry();

    // The light is halfway along the partner line and 100 in front of it. At half size that
    // becomes 64 along the portal and 50 out from it, and the radius of 100 becomes 50, with a
    // reach of 48.4. The first point below is 40 away and is lit.
    light.mo.x = 1128;
    light.mo.y = 400;  // shown at (-50, 64), its centre at height 4
    draw_mirror_set.PushEntry(&opening);
    EXPECT_FALSE(IsEmpty(SampleAt(shader, -90, 64, 4)));
    EXPECT_TRUE(IsEmpty(SampleAt(shader, -110, 64, 4)));  // 60: beyond the halved radius
    draw_mirror_set.PopEntry();
}

TEST_F(LightShaderTest, PointLightOnObjectsWeighsTheFacingNormal)
{
    LightObject light;
    LightShader *shader = light.MakePointShader(200);
    MapObject target;
    target.x = 100;
    target.z = 0;
    // With equal centre heights the direction to the light is level, so the normal that points up
    // gets exactly the base weight of 0.6.
    target.height = 16;  // centre at the light's height
    target.radius = 20;
    const float facing[3] = {-1, 0, 0}, away[3] = {1, 0, 0}, up[3] = {0, 0, 1};
    // Facing the light: 0.6 + 0.7 clamped to 1; at distance 100 - 20 = 80 (entry 12.8).
    const PackedColour at_80 =
        LookUpLightCurve(GetLightImage(&light.definition), 80, 200, 0xFFFFFFFF);
    EXPECT_EQ(SampleFor(shader, facing, target).modulate_red, GetPackedRed(at_80));
    EXPECT_TRUE(IsEmpty(SampleFor(shader, away, target)));  // 0.6 - 0.7 < 0
    EXPECT_EQ(SampleFor(shader, up, target).modulate_red,
              static_cast<int>(0.6f * GetPackedRed(at_80)));
    // A target at the very centre has no direction: nothing, and no NaN.
    target.x = 0;
    // The direction would come from dividing a zero vector by its length, so this case has to be
    // caught before the weight is computed.
    EXPECT_TRUE(IsEmpty(SampleFor(shader, facing, target)));
    // For the weapon the light moves 24 units along the view: the target is no longer at its
    // centre.
    view_state.cosine_ = -1;
    EXPECT_FALSE(IsEmpty(SampleFor(shader, facing, target, true)));
}

TEST_F(LightShaderTest, FloorGlowLightsFacesLookingDownOnly)
{
    LightObject light(kDynamicLightTypeModulate, 0, 0, 0);
    light.definition.glow_type_ = kGlowTypeFloor;
    // Stored in the map object because the destructor of LightObject deletes the shader found
    // there.
    light.mo.dynamic_light_.shader = CreateSectorGlowShader(&light.mo, 100);
    LightShader *shader = light.mo.dynamic_light_.shader;
    MapObject target;
    target.info_ = &light.definition;
    target.z = 30;
    target.height = 56;
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    const PackedColour at_30 =
        LookUpLightCurve(GetLightImage(&light.definition), 30, 100, 0xFFFFFFFF);
    EXPECT_TRUE(IsEmpty(SampleFor(shader, up, target)));                           // 0.6 - 0.7
    EXPECT_EQ(SampleFor(shader, down, target).modulate_red, GetPackedRed(at_30));  // 1.3 -> 1
    // Points take their height above the floor alone.
    EXPECT_EQ(SampleAt(shader, 500, -500, 30).modulate_blue, GetPackedBlue(at_30));

    // The glow type is changed under an existing shader, which shows that it is read at each
    // sample. Distance now runs down from the ceiling at 128 to the target's top, and the accepted
    // normals are reversed.
    light.definition.glow_type_ = kGlowTypeCeiling;  // 128 - (30 + 56) = 42
    const PackedColour at_42 =
        LookUpLightCurve(GetLightImage(&light.definition), 42, 100, 0xFFFFFFFF);
    EXPECT_EQ(SampleFor(shader, up, target).modulate_red, GetPackedRed(at_42));
    EXPECT_TRUE(IsEmpty(SampleFor(shader, down, target)));
}

TEST_F(LightShaderTest, WallGlowLightsOnlyItsFrontSide)
{
    Vertex start = {0, 0, -40000, 40000}, end = {128, 0, -40000, 40000};
    line_t line = {};
    line.vert1 = &start;
    line.vert2 = &end;
    LightObject light;
    light.definition.glow_type_ = kGlowTypeWall;
    // The line has to be set before the shader is made; the maker stops the program without it.
    light.mo.dynamic_light_.glow_wall = &line;
    light.mo.dynamic_light_.shader = CreateWallGlowShader(&light.mo, 100);
    LightShader *shader = light.mo.dynamic_light_.shader;
    // The line runs east: its normal (0, 1) x -1, so the front is south (negative y).
    const PackedColour at_20 =
        LookUpLightCurve(GetLightImage(&light.definition), 20, 100, 0xFFFFFFFF);
    EXPECT_EQ(SampleAt(shader, 64, -20, 0).modulate_red, GetPackedRed(at_20));  // ln 21 > 1
    // Close to the wall the light is weighted by ln(1 + distance), capped at 1. At 0.5 units the
    // weight is ln 1.5 = 0.405, on the wall it is 0, and from about 1.72 units on it no longer
    // reduces the light.
    const PackedColour at_half =
        LookUpLightCurve(GetLightImage(&light.definition), 0.5f, 100, 0xFFFFFFFF);
    EXPECT_EQ(SampleAt(shader, 64, -0.5f, 0).modulate_red,
              static_cast<int>(std::log(1.5f) * GetPackedRed(at_half)));
    EXPECT_TRUE(IsEmpty(SampleAt(shader, 64, 20, 0)));  // behind
    EXPECT_TRUE(IsEmpty(SampleAt(shader, 64, 0, 0)));   // on the wall: a = 0
    MapObject target;
    target.x = 64;
    target.y = 20;
    const float any[3] = {0, 0, 1};
    EXPECT_TRUE(IsEmpty(SampleFor(shader, any, target)));
    target.y = -20;
    EXPECT_FALSE(IsEmpty(SampleFor(shader, any, target)));
}

TEST_F(LightShaderTest, WallGlowWithoutItsLineIsFatal)
{
    LightObject light;
    // The call runs in a child process, so its exit doesn't end the test run. The text is a
    // regular expression matched against the child's error output.
    EXPECT_EXIT(CreateWallGlowShader(&light.mo, 100), ::testing::ExitedWithCode(1),
                "Assertion 'mo->dynamic_light_.glow_wall' failed");
}

// A flat square of four vertices at height 0, facing up, for the emission tests.
struct FloorSquare : PlaneRectangle
{
    FloorSquare() : PlaneRectangle(-64, -64, 64, 64, 0, 1, 55, 0) {}
    void Emit(LightShader *shader, bool masked, float alpha = 1.0f)
    {
        // The pass counter is handed over by address, so a second emission over the same square
        // continues the count where the first left it.
        shader->EmitWorldUnits(GL_POLYGON, 4, 55, alpha, &pass, kBlendingAdd, masked, &surface,
                               PlaneVertexCallback);
    }
};

TEST_F(LightShaderTest, EmittedLightUnitsSetUpTexturesByTypeAndMaskedness)
{
    struct Case
    {
        DynamicLightType type;
        bool masked;
        int env0;
        GLuint texture0;
    };
    // An additive light doesn't multiply the surface's picture. An unmasked surface therefore
    // needs no first texture, while a masked one still needs its alpha, so that the holes in the
    // picture stay unlit.
    const Case cases[] = {
        {kDynamicLightTypeModulate, false, GL_MODULATE, 55},
        {kDynamicLightTypeModulate, true, GL_MODULATE, 55},
        {kDynamicLightTypeAdd, false, kTextureEnvironmentDisable, 0},  // the texture is off
        {kDynamicLightTypeAdd, true, kTextureEnvironmentSkipRGB, 55},  // its alpha only
    };
    for (const Case &c : cases)
    {
        LightObject light(c.type, 0, 0, 8);
        LightShader *shader = light.MakePointShader(128);
        FloorSquare floor;
        StartUnitBatch(false);
        floor.Emit(shader, c.masked);
        // Has to stop the test on failure, because the next line reads unit 0.
        ASSERT_EQ(PendingRenderUnits(), 1);
        const RenderUnit &unit = GetPendingRenderUnit(0);
        EXPECT_EQ(unit.env[0], c.env0) << "type " << c.type << " masked " << c.masked;
        EXPECT_EQ(unit.tex[0], c.texture0) << "type " << c.type << " masked " << c.masked;
        EXPECT_EQ(unit.env[1], GL_MODULATE);
        EXPECT_NE(unit.tex[1], 0u);  // the light image
        EXPECT_EQ(unit.blending, kBlendingAdd);
        EXPECT_EQ(floor.pass, 1);
        EndRenderUnit(0);
    }
}

TEST_F(LightShaderTest, OnlyTheFirstPassCarriesTheSectorsFogColour)
{
    LightObject light(kDynamicLightTypeModulate, 0, 0, 8);
    light.sector.props.fog_color = 0x336699FF;
    light.sector.props.fog_density = 0.02f;
    LightShader *shader = light.MakePointShader(128);
    FloorSquare floor;
    StartUnitBatch(false);
    floor.Emit(shader, false);
    // The same square is used again, so this emission starts at pass 1 and not at 0.
    floor.Emit(shader, false);
    ASSERT_EQ(PendingRenderUnits(), 2);
    EXPECT_EQ(GetPendingRenderUnit(0).fog_colour, 0x336699FFu);
    // Under additive blending a fog colour carried by every pass would be added again each time.
    // The density is kept, so later passes still fade with distance.
    EXPECT_EQ(GetPendingRenderUnit(1).fog_colour, kPackedColourNone);
    EXPECT_FLOAT_EQ(GetPendingRenderUnit(1).fog_density, 0.02f);
    EXPECT_EQ(GetPendingRenderUnit(1).pass, 1);
    EXPECT_EQ(floor.pass, 2);
    EndRenderUnit(0);
}

TEST_F(LightShaderTest, PointLightOverAFloorMapsItsImageAndFadesWithHeight)
{
    LightObject light(kDynamicLightTypeModulate, 0, 0, 24);  // centre 32 above the floor
    LightShader *shader = light.MakePointShader(128);
    FloorSquare floor;
    StartUnitBatch(false);
    floor.Emit(shader, false, 0.5f);
    const RenderUnit &unit = GetPendingRenderUnit(0);
    const UnitVertex &corner = GetPendingRenderVertex(unit.first + 2);  // (64, 64)
    EXPECT_FLOAT_EQ(corner.texture_coordinates[1][0], 0.75f);           // (64 / 128 + 1) / 2
    EXPECT_FLOAT_EQ(corner.texture_coordinates[1][1], 0.75f);
    // The height fades through the vertex colour, not the image: 32 / 128 = 0.25, and exp(-0.34) *
    // 255 = 181.5 is cut to 181. The alpha of 0.5 becomes 127.5, cut to 127.
    const int grey = static_cast<int>(std::exp(-5.44 * 0.25 * 0.25) * 255);  // s = 32 / 128
    EXPECT_EQ(corner.rgba, MakePackedColour(grey, grey, grey, 127));
    EndRenderUnit(0);
}

TEST_F(LightShaderTest, DarkLightsAndLightsOfNoTypeEmit)
{
    LightObject dark(kDynamicLightTypeModulate, 0, 0, 8);
    dark.state.bright = 0;  // emits, but black
    FloorSquare floor;
    StartUnitBatch(false);
    floor.Emit(dark.MakePointShader(128), false);
    ASSERT_EQ(PendingRenderUnits(), 1);
    // The batch has just been started, so the square's four vertices are the first ones in it.
    for (int index = 0; index < 4; index++)
        EXPECT_EQ(GetPendingRenderVertex(index).rgba, kBlack);
    EndRenderUnit(0);

    LightObject none(kDynamicLightTypeNone, 0, 0, 8);
    StartUnitBatch(false);
    // The square is the one emitted above, so its counter already stands at 1 and has to remain
    // there.
    floor.Emit(none.MakePointShader(128), false);
    EXPECT_EQ(PendingRenderUnits(), 0);  // no unit, the pass counter stays
    EXPECT_EQ(floor.pass, 1);
}

TEST_F(LightShaderTest, GlowEmissionTakesItsFalloffFromTheImage)
{
    LightObject light(kDynamicLightTypeModulate, 0, 0, 0);
    light.definition.glow_type_ = kGlowTypeCeiling;
    light.state.bright = 128;
    light.mo.dynamic_light_.dlight_color = 0x80FF40FF;
    light.mo.dynamic_light_.shader = CreateSectorGlowShader(&light.mo, 256);
    FloorSquare floor;  // at height 0, 128 under the glowing ceiling
    StartUnitBatch(false);
    floor.Emit(light.mo.dynamic_light_.shader, false);
    // Across the image the coordinate is fixed in the middle; only the second one moves with the
    // distance from the ceiling.
    const UnitVertex &vertex = GetPendingRenderVertex(0);
    EXPECT_FLOAT_EQ(vertex.texture_coordinates[1][0], 0.5f);
    EXPECT_FLOAT_EQ(vertex.texture_coordinates[1][1], 0.75f);  // 0.5 + 128 / 256 / 2
    const float b = 128 / 255.0f;
    // The vertex carries colour times brightness with no falloff in it: 128 * 128 / 255 = 64.25
    // gives a red of 64. A falloff here as well would dim the glow twice.
    EXPECT_EQ(vertex.rgba, MakePackedColour(static_cast<int>(128 * b), static_cast<int>(255 * b),
                                            static_cast<int>(64 * b), 255));
    EndRenderUnit(0);
}

TEST_F(LightShaderTest, LightImagesAreKeyedByTheFoldedNameAndCachedPerDefinition)
{
    // FNV-1 gives these two names the same hash: each still gets its own image.
    Image *first = AddLightPicture("LTNQNQX");
    Image *second = AddLightPicture("LTXAORB");
    LightObject a, b, c;
    a.definition.dlight_.shape_ = "LTNQNQX";
    b.definition.dlight_.shape_ = "LTXAORB";
    c.definition.dlight_.shape_ = "ltnqnqx";
    LightImage *image_a = GetLightImage(&a.definition);
    LightImage *image_b = GetLightImage(&b.definition);
    EXPECT_NE(image_a, image_b);
    EXPECT_EQ(image_a->image, first);
    EXPECT_EQ(image_b->image, second);
    EXPECT_EQ(GetLightImage(&c.definition), image_a);  // the letters are folded
    EXPECT_EQ(a.definition.dlight_.cache_, image_a);
    // The cached pointer answers without a search.
    b.definition.dlight_.shape_ = "LTNQNQX";
    // The definition now names the other picture and still gets its old image. A changed graphic
    // takes effect only once cache_ is cleared.
    EXPECT_EQ(GetLightImage(&b.definition), image_b);
}

TEST_F(LightShaderTest, FreeingLightImagesForgetsTheDefinitionsPointers)
{
    MapObjectDefinition *definition = new MapObjectDefinition();
    definition->name_ = "CACHED_LIGHT";
    // The definition has to be in the container, because freeing takes no argument and clears the
    // pointers of the definitions it finds there.
    mapobject_definitions.Append(definition);
    GetLightImage(definition);
    ASSERT_NE(definition->dlight_.cache_, nullptr);
    FreeLightImages();
    EXPECT_EQ(definition->dlight_.cache_, nullptr);
    EXPECT_NE(GetLightImage(definition), nullptr);  // looked up afresh
    // The images go before the definitions, while the container can still be walked. DeleteAll
    // then releases the definition made with new above, so it must not be deleted here as well.
    FreeLightImages();
    mapobject_definitions.DeleteAll();
}

TEST_F(LightShaderTest, MissingAndEmptyGraphicsAreFatal)
{
    LightObject missing, empty;
    missing.definition.dlight_.shape_ = "NO_SUCH_LIGHT";
    EXPECT_EXIT(GetLightImage(&missing.definition), ::testing::ExitedWithCode(1),
                "Missing dynamic light graphic: NO_SUCH_LIGHT");
    // An empty name is stopped by an assertion with its own message, not by the failed search. The
    // parentheses in the pattern are escaped because they would otherwise form a group.
    empty.definition.dlight_.shape_.clear();
    EXPECT_EXIT(GetLightImage(&empty.definition), ::testing::ExitedWithCode(1),
                "Assertion '!shape.empty\\(\\)' failed");
}
}  // namespace
