// Drawing models through a recording GL: where the vertices of an interpolated frame go,
// which normals light them, the light passes, blending and culling, the MDL skin rules, the
// flat drawing of the cast call, the frame blend of model states (tics of 1 or less
// included) and the weapon model's blend from its previous frame.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/file.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/data/model_table.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/light_test_support.h"
#include "morv/render/md2_models.h"
#include "morv/render/mdl_models.h"
#include "morv/render/model_file_writer.h"
#include "morv/render/model_test_support.h"
#include "morv/render/model_things.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

using ::testing::HasSubstr;

namespace
{

// Puts one object at (100, 50, 8) in a dark sector lit by a single floor glow, whose shader light_
// the tests set, so that a change of colour can be traced to one source. Draw sends the two-frame
// strip model to recorder_, and Primitive, Named and BlendDestinationBefore read the recorded
// calls back.
class ModelDrawingTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        ImageStateTest::SetUp();
        view_state = ViewState{};
        view_state.forward_[0] = 1;
        view_state.cosine_ = 1;
        // Both globals are overwritten here and one test changes detail_level again, so the values
        // found are kept for TearDown.
        saved_dlights_ = dlights;
        saved_detail_ = detail_level;
        dlights = 1;
        detail_level = 1;
        sector_.f_h = 0;
        sector_.c_h = 128;
        sector_.props.fog_color = kPackedColourNone;
        // A light level of 0 leaves the glow as almost the whole light: the tests allow the sector
        // at most 2 of 255.
        sector_.props.lightlevel_i = 0;
        subsector_.sector = &sector_;
        mo_.x = 100;
        mo_.y = 50;
        mo_.z = 8;
        mo_.radius = 16;
        mo_.height = 56;
        mo_.visibility = 1.0f;
        mo_.info_ = &definition_;
        mo_.state_ = &state_;
        mo_.subsector_ = &subsector_;

        // The glow that lights the model: a floor glow of the model's sector.
        glow_.definition.glow_type_ = kGlowTypeFloor;
        glow_.mo.dynamic_light_.dlight_qty = 200;
        // The shader is a member of this fixture, so TearDown cuts the link before glow_ and
        // light_ are destroyed.
        glow_.mo.dynamic_light_.shader = &light_;
        sector_.glow_things = &glow_.mo;

