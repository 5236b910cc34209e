// Render units: batching, flushing and sorting through a recorder of GL calls, and the
// blending, fog, wrap and base-state rules drawn on a real context and read back.

#include "morv/core/gl/render_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "morv/core/console_variable.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"

namespace
{
// Exercises drawing in batches: BeginRenderUnit reserves room in a shared vertex array, the caller
// fills it, EndRenderUnit says how many vertices were used, and FinishUnitBatch draws what is
// pending. The first half runs against a GLRecorder and reads the recorded calls, and the second
// half draws on a real context and reads pixels back. Pending units, render_state, the wrap tables
// and the console variables are global, so fixtures and tests have to put back what they change.
// The helpers at the top build vertices and small units and pick facts out of the recorded calls.
UnitVertex Vertex(float x, float y, PackedColour colour, float s = 0, float t = 0, float z = 0)
{
    return UnitVertex{colour, {x, y, z}, {{s, t}, {0, 0}}, {0, 0, 1}};
}

// One-vertex units drawn as points, each with its own texture.
void AddPointUnit(GLuint texture, int pass = 0, int blending = 0,
                  PackedColour fog_colour = kPackedColourNone, float fog_density = 0)
{
    // Reserves one vertex and uses one. Where each unit has its own texture, the number of glBegin
    // calls then tells how many units were drawn.
    UnitVertex *v = BeginRenderUnit(GL_POINTS, 1, GL_MODULATE, texture, 0, 0, pass, blending,
                                    fog_colour, fog_density);
    v[0] = Vertex(0, 0, 0xFFFFFFFF);
    EndRenderUnit(1);
}

std::vector<long> BoundTextures(const GLRecorder &recorder)
{
    std::vector<long> names;
    for (const GLCall &call : recorder.calls())
    {
        // A bind of name 0 only unbinds, so it is skipped. What remains is the textures in the
        // order they were drawn.
        if (call.name == "glBindTexture" && call.arguments[1] != 0)
            names.push_back(call.arguments[1]);
    }
    return names;
}

class RenderUnitsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Puts back the culling switch and the unsorted mode for the next test. The recorder is a
        // member and outlives TearDown, so a GL call made here would still go to it.
        draw_culling.SetInt(0);
        StartUnitBatch(false);
    }
    GLRecorder recorder_;
};

TEST_F(RenderUnitsTest, FullUnitArrayFlushesOnTheNextUnitAndSortsEachHalfAlone)
{
    StartUnitBatch(true);
    // The names run from 3000 down to 3000 - 1023 = 1977, the reverse of sorted order, so the
    // ascending order checked below can only come from the sort. Filling the array exactly draws
    // nothing yet.
    for (int index = 0; index < kMaximumLocalUnits; index++)
        AddPointUnit(static_cast<GLuint>(3000 - index));  // opened in descending order
    EXPECT_EQ(recorder_.Count("glBegin"), 0);
    // Texture 1 is lower than all the others and would come first if it were sorted together with
    // them. Finding it last shows that the flush closed the first group.
    UnitVertex *v = BeginRenderUnit(GL_POINTS, 1, GL_MODULATE, 1, 0, 0, 0, 0);
    EXPECT_EQ(recorder_.Count("glBegin"), kMaximumLocalUnits);  // the first 1024 drawn
    // Only a lower bound is checked, as the counter may already hold units from earlier drawing.
    EXPECT_EQ(frame_statistics.draw_render_units >= kMaximumLocalUnits, true);
    v[0] = Vertex(0, 0, 0xFFFFFFFF);
    EndRenderUnit(1);
    FinishUnitBatch();
    EXPECT_EQ(recorder_.Count("glBegin"), kMaximumLocalUnits + 1);

    const std::vector<long> bound = BoundTextures(recorder_);
    ASSERT_EQ(bound.size(), static_cast<size_t>(kMaximumLocalUnits + 1));
    for (int index = 1; index < kMaximumLocalUnits; index++)
        EXPECT_LT(bound[index - 1], bound[index]) << index;  // the first half sorted
    EXPECT_EQ(bound.front(), 3000 - (kMaximumLocalUnits - 1));
    EXPECT_EQ(bound.back(), 1);  // the second half drawn after, not sorted into the first
}

