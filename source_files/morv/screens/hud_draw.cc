/*
 * Turns images, font glyphs and raw textures into GL quads and keeps the stack of clip rectangles.
 * An image call settles a size and passes through DrawPlacedImage, which aligns it and converts it
 * to screen pixels, to EmitImageQuad, which chooses texture, colour, blending and liquid layers;
 * raw textures go straight to EmitQuadVertices. Alignment, scale, alpha, font and clip stack are
 * shared in hud_draw_state, so BeginDrawFrame has to run before a frame's first drawing, and a
 * ScissorStackPush needs its ScissorStackPop. The world and automap views wrap their renderers in
 * such a pair.
 */
#include "morv/screens/hud_draw.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ddf/font.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/program_variables.h"
#include "morv/core/screen_seams.h"
#include "morv/core/settings.h"
#include "morv/core/tic_counters.h"
#include "morv/core/window.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_files.h"
#include "morv/images/image_records.h"
#include "morv/images/picture_folders.h"
#include "morv/images/texture_cache.h"
#include "morv/images/texture_upload.h"
#include "morv/render/colourmaps.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/world_view.h"
#include "morv/screens/automap_drawing.h"
#include "morv/screens/hud_font.h"

std::map<std::string, GLuint> overlay_images;

namespace
{
// From this alpha up a picture counts as opaque, so small float errors below 1 do not switch
// blending on.
constexpr float kOpaqueAlpha = 0.99f;
constexpr float kFaintAlpha = 0.11f;
constexpr float kParallaxShift = 0.2f;
constexpr int kOverlayPixelBudget = 1 << 30;

// The order matters: EmitImageQuad swirls coordinates for values above kSwirlSmmu, so a new mode
// placed after it swirls too.
enum SwirlingFlats : int
{
    kSwirlVanilla = 0,
    kSwirlSmmu = 1,
    kSwirlSmmuSwirl = 2,
    kSwirlParallax = 3,
};

// Packs the alpha into the low byte and tells the caller whether a tint is wanted. A tint needs
// the whitened texture, because GL_MODULATE multiplies texel by vertex colour and the picture's
// own colours would otherwise mix in. Without a tint the vertex is white and leaves the texels as
// they are. Alpha 0.5 gives 127, so 0xFF0000FF becomes 0xFF00007F.
uint32_t VertexColour(uint32_t colour, float alpha, bool *whiten)
{
    const uint32_t a = static_cast<uint32_t>(static_cast<int>(alpha * 255.0f)) & 0xFF;
    *whiten = colour != kHudTextColourNone;
    if (!*whiten)
        return 0xFFFFFF00u | a;
    return (colour & 0xFFFFFF00u) | a;
}

// Uses floor rather than truncation so that negative values also land in 0 to 1: -0.25 gives 0.75,
// and a backward scroll wraps without a jump.
float Fraction(float value)
{
    return value - std::floor(value);
}

// Adds one quad to the batch the caller has open; StartUnitBatch and FinishUnitBatch are left to
// the caller so that two layers can share a batch. The corners run lower-left, lower-right,
// upper-right, upper-left, and the texture pairs in corners must follow the same order.
void EmitQuadVertices(GLuint texture, int blending, uint32_t colour, float x1, float y1,
                      float x2, float y2, const float corners[4][2])
{
    UnitVertex *v = BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, texture, kTextureEnvironmentDisable,
                                    0, 0, blending, kPackedColourNone, 0);
    const float positions[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    for (int i = 0; i < 4; i++)
    {
        v[i] = {};
        v[i].rgba = colour;
        v[i].position[0] = positions[i][0];
        v[i].position[1] = positions[i][1];
        v[i].position[2] = 0;
        v[i].texture_coordinates[0][0] = corners[i][0];
        v[i].texture_coordinates[0][1] = corners[i][1];
    }
    EndRenderUnit(4);
}

// Picks the atlas by font type and smoothing; on-demand fonts follow the user's smoothing setting.
// TrueType fonts ignore whiten and have one texture per size, chosen by the size index of the
// drawing state, while patch fonts keep separate whitened atlases for tinted text.
GLuint GlyphTexture(const HudFont *font, bool whiten)
{
    const FontDefinition *definition = font->definition_;
    const bool smoothed = (smoothing != 0 && definition->ttf_smoothing_ == kFontSmoothOnDemand) ||
                          definition->ttf_smoothing_ == kFontSmoothAlways;
    if (definition->type_ == kFontTypeTrueType)
    {
        const TrueTypeFont *truetype = static_cast<const TrueTypeFont *>(font);
        const int size = hud_draw_state.truetype_size_index_;
        return smoothed ? truetype->smoothed_texture_[size] : truetype->plain_texture_[size];
    }
    const PatchFont *patch = static_cast<const PatchFont *>(font);
    if (whiten)
        return smoothed ? patch->whitened_smoothed_texture_ : patch->whitened_texture_;
    return smoothed ? patch->smoothed_texture_ : patch->plain_texture_;
}

void EmitGlyphQuad(const HudQuad &quad, uint32_t colour, bool whiten)
{
    const HudFont *font = hud_draw_state.current_font_;
    KRI_ASSERT(font);
    const int type = font->definition_->type_;
    // The casts in GlyphTexture rely on this: a type other than TrueType is taken there for a
    // PatchFont.
    KRI_ASSERT(type == kFontTypeTrueType || type == kFontTypePatch);
    int blending = kBlendingAlpha;
    if (type == kFontTypePatch)
        blending = quad.alpha >= kFaintAlpha ? (kBlendingLess | kBlendingAlpha)
                                             : (kBlendingMasked | kBlendingAlpha);
    // Glyph texture coordinates run from the top: ty1 belongs to the upper border.
    const float corners[4][2] = {
        {quad.tx1, quad.ty2}, {quad.tx2, quad.ty2}, {quad.tx2, quad.ty1}, {quad.tx1, quad.ty1}};
    // The corners above swap ty1 and ty2 compared with an image quad; without the swap, glyphs
    // would stand upside down.
    StartUnitBatch(false);
    EmitQuadVertices(GlyphTexture(font, whiten), blending, colour, quad.x1, quad.y1, quad.x2,
                     quad.y2, corners);
    FinishUnitBatch();
}

// Position of a picture of drawn size (w, h) placed at (x, y) by the current alignment.
void AlignRectangle(float *x, float *y, float w, float h)
{
    // Start alignment matches neither branch and leaves the position as the left or top edge.
    // Centred at x 160, a picture 40 wide starts at 140; end-aligned it starts at 120.
    if (hud_draw_state.horizontal_alignment_ == kHudAlignCentre)
        *x -= w / 2;
    else if (hud_draw_state.horizontal_alignment_ == kHudAlignEnd)
        *x -= w;
    if (hud_draw_state.vertical_alignment_ == kHudAlignCentre)
        *y -= h / 2;
    else if (hud_draw_state.vertical_alignment_ == kHudAlignEnd)
        *y -= h;
}

// A picture before alignment, in virtual coordinates: (x, y) is the anchor point, while w and h
// are the final drawn size, with any scaling already applied.
struct ImagePlacement
{
    float x, y, w, h;
    bool use_offsets;
    float scroll_x, scroll_y;
    const Colourmap *colourmap;
};

// The common end of the image calls; a null image draws nothing. The texture range defaults to one
// whole copy of the picture, and DrawTiledImage passes a wider one.
void DrawPlacedImage(Image *image, ImagePlacement placement, float tx1 = 0, float ty1 = 0,
                     float tx2 = 1, float ty2 = 1)
{
    if (!image)
        return;
    AlignRectangle(&placement.x, &placement.y, placement.w, placement.h);
    if (placement.use_offsets)
    {
        placement.x -= image->offset_x_ * image->scale_x_;
        placement.y -= image->offset_y_ * image->scale_y_;
    }
    HudQuad quad = {};
    quad.x1 = HudToScreenX(placement.x);
    quad.x2 = HudToScreenX(placement.x + placement.w);
    // Virtual y grows downwards and screen y upwards, so the virtual bottom edge y + h becomes the
    // lower screen edge y1. Exchanging the two would make y1 exceed y2, and EmitImageQuad would
    // drop the quad.
    quad.y1 = HudToScreenY(placement.y + placement.h);
    quad.y2 = HudToScreenY(placement.y);
    quad.image = image;
    quad.tx1 = tx1;
    quad.ty1 = ty1;
    quad.tx2 = tx2;
    quad.ty2 = ty2;
    quad.alpha = hud_draw_state.alpha_;
    // Without a colourmap the quad carries no tint and keeps the picture's own colours; with one,
    // the whitened texture is drawn in the colourmap's colour.
    quad.colour =
        placement.colourmap ? GetColourmapColour(placement.colourmap) : kHudTextColourNone;
    quad.scroll_x = placement.scroll_x;
    quad.scroll_y = placement.scroll_y;
    EmitImageQuad(quad);
}

void DrawNaturalSize(float x, float y, Image *image, bool use_offsets, float scroll_x,
                     float scroll_y, const Colourmap *colourmap)
{
    if (!image)
        return;
    DrawPlacedImage(image, {x, y, GetImageDrawWidth(image), GetImageDrawHeight(image),
                            use_offsets, scroll_x, scroll_y, colourmap});
}

// Rounds to the nearest pixel, halves away from zero (2.5 to 3, -2.5 to -3), so clip rectangles
// that share a virtual edge also share the pixel edge.
int RoundHalfAway(float value)
{
    return static_cast<int>(std::lround(value));
}
}  // namespace

