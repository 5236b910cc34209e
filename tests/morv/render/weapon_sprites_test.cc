// The weapon sprites through recorded GL calls: the order of the slots, the zoomed weapon,
// the crosshair slot's size and the translucent power's alpha. Each slot's picture has a
// texture of its own, so the bound textures tell which slot was drawn and when.

#include "morv/render/weapon_sprites.h"

#include <gtest/gtest.h>

#include <vector>

#include "ddf/benefits_and_conditions.h"
#include "ddf/colourmap.h"
#include "ddf/states.h"
#include "ddf/weapon.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/images/image_records.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/crosshairs.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// Pictures 0 to 3 take 101 to 104, one for each slot. The zoom picture's 120 lies outside that
// range, so it cannot be mistaken for a slot.
constexpr GLuint kFirstTexture = 101;  // slot s's picture has texture 101 + s
constexpr GLuint kZoomTexture = 120;

class FixedSizeBackend : public GLRenderBackend
{
public:
    int GetMaxTextureSize() const override { return 4096; }
    void SetupMatrices(int, bool) override {}
};

// Builds a player with four weapon sprite slots, each showing its own picture, and draws them with
// DrawPlayerSprites. Each test makes its GLRecorder right before drawing, so the recorded calls
// belong to that draw alone; the helpers then read order, width and alpha out of them.
class WeaponSpritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_backend_ = render_backend;
        render_backend = &backend_;
        DDFColmapInit();
        DeleteColourmapTextures();
        auto *sprite = new SpriteRecord;
        // Frames 0 to 3 are for the slots, frame 4 for the zoom state.
        sprite->total_frames_ = 5;
        sprite->frames_.resize(5);
        for (int i = 0; i < 5; i++)
        {
            Image &image = images_[i];
            // The crosshair slot's picture is 8 wide and the others 50, so a width of 8, 16 or 50
            // units tells which rule was applied.
            image.width_ = i == 2 ? 8 : 50;
            image.height_ = 64;
            image.scale_x_ = image.scale_y_ = 1;
            image.opacity_ = kOpacityMasked;
            image.texture_cache_.push_back(new TextureCacheRecord{
                &image, nullptr, i == 4 ? kZoomTexture : kFirstTexture + i, 0});
            sprite->frames_[i].finished_ = true;
            // With a single rotation the picture at index 0 serves for every view.
            sprite->frames_[i].rotations_ = 1;
            sprite->frames_[i].images_[0] = &image;
            states_[i].sprite = 1;
            states_[i].frame = static_cast<uint16_t>(i);
        }
        sprite_count = 2;
        // Entry 0 stays empty; the states use sprite 1. The record is handed to this table and
        // goes with FreeSprites.
        sprites.assign(2, nullptr);
        sprites[1] = sprite;

        sector_ = sector_t{};
        sector_.c_h = 128;
        sector_.props.lightlevel_i = 160;
        sector_.props.fog_color = kPackedColourNone;
        sector_.p = &sector_.props;
        subsector_ = Subsector{};
        subsector_.sector = &sector_;
        body_.visibility = 1;
        body_.height = 56;
        // Body, subsector, sector and properties form the chain through which the weapon can get
        // its light.
        body_.subsector_ = &subsector_;
        player_.map_object_ = &body_;
        player_.health_ = 100;
        player_.ready_weapon_ = 0;
        player_.weapons_[0].info = &weapon_;
        for (int slot = 0; slot < kTotalPlayerSprites; slot++)
        {
            player_.psprites_[slot].state = &states_[slot];
            player_.psprites_[slot].visibility = 1;
        }
        view_state = ViewState{};
        // The width of 1280 fixes the scale used in the crosshair test: 1280 / 320 = 4 pixels a
        // unit.
        view_state.view_window_ = {0, 100, 1280, 600};
        view_state.widen_ = 1;
        view_state.cosine_ = 1;
        view_state.properties_ = &sector_.props;
        view_state.light_red_ = view_state.light_green_ = view_state.light_blue_ = 1;
        fractional_tic = 0;
    }
    void TearDown() override
    {
        // The sprite frames point to images_, so the table is released before the pictures'
        // records are.
        FreeSprites();
        for (Image &image : images_)
        {
            for (TextureCacheRecord *record : image.texture_cache_)
                delete record;
            image.texture_cache_.clear();
        }
        render_backend = saved_backend_;
        view_state = ViewState{};
    }

    // The picture textures bound while drawing, in order (each once per sprite).
    std::vector<GLuint> DrawnTextures(const GLRecorder &recorder) const
    {
        std::vector<GLuint> textures;
        for (const GLCall &call : recorder.calls())
        {
            // The first argument of glBindTexture is the target, the second the texture name.
            if (call.name != "glBindTexture" || call.arguments.size() < 2)
                continue;
            const GLuint texture = static_cast<GLuint>(call.arguments[1]);
            // Other textures, such as the light ramps, are bound as well and are passed over. Only
            // repeats in a row are dropped; a picture bound again after another one would be
            // listed twice and fail the order check.
            if ((texture >= kFirstTexture && texture < kFirstTexture + 4) || texture == kZoomTexture)
                if (textures.empty() || textures.back() != texture)
                    textures.push_back(texture);
        }
        return textures;
    }
    // x extent of the first polygon drawn with the texture.
    static float DrawnWidth(const GLRecorder &recorder, GLuint texture)
    {
        // Follows the last texture bound and, from the first glBegin under the wanted one,
        // collects x until the matching glEnd. Later polygons are not looked at.
        bool bound = false, inside = false;
        float low = 1e9f, high = -1e9f;
        for (const GLCall &call : recorder.calls())
        {
            if (call.name == "glBindTexture" && call.arguments.size() >= 2)
                bound = static_cast<GLuint>(call.arguments[1]) == texture;
            if (call.name == "glBegin" && bound)
                inside = true;
            if (call.name == "glVertex3fv" && inside)
            {
                low = std::min(low, call.floats[0]);
                high = std::max(high, call.floats[0]);
            }
            if (call.name == "glEnd" && inside)
                return high - low;
        }
        // No real width is negative, so a texture that was never drawn fails the caller's
        // comparison.
        return -1;
    }
    // The alpha of the first vertex colour sent after the texture is bound.
    static long DrawnAlpha(const GLRecorder &recorder, GLuint texture)
    {
        bool bound = false;
        for (const GLCall &call : recorder.calls())
        {
            if (call.name == "glBindTexture" && call.arguments.size() >= 2)
                bound = static_cast<GLuint>(call.arguments[1]) == texture;
            // glColor4ub takes red, green, blue and alpha in that order, so index 3 is the alpha,
            // 0 to 255. A result of -1 means that no colour was sent.
            if (call.name == "glColor4ub" && bound)
                return call.arguments[3];
        }
        return -1;
    }

    FixedSizeBackend backend_;
    RenderBackend *saved_backend_ = nullptr;
    Image images_[5];
    State states_[5];
    sector_t sector_;
    Subsector subsector_;
    MapObject body_;
    Player player_;
    WeaponDefinition weapon_;
};

