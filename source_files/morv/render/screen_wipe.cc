// Screen wipes.

#include "morv/render/screen_wipe.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kri/colour.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/random.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/images/image_buffer.h"
#include "morv/images/texture_upload.h"
#include "morv/render/gl/render_backend.h"

// Lays the last picture of the old screen over the new one and takes it away step by step.
// CaptureWipeScreen, run at the end of a frame, resets the clock, reads the screen into a texture
// and, for some kinds, overwrites its alpha or seeds the melt columns. Each DrawScreenWipeStep
// then advances the clock in screen_wipe and draws that texture in the way the kind asks for. It
// returns true once 40 tics have passed but frees nothing: the texture stays until EndScreenWipe
// or the next upload replaces it.
ScreenWipeState screen_wipe = {0, -1, 0, kScreenWipeNone, 1.0f, 1.0f, {}, {}};

namespace
{
constexpr PackedColour kOpaqueWhite = 0xFFFFFFFF;
constexpr int kDoorStrips = 5;
constexpr int kDoorRows = 6;

// The largest picture the wipe uploads: any screen.
constexpr int kWipePixelBudget = 1 << 30;

// A picture of the screen's size cleared to 0, rows from the bottom up, RGBA.
std::unique_ptr<ImageBuffer> MakeScreenPicture()
{
    auto picture = std::make_unique<ImageBuffer>(screenwidth, screenheight, 4);
    picture->Clear(0);
    // The picture has the screen's size, so the texture extents are whole.
    screen_wipe.s_max = static_cast<float>(screenwidth) / picture->width_;
    screen_wipe.t_max = static_cast<float>(screenheight) / picture->height_;
    return picture;
}

// Uploads the picture as the wipe texture like every picture the program uploads: no
// smoothing, no clamping (so repeated), no mipmaps.
void ReplaceWipeTexture(ImageBuffer *picture)
{
    render_state->DeleteTexture(&screen_wipe.texture);
    screen_wipe.texture = 0;
    render_state->ActiveTexture(GL_TEXTURE0);
    screen_wipe.texture = UploadImageAsTexture(picture, 0, kWipePixelBudget);
}

// Half the squared distance from the middle of a 32-pixel cell, so alpha grows in rings around it;
// every other column of cells is shifted by 16 rows. Pixel (15, 15) gives 0, (31, 15) gives 16 *
// 16 / 2 = 128 and (0, 0) gives 225.
uint8_t SpookyAlpha(int x, int y)
{
    const int dx = (x % 32) - 15;
    const int dy = ((x % 64 >= 32 ? y + 16 : y) % 32) - 15;
    return static_cast<uint8_t>((dx * dx + dy * dy) / 2);
}

// Each column starts within one unit of its left neighbour and stays in -15 to 0, which is how
// many tics it waits before falling. A byte of 5 gives 5 % 3 - 1 = 1, so a column beside one at -4
// starts at -3.
void StartMeltColumns()
{
    int *current = screen_wipe.melt_current;
    current[0] = -(NonGameRandomByte() % 16);
    for (int column = 1; column < kMeltColumns; column++)
    {
        const int r = NonGameRandomByte();
        current[column] = std::clamp(current[column - 1] + (r % 3) - 1, -15, 0);
    }
    std::copy(current, current + kMeltColumns, screen_wipe.melt_previous);
}

UnitVertex *BeginWipeUnit(GLenum shape, int vertices, int blending)
{
    return BeginRenderUnit(shape, vertices, GL_MODULATE, screen_wipe.texture,
                           kTextureEnvironmentDisable, 0, 0, blending, kPackedColourNone, 0);
}

void SetVertex(UnitVertex &vertex, float x, float y, float s, float t, PackedColour colour)
{
    vertex = UnitVertex{colour, {x, y, 0}, {{s, t}, {0, 0}}, {0, 0, 0}};
}

// The whole picture as one quad, moved by (dx, dy) pixels.
void DrawFullScreenQuad(PackedColour colour, int blending, float dx, float dy)
{
    const float w = static_cast<float>(screenwidth), h = static_cast<float>(screenheight);
    UnitVertex *vertices = BeginWipeUnit(GL_QUADS, 4, blending);
    SetVertex(vertices[0], dx, dy, 0, 0, colour);
    SetVertex(vertices[1], dx, h + dy, 0, screen_wipe.t_max, colour);
    SetVertex(vertices[2], w + dx, h + dy, screen_wipe.s_max, screen_wipe.t_max, colour);
    SetVertex(vertices[3], w + dx, dy, screen_wipe.s_max, 0, colour);
    EndRenderUnit(4);
}

// Draws the 129 column edges as one strip, each edge blended between its last two offsets, in
// 1/200 of the height. Offsets 3 and 7 at fraction 0.5 give 5, so top is 195 and on a screen 800
// high the edge runs from 780 down to -20. Negative offsets leave it in place.
void DrawMelt(float fraction, int tics)
{
    const float w = static_cast<float>(screenwidth), h = static_cast<float>(screenheight);
    UnitVertex *vertices = BeginWipeUnit(GL_QUAD_STRIP, kMeltColumns * 2, kBlendingNone);
    for (int column = 0; column < kMeltColumns; column++)
    {
        const float offset = screen_wipe.melt_previous[column] * (1.0f - fraction) +
                             screen_wipe.melt_current[column] * fraction;
        const int top = offset > 0 ? 200 - static_cast<int>(offset) : 200;
        const float x = column * w / 128.0f;
        const float s = column * screen_wipe.s_max / 128.0f;
        const float y = h * top / 200.0f;
        SetVertex(vertices[column * 2], x, y, s, screen_wipe.t_max, kOpaqueWhite);
        SetVertex(vertices[column * 2 + 1], x, y - h, s, 0, kOpaqueWhite);
    }
    EndRenderUnit(kMeltColumns * 2);
    // The columns move only after drawing, so this frame blends the two offsets that the previous
    // step left.
    AdvanceMeltColumns(tics);
}

// One column of a door strip: its x, how far its free side shrinks, and its s.
struct DoorColumn
{
    double x, shrink, s;
};

// Both sides are cut into five bands of equal t, each side squeezed by its own shrink: with h 600
// and shrink 100 the rows lie at 100, 180 and so on to 500.
void DrawDoorStrip(const DoorColumn &larger, const DoorColumn &smaller)
{
    const double h = screenheight;
    UnitVertex *vertices = BeginWipeUnit(GL_QUAD_STRIP, kDoorRows * 2, kBlendingNone);
    for (int row = 0; row < kDoorRows; row++)
    {
        const double t = screen_wipe.t_max * row / 5.0;
        for (int side = 0; side < 2; side++)
        {
            const DoorColumn &column = side == 0 ? larger : smaller;
            const double y = column.shrink + row * (h - 2 * column.shrink) / 5.0;
            SetVertex(vertices[row * 2 + side], static_cast<float>(column.x), static_cast<float>(y),
                      static_cast<float>(column.s), static_cast<float>(t), kOpaqueWhite);
        }
    }
    EndRenderUnit(kDoorRows * 2);
}

// Each half turns about its outer screen edge: its width falls with the cosine and its free edge
// shortens with the sine. On a 640 by 480 screen at progress 0.5 the free edges stand at about x
// 226 and 414, cut by 113 pixels at top and bottom.
void DrawDoors(float progress)
{
    const double theta = progress * M_PI * 0.5;
    const double w = screenwidth;
    const double open = (screenwidth / 2) * std::cos(theta);
    const double shrink = (screenheight / 3) * std::sin(theta);
    const double s_max = screen_wipe.s_max;
    for (int v = 0; v < kDoorStrips; v++)
    {
        DrawDoorStrip(DoorColumn{open * (v + 1) / 5, shrink * (v + 1) / 5, s_max * (v + 1) / 10},
                      DoorColumn{open * v / 5, shrink * v / 5, s_max * v / 10});
        DrawDoorStrip(
            DoorColumn{w - open * v / 5, shrink * v / 5, s_max * (1.0 - v / 10.0)},
            DoorColumn{w - open * (v + 1) / 5, shrink * (v + 1) / 5, s_max * (0.9 - v / 10.0)});
    }
}

// Advances the wipe's clock; false when the wipe is over. Gives the progress to draw and the
// tics that passed since the last step.
bool AdvanceWipeClock(float *progress, int *tics)
{
    const int now = GetTimeInTics();
    const float fraction = fractional_tic;
    *tics = 0;
    if (screen_wipe.last_tic < 0)
    {
        screen_wipe.last_tic = now;
        if (screen_wipe.step > kScreenWipeTics - 1)
            return false;
        *progress = (screen_wipe.step + fraction) / kScreenWipeTics;
    }
    else
    {
        const int elapsed = now - screen_wipe.last_tic;
        // The whole gap is taken off the clock although at most 6 tics of it count, so a long
        // stall delays the wipe instead of skipping it.
        screen_wipe.last_tic = now;
        *tics = std::clamp(elapsed, 0, 6);
        screen_wipe.step += *tics;
        if (screen_wipe.step > kScreenWipeTics - 1)
            return false;
        *progress = elapsed > 0 ? static_cast<float>(screen_wipe.step) / kScreenWipeTics
                                : (screen_wipe.step + fraction) / kScreenWipeTics;
    }
    *progress = std::clamp(*progress, 0.01f, 0.99f);
    return true;
}
}  // namespace