        // The model passes through the writer and the MD2 loader for each test, so a mistake in
        // either can show up here as a wrong vertex.
        md2_ = LoadModelFromBytes<MD2Model>(MD2LoadModel, WriteMD2Bytes(SmallMD2()));
    }
    void TearDown() override
    {
        glow_.mo.dynamic_light_.shader = nullptr;
        dlights = saved_dlights_;
        detail_level = saved_detail_;
        fliplevels.ResetToDefault();
        // The weapon tests end with paused still true, and the culling test ends with fliplevels
        // on.
        paused = false;
        // A test may have pointed view_state at sector_.props, which goes away with the fixture; a
        // fresh ViewState drops that pointer.
        view_state = ViewState{};
        ImageStateTest::TearDown();
    }

    // Frames count from 0 here, so Draw(0, 1, lerp) blends what the comments below call frames 1
    // and 2. The recording is cleared first, so it holds the calls of the latest draw alone and
    // earlier results must be copied out before drawing again.
    void Draw(int frame1, int frame2, float lerp, bool is_weapon = false, BAMAngle rotation = 0)
    {
        recorder_.Clear();
        render_state->ForgetCachedState();  // so that every colour reaches the recorder
        MD2RenderModel(md2_.get(), GetDummySkinImage(), is_weapon, frame1, frame2, lerp, mo_.x,
                       mo_.y, mo_.z, &mo_, &sector_.props, 1.0f, 1.0f, 0.0f, rotation);
    }

    // The calls between the n-th glBegin and its glEnd.
    std::vector<GLCall> Primitive(int n) const
    {
        std::vector<GLCall> calls;
        // Starting at -1 makes the first glBegin number 0. If there is no n-th primitive the
        // result is empty, and indexing it is then invalid.
        int seen = -1;
        bool inside = false;
        for (const GLCall &call : recorder_.calls())
        {
            // The name is tested first, so seen advances once per glBegin. One with another number
            // falls through to the last branch, where inside is false, and is dropped.
            if (call.name == "glBegin" && ++seen == n)
                inside = true;
            else if (call.name == "glEnd")
                inside = false;
            else if (inside)
                calls.push_back(call);
        }
        return calls;
    }
    // Keeps the order of the recording. The strip sends vertices 0, 1, 2 in turn, so element 1 of
    // the glVertex3fv calls is the model's vertex 1.
    static std::vector<GLCall> Named(const std::vector<GLCall> &calls, const char *name)
    {
        std::vector<GLCall> found;
        for (const GLCall &call : calls)
            if (call.name == name)
                found.push_back(call);
        return found;
    }
    // The blend function last sent before the n-th glBegin.
    long BlendDestinationBefore(int n) const
    {
        // Stays -1 when no glBlendFunc came before the primitive, a value that matches neither
        // factor the tests expect.
        long destination = -1;
        int seen = -1;
        for (const GLCall &call : recorder_.calls())
        {
            if (call.name == "glBegin" && ++seen == n)
                break;
            // The second argument of glBlendFunc is the destination factor, which tells adding
            // (GL_ONE) from translucency (GL_ONE_MINUS_SRC_ALPHA).
            if (call.name == "glBlendFunc")
                destination = call.arguments[1];
        }
        return destination;
    }

    GLRecorder recorder_;
    FixedSizeBackend backend_;
    // Must stay below backend_, whose address it takes: members are built in order of declaration
    // and destroyed in reverse.
    BackendSwap backend_swap_{&backend_};
    MapObjectDefinition definition_;
    State state_;
    sector_t sector_ = {};
    Subsector subsector_ = {};
    MapObject mo_;
    FixedLightShader light_;
    LightObject glow_;
    std::unique_ptr<MD2Model> md2_;
    int saved_dlights_ = 0, saved_detail_ = 0;
};

TEST_F(ModelDrawingTest, VerticesBlendBetweenFramesAndTurnWithTheObject)
{
    Draw(0, 1, 0.25f);
    ASSERT_EQ(recorder_.Count("glBegin", GL_TRIANGLE_STRIP), 1) << recorder_.Names();
    const std::vector<GLCall> vertices = Named(Primitive(0), "glVertex3fv");
    ASSERT_EQ(vertices.size(), 3u);
    // Vertex 1 is (10, 0, 0) in frame 1 and (10, 0, 20) in frame 2.
    EXPECT_NEAR(vertices[1].floats[0], 110.0f, 1e-3f);
    EXPECT_NEAR(vertices[1].floats[1], 50.0f, 1e-3f);
    // A quarter of the 20 units between the frames is 5, added to the object's z of 8.
    EXPECT_NEAR(vertices[1].floats[2], 8.0f + 5.0f, 1e-3f);

    // A quarter turn (the object's angle plus MODEL_ROTATE) puts +x of the model on +y.
    mo_.angle = kBAMAngle90 / 2;
    // The object's angle and the rotation argument are 45 degrees each, so vertex 1 reaches (0,
    // 10) relative to the object only if the two are added.
    Draw(0, 0, 0, false, kBAMAngle90 / 2);
    const std::vector<GLCall> turned = Named(Primitive(0), "glVertex3fv");
    EXPECT_NEAR(turned[1].floats[0], 100.0f, 1e-3f);
    EXPECT_NEAR(turned[1].floats[1], 60.0f, 1e-3f);
}

