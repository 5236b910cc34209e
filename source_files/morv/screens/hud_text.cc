/*
 * Lays out strings and draws them as one quad a character for patch, image and TrueType fonts.
 * DrawText measures a line with CharacterAdvance, aligns it, then walks it again, drawing with
 * DrawGlyphSized and moving the pen by the same CharacterAdvance; this shared step keeps the
 * alignment and the drawn line in agreement. Font, scale, colour, alpha and alignment come from
 * hud_draw_state, so callers set them before measuring or drawing. The quit screen builds its
 * character grid in two render units of its own and uses the text path just for its prompt.
 */
#include "morv/screens/hud_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ddf/font.h"
#include "ddf/language.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/quit_lines.h"
#include "morv/core/settings.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"

const uint32_t kTextModePalette[16] = {
    0x000000FF, 0x0000AAFF, 0x00AA00FF, 0x00AAAAFF,  // black, blue, green, cyan
    0xAA0000FF, 0xAA00AAFF, 0xAA5500FF, 0xAAAAAAFF,  // red, magenta, brown, light grey
    0x555555FF, 0x5555FFFF, 0x55FF55FF, 0x55FFFFFF,  // dark grey, and the bright forms
    0xFF5555FF, 0xFF55FFFF, 0xFFFF55FF, 0xFFFFFFFF,  // ... up to white
};

namespace
{
// The top bit of an attribute byte makes the character blink, which is why the background colour
// is taken from three bits and not four.
constexpr uint8_t kBlinkBit = 0x80;
constexpr int kBlinkShownBelow = 16;
// Two bytes a cell: the character, then its attribute.
constexpr size_t kQuitScreenLineBytes = kQuitScreenColumns * 2;

// A byte of a quit-screen row; a row that is missing or short reads as blank.
uint8_t QuitScreenCell(int row, int byte)
{
    const ConsoleLine *line = quit_lines[row].get();
    if (line == nullptr || static_cast<size_t>(byte) >= line->endoom_cells.size())
        return 0;
    return line->endoom_cells[byte];
}

HudFont *CurrentFont()
{
    HudFont *font = hud_draw_state.current_font_;
    KRI_ASSERT(font);
    return font;
}

int FontKind(const HudFont *font)
{
    return font->definition_->type_;
}

// Turns a size override into a factor on widths measured at the default size: size 14 with a
// default of 7 gives 2. The TrueTypeFont constructor replaces a default size of 0, so the division
// has a usable divisor.
float TrueTypeFactor(const HudFont *font, float size)
{
    return size > 0 ? size / font->definition_->default_size_ : 1.0f;
}

// One character's share of its line's width, at the HUD scale.
float CharacterAdvance(HudFont *font, const char *c, float size)
{
    // Takes a pointer and not a character because TrueType kerning looks at the one that follows.
    const float k = hud_draw_state.scale_;
    const char ch = *c;
    switch (FontKind(font))
    {
    case kFontTypePatch:
    {
        PatchFont *patch = static_cast<PatchFont *>(font);
        const float width =
            size > 0 ? size * patch->ratio_ + patch->spacing_ : patch->GetGlyphWidth(ch);
        // DrawGlyphSized shifts a patch glyph left by its own x offset, and the advance is
        // shortened by that offset too. A character without a glyph has no offset to ask for.
        const float offset = patch->HasGlyph(ch) ? patch->GetGlyphOffsetX(ch) : 0;
        return (width - offset) * k;
    }
    case kFontTypeImage:
    {
        const float width = size > 0 ? font->GetGlyphAspect(ch) * size + font->spacing_
                                     : font->GetGlyphWidth(ch);
        return width * k;
    }
    default:
    {
        TrueTypeFont *truetype = static_cast<TrueTypeFont *>(font);
        const float f = TrueTypeFactor(font, size);
        float advance = truetype->GetGlyphWidth(ch) * f * k;
        // No kerning at the end of the string. The kerning value is in font units; kerning_scale_
        // brings it to the default size, then f and k apply as they do to the width.
        if (c[1])
            advance += truetype->GetKerning(truetype->GetGlyphIndex(ch),
                                            truetype->GetGlyphIndex(c[1])) *
                       truetype->kerning_scale_[hud_draw_state.truetype_size_index_] * f * k;
        return advance;
    }
    }
}

// Whether a character is drawn (it still advances either way).
bool DrawsGlyph(HudFont *font, char ch)
{
    // HasGlyph of a TrueType font tells whether the glyph is already in its cache, not whether it
    // can be drawn; GetGlyph makes it on demand.
    if (FontKind(font) == kFontTypeTrueType)
        return true;  // measured while the line was laid out
    return font->HasGlyph(ch);
}

// Takes the upper left corner and the size in virtual units, with y growing downwards. y1 is the
// lower edge and y2 the upper one. The texture window stays zero for the caller to fill in.
HudQuad GlyphQuad(float x, float y, float w, float h)
{
    HudQuad quad = {};
    quad.x1 = HudToScreenX(x);
    quad.x2 = HudToScreenX(x + w);
    quad.y1 = HudToScreenY(y + h);
    quad.y2 = HudToScreenY(y);
    quad.alpha = hud_draw_state.alpha_;
    quad.colour = hud_draw_state.text_colour_;
    quad.font_glyph = true;
    return quad;
}

// Texture window of a character's cell in a 16 x 16 grid; the inset narrows it about its centre.
void GridCell(uint8_t ch, float inset, HudQuad *quad)
{
    // Row 0 lies at the top of the texture, where ty is largest. 'A' is 65, so column 1 and row 4:
    // tx runs from 0.0625 to 0.125 and ty from 0.6875 to 0.75. The unsigned parameter keeps
    // characters above 127 from giving negative cells.
    const int column = ch % 16;
    const int row = ch / 16;
    quad->tx1 = column / 16.0f + inset;
    quad->tx2 = (column + 1) / 16.0f - inset;
    quad->ty1 = (15 - row) / 16.0f;
    quad->ty2 = (16 - row) / 16.0f;
}
}  // namespace