TEST_F(RenderUnitsTest, UnitThatWouldOverflowTheVertexArrayFlushesFirst)
{
    StartUnitBatch(false);
    // With 65500 vertices pending, a request for 100 more would bring the total to 65600, which
    // does not fit. The reserved size decides this, not the number used later, since the second
    // unit is closed with 0.
    UnitVertex *v = BeginRenderUnit(GL_POINTS, 65500, GL_MODULATE, 0, 0, 0, 0, 0);
    for (int index = 0; index < 65500; index++)
        v[index] = Vertex(0, 0, 0xFFFFFFFF);
    EndRenderUnit(65500);
    EXPECT_EQ(PendingRenderVertices(), 65500);
    UnitVertex *next = BeginRenderUnit(GL_QUADS, 100, GL_MODULATE, 0, 0, 0, 0, 0);
    EXPECT_EQ(recorder_.Count("glBegin"), 1);
    EXPECT_EQ(PendingRenderVertices(), 0);
    // A flush makes the array start over, so a pointer from an earlier BeginRenderUnit now refers
    // to the new unit's vertices and must no longer be written through.
    EXPECT_EQ(next, v);  // the array starts over
    EndRenderUnit(0);
}

TEST_F(RenderUnitsTest, UnitClosedWithNoVerticesLeavesNoTrace)
{
    StartUnitBatch(false);
    UnitVertex *first = BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, 9, 0, 0, 0, 0);
    // Closing with 0 gives the four reserved vertices back, which is why the second unit gets the
    // same address.
    EndRenderUnit(0);
    EXPECT_EQ(PendingRenderUnits(), 0);
    EXPECT_EQ(PendingRenderVertices(), 0);
    UnitVertex *second = BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, 9, 0, 0, 0, 0);
    EXPECT_EQ(first, second);
    EndRenderUnit(0);
    FinishUnitBatch();
    EXPECT_TRUE(recorder_.calls().empty()) << recorder_.Names();
}

TEST_F(RenderUnitsTest, NoEnvironmentMeansNoTexture)
{
    StartUnitBatch(false);
    // The third argument, the environment of the first texture, is 0. Both names, 55 and 66, are
    // then dropped, even though the second was given too.
    UnitVertex *v = BeginRenderUnit(GL_QUADS, 1, 0, 55, 0, 66, 0, 0);
    v[0] = Vertex(0, 0, 0xFFFFFFFF);
    EndRenderUnit(1);
    // The unit has to be inspected before FinishUnitBatch, which draws the pending units.
    EXPECT_EQ(GetPendingRenderUnit(0).tex[0], 0u);
    EXPECT_EQ(GetPendingRenderUnit(0).tex[1], 0u);
    FinishUnitBatch();
    EXPECT_TRUE(BoundTextures(recorder_).empty());
    EXPECT_EQ(recorder_.Count("glEnable", GL_TEXTURE_2D), 0);
}

// The RenderState operation Reset, seen by a stand-in cache.
class ResetRecordingState : public RenderState
{
public:
    void Reset() override
    {
        // Logs into the same recorder as the GL calls, then runs the real Reset so that the cache
        // stays correct.
        RecordGLCall("Reset");
        RenderState::Reset();
    }
};

TEST_F(RenderUnitsTest, NothingPendingSendsNothingNotEvenReset)
{
    ResetRecordingState recording_state;
    RenderState *const saved = render_state;
    render_state = &recording_state;
    StartUnitBatch(true);
    RenderCurrentUnits();
    FinishUnitBatch();
    EXPECT_TRUE(recorder_.calls().empty()) << recorder_.Names();
    AddPointUnit(3);
    FinishUnitBatch();
    // One flush with something in it resets exactly once.
    EXPECT_EQ(recorder_.Count("Reset"), 1);
    render_state = saved;
}

