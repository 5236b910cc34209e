// make_font_sheet: renders the 256 characters of code page 437 from a monospaced TrueType font
// into one PNG holding a 16 x 16 grid of square cells (cell index = character code), white on
// transparent with alpha = coverage. The image fonts of the definitions package (the console,
// the ENDOOM screen) are drawn from such a sheet.
//
// A build tool, not part of the engine. The shipped sheet morv_defs/fonts/cp437.png is made
// from DejaVu Sans Mono (Debian package fonts-dejavu-core); to regenerate it run
//     cmake --build build --target cp437_font_sheet
// or by hand
//     build/tools/make_font_sheet /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
//         morv_defs/fonts/cp437.png 512
// (one command line).
//
// Layout: a character of the font's design cell (its advance wide, descent to ascent high) is
// mapped onto the middle half of a square cell, full height, so the drawers that show a whole
// cell at half-cell pitch (console, ENDOOM) put the characters edge to edge. Box-drawing and
// block characters, and every glyph whose ink reaches the design cell's border, keep their
// design position and are clipped to that half, so lines and blocks join from cell to cell.
// Other glyphs are centred horizontally in the cell, because proportional text drawing cuts
// a window of the glyph's scanned width out of the middle of its cell.

#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kGridSize = 16;
constexpr int kDefaultSheetSize = 512;

// The Unicode character each code page 437 byte shows; 0 is blank (codes 0, 32 and 255).
// Codes 1-31 and 127 are the symbols the PC text mode draws for them.
constexpr uint16_t kCodePage437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0000, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0000,  // F8
};

// Box drawing and block elements: always kept at their design position.
bool IsJoiningCharacter(int code_point)
{
    return code_point >= 0x2500 && code_point <= 0x259F;
}

struct FontFile
{
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info;
};

bool LoadFont(const char *path, FontFile *font)
{
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    unsigned char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        font->bytes.insert(font->bytes.end(), buffer, buffer + count);
    std::fclose(file);
    const int offset = stbtt_GetFontOffsetForIndex(font->bytes.data(), 0);
    return offset >= 0 && stbtt_InitFont(&font->info, font->bytes.data(), offset) != 0;
}

// How the font's design cell maps onto one sheet cell, in pixels of the cell.
struct CellMapping
{
    int cell_size;  // side of a square cell
    float scale_x;  // pixels per font unit
    float scale_y;
    float left;      // x of the design cell's left edge (a quarter of the cell in)
    float baseline;  // y of the baseline, from the cell's top
    int advance;     // the design cell, in font units
    int ascent;
    int descent;
};

CellMapping MapDesignCell(const stbtt_fontinfo &info, int cell_size)
{
    CellMapping mapping;
    int line_gap = 0;
    stbtt_GetFontVMetrics(&info, &mapping.ascent, &mapping.descent, &line_gap);
    int left_bearing = 0;
    // A monospaced font gives every character the advance of 'M'.
    stbtt_GetCodepointHMetrics(&info, 'M', &mapping.advance, &left_bearing);
    mapping.cell_size = cell_size;
    mapping.scale_x = (cell_size / 2.0f) / mapping.advance;
    mapping.scale_y = static_cast<float>(cell_size) / (mapping.ascent - mapping.descent);
    mapping.left = cell_size / 4.0f;
    mapping.baseline = mapping.ascent * mapping.scale_y;
    return mapping;
}

// One glyph's coverage, with the cell pixel of its bitmap's top left corner.
struct GlyphBitmap
{
    std::vector<unsigned char> coverage;
    int width = 0;
    int height = 0;
    int cell_x = 0;
    int cell_y = 0;
};

// Renders the glyph with its origin at (origin_x, origin_y) of the cell.
GlyphBitmap RenderGlyph(const stbtt_fontinfo &info, int glyph, const CellMapping &mapping,
                        float origin_x, float origin_y)
{
    const float whole_x = std::floor(origin_x);
    const float whole_y = std::floor(origin_y);
    const float shift_x = origin_x - whole_x;
    const float shift_y = origin_y - whole_y;
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, mapping.scale_x, mapping.scale_y, shift_x,
                                    shift_y, &x0, &y0, &x1, &y1);
    GlyphBitmap bitmap;
    bitmap.width = x1 - x0;
    bitmap.height = y1 - y0;
    bitmap.cell_x = static_cast<int>(whole_x) + x0;
    bitmap.cell_y = static_cast<int>(whole_y) + y0;
    if (bitmap.width <= 0 || bitmap.height <= 0)
        return bitmap;
    bitmap.coverage.assign(static_cast<size_t>(bitmap.width) * bitmap.height, 0);
    stbtt_MakeGlyphBitmapSubpixel(&info, bitmap.coverage.data(), bitmap.width, bitmap.height,
                                  bitmap.width, mapping.scale_x, mapping.scale_y, shift_x, shift_y,
                                  glyph);
    return bitmap;
}