// Positions blend, but the normals come whole from one frame, with the switch at exactly 0.5. The
// two lights differ in red, so the colour tells which normal was used.
TEST_F(ModelDrawingTest, LerpOfOneHalfTakesTheSecondFramesNormals)
{
    // Frame 1's vertices point up (normal 5), frame 2's down (normal 84).
    light_.up.modulate_red = 100;
    light_.down.modulate_red = 200;
    for (const float lerp : {0.0f, 0.49f, 0.5f, 1.0f})
    {
        Draw(0, 1, lerp);
        const std::vector<GLCall> colours = Named(Primitive(0), "glColor4ub");
        ASSERT_FALSE(colours.empty()) << lerp;
        // Taking off the expected light leaves the sector's share. The wrong normal would put it
        // about 100 out, for instance 100 - 200 = -100 at lerp 0.5, far outside the range 0 to 2.
        const long base = colours[0].arguments[0] - (lerp < 0.5f ? 100 : 200);
        EXPECT_GE(base, 0) << lerp;
        EXPECT_LE(base, 2) << "the dark sector adds next to nothing";
        EXPECT_EQ(colours[0].arguments[3], 255) << "opaque";
    }
}

TEST_F(ModelDrawingTest, LightAbove255GetsFurtherPassesBlendedAdditively)
{
    Draw(0, 0, 0);
    // The sector's share is measured rather than assumed, so that the light set below brings the
    // total to exactly 300.
    const long base = Named(Primitive(0), "glColor4ub")[0].arguments[0];
    EXPECT_EQ(recorder_.Count("glBegin"), 1) << "light below 256: only pass 0";

    detail_level = 0;
    light_.up.modulate_red = static_cast<int>(300 - base);
    Draw(0, 0, 0);
    ASSERT_EQ(recorder_.Count("glBegin"), 2) << recorder_.Names();
    EXPECT_EQ(Named(Primitive(0), "glColor4ub")[0].arguments[0], 255);
    // A pass takes off 256 although a colour byte ends at 255, so 300 becomes 255 and then 300 -
    // 256 = 44, not 45.
    EXPECT_EQ(Named(Primitive(1), "glColor4ub")[0].arguments[0], 44);
    EXPECT_EQ(BlendDestinationBefore(1), GL_ONE) << "the second pass adds";

    // Additive light gets its own last pass of untextured colour.
    light_.up.modulate_red = 0;
    light_.up.add_green = 90;
    Draw(0, 0, 0);
    // With the red light gone the modulated part fits in one pass again, so the second glBegin can
    // come only from the additive light.
    ASSERT_EQ(recorder_.Count("glBegin"), 2);
    EXPECT_EQ(Named(Primitive(1), "glColor4ub")[0].arguments[1], 90);
    EXPECT_GE(recorder_.Count("glTexEnvi"), 1);
}

TEST_F(ModelDrawingTest, BadFramesAndInvisibleObjectsDrawNothing)
{
    DebugCapture debug;
    // The model has frames 0 and 1, so 2 is just past the end and -1 just before the start. Either
    // argument alone is enough to stop the drawing.
    Draw(2, 0, 0);
    Draw(0, -1, 0);
    EXPECT_EQ(recorder_.Count("glBegin"), 0);
    EXPECT_THAT(debug.Text(), HasSubstr("Render model: bad frame 2\n"));
    // The message gives the first frame argument even when the second is the bad one: Draw(0, -1,
    // 0) reports frame 0.
    EXPECT_THAT(debug.Text(), HasSubstr("Render model: bad frame 0\n"));

    mo_.visibility = 0;
    Draw(0, 0, 0);
    // An invisible object is turned away before any GL call, state changes included, so the whole
    // recording is empty.
    EXPECT_TRUE(recorder_.calls().empty());
}

TEST_F(ModelDrawingTest, TranslucencyBlendsAndCullingFollowsFliplevels)
{
    mo_.visibility = 0.5f;
    Draw(0, 0, 0);
    EXPECT_EQ(BlendDestinationBefore(0), GL_ONE_MINUS_SRC_ALPHA);
    // 0.5 x 255 = 127.5, cut to 127 and not rounded up.
    EXPECT_EQ(Named(Primitive(0), "glColor4ub")[0].arguments[3], 127);
    EXPECT_GE(recorder_.Count("glCullFace", GL_BACK), 1);
    EXPECT_EQ(recorder_.Count("glCullFace", GL_FRONT), 0);

    fliplevels.SetInt(1);
    Draw(0, 0, 0);
    EXPECT_GE(recorder_.Count("glCullFace", GL_FRONT), 1);
}

