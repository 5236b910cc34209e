// Drawing the console.

#include "morv/screens/console_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ddf/font.h"
#include "ddf/style.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/hud_text.h"

namespace
{
// Turns the console's state into coloured quads and sends them as render units. DrawConsole
// refreshes fonts and metrics through SetupConsoleFont, sends the backdrop, then works upward from
// the prompt through the scroll-back. Characters gather in the shared text_batch until
// EndConsoleTextUnit sends them with one texture; DrawConsoleText opens and closes a batch itself
// when none is open. Other callers of the text functions must call SetupConsoleFont first, since
// positions and advances depend on its metrics.
constexpr int kBlinkShownBelow = 16;
constexpr int kWideScreenWidth = 1024;
// A multiple of 4, so a split never cuts a quad: 20000 vertices go out as 16000 and 4000.
constexpr int kUnitVertexLimit = 16000;  // vertices of one text unit; longer texts split

// True once every lookup has succeeded; from then on SetupConsoleFont only recomputes the metrics,
// until ResetConsoleFont.
bool fonts_ready = false;

bool IsTrueTypeConsoleFont()
{
    return console_font != nullptr && console_font->definition_->type_ == kFontTypeTrueType;
}

// The glyph quads of the batch being gathered.
struct TextBatch
{
    std::vector<UnitVertex> vertices;
    // Set between BeginConsoleTextUnit and EndConsoleTextUnit; tells DrawConsoleText to leave the
    // drawing to its caller.
    bool open = false;
};
TextBatch text_batch;

// Texture and blending for a whole batch. The font must not be null: the image branch uses it
// unchecked.
GLuint ConsoleFontTexture(int *blending)
{
    if (IsTrueTypeConsoleFont())
    {
        const TrueTypeFont *font = static_cast<const TrueTypeFont *>(console_font);
        const FontDefinition *definition = font->definition_;
        // On demand follows the player's smoothing setting, always ignores it, and any other value
        // gives the plain texture.
        const bool smoothed =
            (smoothing != 0 && definition->ttf_smoothing_ == kFontSmoothOnDemand) ||
            definition->ttf_smoothing_ == kFontSmoothAlways;
        const int size = hud_draw_state.truetype_size_index_;
        *blending = kBlendingAlpha;
        // The same size index as in AddConsoleChar, so the glyphs' texture coordinates belong to
        // this texture.
        return smoothed ? font->smoothed_texture_[size] : font->plain_texture_[size];
    }
    *blending = kBlendingMasked;
    return GetImageTexture(static_cast<ImageFont *>(console_font)->image_, true, nullptr, true);
}

// The corners run round the rectangle from (x1, y1). As y points up, t1 belongs to the bottom edge
// and t2 to the top.
void AddQuad(std::vector<UnitVertex> &vertices, float x1, float y1, float x2, float y2,
             float s1, float t1, float s2, float t2, PackedColour colour)
{
    const float corners[4][4] = {
        {x1, y1, s1, t1}, {x2, y1, s2, t1}, {x2, y2, s2, t2}, {x1, y2, s1, t2}};
    for (const auto &corner : corners)
    {
        UnitVertex v = {};
        v.rgba = colour;
        v.position[0] = corner[0];
        v.position[1] = corner[1];
        v.texture_coordinates[0][0] = corner[2];
        v.texture_coordinates[0][1] = corner[3];
        vertices.push_back(v);
    }
}

// Sends gathered quads as units of at most kUnitVertexLimit vertices.
void EmitQuads(const std::vector<UnitVertex> &vertices, GLuint texture, int blending)
{
    if (vertices.empty())
        return;
    StartUnitBatch(false);
    for (size_t first = 0; first < vertices.size(); first += kUnitVertexLimit)
    {
        const int count =
            static_cast<int>(std::min(vertices.size() - first, static_cast<size_t>(kUnitVertexLimit)));
        // Texture 0 stands for no texture: the unit then shows the vertex colours alone.
        UnitVertex *v = BeginRenderUnit(GL_QUADS, count,
                                        texture != 0 ? GL_MODULATE : kTextureEnvironmentDisable,
                                        texture, kTextureEnvironmentDisable, 0, 0, blending);
        std::memcpy(v, vertices.data() + first, sizeof(UnitVertex) * count);
        EndRenderUnit(count);
    }
    FinishUnitBatch();
}

// A character's cell of a 16 x 16 sheet (column = code & 15, row from the top = code >> 4).
void SheetCell(uint8_t code, float *s1, float *t1, float *s2, float *t2)
{
    // Rows count from the top but t from the bottom, hence 15 - row. Code 65 is column 1, row 4: s
    // from 1/16 to 2/16, t from 11/16 to 12/16.
    const int column = code & 15;
    const int row = code >> 4;
    *s1 = column / 16.0f;
    *s2 = (column + 1) / 16.0f;
    *t1 = (15 - row) / 16.0f;
    *t2 = (16 - row) / 16.0f;
}

// Adds one character at x; returns the advance.
int AddConsoleChar(const char *c, int x, int y, PackedColour colour)
{
    const int line_height = console_line_height;
    // Unsigned, because a plain char may be negative above 127 and would give a row outside the
    // sheet.
    const uint8_t code = static_cast<uint8_t>(*c);
    if (!IsTrueTypeConsoleFont())
    {
        // A space adds no quad but still advances.
        if (code != ' ')
        {
            float s1, t1, s2, t2;
            SheetCell(code, &s1, &t1, &s2, &t2);
            AddQuad(text_batch.vertices, static_cast<float>(x), static_cast<float>(y),
                    static_cast<float>(x + line_height), static_cast<float>(y + line_height), s1,
                    t1, s2, t2, colour);
        }
        // Image fonts are monospaced here: the advance comes from SetupConsoleFont, while the quad
        // is a full line height wide.
        return console_char_width;
    }
    TrueTypeFont *font = static_cast<TrueTypeFont *>(console_font);
    const int i = hud_draw_state.truetype_size_index_;
    // A zero or negative setting counts as 1, which keeps the divisions below valid.
    const float aspect = pixel_aspect_ratio.float_value_ > 0 ? pixel_aspect_ratio.float_value_ : 1;
    const TrueTypeGlyph &glyph = font->GetGlyph(*c);
    const float scale = console_font_scale;
    const float width = glyph.width[i] * scale / aspect;
    const float height = glyph.height[i] * scale;
    // The vertical offset is measured downward from y, so TrueType glyphs start below the given
    // position.
    const float bottom = y - glyph.vertical_offset[i] * scale;
    if (code != ' ')
        AddQuad(text_batch.vertices, static_cast<float>(x), bottom, x + width, bottom + height,
                glyph.quad[i].s0, glyph.quad[i].t1, glyph.quad[i].s1, glyph.quad[i].t0, colour);
    // Measured anew for each TrueType character, spaces included, so the shared width is
    // afterwards that of the last character drawn.
    console_char_width = static_cast<int>(std::lround(scale * glyph.width[i] / aspect));
    float advance = static_cast<float>(console_char_width);
    // Kerning needs a following character; the last one of a text has none.
    if (c[1] != 0)
        advance += font->GetKerning(font->GetGlyphIndex(c[0]), font->GetGlyphIndex(c[1])) *
                   font->kerning_scale_[i] * scale / aspect;
    return static_cast<int>(std::lround(advance));
}

// Fills the full screen width from y0 upward, with the style's image if it has one, otherwise with
// its colour.
void DrawBackdrop(int y0, int height)
{
    const float x2 = static_cast<float>(screenwidth);
    const float y1 = static_cast<float>(y0);
    const float y2 = static_cast<float>(y0 + height);
    const BackgroundStyleDefinition &background = console_style->definition_->background_;
    const float translucency = background.translucency_;
    if (console_style->background_image_ != nullptr)
    {
        const GLuint texture = GetImageTexture(console_style->background_image_, true);
        // Alpha is the lowest byte of a packed colour: a translucency of 0.5 gives 127.
        const uint32_t alpha = static_cast<uint32_t>(translucency * 255.0f) & 0xFF;
        std::vector<UnitVertex> vertices;
        // White leaves the image's own colours unchanged; the image is stretched once over the
        // whole area.
        AddQuad(vertices, 0, y1, x2, y2, 0, 0, 1, 1, 0xFFFFFF00u | alpha);
        EmitQuads(vertices, texture, translucency < 0.99f ? kBlendingAlpha : kBlendingNone);
        return;
    }
    PackedColour colour = background.colour_;
    if (colour == kPackedColourNone)
        colour = 0x000000FF;
    // The style's translucency replaces the colour's own alpha, including that of the black used
    // when no colour is set.
    colour = (colour & 0xFFFFFF00u) | (static_cast<uint32_t>(translucency * 255.0f) & 0xFF);
    std::vector<UnitVertex> vertices;
    AddQuad(vertices, 0, y1, x2, y2, 0, 0, 0, 0, colour);
    EmitQuads(vertices, 0, translucency < 0.99f ? kBlendingAlpha : kBlendingNone);
}

// An ENDOOM row: the cell backgrounds, then the glyphs.
void DrawEndoomRow(const std::vector<uint8_t> &cells, int y, std::vector<UnitVertex> &backs,
                   std::vector<UnitVertex> &glyphs)
{
    const int line_height = console_line_height;
    // Cells are half a line apart. At line height 16 both r and w are 8: the background of cell 3
    // covers x 20 to 28, its glyph 16 to 32, because a glyph quad is a full line height wide.
    const int r = static_cast<int>(std::lround(line_height / 2.0f));
    const int w = r & ~1;
    for (int k = 0; k < kEndoomRowBytes / 2; k++)
    {
        const float centre = static_cast<float>(k * w);
        if (centre - w / 2.0f >= screenwidth)
            break;
        // Each cell is a character byte followed by an attribute byte. Attribute 0x9F means
        // background 1, glyph colour 15 and, from its top bit, blinking.
        const uint8_t attribute = cells[k * 2 + 1];
        AddQuad(backs, centre - w / 2.0f, static_cast<float>(y), centre + w / 2.0f,
                static_cast<float>(y + line_height), 0, 0, 0, 0,
                kTextModePalette[(attribute >> 4) & 7]);
    }
    for (int k = 0; k < kEndoomRowBytes / 2; k++)
    {
        const float centre = static_cast<float>(k * r);
        if (centre - r >= screenwidth)
            break;
        const uint8_t code = cells[k * 2];
        const uint8_t attribute = cells[k * 2 + 1];
        // In the hidden half of the blink only the glyph is left out; the background quad is
        // already added.
        if ((attribute & 0x80) && console_blink >= kBlinkShownBelow)
            continue;
        float s1, t1, s2, t2;
        SheetCell(code, &s1, &t1, &s2, &t2);
        AddQuad(glyphs, centre - r, static_cast<float>(y), centre + r,
                static_cast<float>(y + line_height), s1, t1, s2, t2,
                kTextModePalette[attribute & 15]);
    }
}

void DrawInputLine(int y)
{
    const bool cursor_shown = console_blink < kBlinkShownBelow;
    // Drawn first: with a TrueType font this also sets console_char_width to the prompt's width,
    // which is where the input starts.
    DrawConsoleText(">", 0, y, kConsoleInputColour);
    // While a history entry is selected it is shown in place of the input line, with the cursor at
    // its end.
    if (cmd_history_position >= 0)
    {
        std::string shown = cmd_history[cmd_history_position];
        if (cursor_shown)
            shown += '_';
        DrawConsoleText(shown.c_str(), console_char_width, y, kConsoleInputColour);
        return;
    }
    DrawConsoleText(input_line, console_char_width, y, kConsoleInputColour);
    // The prompt takes the first cell, so with an image font input position 3 puts the cursor at 4
    // character widths.
    if (cursor_shown)
        DrawConsoleText("_", console_char_width * (1 + input_position), y, kConsoleInputColour);
}
}  // namespace