// The tests run in order: complex opacity or an alpha below 0.11 decides first, then translucency
// below 0.99, and only an opaque draw looks at whether the picture is solid. A solid picture at
// alpha 0.5 therefore blends, and at alpha 1 it needs no blending bits.
int ImageBlending(int opacity, float alpha)
{
    if (opacity == kOpacityComplex || alpha < kFaintAlpha)
        return kBlendingMasked | kBlendingAlpha;
    if (alpha < kOpaqueAlpha)
        return kBlendingLess | kBlendingAlpha;
    return opacity == kOpacitySolid ? kBlendingNone : kBlendingLess;
}

void ApplyImageScroll(float scroll_x, float scroll_y, float *tx1, float *ty1, float *tx2,
                      float *ty2)
{
    // Scroll speed is in texture widths or heights per 100 tics. Speed 2 at tic 130 gives 2.6, of
    // which 0.6 is used: whole repeats look the same, and dropping them keeps the coordinates
    // small. Both edges move by the same shift, so the picture is not stretched.
    const float t = static_cast<float>(game_tic) / 100.0f;
    const float shift_x = Fraction(scroll_x * t);
    const float shift_y = Fraction(scroll_y * t);
    *tx1 += shift_x;
    *tx2 += shift_x;
    *ty1 += shift_y;
    *ty2 += shift_y;
}

