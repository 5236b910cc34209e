// The sector lighting through a recording render state: the ramp colours and the ramp
// texture of each lighting model, the light level a surface gets, when the ramp texture is
// rebuilt, the emitted units' ramp coordinates and fog, the wall light adjustment of the DOOM
// model, and the console player's palette effect.

#include "morv/render/colourmap_shader.h"

#include <gtest/gtest.h>

#include <vector>

#include "ddf/benefits_and_conditions.h"
#include "ddf/colourmap.h"
#include "ddf/game.h"
#include "ddf/level.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmaps.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/renderer_bindings.h"
#include "morv/render/surface_fixtures.h"
#include "morv/render/surface_lighting.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// The texture size limit is a constant here, so code that asks the backend for it gets 4096
// without a GL query. Everything else is inherited from GLRenderBackend.
class FixedSizeBackend : public GLRenderBackend
{
public:
    int GetMaxTextureSize() const override { return 4096; }
};

// Keeps the last uploaded texture's pixels besides recording the calls.
class CapturingRenderState : public RenderState
{
public:
    // Each upload replaces the copy of the one before. The copy assumes four bytes a texel
    // whatever format and type say, so a test reading last_pixels must upload RGBA bytes and pass
    // real pixels.
    void TexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                    GLsizei height, GLint border, GLenum format, GLenum type,
                    const GLvoid *pixels) override
    {
        const auto *bytes = static_cast<const uint8_t *>(pixels);
        last_width = width;
        // The bytes are copied, not pointed to, because the tests read them after the call has
        // returned and the caller's buffer need not last that long.
        last_pixels.assign(bytes, bytes + width * height * 4);
        // The upload still goes on to the base class, which is what lets recorder_ count it as a
        // glTexImage2D call.
        RenderState::TexImage2D(target, level, internal_format, width, height, border, format, type,
                                pixels);
    }
    // The RGBA texel at column x of row y (row 0 is the first row uploaded).
    uint8_t Red(int x, int y) const { return last_pixels[(y * last_width + x) * 4]; }
    // Packs all four channels, so alpha is compared too. Like Red, it has no bounds check: x and y
    // must lie inside the last upload.
    uint32_t Texel(int x, int y) const
    {
        const uint8_t *texel = &last_pixels[(y * last_width + x) * 4];
        return MakePackedColour(texel[0], texel[1], texel[2], texel[3]);
    }
    int last_width = 0;
    std::vector<uint8_t> last_pixels;
};

// The expected grey of ramp entry j, for j from 0 to 31. Both terms use whole numbers, so the grey
// drops by 8 an entry and by 9 at every fifth: entry 4 is 223 and entry 5 is 214. Past 31 the
// value would go below zero and wrap in the cast.
uint8_t DefaultRampGrey(int j)
{
    return static_cast<uint8_t>(255 - 8 * j - j / 5);
}

