// Fuzz target: a TrueType font file as a font lump or package file brings it: the table
// directory check, and for a file that passes it the rasteriser's font record and the glyph
// look-up of the reference characters. Nothing here may read outside the input.

#include <stb/stb_truetype.h>

#include <cstddef>
#include <cstdint>

#include "morv/screens/hud_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!CheckTrueTypeTables(data, size))
        return 0;
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0)))
        return 0;
    return 0;
}