TEST_F(ModelDrawingTest, WeaponTurnsBetweenTicsUnlessTheGameIsPaused)
{
    Player player;
    mo_.player_ = &player;
    mo_.old_angle = 0;
    mo_.angle = kBAMAngle90;
    fractional_tic = 0.5f;
    Draw(0, 0, 0, true);
    // Half way from east to north: vertex (10, 0, 0) at 45 degrees.
    const std::vector<GLCall> moving = Named(Primitive(0), "glVertex3fv");
    EXPECT_NEAR(moving[1].floats[0] - mo_.x, 7.071f, 1e-2f);
    EXPECT_NEAR(moving[1].floats[1] - mo_.y, 7.071f, 1e-2f);

    paused = true;
    // While paused the fraction of 0.5 is ignored and the current angle of 90 degrees is used
    // whole, which takes (10, 0) to (0, 10).
    Draw(0, 0, 0, true);
    const std::vector<GLCall> held = Named(Primitive(0), "glVertex3fv");
    EXPECT_NEAR(held[1].floats[0] - mo_.x, 0.0f, 1e-3f);
    EXPECT_NEAR(held[1].floats[1] - mo_.y, 10.0f, 1e-3f);
    // TearDown does not reset fractional_tic, so the test does it to keep later drawings from
    // being turned part way.
    fractional_tic = 0;

    // A translucent player's weapon is drawn at 30 % of its alpha.
    player.powers_[10] = 100;
    Draw(0, 0, 0, true);
    // 0.3 x 255 = 76.5, cut to 76.
    EXPECT_EQ(Named(Primitive(0), "glColor4ub")[0].arguments[3], 76);
}

// The weapon's model state (frame 2 of 2, 4 tics, all left) after a state of the same model
// showed frame 1: the drawing blends from the frame the player's weapon left, by the tic
// fraction while the game runs and by whole tics while it is paused.
TEST_F(ModelDrawingTest, AWeaponModelBlendsFromTheFrameItsLastModelStateShowed)
{
    ModelEntry entry;
    entry.name = "PLATE";
    entry.md2_model_ = md2_.get();
    // The tables are global and will hold a pointer to the local entry, so they are saved here and
    // put back before the test ends.
    const std::vector<ModelEntry *> saved_entries = model_entries;
    const int saved_total = total_models;
    // The state's sprite number is the index into this table: sprite 1 finds entry, while slot 0
    // stays null and still counts in total_models.
    model_entries = {nullptr, &entry};
    total_models = 2;
    WeaponDefinition weapon;
    State model_state;
    model_state.sprite = 1;
    model_state.frame = 1;
    model_state.tics = 4;
    model_state.flags = kStateFlagModel;
    Player player;
    player.map_object_ = &mo_;
    player.ready_weapon_ = 0;
    player.weapons_[0].info = &weapon;
    player.psprites_[0].state = &model_state;
    // All 4 tics left means the state has just begun. The blend is then 0.5 / 4 = 0.125 while
    // running and 1 / 4 = 0.25 while paused, which lifts vertex 1 by 2.5 or 5 of its 20 units.
    player.psprites_[0].tics = 4;
    mo_.player_ = &player;
    view_state.properties_ = &sector_.props;
    fractional_tic = 0.5f;
    const struct
    {
        int last_frame;
        bool pause;
        float z;  // of the model's vertex 1: 0 in frame 1, 20 in frame 2
    } cases[] = {
        {-1, false, 20},  // no frame to come from: the state's own
        {0, false, 20 * 0.125f},
        {0, true, 20 * 0.25f},
    };
    for (const auto &c : cases)
    {
        player.weapon_last_frame_ = c.last_frame;
        paused = c.pause;
        recorder_.Clear();
        DrawWeaponModel(&player);
        const std::vector<GLCall> vertices = Named(Primitive(0), "glVertex3fv");
        ASSERT_EQ(vertices.size(), 3u) << recorder_.Names();
        // The height is expected bare: the object's z of 8, which Draw adds, has no part in
        // placing the weapon here.
        EXPECT_NEAR(vertices[1].floats[2], c.z, 1e-3f)
            << "last frame " << c.last_frame << ", paused " << c.pause;
    }
    fractional_tic = 0;
    // mo_ outlives the local player, so the pointer must not stay behind.
    mo_.player_ = nullptr;
    model_entries = saved_entries;
    total_models = saved_total;
}