// Runs the shaders against a recording render state and a fixed backend, with the game, level and
// region properties held as members. Many of the inputs are globals, so SetUp puts each test on
// the same footing and TearDown has to undo it.
class ColourmapShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_state_ = render_state;
        saved_backend_ = render_backend;
        render_state = &capture_;
        render_backend = &backend_;
        DDFColmapInit();
        // No ramp texture may be left over here: the tests read the pixels of the first upload and
        // count GL calls from zero.
        DeleteColourmapTextures();
        BindRendererSeams();  // the image texture flush reaches the colourmap textures
        view_state = ViewState{};
        view_state.forward_[0] = 1;  // at the origin looking east
        view_state.cosine_ = 1;
        // With no model given by the game, default_lighting decides. Its value of 1 below selects
        // the DOOMISH model, so a test that needs another one sets game_.lighting_ itself.
        game_.lighting_ = kGameLightingNotGiven;
        level_.episode_ = &game_;
        current_map = &level_;
        default_lighting.SetInt(1);
        // Step 5 is the neutral correction, so the light of 160 set below reaches the shader as
        // 160.
        sector_brightness_correction.SetInt(5);
        properties_ = region_properties_t{};
        properties_.lightlevel_i = 160;
        // A region without a fog colour of its own falls back on the level's fog.
        properties_.fog_color = kPackedColourNone;
    }
    void TearDown() override
    {
        // This also has to come before render_state is restored, so that the textures made through
        // the recording state are released through it.
        FreeColourmapShaders();  // the test's colourmaps go with the container
        DDFColmapInit();
        // level_ and game_ are members of the fixture, so the global pointer would dangle once the
        // test object is gone.
        current_map = nullptr;
        default_lighting.ResetToDefault();
        sector_brightness_correction.ResetToDefault();
        view_state = ViewState{};
        render_state = saved_state_;
        render_backend = saved_backend_;
    }

    // The light a surface of the fixture properties gets with the given adjustment.
    int LightOf(int adjustment = 0)
    {
        return GetColourmapShader(&properties_, adjustment, nullptr)->light_level();
    }

    // The modulate colour the shader of the properties adds for a point straight ahead.
    int SampledGrey(int light, float distance)
    {
        // The light stays in properties_ after the call, so later shader requests in the same test
        // see it as well.
        properties_.lightlevel_i = light;
        LightAccumulator accumulator = {};
        GetColourmapShader(&properties_, 0, nullptr)->SampleAtPoint(&accumulator, distance, 0, 0);
        // The ramp is grey and only modulates: equal red and blue with nothing added confirm that
        // one channel can stand for the whole sample.
        EXPECT_EQ(accumulator.modulate_red, accumulator.modulate_blue);
        EXPECT_EQ(accumulator.add_red, 0);
        return accumulator.modulate_red;
    }

    // The container holds the new colourmap from here on, so tests keep only a borrowed pointer
    // and never delete it. The caller must still give it a table or a GL colour before asking for
    // its shader.
    Colourmap *AddColourmap(const char *name)
    {
        Colourmap *colourmap = new Colourmap();
        colourmap->name_ = name;
        colourmaps.Add(colourmap);
        return colourmap;
    }

    GLRecorder recorder_;
    CapturingRenderState capture_;
    FixedSizeBackend backend_;
    RenderState *saved_state_ = nullptr;
    RenderBackend *saved_backend_ = nullptr;
    GameDefinition game_;
    LevelDefinition level_;
    region_properties_t properties_;
};

TEST_F(ColourmapShaderTest, DefaultRampIsTheGreyStaircase)
{
    ColourmapShader *shader = GetColourmapShader(&properties_, 0, nullptr);
    ASSERT_EQ(shader->colourmap(), nullptr);
    for (int j = 0; j < kLightRampSize; j++)
        EXPECT_EQ(shader->ramp_colour(j),
                  MakePackedColour(DefaultRampGrey(j), DefaultRampGrey(j), DefaultRampGrey(j)))
            << "entry " << j;
    EXPECT_EQ(DefaultRampGrey(5), 214);  // 255 - 40 - 1
    EXPECT_EQ(DefaultRampGrey(31), 1);
}