void ApplyLiquidSwirl(float *s, float *t, float x, float y)
{
    const HudDrawState &state = hud_draw_state;
    // One full wave takes 100 tics, or 200 for thick liquids, which therefore move at half speed.
    const float phase = static_cast<float>(state.hud_tic_) / (state.swirl_thick_ ? 200.0f : 100.0f);
    // The mask wraps the index into 0 to 1023, for negative positions too. A thin liquid at x 512
    // and tic 50 gives (0.5 + 0.5) * 1024 = 1024, which wraps to 0.
    const int i = static_cast<int>((x / 1024.0f + phase) * 1024.0f) & 1023;
    const int j = static_cast<int>((y / 1024.0f + phase) * 1024.0f) & 1023;
    float amplitude = 0.05f;
    if (swirling_flats == kSwirlParallax)
    {
        // In parallax mode the second layer of a thin liquid swings against the first and less
        // far; for a thick liquid it stays still while the first moves.
        if (state.swirl_layer_ == 1)
            amplitude = state.swirl_thick_ ? 0.05f : 0.025f;
        else
            amplitude = state.swirl_thick_ ? 0.0f : -0.015f;
    }
    *s += amplitude * sine_table[i];
    *t += amplitude * sine_table[j];
}

void EmitImageQuad(HudQuad quad)
{
    // Empty or reversed rectangles and those wholly off the screen end here, before any texture is
    // looked up or a batch opened.
    if (quad.x1 >= quad.x2 || quad.y1 >= quad.y2 || quad.x2 < 0 || quad.x1 > screenwidth ||
        quad.y2 < 0 || quad.y1 > screenheight)
        return;
    bool whiten = false;
    const uint32_t colour = VertexColour(quad.colour, quad.alpha, &whiten);
    // Glyphs leave before the scroll and swirl steps, so scroll values in a glyph quad have no
    // effect.
    if (!quad.image)
    {
        KRI_ASSERT(quad.font_glyph);
        EmitGlyphQuad(quad, colour, whiten);
        return;
    }
    const GLuint texture = GetImageTexture(quad.image, true, nullptr, whiten);
    int blending = ImageBlending(quad.image->opacity_, quad.alpha);
    if (quad.scroll_x != 0 || quad.scroll_y != 0)
    {
        // Scrolled coordinates run past 1, so the texture has to repeat; otherwise the part beyond
        // its edge would not show the wrapped picture.
        blending |= kBlendingRepeatX | kBlendingRepeatY;
        ApplyImageScroll(quad.scroll_x, quad.scroll_y, &quad.tx1, &quad.ty1, &quad.tx2, &quad.ty2);
    }
    HudDrawState &state = hud_draw_state;
    const bool swirled = quad.image->liquid_type_ != kLiquidNone && swirling_flats > kSwirlSmmu;
    float s1 = quad.tx1, t1 = quad.ty1, s2 = quad.tx2, t2 = quad.ty2;
    if (swirled)
    {
        // ApplyLiquidSwirl reads layer and thickness from the shared state, so both have to be set
        // before it is called.
        state.swirl_layer_ = 1;
        state.swirl_thick_ = quad.image->liquid_type_ == kLiquidThick;
        ApplyLiquidSwirl(&s1, &t1, quad.x1, quad.y1);
        ApplyLiquidSwirl(&s2, &t2, quad.x2, quad.y2);
    }
    StartUnitBatch(false);
    const float corners[4][2] = {{s1, t1}, {s2, t1}, {s2, t2}, {s1, t2}};
    EmitQuadVertices(texture, blending, colour, quad.x1, quad.y1, quad.x2, quad.y2, corners);
    if (swirled && swirling_flats == kSwirlParallax)
    {
        // The second layer starts from the coordinates the first has already swirled, moved by a
        // fifth of the texture so that the patterns do not coincide. It is forced to masked alpha
        // blending, even for a solid picture, so that the first layer can show through.
        state.swirl_layer_ = 2;
        s1 += kParallaxShift;
        t1 += kParallaxShift;
        s2 += kParallaxShift;
        t2 += kParallaxShift;
        ApplyLiquidSwirl(&s1, &t1, quad.x1, quad.y1);
        ApplyLiquidSwirl(&s2, &t2, quad.x2, quad.y2);
        const float layer[4][2] = {{s1, t1}, {s2, t1}, {s2, t2}, {s1, t2}};
        EmitQuadVertices(texture, blending | kBlendingMasked | kBlendingAlpha, colour, quad.x1,
                         quad.y1, quad.x2, quad.y2, layer);
    }
    FinishUnitBatch();
    // Cleared so that a later direct call of ApplyLiquidSwirl does not inherit this picture's
    // layer or thickness.
    state.swirl_layer_ = 0;
    state.swirl_thick_ = 0;
}