// The pointers are dropped, not freed; the next SetupConsoleFont looks everything up again.
void ResetConsoleFont()
{
    fonts_ready = false;
    console_font = nullptr;
    endoom_font = nullptr;
    console_style = nullptr;
}

void SetupConsoleFont()
{
    if (!fonts_ready)
    {
        FontDefinition *definition = font_definitions.FindByName("CON_FONT_2");
        if (definition == nullptr)
            ExitWithError("CON_FONT_2 definition missing from DDFFONT!\n");
        console_font = font_container.Lookup(definition);
        KRI_ASSERT(console_font);
        FontDefinition *endoom_definition = font_definitions.FindByName("ENDFONT");
        if (endoom_definition == nullptr)
            ExitWithError("ENDFONT definition missing from DDFFONT!\n");
        endoom_font = font_container.Lookup(endoom_definition);
        KRI_ASSERT(endoom_font);
        // DrawConsole casts this font to ImageFont without a check of its own.
        if (endoom_definition->type_ != kFontTypeImage)
            ExitWithError("ENDFONT needs to be a spritesheet!\n");
        StyleDefinition *style = style_definitions.FindByName("CONSOLE");
        if (style == nullptr)
            style = style_definitions.default_style_;
        console_style = hud_styles.Lookup(style);
        fonts_ready = true;
    }
    // Recomputed on every call so that a change of screen width takes effect: 1023 gives 16, 1024
    // gives 24.
    console_line_height = screenwidth < kWideScreenWidth ? 16 : 24;
    // A definition without a size of its own draws at the line height (scale 1).
    const FontDefinition *definition = console_font->definition_;
    console_font_scale =
        definition->HasDefaultSize() ? console_line_height / definition->default_size_ : 1.0f;
    // TrueType widths are left to AddConsoleChar. For an image font with cell height 8, widest
    // glyph 5 and spacing 1, line height 16 gives (5 + 1) * 16 / 8 = 12.
    if (!IsTrueTypeConsoleFont())
    {
        const ImageFont *font = static_cast<const ImageFont *>(console_font);
        const float height = font->cell_height_ > 0 ? font->cell_height_ : 1;
        console_char_width = static_cast<int>(std::lround(
            (font->largest_width_ + definition->spacing_) * console_line_height / height));
    }
}