// Whether GL_FOG was on when each unit's glBegin came, by the last enable or disable.
std::vector<bool> FogAtEachUnit(const GLRecorder &recorder)
{
    std::vector<bool> fog;
    // Starts as off because the cache may drop a disable that changes nothing, and such a unit
    // must still count as unfogged.
    bool on = false;
    for (const GLCall &call : recorder.calls())
    {
        if ((call.name == "glEnable" || call.name == "glDisable") && call.arguments[0] == GL_FOG)
            on = call.name == "glEnable";
        if (call.name == "glBegin")
            fog.push_back(on);
    }
    return fog;
}

TEST_F(RenderUnitsTest, FogFollowsTheUnitOrTheCullingPass)
{
    // With culling off, a unit is fogged when it has a fog colour and a density other than 0. With
    // culling on, the pass decides: pass 0 is fogged even without unit fog, and pass 1 is not even
    // when it asks. The no-fog bit wins in both modes.
    const struct
    {
        const char *what;
        int culling;
        int pass;
        PackedColour colour;
        float density;
        int blending;
        bool fogged;
    } cases[] = {
        {"unit fog", 0, 0, 0x808080FF, 0.5f, 0, true},
        {"no fog colour", 0, 0, kPackedColourNone, 0.5f, 0, false},
        {"density 0", 0, 0, 0x808080FF, 0.0f, 0, false},
        {"no-fog bit", 0, 0, 0x808080FF, 0.5f, kBlendingNoFog, false},
        {"culling, pass 0", 1, 0, kPackedColourNone, 0.0f, 0, true},
        {"culling, pass 1 asking for fog", 1, 1, 0x808080FF, 0.5f, 0, false},
        {"culling, no-fog bit", 1, 0, kPackedColourNone, 0.0f, kBlendingNoFog, false},
    };
    for (const auto &row : cases)
    {
        recorder_.Clear();
        // The recorder was just cleared, so the enable must be sent again to be seen. A cached
        // value left by the row before could suppress it.
        render_state->ForgetCachedState();
        draw_culling.SetInt(row.culling);
        StartUnitBatch(false);
        AddPointUnit(4, row.pass, row.blending, row.colour, row.density);
        FinishUnitBatch();
        const std::vector<bool> fog = FogAtEachUnit(recorder_);
        ASSERT_EQ(fog.size(), 1u) << row.what;
        EXPECT_EQ(fog[0], row.fogged) << row.what << ": " << recorder_.Names();
    }
    // Unit fog density is sent as log1p(density), linear fog ends before the far clip.
    recorder_.Clear();
    render_state->ForgetCachedState();
    draw_culling.SetInt(0);
    StartUnitBatch(false);
    AddPointUnit(4, 0, 0, 0x808080FF, 1.0f);
    FinishUnitBatch();
    // Without this flag the loop would pass when no density was sent at all.
    bool density_seen = false;
    for (const GLCall &call : recorder_.calls())
    {
        if (call.name == "glFogf" && call.arguments[0] == GL_FOG_DENSITY)
        {
            // For density 1 this is ln 2, about 0.693.
            EXPECT_FLOAT_EQ(call.floats[0], std::log1p(1.0f));
            density_seen = true;
        }
    }
    EXPECT_TRUE(density_seen);
}

TEST_F(RenderUnitsTest, WrapOverridesCallOnlyWhenTheUploadedModeDiffers)
{
    // The tables hold the mode each texture was uploaded with. The requested repeat matches it, so
    // no call is needed.
    texture_wrap_s_table[21] = GL_REPEAT;
    texture_wrap_t_table[21] = GL_REPEAT;
    StartUnitBatch(false);
    AddPointUnit(21, 0, kBlendingRepeatX);
    FinishUnitBatch();
    EXPECT_EQ(recorder_.Count("glTexParameteri"), 0) << recorder_.Names();

    // A run of clamped units on a repeating texture: clamp, draw, back to repeat, each unit.
    recorder_.Clear();
    StartUnitBatch(false);
    for (int unit = 0; unit < 3; unit++)
        AddPointUnit(21, 0, kBlendingClampY);
    FinishUnitBatch();
    std::vector<long> wraps;
    for (const GLCall &call : recorder_.calls())
    {
        if (call.name == "glTexParameteri" && call.arguments[1] == GL_TEXTURE_WRAP_T)
            wraps.push_back(call.arguments[2]);
    }
    // Three units with two calls each. Neighbouring units that want the same clamp do not share
    // one override.
    const std::vector<long> expected = {GL_CLAMP_TO_EDGE, GL_REPEAT,        GL_CLAMP_TO_EDGE,
                                        GL_REPEAT,        GL_CLAMP_TO_EDGE, GL_REPEAT};
    EXPECT_EQ(wraps, expected);

    // renderer_dumb_clamp picks GL_CLAMP; a texture not in the table is set and not restored.
    recorder_.Clear();
    // The fixture's TearDown does not reset this variable, so the test does so itself right after
    // drawing.
    renderer_dumb_clamp.SetInt(1);
    StartUnitBatch(false);
    AddPointUnit(22, 0, kBlendingClampY);
    FinishUnitBatch();
    renderer_dumb_clamp.SetInt(0);
    EXPECT_EQ(recorder_.Count("glTexParameteri"), 1);
    for (const GLCall &call : recorder_.calls())
    {
        if (call.name == "glTexParameteri")
        {
            EXPECT_EQ(call.arguments[2], GL_CLAMP);
        }
    }
}