int CrossfadeAlpha(float progress)
{
    return 256 + static_cast<int>(1.0f - 255.0f * progress);
}

void ApplyWipeAlphaPattern(int kind, uint8_t *pixels, int width, int height)
{
    if (kind != kScreenWipePixelfade && kind != kScreenWipeSpooky)
        return;
    for (int y = 0; y < height; y++)
    {
        // Seeding with the row number makes the pattern the same for each wipe of a given size.
        // Bits 16 to 23 are taken because the low bits of such a generator repeat quickly; the
        // first pixel of row 1 gets 198.
        uint32_t generator = static_cast<uint32_t>(y);
        for (int x = 0; x < width; x++)
        {
            uint8_t &alpha = pixels[(static_cast<size_t>(y) * width + x) * 4 + 3];
            if (kind == kScreenWipePixelfade)
            {
                generator = generator * 1103515245u + 12345u;
                alpha = static_cast<uint8_t>(generator >> 16);
            }
            else
            {
                alpha = SpookyAlpha(x, y);
            }
        }
    }
}

// Negative offsets count up to 0, then the fall speeds up through 1, 3, 7, 15 and 31 and goes on
// by 8 a tic. With several tics only the last pair survives for blending; with none, nothing
// changes.
void AdvanceMeltColumns(int tics)
{
    for (int tic = 0; tic < tics; tic++)
    {
        std::copy(screen_wipe.melt_current, screen_wipe.melt_current + kMeltColumns,
                  screen_wipe.melt_previous);
        for (int &value : screen_wipe.melt_current)
        {
            if (value < 0)
                value += 1;
            else if (value < 16)
                value = 2 * value + 1;
            else
                value += 8;
        }
    }
}