TEST_F(ColourmapShaderTest, RampEntryByModelLightAndDistance)
{
    // One sample: entry is the index into the default ramp whose grey is expected.
    struct Case
    {
        int model;
        int light;
        float distance;
        int entry;
    };
    // The DOOM rows take the larger of 36 - light / 4 and 59 - light / 4 - 1280 / distance, in
    // whole numbers, clamped to 0 to 31. Light 128 at 100 units gives 36 - 32 = 4 and 59 - 32 - 12
    // = 15, so entry 15. The first term keeps nearby surfaces from growing brighter without end.
    const Case cases[] = {
        {kGameLightingDoom, 255, 0, 0},        // close by: the light's own entry, clamped
        {kGameLightingDoom, 128, 10, 4},       // 36 - 32 beats 59 - 32 - 128
        {kGameLightingDoom, 128, 100, 15},     // 59 - 32 - 12
        {kGameLightingDoom, 128, 1000, 26},    // 59 - 32 - 1
        {kGameLightingDoom, 128, 5000, 27},    // the distance term reaches 0
        {kGameLightingDoom, 40, 5000, 31},     // capped at the darkest entry
        {kGameLightingDoom, 0, 0, 31},         // no light at all
        {kGameLightingDoomish, 128, 100, 15},  // DOOMISH lights as DOOM
        {kGameLightingFlat, 128, 10, 21},      // 42 - 128 / 6, whatever the distance
        {kGameLightingFlat, 128, 5000, 21},    // far or near alike
        {kGameLightingFlat, 255, 100, 0},      // 42 - 42
        {kGameLightingFlat, 0, 100, 31},       // 42, clamped
    };
    for (const Case &c : cases)
    {
        game_.lighting_ = c.model;
        // The default ramp falls at every entry, so a matching grey identifies exactly one entry.
        EXPECT_EQ(SampledGrey(c.light, c.distance), DefaultRampGrey(c.entry))
            << "model " << c.model << " light " << c.light << " distance " << c.distance;
    }
}

TEST_F(ColourmapShaderTest, RampTextureRowsAreLightColumnsAreDistance)
{
    game_.lighting_ = kGameLightingDoom;
    // Asking for the shader is enough to build and upload its ramp texture; the returned pointer
    // is not needed.
    GetColourmapShader(&properties_, 0, nullptr);
    ASSERT_EQ(capture_.last_width, kLightRampTextureWidth);
    ASSERT_EQ(capture_.last_pixels.size(),
              size_t(kLightRampTextureWidth * kLightRampTextureHeight * 4));
    // The texture's grey drops the floor(e / 5) term of the ramp: 255 - 8e.
    EXPECT_EQ(capture_.Texel(0, 63), 0xFFFFFFFFu);   // light 252 close by: entry 0
    EXPECT_EQ(capture_.Red(0, 0), 255 - 8 * 31);     // light 0: entry 31
    // Column x stands for x * 1600 / 255 units and row y for light 4 * y. Texel (16, 32) is
    // therefore light 128 at 100.4 units, where 1280 / 100.4 cuts to 12, giving entry 15 and grey
    // 135.
    EXPECT_EQ(capture_.Red(16, 32), 255 - 8 * 15);   // 100.4 units: 59 - 32 - 12
    EXPECT_EQ(capture_.Red(255, 32), 255 - 8 * 27);  // 1600 units: 59 - 32 - 0
    // The flat model ignores the distance.
    game_.lighting_ = kGameLightingFlat;
    // The changed model makes this request upload again, so the texels below belong to the flat
    // ramp and no longer to the DOOM one.
    GetColourmapShader(&properties_, 0, nullptr);
    // The flat entry is 42 - 2 * y / 3 for row y: row 32 gives 42 - 21 = 21 and grey 87 at both
    // ends, and row 63 gives 0 and grey 255.
    EXPECT_EQ(capture_.Red(0, 32), 255 - 8 * 21);  // 42 - 64 / 3
    EXPECT_EQ(capture_.Red(255, 32), 255 - 8 * 21);
    EXPECT_EQ(capture_.Red(0, 63), 255);  // 42 - 42
}