int CountTextLines(const char *text)
{
    if (!text)
        return 0;
    return 1 + static_cast<int>(std::count(text, text + std::strlen(text), '\n'));
}

void DrawGlyph(char ch, float x, float y)
{
    DrawGlyphSized(x, y, ch, 0);
}

void DrawGlyphSized(float x, float y, char ch, float size)
{
    HudFont *font = CurrentFont();
    const float k = hud_draw_state.scale_;
    switch (FontKind(font))
    {
    case kFontTypeTrueType:
    {
        TrueTypeFont *truetype = static_cast<TrueTypeFont *>(font);
        const float f = TrueTypeFactor(font, size);
        const int i = hud_draw_state.truetype_size_index_;
        // GetGlyphWidth includes the spacing, which is taken off again so that the quad covers the
        // glyph and not the gap after it. At factor 1 and pixel aspect 1 exactly the glyph's own
        // width is left.
        const float width = (truetype->GetGlyphWidth(ch) * f - truetype->spacing_) * k;
        const TrueTypeGlyph &glyph = truetype->GetGlyph(ch);
        const float height = glyph.height[i] * f * k;
        HudQuad quad = GlyphQuad(x, y + glyph.vertical_offset[i] * f * k, width, height);
        quad.tx1 = glyph.quad[i].s0;
        quad.ty1 = glyph.quad[i].t0;
        quad.tx2 = glyph.quad[i].s1;
        quad.ty2 = glyph.quad[i].t1;
        EmitImageQuad(quad);
        return;
    }
    case kFontTypePatch:
    {
        PatchFont *patch = static_cast<PatchFont *>(font);
        // Without a glyph nothing is drawn, but DrawText still advances the pen.
        const AtlasRect *rect = patch->FindGlyph(ch);
        if (!rect)
            return;
        float width, height;
        if (size > 0)
        {
            width = k * size * patch->ratio_;
            height = k * size;
        }
        else
        {
            width = patch->GetGlyphWidth(ch) * k;
            // A default size in the definition gives all glyphs one height; otherwise each keeps
            // the height of its atlas rectangle.
            height = k * (patch->definition_->HasDefaultSize() ? patch->definition_->default_size_
                                                               : rect->height);
        }
        HudQuad quad =
            GlyphQuad(x - k * rect->offset_x, y - k * rect->offset_y, width, height);
        // The atlas keeps its rows bottom-up, so the glyph's upper border is at ty + th.
        quad.tx1 = rect->tx;
        quad.ty1 = rect->ty + rect->th;
        quad.tx2 = rect->tx + rect->tw;
        quad.ty2 = rect->ty;
        EmitImageQuad(quad);
        return;
    }
    case kFontTypeImage:
    {
        ImageFont *image_font = static_cast<ImageFont *>(font);
        const Image *image = image_font->image_;
        float width, height;
        if (size > 0)
        {
            width = k * (size * font->GetGlyphAspect(ch) - font->spacing_);
            height = k * size;
        }
        else
        {
            width = k * (font->GetGlyphWidth(ch) - font->spacing_);
            height = k * image_font->cell_height_;
        }
        HudQuad quad = GlyphQuad(x - k * image->offset_x_ * image->scale_x_,
                                 y - k * image->offset_y_ * image->scale_y_, width, height);
        quad.image = image_font->image_;
        // GridCell puts the lower border of the cell in ty1, the reverse of the patch and TrueType
        // quads above, so the flag and the order of the borders have to change together.
        quad.font_glyph = false;
        // Trims the empty sides of a cell whose glyph is narrower. With a cell 16 wide and a glyph
        // 8 wide, the inset is (1/16 - 8/16/16) / 2 = 0.015625 on each side, which leaves the
        // middle half of the cell. A cell width of 0 would divide by zero, hence the test.
        const float inset =
            image_font->cell_width_ > 0
                ? (1.0f / 16 - font->GetGlyphWidth(ch) / image_font->cell_width_ / 16) / 2
                : 0;
        GridCell(static_cast<uint8_t>(ch), inset, &quad);
        EmitImageQuad(quad);
        return;
    }
    default:
        KRI_ASSERT(!"font type");
    }
}