float GetImageDrawWidth(const Image *image)
{
    return image ? image->width_ * image->scale_x_ * hud_draw_state.scale_ : 0;
}

float GetImageDrawHeight(const Image *image)
{
    return image ? image->height_ * image->scale_y_ * hud_draw_state.scale_ : 0;
}

void DrawImage(float x, float y, Image *image, const Colourmap *colourmap)
{
    DrawNaturalSize(x, y, image, true, 0, 0, colourmap);
}

void DrawImageWithoutOffsets(float x, float y, Image *image)
{
    DrawNaturalSize(x, y, image, false, 0, 0, nullptr);
}

// Takes w and h as the final size, so unlike DrawImage it does not apply the drawing state's
// scale.
void DrawStretchedImage(float x, float y, float w, float h, Image *image, float scroll_x,
                        float scroll_y, const Colourmap *colourmap)
{
    DrawPlacedImage(image, {x, y, w, h, true, scroll_x, scroll_y, colourmap});
}

void DrawStretchedImageWithoutOffsets(float x, float y, float w, float h, Image *image,
                                      float scroll_x, float scroll_y)
{
    DrawPlacedImage(image, {x, y, w, h, false, scroll_x, scroll_y, nullptr});
}

void DrawScrolledImage(float x, float y, Image *image, float scroll_x, float scroll_y)
{
    DrawNaturalSize(x, y, image, true, scroll_x, scroll_y, nullptr);
}