// Discards whatever was gathered and not yet drawn, so batches must not be nested.
void BeginConsoleTextUnit()
{
    text_batch.vertices.clear();
    text_batch.open = true;
}

void DrawConsoleText(const char *text, int x, int y, PackedColour colour)
{
    const bool own_batch = !text_batch.open;
    if (own_batch)
        BeginConsoleTextUnit();
    // A character that starts left of the screen's edge is added whole, even if it crosses the
    // edge.
    for (const char *c = text; *c != 0 && x < screenwidth; c++)
        x += AddConsoleChar(c, x, y, colour);
    if (own_batch)
        EndConsoleTextUnit();
}

void EndConsoleTextUnit()
{
    text_batch.open = false;
    // Without a font the quads stay unsent and the next BeginConsoleTextUnit clears them.
    if (text_batch.vertices.empty() || console_font == nullptr)
        return;
    int blending = 0;
    const GLuint texture = ConsoleFontTexture(&blending);
    EmitQuads(text_batch.vertices, texture, blending);
    text_batch.vertices.clear();
}

// Sent at once rather than gathered, so a box drawn while a text batch is open goes out before
// that text.
void DrawConsoleBox(float x1, float y1, float x2, float y2, PackedColour colour)
{
    std::vector<UnitVertex> vertices;
    AddQuad(vertices, x1, y1, x2, y2, 0, 0, 0, 0, colour);
    EmitQuads(vertices, 0, (colour & 0xFF) < 0xFF ? kBlendingAlpha : kBlendingNone);
}