TEST_F(WeaponSpritesTest, SlotsAreDrawnInOrderAndRenderInvertReversesThem)
{
    {
        // The inner block ends this recorder before the second one is made, so the two draws are
        // not mixed.
        GLRecorder recorder;
        DrawPlayerSprites(&player_);
        EXPECT_EQ(DrawnTextures(recorder),
                  (std::vector<GLuint>{kFirstTexture, kFirstTexture + 1, kFirstTexture + 2,
                                       kFirstTexture + 3}));
    }
    weapon_.render_invert_ = true;
    // With slot 2 left out, the reversed order is 3, 1, 0, which also shows that a gap does not
    // stop the slots after it.
    player_.psprites_[2].state = nullptr;  // a slot without a state is left out
    GLRecorder recorder;
    DrawPlayerSprites(&player_);
    EXPECT_EQ(DrawnTextures(recorder),
              (std::vector<GLuint>{kFirstTexture + 3, kFirstTexture + 1, kFirstTexture}));
    EXPECT_GT(recorder.Count("glScissor"), 0);
}

TEST_F(WeaponSpritesTest, ZoomedWithAZoomStateOnlyTheWeaponSlotShowsTheZoomState)
{
    // ddf_states is global, so its size is remembered and the states added here are cut off again
    // at the end.
    const size_t saved_count = ddf_states.size();
    if (ddf_states.empty())
        ddf_states.emplace_back();  // state 0 means none
    ddf_states.emplace_back();
    ddf_states.back().sprite = 1;
    ddf_states.back().frame = 4;
    // The index must not be 0, which stands for no state. With an empty list the lines above add
    // two entries, so the index is 1.
    weapon_.zoom_state_ = static_cast<int32_t>(ddf_states.size() - 1);
    view_state.zoomed_ = true;
    body_.visibility = 0.5f;  // the zoomed weapon is drawn opaque
    GLRecorder recorder;
    DrawPlayerSprites(&player_);
    EXPECT_EQ(DrawnTextures(recorder), (std::vector<GLuint>{kZoomTexture}));
    // Half visibility would give about 127 if it were applied to the zoomed weapon.
    EXPECT_EQ(DrawnAlpha(recorder, kZoomTexture), 255);
    ddf_states.resize(saved_count);
}