TEST_F(ColourmapShaderTest, ColourmapRampsFollowTheTableOrTheGLColour)
{
    // Starting from an empty palette leaves red only in indices 100 to 131, so a lookup through
    // the wrong table byte would show up as 0.
    global_palette = GlobalPalette{};
    for (int level = 0; level < 32; level++)
        global_palette.palettes[0][level + 100][0] = static_cast<uint8_t>(level * 8);
    Colourmap *table = AddColourmap("TABLED");
    table->length_ = 16;
    table->cache_.assign(16 * 256, 0);
    // Level n maps index 4 to palette index 100 + n, whose red is n * 8. The red read back thus
    // tells which level of the table the ramp used.
    for (int level = 0; level < 16; level++)
        table->cache_[level * 256 + 4] = static_cast<uint8_t>(100 + level);  // index 4 per level
    properties_.colourmap = table;
    ColourmapShader *shader = GetColourmapShader(&properties_, 0, nullptr);
    // Sixteen levels spread over 32 entries, so neighbours share one: entries 0 and 1 take level
    // 0, entry 17 takes level 8 with red 64, and entry 31 takes level 15 with red 120.
    for (int j : {0, 1, 2, 17, 31})
        EXPECT_EQ(GetPackedRed(shader->ramp_colour(j)), (j * 16 / 32) * 8) << "entry " << j;
    // The texture takes the ramp colour itself.
    EXPECT_EQ(capture_.Red(0, 0), GetPackedRed(shader->ramp_colour(31)));

    Colourmap *tinted = AddColourmap("TINTED");
    // Each channel is a multiple of 31, so scaling by (31 - j) / 31 is exact for every entry and
    // the expected colours need no allowance for rounding.
    tinted->gl_color_ = 0x3E7CF8FF;  // 62, 124, 248
    properties_.colourmap = tinted;
    shader = GetColourmapShader(&properties_, 0, nullptr);
    EXPECT_EQ(shader->ramp_colour(0), 0x3E7CF8FFu);
    EXPECT_EQ(shader->ramp_colour(1), MakePackedColour(60, 120, 240));  // x 30 / 31
    EXPECT_EQ(shader->ramp_colour(31), 0x000000FFu);
    // The fixture's TearDown does not touch the palette, so the test clears it itself.
    global_palette = GlobalPalette{};
}

TEST_F(ColourmapShaderTest, LightLevelAddsCorrectionAndViewExtraLight)
{
    struct Case
    {
        int correction;
        int extra_light;
        bool flash_colourmap;
        int adjustment;
        int expected;
    };
    // The expected level is 160 + (correction - 5) * 10 + extra light + adjustment, clamped to 0
    // to 255. The row with correction 10 and extra light 200 reaches 160 + 50 + 200 = 410 and
    // gives 255; the last row reaches 160 - 50 - 200 = -90 and gives 0.
    const Case cases[] = {
        {5, 0, false, 0, 160},     // the default correction adds nothing
        {6, 0, false, 0, 170},     // each step is 10
        {0, 0, false, 0, 110},     // -50
        {10, 0, false, 0, 210},    // +50
        {5, 0, false, -16, 144},   // the caller's adjustment
        {5, 16, false, 0, 176},    // weapon flash or goggles light
        {5, 16, true, 0, 160},     // a FLASH colourmap ignores the weapon flash...
        {5, 250, true, 0, 160},    // ...up to 250
        {5, 255, true, 0, 255},    // but not light amplification
        {10, 200, false, 0, 255},  // clamped at the top
        {0, 0, false, -200, 0},    // and at the bottom
    };
    Colourmap *flash = AddColourmap("FLASHED");
    flash->special_ = kColourSpecialNoFlash;
    flash->gl_color_ = 0xFFFFFFFF;
    for (const Case &c : cases)
    {
        // Every input is written for each row, so no row depends on the one before it.
        sector_brightness_correction.SetInt(c.correction);
        view_state.view_extra_light_ = c.extra_light;
        properties_.colourmap = c.flash_colourmap ? flash : nullptr;
        EXPECT_EQ(LightOf(c.adjustment), c.expected)
            << "correction " << c.correction << " extra " << c.extra_light << " flash "
            << c.flash_colourmap << " adjustment " << c.adjustment;
    }
}