void DrawScrolledImageWithoutOffsets(float x, float y, Image *image, float scroll_x,
                                     float scroll_y)
{
    DrawNaturalSize(x, y, image, false, scroll_x, scroll_y, nullptr);
}

void DrawTiledImage(float x, float y, float w, float h, Image *image, float offset_x,
                    float offset_y)
{
    // The sizes are divisors below, so an empty rectangle has to leave first.
    if (!image || w == 0 || h == 0)
        return;
    const float k = hud_draw_state.scale_;
    const float u = offset_x / w;
    const float v = -offset_y / h;
    // Counts how many scaled copies fit the rectangle. With w 320, a picture 64 wide, scales of 1
    // and offset_x 16, repeat_x is 5 and u is 0.05, so the texture runs from 0.25 to 5.25: the
    // offset is a distance in virtual units, whatever the rectangle's size.
    const float repeat_x = w / (image->width_ * image->scale_x_) / k;
    const float repeat_y = h / (image->height_ * image->scale_y_) / k;
    DrawPlacedImage(image, {x, y, w, h, false, 0, 0, nullptr}, u * repeat_x, v * repeat_y,
                    (u + 1) * repeat_x, (v + 1) * repeat_y);
}

void DrawImageFillHeight(Image *image)
{
    if (!image || image->height_ == 0)
        return;
    // A 640 by 400 picture with scale_x_ 1 gets factor 0.5 and is 320 wide, starting at x 0; a
    // wider one starts at a negative x and overhangs both sides equally. The x passed on is a left
    // edge, so the centring holds only under start alignment. The extra 0.1 lets the top edge
    // overlap the virtual border.
    const float factor = 200.0f / image->height_;
    const float w = factor * (image->width_ * image->scale_x_);
    const float h = image->height_ * factor + 0.1f;
    DrawPlacedImage(image, {160 - w / 2, -0.1f, w, h, false, 0, 0, nullptr});
}

void BeginDrawFrame()
{
    if (!hud_draw_state.default_font_)
    {
        FontDefinition *definition = font_definitions.FindByName("DOOM");
        KRI_ASSERT(definition);
        hud_draw_state.default_font_ = font_container.Lookup(definition);
        KRI_ASSERT(hud_draw_state.default_font_);
    }
    ResetDrawState();
    // Fixes the tic for the whole frame, so the swirled pictures drawn in it share one phase.
    hud_draw_state.hud_tic_ = game_tic;
}

