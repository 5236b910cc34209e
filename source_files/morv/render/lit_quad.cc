// The light passes of things and weapon sprites.

#include "morv/render/lit_quad.h"

#include <cmath>

#include "morv/core/settings.h"
#include "morv/core/view_state.h"

namespace
{
// Amount taken off each modulate channel after a pass. With factors of 1, a channel of 600 draws
// as 255, then 255 from the remaining 344, then 88.
constexpr int kLightPerPass = 256;

// Clamping matters at both ends: sums of several lights exceed 255, and a channel already used up
// by earlier passes is negative.
uint8_t ScaledChannel(int32_t value, float multiplier)
{
    const long scaled = std::lround(value * multiplier);
    return static_cast<uint8_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
}

PackedColour VertexColour(int32_t red, int32_t green, int32_t blue, int alpha)
{
    return MakePackedColour(ScaledChannel(red, view_state.light_red_),
                            ScaledChannel(green, view_state.light_green_),
                            ScaledChannel(blue, view_state.light_blue_), alpha);
}

bool HasModulateLight(const LitQuad &quad)
{
    for (const LightAccumulator &light : quad.light)
    {
        if (light.modulate_red > 0 || light.modulate_green > 0 || light.modulate_blue > 0)
            return true;
    }
    return false;
}

bool HasAdditiveLight(const LitQuad &quad)
{
    for (const LightAccumulator &light : quad.light)
    {
        if (light.add_red > 0 || light.add_green > 0 || light.add_blue > 0)
            return true;
    }
    return false;
}

int AdditiveBlending(int blending)
{
    // Swaps alpha blending for adding and keeps the other flags, so later passes brighten the
    // first one instead of covering it.
    return (blending & ~kBlendingAlpha) | kBlendingAdd;
}

void EmitPass(const LitQuad &quad, int pass, int env, int blending, PackedColour fog_colour,
              float fog_density, bool additive_triple)
{
    UnitVertex *vertices = BeginRenderUnit(GL_POLYGON, 4, env, quad.texture,
                                           kTextureEnvironmentDisable, 0, pass, blending,
                                           fog_colour, fog_density);
    for (int i = 0; i < 4; i++)
    {
        // Copies the whole vertex, then replaces its colour with the accumulated light.
        vertices[i] = quad.vertices[i];
        const LightAccumulator &light = quad.light[i];
        vertices[i].rgba =
            additive_triple
                ? VertexColour(light.add_red, light.add_green, light.add_blue, quad.alpha)
                : VertexColour(light.modulate_red, light.modulate_green, light.modulate_blue,
                               quad.alpha);
    }
    EndRenderUnit(4);
}
}  // namespace

// The last pass is kept for additive light, which leaves three modulate passes at detail level 1
// or higher and two below that.
int LightPassCount()
{
    return detail_level >= 1 ? 4 : 3;
}

// Uses up the quad: the modulate sums are reduced as passes are drawn, so the caller must fill
// them again before another call.
void EmitLitQuad(LitQuad *quad)
{
    const int passes = LightPassCount();
    for (int pass = 0; pass < passes - 1; pass++)
    {
        // Pass 0 is drawn even without light, so an unlit quad still appears, dark and with its
        // fog. Further passes stop once no corner has light left.
        if (pass > 0 && !HasModulateLight(*quad))
            break;
        if (pass == 0)
            EmitPass(*quad, pass, GL_MODULATE, quad->blending, quad->fog_colour,
                     quad->fog_density, false);
        else
            EmitPass(*quad, pass, GL_MODULATE, AdditiveBlending(quad->blending),
                     kPackedColourNone, 0, false);
        for (LightAccumulator &light : quad->light)
        {
            light.modulate_red -= kLightPerPass;
            light.modulate_green -= kLightPerPass;
            light.modulate_blue -= kLightPerPass;
        }
    }
    // Additive light goes into the fixed last pass number even when the loop ended early, and is
    // drawn without the texture's colours.
    if (HasAdditiveLight(*quad))
        EmitPass(*quad, passes - 1, kTextureEnvironmentSkipRGB, AdditiveBlending(quad->blending),
                 kPackedColourNone, 0, true);
}

// Draws a single pass with the vertices' own colours; the light sums are not read.
void EmitFuzzyQuad(const LitQuad *quad)
{
    UnitVertex *vertices = BeginRenderUnit(GL_POLYGON, 4, GL_MODULATE, quad->texture,
                                           GL_MODULATE, quad->fuzz_texture, 0, quad->blending);
    for (int i = 0; i < 4; i++)
        vertices[i] = quad->vertices[i];
    EndRenderUnit(4);
}