void DrawText(float x, float y, const char *text, float size)
{
    // Tested before CurrentFont, so a null text needs no current font.
    if (!text)
        return;
    HudFont *font = CurrentFont();
    const float k = hud_draw_state.scale_;
    const int lines = CountTextLines(text);
    if (hud_draw_state.vertical_alignment_ != kHudAlignStart)
    {
        // Centre alignment moves the start up by half of this height, end alignment by all of it.
        // At scale 1, three lines of 8 units make 8 * 3 + 2 = 26, so centring moves the first line
        // up by 13. A size override counts as a single line height.
        const float total =
            size > 0 ? k * size : k * (font->GetCellHeight() * k * lines + (lines - 1));
        y -= hud_draw_state.vertical_alignment_ == kHudAlignCentre ? total / 2 : total;
    }
    const char *line = text;
    for (;;)
    {
        // end rests on the newline or on the terminator; the test after drawing uses this to tell
        // whether another line follows.
        const char *end = std::strchr(line, '\n');
        if (!end)
            end = line + std::strlen(line);
        const float line_height = size > 0 ? size : font->GetCellHeight() * k;
        float width = 0;
        float largest_offset = 0;
        for (const char *c = line; c < end; c++)
        {
            width += CharacterAdvance(font, c, size);
            if (FontKind(font) == kFontTypePatch && font->HasGlyph(*c))
            {
                const float offset = static_cast<PatchFont *>(font)->GetGlyphOffsetY(*c);
                // Compared without sign, so a glyph shifted far up counts as much as one shifted
                // far down. The result widens the step to the next line.
                if (std::fabs(offset) > std::fabs(largest_offset))
                    largest_offset = offset;
            }
        }
        float pen = x;
        if (hud_draw_state.horizontal_alignment_ == kHudAlignCentre)
            pen -= width / 2;
        else if (hud_draw_state.horizontal_alignment_ == kHudAlignEnd)
            pen -= width;
        for (const char *c = line; c < end; c++)
        {
            if (DrawsGlyph(font, *c))
                DrawGlyphSized(pen, y, *c, size);
            pen += CharacterAdvance(font, c, size);
        }
        if (*end == '\0')
            break;
        // At scale 1 a font with cells 8 high steps 8 + 1 + 1 = 10 units, plus the largest
        // vertical glyph offset of the line just drawn.
        y += k * (line_height + 1) + std::fabs(largest_offset) * k + 1;
        line = end + 1;
    }
}