TEST_F(ColourmapShaderTest, RampTextureIsRebuiltOnlyForANewModelOrAfterTheFlush)
{
    game_.lighting_ = kGameLightingDoom;
    GetColourmapShader(&properties_, 0, nullptr);
    const GLuint first = GetColourmapShader(&properties_, 0, nullptr)->ramp_texture();
    EXPECT_NE(first, 0u);
    properties_.lightlevel_i = 20;  // other light, other fog: same texture
    properties_.fog_color = 0x102030FF;
    GetColourmapShader(&properties_, 8, nullptr);
    // Three requests so far and one upload: light, fog and adjustment choose where the ramp is
    // read and how the unit is fogged, not what the texture holds.
    EXPECT_EQ(recorder_.Count("glTexImage2D"), 1);
    EXPECT_EQ(recorder_.Count("glDeleteTextures"), 0);

    game_.lighting_ = kGameLightingDoomish;  // another model, though it lights alike
    ColourmapShader *shader = GetColourmapShader(&properties_, 0, nullptr);
    // A rebuild deletes the old texture before or after uploading its successor, so each change of
    // model costs one delete and one upload.
    EXPECT_EQ(recorder_.Count("glDeleteTextures"), 1);
    EXPECT_EQ(recorder_.Count("glTexImage2D"), 2);
    EXPECT_EQ(shader->ramp_lighting_model(), kGameLightingDoomish);

    game_.lighting_ = kGameLightingNotGiven;  // the console variable decides
    default_lighting.SetInt(kGameLightingFlat);
    GetColourmapShader(&properties_, 0, nullptr);
    // The rebuild goes by the model finally in force, so changing the console variable counts as
    // much as changing the game's definition. The shader object itself stays the same, which is
    // why the old pointer can still be asked.
    EXPECT_EQ(shader->ramp_lighting_model(), kGameLightingFlat);
    EXPECT_EQ(recorder_.Count("glTexImage2D"), 3);

    DeleteColourmapTextures();
    EXPECT_EQ(shader->ramp_texture(), 0u);
    // Two deletes came from the changes of model and the third from the flush. The flush drops
    // just the texture; the shader remains and builds a new one at the next request.
    EXPECT_EQ(recorder_.Count("glDeleteTextures"), 3);
    GetColourmapShader(&properties_, 0, nullptr);
    EXPECT_EQ(recorder_.Count("glTexImage2D"), 4);
    EXPECT_NE(shader->ramp_texture(), 0u);
}

TEST_F(ColourmapShaderTest, ImageTextureFlushDeletesTheRamps)
{
    ColourmapShader *shader = GetColourmapShader(&properties_, 0, nullptr);
    ASSERT_NE(shader->ramp_texture(), 0u);
    FlushImageTextures(false);
    EXPECT_EQ(shader->ramp_texture(), 0u);
    EXPECT_EQ(recorder_.Count("glDeleteTextures"), 1);
}

TEST_F(ColourmapShaderTest, ColourmapShadersAreMadeOncePerColourmap)
{
    Colourmap *tinted = AddColourmap("TINTED");
    tinted->gl_color_ = 0x808080FF;
    properties_.colourmap = tinted;
    ColourmapShader *shader = GetColourmapShader(&properties_, 0, nullptr);
    // The shader is kept on the colourmap itself, so a second request finds it there. Properties
    // without a colourmap use a separate default shader.
    EXPECT_EQ(tinted->shader_, shader);
    EXPECT_EQ(shader->colourmap(), tinted);
    EXPECT_EQ(GetColourmapShader(&properties_, 0, nullptr), shader);
    properties_.colourmap = nullptr;
    EXPECT_NE(GetColourmapShader(&properties_, 0, nullptr), shader);
    // The flush reaches the colourmaps' shaders as well as the default one.
    DeleteColourmapTextures();
    EXPECT_EQ(shader->ramp_texture(), 0u);
}

// A two-vertex wall strip from (x1, y1) to (x2, y2) at heights 0 and 128.
struct WallFixture : WallStrip
{
    // 77 is also the number the tests pass to EmitWorldUnits, and it comes back as the emitted
    // unit's first texture.
    WallFixture(float x1, float y1, float x2, float y2) : WallStrip(x1, y1, x2, y2, 77, 0, 0) {}
};