void ScissorStackPush(float x1, float y1, float x2, float y2, bool expand)
{
    HudDrawState &state = hud_draw_state;
    KRI_ASSERT(state.scissor_top_ < kScissorStackMaximum);
    int sx1, sx2;
    // With centre_x_ at 160 this means from below 1 to beyond 319; the tolerance of one unit lets
    // nearly full-width rectangles count as full.
    if (expand && x1 < 1 && x2 > 2 * state.centre_x_ - 1)
    {
        sx1 = 0;
        sx2 = screenwidth;
    }
    else
    {
        sx1 = RoundHalfAway(HudToScreenX(x1));
        sx2 = RoundHalfAway(HudToScreenX(x2));
    }
    // The virtual bottom y2 gives the lower screen edge, because the y axes run in opposite
    // directions.
    int sy1 = RoundHalfAway(HudToScreenY(y2));
    int sy2 = RoundHalfAway(HudToScreenY(y1));
    if (state.scissor_top_ == 0)
    {
        // Only the outermost rectangle switches the test on and is cut to the screen; inner ones
        // are cut to their outer one and so stay within the screen as well.
        render_state->Enable(GL_SCISSOR_TEST);
        sx1 = std::max(sx1, 0);
        sy1 = std::max(sy1, 0);
        sx2 = std::min(sx2, screenwidth);
        sy2 = std::min(sy2, screenheight);
    }
    else
    {
        const ScissorRectangle &outer = state.scissor_stack_[state.scissor_top_ - 1];
        sx1 = std::max(sx1, outer.x1);
        sy1 = std::max(sy1, outer.y1);
        sx2 = std::min(sx2, outer.x2);
        sy2 = std::min(sy2, outer.y2);
    }
    // A rectangle wholly outside the one it is clipped to leaves nothing to draw, never a
    // negative size.
    render_state->Scissor(sx1, sy1, std::max(sx2 - sx1, 0), std::max(sy2 - sy1, 0));
    // The edges are stored as they are, even when they cross. An outer 0 to 100 with an inner 150
    // to 200 stores 150 and 100, and any rectangle nested in that stays empty too.
    state.scissor_stack_[state.scissor_top_++] = {sx1, sy1, sx2, sy2};
}

void ScissorStackPop()
{
    HudDrawState &state = hud_draw_state;
    KRI_ASSERT(state.scissor_top_ > 0);
    state.scissor_top_--;
    if (state.scissor_top_ == 0)
    {
        render_state->Disable(GL_SCISSOR_TEST);
        return;
    }
    const ScissorRectangle &top = state.scissor_stack_[state.scissor_top_ - 1];
    // The stored rectangle is already cut to those below it, so it can be set again without
    // walking the stack.
    render_state->Scissor(top.x1, top.y1, std::max(top.x2 - top.x1, 0),
                          std::max(top.y2 - top.y1, 0));
}

// Takes screen pixels directly: alignment, virtual scale and the drawing state's alpha play no
// part, and the texture is drawn untinted.
void DrawScreenTexture(float x1, float y1, float x2, float y2, GLuint texture, int opacity,
                       float tx1, float ty1, float tx2, float ty2, float alpha)
{
    bool whiten = false;
    const uint32_t colour = VertexColour(kHudTextColourNone, alpha, &whiten);
    const float corners[4][2] = {{tx1, ty1}, {tx2, ty1}, {tx2, ty2}, {tx1, ty2}};
    StartUnitBatch(false);
    EmitQuadVertices(texture, ImageBlending(opacity, alpha), colour, x1, y1, x2, y2, corners);
    FinishUnitBatch();
}