// Does not set the alignment itself: unless the caller has chosen centre alignment, the lines
// start or end at 160.
void DrawTextAboutCentre(const char *text, float y)
{
    DrawText(160, y, text, 0);
}

float GetTextCellWidth()
{
    return CurrentFont()->GetCellWidth() * hud_draw_state.scale_;
}

float GetTextLineHeight()
{
    return CurrentFont()->GetCellHeight() * hud_draw_state.scale_;
}

float MeasureTextWidth(const char *text)
{
    return CurrentFont()->GetTextWidth(text) * hud_draw_state.scale_;
}

float GetTextBlockHeight(const char *text)
{
    if (!text)
        return 0;
    const int lines = CountTextLines(text);
    // The gap of one unit between lines is not scaled: two lines of 8 units at scale 2 give 32 + 1
    // = 33.
    return lines * CurrentFont()->GetCellHeight() * hud_draw_state.scale_ + (lines - 1);
}

namespace
{
// The width of 'W' before the HUD scale.
float UnscaledCharWidth(HudFont *font, float size)
{
    switch (FontKind(font))
    {
    case kFontTypeTrueType:
        return font->GetGlyphWidth('W') * TrueTypeFactor(font, size);
    case kFontTypeImage:
        return size > 0 ? (font->GetGlyphAspect('W') + font->spacing_) * size
                        : font->GetGlyphWidth('W');
    // Patch fonts take the default branch here, while in CharacterAdvance it belongs to TrueType
    // fonts. A new font type needs its own case in both.
    default:
        return size > 0 ? size * static_cast<PatchFont *>(font)->ratio_ + font->spacing_
                        : font->GetGlyphWidth('W');
    }
}
}  // namespace

float EstimateCharWidth(float size)
{
    return UnscaledCharWidth(CurrentFont(), size) * hud_draw_state.scale_;
}

float EstimateTextWidth(const char *text, float size)
{
    if (!text)
        return 0;
    HudFont *font = CurrentFont();
    const float k = hud_draw_state.scale_;
    // TrueType text is measured glyph by glyph, with kerning, and then scaled to the override.
    if (FontKind(font) == kFontTypeTrueType)
        return font->GetTextWidth(text) * k * TrueTypeFactor(font, size);
    const char *end = std::strchr(text, '\n');
    // Only the part before the first newline counts: "HELLO\nWORLD" with a 'W' 8 units wide gives
    // 5 * 8 = 40 at scale 1.
    const size_t characters = end ? static_cast<size_t>(end - text) : std::strlen(text);
    return UnscaledCharWidth(font, size) * characters * k;
}

