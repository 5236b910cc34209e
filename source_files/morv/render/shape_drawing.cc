// The 2D shapes: boxes, lines and outlines.

#include "morv/render/shape_drawing.h"

#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/window.h"
#include "morv/images/hud_draw_state.h"

namespace
{
// Turns boxes, lines and outlines in virtual coordinates into untextured render units in screen
// pixels. Each drawing function maps its corners with HudToScreenX and HudToScreenY, puts the
// current alpha into its colours through ShapeColour and takes its default blending from
// ShapeBlending. The two filled boxes then share EmitUntexturedQuad, while the line and the thin
// box fill units of their own. All of them read alpha from hud_draw_state, so it must be set
// before the call.
constexpr float kOpaqueAlpha = 0.99f;

void EmitUntexturedQuad(const float positions[4][2], const uint32_t colours[4], int blending)
{
    StartUnitBatch(false);
    UnitVertex *v = BeginRenderUnit(GL_QUADS, 4, kTextureEnvironmentDisable, 0,
                                    kTextureEnvironmentDisable, 0, 0, blending);
    for (int i = 0; i < 4; i++)
    {
        v[i] = {};
        v[i].rgba = colours[i];
        v[i].position[0] = positions[i][0];
        v[i].position[1] = positions[i][1];
    }
    EndRenderUnit(4);
    FinishUnitBatch();
}

// From 0.99 up a shape counts as opaque and is drawn without blending.
int ShapeBlending(float alpha)
{
    return alpha < kOpaqueAlpha ? kBlendingAlpha : kBlendingNone;
}

// The current alpha replaces the low byte: at 0.5, 0xFF0000FF becomes 0xFF00007F, since 127.5 is
// cut to 127.
uint32_t ShapeColour(uint32_t colour)
{
    return (colour & 0xFFFFFF00u) |
           (static_cast<uint32_t>(static_cast<int>(hud_draw_state.alpha_ * 255.0f)) & 0xFF);
}
}  // namespace

void DrawSolidBox(float x1, float y1, float x2, float y2, uint32_t colour)
{
    const HudDrawState &state = hud_draw_state;
    float sx1, sy1, sx2, sy2;
    // A box reaching past the left edge and to within one unit of the other three edges takes the
    // whole window instead, so no margin outside the virtual area stays uncovered.
    if (x1 < state.x_left_ && x2 > state.x_right_ - 1 && y1 < state.virtual_top_ + 1 &&
        y2 > state.virtual_bottom_ - 1)
    {
        sx1 = 0;
        sy1 = 0;
        sx2 = static_cast<float>(screenwidth);
        sy2 = static_cast<float>(screenheight);
    }
    else
    {
        sx1 = HudToScreenX(x1);
        sx2 = HudToScreenX(x2);
        // Virtual y grows downwards and screen y upwards, so y2 gives the smaller screen value.
        sy1 = HudToScreenY(y2);
        sy2 = HudToScreenY(y1);
    }
    const uint32_t c = ShapeColour(colour);
    const float positions[4][2] = {{sx1, sy1}, {sx1, sy2}, {sx2, sy2}, {sx2, sy1}};
    const uint32_t colours[4] = {c, c, c, c};
    EmitUntexturedQuad(positions, colours, ShapeBlending(state.alpha_));
}

void DrawSolidLine(float x1, float y1, float x2, float y2, uint32_t colour)
{
    const uint32_t c = ShapeColour(colour);
    // Smoothing stays on until the batch is finished and is then switched off, so later shapes do
    // not inherit it.
    render_state->Enable(GL_LINE_SMOOTH);
    StartUnitBatch(false);
    UnitVertex *v =
        BeginRenderUnit(GL_LINES, 2, kTextureEnvironmentDisable, 0, kTextureEnvironmentDisable, 0,
                        0, ShapeBlending(hud_draw_state.alpha_));
    v[0] = {};
    v[1] = {};
    v[0].rgba = v[1].rgba = c;
    v[0].position[0] = HudToScreenX(x1);
    v[0].position[1] = HudToScreenY(y1);
    v[1].position[0] = HudToScreenX(x2);
    v[1].position[1] = HudToScreenY(y2);
    EndRenderUnit(2);
    FinishUnitBatch();
    render_state->Disable(GL_LINE_SMOOTH);
}

void DrawThinBox(float x1, float y1, float x2, float y2, uint32_t colour, float thickness,
                 int blending)
{
    const float sx1 = HudToScreenX(x1);
    const float sx2 = HudToScreenX(x2);
    const float sy1 = HudToScreenY(y2);
    const float sy2 = HudToScreenY(y1);
    const float bar = 2 + thickness;
    const uint32_t c = ShapeColour(colour);
    const int rule = blending ? blending : ShapeBlending(hud_draw_state.alpha_);
    // The bottom and top bars fit between the side bars, so no corner pixel is blended twice when
    // the box is translucent.
    const float bars[4][4] = {
        {sx1, sy1, sx1 + bar, sy2},              // left
        {sx2 - bar, sy1, sx2, sy2},              // right
        {sx1 + bar, sy1, sx2 - bar, sy1 + bar},  // bottom
        {sx1 + bar, sy2 - bar, sx2 - bar, sy2},  // top
    };
    StartUnitBatch(false);
    UnitVertex *v = BeginRenderUnit(GL_QUADS, 16, kTextureEnvironmentDisable, 0,
                                    kTextureEnvironmentDisable, 0, 0, rule);
    for (int b = 0; b < 4; b++)
    {
        const float corners[4][2] = {{bars[b][0], bars[b][1]},
                                     {bars[b][0], bars[b][3]},
                                     {bars[b][2], bars[b][3]},
                                     {bars[b][2], bars[b][1]}};
        for (int i = 0; i < 4; i++)
        {
            v[b * 4 + i] = {};
            v[b * 4 + i].rgba = c;
            v[b * 4 + i].position[0] = corners[i][0];
            v[b * 4 + i].position[1] = corners[i][1];
        }
    }
    EndRenderUnit(16);
    FinishUnitBatch();
}

void DrawGradientBox(float x1, float y1, float x2, float y2, const uint32_t colours[4])
{
    const float sx1 = HudToScreenX(x1);
    const float sx2 = HudToScreenX(x2);
    const float top = HudToScreenY(y1);
    const float bottom = HudToScreenY(y2);
    const float positions[4][2] = {{sx1, top}, {sx1, bottom}, {sx2, bottom}, {sx2, top}};
    // The colours come as rows but the quad runs round its outline, bottom right before top right,
    // so the last two are swapped.
    const uint32_t corner_colours[4] = {ShapeColour(colours[0]), ShapeColour(colours[1]),
                                        ShapeColour(colours[3]), ShapeColour(colours[2])};
    EmitUntexturedQuad(positions, corner_colours, ShapeBlending(hud_draw_state.alpha_));
}