TEST(RenderUnitsDeathTest, BadUnitsStop)
{
    GLRecorder recorder;
    StartUnitBatch(false);
    // Each pattern is matched against the failure message, so rewording these checks breaks the
    // test. The three cases are no room reserved, a negative pass, and two cull bits that exclude
    // each other.
    EXPECT_DEATH(BeginRenderUnit(GL_QUADS, 0, GL_MODULATE, 0, 0, 0, 0, 0), "max_vert > 0");
    EXPECT_DEATH(BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, 0, 0, 0, -1, 0), "pass >= 0");
    EXPECT_DEATH(BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, 0, 0, 0, 0,
                                 kBlendingCullBack | kBlendingCullFront),
                 "kBlendingCullBack");
}

// ---- On the real context -------------------------------------------------------------

class RenderUnitsOnContextTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        // The context has to exist before the matrices can be set. Afterwards vertex coordinates
        // equal pixel positions on the 320 by 200 screen, so tests draw and read back with the
        // same numbers.
        GLContextTest::SetUp();
        render_backend->SetupMatrices(kMatrixSetupScreen2D, false);
    }

    // Asks GL directly, so a cache that is wrong can't hide a state left on. It leaves unit 1
    // active.
    void ExpectBaseState()
    {
        for (GLenum capability : {GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_FOG})
            EXPECT_FALSE(glIsEnabled(capability)) << capability;
        GLboolean depth_mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
        EXPECT_TRUE(depth_mask);
        for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1})
        {
            render_state->ActiveTexture(unit);
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
        }
    }

    // A texture of RGBA pixels, uploaded with nearest filters and the wrap mode recorded.
    GLuint UploadTexture(int width, int height, const std::vector<uint32_t> &texels, GLint wrap)
    {
        std::vector<uint8_t> bytes;
        // Takes the bytes from the top down, so 0x00FF00FF becomes 00 FF 00 FF in the order red,
        // green, blue, alpha on any machine.
        for (uint32_t texel : texels)
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<uint8_t>(texel >> shift));
        GLuint texture = 0;
        render_state->GenTextures(1, &texture);
        render_state->ActiveTexture(GL_TEXTURE0);
        render_state->BindTexture(texture);
        // Nearest filtering keeps neighbouring texels from mixing, which lets the tests compare
        // exact colours.
        render_state->TextureMinFilter(GL_NEAREST);
        render_state->TextureMagFilter(GL_NEAREST);
        render_state->TextureWrapS(wrap);
        render_state->TextureWrapT(wrap);
        render_state->PixelStore(GL_UNPACK_ALIGNMENT, 1);
        render_state->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA,
                                 GL_UNSIGNED_BYTE, bytes.data());
        // Drawing with a wrap override looks here for the mode to go back to. Without an entry the
        // override would stay on the texture.
        texture_wrap_s_table[texture] = wrap;
        texture_wrap_t_table[texture] = wrap;
        textures_.push_back(texture);
        return texture;
    }

    void DrawTexturedQuad(GLuint texture, float size, float repeat, int blending)
    {
        StartUnitBatch(false);
        // The coordinates run from 0 to repeat across the quad. With size 100 and repeat 2, each
        // copy of the texture covers 50 pixels.
        UnitVertex *v = BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, texture, 0, 0, 0, blending);
        v[0] = Vertex(0, 0, 0xFFFFFFFF, 0, 0);
        v[1] = Vertex(0, size, 0xFFFFFFFF, 0, repeat);
        v[2] = Vertex(size, size, 0xFFFFFFFF, repeat, repeat);
        v[3] = Vertex(size, 0, 0xFFFFFFFF, repeat, 0);
        EndRenderUnit(4);
        FinishUnitBatch();
    }

    void TearDown() override
    {
        // The textures are deleted before the base TearDown, while the context is still there.
        for (GLuint texture : textures_)
            render_state->DeleteTexture(&texture);
        fliplevels.SetInt(0);
        GLContextTest::TearDown();
    }

    std::vector<GLuint> textures_;
};