void ScheduleScreenWipe(int kind)
{
    render_backend->OnFrameFinished([kind]() { CaptureWipeScreen(kind); });
}

void CaptureWipeScreen(int kind)
{
    screen_wipe.step = 0;
    screen_wipe.kind = kind;
    screen_wipe.last_tic = -1;
    if (kind == kScreenWipeNone)
        return;
    std::unique_ptr<ImageBuffer> picture = MakeScreenPicture();
    render_backend->ReadScreen(picture->width_, picture->height_, picture->width_ * 4,
                               picture->pixels_);
    // The pattern must come after the read, which would overwrite it, and before the upload.
    ApplyWipeAlphaPattern(kind, picture->pixels_, picture->width_, picture->height_);
    ReplaceWipeTexture(picture.get());
    if (kind == kScreenWipeMelt)
        StartMeltColumns();
}

void MakeBlankWipeTexture()
{
    std::unique_ptr<ImageBuffer> picture = MakeScreenPicture();
    for (int row = 0; row < picture->height_; row++)
        picture->PixelAt(0, row)[3] = 1;
    ReplaceWipeTexture(picture.get());
}

void EndScreenWipe()
{
    screen_wipe.kind = kScreenWipeNone;
    render_state->DeleteTexture(&screen_wipe.texture);
    screen_wipe.texture = 0;
}

void DrawWipeSlide(float progress, float dx, float dy)
{
    DrawFullScreenQuad(kOpaqueWhite, kBlendingNone, progress * dx, progress * dy);
}

bool DrawScreenWipeStep()
{
    if (screen_wipe.kind == kScreenWipeNone || screen_wipe.texture == 0)
        return true;
    float progress = 0;
    int tics = 0;
    if (!AdvanceWipeClock(&progress, &tics))
        return true;

    const float w = static_cast<float>(screenwidth), h = static_cast<float>(screenheight);
    const PackedColour fading = 0xFFFFFF00u + static_cast<PackedColour>(CrossfadeAlpha(progress));
    StartUnitBatch(false);
    switch (screen_wipe.kind)
    {
        case kScreenWipeMelt:
            // Melt ignores progress: its columns carry their own positions and need only the
            // fraction of the current tic.
            DrawMelt(fractional_tic, tics);
            break;
        case kScreenWipePixelfade:
        case kScreenWipeSpooky:
            DrawFullScreenQuad(fading, kBlendingGEqual, 0, 0);
            break;
        case kScreenWipeTop:
            DrawWipeSlide(progress, 0, h);
            break;
        case kScreenWipeBottom:
            DrawWipeSlide(progress, 0, -h);
            break;
        case kScreenWipeLeft:
            DrawWipeSlide(progress, -w, 0);
            break;
        case kScreenWipeRight:
            DrawWipeSlide(progress, w, 0);
            break;
        case kScreenWipeDoors:
            DrawDoors(progress);
            break;
        default:  // Crossfade, and any kind above the list
            DrawFullScreenQuad(fading, kBlendingAlpha, 0, 0);
            break;
    }
    FinishUnitBatch();
    return false;
}