// The ramp row coordinate of the first vertex of the one pending unit.
float PendingRampRow()
{
    // The unit must still be pending, so call this after the emission and before EndRenderUnit.
    // Coordinate set 1 belongs to the ramp texture, and its second component selects the light
    // row.
    const RenderUnit &unit = GetPendingRenderUnit(0);
    return GetPendingRenderVertex(unit.first).texture_coordinates[1][1];
}

float RampRowOfLight(int light)
{
    // The whole-number division picks the row and the half aims at its centre, so lights 160 to
    // 163 all give row 40 and a coordinate of 40.5 / kLightRampTextureHeight.
    return (light / 4 + 0.5f) / kLightRampTextureHeight;
}

TEST_F(ColourmapShaderTest, DoomLightingDarkensEastWestWallsAndLightensNorthSouthOnes)
{
    struct Case
    {
        int game_lighting;
        int cvar;
        float x2, y2;
        int light;
        int adjustment;
    };
    // A model named by the game wins over the console variable: the first row has contrast
    // although the variable says DOOMISH. The variable counts only in the rows with
    // kGameLightingNotGiven, where 0 selects DOOM.
    const Case cases[] = {
        {kGameLightingDoom, 1, 256, 0, 160, -16},  // east-west
        {kGameLightingDoom, 1, 0, 256, 160, 16},   // north-south
        {kGameLightingDoom, 1, 256, 256, 160, 0},  // diagonal
        {kGameLightingDoom, 1, 256, 0, 0, 0},      // no light, no contrast
        {kGameLightingNotGiven, 0, 256, 0, 160, -16},
        {kGameLightingNotGiven, 1, 256, 0, 160, 0},  // DOOMISH by default
        {kGameLightingFlat, 1, 0, 256, 160, 0},
        {kGameLightingDoomish, 1, 0, 256, 160, 0},
    };
    for (const Case &c : cases)
    {
        game_.lighting_ = c.game_lighting;
        default_lighting.SetInt(c.cvar);
        WallFixture wall(0, 0, c.x2, c.y2);
        const int adjustment = WallLightAdjustment(0, 0, c.x2, c.y2, c.light);
        EXPECT_EQ(adjustment, c.adjustment)
            << "game " << c.game_lighting << " cvar " << c.cvar << " to " << c.x2 << "," << c.y2;
        properties_.lightlevel_i = c.light;
        StartUnitBatch(false);
        GetColourmapShader(&properties_, adjustment, nullptr)
            ->EmitWorldUnits(GL_POLYGON, 4, 77, 1.0f, &wall.pass, 0, false, &wall.surface,
                             WallVertexCallback);
        ASSERT_EQ(PendingRenderUnits(), 1);
        // The adjustment shows up as a shift of the ramp row: light 160 is row 40, darkened to 144
        // it is row 36, and lightened to 176 it is row 44.
        EXPECT_FLOAT_EQ(PendingRampRow(), RampRowOfLight(c.light + c.adjustment));
        EndRenderUnit(0);
        StartUnitBatch(false);
    }
}