void DrawVirtualTexture(float x, float y, float w, float h, GLuint texture, int opacity)
{
    AlignRectangle(&x, &y, w, h);
    DrawScreenTexture(HudToScreenX(x), HudToScreenY(y + h), HudToScreenX(x + w), HudToScreenY(y),
                      texture, opacity, 0, 0, 1, 1, hud_draw_state.alpha_);
}

void DrawWorldView(float x, float y, float w, float h, MapObject *camera, int flags)
{
    render_backend->PrepareWorldView();
    // The push comes first because the view's pixel rectangle is read back from the stack top,
    // after clipping and widening.
    ScissorStackPush(x, y, x + w, y + h, (flags & 1) == 0);
    hud_draw_state.world_view_bottom_ = y + h;
    // A view from y 0 with height 168 leaves 32 units. Both fields are set even without a camera.
    hud_draw_state.space_below_world_view_ = 200 - (y + h);
    const ScissorRectangle &scissor =
        hud_draw_state.scissor_stack_[hud_draw_state.scissor_top_ - 1];
    const bool full_height =
        h > (hud_draw_state.virtual_bottom_ - hud_draw_state.virtual_top_) * 0.95f;
    // How much wider the clipped view is than its virtual rectangle. If 320 units map to 960
    // pixels and the view was expanded to a 1280 pixel screen, this is about 1.33.
    const float widen = (scissor.x2 - scissor.x1) / (HudToScreenX(x + w) - HudToScreenX(x));
    if (camera != nullptr)
        RenderWorldView(scissor.x1, scissor.y1, scissor.x2 - scissor.x1, scissor.y2 - scissor.y1,
                        camera, full_height, widen);
    ScissorStackPop();
    // The backend's hook after the view is empty in the GL backend.
}

void DrawAutomapView(float x, float y, float w, float h, MapObject *camera, int flags)
{
    ScissorStackPush(x, y, x + w, y + h, (flags & 1) == 0);
    // The same test as in ScissorStackPush: when the clip grows to the screen width, the map
    // rectangle has to grow with it, or the sides would stay empty.
    if ((flags & 1) == 0 && x < 1 && x + w > 2 * hud_draw_state.centre_x_ - 1)
    {
        x = hud_draw_state.x_left_;
        w = hud_draw_state.x_right_ - hud_draw_state.x_left_;
    }
    // The mirrored matrices apply to the map alone and are put back afterwards, so later 2D
    // drawing is not flipped.
    if (fliplevels.value_)
        render_backend->SetupScreenMatrices2D(true);
    if (camera != nullptr)
        RenderAutomap(x, y, w, h, camera);
    if (fliplevels.value_)
        render_backend->SetupScreenMatrices2D(false);
    ScissorStackPop();
}

void GetCastModelPlacement(float *screen_x, float *screen_y, float *scale, float size)
{
    *screen_x = HudToScreenX(160);
    *screen_y = HudToScreenY(170);
    *scale = size / pixel_aspect_ratio.float_value_;
}

namespace
{
void FreeOverlayImagesRoutine()
{
    // Skips entries with texture 0, such as "None", and deletes nothing when there is no render
    // state; the map is reset in either case.
    for (auto &entry : overlay_images)
        if (entry.second != 0 && render_state != nullptr)
            render_state->DeleteTexture(&entry.second);
    overlay_images.clear();
    overlay_images["None"] = 0;
}
}  // namespace

void BindOverlaySeams()
{
    screen_seams.free_overlay_images = FreeOverlayImagesRoutine;
}

void CollectOverlays()
{
    overlay_images.clear();
    overlay_images["None"] = 0;
    CollectPictureFolders("overlays", "CollectOverlays", &overlay_images, 0, kOverlayPixelBudget);
    // A chosen overlay whose file is no longer found falls back to "None", so the setting names an
    // existing entry.
    if (!overlay_images.count(video_overlay.text_))
        video_overlay.SetText("None");
}