void DrawQuitScreen()
{
    // The first row decides whether there is a picture to show; later rows may be missing or
    // short, since QuitScreenCell reads them as blank. Otherwise just the prompt appears.
    if (quit_lines[0] && quit_lines[0]->endoom_cells.size() == kQuitScreenLineBytes)
    {
        KRI_ASSERT(endoom_font);
        ImageFont *font = static_cast<ImageFont *>(endoom_font);
        Image *image = font->image_;
        // f is the width of a cell in pixels, and a cell is 2 * f high. The smaller limit wins, so
        // the grid fits the width as well: at 1080 pixels of height the first limit is 19.44,
        // which makes cells 38.88 high.
        const float f = std::min(screenheight * 0.9f / 200 * 4,
                                 static_cast<float>(screenwidth) / kQuitScreenColumns);
        const float left = std::max(0.0f, (screenwidth - kQuitScreenColumns * f) / 2);
        // Screen y grows upwards here, so rows are counted down from the top edge.
        const float top = static_cast<float>(screenheight);

        StartUnitBatch(false);
        // First pass: the background colours as untextured quads, four vertices a cell. It has to
        // come before the characters, which are blended over it.
        UnitVertex *v = BeginRenderUnit(GL_QUADS, kQuitScreenRows * kQuitScreenColumns * 4,
                                        kTextureEnvironmentDisable, 0, kTextureEnvironmentDisable,
                                        0, 0, kBlendingNone);
        int written = 0;
        for (int row = 0; row < kQuitScreenRows; row++)
            for (int column = 0; column < kQuitScreenColumns; column++)
            {
                const uint8_t attribute = QuitScreenCell(row, column * 2 + 1);
                // Background in bits 4 to 6, foreground in bits 0 to 3. Attribute 0x9E is blue (1)
                // behind yellow (14), with the blink bit set.
                const uint32_t colour = kTextModePalette[(attribute >> 4) & 7];
                const float x1 = left + column * f, x2 = x1 + f;
                const float y1 = top - 2 * f * (row + 1), y2 = top - 2 * f * row;
                const float corners[4][2] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
                for (const auto &corner : corners)
                {
                    v[written] = {};
                    v[written].rgba = colour;
                    v[written].position[0] = corner[0];
                    v[written].position[1] = corner[1];
                    written++;
                }
            }
        EndRenderUnit(written);

        const GLuint texture = GetImageTexture(image, true, nullptr, true);
        const int blending = image->opacity_ == kOpacitySolid     ? kBlendingNone
                             : image->opacity_ == kOpacityComplex ? kBlendingAlpha
                                                                  : kBlendingLess;
        v = BeginRenderUnit(GL_QUADS, kQuitScreenRows * kQuitScreenColumns * 4, GL_MODULATE,
                            texture, kTextureEnvironmentDisable, 0, 0, blending);
        written = 0;
        // Widens a character by half a cell and half a pixel on both sides. With f = 10 the quad
        // is 21 wide and 20 high, and so overlaps its neighbours.
        const float widen = f / 2 + 0.5f;
        for (int row = 0; row < kQuitScreenRows; row++)
            for (int column = 0; column < kQuitScreenColumns; column++)
            {
                const uint8_t ch = QuitScreenCell(row, column * 2);
                const uint8_t attribute = QuitScreenCell(row, column * 2 + 1);
                // A hidden character adds no vertices, so written can end below the reserved
                // number; EndRenderUnit gets the real count. Its background from the first pass
                // stays visible.
                if ((attribute & kBlinkBit) && console_blink >= kBlinkShownBelow)
                    continue;
                const uint32_t colour = kTextModePalette[attribute & 15];
                const float x1 = left + column * f - widen, x2 = left + (column + 1) * f + widen;
                const float y1 = top - 2 * f * (row + 1), y2 = top - 2 * f * row;
                HudQuad cell = {};
                GridCell(ch, 0, &cell);
                const float corners[4][4] = {{x1, y1, cell.tx1, cell.ty1},
                                             {x2, y1, cell.tx2, cell.ty1},
                                             {x2, y2, cell.tx2, cell.ty2},
                                             {x1, y2, cell.tx1, cell.ty2}};
                for (const auto &corner : corners)
                {
                    v[written] = {};
                    v[written].rgba = colour;
                    v[written].position[0] = corner[0];
                    v[written].position[1] = corner[1];
                    v[written].texture_coordinates[0][0] = corner[2];
                    v[written].texture_coordinates[0][1] = corner[3];
                    written++;
                }
            }
        EndRenderUnit(written);
        FinishUnitBatch();

        // Drawn after the batch is finished, as the text emits its own quads. The prompt's lower
        // edge sits at virtual y 195: a block 8 units high starts at 187.
        SetDrawAlignment(kHudAlignCentre, kHudAlignStart);
        const char *press = ddf_languages.GetText("PressToQuit");
        DrawTextAboutCentre(press, 195 - GetTextBlockHeight(press));
        return;
    }
    SetDrawAlignment(kHudAlignCentre, kHudAlignStart);
    const char *press = ddf_languages.GetText("PressToQuit");
    // Centred on virtual y 100: a block 8 units high starts at 96.
    DrawTextAboutCentre(press, 100 - GetTextBlockHeight(press) / 2);
}