TEST_F(ModelDrawingTest, OnScreenDrawingPlacesTheFrameFlat)
{
    // Scale, aspect and bias all differ, so that one applied to the wrong axis shows. The aspect
    // stretches the model across and in depth but not in height, and the bias is added to z before
    // scaling.
    definition_.model_scale_ = 2.0f;
    definition_.model_aspect_ = 1.5f;
    definition_.model_bias_ = 1.0f;
    recorder_.Clear();
    MD2DrawModelOnScreen(md2_.get(), GetDummySkinImage(), 1, 160, 30, 99, 0.5f, &definition_);
    const std::vector<GLCall> vertices = Named(Primitive(0), "glVertex3fv");
    ASSERT_EQ(vertices.size(), 3u);
    // s = 0.5 x 2 = 1, a = 1.5: vertex 2 (0, 10, 20) at (1.5 x 10 + 160, 21 x 1 + 30, 0).
    EXPECT_FLOAT_EQ(vertices[2].floats[0], 175.0f);
    EXPECT_FLOAT_EQ(vertices[2].floats[1], 51.0f);
    // Depth comes from the model's own x divided by 256: vertex 1 has x 10, giving about 0.059.
    // The 99 passed above shows in none of these coordinates.
    EXPECT_FLOAT_EQ(vertices[1].floats[2], 1.5f * 10 / 256);
    EXPECT_EQ(recorder_.Count("glColor4ub"), 1);
    EXPECT_GE(recorder_.Count("glEnable", GL_CULL_FACE), 1);

    definition_.flags_ |= kMapObjectFlagFuzzy;
    recorder_.Clear();
    MD2DrawModelOnScreen(md2_.get(), GetDummySkinImage(), 0, 160, 30, 0, 0.5f, &definition_);
    const std::vector<GLCall> colours = Named(recorder_.calls(), "glColor4ub");
    ASSERT_EQ(colours.size(), 1u);
    // A fuzzy thing is drawn as a black shape at alpha 128, with one colour call for the whole
    // model.
    EXPECT_EQ(colours[0].arguments, (std::vector<long>{0, 0, 0, 0x80}));

    recorder_.Clear();
    MD2DrawModelOnScreen(md2_.get(), GetDummySkinImage(), 2, 160, 30, 0, 0.5f, &definition_);
    EXPECT_TRUE(recorder_.calls().empty()) << "a frame outside the model draws nothing";
}