// Where a glyph's origin goes in its cell: design position, or its ink centred.
float GlyphOriginX(const stbtt_fontinfo &info, int glyph, int code_point,
                   const CellMapping &mapping)
{
    int x0, y0, x1, y1;
    if (IsJoiningCharacter(code_point) || !stbtt_GetGlyphBox(&info, glyph, &x0, &y0, &x1, &y1))
        return mapping.left;
    const bool reaches_border =
        x0 <= 0 || x1 >= mapping.advance || y0 <= mapping.descent || y1 >= mapping.ascent;
    if (reaches_border)
        return mapping.left;
    return mapping.cell_size / 2.0f - (x0 + x1) / 2.0f * mapping.scale_x;
}

// Copies the glyph into the RGBA sheet at the given cell, clipped to the cell's middle half.
void BlitGlyph(const GlyphBitmap &bitmap, int cell, const CellMapping &mapping,
               std::vector<unsigned char> *sheet, int sheet_size)
{
    const int size = mapping.cell_size;
    const int cell_left = (cell % kGridSize) * size;
    const int cell_top = (cell / kGridSize) * size;
    const int clip_left = size / 4;
    const int clip_right = size - size / 4;
    for (int row = 0; row < bitmap.height; row++)
    {
        const int y = bitmap.cell_y + row;
        if (y < 0 || y >= size)
            continue;
        for (int column = 0; column < bitmap.width; column++)
        {
            const int x = bitmap.cell_x + column;
            if (x < clip_left || x >= clip_right)
                continue;
            const unsigned char alpha = bitmap.coverage[row * bitmap.width + column];
            unsigned char *pixel =
                sheet->data() +
                4 * (static_cast<size_t>(cell_top + y) * sheet_size + cell_left + x);
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = std::max(pixel[3], alpha);
        }
    }
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "Usage: %s FONT.ttf OUTPUT.png [SHEET_SIZE]\n", argv[0]);
        return 2;
    }
    const int sheet_size = argc == 4 ? std::atoi(argv[3]) : kDefaultSheetSize;
    if (sheet_size < 64 || sheet_size % (kGridSize * 4) != 0)
    {
        std::fprintf(stderr, "The sheet size must be a multiple of 64.\n");
        return 2;
    }
    FontFile font;
    if (!LoadFont(argv[1], &font))
    {
        std::fprintf(stderr, "Cannot read the font %s\n", argv[1]);
        return 1;
    }

    const CellMapping mapping = MapDesignCell(font.info, sheet_size / kGridSize);
    std::vector<unsigned char> sheet(static_cast<size_t>(sheet_size) * sheet_size * 4, 0);
    int missing = 0;
    for (int cell = 0; cell < 256; cell++)
    {
        const int code_point = kCodePage437[cell];
        if (code_point == 0)
            continue;
        const int glyph = stbtt_FindGlyphIndex(&font.info, code_point);
        if (glyph == 0)
        {
            std::fprintf(stderr, "No glyph for code %d (U+%04X)\n", cell, code_point);
            missing++;
            continue;
        }
        const float origin_x = GlyphOriginX(font.info, glyph, code_point, mapping);
        const GlyphBitmap bitmap =
            RenderGlyph(font.info, glyph, mapping, origin_x, mapping.baseline);
        BlitGlyph(bitmap, cell, mapping, &sheet, sheet_size);
    }
    // Transparent pixels are white too, so that filtering at glyph edges blends towards the
    // glyph's colour and not towards black.
    for (size_t i = 0; i < sheet.size(); i += 4)
    {
        if (sheet[i + 3] == 0)
            sheet[i] = sheet[i + 1] = sheet[i + 2] = 255;
    }

    if (!stbi_write_png(argv[2], sheet_size, sheet_size, 4, sheet.data(), sheet_size * 4))
    {
        std::fprintf(stderr, "Cannot write %s\n", argv[2]);
        return 1;
    }
    return missing == 0 ? 0 : 1;
}