void DrawConsole()
{
    // The fonts are looked up on the first frame that shows the console.
    if (!console_visible && !console_wipe_active)
        return;
    SetupConsoleFont();
    const int line_height = console_line_height;
    // The open console covers the upper three fifths: on a screen 1000 high, y from 400 to 1000.
    const int height = screenheight * 3 / 5;
    int y0 = screenheight - height;
    if (console_wipe_active)
    {
        // Blends the last two wipe positions by the fraction of the tic, for smooth movement
        // between tics. Position 0 puts the bottom edge at the top of the screen, kConsoleWipeTics
        // puts it fully open.
        const float f = fractional_tic;
        const float p = console_wipe_previous * (1 - f) + console_wipe_position * f;
        y0 = static_cast<int>(screenheight - p * height / kConsoleWipeTics);
    }
    DrawBackdrop(y0, height);

    // TrueType text starts a line higher because its glyphs hang below y.
    int y = y0 + line_height / 4 + (IsTrueTypeConsoleFont() ? line_height : 0);
    int line = 0;
    BeginConsoleTextUnit();
    // A scroll of -1 shows the input line at the bottom; otherwise the scroll is the index of the
    // lowest line shown.
    if (console_scroll == -1)
    {
        DrawInputLine(y);
        y += line_height + line_height / 2;
    }
    else
    {
        line = std::max(console_scroll, 0);
        y += line_height / 2;
    }

    std::vector<UnitVertex> backs;
    std::vector<UnitVertex> glyphs;
    for (; line < kConsoleMaximumLines && y < screenheight; line++, y += line_height)
    {
        const ConsoleLine *entry = console_lines[line].get();
        if (entry == nullptr)
            continue;
        // The exact size matters: DrawEndoomRow reads a full row without checking.
        if (entry->endoom_cells.size() == kEndoomRowBytes)
            DrawEndoomRow(entry->endoom_cells, y, backs, glyphs);
        else if (!entry->text.empty())
            DrawConsoleText(entry->text.c_str(), 0, y, entry->colour);
    }
    // All backgrounds go before all glyphs, since a glyph reaches into its neighbours' cells and
    // would be partly covered by them.
    EmitQuads(backs, 0, kBlendingNone);
    if (!glyphs.empty())
    {
        Image *sheet = static_cast<ImageFont *>(endoom_font)->image_;
        EmitQuads(glyphs, GetImageTexture(sheet, true, nullptr, true), kBlendingMasked);
    }
    EndConsoleTextUnit();
}