TEST_F(WeaponSpritesTest, TheCrosshairSlotIsCrosshairSizeWideUnlessItIgnoresTheScaling)
{
    // 1280 screen pixels across 320 virtual units: 4 a unit.
    crosshair_size.SetText("16");
    {
        GLRecorder recorder;
        DrawPlayerSprites(&player_);
        // The slot is stretched from its picture's 8 units to the 16 of the setting, 64 pixels on
        // screen, while the weapon keeps its own 50 units, 200 pixels.
        EXPECT_FLOAT_EQ(DrawnWidth(recorder, kFirstTexture + 2), 16 * 4);
        EXPECT_FLOAT_EQ(DrawnWidth(recorder, kFirstTexture), 50 * 4);
    }
    weapon_.ignore_crosshair_scaling_ = true;
    GLRecorder recorder;
    DrawPlayerSprites(&player_);
    // With scaling ignored the picture's own width counts again: 8 * 4 = 32 pixels.
    EXPECT_FLOAT_EQ(DrawnWidth(recorder, kFirstTexture + 2), 8 * 4);
    // The setting is global and is put back for the tests that follow.
    crosshair_size.ResetToDefault();
}

TEST_F(WeaponSpritesTest, AFuzzyPlayerWithTheTranslucentPowerShowsTheWeaponAtThirtyPercent)
{
    body_.flags = kMapObjectFlagFuzzy;
    player_.powers_[kPowerTypeTranslucent] = 100;
    // A slot's own visibility multiplies the power's: slot 0 gets 0.3 * 255 = 76.5, cut to 76, and
    // slot 1 gets 0.3 * 0.5 * 255 = 38.25, cut to 38.
    player_.psprites_[1].visibility = 0.5f;
    GLRecorder recorder;
    DrawPlayerSprites(&player_);
    EXPECT_EQ(DrawnAlpha(recorder, kFirstTexture), static_cast<long>(0.3f * 255));
    EXPECT_EQ(DrawnAlpha(recorder, kFirstTexture + 1), static_cast<long>(0.3f * 0.5f * 255));
    // The crosshair slot is never faded.
    EXPECT_EQ(DrawnAlpha(recorder, kFirstTexture + 2), 255);
}
}  // namespace