TEST_F(RenderUnitsOnContextTest, FourQuadrantsComeBackExactWithRowZeroAtTheBottom)
{
    const float w = 320, h = 200;
    StartUnitBatch(true);
    const struct
    {
        float x1, y1, x2, y2;
        PackedColour colour;
    } quads[] = {
        {0, 0, w / 2, h / 2, 0xFF0000FF},
        {w / 2, 0, w, h / 2, 0x00FF00FF},
        {0, h / 2, w / 2, h, 0x0000FFFF},
        {w / 2, h / 2, w, h, 0xFFFF00FF},
    };
    for (const auto &quad : quads)
    {
        UnitVertex *v = BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, 0, 0, 0, 0, 0);
        v[0] = Vertex(quad.x1, quad.y1, quad.colour);
        v[1] = Vertex(quad.x1, quad.y2, quad.colour);
        v[2] = Vertex(quad.x2, quad.y2, quad.colour);
        v[3] = Vertex(quad.x2, quad.y1, quad.colour);
        EndRenderUnit(4);
    }
    FinishUnitBatch();
    // The samples sit on both sides of the seams: x 159 is the last column of the left quads and x
    // 160 the first of the right ones. Row 199 shows the quads with the larger y, so row 0 is the
    // bottom.
    EXPECT_EQ(ReadPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(ReadPixel(159, 99), 0xFF0000FFu);
    EXPECT_EQ(ReadPixel(160, 0), 0x00FF00FFu);
    EXPECT_EQ(ReadPixel(0, 199), 0x0000FFFFu);
    EXPECT_EQ(ReadPixel(319, 199), 0xFFFF00FFu);
    ExpectBaseState();
}

TEST_F(RenderUnitsOnContextTest, BlendingBitsMixAsGLDefinesThem)
{
    const struct
    {
        const char *what;
        PackedColour background, colour;
        int blending;
        PackedColour expected;
    } cases[] = {
        {"alpha at 128", 0x0000FFFF, 0xFF000080, kBlendingAlpha, 0x80007FFF},
        {"add", 0x643200FF, 0x3264C8FF, kBlendingAdd, 0x9696C8FF},
        {"invert", 0x643200FF, 0xFFFFFFFF, kBlendingInvert, 0x9BCDFFFF},
        {"negative gamma multiplies", 0xC86432FF, 0x808080FF, kBlendingNegativeGamma, 0x643219FF},
        {"positive gamma adds frame x colour", 0x643214FF, 0x808080FF, kBlendingPositiveGamma,
         0x964B1EFF},
        {"add wins over alpha", 0x643200FF, 0x3264C8FF, kBlendingAdd | kBlendingAlpha, 0x9696C8FF},
    };
    for (const auto &row : cases)
    {
        DrawQuad(0, 0, 320, 200, row.background);
        DrawQuad(100, 50, 200, 150, row.colour, row.blending);
        // The tolerance of 2 allows for rounding in the blend. The pixel outside the quad must
        // match exactly.
        EXPECT_TRUE(ColoursNear(ReadPixel(150, 100), row.expected, 2)) << row.what;
        EXPECT_TRUE(ColoursNear(ReadPixel(10, 10), row.background, 0)) << row.what;
        ExpectBaseState();
    }
}

