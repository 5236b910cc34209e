// The render-state cache: what reaches GL (through a recorder of the GL functions) and, on a
// real context, that the cache agrees with what GL reports.

#include "morv/core/gl/render_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "morv/core/gl/render_units.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"

namespace
{
// Checks a cache that sits in front of GL and drops calls that would set a value it already holds.
// Most tests install a GLRecorder, drive the shared render_state and then count or order the
// recorded calls, so they need no context. The fixture near the end runs on a real context instead
// and compares the cached values with what GL reports. Since render_state is global, the expected
// counts depend on where the cache stands when a test or table row begins.
TEST(RenderStateTest, SendsOnlyChangesAndKeepsTheEdgeCasesOfTheCache)
{
    // The next float after 0.5, one unit in the last place away and so inside the tolerance of
    // four.
    const float just_above_half = std::nextafter(0.5f, 1.0f);
    const struct
    {
        const char *what;
        std::function<void()> run;
        const char *call;
        // A value of 0 or more counts only calls with that first argument, so enabling some other
        // capability would not add to the GL_FOG row.
        long first_argument;  // -1: any
        int expected;
    } cases[] = {
        {"fog enabled twice",
         []
         {
             render_state->Enable(GL_FOG);
             render_state->Enable(GL_FOG);
         },
         "glEnable", GL_FOG, 1},
        {"fog disabled right after start", [] { render_state->Disable(GL_FOG); }, "glDisable", -1,
         0},
        {"alpha reference within 4 ULP",
         [=]
         {
             render_state->AlphaFunction(GL_GREATER, 0.5f);
             render_state->AlphaFunction(GL_GREATER, just_above_half);
         },
         "glAlphaFunc", -1, 1},
        {"alpha reference 0.51",
         []
         {
             render_state->AlphaFunction(GL_GREATER, 0.5f);
             render_state->AlphaFunction(GL_GREATER, 0.51f);
         },
         "glAlphaFunc", -1, 2},
        {"alpha function changes alone",
         []
         {
             // The reference is unchanged here, so a cache that compared only the reference would
             // wrongly drop the second call.
             render_state->AlphaFunction(GL_GREATER, 0.5f);
             render_state->AlphaFunction(GL_GEQUAL, 0.5f);
         },
         "glAlphaFunc", -1, 2},
        {"NaN line width always sends",
         []
         {
             // NaN compares unequal to everything, itself included, so the cached value never
             // matches and both calls go out.
             render_state->LineWidth(NAN);
             render_state->LineWidth(NAN);
         },
         "glLineWidth", -1, 2},
        {"colour 0 first is dropped (cache starts at zero)", [] { render_state->Color(0); },
         "glColor4ub", -1, 0},
        {"texture 2D flags are per unit",
         []
         {
             // Unit 0 sends, unit 1 sends because it has its own flag, and the third enable finds
             // unit 0 already on: two calls. One flag shared by both units would give one call.
             render_state->Enable(GL_TEXTURE_2D);
             render_state->ActiveTexture(GL_TEXTURE1);
             render_state->Enable(GL_TEXTURE_2D);
             render_state->ActiveTexture(GL_TEXTURE0);
             render_state->Enable(GL_TEXTURE_2D);
         },
         "glEnable", GL_TEXTURE_2D, 2},
        {"clear of the depth bit turns depth writes on first",
         [] { render_state->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }, "glDepthMask",
         GL_TRUE, 1},
        {"wrap and filter calls always reach GL",
         []
         {
             // In GL the wrap mode belongs to the bound texture object, so a single remembered
             // value would go stale as soon as another texture is bound.
             render_state->TextureWrapT(GL_REPEAT);
             render_state->TextureWrapT(GL_REPEAT);
         },
         "glTexParameteri", GL_TEXTURE_2D, 2},
        {"polygon offset compared exactly",
         []
         {
             // The repeat is dropped, but the third value, one step away from -1, is sent. The
             // alpha reference would treat such a step as equal.
             render_state->PolygonOffset(0, -1);
             render_state->PolygonOffset(0, -1);
             render_state->PolygonOffset(0, std::nextafter(-1.0f, 0.0f));
         },
         "glPolygonOffset", -1, 2},
    };
    for (const auto &row : cases)
    {
        // The counts need a fresh cache for each row: the 0.51 row expects its 0.5 call to be sent
        // although the row before it ended on almost the same reference.
        GLRecorder recorder;
        row.run();
        const int count = row.first_argument < 0 ? recorder.Count(row.call)
                                                 : recorder.Count(row.call, row.first_argument);
        EXPECT_EQ(count, row.expected) << row.what << ": " << recorder.Names();
    }
}

TEST(RenderStateTest, ClearSendsDepthMaskBeforeTheClear)
{
    GLRecorder recorder;
    // glClear obeys the depth mask, so with depth writes off the depth buffer would keep its old
    // contents. That is why the mask has to come first.
    render_state->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_EQ(recorder.calls().size(), 2u);
    EXPECT_EQ(recorder.calls()[0].name, "glDepthMask");
    EXPECT_EQ(recorder.calls()[1].name, "glClear");
    recorder.Clear();
    render_state->Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(recorder.Names(), "glClear ");
}

TEST(RenderStateTest, DeletingATextureBoundOnUnitOneForgetsBothBindings)
{
    GLRecorder recorder;
    const GLuint texture = 7;
    // The entries are put in by hand so that their removal by DeleteTexture can be seen.
    texture_wrap_s_table[texture] = GL_REPEAT;
    texture_wrap_t_table[texture] = GL_CLAMP_TO_EDGE;
    render_state->ActiveTexture(GL_TEXTURE1);
    render_state->BindTexture(texture);
    render_state->ActiveTexture(GL_TEXTURE0);
    render_state->BindTexture(texture);
    recorder.Clear();

    // GL itself resets the bindings of a deleted texture to 0 and may hand the name out again. If
    // the cache still held 7 on either unit, the next bind of 7 there would be dropped and the
    // unit would draw with no texture.
    render_state->DeleteTexture(&texture);
    EXPECT_EQ(recorder.Count("glDeleteTextures", 1), 1);
    EXPECT_EQ(texture_wrap_s_table.count(texture), 0u);
    EXPECT_EQ(texture_wrap_t_table.count(texture), 0u);
    EXPECT_EQ(render_state->bound_texture(0), 0u);
    EXPECT_EQ(render_state->bound_texture(1), 0u);
    recorder.Clear();
    render_state->BindTexture(texture);  // reaches GL again
    render_state->ActiveTexture(GL_TEXTURE1);
    render_state->BindTexture(texture);
    EXPECT_EQ(recorder.Count("glBindTexture"), 2);

    // A null pointer and name 0 do nothing.
    recorder.Clear();
    // GL reserves texture name 0 for the default texture.
    const GLuint none = 0;
    render_state->DeleteTexture(nullptr);
    render_state->DeleteTexture(&none);
    EXPECT_TRUE(recorder.calls().empty());
}

// The choice follows the units that have texture 2D on. With none nothing is sent, with unit 0
// alone the plain glTexCoord2fv is used, and with both on each call becomes glMultiTexCoord2fv
// with its unit as the first argument.
TEST(RenderStateTest, MultiTexCoordPicksThePlainOrTheMultiTextureCall)
{
    GLRecorder recorder;
    const GLfloat st[2] = {0.25f, 0.75f};
    render_state->MultiTexCoord(GL_TEXTURE0, st);  // texture 2D off: nothing
    EXPECT_TRUE(recorder.calls().empty());

    render_state->Enable(GL_TEXTURE_2D);
    recorder.Clear();
    render_state->MultiTexCoord(GL_TEXTURE0, st);
    render_state->MultiTexCoord(GL_TEXTURE1, st);  // unit 1 off: nothing
    EXPECT_EQ(recorder.Names(), "glTexCoord2fv ");

    render_state->ActiveTexture(GL_TEXTURE1);
    render_state->Enable(GL_TEXTURE_2D);
    recorder.Clear();
    render_state->MultiTexCoord(GL_TEXTURE0, st);
    render_state->MultiTexCoord(GL_TEXTURE1, st);
    ASSERT_EQ(recorder.Names(), "glMultiTexCoord2fv glMultiTexCoord2fv ");
    EXPECT_EQ(recorder.calls()[0].arguments[0], GL_TEXTURE0);
    EXPECT_EQ(recorder.calls()[1].arguments[0], GL_TEXTURE1);
}

TEST(RenderStateTest, ResetLeavesTheBaseStateWithUnitOneActive)
{
    GLRecorder recorder;
    // These calls move the state off its base values, so the checks after Reset can't pass merely
    // because nothing had changed.
    render_state->Enable(GL_BLEND);
    render_state->Enable(GL_ALPHA_TEST);
    render_state->Enable(GL_CULL_FACE);
    render_state->Enable(GL_FOG);
    render_state->DepthMask(false);
    render_state->BindTexture(5);
    render_state->TextureEnvironmentMode(GL_REPLACE);
    render_state->Reset();
    for (GLenum capability : {GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_FOG})
        EXPECT_FALSE(render_state->IsEnabledInCache(capability)) << capability;
    EXPECT_TRUE(render_state->depth_mask());
    // Reset ends on unit 1, so code that goes on to work with unit 0 has to select it first, as
    // this test does below.
    EXPECT_EQ(render_state->active_texture(), static_cast<GLenum>(GL_TEXTURE1));
    EXPECT_EQ(render_state->blend_source(), static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(render_state->blend_destination(), static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(render_state->cull_face_mode(), static_cast<GLenum>(GL_BACK));
    // The environment was forgotten: the same mode reaches GL again.
    render_state->ActiveTexture(GL_TEXTURE0);
    recorder.Clear();
    // GL_REPLACE was already set on unit 0 before Reset. Had the cache kept it, this call would be
    // dropped and the count would be 0.
    render_state->TextureEnvironmentMode(GL_REPLACE);
    EXPECT_EQ(recorder.Count("glTexEnvi"), 1);
}

TEST(RenderStateTest, AlmostEqualFloatsCountsUnitsInTheLastPlace)
{
    // Four steps up from 1.0 are still equal, and the fifth is not.
    float value = 1.0f;
    for (int step = 0; step < 4; step++)
        value = std::nextafter(value, 2.0f);
    EXPECT_TRUE(AlmostEqualFloats(1.0f, value));
    EXPECT_FALSE(AlmostEqualFloats(1.0f, std::nextafter(value, 2.0f)));
    // The two zeros have bit patterns far apart, so subtracting the raw bits would call them
    // different. The next line checks that counting also works across zero, from -0 to the
    // smallest positive float.
    EXPECT_TRUE(AlmostEqualFloats(0.0f, -0.0f));
    EXPECT_TRUE(AlmostEqualFloats(-0.0f, std::nextafter(0.0f, 1.0f)));
    EXPECT_FALSE(AlmostEqualFloats(NAN, NAN));
    EXPECT_FALSE(AlmostEqualFloats(0.0f, NAN));
}

using RenderStateDeathTest = ::testing::Test;

// The message prints the value in decimal: 0x0B10 is 11 x 256 + 16 = 2832. The statement runs in a
// child process, so its recorder and the stop leave this process unchanged.
TEST_F(RenderStateDeathTest, UnknownCapabilityStops)
{
    EXPECT_DEATH(
        {
            GLRecorder recorder;
            render_state->Enable(0x0B10);
        },
        "Unknown GL State 2832");
}

// On the real context: after SetDefaultState and after Reset what the cache holds is what GL
// reports.
class RenderStateOnContextTest : public GLContextTest
{
protected:
    // Reads each value from GL and compares it with the cache. It has a side effect: the loop over
    // the units leaves unit 1 active.
    void ExpectCacheAgreesWithGL()
    {
        for (GLenum capability : {GL_BLEND, GL_LIGHTING, GL_COLOR_MATERIAL, GL_CULL_FACE,
                                  GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_LINE_SMOOTH,
                                  GL_POLYGON_SMOOTH, GL_NORMALIZE, GL_ALPHA_TEST, GL_FOG})
            EXPECT_EQ(glIsEnabled(capability) == GL_TRUE,
                      render_state->IsEnabledInCache(capability))
                << capability;
        GLboolean depth_mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
        EXPECT_EQ(depth_mask == GL_TRUE, render_state->depth_mask());
        const struct
        {
            GLenum query;
            GLenum cached;
        } values[] = {
            {GL_DEPTH_FUNC, render_state->depth_function()},
            {GL_ALPHA_TEST_FUNC, render_state->alpha_function()},
            {GL_FRONT_FACE, render_state->front_face()},
            {GL_CULL_FACE_MODE, render_state->cull_face_mode()},
            {GL_SHADE_MODEL, render_state->shade_model()},
        };
        for (const auto &value : values)
        {
            GLint reported = 0;
            glGetIntegerv(value.query, &reported);
            EXPECT_EQ(static_cast<GLenum>(reported), value.cached) << value.query;
        }
        // This has to be read before the loop below, which changes the active unit.
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(static_cast<GLenum>(active), render_state->active_texture());
        for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1})
        {
            // The texture 2D flag and the binding belong to the active unit, so each unit is
            // selected before it is queried. Going through render_state keeps the cache in step
            // with GL.
            render_state->ActiveTexture(unit);
            const int index = static_cast<int>(unit - GL_TEXTURE0);
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE,
                      render_state->IsEnabledInCache(GL_TEXTURE_2D));
            // Starts at -1 so that a query that writes nothing can't pass for an unbound texture.
            GLint bound = -1;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(static_cast<GLuint>(bound), render_state->bound_texture(index));
        }
    }
};

TEST_F(RenderStateOnContextTest, CacheAgreesWithGLAfterDefaultStateAndAfterReset)
{
    ExpectCacheAgreesWithGL();
    render_state->Enable(GL_BLEND);
    render_state->Enable(GL_FOG);
    render_state->CullFace(GL_FRONT);
    render_state->Enable(GL_CULL_FACE);
    render_state->DepthMask(false);
    // The check above ended on unit 1, which is also where Reset finishes. Starting from unit 0
    // makes Reset switch units for real.
    render_state->ActiveTexture(GL_TEXTURE0);
    render_state->Reset();
    ExpectCacheAgreesWithGL();
    render_backend->SetDefaultState();
    ExpectCacheAgreesWithGL();
}
}  // namespace