TEST_F(ColourmapShaderTest, EmittedUnitCarriesTexturesRampAndVertexColours)
{
    WallFixture wall(64, 0, 64, 256);  // a north-south wall 64 ahead
    properties_.lightlevel_i = 200;
    properties_.fog_color = 0x204060FF;
    properties_.fog_density = 0.25f;
    view_state.light_red_ = 0.5f;
    StartUnitBatch(false);
    GetColourmapShader(&properties_, 0, nullptr)
        ->EmitWorldUnits(GL_POLYGON, 4, 77, 0.5f, &wall.pass, kBlendingMasked, true, &wall.surface,
                         WallVertexCallback);
    EXPECT_EQ(wall.pass, 1);
    ASSERT_EQ(PendingRenderUnits(), 1);
    const RenderUnit &unit = GetPendingRenderUnit(0);
    EXPECT_EQ(unit.env[0], GL_MODULATE);
    EXPECT_EQ(unit.tex[0], 77u);
    EXPECT_EQ(unit.env[1], GL_MODULATE);
    EXPECT_EQ(unit.tex[1], GetColourmapShader(&properties_, 0, nullptr)->ramp_texture());
    EXPECT_EQ(unit.blending, kBlendingMasked);
    EXPECT_EQ(unit.fog_colour, 0x204060FFu);
    EXPECT_FLOAT_EQ(unit.fog_density, 0.25f);
    ASSERT_EQ(unit.count, 4);
    const UnitVertex &top_start = GetPendingRenderVertex(unit.first + 1);
    const UnitVertex &bottom_end = GetPendingRenderVertex(unit.first + 3);
    // Half of 255 is cut to 127, not rounded up: in red from the view's light, in alpha from the
    // 0.5 passed to the emission.
    EXPECT_EQ(top_start.rgba, MakePackedColour(127, 255, 255, 127));
    EXPECT_FLOAT_EQ(top_start.position[2], 128);
    EXPECT_FLOAT_EQ(top_start.texture_coordinates[0][0], 0);  // s along the wall
    EXPECT_FLOAT_EQ(top_start.texture_coordinates[0][1], 1);  // t with height
    EXPECT_FLOAT_EQ(bottom_end.texture_coordinates[0][0], 1);
    // The ramp column goes by depth along the view direction, not by straight distance. This
    // corner at (64, 256) is about 264 units from the eye but only 64 ahead of it.
    EXPECT_FLOAT_EQ(bottom_end.texture_coordinates[1][0], 64 / kLightRampDistance);
    EXPECT_FLOAT_EQ(bottom_end.texture_coordinates[1][1], RampRowOfLight(200));
    EndRenderUnit(0);
}

TEST_F(ColourmapShaderTest, RegionWithoutFogTakesTheLevelsIndoorOrOutdoorFog)
{
    level_.indoor_fog_colour_ = 0x112233FF;
    level_.indoor_fog_density_ = 0.1f;
    level_.outdoor_fog_colour_ = 0x445566FF;
    level_.outdoor_fog_density_ = 0.3f;
    Image sky;
    Image *saved_sky = sky_flat_image;
    // A ceiling counts as sky when its image pointer equals sky_flat_image, so an empty local
    // Image is enough to stand for one.
    sky_flat_image = &sky;
    sector_t sector = {};
    // The cast gives both list elements the type Image *, without which the loop's list could not
    // be deduced. The null ceiling is the indoor case, the sky the outdoor one.
    for (Image *ceiling : {static_cast<Image *>(nullptr), &sky})
    {
        sector.ceil.image = ceiling;
        WallFixture wall(64, 0, 64, 256);
        StartUnitBatch(false);
        GetColourmapShader(&properties_, 0, &sector)
            ->EmitWorldUnits(GL_POLYGON, 4, 77, 1.0f, &wall.pass, 0, false, &wall.surface,
                             WallVertexCallback);
        const RenderUnit &unit = GetPendingRenderUnit(0);
        EXPECT_EQ(unit.fog_colour, ceiling ? 0x445566FFu : 0x112233FFu);
        EXPECT_FLOAT_EQ(unit.fog_density, ceiling ? 0.3f : 0.1f);
        EndRenderUnit(0);
    }
    // sky is a local, so the global must stop pointing at it before the test returns.
    sky_flat_image = saved_sky;
}

