// EmitImageQuad through a recorder of the GL calls: blending, colour, whitening, the liquid
// effects and the quads it drops.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/screens/hud_draw.h"

namespace
{
// A real context for the texture limits, with the GL calls recorded from then on.
class HudQuadTest : public GLContextTest
{
protected:
    // The recorder is created last, which keeps the calls made by the fixture and the dummy image
    // out of the counts.
    void SetUp() override
    {
        GLContextTest::SetUp();
        saved_swirl_ = swirling_flats;
        image_ = CreateDummyImage("QUAD", 0xFF0000, 0xFF0000);
        recorder_storage_ = std::make_unique<GLRecorder>();
    }
    // Undoes SetUp in reverse. Recording ends first, the textures are flushed while the image
    // record and the GL context still exist, and the base fixture goes last.
    void TearDown() override
    {
        recorder_storage_.reset();
        swirling_flats = saved_swirl_;
        FlushImageTextures(false);
        FreeImageRecord(image_);
        GLContextTest::TearDown();
    }
    // A quad well inside the 320 x 200 HUD area that shows the whole texture, with coordinates
    // from 0 to 1. Tests vary it through alpha and colour or by changing the returned copy.
    HudQuad Quad(float alpha = 1.0f, uint32_t colour = kHudTextColourNone) const
    {
        return HudQuad{10, 10, 50, 40, image_, 0, 0, 1, 1, alpha, colour, 0, 0, false};
    }
    // Texture coordinates sent for unit 0, in order.
    std::vector<std::vector<float>> TextureCoordinates() const
    {
        // Coordinates may be sent by the plain call or by the multitexture call, so both are
        // accepted; those for other texture units are left out.
        std::vector<std::vector<float>> coordinates;
        for (const GLCall &call : recorder_storage_->calls())
            if (call.name == "glTexCoord2fv" ||
                (call.name == "glMultiTexCoord2fv" && call.arguments[0] == GL_TEXTURE0))
                coordinates.push_back(call.floats);
        return coordinates;
    }
    std::vector<long> LastColour() const
    {
        // Each match overwrites the one before, so the last glColor4ub wins. The result is empty
        // if no colour was sent.
        std::vector<long> colour;
        for (const GLCall &call : recorder_storage_->calls())
            if (call.name == "glColor4ub")
                colour = call.arguments;
        return colour;
    }
    int saved_swirl_ = 0;
    Image *image_ = nullptr;
    std::unique_ptr<GLRecorder> recorder_storage_;
};

TEST(HudQuadBlending, OpacityAndAlphaChooseTheBlending)
{
    struct Case
    {
        int opacity;
        int opaque, part, faint;  // alpha 1, 0.5, 0.05
    };
    const Case cases[] = {
        {kOpacitySolid, 0, 6, 5},
        {kOpacityMasked, 2, 6, 5},
        {kOpacityComplex, 5, 5, 5},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(ImageBlending(c.opacity, 1.0f), c.opaque) << c.opacity;
        // An alpha just below 1 must still choose the same blending as full opacity.
        EXPECT_EQ(ImageBlending(c.opacity, 0.99f), c.opaque) << c.opacity;
        EXPECT_EQ(ImageBlending(c.opacity, 0.5f), c.part) << c.opacity;
        // Together with the next check this places the change from part to faint between 0.11 and
        // 0.05. For kOpacityComplex all the results are equal.
        EXPECT_EQ(ImageBlending(c.opacity, 0.11f), c.part) << c.opacity;
        EXPECT_EQ(ImageBlending(c.opacity, 0.05f), c.faint) << c.opacity;
    }
}

TEST_F(HudQuadTest, NoColourDrawsTheOwnColoursAndAnyColourTintsAWhitenedTexture)
{
    EmitImageQuad(Quad(0.5f));
    // Half opacity is 0.5 x 255 = 127.5, which is cut down to 127.
    EXPECT_EQ(LastColour(), (std::vector<long>{255, 255, 255, 127}));
    ASSERT_EQ(image_->texture_cache_.size(), 1u);
    EXPECT_EQ(image_->texture_cache_[0]->whiten, 0);
    EXPECT_GE(recorder_storage_->Count("glEnable", GL_BLEND), 1);

    // The mask clears the low byte and gives 0x33669900. The alpha sent is still 255, so it comes
    // from the quad's alpha and not from the colour.
    EmitImageQuad(Quad(1.0f, 0x336699FF & 0xFFFFFF00));
    EXPECT_EQ(LastColour(), (std::vector<long>{0x33, 0x66, 0x99, 255}));
    // The whitened texture is cached beside the plain one of the same image, so drawing with a
    // colour does not replace the first entry.
    ASSERT_EQ(image_->texture_cache_.size(), 2u);
    EXPECT_EQ(image_->texture_cache_[1]->whiten, 1);
}

TEST_F(HudQuadTest, EmptyAndOffScreenQuadsDrawNothing)
{
    const HudQuad base = Quad();
    // Five copies of a drawable quad, each spoiled in one way, so that a dropped quad can be put
    // down to that change alone.
    std::vector<HudQuad> quads(5, base);
    quads[0].x2 = quads[0].x1;  // no width
    quads[1].y2 = quads[1].y1;  // no height
    quads[2].x1 = -80, quads[2].x2 = -1;  // left of the screen
    quads[3].x1 = 321, quads[3].x2 = 400;  // right of it
    quads[4].y1 = 201, quads[4].y2 = 300;  // above it
    for (const HudQuad &quad : quads)
        EmitImageQuad(quad);
    EXPECT_EQ(recorder_storage_->Count("glBegin"), 0);
    // The quads must be dropped before a texture is made for them, not just before glBegin.
    EXPECT_TRUE(image_->texture_cache_.empty());
}

TEST_F(HudQuadTest, LiquidsSwirlByTheSetting)
{
    image_->liquid_type_ = kLiquidThin;
    struct Case
    {
        int swirl;
        size_t quads;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}};
    // The sine table is shared by the whole program, so it is copied here and put back at the end.
    std::vector<float> saved(sine_table, sine_table + 1024);
    std::fill(sine_table, sine_table + 1024, 0.0f);
    for (const Case &c : cases)
    {
        swirling_flats = c.swirl;
        // Clearing the record makes the coordinates counted below belong to this setting alone.
        recorder_storage_->Clear();
        EmitImageQuad(Quad());
        const auto coordinates = TextureCoordinates();
        // Each quad sends four vertices, so setting 3 with its two layers gives eight. Entries 0
        // to 3 are the first layer and 4 to 7 the second.
        ASSERT_EQ(coordinates.size(), c.quads * 4) << c.swirl;
        if (c.swirl < 2)
        {
            EXPECT_EQ(coordinates[0], (std::vector<float>{0, 0})) << c.swirl;
        }
        if (c.quads == 2)
        {
            // With the sine table empty the second layer is the first moved by 0.2.
            EXPECT_FLOAT_EQ(coordinates[4][0], coordinates[0][0] + 0.2f);
            EXPECT_FLOAT_EQ(coordinates[6][1], coordinates[2][1] + 0.2f);
        }
        // The layer and thickness state must be back at 0 after drawing, or it would carry over
        // into the next quad.
        EXPECT_EQ(hud_draw_state.swirl_layer_, 0);
        EXPECT_EQ(hud_draw_state.swirl_thick_, 0);
    }
    std::copy(saved.begin(), saved.end(), sine_table);
}

TEST_F(HudQuadTest, SwirlMovesTheTextureAtSwirlSetting2)
{
    image_->liquid_type_ = kLiquidThin;
    swirling_flats = 2;
    std::vector<float> saved(sine_table, sine_table + 1024);
    // A constant table makes the shift the same wherever the code reads it, so the expected
    // coordinates are exact.
    for (float &entry : sine_table)
        entry = 1.0f;
    hud_draw_state.hud_tic_ = 0;
    EmitImageQuad(Quad());
    const auto coordinates = TextureCoordinates();
    ASSERT_EQ(coordinates.size(), 4u);
    EXPECT_FLOAT_EQ(coordinates[0][0], 0.05f);
    // The opposite corner moves from 1 to 1.05, the same 0.05 as the first corner, so the texture
    // slides without being stretched.
    EXPECT_FLOAT_EQ(coordinates[2][1], 1.05f);
    std::copy(saved.begin(), saved.end(), sine_table);
}
}  // namespace