TEST_F(RenderUnitsOnContextTest, MaskedDropsTexelsOfAlphaZero)
{
    // The first texel is red with alpha 0, so red at x 50 would show that it had been drawn. The
    // quad is 200 wide, which puts x 50 in the first texel and x 150 in the second.
    const GLuint texture = UploadTexture(2, 1, {0xFF000000, 0x00FF00FF}, GL_CLAMP_TO_EDGE);
    DrawQuad(0, 0, 320, 200, 0x0000FFFF);
    DrawTexturedQuad(texture, 200, 1, kBlendingMasked);
    EXPECT_EQ(ReadPixel(50, 100), 0x0000FFFFu);   // alpha 0: the background stays
    EXPECT_EQ(ReadPixel(150, 100), 0x00FF00FFu);  // opaque texel drawn
    ExpectBaseState();
}

TEST_F(RenderUnitsOnContextTest, ExponentialFogMovesTowardTheFogColourUnlessTurnedOff)
{
    const struct
    {
        const char *what;
        PackedColour fog_colour;
        float density;
        bool fogged;
    } cases[] = {
        {"fog", 0x000000FF, 2.0f, true},
        {"no fog colour", kPackedColourNone, 2.0f, false},
        {"density 0", 0x000000FF, 0.0f, false},
    };
    for (const auto &row : cases)
    {
        DrawQuad(0, 0, 320, 200, 0x000000FF);
        StartUnitBatch(false);
        UnitVertex *v =
            BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, 0, 0, 0, 0, 0, row.fog_colour, row.density);
        // Exponential fog has no effect at distance 0, so the quad needs some depth for the fog to
        // show.
        v[0] = Vertex(0, 0, 0xFFFFFFFF, 0, 0, -0.9f);
        v[1] = Vertex(0, 200, 0xFFFFFFFF, 0, 0, -0.9f);
        v[2] = Vertex(320, 200, 0xFFFFFFFF, 0, 0, -0.9f);
        v[3] = Vertex(320, 0, 0xFFFFFFFF, 0, 0, -0.9f);
        EndRenderUnit(4);
        FinishUnitBatch();
        // Red is the top byte. The fog is black, so it pulls the white quad down from 255. The
        // wide bounds ask only for a visible mix, neither untouched nor fully black.
        const int red = ReadPixel(160, 100) >> 24;
        if (row.fogged)
        {
            EXPECT_LT(red, 200) << row.what;
            EXPECT_GT(red, 20) << row.what;
        }
        else
        {
            EXPECT_EQ(red, 255) << row.what;
        }
        ExpectBaseState();
    }
}

TEST_F(RenderUnitsOnContextTest, ClampYOverridesARepeatingTextureForOneUnitOnly)
{
    // Rows from the bottom: red, green / blue, white.
    const GLuint texture =
        UploadTexture(2, 2, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF}, GL_REPEAT);
    // Each texel covers 25 pixels, so x 10 is red, x 35 is green, and x 60 has s = 1.2, which
    // wraps round to red.
    DrawTexturedQuad(texture, 100, 2, 0);
    EXPECT_EQ(ReadPixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(ReadPixel(35, 10), 0x00FF00FFu);
    EXPECT_EQ(ReadPixel(60, 10), 0xFF0000FFu);  // repeated in S
    EXPECT_EQ(ReadPixel(10, 60), 0xFF0000FFu);  // repeated in T

    DrawQuad(0, 0, 320, 200, 0x000000FF);
    // At y 60, t is 1.2. Clamped, it stays in the top row, whose left texel is blue, where
    // repeating gave red.
    DrawTexturedQuad(texture, 100, 2, kBlendingClampY);
    EXPECT_EQ(ReadPixel(60, 10), 0xFF0000FFu);  // S still repeats
    EXPECT_EQ(ReadPixel(10, 60), 0x0000FFFFu);  // T clamped to the top row
    EXPECT_EQ(ReadPixel(10, 85), 0x0000FFFFu);

    render_state->ActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint wrap_t = 0;
    // Reads the mode from GL itself. The wrap table would say GL_REPEAT even if the call that
    // restores it had never been sent.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(wrap_t, GL_REPEAT);
}
}  // namespace