TEST_F(ModelDrawingTest, MDLSkinsByNumberAndOpaqueWhateverTheVisibility)
{
    MDLFixture fixture = SmallMDL();
    // The second skin has the same pixels as the first; the test tells them apart by texture
    // number alone.
    fixture.skins.push_back(fixture.skins[0]);
    const std::unique_ptr<MDLModel> mdl =
        LoadModelFromBytes<MDLModel>(MDL_LoadModel, WriteMDLBytes(fixture));
    ASSERT_EQ(mdl->skins_.size(), 2u);
    // Draws with the given skin and returns the last texture bound other than 0, or -1 if there
    // was none. The recording stays in recorder_ for the checks that follow a call.
    const auto bound = [&](int skin)
    {
        mo_.model_skin = skin;
        recorder_.Clear();
        // Without this a repeated bind of the same texture could be left out of the recording, and
        // the result would be -1.
        render_state->ForgetCachedState();
        MDLRenderModel(mdl.get(), false, 0, 0, 0, mo_.x, mo_.y, mo_.z, &mo_, &sector_.props, 1, 1,
                       0, 0);
        long texture = -1;
        for (const GLCall &call : recorder_.calls())
            if (call.name == "glBindTexture" && call.arguments[1] != 0)
                texture = call.arguments[1];
        return texture;
    };
    // Skin numbers count from 1. 0 is taken as the first skin, and a number above the count as the
    // last: 7 with two skins gives skins_[1].
    EXPECT_EQ(bound(0), static_cast<long>(mdl->skins_[0]));
    EXPECT_EQ(bound(1), static_cast<long>(mdl->skins_[0]));
    EXPECT_EQ(bound(2), static_cast<long>(mdl->skins_[1]));
    EXPECT_EQ(bound(7), static_cast<long>(mdl->skins_[1]));

    mo_.visibility = 0.5f;
    // Called for its recording; the texture it returns is not needed.
    bound(1);
    EXPECT_EQ(recorder_.Count("glEnable", GL_BLEND), 0) << "no blending of its own";
    // The visibility still reaches the colour as alpha 127, but with no GL_BLEND enabled by this
    // call it does not make the model translucent.
    EXPECT_EQ(Named(Primitive(0), "glColor4ub")[0].arguments[3], 127);
    EXPECT_EQ(recorder_.Count("glBegin", GL_TRIANGLES), 1);

    // On screen each triangle is its own primitive, with the first skin.
    recorder_.Clear();
    MDL_DrawModelOnScreen(mdl.get(), 1, 160, 30, 0, 1, &definition_);
    EXPECT_EQ(recorder_.Count("glBegin", GL_TRIANGLES), 1);
    EXPECT_EQ(recorder_.Count("glVertex3fv"), 3);
}

TEST_F(ModelDrawingTest, MDLWithoutSkinsStopsWithTheFrameName)
{
    MDLFixture fixture = SmallMDL();
    fixture.skins.clear();
    const std::unique_ptr<MDLModel> mdl =
        LoadModelFromBytes<MDLModel>(MDL_LoadModel, WriteMDLBytes(fixture));
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run.
    // Its last argument is a regular expression, hence the escaped question mark. Frame 1 counts
    // from 0 and so names walk2.
    EXPECT_EXIT(
        MDLRenderModel(mdl.get(), false, 1, 1, 0, 0, 0, 0, &mo_, &sector_.props, 1, 1, 0, 0),
        ::testing::ExitedWithCode(1), "MDL Frame walk2 missing skins\\?");
    EXPECT_EXIT(MDL_DrawModelOnScreen(mdl.get(), 0, 0, 0, 0, 1, &definition_),
                ::testing::ExitedWithCode(1), "MDL Frame walk1 missing skins\\?");
}

TEST(ModelFrameBlendTest, BlendsOverTheStateAndShowsShortStatesWhole)
{
    struct Case
    {
        int tics, tics_left;
        bool interpolating;
        float fraction, blend;
    };
    // Without interpolation the blend is (tics - tics_left + 1) / tics; with it the fraction
    // replaces the 1. For 4 tics with 9 left that is -4 / 4 = -1, raised to 0. States of 1 tic or
    // less skip the division and give 1, which covers 0 and the endless -1.
    const Case cases[] = {
        {4, 4, false, 0.0f, 0.25f},  // the first tic of four
        {4, 1, false, 0.0f, 1.0f},   // the last
        {4, 4, true, 0.5f, 0.125f},  // half way through the first
        {4, 9, false, 0.0f, 0.0f},   // more left than the state lasts: clamped
        {1, 1, false, 0.0f, 1.0f},   // one tic: its own frame
        {1, 1, true, 0.3f, 1.0f},   {0, 0, false, 0.0f, 1.0f},
        {-1, -1, true, 0.7f, 1.0f},  // for ever
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(ModelFrameBlend(c.tics, c.tics_left, c.interpolating, c.fraction), c.blend)
            << c.tics << " " << c.tics_left;
}

}  // namespace