TEST_F(ColourmapShaderTest, SamplingForAnObjectUsesItsCentreAndTheWeaponOffset)
{
    game_.lighting_ = kGameLightingDoom;
    properties_.lightlevel_i = 128;
    ColourmapShader *shader = GetColourmapShader(&properties_, 0, nullptr);
    MapObject target;
    target.x = 90;
    target.height = 56;
    // Two cleared accumulators keep light from the first sample out of the second.
    LightAccumulator near = {}, weapon = {};
    shader->SampleForObject(&near, 0, 0, 1, &target, false);
    // 1280 / 90 cuts to 14, so the entry is 27 - 14 = 13 with grey 149. The weapon sample below
    // cuts 1280 / 110 to 11 and lands on entry 16 with grey 124.
    EXPECT_EQ(near.modulate_green, DefaultRampGrey(13));  // 59 - 32 - 1280 / 90
    target.x = 0;  // the weapon is sampled 110 units ahead of its holder
    shader->SampleForObject(&weapon, 0, 0, 1, &target, true);
    EXPECT_EQ(weapon.modulate_green, DefaultRampGrey(16));  // 59 - 32 - 1280 / 110
}

// Gives the palette effect a single console player and a palette marked as loaded, all of it
// global state that is cleared again after each test.
class PaletteEffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyAllPlayers();
        CreatePlayer(0, false);
        console_player = 0;
        global_palette = GlobalPalette{};
        global_palette.loaded = true;
        // No effect computed in these tests is -1, so finding it afterwards means that nothing was
        // stored.
        current_palette_effect = -1;
    }
    void TearDown() override
    {
        DestroyAllPlayers();
        global_palette = GlobalPalette{};
        current_palette_effect = -1;
    }
};

TEST_F(PaletteEffectTest, ConsolePlayersEffectFollowsDamageBonusAndAcidSuit)
{
    struct Case
    {
        int damage;
        int bonus;
        float acid_suit;
        int effect;
    };
    // A bonus gives (bonus + 7) / 32, capped at 0.95, times 4 plus 9, cut to a whole number. The
    // cap matters: a full 1.0 would give 13, the acid suit's effect. The suit shows while more
    // than 128 tics remain, and below that whenever the remainder of 16 is 8 or more.
    const Case cases[] = {
        {0, 0, 0, 0},    {0, 1, 0, 10},  // (1 + 7) / 32 = 0.25
        {0, 12, 0, 11},                  // 0.59
        {0, 22, 0, 12},                  // 0.906 x 4 + 9 = 12.6
        {0, 23, 0, 12},                  // 0.9375, still below 0.95
        {0, 200, 0, 12},                 // strong flashes stay at 12
        {0, 0, 100, 0},                  // 100 mod 16 = 4: the blink is off
        {0, 0, 104, 13},                 // 104 mod 16 = 8: on
        {0, 0, 129, 13},                 // steady above 128 tics
        {0, 0, 128, 0},                  // 128 mod 16 = 0
        {5, 1, 200, 0},                  // a damage flash hides both: the view draws it
        {0, 1, 200, 10},                 // the bonus flash goes before the acid suit
    };
    Player *player = players[0];
    for (const Case &c : cases)
    {
        player->damage_count_ = c.damage;
        player->bonus_count_ = c.bonus;
        player->powers_[kPowerTypeAcidSuit] = c.acid_suit;
        UpdatePlayerPaletteEffect();
        EXPECT_EQ(current_palette_effect, c.effect)
            << "damage " << c.damage << " bonus " << c.bonus << " acid " << c.acid_suit;
    }
}

TEST_F(PaletteEffectTest, NothingIsStoredBeforeThePaletteIsLoaded)
{
    global_palette.loaded = false;
    players[0]->bonus_count_ = 1;
    UpdatePlayerPaletteEffect();
    // With the palette loaded a bonus of 1 would have stored 10.
    EXPECT_EQ(current_palette_effect, -1);
}

TEST_F(PaletteEffectTest, MissingConsolePlayerIsFatal)
{
    DestroyAllPlayers();
    // The death test runs the call in a child process, so the exit does not end the test program.
    // console_player still names slot 0, which is empty now, and the pattern is matched against
    // the child's error output.
    EXPECT_EXIT(UpdatePlayerPaletteEffect(), ::testing::ExitedWithCode(1), "Assertion 'p' failed");
}
}  // namespace
